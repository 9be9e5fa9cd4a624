#include "platform/PasswordFocus.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>

#include <atomic>

namespace {

const QString registryService = QStringLiteral("org.a11y.atspi.Registry");
constexpr int askMs = 2000;

} // namespace

PasswordFocus::PasswordFocus(QObject* parent)
    : QObject(parent)
{
    static std::atomic<int> made {0};
    connectionName = QStringLiteral("quobix-a11y-%1").arg(++made);
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        return;
    // The accessibility bus is a bus of its own; the session bus tells where it is (and starts
    // its launcher when nothing has yet).
    const QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
        QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    auto* pending = new QDBusPendingCallWatcher(session.asyncCall(call, 10000), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusPendingReply<QString> reply = *done;
        if (!reply.isError() && !reply.value().isEmpty())
            connectTo(reply.value());
    });
}

PasswordFocus::~PasswordFocus()
{
    if (bus) {
        bus.reset();
        // Leaving the bus also takes back the events registered for us.
        QDBusConnection::disconnectFromBus(connectionName);
    }
}

bool PasswordFocus::isPasswordFocused() const
{
    return current && current->kind != Kind::other;
}

void PasswordFocus::connectTo(const QString& address)
{
    QDBusConnection connection = QDBusConnection::connectToBus(address, connectionName);
    if (!connection.isConnected()) {
        QDBusConnection::disconnectFromBus(connectionName);
        return;
    }
    bus = connection;
    // Toolkits differ in the signature of their events (Qt's ends with a reference, at-spi2's
    // with a dictionary); the slots take the message whatever it holds.
    connection.connect({}, {}, QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"),
        {QStringLiteral("focused")}, {}, this, SLOT(focusChanged(QDBusMessage)));
    connection.connect({}, {}, QStringLiteral("org.a11y.atspi.Event.Window"), QStringLiteral("Activate"), this,
        SLOT(windowActivated(QDBusMessage)));
    connection.connect({}, {}, QStringLiteral("org.a11y.atspi.Event.Window"), QStringLiteral("Deactivate"), this,
        SLOT(windowDeactivated(QDBusMessage)));
    connection.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
        SLOT(nameOwnerChanged(QDBusMessage)));
    // Programs send their events only while somebody has asked the registry for them.
    registerEvent(QStringLiteral("window:activate"));
    registerEvent(QStringLiteral("window:deactivate"));
    registerEvent(QStringLiteral("object:state-changed:focused"));
}

void PasswordFocus::registerEvent(const QString& event)
{
    QDBusMessage call = QDBusMessage::createMethodCall(registryService, QStringLiteral("/org/a11y/atspi/registry"),
        QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
    call << event << QStringList() << QString();
    auto* pending = new QDBusPendingCallWatcher(bus->asyncCall(call, 10000), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, event](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        if (done->isError() && done->error().type() != QDBusError::NoReply) {
            // A registry older than the properties argument takes the event alone.
            QDBusMessage again
                = QDBusMessage::createMethodCall(registryService, QStringLiteral("/org/a11y/atspi/registry"),
                    QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
            again << event;
            bus->call(again, QDBus::NoBlock);
        }
        // The focus events, registered last, tell that the watch is complete.
        if (event.startsWith(QLatin1String("object:")) && !watching) {
            watching = true;
            Q_EMIT watchingChanged(true);
        }
    });
}

void PasswordFocus::askRole(const Focus& focus)
{
    const QDBusMessage call = QDBusMessage::createMethodCall(
        focus.program, focus.path, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetRole"));
    auto* pending = new QDBusPendingCallWatcher(bus->asyncCall(call, askMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
        [this, program = focus.program, path = focus.path](QDBusPendingCallWatcher* done) {
            done->deleteLater();
            const QDBusPendingReply<uint> reply = *done;
            // A program that cannot say (gone, hung past the wait) does not hold the keys back.
            const Kind kind = !reply.isError() && reply.value() == passwordRole ? Kind::password : Kind::other;
            if (current && current->program == program && current->path == path)
                current->kind = kind;
            const auto last = lastOf.find(program);
            if (last != lastOf.end() && last->path == path)
                last->kind = kind;
        });
}

void PasswordFocus::focusChanged(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2 || arguments[0].toString() != QLatin1String("focused"))
        return;
    const QString program = message.service();
    const QString path = message.path();
    if (arguments[1].toInt() != 0) {
        const Focus focus {program, path, Kind::asking};
        current = focus;
        lastOf.insert(program, focus);
        askRole(focus);
        return;
    }
    if (current && current->program == program && current->path == path)
        current.reset();
    const auto last = lastOf.find(program);
    if (last != lastOf.end() && last->path == path)
        lastOf.erase(last);
}

void PasswordFocus::windowActivated(const QDBusMessage& message)
{
    // The program's focus is where it was when its window was left, until it says otherwise.
    const auto last = lastOf.constFind(message.service());
    if (last != lastOf.constEnd())
        current = *last;
    else if (current && current->program != message.service())
        current.reset();
}

void PasswordFocus::windowDeactivated(const QDBusMessage& message)
{
    if (current && current->program == message.service())
        current.reset();
}

void PasswordFocus::nameOwnerChanged(const QDBusMessage& message)
{
    // A program that leaves the bus (it ended) no longer holds the focus anywhere.
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 3 || !arguments[2].toString().isEmpty())
        return;
    const QString name = arguments[0].toString();
    lastOf.remove(name);
    if (current && current->program == name)
        current.reset();
}
