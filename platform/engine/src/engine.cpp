// The frame loop: initialisation, the fixed order of one frame, pause/focus, quit and shutdown.
#include "engine/engine.h"

#include <algorithm>
#include <deque>
#include <map>

#include "engine/application.h"
#include "engine/clipboard.h"
#include "engine/folders.h"
#include "engine/log.h"
#include "engine/main_thread_queue.h"
#include "engine/preferences.h"
#include "engine/random.h"
#include "preferences_state.h"
#include "scheduler.h"
#include "time_state.h"
#include "world.h"

namespace engine {
namespace {

// Drives the engine one frame at a time and owns the single EngineState the static Engine methods
// share. Initialize has to succeed before RunFrame, which throws StateError otherwise or when
// called from inside a frame. A frame moves time on, then alternates component phases with the
// hooks registered for each FramePoint, and frees destroyed objects last. RunFrames and RunUntil
// repeat it until a count, a condition or a quit request stops them. Shutdown notifies components,
// tears the world down and returns the state to where Initialize can run again.
struct Hook {
    int id;
    FramePoint point;
    std::function<void(double)> fn;
    bool removed = false;
};

struct EngineState {
    bool initialized = false;
    bool quit_requested = false;
    bool paused = false;
    bool in_frame = false;
    double frame_step = 0;
    // A deque keeps a running hook in place while hooks are added; removals during a run only
    // mark the hook and are swept when the outermost run ends.
    std::deque<Hook> hooks;
    // Depth of nested RunHooks calls. Erasing waits until it is back at zero, because each running
    // call holds an index and a reference into the deque.
    int hook_runs = 0;
    bool hooks_marked = false;
    int next_hook_id = 1;
    std::vector<void (*)()> module_resets;  // kept across runs
};

EngineState& State() {
    static EngineState s;
    return s;
}

void SweepHooks() {
    auto& s = State();
    if (s.hook_runs > 0 || !s.hooks_marked) return;
    std::erase_if(s.hooks, [](const Hook& h) { return h.removed; });
    s.hooks_marked = false;
}

// When called from inside a hook, this makes the rest of the run skip every hook, and the
// outermost RunHooks does the erasing.
void ClearHooks() {
    auto& s = State();
    for (auto& h : s.hooks) h.removed = true;
    s.hooks_marked = true;
    SweepHooks();
}

// Hooks present when the run began, in the order added; one removed meanwhile is skipped.
void RunHooks(FramePoint point, double dt) {
    auto& s = State();
    const size_t count = s.hooks.size();
    ++s.hook_runs;
    for (size_t i = 0; i < count && i < s.hooks.size(); ++i) {
        Hook& h = s.hooks[i];
        if (h.removed || h.point != point) continue;
        try {
            h.fn(dt);
        } catch (const std::exception& e) {
            Log::Exception(e);
        } catch (...) {
            Log::Exception("unknown exception in a frame hook");
        }
    }
    // Reached even when a hook throws, since both catch blocks swallow the exception, so the depth
    // stays balanced.
    --s.hook_runs;
    SweepHooks();
}

void ResetModules() {
    detail::ResetClipboard();
    // Loops over a copy, so a reset function that registers another one cannot invalidate the
    // iteration; the newcomer is first called at the next reset.
    for (auto reset : std::vector<void (*)()>(State().module_resets)) reset();
}

void RunFixedSteps() {
    auto& t = detail::GetTimeState();
    // Absorbs rounding in the repeated addition. With a step of 0.1 and a game time of 0.3, the
    // third sum is 0.30000000000000004 and would otherwise slip to a later frame.
    constexpr double kEps = 1e-9;
    // Catches up with game time in whole steps and carries the rest over. From fixed_time 0.10
    // with a step of 0.02 and game_time 0.15, it runs steps at 0.12 and 0.14, and the last 0.01
    // waits for a later frame.
    while (t.fixed_time + t.fixed_delta <= t.game_time + kEps) {
        t.fixed_time += t.fixed_delta;
        t.in_fixed = true;
        detail::ComponentAccess::RunPhase(detail::kPhaseFixed);
        RunHooks(FramePoint::FixedStep, t.fixed_delta);
        t.in_fixed = false;
    }
}

}  // namespace

void Engine::Initialize(EngineOptions options) {
    EngineState& s = State();
    if (s.initialized) throw StateError("the engine is already initialized");
    // Runs first because it throws when no data folder can be resolved; at that point nothing else
    // has been reset and the engine still counts as uninitialized, so the call can be repeated.
    Folders::Configure(options.args, options.data_dir, options.packaged_dir);
    detail::ResetTime(options.clock, options.fixed_delta_time, options.maximum_delta_time);
    s.frame_step = options.frame_step;
    s.quit_requested = false;
    s.paused = false;
    detail::ResetPreferences();
    detail::ResetRandom(options.random_seed);
    ResetModules();
    detail::CreateInitialScene("Main");
    s.initialized = true;
    detail::SetPlaying(true);
}

bool Engine::IsInitialized() {
    return State().initialized;
}

void Engine::RunFrame() {
    EngineState& s = State();
    if (!s.initialized) throw StateError("the engine is not initialized");
    if (s.in_frame) throw StateError("RunFrame called from inside a frame");
    s.in_frame = true;
    // Clears the flag on every way out, exceptions included; otherwise one failed frame would make
    // all later ones throw. It is constructed after the nested-call check, so a rejected inner
    // call leaves the outer frame's flag set.
    struct Leave {
        ~Leave() { State().in_frame = false; }
    } leave;

    auto& t = detail::GetTimeState();
    // A positive frame_step moves a ManualClock by the same amount every frame; with another kind
    // of clock the cast gives null and the step has no effect.
    if (s.frame_step > 0)
        if (auto* manual = dynamic_cast<ManualClock*>(t.clock.get())) manual->Advance(s.frame_step);
    detail::BeginFrameTime();
    MainThreadQueue::RunPending();
    RunHooks(FramePoint::FrameStart, t.delta);
    // Components enabled since the last pass get Start here, ahead of their first FixedUpdate.
    detail::ComponentAccess::RunStarts();
    RunFixedSteps();
    detail::RunTaskStep();
    // A second pass for components enabled by the fixed steps or the task step, so that they are
    // started before this frame's Update.
    detail::ComponentAccess::RunStarts();
    detail::ComponentAccess::RunPhase(detail::kPhaseUpdate);
    RunHooks(FramePoint::AfterUpdate, t.delta);
    detail::ComponentAccess::RunPhase(detail::kPhaseLate);
    detail::RunEndOfFrameStep();
    detail::ComponentAccess::FlushPendingDestroys();
    RunHooks(FramePoint::FrameEnd, t.delta);
    // Has to stay last: objects destroyed during the frame keep their memory until here, so
    // pointers still held by running phases and hooks do not dangle.
    detail::ComponentAccess::FlushGraveyard();
}

void Engine::RunFrames(int64_t count) {
    for (int64_t i = 0; i < count && !State().quit_requested; ++i) RunFrame();
}

// Asks done before each frame and once more after the last, so max_frames of 3 means at most three
// frames and four questions. A condition that already holds wins over a quit request.
bool Engine::RunUntil(const std::function<bool()>& done, int64_t max_frames) {
    for (int64_t i = 0; i < max_frames; ++i) {
        if (done()) return true;
        if (State().quit_requested) return false;
        RunFrame();
    }
    return done();
}

void Engine::RequestQuit() {
    State().quit_requested = true;
}
bool Engine::QuitRequested() {
    return State().quit_requested;
}

void Engine::SetPaused(bool paused) {
    State().paused = paused;
    detail::ComponentAccess::ForEachActiveComponent(
        [paused](Component& c) { detail::ComponentAccess::CallPause(c, paused); });
}

bool Engine::Paused() {
    return State().paused;
}

void Engine::SetFocus(bool focused) {
    detail::ComponentAccess::ForEachActiveComponent(
        [focused](Component& c) { detail::ComponentAccess::CallFocus(c, focused); });
}

// Components hear about the quit before preferences are saved, so that values they write in
// OnApplicationQuit are included. The world goes next, while module state and hooks still exist
// for code run by OnDisabled and OnDestroyed. Without a prior Initialize, the quit calls and the
// save are skipped and the resets still run.
void Engine::Shutdown() {
    EngineState& s = State();
    if (s.initialized) {
        detail::ComponentAccess::ForEachActiveComponent(
            [](Component& c) { detail::ComponentAccess::CallQuit(c); });
        try {
            detail::SavePreferencesIfChanged();
        } catch (const std::exception& e) {
            Log::Error(std::string("preferences were not saved at shutdown: ") + e.what());
        }
    }
    detail::ComponentAccess::ResetWorld();
    detail::ResetScheduler();
    // ResetWorld has already flushed once; this frees whatever was buried while the scheduler was
    // being reset.
    detail::ComponentAccess::FlushGraveyard();
    MainThreadQueue::Clear();
    detail::ResetPreferences();
    ResetModules();
    ClearHooks();
    s.initialized = false;
    s.quit_requested = false;
    s.paused = false;
    s.frame_step = 0;
    detail::ResetTime(nullptr, 0.02, 1.0 / 3.0);
    Application::Reset();
    Folders::Reset();
}

// Ids count up and are not reused after a removal, so a stale id cannot remove someone else's
// hook. A hook added during a run is first called in the next one.
int Engine::AddHook(FramePoint point, std::function<void(double)> hook) {
    EngineState& s = State();
    int id = s.next_hook_id++;
    s.hooks.push_back({id, point, std::move(hook)});
    return id;
}

void Engine::RemoveHook(int id) {
    auto& s = State();
    for (auto& h : s.hooks)
        if (h.id == id) {
            h.removed = true;
            s.hooks_marked = true;
        }
    SweepHooks();
}

// Registering the same function twice has no further effect, so modules may do it repeatedly.
void Engine::RegisterModuleReset(void (*reset)()) {
    auto& resets = State().module_resets;
    if (std::find(resets.begin(), resets.end(), reset) == resets.end()) resets.push_back(reset);
}

Clock& Engine::GetClock() {
    auto& t = detail::GetTimeState();
    // Creates a clock on first use while keeping the current step limits; ResetTime must install
    // one when given null, as the next line dereferences it.
    if (!t.clock) detail::ResetTime(nullptr, t.fixed_delta, t.max_delta);
    return *t.clock;
}

}  // namespace engine
