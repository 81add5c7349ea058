// SDKAuthRefreshManager: sums the frame times the host feeds it and, every 3,600 s of summed
// frame time, renews the account token and then the character token.
#pragma once

#include <cstdint>
#include <functional>

namespace Hesk::testing {
void ResetAccountsState();
}  // namespace Hesk::testing

namespace Hesk {

class SDKAuthRefreshManager {
public:
    static constexpr float refreshInterval = 3600.0f;

    static SDKAuthRefreshManager& Manager();

    // Resets the sum, listens for "OnApplicationQuit" and starts counting.
    void Start();
    // Does nothing: once started, the refresh goes on while frame times come.
    void Stop() {}

    // The host calls this once per frame with the frame's duration in seconds; it always acts
    // on Manager().
    const std::function<void(float)> UpdateFromEngine;

    bool isInit() const { return isInit_; }
    float OverTimeSce() const { return overTimeSce_; }

    // Seconds since 1970-01-01 UTC, as the expiry of the account token is compared with.
    static std::int64_t NowSeconds();

    SDKAuthRefreshManager(const SDKAuthRefreshManager&) = delete;
    SDKAuthRefreshManager& operator=(const SDKAuthRefreshManager&) = delete;

private:
    friend void testing::ResetAccountsState();
    SDKAuthRefreshManager();
    void Add(float seconds);

    bool isInit_ = false;
    float overTimeSce_ = 0;
};

}  // namespace Hesk
