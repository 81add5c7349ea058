// Starts the devserver binary for a test: free loopback ports, its own state and content folders,
// control calls (faults, request log), and a stop in the destructor.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace chatserver {
class ChatServerProcess;
}

namespace devserver {

class TestServerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TestServerOptions {
    // Served under /cdn/; empty gives a fresh folder inside the server's temporary folder.
    std::filesystem::path content_dir;
    // ROUTE=SPEC, passed as --fault on the command line.
    std::vector<std::string> faults;
    int max_seconds = 300;
    std::vector<std::string> extra_args;
    // Also starts the chat server (prosody, logins checked here) and lists it in the directory
    // as "chatserver.hesk" {host, https_port = its c2s port}.
    bool chat_server = false;
};

class TestServer {
public:
    TestServer();
    explicit TestServer(TestServerOptions options);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    int HttpPort() const { return http_port_; }
    int HttpsPort() const { return https_port_; }
    int MismatchPort() const { return mismatch_port_; }

    // "http://127.0.0.1:PORT" + path.
    std::string HttpUrl(std::string_view path = "") const;
    // "https://127.0.0.1:PORT" + path; the certificate names 127.0.0.1 and localhost.
    std::string HttpsUrl(std::string_view path = "") const;
    // HTTPS whose certificate, from the same authority, names another host.
    std::string MismatchHttpsUrl(std::string_view path = "") const;
    // The local authority that issued both server certificates (PEM).
    const std::filesystem::path& CaFile() const { return ca_file_; }
    // The server certificate (127.0.0.1, localhost) and its key, for other local TLS peers.
    std::filesystem::path ServerCertFile() const { return ca_file_.parent_path() / "server.pem"; }
    std::filesystem::path ServerKeyFile() const { return ca_file_.parent_path() / "server.key"; }
    const std::filesystem::path& ContentDir() const { return content_dir_; }
    // The chat server's c2s port (0 without the chat_server option).
    int ChatPort() const;
    // Points the directory's "chatserver.hesk" entry elsewhere (a relay, another server).
    void SetChatEntry(const std::string& host, int port) const;

    // Writes a file below the content folder (creating folders); served as /cdn/<relative>.
    void WriteContent(const std::filesystem::path& relative, std::string_view bytes) const;

    // Fault switches: SPEC as on the command line ("fail:2:503", "delay:200", "hang", ...).
    void SetFault(const std::string& route, const std::string& spec) const;
    void ClearFault(const std::string& route) const;
    // Clears every switch and lets hanging requests go on.
    void ClearFaults() const;
    void ReleaseHangs() const;

    // Request log entries (objects with seq, scheme, method, path, target, query, headers, body,
    // body_size, status, faults; multipart requests also multipart: [{name, value} or
    // {name, filename, content_type, size}]), oldest first.
    nlohmann::json RequestLog() const;
    std::vector<nlohmann::json> RequestsTo(std::string_view path) const;
    void ClearRequestLog() const;
    // Polls the log until a request for the path has arrived (in progress or done).
    bool WaitForRequest(std::string_view path, std::chrono::milliseconds timeout) const;

    // SIGTERM, then waits; returns the exit code (or -signal). Called by the destructor.
    int Stop();
    bool Running() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

    // The binary that this helper starts.
    static std::filesystem::path BinaryPath();

private:
    nlohmann::json Control(const std::string& method, const std::string& path,
                           const std::string& body = "") const;

    pid_t pid_ = -1;
    int exit_code_ = 0;
    int http_port_ = 0;
    int https_port_ = 0;
    int mismatch_port_ = 0;
    std::filesystem::path temp_dir_;
    std::filesystem::path ca_file_;
    std::filesystem::path content_dir_;
    std::unique_ptr<chatserver::ChatServerProcess> chat_;
};

}  // namespace devserver
