// Event threads of ws:// sockets: started with the first socket a slot gets, ended with the
// last one it serves. The pool record is never freed, as threads may outlive static destruction.
#include "net/ws_event_pool.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "net/nd.h"
#include "net/settings.h"
#include "net/ws_socket.h"

namespace Net::Ws::Common {

// Shares a fixed number of epoll threads among many sockets. ReserveEventThread picks the least
// loaded slot, starting a thread if it is empty, and counts a place in load_; the socket then
// joins through Attach, and Run starts it, ticks it and passes it events. A place is given back by
// Release once, either by a connect that failed or by Run when it drops the socket. Since load_
// and slots change under one mutex, a loop whose last place goes cannot be handed out again.
struct WsEventPool {
    std::mutex mutex;  // guards slots and every loop's load_
    std::vector<std::shared_ptr<WsEventLoop>> slots;

    static WsEventPool& Get() {
        static WsEventPool* pool = new WsEventPool();
        return *pool;
    }

    // One place less; at none the loop leaves its slot and its thread ends.
    void Leave(WsEventLoop& loop) {
        {
            std::lock_guard l(mutex);
            if (--loop.load_ > 0) return;
            for (auto& s : slots)
                if (s.get() == &loop) s.reset();
            loop.idle_ = true;
        }
        // The thread may be asleep with no time-out, so without this it would not see idle_.
        loop.wake_.Signal();
    }
};

WsEventLoop::~WsEventLoop() {
    if (epoll_ >= 0) ::close(epoll_);
}

std::string WsEventLoop::Open() {
    if (wake_.Handle() < 0) return "No wake descriptor for an event thread";
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (epoll_ < 0) return std::string("No event set for an event thread: ") + std::strerror(errno);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.ptr = nullptr;  // the wake descriptor
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_.Handle(), &ev) != 0)
        return std::string("No event set for an event thread: ") + std::strerror(errno);
    return {};
}

// Level-triggered: data that one Ready call leaves unread is reported again by the next wait.
bool WsEventLoop::Watch(int fd, WsPolled* socket, bool write) {
    epoll_event ev{};
    ev.events = EPOLLIN | (write ? EPOLLOUT : 0u);
    ev.data.ptr = socket;
    return ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) == 0;
}

void WsEventLoop::Rewatch(int fd, WsPolled* socket, bool write) {
    epoll_event ev{};
    ev.events = EPOLLIN | (write ? EPOLLOUT : 0u);
    ev.data.ptr = socket;
    ::epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &ev);
}

void WsEventLoop::Unwatch(int fd) {
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
}

// The count goes up before the wake, so the woken loop sees it and works out a new time-out.
// TimerEnded needs no wake, as a time-out that is too early costs just one extra pass.
void WsEventLoop::TimerAdded() {
    ++timers_;
    wake_.Signal();
}

void WsEventLoop::TimerEnded() {
    --timers_;
}

void WsEventLoop::Attach(std::shared_ptr<WsPolled> socket) {
    {
        std::lock_guard l(mutex_);
        incoming_.push_back(std::move(socket));
    }
    wake_.Signal();
}

void WsEventLoop::Release() {
    WsEventPool::Get().Leave(*this);
}

// Runs one socket call so that an exception ends that socket and not the thread. False means the
// socket is to be dropped; Abort has its own try because it can run a user handler that throws.
template <typename F>
bool WsEventLoop::Guarded(WsPolled& socket, F f) {
    try {
        return f();
    } catch (const std::exception& e) {
        try {
            socket.Abort(e.what());
        } catch (const std::exception& e2) {
            ND::LogException(e2);
        } catch (...) {
        }
    } catch (...) {
        try {
            socket.Abort("Unknown error on an event thread");
        } catch (...) {
        }
    }
    return false;
}

void WsEventLoop::Run() {
    using Clock = WsPolled::Clock;
    // Plain pointers, as members_ owns the sockets. Removal waits for the end of the pass, so
    // pointers in the events array stay valid while it is walked.
    std::vector<WsPolled*> ended;
    epoll_event events[64];
    while (!idle_.load()) {
        std::vector<std::shared_ptr<WsPolled>> fresh;
        {
            std::lock_guard l(mutex_);
            fresh.swap(incoming_);
        }
        for (auto& s : fresh) {
            // Joined before Start, so that a socket whose Start fails is still found below and its
            // place given back.
            members_.push_back(s);
            if (!Guarded(*s, [&] { return s->Start(*this); })) ended.push_back(s.get());
        }

        int timeout = -1;
        // Without a counted timer no member is ticked, and the wait has no time limit.
        if (ended.empty() && timers_.load() > 0) {
            const auto now = Clock::now();
            auto next = Clock::time_point::max();
            for (auto& s : members_)
                if (!Guarded(*s, [&] { return s->Tick(now, next); })) ended.push_back(s.get());
            if (next != Clock::time_point::max()) {
                // The cast cuts off part milliseconds, so one is added to avoid waking just before
                // the deadline: 1.4 ms left gives 2. A wait cut to 60000 simply leads to another
                // round of ticks.
                auto ms =
                    std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
                timeout = static_cast<int>(std::clamp<int64_t>(ms, 0, 60000));
            }
        }
        if (!ended.empty()) timeout = 0;  // let go of the ended ones first

        // A failed wait, such as one broken by a signal, gives -1: the event loop is skipped and
        // the next pass waits again.
        int n = ::epoll_wait(epoll_, events, 64, timeout);
        for (int i = 0; i < n; ++i) {
            auto* s = static_cast<WsPolled*>(events[i].data.ptr);
            if (!s) {
                wake_.Drain();
                continue;
            }
            const uint32_t bits = events[i].events;
            if (!Guarded(*s, [&] { return s->Ready(bits); })) ended.push_back(s);
        }

        for (WsPolled* gone : ended) {
            auto at = std::find_if(members_.begin(), members_.end(),
                                   [gone](const auto& m) { return m.get() == gone; });
            // A socket listed twice is found once only, so its place is not given back twice.
            if (at == members_.end()) continue;
            // The last member fills the gap, as the order of members_ does not matter.
            std::shared_ptr<WsPolled> keep = std::move(*at);
            *at = std::move(members_.back());
            members_.pop_back();
            keep.reset();  // the socket may be freed here, outside any event call
            Release();
        }
        ended.clear();
    }
}

std::shared_ptr<WsEventLoop> ReserveEventThread(std::string& error) {
    auto& pool = WsEventPool::Get();
    std::lock_guard l(pool.mutex);
    const size_t count = static_cast<size_t>(TransportSettings::WsEventThreads());
    if (pool.slots.size() < count) pool.slots.resize(count);
    size_t best = 0;
    for (size_t i = 1; i < count; ++i) {
        // An empty slot counts as load 0, so threads are started before sockets share one. Loads
        // 2, empty, 1 choose the second slot; on a tie the lower index stays.
        const size_t load = pool.slots[i] ? pool.slots[i]->load_ : 0;
        const size_t bestLoad = pool.slots[best] ? pool.slots[best]->load_ : 0;
        if (load < bestLoad) best = i;
    }
    std::shared_ptr<WsEventLoop> loop = pool.slots[best];
    if (!loop) {
        loop.reset(new WsEventLoop());
        if (error = loop->Open(); !error.empty()) return nullptr;
        // Counted before the thread exists, so its end cannot be counted first; the catch takes
        // the count back if no thread starts.
        WsThreadStarted();
        try {
            std::thread([loop]() mutable {
                loop->Run();
                loop.reset();
                WsThreadEnded();
            }).detach();
        } catch (const std::exception& e) {
            WsThreadEnded();
            error = std::string("No event thread: ") + e.what();
            return nullptr;
        }
        // Stored only once the thread runs, so after a failure the slot stays empty and a later
        // call tries again.
        pool.slots[best] = loop;
    }
    ++loop->load_;
    return loop;
}

}  // namespace Net::Ws::Common
