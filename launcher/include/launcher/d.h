// The launcher's log facade over the engine log, and the no-op profiling markers offered to the
// host.
#pragma once

#include <string_view>

namespace Morv {

class D {
public:
    static void Log(std::string_view message);
    static void Warning(std::string_view message);
    static void Error(std::string_view message);
    static void Assert(bool /*condition*/, std::string_view /*message*/ = {}) {}
};

class P {
public:
    static void B(std::string_view /*name*/) {}
    static void B(std::string_view /*action*/, std::string_view /*msg*/) {}
    static void E() {}
};

}  // namespace Morv
