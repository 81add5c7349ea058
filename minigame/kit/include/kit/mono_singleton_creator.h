// MonoSingletonCreator: finds or builds the scene object a component singleton lives on, at a
// "/"-separated path of names or at the root under the type's name. In unit-test mode objects are
// made outside play, are not kept across scene loads, and are torn down at once on Dispose.
#pragma once

#include <engine/application.h>
#include <engine/engine.h>
#include <engine/scene.h>
#include <engine/scene_object.h>

#include <string>
#include <string_view>
#include <vector>

#include "kit/type_name.h"

namespace Drell::MiniGameBase {

// Placed on a singleton class as a static member named MonoSingletonPath (derived classes
// inherit it): the path of the object its instance is built on.
class MonoSingletonPathAttribute {
public:
    explicit MonoSingletonPathAttribute(std::string pathInHierarchy)
        : mPathInHierarchy(std::move(pathInHierarchy)) {}
    const std::string& PathInHierarchy() const { return mPathInHierarchy; }

private:
    std::string mPathInHierarchy;
};

class MonoSingletonCreator {
public:
    static bool IsUnitTestMode();
    static void IsUnitTestMode(bool on);

    // A T found in the loaded scenes, or one built at T's path or at a root named after T;
    // none outside play (unless in unit-test mode).
    template <class T>
    static engine::Handle<T> CreateMonoSingleton() {
        if (!CanCreate()) return {};
        if (auto found = engine::FindComponent<T>()) return found;
        if constexpr (requires { T::MonoSingletonPath.PathInHierarchy(); }) {
            if (auto made =
                    CreateComponentOnSceneObject<T>(T::MonoSingletonPath.PathInHierarchy(), true))
                return made;
        }
        engine::ObjectHandle object = engine::SceneObject::Create(ShortTypeName(typeid(T)));
        if (!IsUnitTestMode()) engine::Scenes::KeepAcrossLoads(object);
        return object->AddComponent<T>();
    }

    // Adds a T to the object at path, building the path when needed (or a root object named
    // "Singleton of " + T's name when the path gives none).
    template <class T>
    static engine::Handle<T> CreateComponentOnSceneObject(std::string_view path, bool dontDestroy) {
        engine::ObjectHandle object = FindSceneObject(path, true, dontDestroy);
        if (!object) {
            object = engine::SceneObject::Create("Singleton of " + ShortTypeName(typeid(T)));
            if (dontDestroy && !IsUnitTestMode()) engine::Scenes::KeepAcrossLoads(object);
        }
        return object->AddComponent<T>();
    }

    // Empty path: none. Otherwise the path split at "/" (empty pieces kept) and resolved from the
    // active objects' roots.
    static engine::ObjectHandle FindSceneObject(std::string_view path, bool build,
                                                bool dontDestroy);
    // Step-wise form: resolves subPath[index..] below root (none: among all active objects).
    static engine::ObjectHandle FindSceneObject(engine::ObjectHandle root,
                                                const std::vector<std::string>& subPath, int index,
                                                bool build, bool dontDestroy);

private:
    // Playing, or in unit-test mode with an engine running.
    static bool CanCreate();
};

}  // namespace Drell::MiniGameBase
