#pragma once

#include <QString>
#include <QVariant>

// How a desktop's stored "show the icons" setting reads. An invalid QVariant stands for a
// setting that is not stored at all.
namespace DesktopIconValue {

// Whether `stored` means the icons are hidden: Boolean false, the number 0, or the strings
// "0", "false" and "no" in any letter case. Absent, true, any other number, string or type
// means they are shown.
bool meansHidden(const QVariant& stored);

// The typed value a settings tool printed: nothing for empty output, a Boolean for "true" or
// "false", an integer for a whole number, the trimmed text otherwise.
QVariant fromToolOutput(const QByteArray& output);

} // namespace DesktopIconValue
