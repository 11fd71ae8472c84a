#include "serial/HostLookup.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <thread>

namespace {

// The addresses one lookup found, as the resolver gave them.
using RawAddresses = std::vector<sockaddr_storage>;

// Shared between the caller and the lookup threads, so that a thread still
// running after the caller has given up writes into memory that is alive.
struct Lookups {
    std::mutex mutex;
    std::condition_variable finished;
    std::vector<std::optional<RawAddresses>> results;
    size_t pending = 0;
};

RawAddresses resolve(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    RawAddresses addresses;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) {
        return addresses;
    }
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_addrlen <= sizeof(sockaddr_storage)) {
            sockaddr_storage address{};
            std::memcpy(&address, entry->ai_addr, entry->ai_addrlen);
            addresses.push_back(address);
        }
    }
    ::freeaddrinfo(found);
    return addresses;
}

QList<QHostAddress> hostAddresses(const RawAddresses& raw) {
    QList<QHostAddress> addresses;
    for (const sockaddr_storage& address : raw) {
        const QHostAddress converted(reinterpret_cast<const sockaddr*>(&address));
        if (!converted.isNull() && !addresses.contains(converted)) {
            addresses.append(converted);
        }
    }
    return addresses;
}

} // namespace

std::vector<QList<QHostAddress>> lookUpHosts(const QStringList& hosts, int boundMs) {
    std::vector<QList<QHostAddress>> addresses(static_cast<size_t>(hosts.size()));
    const auto lookups = std::make_shared<Lookups>();
    lookups->results.resize(addresses.size());
    for (size_t i = 0; i < addresses.size(); ++i) {
        const QHostAddress literal(hosts[static_cast<qsizetype>(i)]);
        if (!literal.isNull()) {
            addresses[i] = {literal};
            continue;
        }
        ++lookups->pending;
        // Detached: a lookup cannot be cancelled, and the caller does not wait
        // for one beyond its bound.
        std::thread([lookups, i, host = hosts[static_cast<qsizetype>(i)].toStdString()] {
            RawAddresses found = resolve(host);
            const std::lock_guard lock(lookups->mutex);
            lookups->results[i] = std::move(found);
            --lookups->pending;
            lookups->finished.notify_all();
        }).detach();
    }
    std::unique_lock lock(lookups->mutex);
    lookups->finished.wait_for(lock, std::chrono::milliseconds(boundMs),
                               [&lookups] { return lookups->pending == 0; });
    for (size_t i = 0; i < addresses.size(); ++i) {
        if (lookups->results[i].has_value()) {
            addresses[i] = hostAddresses(*lookups->results[i]);
        }
    }
    return addresses;
}
