// The devserver process core: one HTTP and two HTTPS listeners sharing routes, faults and log.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "certificates.h"
#include "faults.h"
#include "gate.h"
#include "options.h"
#include "request_log.h"
#include "route_module.h"

namespace devserver {

class DevServer {
public:
    DevServer(const Options& options, const CertificateSet& certificates);
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Binds every listener (throws on failure) and starts serving.
    void Start();
    // Releases waiting handlers and stops every listener, then waits up to `grace` for open
    // connections to end. Returns false when some are still open (an idle keep-alive connection
    // waits for its peer); the process should then exit without destroying the server.
    bool Stop(std::chrono::milliseconds grace = std::chrono::hours(1));

    int HttpPort() const { return http_port_; }
    int HttpsPort() const { return https_port_; }
    int MismatchPort() const { return mismatch_port_; }
    const CertificateSet& Certificates() const { return certificates_; }

    FaultTable& Faults() { return faults_; }
    RequestLog& Log() { return log_; }
    Gate& GetGate() { return gate_; }

private:
    struct Listener {
        std::string scheme;
        std::unique_ptr<httplib::Server> server;
        int wanted_port = 0;
        int port = 0;
        std::function<void()> widen_backlog;
        std::thread thread;
    };

    void Install(Listener& listener, const std::vector<Route>& routes);
    Handler Wrap(const std::string& scheme, Handler handler);
    httplib::Server::HandlerWithContentReader WrapReading(const std::string& scheme,
                                                          ReaderHandler handler);
    // Faults, log and the stopping check around one handler run; returns the log entry.
    std::uint64_t Guard(const std::string& scheme, const httplib::Request& req,
                        httplib::Response& res, const std::function<void()>& run);

    Options options_;
    CertificateSet certificates_;
    FaultTable faults_;
    RequestLog log_;
    Gate gate_;
    ServerContext context_;
    std::vector<Listener> listeners_;
    std::atomic<int> serving_{0};
    int http_port_ = 0;
    int https_port_ = 0;
    int mismatch_port_ = 0;
};

// The control endpoint under /_control/ (faults, request log, hang release, health).
void InstallControlRoutes(httplib::Server& server, DevServer& devserver);

}  // namespace devserver
