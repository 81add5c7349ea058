// Engine classes for scripts, one line per member.
#include "luabridge/engine_types.h"

#include "engine/asset_object.h"
#include "engine/component.h"
#include "engine/scene_object.h"
#include "luabridge/binder.h"
#include "luabridge/contact_types.h"

namespace Lua {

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
        .Method("SetActive", &SceneObject::SetActive)
        .Method("CompareTag",
                [](const SceneObject& o, const std::string& t) { return o.CompareTag(t); })
        .Method("GetComponent", [](const SceneObject& o, const std::string& type) {
            return o.GetComponent(type).Get();
        });
    registry.Class<engine::AssetObject>("Engine.AssetObject")
        .Property("name", [](const engine::AssetObject& a) { return a.Name(); });
    registry.Class<Component>("Engine.Component")
        .Property("enabled", &Component::Enabled, &Component::SetEnabled)
        .Property("isActiveAndEnabled", &Component::IsActiveAndEnabled)
        .Property("gameObject", [](const Component& c) { return &c.Owner(); })
        .Property("name", [](const Component& c) { return c.Name(); })
        .Method("GetComponent", [](const Component& c, const std::string& type) {
            return c.Owner().GetComponent(type).Get();
        });
    RegisterContactTypes(registry);
}

}  // namespace Lua
