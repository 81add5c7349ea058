// Lua tables behind IFGame and ILuaSceneObject: each operation calls the table's function of the
// same name as a method; a missing one throws Lua::LuaError "no such function " + name.
#pragma once

#include "kit/if_game.h"
#include "kit/lua_scene_object.h"
#include "luabridge/table_adapter.h"

namespace Drell {

class LuaIFGame : public IFGame, public Lua::TableAdapter {
public:
    using TableAdapter::TableAdapter;
    // loader and messager reach the script as functions: loader(name, done(asset)) and
    // messager(name, values) with values a sequence or nil.
    void Open(int32_t levelId, GameLoader loader, GameMessager messager) override;
    GAME_STATE State() override;
    bool IsCarEnable() override;
    void Reset() override;
    void Pause() override;
    void Resume() override;
    void Suspend() override;
    void Fail() override;
    void Close() override;
};

namespace MiniGameBase {

class LuaSceneObjectTable : public ILuaSceneObject, public Lua::TableAdapter {
public:
    using TableAdapter::TableAdapter;
    void OnEnable() override { CallMethod("OnEnable"); }
    void OnDisable() override { CallMethod("OnDisable"); }
    void Update() override { CallMethod("Update"); }
    void FixedUpdate() override { CallMethod("FixedUpdate"); }
    void LateUpdate() override { CallMethod("LateUpdate"); }
    void OnDestroy() override { CallMethod("OnDestroy"); }
};

}  // namespace MiniGameBase
}  // namespace Drell
