// Session cache lines: URL escape, the session's JSON form, and the three-field line.
#include "hesk/chat/session_line.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "hesk/chat/logger.h"
#include "payload_json.h"

namespace Hesk::Chat {

// The flag is set together with the message, because UpdateSessionList and the login merge test
// hasLatestMessage and not the message itself.
std::shared_ptr<SessionInfo> SessionInfo::CreateSessionInfo(const ChatMessage& latestMessage,
                                                            OptText meta) {
    auto s = std::make_shared<SessionInfo>();
    s->latestMessage = latestMessage;
    s->hasLatestMessage = true;
    s->meta = std::move(meta);
    return s;
}

// Used for a session opened by channel id alone. The zero time stamp gives its message a fixed
// value in the cache line.
std::shared_ptr<SessionInfo> SessionInfo::CreateSessionInfo(OptText meta) {
    auto s = std::make_shared<SessionInfo>();
    s->latestMessage.timeStamp = 0;
    s->meta = std::move(meta);
    return s;
}

namespace SessionLine {
namespace {

using json = nlohmann::ordered_json;

// Printable characters that are escaped besides the space and the bytes outside 0x20..0x7E. '%'
// and '+' have to be in the list, because UrlUnescape gives both a meaning of their own.
constexpr const char* kReserved = "@&;:<>=?\"'/\\!#%+$,{}|^[]`";
constexpr const char* kHex = "0123456789abcdef";

// Returns -1 for a non-hex character, which UrlUnescape uses to tell a real escape from a stray
// '%'. Both letter cases are accepted although UrlEscape writes lower case.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// ordered_json keeps insertion order, so these assignments fix the order of the members in the
// file. An absent payload or historyId is written as null. isSystem is written, but MessageFrom
// does not read it back.
json MessageJson(const ChatMessage& m) {
    json out = json::object();
    out["id"] = m.id;
    out["from"] = m.from;
    out["to"] = m.to;
    out["payload"] = m.payload ? PayloadToJsonValue(*m.payload) : json(nullptr);
    out["messageType"] = static_cast<std::int32_t>(m.messageType);
    out["timeStamp"] = m.timeStamp;
    out["historyId"] = m.historyId ? json(*m.historyId) : json(nullptr);
    out["isSystem"] = m.isSystem();
    return out;
}

// A missing member and a null one both give an empty string. A value of another type makes get
// throw, and Deserialize turns that into a rejected line.
std::string TextMember(const json& in, const char* key) {
    const auto it = in.find(key);
    if (it == in.end() || it->is_null()) return {};
    return it->get<std::string>();
}

// Members missing from the JSON leave the defaults of ChatMessage in place, but a value of the
// wrong type throws and costs the whole line.
ChatMessage MessageFrom(const json& in) {
    if (!in.is_object()) throw std::invalid_argument("latestMessage is not an object");
    ChatMessage m;
    m.id = TextMember(in, "id");
    m.from = TextMember(in, "from");
    m.to = TextMember(in, "to");
    if (const auto it = in.find("payload"); it != in.end() && !it->is_null()) {
        auto payload = PayloadFromJsonValue(*it);
        // A payload that is present but unreadable rejects the line, so a message is not restored
        // without its content.
        if (!payload) throw std::invalid_argument("payload does not decode");
        m.payload = std::make_shared<Payload>(std::move(*payload));
    }
    if (const auto it = in.find("messageType"); it != in.end()) {
        m.messageType = static_cast<MsgType>(it->get<std::int32_t>());
    }
    if (const auto it = in.find("timeStamp"); it != in.end()) {
        m.timeStamp = it->get<std::int64_t>();
    }
    if (const auto it = in.find("historyId"); it != in.end() && !it->is_null()) {
        m.historyId = it->get<std::string>();
    }
    return m;
}

// JSON null becomes a null session. That is what a deletion line carries, since DeleteSession
// serialises a null pointer.
std::shared_ptr<SessionInfo> SessionFrom(const json& in) {
    if (in.is_null()) return nullptr;
    if (!in.is_object()) throw std::invalid_argument("session is not an object");
    auto s = std::make_shared<SessionInfo>();
    if (const auto it = in.find("latestMessage"); it != in.end() && !it->is_null()) {
        s->latestMessage = MessageFrom(*it);
    }
    // Read apart from the message because the two can differ: ClearLatestMessageInSession clears
    // the flag and leaves the old message in place.
    if (const auto it = in.find("hasLatestMessage"); it != in.end()) {
        s->hasLatestMessage = it->get<bool>();
    }
    if (const auto it = in.find("meta"); it != in.end() && !it->is_null()) {
        s->meta = it->get<std::string>();
    }
    return s;
}

// Ignores ASCII case but trims nothing, so "True" and "true" pass while "True" followed by a
// carriage return throws.
bool ParseBool(const std::string& text) {
    std::string lower;
    for (char c : text) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "true") return true;
    if (lower == "false") return false;
    throw std::invalid_argument("String '" + text + "' was not recognized as a valid Boolean.");
}

}  // namespace

// Works byte by byte, so a UTF-8 character of three bytes becomes three escapes. Tab becomes %09
// and newline %0a, which is what lets the line format use them as separators. Example: "a b@c"
// gives "a+b%40c".
std::string UrlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (const char ch : text) {
        // Without the unsigned cast, bytes from 0x80 up could be negative and b >> 4 would no
        // longer be an index from 0 to 15 into kHex.
        const auto b = static_cast<unsigned char>(ch);
        if (b == ' ') {
            out += '+';
        } else if (b < 0x20 || b > 0x7E || std::strchr(kReserved, ch) != nullptr) {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

// Reverses UrlEscape. A '%' without two hex digits after it is copied as it stands, so "%4" and
// "%zz" come out unchanged and "%40" gives "@".
std::string UrlUnescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string SessionJson(const SessionInfo* session) {
    if (!session) return "null";
    json out = json::object();
    out["latestMessage"] = MessageJson(session->latestMessage);
    out["hasLatestMessage"] = session->hasLatestMessage;
    out["meta"] = session->meta ? json(*session->meta) : json(nullptr);
    // Indent -1 keeps the JSON on one line. The replace handler puts U+FFFD in place of invalid
    // UTF-8, where the default handler would throw.
    return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The fields are escaped, so the two tabs written here are the only ones in the line. Example:
// "a@b" with a null session and the flag set gives a%40b, tab, null, tab, True.
std::string Serialize(const std::string& channelID, const SessionInfo* session, bool deleteFlag) {
    return UrlEscape(channelID) + '\t' + UrlEscape(SessionJson(session)) + '\t' +
           (deleteFlag ? "True" : "False");
}

// Fewer than two tabs give nullopt without a log entry; a field that fails to parse is logged and
// also gives nullopt. A third tab would end up in the flag field, where ParseBool rejects it.
std::optional<Parsed> Deserialize(std::string_view line) {
    const auto first = line.find('\t');
    if (first == std::string_view::npos) return std::nullopt;
    const auto second = line.find('\t', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    try {
        Parsed p;
        p.channelID = UrlUnescape(line.substr(0, first));
        const auto session = json::parse(UrlUnescape(line.substr(first + 1, second - first - 1)));
        p.session = SessionFrom(session);
        p.deleteFlag = ParseBool(UrlUnescape(line.substr(second + 1)));
        return p;
    } catch (const std::exception& e) {
        Logger::Log(std::string("deserialize sessionInfo fail! exception:") + e.what());
        return std::nullopt;
    }
}

// An empty save path gives an empty result, which InitSessionList reads as having no cache.
// Replacing '/' keeps the user name inside one path component. Example: "/data" and "u@h" give
// "/data/sessionList_u_h".
std::string FilePath(const std::string& savePath, const std::string& userName) {
    if (savePath.empty()) return {};
    std::string name = userName;
    for (char& c : name) {
        if (c == '|' || c == '@' || c == '/') c = '_';
    }
    std::string path = savePath;
    if (path.back() != '/') path += '/';
    return path + "sessionList_" + name;
}

}  // namespace SessionLine
}  // namespace Hesk::Chat
