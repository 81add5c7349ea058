// Process life: command-line errors, stop on SIGTERM (also with a hanging request), the time
// limit, and reuse of the local authority across runs.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include <devserver/test_server.h>

namespace {

using namespace std::chrono_literals;

// Runs the server as a real process and judges it by exit code, timing and the files it leaves.
// Bad command lines go through a shell with RunBinary, while the other tests let TestServer start
// the process and then stop it, wait for it to end, or start it again on the same folder. ReadFile
// returns an empty string for a file that cannot be opened, which the certificate check then
// catches.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int RunBinary(const std::vector<std::string>& args) {
    std::string command = devserver::TestServer::BinaryPath().string();
    // Single quotes keep the shell from splitting or expanding an argument; they hold as long as
    // the argument has no single quote itself.
    for (const auto& arg : args) command += " '" + arg + "'";
    command += " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not an exit code. Anything but a normal exit becomes -1,
    // which cannot equal the expected 2.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DevServerLifecycle, BadCommandLinesExitWithUsageError) {
    const std::string state =
        (std::filesystem::temp_directory_path() / "devserver-unused").string();
    // The first two cases lack a usable state folder. The others pass one, so the refusal has to
    // come from the argument after it, such as port 70000, above the limit of 65535.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--state-dir"},
        {"--state-dir", state, "--port", "70000"},
        {"--state-dir", state, "--max-seconds", "0"},
        {"--state-dir", state, "--fault", "/x=bogus"},
        {"--state-dir", state, "--fault", "noequals"},
        {"--state-dir", state, "--content-dir", "/does/not/exist"},
        {"--state-dir", state, "--what"},
    };
    for (const auto& args : cases) {
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        SCOPED_TRACE(joined);
        EXPECT_EQ(RunBinary(args), 2);
    }
}

TEST(DevServerLifecycle, StopsOnSigtermEvenWithARequestHanging) {
    devserver::TestServer server;
    server.SetFault("/echo/h", "hang");
    auto hung = std::async(std::launch::async, [&] {
        httplib::Client c("127.0.0.1", server.HttpPort());
        c.set_read_timeout(20);
        auto res = c.Get("/echo/h");
        return res ? res->status : -1;
    });
    ASSERT_TRUE(server.WaitForRequest("/echo/h", 5s));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(server.Stop(), 0);
    // Well below the client's 20 s read timeout, so a server that merely waited for the client to
    // give up would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    const int status = hung.get();
    // The hanging client may get a last 503 or lose its connection, depending on how far the
    // shutdown got; a 200 would mean the hang was released as if normal.
    EXPECT_TRUE(status == 503 || status == -1) << status;
}

TEST(DevServerLifecycle, StopsByItselfAfterMaxSeconds) {
    devserver::TestServerOptions options;
    options.max_seconds = 1;
    devserver::TestServer server(options);
    const pid_t pid = server.Pid();
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    pid_t done = 0;
    // With WNOHANG, waitpid gives 0 while the process runs, its pid once it has ended and -1 on
    // error. The deadline keeps a server that ignores its limit from blocking the test.
    while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(done, pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(DevServerLifecycle, KeepsItsAuthorityAcrossRunsWithTheSameStateFolder) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "devserver-state-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the path is copied from the string only after
    // this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path state = pattern;
    std::string first_ca;
    for (int run = 0; run < 2; ++run) {
        devserver::TestServerOptions options;
        options.extra_args = {"--state-dir", state.string()};
        // Lives inside the loop body, so the first server is gone before the second starts on the
        // same folder.
        devserver::TestServer server(options);
        EXPECT_EQ(server.CaFile().parent_path().parent_path(), state);
        const auto ca = ReadFile(server.CaFile());
        ASSERT_NE(ca.find("BEGIN CERTIFICATE"), std::string::npos);
        if (run == 0) {
            first_ca = ca;
            const auto perms = std::filesystem::status(state / "tls" / "server.key").permissions();
            EXPECT_EQ(perms & std::filesystem::perms::group_read, std::filesystem::perms::none);
            EXPECT_FALSE(std::filesystem::exists(state / "tls" / "ca.key"));
        } else {
            EXPECT_EQ(ca, first_ca);
        }
    }
    std::filesystem::remove_all(state);
}

}  // namespace
