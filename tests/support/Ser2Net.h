#pragma once

#include "serial/PortTarget.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>

// Debian's ser2net in front of a device path (a simulator's pseudo-terminal),
// listening on 127.0.0.1 at a free port, as a lab's serial server would offer
// a dispenser: raw bytes on TCP, or Telnet with RFC 2217. Each instance writes
// its own configuration and runs its own ser2net in the foreground; the
// destructor stops it. A missing ser2net fails the test, naming the package.
class Ser2Net {
public:
    enum class Mode { RawTcp, Rfc2217 };

    Ser2Net() = default;
    ~Ser2Net();
    Ser2Net(const Ser2Net&) = delete;
    Ser2Net& operator=(const Ser2Net&) = delete;

    // Starts ser2net and returns once it listens; false, with the test failed,
    // when it could not be started.
    bool start(const QString& devicePath, Mode mode);
    void stop();

    uint16_t port() const { return port_; }
    // tcp://127.0.0.1:PORT or rfc2217://127.0.0.1:PORT.
    PortTarget target() const;
    // What ser2net printed, for a failing test's message.
    QString output();

private:
    bool startOnce(const QString& devicePath);
    bool waitUntilListening();

    QTemporaryDir directory_;
    QProcess process_;
    Mode mode_ = Mode::RawTcp;
    uint16_t port_ = 0;
    QString output_;
};
