// GameHelp: helpers exported to scripts; IsNull treats a destroyed engine object or asset as none.
#pragma once

#include <engine/asset_object.h>
#include <engine/handle.h>

#include <memory>

namespace Drell::MiniGameBase {

class GameHelp {
public:
    template <class T>
    static bool IsNull(const engine::Handle<T>& o) {
        return o.IsNone();
    }
    // An asset is none when absent or destroyed (its holders may still own the memory).
    template <class T>
    requires std::is_base_of_v<engine::AssetObject, T>
    static bool IsNull(const std::shared_ptr<T>& o) { return !o || o->IsDestroyed(); }
};

}  // namespace Drell::MiniGameBase
