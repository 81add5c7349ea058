// Small engine services: the clipboard, WhenAll over started tasks, and transform change stamps.
#include <engine/clipboard.h>
#include <engine/log.h>
#include <engine/when_all.h>

#include <stdexcept>

#include "recorder.h"

namespace enginetest {
namespace {

using namespace engine;

// Drives the engine by hand through the EngineTest fixture and checks what callers can observe. In
// the WhenAll test, small coroutines wait some frames or throw, and AwaitAll turns the outcome
// into a counter and an error text. Both are locals of the test passed by pointer, so they must
// outlive the tasks. The transform test compares a child's stamp before and after each edit.
TEST_F(EngineTest, ClipboardKeepsTextUntilTheEngineRestarts) {
    Clipboard::SetText("copied");
    EXPECT_EQ(Clipboard::GetText(), "copied");
    fx.Restart();
    EXPECT_EQ(Clipboard::GetText(), "");
}

Task<void> Frames(int n) {
    for (int i = 0; i < n; ++i) co_await NextFrame();
}

Task<void> FailAfter(int n, std::string message) {
    for (int i = 0; i < n; ++i) co_await NextFrame();
    throw std::runtime_error(message);
}

// Counts up on success and on failure alike, so done tells only that the wait ended. On success
// the error text is left as it was, not cleared.
Task<void> AwaitAll(std::vector<TaskHandle> tasks, int* done, std::string* error) {
    try {
        co_await WhenAll(std::move(tasks));
    } catch (const std::exception& e) {
        *error = e.what();
    }
    ++*done;
}

TEST_F(EngineTest, WhenAllFinishesAfterTheLastTaskAndReportsTheFirstFailure) {
    int done = 0;
    std::string error;
    StartTask(AwaitAll({StartTask(Frames(1)), StartTask(Frames(3))}, &done, &error));
    // Frames(3) ends in the third frame, but done is still expected to be 0 then; the two further
    // frames give AwaitAll time to resume.
    Engine::RunFrames(3);
    EXPECT_EQ(done, 0);
    Engine::RunFrames(2);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(error, "");

    LogCapture log;
    auto slow = StartTask(FailAfter(2, "second"));
    auto quick = StartTask(FailAfter(1, "first"));
    done = 0;
    // quick throws in the first frame and slow in the second, yet slow's message is expected
    // because slow comes first in the list.
    StartTask(AwaitAll({slow, quick, StartTask(Frames(1))}, &done, &error));
    Engine::RunFrames(4);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(error, "second") << "the first failure in list order";
    ASSERT_TRUE(quick.Error());
    EXPECT_THROW(std::rethrow_exception(quick.Error()), std::runtime_error);

    done = 0;
    // An empty list finishes inside StartTask, with no frame run.
    StartTask(AwaitAll({}, &done, &error));
    EXPECT_EQ(done, 1) << "nothing to wait for";
}

TEST_F(EngineTest, TransformChangeStampsGrowWithEveryChange) {
    auto parent = SceneObject::Create("parent");
    auto child = SceneObject::Create("child");
    child->SetParent(parent);
    Transform& t = child->GetTransform();
    uint64_t seen = t.HierarchyChangeStamp();
    EXPECT_EQ(t.HierarchyChangeStamp(), seen) << "reading changes nothing";
    (void)t.Position();
    EXPECT_EQ(t.HierarchyChangeStamp(), seen);

    auto changes = std::vector<std::function<void()>>{
        [&] {
            t.SetLocalPosition({1, 0, 0});
        },
        [&] {
            t.SetPosition({0, 2, 0});
        },
        [&] { t.SetRotation(Quaternion::Euler(0, 30, 0)); },
        [&] {
            t.SetLocalScale({2, 2, 2});
        },
        [&] {
            parent->GetTransform().SetLocalPosition({0, 0, 5});
        },
        [&] { child->SetParent({}); },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        changes[i]();
        uint64_t now = t.HierarchyChangeStamp();
        EXPECT_GT(now, seen) << "change " << i;
        // Moving seen forward makes each edit beat the one before it, not just the first reading.
        seen = now;
    }
    parent->GetTransform().SetLocalPosition({9, 9, 9});
    EXPECT_EQ(t.HierarchyChangeStamp(), seen) << "no longer its parent";
}

}  // namespace
}  // namespace enginetest
