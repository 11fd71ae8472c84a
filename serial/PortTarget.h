#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// Where a port leads: a local serial device by its path, or a serial port that
// a server on another machine offers over the network, either as raw bytes on
// a TCP connection or through Telnet with RFC 2217 (COM Port Control), which
// also sets the line of the server's port.
struct PortTarget {
    enum class Kind { LocalPath, Tcp, Rfc2217 };

    Kind kind = Kind::LocalPath;
    // The device path of a local port.
    QString path;
    // Host name or address of a network port, an IPv6 address without its
    // brackets.
    QString host;
    uint16_t port = 0;

    bool isNetwork() const { return kind != Kind::LocalPath; }
    // The target as it is written: "/dev/ttyUSB0", "tcp://host:4001",
    // "rfc2217://[::1]:4001".
    QString text() const;

    bool operator==(const PortTarget&) const = default;
};

// Why a text is not a target. The callers word it for the operator.
enum class PortTargetError {
    None,
    Empty,
    // A scheme other than tcp:// and rfc2217://.
    UnknownScheme,
    MissingHost,
    // No ":PORT" after the host.
    MissingPort,
    // A port that is not a number in 1..65535.
    BadPort,
    // An IPv6 address whose brackets are not closed or hold no IPv6 address.
    BadAddress,
    // A local path that does not start with "/".
    RelativePath,
};

struct PortTargetParse {
    std::optional<PortTarget> target;
    PortTargetError error = PortTargetError::None;
};

// Reads "tcp://HOST:PORT", "rfc2217://HOST:PORT" (HOST may be "[IPv6]") or an
// absolute device path; surrounding white space is ignored, the scheme's case
// is not.
PortTargetParse parsePortTarget(const QString& text);
