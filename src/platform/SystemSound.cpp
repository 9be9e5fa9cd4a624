#include "platform/SystemSound.h"

#include <QApplication>

namespace {

std::function<void()> gReplacement;

} // namespace

namespace SystemSound {

void beep()
{
    if (gReplacement)
        gReplacement();
    else
        QApplication::beep();
}

void setBeepReplacement(std::function<void()> replacement)
{
    gReplacement = std::move(replacement);
}

} // namespace SystemSound
