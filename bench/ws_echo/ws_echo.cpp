// Round trips of 1 KiB binary messages through WSClient against a Boost.Beast echo server on
// loopback, with 1 and 64 clients, beside a raw Beast client against the same server (with one
// thread per socket, and on a shared pool of threads like ours).
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <engine/log.h>

#include "crypto/rsa.h"
#include "echo_common.h"
#include "net/websocket.h"
#include "net/ws_client.h"

namespace beast = boost::beast;
namespace websocket = beast::websocket;
using namespace echobench;
using tcp = asio::ip::tcp;

namespace {

// Compares round-trip speed by giving each run its own echo server and then handing the connected
// clients to a shared measuring routine. On the raw side, Begin starts a chain of send, read and
// check that repeats until the target count is reached, then signals a latch. Sessions and raw
// clients keep themselves alive through the shared pointer held by their pending handler, with one
// operation outstanding per socket, so their buffers and counters need no lock. The runs go one
// after another, and the exit code depends on whether they all succeeded, not on the speed goals.
constexpr auto kConnectWait = std::chrono::seconds(30);
constexpr int kKeyOfferMessages = 2;  // length, then ciphertext; never echoed

// ---- Beast echo server: drops the first two messages of a session, echoes the rest ----

class EchoSession : public std::enable_shared_from_this<EchoSession> {
public:
    explicit EchoSession(tcp::socket s) : ws_(std::move(s)) {}
    // Needs a shared_ptr to own the session already, because shared_from_this throws otherwise;
    // that is why this work is not in the constructor.
    void Start() {
        ws_.next_layer().set_option(tcp::no_delay(true));
        ws_.binary(true);
        auto self = shared_from_this();
        ws_.async_accept([self](beast::error_code ec) {
            if (!ec) self->Read();
        });
    }

private:
    // Each pending handler holds self, so the session lives exactly as long as its chain of reads
    // and writes. Returning on an error starts nothing new, which drops the last reference and
    // closes the socket.
    void Read() {
        auto self = shared_from_this();
        ws_.async_read(buf_, [self](beast::error_code ec, size_t) {
            if (ec) return;
            // The count rises before the test: messages 1 and 2 are discarded, and the third, with
            // seen_ at 3, is the first one echoed.
            if (++self->seen_ <= kKeyOfferMessages) {
                self->buf_.consume(self->buf_.size());
                return self->Read();
            }
            // The write sends straight from buf_, so the bytes are consumed only once it
            // completes. Left in place, they would stay in front of the next message, since
            // async_read appends.
            self->ws_.async_write(self->buf_.data(), [self](beast::error_code ec2, size_t) {
                if (ec2) return;
                self->buf_.consume(self->buf_.size());
                self->Read();
            });
        });
    }

    websocket::stream<tcp::socket> ws_;
    beast::flat_buffer buf_;
    int seen_ = 0;
};

class EchoServer {
public:
    // Port 0 lets the system pick a free port, which Port() then reports, so successive servers
    // don't collide.
    explicit EchoServer(int threads)
        : pool_(threads),
          acceptor_(accept_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        // The first accept is queued before the thread starts, because run() returns at once on a
        // context without work.
        Accept();
        pool_.Run();
        acceptThread_ = std::thread([this] { accept_.run(); });
    }
    ~EchoServer() {
        // Accepting ends first and its thread is joined, so no new socket can be handed to the
        // pool while it stops.
        accept_.stop();
        acceptThread_.join();
        pool_.Stop();
    }
    int Port() const { return acceptor_.local_endpoint().port(); }

private:
    void Accept() {
        // The new socket is tied to a context from the pool, so its session's handlers run there
        // and the accept thread only takes connections. An accept error ends the loop.
        acceptor_.async_accept(pool_.Next(), [this](beast::error_code ec, tcp::socket s) {
            if (ec) return;
            std::make_shared<EchoSession>(std::move(s))->Start();
            Accept();
        });
    }

    IoPool pool_;
    // Declared before acceptor_, which is built on it and has to be destroyed before it.
    asio::io_context accept_;
    tcp::acceptor acceptor_;
    std::thread acceptThread_;
};

RunResult RunOurs(int clients, int frames, const Options& o, const std::string& pub) {
    using Net::Ws::Client::WSClient;
    const Bytes payload = Payload(o.size);
    // Declared before the clients, so the server outlives them when the function returns.
    EchoServer server(o.baselineThreads);
    const std::string url = "ws://127.0.0.1:" + std::to_string(server.Port()) + "/";

    Latch connected(clients);
    std::vector<std::shared_ptr<PingHandler>> handlers;
    std::vector<std::shared_ptr<WSClient>> ws;
    for (int i = 0; i < clients; ++i) {
        handlers.push_back(std::make_shared<PingHandler>(payload, connected));
        ws.push_back(WSClient::Create(handlers.back()));
        ws.back()->Connect(url, pub);
    }
    RunResult result;
    // On a timeout the result keeps its default values, and the clients are still closed below.
    if (connected.Wait(kConnectWait))
        result = Measure(handlers, frames, o, "ours", clients == 1);
    else
        std::printf("ours: not every client connected\n");
    for (auto& c : ws) c->Close();
    // Waits up to ten seconds for the socket threads to end, so they don't run on into the next
    // measurement. A timeout is only reported; the result stands.
    if (!Net::Ws::Common::WebSocket::WaitForThreads(0, std::chrono::seconds(10)))
        std::printf("ours: socket threads still running after close\n");
    return result;
}

// ---- raw Beast client ----

class BeastPinger : public std::enable_shared_from_this<BeastPinger> {
public:
    // Keeps a reference to the payload, so the caller's bytes must outlive the pinger.
    BeastPinger(asio::io_context& ioc, const Bytes& payload) : ws_(ioc), payload_(payload) {}

    // Connects, handshakes and sends two messages in place of a key offer, all blocking.
    bool Connect(int port) {
        beast::error_code ec;
        auto& sock = ws_.next_layer();
        sock.connect(
            tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(port)), ec);
        if (ec) return false;
        sock.set_option(tcp::no_delay(true), ec);
        ws_.handshake("127.0.0.1:" + std::to_string(port), "/", ec);
        if (ec) return false;
        ws_.binary(true);
        // 128 bytes is the size of a ciphertext under a 1024-bit RSA key. The server discards two
        // messages per session, so without these the first ping would get no echo and the chain
        // would wait forever.
        const Bytes len(4, 0), offer(128, 0);
        ws_.write(asio::buffer(len), ec);
        if (!ec) ws_.write(asio::buffer(offer), ec);
        return !ec;
    }
    // Makes room beyond the samples already held, so recording doesn't reallocate in the middle of
    // a run.
    void Reserve(int frames) { rtts_.reserve(rtts_.size() + static_cast<size_t>(frames)); }
    // Sets up the run on the calling thread, then posts the first Send to the socket's executor.
    // The previous run must have finished, as these fields are read by the I/O handlers. At least
    // one round trip is made, even for a target of 0, because the count is tested after the echo.
    void Begin(int frames, bool record, Latch* finished) {
        target_ = frames;
        done_ = 0;
        record_ = record;
        finished_ = finished;
        if (record) Reserve(frames);
        auto self = shared_from_this();
        asio::post(ws_.get_executor(), [self] { self->Send(); });
    }
    bool Bad() const { return bad_; }
    const std::vector<double>& Rtts() const { return rtts_; }

private:
    void Send() {
        sent_ = Clock::now();
        auto self = shared_from_this();
        ws_.async_write(asio::buffer(payload_), [self](beast::error_code ec, size_t) {
            if (ec) return self->Fail();
            self->ws_.async_read(self->in_, [self](beast::error_code ec2, size_t n) {
                // A wrong length is rejected first, which also keeps the comparison below within
                // both buffers.
                if (ec2 || n != self->payload_.size()) return self->Fail();
                // The same check of the echo as our handler makes.
                if (std::memcmp(self->in_.data().data(), self->payload_.data(), n) != 0)
                    return self->Fail();
                // Emptied before the next Send; otherwise the next echo would land behind this one
                // and the comparison would see old bytes.
                self->in_.consume(self->in_.size());
                self->Received();
            });
        });
    }
    void Received() {
        // The sample is taken after the echo has been compared, so it includes the cost of that
        // check.
        if (record_) rtts_.push_back(Micros(Clock::now() - sent_));
        if (++done_ < target_) return Send();
        if (finished_) finished_->CountDown();
    }
    // Counts down as a finished run does, so the waiting side is released. Begin does not clear
    // bad_, so one failure marks the pinger for good.
    void Fail() {
        bad_ = true;
        if (finished_) finished_->CountDown();
    }

    websocket::stream<tcp::socket> ws_;
    const Bytes& payload_;
    beast::flat_buffer in_;
    Clock::time_point sent_;
    int target_ = 0;
    int done_ = 0;
    bool record_ = false;
    bool bad_ = false;
    Latch* finished_ = nullptr;
    std::vector<double> rtts_;
};

// The raw client runs its sockets on clientThreads I/O threads.
RunResult RunBeast(int clients, int frames, const Options& o, int clientThreads) {
    const Bytes payload = Payload(o.size);
    EchoServer server(o.baselineThreads);
    // Declared after the payload and before the pingers, so the sockets are destroyed before their
    // contexts, and the payload last.
    IoPool pool(clientThreads);
    std::vector<std::shared_ptr<BeastPinger>> pingers;
    for (int i = 0; i < clients; ++i) {
        pingers.push_back(std::make_shared<BeastPinger>(pool.Next(), payload));
        // Connecting is blocking and needs no running pool, so every handshake is over before the
        // I/O threads start. One failure gives up the whole run with a default result.
        if (!pingers.back()->Connect(server.Port())) {
            std::printf("beast: connect failed\n");
            return {};
        }
    }
    pool.Run();
    RunResult result = Measure(pingers, frames, o, "beast", clients == 1);
    // Stopped while the pingers and the payload still exist, since handlers use both.
    pool.Stop();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    engine::Log::SetConsole(false);
    const Options o = Options::Parse(argc, argv);
    std::string priv, pub;
    // Only the public key is passed on: the echo server throws the key offer away and never
    // decrypts it.
    Crypto::Rsa::Key(priv, pub, 1024);
    std::printf(
        "ws echo: %d-byte payloads, %d round trips (1 client), %d per client (64 clients), "
        "%d I/O threads for the server and the raw client's pool\n",
        o.size, o.frames1, o.frames64, o.baselineThreads);

    // Our ws:// sockets share the client's event threads (as many as the raw client's pool by
    // default); the raw client is measured with one thread per socket (beast) and on its shared
    // pool (beast_pool).
    const RunResult ours1 = RunOurs(1, o.frames1, o, pub);
    const RunResult beast1 = RunBeast(1, o.frames1, o, 1);
    const RunResult ours64 = RunOurs(64, o.frames64, o, pub);
    const RunResult beast64 = RunBeast(64, o.frames64, o, 64);
    const RunResult pool64 = RunBeast(64, o.frames64, o, o.baselineThreads);

    PrintRun("ws", 1, ours1);
    PrintRun("beast", 1, beast1);
    PrintRun("ws", 64, ours64);
    PrintRun("beast", 64, beast64);
    PrintRun("beast_pool", 64, pool64);
    std::printf("goals: one-client p50 under 1000 us: %s; 64-client throughput ratio >= 0.5: %s\n",
                ours1.ok && ours1.p50_us < 1000 ? "met" : "missed",
                Ratio(ours64, beast64) >= 0.5 ? "met" : "missed");
    // Allocation figures come from the one-client runs and are left out if the run failed, while
    // the ratios below are printed regardless.
    if (ours1.ok) {
        std::printf("RESULT allocs_per_frame_send %.3f\n", ours1.allocs_send_per_frame);
        std::printf("RESULT allocs_per_frame %.3f\n", ours1.allocs_receive_per_frame);
    }
    // Every allocation of the raw Beast client and the same server, both sides, for comparison.
    if (beast1.ok)
        std::printf("RESULT beast_allocs_per_frame %.3f\n", beast1.allocs_receive_per_frame);
    std::printf("RESULT ratio_throughput_vs_beast_1 %.3f\n", Ratio(ours1, beast1));
    std::printf("RESULT ratio_throughput_vs_beast_64 %.3f\n", Ratio(ours64, beast64));
    std::printf("RESULT ratio_throughput_vs_beast_pool_64 %.3f\n", Ratio(ours64, pool64));
    return ours1.ok && beast1.ok && ours64.ok && beast64.ok && pool64.ok ? 0 : 1;
}
