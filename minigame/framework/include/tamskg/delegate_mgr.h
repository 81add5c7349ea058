// DelegateMgr: the framework's event bus. Subscribers (IEventSuber) subscribe callbacks under a
// key text and a target object; anyone fires the key for that target. Untyped events carry no
// value (SubAcion / FireAction); typed events carry one T under a key made from T's name and an
// optional extra key (Sub<T> / Fire<T> / FireAsync<T>), with plain or asynchronous callbacks.
// Main thread only.
//
// A firing calls, in subscription order, the subscribers the key had when the firing began,
// skipping those removed meanwhile; callbacks may subscribe and unsubscribe (themselves too)
// while it runs. Firing allocates nothing (beyond what the callbacks do and the tasks that
// asynchronous callbacks start). An exception from a callback ends the firing and reaches the
// caller. Callbacks compare equal when they call the same function on the same target
// (engine::Callback), which is how UnSubAction finds the one to remove.
#pragma once

#include <engine/callback.h>
#include <engine/log.h>
#include <engine/task.h>
#include <engine/when_all.h>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tamskg/collection_pools.h"
#include "tamskg/delegate_key.h"
#include "tamskg/tamsk_game.h"
#include "tamskg/tamsk_mono.h"

namespace CasualGame::TamskGShared {

namespace detail {
// Text naming a payload type in typed keys: the same for every user of a type, different between
// types.
std::string PayloadTypeName(const std::type_info& type);
template <class T>
const std::string& PayloadTypeNameOf() {
    static const std::string name = PayloadTypeName(typeid(T));
    return name;
}
template <class T>
const void* PayloadTag() {
    static const char tag = 0;
    return &tag;
}
}  // namespace detail

template <class Copy>
class DelegateMgrT : public TamskMonoSingletonT<Copy, DelegateMgrT<Copy>> {
public:
    using IEventSuber = IEventSuberT<Copy>;
    using Action = engine::Callback<void()>;
    template <class T>
    using Handler = engine::Callback<void(T)>;
    template <class T>
    using AsyncHandler = engine::Callback<engine::Task<void>(T)>;

    // One subscriber's untyped callbacks under one key, called in the order they were added.
    struct ActionEntry {
        int32_t suber = 0;
        bool removed = false;
        std::vector<Action>* calls = nullptr;  // replaced, not changed, while a firing runs
    };
    // One subscriber's typed callback under one key.
    struct GenericEntry {
        int32_t suber = 0;
        bool removed = false;
        const void* payload = nullptr;  // detail::PayloadTag<T>()
        virtual ~GenericEntry() = default;
    };
    template <class T>
    struct TypedEntry : GenericEntry {
        Handler<T> plain;
        AsyncHandler<T> async;
    };
    // The subscribers of one key: by id (a pooled dictionary) and in subscription order.
    template <class E>
    struct KeyRecord {
        std::unordered_map<int32_t, E*>* subs = nullptr;
        std::vector<E*> order;
    };
    using ActionMap =
        std::unordered_map<EventKey, KeyRecord<ActionEntry>, EventKeyHash, EventKeyEqual>;
    using GenericMap =
        std::unordered_map<EventKey, KeyRecord<GenericEntry>, EventKeyHash, EventKeyEqual>;
    using KeySet = std::unordered_set<EventKey>;
    using ActionDictPool = DictionaryPoolT<Copy, int32_t, ActionEntry*>;
    using GenericDictPool = DictionaryPoolT<Copy, int32_t, GenericEntry*>;
    using KeySetPool = HashSetPoolT<Copy, EventKey>;

    ~DelegateMgrT() override;

    // ---- untyped events ----
    // A second subscription of the same subscriber under the key adds to its callbacks.
    void SubAcion(IEventSuber& suber, Action action, EventText key, EventTarget targerId = {});
    // Removes the last equal callback of the subscriber under the key.
    void UnSubAction(IEventSuber& suber, const Action& action, EventText key,
                     EventTarget targerId = {});
    void FireAction(EventText key, EventTarget targerId = {});

    // ---- typed events ----
    // A second typed subscription of the same subscriber under the key is ignored.
    template <class T>
    void Sub(IEventSuber& suber, Handler<T> action, EventText extraKey = {},
             EventTarget targerId = {}) {
        auto* entry = new TypedEntry<T>();
        entry->payload = detail::PayloadTag<T>();
        entry->plain = std::move(action);
        SubGeneric(suber, entry, detail::PayloadTypeNameOf<T>(), extraKey, targerId);
    }
    template <class T>
    void Sub(IEventSuber& suber, AsyncHandler<T> action, EventText extraKey = {},
             EventTarget targerId = {}) {
        auto* entry = new TypedEntry<T>();
        entry->payload = detail::PayloadTag<T>();
        entry->async = std::move(action);
        SubGeneric(suber, entry, detail::PayloadTypeNameOf<T>(), extraKey, targerId);
    }
    // A lambda or function: asynchronous when it returns engine::Task<void>.
    template <class T, class F>
    requires(!std::is_same_v<std::decay_t<F>, Handler<T>> &&
             !std::is_same_v<std::decay_t<F>, AsyncHandler<T>> &&
             std::is_invocable_v<F&, T>) void Sub(IEventSuber& suber, F&& action,
                                                  EventText extraKey = {},
                                                  EventTarget targerId = {}) {
        if constexpr (std::is_same_v<std::invoke_result_t<F&, T>, engine::Task<void>>)
            Sub<T>(suber, AsyncHandler<T>(std::forward<F>(action)), extraKey, targerId);
        else
            Sub<T>(suber, Handler<T>(std::forward<F>(action)), extraKey, targerId);
    }
    // Removes the subscriber's typed subscription under the key, whatever callback it holds.
    template <class T>
    void UnSub(IEventSuber& suber, EventText extraKey = {}, EventTarget targerId = {}) {
        UnSubGeneric(suber, detail::PayloadTypeNameOf<T>(), extraKey, targerId);
    }
    template <class T, class F>
    requires(!std::is_convertible_v<const F&, EventText>) void UnSub(
        IEventSuber& suber, const F& /*action, not compared*/, EventText extraKey = {},
        EventTarget targerId = {}) {
        UnSubGeneric(suber, detail::PayloadTypeNameOf<T>(), extraKey, targerId);
    }
    // Plain callbacks run with obj; asynchronous ones are started and not awaited.
    template <class T>
    void Fire(const T& obj, EventText extraKey = {}, EventTarget targerId = {}) {
        FireGeneric<T>(obj, extraKey, targerId, nullptr);
    }
    // As Fire, and a task that finishes once every started callback task has finished (it fails
    // with the first failure). An invalid task when the key has no subscribers or the bus is not
    // ready.
    template <class T>
    engine::Task<void> FireAsync(const T& obj, EventText extraKey = {}, EventTarget targerId = {}) {
        std::vector<engine::TaskHandle> tasks;
        if (!FireGeneric<T>(obj, extraKey, targerId, &tasks)) return {};
        return engine::WhenAll(std::move(tasks));
    }

    // Removes every subscription of the subscriber.
    void UnSubAll(IEventSuber& suber);

    // For tests and status: keys with untyped / typed subscribers, subscribers with keys.
    size_t ActionKeyCount() const { return eveDictAction.size(); }
    size_t GenericKeyCount() const { return eveDictActionGeneric.size(); }
    size_t SubscriberCount() const { return keysDict.size(); }

protected:
    // Drops every subscription, then the manager hook.
    void OnDestroy() override;

private:
    // One callback of a firing's snapshot and the subscriber entry it belongs to.
    struct FireSlot {
        const bool* removed;
        const void* call;
    };
    // Counts nested firings; entries and lists removed meanwhile are freed when the outermost
    // one ends (also when a callback throws).
    class FiringScope {
    public:
        explicit FiringScope(DelegateMgrT& bus);
        ~FiringScope();
        std::vector<FireSlot>& Snapshot() { return *snapshot_; }

    private:
        DelegateMgrT& bus_;
        std::vector<FireSlot>* snapshot_;
    };

    bool Ready() const;
    EventTarget DefaultTarget(EventTarget target) const;
    void MarkSubscribed(IEventSuber& suber, const EventKey& key);
    void ForgetKey(int32_t suber, const EventKey& key);
    void SubGeneric(IEventSuber& suber, GenericEntry* entry, const std::string& type,
                    EventText extraKey, EventTarget targerId);
    void UnSubGeneric(IEventSuber& suber, const std::string& type, EventText extraKey,
                      EventTarget targerId);
    // Takes the subscriber's entry out of a key's record; the record's map goes back to its pool
    // when it empties (erase_empty).
    template <class Map, class E>
    bool RemoveEntry(Map& map, typename Map::iterator it, int32_t suber, bool erase_empty);
    void Retire(ActionEntry* entry);
    void Retire(GenericEntry* entry);
    void Retire(std::vector<Action>* list);
    void DropAll();

    template <class T>
    bool FireGeneric(const T& obj, EventText extraKey, EventTarget targerId,
                     std::vector<engine::TaskHandle>* tasks) {
        EventText extra = extraKey.Trimmed();
        if (!Ready()) {
            engine::Log::Error("尚未初始化完成");
            return false;
        }
        EventKeyView view{detail::PayloadTypeNameOf<T>(),
                          extra.IsNullOrEmpty() ? std::string_view() : extra.View(), false,
                          DefaultTarget(targerId)};
        auto* record = FindGeneric(view);
        if (!record) return false;
        FiringScope scope(*this);
        std::vector<FireSlot>& snapshot = scope.Snapshot();
        const void* tag = detail::PayloadTag<T>();
        for (GenericEntry* e : record->order)
            if (e->payload == tag) snapshot.push_back({&e->removed, e});
        for (const FireSlot& slot : snapshot) {
            if (*slot.removed) continue;
            auto* typed =
                static_cast<const TypedEntry<T>*>(static_cast<const GenericEntry*>(slot.call));
            if (typed->plain) {
                typed->plain(obj);
            } else if (typed->async) {
                engine::TaskHandle started = engine::StartTask(typed->async(obj));
                if (tasks) tasks->push_back(std::move(started));
            }
        }
        return true;
    }

    // The record of the key fired last (a firing usually repeats its key); forgotten whenever a
    // key leaves its map.
    KeyRecord<GenericEntry>* FindGeneric(const EventKeyView& view) {
        if (lastGeneric_ && EventKeyEqual::Matches(lastGeneric_->first, view))
            return &lastGeneric_->second;
        auto it = eveDictActionGeneric.find(view);
        if (it == eveDictActionGeneric.end()) return nullptr;
        lastGeneric_ = &*it;
        return &it->second;
    }
    KeyRecord<ActionEntry>* FindAction(const EventKeyView& view);
    void ForgetLastKeys() {
        lastAction_ = nullptr;
        lastGeneric_ = nullptr;
    }

    ActionMap eveDictAction;
    std::unordered_map<int32_t, KeySet*> keysDict;
    GenericMap eveDictActionGeneric;
    typename ActionMap::value_type* lastAction_ = nullptr;
    typename GenericMap::value_type* lastGeneric_ = nullptr;

    int firingDepth_ = 0;
    std::vector<std::unique_ptr<std::vector<FireSlot>>> snapshots_;  // one per depth, reused
    std::vector<ActionEntry*> retiredActions_;
    std::vector<GenericEntry*> retiredGeneric_;
    std::vector<std::vector<Action>*> retiredLists_;
};

extern template class DelegateMgrT<LuaHostCopy>;
extern template class DelegateMgrT<StandAloneCopy>;

}  // namespace CasualGame::TamskGShared
