#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <map>
#include <optional>
#include <utility>

class QTcpSocket;

// A stand-in of the maker's web service on 127.0.0.1: a small HTTP/1.1 server that answers
// each route (method and path, query left out) from a script and records every request. Point
// the preference "server" at `base()`. A second instance serves as the storage host that
// video parts are sent to. Every answer closes its connection. Main thread.
class ServiceStandIn : public QObject {
    Q_OBJECT
public:
    struct Answer {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        int delayMs = 0;   // waits this long before answering
        bool drop = false; // closes the connection without any answer
        int cutAfter = -1; // announces the whole body but sends only so many bytes of it

        static Answer json(int status, const QByteArray& body) { return {status, {}, body}; }
        static Answer dropped() { return {0, {}, {}, 0, true}; }
        static Answer cut(const QByteArray& body, int bytes) { return {200, {}, body, 0, false, bytes}; }
        Answer& header(const QByteArray& name, const QByteArray& value)
        {
            headers.append({name, value});
            return *this;
        }
        Answer& after(int ms)
        {
            delayMs = ms;
            return *this;
        }
    };

    struct Request {
        QByteArray method;
        QByteArray target;                    // path and query as sent
        QByteArray path;                      // percent-encoded, without the query
        QByteArray query;                     // percent-encoded, without "?"
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        bool has(const QByteArray& header) const { return headers.contains(header.toLower()); }
        QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
    };

    // Listens on `port`, or on a free one.
    explicit ServiceStandIn(quint16 port = 0);
    ~ServiceStandIn() override;

    quint16 port() const { return m_server.serverPort(); }
    // "http://127.0.0.1:<port>/" followed by `path`.
    QString base(const QString& path = {}) const;

    // Answers for a route, used in turn; the last one keeps answering. A route without a
    // script answers 404.
    void script(const QByteArray& method, const QByteArray& path, QList<Answer> answers);
    void add(const QByteArray& method, const QByteArray& path, const Answer& answer);

    const QList<Request>& requests() const { return m_requests; }
    QList<Request> requests(const QByteArray& method, const QByteArray& path) const;
    // Answers sent so far (dropped connections included).
    int answered() const { return m_answered; }

    // Runs the event loop until `count` requests have come in (or the time is up).
    bool waitForRequests(int count, int timeoutMs = 5000);
    bool waitForAnswers(int count, int timeoutMs = 5000);

Q_SIGNALS:
    void requestArrived(const ServiceStandIn::Request& request);

private:
    void accept();
    void readFrom(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const Request& request);
    void send(QTcpSocket* socket, const Answer& answer);

    QTcpServer m_server;
    std::map<std::pair<QByteArray, QByteArray>, QList<Answer>> m_scripts;
    QList<Request> m_requests;
    struct Incoming {
        QByteArray buffer;
        std::optional<Request> head; // once the head is complete
        qsizetype bodyLength = 0;
    };
    QMap<QTcpSocket*, Incoming> m_incoming;
    int m_answered = 0;
};
