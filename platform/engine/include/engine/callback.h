// Callback<R(Args...)>: a callable that compares equal to another when both call the same function
// on the same target (a member function bound to an object, a plain function, or a callable given
// an explicit identity). Copies of a callback compare equal to it; two separately made lambdas
// without an identity never do. Listener lists (events, messengers, buses) remove by this equality.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <utility>

namespace engine {

// Identity of a callback: the target it runs on and a key naming the function.
struct CallbackIdentity {
    const void* target = nullptr;
    uintptr_t function[2] = {0, 0};  // a function or member pointer's bytes, or a caller's key
    const void* kind = nullptr;      // distinguishes member pointers of different classes
    friend bool operator==(const CallbackIdentity& a, const CallbackIdentity& b) {
        return a.target == b.target && a.function[0] == b.function[0] &&
               a.function[1] == b.function[1] && a.kind == b.kind;
    }
};

namespace detail {
// Key of a lambda or other callable without identity: unique per construction.
uintptr_t NextAnonymousCallbackKey();
template <class P>
CallbackIdentity IdentityOf(const void* target, P pointer) {
    static_assert(sizeof(P) <= sizeof(CallbackIdentity::function));
    CallbackIdentity id;
    id.target = target;
    std::memcpy(id.function, &pointer, sizeof(P));
    static const char kind_tag = 0;  // one per pointer type P
    id.kind = &kind_tag;
    return id;
}
}  // namespace detail

template <class Signature>
class Callback;

template <class R, class... Args>
class Callback<R(Args...)> {
public:
    Callback() = default;
    Callback(std::nullptr_t) {}
    // A plain function: equal to other callbacks of the same function.
    Callback(R (*function)(Args...)) : fn_(function), id_(detail::IdentityOf(nullptr, function)) {}
    // Any other callable (a lambda): equal only to its own copies.
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Callback> &&
                                                std::is_invocable_r_v<R, F&, Args...>>>
    Callback(F&& f) : fn_(std::forward<F>(f)) {
        if constexpr (std::is_same_v<std::decay_t<F>, R (*)(Args...)>)
            id_ = detail::IdentityOf(nullptr, static_cast<R (*)(Args...)>(f));
        else
            id_.function[0] = detail::NextAnonymousCallbackKey();
    }

    // A member function on an object; equal when it is the same member on the same object.
    template <class T>
    static Callback Bind(T* target, R (T::*method)(Args...)) {
        Callback c;
        c.fn_ = [target, method](Args... args) -> R {
            return (target->*method)(std::forward<Args>(args)...);
        };
        c.id_ = detail::IdentityOf(target, method);
        return c;
    }
    template <class T>
    static Callback Bind(const T* target, R (T::*method)(Args...) const) {
        Callback c;
        c.fn_ = [target, method](Args... args) -> R {
            return (target->*method)(std::forward<Args>(args)...);
        };
        c.id_ = detail::IdentityOf(target, method);
        return c;
    }
    // A callable with an identity chosen by the caller (a script function's reference, say):
    // equal to callbacks of the same target and key.
    static Callback WithIdentity(const void* target, uintptr_t key, std::function<R(Args...)> f) {
        Callback c;
        c.fn_ = std::move(f);
        c.id_.target = target;
        c.id_.function[0] = key;
        static const char kind_tag = 0;
        c.id_.kind = &kind_tag;
        return c;
    }

    R operator()(Args... args) const { return fn_(std::forward<Args>(args)...); }
    explicit operator bool() const { return static_cast<bool>(fn_); }
    // The object the callback runs on (nullptr for plain functions and lambdas).
    const void* Target() const { return id_.target; }
    const CallbackIdentity& Identity() const { return id_; }

    friend bool operator==(const Callback& a, const Callback& b) {
        if (!a.fn_ || !b.fn_) return !a.fn_ && !b.fn_;
        return a.id_ == b.id_;
    }
    friend bool operator==(const Callback& a, std::nullptr_t) { return !a.fn_; }

private:
    std::function<R(Args...)> fn_;
    CallbackIdentity id_;
};

}  // namespace engine
