// Shared pieces of the echo benchmarks: closed-loop runs and their results, a countdown latch, a
// pool of single-threaded io_contexts and the command-line flags.
#pragma once

#include <utility>

#include <algorithm>
#include <boost/asio.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "alloc_counter.h"
#include "net/contracts.h"

namespace echobench {

namespace asio = boost::asio;
using Net::Bytes;
using Clock = std::chrono::steady_clock;

inline double Micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// The same pseudo-random payload for every run.
inline Bytes Payload(int size) {
    std::mt19937 rng(1024);
    Bytes b(static_cast<size_t>(size));
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
}

// One closed-loop run: every client keeps exactly one frame in flight.
struct RunResult {
    bool ok = false;
    double p50_us = 0;
    double p99_us = 0;
    double frames_per_s = 0;  // echoed frames per second over all clients
    // Heap allocations per frame over the measured run, when counted: each round trip is two
    // frames received (server, client) and two sent.
    double allocs_receive_per_frame = -1;
    double allocs_send_per_frame = -1;
};

// Round-trip times of all clients of one run, and the run's wall time.
inline RunResult Summarise(std::vector<double> rtts_us, double seconds) {
    RunResult r;
    if (rtts_us.empty() || seconds <= 0) return r;
    std::sort(rtts_us.begin(), rtts_us.end());
    auto at = [&](double q) {
        size_t i = static_cast<size_t>(q * static_cast<double>(rtts_us.size() - 1) + 0.5);
        return rtts_us[std::min(i, rtts_us.size() - 1)];
    };
    r.ok = true;
    r.p50_us = at(0.50);
    r.p99_us = at(0.99);
    r.frames_per_s = static_cast<double>(rtts_us.size()) / seconds;
    return r;
}

inline void PrintRun(const char* name, int clients, const RunResult& r) {
    if (!r.ok) {
        std::printf("%s with %d client(s): failed\n", name, clients);
        return;
    }
    std::printf("%s with %d client(s): p50 %.1f us, p99 %.1f us, %.0f frames/s\n", name, clients,
                r.p50_us, r.p99_us, r.frames_per_s);
    std::printf("RESULT %s_p50_us_%d %.1f\n", name, clients, r.p50_us);
    std::printf("RESULT %s_p99_us_%d %.1f\n", name, clients, r.p99_us);
    std::printf("RESULT %s_frames_per_s_%d %.0f\n", name, clients, r.frames_per_s);
}

inline double Ratio(const RunResult& ours, const RunResult& base) {
    return (ours.ok && base.ok && base.frames_per_s > 0) ? ours.frames_per_s / base.frames_per_s
                                                         : 0.0;
}

// Counts down from n; Wait gives up after the timeout.
class Latch {
public:
    explicit Latch(int n) : left_(n) {}
    void CountDown() {
        std::lock_guard l(m_);
        if (--left_ <= 0) cv_.notify_all();
    }
    bool Wait(std::chrono::milliseconds timeout) {
        std::unique_lock l(m_);
        return cv_.wait_for(l, timeout, [&] { return left_ <= 0; });
    }

private:
    std::mutex m_;  // guards left_
    std::condition_variable cv_;
    int left_;
};

// Flags of the form --name=value; unknown flags are reported and stop the program.
struct Options {
    int frames1 = 20000;                     // round trips of the single client
    int frames64 = 2000;                     // round trips of each of the 64 clients
    int warmup = 200;                        // unmeasured round trips per client before each run
    int baselineThreads = DefaultThreads();  // I/O threads of each side of the baseline
    int size = 1024;                         // payload bytes

    // Half the cores, at most 8: a baseline that is not starved of threads.
    static int DefaultThreads() {
        const int hw = static_cast<int>(std::thread::hardware_concurrency());
        return std::clamp(hw / 2, 1, 8);
    }

    static Options Parse(int argc, char** argv) {
        Options o;
        for (int i = 1; i < argc; ++i) {
            const char* a = argv[i];
            auto val = [&](const char* name, int& out) {
                size_t n = std::strlen(name);
                if (std::strncmp(a, name, n) != 0 || a[n] != '=') return false;
                out = std::max(1, std::atoi(a + n + 1));
                return true;
            };
            if (val("--frames1", o.frames1) || val("--frames64", o.frames64) ||
                val("--warmup", o.warmup) || val("--baseline-threads", o.baselineThreads) ||
                val("--size", o.size))
                continue;
            std::fprintf(stderr,
                         "usage: %s [--frames1=N] [--frames64=N] [--warmup=N] "
                         "[--baseline-threads=N] [--size=BYTES]\n",
                         argv[0]);
            std::exit(2);
        }
        return o;
    }
};

// Client handler of our transports: keeps one message in flight, timing each round trip, until
// its count is reached; an echo that differs from the payload marks the run bad.
class PingHandler : public Net::Common::IHandlerMessage {
public:
    PingHandler(const Bytes& payload, Latch& connected)
        : payload_(payload), connected_(connected) {}

    void HandleInitialize(std::shared_ptr<Net::Common::IConnection> conn) override { conn_ = conn; }
    void HandleConnected(bool v) override {
        if (v) connected_.CountDown();
    }
    void Handle(const Bytes& message) override {
        const int64_t sent = sentNs_.load(std::memory_order_acquire);
        const auto now = Clock::now();
        if (message != payload_) bad_ = true;
        if (record_) rtts_.push_back(Micros(now - Clock::time_point(Clock::duration(sent))));
        if (++done_ < target_) {
            Send();
        } else if (finished_) {
            finished_->CountDown();
        }
    }
    void HandleDisconnected() override {}
    void HandleClose() override {}

    void Reserve(int frames) { rtts_.reserve(rtts_.size() + static_cast<size_t>(frames)); }
    // Called once the previous run has finished.
    void Begin(int frames, bool record, Latch* finished) {
        target_ = frames;
        done_ = 0;
        record_ = record;
        finished_ = finished;
        if (record) Reserve(frames);
        Send();
    }
    bool Bad() const { return bad_; }
    const std::vector<double>& Rtts() const { return rtts_; }

private:
    void Send() {
        sentNs_.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
        SendScope scope;
        if (auto c = conn_.lock()) c->Send(payload_);
    }

    const Bytes& payload_;
    Latch& connected_;
    std::weak_ptr<Net::Common::IConnection> conn_;
    std::atomic<int64_t> sentNs_{0};  // publishes the run fields below to the receiving thread
    int target_ = 0;
    int done_ = 0;
    bool record_ = false;
    bool bad_ = false;
    Latch* finished_ = nullptr;
    std::vector<double> rtts_;
};

// One io_context per thread; sockets are spread over them in turn.
class IoPool {
public:
    explicit IoPool(int threads) : iocs_(static_cast<size_t>(threads)) {
        for (auto& ioc : iocs_) works_.push_back(asio::make_work_guard(ioc));
    }
    ~IoPool() { Stop(); }
    void Run() {
        for (auto& ioc : iocs_) threads_.emplace_back([&ioc] { ioc.run(); });
    }
    // Lets each thread end; handlers still queued are dropped with their io_context.
    void Stop() {
        works_.clear();
        for (auto& ioc : iocs_) ioc.stop();
        for (auto& t : threads_) t.join();
        threads_.clear();
    }
    asio::io_context& Next() { return iocs_[next_++ % iocs_.size()]; }

private:
    std::vector<asio::io_context> iocs_;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> works_;
    std::vector<std::thread> threads_;
    size_t next_ = 0;
};

// Bounds each run so a lost echo ends the program instead of hanging it.
constexpr auto kRunWait = std::chrono::seconds(120);

// Warm-up, then the measured run, over clients that are all connected. With countAllocs the
// heap allocations of the measured run are counted (the whole process, both sides).
template <typename Pinger>
RunResult Measure(std::vector<std::shared_ptr<Pinger>>& pingers, int frames, const Options& o,
                  const char* name, bool countAllocs = false) {
    const int clients = static_cast<int>(pingers.size());
    Latch warm(clients);
    for (auto& p : pingers) p->Begin(o.warmup, false, &warm);
    if (!warm.Wait(kRunWait)) {
        std::printf("%s: warm-up timed out\n", name);
        return {};
    }
    // Room for the round-trip times is made before counting starts.
    for (auto& p : pingers) p->Reserve(frames);
    Latch done(clients);
    const auto start = Clock::now();
    if (countAllocs) StartCounting();
    for (auto& p : pingers) p->Begin(frames, true, &done);
    const bool finished = done.Wait(kRunWait);
    if (countAllocs) StopCounting();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    bool bad = false;
    for (auto& p : pingers) {
        all.insert(all.end(), p->Rtts().begin(), p->Rtts().end());
        bad = bad || p->Bad();
    }
    if (!finished || bad) {
        std::printf("%s: %s\n", name, bad ? "an echo came back changed" : "run timed out");
        return {};
    }
    const double received = 2.0 * static_cast<double>(all.size());
    RunResult r = Summarise(std::move(all), seconds);
    if (countAllocs && received > 0) {
        r.allocs_receive_per_frame = static_cast<double>(Allocs().receive.load()) / received;
        r.allocs_send_per_frame = static_cast<double>(Allocs().send.load()) / received;
    }
    return r;
}

}  // namespace echobench
