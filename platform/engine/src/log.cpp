// Engine log implementation: a copy-on-write sink list so sinks run without the lock held.
#include "engine/log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace engine {
namespace {

struct SinkEntry {
    int id;
    Log::Sink sink;
};
using SinkList = std::vector<SinkEntry>;

struct LogState {
    std::mutex mutex;  // guards sinks (swap only) and console writes
    std::shared_ptr<const SinkList> sinks = std::make_shared<SinkList>();
    int next_id = 1;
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

void Log::Write(LogLevel level, std::string_view message) {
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
    for (const auto& e : *sinks) e.sink(entry);
}

int Log::AddSink(Sink sink) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    auto list = std::make_shared<SinkList>(*s.sinks);
    int id = s.next_id++;
    list->push_back({id, std::move(sink)});
    s.sinks = std::move(list);
    return id;
}

void Log::RemoveSink(int id) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    auto list = std::make_shared<SinkList>();
    for (const auto& e : *s.sinks)
        if (e.id != id) list->push_back(e);
    s.sinks = std::move(list);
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
