// Frame-driven coroutines: Task<T>, the awaiters that suspend until a later point of the frame
// loop, and StartTask for work nobody awaits.
//
// A Task does nothing until it is awaited or started. Once suspended on one of the awaiters below
// it is resumed only by the frame loop (see engine.h for where in the frame). Awaiting another
// Task runs it at once and resumes the awaiter when it finishes; its exception is rethrown to the
// awaiter. Do not write capturing lambdas as coroutines: the captures die with the lambda object;
// pass values as parameters instead.
//
// g++ 12 destroys a capturing lambda written inside a co_await expression twice (e.g.
// `co_await WaitUntil([ptr] { ... })` drops ptr's count twice). Name the awaiter first:
// `auto wait = WaitUntil([ptr] { ... }); co_await wait;`. Awaiting a named task or a
// task-returning call with plain arguments is not affected.
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "engine/errors.h"

namespace engine {

class Component;

// A condition checked once per frame by the frame loop; the task resumes when it answers false.
class WaitObject {
public:
    virtual ~WaitObject();
    virtual bool KeepWaiting() = 0;
};

namespace detail {

class PromiseBase;

// Control block of one started chain of tasks (a root task and the tasks it awaits).
struct RoutineState : std::enable_shared_from_this<RoutineState> {
    std::coroutine_handle<> root;  // owned; destroyed when finished or stopped
    PromiseBase* root_promise = nullptr;
    Component* owner = nullptr;  // component whose routine this is, if any
    bool running = false;        // a resume of this chain is on the stack
    bool stopped = false;
    bool finished = false;
    bool failed = false;
    std::exception_ptr error;  // what ended a failed chain

    RoutineState() = default;
    RoutineState(const RoutineState&) = delete;
    RoutineState& operator=(const RoutineState&) = delete;
    ~RoutineState();
    // Destroys the chain's frames now, or once the running resume returns.
    void Stop();
    void DestroyFrames();
};
using RoutineRef = std::shared_ptr<RoutineState>;

enum class WaitKind { NextFrame, GameTime, RealTime, Until, Object, EndOfFrame };

struct WaitRequest {
    WaitRequest(WaitKind k, double t = 0) : kind(k), until(t) {}
    WaitRequest(WaitKind k, std::function<bool()> p) : kind(k), predicate(std::move(p)) {}
    WaitRequest(WaitKind k, std::shared_ptr<WaitObject> o) : kind(k), object(std::move(o)) {}
    WaitKind kind = WaitKind::NextFrame;
    double until = 0;                    // GameTime / RealTime target
    std::function<bool()> predicate;     // Until
    std::shared_ptr<WaitObject> object;  // Object
};

// Registers a suspended coroutine with the frame loop's scheduler; a failure of the wait (a
// condition that throws) is stored in *error and rethrown when the coroutine resumes.
void Schedule(std::coroutine_handle<> handle, RoutineState* state, WaitRequest request,
              std::exception_ptr* error);
// Runs a chain from its root until it first suspends; logs its error if it fails at once.
void StartChain(const RoutineRef& state);
double CurrentGameTime();
double CurrentRealTime();

class PromiseBase {
public:
    std::coroutine_handle<> continuation;
    RoutineState* state = nullptr;  // the chain's control block, which owns the frames
    std::exception_ptr error;

    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
            PromiseBase& p = h.promise();
            if (p.continuation) return p.continuation;
            return std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { error = std::current_exception(); }
};

template <class T>
class Promise : public PromiseBase {
public:
    std::optional<T> value;
    template <class U>
    void return_value(U&& v) {
        value.emplace(std::forward<U>(v));
    }
};

template <>
class Promise<void> : public PromiseBase {
public:
    void return_void() noexcept {}
};

template <class P>
PromiseBase& BaseOf(std::coroutine_handle<P> h) {
    static_assert(std::is_base_of_v<PromiseBase, P>,
                  "engine awaiters can only be awaited inside an engine::Task");
    return h.promise();
}

// Awaiter for the frame-loop waits.
struct FrameWait {
    explicit FrameWait(WaitRequest r) : request(std::move(r)) {}
    WaitRequest request;
    std::exception_ptr error;
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        Schedule(h, BaseOf(h).state, std::move(request), &error);
    }
    void await_resume() const {
        if (error) std::rethrow_exception(error);
    }
};

}  // namespace detail

template <class T = void>
class [[nodiscard]] Task {
public:
    using promise_type_base = detail::Promise<T>;
    struct promise_type : detail::Promise<T> {
        Task get_return_object() {
            return Task(std::coroutine_handle<promise_type>::from_promise(*this));
        }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { Reset(); }

    bool Valid() const { return static_cast<bool>(handle_); }
    bool IsDone() const { return handle_ && handle_.done(); }

    struct Awaiter {
        Handle child;
        bool await_ready() const noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) {
            detail::PromiseBase& p = detail::BaseOf(parent);
            child.promise().continuation = parent;
            child.promise().state = p.state;
            return child;
        }
        T await_resume() {
            auto& promise = child.promise();
            if (promise.error) std::rethrow_exception(promise.error);
            if constexpr (!std::is_void_v<T>) return std::move(*promise.value);
        }
    };
    // A task can be awaited once, as a temporary or as a named task that stays alive meanwhile.
    Awaiter operator co_await() && { return MakeAwaiter(); }
    Awaiter operator co_await() & { return MakeAwaiter(); }

    // Hands the coroutine over to a new owner (StartTask / StartRoutine).
    Handle Release() { return std::exchange(handle_, {}); }

private:
    explicit Task(Handle h) : handle_(h) {}
    Awaiter MakeAwaiter() {
        if (!handle_ || handle_.done() || handle_.promise().continuation)
            throw StateError("task awaited twice or after it finished");
        return Awaiter{handle_};
    }
    void Reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

// Observer of a started task or routine.
class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(detail::RoutineRef state) : state_(std::move(state)) {}
    bool IsRunning() const { return state_ && !state_->finished && !state_->stopped; }
    bool IsDone() const { return state_ && state_->finished; }
    bool Failed() const { return state_ && state_->failed; }
    // The exception that ended a failed task; empty otherwise.
    std::exception_ptr Error() const { return state_ ? state_->error : nullptr; }
    bool WasStopped() const { return state_ && state_->stopped; }
    // Stops the task; the frames are destroyed (at once, or after the running step returns).
    void Stop() {
        if (state_) state_->Stop();
    }
    const detail::RoutineRef& State() const { return state_; }
    explicit operator bool() const { return static_cast<bool>(state_); }

private:
    detail::RoutineRef state_;
};

// Runs a task nobody awaits: at once until it first suspends, then from the frame loop.
// An exception that ends it is logged at exception level.
TaskHandle StartTask(Task<void> task);

// Resumes at the next frame's task step.
inline detail::FrameWait NextFrame() {
    return detail::FrameWait(detail::WaitRequest{detail::WaitKind::NextFrame});
}
// Resumes once game time (scaled) has advanced by the given seconds; time scale 0 stalls it.
inline detail::FrameWait WaitSeconds(double seconds) {
    return detail::FrameWait(
        detail::WaitRequest{detail::WaitKind::GameTime, detail::CurrentGameTime() + seconds});
}
// Resumes once real time has advanced by the given seconds, whatever the time scale.
inline detail::FrameWait WaitSecondsRealtime(double seconds) {
    return detail::FrameWait(
        detail::WaitRequest{detail::WaitKind::RealTime, detail::CurrentRealTime() + seconds});
}
// Resumes at the first task step (from the next frame on) where the condition holds.
inline detail::FrameWait WaitUntil(std::function<bool()> condition) {
    return detail::FrameWait(detail::WaitRequest{detail::WaitKind::Until, std::move(condition)});
}
// Resumes at the first task step (from the next frame on) where the condition no longer holds.
inline detail::FrameWait WaitWhile(std::function<bool()> condition) {
    return detail::FrameWait(
        detail::WaitRequest{detail::WaitKind::Until,
                            std::function<bool()>([c = std::move(condition)] { return !c(); })});
}
// Resumes at the end of the current frame (after late update).
inline detail::FrameWait WaitEndOfFrame() {
    return detail::FrameWait(detail::WaitRequest{detail::WaitKind::EndOfFrame});
}
// Resumes at the first task step (from the next frame on) where KeepWaiting() answers false.
inline detail::FrameWait Wait(std::shared_ptr<WaitObject> object) {
    return detail::FrameWait(detail::WaitRequest{detail::WaitKind::Object, std::move(object)});
}

}  // namespace engine
