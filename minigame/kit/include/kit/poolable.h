// IPoolable: an item that the kit's pools recycle, with hooks run when it is taken and given back.
#pragma once

namespace Drell::MiniGameBase {

template <class T>
class BaseObjectPool;
template <class T>
class ObjectPool;

class IPoolable {
public:
    virtual ~IPoolable() = default;
    // Runs each time the item is taken from a pool.
    virtual void Init() = 0;
    // Runs each time the item is given back.
    virtual void Reset() = 0;

    // True while the item sits in a pool's free list.
    bool IsInPool() const { return in_pool_; }

private:
    template <class>
    friend class BaseObjectPool;
    bool in_pool_ = false;
};

}  // namespace Drell::MiniGameBase
