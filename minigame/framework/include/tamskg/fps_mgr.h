// FpsMgr: measures the frame rate once per second of game time (frames over real seconds), keeps
// the latest 601 measurements, publishes the average of the latest five after every sixth one,
// can draw the rate in the immediate-mode pass and, in the stand-alone copy, stores the average
// since start under "tamskgame_Fps" when the application quits. Main thread only.
#pragma once

#include <engine/math.h>
#include <engine/rect.h>
#include <engine/task.h>
#include <ui/gui.h>

#include <cstdint>
#include <functional>
#include <list>
#include <optional>

#include "tamskg/tamsk_mono.h"

namespace CasualGame::TamskGShared {

inline constexpr const char* kFpsPreferencesKey = "tamskgame_Fps";
inline constexpr size_t kFpsHistoryLimit = 601;

// What the last label pass used.
struct FpsLabelStyle {
    engine::Color textColor{0.29f, 1.0f, 0.32f, 1.0f};
    int32_t fontSize = 0;
    engine::Rect rect;
};

template <class Copy>
struct FpsMgrCopyFields {};
template <>
struct FpsMgrCopyFields<LuaHostCopy> {
    // Receives the published average.
    std::function<void(int32_t)> onLastFps;
};

template <class Copy>
class FpsMgrT;

// Draws its manager's label in the immediate-mode pass; the manager adds it only while the label
// is shown, so that a hidden label costs the frame nothing.
template <class Copy>
class FpsLabelT : public engine::Component, public ui::GuiReceiver {
public:
    engine::Handle<FpsMgrT<Copy>> mgr;
    void OnGUI() override;
};

template <class Copy>
class FpsMgrT : public TamskMonoSingletonT<Copy, FpsMgrT<Copy>>, public FpsMgrCopyFields<Copy> {
public:
    float timeDelta = 0;
    float frameDelta = 0;
    int32_t setFPsCounter = 0;
    int32_t tarFps = 0;
    bool showFps = false;
    int32_t fps = 0;
    // Oldest first; none in the Lua-host copy until UpdateCounter runs.
    std::optional<std::list<int32_t>> fpsList;
    FpsLabelStyle labelStyle;

    // Whole-number mean of the history; -1 with 30 entries or fewer.
    int32_t averageFpsSinceStart() const;
    // Whole-number mean of the latest count entries; defaultV with count entries or fewer.
    int32_t lastFps(int32_t count, int32_t defaultV) const;
    // The measuring routine (started with the component in the stand-alone copy).
    engine::Task<void> UpdateCounter();

    // Shows or hides the label (showFps, read when the manager is created, or set here).
    void ShowFps(bool show);
    // The label: "FPS: <fps>" in the label style, while showFps is set.
    void DrawLabel();

protected:
    void Awake() override;
    void OnApplicationQuit() override;

private:
    void Publish(int32_t average);
};

extern template class FpsLabelT<LuaHostCopy>;
extern template class FpsLabelT<StandAloneCopy>;
extern template class FpsMgrT<LuaHostCopy>;
extern template class FpsMgrT<StandAloneCopy>;

}  // namespace CasualGame::TamskGShared
