// MsgBody: the pooled base of message objects a sender can pass through the messenger.
#pragma once

#include <concepts>
#include <cstdint>

#include "kit/object_pool.h"
#include "kit/poolable.h"

namespace Drell::MiniGameBase {

class MsgBody : public IPoolable {
public:
    // A T from T's pool (Init run), with EventID set and ReuseAble true.
    template <class T>
    requires std::derived_from<T, MsgBody> && std::default_initializable<T>
    static T* Allocate(int32_t eventId) {
        T* message = ObjectPool<>::Acquire<T>();
        message->EventID(eventId);
        message->ReuseAble = true;
        return message;
    }

    virtual int32_t EventID() const { return eventId_; }
    virtual void EventID(int32_t id) { eventId_ = id; }
    // Back to the pool of MsgBody itself, whatever the message's class.
    virtual void Recycle() { ObjectPool<>::Release<MsgBody>(this); }

    void Init() override { Processed = false; }
    void Reset() override { Processed = false; }

    bool Processed = false;
    bool ReuseAble = false;

private:
    int32_t eventId_ = 0;
};

}  // namespace Drell::MiniGameBase
