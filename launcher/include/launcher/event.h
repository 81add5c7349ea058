// A multicast event whose subscriber list is replaced atomically on every change, so adding or
// removing during a dispatch never disturbs the dispatch in progress.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Morv {

template <typename... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    Event() : list_(std::make_shared<const List>()) {}

    // Returns the id that Remove takes.
    int Add(Handler handler) {
        int id = next_id_.fetch_add(1);
        Replace([&](List& list) { list.push_back({id, std::move(handler)}); });
        return id;
    }
    void Remove(int id) {
        Replace([id](List& list) {
            std::erase_if(list, [id](const Entry& entry) { return entry.id == id; });
        });
    }
    void Clear() {
        Replace([](List& list) { list.clear(); });
    }
    bool Empty() const { return list_.load()->empty(); }
    std::size_t Count() const { return list_.load()->size(); }

    // Calls the subscribers present when the call began, in subscription order.
    void Invoke(Args... args) const {
        std::shared_ptr<const List> snapshot = list_.load();
        for (const Entry& entry : *snapshot) entry.handler(args...);
    }

private:
    struct Entry {
        int id;
        Handler handler;
    };
    using List = std::vector<Entry>;

    template <typename F>
    void Replace(F&& change) {
        std::shared_ptr<const List> current = list_.load();
        for (;;) {
            auto next = std::make_shared<List>(*current);
            change(*next);
            std::shared_ptr<const List> replacement = std::move(next);
            if (list_.compare_exchange_weak(current, replacement)) return;
        }
    }

    std::atomic<std::shared_ptr<const List>> list_;
    std::atomic<int> next_id_{1};
};

}  // namespace Morv
