// Conversions between C++ values and the Lua stack: Stack<T> has Push, Is (may the value at the
// index become a T), Get (the value as a T, after Is said yes) and Name (for error messages).
// The binder adds specialisations for bound classes, enums and callables.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "luabridge/errors.h"
#include "luabridge/lua_api.h"

namespace Lua {

// Class types without a specialisation below are bound classes (luabridge/binder.h): values,
// shared objects and engine objects.
template <class T>
struct BoundStack;
template <class T>
struct BoundPointerStack;

template <class T, class Enable = void>
struct Stack : BoundStack<T> {};

template <class T>
struct Stack<T*> : BoundPointerStack<T> {};

template <class T>
struct Stack<T, std::enable_if_t<std::is_enum_v<T>>> {
    static void Push(lua_State* L, T v) { lua_pushinteger(L, static_cast<lua_Integer>(v)); }
    static bool Is(lua_State* L, int i) { return lua_isinteger(L, i); }
    static T Get(lua_State* L, int i) { return static_cast<T>(lua_tointeger(L, i)); }
    static const char* Name() { return "enum value"; }
};

template <>
struct Stack<bool> {
    static void Push(lua_State* L, bool v) { lua_pushboolean(L, v); }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) <= LUA_TBOOLEAN; }  // nil counts
    static bool Get(lua_State* L, int i) { return lua_toboolean(L, i) != 0; }
    static const char* Name() { return "boolean"; }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static void Push(lua_State* L, T v) { lua_pushinteger(L, static_cast<lua_Integer>(v)); }
    static bool Is(lua_State* L, int i) {
        if (lua_type(L, i) != LUA_TNUMBER) return false;
        int ok = 0;
        lua_Integer n = lua_tointegerx(L, i, &ok);
        if (!ok) return false;  // has a fraction, or out of the 64-bit range
        if constexpr (std::is_unsigned_v<T>) {
            return n >= 0 && static_cast<uint64_t>(n) <= std::numeric_limits<T>::max();
        } else {
            return n >= std::numeric_limits<T>::min() && n <= std::numeric_limits<T>::max();
        }
    }
    static T Get(lua_State* L, int i) { return static_cast<T>(lua_tointeger(L, i)); }
    // Is and Get in one step, for argument reading.
    static bool TryGet(lua_State* L, int i, T& out) {
        // As luaL_checkinteger: numeric strings convert too.
        int ok = 0;
        lua_Integer n = lua_tointegerx(L, i, &ok);
        if (!ok) return false;
        if constexpr (std::is_unsigned_v<T>) {
            if (n < 0 || static_cast<uint64_t>(n) > std::numeric_limits<T>::max()) return false;
        } else {
            if (n < std::numeric_limits<T>::min() || n > std::numeric_limits<T>::max()) return false;
        }
        out = static_cast<T>(n);
        return true;
    }
    static const char* Name() { return "integer"; }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
    static T Get(lua_State* L, int i) { return static_cast<T>(lua_tonumber(L, i)); }
    static const char* Name() { return "number"; }
};

template <>
struct Stack<std::string> {
    static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
    static std::string Get(lua_State* L, int i) {
        size_t n = 0;
        const char* s = lua_tolstring(L, i, &n);
        return std::string(s, n);
    }
    static const char* Name() { return "string"; }
};

// Only valid while the value stays on the stack; for arguments of bound functions.
template <>
struct Stack<std::string_view> {
    static void Push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
    static std::string_view Get(lua_State* L, int i) {
        size_t n = 0;
        const char* s = lua_tolstring(L, i, &n);
        return std::string_view(s, n);
    }
    static const char* Name() { return "string"; }
};

template <>
struct Stack<const char*> {
    static void Push(lua_State* L, const char* v) {
        if (v)
            lua_pushstring(L, v);
        else
            lua_pushnil(L);
    }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
    static const char* Get(lua_State* L, int i) { return lua_tostring(L, i); }
    static const char* Name() { return "string"; }
};

template <size_t N>
struct Stack<char[N]> {
    static void Push(lua_State* L, const char* v) { lua_pushstring(L, v); }
};

template <>
struct Stack<std::nullptr_t> {
    static void Push(lua_State* L, std::nullptr_t) { lua_pushnil(L); }
    static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i); }
    static std::nullptr_t Get(lua_State*, int) { return nullptr; }
    static const char* Name() { return "nil"; }
};

// nil (or an absent argument) is none.
template <class T>
struct Stack<std::optional<T>> {
    static void Push(lua_State* L, const std::optional<T>& v) {
        if (v)
            Stack<T>::Push(L, *v);
        else
            lua_pushnil(L);
    }
    static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || Stack<T>::Is(L, i); }
    static std::optional<T> Get(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return std::nullopt;
        return Stack<T>::Get(L, i);
    }
    static const char* Name() { return Stack<T>::Name(); }
};

template <class T>
using StackOf = Stack<std::remove_cvref_t<T>>;

template <class T>
void Push(lua_State* L, const T& v) {
    StackOf<T>::Push(L, v);
}

// Reads a value on the C++ side (outside any Lua call): a mismatch throws LuaTypeError.
template <class T>
decltype(auto) Read(lua_State* L, int i) {
    if (!Stack<T>::Is(L, i))
        throw LuaTypeError(std::string(Stack<T>::Name()) + " expected, got " + luaL_typename(L, i));
    return Stack<T>::Get(L, i);
}

// Reads an argument inside a C function Lua called: a mismatch raises Lua's argument error.
template <class T>
decltype(auto) Arg(lua_State* L, int i) {
    if constexpr (requires(T& out) { Stack<T>::TryGet(L, i, out); }) {
        T out{};
        if (!Stack<T>::TryGet(L, i, out)) luaL_typeerror(L, i, Stack<T>::Name());
        return out;
    } else {
        if (!Stack<T>::Is(L, i)) luaL_typeerror(L, i, Stack<T>::Name());
        return Stack<T>::Get(L, i);
    }
}

}  // namespace Lua
