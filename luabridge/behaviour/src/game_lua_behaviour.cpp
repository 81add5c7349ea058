// GameLuaBehaviour: creation, forwarders, binding and its Lua surface.
#include "luabridge/game_lua_behaviour.h"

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

// Connects an engine component to Lua: engine callbacks become calls of Lua functions, and objects
// set in the editor become tables that scripts can read. Awake must come first, since it builds
// the name dictionaries and takes the globals table on which the later calls depend. Each call
// then picks its target by isStaticType, either a function found through the globals or a method
// of the table given to BindLuaTable. RegisterType describes the stored fields to the engine,
// while RegisterLua offers methods, flags and dictionaries to scripts.
constexpr const char* kMissingPrefix = "luaTable未实现";

// Adds an entry or throws. emplace leaves an existing entry alone, so with two records named "hp"
// the first stays in the dictionary and the second raises the exception that Awake turns into a
// warning.
template <class Dic, class Rec>
void AddUnique(Dic& dic, const std::string& name, const Rec& value) {
    if (!dic.emplace(name, value).second)
        throw std::invalid_argument("An item with the same key has already been added. Key: " +
                                    name);
}

// One kind: both dictionaries anew, single records then array records. byRecord: the
// dictionaries hold the records themselves (long, string, double).
template <bool byRecord, class Single, class Array, class Dic, class DicAry>
void BuildKind(const std::vector<Single>& single, const std::vector<Array>& arrays, Dic& dic,
               DicAry& dicAry) {
    // Both are emptied before either is filled, so a duplicate among the single records leaves the
    // array dictionary empty rather than with old content.
    dic.clear();
    dicAry.clear();
    for (const auto& r : single) {
        // The choice has to be made at compile time: a dictionary of records cannot be built from
        // bare values, nor one of bare values from records, so the other branch would not compile
        // for the same kind.
        if constexpr (byRecord)
            AddUnique(dic, r.name, r);
        else
            AddUnique(dic, r.name, r.value);
    }
    // Single and array records go to different dictionaries, so one name may be used once in each
    // without a clash.
    for (const auto& r : arrays) {
        if constexpr (byRecord)
            AddUnique(dicAry, r.name, r);
        else
            AddUnique(dicAry, r.name, r.value);
    }
}

}  // namespace

// Fills the dictionaries kind by kind without catching anything. If spriteObj holds a name twice,
// the kinds before it are complete, spriteObjDic keeps the entries ahead of the duplicate, and the
// kinds from Texture2DObj onwards are not touched. The order of the calls therefore decides what a
// script still finds after a failure.
void GameLuaBehaviour::BuildDictionaries() {
    // Creation order of the kinds; the first failure ends the whole step. Tween animations get
    // no dictionaries.
    BuildKind<false>(objObj, objObjAry, objObjDic, objObjDicAry);
    // These three kinds keep the whole record, so a script reads the number or text through the
    // record's value field, while the other kinds give the object directly.
    BuildKind<true>(longObj, longObjAry, longObjDic, longObjDicAry);
    BuildKind<true>(stringObj, stringObjAry, stringObjDic, stringObjDicAry);
    BuildKind<true>(doubleObj, doubleObjAry, doubleObjDic, doubleObjDicAry);
    BuildKind<false>(animatorObj, animatorObjAry, animatorObjDic, animatorObjAryDicAry);
    BuildKind<false>(DropdownObj, DropdownObjAry, DropdownObjDic, DropdownObjAryDicAry);
    BuildKind<false>(spriteObj, spriteObjAry, spriteObjDic, spriteObjDicAry);
    BuildKind<false>(Texture2DObj, Texture2DObjAry, Texture2DObjDic, Texture2DObjDicAry);
    BuildKind<false>(TextureObj, TextureObjAry, TextureObjDic, TextureObjDicAry);
    BuildKind<false>(MaterialObj, MaterialObjAry, MaterialObjDic, MaterialObjDicAry);
    BuildKind<false>(imageObj, imageObjAry, imageObjDic, imageObjDicAry);
    BuildKind<false>(TextObj, TextObjAry, TextObjDic, TextObjDicAry);
    BuildKind<false>(TextAssetObj, TextAssetObjAry, TextAssetObjDic, TextAssetObjDicAry);
    BuildKind<false>(SliderObj, SliderObjAry, SliderObjDic, SliderObjDicAry);
    BuildKind<false>(GameLuaBehaviourObj, GameLuaBehaviourObjAry, GameLuaBehaviourObjDic,
                     GameLuaBehaviourObjDicAry);
    BuildKind<false>(SceneObjectObj, SceneObjectObjAry, SceneObjectObjDic, SceneObjectObjDicAry);
    BuildKind<false>(TransformObj, TransformObjAry, TransformObjDic, TransformObjDicAry);
    BuildKind<false>(AudioClipObj, AudioClipObjAry, AudioClipObjDic, AudioClipObjDicAry);
    BuildKind<false>(RawImageObj, RawImageObjAry, RawImageObjDic, RawImageObjDicAry);
    BuildKind<false>(ButtonObj, ButtonObjAry, ButtonObjDic, ButtonObjDicAry);
    BuildKind<false>(ToggleObj, ToggleObjAry, ToggleObjDic, ToggleObjDicAry);
    BuildKind<false>(InputFieldObj, InputFieldObjAry, InputFieldObjDic, InputFieldObjDicAry);
    BuildKind<false>(AnimationCurveObj, AnimationCurveObjAry, AnimationCurveObjDic,
                     AnimationCurveObjDicAry);
}

// Builds the dictionaries once, then fetches the globals of the current environment. Scripts can
// call it again; a repeated call skips the dictionaries and only renews luaTable.
void GameLuaBehaviour::Awake() {
    if (!isInit) {
        try {
            BuildDictionaries();
        } catch (const std::exception& e) {
            // A duplicate name costs only a warning: the component goes on with the dictionaries
            // as far as they were filled.
            engine::Log::Warning(e.what());
        }
    }
    // Set after a failed build as well, and before the environment is looked up, so a later Awake
    // neither repeats the warning nor rebuilds the dictionaries.
    isInit = true;
    Lua::LuaEnv* env = Lua::detail::ProvidedEnvOrLog();
    // On a first Awake without an environment luaTable stays nil, and EnvAlive then turns the
    // later callbacks into no-ops.
    if (!env) return;
    luaTable = env->Global();
    // With a new globals table in place, the loss of its environment may be reported once more.
    warnedDisposed = false;
}

// Tells three states apart. A live table gives true; a nil one gives false in silence, because
// ProvidedEnvOrLog has already logged the missing environment; one whose environment is gone gives
// false with a warning the first time only. Without that limit Update would log on each frame.
bool GameLuaBehaviour::EnvAlive() {
    if (luaTable.IsAlive()) return true;
    if (!luaTable.IsNil() && !warnedDisposed) {
        warnedDisposed = true;
        engine::Log::Warning("GameLuaBehaviour: its Lua environment was disposed");
    }
    return false;
}

// Runs a one-off callback under either of its two names: message is the method in the bound table,
// global the function among the globals. The lookup is done anew on each call, so a function the
// script has replaced since is picked up.
void GameLuaBehaviour::LifeCycle(const char* message, const char* global) {
    // The flag is tested first, so a component that wants no life cycle calls does not trigger the
    // warning about a disposed environment from here.
    if (!isLuaHaveLifeCycle || !EnvAlive()) return;
    if (isStaticType) {
        auto fn = luaTable.Get<Lua::LuaFunction>(global);
        if (fn.IsNil()) {
            engine::Log::Warning(std::string(kMissingPrefix) + message + "函数");
            return;
        }
        // In static-type mode the component is the only argument, since there is no table to act
        // as self.
        fn.Call(this);
        return;
    }
    // Being unbound is a normal state before BindLuaTable, so it is passed over without the
    // warning that a missing function gets.
    if (curLuaTable.IsNil()) return;
    auto fn = curLuaTable.Get<Lua::LuaFunction>(message);
    if (fn.IsNil()) {
        engine::Log::Warning(std::string(kMissingPrefix) + message + "函数");
        return;
    }
    // The table goes first so that a Lua method written with a colon receives it as self; for
    // "Start" this is the same as bound:Start(component).
    fn.Call(curLuaTable, this);
}

// Works like LifeCycle but keeps the function it finds and stays silent when there is none. Each
// callback has one cache per mode, so a function looked up among the globals is never called with
// the arguments of table mode, even if isStaticType changes in between.
void GameLuaBehaviour::PerFrame(const char* message, const char* global, Lua::LuaFunction& cache,
                                Lua::LuaFunction& tableCache) {
    if (!EnvAlive()) return;
    if (isStaticType) {
        // Only a found function fills the cache. While the global is missing the lookup is
        // repeated on each call, so a script may define it later and it runs from the next frame
        // on.
        if (cache.IsNil()) cache = luaTable.Get<Lua::LuaFunction>(global);
        if (!cache.IsNil()) cache.Call(this);
        return;
    }
    if (curLuaTable.IsNil()) return;
    if (tableCache.IsNil()) tableCache = curLuaTable.Get<Lua::LuaFunction>(message);
    if (!tableCache.IsNil()) tableCache.Call(curLuaTable, this);
}

void GameLuaBehaviour::OnEnabled() {
    LifeCycle("OnEnable", "Drell_Perfect_Base_OnEnable");
}
void GameLuaBehaviour::Start() {
    LifeCycle("Start", "Drell_Perfect_Base_Start");
}
void GameLuaBehaviour::OnDisabled() {
    LifeCycle("OnDisable", "Drell_Perfect_Base_OnDisable");
}
// A script may call this directly; it only runs the Lua function and does not itself destroy the
// component.
void GameLuaBehaviour::OnDestroy() {
    LifeCycle("OnDestroy", "Drell_Perfect_Base_OnDestroy");
}

// Per-frame calls depend on their own flag alone: with isUpdate set and isLuaHaveLifeCycle clear,
// the Lua Update still runs. Testing the flag here spares components without it the environment
// check on each frame.
void GameLuaBehaviour::Update() {
    if (isUpdate) PerFrame("Update", "Drell_Perfect_Base_Update", fun_update, fun_update_1);
}
void GameLuaBehaviour::FixedUpdate() {
    if (isFixedUpdate)
        PerFrame("FixedUpdate", "Drell_Perfect_Base_FixedUpdate", fun_fixedupdate,
                 fun_fixedupdate_1);
}
void GameLuaBehaviour::LateUpdate() {
    if (isLateUpdate)
        PerFrame("LateUpdate", "Drell_Perfect_Base_LateUpdate", fun_lateupdate, fun_lateupdate_1);
}

// One body for the three Contact overloads, which instantiate it in this source file. No flag is
// consulted, so contacts arrive even with isLuaHaveLifeCycle off. In table mode the Lua method
// gets the table and the other party but not this component, unlike the life cycle methods.
template <class Other>
void GameLuaBehaviour::ContactImpl(const char* message, const char* global, const Other& other) {
    if (EnvAlive())
        Lua::detail::ForwardContact(isStaticType, luaTable, curLuaTable, message, global, this,
                                    other);
}
void GameLuaBehaviour::Contact(const char* m, const char* g, engine::Component* other) {
    ContactImpl(m, g, other);
}
void GameLuaBehaviour::Contact(const char* m, const char* g, const engine::Collision& other) {
    ContactImpl(m, g, other);
}
void GameLuaBehaviour::Contact(const char* m, const char* g, const engine::Collision2D& other) {
    ContactImpl(m, g, other);
}

// A value that is not a table, nil included, unbinds: curLuaTable becomes nil and table-mode calls
// then stop quietly.
void GameLuaBehaviour::BindLuaTable(const Lua::LuaRef& obj) {
    curLuaTable = obj.Type() == LUA_TTABLE ? obj.As<Lua::LuaTable>() : Lua::LuaTable();
    // In table mode an OnEnable that came before the binding found no table and was dropped, so
    // the first bind makes up for it. An inactive owner is left out, as it is not enabled yet. A
    // second bind sends nothing, because isCarryEnableFunDone is set by then.
    if (!isCarryEnableFunDone && Owner().ActiveSelf()) OnEnabled();
    isCarryEnableFunDone = true;
}

// Calls a function by a name chosen at run time, whatever the life cycle flags say. With
// AwakeStartLuaSrcName "Shop" and the name "Open", static-type mode runs Shop.Open(component),
// while table mode runs bound:Open(component). An unbound table ends the call without a message.
void GameLuaBehaviour::CallLuaFunction(const std::string& funtionName) {
    if (!EnvAlive()) return;
    bool found = false;
    if (isStaticType)
        found = Lua::detail::CallSourceFunction(luaTable, AwakeStartLuaSrcName, funtionName, this);
    else if (!curLuaTable.IsNil())
        found = Lua::detail::CallTableMethod(curLuaTable, funtionName, this);
    else
        return;
    // In static-type mode the warning also covers a missing source table, since CallSourceFunction
    // gives false for both cases.
    if (!found) engine::Log::Warning("luaTable未实现函数:" + funtionName);
}

namespace {
// Registers one record type under the name given. The value field is added only if the record has
// such a member, so the same template also serves records without one.
template <class R>
void InjectionRecordType(const char* name) {
    auto record = engine::TypeRegistry::RegisterRecord<R>(name);
    record.Field("name", &R::name);
    if constexpr (requires { &R::value; }) record.Field("value", &R::value);
}
}  // namespace

void GameLuaBehaviour::RegisterType() {
    using B = GameLuaBehaviour;
    auto type = engine::TypeRegistry::Register<B>("GameLuaBehaviour");
    // isInit is left out on purpose of loading: it is run-time state, and a stored true would make
    // Awake skip the dictionaries.
    type.Field("isStaticType", &B::isStaticType)
        .Field("AwakeStartLuaSrcName", &B::AwakeStartLuaSrcName)
        .Field("isLuaHaveLifeCycle", &B::isLuaHaveLifeCycle)
        .Field("isUpdate", &B::isUpdate)
        .Field("isFixedUpdate", &B::isFixedUpdate)
        .Field("isLateUpdate", &B::isLateUpdate);
    // Injection arrays that scene and template files set. Kinds of UI components (their types
    // register with the UI module, perhaps later) and of any engine object are set from code.
    InjectionRecordType<InjectionSceneObject>("InjectionSceneObject");
    InjectionRecordType<InjectionSceneObjectArray>("InjectionSceneObjectArray");
    InjectionRecordType<InjectionTweenAnimation>("InjectionTweenAnimation");
    InjectionRecordType<InjectionTweenAnimationArray>("InjectionTweenAnimationArray");
    InjectionRecordType<InjectionAnimationCurve>("InjectionAnimationCurve");
    InjectionRecordType<InjectionAnimationCurveArray>("InjectionAnimationCurveArray");
    InjectionRecordType<InjectionTransform>("InjectionTransform");
    InjectionRecordType<InjectionTransformArray>("InjectionTransformArray");
    InjectionRecordType<InjectionTexture2D>("InjectionTexture2D");
    InjectionRecordType<InjectionTexture2DArray>("InjectionTexture2DArray");
    InjectionRecordType<InjectionMaterial>("InjectionMaterial");
    InjectionRecordType<InjectionMaterialArray>("InjectionMaterialArray");
    InjectionRecordType<InjectionTexture>("InjectionTexture");
    InjectionRecordType<InjectionTextureArray>("InjectionTextureArray");
    InjectionRecordType<Injectionsprite>("Injectionsprite");
    InjectionRecordType<InjectionspriteArray>("InjectionspriteArray");
    InjectionRecordType<InjectionTextAsset>("InjectionTextAsset");
    InjectionRecordType<InjectionTextAssetArray>("InjectionTextAssetArray");
    InjectionRecordType<InjectionGameLuaBehaviour>("InjectionGameLuaBehaviour");
    InjectionRecordType<InjectionGameLuaBehaviourArray>("InjectionGameLuaBehaviourArray");
    InjectionRecordType<InjectionAudioClip>("InjectionAudioClip");
    InjectionRecordType<InjectionAudioClipArray>("InjectionAudioClipArray");
    InjectionRecordType<Injectionlong>("Injectionlong");
    InjectionRecordType<InjectionlongArray>("InjectionlongArray");
    InjectionRecordType<Injectionstring>("Injectionstring");
    InjectionRecordType<InjectionstringArray>("InjectionstringArray");
    InjectionRecordType<Injectiondouble>("Injectiondouble");
    InjectionRecordType<InjectiondoubleArray>("InjectiondoubleArray");
    // By this point the element types of these lists are registered. Only the lists are fields;
    // the dictionaries are derived from them in Awake, so the records have to be loaded before it
    // runs.
    type.Field("SceneObjectObj", &B::SceneObjectObj)
        .Field("SceneObjectObjAry", &B::SceneObjectObjAry)
        .Field("TweenAnimationObj", &B::TweenAnimationObj)
        .Field("TweenAnimationObjAry", &B::TweenAnimationObjAry)
        .Field("AnimationCurveObj", &B::AnimationCurveObj)
        .Field("AnimationCurveObjAry", &B::AnimationCurveObjAry)
        .Field("TransformObj", &B::TransformObj)
        .Field("TransformObjAry", &B::TransformObjAry)
        .Field("Texture2DObj", &B::Texture2DObj)
        .Field("Texture2DObjAry", &B::Texture2DObjAry)
        .Field("MaterialObj", &B::MaterialObj)
        .Field("MaterialObjAry", &B::MaterialObjAry)
        .Field("TextureObj", &B::TextureObj)
        .Field("TextureObjAry", &B::TextureObjAry)
        .Field("spriteObj", &B::spriteObj)
        .Field("spriteObjAry", &B::spriteObjAry)
        .Field("TextAssetObj", &B::TextAssetObj)
        .Field("TextAssetObjAry", &B::TextAssetObjAry)
        .Field("GameLuaBehaviourObj", &B::GameLuaBehaviourObj)
        .Field("GameLuaBehaviourObjAry", &B::GameLuaBehaviourObjAry)
        .Field("AudioClipObj", &B::AudioClipObj)
        .Field("AudioClipObjAry", &B::AudioClipObjAry)
        .Field("longObj", &B::longObj)
        .Field("longObjAry", &B::longObjAry)
        .Field("stringObj", &B::stringObj)
        .Field("stringObjAry", &B::stringObjAry)
        .Field("doubleObj", &B::doubleObj)
        .Field("doubleObjAry", &B::doubleObjAry);
}

namespace {
// Dictionary values as scripts see them: assets as engine assets (unbound components reach
// scripts as components through the binder).
template <class V>
void PushInjected(lua_State* L, const V& v) {
    // The test asks whether the value converts to a shared pointer to AssetObject. A shared
    // pointer to a derived asset type does and is pushed as its base, whereas an Injectionlong
    // record does not and is pushed as it is.
    if constexpr (requires { std::shared_ptr<engine::AssetObject>(v); })
        Lua::Push(L, std::shared_ptr<engine::AssetObject>(v));
    else
        Lua::Push(L, v);
}

// Copies a dictionary into a new Lua table. Each property read makes another copy, so a script
// that needs it often should keep the result, and changes made to it do not reach the C++ map. An
// empty map gives an empty table, not nil.
template <class Map>
Lua::LuaTable ToTable(lua_State* L, const Map& map) {
    lua_createtable(L, 0, static_cast<int>(map.size()));
    for (const auto& [k, v] : map) {
        // Anything with begin() counts as an array and becomes a nested table. A string has
        // begin() too and must be excluded, or it would be split into characters.
        if constexpr (requires { v.begin(); } &&
                      !std::is_same_v<std::decay_t<decltype(v)>, std::string>) {
            lua_createtable(L, static_cast<int>(v.size()), 0);
            for (size_t i = 0; i < v.size(); ++i) {
                PushInjected(L, v[i]);
                // Lua arrays start at 1, so three elements land at 1, 2 and 3. The call pops the
                // element, which leaves the nested table on top for the next round.
                lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
            }
        } else {
            PushInjected(L, v);
        }
        // Stores the value under its name and pops it, so the outer table is back on top before
        // the next entry.
        lua_setfield(L, -2, k.c_str());
    }
    // The handle has to be taken while the table is still on the stack; the pop then leaves the
    // stack at the height it had on entry.
    Lua::LuaTable t(L, -1);
    lua_pop(L, 1);
    return t;
}
}  // namespace

void GameLuaBehaviour::RegisterLua(Lua::BindingRegistry& registry) {
    // The long, string and double dictionaries hand out whole records, so scripts need these
    // classes to read name and value.
    registry.Class<Injectionlong>("Drell.Injectionlong")
        .Field("name", &Injectionlong::name)
        .Field("value", &Injectionlong::value);
    registry.Class<Injectionstring>("Drell.Injectionstring")
        .Field("name", &Injectionstring::name)
        .Field("value", &Injectionstring::value);
    registry.Class<Injectiondouble>("Drell.Injectiondouble")
        .Field("name", &Injectiondouble::name)
        .Field("value", &Injectiondouble::value);
    registry.Class<engine::AnimationCurve>("Engine.AnimationCurve")
        .Method<&engine::AnimationCurve::Evaluate>("Evaluate")
        .Property("length", [](const engine::AnimationCurve& c) { return c.Length(); });
    using B = GameLuaBehaviour;
    // The state comes from luaTable, which Awake sets, so the dictionary properties are meant for
    // a component whose Awake found an environment. The properties capture this helper by value,
    // as they are called long after this method has returned.
    auto dic = [](const B& b, const auto& map) { return ToTable(b.luaTable.State(), map); };
    // The mode and callback flags are read afresh on each callback, so a change takes effect at
    // the next one. The dictionaries are offered as computed properties, not fields, because each
    // has to be converted to a table when read.
    registry.Class<B>("GameLuaBehaviour")
        .Base<engine::Component>()
        .Method<&B::BindLuaTable>("BindLuaTable")
        .Method<&B::GetBindLuaTable>("GetBindLuaTable")
        .Method<&B::CallLuaFunction>("CallLuaFunction")
        .Method<&B::Awake>("Awake")
        .Method("Start", [](B& b) { b.Start(); })
        .Method<&B::OnDestroy>("OnDestroy")
        .Field("isStaticType", &B::isStaticType)
        .Field("AwakeStartLuaSrcName", &B::AwakeStartLuaSrcName)
        .Field("isLuaHaveLifeCycle", &B::isLuaHaveLifeCycle)
        .Field("isUpdate", &B::isUpdate)
        .Field("isFixedUpdate", &B::isFixedUpdate)
        .Field("isLateUpdate", &B::isLateUpdate)
        .Field("isInit", &B::isInit)
        .Property("longObjDic",
                  [](const B& b) { return ToTable(b.luaTable.State(), b.longObjDic); })
        .Property("stringObjDic",
                  [](const B& b) { return ToTable(b.luaTable.State(), b.stringObjDic); })
        .Property("doubleObjDic",
                  [](const B& b) { return ToTable(b.luaTable.State(), b.doubleObjDic); })
        .Property("SceneObjectObjDic",
                  [](const B& b) { return ToTable(b.luaTable.State(), b.SceneObjectObjDic); })
        .Property("SceneObjectObjDicAry",
                  [](const B& b) { return ToTable(b.luaTable.State(), b.SceneObjectObjDicAry); })
        .Property("GameLuaBehaviourObjDic",
                  [](const B& b) { return ToTable(b.luaTable.State(), b.GameLuaBehaviourObjDic); })
        .Property("Texture2DObjDic", [dic](const B& b) { return dic(b, b.Texture2DObjDic); })
        .Property("Texture2DObjDicAry", [dic](const B& b) { return dic(b, b.Texture2DObjDicAry); })
        .Property("TextureObjDic", [dic](const B& b) { return dic(b, b.TextureObjDic); })
        .Property("TextureObjDicAry", [dic](const B& b) { return dic(b, b.TextureObjDicAry); })
        .Property("MaterialObjDic", [dic](const B& b) { return dic(b, b.MaterialObjDic); })
        .Property("MaterialObjDicAry", [dic](const B& b) { return dic(b, b.MaterialObjDicAry); })
        .Property("imageObjDic", [dic](const B& b) { return dic(b, b.imageObjDic); })
        .Property("imageObjDicAry", [dic](const B& b) { return dic(b, b.imageObjDicAry); })
        .Property("TextAssetObjDic", [dic](const B& b) { return dic(b, b.TextAssetObjDic); })
        .Property("TextAssetObjDicAry", [dic](const B& b) { return dic(b, b.TextAssetObjDicAry); })
        .Property("TransformObjDic", [dic](const B& b) { return dic(b, b.TransformObjDic); })
        .Property("TransformObjDicAry", [dic](const B& b) { return dic(b, b.TransformObjDicAry); })
        .Property("AudioClipObjDic", [dic](const B& b) { return dic(b, b.AudioClipObjDic); })
        .Property("AudioClipObjDicAry", [dic](const B& b) { return dic(b, b.AudioClipObjDicAry); })
        .Property("spriteObjDic", [dic](const B& b) { return dic(b, b.spriteObjDic); })
        .Property("spriteObjDicAry", [dic](const B& b) { return dic(b, b.spriteObjDicAry); })
        .Property("TextObjDic", [dic](const B& b) { return dic(b, b.TextObjDic); })
        .Property("TextObjDicAry", [dic](const B& b) { return dic(b, b.TextObjDicAry); })
        .Property("SliderObjDic", [dic](const B& b) { return dic(b, b.SliderObjDic); })
        .Property("SliderObjDicAry", [dic](const B& b) { return dic(b, b.SliderObjDicAry); })
        .Property("RawImageObjDic", [dic](const B& b) { return dic(b, b.RawImageObjDic); })
        .Property("RawImageObjDicAry", [dic](const B& b) { return dic(b, b.RawImageObjDicAry); })
        .Property("ButtonObjDic", [dic](const B& b) { return dic(b, b.ButtonObjDic); })
        .Property("ButtonObjDicAry", [dic](const B& b) { return dic(b, b.ButtonObjDicAry); })
        .Property("ToggleObjDic", [dic](const B& b) { return dic(b, b.ToggleObjDic); })
        .Property("ToggleObjDicAry", [dic](const B& b) { return dic(b, b.ToggleObjDicAry); })
        .Property("animatorObjDic", [dic](const B& b) { return dic(b, b.animatorObjDic); })
        .Property("animatorObjAryDicAry",
                  [dic](const B& b) { return dic(b, b.animatorObjAryDicAry); })
        .Property("DropdownObjDic", [dic](const B& b) { return dic(b, b.DropdownObjDic); })
        .Property("DropdownObjAryDicAry",
                  [dic](const B& b) { return dic(b, b.DropdownObjAryDicAry); })
        .Property("InputFieldObjDic", [dic](const B& b) { return dic(b, b.InputFieldObjDic); })
        .Property("InputFieldObjDicAry",
                  [dic](const B& b) { return dic(b, b.InputFieldObjDicAry); })
        .Property("AnimationCurveObjDic",
                  [dic](const B& b) { return dic(b, b.AnimationCurveObjDic); })
        .Property("AnimationCurveObjDicAry",
                  [dic](const B& b) { return dic(b, b.AnimationCurveObjDicAry); });
}
