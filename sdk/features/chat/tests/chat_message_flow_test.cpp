// Message flow: a sent text as the peer reads it, received bodies of every kind, mail and
// notification announcements, error replies with and without the mute code, and commands.
#include <hesk/chat/chat_settings.h>
#include <hesk/chat/xml_element.h>
#include <nlohmann/json.hpp>

#include "chat_fixture.h"

namespace chattest {
namespace {

using Hesk::V3SDKManager;
using Hesk::Chat::MsgType;
using Hesk::Chat::PayloadType;
using Hesk::Chat::XmlEscape;
using Hesk::Chat::testing::XmppTestPeer;

// Keeps a logged-in client as user 1 and a bare XMPP peer as user 2. Host callbacks are recorded
// in handler_ and SDK events in events_, so a test can tell by which of the two ways a stanza came
// out.
class ChatMessageFlow : public ChatFixture {
protected:
    // A failed ASSERT in here makes googletest skip the test body but still run TearDown, which
    // therefore has to cope with a peer that was never created.
    void SetUp() override {
        IgnoreListNotices();
        ChatFixture::SetUp();
        Client();
        ASSERT_TRUE(LoginFirst());
        // Removes the login callback, so that the tests count only what their own stanzas cause.
        handler_->Clear();
        peer_ = std::make_unique<XmppTestPeer>(PeerOptions(kUser2, token2_));
        ASSERT_TRUE(peer_->Connect()) << peer_->Failure();
        auto& m = V3SDKManager::Manager();
        m.RegisterEvent(
            "Hesk.ChatUI.Notification",
            [this](const V3SDKManager::EventArgs& a) {
                // The argument is the body text as it was received, not a decoded payload; the
                // announcement test compares it with the sent JSON character by character.
                events_.push_back("Notification:" + std::any_cast<std::string>(a.at(0)));
            },
            this);
        using E = V3SDKManager::V3EventType;
        // Only the first element names std::pair. The element type of the list is deduced from it,
        // and the bare braces after it are converted to that type.
        for (auto [type, name] : {std::pair{E::RefreshMail, "RefreshMail"},
                                  {E::GroupMemberLeave, "GroupMemberLeave"},
                                  {E::GroupMemberAdd, "GroupMemberAdd"}}) {
            // The callback gets its own copy of the name, because the loop variables are gone by
            // the time an event fires.
            m.RegisterEvent(
                type,
                [this, name = std::string(name)](const V3SDKManager::EventArgs& a) {
                    // The std::any must hold a Payload itself, not a pointer to one. The mail
                    // value is read without a null check, so these three events have to carry a
                    // mail payload.
                    const auto& p = std::any_cast<const Hesk::Chat::Payload&>(a.at(0));
                    events_.push_back(name + ":" +
                                      p.mailAnnouncePayloadValue->message_type.value_or(""));
                },
                this);
        }
        m.RegisterEvent(
            E::NewMailToGroup,
            [this](const V3SDKManager::EventArgs& a) {
                // The vector holds the group id and then the group type, so a mail with id 12 and
                // type 3 is recorded as "NewMailToGroup:12,3". With fewer than two elements at()
                // throws.
                const auto& v = std::any_cast<const std::vector<std::int64_t>&>(a.at(0));
                events_.push_back("NewMailToGroup:" + std::to_string(v.at(0)) + "," +
                                  std::to_string(v.at(1)));
            },
            this);
    }
    // The peer is released here and not left to the destructor, since members are destroyed only
    // after ChatFixture::TearDown has run. Resetting an empty pointer does nothing.
    void TearDown() override {
        peer_.reset();
        ChatFixture::TearDown();
    }

    // Sends a message stanza to user 1 and waits until it was dispatched (a marker text message
    // sent right after it arrives too).
    void Deliver(const std::string& type, const std::string& inner,
                 const std::string& to = kUser1) {
        // Static, so the number keeps rising across tests in the same process and a late marker of
        // an earlier call cannot end the wait of a later one. The first call sends id m1 followed
        // by marker-1.
        static int n = 0;
        const std::string marker = "marker-" + std::to_string(++n);
        peer_->SendXml("<message type='" + type + "' to='" + to + "' id='m" + std::to_string(n) +
                       "'>" + inner + "</message>");
        // The marker is a plain chat text to the bare address whatever type and address the tested
        // stanza has, so it is delivered even when that stanza is dropped. This is how a test can
        // show that nothing was called without waiting for a time-out.
        peer_->SendXml(std::string("<message type='chat' to='") + kUser1 + "' id='" + marker +
                       "'><body>" +
                       XmlEscape(R"({"payloadTypeInEnum":0,"textPayloadValue":{"content":"x"}})") +
                       "</body></message>");
        // On a time-out the ASSERT leaves only this helper: the caller goes on, and kept_ still
        // has the result of the previous call.
        ASSERT_TRUE(RunUntil([&] {
            for (const auto& c : handler_->Named("OnReceiveMessage")) {
                if (c.message.id == marker) return true;
            }
            return false;
        }));
        // Drop the marker.
        auto calls = handler_->Calls();
        // The list was copied first, so it survives the clearing. After Deliver the handler is
        // empty, and tests have to look at kept_ instead.
        handler_->Clear();
        // Relies on the marker being the last call recorded. For a mute error four calls come in,
        // and the three before the marker stay.
        calls.pop_back();
        kept_ = calls;
    }
    // The client's full address, as the peer sees it on a message from the client.
    std::string ClientFullJid() {
        // The resource part of the address is read off a real message instead of being assumed.
        // The returned id picks this message out of whatever else the peer receives.
        const auto id = client_->SendMessage(kUser2, MsgType::PeerToPeer,
                                             client_->CreateTextPayloadValue("ping", std::nullopt),
                                             std::nullopt);
        const auto got = peer_->Take([&](const std::string& xml) { return Contains(xml, id); });
        // An empty result means that the ping never arrived; the caller has to check for it before
        // using the address.
        if (!got) return "";
        return Hesk::Chat::XmlElement::Parse(*got)->Attr("from");
    }
    static std::string Body(const std::string& json) {
        return "<body>" + XmlEscape(json) + "</body>";
    }

    std::unique_ptr<XmppTestPeer> peer_;
    std::vector<std::string> events_;
    // The callbacks of the latest Deliver without the marker; each call overwrites it.
    std::vector<Call> kept_;
};

// Checks the JSON form on the wire first and then the completion callback, both tied to the id
// that SendMessage returned.
TEST_F(ChatMessageFlow, SentTextReachesThePeerWithEveryMember) {
    const auto id =
        client_->SendMessage(kUser2, MsgType::PeerToPeer,
                             client_->CreateTextPayloadValue(
                                 "hello", std::map<std::string, std::string>{{"fr", "salut"}}),
                             "meta-1");
    EXPECT_EQ(id.size(), 22u);
    const auto got = peer_->Take([&](const std::string& xml) { return Contains(xml, id); });
    ASSERT_TRUE(got.has_value());
    const auto stanza = Hesk::Chat::XmlElement::Parse(*got);
    ASSERT_TRUE(stanza.has_value());
    EXPECT_EQ(stanza->Attr("type"), "chat");
    const auto body = nlohmann::json::parse(stanza->ChildText("body"));
    // Members that do not apply must still be present, with null as their value. That is why
    // presence is checked here for all of them and is_null separately for the image.
    for (const char* member :
         {"payloadTypeInString", "payloadTypeInEnum", "meta", "textPayloadValue",
          "imagePayloadValue", "audioPayloadValue", "videoPayloadValue", "userDefinedPayloadValue",
          "mailAnnouncePayloadValue", "source"}) {
        EXPECT_TRUE(body.contains(member)) << member;
    }
    EXPECT_EQ(body["payloadTypeInString"], "text");
    EXPECT_EQ(body["payloadTypeInEnum"], 0);
    EXPECT_EQ(body["meta"], "meta-1");
    EXPECT_EQ(body["source"], "player");
    EXPECT_TRUE(body["imagePayloadValue"].is_null());
    EXPECT_EQ(body["textPayloadValue"]["content"], "hello");
    EXPECT_EQ(body["textPayloadValue"]["contentTranslated"]["fr"], "salut");
    EXPECT_EQ(body["textPayloadValue"]["payloadTypeInEnum"], 0);

    ASSERT_TRUE(RunUntil([&] { return !handler_->Named("OnSendMessageComplete").empty(); }));
    const auto sent = handler_->Named("OnSendMessageComplete")[0].message;
    EXPECT_EQ(sent.id, id);
    EXPECT_EQ(sent.from, kUser1);
    EXPECT_EQ(sent.to, kUser2);
    EXPECT_EQ(sent.messageType, MsgType::PeerToPeer);

    // Without a payload value nothing is sent and nothing is called.
    handler_->Clear();
    // The id comes back in full length although nothing goes out, so a returned id alone is no
    // proof of sending.
    EXPECT_EQ(client_->SendMessage(kUser2, MsgType::PeerToPeer, nullptr, std::nullopt).size(), 22u);
    Settle();
    EXPECT_TRUE(handler_->Calls().empty());
}

TEST_F(ChatMessageFlow, ReceivedBodiesAreDecodedOrDropped) {
    struct Case {
        const char* name;
        std::string body;
        bool delivered;
        // Left null for dropped bodies. The loop continues before it would call one, and calling
        // an empty std::function throws std::bad_function_call.
        std::function<void(const Hesk::Chat::ChatMessage&)> check;
    };
    // Unknown members such as "extra" are tolerated and missing ones fall back to defaults.
    // Dropped are text that is no JSON, JSON that is no object, members of the wrong type, and
    // announcements, because the peer is not the system sender in this test.
    const Case cases[] = {
        {"text",
         R"({"payloadTypeInString":"text","payloadTypeInEnum":0,"textPayloadValue":{"content":"a","contentTranslated":{"de":"b"}},"source":"gm"})",
         true,
         [](const auto& m) {
             EXPECT_EQ(m.payload->textPayloadValue->content, "a");
             EXPECT_EQ(m.payload->textPayloadValue->contentTranslated->at("de"), "b");
             EXPECT_EQ(m.payload->source, "gm");
         }},
        {"image", R"({"payloadTypeInEnum":1,"imagePayloadValue":{"mediaUrl":"u","title":"t"}})",
         true,
         [](const auto& m) {
             EXPECT_EQ(m.payload->payloadTypeInEnum, PayloadType::ImageType);
             EXPECT_EQ(m.payload->imagePayloadValue->title, "t");
         }},
        {"audio",
         R"({"payloadTypeInEnum":2,"audioPayloadValue":{"mediaUrl":"a.ogg","content":"c"}})", true,
         [](const auto& m) { EXPECT_EQ(m.payload->audioPayloadValue->mediaUrl, "a.ogg"); }},
        {"video", R"({"payloadTypeInEnum":3,"videoPayloadValue":{"mediaUrl":"v.mp4"}})", true,
         [](const auto& m) { EXPECT_EQ(m.payload->videoPayloadValue->mediaUrl, "v.mp4"); }},
        {"user defined",
         R"({"payloadTypeInEnum":4,"userDefinedPayloadValue":{"data":"{}"},"extra":1})", true,
         [](const auto& m) { EXPECT_EQ(m.payload->userDefinedPayloadValue->data, "{}"); }},
        {"missing members keep defaults", R"({})", true,
         [](const auto& m) {
             EXPECT_EQ(m.payload->source, "player");
             EXPECT_FALSE(m.payload->meta.has_value());
             EXPECT_EQ(m.payload->textPayloadValue, nullptr);
         }},
        {"plain text", "hello", false, nullptr},
        {"array", "[1,2]", false, nullptr},
        {"null", "null", false, nullptr},
        {"wrong member type", R"({"payloadTypeInEnum":"text"})", false, nullptr},
        {"notification from a player", R"({"payloadTypeInEnum":6})", false, nullptr},
        {"mail from a player",
         R"({"payloadTypeInEnum":5,"mailAnnouncePayloadValue":{"message_type":"NewMailToUser"}})",
         false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Deliver("chat", Body(c.body));
        if (!c.delivered) {
            EXPECT_TRUE(kept_.empty());
            continue;
        }
        // Must be an ASSERT, as the lines after it index the list. The reference m taken below
        // stays valid only until the next Deliver replaces kept_.
        ASSERT_EQ(kept_.size(), 1u);
        ASSERT_EQ(kept_[0].name, "OnReceiveMessage");
        const auto& m = kept_[0].message;
        EXPECT_EQ(m.from, kUser2);
        EXPECT_EQ(m.to, kUser1);
        EXPECT_EQ(m.messageType, MsgType::PeerToPeer);
        EXPECT_GT(m.timeStamp, 0);
        ASSERT_NE(m.payload, nullptr);
        c.check(m);
    }
    // Looks back over all cases: the mail and the notification from a player must not raise an SDK
    // event either, besides being kept from the handler.
    EXPECT_TRUE(events_.empty());
}

TEST_F(ChatMessageFlow, AnnouncementsCountOnlyFromThePlatformSender) {
    // Turns the peer into the platform sender, so the same kinds of body that the previous test
    // saw dropped now raise events.
    Hesk::Chat::ChatSettings::SetSystemSender(kUser2);
    // Joins two raw strings around the type. Every mail carries group id 12 and group type 3, but
    // only the NewMailToGroup event reports them.
    const auto mail = [](const std::string& type) {
        return R"({"payloadTypeInEnum":5,"mailAnnouncePayloadValue":{"message_type":")" + type +
               R"(","need_copy_mail_group_id":12,"need_copy_mail_group_type":3}})";
    };
    const std::string notify = R"({"payloadTypeInEnum":6,"meta":"n"})";
    for (const auto& body :
         {mail("NewMailToUser"), mail("NewMailToGroup"), mail("MailGroupMemberLeave"),
          mail("MailGroupMemberAdd"), mail("Unknown"), notify}) {
        Deliver("chat", Body(body));
        EXPECT_TRUE(kept_.empty());
    }
    // Six bodies give five events, since the unknown mail type raises none. Comparing whole
    // vectors also fixes the order, which must be the order of sending.
    EXPECT_EQ(events_, (std::vector<std::string>{"RefreshMail:NewMailToUser", "NewMailToGroup:12,3",
                                                 "GroupMemberLeave:MailGroupMemberLeave",
                                                 "GroupMemberAdd:MailGroupMemberAdd",
                                                 "Notification:" + notify}));
}

TEST_F(ChatMessageFlow, ErrorRepliesReachTheHostInOrder) {
    const std::string body = Body(R"({"payloadTypeInEnum":0,"textPayloadValue":{"content":"x"}})");
    // Builds the element that follows the echoed body. Type, condition and text are the same for
    // each code, so a difference in the callbacks can come only from the code.
    const auto error = [](const char* code) {
        return std::string("<error code='") + code +
               "' type='auth'><forbidden xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>"
               "<text xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>no speaking</text></error>";
    };
    // The server passes error messages on to a full address only.
    const auto full = ClientFullJid();
    ASSERT_FALSE(full.empty());
    // The ping sent to learn the address brings its own completion callback. It is waited for and
    // then cleared, or Deliver would count it among the callbacks of the error.
    Settle();
    handler_->Clear();
    Deliver("error", body + error("405"), full);
    ASSERT_EQ(kept_.size(), 3u);
    EXPECT_EQ(kept_[0].name, "OnSendMessageFailedWithMute");
    EXPECT_EQ(kept_[0].text, "no speaking");
    EXPECT_EQ(kept_[0].error.code, 405);
    EXPECT_EQ(kept_[0].error.condition, "forbidden");
    EXPECT_EQ(kept_[1].name, "OnSendMessageFailedWithError");
    EXPECT_EQ(kept_[2].name, "OnSendMessageFailed");
    EXPECT_EQ(kept_[2].text, "no speaking");
    EXPECT_EQ(kept_[2].message.messageType, MsgType::Error);

    // With 403 the mute callback is gone and the other two keep their order, although the
    // condition is still "forbidden".
    Deliver("error", body + error("403"), full);
    ASSERT_EQ(kept_.size(), 2u);
    EXPECT_EQ(kept_[0].name, "OnSendMessageFailedWithError");
    EXPECT_EQ(kept_[0].error.code, 403);
    EXPECT_EQ(kept_[1].name, "OnSendMessageFailed");
}

TEST_F(ChatMessageFlow, CommandsAndOtherTypesAreNotDeliveredAsChat) {
    // The first two stanzas have no body and are dropped, whatever their type. The headline has
    // one and is delivered, with Invalid as its message type because it maps to no known kind.
    Deliver("groupchat", "<subject>Room title</subject>");
    EXPECT_TRUE(kept_.empty());
    Deliver("chat", "<thread>t</thread>");
    EXPECT_TRUE(kept_.empty());
    Deliver("headline", Body(R"({"payloadTypeInEnum":0})"));
    ASSERT_EQ(kept_.size(), 1u);
    EXPECT_EQ(kept_[0].message.messageType, MsgType::Invalid);
}

}  // namespace
}  // namespace chattest
