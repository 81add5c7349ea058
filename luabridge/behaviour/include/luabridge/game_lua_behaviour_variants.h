// Variants of GameLuaBehaviour: GameLuaBehaviour_3 (table mode only, binds the object its module's
// New returns, editor data also in the Lua table luaData, forwards "Awake") and
// GameLuaBehaviour_New (both modes, globals "Drell_Perfect_Base_New_" + name, every function cached
// per name, silent). Both carry keyed objects (data -> dict, rebuilt after every load).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/asset_object.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "luabridge/class_info.h"
#include "luabridge/contact_forwarder.h"
#include "luabridge/lua_ref.h"

// Both behaviours pass engine callbacks on to Lua: creation runs Awake, and in
// GameLuaBehaviour_New the other callbacks go by name through one Dispatch method. Contacts take a
// separate path, from the ContactForwarder base into the private Contact overloads. Objects set up
// in the editor sit in KeyedObjects as a plain list, which the after-load call turns into the map
// that Get searches. Each component also holds a bound Lua table, which GetBindLuaTable hands
// back.
struct GameLuaObjectData {
    std::string key;
    engine::Handle<engine::EngineObject> sceneObject;
};
struct GameLuaObjectData_3 {
    std::string key;
    engine::Handle<engine::EngineObject> sceneObject;
};
// Ordinal order of keys, for sorting the list in the editor.
struct GameLuaObjectDataComparer {
    // The comparison is by character code, so "Zoo" sorts before "apple". Equal keys compare as
    // neither less, so a sort that is not stable may swap them and thereby change which of two
    // duplicates ends up in dict.
    bool operator()(const GameLuaObjectData& a, const GameLuaObjectData& b) const {
        return a.key < b.key;
    }
};
struct GameLuaObjectDataComparer_3 {
    bool operator()(const GameLuaObjectData_3& a, const GameLuaObjectData_3& b) const {
        return a.key < b.key;
    }
};
struct Injectionlong_3 {
    std::string name;
    // Without the initialiser a default-created record would hold an indeterminate number; the
    // string member starts empty by itself.
    int64_t value = 0;
};
struct Injectionstring_3 {
    std::string name;
    std::string value;
};
struct Injectiondouble_3 {
    std::string name;
    double value = 0;
};

// Keyed objects shared by both variants; the engine's after-load call rebuilds dict.
template <class Entry>
class KeyedObjects : public engine::SerializationHooks {
public:
    // The list is the source and dict is derived from it. An entry added here at run time stays
    // invisible to Get until OnAfterDeserialize runs again.
    std::vector<Entry> data;
    std::map<std::string, engine::Handle<engine::EngineObject>> dict;

    void OnAfterLoad() override { OnAfterDeserialize(); }
    // After loading: the first entry of a key wins, silently.
    void OnAfterDeserialize() {
        // Clearing comes first because emplace does not overwrite: after a second load, old keys
        // would otherwise keep their old objects.
        dict.clear();
        // With entries (a, X), (b, Y), (a, Z) the map becomes a to X and b to Y; the third emplace
        // changes nothing.
        for (const auto& e : data) dict.emplace(e.key, e.sceneObject);
    }
    engine::Handle<engine::EngineObject> Get(const std::string& key) const {
        // find is used so that a lookup adds no entry; an unknown key gives a default-constructed
        // handle.
        auto it = dict.find(key);
        return it == dict.end() ? engine::Handle<engine::EngineObject>() : it->second;
    }
    template <class T>
    engine::Handle<T> Get(const std::string& key) const {
        // This calls the untemplated overload, since T cannot be deduced from the key, so there is
        // no recursion. An unknown key sends a default handle through As.
        return Get(key).template As<T>();
    }
};

class GameLuaBehaviour_3 : public engine::Component,
                           public KeyedObjects<GameLuaObjectData_3>,
                           public Lua::ContactForwarder<GameLuaBehaviour_3> {
public:
    std::string AwakeStartLuaSrcName;
    bool isLuaHaveLifeCycle = false, isUpdate = false, isFixedUpdate = false, isLateUpdate = false;
    bool isInit = false;
    // Separate from the inherited dict: the rebuild after a load leaves this map untouched.
    std::map<std::string, engine::Handle<engine::EngineObject>> objDic;
    Lua::LuaTable luaData;
    std::vector<Injectionlong_3> longObj;
    // The values are whole records, so the name is present both as key and inside the value.
    std::map<std::string, Injectionlong_3> longObjDic;
    std::vector<Injectionstring_3> stringObj;
    std::map<std::string, Injectionstring_3> stringObjDic;
    std::vector<Injectiondouble_3> doubleObj;
    std::map<std::string, Injectiondouble_3> doubleObjDic;

    void BindLuaTable(const Lua::LuaRef& obj);
    Lua::LuaTable GetBindLuaTable() const { return curLuaTable; }
    void CallLuaFunction(const std::string& funtionName);
    void Awake();
    void Start() override;
    void OnDestroy();

    static void RegisterType();
    static void RegisterLua(Lua::BindingRegistry& registry);

protected:
    void OnCreated() override { Awake(); }
    void OnEnabled() override;
    void OnDisabled() override;
    void OnDestroyed() override { OnDestroy(); }
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;

private:
    // The forwarder base needs friendship because the Contact overloads it is to reach are
    // private.
    friend class Lua::ContactForwarder<GameLuaBehaviour_3>;
    void Contact(const char* message, const char* global, engine::Component* other);
    void Contact(const char* message, const char* global, const engine::Collision& other);
    void Contact(const char* message, const char* global, const engine::Collision2D& other);
    // Takes no global name, unlike its counterpart in GameLuaBehaviour_New, because this variant
    // has no static-type mode.
    template <class Other>
    void ContactImpl(const char* message, const Other& other);
    void LifeCycle(const std::string& name);
    void PerFrame(const char* name, Lua::LuaFunction& cache);
    Lua::LuaTable luaTable, curLuaTable;
    bool isCarryEnableFunDone = false;
    Lua::LuaFunction updateFun, fixedupdateFun, lateupdateFun;
    std::map<std::string, Lua::LuaFunction> lifeCycleFunc_1;
};

class GameLuaBehaviour_New : public engine::Component,
                             public KeyedObjects<GameLuaObjectData>,
                             public Lua::ContactForwarder<GameLuaBehaviour_New> {
public:
    bool isStaticType = true;
    std::string AwakeStartLuaSrcName;
    bool isLuaHaveLifeCycle = false, isUpdate = false, isFixedUpdate = false, isLateUpdate = false;
    bool isInit = false;
    std::map<std::string, engine::Handle<engine::EngineObject>> objDic;

    void BindLuaTable(const Lua::LuaRef& obj);
    Lua::LuaTable GetBindLuaTable() const { return curLuaTable; }
    void CallLuaFunction(const std::string& funtionName);
    void Awake();
    void Start() override { Dispatch("Start"); }

    static void RegisterType();
    static void RegisterLua(Lua::BindingRegistry& registry);

protected:
    void OnCreated() override { Awake(); }
    void OnEnabled() override { Dispatch("OnEnable"); }
    void OnDisabled() override { Dispatch("OnDisable"); }
    void OnDestroyed() override { Dispatch("OnDestroy"); }
    // The per-frame overrides do not test isUpdate, isFixedUpdate or isLateUpdate themselves, so
    // any check of these flags belongs in Dispatch.
    void Update() override { Dispatch("Update"); }
    void FixedUpdate() override { Dispatch("FixedUpdate"); }
    void LateUpdate() override { Dispatch("LateUpdate"); }

private:
    friend class Lua::ContactForwarder<GameLuaBehaviour_New>;
    // Contacts take step 3 of the dispatch: their names are no cached names.
    void Contact(const char* message, const char* global, engine::Component* other);
    void Contact(const char* message, const char* global, const engine::Collision& other);
    void Contact(const char* message, const char* global, const engine::Collision2D& other);
    template <class Other>
    void ContactImpl(const char* message, const char* global, const Other& other);
    void Dispatch(const std::string& m);
    // The maps come in by reference, so what is stored in them here outlives the call.
    void CachedCall(std::map<std::string, Lua::LuaFunction>& d1,
                    std::map<std::string, Lua::LuaFunction>& d2, const std::string& m);
    Lua::LuaTable luaTable, curLuaTable;
    bool isCarryEnableFunDone = false;
    std::map<std::string, Lua::LuaFunction> lifeCycleFunc, lifeCycleFunc_1, allUpdateFunc,
        allUpdateFunc_1;
};
