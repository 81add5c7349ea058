// XMPP session on its own I/O thread over gloox: connect, TLS check, poll loop, queued writes,
// iq answers with deadlines, received stanzas re-parsed from gloox's incoming XML log.
#include "hesk/chat/xmpp_connection.h"

#include "openssl_tls.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include <gloox/client.h>
#include <gloox/connectionlistener.h>
#include <gloox/connectiontcpbase.h>
#include <gloox/loghandler.h>

namespace Hesk::Chat {
namespace {

using Clock = std::chrono::steady_clock;
// System trust store; Run puts it first in the CA list and adds the settings' ca_files after it.
constexpr const char* kSystemCaFile = "/etc/ssl/certs/ca-certificates.crt";
// Upper bound on one poll in Loop. Deadlines are checked once per round, so a quiet link notices
// an expired iq or connect deadline up to about 50 ms late.
constexpr auto kPollInterval = std::chrono::milliseconds(50);
constexpr auto kEchoWait = std::chrono::milliseconds(1000);
// Sessions of every connection are numbered in one sequence, so a stanza's generation names its
// session even across connections.
std::atomic<std::uint64_t> next_generation{0};

// gloox keeps raw writes protected.
class RawClient : public gloox::Client {
public:
    using gloox::Client::Client;
    // Passes the text on as it is, so it must already be complete XML. Loop calls it on the I/O
    // thread while connected is set.
    void SendRaw(const std::string& xml) { send(xml); }
};

bool IsStanzaName(std::string_view name) {
    return name == "message" || name == "presence" || name == "iq";
}

// Replaces the content of every <tag ...>content</tag> (tag without prefix) by "******".
void MaskElement(std::string& text, std::string_view tag) {
    // Example: in "<password>abc</password>" the opening '>' is at 9 and "</password" at 13, so
    // three characters become six stars and the search goes on at 16. The fixed width also hides
    // the length of the content.
    std::size_t from = 0;
    while (true) {
        const auto open = text.find("<" + std::string(tag), from);
        if (open == std::string::npos) return;
        const auto after = open + 1 + tag.size();
        // A longer name that merely begins with the tag, such as "<authx>" for "auth", is stepped
        // over. So is a tag cut off at the end of the text.
        if (after >= text.size() || (text[after] != '>' && text[after] != ' ' &&
                                     text[after] != '/' && text[after] != '\t')) {
            from = after;
            continue;
        }
        const auto end_open = text.find('>', after);
        if (end_open == std::string::npos) return;
        // A self-closing element has no content, and searching on for its closing tag would
        // swallow text that belongs to later elements.
        if (text[end_open - 1] == '/') {
            from = end_open;
            continue;
        }
        const auto close = text.find("</" + std::string(tag), end_open);
        // Without a closing tag the content may run to the end of the text, so all the rest is
        // masked.
        if (close == std::string::npos) {
            text.replace(end_open + 1, std::string::npos, "******");
            return;
        }
        text.replace(end_open + 1, close - end_open - 1, "******");
        from = end_open + 1 + 6;
    }
}

}  // namespace

// One login attempt and the connection that follows from it. Connect fills the fields and starts
// the thread; Run then owns the gloox client, and Loop moves queued writes out and lets gloox
// read, which calls back into the handlers here. Other threads reach it through the queue, the iq
// table and the stop flags under mutex, followed by Wake, and through the atomic connected.
// Whatever ends Loop, Run fails the remaining writes, expires the pending iqs and reports a
// failure if nothing was reported yet.
struct XmppConnection::Session : gloox::ConnectionListener, gloox::LogHandler {
    struct Outgoing {
        std::string xml;
        Done written;
    };
    struct PendingIq {
        // Expected sender of the answer; empty stands for the own account, see AnswerIq.
        std::string from;
        Clock::time_point deadline;
        IqReply reply;
    };

    // Copy taken in Connect, so a later SetPassword does not reach a running session.
    XmppSettings settings;
    // Not owned, and called on the I/O thread: it has to stay valid until that thread has ended.
    IXmppConnectionListener* listener = nullptr;
    std::uint64_t generation = 0;
    ConnectDone done;
    int wake = -1;

    std::mutex mutex;  // guards outgoing, the stop request and the iq table
    std::deque<Outgoing> outgoing;
    // Keyed by stanza id. Entries leave through AnswerIq or ExpireIqs.
    std::map<std::string, PendingIq> iqs;
    bool stop = false;
    bool footer = false;
    Clock::time_point stop_deadline{};

    // Atomic because Send, SendIq and Connected read it from other threads without taking mutex.
    std::atomic<bool> connected{false};
    std::string failure;  // I/O thread only
    bool reported = false;
    std::string own_presence;  // "from='FULL-JID'" once logged in
    Clock::time_point ready_deadline{};
    // Points at a local of Run, hence valid only while Run is executing.
    RawClient* client = nullptr;
    std::thread thread;

    ~Session() override {
        // Closed here and not at the end of Run, because another thread holding the session may
        // still call Wake after the loop is over.
        if (wake >= 0) ::close(wake);
    }

    void Wake() {
        // An eventfd takes 8-byte counts and adds them up. The result can be ignored: a write that
        // would block means the counter is full, and then the poll wakes anyway.
        const uint64_t one = 1;
        [[maybe_unused]] auto r = ::write(wake, &one, sizeof one);
    }

    void Report(bool ok, const std::string& error) {
        if (reported) return;
        // Set before the callback runs, so the outcome is reported once even if done leads back
        // here. The later Report(false) at the end of Run then has no effect on a session that had
        // become ready.
        reported = true;
        if (done) done(generation, ok, error);
    }

    // The session counts as ready once the server echoes the initial presence (until then
    // messages to the bare address find no available resource), or a second after the login.
    void onConnect() override {
        connected = true;
        // The closing quote is part of the pattern: for a@b/r it keeps from='a@b/r2' from
        // matching. The comparison is textual, so the quote style must be that of the logged XML.
        own_presence = "from='" + client->jid().full() + "'";
        ready_deadline = Clock::now() + kEchoWait;
    }
    void onDisconnect(gloox::ConnectionError e) override {
        connected = false;
        // A more precise reason noted earlier, such as a refused certificate or a requested
        // disconnect, is kept.
        if (failure.empty()) {
            failure = "connection closed (error " + std::to_string(static_cast<int>(e));
            if (e == gloox::ConnAuthenticationFailed) {
                failure += ", authentication failed";
            }
            failure += ")";
        }
    }
    bool onTLSConnect(const gloox::CertInfo& info) override {
        if (info.status == gloox::CertOk) return true;
        failure = "server certificate refused (status " + std::to_string(info.status) + ")";
        return false;
    }

    void handleLog(gloox::LogLevel, gloox::LogArea area, const std::string& message) override {
        const bool incoming = area == gloox::LogAreaXmlIncoming;
        if (listener && listener->WantsTraffic()) {
            listener->OnXmppTraffic(incoming ? "RECV" : "SEND", Redact(message));
        }
        if (!incoming) return;
        if (connected && !reported && message.rfind("<presence", 0) == 0 &&
            message.find(own_presence) != std::string::npos) {
            // Comes before the stanza is handed on, so done runs before the listener sees the
            // presence that made the session ready.
            Report(true, "");
        }
        // The log also carries stream-level elements such as login steps; what does not parse or
        // is no stanza ends here.
        auto element = XmlElement::Parse(message);
        if (!element || !IsStanzaName(element->Name())) return;
        // Must precede the next line, which moves the element away. The reply callback thus runs
        // before the listener gets the same iq.
        if (element->Name() == "iq") AnswerIq(*element);
        if (listener) listener->OnXmppStanza(generation, std::move(*element));
    }

    void AnswerIq(const XmlElement& iq) {
        const auto& type = iq.Attr("type");
        // A get or set is a request from the other side and must not settle a pending iq, even
        // when the ids happen to be equal.
        if (type != "result" && type != "error") return;
        IqReply reply;
        {
            std::lock_guard lock(mutex);
            auto it = iqs.find(iq.Attr("id"));
            if (it == iqs.end()) return;
            const auto& from = iq.Attr("from");
            // The slash keeps similar accounts apart: for a@b, the sender a@b/x is own but a@bc is
            // not.
            const bool own = from.empty() || from == settings.bare_jid ||
                             from.rfind(settings.bare_jid + "/", 0) == 0;
            // An id alone is not enough, since another sender could use the same one. On a
            // mismatch the entry stays, so the real answer or the deadline can still settle it.
            if (it->second.from.empty() ? !own : from != it->second.from) return;
            // Moved out and called after unlocking, because a reply that sends another iq would
            // take the same mutex again and deadlock.
            reply = std::move(it->second.reply);
            iqs.erase(it);
        }
        if (reply) reply(iq);
    }

    void ExpireIqs(bool all) {
        // Collected under the lock and called after it, for the same reason as in AnswerIq. An
        // expired iq is answered with nullopt.
        std::vector<IqReply> expired;
        {
            std::lock_guard lock(mutex);
            const auto now = Clock::now();
            for (auto it = iqs.begin(); it != iqs.end();) {
                if (all || it->second.deadline <= now) {
                    expired.push_back(std::move(it->second.reply));
                    it = iqs.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (auto& r : expired) {
            if (r) r(std::nullopt);
        }
    }

    void Run() {
        gloox::JID jid(settings.bare_jid);
        RawClient c(jid, settings.password, settings.port);
        client = &c;
        c.setServer(settings.server);
        c.setPort(settings.port);
        c.registerConnectionListener(this);
        c.logInstance().registerLogHandler(
            gloox::LogLevelDebug, gloox::LogAreaXmlIncoming | gloox::LogAreaXmlOutgoing, this);
        // Set before connecting: gloox sends this presence by itself after the login, and
        // handleLog waits for its echo.
        c.setPresence(gloox::Presence::Chat, 0, "free for chat");
        // gloox takes ownership in setEncryptionImpl and deletes the object with the client, so it
        // is not freed here.
        auto* tls = new OpenSslTls(&c, settings.domain);
        tls->init();
        gloox::StringList cas{kSystemCaFile};
        for (const auto& f : settings.ca_files) cas.push_back(f);
        tls->setCACerts(cas);
        c.setEncryptionImpl(tls);

        // Taken before connect, so the time spent opening the socket counts towards the timeout.
        const auto connect_deadline = Clock::now() + settings.timeout;
        // With false gloox does not enter its own receive loop; Loop does the reading, which lets
        // it serve the write queue between reads.
        if (!c.connect(false)) {
            if (failure.empty()) failure = "cannot reach " + settings.server;
        } else {
            Loop(c, connect_deadline);
        }
        // Cleared before the queue is drained: a Send that sees it false refuses at once instead
        // of queueing.
        connected = false;
        std::deque<Outgoing> left;
        {
            std::lock_guard lock(mutex);
            left.swap(outgoing);
        }
        for (auto& o : left) {
            if (o.written) o.written(false, "not connected");
        }
        ExpireIqs(true);
        if (failure.empty()) failure = "connection closed";
        Report(false, failure);
        client = nullptr;
    }

    void Loop(RawClient& c, Clock::time_point connect_deadline) {
        while (true) {
            auto* tcp = dynamic_cast<gloox::ConnectionTCPBase*>(c.connectionImpl());
            if (!tcp || c.state() == gloox::StateDisconnected) return;
            pollfd fds[2] = {{tcp->socket(), POLLIN, 0}, {wake, POLLIN, 0}};
            ::poll(fds, 2, static_cast<int>(kPollInterval.count()));
            // Reading resets the counter, so three Wake calls cost one round. It has to happen
            // before the queue is taken: a Wake that comes later makes the descriptor readable
            // again, and its item is picked up in the next round.
            if (fds[1].revents & POLLIN) {
                uint64_t n;
                [[maybe_unused]] auto r = ::read(wake, &n, sizeof n);
            }
            std::deque<Outgoing> out;
            bool stopping;
            bool with_footer;
            {
                std::lock_guard lock(mutex);
                out.swap(outgoing);
                stopping = stop;
                with_footer = footer;
            }
            for (auto& o : out) {
                // Until the login is through, raw stanzas would land in the middle of the
                // handshake, so they are refused.
                if (connected) {
                    if (listener && listener->WantsTraffic()) {
                        listener->OnXmppTraffic("SEND", Redact(o.xml));
                    }
                    c.SendRaw(o.xml);
                    if (o.written) o.written(true, "");
                } else if (o.written) {
                    o.written(false, "not connected");
                }
            }
            // Handled after the writes, so stanzas queued before Disconnect still go out.
            if (stopping) {
                // Set before closing, since onDisconnect would otherwise fill in its own text.
                if (failure.empty()) failure = "disconnected";
                if (with_footer) {
                    // Ends the XML stream properly, while closing the connection object underneath
                    // drops the link without a stream footer.
                    c.disconnect();
                } else {
                    c.connectionImpl()->disconnect();
                }
                return;
            }
            // Tests for any event, not just POLLIN: a hangup or error also has to reach recv,
            // which turns it into an error code.
            if (fds[0].revents) {
                if (c.recv(0) != gloox::ConnNoError) {
                    connected = false;
                    return;
                }
            }
            // Stands before the timeout check, so a session that passes both deadlines in one
            // round counts as connected.
            if (connected && !reported && Clock::now() > ready_deadline) Report(true, "");
            if (!reported && Clock::now() > connect_deadline) {
                failure = "connect timed out";
                c.connectionImpl()->disconnect();
                return;
            }
            ExpireIqs(false);
        }
    }
};

XmppConnection::XmppConnection(XmppSettings settings, IXmppConnectionListener* listener)
    : settings_(std::move(settings)), listener_(listener) {}

XmppConnection::~XmppConnection() {
    std::shared_ptr<Session> s;
    {
        std::lock_guard lock(mutex_);
        // Taken out under the lock but joined without it, since callbacks on the I/O thread may
        // call methods that lock mutex_.
        s = std::move(session_);
    }
    if (!s) return;
    {
        std::lock_guard lock(s->mutex);
        s->stop = true;
        s->footer = false;
    }
    s->Wake();
    if (s->thread.joinable()) {
        // True when a callback of the session destroys the connection. A thread cannot join
        // itself; once detached it finishes alone, kept alive by its own shared_ptr.
        if (s->thread.get_id() == std::this_thread::get_id()) {
            s->thread.detach();
        } else {
            s->thread.join();
        }
    }
}

void XmppConnection::Connect(ConnectDone done) {
    auto s = std::make_shared<Session>();
    std::shared_ptr<Session> old;
    {
        std::lock_guard lock(mutex_);
        s->settings = settings_;
        s->listener = listener_;
        s->generation = ++next_generation;
        generation_ = s->generation;
        s->done = std::move(done);
        s->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        // The new session is in place before the old one is stopped, so a Send during the join
        // below meets the new one, which is not connected yet, and is refused.
        old = std::move(session_);
        session_ = s;
    }
    // Unless this runs on the old session's own thread, the old session is joined before the new
    // thread starts, so callbacks of the two do not mix.
    if (old) {
        {
            std::lock_guard lock(old->mutex);
            old->stop = true;
            old->footer = false;
        }
        old->Wake();
        if (old->thread.joinable()) {
            if (old->thread.get_id() == std::this_thread::get_id()) {
                old->thread.detach();
            } else {
                old->thread.join();
            }
        }
    }
    // The thread keeps its session alive while it runs.
    s->thread = std::thread([s] { s->Run(); });
}

// Does not wait: it leaves the request for the I/O thread and returns. The session stays in
// session_, so Connected turns false only when that thread has acted.
void XmppConnection::Disconnect(bool footer, std::chrono::milliseconds timeout) {
    std::shared_ptr<Session> s;
    {
        std::lock_guard lock(mutex_);
        s = session_;
    }
    if (!s) return;
    {
        std::lock_guard lock(s->mutex);
        s->stop = true;
        s->footer = footer;
        s->stop_deadline = Clock::now() + timeout;
    }
    s->Wake();
}

// A refused write is answered on the caller's thread, a queued one on the I/O thread. Success
// means the text was handed to gloox, not that the server got it.
void XmppConnection::Send(std::string xml, Done written) {
    std::shared_ptr<Session> s;
    {
        std::lock_guard lock(mutex_);
        s = session_;
    }
    if (!s || !s->connected) {
        if (written) written(false, "not connected");
        return;
    }
    {
        std::lock_guard lock(s->mutex);
        s->outgoing.push_back({std::move(xml), std::move(written)});
    }
    s->Wake();
}

// The id must be the one inside xml and unique among the pending iqs, because a second entry with
// the same id takes the place of the first. An empty destination means the answer comes from the
// own account.
void XmppConnection::SendIq(std::string xml, std::string id, std::string to, IqReply reply) {
    std::shared_ptr<Session> s;
    {
        std::lock_guard lock(mutex_);
        s = session_;
    }
    if (!s || !s->connected) {
        if (reply) reply(std::nullopt);
        return;
    }
    {
        std::lock_guard lock(s->mutex);
        // Entry and stanza go in under one lock, so the entry exists before the stanza can be
        // written and answered.
        s->iqs[id] = {std::move(to), Clock::now() + settings_.iq_timeout, std::move(reply)};
        // No write callback: a failed write shows up as nullopt, through the deadline or the end
        // of the session.
        s->outgoing.push_back({std::move(xml), nullptr});
    }
    s->Wake();
}

// Takes effect with the next Connect.
void XmppConnection::SetPassword(std::string password) {
    std::lock_guard lock(mutex_);
    settings_.password = std::move(password);
}

XmppSettings XmppConnection::Settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

bool XmppConnection::Connected() const {
    std::lock_guard lock(mutex_);
    return session_ && session_->connected;
}

// Number of the latest Connect; it stays after the session has ended, so late stanzas can be
// compared with it.
std::uint64_t XmppConnection::Generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

std::string XmppConnection::Redact(std::string text) {
    // A copy: masking changes the text.
    const std::string head = text.substr(0, 16);
    // These login elements are masked only when the text starts with them, whereas a password
    // element is looked for anywhere. The 16 characters of head are enough for the longest,
    // "<challenge".
    for (const char* tag : {"auth", "response", "challenge", "success"}) {
        const std::string open = std::string("<") + tag;
        if (head.rfind(open, 0) == 0) MaskElement(text, tag);
    }
    if (text.find("<password") != std::string::npos) MaskElement(text, "password");
    return text;
}

}  // namespace Hesk::Chat
