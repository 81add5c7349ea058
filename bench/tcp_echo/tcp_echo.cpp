// Round trips of 1 KiB frames through TCPClient and TCPServer on loopback, with 1 and 64 clients,
// beside a plain Boost.Asio length-prefixed echo (no crypto, no codec) in the same run.
#include <utility>

#include <array>
#include <boost/asio.hpp>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include <engine/log.h>

#include "crypto/rsa.h"
#include "echo_common.h"
#include "net/iocp_conn.h"
#include "net/tcp_client.h"
#include "net/tcp_server.h"

using namespace echobench;
using tcp = asio::ip::tcp;

namespace {

// Measures our transport and a plain Asio echo under the same closed loop and prints their figures
// together. On each side a loopback server echoes frames to clients in the same process; once they
// are connected, Measure runs a warm-up and then the timed round trips. PingHandler drives our
// side and AsioPinger the baseline, both offering the Begin, Reserve, Bad and Rtts that the
// Measure template calls. The sides run one after the other, and main turns their results into
// ratios and the exit status.
constexpr auto kConnectWait = std::chrono::seconds(30);

// ---- our transport ----

// Server side: sends every message straight back on its connection.
class EchoHandler : public Net::Common::IHandlerMessage {
public:
    void HandleInitialize(std::shared_ptr<Net::Common::IConnection> conn) override { conn_ = conn; }
    void HandleConnected(bool) override {}
    void Handle(const Bytes& message) override {
        // Opened before Send, so allocations this thread makes inside it count as the send side's.
        SendScope scope;
        if (auto c = conn_.lock()) c->Send(message);
    }
    void HandleDisconnected() override {}
    void HandleClose() override {}

private:
    // Weak, so the handler does not keep its connection alive; once that is gone, Handle drops the
    // message.
    std::weak_ptr<Net::Common::IConnection> conn_;
};

RunResult RunOurs(int clients, int frames, const Options& o, const std::string& priv,
                  const std::string& pub) {
    using Net::Tcp::Client::TCPClient;
    using Net::Tcp::Server::TCPServer;
    using Net::Tcp::Server::TCPServerHandler;

    const Bytes payload = Payload(o.size);
    // Port 0 lets the system pick a free port, so the clients take the real one from EndPoint
    // after Start.
    auto server =
        TCPServer::Create(TCPServerHandler::Create()->H<EchoHandler>(), "127.0.0.1", 0, priv);
    server->Start();
    const int port = server->EndPoint()->Port;

    // Declared before the handlers, which keep references to it and to payload.
    Latch connected(clients);
    std::vector<std::shared_ptr<PingHandler>> handlers;
    std::vector<std::shared_ptr<TCPClient>> tcp;
    for (int i = 0; i < clients; ++i) {
        handlers.push_back(std::make_shared<PingHandler>(payload, connected));
        tcp.push_back(TCPClient::Create(handlers.back()));
        tcp.back()->Connect("127.0.0.1", port, pub);
    }
    // Stays not ok if the wait below fails, so the teardown still runs and PrintRun reports a
    // failure.
    RunResult result;
    if (connected.Wait(kConnectWait))
        result = Measure(handlers, frames, o, "ours", clients == 1);
    else
        std::printf("ours: not every client finished its key exchange\n");
    for (auto& c : tcp) c->Close();
    server->Stop();
    // A timeout here is only reported; the figures already taken stand.
    if (!Net::Tcp::Common::IOCPConn::WaitForThreads(0, std::chrono::seconds(10)))
        std::printf("ours: receive threads still running after stop\n");
    return result;
}

// ---- Boost.Asio baseline: 4-byte little-endian length, then the payload ----

uint32_t ReadLen(const uint8_t* p) {
    // The bytes 00 04 00 00 give 4 << 8 = 1024. Each byte is widened to unsigned first, because a
    // byte of 128 or more shifted by 24 would overflow a signed int.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Alternates between reading a frame and writing it back, with one operation pending at a time, so
// head_ and body_ need no lock. Each pending handler holds self; when one returns without starting
// another operation, the last reference goes and the socket closes.
class AsioEchoSession : public std::enable_shared_from_this<AsioEchoSession> {
public:
    explicit AsioEchoSession(tcp::socket s) : sock_(std::move(s)) {}
    void Start() { ReadHead(); }

private:
    void ReadHead() {
        auto self = shared_from_this();
        asio::async_read(sock_, asio::buffer(head_), [self](boost::system::error_code ec, size_t) {
            if (ec) return;
            const uint32_t n = ReadLen(self->head_);
            // Checked before the resize, so a length above 16 MiB ends the session without
            // allocating for it.
            if (n > (1u << 24)) return;
            self->body_.resize(n);
            asio::async_read(self->sock_, asio::buffer(self->body_),
                             [self](boost::system::error_code ec2, size_t) {
                                 if (ec2) return;
                                 self->Write();
                             });
        });
    }
    void Write() {
        auto self = shared_from_this();
        // head_ still holds the length just read, so it goes back unchanged ahead of the body. The
        // write copies only the buffer descriptors; self keeps the bytes themselves alive.
        std::array<asio::const_buffer, 2> out{asio::buffer(head_), asio::buffer(body_)};
        asio::async_write(sock_, out, [self](boost::system::error_code ec, size_t) {
            if (!ec) self->ReadHead();
        });
    }

    tcp::socket sock_;
    uint8_t head_[4]{};
    Bytes body_;
};

class AsioEchoServer {
public:
    explicit AsioEchoServer(int threads)
        : pool_(threads),
          acceptor_(accept_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        // The first accept is queued before accept_ runs, because run returns at once when it has
        // no work.
        Accept();
        pool_.Run();
        acceptThread_ = std::thread([this] { accept_.run(); });
    }
    ~AsioEchoServer() {
        // Accepting ends and its thread is joined first, so no new session is started on the pool
        // while that stops.
        accept_.stop();
        acceptThread_.join();
        pool_.Stop();
    }
    int Port() const { return acceptor_.local_endpoint().port(); }

private:
    void Accept() {
        // The new socket belongs to the next pool context, so its session's handlers run on that
        // context's one thread rather than on the accept thread.
        acceptor_.async_accept(pool_.Next(), [this](boost::system::error_code ec, tcp::socket s) {
            if (ec) return;
            s.set_option(tcp::no_delay(true));
            std::make_shared<AsioEchoSession>(std::move(s))->Start();
            Accept();
        });
    }

    // Members are destroyed in reverse order: acceptor_ before accept_, which it uses, and both
    // before the pool whose contexts own the accepted sockets.
    IoPool pool_;
    asio::io_context accept_;
    tcp::acceptor acceptor_;
    std::thread acceptThread_;
};

// Client of the baseline: write a frame, read the length, read the body, record the time, repeat.
// These steps run on the socket's single-threaded context, so the fields need no lock during a
// run; Begin may be called only when no round trip is in flight.
class AsioPinger : public std::enable_shared_from_this<AsioPinger> {
public:
    AsioPinger(asio::io_context& ioc, const Bytes& payload) : sock_(ioc) {
        // Length and payload are laid out once in one buffer and reused for every send: 1,024
        // payload bytes make a 1,028-byte frame starting 00 04 00 00.
        frame_.resize(4 + payload.size());
        const auto n = static_cast<uint32_t>(payload.size());
        for (int i = 0; i < 4; ++i)
            frame_[static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (8 * i));
        std::copy(payload.begin(), payload.end(), frame_.begin() + 4);
        body_.resize(payload.size());
    }
    bool Connect(int port) {
        boost::system::error_code ec;
        // A blocking connect, which works before the pool's threads are running.
        sock_.connect(
            tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(port)), ec);
        if (!ec) sock_.set_option(tcp::no_delay(true), ec);
        return !ec;
    }
    // Measure calls this before starting its clock, so the same call in Begin finds the room
    // already made.
    void Reserve(int frames) { rtts_.reserve(rtts_.size() + static_cast<size_t>(frames)); }
    void Begin(int frames, bool record, Latch* finished) {
        target_ = frames;
        done_ = 0;
        record_ = record;
        finished_ = finished;
        if (record) Reserve(frames);
        auto self = shared_from_this();
        // Posted so that the first send starts on the context's thread like all later ones, after
        // the run fields above are set.
        asio::post(sock_.get_executor(), [self] { self->Send(); });
    }
    bool Bad() const { return bad_; }
    const std::vector<double>& Rtts() const { return rtts_; }

private:
    void Send() {
        sent_ = Clock::now();
        auto self = shared_from_this();
        asio::async_write(
            sock_, asio::buffer(frame_), [self](boost::system::error_code ec, size_t) {
                if (ec) return self->Fail();
                asio::async_read(self->sock_, asio::buffer(self->head_),
                                 [self](boost::system::error_code ec2, size_t) {
                                     // body_ has the payload's size, so a different length would
                                     // leave the following reads out of step with the frames.
                                     if (ec2 || ReadLen(self->head_) != self->body_.size())
                                         return self->Fail();
                                     asio::async_read(
                                         self->sock_, asio::buffer(self->body_),
                                         [self](boost::system::error_code ec3, size_t) {
                                             if (ec3) return self->Fail();
                                             self->Received();
                                         });
                                 });
            });
    }
    void Received() {
        if (record_) rtts_.push_back(Micros(Clock::now() - sent_));
        if (++done_ < target_) return Send();
        // Must stay the last step: once the latch opens, Measure may call Begin and rewrite the
        // run fields.
        if (finished_) finished_->CountDown();
    }
    // Ends this client's loop but still counts down, so Measure need not wait out its time limit.
    // bad_ is set first, to be visible once the latch opens, and is never cleared, so a failed
    // warm-up also spoils the measured run.
    void Fail() {
        bad_ = true;
        if (finished_) finished_->CountDown();
    }

    tcp::socket sock_;
    Bytes frame_;
    uint8_t head_[4]{};
    Bytes body_;
    Clock::time_point sent_;
    int target_ = 0;
    int done_ = 0;
    bool record_ = false;
    bool bad_ = false;
    Latch* finished_ = nullptr;
    std::vector<double> rtts_;
};

RunResult RunAsio(int clients, int frames, const Options& o) {
    const Bytes payload = Payload(o.size);
    AsioEchoServer server(o.baselineThreads);
    IoPool pool(o.baselineThreads);
    std::vector<std::shared_ptr<AsioPinger>> pingers;
    for (int i = 0; i < clients; ++i) {
        // Sockets are dealt out in turn: 64 clients on 8 threads make 8 per thread.
        pingers.push_back(std::make_shared<AsioPinger>(pool.Next(), payload));
        if (!pingers.back()->Connect(server.Port())) {
            std::printf("asio: connect failed\n");
            return {};
        }
    }
    pool.Run();

    RunResult result = Measure(pingers, frames, o, "asio");
    // Joins the client threads before the server goes out of scope.
    pool.Stop();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    engine::Log::SetConsole(false);
    const Options o = Options::Parse(argc, argv);
    std::string priv, pub;
    // One key pair serves both of our runs and is made before either, so its cost is in no timing.
    Crypto::Rsa::Key(priv, pub, 1024);
    std::printf(
        "tcp echo: %d-byte payloads, %d round trips (1 client), %d per client (64 clients), "
        "baseline with %d I/O threads per side\n",
        o.size, o.frames1, o.frames64, o.baselineThreads);

    // Runs with the same client count follow each other directly, as their ratio is what gets
    // reported.
    const RunResult ours1 = RunOurs(1, o.frames1, o, priv, pub);
    const RunResult asio1 = RunAsio(1, o.frames1, o);
    const RunResult ours64 = RunOurs(64, o.frames64, o, priv, pub);
    const RunResult asio64 = RunAsio(64, o.frames64, o);

    PrintRun("tcp", 1, ours1);
    PrintRun("asio", 1, asio1);
    PrintRun("tcp", 64, ours64);
    PrintRun("asio", 64, asio64);
    // Ratio gives 0 when either run failed, so the throughput goal then reads as missed.
    std::printf("goals: one-client p50 under 1000 us: %s; 64-client throughput ratio >= 0.5: %s\n",
                ours1.ok && ours1.p50_us < 1000 ? "met" : "missed",
                Ratio(ours64, asio64) >= 0.5 ? "met" : "missed");
    // Only the one-client run counts allocations. With 20,000 round trips, each total is divided
    // by 40,000 frames.
    if (ours1.ok) {
        std::printf("RESULT allocs_per_frame_send %.3f\n", ours1.allocs_send_per_frame);
        std::printf("RESULT allocs_per_frame %.3f\n", ours1.allocs_receive_per_frame);
    }
    std::printf("RESULT ratio_throughput_vs_asio_1 %.3f\n", Ratio(ours1, asio1));
    std::printf("RESULT ratio_throughput_vs_asio_64 %.3f\n", Ratio(ours64, asio64));
    // The status tells whether all four runs completed; a missed goal still exits with 0.
    return ours1.ok && asio1.ok && ours64.ok && asio64.ok ? 0 : 1;
}
