#include "settings/SettingsPanel.h"

#include "app/hotkeys/KeyCombo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// Key codes by position on a US keyboard.
constexpr std::uint32_t keyA = 0;
constexpr std::uint32_t keyZ = 6;
constexpr std::uint32_t keyX = 7;
constexpr std::uint32_t keyC = 8;
constexpr std::uint32_t keyV = 9;
constexpr std::uint32_t keyW = 13;

template <class Edit>
bool runEdit(Edit* edit, std::uint32_t keyCode)
{
    switch (keyCode) {
    case keyA:
        edit->selectAll();
        return true;
    case keyZ:
        edit->undo();
        return true;
    case keyX:
        edit->cut();
        return true;
    case keyC:
        edit->copy();
        return true;
    case keyV:
        edit->paste();
        return true;
    default:
        return false;
    }
}

} // namespace

SettingsPanel::SettingsPanel(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    qApp->installEventFilter(this);
}

SettingsPanel::~SettingsPanel() = default;

bool SettingsPanel::editKey(int keyCode)
{
    QWidget* focus = focusWidget();
    if (!focus)
        return false;
    if (auto* line = qobject_cast<QLineEdit*>(focus))
        return runEdit(line, keyCode);
    if (auto* text = qobject_cast<QTextEdit*>(focus))
        return runEdit(text, keyCode);
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus))
        return runEdit(plain, keyCode);
    return false;
}

bool SettingsPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const std::optional<KeyCombo> combo = KeyCombo::fromEvent(*key);
    if (!combo || combo->modifiers != KeyCombo::control)
        return false;
    const bool ours = combo->keyCode == keyW || combo->keyCode == keyA || combo->keyCode == keyZ
        || combo->keyCode == keyX || combo->keyCode == keyC || combo->keyCode == keyV;
    if (!ours)
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // Claim the key so no shortcut of a child takes it before the press arrives.
        event->accept();
        return true;
    }
    if (combo->keyCode == keyW) {
        close();
        return true;
    }
    return editKey(static_cast<int>(combo->keyCode));
}

void SettingsPanel::closeEvent(QCloseEvent* event)
{
    if (willClose)
        willClose();
    event->accept();
}
