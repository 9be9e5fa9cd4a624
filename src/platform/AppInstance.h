#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

// Keeps Quobix to one running copy per user. The first copy owns the session-bus name
// "ru.quobix.mac" and exports org.freedesktop.Application on "/ru/quobix/mac"; without a
// session bus it listens on a user-only local socket in $XDG_RUNTIME_DIR instead. A later
// launch hands its arguments to the first copy and should then exit. Only the same user can
// drive the running copy. Main thread only.
class AppInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        Primary,   // this process is the running copy; the signals below will fire
        Forwarded, // another copy runs and has received the arguments
        Failed,    // neither claimable nor reachable
    };

    explicit AppInstance(QString name = QStringLiteral("ru.quobix.mac"), QObject* parent = nullptr);
    ~AppInstance() override;

    // Claims the name or forwards to its owner. `arguments` are the command-line arguments
    // without the program name: "quobix:" URLs among them are sent as Open, otherwise as
    // Activate. Blocks for at most a few seconds when forwarding.
    Role claim(const QStringList& arguments);

Q_SIGNALS:
    void activated(); // a later launch, or a launcher click
    void openRequested(const QStringList& urls);
    void actionRequested(const QString& action); // a desktop-entry action

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
