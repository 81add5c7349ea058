// TamskObjectPool<T>: a growing list of containers (one created item and a used flag each),
// searched in circular order from the last probe; handed-out items are kept in a flat map, so a
// hand-out allocates nothing once the pool has grown. Main thread only.
#pragma once

#include <engine/log.h>

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tamskg/copies.h"

namespace CasualGame::TamskGShared {

template <class T>
class TamskObjectPoolContainer {
public:
    bool Used() const { return used_; }
    T Item;
    void Consume() { used_ = true; }
    void Release() { used_ = false; }

private:
    bool used_ = false;
};

namespace detail {
// The text form of a pool item for the warning of the stand-alone copy.
template <class T>
std::string PoolItemText(const T& item) {
    if constexpr (requires { item.Get(); })
        if constexpr (requires { item.Get()->Name(); })
            return item.Get() ? item.Get()->Name() : "null";
    return "item";
}
// Items compare by identity: a handle by slot and generation, so that destroyed items stay
// apart.
template <class T>
bool SameItem(const T& a, const T& b) {
    if constexpr (requires { a.RawSlot(); })
        return a.RawSlot() == b.RawSlot() && a.RawGeneration() == b.RawGeneration();
    else if constexpr (requires { a.handle.RawSlot(); })
        return a.handle.RawSlot() == b.handle.RawSlot() &&
               a.handle.RawGeneration() == b.handle.RawGeneration();
    else
        return a == b;
}
}  // namespace detail

template <class Copy, class T>
class TamskObjectPoolT {
public:
    TamskObjectPoolT(std::function<T()> factoryFunc, int32_t initialSize)
        : factoryFunc_(std::move(factoryFunc)) {
        const size_t n = initialSize > 0 ? static_cast<size_t>(initialSize) : 0;
        list_.reserve(n);
        lookup_.reserve(n);
        for (size_t i = 0; i < n; ++i) CreateContainer();
    }

    int32_t Count() const { return static_cast<int32_t>(list_.size()); }
    int32_t CountUsedItems() const { return static_cast<int32_t>(lookup_.size()); }

    // A free item, now used; a new container when every one is used.
    T GetItem() {
        size_t taken = list_.size();
        for (size_t probe = 0; probe < list_.size(); ++probe) {
            lastIndex_ = lastIndex_ + 1 >= static_cast<int32_t>(list_.size()) ? 0 : lastIndex_ + 1;
            if (!list_[static_cast<size_t>(lastIndex_)].Used()) {
                taken = static_cast<size_t>(lastIndex_);
                break;
            }
        }
        if (taken == list_.size()) taken = CreateContainer();
        auto& container = list_[taken];
        container.Consume();
        lookup_.emplace_back(container.Item, taken);
        return container.Item;
    }

    // Frees the container of an item the pool handed out; the stand-alone copy warns about
    // anything else.
    void ReleaseItem(const T& item) {
        for (size_t i = 0; i < lookup_.size(); ++i)
            if (detail::SameItem(lookup_[i].first, item)) {
                list_[lookup_[i].second].Release();
                lookup_[i] = std::move(lookup_.back());
                lookup_.pop_back();
                return;
            }
        if constexpr (!kIsLuaHost<Copy>)
            engine::Log::Warning("This object pool does not contain the item provided: " +
                                 detail::PoolItemText(item));
    }
    // The untyped form: an item that is not a T is not the pool's.
    void ReleaseItem(const std::any& item) {
        if (const T* t = std::any_cast<T>(&item))
            ReleaseItem(*t);
        else if constexpr (!kIsLuaHost<Copy>)
            engine::Log::Warning("This object pool does not contain the item provided: item");
    }
    // Releases every container's item in list order; items are not destroyed.
    void Dispose() {
        for (size_t i = 0; i < list_.size(); ++i) ReleaseItem(T(list_[i].Item));
    }

    const std::vector<TamskObjectPoolContainer<T>>& Containers() const { return list_; }
    int32_t LastIndex() const { return lastIndex_; }

private:
    size_t CreateContainer() {
        TamskObjectPoolContainer<T> container;
        container.Item = factoryFunc_();
        list_.push_back(std::move(container));
        if (lookup_.capacity() < list_.capacity()) lookup_.reserve(list_.capacity());
        return list_.size() - 1;
    }

    std::function<T()> factoryFunc_;
    int32_t lastIndex_ = 0;
    std::vector<TamskObjectPoolContainer<T>> list_;
    // Handed-out items and their containers.
    std::vector<std::pair<T, size_t>> lookup_;
};

}  // namespace CasualGame::TamskGShared
