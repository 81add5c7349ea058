// Transfer behaviour: time-outs, progress, downloads to a file, streamed fragments, abort, and the
// devserver's fault switches as the client sees them.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "web_test_support.h"

namespace web::testing {
namespace {

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as empty text, so a
// comparison with the expected content fails without an exception.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The alphabet over and over: index 25 is 'z', index 26 is 'a' again. It equals the body that
// /large sends. A lost 65536-byte chunk would shift the letters by 16 (65536 = 2520 * 26 + 16), so
// a gap cannot go unnoticed.
std::string Pattern(size_t size) {
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>('a' + i % 26);
    return out;
}

// Looks for ".part-" anywhere in the names directly inside the folder, not in subfolders. The
// folder must exist, or the iterator throws.
bool HasTempFiles(const std::filesystem::path& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().filename().string().find(".part-") != std::string::npos) return true;
    }
    return false;
}

// A loopback port that accepts TCP connections (kernel backlog) but never says a word.
class SilentPort {
public:
    SilentPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0 from the zero initialisation, which lets the kernel pick a free one.
        // After listen the kernel completes TCP handshakes by itself; accept is never called, so a
        // client connects and then waits.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 16);
        // Asks for the port the kernel chose; it comes in network byte order, hence ntohs.
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~SilentPort() { ::close(fd_); }
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST_F(WebTest, TimeOutsEndTheRequestAndTellConnectFromProcessing) {
    server_.SetFault("/echo/hang", "hang");
    auto processing = WebRequest::Get(server_.HttpUrl("/echo/hang"));
    processing->SetTimeout(1);
    SilentPort silent;
    // With https the client connects by TCP but never gets an answer to its TLS handshake. That
    // still belongs to connecting, so the state becomes ConnectTimedOut, whereas the hanging echo
    // has the request already and ends as TimedOut.
    auto connecting = WebRequest::Get("https://127.0.0.1:" + std::to_string(silent.Port()) + "/");
    connecting->SetTimeout(1);
    auto unlimited = WebRequest::Get(server_.HttpUrl("/slow?ms=1500"));
    // Zero means no limit: this reply takes 1500 ms and must still succeed next to the two that
    // time out.
    unlimited->SetTimeout(0);

    processing->Send();
    connecting->Send();
    unlimited->Send();
    ASSERT_TRUE(RunUntil(
        [&] { return processing->IsDone() && connecting->IsDone() && unlimited->IsDone(); }));
    EXPECT_EQ(processing->GetResult(), Result::ConnectionError);
    EXPECT_EQ(processing->GetState(), State::TimedOut);
    EXPECT_FALSE(processing->Error().empty());
    EXPECT_EQ(connecting->GetResult(), Result::ConnectionError);
    EXPECT_EQ(connecting->GetState(), State::ConnectTimedOut);
    EXPECT_EQ(unlimited->GetResult(), Result::Success);
    // Lets the server let go of the reply it still holds for the hang fault.
    server_.ReleaseHangs();
}

TEST_F(WebTest, ProgressGrowsToTheTotalOnTheMainThread) {
    // 3 << 20 is 3145728 bytes, or 48 chunks of 65536. With 2 ms between chunks the download takes
    // roughly 100 ms, long enough for several frames to see it half done.
    constexpr std::int64_t kSize = 3 << 20;
    const auto main_thread = std::this_thread::get_id();
    auto download = WebRequest::Get(
        server_.HttpUrl("/large?bytes=" + std::to_string(kSize) + "&chunk=65536&interval_ms=2"));
    std::vector<std::pair<std::int64_t, std::int64_t>> seen;
    bool off_main_thread = false;
    download->OnDownloadProgress([&](std::int64_t done, std::int64_t total) {
        off_main_thread |= std::this_thread::get_id() != main_thread;
        seen.emplace_back(done, total);
    });
    const std::string upload_body(1 << 20, 'u');
    auto upload = WebRequest::Post(server_.HttpUrl("/echo/up"), upload_body, "text/plain");
    std::int64_t last_upload = 0;
    std::int64_t upload_total = 0;
    upload->OnUploadProgress([&](std::int64_t done, std::int64_t total) {
        // Progress may repeat a value but must not go back; last_upload starts at 0 and holds the
        // previous report.
        EXPECT_GE(done, last_upload);
        last_upload = done;
        upload_total = total;
    });
    download->Send();
    upload->Send();
    bool saw_partial = false;
    // The condition runs before every frame, so it doubles as a sampler of DownloadProgress. Only
    // values strictly between 0 and 1 on an unfinished request count as partial.
    ASSERT_TRUE(RunUntil([&] {
        const float progress = download->DownloadProgress();
        saw_partial |= !download->IsDone() && progress > 0.0f && progress < 1.0f;
        return download->IsDone() && upload->IsDone();
    }));
    ASSERT_EQ(download->GetResult(), Result::Success) << download->Error();
    EXPECT_FALSE(off_main_thread);
    // At least three reports show that progress came in steps; stopping here also keeps
    // seen.back() below from being called on an empty list.
    ASSERT_GE(seen.size(), 3u);
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i].first, seen[i - 1].first);
    EXPECT_EQ(seen.back(), std::make_pair(kSize, kSize));
    EXPECT_TRUE(saw_partial);
    EXPECT_EQ(download->DownloadProgress(), 1.0f);
    EXPECT_EQ(download->DownloadedBytes(), kSize);
    EXPECT_EQ(download->Text(), Pattern(kSize));

    EXPECT_EQ(upload->GetResult(), Result::Success);
    EXPECT_EQ(last_upload, static_cast<std::int64_t>(upload_body.size()));
    EXPECT_EQ(upload_total, static_cast<std::int64_t>(upload_body.size()));
    EXPECT_EQ(Echo(*upload)["body_size"], upload_body.size());
}

TEST_F(WebTest, DownloadToFileReplacesTheTargetOnlyOnSuccess) {
    const auto dir = engine_.DataDir() / "AssetBundles";
    std::filesystem::create_directories(dir);
    const auto target = dir / "b.ab";
    // The old content is the marker: after each failed download the target must still read "old
    // copy".
    std::ofstream(target, std::ios::binary) << "old copy";

    server_.WriteContent("b.ab", Pattern(200000));
    server_.SetFault("/cdn/b.ab", "fail:1:404");
    auto not_found = WebRequest::Get(server_.HttpUrl("/cdn/b.ab"));
    not_found->DownloadToFile(target);
    not_found->Send();
    ASSERT_TRUE(RunUntilDone(not_found));
    EXPECT_EQ(not_found->GetResult(), Result::ProtocolError);
    EXPECT_EQ(not_found->Text(), "injected failure\n");  // the error page stays in memory
    EXPECT_EQ(ReadFile(target), "old copy");

    // The new fault takes the place of the 404. Here the reply begins well and breaks off early,
    // so the part received must not reach the target.
    server_.SetFault("/cdn/b.ab", "truncate:1000");
    auto cut = WebRequest::Get(server_.HttpUrl("/cdn/b.ab"));
    cut->DownloadToFile(target);
    cut->Send();
    ASSERT_TRUE(RunUntilDone(cut));
    EXPECT_EQ(cut->GetResult(), Result::ConnectionError);
    EXPECT_EQ(ReadFile(target), "old copy");

    // Without this the truncate fault would still cut the next download.
    server_.ClearFaults();
    std::string streamed;
    auto good = WebRequest::Get(server_.HttpUrl("/cdn/b.ab"));
    good->DownloadToFile(target);
    good->OnData([&](std::string_view fragment) {
        EXPECT_FALSE(good->IsDone());  // fragments come before the completion
        streamed.append(fragment);
    });
    good->Send();
    ASSERT_TRUE(RunUntilDone(good));
    EXPECT_EQ(good->GetResult(), Result::Success) << good->Error();
    EXPECT_EQ(ReadFile(target), Pattern(200000));
    EXPECT_EQ(streamed, Pattern(200000));
    // The body went to the file, so nothing is kept in memory, yet OnData still saw every byte.
    EXPECT_EQ(good->Text(), "");
    EXPECT_FALSE(HasTempFiles(dir));

    // A cap set on the request holds for the file too: nothing of a longer body stays.
    for (const bool sync : {true, false}) {
        auto capped = WebRequest::Get(server_.HttpUrl("/cdn/b.ab"));
        // One byte below the 200000 of the body, so the very last byte breaks the cap. The request
        // further down allows exactly 200000 and succeeds: the cap itself is still allowed.
        capped->SetMaxBodyBytes(199999);
        capped->DownloadToFile(dir / "capped.ab", sync);
        capped->Send();
        ASSERT_TRUE(RunUntilDone(capped));
        EXPECT_EQ(capped->GetResult(), Result::DataProcessingError);
        EXPECT_TRUE(capped->BodyLimitReached());
        EXPECT_FALSE(std::filesystem::exists(dir / "capped.ab"));
        EXPECT_FALSE(HasTempFiles(dir));
        auto exact = WebRequest::Get(server_.HttpUrl("/cdn/b.ab"));
        exact->SetMaxBodyBytes(200000);
        exact->DownloadToFile(dir / "exact.ab", sync);
        exact->Send();
        ASSERT_TRUE(RunUntilDone(exact));
        EXPECT_EQ(exact->GetResult(), Result::Success) << exact->Error();
        EXPECT_EQ(ReadFile(dir / "exact.ab"), Pattern(200000));
        // Removed so that the second pass, with the other sync value, has to write the file
        // itself.
        std::filesystem::remove(dir / "exact.ab");
    }

    auto nowhere = WebRequest::Get(server_.HttpUrl("/cdn/b.ab"));
    // The parent folder is not created on demand. The failure is local, so it is a data processing
    // error, and the message names the path.
    nowhere->DownloadToFile(dir / "missing-folder" / "b.ab");
    nowhere->Send();
    ASSERT_TRUE(RunUntilDone(nowhere));
    EXPECT_EQ(nowhere->GetResult(), Result::DataProcessingError);
    EXPECT_NE(nowhere->Error().find("missing-folder"), std::string::npos);
}

TEST_F(WebTest, AbortEndsARunningRequestOnce) {
    server_.SetFault("/echo/hang", "hang");
    const auto dir = engine_.DataDir();
    auto request = WebRequest::Get(server_.HttpUrl("/echo/hang"));
    request->DownloadToFile(dir / "never.bin");
    int completions = 0;
    request->OnComplete([&](WebRequest& r) {
        ++completions;
        EXPECT_EQ(r.GetState(), State::Aborted);
    });
    request->Send();
    // Abort is to hit a running transfer, so the test first waits until the server has the
    // request; the hang fault keeps the reply back.
    ASSERT_TRUE(server_.WaitForRequest("/echo/hang", 5s));
    engine::Engine::RunFrame();
    EXPECT_FALSE(request->IsDone());

    request->Abort();
    // No frame runs between Abort and these lines: the request is done as soon as the call
    // returns.
    EXPECT_TRUE(request->IsDone());
    EXPECT_EQ(request->GetState(), State::Aborted);
    EXPECT_EQ(request->GetResult(), Result::ConnectionError);
    EXPECT_EQ(request->Error(), "Request aborted");
    request->Abort();  // no effect once done

    server_.ReleaseHangs();
    // Give a late reply every chance to arrive; it must not reach the request.
    ASSERT_TRUE(server_.WaitForRequest("/echo/hang", 5s));
    // Status 0 marks a log entry whose reply is still open. The return value is left unused
    // because this only gives the reply time; the proof is in the expectations after it.
    RunUntil([&] { return server_.RequestsTo("/echo/hang")[0]["status"] != 0; }, 5s);
    // A few more frames deliver whatever may be queued for the main thread before the completions
    // are counted.
    engine::Engine::RunFrames(5);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(request->GetState(), State::Aborted);
    EXPECT_FALSE(std::filesystem::exists(dir / "never.bin"));
    // The worker drops the partial file once it has processed the abort.
    EXPECT_TRUE(RunUntil([&] { return !HasTempFiles(dir); }, 5s));
}

// Each fault sits on its own path, so the three requests can run together without using up each
// other's switch.
TEST_F(WebTest, FaultSwitchesShowAsTheMatchingResults) {
    server_.SetFault("/echo/f", "fail:1:503");
    server_.SetFault("/echo/t", "truncate:3");
    server_.SetFault("/echo/r", "replace:<html>");
    auto failed = WebRequest::Get(server_.HttpUrl("/echo/f"))->Send();
    auto cut = WebRequest::Get(server_.HttpUrl("/echo/t"))->Send();
    auto replaced = WebRequest::Get(server_.HttpUrl("/echo/r"))->Send();
    ASSERT_TRUE(RunUntil([&] { return failed->IsDone() && cut->IsDone() && replaced->IsDone(); }));
    EXPECT_EQ(failed->GetResult(), Result::ProtocolError);
    EXPECT_EQ(failed->ResponseCode(), 503);
    EXPECT_EQ(failed->ReasonPhrase(), "Service Unavailable");
    EXPECT_EQ(cut->GetResult(), Result::ConnectionError);
    EXPECT_FALSE(cut->Error().empty());
    // A replaced body is a complete reply with a good status, so the result is Success; only the
    // caller can notice that the content is not what it asked for.
    EXPECT_EQ(replaced->GetResult(), Result::Success);
    EXPECT_EQ(replaced->Text(), "<html>");

    // "fail:1:503" covers a single request and is now spent, so the same path answers normally
    // without ClearFaults.
    auto retried = WebRequest::Get(server_.HttpUrl("/echo/f"))->Send();
    ASSERT_TRUE(RunUntilDone(retried));
    EXPECT_EQ(retried->GetResult(), Result::Success);
}

}  // namespace
}  // namespace web::testing
