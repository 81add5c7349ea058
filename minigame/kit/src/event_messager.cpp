// The messenger's map of keys to listener holders, and the deferral of removals while a send runs.
#include "kit/event_messager.h"

#include <engine/log.h>

#include <string>
#include <utility>

#include "kit/kit_state.h"
#include "kit/object_pool.h"

namespace Drell::MiniGameBase {
namespace {

// Delivers keyed events to registered listeners and lets those listeners register, unregister or
// send again while a send runs. Each key maps to a ListenerWrap holding a list of listeners. A
// removal during a send only marks list nodes, and a holder that leaves the map is parked in the
// shared state. When the outermost SendScope ends, marked nodes are erased first and parked
// holders are released after that.
struct Retired {
    EventMessager::ListenerWrap* wrap;
    bool to_pool;
};

// Shared by all holders and sends. The dirty list has holders with marked nodes to erase; the
// retired list has holders already out of the map, which a running Fire may still be walking.
struct MessengerState {
    EventMessager* instance = nullptr;
    int sending = 0;  // depth of running sends
    std::vector<EventMessager::ListenerWrap*> dirty;
    std::vector<Retired> retired;
};

// The first call also registers the kit reset, once, because the lambda runs only to initialise
// the static reference.
MessengerState& State() {
    static MessengerState& s = []() -> MessengerState& {
        static MessengerState state;
        detail::RegisterKitReset([] {
            // A reset from inside a send leaves the instance alone, since Fire is still walking a
            // list that it owns.
            if (state.sending > 0) return;
            // The map holds raw pointers, so the holders are given up here before the instance is
            // deleted.
            if (state.instance) state.instance->OnRecycled();
            delete state.instance;
            state.instance = nullptr;
        });
        return state;
    }();
    return s;
}

void Release(Retired r) {
    if (r.to_pool)
        ObjectPool<>::Release(r.wrap);
    else
        delete r.wrap;
}

// Counts a running send; the outermost one, when it ends (normally or by an error), erases the
// removed listeners and gives back the holders retired meanwhile.
class SendScope {
public:
    SendScope() { ++State().sending; }
    ~SendScope() {
        MessengerState& s = State();
        // If a listener sends again the depth goes from 2 to 1 here and nothing is erased; the
        // clean-up waits for the outer send.
        if (--s.sending > 0) return;
        // Both lists are moved to locals before use, so the shared ones are empty while the
        // clean-up runs. Compacting comes before releasing because one holder can be in both
        // lists, and its pointer would dangle after the release.
        auto dirty = std::move(s.dirty);
        s.dirty.clear();
        for (auto* wrap : dirty) wrap->Compact();
        auto retired = std::move(s.retired);
        s.retired.clear();
        for (const Retired& r : retired) Release(r);
    }
};

}  // namespace

EventMessager::ListenerWrap::~ListenerWrap() {
    delete mEventList;
}

bool EventMessager::ListenerWrap::Add(const OnEvent& listener) {
    if (!mEventList) mEventList = ObjectPool<>::AcquireLinkedList<Listener>();
    // A node marked as removed does not count as a duplicate. A listener that is removed and added
    // again during a send gets a new node at the end, which the running walk still reaches.
    for (const Listener& l : *mEventList)
        if (!l.removed && l.fun == listener) return false;
    mEventList->push_back(Listener{listener, false});
    return true;
}

void EventMessager::ListenerWrap::Remove(const OnEvent& listener) {
    if (!mEventList) return;
    for (auto it = mEventList->begin(); it != mEventList->end(); ++it) {
        if (it->removed || !(it->fun == listener)) continue;
        // While a send at any depth runs, the node is only marked, and dirty_ keeps the holder
        // from being queued twice. Otherwise it is erased at once, and the loop must end there
        // because the iterator is no longer valid.
        if (State().sending > 0) {
            it->removed = true;
            if (!dirty_) {
                dirty_ = true;
                State().dirty.push_back(this);
            }
        } else {
            mEventList->erase(it);
        }
        return;
    }
}

void EventMessager::ListenerWrap::RemoveAll() {
    if (!mEventList) return;
    if (State().sending > 0) {
        for (Listener& l : *mEventList) l.removed = true;
        if (!dirty_ && !mEventList->empty()) {
            dirty_ = true;
            State().dirty.push_back(this);
        }
        return;
    }
    mEventList->clear();
    dirty_ = false;
}

bool EventMessager::ListenerWrap::IsEmpty() const {
    if (!mEventList) return true;
    for (const Listener& l : *mEventList)
        if (!l.removed) return false;
    return true;
}

bool EventMessager::ListenerWrap::Fire(int32_t key, const std::any& param) {
    if (!mEventList) return false;
    SendScope scope;
    // Nodes are not erased while a send runs, so the walk is stable; appended ones are reached.
    for (auto it = mEventList->begin(); it != mEventList->end(); ++it)
        if (!it->removed) it->fun(key, param);
    // True means that the key had a list, not that a listener ran: all its nodes may have been
    // marked as removed.
    return true;
}

void EventMessager::ListenerWrap::Reset() {
    ObjectPool<>::Release(mEventList);
    mEventList = nullptr;
    dirty_ = false;
    // The list is already back in the pool and mEventList is null, so this call returns at once.
    RemoveAll();
}

void EventMessager::ListenerWrap::Compact() {
    dirty_ = false;
    if (!mEventList) return;
    mEventList->remove_if([](const Listener& l) { return l.removed; });
}

EventMessager::EventMessager() {
    mAllListenerMap.reserve(kInitialKeys);
}

EventMessager& EventMessager::Instance() {
    MessengerState& s = State();
    if (!s.instance) s.instance = new EventMessager();
    return *s.instance;
}

bool EventMessager::Register(int32_t key, const OnEvent& fun) {
    if (!fun) {
        engine::Log::Warning("EventMessager.Register: empty listener for " + std::to_string(key));
        return false;
    }
    // The reference points into the map, so a new key gets its holder stored in place.
    ListenerWrap*& wrap = mAllListenerMap[key];
    if (!wrap) wrap = ObjectPool<>::Acquire<ListenerWrap>();
    bool added = wrap->Add(fun);
    if (!added) engine::Log::Warning("Already Register Same Event:" + std::to_string(key));
    return added;
}

void EventMessager::UnRegister(int32_t key, const OnEvent& fun) {
    auto it = mAllListenerMap.find(key);
    if (it == mAllListenerMap.end()) return;
    it->second->Remove(fun);
    // When the last live listener goes, the key goes too, and a later Send for it returns false.
    if (it->second->IsEmpty()) UnRegister(key);
}

void EventMessager::UnRegister(int32_t key) {
    auto it = mAllListenerMap.find(key);
    if (it == mAllListenerMap.end()) return;
    ListenerWrap* wrap = it->second;
    // The key leaves the map before its holder is retired. A Register for the same key during the
    // send then gets a new holder, and the running Fire keeps the old one until the send ends.
    mAllListenerMap.erase(it);
    wrap->RemoveAll();
    Retire(wrap, true);
}

bool EventMessager::Send(int32_t key, const std::any& param) {
    auto it = mAllListenerMap.find(key);
    if (it == mAllListenerMap.end()) return false;
    return it->second->Fire(key, param);
}

void EventMessager::OnRecycled() {
    // The map is emptied before the holders are given up, so no key leads to a retired holder.
    // These holders are deleted, not pooled.
    auto map = std::move(mAllListenerMap);
    mAllListenerMap.clear();
    mAllListenerMap.reserve(kInitialKeys);
    for (auto& [key, wrap] : map) {
        wrap->RemoveAll();
        Retire(wrap, false);
    }
}

void EventMessager::Retire(ListenerWrap* wrap, bool to_pool) {
    MessengerState& s = State();
    if (s.sending > 0)
        s.retired.push_back({wrap, to_pool});
    else
        Release({wrap, to_pool});
}

bool EventMessager::SendEvent(int32_t key, const std::any& param) {
    return Instance().Send(key, param);
}

bool EventMessager::RegisterEvent(int32_t key, IEventSink* sink) {
    return Instance().Register(key, OnEvent::Bind(sink, &IEventSink::OnExcute));
}

void EventMessager::UnRegisterEvent(int32_t key, IEventSink* sink) {
    // The binding is built the same way as in RegisterEvent, because Remove finds a listener by
    // comparing it.
    Instance().UnRegister(key, OnEvent::Bind(sink, &IEventSink::OnExcute));
}

}  // namespace Drell::MiniGameBase
