// Attaches a BindingRegistry to a LuaEnv and converts bound values. Type tables appear lazily under
// the root global "Native" (Native.Drell.MiniGameBase.GameHelp): a namespace or class table is
// built the first time a script reaches it. Engine objects travel as generation-checked handles,
// one cached userdata per object; using one whose object is gone raises "the object has been
// destroyed". Every full userdata in an environment is one of ours (the sandbox loads no C
// library), which lets a bound call check its receiver with one header read.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>

#include "luabridge/class_info.h"
#include "luabridge/guard.h"
#include "luabridge/lua_env.h"
#include "luabridge/stack.h"

namespace engine {
class EngineObject;
}

namespace Lua {

// Settings of the binder.
struct BinderSettings {
    static constexpr const char* kRootGlobal = "Native";
};

namespace detail {

struct BindState {
    std::shared_ptr<const BindingRegistry> registry;
    std::vector<int> metatables;   // per class id: registry reference, LUA_NOREF until built
    int object_cache = LUA_NOREF;  // instance id -> userdata, weak values
    int function_box_mt = LUA_NOREF;
    int type_tables = LUA_NOREF;  // class type table -> its ClassInfo (light userdata), weak keys
};

// The binder state of the environment running L; raises a Lua error when none is attached.
BindState& StateOf(lua_State* L);
// Pushes the metatable of a class, building it on first use.
void PushMetatable(lua_State* L, BindState& state, const ClassInfo& info);
const ClassInfo& RequireClass(lua_State* L, BindState& state, std::type_index type);
// The object of a box as info's type; raises "the object has been destroyed" for a dead handle.
void* ObjectOf(lua_State* L, BoxHeader* box);
// True when from is target or derives from it (null target: false).
inline bool IsA(const ClassInfo* from, const ClassInfo* target) {
    if (!target) return false;
    for (; from; from = from->base)
        if (from == target) return true;
    return false;
}
// Walks the base chain from box's class to target; null when box's object is no target.
void* CastTo(const ClassInfo* from, const ClassInfo* target, void* object);
// The bound object at index as target's type (null when it is none of ours or not a target);
// raises "the object has been destroyed" for a dead handle.
void* ToObject(lua_State* L, int index, const ClassInfo* target);
// Pushes an engine object (nil for null) through its cached userdata.
void PushEngineObject(lua_State* L, engine::EngineObject* object, std::type_index static_type);
// Raises Lua's argument error naming the class.
[[noreturn]] void ArgTypeError(lua_State* L, int index, const ClassInfo* target);

// Light userdata never reaches scripts, so any userdata pointer is a full userdata of ours.
inline BoxHeader* BoxAt(lua_State* L, int index) {
    return static_cast<BoxHeader*>(lua_touserdata(L, index));
}

// The receiver of a bound method when it is not a plain box of owner's class: handles, bases,
// and wrong values (raises the argument error).
void* SelfSlow(lua_State* L, BoxHeader* box, const ClassInfo* owner);

// The receiver of a bound method.
template <class T>
T& Self(lua_State* L, const ClassInfo* owner) {
    BoxHeader* box = BoxAt(L, 1);
    if (box && box->info == owner && box->kind != BoxKind::Handle) [[likely]]
        return *static_cast<T*>(box->object);
    return *static_cast<T*>(SelfSlow(L, box, owner));
}

// As SelfSlow, for a receiver named by its type key (functions without an upvalue).
void* SelfSlowByKey(lua_State* L, BoxHeader* box, const void* key, std::type_index type);

// The receiver of a method bound at compile time: T's class or one derived from it.
template <class T>
T& SelfOf(lua_State* L) {
    BoxHeader* box = BoxAt(L, 1);
    if (box && box->info->key == &kTypeKey<T> && box->kind != BoxKind::Handle) [[likely]]
        return *static_cast<T*>(box->object);
    return *static_cast<T*>(SelfSlowByKey(L, box, &kTypeKey<T>, typeid(T)));
}

}  // namespace detail

class Binder {
public:
    // Makes the registry's classes and enums reachable from the environment's scripts.
    static void Attach(LuaEnv& env, std::shared_ptr<const BindingRegistry> registry);
    // The class whose type table (as scripts reach it under the root global) is at index; null
    // for any other value or when no binder is attached.
    static const ClassInfo* ClassOfTypeTable(lua_State* L, int index);
};

// Copies of bound value classes; in arguments, the object itself.
template <class T>
struct BoundStack {
    static_assert(std::is_class_v<T>, "no Lua conversion for this type");
    static void Push(lua_State* L, const T& value) {
        auto& state = detail::StateOf(L);
        const ClassInfo& info = detail::RequireClass(L, state, typeid(T));
        auto* box = static_cast<ValueBox<T>*>(lua_newuserdatauv(L, sizeof(ValueBox<T>), 0));
        new (&box->value) T(value);
        box->info = &info;
        box->kind = BoxKind::Value;
        box->object = &box->value;
        detail::PushMetatable(L, state, info);
        lua_setmetatable(L, -2);
    }
    static bool Is(lua_State* L, int i) {
        auto& state = detail::StateOf(L);
        BoxHeader* box = detail::BoxAt(L, i);
        return box && detail::IsA(box->info, state.registry->Find(typeid(T)));
    }
    static T& Get(lua_State* L, int i) {
        auto& state = detail::StateOf(L);
        return *static_cast<T*>(detail::ToObject(L, i, state.registry->Find(typeid(T))));
    }
    static const char* Name() { return "bound object"; }
};

// Engine objects by pointer: nil is null; a destroyed object raises.
template <class T>
struct BoundPointerStack {
    static_assert(std::is_base_of_v<engine::EngineObject, T>,
                  "only engine objects cross as pointers; use values or shared_ptr");
    static void Push(lua_State* L, const T* object) {
        detail::PushEngineObject(L, const_cast<T*>(object), typeid(T));
    }
    static bool Is(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return true;
        BoxHeader* box = detail::BoxAt(L, i);
        return box && detail::IsA(box->info, detail::StateOf(L).registry->Find(typeid(T)));
    }
    static T* Get(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return nullptr;
        auto& state = detail::StateOf(L);
        return static_cast<T*>(detail::ToObject(L, i, state.registry->Find(typeid(T))));
    }
    static const char* Name() { return "engine object"; }
};

template <class T>
struct Stack<engine::Handle<T>> {
    static void Push(lua_State* L, const engine::Handle<T>& h) { Stack<T*>::Push(L, h.Get()); }
    static bool Is(lua_State* L, int i) {
        // A destroyed object converts to none, as handles do.
        BoxHeader* box = detail::BoxAt(L, i);
        if (box && box->kind == BoxKind::Handle && !static_cast<HandleBox*>(box)->handle)
            return true;
        return Stack<T*>::Is(L, i);
    }
    static engine::Handle<T> Get(lua_State* L, int i) {
        BoxHeader* box = detail::BoxAt(L, i);
        if (box && box->kind == BoxKind::Handle && !static_cast<HandleBox*>(box)->handle) return {};
        return engine::Handle<T>(Stack<T*>::Get(L, i));
    }
    static const char* Name() { return "engine object"; }
};

// Shares of C++-owned objects of bound classes.
template <class T>
struct SharedStack {
    static void Push(lua_State* L, const std::shared_ptr<T>& p) {
        if (!p) {
            lua_pushnil(L);
            return;
        }
        auto& state = detail::StateOf(L);
        const ClassInfo& info = detail::RequireClass(L, state, typeid(T));
        auto* box = static_cast<SharedBox*>(lua_newuserdatauv(L, sizeof(SharedBox), 0));
        new (&box->owner) std::shared_ptr<void>(p);
        box->info = &info;
        box->kind = BoxKind::Shared;
        box->object = const_cast<std::remove_const_t<T>*>(p.get());
        detail::PushMetatable(L, state, info);
        lua_setmetatable(L, -2);
    }
    static bool Is(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return true;
        BoxHeader* box = detail::BoxAt(L, i);
        return box && box->kind == BoxKind::Shared && BoundStack<T>::Is(L, i);
    }
    static std::shared_ptr<T> Get(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return nullptr;
        auto* box = static_cast<SharedBox*>(detail::BoxAt(L, i));
        return std::shared_ptr<T>(box->owner, &BoundStack<T>::Get(L, i));
    }
    static const char* Name() { return "shared object"; }
};
template <class T>
struct Stack<std::shared_ptr<T>> : SharedStack<T> {};

namespace detail {
struct FunctionBox {
    std::function<int(lua_State*)> call;
};
void PushFunctionBox(lua_State* L, std::function<int(lua_State*)> call);
template <class R, class... A, size_t... I>
int CallStdFunction(lua_State* L, const std::function<R(A...)>& f, std::index_sequence<I...>) {
    std::tuple<decltype(Stack<std::remove_cvref_t<A>>::Get(L, 1))...> args{
        Arg<std::remove_cvref_t<A>>(L, static_cast<int>(I) + 1)...};
    if constexpr (std::is_void_v<R>) {
        std::apply(f, args);
        return 0;
    } else {
        R r = std::apply(f, args);
        Lua::Push(L, r);
        return 1;
    }
}
}  // namespace detail

// Lua functions become std::function (calls throw LuaError, or LuaEnvDisposedError once the
// environment is gone); std::function values become Lua functions.
template <class R, class... A>
struct Stack<std::function<R(A...)>> {
    static void Push(lua_State* L, const std::function<R(A...)>& f) {
        if (!f) {
            lua_pushnil(L);
            return;
        }
        detail::PushFunctionBox(L, [f](lua_State* L) {
            return detail::CallStdFunction(L, f, std::index_sequence_for<A...>{});
        });
    }
    static bool Is(lua_State* L, int i) { return lua_isfunction(L, i) || lua_isnoneornil(L, i); }
    static std::function<R(A...)> Get(lua_State* L, int i) {
        if (!lua_isfunction(L, i)) return {};
        LuaFunction fn(L, i);
        return [fn](A... args) -> R { return fn.template Call<R>(args...); };
    }
    static const char* Name() { return "function"; }
};

}  // namespace Lua

#include "luabridge/class_builder.h"
