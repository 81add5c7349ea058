// The framework's event bus, for both copies.
#include "tamskg/delegate_mgr.h"

#include <engine/type_registry.h>
#include <text/ascii.h>

#include <algorithm>

namespace CasualGame::TamskGShared {

// The methods below that take a key trim it before building a view, so " Go " and "Go" meet at the
// same record.
EventText EventText::TrimmedSlow() const {
    return EventText(text::Trim(text_));
}

namespace {
// These are the 64-bit FNV parameters, used in the FNV-1a order: xor the byte, then multiply.
// Overflow simply wraps, as the arithmetic is unsigned.
constexpr size_t kFnvOffset = 14695981039346656037ull;
constexpr size_t kFnvPrime = 1099511628211ull;
// Hashing continues from h, so text fed in pieces hashes like the joined text. Reading bytes as
// unsigned char keeps non-ASCII text independent of the sign of char.
size_t Mix(size_t h, std::string_view bytes) {
    for (unsigned char c : bytes) h = (h ^ c) * kFnvPrime;
    return h;
}
// Mixing in the null flag separates a null key from an empty one. The target's slot and generation
// separate equal texts sent to different targets.
size_t Finish(size_t h, bool null, EventTarget target) {
    h = (h ^ (null ? 1u : 0u)) * kFnvPrime;
    h = (h ^ target.Slot()) * kFnvPrime;
    h = (h ^ target.Generation()) * kFnvPrime;
    return h;
}
}  // namespace

// This must agree with the text EventKey builds, or lookups by view would miss stored keys. Head
// "Foo" with extra "bar" hashes as "Foo_bar"; without an extra no underscore is added.
size_t HashOf(const EventKeyView& view) {
    size_t h = Mix(kFnvOffset, view.head);
    if (!view.extra.empty()) h = Mix(Mix(h, "_"), view.extra);
    return Finish(h, view.null, view.target);
}

// The hash is computed once and stored with the key. The null flag is kept separately because null
// and empty keys both end up with empty text.
EventKey::EventKey(const EventKeyView& view)
    : null(view.null), target(view.target), hash(HashOf(view)) {
    text.assign(view.head);
    if (!view.extra.empty()) {
        text.push_back('_');
        text.append(view.extra);
    }
}

namespace detail {
std::string PayloadTypeName(const std::type_info& type) {
    return engine::detail::DemangledName(type);
}
}  // namespace detail

// Each nesting level of firing has its own snapshot: an outer firing uses index 0, and one started
// from its callbacks uses index 1. The vectors are held by pointer, so growing snapshots_ does not
// move one that an outer loop is still reading. They are kept for reuse.
template <class Copy>
DelegateMgrT<Copy>::FiringScope::FiringScope(DelegateMgrT& bus) : bus_(bus) {
    if (static_cast<int>(bus.snapshots_.size()) <= bus.firingDepth_)
        bus.snapshots_.push_back(std::make_unique<std::vector<FireSlot>>());
    snapshot_ = bus.snapshots_[bus.firingDepth_].get();
    snapshot_->clear();
    ++bus.firingDepth_;
}

// Only the outermost scope frees what was retired, since outer snapshots may still point into it.
// As a destructor it also restores the depth when a callback throws.
template <class Copy>
DelegateMgrT<Copy>::FiringScope::~FiringScope() {
    snapshot_->clear();
    if (--bus_.firingDepth_ > 0) return;
    for (ActionEntry* e : bus_.retiredActions_) delete e;
    for (GenericEntry* e : bus_.retiredGeneric_) delete e;
    for (auto* list : bus_.retiredLists_) delete list;
    bus_.retiredActions_.clear();
    bus_.retiredGeneric_.clear();
    bus_.retiredLists_.clear();
}

// DropAll leaves the subscribers' key sets alone, so they are returned to their pool here.
template <class Copy>
DelegateMgrT<Copy>::~DelegateMgrT() {
    DropAll();
    for (auto& [id, set] : keysDict) KeySetPool::Free(set);
    keysDict.clear();
}

template <class Copy>
bool DelegateMgrT<Copy>::Ready() const {
    return !this->needAysncInit() || this->isAsyncInited();
}

// Subscribing, unsubscribing and firing all resolve a missing target here, so calls that omit it
// agree on one key. The game instance is looked up at the time of the call, and the stored key
// carries that result.
template <class Copy>
EventTarget DelegateMgrT<Copy>::DefaultTarget(EventTarget target) const {
    if (!target.IsNone()) return target;
    if (engine::Application::IsPlaying()) return EventTarget(TamskGameT<Copy>::InstanceHandle());
    return EventTarget(TamskGameT<Copy>::Instance());
}

// Snapshots point at the removed flag and at the callbacks, so during a firing both the entry and
// its list must stay allocated. The list is queued separately and calls is nulled, giving each one
// a single owner. Callers unlink the entry from the maps themselves.
template <class Copy>
void DelegateMgrT<Copy>::Retire(ActionEntry* entry) {
    entry->removed = true;
    if (firingDepth_ > 0) {
        retiredActions_.push_back(entry);
        if (entry->calls) retiredLists_.push_back(entry->calls);
        entry->calls = nullptr;
    } else {
        delete entry->calls;
        delete entry;
    }
}

template <class Copy>
void DelegateMgrT<Copy>::Retire(GenericEntry* entry) {
    entry->removed = true;
    if (firingDepth_ > 0)
        retiredGeneric_.push_back(entry);
    else
        delete entry;
}

// Used when a list is replaced but its entry lives on, so no removed flag is set. A running firing
// finishes with the old list: a callback added meanwhile waits for the next firing, and one taken
// out while others remain is still called this time.
template <class Copy>
void DelegateMgrT<Copy>::Retire(std::vector<Action>* list) {
    if (firingDepth_ > 0)
        retiredLists_.push_back(list);
    else
        delete list;
}

// A new id yields a null pointer, which is filled from the pool. The set holds the keys of both
// plain and generic subscriptions and is what UnSubAll walks.
template <class Copy>
void DelegateMgrT<Copy>::MarkSubscribed(IEventSuber& suber, const EventKey& key) {
    KeySet*& set = keysDict[suber.GetSuberId()];
    if (!set) set = KeySetPool::New();
    set->insert(key);
}

// A set that becomes empty is freed together with its dictionary entry, so a listed subscriber has
// at least one key.
template <class Copy>
void DelegateMgrT<Copy>::ForgetKey(int32_t suber, const EventKey& key) {
    auto it = keysDict.find(suber);
    if (it == keysDict.end()) return;
    it->second->erase(key);
    if (it->second->empty()) {
        KeySetPool::Free(it->second);
        keysDict.erase(it);
    }
}

// An entry is held twice, in subs for lookup by subscriber and in order for firing, and both must
// change together. When the last subscriber leaves and erase_empty is set, the record itself goes,
// so the caller must not use the iterator afterwards.
template <class Copy>
template <class Map, class E>
bool DelegateMgrT<Copy>::RemoveEntry(Map& map, typename Map::iterator it, int32_t suber,
                                     bool erase_empty) {
    auto& record = it->second;
    auto found = record.subs->find(suber);
    if (found == record.subs->end()) return false;
    E* entry = found->second;
    record.subs->erase(found);
    record.order.erase(std::find(record.order.begin(), record.order.end(), entry));
    Retire(entry);
    if (erase_empty && record.subs->empty()) {
        if constexpr (std::is_same_v<E, ActionEntry>)
            ActionDictPool::Free(record.subs);
        else
            GenericDictPool::Free(record.subs);
        // The remembered record may be the one about to be erased, so it is forgotten first.
        ForgetLastKeys();
        map.erase(it);
    }
    return true;
}

// Subscribing the same callback twice makes it run twice. An empty action is ignored before the
// subscriber is touched.
template <class Copy>
void DelegateMgrT<Copy>::SubAcion(IEventSuber& suber, Action action, EventText key,
                                  EventTarget targerId) {
    if (!action) return;
    EventText k = key.Trimmed();
    EventTarget target = DefaultTarget(targerId);
    suber.isEventSuber(true);
    // The view borrows the text of k. An owning EventKey is built only when the key is new, so
    // further subscriptions to it copy no text.
    EventKeyView view{k.View(), {}, k.IsNull(), target};
    const int32_t id = suber.GetSuberId();
    auto it = eveDictAction.find(view);
    if (it == eveDictAction.end()) {
        KeyRecord<ActionEntry> record;
        record.subs = ActionDictPool::New();
        it = eveDictAction.emplace(EventKey(view), std::move(record)).first;
    }
    auto& record = it->second;
    auto found = record.subs->find(id);
    if (found != record.subs->end()) {
        ActionEntry* entry = found->second;
        // The list is copied instead of extended, because a running firing may hold pointers to
        // its elements and push_back could move them.
        auto* calls = new std::vector<Action>(*entry->calls);
        calls->push_back(std::move(action));
        Retire(entry->calls);
        entry->calls = calls;
    } else {
        auto* entry = new ActionEntry{id, false, new std::vector<Action>{std::move(action)}};
        record.subs->emplace(id, entry);
        // Subscribers fire in the order of their first subscription, each with all its callbacks
        // together. Subscribing A:a1, B:b1, A:a2 therefore fires a1, a2, b1.
        record.order.push_back(entry);
    }
    MarkSubscribed(suber, it->first);
}

// Removes one occurrence, the latest. An unknown key is logged, while a known key without this
// subscriber returns quietly.
template <class Copy>
void DelegateMgrT<Copy>::UnSubAction(IEventSuber& suber, const Action& action, EventText key,
                                     EventTarget targerId) {
    EventText k = key.Trimmed();
    EventKeyView view{k.View(), {}, k.IsNull(), DefaultTarget(targerId)};
    const int32_t id = suber.GetSuberId();
    auto it = eveDictAction.find(view);
    if (it == eveDictAction.end()) {
        engine::Log::Info("不存在delegate： " + std::string(k.View()));
        return;
    }
    auto found = it->second.subs->find(id);
    if (found == it->second.subs->end()) return;
    ActionEntry* entry = found->second;
    auto& calls = *entry->calls;
    auto last = std::find(calls.rbegin(), calls.rend(), action);
    if (last != calls.rend()) {
        auto* rest = new std::vector<Action>(calls);
        // Converts the reverse iterator to a forward index. For [a, b, a] and a, the distance to
        // rend is 3, so index 2 is erased and [a, b] remains.
        rest->erase(rest->begin() + (std::distance(last, calls.rend()) - 1));
        Retire(entry->calls);
        entry->calls = rest;
    }
    // The key stays in the subscriber's set while callbacks remain, so that UnSubAll (and the
    // subscriber's destruction) still reaches them.
    if (entry->calls->empty()) {
        // ForgetKey needs an owning key, and the map's own copy may be gone once RemoveEntry has
        // erased the record.
        EventKey key(view);
        RemoveEntry<ActionMap, ActionEntry>(eveDictAction, it, id, true);
        ForgetKey(id, key);
    }
}

// Before the bus is ready the event is logged as an error and dropped, not queued.
template <class Copy>
void DelegateMgrT<Copy>::FireAction(EventText key, EventTarget targerId) {
    EventText k = key.Trimmed();
    if (!Ready()) {
        engine::Log::Error("尚未初始化完成");
        return;
    }
    EventKeyView view{k.View(), {}, k.IsNull(), DefaultTarget(targerId)};
    KeyRecord<ActionEntry>* record = FindAction(view);
    if (!record) return;
    // The lists in hand stay alive until the outermost firing ends, even when replaced.
    FiringScope scope(*this);
    std::vector<FireSlot>& snapshot = scope.Snapshot();
    // All the callbacks are collected before the first one runs. Callbacks may subscribe,
    // unsubscribe or erase this very record, so record is not read after this loop.
    for (ActionEntry* e : record->order)
        for (const Action& call : *e->calls) snapshot.push_back({&e->removed, &call});
    // The flag is checked right before each call, so a subscriber removed by an earlier callback
    // is skipped in the same firing.
    for (const FireSlot& slot : snapshot)
        if (!*slot.removed) (*static_cast<const Action*>(slot.call))();
}

// Remembers the last record found, so firing one key repeatedly skips the hash and the map lookup.
// The pointer is kept while other keys are inserted, which relies on the map not moving its
// elements. A miss is not remembered, so a later subscription is found.
template <class Copy>
typename DelegateMgrT<Copy>::template KeyRecord<typename DelegateMgrT<Copy>::ActionEntry>*
DelegateMgrT<Copy>::FindAction(const EventKeyView& view) {
    if (lastAction_ && EventKeyEqual::Matches(lastAction_->first, view))
        return &lastAction_->second;
    auto it = eveDictAction.find(view);
    if (it == eveDictAction.end()) return nullptr;
    lastAction_ = &*it;
    return &it->second;
}

// Takes ownership of entry. The key is the type name, with "_" and the extra text appended when
// that is not empty.
template <class Copy>
void DelegateMgrT<Copy>::SubGeneric(IEventSuber& suber, GenericEntry* entry,
                                    const std::string& type, EventText extraKey,
                                    EventTarget targerId) {
    EventText extra = extraKey.Trimmed();
    suber.isEventSuber(true);
    EventKeyView view{type, extra.IsNullOrEmpty() ? std::string_view() : extra.View(), false,
                      DefaultTarget(targerId)};
    const int32_t id = suber.GetSuberId();
    entry->suber = id;
    auto it = eveDictActionGeneric.find(view);
    if (it == eveDictActionGeneric.end()) {
        KeyRecord<GenericEntry> record;
        record.subs = GenericDictPool::New();
        it = eveDictActionGeneric.emplace(EventKey(view), std::move(record)).first;
    }
    auto& record = it->second;
    // A subscriber has one generic entry per key: a second subscription is discarded and the first
    // stays, unlike SubAcion, which adds to a list.
    if (record.subs->count(id)) {
        delete entry;
    } else {
        record.subs->emplace(id, entry);
        record.order.push_back(entry);
    }
    MarkSubscribed(suber, it->first);
}

// Removes the subscriber's whole entry, so no callback is passed. The key is built up front
// because both the log message and ForgetKey need it after the record may be gone.
template <class Copy>
void DelegateMgrT<Copy>::UnSubGeneric(IEventSuber& suber, const std::string& type,
                                      EventText extraKey, EventTarget targerId) {
    EventText extra = extraKey.Trimmed();
    EventKeyView view{type, extra.IsNullOrEmpty() ? std::string_view() : extra.View(), false,
                      DefaultTarget(targerId)};
    const int32_t id = suber.GetSuberId();
    EventKey key(view);
    auto it = eveDictActionGeneric.find(view);
    if (it == eveDictActionGeneric.end())
        engine::Log::Info("不存在delegate： " + key.Text());
    else
        RemoveEntry<GenericMap, GenericEntry>(eveDictActionGeneric, it, id, true);
    ForgetKey(id, key);
}

// A stored key does not say which map it belongs to, so both are tried. ForgetKey is not used here
// because it would change the set being walked; the set is freed after the loop.
template <class Copy>
void DelegateMgrT<Copy>::UnSubAll(IEventSuber& suber) {
    const int32_t id = suber.GetSuberId();
    auto set = keysDict.find(id);
    if (set == keysDict.end()) return;
    for (const EventKey& k : *set->second) {
        if (auto it = eveDictActionGeneric.find(k); it != eveDictActionGeneric.end())
            RemoveEntry<GenericMap, GenericEntry>(eveDictActionGeneric, it, id, true);
        if (auto it = eveDictAction.find(k); it != eveDictAction.end())
            RemoveEntry<ActionMap, ActionEntry>(eveDictAction, it, id, true);
    }
    KeySetPool::Free(set->second);
    keysDict.erase(set);
}

// Entries are retired and not deleted outright, so this may run inside a firing. The pooled
// dictionaries can go at once, as snapshots do not point into them. Key sets left behind do no
// harm: a later UnSubAll finds no records for them and frees the set.
template <class Copy>
void DelegateMgrT<Copy>::DropAll() {
    for (auto& [key, record] : eveDictAction) {
        for (ActionEntry* e : record.order) Retire(e);
        ActionDictPool::Free(record.subs);
    }
    for (auto& [key, record] : eveDictActionGeneric) {
        for (GenericEntry* e : record.order) Retire(e);
        GenericDictPool::Free(record.subs);
    }
    ForgetLastKeys();
    eveDictAction.clear();
    eveDictActionGeneric.clear();
}

template <class Copy>
void DelegateMgrT<Copy>::OnDestroy() {
    DropAll();
    TamskMonoSingletonT<Copy, DelegateMgrT<Copy>>::OnDestroy();
}

// The member bodies live in this source file, so a copy has to be instantiated here for other
// sources to link against it.
template class DelegateMgrT<LuaHostCopy>;
template class DelegateMgrT<StandAloneCopy>;

}  // namespace CasualGame::TamskGShared
