// Archive queries (message archive management, version 2, with result-set paging): the query
// iq in its two forms, and views of the archive elements of received stanzas.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "hesk/chat/payload.h"
#include "hesk/chat/xml_element.h"
#include "hesk/chat/xmpp_connection.h"

namespace Hesk::Chat {

// The query element ("urn:xmpp:mam:2", "query").
class MamQuery {
public:
    static constexpr const char* kNamespace = "urn:xmpp:mam:2";
    explicit MamQuery(const XmlElement& element) : element_(element) {}
    const std::string& QueryID() const { return element_.Attr("queryid"); }

private:
    const XmlElement& element_;
};

// An archive hit inside a received message ("urn:xmpp:mam:2", "result").
class Result {
public:
    explicit Result(const XmlElement& element) : element_(element) {}
    // The result of a message, or none.
    static std::optional<Result> Of(const XmlElement& message);
    const std::string& ID() const { return element_.Attr("id"); }
    const std::string& queryid() const { return element_.Attr("queryid"); }
    const XmlElement& Element() const { return element_; }

private:
    const XmlElement& element_;
};

// The archive id a server stamps on a live message ("urn:xmpp:mam:tmp", "archived").
class Archived {
public:
    explicit Archived(const XmlElement& element) : element_(element) {}
    const std::string& ID() const { return element_.Attr("id"); }

private:
    const XmlElement& element_;
};

class MamExtensions {
public:
    // Addresses beginning with this are archives of their own (queried at that address).
    static constexpr const char* kReservedPrefix = "reserved|";

    // Message-id form: `after`/`before` `messageID` (an empty element for none).
    static std::string CreateQueryArchiveIq(const std::string& with, const OptText& messageID,
                                            bool afterThisMessage, int count,
                                            const std::string& queryID,
                                            const std::string& stanzaID);
    // Time form: field "start" (forward) or "end" (backward) as yyyy-MM-ddTHH:mm:ss.fffZ of the
    // UTC time; backward adds an empty `before`.
    static std::string CreateQueryArchiveIq(const std::string& with,
                                            std::chrono::system_clock::time_point timeStamp,
                                            bool afterTimeStamp, int count,
                                            const std::string& queryID,
                                            const std::string& stanzaID);
    // Send the query as an iq request (15 s); `reply` as in XmppConnection::SendIq.
    static void QueryArchive(XmppConnection& iqSender, const std::string& with,
                             const OptText& messageID, bool afterThisMessage, int count,
                             const std::string& queryID, const std::string& stanzaID,
                             XmppConnection::IqReply reply = nullptr);
    static void QueryArchive(XmppConnection& iqSender, const std::string& with,
                             std::chrono::system_clock::time_point timeStamp, bool afterTimeStamp,
                             int count, const std::string& queryID, const std::string& stanzaID,
                             XmppConnection::IqReply reply = nullptr);
    // Asks for the server's search form.
    static void RequestSupportedQueryField(XmppConnection& iqSender, XmppConnection::IqReply reply);

    // The archive address a query is sent to ("" for the own archive).
    static std::string ArchiveAddress(const std::string& with);
};

// An XMPP date-time ("2024-05-01T08:30:15.250Z", any fraction, "Z" or "+hh:mm") in UTC ticks;
// none when malformed.
std::optional<std::int64_t> ParseStampTicks(const std::string& stamp);

}  // namespace Hesk::Chat
