// LuaContainer forwarding and SceneObjectComs lookups.
#include "kit/lua_container.h"

#include "engine/log.h"
#include "engine/scene_object.h"
#include "engine/type_registry.h"
#include "tween/shortcuts.h"

namespace Drell::MiniGameBase {

// Connects an engine component to a Lua-driven object and gives scripts lookups for components by
// type name. Each engine callback is forwarded to luaSceneObject and skipped while that is null.
// Errors from enabling and from the updates go on to the caller, while those from disabling and
// destroying are swallowed. The SceneObjectComs functions answer an empty handle when the object
// or child is not there.
void LuaContainer::RegisterType() {
    engine::TypeRegistry::Register<LuaContainer>("Drell.MiniGameBase.LuaContainer");
}

void LuaContainer::OnEnabled() {
    if (luaSceneObject) luaSceneObject->OnEnable();
}

void LuaContainer::OnDisabled() {
    try {
        // Tweens of the owner are stopped before the script hears of the disabling. Both steps
        // share the try block, so an error here also skips OnDisable.
        tween::DOKill(Owner(), false);
        if (luaSceneObject) luaSceneObject->OnDisable();
    } catch (const std::exception&) {
        // Errors of disabling are dropped by contract.
    }
}

void LuaContainer::Update() {
    if (luaSceneObject) luaSceneObject->Update();
}
void LuaContainer::FixedUpdate() {
    if (luaSceneObject) luaSceneObject->FixedUpdate();
}
void LuaContainer::LateUpdate() {
    if (luaSceneObject) luaSceneObject->LateUpdate();
}

void LuaContainer::OnDestroyed() {
    try {
        if (luaSceneObject) luaSceneObject->OnDestroy();
    } catch (const std::exception&) {
    }
    // Placed after the try block, so the object is let go even when its OnDestroy throws a
    // standard exception.
    luaSceneObject.reset();
}

engine::ComponentHandle SceneObjectComs::RegisterCom(engine::ObjectHandle go,
                                                     const std::string& comType) {
    return go ? go->GetComponent(comType) : engine::ComponentHandle();
}

engine::ComponentHandle SceneObjectComs::RegisterCom(engine::ObjectHandle go,
                                                     const std::string& comType,
                                                     const std::string& path) {
    // An empty object and a path that leads nowhere both give an empty child, so both end in the
    // logged error below. The overload without a path logs nothing.
    engine::ObjectHandle child = go ? go->FindByPath(path) : engine::ObjectHandle();
    if (!child) {
        engine::Log::Error("Type Not Find" + comType + "  path:" + path);
        return {};
    }
    return child->GetComponent(comType);
}

engine::ComponentHandle SceneObjectComs::AddCom(engine::ObjectHandle go,
                                                const std::string& comType) {
    return go ? go->AddComponent(comType) : engine::ComponentHandle();
}

engine::ComponentHandle SceneObjectComs::AddCom(engine::ObjectHandle go, const std::string& comType,
                                                const std::string& path) {
    engine::ObjectHandle child = go ? go->FindByPath(path) : engine::ObjectHandle();
    // Unlike RegisterCom with a path, a missing child is not logged here.
    return child ? child->AddComponent(comType) : engine::ComponentHandle();
}

engine::Handle<LuaContainer> SceneObjectComs::GetLuaContainer(engine::ObjectHandle go) {
    return go ? go->GetComponent<LuaContainer>() : engine::Handle<LuaContainer>();
}

engine::Handle<LuaContainer> SceneObjectComs::AddOrGetLuaContainer(engine::ObjectHandle go) {
    if (!go) return {};
    // An existing container is returned as it is, with the luaSceneObject it already has, so
    // repeated calls do not add a second one.
    if (auto existing = go->GetComponent<LuaContainer>()) return existing;
    return go->AddComponent<LuaContainer>();
}

}  // namespace Drell::MiniGameBase
