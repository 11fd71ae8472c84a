#include "serial/NetworkPort.h"

#include "serial/HostLookup.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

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
// ser2net's word to a client while another one holds the port.
constexpr QByteArrayView kBusyNotice = "Port already in use";
constexpr qsizetype kFirstLineLimit = 64;

// Options the client takes when the server offers or asks for them. Binary
// transmission both ways lets a carriage return go through as itself and not
// as Telnet's CR NUL.
bool isWantedOption(unsigned char option) {
    return option == telnet::kOptionBinary || option == telnet::kOptionSuppressGoAhead ||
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

// A server with Nagle's algorithm on (ser2net's default) holds its next
// segment back until the previous one is acknowledged, and Linux delays the
// acknowledgement by up to 40 ms unless asked not to. The request lapses by
// itself, so it is renewed after every read.
void acknowledgeAtOnce(const QTcpSocket& socket) {
    const int on = 1;
    ::setsockopt(static_cast<int>(socket.socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &on,
                 sizeof on);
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
    lineConfirmed_.fill(false);
    lineMismatch_ = false;
    rtsInactive_ = false;
    firstLine_.clear();
    firstLineEnded_ = false;
    if (!target.isNetwork()) {
        refuseOpen(Failure::Unreachable, QStringLiteral("Not a network port"));
        return false;
    }
    const QDeadlineTimer deadline(timeoutMs);
    if (!connectSocket(target, deadline)) {
        return false;
    }
    // A command is a few bytes followed by a wait for the reply; Nagle's
    // algorithm would hold the next command back for the acknowledgement.
    socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    acknowledgeAtOnce(socket_);
    if (target.kind == PortTarget::Kind::Rfc2217) {
        telnet_ = true;
        offered_.fill(false);
        if (!negotiateLine(remainingMs(deadline))) {
            return false;
        }
    }
    QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    setErrorString(QString());
    return true;
}

// Tries the host's addresses in turn until one takes the connection.
bool NetworkPort::connectSocket(const PortTarget& target, const QDeadlineTimer& deadline) {
    const QList<QHostAddress> addresses = lookUpHosts({target.host}, remainingMs(deadline)).front();
    if (addresses.isEmpty()) {
        refuseOpen(Failure::HostNotFound, QStringLiteral("Host name not resolved"));
        return false;
    }
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        socket_.connectToHost(addresses[i], target.port);
        if (socket_.waitForConnected(std::max(1, remainingMs(deadline)))) {
            return true;
        }
        if (i + 1 == addresses.size() || deadline.hasExpired()) {
            refuseOpen(connectFailure(socket_.error()), socket_.errorString());
            return false;
        }
        socket_.abort();
    }
    return false;
}

bool NetworkPort::negotiateLine(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    offer(telnet::kWill, telnet::kOptionBinary);
    offer(telnet::kDo, telnet::kOptionBinary);
    offer(telnet::kWill, kComPortOption);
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
    sendComPortCommand(kSetBaudRate, baud);
    sendComPortCommand(kSetDataSize, byteValue(kDataBits));
    sendComPortCommand(kSetParity, byteValue(kParityNone));
    sendComPortCommand(kSetStopSize, byteValue(kStopBitsOne));
    const auto allConfirmed = [this] {
        return std::all_of(lineConfirmed_.begin(), lineConfirmed_.end(),
                           [](bool confirmed) { return confirmed; });
    };
    if (!waitUntil(deadline, allConfirmed)) {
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
        if (socket_.state() != QAbstractSocket::ConnectedState) {
            const Failure failure = endedBecause(Failure::ClosedByServer);
            refuseOpen(failure, failure == Failure::ServerBusy
                                    ? QString::fromLatin1(kBusyNotice)
                                    : QStringLiteral("Closed by the server"));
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
    sendTelnet(telnet::negotiation(command, option));
}

size_t NetworkPort::offerIndex(unsigned char command, unsigned char option) {
    return (command == telnet::kWill || command == telnet::kWont ? 0 : 256) + option;
}

// Answers the server's negotiation: an answer to what the client offered
// needs no reply; otherwise a wanted option is agreed to once and any other
// refused, and one that is off already needs no reply either.
void NetworkPort::answerNegotiation(unsigned char received, unsigned char option) {
    const bool enable = received == telnet::kDo || received == telnet::kWill;
    const bool forUs = received == telnet::kDo || received == telnet::kDont;
    if (option == kComPortOption && forUs) {
        comPortAccepted_ = comPortAccepted_ || enable;
        comPortRefused_ = comPortRefused_ || !enable;
    }
    const unsigned char agree = forUs ? telnet::kWill : telnet::kDo;
    const unsigned char refuse = forUs ? telnet::kWont : telnet::kDont;
    bool& offered = offered_[offerIndex(agree, option)];
    if (offered) {
        offered = enable;
        return;
    }
    if (enable && isWantedOption(option)) {
        offered = true;
        sendTelnet(telnet::negotiation(agree, option));
    } else if (enable) {
        sendTelnet(telnet::negotiation(refuse, option));
    }
}

void NetworkPort::sendTelnet(const QByteArray& bytes) {
    socket_.write(bytes);
}

void NetworkPort::sendComPortCommand(unsigned char command, const QByteArray& value) {
    sendTelnet(telnet::subnegotiation(kComPortOption, byteValue(command) + value));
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

bool NetworkPort::isBusyNotice(QByteArrayView line) {
    return line == kBusyNotice;
}

QByteArrayView NetworkPort::busyNotice() {
    return kBusyNotice;
}

NetworkPort::Failure NetworkPort::endedBecause(Failure otherwise) const {
    return isBusyNotice(firstLine_) ? Failure::ServerBusy : otherwise;
}

void NetworkPort::dropConnection() {
    socket_.abort();
    telnet_ = false;
    decoder_.reset();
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
    if (telnet_) {
        sendTelnet(telnet::escape(QByteArrayView(data, maxSize)));
        return maxSize;
    }
    return socket_.write(data, maxSize);
}

void NetworkPort::onSocketReadyRead() {
    const QByteArray received = socket_.readAll();
    acknowledgeAtOnce(socket_);
    const qsizetype before = input_.size();
    if (telnet_) {
        std::vector<telnet::Command> commands;
        decoder_.decode(received, input_, commands);
        for (const telnet::Command& command : commands) {
            takeCommand(command);
        }
    } else {
        input_.append(received);
    }
    // The server's first line is kept whether it is read or dropped, so that
    // its notice can be told when it then closes the connection.
    for (qsizetype i = before; i < input_.size() && !firstLineEnded_; ++i) {
        const char byte = input_.at(i);
        firstLineEnded_ = byte == '\r' || byte == '\n' || firstLine_.size() == kFirstLineLimit;
        if (!firstLineEnded_) {
            firstLine_.append(byte);
        }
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
    if (socket_.bytesAvailable() > 0) {
        onSocketReadyRead();
    }
    const Failure failure = endedBecause(socket_.error() == QAbstractSocket::RemoteHostClosedError
                                             ? Failure::ClosedByServer
                                             : Failure::ConnectionBroken);
    if (failure == Failure::ServerBusy) {
        loseConnection(failure, QString::fromLatin1(kBusyNotice));
    } else if (failure == Failure::ClosedByServer) {
        loseConnection(Failure::ClosedByServer, QStringLiteral("Closed by the server"));
    } else {
        loseConnection(Failure::ConnectionBroken, socket_.errorString());
    }
}

void NetworkPort::takeCommand(const telnet::Command& command) {
    if (command.kind == telnet::Command::Kind::Negotiation) {
        answerNegotiation(command.verb, command.option);
    } else if (command.option == kComPortOption && comPortAccepted_) {
        takeComPortReply(command.payload);
    }
}

// A reply confirms a line setting only when it is whole; its value must be
// the one the client asked for. A short reply confirms nothing.
void NetworkPort::takeComPortReply(const QByteArray& reply) {
    if (reply.size() < 2) {
        return;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(reply.constData());
    bool matches = false;
    switch (bytes[0]) {
    case kServerReply + kSetControl:
        rtsInactive_ = rtsInactive_ || bytes[1] == kRtsOff;
        return;
    case kServerReply + kSetBaudRate:
        if (reply.size() < 5) {
            return;
        }
        matches = qFromBigEndian<quint32>(bytes + 1) == kBaudRate;
        break;
    case kServerReply + kSetDataSize:
        matches = bytes[1] == kDataBits;
        break;
    case kServerReply + kSetParity:
        matches = bytes[1] == kParityNone;
        break;
    case kServerReply + kSetStopSize:
        matches = bytes[1] == kStopBitsOne;
        break;
    default:
        return;
    }
    lineConfirmed_[bytes[0] - kServerReply - kSetBaudRate] = true;
    lineMismatch_ = lineMismatch_ || !matches;
}
