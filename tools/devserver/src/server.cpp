// Listener set-up and the wrapper that applies faults and logs each request.
#include "server.h"

#include <sys/socket.h>

#include <algorithm>

namespace devserver {
namespace {

// Serves one route table, fault table, request log and gate through three listeners on 127.0.0.1.
// Start gathers the routes from the modules, installs them on each listener and binds all ports
// before it launches one accepting thread per listener. A request to a module route or an unknown
// path goes through Guard, which takes its faults, logs it, and either answers itself or runs the
// handler and reworks the response. Most body faults wrap the content provider, so they act while
// the library sends, after Guard has returned. Stop signals the gate first, then waits for
// serving_ to reach zero.
constexpr size_t kWorkerThreads = 64;
constexpr int kListenBacklog = 1024;

// The library listens with a backlog of 5: a burst of clients would see dropped connection
// attempts and, after their retries, closed connections. Listening again widens the queue.
template <class Base>
class WideBacklog : public Base {
public:
    using Base::Base;
    // Needs the bound socket, so call it only after a successful bind. The socket is a protected
    // member of the library's server, which is why this is a subclass.
    void WidenBacklog() { ::listen(this->svr_sock_, kListenBacklog); }
};

// The body as a content provider, whatever form the handler gave it.
void ToProvider(httplib::Response& res) {
    if (res.content_provider_) return;
    // The library calls the provider after this function has returned, so the lambda shares
    // ownership of the text instead of pointing into the response.
    auto body = std::make_shared<std::string>(std::move(res.body));
    res.body.clear();
    const auto type = res.has_header("Content-Type") ? res.get_header_value("Content-Type")
                                                     : std::string("text/plain");
    res.set_content_provider(body->size(), type,
                             [body](size_t offset, size_t length, httplib::DataSink& sink) {
                                 return sink.write(body->data() + offset, length);
                             });
}

// Serves only the first `keep` bytes of the body while announcing its full length, then drops the
// connection: the peer sees a short read.
void Truncate(httplib::Response& res, size_t keep) {
    ToProvider(res);
    auto inner = res.content_provider_;
    // Returning false makes the library abort the transfer, while the announced length stays
    // untouched. With keep 100 and a call for offset 0, length 1000, min(1000, 100 - 0) lets 100
    // bytes out; the next call comes with offset 100 and fails.
    res.content_provider_ = [inner, keep](size_t offset, size_t length, httplib::DataSink& sink) {
        if (offset >= keep) return false;
        return inner(offset, std::min(length, keep - offset), sink);
    };
}

// Serves the same number of bytes with the byte at `at` changed.
void Corrupt(httplib::Response& res, size_t at) {
    ToProvider(res);
    auto inner = res.content_provider_;
    res.content_provider_ = [inner, at](size_t offset, size_t length, httplib::DataSink& sink) {
        // The inner provider may write in several pieces, so a relay sink follows the body offset
        // of each one. With `at` 5 and a 4-byte piece starting at offset 4, the piece covers 4 to
        // 7 and its index 1 is changed. An `at` past the end changes nothing.
        httplib::DataSink relay;
        size_t position = offset;
        relay.write = [&](const char* data, size_t n) {
            if (at >= position && at < position + n) {
                std::string copy(data, n);
                // XOR with a non-zero value cannot give back the same byte, so the change is
                // certain. It is made in a copy because the data belongs to the provider.
                copy[at - position] = static_cast<char>(copy[at - position] ^ 0x5A);
                position += n;
                return sink.write(copy.data(), n);
            }
            position += n;
            return sink.write(data, n);
        };
        // Forwarded so that a provider which polls the sink or ends the stream itself still acts
        // on the real connection.
        relay.is_writable = sink.is_writable;
        relay.done = sink.done;
        return inner(offset, length, relay);
    };
}

// Serves the first `keep` bytes, then holds the connection open without sending more until hangs
// are released or the server stops.
void Stall(httplib::Response& res, size_t keep, Gate* gate) {
    ToProvider(res);
    auto inner = res.content_provider_;
    res.content_provider_ = [inner, keep, gate](size_t offset, size_t length,
                                                httplib::DataSink& sink) {
        if (offset >= keep) {
            // Blocks this connection's worker. Once it returns, false ends the transfer, so the
            // rest of the body is not sent even after a release.
            gate->Hang();
            return false;
        }
        return inner(offset, std::min(length, keep - offset), sink);
    };
}

// A body without a length that never ends (until the peer goes or the server stops).
void Endless(httplib::Response& res, Gate* gate) {
    // The fixed length, its headers and the old provider must go before the chunked provider is
    // set, or the answer would describe two different bodies. Content-Range goes too, since the
    // status is forced to 200.
    res.content_provider_ = nullptr;
    res.content_provider_resource_releaser_ = nullptr;
    res.content_length_ = 0;
    res.body.clear();
    res.headers.erase("Content-Length");
    res.headers.erase("Content-Range");
    res.status = 200;
    res.set_chunked_content_provider("application/octet-stream",
                                     [gate](size_t, httplib::DataSink& sink) {
                                         // One read-only block shared by all endless responses, so
                                         // many of them at once cost no extra memory.
                                         static const std::string chunk(64 * 1024, 'e');
                                         if (gate->Stopping()) return false;
                                         return sink.write(chunk.data(), chunk.size());
                                     });
}

void Replace(httplib::Response& res, const std::string& body) {
    // Read before the headers are erased: the replacement keeps the content type of the handler's
    // answer, and its status as well.
    const auto type = res.has_header("Content-Type") ? res.get_header_value("Content-Type")
                                                     : std::string("text/plain");
    res.content_provider_ = nullptr;
    res.content_provider_resource_releaser_ = nullptr;
    res.content_length_ = 0;
    res.headers.erase("Content-Length");
    res.headers.erase("Content-Type");
    res.set_content(body, type);
}

}  // namespace

DevServer::DevServer(const Options& options, const CertificateSet& certificates)
    : options_(options), certificates_(certificates) {
    // Faults from the options are in place before any listener exists, so they apply from the
    // first request.
    for (const auto& fault : options_.faults) faults_.AddAssignment(fault);
    context_.content_dir = options_.content_dir;
    context_.state_dir = options_.state_dir;
    // Handlers reach the gate through this pointer into the object itself, so a DevServer must
    // stay at one address; its copy operations are deleted.
    context_.gate = &gate_;
}

// Waits with Stop's default grace of one hour while connections are open. After an earlier
// successful Stop there are no listeners left and it returns at once.
DevServer::~DevServer() {
    Stop();
}

std::uint64_t DevServer::Guard(const std::string& scheme, const httplib::Request& req,
                               httplib::Response& res, const std::function<void()>& run) {
    // Handlers read Range themselves: the library's own slicing mishandles ranges past the
    // end. The request object is ours to change here; the library hands it out as const.
    const_cast<httplib::Request&>(req).ranges.clear();
    // Faults are taken before logging so that the entry can name them, and the entry is made
    // before any delay or hang so that a test can see a request that is still being held.
    auto decision = faults_.Take(req.path);
    const auto seq = log_.Begin(req, scheme, decision.applied);
    if (decision.delay_ms > 0) gate_.Sleep(std::chrono::milliseconds(decision.delay_ms));
    if (decision.hang) gate_.Hang();
    // Checked after the waits, because a stop may be what ended them; the handler then does not
    // run.
    if (gate_.Stopping()) {
        res.status = 503;
        res.set_content("server stopping\n", "text/plain");
    } else if (decision.fail_status) {
        res.status = *decision.fail_status;
        res.set_content("injected failure\n", "text/plain");
    } else {
        run();
        // The library marks a status nobody set with -1. Filling in 200 here makes the log show
        // what the client gets.
        if (res.status == -1) res.status = 200;
        // The order decides how faults combine. Replacement comes first, so later offsets count
        // within the new body, and each wrapper encloses the one before: corrupt at 10 with
        // truncate at 20 sends 20 bytes, with byte 10 changed. Endless discards the earlier body,
        // and a redirect discards the whole response, headers included.
        if (decision.replace_body) Replace(res, *decision.replace_body);
        if (decision.corrupt_at) Corrupt(res, *decision.corrupt_at);
        if (decision.truncate_at) Truncate(res, *decision.truncate_at);
        if (decision.stall_at) Stall(res, *decision.stall_at, &gate_);
        if (decision.endless) Endless(res, &gate_);
        if (decision.redirect_to) {
            res = httplib::Response();
            res.status = 302;
            res.set_redirect(*decision.redirect_to, 302);
        }
    }
    // Runs before the body is sent, so a truncated or stalled transfer is logged with the status
    // of its header.
    log_.Finish(seq, res.status);
    return seq;
}

Handler DevServer::Wrap(const std::string& scheme, Handler handler) {
    // The lambda owns copies of the scheme and handler but points to this object, so the listeners
    // holding it must not outlive the DevServer.
    return [this, scheme, handler](const httplib::Request& req, httplib::Response& res) {
        Guard(scheme, req, res, [&] { handler(req, res); });
    };
}

httplib::Server::HandlerWithContentReader DevServer::WrapReading(const std::string& scheme,
                                                                 ReaderHandler handler) {
    return [this, scheme, handler](const httplib::Request& req, httplib::Response& res,
                                   const httplib::ContentReader& reader) {
        // Counts what the handler reads, for the log.
        std::size_t read = 0;
        bool reading = false;
        // The library's reader has a plain and a multipart form, and both are wrapped so that
        // either choice of the handler is counted. For multipart only the contents of the parts
        // count, not boundaries or part headers.
        const httplib::ContentReader counting(
            [&](httplib::ContentReceiver receiver) {
                // Set before the read starts, so a body the handler gave up on halfway is not read
                // a second time below.
                reading = true;
                return reader([&](const char* data, std::size_t length) {
                    read += length;
                    return receiver(data, length);
                });
            },
            [&](httplib::MultipartContentHeader header, httplib::ContentReceiver receiver) {
                reading = true;
                return reader(std::move(header), [&](const char* data, std::size_t length) {
                    read += length;
                    return receiver(data, length);
                });
            });
        const auto seq = Guard(scheme, req, res, [&] { handler(req, res, counting); });
        // A body nobody read (faults, stopping) is drained, so the client sees the answer
        // rather than a reset connection.
        if (!reading) counting([](const char*, std::size_t) { return true; });
        // The size is known only after Guard returns. Drained bytes pass through the same counter,
        // so a request answered by a fault still gets its body size logged.
        log_.SetBodySize(seq, read);
    };
}

void DevServer::Install(Listener& listener, const std::vector<Route>& routes) {
    auto& server = *listener.server;
    // A connection occupies a worker while it is open, so each hung or stalled request uses up one
    // of the 64 threads. The library owns and deletes the pool.
    server.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    // Also how long a fresh connection may wait for its first request: a busy client may be slow.
    server.set_keep_alive_timeout(10);
    server.set_read_timeout(10);
    server.set_write_timeout(10);
    // The library takes the first matching handler in registration order, so control routes go in
    // ahead of the modules' plain handlers.
    InstallControlRoutes(server, *this);
    for (const auto& route : routes) {
        // PostReading is the only Router method that sets a reader, so such a route is registered
        // as POST without looking at its method.
        if (route.reader) {
            server.Post(route.pattern, WrapReading(listener.scheme, route.reader));
            continue;
        }
        auto handler = Wrap(listener.scheme, route.handler);
        if (route.method == "GET") {
            server.Get(route.pattern, handler);
        } else if (route.method == "POST") {
            server.Post(route.pattern, handler);
        } else if (route.method == "PUT") {
            server.Put(route.pattern, handler);
        } else if (route.method == "PATCH") {
            server.Patch(route.pattern, handler);
        } else if (route.method == "DELETE") {
            server.Delete(route.pattern, handler);
        }
    }
    // Unknown paths still pass the faults and reach the log.
    auto not_found = Wrap(listener.scheme, [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("not found\n", "text/plain");
    });
    // Must stay last: these patterns match every path and would hide whatever is registered after
    // them.
    server.Get(".*", not_found);
    server.Post(".*", not_found);
    server.Put(".*", not_found);
    server.Patch(".*", not_found);
    server.Delete(".*", not_found);
}

void DevServer::Start() {
    Router router;
    for (const auto& module : RouteModules()) module.setup(router, context_);

    auto add = [this](std::string scheme, auto server, int port) {
        Listener listener;
        listener.scheme = std::move(scheme);
        // The pointer is taken before the unique_ptr is converted to the library's base type,
        // which has no WidenBacklog. It stays valid when listeners_ grows, because only the
        // Listener moves, not the server.
        listener.widen_backlog = [raw = server.get()] { raw->WidenBacklog(); };
        listener.server = std::move(server);
        listener.wanted_port = port;
        listeners_.push_back(std::move(listener));
    };
    add("http", std::make_unique<WideBacklog<httplib::Server>>(), options_.http_port);
    add("https",
        std::make_unique<WideBacklog<httplib::SSLServer>>(certificates_.server_cert.c_str(),
                                                          certificates_.server_key.c_str()),
        options_.https_port);
    add("https",
        std::make_unique<WideBacklog<httplib::SSLServer>>(certificates_.mismatch_cert.c_str(),
                                                          certificates_.mismatch_key.c_str()),
        options_.mismatch_port);
    // All listeners are bound before any thread starts, so a bad certificate or a busy port throws
    // while nothing is being served.
    for (auto& listener : listeners_) {
        if (!listener.server->is_valid()) {
            throw std::runtime_error("cannot load the TLS certificate or key");
        }
        Install(listener, router.Routes());
        // Port 0 asks the system for a free port. A failed bind gives -1 on either branch, so one
        // check below covers both.
        if (listener.wanted_port == 0) {
            listener.port = listener.server->bind_to_any_port("127.0.0.1");
        } else if (listener.server->bind_to_port("127.0.0.1", listener.wanted_port)) {
            listener.port = listener.wanted_port;
        } else {
            listener.port = -1;
        }
        if (listener.port <= 0) {
            throw std::runtime_error("cannot bind 127.0.0.1:" +
                                     std::to_string(listener.wanted_port));
        }
        listener.widen_backlog();
    }
    // The indexes follow the order of the add calls above.
    http_port_ = listeners_[0].port;
    https_port_ = listeners_[1].port;
    mismatch_port_ = listeners_[2].port;
    for (auto& listener : listeners_) {
        // Counted before the thread exists, so the counter does not miss a listener whose thread
        // has yet to run.
        ++serving_;
        listener.thread = std::thread([this, server = listener.server.get()] {
            server->listen_after_bind();
            --serving_;
        });
    }
}

bool DevServer::Stop(std::chrono::milliseconds grace) {
    // Comes first to free workers that wait in a hang or sleep; the listeners cannot finish while
    // those are blocked.
    gate_.Stop();
    for (auto& listener : listeners_) listener.server->stop();
    const auto deadline = std::chrono::steady_clock::now() + grace;
    // A listening call returns only after its workers have ended, so zero means that the open
    // connections are gone too.
    while (serving_ > 0) {
        // Threads and listeners are left as they are, so a later call can go on waiting.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (auto& listener : listeners_) {
        if (listener.thread.joinable()) listener.thread.join();
    }
    listeners_.clear();
    return true;
}

}  // namespace devserver
