#include "support/ClosingServer.h"

#include "support/LoopbackListener.h"

#include <sys/socket.h>
#include <unistd.h>

ClosingServer::ClosingServer() {
    listener_ = listenOnLoopback(4, port_);
    if (listener_ < 0) {
        return;
    }
    thread_ = std::thread([this] {
        int connection = -1;
        while ((connection = ::accept(listener_, nullptr, nullptr)) >= 0) {
            ::close(connection);
        }
    });
}

ClosingServer::~ClosingServer() {
    if (listener_ < 0) {
        return;
    }
    // Ends the accept().
    ::shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) {
        thread_.join();
    }
    ::close(listener_);
}
