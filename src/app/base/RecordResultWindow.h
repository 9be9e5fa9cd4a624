#pragma once

#include <QString>

// Carries the shared minutes-and-seconds formatter of every running clock and length badge.
class RecordResultWindow {
public:
    // "%d:%02d" of the seconds rounded half away from zero; minutes grow past 59. Negative
    // and not-a-number input reads "0:00"; huge values are clamped.
    static QString clock(double seconds);
};
