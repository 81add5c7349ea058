// ObjectPool<T>: one process-wide SimpleObjectPool per type. ObjectPool<> (written with empty
// brackets, since C++ cannot give a class and a class template one name) holds the operations the
// kit calls: IPoolable items with their hooks, linked lists and text builders. The pool used is
// always the one of the type named at the call. Main thread only.
#pragma once

#include <concepts>
#include <list>
#include <string>

#include "kit/base_object_pool.h"
#include "kit/kit_state.h"
#include "kit/poolable.h"

namespace Drell::MiniGameBase {

namespace detail {
// Warns about an IPoolable given back while it already sits in its pool.
void WarnDoubleRelease(const std::type_info& type);
}  // namespace detail

template <class T = void>
class ObjectPool {
public:
    static SimpleObjectPool<T>& Pool() {
        static SimpleObjectPool<T>& pool = Make();
        return pool;
    }
    static int Count() { return Pool().Count(); }
    static void Count(int value) { Pool().Count(value); }
    static int Capacity() { return Pool().Capacity(); }
    static void Capacity(int value) { Pool().Capacity(value); }
    static void SetMinCount(int count) { Pool().SetMinCount(count); }
    static T* Acquire() { return Pool().Acquire(); }
    static void Release(T* item) { Pool().Release(item); }
    static std::string GetDetails() { return Pool().GetDetails(); }

private:
    static SimpleObjectPool<T>& Make() {
        static SimpleObjectPool<T> pool;
        detail::RegisterKitReset([] { pool.Clear(); });
        return pool;
    }
};

template <>
class ObjectPool<void> {
public:
    static constexpr const char* NotClearError =
        " They must be cleared before being released to the pool and not modified after that.";

    // Takes an item from ObjectPool<T> and runs its Init.
    template <class T>
    requires std::derived_from<T, IPoolable> && std::default_initializable<T>
    static T* Acquire() {
        T* item = ObjectPool<T>::Acquire();
        item->Init();
        return item;
    }
    // Runs the item's Reset and gives it to ObjectPool<T>. An item already in the pool is left
    // alone with a warning (it would otherwise be handed out twice); none is ignored.
    template <class T>
    requires std::derived_from<T, IPoolable>
    static void Release(T* item) {
        if (!item) return;
        if (item->IsInPool()) {
            detail::WarnDoubleRelease(typeid(T));
            return;
        }
        item->Reset();
        ObjectPool<T>::Release(item);
    }
    // The same, then clears the caller's pointer.
    template <class T>
    requires std::derived_from<T, IPoolable>
    static void Release(T** item) {
        Release(*item);
        *item = nullptr;
    }

    template <class T>
    static std::list<T>* AcquireLinkedList() {
        return ObjectPool<std::list<T>>::Acquire();
    }
    // Empties the list and gives it back.
    template <class T>
    static void Release(std::list<T>* set) {
        if (!set) return;
        set->clear();
        ObjectPool<std::list<T>>::Release(set);
    }

    static std::string* AcquireStringBuilder() { return ObjectPool<std::string>::Acquire(); }
    // Empties the builder and gives it back.
    static void Release(std::string* builder) {
        if (!builder) return;
        builder->clear();
        ObjectPool<std::string>::Release(builder);
    }
    // The builder's text; the builder goes back to the pool empty.
    static std::string ReleaseToString(std::string* builder) {
        if (!builder) return {};
        std::string text = *builder;
        Release(builder);
        return text;
    }
};

}  // namespace Drell::MiniGameBase
