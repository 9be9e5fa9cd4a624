#include "platform/AppInstanceBusObject.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include <unistd.h>

void AppInstanceBusObject::Activate(const QVariantMap&)
{
    if (admitCaller())
        Q_EMIT activated();
}

void AppInstanceBusObject::Open(const QStringList& uris, const QVariantMap&)
{
    if (admitCaller())
        Q_EMIT openRequested(uris);
}

void AppInstanceBusObject::ActivateAction(const QString& action_name, const QVariantList&, const QVariantMap&)
{
    if (admitCaller())
        Q_EMIT actionRequested(action_name);
}

bool AppInstanceBusObject::admitCaller()
{
    if (!calledFromDBus())
        return false;
    // A session bus normally admits only its own user, but a bus configured to let anyone in
    // must not let another user drive this copy.
    const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
    if (uid.isValid() && uid.value() == ::getuid())
        return true;
    sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Управлять Quobix может только его пользователь"));
    return false;
}
