// Getter/setter tweeners bound to an engine object through a handle: the object is the tween's
// target and link, so killing by target reaches it and destroying the object kills the tween.
#pragma once

#include <memory>

#include "engine/handle.h"
#include "tween/tweens.h"

namespace tween::detail {

template <class T, class Object, class Get, class Set>
TweenerPtr<T> Bind(Object& object, Get get, Set set, T end, float duration) {
    engine::Handle<Object> h(&object);
    auto t = std::make_shared<Tweener<T>>(
        [h, get] {
            Object* o = h.Get();
            return o ? get(*o) : T{};
        },
        [h, set](const T& v) {
            if (Object* o = h.Get()) set(*o, v);
        },
        end, duration);
    t->SetTarget(&object).SetLink(&object);
    Tweens::Add(t);
    return t;
}

}  // namespace tween::detail
