// Completions on the main thread, awaiting from engine tasks, and many requests at once while the
// frame loop keeps running.
#include <engine/main_thread_queue.h>
#include <engine/task.h>

#include "web_test_support.h"

namespace web::testing {
namespace {

engine::Task<void> FetchTwice(std::string url, std::vector<std::string>* out) {
    auto first = WebRequest::Get(url);
    co_await first->Wait();
    out->push_back(first->Text());
    auto second = WebRequest::Get(url + "?again=1");
    co_await second->Wait();
    out->push_back(ResultName(second->GetResult()));
}

engine::Task<void> FetchBadUrl(std::string* error) {
    try {
        co_await WebRequest::Get("ftp://nowhere/")->Wait();
    } catch (const WebError& e) {
        *error = e.what();
    }
}

TEST_F(WebTest, TasksAwaitRequestsAndSeeSendErrors) {
    std::vector<std::string> results;
    std::string error;
    auto fetch = engine::StartTask(FetchTwice(server_.HttpUrl("/echo/task"), &results));
    auto bad = engine::StartTask(FetchBadUrl(&error));
    ASSERT_TRUE(RunUntil([&] { return fetch.IsDone() && bad.IsDone(); }));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(results[0])["path"], "/echo/task");
    EXPECT_EQ(results[1], "Success");
    EXPECT_NE(error.find("ftp://nowhere/"), std::string::npos);
    EXPECT_FALSE(fetch.Failed());
}

TEST_F(WebTest, ManyRequestsRunTogetherWithoutHoldingUpFrames) {
    constexpr int kCount = 60;
    const auto main_thread = std::this_thread::get_id();
    std::vector<WebRequest::Ptr> requests;
    int completions = 0;
    bool off_main_thread = false;
    for (int i = 0; i < kCount; ++i) {
        // Fire and forget: nobody keeps the request; it lives until its completion.
        const auto url = (i % 2 ? server_.HttpsUrl("/slow") : server_.HttpUrl("/slow")) +
                         "?ms=400&i=" + std::to_string(i);
        auto request = WebRequest::Get(url);
        request->OnComplete([&, i](WebRequest& r) {
            off_main_thread |= std::this_thread::get_id() != main_thread;
            EXPECT_EQ(r.GetResult(), Result::Success) << i << ": " << r.Error();
            ++completions;
        });
        request->Send();
        if (i < 5) requests.push_back(request);
    }

    // A frame returns at once although every reply is still 400 ms away.
    engine::Engine::RunFrame();
    EXPECT_EQ(completions, 0);

    // Frames go on while the replies are outstanding, and the server sees several at once.
    int frames = 0;
    int most_open = 0;
    ASSERT_TRUE(RunUntil([&] {
        ++frames;
        if (most_open < 5) {
            int open = 0;
            for (const auto& entry : server_.RequestLog()) open += entry["status"] == 0;
            most_open = std::max(most_open, open);
        }
        return completions == kCount;
    }));
    EXPECT_GE(most_open, 5);
    EXPECT_GT(frames, 10);
    EXPECT_FALSE(off_main_thread);
    for (const auto& r : requests) EXPECT_TRUE(r->IsDone());
    EXPECT_EQ(server_.RequestLog().size(), static_cast<size_t>(kCount));
}

}  // namespace
}  // namespace web::testing
