// prosody child process: configuration, start, readiness wait and stop.
#include "chatserver/chat_server_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#ifndef CHATSERVER_MODULE_DIR
#error "CHATSERVER_MODULE_DIR must name the folder of the server's Lua modules"
#endif

namespace chatserver {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Applies to a single Start. Running over it throws and is not retried; only a port conflict leads
// to another attempt.
constexpr auto kStartTimeout = 20s;
// Time the child gets between SIGTERM and SIGKILL.
constexpr auto kStopTimeout = 5s;

fs::path MakeTempDir() {
    const char* base = std::getenv("TMPDIR");
    // mkdtemp replaces the six X's in this buffer and creates the folder for the current user
    // only. An empty TMPDIR counts as unset.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/chatserver-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw ChatServerError("cannot create a temporary folder");
    return pattern;
}

// A port nobody listens on now; prosody cannot rebind one in TIME-WAIT, so each start takes a
// new one.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw ChatServerError("socket failed");
    // The port stays zero, which makes bind pick an unused one; getsockname then reads it back.
    // Once the socket is closed another process may take the port before prosody binds it, and for
    // that case Start can return false.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        throw ChatServerError("cannot find a free port");
    }
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Shows only that somebody answers on the port, so Start pairs it with OwnsListener. A failure to
// create the socket counts as not ready, and the next poll tries again.
bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// Whether process `pid` owns a socket listening on 127.0.0.1:port. Parallel tests may pick the
// same free port; then the other process answers connects while prosody failed to bind.
bool OwnsListener(pid_t pid, int port) {
    std::ifstream tcp("/proc/net/tcp");
    std::string line;
    std::getline(tcp, line);
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
    std::vector<std::string> inodes;
    while (std::getline(tcp, line)) {
        std::istringstream in(line);
        // The queue sizes form one token and so do the timer fields, since colons join them; that
        // makes the inode the tenth word.
        std::string slot, local, remote, state, queues, timer, retrans, uid, timeout, inode;
        in >> slot >> local >> remote >> state >> queues >> timer >> retrans >> uid >> timeout >>
            inode;
        // State 0A is LISTEN. Accepted or outgoing connections on the same address have other
        // states and must not count.
        if (local == wanted && state == "0A") inodes.push_back("socket:[" + inode + "]");
    }
    std::error_code ec;
    // Each open socket of a process appears in its fd folder as a link reading "socket:[inode]",
    // which ties the table row to the process. If the process is gone, the error code leaves
    // nothing to walk.
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code link_ec;
        // A descriptor may close between listing and reading; the error then gives an empty target
        // that matches no inode.
        const auto target = fs::read_symlink(fd.path(), link_ec).string();
        for (const auto& i : inodes) {
            if (target == i) return true;
        }
    }
    return false;
}

// A Lua string literal.
std::string Lua(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Backslash and quote get a backslash in front, and a line break becomes \n because a
        // quoted Lua string cannot span lines: a"b turns into "a\"b".
        if (c == '\\' || c == '"') out.push_back('\\');
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out.push_back(c);
    }
    return out + "\"";
}

std::string Lua(const fs::path& path) {
    return Lua(path.string());
}

}  // namespace

ChatServerProcess::ChatServerProcess(ChatServerOptions options) : options_(std::move(options)) {
    if (options_.verify_port <= 0) throw ChatServerError("the backend's port is missing");
    for (int attempt = 1;; ++attempt) {
        // False means a port conflict alone; other failures throw out of Start. Each retry gets a
        // new folder and a new port, up to three attempts.
        if (Start()) return;
        // The log has to be read before Stop, which deletes the folder it lies in. Stop is called
        // by hand because the destructor does not run when a constructor throws.
        const auto text = LogText();
        Stop();
        if (attempt == 3) throw ChatServerError("prosody found no free port: " + text);
    }
}

bool ChatServerProcess::Start() {
    temp_dir_ = MakeTempDir();
    fs::create_directories(temp_dir_ / "data");
    port_ = FreePort();
    const auto config = temp_dir_ / "prosody.cfg.lua";
    WriteConfig(config);

    // -F keeps prosody in the foreground, so the forked process itself is the server and pid_
    // stays valid for signals and waiting.
    std::vector<std::string> args = {"prosody", "--config", config.string(), "-F"};
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must stay unchanged until exec. The list
    // is built before the fork because allocating in the child of a threaded process may deadlock.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string log = (temp_dir_ / "console.log").string();

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) throw ChatServerError("fork failed");
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no death signal would come; a changed
        // parent id reveals that. The child leaves with _exit so that it neither runs the parent's
        // exit handlers nor flushes its copied buffers.
        if (::getppid() != parent) ::_exit(127);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
        }
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    pid_ = pid;

    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    // Both tests are needed: a connection may be answered by another process that took the same
    // port.
    while (!Accepts(port_) || !OwnsListener(pid_, port_)) {
        // Returning false leaves the child and the folder in place; the constructor reads the log
        // and then calls Stop.
        if (LogText().find("Failed to open server port") != std::string::npos) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // waitpid has reaped the child, so its id may be reused and must not be signalled
            // later. A prosody that could not be executed also ends up here, with exit code 127.
            pid_ = -1;
            const auto text = LogText();
            std::error_code ec;
            fs::remove_all(temp_dir_, ec);
            throw ChatServerError("prosody exited at start: " + text);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            const auto text = LogText();
            Stop();
            throw ChatServerError("prosody did not open its port in time: " + text);
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

ChatServerProcess::~ChatServerProcess() {
    Stop();
}

// May be called repeatedly: pid_ and temp_dir_ are reset once handled, so a second call finds
// nothing to do.
void ChatServerProcess::Stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + kStopTimeout;
        int status = 0;
        while (true) {
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            // Zero from waitpid means the child still runs. An error other than an interruption,
            // such as no such child, also ends the wait, since nothing is left to reap.
            if (done == pid_ || (done < 0 && errno != EINTR)) break;
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(5ms);
        }
        pid_ = -1;
    }
    if (!temp_dir_.empty()) {
        std::error_code ec;
        // Comes after the child is gone, as it writes into this folder. The error code keeps a
        // failed removal from throwing out of the destructor.
        fs::remove_all(temp_dir_, ec);
        temp_dir_.clear();
    }
}

std::string ChatServerProcess::LogText() const {
    std::string text;
    // console.log holds the child's stdout and stderr, prosody.log what the configured logger
    // writes. A file that does not exist yet adds nothing.
    for (const char* name : {"console.log", "prosody.log"}) {
        std::ifstream in(temp_dir_ / name);
        std::stringstream s;
        s << in.rdbuf();
        text += s.str();
    }
    return text;
}

void ChatServerProcess::WriteConfig(const fs::path& file) const {
    const std::string verify_url =
        "https://localhost:" + std::to_string(options_.verify_port) + "/hesk/gateway/chat/verify";
    std::ofstream out(file, std::ios::trunc);
    out << "-- Generated for one test run.\n"
        << "run_as_root = true\n"
        << "daemonize = false\n"
        << "pidfile = " << Lua(temp_dir_ / "prosody.pid") << "\n"
        << "data_path = " << Lua(temp_dir_ / "data") << "\n"
        << "plugin_paths = { " << Lua(std::string(CHATSERVER_MODULE_DIR)) << " }\n"
        << "log = { { levels = { min = \"info\" }, to = \"file\", filename = "
        << Lua(temp_dir_ / "prosody.log") << " } }\n"
        << "interfaces = { \"127.0.0.1\" }\n"
        << "local_interfaces = { \"127.0.0.1\" }\n"
        << "c2s_interfaces = { \"127.0.0.1\" }\n"
        << "c2s_ports = { " << port_ << " }\n"
        << "c2s_direct_tls_ports = {}\n"
        << "s2s_ports = {}\n"
        << "modules_disabled = { \"s2s\", \"offline\" }\n"
        << "modules_enabled = { \"roster\", \"saslauth\", \"tls\", \"disco\", \"ping\", \"mam\","
           " \"privacy_lists\" }\n"
        << "storage = \"memory\"\n"
        << "c2s_require_encryption = true\n"
        << "allow_registration = false\n"
        << "ssl = { certificate = " << Lua(options_.cert_file)
        << ", key = " << Lua(options_.key_file)
        << " }\n"
        // prosody's own resolver ignores /etc/hosts without this, and "localhost" must resolve.
        << "unbound = { hoststxt = true }\n"
        << "authentication = \"character_token\"\n"
        << "character_token_verify_url = " << Lua(verify_url) << "\n"
        << "character_token_cafile = " << Lua(options_.ca_file) << "\n"
        << "\nVirtualHost " << Lua(options_.domain) << "\n"
        << "\nComponent " << Lua(MucDomain()) << " \"muc\"\n"
        << "    modules_enabled = { \"muc_mam\", \"muc_mute_code\" }\n"
        << "    muc_log_by_default = true\n"
        << "    muc_room_locking = false\n"
        << "    muc_room_default_persistent = true\n";
    // A failed open turns the insertions above into no-ops, so this one test covers the open as
    // well.
    if (!out) throw ChatServerError("cannot write " + file.string());
}

}  // namespace chatserver
