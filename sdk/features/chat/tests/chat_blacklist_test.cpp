// Blacklist over the server's privacy list: the written list as the server stores it, reading it
// back, the check and activation after a connect, blocking on the server, and refused writes.
#include <hesk/chat/chat_implement.h>
#include <hesk/chat/xml_element.h>

#include "chat_fixture.h"

namespace chattest {
namespace {

using Hesk::Chat::ChatImplement;
using Hesk::Chat::XmlElement;
using Hesk::Chat::XmlEscape;
using Hesk::Chat::testing::XmppTestPeer;

// Every test logs the client in with LoginChecked and then looks at three things: the handler's
// records, the socket log for what was sent, and a second connection of the same character for
// what the server has stored. The handler's records can be cleared in the middle of a test, but
// the log lines add up from the start to the end.
class ChatBlacklist : public ChatFixture {
protected:
    // The order matters. Client copies the ignored names into the handler it creates, so they are
    // set before any test can call it; false keeps OnActiveBlackList recorded. The log sink is in
    // place before the login, so the requests of the first check are captured too.
    void SetUp() override {
        IgnoreListNotices(false);
        ChatFixture::SetUp();
        CaptureLog();
    }

    // Logs in with the socket log on and waits for the check after the connect.
    bool LoginChecked() {
        // The third argument turns the socket log on; without it LogLines and Sent would find no
        // SEND lines.
        Client(true, 15, true);
        handler_->ignored.erase("OnActiveBlackList");
        // A failed login ends here, because && skips the second wait. The check may already have
        // been reported while waiting for OnLogin; Named looks through all records, so an early
        // one still counts.
        return LoginFirst() &&
               RunUntil([&] { return !handler_->Named("OnActiveBlackList").empty(); });
    }
    // The count covers everything recorded since the last Clear, not just calls made after this
    // line. A test that has not cleared since LoginChecked already has one OnActiveBlackList.
    bool Await(const std::string& name, std::size_t count = 1) {
        return RunUntil([&] { return handler_->Named(name).size() >= count; });
    }
    // Counts set and get requests with this id over the whole test; Clear does not reset it. The
    // match needs type and id as the first two attributes, in that order. One request gives two
    // lines, and 2 / 2 = 1.
    int Sent(const std::string& id) {
        return static_cast<int>(LogLines("SEND: <iq type='set' id='" + id + "'").size() +
                                LogLines("SEND: <iq type='get' id='" + id + "'").size()) /
               2;  // each raw write is logged by the session and by the library
    }

    // A second resource of the first character, to look at (and set) the stored list directly.
    std::unique_ptr<XmppTestPeer> OwnResource() {
        // Same user and token as the client, but a connection of its own. A failed connect is only
        // an EXPECT, so the caller still gets a peer and its next query fails instead.
        auto peer = std::make_unique<XmppTestPeer>(PeerOptions(kUser1, token1_));
        EXPECT_TRUE(peer->Connect()) << peer->Failure();
        return peer;
    }
    // Sends one request and returns the reply with the same id, parsed, or nothing if no such
    // stanza came. An error reply carries the id as well, so a caller that needs success must
    // check the type attribute.
    static std::optional<XmlElement> Ask(XmppTestPeer& peer, const std::string& id,
                                         const std::string& iq) {
        peer.SendXml(iq);
        // The server may quote attributes either way, so both forms of the id are accepted.
        const auto got = peer.Take([&](const std::string& xml) {
            return Contains(xml, "id='" + id + "'") || Contains(xml, "id=\"" + id + "\"");
        });
        if (!got) return std::nullopt;
        return XmlElement::Parse(*got);
    }
};

TEST_F(ChatBlacklist, WrittenListIsStoredInOrderAndReadsBack) {
    ASSERT_TRUE(LoginChecked());
    // No list yet.
    auto check = handler_->Named("OnActiveBlackList");
    ASSERT_EQ(check.size(), 1u);
    // flag is hasBlackList and flag2 is actived; with nothing stored both are false, and no
    // activation request may go out.
    EXPECT_FALSE(check[0].flag);
    EXPECT_FALSE(check[0].flag2);
    EXPECT_EQ(check[0].text, "无黑名单或服务器错误");
    EXPECT_EQ(Sent("activeblacklist"), 0);
    // Each request goes out with the own bare address as sender.
    EXPECT_EQ(
        LogLines("SEND: <iq type='get' id='getAllblacklist' from='gateway2|7|1001@localhost'>")
            .size(),
        2u);
    // From here index 0 means the first call after the write, not the check at login.
    handler_->Clear();

    client_->SetBlackList("7", {"1001", "1002"});
    ASSERT_TRUE(Await("OnSetBlackListCallBack"));
    const auto set = handler_->Named("OnSetBlackListCallBack")[0];
    EXPECT_TRUE(set.flag);
    EXPECT_EQ(set.text, "设置黑名单成功");
    EXPECT_EQ(set.ids, (std::vector<std::string>{"1001", "1002"}));
    // The first write activates the list.
    ASSERT_TRUE(Await("OnActiveBlackList"));
    const auto active = handler_->Named("OnActiveBlackList")[0];
    EXPECT_TRUE(active.flag && active.flag2);
    EXPECT_EQ(active.text, "激活黑名单成功");
    EXPECT_TRUE(ChatImplement::IsActiveBlackList());

    auto own = OwnResource();
    const auto stored = Ask(*own, "r1",
                            "<iq type='get' id='r1'><query xmlns='jabber:iq:privacy'>"
                            "<list name='mutelist'/></query></iq>");
    ASSERT_TRUE(stored);
    const auto* list = stored->Child("query")->Child("list");
    ASSERT_TRUE(list);
    std::vector<std::string> items;
    // Text nodes between the items are skipped; each item becomes one "type value action order"
    // string, so a single comparison covers both the fields and the sequence.
    for (const auto& item : list->Children()) {
        if (item.IsText()) continue;
        items.push_back(item.Attr("type") + " " + item.Attr("value") + " " + item.Attr("action") +
                        " " + item.Attr("order"));
    }
    // The fixed first item takes order 0, so the characters start at 1: 1001 gets order 1 and 1002
    // gets order 2, in the order they were passed in.
    EXPECT_EQ(items, (std::vector<std::string>{
                         "jid gateway2|invalidgameid|invaliduser@localhost deny 0",
                         "jid gateway2|7|1001@localhost deny 1",
                         "jid gateway2|7|1002@localhost deny 2",
                     }));

    // Three items are stored but two ids come back: the fixed first item must not show up as a
    // character.
    client_->GetBlackList();
    ASSERT_TRUE(Await("OnGetBlackListCallBack"));
    const auto read = handler_->Named("OnGetBlackListCallBack")[0];
    EXPECT_TRUE(read.flag);
    EXPECT_EQ(read.ids, (std::vector<std::string>{"1001", "1002"}));
    EXPECT_EQ(read.text, "");

    // An empty list keeps the first item only and reads as no blacklist; already active, no
    // second activation.
    handler_->Clear();
    // Writing an empty list is a success, while reading it back gives flag false.
    client_->SetBlackList("7", {});
    ASSERT_TRUE(Await("OnSetBlackListCallBack"));
    EXPECT_TRUE(handler_->Named("OnSetBlackListCallBack")[0].flag);
    EXPECT_TRUE(handler_->Named("OnSetBlackListCallBack")[0].ids.empty());
    client_->GetBlackList();
    ASSERT_TRUE(Await("OnGetBlackListCallBack"));
    EXPECT_FALSE(handler_->Named("OnGetBlackListCallBack")[0].flag);
    EXPECT_TRUE(handler_->Named("OnGetBlackListCallBack")[0].ids.empty());
    // The log was not cleared, so the 1 is the activation after the first write; the second write
    // added none.
    EXPECT_EQ(Sent("activeblacklist"), 1);
}

TEST_F(ChatBlacklist, TwoWritesInFlightEachReportTheirOwnList) {
    ASSERT_TRUE(LoginChecked());
    handler_->Clear();
    // No frame runs between the two calls, so the second write is issued before the test has
    // handled any reply to the first. Each callback must still carry the ids of its own write, in
    // the order of the calls.
    client_->SetBlackList("7", {"1002"});
    client_->SetBlackList("7", {"1003", "1004"});
    ASSERT_TRUE(Await("OnSetBlackListCallBack", 2));
    const auto sets = handler_->Named("OnSetBlackListCallBack");
    EXPECT_EQ(sets[0].ids, std::vector<std::string>{"1002"});
    EXPECT_EQ(sets[1].ids, (std::vector<std::string>{"1003", "1004"}));
    client_->GetBlackList();
    ASSERT_TRUE(Await("OnGetBlackListCallBack"));
    // A write replaces the whole stored list, so 1002 from the first write is gone.
    EXPECT_EQ(handler_->Named("OnGetBlackListCallBack")[0].ids,
              (std::vector<std::string>{"1003", "1004"}));
}

// The list is written by a plain peer in an inner scope, so that peer is gone before the client
// logs in. The client then finds a list it did not write and has not activated.
TEST_F(ChatBlacklist, CheckAfterConnectActivatesAListThatIsNotActive) {
    {
        // A list stored but never made active.
        auto own = OwnResource();
        const auto stored = Ask(*own, "w1",
                                "<iq type='set' id='w1'><query xmlns='jabber:iq:privacy'>"
                                "<list name='mutelist'><item type='jid' value='x@localhost' "
                                "action='deny' order='1'/></list></query></iq>");
        ASSERT_TRUE(stored);
        // Ask matches on the id alone, so the type has to show that the server accepted the list.
        ASSERT_EQ(stored->Attr("type"), "result");
    }
    ASSERT_TRUE(LoginChecked());
    const auto check = handler_->Named("OnActiveBlackList");
    ASSERT_EQ(check.size(), 1u);
    EXPECT_TRUE(check[0].flag && check[0].flag2);
    EXPECT_EQ(check[0].text, "激活黑名单成功");
    EXPECT_EQ(Sent("activeblacklist"), 1);

    // The active list belongs to the session: checked again in it, the list is found active
    // and no second activation is sent.
    handler_->Clear();
    // Runs the same check again without a new login; the Clear before it makes index 0 the new
    // answer.
    ChatImplement::GetBlackListAsync();
    ASSERT_TRUE(Await("OnActiveBlackList"));
    EXPECT_TRUE(handler_->Named("OnActiveBlackList")[0].flag);
    EXPECT_EQ(handler_->Named("OnActiveBlackList")[0].text, "激活黑名单成功");
    EXPECT_EQ(Sent("activeblacklist"), 1);
}

TEST_F(ChatBlacklist, BlockedCharacterMessagesDoNotArrive) {
    ASSERT_TRUE(LoginChecked());
    client_->SetBlackList("7", {"1002"});
    // Two are needed because nothing was cleared after the login: the first is the check that
    // found no list, the second the activation after this write. Sending before the activation
    // could let the blocked message through.
    ASSERT_TRUE(Await("OnActiveBlackList", 2));
    XmppTestPeer blocked(PeerOptions(kUser2, token2_));
    ASSERT_TRUE(blocked.Connect()) << blocked.Failure();
    const std::string third = "gateway2|7|1003@localhost";
    XmppTestPeer other(PeerOptions(third, backend_.CharacterToken("7", "1003")));
    ASSERT_TRUE(other.Connect()) << other.Failure();
    // The JSON payload is full of double quotes, so it is escaped before it goes into the XML
    // body.
    const auto body = [](const char* text) {
        return "<body>" +
               XmlEscape(std::string(R"({"payloadTypeInEnum":0,"textPayloadValue":{"content":")") +
                         text + "\"}}") +
               "</body>";
    };
    blocked.SendXml(std::string("<message type='chat' to='") + kUser1 + "' id='b1'>" +
                    body("blocked") + "</message>");
    other.SendXml(std::string("<message type='chat' to='") + kUser1 + "' id='o1'>" + body("other") +
                  "</message>");
    ASSERT_TRUE(Await("OnReceiveMessage"));
    // That a message does not arrive can't be waited for. The two senders use separate
    // connections, so the blocked message could come after the other one; these extra frames give
    // it time to show up.
    Settle(500ms);
    const auto got = handler_->Named("OnReceiveMessage");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message.from, third);
}

TEST_F(ChatBlacklist, RefusedWriteReportsFailure) {
    ASSERT_TRUE(LoginChecked());
    // Removes the record of the check at login, which would otherwise break the last expectation
    // of this test.
    handler_->Clear();
    // An action the server does not know.
    auto item = ChatImplement::CreatItem("7", "1002");
    item.action = "mute";
    // SetBlackList takes only character ids, so the altered item has to go in one level lower, as
    // a ready-made list.
    ChatImplement::SetBlackListAsync({"mutelist", {item}});
    ASSERT_TRUE(Await("OnSetBlackListCallBack"));
    const auto set = handler_->Named("OnSetBlackListCallBack")[0];
    EXPECT_FALSE(set.flag);
    EXPECT_EQ(set.text, "设置黑名单失败");
    EXPECT_TRUE(set.ids.empty());
    // Gives a wrong activation after the refused write time to be reported before the list of
    // calls is checked.
    Settle(300ms);
    EXPECT_TRUE(handler_->Named("OnActiveBlackList").empty());
}

}  // namespace
}  // namespace chattest
