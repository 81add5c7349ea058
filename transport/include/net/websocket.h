// WebSocket: a client socket for ws:// and wss:// URLs (TLS always verified) with open, close,
// message and error events on the transport's threads (ws://: a shared event thread once
// connected; wss://: the socket's own), and binary sends queued in call order.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "net/errors.h"

namespace Net::Ws::Common {

class WsSocket;

class WebSocket {
public:
    enum State { Connecting = 0, Open = 1, Closing = 2, Closed = 3 };
    struct Events {
        std::function<void()> OnOpen;
        std::function<void(uint16_t code, const std::string& reason)> OnClose;
        std::function<void(const Bytes& message)> OnMessage;
        std::function<void(const std::string& message)> OnError;
    };

    // Raises ArgumentError for a URL that is not ws:// or wss://.
    explicit WebSocket(const std::string& url);
    ~WebSocket();
    WebSocket(const WebSocket&) = delete;
    WebSocket& operator=(const WebSocket&) = delete;

    void SetEvents(Events events);
    // Stops listening: no event reaches the old callbacks after this returns.
    void ClearEvents();
    void ConnectAsync();
    int ReadyState() const;
    // One binary message of the first length bytes (0: the whole buffer). Dropped unless open.
    void Send(const Bytes& data, int64_t length = 0);
    // Starts the closing handshake (or abandons a connect in progress).
    void CloseAsync(uint16_t code = 1000, const std::string& reason = "");

    // "Normal" for 1000 and the other registered names; the number otherwise.
    static std::string CloseStatusName(uint16_t code);
    // The URL without user information, and with its query and fragment masked.
    static std::string Redact(const std::string& url);
    // Socket, connect and event threads still running, process-wide.
    static int ActiveThreads();
    static bool WaitForThreads(int count, std::chrono::milliseconds timeout);

private:
    std::shared_ptr<WsSocket> impl_;
};

}  // namespace Net::Ws::Common
