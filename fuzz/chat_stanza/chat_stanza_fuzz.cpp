// Feeds arbitrary text to the stanza parser, the socket-log mask, the payload reader and the
// dispatch of received stanzas (no connection, no host handler); none may crash or throw.
#include <cstddef>
#include <cstdint>
#include <string>

#include <engine/log.h>
#include <hesk/chat/chat_implement.h>
#include <hesk/chat/xml_element.h>
#include <hesk/chat/xmpp_connection.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        engine::Log::SetConsole(false);
        return true;
    }();
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)Hesk::Chat::XmppConnection::Redact(text);
    (void)Hesk::Chat::Payload::FromJson(text);
    auto element = Hesk::Chat::XmlElement::Parse(text);
    if (!element) return 0;
    // What we write reads back.
    if (!Hesk::Chat::XmlElement::Parse(element->Xml())) __builtin_trap();
    if (auto payload = Hesk::Chat::Payload::FromJson(element->ChildText("body"))) {
        if (!Hesk::Chat::Payload::FromJson(payload->ToJson())) __builtin_trap();
    }
    (void)Hesk::Chat::ChatImplement::ReadStanzaError(*element);
    Hesk::Chat::ChatImplement::OnReceiveStanza(*element);
    return 0;
}
