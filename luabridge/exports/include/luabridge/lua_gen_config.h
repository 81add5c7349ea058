// The export lists: the types scripts reach (LuaCallNative), the callable and interface shapes a
// Lua function or table converts to (NativeCallLua) and the members left unbound (BlackList).
// Entries name our Lua full names; the registrations are checked against these lists.
#pragma once

#include <string>
#include <vector>

namespace Drell::VuvizIvuzOvuror {

struct LuaGenConfig {
    // 77 types, in list order.
    static const std::vector<std::string> LuaCallNative;
    // 53 shapes, in list order; Drell.IFGame occurs twice.
    static const std::vector<std::string> NativeCallLua;
    // 7 entries: declaring type, member, then the parameter types of one overload (if any).
    static const std::vector<std::vector<std::string>> BlackList;
};

}  // namespace Drell::VuvizIvuzOvuror
