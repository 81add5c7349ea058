// History: the archive query on the wire, archived messages collected per query, a long archive
// paged by message id, room archives, error replies and forged results.
#include <set>

#include <hesk/chat/chat_implement.h>
#include <hesk/chat/chat_msg_mgr.h>
#include <hesk/chat/mam_extensions.h>
#include <hesk/chat/xml_element.h>

#include "chat_fixture.h"

namespace chattest {
namespace {

using Hesk::Chat::ChatImplement;
using Hesk::Chat::MamExtensions;
using Hesk::Chat::MsgType;
using Hesk::Chat::XmlElement;
using Hesk::Chat::XmlEscape;
using Hesk::Chat::testing::XmppTestPeer;
using std::chrono::system_clock;

// Builds a UTC time. tm counts years from 1900 and months from 0, so 2024 and 5 become 124 and 4.
// timegm ignores the local time zone, and the milliseconds are added afterwards because tm holds
// whole seconds.
system_clock::time_point At(int y, int mo, int d, int h, int mi, int s, int ms) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    return system_clock::from_time_t(timegm(&tm)) + std::chrono::milliseconds(ms);
}

// The text goes into the JSON as it is, so it must not contain quotes or backslashes. The finished
// JSON is then escaped for XML.
std::string Body(const std::string& text) {
    return "<body>" +
           XmlEscape(R"({"payloadTypeInEnum":0,"textPayloadValue":{"content":")" + text + "\"}}") +
           "</body>";
}

// Compares complete strings, so attribute order and quoting count as well. No server is needed;
// the queries are only built, not sent.
TEST(ChatHistoryWire, QueryForms) {
    const std::string P = "gateway2|7|1002@localhost";
    const auto t = At(2024, 5, 1, 8, 30, 15, 250);
    // The common start of each form; it stops after FORM_TYPE, and the cases add their own fields
    // and the closing tag.
    const std::string form =
        "<x xmlns='jabber:x:data' type='submit'><field var='FORM_TYPE' "
        "type='hidden'><value>urn:xmpp:mam:2</value></field>";
    // Going backward in time sets an end bound and an empty before, which asks for the last page;
    // forward sets a start bound and neither. A reserved room is addressed through the to
    // attribute and has no with field. Paging by id puts the id into after or before instead of a
    // time bound, and backward without an id again gives the empty before.
    const struct {
        const char* name;
        std::string iq, expected;
    } cases[] = {
        {"time backward", MamExtensions::CreateQueryArchiveIq(P, t, false, 20, "q", "s"),
         "<iq type='set' id='s'><query xmlns='urn:xmpp:mam:2' queryid='q'>" + form +
             "<field var='with'><value>" + P +
             "</value></field><field var='end'><value>2024-05-01T08:30:15.250Z</value></field>"
             "</x><set xmlns='http://jabber.org/protocol/rsm'><max>20</max><before/></set>"
             "</query></iq>"},
        {"time forward", MamExtensions::CreateQueryArchiveIq(P, t, true, 20, "q", "s"),
         "<iq type='set' id='s'><query xmlns='urn:xmpp:mam:2' queryid='q'>" + form +
             "<field var='with'><value>" + P +
             "</value></field><field var='start'><value>2024-05-01T08:30:15.250Z</value>"
             "</field></x><set xmlns='http://jabber.org/protocol/rsm'><max>20</max></set>"
             "</query></iq>"},
        {"reserved archive",
         MamExtensions::CreateQueryArchiveIq("reserved|guild@conference.localhost", t, false, 5,
                                             "q", "s"),
         "<iq type='set' id='s' to='reserved|guild@conference.localhost'><query "
         "xmlns='urn:xmpp:mam:2' queryid='q'>" +
             form +
             "<field var='end'><value>2024-05-01T08:30:15.250Z</value></field></x><set "
             "xmlns='http://jabber.org/protocol/rsm'><max>5</max><before/></set></query></iq>"},
        {"id forward", MamExtensions::CreateQueryArchiveIq(P, std::string("A"), true, 50, "q", "s"),
         "<iq type='set' id='s'><query xmlns='urn:xmpp:mam:2' queryid='q'>" + form +
             "<field var='with'><value>" + P +
             "</value></field></x><set xmlns='http://jabber.org/protocol/rsm'><max>50</max>"
             "<after>A</after></set></query></iq>"},
        {"id backward",
         MamExtensions::CreateQueryArchiveIq(P, std::string("A"), false, 50, "q", "s"),
         "<iq type='set' id='s'><query xmlns='urn:xmpp:mam:2' queryid='q'>" + form +
             "<field var='with'><value>" + P +
             "</value></field></x><set xmlns='http://jabber.org/protocol/rsm'><max>50</max>"
             "<before>A</before></set></query></iq>"},
        {"id none backward",
         MamExtensions::CreateQueryArchiveIq(P, std::nullopt, false, 50, "q", "s"),
         "<iq type='set' id='s'><query xmlns='urn:xmpp:mam:2' queryid='q'>" + form +
             "<field var='with'><value>" + P +
             "</value></field></x><set xmlns='http://jabber.org/protocol/rsm'><max>50</max>"
             "<before/></set></query></iq>"},
    };
    // The case name is printed on a mismatch, since all rows share this one line.
    for (const auto& c : cases) EXPECT_EQ(c.iq, c.expected) << c.name;
}

TEST(ChatHistoryWire, DelayStampsInTicks) {
    // A tick is 100 ns, ten million to the second: .250 s adds 2500000, and the seventh decimal in
    // .2500001 adds one more.
    const std::int64_t base = 638501490150000000;  // 2024-05-01T08:30:15Z
    EXPECT_EQ(Hesk::Chat::ParseStampTicks("2024-05-01T08:30:15Z"), base);
    EXPECT_EQ(Hesk::Chat::ParseStampTicks("2024-05-01T08:30:15.250Z"), base + 2500000);
    EXPECT_EQ(Hesk::Chat::ParseStampTicks("2024-05-01T08:30:15.2500001Z"), base + 2500001);
    // The offset is subtracted: 10:30:15 at +02:00 is 08:30:15 UTC.
    EXPECT_EQ(Hesk::Chat::ParseStampTicks("2024-05-01T10:30:15+02:00"), base);
    // In turn: empty, no time, no zone, month 13, a dot without digits, and text after the zone.
    // Each must give no value instead of a partly read one.
    for (const char* bad : {"", "2024-05-01", "2024-05-01T08:30:15", "2024-13-01T08:30:15Z",
                            "2024-05-01T08:30:15.Z", "2024-05-01T08:30:15Zjunk"}) {
        EXPECT_FALSE(Hesk::Chat::ParseStampTicks(bad)) << bad;
    }
}

// The client is logged in as 1001 and a raw peer as 1002. Exchange fills the archive by real
// delivery, the tests then query it, and AwaitHistory picks up the results by their position.
class ChatHistory : public ChatFixture {
protected:
    void SetUp() override {
        // Comes before Client, which copies the ignored names; here the blacklist notice is left
        // out as well.
        IgnoreListNotices();
        ChatFixture::SetUp();
        CaptureLog();
        Client(true, 15, true);
        ASSERT_TRUE(LoginFirst());
        peer_ = std::make_unique<XmppTestPeer>(PeerOptions(kUser2, token2_));
        ASSERT_TRUE(peer_->Connect()) << peer_->Failure();
    }
    void TearDown() override {
        // The peer is closed while the server and the SDK are still up.
        peer_.reset();
        ChatFixture::TearDown();
    }

    // The peer sends `n` texts "<prefix><i>" and the client receives them (so they are archived).
    void Exchange(int n, const std::string& prefix) {
        // Counting from the present number lets a test exchange more than once, or after other
        // messages.
        const auto before = handler_->Named("OnReceiveMessage").size();
        for (int i = 0; i < n; ++i) {
            peer_->SendXml(std::string("<message type='chat' to='") + kUser1 + "' id='" + prefix +
                           std::to_string(i) + "'>" + Body(prefix + std::to_string(i)) +
                           "</message>");
        }
        // Waiting for delivery also brings the client's session list up to date before a test
        // reads it.
        ASSERT_TRUE(RunUntil(
            [&] { return handler_->Named("OnReceiveMessage").size() >= before + n; }, 30s));
    }
    // The index counts OnHistoryMessage calls from the last Clear, starting at 0. After a timeout
    // it returns an empty Call with flag false, so the test fails on its expectations and not on a
    // bad index.
    Call AwaitHistory(std::size_t index = 0) {
        EXPECT_TRUE(RunUntil([&] { return handler_->Named("OnHistoryMessage").size() > index; }));
        auto all = handler_->Named("OnHistoryMessage");
        return all.size() > index ? all[index] : Call{};
    }
    // A message without a text payload gives an empty string.
    static std::string Content(const Hesk::Chat::ChatMessage& m) {
        return m.payload && m.payload->textPayloadValue
                   ? m.payload->textPayloadValue->content.value_or("")
                   : "";
    }

    std::unique_ptr<XmppTestPeer> peer_;
};

TEST_F(ChatHistory, ArchivedMessagesArriveInOneResultPerQuery) {
    Exchange(3, "m");
    // A copy taken before the queries, to compare with the session list at the end.
    const auto latest = client_->GetSessionList()->at(kUser2)->latestMessage;
    // Recorded only from here on, so updates caused by the exchange itself do not count in the
    // last check.
    handler_->ignored.erase("OnSessionUpdate");
    // One minute ahead, so that the newest message surely lies before the end bound.
    const auto now = system_clock::now() + std::chrono::minutes(1);
    client_->GetHistoryMessageByTimeStamp(kUser2, now, false, 50);
    // Sent before the first result is in, for a partner with no messages. The results must stay
    // apart: three messages in one, none in the other.
    client_->GetHistoryMessageByTimeStamp("gateway2|7|1999@localhost", now, false, 50);
    const auto first = AwaitHistory(0);
    const auto second = AwaitHistory(1);
    EXPECT_TRUE(first.flag);
    EXPECT_EQ(first.text, kUser2);
    EXPECT_EQ(first.detail, "");
    ASSERT_EQ(first.messages.size(), 3u);
    std::set<std::string> ids;
    const auto nowTicks = Hesk::Chat::UtcNowTicks();
    for (int i = 0; i < 3; ++i) {
        const auto& m = first.messages[i];
        EXPECT_EQ(Content(m), "m" + std::to_string(i));
        EXPECT_EQ(m.from, kUser2);
        EXPECT_EQ(m.to, kUser1);
        EXPECT_EQ(m.messageType, MsgType::PeerToPeer);
        // Fatal, because the next line dereferences it.
        ASSERT_TRUE(m.historyId);
        ids.insert(*m.historyId);
        // 600000000 ticks of 100 ns are 60 seconds.
        EXPECT_LT(std::llabs(m.timeStamp - nowTicks), 600000000LL);  // within a minute
        // Equal stamps are allowed; only going back in time is an error.
        if (i > 0) {
            EXPECT_GE(m.timeStamp, first.messages[i - 1].timeStamp);
        }
    }
    EXPECT_EQ(ids.size(), 3u);
    // An empty page is a success too.
    EXPECT_TRUE(second.flag);
    EXPECT_TRUE(second.messages.empty());

    // Query ids count up per query and differ from the stanza ids.
    const auto sent = LogLines("SEND: <iq type='set' id='");
    // Each write is logged more than once, so the first and the last line are used and not index
    // 1.
    ASSERT_GE(sent.size(), 2u);
    EXPECT_TRUE(Contains(sent[0], "queryid='queryID0'"));
    EXPECT_TRUE(Contains(sent.back(), "queryid='queryID1'"));
    // The leading space matters: without it the text would also match inside queryid='queryID0'.
    EXPECT_FALSE(Contains(sent[0], " id='queryID0'"));

    // Archived messages go through the session list, but older ones never replace the latest.
    auto table = client_->GetSessionList();
    ASSERT_EQ(table->count(kUser2), 1u);
    EXPECT_EQ(table->at(kUser2)->latestMessage.id, latest.id);
    EXPECT_EQ(table->at(kUser2)->latestMessage.timeStamp, latest.timeStamp);
    // Reading the archive must not look like new activity in a session.
    EXPECT_TRUE(handler_->Named("OnSessionUpdate").empty());
}

// 120 messages in pages of 50 come as 50, 50 and 20. The short third page ends the loop; the limit
// of five pages only stops a run that never gets a short one.
TEST_F(ChatHistory, LongArchiveIsPagedCompletelyByMessageId) {
    Exchange(120, "p");
    std::vector<std::string> contents;
    std::set<std::string> historyIds;
    // Starts without an id, which asks for the newest page.
    Hesk::Chat::OptText before;
    for (std::size_t page = 0; page < 5; ++page) {
        ChatImplement::GetHistoryMessage(kUser2, before, false, 50);
        const auto result = AwaitHistory(page);
        ASSERT_TRUE(result.flag);
        // Each page is in time order; it goes before the pages already read.
        std::vector<std::string> texts;
        for (const auto& m : result.messages) {
            texts.push_back(Content(m));
            historyIds.insert(m.historyId.value_or(""));
        }
        // Pages arrive newest first: p70 to p119, then p20 to p69, then p0 to p19. Inserting each
        // at the front leaves the whole list in time order.
        contents.insert(contents.begin(), texts.begin(), texts.end());
        if (result.messages.size() < 50) break;
        // The oldest message of this page becomes the bound of the next, which must not contain it
        // again.
        before = result.messages.front().historyId;
    }
    ASSERT_EQ(contents.size(), 120u);
    // 120 entries with 120 different ids mean that no message was read twice at a page border.
    EXPECT_EQ(historyIds.size(), 120u);
    for (int i = 0; i < 120; ++i) EXPECT_EQ(contents[i], "p" + std::to_string(i));
}

TEST_F(ChatHistory, RoomArchiveComesFromTheRoomWithoutNicknames) {
    const std::string room = "reserved|guild@conference.localhost";
    client_->EnterMucRoom(room, "");
    ASSERT_TRUE(RunUntil([&] { return !handler_->Named("OnEnterMucRoom").empty(); }));
    // The peer joins with a hand-written presence, because it has to be in the room before it can
    // send to it.
    peer_->SendXml("<presence to='" + room +
                   "/gateway2|7|1002'><x "
                   "xmlns='http://jabber.org/protocol/muc'/></presence>");
    // Status 110 marks the presence about the joining user itself, so the join is complete once it
    // arrives.
    ASSERT_TRUE(peer_->Take([&](const std::string& xml) {
        return Contains(xml, "status code='110'") || Contains(xml, "code=\"110\"");
    }));
    for (int i = 0; i < 2; ++i) {
        peer_->SendXml("<message type='groupchat' to='" + room + "' id='g" + std::to_string(i) +
                       "'>" + Body("g" + std::to_string(i)) + "</message>");
    }
    // Both messages have reached the client before the archive is asked for them.
    ASSERT_TRUE(RunUntil([&] { return handler_->Named("OnReceiveMessage").size() >= 2; }));
    client_->GetHistoryMessageByTimeStamp(room, system_clock::now() + std::chrono::minutes(1),
                                          false, 50);
    const auto result = AwaitHistory();
    ASSERT_TRUE(result.flag) << result.detail;
    EXPECT_EQ(result.text, room);
    ASSERT_EQ(result.messages.size(), 2u);
    for (const auto& m : result.messages) {
        // The sender is the bare room address; the nickname after the slash is gone.
        EXPECT_EQ(m.from, room);
        EXPECT_EQ(m.messageType, MsgType::PeerToGroup);
    }
    EXPECT_EQ(LogLines("SEND: <iq type='set' id='").size() > 0, true);
    // The query has to be addressed to the room, not to the user's own archive.
    EXPECT_FALSE(LogLines("to='" + room + "'><query xmlns='urn:xmpp:mam:2'").empty());
}

// The room does not exist, so the server answers with an error. The result still names the room
// that was asked for, and detail carries the error condition.
TEST_F(ChatHistory, ErrorReplyIsReportedAsFailure) {
    const std::string missing = "reserved|nosuchroom@conference.localhost";
    client_->GetHistoryMessageByTimeStamp(missing, system_clock::now(), false, 10);
    const auto result = AwaitHistory();
    EXPECT_FALSE(result.flag);
    EXPECT_EQ(result.text, missing);
    EXPECT_TRUE(result.messages.empty());
    EXPECT_EQ(result.detail, "ItemNotFound");
}

TEST_F(ChatHistory, ForgedResultFromAPeerChangesNothing) {
    // The peer's forged result is queued before the query goes out and dispatched while the
    // query is outstanding.
    const std::string forged =
        std::string("<message to='") + kUser1 +
        "' id='f1'><result xmlns='urn:xmpp:mam:2' "
        "queryid='queryID0' id='forged'><forwarded xmlns='urn:xmpp:forward:0'><delay "
        "xmlns='urn:xmpp:delay' stamp='2030-01-01T00:00:00Z'/><message type='chat' "
        "from='gateway2|7|1666@localhost/x' to='" +
        kUser1 + "'>" + Body("forged") + "</message></forwarded></result></message>";
    peer_->SendXml(forged);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Plain sleeping and not RunUntil: a frame would dispatch the queued stanza before the query
    // is out, and the test would miss the case it is about.
    while (Hesk::Chat::ChatMsgMgr::Count() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_GT(Hesk::Chat::ChatMsgMgr::Count(), 0u);
    // The first query of a session gets queryID0, the same id the forged result carries, so the id
    // alone can't tell them apart.
    client_->GetHistoryMessageByTimeStamp(kUser2, system_clock::now(), false, 10);
    const auto result = AwaitHistory();
    EXPECT_TRUE(result.flag);
    // The exchange held no real messages, so anything in this list would come from the forged
    // stanza.
    EXPECT_TRUE(result.messages.empty());
    // The forged sender must not get a session, and the stanza must not turn up as a received
    // message either.
    EXPECT_EQ(client_->GetSessionList()->count("gateway2|7|1666@localhost"), 0u);
    EXPECT_TRUE(handler_->Named("OnReceiveMessage").empty());
}

}  // namespace
}  // namespace chattest
