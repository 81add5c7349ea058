// Task scheduler: wait lists resumed by the frame loop, chain start, stop and failure logging.
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/task.h"
#include "engine/time.h"
#include "scheduler.h"

namespace engine {

WaitObject::~WaitObject() = default;

namespace detail {
namespace {

struct WaitEntry {
    std::coroutine_handle<> handle;
    RoutineRef state;
    WaitRequest request;
    std::exception_ptr* error;
    int64_t frame;  // frame in which the wait began; checked from the next frame on
};

struct SchedulerState {
    std::vector<WaitEntry> waiting;       // checked at the task step
    std::vector<WaitEntry> incoming;      // registered since; joins `waiting` next step
    std::vector<WaitEntry> end_of_frame;  // resumed at the end of this frame
    bool end_step_running = false;
    std::vector<WaitEntry> end_incoming;  // registered during the end step: next frame
    // Working lists of the two steps, empty between steps; kept so that frames allocate nothing.
    std::vector<WaitEntry> step_current, step_later, step_keep, end_current;
};

SchedulerState& Sched() {
    static SchedulerState* s = new SchedulerState();  // no coroutine frames torn down at exit
    return *s;
}

std::string ErrorText(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return ex.what();
    } catch (...) {
        return "unknown exception";
    }
}

// After a resume of the chain returned: finished chains log failures and free their frames.
void AfterSlice(RoutineState& s) {
    if (!s.root) return;
    if (s.stopped) {
        s.DestroyFrames();
        return;
    }
    if (s.root.done()) {
        s.finished = true;
        if (s.root_promise && s.root_promise->error) {
            s.failed = true;
            s.error = s.root_promise->error;
            Log::Exception(ErrorText(s.root_promise->error));
        }
        s.DestroyFrames();
    }
}

void RunSlice(const RoutineRef& state, std::coroutine_handle<> h) {
    RoutineRef keep = state;  // the chain may drop its last other reference while running
    keep->running = true;
    h.resume();
    keep->running = false;
    AfterSlice(*keep);
}

bool Live(const WaitEntry& e) {
    return e.state && e.state->root && !e.state->stopped;
}

// True when the wait is over; a condition that throws ends the wait with that error.
bool Ready(WaitEntry& e) {
    try {
        switch (e.request.kind) {
            case WaitKind::NextFrame:
            case WaitKind::EndOfFrame:
                return true;
            case WaitKind::GameTime:
                return Time::GameTime() >= e.request.until;
            case WaitKind::RealTime:
                return CurrentRealTime() >= e.request.until;
            case WaitKind::Until:
                return !e.request.predicate || e.request.predicate();
            case WaitKind::Object:
                return !e.request.object || !e.request.object->KeepWaiting();
        }
    } catch (...) {
        if (e.error) *e.error = std::current_exception();
        return true;
    }
    return true;
}

}  // namespace

RoutineState::~RoutineState() {
    DestroyFrames();
}

void RoutineState::Stop() {
    if (finished || stopped) return;
    stopped = true;
    owner = nullptr;
    if (!running) DestroyFrames();
}

void RoutineState::DestroyFrames() {
    if (!root) return;
    std::coroutine_handle<> r = root;
    root = {};
    root_promise = nullptr;
    r.destroy();
}

void Schedule(std::coroutine_handle<> handle, RoutineState* state, WaitRequest request,
              std::exception_ptr* error) {
    if (!state) throw StateError("engine awaiter used outside a started task");
    SchedulerState& s = Sched();
    WaitEntry e{handle, state->shared_from_this(), std::move(request), error, Time::FrameCount()};
    if (e.request.kind == WaitKind::EndOfFrame) {
        (s.end_step_running ? s.end_incoming : s.end_of_frame).push_back(std::move(e));
    } else {
        s.incoming.push_back(std::move(e));
    }
}

void StartChain(const RoutineRef& state) {
    if (state->root) RunSlice(state, state->root);
}

double CurrentGameTime() {
    return Time::GameTime();
}
double CurrentRealTime() {
    return Time::RealTimeSinceStart();
}

void RunTaskStep() {
    SchedulerState& s = Sched();
    if (s.waiting.empty() && s.incoming.empty()) return;
    const int64_t frame = Time::FrameCount();
    std::vector<WaitEntry>& current = s.step_current;
    current.clear();
    current.swap(s.waiting);
    std::vector<WaitEntry>& later = s.step_later;  // began this frame (before this step): next
    for (auto& e : s.incoming) (e.frame < frame ? current : later).push_back(std::move(e));
    s.incoming.clear();
    s.incoming.swap(later);
    std::vector<WaitEntry>& keep = s.step_keep;
    for (auto& e : current) {
        if (!Live(e)) continue;
        if (!Ready(e)) {
            keep.push_back(std::move(e));
            continue;
        }
        RunSlice(e.state, e.handle);
    }
    // Waits that began during this step are in `incoming` for the next one.
    s.waiting.clear();
    s.waiting.swap(keep);
    current.clear();
}

void RunEndOfFrameStep() {
    SchedulerState& s = Sched();
    if (s.end_of_frame.empty() && s.end_incoming.empty()) return;
    std::vector<WaitEntry>& current = s.end_current;
    current.clear();
    current.swap(s.end_of_frame);
    s.end_step_running = true;
    for (auto& e : current)
        if (Live(e)) RunSlice(e.state, e.handle);
    s.end_step_running = false;
    for (auto& e : s.end_incoming) s.end_of_frame.push_back(std::move(e));
    s.end_incoming.clear();
    current.clear();
}

void ResetScheduler() {
    SchedulerState& s = Sched();
    for (int round = 0; round < 16; ++round) {
        std::vector<WaitEntry> all;
        for (auto* list : {&s.waiting, &s.incoming, &s.end_of_frame, &s.end_incoming}) {
            for (auto& e : *list) all.push_back(std::move(e));
            list->clear();
        }
        if (all.empty()) break;
        // Destroying frames can run destructors that schedule again; loop a few times.
        for (auto& e : all)
            if (e.state) e.state->Stop();
    }
}

size_t WaitingCount() {
    SchedulerState& s = Sched();
    return s.waiting.size() + s.incoming.size() + s.end_of_frame.size() + s.end_incoming.size();
}

}  // namespace detail

TaskHandle StartTask(Task<void> task) {
    auto h = task.Release();
    if (!h) return {};
    auto state = std::make_shared<detail::RoutineState>();
    state->root = h;
    state->root_promise = &h.promise();
    h.promise().state = state.get();
    detail::StartChain(state);
    return TaskHandle(state);
}

}  // namespace engine
