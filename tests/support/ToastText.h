#pragma once

#include <QString>

// The text of the toast on screen now, or empty when none shows.
QString shownToastText();
