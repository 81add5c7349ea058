// The headless frame loop: initialisation with folders and clock, running frames, pause/focus,
// quit and shutdown.
//
// Order of one frame (RunFrame):
//   1. time step: the clock is sampled, frame count and times advance;
//   2. main-thread queue: work posted from other threads runs;
//   3. start: components not yet started get Start (in execution order);
//   4. fixed steps (zero or more, from scaled time): FixedUpdate, then fixed-step hooks (physics,
//      contact calls);
//   5. tasks: suspended tasks and routines whose wait is over resume (NextFrame, WaitSeconds,
//      WaitSecondsRealtime, WaitUntil, wait objects), in the order they began waiting; a wait
//      begun during a frame is first looked at in the next frame's step 5;
//   6. start again for components created since step 3, then Update;
//   7. LateUpdate;
//   8. end of frame: WaitEndOfFrame resumes, then deferred destroys take effect.
// Components created during a frame get Start before their first Update; those created during
// Update or later get it at the next frame's step 3.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/time.h"

namespace engine {

struct EngineOptions {
    // Writable data folder; empty: from --data-dir / CLIENT_DATA_DIR (see folders.h).
    std::filesystem::path data_dir;
    // Read-only packaged files; empty: from --packaged-dir / CLIENT_PACKAGED_DIR, or none.
    std::filesystem::path packaged_dir;
    // Command line searched for --data-dir / --packaged-dir when the paths above are empty.
    std::vector<std::string> args;
    // Clock the frame loop samples; default: a steady clock.
    std::shared_ptr<Clock> clock;
    // With a ManualClock: seconds it is advanced before each frame (0: never by the engine).
    double frame_step = 0;
    double fixed_delta_time = 0.02;
    double maximum_delta_time = 1.0 / 3.0;
    // Seed of the shared Random state at start.
    int32_t random_seed = 0;
};

// Points of the frame where extra work (physics, subsystems) can be hooked in.
enum class FramePoint {
    FrameStart,   // after the main-thread queue
    FixedStep,    // after FixedUpdate of each fixed step (physics and contact calls)
    AfterUpdate,  // after Update, before LateUpdate
    FrameEnd,     // after deferred destroys
};

class Engine {
public:
    // Sets up folders, clock, time and an empty active scene. Throws FolderError when no data
    // folder is given, StateError when already initialised.
    static void Initialize(EngineOptions options = {});
    static bool IsInitialized();

    static void RunFrame();
    static void RunFrames(int64_t count);
    // Runs frames until done() holds (checked before each frame), quit is requested, or
    // max_frames have run. Returns whether done() held.
    static bool RunUntil(const std::function<bool()>& done, int64_t max_frames);

    static void RequestQuit();
    static bool QuitRequested();

    // Application pause / focus changes, forwarded to created components of active objects.
    static void SetPaused(bool paused);
    static bool Paused();
    static void SetFocus(bool focused);

    // OnApplicationQuit on every component, destroys all objects and scenes, stops tasks, saves
    // changed preferences and resets every engine facility. Safe to call when not initialised.
    static void Shutdown();

    // Hooks run at the given point of every frame; returns an id for RemoveHook.
    // FixedStep hooks receive the fixed delta, the others the frame's scaled delta.
    static int AddHook(FramePoint point, std::function<void(double)> hook);
    static void RemoveHook(int id);

    // A reset function of a module above the engine (physics, say), run by every Initialize and
    // Shutdown from then on, so that the module's state starts fresh with each engine run.
    // Registering the same function again does nothing.
    static void RegisterModuleReset(void (*reset)());

    // The clock passed to Initialize (or the default one); the frame loop samples it.
    static Clock& GetClock();
};

}  // namespace engine
