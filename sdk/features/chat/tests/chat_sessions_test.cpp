// Session list and cache: the line format and file path, the change notices, the replay at
// login, the cache surviving a restart of the client, and the rewrite being all or nothing.
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include <hesk/chat/chat_implement.h>
#include <hesk/chat/session_line.h>
#include <hesk/chat/xml_element.h>

#include "chat_fixture.h"

namespace chattest {
namespace {

namespace fs = std::filesystem;
using Hesk::Chat::ChatImplement;
using Hesk::Chat::ChatMessage;
using Hesk::Chat::MsgType;
using Hesk::Chat::Payload;
using Hesk::Chat::SessionInfo;
namespace SessionLine = Hesk::Chat::SessionLine;

// Reads in binary mode so that files can be compared byte for byte. A file that cannot be opened
// gives an empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// A final newline adds no empty entry: "a\nb" and "a\nb\n" both give two lines. Line counts
// therefore do not reveal whether the last line was finished.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Builds a message by hand so that tests can choose its time stamp, which decides whether one
// snapshot replaces another.
ChatMessage TextMessage(const std::string& from, const std::string& to, std::int64_t ticks,
                        const std::string& content) {
    ChatMessage m;
    m.id = "id-" + content;
    m.from = from;
    m.to = to;
    m.payload = std::make_shared<Payload>();
    m.payload->textPayloadValue = std::make_shared<Hesk::Chat::TextPayloadVal>();
    m.payload->textPayloadValue->content = content;
    m.messageType = MsgType::PeerToPeer;
    m.timeStamp = ticks;
    return m;
}

// One cache line as the client would write it, with the channel as the sender and the fixed meta
// "meta". Tests can thus tell a cached session from one changed later.
std::string AddLine(const std::string& channel, std::int64_t ticks, const std::string& content) {
    auto s = SessionInfo::CreateSessionInfo(TextMessage(channel, "me", ticks, content), "meta");
    return SessionLine::Serialize(channel, s.get(), false);
}

// The file name replaces |, @ and / with underscores, and a folder works with or without its final
// slash. An empty folder gives an empty path instead of a file in the working directory.
TEST(ChatSessionLine, PathsAndEscapes) {
    EXPECT_EQ(SessionLine::FilePath("F", "gateway2|7|1001"), "F/sessionList_gateway2_7_1001");
    EXPECT_EQ(SessionLine::FilePath("F/", "gateway2|7|1001"), "F/sessionList_gateway2_7_1001");
    EXPECT_EQ(SessionLine::FilePath("", "gateway2|7|1001"), "");
    EXPECT_EQ(SessionLine::FilePath("/d", "a@b/c"), "/d/sessionList_a_b_c");

    const struct {
        std::string in, out;
    } escapes[] = {
        {"a b|c", "a+b%7cc"},
        {"gateway2|7|1001@localhost", "gateway2%7c7%7c1001%40localhost"},
        {"{\"k\":\"v w\"}", "%7b%22k%22%3a%22v+w%22%7d"},
        {"tab\tnl\n", "tab%09nl%0a"},
        {"é", "%c3%a9"},
        {"~*()-._", "~*()-._"},
        {"&;<>=?'/\\!#%+$,^[]`", "%26%3b%3c%3e%3d%3f%27%2f%5c%21%23%25%2b%24%2c%5e%5b%5d%60"},
    };
    // Both directions are checked. A space becomes +, so a real plus has to be written as %2b to
    // survive the way back. Other bytes are escaped one at a time in lowercase hex, which turns é
    // into %c3%a9.
    for (const auto& e : escapes) {
        EXPECT_EQ(SessionLine::UrlEscape(e.in), e.out) << e.in;
        EXPECT_EQ(SessionLine::UrlUnescape(e.out), e.in) << e.out;
    }
    EXPECT_EQ(SessionLine::Serialize("a b|c", nullptr, true), "a+b%7cc\tnull\tTrue");
}

TEST(ChatSessionLine, ReadsWhatItWritesAndRefusesBrokenLines) {
    auto session = SessionInfo::CreateSessionInfo(
        TextMessage("gateway2|7|1002@localhost", "gateway2|7|1001@localhost", 638500000000000000,
                    "hi\tthere\n"),
        "pinned");
    session->latestMessage.historyId = "h1";
    const std::string line =
        SessionLine::Serialize("gateway2|7|1002@localhost", session.get(), false);
    // The content holds both a newline and a tab, yet the line has no newline and just the two
    // tabs between its three fields. Unescaped, either character would break the format.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 2);
    const auto back = SessionLine::Deserialize(line);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->channelID, "gateway2|7|1002@localhost");
    EXPECT_FALSE(back->deleteFlag);
    ASSERT_TRUE(back->session);
    EXPECT_TRUE(back->session->hasLatestMessage);
    EXPECT_EQ(back->session->meta, "pinned");
    const auto& m = back->session->latestMessage;
    EXPECT_EQ(m.timeStamp, 638500000000000000);
    EXPECT_EQ(m.historyId, "h1");
    ASSERT_TRUE(m.payload && m.payload->textPayloadValue);
    EXPECT_EQ(m.payload->textPayloadValue->content, "hi\tthere\n");

    // The delete flag is read without regard to case. The word null in the middle field stands for
    // a deletion without a session.
    const auto deletion = SessionLine::Deserialize("a+b%7cc\tnull\tTrUe");
    ASSERT_TRUE(deletion);
    EXPECT_EQ(deletion->channelID, "a b|c");
    EXPECT_TRUE(deletion->deleteFlag);
    EXPECT_FALSE(deletion->session);

    // In turn: no fields, one field, two fields, JSON cut off in the middle, a flag that is
    // neither true nor false, an array instead of an object, and a number where a boolean belongs.
    for (const std::string bad :
         {"", "only-one", "two\tfields", "id\t%7b%22latest\tFalse", "id\tnull\tmaybe",
          "id\t%5b1%5d\tFalse", "id\t%7b%22hasLatestMessage%22%3a3%7d\tFalse"}) {
        EXPECT_FALSE(SessionLine::Deserialize(bad)) << bad;
    }
}

// Adds direct access to the cache file, so tests can prepare it before a login and compare it with
// the session table afterwards.
class ChatSessions : public ChatFixture {
protected:
    void SetUp() override {
        ChatFixture::SetUp();
        file_ = engine_.DataDir() / "sessionList_gateway2_7_1001";
    }

    // Logging in and loading the cache finish separately, so this waits for the load's own report,
    // whether it succeeded or failed. It would time out with the cache switched off.
    bool LoginAndLoad() {
        Client();
        if (!LoginFirst()) return false;
        return RunUntil([&] { return !handler_->Named("OnSessionListInit").empty(); });
    }

    // Replaces the whole cache file. Without the final newline the last line looks like one whose
    // writing was interrupted.
    void WriteCache(const std::vector<std::string>& lines, bool finalNewline = true) {
        fs::create_directories(file_.parent_path());
        std::ofstream out(file_, std::ios::binary | std::ios::trunc);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            out << lines[i];
            if (i + 1 < lines.size() || finalNewline) out << '\n';
        }
    }

    // Ids come in the table's own order, so the expected lists have to be written in that order
    // too.
    std::vector<std::string> TableIds() {
        std::vector<std::string> ids;
        for (const auto& [id, s] : *ChatImplement::GetSessionList()) ids.push_back(id);
        return ids;
    }

    fs::path file_;
};

// Follows one session from its first message to its deletion, checking after each step the host's
// notifications, the live table and finally the lines in the file.
TEST_F(ChatSessions, ChangesNotifyTheHostAndAppendSnapshots) {
    Client();
    ASSERT_TRUE(LoginFirst());
    Hesk::Chat::testing::XmppTestPeer peer(PeerOptions(kUser2, token2_));
    ASSERT_TRUE(peer.Connect()) << peer.Failure();
    handler_->Clear();

    // Sent: the session of the peer is created.
    client_->SendMessage(kUser2, MsgType::PeerToPeer,
                         client_->CreateTextPayloadValue("out", std::nullopt), std::nullopt);
    // Checked without waiting: sending updates the session list before the call returns.
    EXPECT_EQ(handler_->Names().front(), "OnSessionListUpdate");
    auto table = client_->GetSessionList();
    ASSERT_EQ(table->count(kUser2), 1u);
    EXPECT_EQ(table->at(kUser2)->latestMessage.payload->textPayloadValue->content, "out");

    // Received later: the same session is updated (the live map the host holds sees it).
    handler_->Clear();
    peer.SendXml(
        std::string("<message type='chat' to='") + kUser1 + "' id='in1'><body>" +
        Hesk::Chat::XmlEscape(R"({"payloadTypeInEnum":0,"textPayloadValue":{"content":"in"}})") +
        "</body></message>");
    ASSERT_TRUE(RunUntil([&] { return !handler_->Named("OnSessionUpdate").empty(); }));
    EXPECT_EQ(handler_->Named("OnSessionUpdate").front().ids, std::vector<std::string>{kUser2});
    EXPECT_EQ(table->at(kUser2)->latestMessage.payload->textPayloadValue->content, "in");

    // An older (or equally old) message changes nothing and calls nothing.
    handler_->Clear();
    // One tick older and then exactly equal: only a strictly newer message may replace the latest
    // one.
    ChatImplement::UpdateSessionList(
        TextMessage(kUser2, kUser1, table->at(kUser2)->latestMessage.timeStamp - 1, "old"));
    ChatImplement::UpdateSessionList(
        TextMessage(kUser2, kUser1, table->at(kUser2)->latestMessage.timeStamp, "same"));
    EXPECT_TRUE(handler_->Calls().empty());
    EXPECT_EQ(table->at(kUser2)->latestMessage.payload->textPayloadValue->content, "in");

    // Clear and meta: only known ids are reported, once; the message stays in the entry.
    client_->ClearLatestMessageInSession({kUser2, "nobody@localhost"});
    client_->UpdateMetaInSessionInfo({{kUser2, "starred"}, {"nobody@localhost", "x"}});
    // Each of the two calls gives one notification, although each also named an unknown id.
    ASSERT_EQ(handler_->Names(), (std::vector<std::string>{"OnSessionUpdate", "OnSessionUpdate"}));
    EXPECT_EQ(handler_->Calls()[0].ids, std::vector<std::string>{kUser2});
    EXPECT_EQ(handler_->Calls()[1].ids, std::vector<std::string>{kUser2});
    // Clearing only resets the flag, and the old message stays readable in the entry.
    EXPECT_FALSE(table->at(kUser2)->hasLatestMessage);
    EXPECT_EQ(table->at(kUser2)->latestMessage.payload->textPayloadValue->content, "in");
    EXPECT_EQ(table->at(kUser2)->meta, "starred");

    // Deleting unknown ids: no call and no line; a known one: one call, a deletion line.
    Hesk::Chat::testing::WaitSessionFile();
    // The file is written in the background, so it is read only after WaitSessionFile. This copy
    // is the baseline for both deletions below.
    const auto before = Lines(ReadFile(file_));
    handler_->Clear();
    client_->DeleteSession({"nobody@localhost", ""});
    Hesk::Chat::testing::WaitSessionFile();
    EXPECT_TRUE(handler_->Calls().empty());
    EXPECT_EQ(Lines(ReadFile(file_)), before);
    client_->DeleteSession({kUser2, "nobody@localhost"});
    EXPECT_EQ(handler_->Names(), std::vector<std::string>{"OnSessionListUpdate"});
    EXPECT_EQ(table->count(kUser2), 0u);
    Hesk::Chat::testing::WaitSessionFile();
    const auto after = Lines(ReadFile(file_));
    // Deleting appends a line and leaves the earlier snapshots in place; they are dropped when the
    // next login rewrites the file.
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after.back(), "gateway2%7c7%7c1002%40localhost\tnull\tTrue");
    // Snapshots: send, receive, clear, meta.
    EXPECT_EQ(before.size(), 4u);
}

// Each case is a file from an earlier run and the sessions that should remain after replaying it
// from top to bottom.
TEST_F(ChatSessions, LoginReplaysTheCache) {
    const std::string P = "p@localhost", Q = "q@localhost", R = "r@localhost";
    // The cut case keeps 40 characters: the escaped id and its tab take 14, so the line ends
    // inside the session field and has no flag. Such a line is skipped without losing the valid
    // ones before it.
    const struct {
        const char* name;
        std::vector<std::string> lines;
        bool finalNewline;
        std::vector<std::string> expected;
    } cases[] = {
        {"add P, add Q, delete P",
         {AddLine(P, 10, "p"), AddLine(Q, 20, "q"), SessionLine::Serialize(P, nullptr, true)},
         true,
         {Q}},
        {"last line cut off", {AddLine(P, 10, "p"), AddLine(Q, 20, "q").substr(0, 40)}, false, {P}},
        {"undecodable field and wrong field count skipped",
         {AddLine(P, 10, "p"), "q%40localhost\t%7bnot+json\tFalse", "r\tFalse",
          AddLine(R, 30, "r")},
         true,
         {P, R}},
        {"older snapshot does not replace a newer one",
         {AddLine(P, 20, "new"), AddLine(P, 10, "old")},
         true,
         {P}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The session state is static and outlives the client, so it is reset separately.
        // Otherwise sessions from the previous case would show up in this one.
        client_.reset();
        Hesk::Chat::testing::ResetChatState();
        WriteCache(c.lines, c.finalNewline);
        ASSERT_TRUE(LoginAndLoad());
        const auto init = handler_->Named("OnSessionListInit");
        ASSERT_EQ(init.size(), 1u);
        EXPECT_TRUE(init[0].flag);
        EXPECT_EQ(init[0].text, "初始化成功");
        EXPECT_EQ(TableIds(), c.expected);
        // Rewritten: one line per session.
        Hesk::Chat::testing::WaitSessionFile();
        // The load also compacts the file: in the first case three lines go in and one comes out.
        const auto lines = Lines(ReadFile(file_));
        ASSERT_EQ(lines.size(), c.expected.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const auto p = SessionLine::Deserialize(lines[i]);
            ASSERT_TRUE(p);
            EXPECT_EQ(p->channelID, c.expected[i]);
        }
    }
    auto table = ChatImplement::GetSessionList();
    // The table still holds the last case, where the snapshot with time 10 followed the one with
    // time 20 and had to be ignored.
    EXPECT_EQ(table->at(P)->latestMessage.payload->textPayloadValue->content, "new");
}

// With the cache disabled the existing file is neither read nor written, while the session list
// still works in memory.
TEST_F(ChatSessions, CacheOffLoadsNothing) {
    WriteCache({AddLine("p@localhost", 10, "p")});
    const auto bytes = ReadFile(file_);
    // Has to come before the login, because that is what starts the load.
    Client().SetSessionCacheEnable(false);
    ASSERT_TRUE(LoginFirst());
    Settle(500ms);
    EXPECT_TRUE(handler_->Named("OnSessionListInit").empty());
    EXPECT_TRUE(client_->GetSessionList()->empty());
    // Changes are kept in memory only.
    client_->SendMessage(kUser2, MsgType::PeerToPeer,
                         client_->CreateTextPayloadValue("x", std::nullopt), std::nullopt);
    EXPECT_EQ(client_->GetSessionList()->size(), 1u);
    Hesk::Chat::testing::WaitSessionFile();
    // Byte equality shows both that the login did not rewrite the file and that the new session
    // was not appended.
    EXPECT_EQ(ReadFile(file_), bytes);
}

TEST_F(ChatSessions, SessionsSurviveARestartOfTheClient) {
    Client();
    ASSERT_TRUE(LoginFirst());
    client_->SendMessage(kUser2, MsgType::PeerToPeer,
                         client_->CreateTextPayloadValue("before restart", std::nullopt),
                         std::nullopt);
    client_->UpdateMetaInSessionInfo({{kUser2, "m"}});
    // Both snapshots must be on disk before the client goes away, or the second login might replay
    // less than was written.
    Hesk::Chat::testing::WaitSessionFile();

    client_.reset();
    Hesk::Chat::testing::ResetChatState();
    ASSERT_TRUE(LoginAndLoad());
    auto table = client_->GetSessionList();
    ASSERT_EQ(table->count(kUser2), 1u);
    const auto& s = *table->at(kUser2);
    EXPECT_TRUE(s.hasLatestMessage);
    EXPECT_EQ(s.latestMessage.payload->textPayloadValue->content, "before restart");
    // The session is filed under the recipient, but the stored message still names the local
    // account as its sender.
    EXPECT_EQ(s.latestMessage.from, kUser1);
    // The first snapshot wins the replay: the later meta-only line is not newer.
    EXPECT_FALSE(s.meta);
}

TEST_F(ChatSessions, InterruptedRewriteLeavesTheOldFileWhole) {
    WriteCache({AddLine("p@localhost", 10, "p"), AddLine("p@localhost", 20, "p2"),
                AddLine("q@localhost", 30, "q")});
    const auto bytes = ReadFile(file_);
    // The hook runs inside the rewrite, so the exception stands for a failure partway through.
    Hesk::Chat::testing::SetSessionRewriteHook([] { throw std::runtime_error("power cut"); });
    ASSERT_TRUE(LoginAndLoad());
    const auto init = handler_->Named("OnSessionListInit");
    ASSERT_EQ(init.size(), 1u);
    EXPECT_FALSE(init[0].flag);
    EXPECT_EQ(init[0].text, "write back session list fail! exception:power cut");
    // What was merged stays.
    EXPECT_EQ(TableIds(), (std::vector<std::string>{"p@localhost", "q@localhost"}));
    Hesk::Chat::testing::WaitSessionFile();
    // All three original lines are still there, even the outdated one for p@localhost that a
    // finished rewrite would have dropped.
    EXPECT_EQ(ReadFile(file_), bytes);
}

// Holds the rewrite at its hook, changes a session meanwhile, and checks that the change ends up
// behind the rewritten lines. Written to the old file instead, it would be lost when the new
// content takes over.
TEST_F(ChatSessions, AppendsDuringTheRewriteLandAfterIt) {
    WriteCache({AddLine("p@localhost", 10, "p"), AddLine("p@localhost", 20, "p2")});
    std::promise<void> entered, release;
    // A shared_future can be copied along with the lambda, which a plain future cannot.
    auto released = release.get_future().share();
    // Tells the test that the rewrite has begun, then blocks it until release is set. A promise
    // can be set only once, so the hook must run just once in this test.
    Hesk::Chat::testing::SetSessionRewriteHook([&entered, released] {
        entered.set_value();
        released.wait();
    });
    auto in_rewrite = entered.get_future();
    Client();
    // LoginAndLoad cannot be used here: it waits for the load's report, which cannot come while
    // the hook is blocking.
    ASSERT_TRUE(LoginFirst());
    // Polls with a zero timeout, so RunUntil keeps control of the waiting.
    ASSERT_TRUE(RunUntil([&] { return in_rewrite.wait_for(0s) == std::future_status::ready; }));
    // The session is already in the table because merging comes before the rewrite. The call also
    // has to return while the rewrite is held, or release would never be set.
    client_->UpdateMetaInSessionInfo({{"p@localhost", "during"}});
    release.set_value();
    ASSERT_TRUE(RunUntil([&] { return !handler_->Named("OnSessionListInit").empty(); }));
    Hesk::Chat::testing::WaitSessionFile();
    const auto lines = Lines(ReadFile(file_));
    // The two cached lines for p@localhost became one, and the change made meanwhile is the
    // second.
    ASSERT_EQ(lines.size(), 2u);
    const auto rewritten = SessionLine::Deserialize(lines[0]);
    const auto appended = SessionLine::Deserialize(lines[1]);
    ASSERT_TRUE(rewritten && appended);
    EXPECT_EQ(rewritten->session->meta, "meta");
    EXPECT_EQ(appended->session->meta, "during");
    // A change of meta writes a full snapshot with the message time untouched, here 20 from the
    // newer cached line.
    EXPECT_EQ(appended->session->latestMessage.timeStamp, 20);
}

}  // namespace
}  // namespace chattest
