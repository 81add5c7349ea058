// ChatMessage text form, tick conversions and the enumeration names.
#include "hesk/chat/chat_message.h"

#include <ctime>

#include <engine/wall_clock.h>

#include "hesk/chat/chat_settings.h"

namespace Hesk::Chat {

// Converts chat times and enumerations to and from their text forms. Times are ticks of 100
// nanoseconds, so a millisecond is 10000 ticks, and kUnixEpochTicks shifts between Unix time and
// the tick origin. The parse functions match the lower-case XMPP words exactly and fall back to a
// default instead of failing.
std::int64_t UtcNowTicks() {
    return engine::WallClock::UtcUnixMilliseconds() * 10000 + engine::WallClock::kUnixEpochTicks;
}

// Formats ticks as UTC to the second, dropping fractions: 15000000 ticks after the Unix epoch
// gives "1970-01-01 00:00:01". Negative ticks, or a time that cannot be converted, give an empty
// string.
std::string TicksText(std::int64_t ticks) {
    if (ticks < engine::WallClock::kUnixEpochTicks) {
        if (ticks < 0) return "";
    }
    // Negative for times before 1970, which the division rounds toward zero.
    const std::int64_t seconds = (ticks - engine::WallClock::kUnixEpochTicks) / 10000000;
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (!::gmtime_r(&t, &tm)) return "";
    char text[32];
    if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm) == 0) return "";
    return text;
}

bool ChatMessage::isSystem() const {
    return from == ChatSettings::SystemSender();
}

// An absent payload or history id is written as empty text, so no field needs to be set
// beforehand.
std::string ChatMessage::ToString() const {
    return "ChatMessage: from = " + from + "; to = " + to +
           "; messageType = " + MsgTypeName(messageType) +
           "; payload = " + (payload ? payload->ToString() : std::string()) +
           "; timeStamp = " + TicksText(timeStamp) + "; historyId = " + historyId.value_or("");
}

const char* MsgTypeName(MsgType type) {
    switch (type) {
        case MsgType::Invalid:
            return "Invalid";
        case MsgType::PeerToPeer:
            return "PeerToPeer";
        case MsgType::PeerToGroup:
            return "PeerToGroup";
        case MsgType::Error:
            return "Error";
    }
    // Reached only by a number outside the enumeration; with no default label above, compilers can
    // warn about a missing case.
    return "Invalid";
}

const char* XmppMessageTypeName(XmppMessageType type) {
    switch (type) {
        case XmppMessageType::Normal:
            return "normal";
        case XmppMessageType::Error:
            return "error";
        case XmppMessageType::Chat:
            return "chat";
        case XmppMessageType::Groupchat:
            return "groupchat";
        case XmppMessageType::Headline:
            return "headline";
    }
    return "normal";
}

XmppMessageType ParseXmppMessageType(const std::string& type) {
    if (type == "chat") return XmppMessageType::Chat;
    if (type == "groupchat") return XmppMessageType::Groupchat;
    if (type == "error") return XmppMessageType::Error;
    if (type == "headline") return XmppMessageType::Headline;
    // An absent or unknown type counts as normal, the default XMPP defines for messages.
    return XmppMessageType::Normal;
}

XmppPresenceType ParseXmppPresenceType(const std::string& type) {
    static const struct {
        const char* text;
        XmppPresenceType value;
    } kTypes[] = {{"subscribe", XmppPresenceType::Subscribe},
                  {"subscribed", XmppPresenceType::Subscribed},
                  {"unsubscribe", XmppPresenceType::Unsubscribe},
                  {"unsubscribed", XmppPresenceType::Unsubscribed},
                  {"unavailable", XmppPresenceType::Unavailable},
                  {"invisible", XmppPresenceType::Invisible},
                  {"visible", XmppPresenceType::Visible},
                  {"error", XmppPresenceType::Error},
                  {"probe", XmppPresenceType::Probe}};
    for (const auto& t : kTypes) {
        if (type == t.text) return t.value;
    }
    // An available presence carries no type attribute, so empty text ends here, as do unknown
    // words.
    return XmppPresenceType::Available;
}

}  // namespace Hesk::Chat
