// MusicController for scripts, one line per member.
#include "kit/music_controller_lua.h"

#include <luabridge/binder.h>

namespace Drell::MiniGameBase {
namespace {
// Exposes MusicController to Lua scripts. Most members bind directly; PlayFX goes through an
// adapter that turns a Lua table into a vector and a Lua function into a std::function before
// calling the controller.
float Part(const Lua::LuaTable& t, const char* name) {
    if (t.IsNil()) return 0;
    auto v = t.Get<std::optional<float>>(name);
    return v.value_or(0.0f);
}
}  // namespace

void PlayFX(MusicController& controller, const std::string& key, const Lua::LuaTable& position,
            const Lua::LuaFunction& callback) {
    // A nil table gives the origin and a missing field counts as 0, so {x = 2} becomes (2, 0, 0).
    const engine::Vector3 at{Part(position, "x"), Part(position, "y"), Part(position, "z")};
    std::function<std::any(float)> done;
    // A nil callback leaves done empty, which the controller tests before calling; wrapping it
    // would make a callable that tries to call nil.
    if (!callback.IsNil())
        done = [callback](float length) {
            // Whatever the Lua function returns is dropped; the empty any only satisfies the
            // signature.
            callback.Call(length);
            return std::any();
        };
    controller.PlayFX(key, at, done);
}

void RegisterMusicControllerLua(Lua::BindingRegistry& registry) {
    using M = MusicController;
    registry.Class<M>("Drell.MiniGameBase.MusicController")
        .Base<engine::Component>()
        .StaticMethod("Instance", [] { return M::Instance(); })
        .Field("AutoPlayFirstOne", &M::AutoPlayFirstOne)
        .Method("SetBackgroundMusic", &M::SetBackgroundMusic)
        .Method("PlayUI", &M::PlayUI)
        .Method("PlayFX",
                [](M& m, const std::string& key, const Lua::LuaTable& position,
                   const Lua::LuaFunction& callback) { PlayFX(m, key, position, callback); });
}

}  // namespace Drell::MiniGameBase
