// The one stand-in of android.os.Process, shared by every set of Android stand-ins: myPid and
// killProcess, which may only end the own process.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "java/registry.h"

namespace java::testing {

inline constexpr const char* kProcessClass = "android.os.Process";

struct ProcessStandIn {
    // myPid's answer; empty: this process's id.
    std::function<std::int32_t()> pid;
    // killProcess(myPid()); empty: nothing happens.
    std::function<void()> killOwn;
    // Told of every call before it runs (method name and arguments).
    std::function<void(std::string_view method, const Args& args)> onCall;
};

// Installs android.os.Process, replacing one installed before. killProcess of another pid throws
// java.lang.SecurityException.
void InstallProcess(ProcessStandIn standIn);
void UninstallProcess();

}  // namespace java::testing
