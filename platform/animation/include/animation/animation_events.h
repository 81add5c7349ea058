// Clip events by name: a component type registers the handlers it offers under function names;
// an event is delivered to every component of the animated object (active and enabled) whose type
// offers its function name, in component order. An event no component takes is logged once per
// function name and engine run.
#pragma once

#include <functional>
#include <string>

#include "animation/animation_clip.h"
#include "engine/component.h"
#include "engine/scene_object.h"

namespace animation {

class AnimationEvents {
public:
    using Handler = std::function<bool(engine::Component&, const AnimationEvent&)>;

    template <class T>
    static void Register(std::string functionName, void (T::*method)(const AnimationEvent&)) {
        Add(std::move(functionName), [method](engine::Component& c, const AnimationEvent& e) {
            auto* t = dynamic_cast<T*>(&c);
            if (!t) return false;
            (t->*method)(e);
            return true;
        });
    }
    template <class T>
    static void Register(std::string functionName, void (T::*method)()) {
        Add(std::move(functionName), [method](engine::Component& c, const AnimationEvent&) {
            auto* t = dynamic_cast<T*>(&c);
            if (!t) return false;
            (t->*method)();
            return true;
        });
    }

    // Delivers e; returns how many components took it.
    static int Send(engine::SceneObject& object, const AnimationEvent& e);

private:
    static void Add(std::string functionName, Handler handler);
};

}  // namespace animation
