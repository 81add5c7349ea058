// TamskReferCollection.Bind of the Lua-host copy: copies every entry of a collection's lookup table
// into a Lua table (the field named by the key gets the object).
#pragma once

#include "luabridge/lua_ref.h"
#include "tamskg/refer.h"

namespace CasualGame::lib_Vorlane {

// In the table's enumeration order; fields of the same names are overwritten, others stay. Null
// entries set nil.
void Bind(const TamskG::TamskReferCollection& collection, const Lua::LuaTable& luaInstance);

}  // namespace CasualGame::lib_Vorlane
