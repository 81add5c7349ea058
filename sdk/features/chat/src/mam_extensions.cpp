// Archive query stanzas and the archive element views.
#include "hesk/chat/mam_extensions.h"

#include <cstdio>
#include <ctime>

#include <engine/wall_clock.h>

#include "hesk/chat/chat_implement.h"

namespace Hesk::Chat {
namespace {

// Builds the archive query stanzas and reads what comes back. A query is a form with filters plus
// a result set that limits the page, and QueryArchive sends it with the address expected to
// answer. Names with the reserved prefix have an archive of their own; others are filtered out of
// the user's archive. ParseStampTicks turns the time stamps of results into 100-nanosecond ticks
// on the engine's clock scale.
constexpr const char* kRsmNs = "http://jabber.org/protocol/rsm";

// Escapes the name and value but not type, which must therefore be a fixed literal.
std::string Field(const std::string& var, const std::string& value, const char* type = nullptr) {
    std::string out = "<field var='" + XmlEscape(var) + "'";
    if (type) out += std::string(" type='") + type + "'";
    return out + "><value>" + XmlEscape(value) + "</value></field>";
}

bool Reserved(const std::string& with) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    return with.rfind(MamExtensions::kReservedPrefix, 0) == 0;
}

// The iq up to the form's last field; `tail` closes the form and adds the result set.
std::string Query(const std::string& with, const std::string& extraField, const std::string& set,
                  const std::string& queryID, const std::string& stanzaID) {
    std::string out = "<iq type='set' id='" + XmlEscape(stanzaID) + "'";
    // A reserved name is the archive itself, so the query is addressed to it. Any other name
    // leaves the address out, which means the own archive, and becomes a filter field below.
    if (Reserved(with)) out += " to='" + XmlEscape(with) + "'";
    out += "><query xmlns='" + std::string(MamQuery::kNamespace) + "' queryid='" +
           XmlEscape(queryID) + "'><x xmlns='jabber:x:data' type='submit'>" +
           Field("FORM_TYPE", MamQuery::kNamespace, "hidden");
    if (!Reserved(with)) out += Field("with", with);
    // extraField and set are inserted as they are, so callers must have escaped their contents.
    out +=
        extraField + "</x><set xmlns='" + std::string(kRsmNs) + "'>" + set + "</set></query></iq>";
    return out;
}

std::string TimeText(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
    std::time_t secs = static_cast<std::time_t>(ms / 1000);
    long long frac = ms % 1000;
    // Times before 1970 leave a negative remainder. For -1 ms, secs is 0 and frac -1; borrowing a
    // second gives -1 and 999, printed as 1969-12-31T23:59:59.999Z.
    if (frac < 0) {
        frac += 1000;
        --secs;
    }
    std::tm tm{};
    ::gmtime_r(&secs, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03lldZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, frac);
    return text;
}

std::string Max(int count) {
    return "<max>" + std::to_string(count) + "</max>";
}

}  // namespace

// Empty when the message has no result element in the archive namespace, which is how ordinary
// messages are told apart.
std::optional<Result> Result::Of(const XmlElement& message) {
    const auto* r = message.Child("result", MamQuery::kNamespace);
    if (!r) return std::nullopt;
    return Result(*r);
}

std::string MamExtensions::CreateQueryArchiveIq(const std::string& with, const OptText& messageID,
                                                bool afterThisMessage, int count,
                                                const std::string& queryID,
                                                const std::string& stanzaID) {
    const char* edge = afterThisMessage ? "after" : "before";
    std::string set = Max(count);
    // Without a message id the edge element is left empty; an empty before asks for the last page,
    // that is, the newest messages.
    set += messageID ? "<" + std::string(edge) + ">" + XmlEscape(*messageID) + "</" + edge + ">"
                     : "<" + std::string(edge) + "/>";
    return Query(with, "", set, queryID, stanzaID);
}

std::string MamExtensions::CreateQueryArchiveIq(const std::string& with,
                                                std::chrono::system_clock::time_point timeStamp,
                                                bool afterTimeStamp, int count,
                                                const std::string& queryID,
                                                const std::string& stanzaID) {
    const std::string field = Field(afterTimeStamp ? "start" : "end", TimeText(timeStamp));
    // Going backwards needs the empty before as well as the end field. With a count of 20, it
    // yields the 20 messages closest to the time; without it, the page would start at the oldest.
    const std::string set = Max(count) + (afterTimeStamp ? "" : "<before/>");
    return Query(with, field, set, queryID, stanzaID);
}

void MamExtensions::QueryArchive(XmppConnection& iqSender, const std::string& with,
                                 const OptText& messageID, bool afterThisMessage, int count,
                                 const std::string& queryID, const std::string& stanzaID,
                                 XmppConnection::IqReply reply) {
    // The same stanza id goes into the iq and to SendIq, so that the reply can be matched to this
    // request.
    iqSender.SendIq(
        CreateQueryArchiveIq(with, messageID, afterThisMessage, count, queryID, stanzaID), stanzaID,
        ArchiveAddress(with), std::move(reply));
}

void MamExtensions::QueryArchive(XmppConnection& iqSender, const std::string& with,
                                 std::chrono::system_clock::time_point timeStamp,
                                 bool afterTimeStamp, int count, const std::string& queryID,
                                 const std::string& stanzaID, XmppConnection::IqReply reply) {
    iqSender.SendIq(CreateQueryArchiveIq(with, timeStamp, afterTimeStamp, count, queryID, stanzaID),
                    stanzaID, ArchiveAddress(with), std::move(reply));
}

// A get with an empty query asks the own archive which form fields it supports.
void MamExtensions::RequestSupportedQueryField(XmppConnection& iqSender,
                                               XmppConnection::IqReply reply) {
    const std::string id = ChatImplement::NewMessageId();
    iqSender.SendIq(
        "<iq type='get' id='" + id + "'><query xmlns='" + MamQuery::kNamespace + "'/></iq>", id, "",
        std::move(reply));
}

// Uses the same test as Query, so the address a query goes to and the one its answer is expected
// from agree. Empty means the own archive.
std::string MamExtensions::ArchiveAddress(const std::string& with) {
    return Reserved(with) ? with : std::string();
}

// Accepts a date and time, an optional fraction and a required zone, either Z or an offset such as
// +08:00. Anything else, trailing text included, gives an empty result.
std::optional<std::int64_t> ParseStampTicks(const std::string& s) {
    int y, mo, d, h, mi, sec;
    int used = 0;
    // used stays 0 unless all six numbers were read. Requiring 19 characters enforces the full
    // width, so 2024-1-02T03:04:05 is refused.
    if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &sec, &used) !=
            6 ||
        used != 19) {
        return std::nullopt;
    }
    // Second 60 is let through for leap seconds.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 60) return std::nullopt;
    std::size_t i = 19;
    std::int64_t fracTicks = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        std::int64_t scale = 1000000;  // ticks per tenth of a second
        const std::size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            // For .123 this adds 1000000, 200000 and 30000, so 1230000 ticks. After seven digits
            // scale reaches 0, and further digits are read without effect.
            fracTicks += (s[i] - '0') * scale;
            scale /= 10;
            ++i;
        }
        // A dot must be followed by at least one digit.
        if (i == start) return std::nullopt;
    }
    std::int64_t offsetSeconds = 0;
    if (i < s.size() && s[i] == 'Z') {
        ++i;
    } else if (i + 6 == s.size() && (s[i] == '+' || s[i] == '-') && s[i + 3] == ':') {
        int oh = 0, om = 0;
        if (std::sscanf(s.c_str() + i + 1, "%2d:%2d", &oh, &om) != 2) return std::nullopt;
        // The offset is how far local time runs ahead of UTC, so it is subtracted below: 08:00 at
        // +08:00 has 28800 seconds taken off and becomes 00:00 UTC.
        offsetSeconds = (s[i] == '+' ? 1 : -1) * (oh * 3600 + om * 60);
        i += 6;
    } else {
        // Without a zone the moment would be ambiguous, so the stamp is refused.
        return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    // Days since 1970-01-01 of a civil date.
    const int yy = y - (mo <= 2);
    // Eras are 400-year cycles of 146097 days. The shift by 399 makes the division round down for
    // negative years.
    const int era = (yy >= 0 ? yy : yy - 399) / 400;
    const int yoe = yy - era * 400;
    // Years count from March here, which puts the leap day at the end of the year. January 1 is
    // thus day 306.
    const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01, era 4 gives 584388 and doe is 135080; less 719468 that leaves 0.
    const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + doe - 719468;
    const std::int64_t unix = days * 86400 + h * 3600 + mi * 60 + sec - offsetSeconds;
    // Seconds become 100-nanosecond ticks, and the last term moves them from the Unix epoch to the
    // engine clock's starting point.
    return unix * 10000000 + fracTicks + engine::WallClock::kUnixEpochTicks;
}

}  // namespace Hesk::Chat
