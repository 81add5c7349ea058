// TrammocEnter: the game's entry as a host sees it (IFGame): loads the level template through the
// host's loader, builds the level's command table and reports "Finish" and "Close". LevelEnter
// and GamePanel are the level object's root and panel.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <engine/component.h>
#include <engine/handle.h>
#include <kit/if_game.h>
#include <ui/controls.h>
#include <ui/graphic.h>

#include "trammoc/singleton.h"

namespace Trammoc {

struct GameDataDemo {
    int64_t gold = 0;
    int64_t score = 0;
};

class GamePanel : public engine::Component {
public:
    static constexpr const char* kTitleKey = "MiniGame4_Text_13";
    engine::Handle<ui::Button> btnVirbrator;  // not wired
    engine::Handle<ui::Text> txtLevel;

    // Fills the level label (hidden) and the title, and adds the level's loss and win actions to
    // the game manager.
    void Init(int32_t levelId, const std::map<std::string, std::function<void()>>& table);
    // Disables the UI ray-caster on the panel or its parents: the level takes no more input.
    void SetHide();
    void ShowFail() {}
    void HideFail() {}
    void ShowEndImg(bool /*isSuccess*/) {}
    void UpdateInfo(bool /*isVibratorEnable*/) {}
};

class LevelEnter : public engine::Component {
public:
    // The colour of the board's lines over the copied background.
    static constexpr engine::Color kLineColor{60.f / 255, 138.f / 255, 0, 1};
    engine::Handle<GamePanel> gamePanel;
    engine::ObjectHandle shouzhiObj;

    void Init(int32_t levelId, const std::map<std::string, std::function<void()>>& table);

protected:
    void OnCreated() override;
};

class TrammocEnter : public Singleton<TrammocEnter>, public Drell::IFGame {
public:
    static constexpr int32_t kResultCode = 51;
    static constexpr const char* kPathPrefix = "casualgame/trammoc/prefab/levelcomponents/level";
    static inline float effectVolume = 1;

    Drell::GameMessager messager;
    engine::ObjectHandle gameObj;
    Drell::GAME_STATE state = Drell::GAME_STATE::NONE;
    std::map<std::string, std::function<void()>> btnLable;
    std::string gameType = "25";
    GameDataDemo originData;
    Drell::TinyNetSetter NetSetter;
    Drell::TinyNetGetter NetGetter;

    const std::string& strLevel() const { return level_; }
    void setStrLevel(const std::string& v) {
        if (!v.empty()) level_ = v;
    }
    const std::string& strstr() const { return str_; }
    void setStrstr(const std::string& v) {
        if (!v.empty()) str_ = v;
    }

    void Open(int32_t levelId, Drell::GameLoader loader, Drell::GameMessager messager) override;
    Drell::GAME_STATE State() override { return state; }
    bool IsCarEnable() override;
    void Reset() override;
    void Pause() override;
    void Resume() override;
    void Suspend() override;
    void Fail() override;
    void Close() override;
    void Success();

private:
    void Run(const std::string& command);
    void Send(const std::string& event, bool success);
    void Completed(int32_t levelId, const std::string& path, const Drell::GameLoader& loader,
                   const Drell::GameMessager& messager,
                   const std::shared_ptr<engine::AssetObject>& asset);
    std::string level_ = "Level: ";
    std::string str_ = "Help the police catch the theif！";
};

// The host's text for key; the key itself when the host cannot be reached (logged once).
std::string HostText(const std::string& key);

// Registers the entry's component types and the board's (idempotent).
void RegisterTrammocTypes();

// Names of the entry class as hosts that find games by class see it.
inline constexpr const char* kEntryAssembly = "Trammoc";
inline constexpr const char* kEntryClass = "Trammoc.TrammocEnter";
inline constexpr const char* kEntryBaseClass = "Trammoc.Singleton`1";
// Registers the entry class in the host reflection (idempotent): kEntryClass, whose base
// kEntryBaseClass has the static "Instance", the game as an IFGame.
void RegisterEntryClass();

}  // namespace Trammoc
