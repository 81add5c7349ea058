// EventMessager: the kit's integer-keyed event bus. Listeners register for a key and are called,
// in registration order, with the key and the sent value; listener lists and their holders come
// from the kit's pools and go back when a key loses its last listener. Main thread only.
//
// Changes made by listeners during a send: a listener added for the key being sent is called in
// the same send; a listener removed (itself, a later one, or all of them with the key) is not
// called any more. Nodes, lists and holders removed during a send live until the outermost send
// ends, also when a listener throws (the error reaches the caller of Send).
#pragma once

#include <engine/callback.h>

#include <any>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

#include "kit/poolable.h"

namespace Drell::MiniGameBase {

// A listener: key and sent value (empty when none). Equal when the same function runs on the
// same target (engine::Callback's identity).
using OnEvent = engine::Callback<void(int32_t, const std::any&)>;

class IEventSink {
public:
    virtual ~IEventSink() = default;
    virtual void OnExcute(int32_t code, const std::any& context) = 0;
};

class EventMessager {
public:
    static constexpr size_t kInitialKeys = 50;

    // One listener of a list; a removed one stays in place, skipped, while a send runs.
    struct Listener {
        OnEvent fun;
        bool removed = false;
    };

    class ListenerWrap : public IPoolable {
    public:
        ~ListenerWrap() override;
        // False when an equal listener is already in the list.
        bool Add(const OnEvent& listener);
        // Removes the first listener equal to it.
        void Remove(const OnEvent& listener);
        void RemoveAll();
        bool IsEmpty() const;
        // Calls the listeners; false without a list.
        bool Fire(int32_t key, const std::any& param);

        void Init() override { RemoveAll(); }
        // Gives the list back to the linked-list pool.
        void Reset() override;

        const std::list<Listener>* List() const { return mEventList; }
        // Erases the listeners marked removed during a send (run when the send ends).
        void Compact();

    private:
        std::list<Listener>* mEventList = nullptr;
        bool dirty_ = false;  // holds removed listeners waiting for the send to end
    };

    static EventMessager& Instance();

    // False, with the warning "Already Register Same Event:" + key, when fun is registered for
    // the key already.
    bool Register(int32_t key, const OnEvent& fun);
    void UnRegister(int32_t key, const OnEvent& fun);
    void UnRegister(int32_t key);
    // False when the key has no listeners.
    bool Send(int32_t key, const std::any& param = {});
    // Forgets every key; the holders are dropped, not given back to the pool.
    void OnRecycled();

    static bool SendEvent(int32_t key, const std::any& param = {});
    static bool RegisterEvent(int32_t key, IEventSink* sink);
    static void UnRegisterEvent(int32_t key, IEventSink* sink);

    size_t KeyCount() const { return mAllListenerMap.size(); }

private:
    EventMessager();
    // A holder leaving the map: released (or deleted) now, or after the running send.
    void Retire(ListenerWrap* wrap, bool to_pool);

    std::unordered_map<int32_t, ListenerWrap*> mAllListenerMap;
};

}  // namespace Drell::MiniGameBase
