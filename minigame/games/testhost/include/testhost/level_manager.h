// LevelManager: a stand-alone host that opens one mini-game by level. It builds the level
// buttons, installs the asset loader, creates the Lua environment, finds the game's IFGame (from
// Lua or from a host class's static "Instance"), answers "Finish" and "Close", and keeps a
// game's saved text in the preferences store. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/scene_object.h"
#include "hotupdate/host_reflection.h"
#include "kit/if_game.h"
#include "luabridge/lua_ref.h"
#include "ui/controls.h"

namespace Drell::TestHost {

class LevelManager : public engine::Component {
public:
    static constexpr const char* kAssetRoot = "Assets/";
    static constexpr double kCloseDelaySeconds = 3;
    static constexpr const char* kEnterFunction = "drell_RequireMiniGameEnter";
    static constexpr const char* kGameGlobal = "drell_MiniGameCtrl";
    static constexpr const char* kInstanceProperty = "Instance";

    int32_t levelNum = 40;
    engine::ObjectHandle levelItem;  // without it the host does nothing
    engine::ObjectHandle levelRoot;  // its children are the first level buttons
    std::shared_ptr<IFGame> miniGameCtr;
    std::shared_ptr<IFTinyNet> miniNet;  // nothing fills it
    engine::ObjectHandle CommonBtn;
    engine::Handle<ui::Button> backBtn;
    engine::Handle<ui::Button> resetBtn;
    engine::ObjectHandle commUI;
    engine::ObjectHandle commUI1;
    bool UseLuaOpen = false;
    std::string MiniGameEnterString;

    // Builds the buttons, installs the loader, creates the Lua environment and finds the game.
    // With a Lua entry the game's scripts are read first through the registered resource
    // loader, so the game may be found a few frames later when that loader answers late.
    void Init();
    // Delivers the loaded bundles' asset at "Assets/" + assetName, or null when none holds one.
    void Load(const std::string& assetName, GameLoadDone callback);
    void OnMessage(const std::string& eventName, const std::optional<GameValues>& args);
    // Closes the game and shows the level list again.
    void DelayCallClose();
    void NetSetter(const std::string& gameType, const std::string& data, TinyNetDone callback);
    void NetGetter(const std::string& gameType, TinyNetDone callback);
    // Opens level (from 1) as its button does.
    void OpenLevel(int32_t level);
    // True from a valid "Finish" until the close it schedules has run or was cancelled.
    bool ClosePending() const;

    static void Print(const std::optional<GameValues>& args);
    // Calls the global Lua function at the dotted path with data (none: no arguments) and
    // returns its results. Without a Lua manager an error is logged and none returned; a
    // missing function raises Lua::LuaError naming it.
    static std::optional<std::vector<Lua::LuaRef>> Call(const std::string& funcName,
                                                        const std::optional<GameValues>& data);
    // The first class, over the loaded assemblies in load order, whose short or full name is
    // typeName; null when none.
    static const hotupdate::HostType* FindClass(std::string_view typeName);
    // The static property of the named class (or of its nearest base having it, static or
    // instance, public or not, read without an instance) when it is a T; null otherwise.
    template <class T>
    static std::shared_ptr<T> GetProperty(std::string_view typeName,
                                          std::string_view propertyName) {
        const hotupdate::HostType* type = FindClass(typeName);
        return type ? GetProperty<T>(*type, propertyName) : nullptr;
    }
    template <class T>
    static std::shared_ptr<T> GetProperty(const hotupdate::HostType& type,
                                          std::string_view propertyName) {
        int depth = 0;
        for (const hotupdate::HostType* t = &type; t && depth <= hotupdate::HostType::kMaxBaseDepth;
             t = t->Base(), ++depth) {
            std::optional<hotupdate::ReflectValue> value = ReadProperty(*t, propertyName);
            if (!value) continue;
            if (auto object = value->template AsObject<T>()) return object;
        }
        return nullptr;
    }

protected:
    void Start() override { Init(); }

private:
    static std::optional<hotupdate::ReflectValue> ReadProperty(const hotupdate::HostType& type,
                                                               std::string_view propertyName);
    engine::Task<void> SetUp(engine::Handle<LevelManager> self);
    engine::Task<void> ReadLuaTexts();
    void FindGame();
    void CancelPendingClose();
    GameLoader Loader();
    GameMessager Messager();

    bool inited_ = false;
    std::map<std::string, std::string> luaTexts_;  // mapped script path -> text
    std::vector<engine::TaskHandle> pendingClose_;
};

// Registers LevelManager and its fields (and the UI types it refers to).
void RegisterTestHostTypes();

}  // namespace Drell::TestHost
