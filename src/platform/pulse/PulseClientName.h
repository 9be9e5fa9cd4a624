#pragma once

#include <QByteArray>

// The name our connections to the sound server go by, as its tools list them: the application's,
// or "Quobix" where none is set.
QByteArray pulseClientName();
