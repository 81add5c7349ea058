// Tasks and routines: where each awaiter resumes in the frame, time scale, results and errors
// between tasks, failure logging, and routines owned by components.
#include <engine/log.h>
#include <engine/task.h>
#include <engine/time.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "recorder.h"

namespace enginetest {
namespace {

using namespace engine;

// Runs coroutines against a hand-driven frame loop and checks when each resumes, how it ends and
// who learns of its error. Ordering tests have tasks and recorder components append to the shared
// Journal, then compare the whole sequence, so entries from setup frames must be cleared first.
// Other tests count through pointers or references to locals, which have to outlive the tasks. The
// later tests tie a routine to a component and end it by destroying or deactivating the owner.
Task<void> Note(std::string text) {
    Journal().push_back(text);
    co_return;
}

Task<void> AfterNextFrame() {
    Journal().push_back("task:before");
    co_await NextFrame();
    Journal().push_back("task:resumed");
}

TEST_F(EngineTest, NextFrameResumesAtTheNextTaskStepBeforeUpdate) {
    SceneObject::Create("r")->AddComponent<Recorder>();
    // A first frame gets the recorder's start-up entries out of the way, so that the journal
    // compared below holds a single ordinary frame.
    Engine::RunFrame();
    Journal().clear();
    auto handle = StartTask(AfterNextFrame());
    EXPECT_EQ(Journal(), (std::vector<std::string>{"task:before"}))
        << "runs at once to its first wait";
    Engine::RunFrame();
    EXPECT_EQ(Journal(), (std::vector<std::string>{"task:before", "r:fixed", "task:resumed",
                                                   "r:update", "r:late"}));
    EXPECT_TRUE(handle.IsDone());
}

// Records "<name><frames since base>" at each resume and waits again, `times` times.
Task<void> EveryFrame(std::string name, int64_t base, int times) {
    for (int i = 0; i < times; ++i) {
        Journal().push_back(name + std::to_string(Time::FrameCount() - base));
        co_await NextFrame();
    }
}

Task<void> EveryEndOfFrame(std::string name, int64_t base, int times) {
    for (int i = 0; i < times; ++i) {
        co_await WaitEndOfFrame();
        Journal().push_back(name + std::to_string(Time::FrameCount() - base));
    }
}

// Each resumes once per frame, in the order the waits began; a wait that begins before the task
// step of a frame (a frame-start hook) or during a step resumes in the next frame.
TEST_F(EngineTest, RoutinesThatWaitAgainResumeOncePerFrameInTheOrderTheyBegan) {
    Engine::RunFrame();
    Journal().clear();
    // StartTask runs a task up to its first wait, so "a0" is written before any frame has run.
    const int64_t base = Time::FrameCount();
    StartTask(EveryFrame("a", base, 3));
    StartTask(EveryEndOfFrame("e", base, 2));
    bool started = false;
    int hook = Engine::AddHook(FramePoint::FrameStart, [&](double) {
        // std::exchange returns the old value, so "c" starts in the first hook call and not again,
        // although the hook runs every frame.
        if (!std::exchange(started, true)) StartTask(EveryFrame("c", base, 2));
    });
    Engine::RunFrame();
    // Started between frames, "b" writes "b1" at once, after "e1". In the next frame the order is
    // c, a, b: c began waiting at the frame start, a during the task step, and b after the frame.
    StartTask(EveryFrame("b", base, 2));
    Engine::RunFrames(3);
    // The hook captures locals of this test by reference, so it has to go before they do.
    Engine::RemoveHook(hook);
    EXPECT_EQ(Journal(),
              (std::vector<std::string>{"a0", "c1", "a1", "e1", "b1", "c2", "a2", "b2", "e2"}));
}

Task<void> EndOfFrameTask() {
    co_await WaitEndOfFrame();
    Journal().push_back("task:end-of-frame");
}

// Starts a task from Update that waits for the end of the same frame.
class EndOfFrameStarter : public Recorder {
protected:
    void Update() override {
        Recorder::Update();
        if (updates == 1) StartTask(EndOfFrameTask());
    }
};

TEST_F(EngineTest, EndOfFrameResumesAfterLateUpdateOfTheSameFrame) {
    SceneObject::Create("r")->AddComponent<EndOfFrameStarter>();
    Engine::RunFrame();
    auto& j = Journal();
    // An assertion that ends the test here, because j.size() - 2 would wrap around on a shorter
    // journal.
    ASSERT_GE(j.size(), 2u);
    EXPECT_EQ(j[j.size() - 2], "r:late");
    EXPECT_EQ(j.back(), "task:end-of-frame");
}

Task<void> Sleep(double seconds, bool realtime, int* done) {
    if (realtime)
        co_await WaitSecondsRealtime(seconds);
    else
        co_await WaitSeconds(seconds);
    ++*done;
}

TEST_F(EngineTest, GameTimeWaitsStallAtTimeScaleZeroAndRealTimeWaitsDoNot) {
    int game = 0, real = 0;
    StartTask(Sleep(0.25, false, &game));
    StartTask(Sleep(0.25, true, &real));
    // No frame has run since the waits began, so the game-time wait has used up none of its 0.25 s
    // when time stops.
    Time::SetTimeScale(0);
    Engine::RunFrames(30);  // half a second of real time
    EXPECT_EQ(game, 0);
    EXPECT_EQ(real, 1);
    Time::SetTimeScale(1);
    // 14 frames of 1/60 s make about 0.233 s, short of 0.25; two more make about 0.267 s. The test
    // steps over frame 15, where the sum equals the wait and rounding could decide either way.
    Engine::RunFrames(14);
    EXPECT_EQ(game, 0);
    Engine::RunFrames(2);
    EXPECT_EQ(game, 1);
}

Task<void> WaitFor(std::function<bool()> condition, bool* done) {
    co_await WaitUntil(std::move(condition));
    *done = true;
}

class CountingWait : public WaitObject {
public:
    int asked = 0;
    int answer_false_after = 3;
    // Counts first, then compares: with a limit of 3, asks 1 and 2 return true and ask 3 returns
    // false, which ends the wait.
    bool KeepWaiting() override { return ++asked < answer_false_after; }
};

Task<void> WaitOn(std::shared_ptr<WaitObject> w, bool* done) {
    co_await Wait(std::move(w));
    *done = true;
}

TEST_F(EngineTest, ConditionsAndWaitObjectsAreAskedOncePerFrame) {
    int checks = 0;
    bool flag = false, until_done = false, object_done = false;
    // The comma operator counts the check and then yields flag, so the number of calls is known
    // even while the answer stays false.
    StartTask(WaitFor([&] { return ++checks, flag; }, &until_done));
    auto wait = std::make_shared<CountingWait>();
    StartTask(WaitOn(wait, &object_done));
    EXPECT_EQ(checks, 0) << "first asked at the next frame";
    // The condition is asked in all four frames, while the wait object gives its final answer on
    // the third ask and is then left alone.
    Engine::RunFrames(4);
    EXPECT_EQ(checks, 4);
    EXPECT_EQ(wait->asked, 3);
    EXPECT_TRUE(object_done);
    flag = true;
    Engine::RunFrame();
    EXPECT_TRUE(until_done);
    Engine::RunFrames(3);
    EXPECT_EQ(checks, 5) << "no more checks once resumed";
}

Task<int> Twice(int v) {
    co_await NextFrame();
    co_return v * 2;
}

Task<int> Fails() {
    co_await NextFrame();
    throw std::runtime_error("inner failure");
}

Task<void> Outer(int* result, std::string* caught) {
    // Creating the task runs nothing yet; the co_await below starts it and yields 20 * 2 = 40, to
    // which 2 is added, giving 42.
    Task<int> named = Twice(20);
    *result = co_await named + 2;
    try {
        co_await Fails();
    } catch (const std::runtime_error& e) {
        *caught = e.what();
    }
}

TEST_F(EngineTest, AwaitedTaskPassesItsResultAndItsExceptionToTheAwaiter) {
    LogCapture log;
    int result = 0;
    std::string caught;
    auto h = StartTask(Outer(&result, &caught));
    // Twice and Fails each wait a frame, one after the other, so a single frame would not reach
    // the exception.
    Engine::RunFrames(3);
    EXPECT_EQ(result, 42);
    EXPECT_EQ(caught, "inner failure");
    EXPECT_TRUE(h.IsDone());
    EXPECT_FALSE(h.Failed());
    // Outer caught the error, so it must not also be logged as an unhandled one.
    EXPECT_EQ(log.Count(LogLevel::Exception), 0u);
}

Task<void> FailsUnawaited() {
    co_await NextFrame();
    throw std::runtime_error("nobody awaits this");
}

TEST_F(EngineTest, UnawaitedTaskThatFailsLogsItsError) {
    LogCapture log;
    auto h = StartTask(FailsUnawaited());
    Engine::RunFrame();
    EXPECT_TRUE(h.Failed());
    EXPECT_TRUE(log.Contains(LogLevel::Exception, "nobody awaits this"));
}

TEST_F(EngineTest, ThrowingConditionEndsTheWaitWithThatError) {
    LogCapture log;
    bool done = false;
    // The explicit bool return type is needed: a lambda that only throws would be deduced as void
    // and would not convert to std::function<bool()>. The exception leaves WaitFor at its
    // co_await, so done is never set.
    auto h =
        StartTask(WaitFor([]() -> bool { throw std::runtime_error("condition broke"); }, &done));
    Engine::RunFrame();
    EXPECT_FALSE(done);
    EXPECT_TRUE(h.Failed());
    EXPECT_TRUE(log.Contains(LogLevel::Exception, "condition broke"));
}

// Counts frames from a routine; its guard notes when the routine's frame is destroyed.
struct Guard {
    int* destroyed;
    ~Guard() { ++*destroyed; }
};

class Ticker : public Component {
public:
    int ticks = 0;
    int destroyed_frames = 0;
    TaskHandle routine;

    // The loop has no exit, so the guard's destructor can run only when the suspended coroutine is
    // destroyed from outside. It then writes to destroyed_frames, a member, so the component must
    // still exist at that moment.
    Task<void> Tick() {
        Guard guard{&destroyed_frames};
        for (;;) {
            co_await NextFrame();
            ++ticks;
        }
    }

protected:
    void Start() override { routine = StartRoutine(Tick()); }
};

TEST_F(EngineTest, RoutineStopsWhenItsComponentIsDestroyed) {
    ObjectHandle o = SceneObject::Create("o");
    auto t = o->AddComponent<Ticker>();
    // Start launches the routine in the first frame, where it only reaches its wait; it ticks in
    // frames two and three, hence 2.
    Engine::RunFrames(3);
    EXPECT_EQ(t->ticks, 2);
    // Copied out because the component, and the handle stored in it, will be gone when the state
    // is checked.
    TaskHandle routine = t->routine;
    Destroy(t);
    EXPECT_TRUE(routine.IsRunning()) << "the component lives until the frame ends";
    Engine::RunFrame();
    EXPECT_TRUE(t == nullptr);
    EXPECT_TRUE(routine.WasStopped());
    Engine::RunFrames(3);  // no resume of a stopped routine (ASAN would see a use after free)
}

TEST_F(EngineTest, RoutineStopsWhenItsObjectIsDeactivatedAndCannotStartOnAnInactiveObject) {
    ObjectHandle o = SceneObject::Create("o");
    auto t = o->AddComponent<Ticker>();
    Engine::RunFrames(3);
    o->SetActive(false);
    // No frame has run since SetActive, so deactivation itself must destroy the coroutine rather
    // than leave it for a later step.
    EXPECT_EQ(t->destroyed_frames, 1);
    EXPECT_EQ(t->RunningRoutineCount(), 0u);
    Engine::RunFrames(3);
    EXPECT_EQ(t->ticks, 2);

    LogCapture log;
    TaskHandle h = t->StartRoutine(t->Tick());
    EXPECT_FALSE(h);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "inactive"));
}

// Both arguments are copied into the coroutine, so counting through after still works once the
// component that supplied the pointer has been destroyed.
Task<void> DestroySelfThenWait(ObjectHandle self, int* after) {
    co_await NextFrame();
    DestroyImmediate(self);
    ++*after;  // still runs: the routine is stopped when it next suspends
    co_await NextFrame();
    ++*after;
}

class SelfDestroyer : public Component {
public:
    int* after = nullptr;

protected:
    void Start() override { StartRoutine(DestroySelfThenWait(OwnerHandle(), after)); }
};

TEST_F(EngineTest, RoutineThatDestroysItsOwnObjectEndsAtItsNextWait) {
    int after = 0;
    ObjectHandle o = SceneObject::Create("o");
    // Set before the first frame, because Start reads the pointer when it launches the routine.
    o->AddComponent<SelfDestroyer>()->after = &after;
    Engine::RunFrame();
    Engine::RunFrame();  // the routine resumes and destroys its object
    EXPECT_TRUE(o == nullptr);
    Engine::RunFrames(2);
    EXPECT_EQ(after, 1);
}

TEST_F(EngineTest, StoppedTaskNeverResumes) {
    int done = 0;
    auto h = StartTask(Sleep(0.05, false, &done));
    h.Stop();
    // Ten frames are about 0.17 s, well past the 0.05 s wait, so a task that had not been stopped
    // would have counted.
    Engine::RunFrames(10);
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(h.WasStopped());
    EXPECT_FALSE(h.IsRunning());
}

TEST_F(EngineTest, TaskRunsNothingUntilStartedOrAwaited) {
    {
        Task<void> t = Note("never");
        EXPECT_FALSE(t.IsDone());
    }
    EXPECT_TRUE(Journal().empty());
    // Note has no wait, so it runs to its end inside StartTask and the entry is there without a
    // frame.
    StartTask(Note("ran"));
    EXPECT_EQ(Journal(), (std::vector<std::string>{"ran"}));
}

}  // namespace
}  // namespace enginetest
