// The bridge's export groups, one file each, and small helpers they share.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "luabridge/binder.h"
#include "luabridge/opaque_handle.h"

namespace Lua {

class ExportList;

void RegisterOwnTypeExports(BindingRegistry& registry);
void RegisterTweenExports(BindingRegistry& registry);
// Called by RegisterTweenExports before the tween classes.
void RegisterTweenHelperExports(BindingRegistry& registry);
void RegisterPhysicsExports(BindingRegistry& registry);
void RegisterParticleExports(BindingRegistry& registry);
void RegisterDataTableExports(BindingRegistry& registry);
void RegisterMathColorExports(BindingRegistry& registry);
void RegisterRenderExports(BindingRegistry& registry);
void RegisterAnimationExports(BindingRegistry& registry);
void RegisterNavigationExports(BindingRegistry& registry);
void RegisterSceneExports(BindingRegistry& registry);
// The values callables carry that no other group binds (async results, web requests).
void RegisterCallableExports(BindingRegistry& registry);
void AddCallableShapes(ExportList& list);

// Holders of free functions (classes scripts only call statics on).
struct ShortcutExtensionsTag {};
struct TweenExtensionsTag {};
struct TweenSettingsExtensionsTag {};

// Type tables of the opaque types (their values are OpaqueHandle): index into OpaqueTypeNames.
template <int N>
struct OpaqueType {};
template <int N>
void RegisterOpaque(BindingRegistry& registry) {
    int count = 0;
    registry.Opaque<OpaqueType<N>>(OpaqueTypeNames(&count)[N]);
}

// A script passed nil where an object is needed.
template <class T>
T& Require(T* p) {
    if (!p) throw std::invalid_argument("argument is nil");
    return *p;
}
template <class T>
T& Require(const std::shared_ptr<T>& p) {
    if (!p) throw std::invalid_argument("argument is nil");
    return *p;
}

}  // namespace Lua
