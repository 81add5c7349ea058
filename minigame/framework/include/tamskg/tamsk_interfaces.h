// The three small interfaces of framework components: an event subscriber, an asynchronously
// initialised object and a registrable manager.
#pragma once

#include <cstdint>
#include <functional>

namespace CasualGame::TamskGShared {

template <class Copy>
class IEventSuberT {
public:
    virtual ~IEventSuberT() = default;
    virtual bool isEventSuber() const = 0;
    virtual void isEventSuber(bool value) = 0;
    virtual int32_t GetSuberId() const = 0;
};

template <class Copy>
class ITamskAsyncT {
public:
    virtual ~ITamskAsyncT() = default;
    virtual bool isAsyncInited() const = 0;
    virtual void isAsyncInited(bool value) = 0;
    virtual void SetAysncInitBool(bool bo) = 0;
    virtual void RegisterOnAsyncInited(std::function<void()> a) = 0;
};

template <class Copy>
class ITamskSingletonT {
public:
    virtual ~ITamskSingletonT() = default;
    // Whether the initialisation gate waits for this manager.
    virtual bool needAysncInit() const = 0;
};

}  // namespace CasualGame::TamskGShared
