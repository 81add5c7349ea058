// Settings of the socket library: limits, time-outs and the deployment's default keys.
#pragma once

#include <cstddef>
#include <string>

namespace Net {

// Process-wide; set by the host (or read from a settings file) before clients and servers start.
class TransportSettings {
public:
    // Largest frame length L (and LZ4 container length) accepted from a peer.
    static int MaxFrameLength();
    static void SetMaxFrameLength(int bytes);

    // How long a socket may stay in the key exchange before it is closed.
    static int KeyExchangeTimeoutMs();
    static void SetKeyExchangeTimeoutMs(int ms);

    // Bytes a TCP or WebSocket link may hold queued for a peer that does not read; beyond it the
    // link is closed (a WebSocket's handler hears it as a dropped link).
    static size_t MaxSendQueueBytes();
    static void SetMaxSendQueueBytes(size_t bytes);

    // UDP sessions of a server still in their key exchange at most; datagrams from further new
    // addresses are ignored until some finish or time out (KeyExchangeTimeoutMs).
    static int MaxPendingUdpSessions();
    static void SetMaxPendingUdpSessions(int count);

    // Receive buffer the UDP server asks its socket for.
    static int UdpReceiveBufferBytes();
    static void SetUdpReceiveBufferBytes(int bytes);

    // Public key (XML form) the clients use when Connect is given none.
    static std::string DefaultRsaPub();
    static void SetDefaultRsaPub(std::string xml);

    // Private key (XML form) the servers use when constructed with none.
    static std::string DefaultRsaKey();
    static void SetDefaultRsaKey(std::string xml);

    // Extra CA bundle trusted for wss:// besides the system store; empty for none.
    static std::string WsCaFile();
    static void SetWsCaFile(std::string path);

    // Shared event threads serving open ws:// sockets, each socket on one of them. Set to 0 for
    // the default: half the cores, at least 2 and at most 8.
    static int WsEventThreads();
    static void SetWsEventThreads(int count);

    // Reads a JSON object with any of the keys "max_frame_length", "key_exchange_timeout_ms",
    // "max_send_queue_bytes", "max_pending_udp_sessions", "udp_receive_buffer_bytes",
    // "default_rsa_pub", "default_rsa_key", "ws_ca_file",
    // "ws_event_threads". Raises Net::Exception when unreadable.
    static void LoadFile(const std::string& path);

    static constexpr int kDefaultMaxFrameLength = 16 * 1024 * 1024;
    static constexpr int kDefaultKeyExchangeTimeoutMs = 10000;
    static constexpr size_t kDefaultMaxSendQueueBytes = 64 * 1024 * 1024;
    static constexpr int kDefaultMaxPendingUdpSessions = 1024;
    static constexpr int kDefaultUdpReceiveBufferBytes = 4 * 1024 * 1024;
};

}  // namespace Net
