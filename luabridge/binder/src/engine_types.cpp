// Engine classes for scripts, one line per member.
#include "luabridge/engine_types.h"

#include "engine/asset_object.h"
#include "engine/component.h"
#include "engine/scene_object.h"
#include "engine/wait_for_seconds.h"
#include "luabridge/binder.h"
#include "luabridge/contact_types.h"
#include "luabridge/lua_routine.h"

namespace Lua {

// Describes what scripts can do with scene objects, assets and components, along with the wait and
// task types that script routines use. Most entries are thin wrappers over one engine call, and
// those that create or look up an object hand on the pointer taken from the engine's result.
// StartRoutine passes its Lua function or coroutine through ToRoutine and returns the component's
// task handle, which StopRoutine accepts.
void RegisterEngineTypes(BindingRegistry& registry) {
    using engine::Component;
    using engine::SceneObject;
    registry.Class<SceneObject>("Engine.SceneObject")
        .StaticMethod("Create",
                      [](const std::string& name) { return SceneObject::Create(name).Get(); })
        .StaticMethod("Destroy", [](SceneObject* o) { engine::Destroy(engine::ObjectHandle(o)); })
        .Method("AddComponent",
                [](SceneObject& o, const std::string& type) { return o.AddComponent(type).Get(); })
        .Property("name", &SceneObject::Name,
                  [](SceneObject& o, const std::string& n) { o.SetName(n); })
        .Property("tag", &SceneObject::Tag,
                  [](SceneObject& o, const std::string& t) { o.SetTag(t); })
        .Property("activeSelf", &SceneObject::ActiveSelf)
        .Property("activeInHierarchy", &SceneObject::ActiveInHierarchy)
        .Method<&SceneObject::SetActive>("SetActive")
        .Method("CompareTag",
                [](const SceneObject& o, const std::string& t) { return o.CompareTag(t); })
        .Method("GetComponent", [](const SceneObject& o, const std::string& type) {
            return o.GetComponent(type).Get();
        });
    registry.Class<engine::AssetObject>("Engine.AssetObject")
        .Property("name", [](const engine::AssetObject& a) { return a.Name(); });
    // Scripts can only construct this from a number of seconds and yield it from a routine; it has
    // no members to read.
    registry.Class<engine::WaitForSeconds>("Engine.WaitForSeconds").Constructor<double>();
    registry.Class<engine::TaskHandle>("Engine.TaskHandle")
        .Method<&engine::TaskHandle::IsRunning>("IsRunning")
        .Method<&engine::TaskHandle::IsDone>("IsDone")
        .Method<&engine::TaskHandle::Failed>("Failed");
    // Component classes bound later name this one as their base, so the members below are merged
    // into their metatables too.
    registry.Class<Component>("Engine.Component")
        .Property("enabled", &Component::Enabled, &Component::SetEnabled)
        .Property("isActiveAndEnabled", &Component::IsActiveAndEnabled)
        .Property("gameObject", [](const Component& c) { return &c.Owner(); })
        .Property("name", [](const Component& c) { return c.Name(); })
        .Method("GetComponent",
                [](const Component& c, const std::string& type) {
                    // Searches the owning scene object, so a script can reach a sibling component
                    // without going through gameObject.
                    return c.Owner().GetComponent(type).Get();
                })
        .Method(
            "StartRoutine",
            [](Component& c, const LuaRef& routine) { return c.StartRoutine(ToRoutine(routine)); })
        .Method("StopRoutine",
                [](Component& c, const engine::TaskHandle& routine) { c.StopRoutine(routine); })
        .Method<&Component::StopAllRoutines>("StopAllRoutines");
    // Comes after Component, which the contact records need for their colliders and bodies.
    RegisterContactTypes(registry);
}

}  // namespace Lua
