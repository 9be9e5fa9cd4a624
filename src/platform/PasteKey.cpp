#include "platform/PasteKey.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// Terminals that paste the clipboard with Ctrl+Shift+V, by their WM_CLASS names in lower case.
const QStringList& controlShiftTerminals()
{
    static const QStringList names {u"gnome-terminal"_s, u"gnome-terminal-server"_s, u"konsole"_s, u"yakuake"_s,
        u"xfce4-terminal"_s, u"tilix"_s, u"terminator"_s, u"kitty"_s, u"alacritty"_s, u"mate-terminal"_s,
        u"lxterminal"_s, u"qterminal"_s, u"sakura"_s, u"terminology"_s, u"guake"_s, u"tilda"_s, u"st"_s,
        u"st-256color"_s, u"wezterm"_s, u"org.wezfurlong.wezterm"_s, u"kgx"_s, u"org.gnome.console"_s, u"ptyxis"_s,
        u"org.gnome.ptyxis"_s, u"roxterm"_s, u"deepin-terminal"_s, u"cool-retro-term"_s, u"termite"_s,
        u"io.elementary.terminal"_s, u"contour"_s, u"foot"_s};
    return names;
}

// Terminals of the X tradition, whose Shift+Insert pastes the primary selection.
const QStringList& selectionTerminals()
{
    static const QStringList names {
        u"xterm"_s, u"uxterm"_s, u"urxvt"_s, u"rxvt"_s, u"rxvt-unicode"_s, u"urxvt-unicode"_s, u"aterm"_s};
    return names;
}

} // namespace

PasteKey pasteKeyOf(const QString& instanceName, const QString& className)
{
    for (const QString& name : {instanceName.toLower(), className.toLower()}) {
        if (name.isEmpty())
            continue;
        if (selectionTerminals().contains(name))
            return PasteKey::shiftInsert;
        if (controlShiftTerminals().contains(name))
            return PasteKey::controlShiftV;
    }
    return PasteKey::controlV;
}

QString pasteKeyText(PasteKey key)
{
    switch (key) {
    case PasteKey::controlShiftV:
        return u"Ctrl+Shift+V"_s;
    case PasteKey::shiftInsert:
        return u"Shift+Insert"_s;
    case PasteKey::controlV:
        break;
    }
    return u"Ctrl+V"_s;
}
