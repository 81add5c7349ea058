// History: archive queries by message id or time, the collection of their archived messages,
// and one OnHistoryMessage per query once the server's reply arrives.
#include <map>
#include <mutex>
#include <set>

#include "chat_internal.h"
#include "hesk/chat/chat_implement.h"
#include "hesk/chat/internal_chat_handler.h"
#include "hesk/chat/logger.h"
#include "hesk/chat/mam_extensions.h"

namespace Hesk::Chat {
namespace {

// Ties each archive query to its results through a query id. Begin registers the id and a reply
// callback, then sends; archived messages arrive one by one in OnReceiveHistoryMessage, which
// checks and collects them under that id. The reply to the query ends it: OnGetHistoryMessageOver
// closes the id and hands the collected list to the chat handler. All state sits behind one mutex,
// which isn't held while the handler runs.
constexpr const char* kQueryIDPrefix = "queryID";

struct HistoryState {
    std::mutex mutex;  // guards every field
    // Incremented before use, so the first id is queryID0.
    std::int32_t queryIDCounter = -1;
    // Query id -> messages collected so far, in order of arrival.
    std::map<std::string, std::vector<ChatMessage>> allHistoryMessage;
    // Outstanding query id -> the archive address its results come from ("" the own archive).
    std::map<std::string, std::string> outstanding;
};

HistoryState& H() {
    static HistoryState s;
    return s;
}

// Counting under the lock gives concurrent queries different ids.
std::string NextQueryID() {
    std::lock_guard lock(H().mutex);
    return kQueryIDPrefix + std::to_string(++H().queryIDCounter);
}

void RecordHistoryMessage(const std::string& queryID, const ChatMessage& message) {
    std::lock_guard lock(H().mutex);
    H().allHistoryMessage[queryID].push_back(message);
}

// Registers the query and hands `send` the query and stanza ids; nothing without a connection.
template <typename Send>
void Begin(const std::string& with, Send send) {
    // The local copy is the connection used for the whole call, even if the current one is
    // replaced meanwhile.
    auto conn = ChatImplement::xmppClient();
    if (!conn) return;
    const std::string stanzaID = ChatImplement::NewMessageId();
    const std::string queryID = NextQueryID();
    const std::string archive = MamExtensions::ArchiveAddress(with);
    {
        std::lock_guard lock(H().mutex);
        // Must precede the send: results may arrive before it returns, and those with an
        // unregistered id are refused.
        H().outstanding[queryID] = archive;
    }
    // The callback is keyed by the stanza id, which the reply carries, while the results carry the
    // query id; hence the captured queryID.
    ChatImplement::AddStanzaCallback(stanzaID, CallbackName::OnGetHistoryMessage, archive,
                                     [queryID, with](const std::vector<std::any>& values) {
                                         const XmlElement* iq = nullptr;
                                         // The pointer form of any_cast gives null instead of
                                         // throwing when the value has another type. The pointer
                                         // refers into values, so it is good only during this
                                         // callback.
                                         if (!values.empty())
                                             iq = std::any_cast<XmlElement>(&values[0]);
                                         ChatImplement::OnGetHistoryMessageOver(iq, queryID, with);
                                     });
    send(*conn, queryID, stanzaID);
}

}  // namespace

void ChatImplement::GetHistoryMessage(const std::string& with, OptText messageID,
                                      bool afterThisMessage, int count) {
    // Capturing by reference works because Begin calls the lambda before it returns.
    Begin(with, [&](XmppConnection& conn, const std::string& queryID, const std::string& id) {
        MamExtensions::QueryArchive(conn, with, messageID, afterThisMessage, count, queryID, id);
    });
}

void ChatImplement::GetHistoryMessage(const std::string& with,
                                      std::chrono::system_clock::time_point timeStamp,
                                      bool afterTimeStamp, int count) {
    Logger::Log("GetHistoryMessage start");
    Begin(with, [&](XmppConnection& conn, const std::string& queryID, const std::string& id) {
        MamExtensions::QueryArchive(conn, with, timeStamp, afterTimeStamp, count, queryID, id);
    });
    Logger::Log("GetHistoryMessage end");
}

void ChatImplement::OnGetHistoryMessageOver(const XmlElement* returnedIq,
                                            const std::string& queryID, const std::string& with) {
    Logger::Log("OnGetHistoryMessageOver");
    std::vector<ChatMessage> list;
    {
        std::lock_guard lock(H().mutex);
        // Closes the query, so results that come after the reply are refused by
        // OnReceiveHistoryMessage.
        H().outstanding.erase(queryID);
        if (auto it = H().allHistoryMessage.find(queryID); it != H().allHistoryMessage.end()) {
            list = it->second;
        }
    }
    // The lock has ended here, so a host that asks for the next page from its callback can
    // register a new query without a deadlock.
    auto& handler = GlobalValues::chatClientHandler();
    // On an error the messages collected so far are not passed on; the host gets an empty list and
    // the name of the error condition.
    if (returnedIq && returnedIq->Attr("type") == "error") {
        handler.OnHistoryMessage(with, {}, false,
                                 ConditionName(ReadStanzaError(*returnedIq).condition));
        return;
    }
    handler.OnHistoryMessage(with, std::move(list), true, "");
}

namespace History {

// Returns true only for a complete result of an outstanding query, which is then also recorded. On
// false, chat may already have been reset and given the outer message's id.
bool OnReceiveHistoryMessage(const XmlElement& message, ChatMessage& chat) {
    chat = ChatMessage{};
    chat.id = message.Attr("id");
    const auto result = Result::Of(message);
    if (!result) return false;
    // Only the archive the query went to may answer it.
    {
        std::lock_guard lock(H().mutex);
        const auto it = H().outstanding.find(result->queryid());
        if (it == H().outstanding.end()) return false;
        const std::string from = ChatImplement::GetBareID(message.Attr("from"));
        // In XMPP, a stanza without a sender comes from the user's own account, so both an empty
        // address and the own bare address count as the own archive.
        const bool own = from.empty() || from == ChatImplement::BareJID();
        // An empty stored address demands the own archive; any other must match the sender
        // exactly. A result sent by another user with a guessed query id is thus dropped.
        if (it->second.empty() ? !own : from != it->second) return false;
    }
    const auto* forwarded = result->Element().Child("forwarded", "urn:xmpp:forward:0");
    const auto* delay = forwarded ? forwarded->Child("delay", "urn:xmpp:delay") : nullptr;
    const auto* inner = forwarded ? forwarded->Child("message") : nullptr;
    // The time comes from the delay element and the content from the inner message, so a result
    // lacking either is refused.
    if (!delay || !inner) return false;
    const auto ticks = ParseStampTicks(delay->Attr("stamp"));
    const auto* body = inner->Child("body");
    auto payload = body ? Payload::FromJson(body->Text()) : std::nullopt;
    if (!ticks || !payload) return false;
    chat.from = ChatImplement::GetBareID(inner->Attr("from"));
    chat.to = ChatImplement::GetBareID(inner->Attr("to"));
    chat.payload = std::make_shared<Payload>(std::move(*payload));
    chat.messageType = ChatImplement::ConvertMessageType(ParseXmppMessageType(inner->Attr("type")));
    chat.timeStamp = *ticks;
    // The archive's id for this entry, distinct from chat.id; it is taken from the result element
    // and not from the message.
    chat.historyId = result->ID();
    RecordHistoryMessage(result->queryid(), chat);
    return true;
}

// Drops queries of the earlier session but keeps the counter, so a late result of an old query
// can't match a new one.
void OnLogin() {
    std::lock_guard lock(H().mutex);
    H().allHistoryMessage.clear();
    H().outstanding.clear();
}

void Reset() {
    std::lock_guard lock(H().mutex);
    H().allHistoryMessage.clear();
    H().outstanding.clear();
    // Unlike OnLogin, numbering starts over at queryID0.
    H().queryIDCounter = -1;
}

}  // namespace History
}  // namespace Hesk::Chat
