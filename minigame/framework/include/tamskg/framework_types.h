// Registration of the framework's component and asset types, for both copies, under their
// copies' dotted names ("CasualGame.Holvi.TamskG.DelegateMgr") with their execution orders.
#pragma once

#include <engine/type_registry.h>

#include <string>

#include "tamskg/attributes.h"
#include "tamskg/copies.h"
#include "tamskg/tamsk_mono.h"

namespace CasualGame::TamskGShared {

// Registers every framework type of both copies; later calls do nothing. Runs by itself when the
// library is loaded.
void RegisterFrameworkTypes();

// Execution orders (lower runs earlier).
inline constexpr int kOrderTamskGame = ScrptsOrderAttribute(EScriptsOrder::Init, -999).Value();
inline constexpr int kOrderLocalizeMgr = ScrptsOrderAttribute(EScriptsOrder::Init, -3).Value();
inline constexpr int kOrderPartBuilder = ScrptsOrderAttribute(EScriptsOrder::Init, -1).Value();
inline constexpr int kOrderEntry = ScrptsOrderAttribute(EScriptsOrder::Init).Value();
inline constexpr int kOrderManager = ScrptsOrderAttribute(EScriptsOrder::MonoSingleton).Value();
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
