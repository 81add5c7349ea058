// Registration of the framework's component and asset types, for both copies, under their
// copies' dotted names ("CasualGame.Holvi.TamskG.DelegateMgr") with their execution orders.
#pragma once

#include <engine/type_registry.h>

#include <string>

#include "tamskg/copies.h"
#include "tamskg/tamsk_mono.h"

namespace CasualGame::TamskGShared {

// Registers every framework type of both copies; later calls do nothing. Runs by itself when the
// library is loaded.
void RegisterFrameworkTypes();

// Execution orders (lower runs earlier).
inline constexpr int kOrderTamskGame = -1049;
inline constexpr int kOrderLocalizeMgr = -53;
inline constexpr int kOrderPartBuilder = -51;
inline constexpr int kOrderEntry = -50;
inline constexpr int kOrderManager = -40;
inline constexpr int kOrderLuaComponentSingleton = -11;
inline constexpr int kOrderLuaComponent = -10;

// Registers a manager class T of a copy (and its TamskMonoSingleton<T> base) under name.
namespace detail {
template <class Copy, class T>
engine::TypeBuilder<T> RegisterManagerType(std::string name) {
    engine::TypeRegistry::Register<TamskMonoSingletonT<Copy, T>, TamskMonoSingletonBaseT<Copy>>(
        std::string(CopyNamespace<Copy>()) + ".TamskMonoSingleton<" + detail::DottedName(name) +
        ">");
    return engine::TypeRegistry::Register<T, TamskMonoSingletonT<Copy, T>>(std::move(name));
}
}  // namespace detail

template <class Copy, class T>
engine::TypeBuilder<T> RegisterManager(std::string name) {
    RegisterFrameworkTypes();
    return detail::RegisterManagerType<Copy, T>(std::move(name));
}

}  // namespace CasualGame::TamskGShared
