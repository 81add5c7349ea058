// HTTP/2 when the server offers it: an nginx front with the devserver's certificate, proxying to
// the devserver, started by the test on a loopback port.
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "web_test_support.h"

namespace web::testing {
namespace {

// Runs real requests through a local nginx that terminates TLS with HTTP/2 and forwards to the
// test server over HTTP/1.1. Http2Front picks a port, writes a configuration, forks nginx and
// polls until it accepts connections; its destructor stops the process. The test sends four
// requests together, then checks the negotiated version, the echoed content and the handling of a
// 404.
constexpr const char* kNginx = "/usr/sbin/nginx";

// Binds with port 0, left by the zeroed address, so the kernel picks an unused port, and reads the
// choice back with getsockname. The socket is closed before returning so that nginx can bind the
// number.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Makes one connection and drops it; connect fails until nginx is listening.
bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// nginx in the foreground, one process, everything it writes inside its own folder.
class Http2Front {
public:
    Http2Front(const devserver::TestServer& backend, const std::filesystem::path& dir)
        : dir_(dir), port_(FreePort()) {
        std::filesystem::create_directories(dir_);
        const auto d = dir_.string();
        // The temporary stream closes at the end of this statement, so the configuration is on
        // disk before nginx starts.
        std::ofstream(dir_ / "nginx.conf")
            << "daemon off;\nmaster_process off;\npid " << d << "/nginx.pid;\n"
            << "error_log " << d << "/error.log warn;\n"
            << "events { worker_connections 256; }\n"
            << "http {\n  access_log off;\n"
            << "  client_body_temp_path " << d << "/body;\n  proxy_temp_path " << d
            << "/proxy;\n  fastcgi_temp_path " << d << "/fcgi;\n  uwsgi_temp_path " << d
            << "/uwsgi;\n  scgi_temp_path " << d << "/scgi;\n"
            << "  server {\n    listen 127.0.0.1:" << port_ << " ssl http2;\n"
            << "    ssl_certificate " << backend.ServerCertFile().string() << ";\n"
            << "    ssl_certificate_key " << backend.ServerKeyFile().string() << ";\n"
            << "    location / {\n      proxy_pass http://127.0.0.1:" << backend.HttpPort()
            << ";\n      proxy_http_version 1.1;\n    }\n  }\n}\n";
        // Taken before the fork so the child has something to compare its parent with.
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The death signal covers only a parent that dies after prctl. If it died earlier, the
            // child has been re-parented and getppid differs. _exit skips the exit handlers and
            // buffers copied from the test process.
            if (::getppid() != parent) ::_exit(127);
            const std::string prefix = d + "/";
            const std::string error_log = d + "/error.log";
            const std::string conf = d + "/nginx.conf";
            ::execl(kNginx, kNginx, "-p", prefix.c_str(), "-e", error_log.c_str(), "-c",
                    conf.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!Accepts(port_)) {
            int status = 0;
            // nginx ended early, for example over a bad configuration. waitpid has reaped it, so
            // pid_ is cleared to keep the destructor from signalling a number that may be reused.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            // Gives up with ready_ still false but pid_ set, so the destructor still stops the
            // process.
            if (std::chrono::steady_clock::now() > deadline) return;
            std::this_thread::sleep_for(5ms);
        }
        ready_ = true;
    }

    ~Http2Front() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        // nginx gets five seconds to leave after SIGTERM. After that SIGKILL is sent, and the
        // blocking waitpid collects the process so no zombie remains.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(2ms);
        }
    }

    bool Ready() const { return ready_; }
    std::string Url(std::string_view path) const {
        return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
    }
    // Gives an empty string when the log does not exist, so it can be used in a failure message at
    // any time.
    std::string ErrorLog() const {
        std::ifstream in(dir_ / "error.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path dir_;
    int port_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

TEST_F(WebTest, UsesHttp2WhenTheServerOffersIt) {
    if (!std::filesystem::exists(kNginx)) GTEST_SKIP() << "nginx is not installed";
    Http2Front front(server_, engine_.DataDir() / "nginx");
    // A failed start prints nginx's own log as the reason.
    ASSERT_TRUE(front.Ready()) << front.ErrorLog();

    // All four are sent before any waiting, so they are in progress together.
    auto get = WebRequest::Get(front.Url("/echo/h2?n=1"))->Send();
    auto form = WebRequest::Post(front.Url("/echo/form"), {{"a", "1 2"}})->Send();
    auto multipart =
        WebRequest::PostMultipart(front.Url("/echo/multi"),
                                  {MultipartPart::File("f", "x.bin", std::string(70000, 'z'))})
            ->Send();
    auto missing = WebRequest::Get(front.Url("/echo/status/404"))->Send();
    ASSERT_TRUE(RunUntil([&] {
        return get->IsDone() && form->IsDone() && multipart->IsDone() && missing->IsDone();
    }));

    for (const auto& r : {get, form, multipart}) {
        SCOPED_TRACE(r->Url());
        EXPECT_EQ(r->GetResult(), Result::Success) << r->Error();
        EXPECT_EQ(r->HttpVersion(), "HTTP/2");
        EXPECT_EQ(r->ReasonPhrase(), "OK");  // HTTP/2 has no reason phrase of its own
        // HTTP/2 sends header names in lower case, so this also relies on ResponseHeader ignoring
        // case.
        EXPECT_EQ(r->ResponseHeader("Content-Type"), "application/json");
    }
    EXPECT_EQ(Echo(*get)["query"]["n"], "1");
    // The space travels as '+' ("a=1+2") and must come back as a space.
    EXPECT_EQ(Echo(*form)["form"]["a"], "1 2");
    // Equals the 70000 bytes sent, so the upload arrived whole through the proxy.
    EXPECT_EQ(Echo(*multipart)["files"][0]["size"], 70000);
    // A 404 is a completed exchange, yet it is reported as a protocol error with the status code
    // still available.
    EXPECT_EQ(missing->GetResult(), Result::ProtocolError);
    EXPECT_EQ(missing->ResponseCode(), 404);
    EXPECT_EQ(missing->ReasonPhrase(), "Not Found");
}

}  // namespace
}  // namespace web::testing
