// Engine log: capture by level and text, concurrent writers, sinks that come and go.
#include <engine/log.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace enginetest {
namespace {

using namespace engine;

TEST(LogTest, CaptureSeesEveryLineFromConcurrentWriters) {
    Log::SetConsole(false);  // thousands of lines
    LogCapture capture;
    constexpr int kThreads = 6, kLines = 500;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                Log::Write(i % 2 ? LogLevel::Warning : LogLevel::Info,
                           "writer " + std::to_string(t) + " line " + std::to_string(i));
        });
    // A second capture joining and leaving while lines are written must not disturb the first.
    for (int i = 0; i < 50; ++i) LogCapture passing;
    for (auto& w : writers) w.join();
    Log::SetConsole(true);
    EXPECT_EQ(capture.Entries().size(), size_t{kThreads * kLines});
    EXPECT_EQ(capture.Count(LogLevel::Warning), size_t{kThreads * kLines / 2});
    EXPECT_TRUE(capture.Contains(LogLevel::Info, "writer 3 line 498"));
    EXPECT_FALSE(capture.Contains(LogLevel::Error, "writer"));
}

TEST(LogTest, CaptureStopsWithItsLifetimeAndClears) {
    auto capture = std::make_unique<LogCapture>();
    Log::Error("first");
    Log::Exception(std::runtime_error("second"));
    EXPECT_EQ(capture->Count(LogLevel::Error), 1u);
    EXPECT_TRUE(capture->Contains(LogLevel::Exception, "second"));
    capture->Clear();
    EXPECT_TRUE(capture->Entries().empty());
    LogCapture outer;
    capture.reset();
    Log::Info("after");
    EXPECT_TRUE(outer.Contains("after"));
    EXPECT_STREQ(LogLevelName(LogLevel::Exception), "exception");

    // A sink may remove itself while it runs, and a throwing sink does not reach the caller.
    int calls = 0;
    int id = 0;
    id = Log::AddSink([&](const LogEntry&) {
        ++calls;
        Log::RemoveSink(id);
        throw std::runtime_error("sink failed");
    });
    EXPECT_NO_THROW(Log::Info("one"));
    Log::Info("two");
    EXPECT_EQ(calls, 1);
}

TEST(LogTest, EnabledWhenASinkOrTheConsoleWouldTakeTheLevel) {
    auto enabled = [] {
        std::vector<bool> out;
        for (LogLevel l : {LogLevel::Info, LogLevel::Warning, LogLevel::Error})
            out.push_back(Log::Enabled(l));
        return out;
    };
    Log::SetConsole(false);
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false}));
    Log::SetConsole(true);
    Log::SetConsoleMinLevel(LogLevel::Warning);
    EXPECT_EQ(enabled(), (std::vector<bool>{false, true, true}));
    Log::SetConsoleMinLevel(LogLevel::Info);
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true}));

    // With the console off, lines reach a sink attached later and none after it left.
    Log::SetConsole(false);
    Log::Info("unheard");
    {
        LogCapture capture;
        EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true}));
        Log::Info("heard");
        EXPECT_EQ(capture.Entries().size(), 1u);
        EXPECT_TRUE(capture.Contains(LogLevel::Info, "heard"));
    }
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false}));
    Log::SetConsole(true);
}

}  // namespace
}  // namespace enginetest
