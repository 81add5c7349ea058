// Engine log implementation: a copy-on-write sink list so sinks run without the lock held;
// removing a sink waits until no other thread is still inside it.
#include "engine/log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace engine {
namespace {

struct SinkEntry {
    int id;
    Log::Sink sink;
    std::atomic<int> active{0};  // calls under way
    std::atomic<bool> removed{false};
};
using SinkList = std::vector<std::shared_ptr<SinkEntry>>;

// The sink this thread is running, so that a sink may remove itself without waiting on itself.
thread_local const SinkEntry* current_sink = nullptr;

struct LogState {
    std::mutex mutex;  // guards sinks (swap only) and console writes
    std::shared_ptr<const SinkList> sinks = std::make_shared<SinkList>();
    int next_id = 1;
    std::atomic<size_t> sink_count{0};  // size of `sinks`, readable without the lock
    std::atomic<bool> console{true};
    std::atomic<int> console_min{static_cast<int>(LogLevel::Info)};

    LogState() {
        const char* quiet = std::getenv("ENGINE_LOG_QUIET");
        if (quiet && quiet[0] == '1') console = false;
    }
};

LogState& State() {
    static LogState* state = new LogState();  // never destroyed: logging may happen at exit
    return *state;
}

}  // namespace

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
        case LogLevel::Exception:
            return "exception";
    }
    return "?";
}

bool Log::Enabled(LogLevel level) {
    const LogState& s = State();
    return s.sink_count.load() > 0 ||
           (s.console.load() && static_cast<int>(level) >= s.console_min.load());
}

void Log::Write(LogLevel level, std::string_view message) {
    if (!Enabled(level)) return;  // no lock taken for a line nobody takes
    LogState& s = State();
    std::shared_ptr<const SinkList> sinks;
    {
        std::lock_guard lock(s.mutex);
        sinks = s.sinks;
        if (s.console && static_cast<int>(level) >= s.console_min) {
            std::fprintf(stderr, "[%s] %.*s\n", LogLevelName(level),
                         static_cast<int>(message.size()), message.data());
        }
    }
    if (sinks->empty()) return;
    LogEntry entry{level, std::string(message)};
    for (const auto& e : *sinks) {
        // Count the call before looking at `removed`; RemoveSink sets `removed` before it looks
        // at the count, so one of the two always sees the other.
        e->active.fetch_add(1);
        if (!e->removed.load()) {
            const SinkEntry* outer = current_sink;
            current_sink = e.get();
            try {
                e->sink(entry);
            } catch (...) {
                // A failing sink must not break the caller's log line.
            }
            current_sink = outer;
        }
        e->active.fetch_sub(1);
    }
}

int Log::AddSink(Sink sink) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    auto list = std::make_shared<SinkList>(*s.sinks);
    int id = s.next_id++;
    auto entry = std::make_shared<SinkEntry>();
    entry->id = id;
    entry->sink = std::move(sink);
    list->push_back(std::move(entry));
    s.sinks = std::move(list);
    s.sink_count = s.sinks->size();
    return id;
}

void Log::CurrentException(std::string_view where) {
    try {
        throw;
    } catch (const std::exception& e) {
        Exception(e.what());
    } catch (...) {
        Exception("unknown exception in " + std::string(where));
    }
}

void Log::RemoveSink(int id) {
    LogState& s = State();
    std::shared_ptr<SinkEntry> gone;
    {
        std::lock_guard lock(s.mutex);
        auto list = std::make_shared<SinkList>();
        for (const auto& e : *s.sinks) {
            if (e->id == id)
                gone = e;
            else
                list->push_back(e);
        }
        s.sinks = std::move(list);
        s.sink_count = s.sinks->size();
    }
    if (!gone) return;
    gone->removed.store(true);
    // Calls still running on other threads finish before the sink's owner may go away.
    int own = current_sink == gone.get() ? 1 : 0;
    while (gone->active.load() > own) std::this_thread::yield();
}

void Log::SetConsole(bool enabled) {
    State().console = enabled;
}
void Log::SetConsoleMinLevel(LogLevel level) {
    State().console_min = static_cast<int>(level);
}

LogCapture::LogCapture() {
    sink_id_ = Log::AddSink([this](const LogEntry& e) {
        std::lock_guard lock(mutex_);
        entries_.push_back(e);
    });
}

LogCapture::~LogCapture() {
    Log::RemoveSink(sink_id_);
}

std::vector<LogEntry> LogCapture::Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

bool LogCapture::Contains(std::string_view text) const {
    std::lock_guard lock(mutex_);
    for (const auto& e : entries_)
        if (e.message.find(text) != std::string::npos) return true;
    return false;
}

bool LogCapture::Contains(LogLevel level, std::string_view text) const {
    std::lock_guard lock(mutex_);
    for (const auto& e : entries_)
        if (e.level == level && e.message.find(text) != std::string::npos) return true;
    return false;
}

size_t LogCapture::Count(LogLevel level) const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const auto& e : entries_)
        if (e.level == level) ++n;
    return n;
}

void LogCapture::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

}  // namespace engine
