#pragma once

#include <QProcess>
#include <QString>

#include <cstdint>
#include <optional>
#include <sys/types.h>

struct xcb_connection_t;

// A private Xvfb server and a connection to it that watches the screen for
// windows being mapped, so that "window shown" is the moment the server maps
// a program's top-level window: no polling, no hook in the program.
class XServer {
public:
    XServer() = default;
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Starts Xvfb on a free display and connects. False, with error set, when
    // that fails.
    bool start(QString& error);
    // For example ":3", for the DISPLAY of the programs to start.
    QString display() const { return display_; }

    // Forgets the map events seen so far; call right before starting a program.
    void forgetEvents();
    // The first top-level window that process pid maps (by its _NET_WM_PID),
    // within timeoutMs.
    std::optional<uint32_t> waitForWindowOf(pid_t pid, int timeoutMs);

private:
    std::optional<pid_t> pidOf(uint32_t window);

    QProcess server_;
    QString display_;
    xcb_connection_t* connection_ = nullptr;
    uint32_t pidAtom_ = 0;
};
