// Runs prosody as a child process for tests: a generated configuration in a temporary folder, a
// fresh loopback c2s port per start, logins checked at the backend's chat verify route.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace chatserver {

class ChatServerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ChatServerOptions {
    // The backend's HTTPS port; logins are checked at
    // https://localhost:PORT/hesk/gateway/chat/verify.
    int verify_port = 0;
    // Authority that issued the backend's and the server's certificates.
    std::filesystem::path ca_file;
    // Certificate and key the server presents to clients (e.g. the backend's mismatch pair).
    std::filesystem::path cert_file;
    std::filesystem::path key_file;
    // The XMPP host; rooms live on "conference." + domain.
    std::string domain = "localhost";
};

// Starts at construction (waits at most 20 s for the port) and stops in the destructor: SIGTERM,
// then SIGKILL. The child dies with its parent.
class ChatServerProcess {
public:
    explicit ChatServerProcess(ChatServerOptions options);
    ~ChatServerProcess();
    ChatServerProcess(const ChatServerProcess&) = delete;
    ChatServerProcess& operator=(const ChatServerProcess&) = delete;

    int Port() const { return port_; }
    const std::string& Domain() const { return options_.domain; }
    std::string MucDomain() const { return "conference." + options_.domain; }
    pid_t Pid() const { return pid_; }
    // The server's log (for failure messages).
    std::string LogText() const;

    void Stop();

private:
    // False when another process holds the port (the caller tries a new one).
    bool Start();
    void WriteConfig(const std::filesystem::path& file) const;

    ChatServerOptions options_;
    std::filesystem::path temp_dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace chatserver
