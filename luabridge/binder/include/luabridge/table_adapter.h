// Base of C++ interfaces implemented by a Lua table: each operation calls the table's function of
// that name as a method (the table first). A missing function throws LuaError
// "no such function " + name; a Lua error throws LuaError.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "luabridge/lua_ref.h"

namespace Lua {

class TableAdapter {
public:
    explicit TableAdapter(LuaTable table) : table_(std::move(table)) {}
    const LuaTable& Table() const { return table_; }

    // True when the table has a function of that name.
    bool Has(std::string_view name) const { return !table_.Get<LuaFunction>(name).IsNil(); }

protected:
    template <class R = void, class... A>
    R CallMethod(std::string_view name, const A&... args) const {
        LuaFunction fn = table_.Get<LuaFunction>(name);
        if (fn.IsNil()) throw LuaError("no such function " + std::string(name));
        return fn.Call<R>(table_, args...);
    }

private:
    LuaTable table_;
};

}  // namespace Lua
