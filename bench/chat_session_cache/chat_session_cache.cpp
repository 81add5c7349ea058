// The session cache's login replay and rewrite of a 20,000-line file (5,000 sessions, four
// snapshots each), from the start of the load to OnSessionListInit with the main-thread queue
// drained back to back, beside reading the same file and parsing each line's JSON field with
// nlohmann. Prints RESULT lines, the ratio last.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <engine/log.h>
#include <hesk/chat/chat_implement.h>
#include <hesk/chat/session_line.h>
#include <hesk/chat/testing.h>
#include <hesk/chat/testing/null_chat_handler.h>
#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Hesk::Chat::ChatImplement;
namespace SessionLine = Hesk::Chat::SessionLine;

// Builds the cache text once in memory, then in each run writes it to disk twice: before timing
// the chat library's load and before timing a plain read and parse. The first timing ends when the
// handler, reached by draining the main-thread queue through Update, has counted a successful list
// init. The second splits each line at its tabs, undoes the escaping and parses the JSON. The
// counts left by the last run are checked before results are printed.
constexpr int kSessions = 5000;
constexpr int kSnapshots = 4;
constexpr int kRuns = 5;

class BenchHandler : public Hesk::Chat::testing::NullChatHandler {
public:
    // Grows across runs and counts successes only, so main compares it with the value it had
    // before the load.
    std::atomic<int> inits{0};
    void OnSessionListInit(bool success, const std::string&) override {
        if (success) ++inits;
    }
};

// Sessions form the inner loop, so the four lines of one session lie 5,000 lines apart instead of
// side by side.
std::string Cache() {
    std::string out;
    for (int snap = 0; snap < kSnapshots; ++snap) {
        for (int i = 0; i < kSessions; ++i) {
            Hesk::Chat::ChatMessage m;
            m.id = "m" + std::to_string(i) + "-" + std::to_string(snap);
            m.from = "gateway2|7|" + std::to_string(2000 + i) + "@localhost";
            m.to = "gateway2|7|1001@localhost";
            m.payload = Hesk::Chat::PayloadHelper::CreatePayload(
                Hesk::Chat::PayloadHelper::CreateTextPayloadValue(
                    "message number " + std::to_string(snap), std::nullopt),
                std::nullopt);
            m.messageType = Hesk::Chat::MsgType::PeerToPeer;
            // Since i stays below 10,000,000, each snapshot is newer than the whole one before it:
            // offsets run 0 to 4,999 for snapshot 0 and start at 10,000,000 for snapshot 1.
            m.timeStamp = 638500000000000000 + snap * 10000000LL + i;
            const auto s = Hesk::Chat::SessionInfo::CreateSessionInfo(m, "meta");
            out += SessionLine::Serialize(m.from, s.get(), false) + '\n';
        }
    }
    return out;
}

// Undoes form-style escaping: "a%20b+c" becomes "a b c". A percent sign with fewer than two
// characters after it is copied unchanged; std::stoi throws if the first character after it cannot
// start a hex number.
std::string Unescape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

int main() {
    engine::Log::SetConsole(false);
    const fs::path dir =
        fs::temp_directory_path() / ("chat_session_cache_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string user = "gateway2|7|1001";
    const fs::path file = SessionLine::FilePath(dir.string(), user);
    const std::string content = Cache();

    auto handler = std::make_shared<BenchHandler>();
    ChatImplement::Init(handler, dir.string(), 15, 0, false, false);
    double ours = 0, parse = 0;
    std::size_t sessions = 0, parsed = 0;
    for (int run = 0; run < kRuns; ++run) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the clock starts.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
        const int before = handler->inits;
        auto start = Clock::now();
        ChatImplement::InitSessionList(user);
        while (handler->inits == before) ChatImplement::Update();
        ours += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        sessions = ChatImplement::GetSessionList()->size();

        // Restores the full content, because the load being measured rewrites the file.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
        start = Clock::now();
        std::ifstream in(file, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        std::istringstream lines(all.str());
        parsed = 0;
        for (std::string line; std::getline(lines, line);) {
            // The JSON lies between the first and second tab: for "id\t{}\tx", a is 2 and b is 5,
            // so two characters are taken from position 3.
            const auto a = line.find('\t');
            const auto b = line.find('\t', a + 1);
            const auto j = nlohmann::json::parse(Unescape(line.substr(a + 1, b - a - 1)));
            parsed += j.is_object();
        }
        parse += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    // The load must merge the four snapshots of a session into one entry, giving 5,000, while the
    // plain parse sees all 20,000 lines.
    if (sessions != kSessions || parsed != kSessions * kSnapshots) {
        std::fprintf(stderr, "chat_session_cache: wrong counts\n");
        return 1;
    }
    std::printf("RESULT replay_rewrite_ms %.1f\n", ours / kRuns);
    std::printf("RESULT read_parse_ms %.1f\n", parse / kRuns);
    std::printf("RESULT ratio_replay_vs_parse %.3f\n", ours / parse);
    Hesk::Chat::testing::ResetChatState();
    fs::remove_all(dir);
    return 0;
}
