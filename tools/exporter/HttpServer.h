#pragma once

#include "exporter/HttpRequest.h"
#include "exporter/WebConfig.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QTcpServer;
class QTcpSocket;

struct HttpResponse {
    int status = 200;
    QByteArray contentType = "text/plain; charset=utf-8";
    QByteArray body;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
};

// Answers a request once, on the server's thread; an answer after the
// client went away is dropped.
using HttpResponder = std::function<void(const HttpResponse&)>;
using HttpHandler = std::function<void(const HttpRequest&, HttpResponder)>;

// The bounds every connection keeps: the head must arrive within
// kHeadTimeoutMs of the connect (a client sending a byte a second is
// dropped), an answer must leave within kWriteTimeoutMs (a client that never
// reads it is dropped), and at most kMaxConnections are open at once: one
// more drops the oldest that is still sending its head, so that idle
// connections cannot keep a scrape out.
inline constexpr int kHeadTimeoutMs = 10000;
inline constexpr int kWriteTimeoutMs = 10000;
inline constexpr int kMaxConnections = 256;

// A small HTTP/1.1 server: one request a connection, answered with
// "Connection: close"; HEAD is answered as GET without the body. With TLS,
// only a client that completes the handshake is read.
class HttpServer : public QObject {
    Q_OBJECT
public:
    explicit HttpServer(HttpHandler handler, QObject* parent = nullptr);
    ~HttpServer() override;

    bool listen(const QHostAddress& address, quint16 port, const WebConfig& config);
    QString errorString() const;
    quint16 serverPort() const;
    // Stops listening and drops every connection.
    void close();

private:
    class Connection;
    void accept();
    void dropOldestReading();

    HttpHandler handler_;
    QTcpServer* server_ = nullptr;
    std::vector<Connection*> connections_;
};

// The reason phrase of a status code.
QByteArray reasonPhrase(int status);
// The response as it goes on the wire; without the body for HEAD.
QByteArray serializeResponse(const HttpResponse& response, bool head);
