// HolviExtension: angle normalisation and get-or-add / get-and-destroy of components.
#pragma once

#include "engine/application.h"
#include "engine/component.h"
#include "engine/scene_object.h"

namespace CasualGame::Holvi {

class HolviExtension {
public:
    // Degrees into [0, 360).
    static float AngleNormalize(float angleInDegrees);
    // Radians into [0, 2 pi).
    static float DegreeNormalize(float degrees);

    template <class T>
    static engine::Handle<T> GetOrAddComponent(engine::SceneObject& object) {
        if (auto found = object.GetComponent<T>()) return found;
        return object.AddComponent<T>();
    }
    template <class T>
    static engine::Handle<T> GetOrAddComponent(const engine::Component& component) {
        return GetOrAddComponent<T>(component.Owner());
    }
    // Destroys the object's T when it has one: at the end of the frame while playing, else at
    // once. Returns the component found (none when there was none).
    template <class T>
    static engine::Handle<T> GetAndDestroComponent(engine::SceneObject& object) {
        auto found = object.GetComponent<T>();
        if (!found) return found;
        if (engine::Application::IsPlaying())
            engine::Destroy(engine::ComponentHandle(found.Get()));
        else
            engine::DestroyImmediate(engine::ComponentHandle(found.Get()));
        return found;
    }
    template <class T>
    static engine::Handle<T> GetAndDestroComponent(const engine::Component& component) {
        return GetAndDestroComponent<T>(component.Owner());
    }
};

}  // namespace CasualGame::Holvi
