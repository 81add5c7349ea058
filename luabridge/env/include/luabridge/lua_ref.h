// References from C++ into a Lua environment: any value (LuaRef), tables (LuaTable) and functions
// (LuaFunction). A reference carries its environment's generation: used after the environment was
// disposed it throws LuaEnvDisposedError, and destroying it then touches nothing. Main thread only.
#pragma once

#include <memory>
#include <string_view>
#include <utility>

#include "luabridge/env_core.h"
#include "luabridge/stack.h"

namespace Lua {

class LuaRef {
public:
    LuaRef() = default;
    // Takes the value at the index (the stack is unchanged).
    LuaRef(lua_State* L, int index);
    LuaRef(const LuaRef& other);
    LuaRef(LuaRef&& other) noexcept;
    LuaRef& operator=(const LuaRef& other);
    LuaRef& operator=(LuaRef&& other) noexcept;
    ~LuaRef();

    // Empty, or holding nil.
    bool IsNil() const { return ref_ == LUA_REFNIL || ref_ == LUA_NOREF; }
    explicit operator bool() const { return !IsNil(); }
    // False once the environment was disposed (an empty reference is never alive).
    bool IsAlive() const { return core_ && core_->Open(generation_); }
    // LUA_TNIL for an empty reference; throws LuaEnvDisposedError after Dispose.
    int Type() const;
    // The state, after checking the environment is open (throws LuaEnvDisposedError).
    lua_State* State() const;
    // Pushes the value (nil when empty).
    void PushTo(lua_State* L) const;

    template <class T>
    T As() const {
        lua_State* L = State();
        detail::StackReset reset(L);
        PushTo(L);
        return Read<T>(L, -1);
    }

    friend bool operator==(const LuaRef& a, const LuaRef& b);

    std::shared_ptr<detail::EnvCore> Core() const { return core_; }

protected:
    void Release() noexcept;
    std::shared_ptr<detail::EnvCore> core_;
    uint64_t generation_ = 0;
    int ref_ = LUA_NOREF;
};

// Shared core of the state (set by the environment at creation); references find it here.
std::shared_ptr<detail::EnvCore> CoreOf(lua_State* L);

class LuaTable : public LuaRef {
public:
    LuaTable() = default;
    LuaTable(lua_State* L, int index) : LuaRef(L, index) {}

    // Path lookup: "a.b.c" walks nested tables (through their metatables' __index). A missing
    // step gives nil, which converts to an empty reference or none; otherwise a value that does
    // not convert throws LuaTypeError.
    template <class T = LuaRef>
    T Get(std::string_view path) const {
        lua_State* L = State();
        detail::StackReset reset(L);
        PushPath(path);
        return Read<T>(L, -1);
    }
    // Sets one key (no path walk), through __newindex.
    template <class V>
    void Set(std::string_view key, const V& value) const {
        lua_State* L = State();
        detail::StackReset reset(L);
        lua_checkstack(L, 4);
        PushSetter();
        Lua::Push(L, value);
        SetPushed(key);
    }
    // Raw length of the table.
    size_t Length() const;

private:
    void PushPath(std::string_view path) const;  // leaves the value on the stack
    void PushSetter() const;
    void SetPushed(std::string_view key) const;
};

class LuaFunction : public LuaRef {
public:
    LuaFunction() = default;
    LuaFunction(lua_State* L, int index) : LuaRef(L, index) {}

    // Calls the function; a Lua error becomes LuaError. R is void, a convertible type, or
    // std::vector<LuaRef> for every result.
    template <class R = void, class... A>
    R Call(const A&... args) const {
        lua_State* L = State();
        detail::StackReset reset(L);
        if (!lua_checkstack(L, static_cast<int>(sizeof...(A)) + 4))
            throw LuaError("Lua stack overflow");
        int handler = lua_gettop(L) + 1;
        lua_pushcfunction(L, detail::MessageHandler);
        PushTo(L);
        (Lua::Push(L, args), ...);
        if constexpr (std::is_void_v<R>) {
            detail::ProtectedCall(*core_, sizeof...(A), 0, handler);
        } else if constexpr (std::is_same_v<R, std::vector<LuaRef>>) {
            detail::ProtectedCall(*core_, sizeof...(A), LUA_MULTRET, handler);
            std::vector<LuaRef> out;
            for (int i = handler + 1; i <= lua_gettop(L); ++i) out.emplace_back(L, i);
            return out;
        } else {
            detail::ProtectedCall(*core_, sizeof...(A), 1, handler);
            return Read<R>(L, -1);
        }
    }
};

// References convert to and from the stack. A table or function reference accepts nil (empty).
template <>
struct Stack<LuaRef> {
    static void Push(lua_State* L, const LuaRef& v) { v.PushTo(L); }
    static bool Is(lua_State*, int) { return true; }
    static LuaRef Get(lua_State* L, int i) { return LuaRef(L, i); }
    static const char* Name() { return "value"; }
};
template <>
struct Stack<LuaTable> {
    static void Push(lua_State* L, const LuaTable& v) { v.PushTo(L); }
    static bool Is(lua_State* L, int i) { return lua_istable(L, i) || lua_isnoneornil(L, i); }
    static LuaTable Get(lua_State* L, int i) {
        return lua_istable(L, i) ? LuaTable(L, i) : LuaTable();
    }
    static const char* Name() { return "table"; }
};
template <>
struct Stack<LuaFunction> {
    static void Push(lua_State* L, const LuaFunction& v) { v.PushTo(L); }
    static bool Is(lua_State* L, int i) { return lua_isfunction(L, i) || lua_isnoneornil(L, i); }
    static LuaFunction Get(lua_State* L, int i) {
        return lua_isfunction(L, i) ? LuaFunction(L, i) : LuaFunction();
    }
    static const char* Name() { return "function"; }
};

}  // namespace Lua
