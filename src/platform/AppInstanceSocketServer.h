#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// The running copy's endpoint when there is no session bus: a local socket only its user can
// open. Each connection carries one AppInstanceRequest line and is answered "ok"; peers of
// another user, malformed or oversized lines and silent peers are hung up on.
class AppInstanceSocketServer : public QObject {
    Q_OBJECT
public:
    explicit AppInstanceSocketServer(QObject* parent = nullptr);
    ~AppInstanceSocketServer() override;

    // Listens at `path`, replacing whatever socket file is there: the caller has made sure no
    // live copy owns it.
    bool listen(const QString& path);

Q_SIGNALS:
    void activated();
    void openRequested(const QStringList& urls);
    void actionRequested(const QString& action);

private:
    void acceptPending();
    void serve(QLocalSocket* connection);

    QLocalServer* m_server;
};
