#include "support/ServiceStandIn.h"

#include "support/EventWait.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace {

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
    case 302:
    case 307:
    case 308:
        return "Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 410:
        return "Gone";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    default:
        return "Status";
    }
}

} // namespace

ServiceStandIn::ServiceStandIn(quint16 port)
{
    connect(&m_server, &QTcpServer::newConnection, this, &ServiceStandIn::accept);
    m_server.listen(QHostAddress::LocalHost, port);
}

ServiceStandIn::~ServiceStandIn()
{
    m_server.close();
}

QString ServiceStandIn::base(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(port()) + path;
}

void ServiceStandIn::script(const QByteArray& method, const QByteArray& path, QList<Answer> answers)
{
    m_scripts[{method, path}] = std::move(answers);
}

void ServiceStandIn::add(const QByteArray& method, const QByteArray& path, const Answer& answer)
{
    m_scripts[{method, path}].append(answer);
}

QList<ServiceStandIn::Request> ServiceStandIn::requests(const QByteArray& method, const QByteArray& path) const
{
    QList<Request> matching;
    for (const Request& request : m_requests) {
        if (request.method == method && request.path == path)
            matching << request;
    }
    return matching;
}

bool ServiceStandIn::waitForRequests(int count, int timeoutMs)
{
    return waitForEvents([&] { return m_requests.size() >= count; }, timeoutMs);
}

bool ServiceStandIn::waitForAnswers(int count, int timeoutMs)
{
    return waitForEvents([&] { return m_answered >= count; }, timeoutMs);
}

void ServiceStandIn::accept()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_incoming.remove(socket);
            socket->deleteLater();
        });
    }
}

void ServiceStandIn::readFrom(QTcpSocket* socket)
{
    Incoming& incoming = m_incoming[socket];
    incoming.buffer += socket->readAll();
    if (!incoming.head) {
        const qsizetype headEnd = incoming.buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = incoming.buffer.left(headEnd).split('\n');
        Request request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        const qsizetype question = request.target.indexOf('?');
        request.path = question < 0 ? request.target : request.target.left(question);
        request.query = question < 0 ? QByteArray() : request.target.mid(question + 1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        incoming.bodyLength = request.headers.value("content-length").toLongLong();
        incoming.head = request;
        incoming.buffer.remove(0, headEnd + 4);
    }
    if (incoming.buffer.size() < incoming.bodyLength)
        return;
    Request request = *incoming.head;
    request.body = incoming.buffer.left(incoming.bodyLength);
    m_incoming.remove(socket);
    socket->disconnect(this);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    m_requests << request;
    Q_EMIT requestArrived(request);
    respond(socket, request);
}

void ServiceStandIn::respond(QTcpSocket* socket, const Request& request)
{
    Answer answer = Answer::json(404, {});
    auto script = m_scripts.find({request.method, request.path});
    if (script != m_scripts.end() && !script->second.isEmpty()) {
        answer = script->second.first();
        if (script->second.size() > 1)
            script->second.removeFirst();
    }
    if (answer.delayMs <= 0) {
        send(socket, answer);
        return;
    }
    QTimer::singleShot(answer.delayMs, this, [this, socket = QPointer<QTcpSocket>(socket), answer] {
        if (socket)
            send(socket, answer);
        else
            ++m_answered;
    });
}

void ServiceStandIn::send(QTcpSocket* socket, const Answer& answer)
{
    ++m_answered;
    if (answer.drop) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reason(answer.status) + "\r\n";
    head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n";
    bool typed = false;
    for (const auto& [name, value] : answer.headers) {
        head += name + ": " + value + "\r\n";
        typed = typed || name.compare("content-type", Qt::CaseInsensitive) == 0;
    }
    if (!typed && !answer.body.isEmpty())
        head += "Content-Type: application/json\r\n";
    if (answer.cutAfter >= 0) {
        // The connection breaks off in the middle of the body.
        // The connection breaks off in the middle of the body (closed once the client has had
        // time to read the part, so the close cannot discard it).
        socket->write(head + "\r\n" + answer.body.left(answer.cutAfter));
        QTimer::singleShot(200, socket, [socket] { socket->disconnectFromHost(); });
        return;
    }
    socket->write(head + "\r\n" + answer.body);
    socket->disconnectFromHost();
}
