// A UDP relay between clients and one server that drops, duplicates, reorders and delays
// datagrams with a fixed seed. Everything reaches the server from one upstream socket.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

#include "net/socket.h"

namespace udptest {

struct RelayProfile {
    double loss = 0;       // chance a datagram is dropped
    double duplicate = 0;  // chance a datagram is delivered twice
    int minDelayMs = 0;    // one-way delay, drawn uniformly per datagram
    int maxDelayMs = 0;
};

class Relay {
public:
    Relay(uint16_t serverPort, RelayProfile profile, uint32_t seed);
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    // Where clients send.
    uint16_t Port() const { return port_; }
    // The address and port the server sees for every client.
    uint16_t UpstreamPort() const { return upstreamPort_; }
    size_t Received() const { return received_.load(); }
    size_t Dropped() const { return dropped_.load(); }

private:
    void Run();

    RelayProfile profile_;
    uint32_t seed_;
    Net::SocketPtr front_, back_;
    uint16_t port_ = 0, upstreamPort_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> received_{0}, dropped_{0};
    std::thread thread_;
};

}  // namespace udptest
