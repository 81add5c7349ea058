// A bare gloox client for tests and benchmarks: logs in over TLS, sends raw stanzas and keeps
// every stanza it receives. Its own thread makes every gloox call.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Hesk::Chat::testing {

struct XmppTestPeerOptions {
    std::string server = "127.0.0.1";
    int port = 0;
    std::string user;  // "node@domain"
    std::string password;
    std::filesystem::path ca_file;
    // Sends the initial presence after the roster (gloox's default); off: unavailable.
    bool presence = true;
    // Called on the peer's thread for each received stanza (before it is stored).
    std::function<void(const std::string& xml)> on_stanza;
};

class XmppTestPeer {
public:
    explicit XmppTestPeer(XmppTestPeerOptions options);
    ~XmppTestPeer();
    XmppTestPeer(const XmppTestPeer&) = delete;
    XmppTestPeer& operator=(const XmppTestPeer&) = delete;

    // Starts the session; true once it is ready (roster and presence done), false when it
    // failed or the time ran out.
    bool Connect(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool Connected() const;
    // Why the last connect ended ("" while it runs or succeeded).
    std::string Failure() const;
    // The full JID after binding.
    std::string Jid() const;

    // Queues raw XML for the peer's thread to write. Callable from any thread.
    void SendXml(std::string xml);
    // The first received stanza (message, presence or iq XML text) matching, oldest first,
    // waited for; taken out of the store.
    std::optional<std::string> Take(const std::function<bool(const std::string&)>& match,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(10));
    std::vector<std::string> Received() const;
    void ClearReceived();
    void Disconnect();

private:
    struct State;
    void Run();

    XmppTestPeerOptions options_;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace Hesk::Chat::testing
