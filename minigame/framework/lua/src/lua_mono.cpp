// LuaMono, LuaMonoSingleton, LuaShowData and the LuaMonoExt lookups.
#include "tamskg/lua_mono.h"

#include "engine/application.h"
#include "engine/errors.h"
#include "engine/log.h"
#include "engine/scene_object.h"
#include "engine/type_registry.h"

namespace CasualGame::lib_Vorlane {
namespace {

using Game = TamskG::TamskGame;
using Lua::LuaTable;

// All applies this test and First does not, so the single and the list lookups can disagree about
// a component that is not created yet or is being destroyed.
bool Alive(const LuaMono& m) {
    return m.IsCreated() && !m.IsDestroying();
}

// The first match in the engine's order, skipping `skip`.
LuaTable First(const std::vector<engine::Handle<LuaMono>>& monos, const std::string& name,
               const engine::Component* skip) {
    // The search ends at the first component with the right name, even if its luaComp is still
    // nil. Callers therefore cannot tell "not found" from "found but without a Lua table".
    for (auto& h : monos) {
        LuaMono* m = h.Get();
        if (m && m != skip && m->luaName == name) return m->luaComp;
    }
    return {};
}

// Every match that still exists, in the engine's order, skipping `skip`.
std::vector<LuaTable> All(const std::vector<engine::Handle<LuaMono>>& monos,
                          const std::string& name, const engine::Component* skip) {
    std::vector<LuaTable> out;
    for (auto& h : monos) {
        LuaMono* m = h.Get();
        // Matches whose luaComp is nil are included, so the length of the list counts components
        // and not usable tables.
        if (m && m != skip && Alive(*m) && m->luaName == name) out.push_back(m->luaComp);
    }
    return out;
}

// Lets the component overloads in LuaMonoExt accept null: a null component becomes a null object,
// which they answer with an empty result.
const engine::SceneObject* ObjectOf(const engine::Component* c) {
    return c ? &c->Owner() : nullptr;
}

}  // namespace

// The references luaData, luaBehaviour and referCol are not among the registered fields.
// OnValidate fills them in from the owner when they are empty.
void LuaMono::RegisterType() {
    engine::TypeRegistry::Register<LuaMono, TamskG::TamskMono>("CasualGame.lib_Vorlane.LuaMono")
        .Field("forceValidate", &LuaMono::forceValidate)
        .Field("debug", &LuaMono::debug)
        .Field("luaName", &LuaMono::luaName)
        .Field("fullPath", &LuaMono::fullPath)
        .Field("luaName2", &LuaMono::luaName2)
        .Field("isStaticType", &LuaMono::isStaticType)
        .Field("isLuaHaveLifeCycle", &LuaMono::isLuaHaveLifeCycle)
        .Field("isUpdate", &LuaMono::isUpdate)
        .Field("isFixedUpdate", &LuaMono::isFixedUpdate)
        .Field("isLateUpdate", &LuaMono::isLateUpdate)
        .Field("hasLuaMonoEvent", &LuaMono::hasLuaMonoEvent);
}

void LuaMono::OnValidate() {
    // A non-empty luaName2 wins: with luaName "A" and luaName2 "B" the component is named "B" from
    // here on, also for the lookups by name.
    if (!luaName2.empty()) luaName = luaName2;
    // Looked up by its registered type name, and the first one on the object is taken. Having none
    // is accepted.
    if (!luaData) {
        auto found = Owner().GetComponents("CasualGame.lib_Vorlane.LuaData");
        if (!found.empty()) luaData = found.front();
    }
    if (!luaBehaviour) luaBehaviour = Owner().GetComponent<::GameLuaBehaviour>();
    // The behaviour is required, because everything below writes to it.
    if (!luaBehaviour)
        throw engine::MissingObjectError("LuaMono on " + Owner().Name() +
                                         " needs a GameLuaBehaviour");
    luaBehaviour->SetEnabled(false);
    if (!referCol) referCol = Owner().GetComponent<TamskG::TamskReferCollection>();
    // The static type and source name are copied when the application is not playing. The
    // life-cycle flags below are copied in both cases.
    if (!engine::Application::IsPlaying()) ValidateForEditor();
    // These overwrite whatever was set on the behaviour, so the flags have to be changed on
    // LuaMono to last through a validation.
    luaBehaviour->isLuaHaveLifeCycle = isLuaHaveLifeCycle;
    luaBehaviour->isUpdate = isUpdate;
    luaBehaviour->isFixedUpdate = isFixedUpdate;
    luaBehaviour->isLateUpdate = isLateUpdate;
}

// Uses luaBehaviour without a test, so it must run after OnValidate has found one. A static type
// gets luaName as its source name, and any other has the name cleared.
void LuaMono::ValidateForEditor() {
    luaBehaviour->isStaticType = isStaticType;
    luaBehaviour->AwakeStartLuaSrcName = isStaticType ? luaName : std::string();
    luaBehaviour->SetEnabled(false);
}

void LuaMono::Awake() {
    // Validation comes first so that the name taken from luaName2 is already in place for the log
    // line and the creation.
    if (forceValidate) OnValidate();
    if (debug) engine::Log::Info(luaName + " : " + Owner().Name() + " Awake");
    WaitAndCreate(false);
}

// Takes the same path as Awake and differs just in logging. Each call registers its own callback,
// so calling Init after Awake invokes the creation delegate once more.
void LuaMono::Init() {
    WaitAndCreate(true);
}

void LuaMono::WaitAndCreate(bool fromInit) {
    // Creation waits for the root to be initialised, and this component may be destroyed before
    // then, hence the handle.
    engine::Handle<LuaMono> self(this);
    Game::RegisterOnAsyncInited([self, fromInit] {
        LuaMono* m = self.Get();
        if (!m) return;  // destroyed while waiting
        Game* game = Game::Instance();
        // The delegate is set from Lua and may be empty, in which case nothing is created and no
        // error is raised. It receives the owner and not this component, so an object with two
        // LuaMono components leads to two calls with the same object.
        if (game && game->createLuaComponentDel)
            game->createLuaComponentDel(engine::ObjectHandle(&m->Owner()));
        // Creation through Init is logged in any case, while creation through Awake is logged when
        // debug is set.
        if (fromInit) {
            engine::Log::Info("LuaMono : Inited : " + m->Owner().Name() + " : " + m->luaName + " ");
        } else if (m->debug) {
            engine::Log::Info(m->luaName + " : " + m->Owner().Name() + " CreateLuaComponent");
        }
    });
}

// Passing this as the one to skip means a component never finds itself. Of two components on an
// object that are both named "Foo", the first one gets the second one's table.
LuaTable LuaMono::GetLuaComp(const std::string& name) const {
    return First(Owner().GetComponents<LuaMono>(), name, this);
}
LuaTable LuaMono::GetLuaCompInChildren(const std::string& name) const {
    return First(Owner().GetComponentsInChildren<LuaMono>(), name, this);
}
LuaTable LuaMono::GetLuaCompInParent(const std::string& name) const {
    return First(Owner().GetComponentsInParent<LuaMono>(), name, this);
}
// The list versions leave this component out too, and they return an empty list when nothing
// matches.
std::vector<LuaTable> LuaMono::GetLuaComps(const std::string& name) const {
    return All(Owner().GetComponents<LuaMono>(), name, this);
}
std::vector<LuaTable> LuaMono::GetLuaCompsInChildren(const std::string& name) const {
    return All(Owner().GetComponentsInChildren<LuaMono>(), name, this);
}
std::vector<LuaTable> LuaMono::GetLuaCompsInParent(const std::string& name) const {
    return All(Owner().GetComponentsInParent<LuaMono>(), name, this);
}

void LuaMonoSingleton::RegisterType() {
    engine::TypeRegistry::Register<LuaMonoSingleton, LuaMono>(
        "CasualGame.lib_Vorlane.LuaMonoSingleton")
        .Field("CallLuaFunctionStr", &LuaMonoSingleton::CallLuaFunctionStr);
}

// An empty name falls back to the stored CallLuaFunctionStr. Without a behaviour the call does
// nothing.
void LuaMonoSingleton::CallLuaFunction(const std::string& name) {
    if (::GameLuaBehaviour* b = luaBehaviour.Get())
        b->CallLuaFunction(name.empty() ? CallLuaFunctionStr : name);
}

// The flag is set and the root is told before the callbacks run, so a callback that registers
// another one finds the singleton ready and has it run at once. Setting false runs nothing and
// leaves waiting callbacks in place.
void LuaMonoSingleton::SetAysncInitBool(bool value) {
    isAsyncInited_ = value;
    if (needAysncInit() && Game::Instance()) Game::SetInitBool(this, value);
    if (value) {
        // The list is moved out before it is run, so a callback may register more without changing
        // the vector being walked. The clear is needed because a moved-from vector has no
        // guaranteed contents.
        auto pending = std::move(onAsyncInited);
        onAsyncInited.clear();
        for (auto& f : pending) f();
    }
}

// The callback is queued before the readiness test, so it runs after those already waiting. If the
// singleton needs no asynchronous initialisation, or has finished it, the whole queue runs before
// this returns.
void LuaMonoSingleton::RegisterOnAsyncInited(std::function<void()> callback) {
    onAsyncInited.push_back(std::move(callback));
    if (needAysncInit() && !isAsyncInited_) return;
    auto pending = std::move(onAsyncInited);
    onAsyncInited.clear();
    for (auto& f : pending) f();
}

void LuaMonoSingleton::OnValidate() {
    // A singleton's behaviour always runs its Lua source as a static type.
    isStaticType = true;
    // The flag has to be set before this call, because the base method passes it on to the
    // behaviour.
    LuaMono::OnValidate();
}

void LuaShowData::RegisterType() {
    engine::TypeRegistry::Register<LuaShowData>("CasualGame.lib_Vorlane.LuaShowData");
}

// The helpers in LuaMonoExt accept a null target and answer with an empty handle, table or list.
engine::Handle<LuaMono> LuaMonoExt::GetLuaMono(const engine::SceneObject* target) {
    return target ? target->GetComponent<LuaMono>() : engine::Handle<LuaMono>();
}
engine::ComponentHandle LuaMonoExt::GetLuaData(const engine::SceneObject* target) {
    if (!target) return {};
    auto found = target->GetComponents("CasualGame.lib_Vorlane.LuaData");
    return found.empty() ? engine::ComponentHandle() : found.front();
}
engine::ComponentHandle LuaMonoExt::GetLuaLuaData(const engine::Component* target) {
    return GetLuaData(ObjectOf(target));
}
engine::Handle<TamskG::TamskReferCollection> LuaMonoExt::GetTamskReferCollection(
    const engine::SceneObject* target) {
    return target ? target->GetComponent<TamskG::TamskReferCollection>()
                  : engine::Handle<TamskG::TamskReferCollection>();
}
// Takes the first LuaMono on the object whatever its name, unlike the overload below, which
// matches by luaName.
LuaTable LuaMonoExt::GetLuaComp(const engine::SceneObject* target) {
    auto m = GetLuaMono(target);
    return m ? m->luaComp : LuaTable();
}
// The caller is an object and not a component, so there is nothing to skip and every LuaMono on it
// is a candidate.
LuaTable LuaMonoExt::GetLuaComp(const engine::SceneObject* target, const std::string& name) {
    return target ? First(target->GetComponents<LuaMono>(), name, nullptr) : LuaTable();
}
std::vector<LuaTable> LuaMonoExt::GetLuaComps(const engine::SceneObject* target,
                                              const std::string& name) {
    return target ? All(target->GetComponents<LuaMono>(), name, nullptr) : std::vector<LuaTable>();
}
LuaTable LuaMonoExt::GetLuaCompInChildren(const engine::SceneObject* target,
                                          const std::string& name) {
    return target ? First(target->GetComponentsInChildren<LuaMono>(), name, nullptr) : LuaTable();
}
// The component overloads pass the target as the one to skip, so a LuaMono asking for its own name
// gets another match or nil. The object overload would return that same component if it came
// first.
LuaTable LuaMonoExt::GetLuaCompInChildren(const engine::Component* target,
                                          const std::string& name) {
    auto* o = ObjectOf(target);
    return o ? First(o->GetComponentsInChildren<LuaMono>(), name, target) : LuaTable();
}
LuaTable LuaMonoExt::GetLuaCompInParent(const engine::SceneObject* target,
                                        const std::string& name) {
    return target ? First(target->GetComponentsInParent<LuaMono>(), name, nullptr) : LuaTable();
}
LuaTable LuaMonoExt::GetLuaCompInParent(const engine::Component* target, const std::string& name) {
    auto* o = ObjectOf(target);
    return o ? First(o->GetComponentsInParent<LuaMono>(), name, target) : LuaTable();
}
std::vector<LuaTable> LuaMonoExt::GetLuaCompsInChildren(const engine::SceneObject* target,
                                                        const std::string& name) {
    return target ? All(target->GetComponentsInChildren<LuaMono>(), name, nullptr)
                  : std::vector<LuaTable>();
}
// If the target is some other kind of component, skipping it has no effect, since the search looks
// at LuaMono components alone.
std::vector<LuaTable> LuaMonoExt::GetLuaCompsInChildren(const engine::Component* target,
                                                        const std::string& name) {
    auto* o = ObjectOf(target);
    return o ? All(o->GetComponentsInChildren<LuaMono>(), name, target) : std::vector<LuaTable>();
}
std::vector<LuaTable> LuaMonoExt::GetLuaCompsInParent(const engine::SceneObject* target,
                                                      const std::string& name) {
    return target ? All(target->GetComponentsInParent<LuaMono>(), name, nullptr)
                  : std::vector<LuaTable>();
}
// As in the other list lookups, components that are not yet created or are being destroyed are
// left out.
std::vector<LuaTable> LuaMonoExt::GetLuaCompsInParent(const engine::Component* target,
                                                      const std::string& name) {
    auto* o = ObjectOf(target);
    return o ? All(o->GetComponentsInParent<LuaMono>(), name, target) : std::vector<LuaTable>();
}

}  // namespace CasualGame::lib_Vorlane
