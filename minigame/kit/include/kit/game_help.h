// GameHelp: helpers exported to scripts; IsNull treats a destroyed engine object or asset as none;
// the screen-to-rectangle projection is the UI module's.
#pragma once

#include <engine/asset_object.h>
#include <engine/handle.h>
#include <engine/math.h>
#include <render/camera.h>
#include <ui/rect_layout.h>

#include <memory>
#include <string>

#include "luabridge/lua_ref.h"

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

    // Projects the screen point onto rect's plane as camera sees it (none: a screen-space
    // canvas); false, with world unchanged, when it cannot be projected.
    static bool ScreenPointToWorldPointInRectangle(const ui::RectLayout& rect,
                                                   engine::Vector2 screen,
                                                   const render::Camera* camera,
                                                   engine::Vector3& world) {
        return ui::RectTransformUtility::ScreenPointToWorldPointInRectangle(rect, screen, camera,
                                                                           world);
    }

    // Compiles chunk (text only) in the Lua manager's environment with env as its globals (nil:
    // the global table), without running it. Errors, and a manager without environment, throw
    // Lua::LuaError.
    static Lua::LuaFunction LoadString(const std::string& chunk, const std::string& chunkName,
                                       const Lua::LuaTable& env);
};

}  // namespace Drell::MiniGameBase
