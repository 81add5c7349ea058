// Group-chat rooms against the chat server with a bare client as owner or fellow occupant: entry
// (passwords, refusal), automatic re-entry after a kick only, leaving with a session, member
// lists, titles, roles and the calls made before a login.
#include <hesk/chat/chat_implement.h>
#include <hesk/chat/muc_extensions.h>
#include <hesk/chat/xml_element.h>

#include "chat_fixture.h"

namespace chattest {
namespace {

using Hesk::Chat::ChatImplement;
using Hesk::Chat::MsgType;
using Hesk::Chat::MucExtensions;
using Hesk::Chat::MucRole;
using Hesk::Chat::XmlElement;
using Hesk::Chat::testing::XmppTestPeer;

// The owner in these tests is whoever enters this room first, because the first occupant creates
// it. That is why some tests let a peer join before the client and others after it.
constexpr const char* kRoom = "hall@conference.localhost";
// The client picks this nickname itself: GetSelfNickNameInMucRoom returns it after the login as
// kUser1. Stanzas that address the client by nickname, such as the kick, depend on that match.
constexpr const char* kNick1 = "gateway2|7|1001";
constexpr const char* kNick2 = "gateway2|7|1002";

// Fixture with one client under test and a number of bare XMPP connections beside it. The client
// is driven through its own API and observed through handler_ and the captured log, while the
// peers send hand-written stanzas and read raw replies.
class ChatRooms : public ChatFixture {
protected:
    // Capturing starts before a test creates its client, so checks that something was not logged
    // cover the client's whole life.
    void SetUp() override {
        ChatFixture::SetUp();
        CaptureLog();
    }
    // Closes the peers while the base fixture is still up. Left to the destructor, they would
    // outlive ChatFixture::TearDown, because members are destroyed only after it has run.
    void TearDown() override {
        peers_.clear();
        ChatFixture::TearDown();
    }

    // Creates the client and logs it in as one step. A test that has to act between the two, such
    // as RoomCallsBeforeALoginSendNothing, calls them separately.
    bool Login() {
        Client(true, 15, true);
        return LoginFirst();
    }
    // Adds a connected peer and returns a reference that stays valid when more peers are added,
    // since the vector moves only the pointers. A failed connection is recorded as a test failure
    // but the peer is still returned, so the calling test runs on.
    XmppTestPeer& Peer(const std::string& user, const std::string& token) {
        peers_.push_back(std::make_unique<XmppTestPeer>(PeerOptions(user, token)));
        EXPECT_TRUE(peers_.back()->Connect()) << peers_.back()->Failure();
        return *peers_.back();
    }
    // Joins `room` as `nick` and waits for the own occupant's presence.
    static bool Join(XmppTestPeer& peer, const std::string& room, const std::string& nick,
                     const std::string& inner = "") {
        // The values go into the stanza unescaped: room and nick must not contain quotes or
        // markup, and inner has to be well-formed XML.
        peer.SendXml("<presence to='" + room + "/" + nick +
                     "'><x xmlns='http://jabber.org/protocol/muc'>" + inner + "</x></presence>");
        return peer
            .Take([&](const std::string& xml) {
                // Status 110 marks the presence that reflects the receiver's own entry. Presences
                // of occupants who were there before are skipped, so true means the room has
                // really admitted this peer.
                return xml.rfind("<presence", 0) == 0 && Contains(xml, "110");
            })
            .has_value();
    }
    // Sends a request and waits for the reply with the same id, passing over unrelated traffic.
    // The id argument must repeat the one written inside iq, or no reply will match. An error
    // reply is returned like any other, so callers have to check the type attribute; nullopt means
    // that no usable reply came.
    static std::optional<XmlElement> Ask(XmppTestPeer& peer, const std::string& id,
                                         const std::string& iq) {
        peer.SendXml(iq);
        const auto got = peer.Take([&](const std::string& xml) {
            // Both quote styles are accepted, so the match does not depend on how the server
            // serializes attributes.
            return xml.rfind("<iq", 0) == 0 &&
                   (Contains(xml, "id='" + id + "'") || Contains(xml, "id=\"" + id + "\""));
        });
        if (!got) return std::nullopt;
        return XmlElement::Parse(*got);
    }
    // Sets the standing of an account in a room, for which the sender needs sufficient rights
    // there. The jid is part of the request id, so replies for different accounts cannot be
    // confused. An error reply and a missing one both give false.
    static bool SetAffiliation(XmppTestPeer& owner, const std::string& room, const std::string& jid,
                               const std::string& affiliation) {
        const auto r = Ask(owner, "aff-" + jid,
                           "<iq type='set' id='aff-" + jid + "' to='" + room +
                               "'><query xmlns='http://jabber.org/protocol/muc#admin'><item "
                               "affiliation='" +
                               affiliation + "' jid='" + jid + "'/></query></iq>");
        return r && r->Attr("type") == "result";
    }
    // Waits until the handler has recorded at least count calls of the given name, not just
    // entries. The count runs from the last handler_->Clear(), so a test that does not clear has
    // to ask for 2 to wait for its second entry.
    bool Entered(const std::string& name = "OnEnterMucRoom", std::size_t count = 1) {
        return RunUntil([&] { return handler_->Named(name).size() >= count; });
    }

    // Held by pointer so that the references handed out by Peer survive growth of the vector.
    std::vector<std::unique_ptr<XmppTestPeer>> peers_;
};

// Checks the stanza builders on their own first, then the same format as a logged-in client really
// sends it.
TEST_F(ChatRooms, EntryStanzaCarriesThePasswordAsGiven) {
    // An empty password and no password are different: the first still produces an empty password
    // element, the second none at all. Markup is escaped, so pw<1> becomes pw&lt;1&gt;. The
    // maxchars='0' asks the room to send no history.
    const struct {
        const char* name;
        std::optional<std::string> password;
        std::string x;
    } cases[] = {
        {"password", std::string("pw<1>"),
         "<password>pw&lt;1&gt;</password><history maxchars='0'/>"},
        {"empty password", std::string(), "<password></password><history maxchars='0'/>"},
        {"no password", std::nullopt, "<history maxchars='0'/>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MucExtensions::CreateEnterRoomStanza("s1", kRoom, kNick1, c.password, true,
                                                       std::nullopt),
                  std::string("<presence to='") + kRoom + "/" + kNick1 +
                      "' id='s1'><x xmlns='http://jabber.org/protocol/muc'>" + c.x +
                      "</x></presence>")
            << c.name;
    }
    EXPECT_EQ(MucExtensions::CreateLeaveRoomStanza(kRoom, kNick1),
              std::string("<presence type='unavailable' to='") + kRoom + "/" + kNick1 + "'/>");

    ASSERT_TRUE(Login());
    EXPECT_EQ(ChatImplement::GetChatAccount(), kUser1);
    EXPECT_EQ(ChatImplement::GetSelfNickNameInMucRoom(), kNick1);
    client_->EnterMucRoom(kRoom, "first");
    ASSERT_TRUE(Entered());
    const auto entered = handler_->Named("OnEnterMucRoom")[0];
    EXPECT_TRUE(entered.flag);
    EXPECT_EQ(entered.text, kRoom);
    EXPECT_EQ(entered.detail, "");
    // As written (the socket log masks the password).
    EXPECT_FALSE(
        LogLines(std::string("SEND: <presence to='") + kRoom + "/" + kNick1 + "' id='").empty());
    EXPECT_FALSE(LogLines("<password>******</password><history maxchars='0'/>").empty());
    // The captured log is searched as a whole, so the clear password must not turn up in any line,
    // not just in the entry stanza.
    EXPECT_TRUE(LogLines("first").empty());
    // A second manual entry keeps the first password.
    client_->EnterMucRoom(kRoom, "second");
    ASSERT_TRUE(Entered("OnEnterMucRoom", 2));
    EXPECT_EQ(ChatImplement::RoomPasswords().at(kRoom), "first");
}

// The peer enters first and so owns the room, which gives it the right to set a password before
// the client tries to get in.
TEST_F(ChatRooms, PasswordProtectedRoomRefusesAWrongPassword) {
    auto& owner = Peer(kUser2, token2_);
    ASSERT_TRUE(Join(owner, kRoom, kNick2));
    // Submits the room's configuration form. The password needs both fields: the switch that turns
    // protection on and the secret itself.
    const auto configured =
        Ask(owner, "cfg",
            std::string("<iq type='set' id='cfg' to='") + kRoom +
                "'><query xmlns='http://jabber.org/protocol/muc#owner'><x xmlns='jabber:x:data' "
                "type='submit'><field var='FORM_TYPE'><value>http://jabber.org/protocol/"
                "muc#roomconfig</value></field><field "
                "var='muc#roomconfig_passwordprotectedroom'><value>1</value></field><field "
                "var='muc#roomconfig_roomsecret'><value>s3cret</value></field></x></query></iq>");
    ASSERT_TRUE(configured);
    ASSERT_EQ(configured->Attr("type"), "result");

    ASSERT_TRUE(Login());
    client_->EnterMucRoom(kRoom, "wrong");
    ASSERT_TRUE(Entered());
    auto refused = handler_->Named("OnEnterMucRoom")[0];
    EXPECT_FALSE(refused.flag);
    EXPECT_EQ(refused.text, kRoom);
    // The refused password must not stick: if "wrong" were sent again here, this entry would fail
    // as well.
    client_->EnterMucRoom(kRoom, "s3cret");
    ASSERT_TRUE(Entered("OnEnterMucRoom", 2));
    EXPECT_TRUE(handler_->Named("OnEnterMucRoom")[1].flag);
}

// Both events reach the client as an unavailable presence from the room. The harmless one comes
// first, so that any re-entry recorded up to then could only have been caused by it.
TEST_F(ChatRooms, KickLeadsToReEntryButAnotherOccupantLeavingDoesNot) {
    auto& owner = Peer(kUser2, token2_);
    ASSERT_TRUE(Join(owner, kRoom, kNick2));
    ASSERT_TRUE(Login());
    client_->EnterMucRoom(kRoom, "");
    ASSERT_TRUE(Entered());
    // The room's subject message opened its session.
    ASSERT_TRUE(RunUntil([&] { return client_->GetSessionList()->count(kRoom) == 1; }));

    // Another occupant comes and goes.
    auto& other = Peer("gateway2|7|1003@localhost", backend_.CharacterToken("7", "1003"));
    ASSERT_TRUE(Join(other, kRoom, "gateway2|7|1003"));
    other.SendXml(std::string("<presence type='unavailable' to='") + kRoom + "/gateway2|7|1003'/>");
    // Waits until the client's own log shows the other occupant's departure. Without this, the
    // check for no re-entry could pass simply because the presence had not arrived yet.
    ASSERT_TRUE(RunUntil([&] {
        for (const auto& line : LogLines("RECV: <presence")) {
            if (Contains(line, "unavailable") && Contains(line, "/gateway2|7|1003")) return true;
        }
        return false;
    }));
    // An absence cannot be waited for, so a mistaken re-entry is given half a second to show up.
    Settle(500ms);
    EXPECT_TRUE(handler_->Named("OnReEnterMucRoom").empty());

    // Kicked by the owner: entered again, reported as a re-entry only.
    const auto kicked = Ask(owner, "kick",
                            std::string("<iq type='set' id='kick' to='") + kRoom +
                                "'><query xmlns='http://jabber.org/protocol/muc#admin'><item "
                                "nick='" +
                                kNick1 + "' role='none'/></query></iq>");
    // Setting the role to none by nickname removes the occupant but leaves its affiliation alone.
    // It is a kick and not a ban, so the room lets the client back in.
    ASSERT_TRUE(kicked);
    ASSERT_EQ(kicked->Attr("type"), "result");
    ASSERT_TRUE(Entered("OnReEnterMucRoom"));
    const auto again = handler_->Named("OnReEnterMucRoom")[0];
    EXPECT_TRUE(again.flag);
    EXPECT_EQ(again.text, kRoom);
    Settle(300ms);
    // The one call is the manual entry at the start; the handler was not cleared since. A re-entry
    // also reported as an ordinary entry would make it two.
    EXPECT_EQ(handler_->Named("OnEnterMucRoom").size(), 1u);
    EXPECT_EQ(handler_->Named("OnReEnterMucRoom").size(), 1u);
}

// Compares two ways out of a room: ChatClient::LeaveRoom also removes the session, while
// LeaveMucRoom on the client leaves it in the list.
TEST_F(ChatRooms, LeaveRoomDropsTheSessionFirst) {
    ASSERT_TRUE(Login());
    client_->EnterMucRoom(kRoom, "");
    ASSERT_TRUE(Entered());
    // The session can appear later than the entry report. Leaving before it exists would give
    // LeaveRoom nothing to drop, and the expected list update would be missing.
    ASSERT_TRUE(RunUntil([&] { return client_->GetSessionList()->count(kRoom) == 1; }));
    // From here on the recorded names come from leaving alone, and the counts start again from
    // zero.
    handler_->Clear();
    Hesk::Chat::ChatClient::LeaveRoom(kRoom);
    ASSERT_TRUE(Entered("OnLeaveMucRoom"));
    // Only the two calls whose order matters are kept, so other notifications in between do not
    // disturb the comparison.
    std::vector<std::string> names;
    for (const auto& n : handler_->Names()) {
        if (n == "OnSessionListUpdate" || n == "OnLeaveMucRoom") names.push_back(n);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"OnSessionListUpdate", "OnLeaveMucRoom"}));
    const auto left = handler_->Named("OnLeaveMucRoom")[0];
    EXPECT_TRUE(left.flag);
    EXPECT_EQ(left.text, kRoom);
    EXPECT_EQ(left.detail, "");
    EXPECT_EQ(client_->GetSessionList()->count(kRoom), 0u);
    // Our own leave is not a reason to enter again, even while the room keeps its session.
    client_->EnterMucRoom(kRoom, "");
    // One entry is enough here because the handler was cleared before the first leave. The leave
    // further down is the second since then and so needs a count of 2.
    ASSERT_TRUE(Entered());
    ASSERT_TRUE(RunUntil([&] { return client_->GetSessionList()->count(kRoom) == 1; }));
    client_->LeaveMucRoom(kRoom);
    ASSERT_TRUE(Entered("OnLeaveMucRoom", 2));
    Settle(300ms);
    EXPECT_TRUE(handler_->Named("OnReEnterMucRoom").empty());
    // The session outlives this leave, in contrast to the zero checked after LeaveRoom.
    EXPECT_EQ(client_->GetSessionList()->count(kRoom), 1u);
}

// Asks for the member list twice: in a room the client owns, where it gets the list, and in a room
// where it is a plain member and is refused.
TEST_F(ChatRooms, MemberListAsOwnerAndAsMember) {
    ASSERT_TRUE(Login());
    client_->EnterMucRoom(kRoom, "");
    ASSERT_TRUE(Entered());
    // The client created the room, so it owns it; two members are added by its owner rights,
    // through a bare resource of the same account.
    auto& own = Peer(kUser1, token1_);
    // The second connection never enters the room. Affiliations belong to the account and not to
    // an occupant, so it can use the owner rights the client gained by creating the room.
    ASSERT_TRUE(SetAffiliation(own, kRoom, kUser2, "member"));
    ASSERT_TRUE(SetAffiliation(own, kRoom, "gateway2|7|1003@localhost", "member"));
    client_->GetMucRoomMember(kRoom);
    ASSERT_TRUE(Entered("OnGetMucRoomMember"));
    const auto list = handler_->Named("OnGetMucRoomMember")[0];
    EXPECT_TRUE(list.flag);
    EXPECT_EQ(list.text, kRoom);
    // In the order of the reply.
    const auto replies = LogLines("RECV: <iq");
    // The expected order is read from the raw reply in the log, so the test does not assume how
    // the server sorts its members.
    std::vector<std::string> order;
    for (const auto& line : replies) {
        if (!Contains(line, "muc#admin")) continue;
        // The log line has a prefix before the stanza, so parsing starts at the first "<iq".
        const auto iq = XmlElement::Parse(line.substr(line.find("<iq")));
        ASSERT_TRUE(iq);
        for (const auto& item : iq->Children().front().Children()) {
            if (!item.IsText()) order.push_back(item.Attr("jid"));
        }
    }
    // Both sizes are asserted before the loop indexes the two lists. The owner is not among the
    // entries.
    ASSERT_EQ(list.members.size(), 2u);
    ASSERT_EQ(order.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(list.members[i].jid, order[i]);
        EXPECT_EQ(list.members[i].affiliation, "member");
        // The two accounts were only granted membership and never entered, so there is no nickname
        // or role to report.
        EXPECT_EQ(list.members[i].nickname, "");
        EXPECT_EQ(list.members[i].role, "");
    }

    // In a room of someone else, as a plain member: refused.
    const std::string other = "club@conference.localhost";
    auto& owner = Peer(kUser2, token2_);
    // The peer has to enter before the client does, otherwise the client would create this room
    // and own it too.
    ASSERT_TRUE(Join(owner, other, kNick2));
    ASSERT_TRUE(SetAffiliation(owner, other, kUser1, "member"));
    client_->EnterMucRoom(other, "");
    ASSERT_TRUE(Entered("OnEnterMucRoom", 2));
    client_->GetMucRoomMember(other);
    ASSERT_TRUE(Entered("OnGetMucRoomMember", 2));
    const auto refused = handler_->Named("OnGetMucRoomMember")[1];
    EXPECT_FALSE(refused.flag);
    EXPECT_EQ(refused.text, other);
    EXPECT_EQ(refused.detail, "Forbidden");
    EXPECT_TRUE(refused.members.empty());
}

// Covers role changes in both directions: first the client silences the peer in its own room, then
// the peer silences the client in another.
TEST_F(ChatRooms, TitlesAndRoles) {
    ASSERT_TRUE(Login());
    client_->EnterMucRoom(kRoom, "");
    ASSERT_TRUE(Entered());
    auto& member = Peer(kUser2, token2_);
    ASSERT_TRUE(Join(member, kRoom, kNick2));

    ChatImplement::ChangeMucRoomTitle(kRoom, "first");
    ChatImplement::ChangeMucRoomTitle(kRoom, "second");
    // Two changes are sent back to back, and the later one has to win. The title may not have
    // arrived yet, so count is checked before at, which would throw on a missing room.
    ASSERT_TRUE(RunUntil([&] {
        const auto titles = ChatImplement::RoomTitles();
        return titles.count(kRoom) && titles.at(kRoom) == "second";
    }));

    // Made a visitor by the client (the owner), the member's message is refused with 405.
    ChatImplement::ChangeRoleOfMucRoomMember(kRoom, kNick2, MucRole::Visitor);
    // The member speaks only after it has seen its new role. Sent earlier, the message could still
    // reach the room while the member was allowed to talk.
    ASSERT_TRUE(member.Take([&](const std::string& xml) {
        return xml.rfind("<presence", 0) == 0 && Contains(xml, "visitor");
    }));
    member.SendXml(std::string("<message type='groupchat' to='") + kRoom +
                   "' id='v1'><body>{}</body></message>");
    const auto refused = member.Take([&](const std::string& xml) {
        return xml.rfind("<message", 0) == 0 && Contains(xml, "error") && Contains(xml, "405");
    });
    EXPECT_TRUE(refused);
    // The host got no result for either change.
    EXPECT_TRUE(handler_->Named("OnSendMessageFailed").empty());

    // The other way round: in the peer's room the client is made a visitor, and its message
    // comes back as muted.
    const std::string other = "club@conference.localhost";
    ASSERT_TRUE(Join(member, other, kNick2));
    client_->EnterMucRoom(other, "");
    ASSERT_TRUE(Entered("OnEnterMucRoom", 2));
    const auto muted =
        Ask(member, "mute",
            "<iq type='set' id='mute' to='" + other +
                "'><query xmlns='http://jabber.org/protocol/muc#admin'><item nick='" + kNick1 +
                "' role='visitor'/></query></iq>");
    ASSERT_TRUE(muted);
    ASSERT_EQ(muted->Attr("type"), "result");
    // The room has already confirmed the role change, so this message is certain to meet the mute.
    client_->SendMessage(other, MsgType::PeerToGroup,
                         client_->CreateTextPayloadValue("hush", std::nullopt), std::nullopt);
    ASSERT_TRUE(RunUntil([&] { return !handler_->Named("OnSendMessageFailed").empty(); }));
    // Read straight after the wait for OnSendMessageFailed, so the mute notice must have been
    // delivered by the time that wait ends.
    const auto mute = handler_->Named("OnSendMessageFailedWithMute");
    ASSERT_EQ(mute.size(), 1u);
    EXPECT_EQ(mute[0].error.code, 405);
    // The refusal comes back from the room, so the room is the sender of the reported message.
    EXPECT_EQ(mute[0].message.from, other);
}

// The static room calls are made while a client exists but is not logged in. They must report this
// in the log and send nothing, and must work once the login is done.
TEST_F(ChatRooms, RoomCallsBeforeALoginSendNothing) {
    Client(true, 15, true);
    Hesk::Chat::ChatClient::EnterRoom(kRoom, "pw");
    Hesk::Chat::ChatClient::LeaveRoom(kRoom);
    // One log line for each of the two calls, so neither is dropped silently.
    EXPECT_EQ(LogLines("聊天客没有登录").size(), 2u);
    EXPECT_TRUE(LogLines("SEND: <presence").empty());

    // Logged in: the same call enters.
    ASSERT_TRUE(LoginFirst());
    Hesk::Chat::ChatClient::EnterRoom(kRoom, "pw");
    ASSERT_TRUE(Entered());
    EXPECT_TRUE(handler_->Named("OnEnterMucRoom")[0].flag);
}

}  // namespace
}  // namespace chattest
