#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

class QDBusMessage;

// Whether the keyboard focus of the desktop is in a password field, as the programs tell the
// accessibility bus (AT-SPI): the object that last took the focus has the role "password
// text" and its program is still the active one. Programs that tell that bus nothing (most
// terminals, a Qt program with accessibility off, a browser until accessibility is switched
// on for it) are never seen as password fields. A focus given before the watch began is
// learnt when the focus next moves or its window is activated again.
//
// Watches for as long as the object lives; the bus is reached without blocking, so
// isWatching() turns true a moment after construction (see watchingChanged). Main thread
// only.
class PasswordFocus : public QObject {
    Q_OBJECT
public:
    explicit PasswordFocus(QObject* parent = nullptr);
    ~PasswordFocus() override;

    // True while a password field has the focus, and while the role of an object that has
    // just taken the focus is still being asked: a key typed at once into a field just
    // clicked counts as typed into a password field until its program answers.
    bool isPasswordFocused() const;
    // The accessibility bus was reached and its focus events are followed.
    bool isWatching() const { return watching; }

    // The role AT-SPI gives a password field (ATSPI_ROLE_PASSWORD_TEXT).
    static constexpr unsigned passwordRole = 40;

Q_SIGNALS:
    void watchingChanged(bool watching);

private Q_SLOTS:
    void focusChanged(const QDBusMessage& message);
    void windowActivated(const QDBusMessage& message);
    void windowDeactivated(const QDBusMessage& message);
    void nameOwnerChanged(const QDBusMessage& message);

private:
    enum class Kind { asking, password, other };
    struct Focus {
        QString program; // the program's unique name on the accessibility bus
        QString path;    // the focused object
        Kind kind = Kind::asking;
    };

    void connectTo(const QString& address);
    void registerEvent(const QString& event);
    void askRole(const Focus& focus);

    QString connectionName;
    std::optional<QDBusConnection> bus;
    bool watching = false;
    // The focused object of the active program; none when the active program told nothing.
    std::optional<Focus> current;
    // Each program's focused object, for when its window is activated again.
    QHash<QString, Focus> lastOf;
};
