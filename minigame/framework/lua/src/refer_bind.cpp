// TamskReferCollection.Bind of the Lua-host copy.
#include "tamskg/refer_bind.h"

#include "luabridge/binder.h"

namespace CasualGame::lib_Vorlane {

// Each entry overwrites the field of the same name; a nil table is left alone, as it can't take
// fields.
void Bind(const TamskG::TamskReferCollection& collection, const Lua::LuaTable& luaInstance) {
    if (luaInstance.IsNil()) return;
    for (auto& [key, ref] : collection.dict) luaInstance.Set(key, ref.Get());
}

}  // namespace CasualGame::lib_Vorlane
