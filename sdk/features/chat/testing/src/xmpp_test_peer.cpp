// Bare gloox client on its own thread: poll on the socket and an eventfd for queued sends.
#include "hesk/chat/testing/xmpp_test_peer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>

#include <gloox/client.h>
#include <gloox/connectionlistener.h>
#include <gloox/connectiontcpbase.h>
#include <gloox/loghandler.h>

#include "openssl_tls.h"

namespace Hesk::Chat::testing {
namespace {

// Runs a test client's chat session on its own thread and hands results to the test through a
// State guarded by one mutex. Connect starts the thread and waits on the condition variable until
// login or failure; Run polls the socket and an eventfd, writes queued XML and lets gloox read.
// gloox's incoming log delivers the stanzas, which are stored until Take or ClearReceived removes
// them. Disconnect sets the stop flag, wakes the thread and joins it.
bool IsStanza(const std::string& xml) {
    return xml.rfind("<message", 0) == 0 || xml.rfind("<presence", 0) == 0 ||
           xml.rfind("<iq", 0) == 0;
}

// gloox keeps raw writes protected.
class RawClient : public gloox::Client {
public:
    using gloox::Client::Client;
    // Used on the peer's thread; SendXml queues for other threads.
    void SendRaw(const std::string& xml) { send(xml); }
};

}  // namespace

// Shared by the test's threads and the peer's thread: mutex covers the queues, the flags and the
// texts, and changed is notified when one of the waited-for values may have changed.
struct XmppTestPeer::State : gloox::ConnectionListener, gloox::LogHandler {
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> received;
    std::deque<std::string> outgoing;
    bool connected = false;
    bool ended = false;
    std::string failure;
    std::string jid;
    // Atomic because Run tests it without holding mutex.
    std::atomic<bool> stop{false};
    int wake = -1;
    std::function<void(const std::string&)> on_stanza;
    RawClient* client = nullptr;

    void onConnect() override {
        std::lock_guard lock(mutex);
        connected = true;
        jid = client->jid().full();
        changed.notify_all();
    }
    void onDisconnect(gloox::ConnectionError e) override {
        std::lock_guard lock(mutex);
        connected = false;
        ended = true;
        // Keeps the certificate message from onTLSConnect, which is more precise than the error
        // numbers.
        if (failure.empty()) {
            failure = "connection error " + std::to_string(static_cast<int>(e)) + ", auth error " +
                      std::to_string(static_cast<int>(client->authError()));
        }
        changed.notify_all();
    }
    bool onTLSConnect(const gloox::CertInfo& info) override {
        if (info.status == gloox::CertOk) return true;
        std::lock_guard lock(mutex);
        failure = "certificate refused, status " + std::to_string(info.status);
        return false;
    }
    void handleLog(gloox::LogLevel, gloox::LogArea area, const std::string& message) override {
        if (area != gloox::LogAreaXmlIncoming || !IsStanza(message)) return;
        // Called without the lock, so the callback may use SendXml or Received, which take the
        // mutex themselves.
        if (on_stanza) on_stanza(message);
        std::lock_guard lock(mutex);
        received.push_back(message);
        changed.notify_all();
    }
};

XmppTestPeer::XmppTestPeer(XmppTestPeerOptions options)
    : options_(std::move(options)), state_(std::make_shared<State>()) {
    state_->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    state_->on_stanza = options_.on_stanza;
}

XmppTestPeer::~XmppTestPeer() {
    Disconnect();
    // Comes after Disconnect has joined the thread, which polls this descriptor.
    if (state_->wake >= 0) ::close(state_->wake);
}

bool XmppTestPeer::Connect(std::chrono::milliseconds timeout) {
    // Ends and joins an earlier session first, so the reset below does not race with its thread.
    Disconnect();
    {
        std::lock_guard lock(state_->mutex);
        state_->connected = false;
        state_->ended = false;
        state_->failure.clear();
    }
    state_->stop = false;
    thread_ = std::thread([this] { Run(); });
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(state_->mutex);
    // ended is part of the condition so that a refused login returns at once instead of using up
    // the timeout.
    state_->changed.wait_until(lock, deadline, [&] { return state_->connected || state_->ended; });
    // After a timeout the thread keeps running until Disconnect, the next Connect or the
    // destructor stops it.
    if (!state_->connected) {
        if (state_->failure.empty()) state_->failure = "timed out";
        return false;
    }
    // Ready once the server echoes the initial presence: before that, messages to the bare
    // address find no available resource.
    if (options_.presence) {
        // Includes both quotes, so a JID that merely begins like the own one does not match. The
        // same deadline covers login and echo together.
        const std::string own = "from='" + state_->jid + "'";
        state_->changed.wait_until(lock, deadline, [&] {
            for (const auto& xml : state_->received) {
                if (xml.rfind("<presence", 0) == 0 && xml.find(own) != std::string::npos) {
                    return true;
                }
            }
            return state_->ended;
        });
    }
    return state_->connected;
}

void XmppTestPeer::Run() {
    gloox::JID jid(options_.user);
    RawClient client(jid, options_.password, options_.port);
    client.setServer(options_.server);
    client.setPort(options_.port);
    // Points at a local of Run, so it is cleared again before Run returns.
    state_->client = &client;
    client.registerConnectionListener(state_.get());
    client.logInstance().registerLogHandler(gloox::LogLevelDebug, gloox::LogAreaXmlIncoming,
                                            state_.get());
    // An unavailable client logs in but is not offered messages sent to the bare address. Connect
    // skips the echo wait in that case.
    if (!options_.presence) client.setPresence(gloox::Presence::Unavailable, 0);
    // Owned by the client after setEncryptionImpl, which deletes it.
    auto* tls = new Hesk::Chat::OpenSslTls(&client, jid.server());
    tls->init();
    gloox::StringList cas{"/etc/ssl/certs/ca-certificates.crt"};
    if (!options_.ca_file.empty()) cas.push_back(options_.ca_file.string());
    tls->setCACerts(cas);
    client.setEncryptionImpl(tls);

    if (client.connect(false)) {
        while (!state_->stop) {
            auto* tcp = dynamic_cast<gloox::ConnectionTCPBase*>(client.connectionImpl());
            if (!tcp || client.state() == gloox::StateDisconnected) break;
            pollfd fds[2] = {{tcp->socket(), POLLIN, 0}, {state_->wake, POLLIN, 0}};
            ::poll(fds, 2, 50);
            // Resets the counter before the queue is taken, so an item queued afterwards wakes the
            // next poll.
            if (fds[1].revents & POLLIN) {
                uint64_t n;
                [[maybe_unused]] auto r = ::read(state_->wake, &n, sizeof n);
            }
            std::deque<std::string> out;
            {
                std::lock_guard lock(state_->mutex);
                // Swapped out so the writes happen without the lock: gloox may call onDisconnect
                // from them, and that takes the same mutex.
                out.swap(state_->outgoing);
            }
            for (const auto& xml : out) client.SendRaw(xml);
            // Hangups and errors pass through recv too, whose error code ends the loop.
            if (fds[0].revents) {
                if (client.recv(0) != gloox::ConnNoError) break;
            }
        }
        // Called before the lock below is taken, because onDisconnect locks the mutex itself.
        client.disconnect();
    }
    // Also covers a connect that failed at once without a callback; without ended and the notify,
    // Connect would wait out its whole timeout.
    std::lock_guard lock(state_->mutex);
    state_->connected = false;
    state_->ended = true;
    if (state_->failure.empty()) state_->failure = "connect failed";
    state_->client = nullptr;
    state_->changed.notify_all();
}

bool XmppTestPeer::Connected() const {
    std::lock_guard lock(state_->mutex);
    return state_->connected;
}

std::string XmppTestPeer::Failure() const {
    std::lock_guard lock(state_->mutex);
    return state_->failure;
}

std::string XmppTestPeer::Jid() const {
    std::lock_guard lock(state_->mutex);
    return state_->jid;
}

void XmppTestPeer::SendXml(std::string xml) {
    {
        std::lock_guard lock(state_->mutex);
        state_->outgoing.push_back(std::move(xml));
    }
    const uint64_t one = 1;
    [[maybe_unused]] auto r = ::write(state_->wake, &one, sizeof one);
}

// Tests the stored stanzas before the first wait, so one that arrived earlier is returned
// immediately. Stanzas that do not match stay stored for later calls. The match function runs with
// the mutex held and must not call back into the peer. On timeout the result is nullopt, and a
// lost connection does not shorten the wait.
std::optional<std::string> XmppTestPeer::Take(const std::function<bool(const std::string&)>& match,
                                              std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex);
    std::optional<std::string> found;
    state_->changed.wait_for(lock, timeout, [&] {
        for (auto it = state_->received.begin(); it != state_->received.end(); ++it) {
            if (match(*it)) {
                found = *it;
                state_->received.erase(it);
                return true;
            }
        }
        return false;
    });
    return found;
}

// Returns a copy and leaves the store as it is.
std::vector<std::string> XmppTestPeer::Received() const {
    std::lock_guard lock(state_->mutex);
    return {state_->received.begin(), state_->received.end()};
}

void XmppTestPeer::ClearReceived() {
    std::lock_guard lock(state_->mutex);
    state_->received.clear();
}

// Can be repeated, or called before any Connect, since it joins only a running thread. It must not
// be called from on_stanza, which runs on the very thread it joins.
void XmppTestPeer::Disconnect() {
    // Set before the wake-up, so the woken loop finds it.
    state_->stop = true;
    const uint64_t one = 1;
    [[maybe_unused]] auto r = ::write(state_->wake, &one, sizeof one);
    if (thread_.joinable()) thread_.join();
}

}  // namespace Hesk::Chat::testing
