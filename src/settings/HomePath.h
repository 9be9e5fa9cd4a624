#pragma once

#include <QString>

namespace HomePath {

// `path` with the home folder written as "~" when it lies inside it; any other path as it is.
QString abbreviated(const QString& path);

} // namespace HomePath
