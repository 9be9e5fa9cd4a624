#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// The welcome window shown at every launch and on reopening.
class WelcomeWindow : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> area;
        std::function<void()> window;
        std::function<void()> screen;
        std::function<void()> recArea;
        std::function<void()> recWindow;
        std::function<void()> recScreen;
        std::function<void()> account;
        std::function<QString()> accountTitle;
        std::function<void()> settings;
    };

    WelcomeWindow() = default;

    // Brings the window forward (building it first); does nothing until `actions` are set.
    virtual void show() {}
    virtual void setActions(Actions replacement) { actions = std::move(replacement); }
    // The window, or nullptr while it has not been built.
    virtual QWidget* window() const { return shown; }
    // Takes the window off the screen.
    virtual void orderOut()
    {
        if (shown)
            shown->hide();
    }

    std::optional<Actions> actions;

protected:
    QPointer<QWidget> shown;
};
