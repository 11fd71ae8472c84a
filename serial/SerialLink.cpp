#include "serial/SerialLink.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSerialPort>
#include <unistd.h>

SerialLink serialLink;

namespace {

// A command is a few dozen bytes; one that the port has not taken within this
// time is given up, as a single stuck byte would be.
constexpr int kWriteGiveUpMs = 1000;

struct PortRange {
    int32_t first;
    int32_t last;
    const char* deviceName;
};

// COM numbers as the operator sees them, mapped onto Linux device names: the
// on-board UARTs first, then USB serial adapters, then USB modem-class devices.
constexpr PortRange kPortTable[] = {
    {1, 8, "ttyS"},
    {9, 24, "ttyUSB"},
    {25, 40, "ttyACM"},
};

// The port object outlives each connection and is reused by the next open, so
// that a port lost inside its own signal can be closed without being deleted
// under the caller's feet.
QSerialPort* portObject = nullptr;
bool cleanupRegistered = false;

bool isPortGone(QSerialPort::SerialPortError error) {
    return error == QSerialPort::ResourceError || error == QSerialPort::ReadError ||
           error == QSerialPort::WriteError;
}

void closeChannel() {
    QSerialPort* port = serialLink.portHandle;
    // Cleared before closing: closing a vanished device reports an error of
    // its own, which must not be taken for a second loss.
    serialLink.isOpen = false;
    serialLink.portHandle = nullptr;
    if (port != nullptr && port->isOpen())
        port->close();
}

// Reports from the port may arrive during an exchange or, between exchanges,
// from the event loop. A port that is gone keeps reporting its error as long
// as it stays open, so it is closed at once.
void onPortError(QSerialPort::SerialPortError error) {
    if (!serialLink.isOpen || !isPortGone(error))
        return;
    closeChannel();
    serialLink.portLost = true;
}

// Runs while the application object is being destroyed, when Qt is still
// whole; the static channel's own destructor comes too late for that.
void releaseAtApplicationEnd() {
    closeChannel();
    delete portObject;
    portObject = nullptr;
    cleanupRegistered = false;
}

QSerialPort* openPortObject() {
    if (portObject == nullptr) {
        portObject = new QSerialPort;
        // Unlimited: a reply line is short, and bytes that the port has taken
        // in stay queued for the next read however many arrive meanwhile.
        portObject->setReadBufferSize(0);
        QObject::connect(portObject, &QSerialPort::errorOccurred, portObject, &onPortError);
    }
    if (!cleanupRegistered && QCoreApplication::instance() != nullptr) {
        qAddPostRoutine(&releaseAtApplicationEnd);
        cleanupRegistered = true;
    }
    return portObject;
}

bool channelOpen() {
    return serialLink.isOpen && serialLink.portHandle != nullptr;
}

// Bytes the operating system has received are not counted by the port until
// it is asked to take them in; a zero wait does that without blocking.
bool byteWaiting(QSerialPort* port) {
    if (port->bytesAvailable() > 0)
        return true;
    port->waitForReadyRead(0);
    return channelOpen() && port->bytesAvailable() > 0;
}

bool waitForByte(QSerialPort* port, int timeoutMs) {
    if (byteWaiting(port))
        return true;
    if (!channelOpen())
        return false;
    port->waitForReadyRead(timeoutMs);
    return channelOpen() && port->bytesAvailable() > 0;
}

void recordOpenFailure(const QString& path, const QString& reason, bool permissionError) {
    serialLink.lastOpenError = reason;
    // The port reports a port held by another program as a permission error
    // too; only a device this user may not open is a matter of permission.
    serialLink.lastOpenPermissionDenied =
        permissionError && ::access(QFile::encodeName(path).constData(), R_OK | W_OK) != 0;
}

} // namespace

// When an application object existed, releaseAtApplicationEnd() has already
// done this while Qt was still whole, and nothing is left to do here.
SerialLink::~SerialLink() {
    closeChannel();
    delete portObject;
    portObject = nullptr;
}

QString serialDeviceDirectory() {
    const QString directory = qEnvironmentVariable("NOLVANE_DEVICE_DIR");
    // Absolute, because the port takes a name without a leading slash as one
    // below /dev.
    return directory.isEmpty() ? QStringLiteral("/dev") : QDir(directory).absolutePath();
}

QString serialDevicePath(int32_t portNumber) {
    for (const PortRange& range : kPortTable) {
        if (portNumber >= range.first && portNumber <= range.last)
            return QDir(serialDeviceDirectory())
                .filePath(QLatin1String(range.deviceName) +
                          QString::number(portNumber - range.first));
    }
    return {};
}

bool serialOpen(int32_t portNumber) {
    if (serialLink.isOpen)
        return true;
    const QString path = serialDevicePath(portNumber);
    if (path.isEmpty()) {
        recordOpenFailure(path, QStringLiteral("No such port"), false);
        return false;
    }
    QSerialPort* port = openPortObject();
    port->setPortName(path);
    // Applied by the open itself, which fails when the driver refuses them.
    port->setBaudRate(QSerialPort::Baud115200);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    if (!port->open(QIODevice::ReadWrite)) {
        recordOpenFailure(path, port->errorString(), port->error() == QSerialPort::PermissionError);
        return false;
    }
    // A pseudo-terminal has no modem lines; everywhere else RTS must be held
    // inactive, and a port that refuses that is not usable.
    if (!port->setRequestToSend(false) && port->error() != QSerialPort::UnsupportedOperationError) {
        recordOpenFailure(path, port->errorString(), false);
        port->close();
        return false;
    }
    // Bytes that reached the device while no program had it open (a late
    // reply to the previous connection) would be taken for the first reply.
    port->clear(QSerialPort::Input);
    port->clearError();
    serialLink.isOpen = true;
    serialLink.portHandle = port;
    serialLink.portLost = false;
    serialLink.lastOpenError.clear();
    serialLink.lastOpenPermissionDenied = false;
    return true;
}

void serialClose() {
    if (!channelOpen())
        return;
    closeChannel();
}

int32_t serialWrite(const char* data, int32_t length) {
    if (!channelOpen() || length <= 0)
        return 0;
    QSerialPort* port = serialLink.portHandle;
    port->write(data, length);
    const QDeadlineTimer deadline(kWriteGiveUpMs);
    while (channelOpen() && port->bytesToWrite() > 0 && !deadline.hasExpired()) {
        // Any failure but the time running out would only repeat itself.
        port->clearError();
        if (!port->waitForBytesWritten(static_cast<int>(deadline.remainingTime())) &&
            port->error() != QSerialPort::TimeoutError)
            break;
    }
    // What the port has not taken by now is dropped, so that it cannot arrive
    // later in the middle of the next command.
    if (channelOpen() && port->bytesToWrite() > 0)
        port->clear(QSerialPort::Output);
    return length;
}

bool serialWaitForData() {
    if (!channelOpen())
        return false;
    return waitForByte(serialLink.portHandle, kWaitForDataMs);
}

int32_t serialReadLine(char* buffer, int32_t maxCount) {
    if (!channelOpen())
        return 0;
    QSerialPort* port = serialLink.portHandle;
    buffer[0] = '\0';
    if (!byteWaiting(port))
        return 0;
    int32_t count = 0;
    while (count < maxCount) {
        if (!waitForByte(port, kLineByteGapMs))
            break;
        char byte = 0;
        if (!port->getChar(&byte) || byte == '\r')
            break;
        buffer[count] = byte;
        ++count;
    }
    buffer[count] = '\0';
    return count;
}

int32_t serialDiscardInput() {
    if (!channelOpen()) {
        return 0;
    }
    QSerialPort* port = serialLink.portHandle;
    int32_t dropped = 0;
    // Bounded, so that a device sending without pause cannot hold the caller.
    const QDeadlineTimer deadline(kLineByteGapMs);
    while (channelOpen() && !deadline.hasExpired() && byteWaiting(port)) {
        dropped += static_cast<int32_t>(port->readAll().size());
    }
    return dropped;
}

void serialDrainUntilQuiet() {
    if (!channelOpen()) {
        return;
    }
    QSerialPort* port = serialLink.portHandle;
    const QDeadlineTimer deadline(kDrainLimitMs);
    while (channelOpen() && !deadline.hasExpired() && waitForByte(port, kWaitForDataMs)) {
        port->readAll();
    }
}

bool serialTakePortLost() {
    const bool lost = serialLink.portLost;
    serialLink.portLost = false;
    return lost;
}
