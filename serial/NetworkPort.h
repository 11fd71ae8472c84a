#pragma once

#include "serial/PortTarget.h"
#include "serial/TelnetCodec.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QIODevice>
#include <QString>
#include <QTcpSocket>
#include <array>

// A network port is given this long to connect and, for RFC 2217, to set
// its line.
constexpr int kNetworkConnectMs = 1000;

// A serial port on another machine, offered by a server such as ser2net: raw
// bytes on a TCP connection (tcp://), or Telnet with RFC 2217 (rfc2217://),
// through which the server's port is set to 115200 baud, 8 data bits, no
// parity, one stop bit, no flow control and RTS inactive.
//
// It is read and written like a serial port: the same bytesAvailable,
// getChar, readAll, waitForReadyRead and waitForBytesWritten, every wait
// bounded and event-driven. Telnet commands never reach the reader, and a
// 0xFF byte is escaped on the way out; an option the client did not ask for
// or take is refused, and what a server sends under it is not interpreted. A
// connection the server closes or the network breaks is reported once,
// through connectionLost, and the port is then closed.
class NetworkPort : public QIODevice {
    Q_OBJECT

public:
    enum class Failure {
        None,
        // Nothing listens at the port (connection refused).
        Refused,
        // No route to the host.
        Unreachable,
        // The host name is unknown, or its lookup did not end within the
        // bound.
        HostNotFound,
        // No connection, or no answer to the line settings, within the bound.
        Timeout,
        // The server does not take RFC 2217's COM port option.
        NotRfc2217,
        // The server did not set the line to 115200 8N1.
        LineRefused,
        // The server ended an open connection.
        ClosedByServer,
        // The server ended the connection with its word that another client
        // holds its port (ser2net's "Port already in use").
        ServerBusy,
        // The connection broke (reset, network error).
        ConnectionBroken,
    };
    Q_ENUM(Failure)

    explicit NetworkPort(QObject* parent = nullptr);
    ~NetworkPort() override;
    NetworkPort(const NetworkPort&) = delete;
    NetworkPort& operator=(const NetworkPort&) = delete;

    // Looks the host name up, connects to a network target and, for rfc2217,
    // sets the line, all within timeoutMs. On failure the port stays closed and failure() and
    // errorString() say why.
    bool connectTo(const PortTarget& target, int timeoutMs);
    void close() override;
    Failure failure() const { return failure_; }
    // Whether the server confirmed RTS inactive; a server in front of a
    // device without modem lines answers otherwise, which is no failure.
    bool rtsInactiveConfirmed() const { return rtsInactive_; }

    // Takes in whatever has arrived and drops it, and what waits unread.
    void discardInput();

    // Whether a line (without its CR or LF) is a server's word that another
    // client holds its port, which ser2net sends before it closes.
    static bool isBusyNotice(QByteArrayView line);
    static QByteArrayView busyNotice();

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    qint64 bytesToWrite() const override;
    // Waits for bytes beyond those already waiting; Telnet commands alone do
    // not end the wait.
    bool waitForReadyRead(int msecs) override;
    bool waitForBytesWritten(int msecs) override;

signals:
    void connectionLost(NetworkPort::Failure reason);

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    bool connectSocket(const PortTarget& target, const QDeadlineTimer& deadline);
    void takeCommand(const telnet::Command& command);
    void takeComPortReply(const QByteArray& reply);
    void onSocketReadyRead();
    void onSocketDisconnected();
    bool negotiateLine(int timeoutMs);
    void offer(unsigned char command, unsigned char option);
    static size_t offerIndex(unsigned char command, unsigned char option);
    void answerNegotiation(unsigned char received, unsigned char option);
    void sendTelnet(const QByteArray& bytes);
    void sendComPortCommand(unsigned char command, const QByteArray& value);
    template <typename Done> bool waitUntil(const QDeadlineTimer& deadline, Done done);
    void refuseOpen(Failure failure, const QString& reason);
    void loseConnection(Failure failure, const QString& reason);
    void dropConnection();
    // The reason to give for a connection the server ended: its busy
    // notice, when its first line was one, otherwise the one given.
    Failure endedBecause(Failure otherwise) const;

    QTcpSocket socket_;
    // Whether the connection speaks Telnet (rfc2217).
    bool telnet_ = false;
    telnet::Decoder decoder_;
    QByteArray input_;
    // The first line the server sent since the connect, read or dropped,
    // up to its CR or LF; at most 64 bytes are kept.
    QByteArray firstLine_;
    bool firstLineEnded_ = false;
    Failure failure_ = Failure::None;
    // The state of the RFC 2217 negotiation, as the server answered it.
    // Options the client has agreed to or asked for and the server has not
    // refused: WILL/WONT by option, then DO/DONT by option.
    std::array<bool, 512> offered_{};
    bool comPortAccepted_ = false;
    bool comPortRefused_ = false;
    // Which of baud rate, data size, parity and stop size the server has
    // confirmed; a repeated reply confirms nothing more.
    std::array<bool, 4> lineConfirmed_{};
    bool lineMismatch_ = false;
    bool rtsInactive_ = false;
};
