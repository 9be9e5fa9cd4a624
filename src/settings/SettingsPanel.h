#pragma once

#include <QWidget>

#include <functional>

// The settings window itself. The application has no menu bar and so no Edit menu: the
// window gives its text fields the edit keys itself, by key position so they work under
// any layout. Exactly Ctrl with A, Z, X, C or V selects all, undoes, cuts, copies or pastes
// in the focused field; Ctrl+W closes the window. Any other combination (Ctrl+Shift+Z
// included) goes its usual way. A field that records a shortcut sees the keys first.
class SettingsPanel : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPanel(QWidget* parent = nullptr);
    ~SettingsPanel() override;

    // Runs whenever the window closes (the close button, Ctrl+W, close()).
    std::function<void()> willClose;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool editKey(int keyCode);
};
