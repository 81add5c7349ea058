// Managers of the Lua-host copy that a Lua-driven mini-game puts on its root: camera, CSV
// configuration tables, pooled effects and sounds, UI canvases and haptics, with the player
// record and the haptic presets. Their operations are called by the game's scripts (registered
// with AddLuaHostMgrExports). Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "audio/audio_clip.h"
#include "audio/audio_source.h"
#include "engine/data_table.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/task.h"
#include "kit/mini_vibration.h"
#include "luabridge/lua_ref.h"
#include "render/camera.h"
#include "render/particle_system.h"
#include "tamskg/tamskg.h"
#include "ui/rect_layout.h"

namespace Lua {
class BindingRegistry;
}

namespace CasualGame::lib_Vorlane {

// The haptic presets (Selection 0 ... SoftImpact 8, None -1): the kit's.
using HapticType = Drell::MiniGameBase::MiniVibration::PresetType;

class PlayerData {
public:
    bool isCompletedTutorialOne = false;
};

class CameraMgr : public TamskG::TamskMonoSingleton<CameraMgr> {
public:
    engine::Handle<render::Camera> mainCam;
    engine::Handle<render::Camera> uiCam;
    engine::Vector3 initPos;
    engine::Vector3 targetPos;

protected:
    // The root's cameras become mainCam and uiCam; both positions the main camera's.
    void Awake() override;
};

// A configuration cell that does not parse as its column's type, a row past the end, or a text
// without a header line.
class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ConfigMgr : public TamskG::TamskMonoSingleton<ConfigMgr> {
public:
    // Line 1 ignored, line 2 the column names, line 3 the column types, then the values; rows
    // of another width are skipped. No quoting.
    static engine::DataTable ConvertCSVtoDataTable(const std::string& text);
    // Row index (1 or more) into lua under the column names, typed by row 0.
    static void SetLuaValue(const engine::DataTable& dataTable, int32_t index,
                            const Lua::LuaTable& lua);
};

class TamskVfxMgr : public TamskG::TamskMonoSingleton<TamskVfxMgr> {
public:
    // A pooled effect played at pos under this manager, back in its pool after duration seconds
    // of game time. Without an effect (no pool), a scale raises engine::MissingObjectError.
    render::ParticleSystem* PlayVfxForAWhile(const std::string& vfxName, float duration,
                                             engine::Vector3 pos,
                                             std::optional<engine::Quaternion> qua = std::nullopt,
                                             std::optional<engine::Vector3> scaler = std::nullopt);

private:
    engine::Task<void> ReturnLater(TamskGShared::EngineRef item, float duration);
};

namespace UI {

class TamskSfxMgr : public TamskG::TamskMonoSingleton<TamskSfxMgr> {
public:
    static constexpr const char* kPoolName = "PolySoundVfx";
    static constexpr int32_t kPoolSize = 5;

    engine::Handle<audio::AudioSource> prefab;
    TamskG::UDictionary<std::string, audio::AudioClipPtr> dict;
    bool isInited = false;

    // A looping pooled source named "as:" + soundName, or null (empty name, not initialised,
    // unknown sound). Without a pooled source a known sound raises engine::MissingObjectError.
    audio::AudioSource* PlaySfx(const std::string& soundName);
    // Played once at pitch v, back in the pool after duration seconds of game time.
    audio::AudioSource* PlaySfxForAWhile(const std::string& soundName, float duration, float v);
    void BackSfx(audio::AudioSource* audio);

protected:
    void Start() override;

private:
    audio::AudioSource* Take(const std::string& soundName);
    engine::Task<void> ReturnLater(engine::Handle<audio::AudioSource> source, float duration);
    // Pool items of the sources handed out, by the source's instance id.
    std::unordered_map<int, TamskGShared::EngineRef> handedOut_;
};

}  // namespace UI

class UIMgr : public TamskG::TamskMonoSingleton<UIMgr> {
public:
    engine::Handle<ui::Canvas> worldCanvas;
    engine::Handle<ui::Canvas> worldCanvasOverlay;
    engine::Handle<ui::Canvas> screenCanvas;
    engine::Handle<ui::Canvas> overlayCanvas;
    engine::ObjectHandle worldCanvasUI3DParent;
    engine::ObjectHandle screenCanvasParent;

    // Each waits one frame.
    engine::Task<void> OnGameRun();
    engine::Task<void> OnGameLoaded();
    void OnGameEndRun(bool /*isWin*/) {}

protected:
    // Once the gate opens: the camera manager is looked up and the set canvases get the root's
    // main camera.
    void Start() override;
};

// Plays no haptic in this copy: the operations only look the frame-rate manager up.
class VibrationMgr : public TamskG::TamskMonoSingleton<VibrationMgr> {
public:
    bool log = true;
    float minFps = 35;
    bool isOn = true;
    engine::Handle<TamskG::FpsMgr> _fpsMgr;

    void PlayEmphasis(float strengh, float frequency);
    void PlayConstant(float strengh, float frequency, float duration);
    void PlayPreset(HapticType presetType);
};

void RegisterLuaHostMgrTypes();
void RegisterLuaHostMgrLua(Lua::BindingRegistry& registry);

}  // namespace CasualGame::lib_Vorlane
