// Scene objects for scripts: the transform, reached through its object (a transform is part of
// its object and never travels alone), and the screen's size. SceneObject and Component come
// with the engine types.
#include "engine/application.h"
#include "engine/scene_object.h"
#include "engine/transform.h"
#include "export_groups.h"

namespace Lua {

// Gives scripts static functions that read and write a transform, each taking the scene object as
// its first argument. Empty tag types serve as the registered classes, so scripts never receive an
// engine::Transform itself. One shared lambda turns the object pointer into its transform, and the
// bound lambdas work through it.
struct TransformOf {};
struct ScreenOf {};

void RegisterSceneExports(BindingRegistry& registry) {
    using engine::Quaternion;
    using engine::SceneObject;
    using engine::Vector3;
    // The explicit reference return type matters: with plain deduction the lambda would return by
    // value, and the setters would act on a temporary instead of the object's own transform.
    auto t = [](SceneObject* o) -> engine::Transform& { return Require(o).GetTransform(); };
    registry.Class<TransformOf>("Engine.Transform")
        .StaticMethod("GetPosition", [t](SceneObject* o) { return t(o).Position(); })
        .StaticMethod("SetPosition", [t](SceneObject* o, Vector3 p) { t(o).SetPosition(p); })
        .StaticMethod("GetLocalPosition", [t](SceneObject* o) { return t(o).LocalPosition(); })
        .StaticMethod("SetLocalPosition",
                      [t](SceneObject* o, Vector3 p) { t(o).SetLocalPosition(p); })
        .StaticMethod("GetRotation", [t](SceneObject* o) { return t(o).Rotation(); })
        .StaticMethod("SetRotation", [t](SceneObject* o, Quaternion q) { t(o).SetRotation(q); })
        .StaticMethod("GetLocalScale", [t](SceneObject* o) { return t(o).LocalScale(); })
        .StaticMethod("SetLocalScale", [t](SceneObject* o, Vector3 s) { t(o).SetLocalScale(s); })
        .StaticMethod("GetEulerAngles", [t](SceneObject* o) { return t(o).EulerAngles(); })
        .StaticMethod("SetEulerAngles", [t](SceneObject* o, Vector3 e) { t(o).SetEulerAngles(e); })
        .StaticMethod("TransformPoint",
                      [t](SceneObject* o, Vector3 p) { return t(o).TransformPoint(p); })
        .StaticMethod("InverseTransformPoint",
                      [t](SceneObject* o, Vector3 p) { return t(o).InverseTransformPoint(p); })
        .StaticMethod("GetParent", [t](SceneObject* o) -> SceneObject* {
            // Parent() yields a transform or null. Scripts deal in objects, so the parent's owner
            // is returned, and an object without a parent gives null.
            auto* p = t(o).Parent();
            return p ? &p->Owner() : nullptr;
        });
    // The size is asked for when a lambda runs, not captured at registration.
    registry.Class<ScreenOf>("Engine.Screen")
        .StaticProperty("width", [] { return engine::Application::ScreenWidth(); })
        .StaticProperty("height", [] { return engine::Application::ScreenHeight(); });
}

}  // namespace Lua
