// EngineRef: a reference to any engine object (a scene object, a component or an asset), the
// value of registry fields of kind EngineRef. Main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>

#include "engine/asset_object.h"
#include "engine/handle.h"

namespace engine {

// Scene objects and components are held by handle; assets by handle and owned, so that a
// referenced asset stays alive.
struct EngineRef {
    Handle<EngineObject> handle;
    std::shared_ptr<AssetObject> asset;

    EngineRef() = default;
    EngineRef(std::nullptr_t) {}
    EngineRef(const EngineObject* object) : handle(object) {}
    template <class T>
    EngineRef(const Handle<T>& h) : handle(h.Get()) {}
    EngineRef(std::shared_ptr<AssetObject> a) : handle(a.get()), asset(std::move(a)) {}
    template <class A>
    requires std::is_base_of_v<AssetObject, A> EngineRef(std::shared_ptr<A> a)
        : EngineRef(std::shared_ptr<AssetObject>(std::move(a))) {}

    EngineObject* Get() const { return handle.Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    // The object when it is a T, else nullptr.
    template <class T>
    T* As() const {
        return dynamic_cast<T*>(Get());
    }
    friend bool operator==(const EngineRef& a, const EngineRef& b) { return a.Get() == b.Get(); }
};

}  // namespace engine
