// DevelopTools: the environment switch driven by deep links ("env=dev|beta|gold", "log=none").
#pragma once

#include <string>

namespace Morv {

class DevelopTools {
public:
    // Call once when the application loads, before the first scene: subscribes the switch to
    // the deep-link manager.
    static void InitEnv();
    static void ProcessStartupParams(const std::string& urlData);
    static void ProcessURLScheme(const std::string& urlData);
    // Drops the subscription (engine restart, tests).
    static void Shutdown();

private:
    static int subscription_;
};

}  // namespace Morv
