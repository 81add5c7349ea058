// The log cache and its dump, confined to the writable data folder.
#include "kit/log_help.h"

#include <engine/clipboard.h>
#include <engine/folders.h>
#include <engine/log.h>
#include <engine/wall_clock.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "kit/kit_state.h"

namespace Drell::MiniGameBase {
namespace {

// Writes timed log lines, keeps recent ones in memory and can dump them to a file under the data
// folder. Log stamps each line with the time since the previous one and since the start, then
// caches it; PrintAll joins the cache and saves it through SaveText. Times are integer ticks at
// this rate, so 15000000 ticks are 1.5 seconds. Reset restarts both time marks and leaves the
// cache as it is.
constexpr int64_t kTicksPerSecond = 10000000;

std::string Seconds(int64_t ticks) {
    double seconds = static_cast<double>(ticks) / static_cast<double>(kTicksPerSecond);
    char buf[64];
    // Gives the shortest text that reads back as the same number, whatever the locale: "1.5", not
    // "1.500000". The buffer is larger than any double needs in this form.
    auto r = std::to_chars(buf, buf + sizeof buf, seconds);
    return std::string(buf, r.ptr);
}

std::string ShortTime(int64_t local_ticks) {
    // Whole seconds since local midnight. For 32700 the hour is 32700 / 3600 = 9 and the minute is
    // 545 % 60 = 5, which prints "09:05".
    int64_t of_day = (local_ticks / kTicksPerSecond) % 86400;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d:%02d", static_cast<int>(of_day / 3600),
                  static_cast<int>(of_day / 60 % 60));
    return buf;
}

int64_t UtcTicks() {
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, kTicksPerSecond>>;
    // The clock counts from its own epoch; the added constant moves the count to the tick origin
    // that WallClock uses.
    return std::chrono::duration_cast<Ticks>(engine::WallClock::Now().time_since_epoch()).count() +
           engine::WallClock::kUnixEpochTicks;
}

}  // namespace

LogHelp& LogHelp::Instance() {
    static LogHelp*& instance = []() -> LogHelp*& {
        static LogHelp* slot = nullptr;
        // Registered once, on the first call. After a kit reset the slot is null and the next
        // Instance call makes a new object with an empty cache.
        detail::RegisterKitReset([] {
            delete slot;
            slot = nullptr;
        });
        return slot;
    }();
    if (!instance) instance = new LogHelp();
    return *instance;
}

void LogHelp::Reset() {
    int64_t now = engine::WallClock::LocalTicks();
    startTime_ = now;
    last_ = now;
}

void LogHelp::Log(std::string_view title) {
    int64_t now = engine::WallClock::LocalTicks();
    // Without an earlier Reset, the first line sets the start, so its since_start is 0.
    if (!startTime_) startTime_ = now;
    std::string line = "LogHelp:";
    line.append(title);
    line += "==now:" + ShortTime(now) + " lastItvl:" + Seconds(now - last_) +
            " since_start:" + Seconds(now - *startTime_);
    if (cache_.size() > kMaxLines) cache_.pop_front();
    cache_.push_back(line);
    engine::Log::Info(line);
    last_ = now;
}

void LogHelp::PrintAll() {
    std::string joined;
    // Walks backwards, so the newest line comes first in the dump.
    for (auto it = cache_.rbegin(); it != cache_.rend(); ++it) {
        if (it != cache_.rbegin()) joined += '\n';
        joined += *it;
    }
    engine::Log::Warning(joined);
    // The tick count in the name keeps dumps made at different moments in separate files.
    SaveText(std::string(kDumpFolder) + "/" + std::to_string(UtcTicks()) + "_" + kDumpName, joined);
}

std::string LogHelp::clipboard() {
    return engine::Clipboard::GetText();
}

void LogHelp::clipboard(std::string text) {
    engine::Clipboard::SetText(std::move(text));
}

bool LogHelp::SaveText(std::string_view path, std::string_view content) {
    namespace fs = std::filesystem;
    fs::path relative(path);
    // Joining with an absolute path would replace the data folder instead of extending it, and a
    // root name or root directory can do the same in part. An empty path names no file.
    bool escapes = path.empty() || relative.is_absolute() || relative.has_root_name() ||
                   relative.has_root_directory();
    // Compares whole path parts: "a/../b" is refused, but a file named "a..b" is accepted.
    for (const auto& part : relative)
        if (part == "..") escapes = true;
    if (escapes) {
        engine::Log::Error("LogHelp.SaveText: refused path outside the data folder: " +
                           std::string(path));
        return false;
    }
    try {
        fs::path target = engine::Folders::DataPath() / relative;
        if (target.has_parent_path()) fs::create_directories(target.parent_path());
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        // Closing flushes the buffer, so a write that fails only at that point is still seen by
        // the test below.
        out.close();
        if (!out) throw std::runtime_error("write failed");
        return true;
    } catch (const std::exception& e) {
        engine::Log::Error("LogHelp.SaveText: cannot write " + std::string(path) + ": " + e.what());
        return false;
    }
}

}  // namespace Drell::MiniGameBase
