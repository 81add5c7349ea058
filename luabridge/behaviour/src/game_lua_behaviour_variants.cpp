// GameLuaBehaviour_3 and GameLuaBehaviour_New.
#include "luabridge/game_lua_behaviour_variants.h"

#include "behaviour_calls.h"

#include <stdexcept>

#include "engine/log.h"
#include "engine/scene_object.h"
#include "engine/type_registry.h"
#include "luabridge/binder.h"
#include "luabridge/lua_env.h"
#include "luabridge/lua_env_provider.h"
#include "physics2d/collision2d.h"
#include "physics3d/collision.h"

namespace {

// Forwards engine callbacks of two components to Lua, with life-cycle and per-frame functions
// looked up on first use and then cached. Awake stores the globals table and fills the name maps;
// BindLuaTable can set or replace curLuaTable, the Lua object that receives the calls.
// GameLuaBehaviour_3 calls functions of that object only and can create it in Awake, while
// GameLuaBehaviour_New picks between it and global functions by isStaticType. In
// GameLuaBehaviour_New, Awake must run before other messages, because Dispatch knows a message by
// the cache keys Awake adds.
Lua::LuaEnv* CurrentEnv() {
    return Lua::detail::ProvidedEnvOrLog();
}

// Fills dic first and luaData second, so a duplicate name stops the list before any of its values
// reach Lua. With the names a, b, a, the third emplace fails and the call throws: dic holds a and
// b, and luaData got nothing from this list.
template <class Rec>
void BuildRecords(const std::vector<Rec>& records, std::map<std::string, Rec>& dic,
                  const Lua::LuaTable& luaData) {
    dic.clear();
    std::vector<const Rec*> order;
    for (const auto& r : records) {
        if (!dic.emplace(r.name, r).second)
            throw std::invalid_argument("An item with the same key has already been added. Key: " +
                                        r.name);
        order.push_back(&r);
    }
    for (const Rec* r : order) luaData.Set(r->name, r->value);
}

// The keyed-object entry as a record the engine's loading fills: the key, and the object as a
// scene-object reference.
template <class Entry>
void RegisterEntryRecord(const char* name) {
    engine::RecordInfo& info = engine::detail::RegisterRecordType(name, typeid(Entry));
    // A type that already has its fields is left as it is, so a repeated call does not add key and
    // sceneObject twice.
    if (!info.fields.empty()) return;
    engine::detail::AddRecordField(
        info, {"key",
               {engine::FieldKind::String},
               [](const void* r) { return engine::FieldValue(static_cast<const Entry*>(r)->key); },
               [](void* r, const engine::FieldValue& v) {
                   static_cast<Entry*>(r)->key = v.As<std::string>();
               }});
    engine::detail::AddRecordField(
        info,
        {"sceneObject",
         {engine::FieldKind::ObjectRef},
         [](const void* r) {
             auto* o = static_cast<const Entry*>(r)->sceneObject.Get();
             // The cast turns an object that is no SceneObject into null, so the handle is then
             // built from null.
             return engine::FieldValue(engine::ObjectHandle(dynamic_cast<engine::SceneObject*>(o)));
         },
         [](void* r, const engine::FieldValue& v) {
             static_cast<Entry*>(r)->sceneObject = v.As<engine::ObjectHandle>().Get();
         }});
}

}  // namespace

// ---- GameLuaBehaviour_3 ----

void GameLuaBehaviour_3::Awake() {
    Lua::LuaEnv* env = CurrentEnv();
    // Leaving here keeps isInit unchanged, so a later Awake with an environment can still do the
    // first fill.
    if (!env) return;
    lua_State* L = env->State();
    lua_newtable(L);
    luaData = Lua::LuaTable(L, -1);
    lua_pop(L, 1);
    if (!isInit) {
        // The first exception ends the whole fill: a duplicate in longObj, for example, also skips
        // stringObj and doubleObj. It is only logged, and Awake goes on with what was filled so
        // far.
        try {
            objDic.clear();
            for (const auto& [k, v] : dict) {
                objDic.emplace(k, v);
                luaData.Set(k, v.Get());
            }
            BuildRecords(longObj, longObjDic, luaData);
            BuildRecords(stringObj, stringObjDic, luaData);
            BuildRecords(doubleObj, doubleObjDic, luaData);
        } catch (const std::exception& e) {
            engine::Log::Warning(e.what());
        }
        for (const char* n : {"Awake", "Start", "OnEnable", "OnDisable", "OnDestroy"})
            lifeCycleFunc_1.emplace(n, Lua::LuaFunction());
    }
    isInit = true;
    luaTable = env->Global();
    if (AwakeStartLuaSrcName.empty()) {
        engine::Log::Warning("AwakeStartLuaSrcName is string.Empty");
    } else {
        // The module name is a value passed to require, never Lua text.
        auto results = env->LoadString(
                              "local name = ... local class = require(name) "
                              "return class:New()",
                              "chunk")
                           .Call<std::vector<Lua::LuaRef>>(AwakeStartLuaSrcName);
        // An empty result leaves curLuaTable as it was. A first result that is not a table, such
        // as nil or a number, resets it to an empty LuaTable, which LifeCycle and PerFrame skip.
        if (results.empty())
            engine::Log::Warning("objectarr is null");
        else
            curLuaTable =
                results[0].Type() == LUA_TTABLE ? results[0].As<Lua::LuaTable>() : Lua::LuaTable();
    }
    // Comes last because LifeCycle needs curLuaTable, which the steps above may just have
    // supplied.
    if (isLuaHaveLifeCycle) LifeCycle("Awake");
}

// Calls the function in method style, with the table as self and this component as the argument. A
// missing function leaves the cache entry nil, so it is looked up again at the next call and can
// be defined later; a found one is reused.
void GameLuaBehaviour_3::LifeCycle(const std::string& name) {
    if (curLuaTable.IsNil() || !curLuaTable.IsAlive()) return;
    Lua::LuaFunction& cached = lifeCycleFunc_1[name];
    if (cached.IsNil()) cached = curLuaTable.Get<Lua::LuaFunction>(name);
    if (!cached.IsNil()) cached.Call(curLuaTable, this);
}

// Works as LifeCycle does, but its cache is a member passed by the caller, which spares a
// string-keyed map lookup on every frame.
void GameLuaBehaviour_3::PerFrame(const char* name, Lua::LuaFunction& cache) {
    if (curLuaTable.IsNil() || !curLuaTable.IsAlive()) return;
    if (cache.IsNil()) cache = curLuaTable.Get<Lua::LuaFunction>(name);
    if (!cache.IsNil()) cache.Call(curLuaTable, this);
}

void GameLuaBehaviour_3::Start() {
    if (isLuaHaveLifeCycle) LifeCycle("Start");
}
// The Lua side spells this message OnEnable, without the final d; OnDisabled maps to OnDisable
// likewise.
void GameLuaBehaviour_3::OnEnabled() {
    if (isLuaHaveLifeCycle) LifeCycle("OnEnable");
}
void GameLuaBehaviour_3::OnDisabled() {
    if (isLuaHaveLifeCycle) LifeCycle("OnDisable");
}
void GameLuaBehaviour_3::OnDestroy() {
    if (isLuaHaveLifeCycle) LifeCycle("OnDestroy");
}
void GameLuaBehaviour_3::Update() {
    if (isUpdate) PerFrame("Update", updateFun);
}
void GameLuaBehaviour_3::FixedUpdate() {
    if (isFixedUpdate) PerFrame("FixedUpdate", fixedupdateFun);
}
void GameLuaBehaviour_3::LateUpdate() {
    if (isLateUpdate) PerFrame("LateUpdate", lateupdateFun);
}

// One body for the three Contact overloads, so ForwardContact receives other with its own type.
// The overloads ignore their second parameter, as this class has no global-function mode to use it
// in.
template <class Other>
void GameLuaBehaviour_3::ContactImpl(const char* message, const Other& other) {
    // Table mode only: the module's object or a table bound later.
    Lua::detail::ForwardContact(false, luaTable, curLuaTable, message, nullptr, this, other);
}
void GameLuaBehaviour_3::Contact(const char* m, const char*, engine::Component* other) {
    ContactImpl(m, other);
}
void GameLuaBehaviour_3::Contact(const char* m, const char*, const engine::Collision& other) {
    ContactImpl(m, other);
}
void GameLuaBehaviour_3::Contact(const char* m, const char*, const engine::Collision2D& other) {
    ContactImpl(m, other);
}

// Replaces the target table; a value that is not a table clears it. The table is assigned before
// OnEnabled runs, so that an owner which is already active gets its enable message on the new
// table.
void GameLuaBehaviour_3::BindLuaTable(const Lua::LuaRef& obj) {
    curLuaTable = obj.Type() == LUA_TTABLE ? obj.As<Lua::LuaTable>() : Lua::LuaTable();
    if (!isCarryEnableFunDone && Owner().ActiveSelf()) OnEnabled();
    // Set for an inactive owner too: its enable message is left to the engine's own callback, and
    // later binds do not repeat the call.
    isCarryEnableFunDone = true;
}

// Without a live table this returns silently; the warning is for a table on which CallTableMethod
// reports failure.
void GameLuaBehaviour_3::CallLuaFunction(const std::string& funtionName) {
    if (curLuaTable.IsNil() || !curLuaTable.IsAlive()) return;
    if (!Lua::detail::CallTableMethod(curLuaTable, funtionName, this))
        engine::Log::Warning("luaTable未实现函数:" + funtionName);
}

void GameLuaBehaviour_3::RegisterType() {
    using B = GameLuaBehaviour_3;
    RegisterEntryRecord<GameLuaObjectData_3>("GameLuaObjectData_3");
    engine::TypeRegistry::RegisterRecord<Injectionlong_3>("Injectionlong_3")
        .Field("name", &Injectionlong_3::name)
        .Field("value", &Injectionlong_3::value);
    engine::TypeRegistry::RegisterRecord<Injectionstring_3>("Injectionstring_3")
        .Field("name", &Injectionstring_3::name)
        .Field("value", &Injectionstring_3::value);
    engine::TypeRegistry::RegisterRecord<Injectiondouble_3>("Injectiondouble_3")
        .Field("name", &Injectiondouble_3::name)
        .Field("value", &Injectiondouble_3::value);
    engine::TypeRegistry::Register<GameLuaBehaviour_3>("GameLuaBehaviour_3")
        .Field("data", static_cast<std::vector<GameLuaObjectData_3> B::*>(&B::data))
        .Field("longObj", &B::longObj)
        .Field("stringObj", &B::stringObj)
        .Field("doubleObj", &B::doubleObj)
        .Field("AwakeStartLuaSrcName", &GameLuaBehaviour_3::AwakeStartLuaSrcName)
        .Field("isLuaHaveLifeCycle", &GameLuaBehaviour_3::isLuaHaveLifeCycle)
        .Field("isUpdate", &GameLuaBehaviour_3::isUpdate)
        .Field("isFixedUpdate", &GameLuaBehaviour_3::isFixedUpdate)
        .Field("isLateUpdate", &GameLuaBehaviour_3::isLateUpdate);
}

void GameLuaBehaviour_3::RegisterLua(Lua::BindingRegistry& registry) {
    using B = GameLuaBehaviour_3;
    // Base throws std::logic_error unless engine::Component is already described in this registry.
    // luaData has a getter only; isInit is a Field, so a script can clear it and make the next
    // Awake fill the maps again.
    registry.Class<B>("GameLuaBehaviour_3")
        .Base<engine::Component>()
        .Method<&B::BindLuaTable>("BindLuaTable")
        .Method<&B::GetBindLuaTable>("GetBindLuaTable")
        .Method<&B::CallLuaFunction>("CallLuaFunction")
        .Method<&B::Awake>("Awake")
        .Method("Start", [](B& b) { b.Start(); })
        .Method<&B::OnDestroy>("OnDestroy")
        .Method("Get", [](const B& b, const std::string& key) { return b.Get(key).Get(); })
        .Property("luaData", [](const B& b) { return b.luaData; })
        .Field("isInit", &B::isInit);
}

// ---- GameLuaBehaviour_New ----

void GameLuaBehaviour_New::Awake() {
    // Dispatch accepts only names that are keys here, so a message sent before the first Awake is
    // dropped. Awake itself is not among the keys.
    if (!isInit) {
        objDic = dict;
        for (const char* n : {"Start", "OnEnable", "OnDisable", "OnDestroy"}) {
            lifeCycleFunc.emplace(n, Lua::LuaFunction());
            lifeCycleFunc_1.emplace(n, Lua::LuaFunction());
        }
        for (const char* n : {"Update", "FixedUpdate", "LateUpdate"}) {
            allUpdateFunc.emplace(n, Lua::LuaFunction());
            allUpdateFunc_1.emplace(n, Lua::LuaFunction());
        }
    }
    isInit = true;
    // Runs on each Awake, so a component first woken without an environment can still get the
    // globals later, although isInit is already true.
    if (Lua::LuaEnv* env = CurrentEnv()) luaTable = env->Global();
}

// With isStaticType the message Start calls the global Drell_Perfect_Base_New_Start with this
// component alone; otherwise it calls curLuaTable's Start with the table and the component. Each
// mode has its own cache, as a script can switch isStaticType and must not then reach a function
// cached for the other mode.
void GameLuaBehaviour_New::CachedCall(std::map<std::string, Lua::LuaFunction>& d1,
                                      std::map<std::string, Lua::LuaFunction>& d2,
                                      const std::string& m) {
    if (!luaTable.IsAlive()) return;
    if (isStaticType) {
        Lua::LuaFunction& f = d1[m];
        if (f.IsNil()) f = luaTable.Get<Lua::LuaFunction>("Drell_Perfect_Base_New_" + m);
        if (!f.IsNil()) f.Call(this);
        return;
    }
    if (curLuaTable.IsNil()) return;
    Lua::LuaFunction& f = d2[m];
    if (f.IsNil()) f = curLuaTable.Get<Lua::LuaFunction>(m);
    if (!f.IsNil()) f.Call(curLuaTable, this);
}

void GameLuaBehaviour_New::Dispatch(const std::string& m) {
    if (lifeCycleFunc.count(m)) {
        if (isLuaHaveLifeCycle) CachedCall(lifeCycleFunc, lifeCycleFunc_1, m);
        return;
    }
    if (allUpdateFunc.count(m)) {
        // allUpdateFunc is filled with three names, so LateUpdate is what remains for the last
        // branch.
        bool gate = m == "Update" ? isUpdate : m == "FixedUpdate" ? isFixedUpdate : isLateUpdate;
        if (gate) CachedCall(allUpdateFunc, allUpdateFunc_1, m);
    }
}

template <class Other>
void GameLuaBehaviour_New::ContactImpl(const char* message, const char* global,
                                       const Other& other) {
    // The same globals as GameLuaBehaviour's ("Drell_Perfect_Base_", not "..._New_").
    Lua::detail::ForwardContact(isStaticType, luaTable, curLuaTable, message, global, this, other);
}
void GameLuaBehaviour_New::Contact(const char* m, const char* g, engine::Component* other) {
    ContactImpl(m, g, other);
}
void GameLuaBehaviour_New::Contact(const char* m, const char* g, const engine::Collision& other) {
    ContactImpl(m, g, other);
}
void GameLuaBehaviour_New::Contact(const char* m, const char* g, const engine::Collision2D& other) {
    ContactImpl(m, g, other);
}

void GameLuaBehaviour_New::BindLuaTable(const Lua::LuaRef& obj) {
    curLuaTable = obj.Type() == LUA_TTABLE ? obj.As<Lua::LuaTable>() : Lua::LuaTable();
    if (!isCarryEnableFunDone && Owner().ActiveSelf()) OnEnabled();
    isCarryEnableFunDone = true;
}

// Unlike in GameLuaBehaviour_3, the result of CallTableMethod is dropped, so a failed call gives
// no warning here.
void GameLuaBehaviour_New::CallLuaFunction(const std::string& funtionName) {
    if (!luaTable.IsAlive()) return;
    if (isStaticType)
        Lua::detail::CallSourceFunction(luaTable, AwakeStartLuaSrcName, funtionName, this);
    else if (!curLuaTable.IsNil())
        Lua::detail::CallTableMethod(curLuaTable, funtionName, this);
}

void GameLuaBehaviour_New::RegisterType() {
    using B = GameLuaBehaviour_New;
    // If this record already has its fields from another registration, RegisterEntryRecord adds
    // nothing.
    RegisterEntryRecord<GameLuaObjectData>("GameLuaObjectData");
    engine::TypeRegistry::Register<GameLuaBehaviour_New>("GameLuaBehaviour_New")
        .Field("data", static_cast<std::vector<GameLuaObjectData> B::*>(&B::data))
        .Field("isStaticType", &GameLuaBehaviour_New::isStaticType)
        .Field("AwakeStartLuaSrcName", &GameLuaBehaviour_New::AwakeStartLuaSrcName)
        .Field("isLuaHaveLifeCycle", &GameLuaBehaviour_New::isLuaHaveLifeCycle)
        .Field("isUpdate", &GameLuaBehaviour_New::isUpdate)
        .Field("isFixedUpdate", &GameLuaBehaviour_New::isFixedUpdate)
        .Field("isLateUpdate", &GameLuaBehaviour_New::isLateUpdate);
}

// CachedCall reads isStaticType on each call, so a value set by a script takes effect with the
// next message.
void GameLuaBehaviour_New::RegisterLua(Lua::BindingRegistry& registry) {
    using B = GameLuaBehaviour_New;
    registry.Class<B>("GameLuaBehaviour_New")
        .Base<engine::Component>()
        .Method<&B::BindLuaTable>("BindLuaTable")
        .Method<&B::GetBindLuaTable>("GetBindLuaTable")
        .Method<&B::CallLuaFunction>("CallLuaFunction")
        .Method<&B::Awake>("Awake")
        .Method("Get", [](const B& b, const std::string& key) { return b.Get(key).Get(); })
        .Field("isStaticType", &B::isStaticType)
        .Field("isInit", &B::isInit);
}
