// Frame time: scaled and unscaled time and delta, time scale, fixed step, frame count, and the
// clock the frame loop samples (injectable for deterministic runs).
#pragma once

#include <cstdint>
#include <memory>

namespace engine {

// Monotonic seconds.
class Clock {
public:
    virtual ~Clock();
    virtual double Now() = 0;
};

class SteadyClock : public Clock {
public:
    double Now() override;
};

// A clock that moves only when told; the engine can also advance it by a fixed step each frame.
class ManualClock : public Clock {
public:
    explicit ManualClock(double start = 0) : now_(start) {}
    double Now() override { return now_; }
    void Advance(double seconds) { now_ += seconds; }
    void Set(double now) { now_ = now; }

private:
    double now_;
};

// Read-only view of the frame loop's time, plus the settings that steer it. Main thread only.
class Time {
public:
    // Scaled time at the start of this frame (inside a fixed step: the fixed step's time).
    static double GameTime();
    // Scaled delta of this frame (inside a fixed step: the fixed delta).
    static double DeltaTime();
    static double UnscaledTime();
    static double UnscaledDeltaTime();
    // Scaled time of the last fixed step.
    static double FixedTime();
    static double FixedDeltaTime();
    static void SetFixedDeltaTime(double seconds);  // > 0
    static double TimeScale();
    static void SetTimeScale(double scale);  // >= 0; 0 stalls game time and scaled waits
    // Largest unscaled delta one frame may take (guards against long stalls); default 1/3 s.
    static double MaximumDeltaTime();
    static void SetMaximumDeltaTime(double seconds);
    // Frames begun since Initialize (the first frame is 1).
    static int64_t FrameCount();
    // Live clock reading relative to Initialize (not sampled per frame).
    static double RealTimeSinceStart();
    static bool InFixedStep();
};

}  // namespace engine
