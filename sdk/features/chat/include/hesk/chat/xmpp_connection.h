// One XMPP client session over gloox. A single I/O thread per session makes every gloox call: it
// polls the socket and an eventfd that send requests signal. TLS is always verified (system CAs
// plus the extra CA files); only a certificate gloox reports as CertOk is accepted.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hesk/chat/xml_element.h"

namespace Hesk::Chat {

struct XmppSettings {
    std::string bare_jid;   // the whole user id, "name@domain"
    std::string user_name;  // before "@"
    std::string password;
    std::string domain;  // after "@"; also the name the server certificate must carry
    std::string server;  // address to connect to
    int port = 5222;
    // Bound on the connect (stream, TLS, login, roster, presence).
    std::chrono::seconds timeout{30};
    // Certificate authorities besides the system's.
    std::vector<std::string> ca_files;
    // Iq requests sent with SendIq wait this long for their answer.
    std::chrono::milliseconds iq_timeout{15000};
};

// Receives what a session reads. Called on the session's I/O thread.
class IXmppConnectionListener {
public:
    virtual ~IXmppConnectionListener() = default;
    // Each received message, presence or iq, tagged with the generation of its session.
    virtual void OnXmppStanza(std::uint64_t generation, XmlElement stanza) = 0;
    // Whether OnXmppTraffic is wanted now (masking costs a copy of each element).
    virtual bool WantsTraffic() const = 0;
    // Each element read or written, as text ("RECV" or "SEND"); secrets already masked.
    virtual void OnXmppTraffic(const char* direction, const std::string& text) = 0;
};

class XmppConnection {
public:
    // ok, and the reason when not ok. Called on the I/O thread (or the caller's, when no session
    // could start).
    using Done = std::function<void(bool ok, const std::string& error)>;
    using ConnectDone =
        std::function<void(std::uint64_t generation, bool ok, const std::string& error)>;
    using IqReply = std::function<void(std::optional<XmlElement> reply)>;

    XmppConnection(XmppSettings settings, IXmppConnectionListener* listener);
    // Closes a running session without the stream footer and waits for its thread.
    ~XmppConnection();
    XmppConnection(const XmppConnection&) = delete;
    XmppConnection& operator=(const XmppConnection&) = delete;

    // Closes a running session (no footer), then opens a new one of the next generation: TCP,
    // stream, TLS, SASL (gloox's default mechanisms), resource binding, the roster and then the
    // presence "chat" / "free for chat". `done` once the session is ready or has failed.
    void Connect(ConnectDone done);
    // Ends the session; with the footer when asked. Does not wait; `timeout` bounds the close.
    void Disconnect(bool footer, std::chrono::milliseconds timeout);

    // Queues XML for the I/O thread; `written` (optional) once it was written, or failed with
    // "not connected". Any thread.
    void Send(std::string xml, Done written = nullptr);
    // Sends an iq whose `id` attribute is `id` and waits for the iq answering it from `to` (or
    // from the own account when `to` is empty); none on time-out or when the session ends.
    void SendIq(std::string xml, std::string id, std::string to, IqReply reply);

    void SetPassword(std::string password);
    bool Connected() const;
    std::uint64_t Generation() const;
    XmppSettings Settings() const;

    // Masks secrets in one element's text: SASL auth, response, challenge and success content,
    // and every password element's content, become "******".
    static std::string Redact(std::string text);

private:
    struct Session;

    XmppSettings settings_;
    IXmppConnectionListener* listener_;
    mutable std::mutex mutex_;  // guards settings_, session_ and generation_
    std::shared_ptr<Session> session_;
    std::uint64_t generation_ = 0;  // of the latest session; unique in the process
};

}  // namespace Hesk::Chat
