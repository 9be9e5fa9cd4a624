#pragma once

#include <QString>

// Russian plural agreement for counts: "1 секунду", "3 секунды", "5 секунд", "21 секунду",
// "11 секунд". Every count text of the application goes through here.
namespace Plural {

// The word form for `n`: `one` for 1, 21, 101…, `few` for 2–4, 22–24…, `many` otherwise
// (0, 5–20, 11–14, 111…). Negative counts agree like their magnitude.
const QString& form(long long n, const QString& one, const QString& few, const QString& many);

// `n` in decimal, a space and the agreeing form.
QString count(long long n, const QString& one, const QString& few, const QString& many);

} // namespace Plural
