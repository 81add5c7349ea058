// LogHelp: a time-stamped cache of log lines (at most 10,001, oldest dropped first) that can be
// dumped, newest first, to a file under the writable data folder. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace Drell::MiniGameBase {

class LogHelp {
public:
    static constexpr size_t kMaxLines = 10000;  // more than this: the oldest line goes
    static constexpr const char* kDumpFolder = "Log/LogHelp";
    static constexpr const char* kDumpName = "Fightlog.txt";

    static LogHelp& Instance();

    // Starts the intervals from now.
    void Reset();
    // "LogHelp:{title}==now:{HH:mm} lastItvl:{seconds} since_start:{seconds}", cached and
    // logged at information level.
    void Log(std::string_view title);
    // Logs the cache (newest first) at warning level and saves it to
    // Log/LogHelp/{UTC ticks}_Fightlog.txt in the data folder.
    void PrintAll();
    // Writes content to path, a relative path inside the data folder (folders made when
    // missing). Absolute paths and ".." are refused: an error is logged and false returned.
    bool SaveText(std::string_view path, std::string_view content);

    // The system clipboard's text: reading pastes it, writing copies the given text.
    static std::string clipboard();
    static void clipboard(std::string text);

    const std::deque<std::string>& cache() const { return cache_; }

private:
    std::deque<std::string> cache_;
    std::optional<int64_t> startTime_;  // local ticks
    int64_t last_ = 0;                  // the zero date-time until the first Log or Reset
};

}  // namespace Drell::MiniGameBase
