#include "shots/TextCaptureSwitches.h"

using namespace Qt::StringLiterals;

namespace {

constexpr quint16 kKeyL = 37;
constexpr quint16 kKeyA = 0;

} // namespace

bool TextCaptureSwitches::toggle(quint16 keyCode)
{
    if (keyCode == kKeyL) {
        breaks = !breaks;
        return true;
    }
    if (keyCode == kKeyA) {
        append = !append;
        return true;
    }
    return false;
}

QString TextCaptureSwitches::hint() const
{
    return u"L — переносы строк: "_s + (breaks ? u"сохранять"_s : u"убрать"_s)
        + u"      A — добавить к скопированному: "_s + (append ? u"да"_s : u"нет"_s);
}
