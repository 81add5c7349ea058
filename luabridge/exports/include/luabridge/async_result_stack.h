// Asynchronous results for scripts: a Lua table stands in for an engine::IAsyncResult (its fields
// IsCompleted, CompletedSynchronously and AsyncState are read on each call), and a result made in
// C++ reaches Lua as a bound "Async.Result". A table handed back to Lua is the same table.
#pragma once

#include <any>
#include <memory>
#include <string>

#include "engine/async_result.h"
#include "luabridge/binder.h"
#include "luabridge/table_adapter.h"

namespace Lua {

class LuaAsyncResult : public engine::IAsyncResult, public TableAdapter {
public:
    using TableAdapter::TableAdapter;
    // A missing flag is false; one that is not a boolean throws LuaError.
    bool IsCompleted() const override { return Flag("IsCompleted"); }
    bool CompletedSynchronously() const override { return Flag("CompletedSynchronously"); }
    // The field's Lua value (empty when nil).
    std::any AsyncState() const override {
        LuaRef state = Table().Get<LuaRef>("AsyncState");
        return state.IsNil() ? std::any() : std::any(state);
    }

private:
    bool Flag(const char* name) const {
        LuaRef value = Table().Get<LuaRef>(name);
        if (value.IsNil()) return false;
        if (value.Type() != LUA_TBOOLEAN)
            throw LuaError(std::string(name) + " of an async result must be a boolean");
        return value.As<bool>();
    }
};

// A state object: Lua values of the same environment, texts, numbers and booleans cross; any
// other C++ value reads as nil. From Lua, the value itself.
template <>
struct Stack<std::any> {
    static void Push(lua_State* L, const std::any& value) {
        if (auto* ref = std::any_cast<LuaRef>(&value); ref && ref->Core() == CoreOf(L))
            ref->PushTo(L);
        else if (auto* text = std::any_cast<std::string>(&value))
            lua_pushlstring(L, text->data(), text->size());
        else if (auto* number = std::any_cast<double>(&value))
            lua_pushnumber(L, *number);
        else if (auto* integer = std::any_cast<int>(&value))
            lua_pushinteger(L, *integer);
        else if (auto* flag = std::any_cast<bool>(&value))
            lua_pushboolean(L, *flag);
        else
            lua_pushnil(L);
    }
    static bool Is(lua_State*, int) { return true; }
    static std::any Get(lua_State* L, int i) {
        return lua_isnoneornil(L, i) ? std::any() : std::any(LuaRef(L, i));
    }
    static const char* Name() { return "value"; }
};

// A table converts to a LuaAsyncResult; other results travel as shares of the bound class.
template <>
struct Stack<std::shared_ptr<engine::IAsyncResult>> {
    static void Push(lua_State* L, const std::shared_ptr<engine::IAsyncResult>& result) {
        auto* table = dynamic_cast<const LuaAsyncResult*>(result.get());
        if (table && table->Table().Core() == CoreOf(L)) {
            table->Table().PushTo(L);
            return;
        }
        Shared::Push(L, result);
    }
    static bool Is(lua_State* L, int i) { return lua_istable(L, i) || Shared::Is(L, i); }
    static std::shared_ptr<engine::IAsyncResult> Get(lua_State* L, int i) {
        if (lua_istable(L, i)) return std::make_shared<LuaAsyncResult>(LuaTable(L, i));
        return Shared::Get(L, i);
    }
    static const char* Name() { return "async result"; }

private:
    using Shared = SharedStack<engine::IAsyncResult>;
};

}  // namespace Lua
