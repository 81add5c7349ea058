// The state of an asynchronous operation (IAsyncResult) and the callback run when it completes
// (AsyncCallback); AsyncResult is the plain one an operation fills in and completes.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <utility>

namespace engine {

class IAsyncResult {
public:
    virtual ~IAsyncResult() = default;
    // Whether the operation has ended.
    virtual bool IsCompleted() const = 0;
    // Whether it ended within the call that started it.
    virtual bool CompletedSynchronously() const = 0;
    // The object the starter passed along, handed back untouched (empty when none).
    virtual std::any AsyncState() const = 0;
};

using AsyncCallback = std::function<void(const std::shared_ptr<IAsyncResult>& result)>;

class AsyncResult : public IAsyncResult, public std::enable_shared_from_this<AsyncResult> {
public:
    static std::shared_ptr<AsyncResult> Create(AsyncCallback callback = {}, std::any state = {}) {
        return std::shared_ptr<AsyncResult>(new AsyncResult(std::move(callback), std::move(state)));
    }

    bool IsCompleted() const override { return completed_; }
    bool CompletedSynchronously() const override { return synchronously_; }
    std::any AsyncState() const override { return state_; }

    // Marks the operation done and runs the callback once, with this result; later calls do
    // nothing. The callback is released after it ran.
    void Complete(bool synchronously = false) {
        if (completed_) return;
        completed_ = true;
        synchronously_ = synchronously;
        AsyncCallback callback = std::move(callback_);
        callback_ = nullptr;
        if (callback) callback(shared_from_this());
    }

private:
    AsyncResult(AsyncCallback callback, std::any state)
        : callback_(std::move(callback)), state_(std::move(state)) {}

    AsyncCallback callback_;
    std::any state_;
    bool completed_ = false;
    bool synchronously_ = false;
};

}  // namespace engine
