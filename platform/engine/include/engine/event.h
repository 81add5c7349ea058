// Event<Args...>: an ordered list of listeners with add, remove, remove-all and invoke, and
// EventBase, the type through which lists of different argument types are held side by side.
//
// Invoke calls the listeners present when it began, in the order they were added; a listener
// added during an invoke runs from the next invoke on, one removed during an invoke is not called
// any more. A listener added twice runs twice; Remove takes away its last addition. An exception
// from a listener is logged and the remaining listeners still run. Main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/callback.h"

namespace engine {

namespace detail {
void LogListenerFailure();
}  // namespace detail

class EventBase {
public:
    virtual ~EventBase() = default;
    virtual void RemoveAllListeners() = 0;
    virtual size_t ListenerCount() const = 0;
};

template <class... Args>
class Event : public EventBase {
public:
    using Listener = Callback<void(Args...)>;

    void AddListener(Listener listener) {
        if (!listener) return;
        entries_.push_back(std::make_shared<Entry>(Entry{std::move(listener)}));
    }
    // Removes the latest addition equal to listener; nothing when there is none.
    void RemoveListener(const Listener& listener) {
        for (size_t i = entries_.size(); i-- > 0;) {
            if (entries_[i]->listener == listener) {
                entries_[i]->removed = true;
                entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
        }
    }
    void RemoveAllListeners() override {
        for (auto& e : entries_) e->removed = true;
        entries_.clear();
    }
    size_t ListenerCount() const override { return entries_.size(); }
    bool Contains(const Listener& listener) const {
        for (const auto& e : entries_)
            if (e->listener == listener) return true;
        return false;
    }

    void Invoke(Args... args) {
        if (entries_.empty()) return;
        std::vector<std::shared_ptr<Entry>> snapshot = entries_;
        for (const auto& e : snapshot) {
            if (e->removed) continue;
            try {
                e->listener(args...);
            } catch (...) {
                detail::LogListenerFailure();
            }
        }
    }

private:
    struct Entry {
        Listener listener;
        bool removed = false;
    };
    std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace engine
