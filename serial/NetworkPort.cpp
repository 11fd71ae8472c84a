#include "serial/NetworkPort.h"

#include <QtEndian>
#include <cstring>
#include <libtelnet.h>

namespace {

// RFC 2217: the COM port option and the client's commands; the server answers
// each with the command plus 100 and the value it has set.
constexpr unsigned char kComPortOption = 44;
constexpr unsigned char kSetBaudRate = 1;
constexpr unsigned char kSetDataSize = 2;
constexpr unsigned char kSetParity = 3;
constexpr unsigned char kSetStopSize = 4;
constexpr unsigned char kSetControl = 5;
constexpr unsigned char kServerReply = 100;
constexpr unsigned char kParityNone = 1;
constexpr unsigned char kStopBitsOne = 1;
constexpr unsigned char kNoFlowControl = 1;
constexpr unsigned char kRtsOff = 12;
constexpr quint32 kBaudRate = 115200;
constexpr unsigned char kDataBits = 8;

// libtelnet runs as a proxy: it hands every negotiation over instead of
// answering it, because it keeps a refusal of an option we asked for to
// itself, and such a refusal is what tells a server that controls no port.
constexpr unsigned char kTelnetFlags = TELNET_FLAG_PROXY;

// Options the client takes when the server offers or asks for them. Binary
// transmission both ways lets a carriage return go through as itself and not
// as Telnet's CR NUL.
bool isWantedOption(unsigned char option) {
    return option == TELNET_TELOPT_BINARY || option == TELNET_TELOPT_SGA ||
           option == kComPortOption;
}

NetworkPort::Failure connectFailure(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return NetworkPort::Failure::Refused;
    case QAbstractSocket::SocketTimeoutError:
        return NetworkPort::Failure::Timeout;
    default:
        return NetworkPort::Failure::Unreachable;
    }
}

QByteArray byteValue(unsigned char value) {
    return QByteArray(1, static_cast<char>(value));
}

int remainingMs(const QDeadlineTimer& deadline) {
    return static_cast<int>(deadline.remainingTime());
}

} // namespace

NetworkPort::NetworkPort(QObject* parent) : QIODevice(parent) {
    QObject::connect(&socket_, &QTcpSocket::readyRead, this, &NetworkPort::onSocketReadyRead);
    QObject::connect(&socket_, &QTcpSocket::disconnected, this, &NetworkPort::onSocketDisconnected);
}

NetworkPort::~NetworkPort() {
    close();
}

bool NetworkPort::connectTo(const PortTarget& target, int timeoutMs) {
    close();
    failure_ = Failure::None;
    comPortAccepted_ = false;
    comPortRefused_ = false;
    lineRepliesPending_ = 0;
    lineMismatch_ = false;
    rtsInactive_ = false;
    protocolError_ = false;
    if (!target.isNetwork()) {
        refuseOpen(Failure::Unreachable, QStringLiteral("Not a network port"));
        return false;
    }
    const QDeadlineTimer deadline(timeoutMs);
    socket_.connectToHost(target.host, target.port);
    if (!socket_.waitForConnected(remainingMs(deadline))) {
        refuseOpen(connectFailure(socket_.error()), socket_.errorString());
        return false;
    }
    // A command is a few bytes followed by a wait for the reply; Nagle's
    // algorithm would hold the next command back for the acknowledgement.
    socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (target.kind == PortTarget::Kind::Rfc2217) {
        telnet_ = telnet_init(nullptr, &NetworkPort::onTelnetEvent, kTelnetFlags, this);
        offered_.fill(false);
        if (!negotiateLine(remainingMs(deadline))) {
            return false;
        }
    }
    QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    setErrorString(QString());
    return true;
}

bool NetworkPort::negotiateLine(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    offer(TELNET_WILL, TELNET_TELOPT_BINARY);
    offer(TELNET_DO, TELNET_TELOPT_BINARY);
    offer(TELNET_WILL, kComPortOption);
    if (!waitUntil(deadline, [this] { return comPortAccepted_ || comPortRefused_; })) {
        return false;
    }
    if (comPortRefused_) {
        refuseOpen(Failure::NotRfc2217, QStringLiteral("The server does not control its port"));
        return false;
    }
    // Flow control and RTS are set first and their answers not awaited: a
    // server in front of a device without modem lines may not answer them.
    sendComPortCommand(kSetControl, byteValue(kNoFlowControl));
    sendComPortCommand(kSetControl, byteValue(kRtsOff));
    QByteArray baud(4, '\0');
    qToBigEndian(kBaudRate, baud.data());
    lineRepliesPending_ = 4;
    sendComPortCommand(kSetBaudRate, baud);
    sendComPortCommand(kSetDataSize, byteValue(kDataBits));
    sendComPortCommand(kSetParity, byteValue(kParityNone));
    sendComPortCommand(kSetStopSize, byteValue(kStopBitsOne));
    if (!waitUntil(deadline, [this] { return lineRepliesPending_ == 0; })) {
        return false;
    }
    if (lineMismatch_) {
        refuseOpen(Failure::LineRefused,
                   QStringLiteral("The server did not set its port to 115200 8N1"));
        return false;
    }
    return true;
}

// Waits on the socket until done() holds. Gives up, with the port's failure
// set, when the connection ends or the deadline passes.
template <typename Done> bool NetworkPort::waitUntil(const QDeadlineTimer& deadline, Done done) {
    while (!done()) {
        if (protocolError_) {
            refuseOpen(Failure::ConnectionBroken, QStringLiteral("Telnet protocol error"));
            return false;
        }
        if (socket_.state() != QAbstractSocket::ConnectedState) {
            refuseOpen(Failure::ClosedByServer, socket_.errorString());
            return false;
        }
        if (deadline.hasExpired()) {
            refuseOpen(Failure::Timeout, QStringLiteral("The server did not answer in time"));
            return false;
        }
        socket_.waitForReadyRead(remainingMs(deadline));
    }
    return true;
}

void NetworkPort::offer(unsigned char command, unsigned char option) {
    offered_[offerIndex(command, option)] = true;
    telnet_negotiate(telnet_, command, option);
}

size_t NetworkPort::offerIndex(unsigned char command, unsigned char option) {
    return (command == TELNET_WILL || command == TELNET_WONT ? 0 : 256) + option;
}

// Answers the server's negotiation: an answer to what the client offered
// needs no reply; otherwise a wanted option is agreed to once and any other
// refused.
void NetworkPort::answerNegotiation(unsigned char received, unsigned char option) {
    const bool enable = received == TELNET_DO || received == TELNET_WILL;
    const bool forUs = received == TELNET_DO || received == TELNET_DONT;
    if (option == kComPortOption && forUs) {
        comPortAccepted_ = comPortAccepted_ || enable;
        comPortRefused_ = comPortRefused_ || !enable;
    }
    const unsigned char agree = forUs ? TELNET_WILL : TELNET_DO;
    const unsigned char refuse = forUs ? TELNET_WONT : TELNET_DONT;
    bool& offered = offered_[offerIndex(agree, option)];
    if (offered) {
        offered = enable;
        return;
    }
    if (enable && isWantedOption(option)) {
        offered = true;
        telnet_negotiate(telnet_, agree, option);
    } else if (enable) {
        telnet_negotiate(telnet_, refuse, option);
    }
}

void NetworkPort::sendComPortCommand(unsigned char command, const QByteArray& value) {
    telnet_subnegotiation(telnet_, kComPortOption, (byteValue(command) + value).constData(),
                          static_cast<size_t>(value.size()) + 1);
}

void NetworkPort::refuseOpen(Failure failure, const QString& reason) {
    failure_ = failure;
    setErrorString(reason);
    dropConnection();
}

void NetworkPort::loseConnection(Failure failure, const QString& reason) {
    failure_ = failure;
    close();
    setErrorString(reason);
    emit connectionLost(failure);
}

void NetworkPort::dropConnection() {
    socket_.abort();
    if (telnet_ != nullptr) {
        telnet_free(telnet_);
        telnet_ = nullptr;
    }
    input_.clear();
}

void NetworkPort::close() {
    if (isOpen()) {
        QIODevice::close();
    }
    dropConnection();
}

void NetworkPort::discardInput() {
    if (socket_.state() == QAbstractSocket::ConnectedState) {
        socket_.waitForReadyRead(0);
    }
    input_.clear();
}

qint64 NetworkPort::bytesAvailable() const {
    return input_.size() + QIODevice::bytesAvailable();
}

qint64 NetworkPort::bytesToWrite() const {
    return socket_.bytesToWrite();
}

bool NetworkPort::waitForReadyRead(int msecs) {
    const QDeadlineTimer deadline(msecs);
    const qsizetype before = input_.size();
    while (isOpen() && socket_.state() == QAbstractSocket::ConnectedState) {
        socket_.waitForReadyRead(remainingMs(deadline));
        if (input_.size() > before) {
            return true;
        }
        if (deadline.hasExpired()) {
            break;
        }
    }
    return input_.size() > before;
}

bool NetworkPort::waitForBytesWritten(int msecs) {
    return isOpen() && socket_.waitForBytesWritten(msecs);
}

qint64 NetworkPort::readData(char* data, qint64 maxSize) {
    const qsizetype count = std::min<qsizetype>(input_.size(), maxSize);
    std::memcpy(data, input_.constData(), static_cast<size_t>(count));
    input_.remove(0, count);
    return count;
}

qint64 NetworkPort::writeData(const char* data, qint64 maxSize) {
    if (socket_.state() != QAbstractSocket::ConnectedState) {
        return -1;
    }
    if (telnet_ != nullptr) {
        telnet_send(telnet_, data, static_cast<size_t>(maxSize));
        return maxSize;
    }
    return socket_.write(data, maxSize);
}

void NetworkPort::onSocketReadyRead() {
    const QByteArray received = socket_.readAll();
    const qsizetype before = input_.size();
    if (telnet_ != nullptr) {
        telnet_recv(telnet_, received.constData(), static_cast<size_t>(received.size()));
    } else {
        input_.append(received);
    }
    if (protocolError_ && isOpen()) {
        loseConnection(Failure::ConnectionBroken, QStringLiteral("Telnet protocol error"));
        return;
    }
    if (input_.size() > before && isOpen()) {
        emit readyRead();
    }
}

void NetworkPort::onSocketDisconnected() {
    // Only a connection that was open is lost; a failing open reports itself.
    if (!isOpen()) {
        return;
    }
    if (socket_.error() == QAbstractSocket::RemoteHostClosedError) {
        loseConnection(Failure::ClosedByServer, QStringLiteral("Closed by the server"));
    } else {
        loseConnection(Failure::ConnectionBroken, socket_.errorString());
    }
}

void NetworkPort::onTelnetEvent(telnet_t*, telnet_event_t* event, void* port) {
    static_cast<NetworkPort*>(port)->handleTelnetEvent(*event);
}

void NetworkPort::handleTelnetEvent(const telnet_event_t& event) {
    switch (event.type) {
    case TELNET_EV_DATA:
        input_.append(event.data.buffer, static_cast<qsizetype>(event.data.size));
        break;
    case TELNET_EV_SEND:
        socket_.write(event.data.buffer, static_cast<qint64>(event.data.size));
        break;
    case TELNET_EV_DO:
        answerNegotiation(TELNET_DO, event.neg.telopt);
        break;
    case TELNET_EV_DONT:
        answerNegotiation(TELNET_DONT, event.neg.telopt);
        break;
    case TELNET_EV_WILL:
        answerNegotiation(TELNET_WILL, event.neg.telopt);
        break;
    case TELNET_EV_WONT:
        answerNegotiation(TELNET_WONT, event.neg.telopt);
        break;
    case TELNET_EV_SUBNEGOTIATION:
        if (event.sub.telopt == kComPortOption && event.sub.size >= 2) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(event.sub.buffer);
            const unsigned char command = bytes[0];
            if (command == kServerReply + kSetControl) {
                rtsInactive_ = rtsInactive_ || bytes[1] == kRtsOff;
            } else if (command == kServerReply + kSetBaudRate && event.sub.size >= 5) {
                lineMismatch_ = lineMismatch_ || qFromBigEndian<quint32>(bytes + 1) != kBaudRate;
                --lineRepliesPending_;
            } else if (command == kServerReply + kSetDataSize) {
                lineMismatch_ = lineMismatch_ || bytes[1] != kDataBits;
                --lineRepliesPending_;
            } else if (command == kServerReply + kSetParity) {
                lineMismatch_ = lineMismatch_ || bytes[1] != kParityNone;
                --lineRepliesPending_;
            } else if (command == kServerReply + kSetStopSize) {
                lineMismatch_ = lineMismatch_ || bytes[1] != kStopBitsOne;
                --lineRepliesPending_;
            }
        }
        break;
    case TELNET_EV_ERROR:
        protocolError_ = true;
        break;
    default:
        break;
    }
}
