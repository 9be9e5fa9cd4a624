#pragma once

#include <QString>

// A failure of the capture backend itself (the X server refused a request, the connection is
// gone). `detail` is technical and for logs of the developer only; it is never shown as is.
struct GrabError {
    QString detail;
};
