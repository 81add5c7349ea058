// Shared pieces of the echo benchmarks: closed-loop run results, percentiles, a countdown latch
// and the command-line flags.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace echobench {

using Clock = std::chrono::steady_clock;

inline double Micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// One closed-loop run: every client keeps exactly one frame in flight.
struct RunResult {
    bool ok = false;
    double p50_us = 0;
    double p99_us = 0;
    double frames_per_s = 0;  // echoed frames per second over all clients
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

}  // namespace echobench
