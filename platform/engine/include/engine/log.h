// Engine log: levelled, thread-safe, with sinks that tests can attach to capture lines.
#pragma once

#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error, Exception };

const char* LogLevelName(LogLevel level);

struct LogEntry {
    LogLevel level;
    std::string message;
};

class Log {
public:
    using Sink = std::function<void(const LogEntry&)>;

    static void Write(LogLevel level, std::string_view message);
    // True when a line of this level would reach someone (a sink, or the console at that level);
    // callers may skip building the text of a line nobody takes.
    static bool Enabled(LogLevel level);
    static void Info(std::string_view message) { Write(LogLevel::Info, message); }
    static void Warning(std::string_view message) { Write(LogLevel::Warning, message); }
    static void Error(std::string_view message) { Write(LogLevel::Error, message); }
    static void Exception(std::string_view message) { Write(LogLevel::Exception, message); }
    static void Exception(const std::exception& e) { Write(LogLevel::Exception, e.what()); }
    // Inside a catch block: the exception being handled, or "unknown exception in " + WHERE.
    static void CurrentException(std::string_view where);

    // Sinks are called outside the log's lock, possibly from several threads at once.
    static int AddSink(Sink sink);
    static void RemoveSink(int id);

    // Console output (stderr); on by default, ENGINE_LOG_QUIET=1 turns it off at start.
    static void SetConsole(bool enabled);
    static void SetConsoleMinLevel(LogLevel level);
};

// Collects every log entry written while it lives; for tests.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogEntry> Entries() const;
    // True when some entry's message contains the text (at the given level, if any).
    bool Contains(std::string_view text) const;
    bool Contains(LogLevel level, std::string_view text) const;
    size_t Count(LogLevel level) const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<LogEntry> entries_;
    int sink_id_;
};

}  // namespace engine
