#include "exporter/HttpServer.h"

#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace {

// Starts TLS on each connection it takes and hands the socket on at once, so
// that a client in its handshake counts among the connections and keeps
// their bounds (the time to send its head, the oldest dropped first) as any
// other: QSslServer holds such clients back as pending connections, and a
// few dozen that never complete their handshake stop it from taking more.
class TlsServer : public QTcpServer {
public:
    TlsServer(QSslConfiguration configuration, QObject* parent)
        : QTcpServer(parent), configuration_(std::move(configuration)) {}

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setSslConfiguration(configuration_);
        socket->startServerEncryption();
        addPendingConnection(socket);
    }

private:
    QSslConfiguration configuration_;
};

} // namespace

class HttpServer::Connection : public QObject {
public:
    Connection(HttpServer& server, QTcpSocket* socket) : server_(server), socket_(socket) {
        socket_->setParent(this);
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] {
            // Too slow to send its head, or to read its answer.
            socket_->abort();
        });
        timer_.start(kHeadTimeoutMs);
        connect(socket_, &QTcpSocket::readyRead, this, &Connection::read);
        connect(socket_, &QTcpSocket::disconnected, this, &Connection::end);
        connect(socket_, &QAbstractSocket::errorOccurred, this, [this] {
            if (socket_->state() == QAbstractSocket::UnconnectedState) {
                end();
            }
        });
        read();
    }

    bool readingHead() const { return !gotHead_; }
    QTcpSocket* socket() const { return socket_; }

private:
    void read() {
        if (gotHead_) {
            // One request a connection: what follows is not read.
            socket_->skip(socket_->bytesAvailable());
            return;
        }
        received_ += socket_->read(kMaxRequestHead + 4 - received_.size());
        const qsizetype end = headEnd(received_);
        if (end < 0) {
            if (received_.size() >= kMaxRequestHead + 4) {
                const bool noLine = !received_.contains("\r\n");
                answerError(noLine ? 414 : 431, noLine ? "the request line is too long"
                                                       : "the request head is too large");
            } else if (!received_.contains("\r\n") && received_.size() > kMaxRequestLine) {
                answerError(414, "the request line is too long");
            }
            return;
        }
        gotHead_ = true;
        timer_.stop();
        auto parsed = parseRequestHead(received_.left(end - 4));
        received_.clear();
        if (const auto* error = std::get_if<HttpError>(&parsed)) {
            answer(HttpResponse{
                error->status, "text/plain; charset=utf-8", error->message.toUtf8() + '\n', {}});
            return;
        }
        const HttpRequest& request = std::get<HttpRequest>(parsed);
        head_ = request.method == "HEAD";
        QPointer<Connection> self(this);
        server_.handler_(request, [self](const HttpResponse& response) {
            if (self) {
                self->answer(response);
            }
        });
    }

    void answerError(int status, const char* message) {
        gotHead_ = true;
        answer(HttpResponse{status, "text/plain; charset=utf-8", QByteArray(message) + '\n', {}});
    }

    void answer(const HttpResponse& response) {
        if (answered_) {
            return;
        }
        answered_ = true;
        timer_.start(kWriteTimeoutMs);
        socket_->write(serializeResponse(response, head_));
        socket_->disconnectFromHost();
    }

    void end() {
        if (ended_) {
            return;
        }
        ended_ = true;
        auto& list = server_.connections_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        deleteLater();
    }

    HttpServer& server_;
    QTcpSocket* socket_;
    QTimer timer_;
    QByteArray received_;
    bool gotHead_ = false;
    bool head_ = false;
    bool answered_ = false;
    bool ended_ = false;
};

HttpServer::HttpServer(HttpHandler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {}

HttpServer::~HttpServer() {
    close();
}

bool HttpServer::listen(const QHostAddress& address, quint16 port, const WebConfig& config) {
    if (config.tls) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setLocalCertificateChain(config.certificates);
        ssl.setPrivateKey(config.key);
        ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
        ssl.setProtocol(QSsl::TlsV1_2OrLater);
        server_ = new TlsServer(ssl, this);
    } else {
        server_ = new QTcpServer(this);
    }
    connect(server_, &QTcpServer::pendingConnectionAvailable, this, &HttpServer::accept);
    return server_->listen(address, port);
}

QString HttpServer::errorString() const {
    return server_ == nullptr ? QString() : server_->errorString();
}

quint16 HttpServer::serverPort() const {
    return server_ == nullptr ? 0 : server_->serverPort();
}

void HttpServer::close() {
    if (server_ != nullptr) {
        server_->close();
    }
    const std::vector<Connection*> open = connections_;
    connections_.clear();
    for (Connection* connection : open) {
        connection->socket()->abort();
        delete connection;
    }
}

void HttpServer::dropOldestReading() {
    const auto oldest = std::find_if(connections_.begin(), connections_.end(),
                                     [](const Connection* c) { return c->readingHead(); });
    if (oldest != connections_.end()) {
        (*oldest)->socket()->abort();
    }
}

void HttpServer::accept() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        if (connections_.size() >= static_cast<size_t>(kMaxConnections)) {
            dropOldestReading();
        }
        if (connections_.size() >= static_cast<size_t>(kMaxConnections)) {
            // Every connection waits for its answer: this one is refused.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setParent(nullptr);
        auto* connection = new Connection(*this, socket);
        connection->setParent(this);
        connections_.push_back(connection);
    }
}

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 414:
        return "URI Too Long";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Error";
    }
}

QByteArray serializeResponse(const HttpResponse& response, bool head) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                     reasonPhrase(response.status) + "\r\n";
    out += "Content-Type: " + response.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: close\r\n";
    for (const auto& [name, value] : response.headers) {
        out += name + ": " + value + "\r\n";
    }
    out += "\r\n";
    if (!head) {
        out += response.body;
    }
    return out;
}
