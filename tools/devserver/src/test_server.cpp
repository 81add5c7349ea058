// Test helper that runs the devserver binary as a child process.
#include "devserver/test_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <chatserver/chat_server_process.h>
#include <httplib.h>

#ifndef DEVSERVER_BINARY
#error "DEVSERVER_BINARY must name the devserver executable"
#endif

namespace devserver {
namespace {

namespace fs = std::filesystem;

// Runs the devserver binary as a child for the lifetime of a TestServer and steers it over HTTP.
// The constructor makes a temporary folder, forks and executes the binary, reads its ports and CA
// path from one line of stdout, then checks its health. The fault and log methods are blocking
// calls through Control, which needs the http port from that line and throws TestServerError on
// failure. Stop ends the child and keeps its exit code; the destructor calls it before deleting
// the folder.
constexpr auto kStartTimeout = std::chrono::seconds(20);
constexpr auto kStopTimeout = std::chrono::seconds(10);

fs::path MakeTempDir() {
    std::string pattern = (fs::temp_directory_path() / "devserver-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the string must be writable and afterwards
    // holds the real path.
    if (!::mkdtemp(pattern.data())) throw TestServerError("cannot create a temporary folder");
    return pattern;
}

// Reads the child's first stdout line, bounded in time.
std::string ReadLine(int fd, std::chrono::milliseconds timeout) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) throw TestServerError("devserver did not report its ports in time");
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        // A timeout goes back to the top, where the deadline check throws. The time left is
        // recomputed on each pass, so interruptions do not extend the wait.
        if (ready <= 0) continue;
        char c;
        const auto n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes means end of file: the child closed its stdout, as happens when it exits
        // early or exec fails. What it had printed so far goes into the message.
        if (n <= 0) throw TestServerError("devserver exited before it was ready: " + line);
        if (c == '\n') return line;
        line.push_back(c);
    }
}

int PortFrom(const std::string& line, const std::string& key) {
    // The leading space and the equals sign keep "http" from matching inside "https=". In "ready
    // http=8080 https=8443" the match is at 5, so the number starts at 5 + 4 + 2 = 11, and atoi
    // stops at the next space.
    const auto at = line.find(" " + key + "=");
    if (at == std::string::npos) throw TestServerError("no " + key + " port in: " + line);
    return std::atoi(line.c_str() + at + key.size() + 2);
}

std::string ValueFrom(const std::string& line, const std::string& key) {
    const auto at = line.find(" " + key + "=");
    if (at == std::string::npos) throw TestServerError("no " + key + " in: " + line);
    const auto start = at + key.size() + 2;
    // The value ends at the next space, so it cannot contain one. For the last value find returns
    // npos, and substr cuts the oversized length at the end of the line.
    return line.substr(start, line.find(' ', start) - start);
}

}  // namespace

fs::path TestServer::BinaryPath() {
    return DEVSERVER_BINARY;
}

TestServer::TestServer() : TestServer(TestServerOptions{}) {}

TestServer::TestServer(TestServerOptions options) {
    temp_dir_ = MakeTempDir();
    // Only temp_dir_ is deleted at the end, so a content folder given by the caller survives the
    // server.
    content_dir_ = options.content_dir.empty() ? temp_dir_ / "content" : options.content_dir;
    fs::create_directories(content_dir_);

    std::vector<std::string> args = {
        BinaryPath().string(), "--state-dir",   (temp_dir_ / "state").string(),     "--content-dir",
        content_dir_.string(), "--max-seconds", std::to_string(options.max_seconds)};
    for (const auto& fault : options.faults) {
        args.push_back("--fault");
        args.push_back(fault);
    }
    args.insert(args.end(), options.extra_args.begin(), options.extra_args.end());
    // Built before the fork because allocating memory in the child is not async-signal-safe. The
    // pointers lead into args, which must not change until exec.
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int out[2];
    // Close-on-exec removes both pipe ends from the new program; the dup2 copy on stdout does not
    // inherit the flag and stays open. With the parent's write end closed as well, the child's
    // exit shows up as end of file.
    if (::pipe2(out, O_CLOEXEC) != 0) throw TestServerError("pipe failed");
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(out[0]);
        ::close(out[1]);
        throw TestServerError("fork failed");
    }
    if (pid == 0) {
        // Only async-signal-safe calls until exec.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no death signal would come. The changed
        // parent id reveals that, and the child exits.
        if (::getppid() != parent) ::_exit(127);
        ::dup2(out[1], STDOUT_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // Set before the try block so that Stop in the handler below can find the child.
    pid_ = pid;
    try {
        const auto line = ReadLine(out[0], kStartTimeout);
        ::close(out[0]);
        http_port_ = PortFrom(line, "http");
        https_port_ = PortFrom(line, "https");
        mismatch_port_ = PortFrom(line, "mismatch");
        ca_file_ = ValueFrom(line, "ca");
        const auto health = Control("GET", "/_control/health");
        if (health.value("status", "") != "ok") throw TestServerError("devserver is not healthy");
        // Started only now because it needs the devserver's https port and CA file. Its own port
        // is then posted back to the devserver.
        if (options.chat_server) {
            chatserver::ChatServerOptions chat;
            chat.verify_port = https_port_;
            chat.ca_file = ca_file_;
            chat.cert_file = ServerCertFile();
            chat.key_file = ServerKeyFile();
            chat_ = std::make_unique<chatserver::ChatServerProcess>(chat);
            SetChatEntry("localhost", chat_->Port());
        }
    } catch (...) {
        ::close(out[0]);
        // A constructor that throws gets no destructor call, so the child and the folder are
        // cleaned up here. The error_code form of remove_all keeps a failed removal from replacing
        // the original exception.
        Stop();
        std::error_code ec;
        fs::remove_all(temp_dir_, ec);
        throw;
    }
}

TestServer::~TestServer() {
    Stop();
    std::error_code ec;
    fs::remove_all(temp_dir_, ec);
}

int TestServer::Stop() {
    // The chat server goes first, since it was set up to use the devserver.
    chat_.reset();
    // A repeated call, such as the destructor's after an explicit Stop, returns the remembered
    // code.
    if (pid_ <= 0) return exit_code_;
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kStopTimeout;
    int status = 0;
    while (true) {
        // Returns 0 while the child still runs, so the loop polls until the deadline and then
        // kills it.
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) break;
        if (done < 0 && errno != EINTR) {
            status = 0;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    pid_ = -1;
    // A death by signal is stored as a negative number: a child killed with SIGKILL, signal 9,
    // gives -9, which cannot be confused with an exit code.
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return exit_code_;
}

std::string TestServer::HttpUrl(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(http_port_) + std::string(path);
}

std::string TestServer::HttpsUrl(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(https_port_) + std::string(path);
}

std::string TestServer::MismatchHttpsUrl(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(mismatch_port_) + std::string(path);
}

int TestServer::ChatPort() const {
    return chat_ ? chat_->Port() : 0;
}

void TestServer::SetChatEntry(const std::string& host, int port) const {
    // The port is sent as text, so 5222 becomes "5222".
    nlohmann::json entry = {
        {"schema", "xmpp"}, {"host", host}, {"https_port", std::to_string(port)}};
    Control("POST", "/_gameservice/config", nlohmann::json{{"chat", entry}}.dump());
}

void TestServer::WriteContent(const fs::path& relative, std::string_view bytes) const {
    const auto path = content_dir_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw TestServerError("cannot write " + path.string());
}

nlohmann::json TestServer::Control(const std::string& method, const std::string& path,
                                   const std::string& body) const {
    // A new client for each call leaves no idle keep-alive connection behind that could hold up
    // the child's shutdown.
    httplib::Client client("127.0.0.1", http_port_);
    client.set_connection_timeout(5);
    client.set_read_timeout(5);
    client.set_write_timeout(5);
    // Any method other than GET and POST is sent as DELETE.
    auto result = method == "GET"    ? client.Get(path)
                  : method == "POST" ? client.Post(path, body, "application/json")
                                     : client.Delete(path);
    if (!result) {
        throw TestServerError("control call " + method + " " + path +
                              " failed: " + httplib::to_string(result.error()));
    }
    // Parsing without exceptions lets an error answer that is not JSON reach the status check,
    // which reports its raw text. A 200 answer that is not JSON comes back as a discarded value.
    auto reply = nlohmann::json::parse(result->body, nullptr, false);
    if (result->status != 200) {
        throw TestServerError("control call " + method + " " + path + " answered " +
                              std::to_string(result->status) + ": " + result->body);
    }
    return reply;
}

void TestServer::SetFault(const std::string& route, const std::string& spec) const {
    Control("POST", "/_control/faults", nlohmann::json{{"route", route}, {"fault", spec}}.dump());
}

void TestServer::ClearFault(const std::string& route) const {
    // The route is encoded because characters such as & or # would otherwise end the parameter
    // early.
    Control("DELETE", "/_control/faults?route=" + httplib::detail::encode_query_param(route));
}

void TestServer::ClearFaults() const {
    Control("DELETE", "/_control/faults");
}

void TestServer::ReleaseHangs() const {
    Control("POST", "/_control/release");
}

nlohmann::json TestServer::RequestLog() const {
    return Control("GET", "/_control/log");
}

std::vector<nlohmann::json> TestServer::RequestsTo(std::string_view path) const {
    std::vector<nlohmann::json> out;
    for (const auto& entry : RequestLog()) {
        // The path must match in full: "/a" does not find "/a/b". An entry without a path compares
        // as empty.
        if (entry.value("path", "") == path) out.push_back(entry);
    }
    return out;
}

void TestServer::ClearRequestLog() const {
    Control("DELETE", "/_control/log");
}

bool TestServer::WaitForRequest(std::string_view path, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // Looks before checking the time, so a zero timeout still tests once. Requests are logged
        // on arrival, so true does not mean the answer was sent, and older entries count unless
        // the log was cleared.
        if (!RequestsTo(path).empty()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace devserver
