// Work run on a worker thread and awaited from the frame loop.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <engine/task.h>

namespace assets::detail {

template <class T>
struct Job {
    std::atomic<bool> done{false};
    std::optional<T> value;    // written by the worker before done is set
    std::exception_ptr error;  // likewise
};

template <class T>
class JobWait : public engine::WaitObject {
public:
    explicit JobWait(std::shared_ptr<Job<T>> job) : job_(std::move(job)) {}
    bool KeepWaiting() override { return !job_->done.load(std::memory_order_acquire); }

private:
    std::shared_ptr<Job<T>> job_;
};

// Starts work on its own thread; the job keeps whatever it needs alive until it ends.
template <class T>
std::shared_ptr<Job<T>> StartJob(std::function<T()> work) {
    auto job = std::make_shared<Job<T>>();
    std::thread([job, work = std::move(work)] {
        try {
            job->value.emplace(work());
        } catch (...) {
            job->error = std::current_exception();
        }
        job->done.store(true, std::memory_order_release);
    }).detach();
    return job;
}

// Runs work on a worker thread; resumes on the frame loop with its result or its exception.
template <class T>
engine::Task<T> RunInBackground(std::function<T()> work) {
    auto job = StartJob<T>(std::move(work));
    co_await engine::Wait(std::make_shared<JobWait<T>>(job));
    if (job->error) std::rethrow_exception(job->error);
    co_return std::move(*job->value);
}

}  // namespace assets::detail
