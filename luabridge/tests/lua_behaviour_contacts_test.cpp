// Contact calls of the Lua behaviours (which function, which arguments, per mode and variant),
// delivered by real 2D physics once, and keyed objects rebuilt by the engine's loading.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "luabridge/binder.h"
#include "luabridge/engine_types.h"
#include "luabridge/game_lua_behaviour.h"
#include "luabridge/game_lua_behaviour_variants.h"
#include "luabridge/lua_env.h"
#include "luabridge/lua_env_provider.h"
#include "physics2d/collider2d.h"
#include "physics2d/collision2d.h"
#include "physics2d/physics2d.h"
#include "physics2d/rigidbody2d.h"
#include "physics3d/collider.h"
#include "physics3d/physics.h"

namespace {

// Every contact function notes who was called, whether self is the bound table, and the other
// side's object name.
constexpr const char* kScript = R"(
calls = {}
local function other(x) return x.gameObject.name end
local function note(s) calls[#calls + 1] = s end
for _, m in ipairs({'OnTriggerEnter', 'OnTriggerExit', 'OnTriggerEnter2D', 'OnTriggerExit2D',
                    'OnCollisionEnter', 'OnCollisionExit', 'OnCollisionEnter2D',
                    'OnCollisionExit2D'}) do
  _G['Drell_Perfect_Base_' .. m] = function(c, x) note('G.' .. m .. '(' .. c.name .. ',' .. other(x) .. ')') end
  _G['Drell_Perfect_Base_New_' .. m] = function() note('wrong prefix') end
end
T = {}
function T:OnTriggerEnter(x) note('T.OnTriggerEnter(' .. tostring(self == T) .. ',' .. other(x) .. ')') end
function T:OnCollisionExit2D(x) note('T.OnCollisionExit2D(' .. tostring(self == T) .. ',' .. other(x) .. ')') end
)";

// Sets up all three behaviour types, both physics type sets and kScript around one environment, so
// a test can send a contact to a component and read from calls which Lua function ran, on what,
// and with which other object.
class LuaBehaviourContacts : public ::testing::Test, public Lua::ILuaEnvProvider {
protected:
    // Frame time and fixed step are both 0.02, so a frame carries one physics step and 150 frames
    // cover 3 seconds.
    LuaBehaviourContacts()
        : engine_(0.02, [](engine::EngineOptions& o) { o.fixed_delta_time = 0.02; }) {
        engine::RegisterPhysics2DTypes();
        engine::RegisterPhysics3DTypes();
        GameLuaBehaviour::RegisterType();
        GameLuaBehaviour_3::RegisterType();
        GameLuaBehaviour_New::RegisterType();
        auto registry = std::make_shared<Lua::BindingRegistry>();
        Lua::RegisterEngineTypes(*registry);
        GameLuaBehaviour::RegisterLua(*registry);
        GameLuaBehaviour_3::RegisterLua(*registry);
        GameLuaBehaviour_New::RegisterLua(*registry);
        Lua::Binder::Attach(env, registry);
        Lua::SetLuaEnvProvider(this);
        env.DoString(kScript);
    }
    ~LuaBehaviourContacts() override { Lua::SetLuaEnvProvider(nullptr); }
    Lua::LuaEnv* CurrentLuaEnv() override { return &env; }
    // Reads and empties in one script, so each check sees only what came since the last one.
    // Replacing the list works because note looks up the global calls every time it runs instead
    // of keeping a reference.
    std::string Calls() {
        auto s = env.DoString("local s = table.concat(calls, ' ') calls = {} return s");
        return s[0].As<std::string>();
    }
    Lua::LuaRef Table() { return env.Global().Get<Lua::LuaRef>("T"); }

    engine::testing::EngineFixture engine_;
    Lua::LuaEnv env;
    engine::LogCapture log_;
};

// The four calls a row sends: a 3D trigger entry, a 2D collision exit, and two whose functions
// the bound table lacks.
template <class B>
void SendContacts(B& b, engine::Collider& trigger, const engine::Collision2D& collision) {
    // Calls go through the receiver interfaces, so one template serves each behaviour and does not
    // depend on the access a class gives its overrides.
    static_cast<engine::TriggerReceiver&>(b).OnTriggerEnter(trigger);
    static_cast<engine::CollisionReceiver2D&>(b).OnCollisionExit2D(collision);
    static_cast<engine::TriggerReceiver&>(b).OnTriggerExit(trigger);
    static_cast<engine::CollisionReceiver2D&>(b).OnCollisionEnter2D(collision);
}

TEST_F(LuaBehaviourContacts, EachVariantAndModeCallsItsContactFunctions) {
    auto trigger = engine::SceneObject::Create("zone")->AddComponent<engine::BoxCollider>();
    // Only gameObject is filled, since the script reads nothing else from the record.
    engine::Collision2D collision;
    collision.gameObject = engine::SceneObject::Create("wall");

    const std::string globals =
        "G.OnTriggerEnter(me,zone) G.OnCollisionExit2D(me,wall) G.OnTriggerExit(me,zone) "
        "G.OnCollisionEnter2D(me,wall)";
    // Table mode: the component is not passed; missing methods are skipped silently.
    const std::string table = "T.OnTriggerEnter(true,zone) T.OnCollisionExit2D(true,wall)";
    // Each row builds a fresh component, sends the four contacts and states the expected text. The
    // bind argument decides whether T is bound first; static-type rows leave it unnamed because
    // they have no use for a table.
    const struct {
        const char* name;
        std::function<void(bool bind)> send;
        std::string expected;
    } rows[] = {
        {"GameLuaBehaviour, static type",
         [&](bool) {
             auto b = engine::SceneObject::Create("me")->AddComponent<GameLuaBehaviour>();
             SendContacts(*b, *trigger, collision);
         },
         globals},
        {"GameLuaBehaviour, table",
         [&](bool bind) {
             auto b = engine::SceneObject::Create("me")->AddComponent<GameLuaBehaviour>();
             b->isStaticType = false;
             if (bind) b->BindLuaTable(Table());
             SendContacts(*b, *trigger, collision);
         },
         table},
        {"GameLuaBehaviour_3",
         [&](bool bind) {
             // No isStaticType is set for this variant, yet it behaves like the table rows: it
             // calls T when bound and nothing when not.
             auto b = engine::SceneObject::Create("me")->AddComponent<GameLuaBehaviour_3>();
             if (bind) b->BindLuaTable(Table());
             SendContacts(*b, *trigger, collision);
         },
         table},
        {"GameLuaBehaviour_New, static type (the plain prefix)",
         [&](bool) {
             // Its contact functions use the same globals as GameLuaBehaviour, without New_ in the
             // name. The script also defines New_ versions that note wrong prefix, so using them
             // would break the comparison.
             auto b = engine::SceneObject::Create("me")->AddComponent<GameLuaBehaviour_New>();
             SendContacts(*b, *trigger, collision);
         },
         globals},
        {"GameLuaBehaviour_New, table",
         [&](bool bind) {
             auto b = engine::SceneObject::Create("me")->AddComponent<GameLuaBehaviour_New>();
             b->isStaticType = false;
             if (bind) b->BindLuaTable(Table());
             SendContacts(*b, *trigger, collision);
         },
         table},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.send(true);
        EXPECT_EQ(Calls(), row.expected);
        // A new component is made for this call, so the table bound a moment ago does not carry
        // over.
        row.send(false);  // static-type rows ignore it; unbound tables get nothing
        EXPECT_EQ(Calls(), row.expected == globals ? globals : "");
    }
    // By now missing methods and unbound tables have both occurred, and neither may have logged a
    // luaTable warning.
    EXPECT_FALSE(log_.Contains(engine::LogLevel::Warning, "luaTable"));
}

TEST_F(LuaBehaviourContacts, PhysicsDeliversTriggerAndCollisionRecordsToLua) {
    // A ball with a behaviour falls through a trigger zone onto a floor.
    auto ball = engine::SceneObject::Create("ball");
    // The ball's centre starts at y 3 with radius 0.25. The zone spans 1.25 to 1.75, so they
    // overlap while the centre is between 2 and 1, and the floor's top is at 0, reached at a
    // centre height of 0.25. That fixes the order: zone entry, zone exit, floor hit.
    ball->GetTransform().SetPosition({0, 3, 0});
    ball->AddComponent<engine::Rigidbody2D>();
    ball->AddComponent<engine::CircleCollider2D>()->radius = 0.25f;
    ball->AddComponent<GameLuaBehaviour>();
    auto zone = engine::SceneObject::Create("zone");
    zone->GetTransform().SetPosition({0, 1.5f, 0});
    auto zone_box = zone->AddComponent<engine::BoxCollider2D>();
    zone_box->size = {4, 0.5f};
    zone_box->isTrigger = true;
    auto floor = engine::SceneObject::Create("floor");
    floor->GetTransform().SetPosition({0, -0.5f, 0});
    floor->AddComponent<engine::BoxCollider2D>()->size = {20, 1};
    // Replaces the version from kScript before the first frame, to read contactCount from a real
    // collision record as well as the other object's name.
    env.DoString(
        "function Drell_Perfect_Base_OnCollisionEnter2D(c, col) "
        "calls[#calls + 1] = 'hit ' .. col.gameObject.name .. ' ' .. tostring(col.contactCount > "
        "0) "
        "end");

    engine::Engine::RunFrames(150);  // 3 s
    // One hit is expected for the whole run; the ball has to stay on the floor, since a bounce
    // that separated them would add an exit and another entry.
    EXPECT_EQ(Calls(), "G.OnTriggerEnter2D(ball,zone) G.OnTriggerExit2D(ball,zone) hit floor true");
}

TEST_F(LuaBehaviourContacts, LoadingRebuildsKeyedObjectsFirstKeyWinning) {
    engine::ObjectDescription root;
    root.name = "root";
    root.children.resize(2);
    root.children[0].name = "first";
    root.children[0].id = 2;
    root.children[1].name = "second";
    root.children[1].id = 3;
    auto entry = [](const char* key, int id) {
        // sceneObject refers to a child by the id given above, and loading turns it into a handle
        // to the created object.
        return engine::FieldValue(
            engine::RecordValue{"GameLuaObjectData",
                                {{"key", engine::FieldValue(key)},
                                 {"sceneObject", engine::FieldValue(engine::LocalRef{id})}}});
    };
    // Key a points to 2 and then to 3, and b points to 3. The second a is dropped, leaving two
    // entries: a for first, b for second.
    root.components.push_back(engine::ComponentDescription(
        "GameLuaBehaviour_New", true, 0,
        {{"data",
          engine::FieldValue(engine::FieldList{entry("a", 2), entry("a", 3), entry("b", 3)})}}));

    auto made = engine::Instantiate(root);
    auto b = made->GetComponent<GameLuaBehaviour_New>();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->dict.size(), 2u);
    EXPECT_EQ(b->Get("a").Get(), made->FindChild("first").Get());
    EXPECT_EQ(b->Get("b").Get(), made->FindChild("second").Get());
    EXPECT_EQ(b->objDic.size(), 2u);  // creation ran after the rebuild

    // A clone is loaded as well: its keys point at the clone's own children.
    auto clone = engine::Instantiate(made);
    auto cb = clone->GetComponent<GameLuaBehaviour_New>();
    // Had the lookup been copied instead of rebuilt, a would still lead to the original's child.
    EXPECT_EQ(cb->Get("a").Get(), clone->FindChild("first").Get());
}

}  // namespace
