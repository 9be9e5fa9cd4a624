#include "platform/AppInstanceSocketServer.h"

#include "platform/AppInstanceRequest.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// How long a peer may take to send its line before it is hung up on.
constexpr int requestTimeoutMs = 10'000;

// The kernel's record of who connected: the file mode keeps other users out, this keeps them
// out even if the socket was reachable.
bool peerIsThisUser(qintptr descriptor)
{
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return length == sizeof credentials && credentials.uid == ::getuid();
}

} // namespace

AppInstanceSocketServer::AppInstanceSocketServer(QObject* parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &AppInstanceSocketServer::acceptPending);
}

AppInstanceSocketServer::~AppInstanceSocketServer()
{
    // Removes the socket file, so the next launch finds no stale copy.
    m_server->close();
}

bool AppInstanceSocketServer::listen(const QString& path)
{
    return m_server->listen(path);
}

void AppInstanceSocketServer::acceptPending()
{
    while (QLocalSocket* connection = m_server->nextPendingConnection()) {
        if (!peerIsThisUser(connection->socketDescriptor())) {
            connection->abort();
            connection->deleteLater();
            continue;
        }
        // Bounds what a peer can make us buffer; a full buffer without a newline is refused.
        connection->setReadBufferSize(AppInstanceRequest::maxLineLength + 1);
        connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
        connect(connection, &QLocalSocket::readyRead, this, [this, connection] { serve(connection); });
        QTimer::singleShot(requestTimeoutMs, connection, [connection] { connection->abort(); });
        serve(connection);
    }
}

void AppInstanceSocketServer::serve(QLocalSocket* connection)
{
    if (!connection->canReadLine()) {
        if (connection->bytesAvailable() > AppInstanceRequest::maxLineLength)
            connection->abort();
        return;
    }
    QByteArray line = connection->readLine();
    line.chop(1);
    const std::optional<AppInstanceRequest> request = AppInstanceRequest::fromLine(line);
    if (!request) {
        connection->abort();
        return;
    }
    // One request per connection: later bytes are ignored.
    connection->disconnect(this);
    connection->write("ok\n");
    connection->disconnectFromServer();

    if (!request->action.isEmpty())
        Q_EMIT actionRequested(request->action);
    else if (request->urls.isEmpty())
        Q_EMIT activated();
    else
        Q_EMIT openRequested(request->urls);
}
