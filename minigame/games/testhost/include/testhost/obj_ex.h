// ObjEx: one line of values with the play time, for the test host's message trace.
#pragma once

#include <optional>
#include <string>

#include "kit/if_game.h"

namespace Drell::TestHost {

class ObjEx {
public:
    // Logs "{play time}:{values joined by tabs}" at information level; nothing for no values.
    // The receiver is not used.
    static void Print(const void* receiver, const std::optional<GameValues>& args);
    // A value as the line shows it: "null" for none or a destroyed object, shortest number form.
    static std::string Text(const GameValue& value);
    // The play time as a 32-bit float in its shortest form.
    static std::string PlayTimeText();
};

}  // namespace Drell::TestHost
