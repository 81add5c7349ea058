// Lua component binding of the Lua-host copy: LuaMono hands its scene object to the host's
// creation function once the framework's gate is open; lookups find other Lua components by class
// name on the object, below it or above it. LuaMonoSingleton is a LuaMono that can be a manager,
// LuaMonoExt the free-function lookups, LuaShowData an empty marker. Main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/handle.h"
#include "luabridge/game_lua_behaviour.h"
#include "luabridge/lua_ref.h"
#include "tamskg/refer.h"
#include "tamskg/tamskg.h"

namespace CasualGame::lib_Vorlane {

class LuaMono : public TamskG::TamskMono {
public:
    bool forceValidate = false;
    bool debug = false;
    std::string luaName;
    std::string fullPath;
    std::string luaName2;
    bool isStaticType = false;
    bool isLuaHaveLifeCycle = true;
    bool isUpdate = false;
    bool isFixedUpdate = false;
    bool isLateUpdate = false;
    engine::Handle<::GameLuaBehaviour> luaBehaviour;
    engine::ComponentHandle luaData;  // the object's LuaData
    engine::Handle<TamskG::TamskReferCollection> referCol;
    bool hasLuaMonoEvent = false;
    Lua::LuaTable luaComp;  // written by the host's creation function

    // Validation step (editor, tools, and creation with forceValidate). Raises
    // engine::MissingObjectError when the object has no GameLuaBehaviour.
    virtual void OnValidate();
    // The creation step's wait-and-create again; logs "LuaMono : Inited : ..." each time.
    virtual void Init();

    // The luaComp of the first other LuaMono named `name` (none: nil).
    Lua::LuaTable GetLuaComp(const std::string& name) const;
    Lua::LuaTable GetLuaCompInChildren(const std::string& name) const;
    Lua::LuaTable GetLuaCompInParent(const std::string& name) const;
    // Every other such component that still exists, in the engine's order.
    std::vector<Lua::LuaTable> GetLuaComps(const std::string& name) const;
    std::vector<Lua::LuaTable> GetLuaCompsInChildren(const std::string& name) const;
    std::vector<Lua::LuaTable> GetLuaCompsInParent(const std::string& name) const;

    static void RegisterType();

protected:
    void Awake() override;
    // Copies the behaviour's editor-only settings (the editor is not playing).
    virtual void ValidateForEditor();

private:
    void WaitAndCreate(bool fromInit);
};

class LuaMonoSingleton : public LuaMono,
                         public TamskG::ITamskSingleton,
                         public TamskG::ITamskAsync {
public:
    std::string CallLuaFunctionStr;

    void CallLuaFunction(const std::string& name);
    bool needAysncInit() const override { return false; }
    bool isAsyncInited() const override { return isAsyncInited_; }
    void isAsyncInited(bool value) override { isAsyncInited_ = value; }
    void SetAysncInitBool(bool value) override;
    void RegisterOnAsyncInited(std::function<void()> callback) override;
    void OnValidate() override;

    static void RegisterType();

private:
    bool isAsyncInited_ = false;
    std::vector<std::function<void()>> onAsyncInited;
};

class LuaShowData : public engine::Component {
public:
    static void RegisterType();
};

// Lookups from a scene object, or from a component (working on its object; the descendant and
// ancestor searches then skip a LuaMono that is that component).
struct LuaMonoExt {
    static engine::Handle<LuaMono> GetLuaMono(const engine::SceneObject* target);
    static engine::ComponentHandle GetLuaData(const engine::SceneObject* target);
    static engine::ComponentHandle GetLuaLuaData(const engine::Component* target);
    static engine::Handle<TamskG::TamskReferCollection> GetTamskReferCollection(
        const engine::SceneObject* target);
    static Lua::LuaTable GetLuaComp(const engine::SceneObject* target);
    static Lua::LuaTable GetLuaComp(const engine::SceneObject* target, const std::string& name);
    static std::vector<Lua::LuaTable> GetLuaComps(const engine::SceneObject* target,
                                                  const std::string& name);
    static Lua::LuaTable GetLuaCompInChildren(const engine::Component* target,
                                              const std::string& name);
    static Lua::LuaTable GetLuaCompInChildren(const engine::SceneObject* target,
                                              const std::string& name);
    static Lua::LuaTable GetLuaCompInParent(const engine::Component* target,
                                            const std::string& name);
    static Lua::LuaTable GetLuaCompInParent(const engine::SceneObject* target,
                                            const std::string& name);
    static std::vector<Lua::LuaTable> GetLuaCompsInChildren(const engine::Component* target,
                                                            const std::string& name);
    static std::vector<Lua::LuaTable> GetLuaCompsInChildren(const engine::SceneObject* target,
                                                            const std::string& name);
    static std::vector<Lua::LuaTable> GetLuaCompsInParent(const engine::Component* target,
                                                          const std::string& name);
    static std::vector<Lua::LuaTable> GetLuaCompsInParent(const engine::SceneObject* target,
                                                          const std::string& name);
};

}  // namespace CasualGame::lib_Vorlane
