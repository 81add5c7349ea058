// Mode utilities for scripts, one line per member.
#include "luabridge/mode_util_lua.h"

#include <stdexcept>

#include "luabridge/binder.h"
#include "luabridge/mode_control_common.h"
#include "luabridge/point_is_over_ui.h"
#include "luabridge/scroll_rect_item.h"
#include "ui/rect_layout.h"

namespace Lua {
namespace {

// Binds the mode helpers, the UI hit test and the list item to script names. The component types
// are registered with the engine first, then each class gets its script members. Where a script
// passes a plain component or a value of varying type, a small lambda checks or converts it before
// calling the native method. A component of the wrong kind ends the call with invalid_argument.
engine::Vector2 ToVector2(const LuaTable& t) {
    return {t.Get<float>("x"), t.Get<float>("y")};
}

// A null component fails the cast as well, so it throws in the same way as one of another type.
const ui::Canvas& CanvasOf(engine::Component* c) {
    auto* canvas = dynamic_cast<ui::Canvas*>(c);
    if (!canvas) throw std::invalid_argument("a canvas is expected");
    return *canvas;
}

}  // namespace

void RegisterModeUtilTypes(BindingRegistry& registry) {
    using namespace CasualGame::ModeControlCommon;
    using UI::ExtendMini::ScrollRectItem;
    SingleMove::RegisterType();
    FixCollisionMoveStuck::RegisterType();
    ScrollRectItem::RegisterType();

    // isMove and openAccSpeed are read on each physics step, so script writes take effect while
    // running. speed and dir matter only until OnCreated has computed _z. The rigidbody field is
    // registered with the engine but not bound here.
    registry.Class<SingleMove>("CasualGame.ModeControlCommon.SingleMove")
        .Base<engine::Component>()
        .Field("isMove", &SingleMove::isMove)
        .Field("speed", &SingleMove::speed)
        .Field("dir", &SingleMove::dir)
        .Field("openAccSpeed", &SingleMove::openAccSpeed);
    // IsMoveStuck changes state: a script call adds to the same still-frame count as Update, so
    // calling it as well reaches the limit in fewer frames. Setting escapeTime alone starts a
    // shake with the last drawn shakeSpeed, which is 0 before the first draw; TryShakeMove sets
    // both.
    registry.Class<FixCollisionMoveStuck>("CasualGame.ModeControlCommon.FixCollisionMoveStuck")
        .Base<engine::Component>()
        .Method<&FixCollisionMoveStuck::IsMoveStuck>("IsMoveStuck")
        .Method<&FixCollisionMoveStuck::TryShakeMove>("TryShakeMove")
        .Method<&FixCollisionMoveStuck::SetShakeSpeed>("SetShakeSpeed")
        .Field("escapeSpeed", &FixCollisionMoveStuck::escapeSpeed)
        .Field("EPSILON", &FixCollisionMoveStuck::EPSILON)
        .Field("escapeTime", &FixCollisionMoveStuck::escapeTime);
    registry.Class<LuaCallNativeUtil>("CasualGame.ModeControlCommon.LuaCallNativeUtil")
        .StaticMethod("SetVelocity", [](engine::Component* body, float x, float y, float z) {
            auto* rb = dynamic_cast<engine::Rigidbody*>(body);
            if (!rb) throw std::invalid_argument("SetVelocity needs a rigid body");
            LuaCallNativeUtil::SetVelocity(*rb, x, y, z);
        });
    // The shared Instance is reached through static calls (scripts hold no pointer to it).
    registry.Class<PointIsOverUI>("PointIsOverUI")
        .StaticMethod("IsPointerOverUIObject",
                      [](const LuaRef& where) {
                          auto& p = PointIsOverUI::Instance();
                          // One script name serves both overloads. A number selects the
                          // tracked-pointer query, which ignores its value; other arguments are
                          // read as a table with x and y.
                          if (where.Type() == LUA_TNUMBER)
                              return p.IsPointerOverUIObject(where.As<int>());
                          return p.IsPointerOverUIObject(ToVector2(where.As<LuaTable>()));
                      })
        .StaticMethod("IsPointerOverUIObjectOnCanvas",
                      [](engine::Component* canvas, const LuaTable& where) {
                          return PointIsOverUI::Instance().IsPointerOverUIObject(CanvasOf(canvas),
                                                                                 ToVector2(where));
                      })
        .StaticMethod("IsOverUI", [] { return PointIsOverUI::IsOverUI(); })
        .StaticMethod("IsOverUICanvas", [](engine::Component* canvas) {
            // The cast comes before the touch is examined, so a wrong component throws even when
            // the canvas would not be used.
            return PointIsOverUI::IsOverUICanvas(CanvasOf(canvas));
        });
    registry.Class<ScrollRectItem>("UI.ExtendMini.ScrollRectItem")
        .Base<engine::Component>()
        .Method("Get",
                [](const ScrollRectItem& s, const LuaRef& key) {
                    // The type of the key decides, not its content: the number 2 gives the second
                    // element, while the string "2" is searched for in names.
                    return key.Type() == LUA_TNUMBER ? s.Get(key.As<int>())
                                                     : s.Get(key.As<std::string>());
                })
        .Method<&ScrollRectItem::Deliver>("Deliver")
        .Property("Length", &ScrollRectItem::Length)
        .Property(
            "InvokeFunc", [](const ScrollRectItem& s) { return s.InvokeFunc; },
            [](ScrollRectItem& s, std::function<void(const std::string&, ScrollRectItem*)> f) {
                // There is one callback slot, so an assignment replaces the earlier callback
                // instead of adding another.
                s.InvokeFunc = std::move(f);
            })
        .Property(
            "data", [](const ScrollRectItem& s) { return s.data; },
            [](ScrollRectItem& s, const LuaRef& v) { s.data = v; })
        .Field("fdata", &ScrollRectItem::fdata);
}

}  // namespace Lua
