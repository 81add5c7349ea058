// GameHelp: helpers exported to scripts; IsNull treats a destroyed engine object as none.
#pragma once

#include <engine/handle.h>

namespace Drell::MiniGameBase {

class GameHelp {
public:
    template <class T>
    static bool IsNull(const engine::Handle<T>& o) {
        return o.IsNone();
    }
};

}  // namespace Drell::MiniGameBase
