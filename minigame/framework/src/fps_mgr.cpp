// The frame-rate manager of both copies.
#include "tamskg/fps_mgr.h"

#include <engine/application.h>
#include <engine/preferences.h>
#include <engine/time.h>

#include <cmath>
#include <iterator>
#include <string>

#include "tamskg/delegate_mgr.h"
#include "tamskg/tamsk_game.h"

namespace CasualGame::TamskGShared {

namespace {
// Samples the frame rate about once a second in a coroutine, keeps a bounded history and reports a
// short average from it. UpdateCounter fills the list that lastFps and averageFpsSinceStart read,
// and Publish sends the average to a callback or the delegate bus depending on the copy. The label
// component calls back into the manager to draw the newest sample. The stand-alone copy starts the
// sampling in Awake and stores the session average on quit.
int32_t FloorMean(float sum, float count) {
    return static_cast<int32_t>(std::floor(sum / count));
}
}  // namespace

template <class Copy>
int32_t FpsMgrT<Copy>::averageFpsSinceStart() const {
    // At least 31 samples are needed, about half a minute of running; with fewer, or no list yet,
    // the answer is -1.
    if (!fpsList || fpsList->size() <= 30) return -1;
    float sum = 0;
    for (int32_t v : *fpsList) sum += static_cast<float>(v);
    return FloorMean(sum, static_cast<float>(fpsList->size()));
}

template <class Copy>
int32_t FpsMgrT<Copy>::lastFps(int32_t count, int32_t defaultV) const {
    // The comparison is strict: a count of 5 needs 6 samples in the list, otherwise defaultV comes
    // back.
    if (count <= 0 || !fpsList || fpsList->size() <= static_cast<size_t>(count)) return defaultV;
    float sum = 0;
    auto it = fpsList->rbegin();
    for (int32_t i = 0; i < count; ++i, ++it) sum += static_cast<float>(*it);
    return FloorMean(sum, static_cast<float>(count));
}

template <class Copy>
engine::Task<void> FpsMgrT<Copy>::UpdateCounter() {
    // In the Lua-host copy Awake does not create the list, so it is made here when the routine
    // first runs.
    if (!fpsList) fpsList.emplace();
    while (true) {
        const int64_t frames_before = engine::Time::FrameCount();
        const float real_before = static_cast<float>(engine::Time::RealTimeSinceStart());
        co_await engine::WaitSeconds(1);
        timeDelta = static_cast<float>(engine::Time::RealTimeSinceStart()) - real_before;
        frameDelta = static_cast<float>(engine::Time::FrameCount() - frames_before);
        // The measured time is used because the wait can overrun: 61 frames in 1.02 seconds is
        // 59.8, stored as 59. A zero interval gives 0 instead of a division by zero.
        fps = timeDelta > 0 ? static_cast<int32_t>(std::floor(frameDelta / timeDelta)) : 0;
        // Dropping the oldest sample before adding the new one keeps the list within
        // kFpsHistoryLimit.
        if (fpsList->size() > kFpsHistoryLimit - 1) fpsList->pop_front();
        fpsList->push_back(fps);
        // The counter passes 5 on every sixth sample, by which time the list holds the six entries
        // that lastFps(5) requires.
        if (++setFPsCounter > 5) {
            setFPsCounter = 0;
            const int32_t average = lastFps(5, -1);
            if (average > 0) Publish(average);
        }
    }
}

template <class Copy>
void FpsMgrT<Copy>::Publish(int32_t average) {
    if constexpr (kIsLuaHost<Copy>) {
        if (this->onLastFps) this->onLastFps(average);
    } else {
        if (auto* bus = TamskGameT<Copy>::template GetMgr<DelegateMgrT<Copy>>())
            bus->template Fire<int>(average);
    }
}

// Only the stand-alone copy starts sampling here, and a tarFps below 30 leaves the engine's frame
// rate as it is.
template <class Copy>
void FpsMgrT<Copy>::Awake() {
    if (showFps) ShowFps(true);
    if constexpr (!kIsLuaHost<Copy>) {
        fpsList.emplace();
        if (tarFps >= 30) engine::Application::SetTargetFrameRate(tarFps);
        this->StartRoutine(UpdateCounter());
    }
}

template <class Copy>
void FpsMgrT<Copy>::OnApplicationQuit() {
    TamskMonoSingletonT<Copy, FpsMgrT<Copy>>::OnApplicationQuit();
    if constexpr (!kIsLuaHost<Copy>) {
        if (fpsList && fpsList->size() > 30) {
            // The average must be read before the list is cleared. The size test above matches the
            // one in averageFpsSinceStart, so -1 is never stored.
            engine::Preferences::SetInt(kFpsPreferencesKey, averageFpsSinceStart());
            fpsList->clear();
            engine::Preferences::Save();
        }
    }
}

template <class Copy>
void FpsLabelT<Copy>::OnGUI() {
    if (FpsMgrT<Copy>* m = mgr.Get()) m->DrawLabel();
}

// Hiding only clears the flag; the label component stays and DrawLabel returns early, so showing
// again adds no second one.
template <class Copy>
void FpsMgrT<Copy>::ShowFps(bool show) {
    showFps = show;
    if (show && !this->template GetComponent<FpsLabelT<Copy>>())
        this->Owner().template AddComponent<FpsLabelT<Copy>>()->mgr = this;
}

template <class Copy>
void FpsMgrT<Copy>::DrawLabel() {
    if (!showFps) return;
    const float width = static_cast<float>(engine::Application::ScreenWidth());
    const float height = static_cast<float>(engine::Application::ScreenHeight());
    labelStyle = FpsLabelStyle{};
    // Sizes follow the screen width and are recomputed on every draw: 1920 pixels give 86.4, cut
    // to a font size of 86.
    labelStyle.fontSize = static_cast<int32_t>(width * 0.045f);
    labelStyle.rect = engine::Rect{width * 0.8f, 0, width * 0.05f, height * 0.05f};
    ui::Gui::Label(labelStyle.rect, "FPS: " + std::to_string(fps));
}

template class FpsLabelT<LuaHostCopy>;
template class FpsLabelT<StandAloneCopy>;
template class FpsMgrT<LuaHostCopy>;
template class FpsMgrT<StandAloneCopy>;

}  // namespace CasualGame::TamskGShared
