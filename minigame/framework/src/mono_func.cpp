// Registration of the stand-alone copy's event relays.
#include "tamskg/mono_func.h"

#include <engine/type_registry.h>

#include <string>

namespace CasualGame::Holvi::TamskG::MonoFunc {

// Registers the stand-alone variant's trigger, collision and pointer relay components with the
// engine's type registry, each under its full dotted name, so that they can be identified by that
// string.
void RegisterRelayTypes() {
    // The trailing dot matters because class names are appended directly, giving
    // "CasualGame.Holvi.TamskG.MonoFunc.TamskFunc_Drag" for the last entry.
    const std::string ns = "CasualGame.Holvi.TamskG.MonoFunc.";
    using engine::TypeRegistry;
    // Class and name are written separately: renaming a class leaves its registered string as it
    // was, and a new relay needs its own line here.
    TypeRegistry::Register<TamskFunc_OnTriggerEnter>(ns + "TamskFunc_OnTriggerEnter");
    TypeRegistry::Register<TamskFunc_OnTriggerStay>(ns + "TamskFunc_OnTriggerStay");
    TypeRegistry::Register<TamskFunc_OnTriggerExit>(ns + "TamskFunc_OnTriggerExit");
    TypeRegistry::Register<TamskFunc_OnTriggerEnter2D>(ns + "TamskFunc_OnTriggerEnter2D");
    TypeRegistry::Register<TamskFunc_OnTriggerStay2D>(ns + "TamskFunc_OnTriggerStay2D");
    TypeRegistry::Register<TamskFunc_OnTriggerExit2D>(ns + "TamskFunc_OnTriggerExit2D");
    TypeRegistry::Register<TamskFunc_OnCollideEnter>(ns + "TamskFunc_OnCollideEnter");
    TypeRegistry::Register<TamskFunc_OnCollideStay>(ns + "TamskFunc_OnCollideStay");
    TypeRegistry::Register<TamskFunc_OnCollideExit>(ns + "TamskFunc_OnCollideExit");
    TypeRegistry::Register<TamskFunc_OnCollideEnter2D>(ns + "TamskFunc_OnCollideEnter2D");
    TypeRegistry::Register<TamskFunc_OnCollideStay2D>(ns + "TamskFunc_OnCollideStay2D");
    TypeRegistry::Register<TamskFunc_OnCollideExit2D>(ns + "TamskFunc_OnCollideExit2D");
    TypeRegistry::Register<TamskFunc_PointerClick>(ns + "TamskFunc_PointerClick");
    TypeRegistry::Register<TamskFunc_PointerMove>(ns + "TamskFunc_PointerMove");
    TypeRegistry::Register<TamskFunc_Drag>(ns + "TamskFunc_Drag");
}

}  // namespace CasualGame::Holvi::TamskG::MonoFunc
