// ClassBuilder<T>: one line per member of a bound class.
//
//   registry->Class<Counter>("Demo.Counter")
//       .Constructor<int>()
//       .Method<&Counter::Add>("Add")
//       .Method("Twice", [](Counter& c, int n) { return c.Add(n) + c.Add(n); })
//       .StaticMethod("Make", &Counter::Make)
//       .Property("Value", &Counter::Value, &Counter::SetValue)
//       .Field("step", &Counter::step);
//
// A member function named as a template argument becomes a plain C function calling it directly
// (the cheapest call); the runtime form takes any callable (lambdas, std::function, free
// functions taking the object first) and reads it from an upvalue.
// Base<B>() makes B's members reachable (B is described first). Component classes also get the
// fields their engine type registered, as properties.
#pragma once

#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/component.h"
#include "engine/type_registry.h"
#include "luabridge/class_info.h"

namespace Lua {

namespace detail {

// Turns C++ members into C functions that Lua can call. BindingRegistry::Class creates the
// ClassInfo and returns a ClassBuilder, whose calls append a thunk and, for a callable known at
// run time, a Holder with it. When a script calls, such a thunk takes the Holder from upvalue 1
// and any receiver from argument 1, then inside Guarded converts the other arguments, calls the
// member and pushes its result. ClassInfo owns the holders, so it must outlive the Lua functions
// that use them.
template <class F>
struct FnTraits : FnTraits<decltype(&F::operator())> {};
template <class R, class... A>
struct FnTraits<R (*)(A...)> {
    using Result = R;
    using Args = std::tuple<A...>;
};
template <class R, class... A>
struct FnTraits<R (*)(A...) noexcept> : FnTraits<R (*)(A...)> {};
// The class is dropped, so Args lists only what Lua passes after the receiver: int
// (Counter::*)(int) gives Result int and a one-element Args. const and noexcept belong to the type
// and need their own cases.
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...)> : FnTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...) const> : FnTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...) noexcept> : FnTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...) const noexcept> : FnTraits<R (*)(A...)> {};

// Has no definition for an empty tuple, so a callable that takes no object fails to compile.
template <class Tuple>
struct DropFirst;
template <class First, class... Rest>
struct DropFirst<std::tuple<First, Rest...>> {
    using type = std::tuple<Rest...>;
};

template <class A>
using ArgStack = Stack<std::remove_cvref_t<A>>;

// Reads the arguments from base on (in order), calls f, pushes its result.
template <class R, class... A, class F, size_t... I>
int InvokeWith(lua_State* L, int base, F&& f, std::tuple<A...>*, std::index_sequence<I...>) {
    // The braces fix left-to-right conversion, so the first bad argument is the one reported. With
    // base 2, two parameters read slots 2 and 3. The tuple keeps converted values alive during the
    // call, and apply passes them as lvalues.
    std::tuple<decltype(ArgStack<A>::Get(L, 1))...> args{
        Arg<std::remove_cvref_t<A>>(L, base + static_cast<int>(I))...};
    if constexpr (std::is_void_v<R>) {
        std::apply(f, args);
        return 0;
    } else {
        // decltype(auto) keeps a returned reference a reference, so the object is not copied
        // before Push.
        decltype(auto) r = std::apply(f, args);
        Lua::Push(L, r);
        return 1;
    }
}

template <class Sig, class F>
int Invoke(lua_State* L, int base, F&& f) {
    using Args = typename FnTraits<Sig>::Args;
    // The null pointer only carries the parameter types for deduction and is never read.
    return InvokeWith<typename FnTraits<Sig>::Result>(
        L, base, std::forward<F>(f), static_cast<Args*>(nullptr),
        std::make_index_sequence<std::tuple_size_v<Args>>{});
}

template <class F>
struct Holder {
    const ClassInfo* owner;
    F fn;
};

// The upvalue is an untyped pointer, so F must be the type given to Hold; the builder names both
// in the same call.
template <class F>
Holder<F>& HolderOf(lua_State* L) {
    return *static_cast<Holder<F>*>(lua_touserdata(L, lua_upvalueindex(1)));
}

template <class T>
T& Self(lua_State* L, const ClassInfo* owner);

template <class T, class F>
int MethodCall(lua_State* L) {
    auto& h = HolderOf<F>(L);
    // Settled before the arguments are converted, as a wrong or destroyed receiver raises its
    // error here.
    T& self = Self<T>(L, h.owner);
    return Guarded(L, [&] {
        if constexpr (std::is_member_function_pointer_v<F>) {
            return Invoke<F>(L, 2, [&](auto&&... a) -> decltype(auto) {
                return (self.*(h.fn))(std::forward<decltype(a)>(a)...);
            });
        } else {  // a callable taking the object first
            using Args = typename FnTraits<F>::Args;
            using Rest = typename DropFirst<Args>::type;
            // For a callable taking (Counter&, int), Args has two entries and Rest one, so a
            // single index reads slot 2; self fills the first parameter.
            return InvokeWith<typename FnTraits<F>::Result>(
                L, 2,
                [&](auto&&... a) -> decltype(auto) {
                    return h.fn(self, std::forward<decltype(a)>(a)...);
                },
                static_cast<Rest*>(nullptr),
                std::make_index_sequence<std::tuple_size_v<Args> - 1>{});
        }
    });
}

// M is part of the type, so no Holder is needed, and the receiver's class is checked by type key
// instead of by owner.
template <class T, auto M>
int MethodThunk(lua_State* L) {
    T& self = SelfOf<T>(L);
    return Guarded(L, [&] {
        return Invoke<decltype(M)>(L, 2, [&](auto&&... a) -> decltype(auto) {
            return (self.*M)(std::forward<decltype(a)>(a)...);
        });
    });
}

template <class F>
int StaticCall(lua_State* L) {
    auto& h = HolderOf<F>(L);
    // There is no receiver, so the arguments start at slot 1.
    return Guarded(L, [&] { return Invoke<F>(L, 1, h.fn); });
}

template <class T, class G>
int PropertyGet(lua_State* L) {
    auto& h = HolderOf<G>(L);
    T& self = Self<T>(L, h.owner);
    return Guarded(L, [&] {
        if constexpr (std::is_member_object_pointer_v<G>) {
            Lua::Push(L, self.*(h.fn));
        } else if constexpr (std::is_member_function_pointer_v<G>) {
            Lua::Push(L, (self.*(h.fn))());
        } else {
            Lua::Push(L, h.fn(self));
        }
        return 1;
    });
}

template <class T, class G>
int FieldSet(lua_State* L) {
    auto& h = HolderOf<G>(L);
    T& self = Self<T>(L, h.owner);
    using M = std::remove_cvref_t<decltype(self.*(h.fn))>;
    return Guarded(L, [&] {
        self.*(h.fn) = Arg<M>(L, 2);
        return 0;
    });
}

template <class T, class S>
int SetterCall(lua_State* L) {
    auto& h = HolderOf<S>(L);
    T& self = Self<T>(L, h.owner);
    return Guarded(L, [&] {
        if constexpr (std::is_member_function_pointer_v<S>) {
            // A member setter must return void, because this lambda returns nothing that Invoke
            // could push.
            return Invoke<S>(L, 2, [&](auto&& v) { (self.*(h.fn))(std::forward<decltype(v)>(v)); });
        } else {
            using Args = typename FnTraits<S>::Args;
            using V = std::remove_cvref_t<std::tuple_element_t<1, Args>>;
            h.fn(self, Arg<V>(L, 2));
            return 0;
        }
    });
}

template <class T, class... A>
int Construct(lua_State* L) {
    // Type table call: argument 1 is the type table itself.
    return Guarded(L, [&] {
        // The void signature makes Invoke push nothing of its own; the lambda pushes the new
        // object, hence the fixed 1 below.
        Invoke<void (*)(A...)>(
            L, 2, [&](auto&&... a) { Lua::Push(L, T(std::forward<decltype(a)>(a)...)); });
        return 1;
    });
}

template <class T>
void DestroyValue(void* p) {
    // Ends the object's life without freeing memory, which Lua owns as part of the userdata.
    static_cast<T*>(p)->~T();
}

template <class T, class B>
void* ToBase(void* p) {
    // Passing through T lets the compiler adjust the address when B is not at the start of T.
    return static_cast<B*>(static_cast<T*>(p));
}

template <class T>
void* FromEngine(engine::EngineObject* o) {
    return static_cast<T*>(o);
}

}  // namespace detail

template <class T>
class ClassBuilder {
public:
    ClassBuilder(BindingRegistry& registry, ClassInfo& info) : registry_(&registry), info_(&info) {}

    template <class B>
    ClassBuilder& Base() {
        static_assert(std::is_base_of_v<B, T>);
        const ClassInfo* base = registry_->Find(typeid(B));
        if (!base) throw std::logic_error("base class is not bound: describe it first");
        // There is room for one base; a further Base call replaces it.
        info_->base = base;
        info_->to_base = &detail::ToBase<T, B>;
        return *this;
    }
    template <class F>
    ClassBuilder& Method(std::string name, F fn) {
        Check(name);
        info_->methods.push_back({std::move(name), &detail::MethodCall<T, F>, Hold(fn)});
        return *this;
    }
    template <auto M>
    ClassBuilder& Method(std::string name) {
        static_assert(std::is_member_function_pointer_v<decltype(M)>,
                      "Method<M>: a member function of the class or a base; callables go in the "
                      "runtime form Method(name, fn)");
        Check(name);
        info_->methods.push_back({std::move(name), &detail::MethodThunk<T, M>, nullptr});
        return *this;
    }
    template <class F>
    ClassBuilder& StaticMethod(std::string name, F fn) {
        Check(name);
        info_->statics.push_back({std::move(name), &detail::StaticCall<F>, Hold(fn)});
        return *this;
    }
    // A value read from the type table itself (Native.Engine.Screen.width); read-only.
    template <class F>
    ClassBuilder& StaticProperty(std::string name, F fn) {
        Check(name);
        info_->static_properties.push_back({std::move(name), &detail::StaticCall<F>, Hold(fn)});
        return *this;
    }
    template <class G>
    ClassBuilder& Property(std::string name, G get) {
        Check(name);
        info_->properties.push_back(
            {std::move(name), &detail::PropertyGet<T, G>, nullptr, Hold(get)});
        return *this;
    }
    template <class G, class S>
    ClassBuilder& Property(std::string name, G get, S set) {
        Check(name);
        void* g = Hold(get);
        ClassProperty p{std::move(name), &detail::PropertyGet<T, G>, &detail::SetterCall<T, S>, g};
        // The setter has its own holder; properties carry one upvalue each way.
        p.set_data = Hold(set);
        info_->properties.push_back(std::move(p));
        return *this;
    }
    template <class M>
    ClassBuilder& Field(std::string name, M T::*member) {
        Check(name);
        // One holder serves both directions, since the getter and setter thunks use the same
        // member pointer type; Property makes two because its getter and setter types can differ.
        void* h = Hold(member);
        ClassProperty p{std::move(name), &detail::PropertyGet<T, M T::*>,
                        &detail::FieldSet<T, M T::*>, h};
        p.set_data = h;
        info_->properties.push_back(std::move(p));
        return *this;
    }
    template <class... A>
    ClassBuilder& Constructor() {
        // Assigned, not appended: a second Constructor call replaces the first, so a class has one
        // argument list.
        info_->constructor = {"__call", &detail::Construct<T, A...>, nullptr};
        return *this;
    }

private:
    // Callers run this before they store anything, so a refused member throws and leaves no entry.
    void Check(const std::string& member) const {
        if (registry_->IsRefused(info_->name, member))
            throw RefusedMemberError("refused member " + info_->name + "." + member);
    }
    template <class F>
    void* Hold(F fn) {
        // The holder has its own allocation, so the returned pointer stays valid while the holders
        // list grows. It also keeps info_, so the ClassInfo must not move.
        auto h = std::make_shared<detail::Holder<F>>(detail::Holder<F>{info_, fn});
        info_->holders.push_back(h);
        return h.get();
    }
    BindingRegistry* registry_;
    ClassInfo* info_;
};

template <class T>
ClassBuilder<T> BindingRegistry::Class(std::string fullName) {
    ClassInfo& info = AddClass(std::move(fullName), typeid(T));
    info.key = &kTypeKey<T>;
    // Scripts hold engine objects through handles, so only other classes get a destructor to run.
    if constexpr (std::is_base_of_v<engine::EngineObject, T>) {
        info.from_engine = &detail::FromEngine<T>;
    } else {
        info.destroy_value = &detail::DestroyValue<T>;
    }
    if constexpr (std::is_base_of_v<engine::Component, T>) {
        // Evaluated when called, so the engine type can be registered after the class is
        // described.
        info.engine_type = [] { return &engine::TypeRegistry::Of<T>(); };
    }
    return ClassBuilder<T>(*this, info);
}

}  // namespace Lua
