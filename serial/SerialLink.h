#pragma once

#include "serial/NetworkPort.h"
#include "serial/OpenFailure.h"
#include "serial/PortTarget.h"

#include <QString>
#include <cstdint>

class QIODevice;
class QSerialPort;
class SerialTrace;

// One serial channel: at most one port open at a time, 115200 baud, 8 data
// bits, no parity, one stop bit, RTS inactive, raw bytes. The port is a local
// serial device or a serial port offered over the network; every operation
// reads and writes it through the same device calls, so nothing above the
// channel knows which. Every operation is synchronous and returns when its
// work is done or its bound is reached; waiting never spins. The owner's
// destruction closes the port.
class SerialLink {
public:
    SerialLink() = default;
    ~SerialLink();
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    bool isOpen() const { return isOpen_; }
    // Whether the operating system reported the open port gone (hang-up, read
    // or resource error) or the network connection ended; the channel has then
    // closed itself. Cleared by a successful open and by serialTakePortLost().
    bool portLost() const { return portLost_; }
    // Why a network port was lost; None for a local port. Kept until the next
    // open, so that the operator can be told after the loss was taken.
    NetworkPort::Failure lossReason() const { return lossReason_; }
    // The open port's name for the trace: its device path or network target.
    QString portName() const { return portName_; }
    // What the last open found; kept until the next open.
    OpenFailure lastOpenFailure() const { return lastOpenFailure_; }
    // The device that the open channel reads and writes; nullptr while closed.
    const QIODevice* port() const { return portHandle_; }
    // Whether the channel holds the lock on the local device it has open.
    bool holdsDeviceLock() const { return lockDescriptor_ >= 0; }
    // Where every byte written and read is recorded, when set; not owned.
    void setTrace(SerialTrace* trace) { trace_ = trace; }

private:
    // The channel's work, written once in SerialLink.cpp; the functions below
    // hand it on.
    struct Core;
    friend bool serialOpen(SerialLink& link, int32_t portNumber);
    friend bool serialOpenPath(SerialLink& link, const QString& path);
    friend bool serialOpenTarget(SerialLink& link, const PortTarget& target);
    friend bool serialOpenWorthRetrying(const SerialLink& link);
    friend void serialClose(SerialLink& link);
    friend int32_t serialWrite(SerialLink& link, const char* data, int32_t length);
    friend bool serialWaitForData(SerialLink& link);
    friend int32_t serialReadLine(SerialLink& link, char* buffer, int32_t maxCount);
    friend int32_t serialDiscardInput(SerialLink& link);
    friend void serialDrainUntilQuiet(SerialLink& link);
    friend bool serialTakePortLost(SerialLink& link);

    bool isOpen_ = false;
    QIODevice* portHandle_ = nullptr;
    // The port objects outlive each connection and are reused by the next
    // open, so that a port lost inside its own signal can be closed without
    // being deleted under the caller's feet.
    QSerialPort* portObject_ = nullptr;
    NetworkPort* networkObject_ = nullptr;
    QString portName_;
    bool portLost_ = false;
    NetworkPort::Failure lossReason_ = NetworkPort::Failure::None;
    OpenFailure lastOpenFailure_;
    // A descriptor of the open local device that holds the lock on the device
    // itself, so that an open of it under any other name finds it busy; -1
    // while no local device is open.
    int lockDescriptor_ = -1;
    SerialTrace* trace_ = nullptr;
};

// A waiting reply's first byte is given this long: the device answers a query
// within a few milliseconds, so 300 ms of silence means no answer is coming.
constexpr int kWaitForDataMs = 300;
// Once a line has begun, a gap of this long between two of its bytes means the
// device paused mid-line: at 115200 baud a byte takes 87 us. What came before
// the gap is only part of a reply and no answer.
constexpr int kLineByteGapMs = 100;
// A whole reply line, from its first byte to its carriage return, is given
// this long: the longest reply takes under 6 ms at 115200 baud, so a line
// still going after as long as a silent device is waited for is no answer.
constexpr int kLineLimitMs = 300;
// What serialReadLine returns for a line that did not end with its carriage
// return within its bounds.
constexpr int32_t kLineNotEnded = -1;
// A device that never falls quiet is not drained for longer than this.
constexpr int kDrainLimitMs = 2000;

// Opens port number n (COMn): the target the ports file maps it to, else its
// path in the device table. A number that an unusable line of the ports file
// names (or any number, while the ports file cannot be read) is not opened.
// The ports file is read on every open, so that an edit applies to the next
// connection.
bool serialOpen(SerialLink& link, int32_t portNumber);
// Opens the serial device at path ("/dev/ttyUSB0"). The device itself is
// locked, whatever name it is opened by, so that a second open through a link
// or its real path finds it busy.
bool serialOpenPath(SerialLink& link, const QString& path);
// Opens a device path or a network port (tcp://, rfc2217://).
bool serialOpenTarget(SerialLink& link, const PortTarget& target);
// Whether another attempt at the last failed open could succeed: a local port
// just released by another program may refuse the first, while a network
// server's answer does not change within a moment and a second wait for a
// silent one would only double the operator's wait.
bool serialOpenWorthRetrying(const SerialLink& link);
void serialClose(SerialLink& link);
int32_t serialWrite(SerialLink& link, const char* data, int32_t length);
bool serialWaitForData(SerialLink& link);
// Reads one line of at most maxCount characters into buffer (maxCount + 1
// bytes): up to a carriage return, which is taken but not stored, or up to
// maxCount characters, which leaves the rest queued. Returns the number of
// characters stored (a NUL among them is stored like any byte), 0 at once when
// nothing is waiting, and kLineNotEnded with an empty buffer for a line that is
// no whole reply: one still going kLineLimitMs after its first byte, one with a
// gap of kLineByteGapMs inside (its rest, up to that bound, is taken in with
// it), or one the port lost before its end.
int32_t serialReadLine(SerialLink& link, char* buffer, int32_t maxCount);
// Drops every byte that has arrived and not been read, without waiting: a
// reply has no tag, so what waits before a query answers an earlier one.
// Returns the number of bytes dropped.
int32_t serialDiscardInput(SerialLink& link);
// Drops bytes until none has come for kWaitForDataMs (at most
// kDrainLimitMs in all), so that a late reply cannot land after it.
void serialDrainUntilQuiet(SerialLink& link);

// Returns whether the port was lost since the last call, and clears the report.
bool serialTakePortLost(SerialLink& link);
