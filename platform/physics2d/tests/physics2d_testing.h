// Test scene helpers: an engine with a 0.02 s fixed step and frame, bodies and colliders made
// in one call, and a component that records every contact call it receives.
#pragma once

#include <gtest/gtest.h>

#include <engine/receivers.h>
#include <engine/scene.h>
#include <engine/testing/engine_fixture.h>

#include <string>
#include <vector>

#include "physics2d/collider2d.h"
#include "physics2d/collision2d.h"
#include "physics2d/hinge_joint2d.h"
#include "physics2d/physics2d.h"
#include "physics2d/rigidbody2d.h"

namespace physics2dtest {

// The static inside an inline function is one list for the whole program, so the fixture clears it
// before each test.
inline std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

// Notes "<object>:<call>:<other object>" for every 2D contact call.
class ContactLog : public engine::Component,
                   public engine::CollisionReceiver2D,
                   public engine::TriggerReceiver2D {
public:
    int enters = 0, stays = 0, exits = 0;
    // Holds the latest enter or stay; an exit leaves it as it was, and trigger calls do not touch
    // it.
    engine::Collision2D last;
    void OnCollisionEnter2D(const engine::Collision2D& c) override {
        ++enters;
        last = c;
        Note("enter", c.collider);
    }
    void OnCollisionStay2D(const engine::Collision2D& c) override {
        ++stays;
        last = c;
    }
    void OnCollisionExit2D(const engine::Collision2D& c) override {
        ++exits;
        Note("exit", c.collider);
    }
    void OnTriggerEnter2D(engine::Collider2D& other) override {
        ++enters;
        Note("trigger-enter", engine::Handle<engine::Collider2D>(&other));
    }
    // Stays are counted but not noted, so the list holds just the enters and exits in order.
    void OnTriggerStay2D(engine::Collider2D&) override { ++stays; }
    void OnTriggerExit2D(engine::Collider2D& other) override {
        ++exits;
        Note("trigger-exit", engine::Handle<engine::Collider2D>(&other));
    }

private:
    void Note(const char* what, const engine::Handle<engine::Collider2D>& other) {
        // The other collider may be gone by the time of the call; an empty handle is noted as
        // "none", as in "ball:exit:none".
        Calls().push_back(Name() + ":" + what + ":" +
                          (other ? other->Name() : std::string("none")));
    }
};

class Physics2DTest : public ::testing::Test {
protected:
    // With frame and fixed step both at 0.02 s, a frame stands for one physics step. The engine
    // member is built before this body runs, so the types are registered with an engine in place.
    Physics2DTest() : fx(0.02, [](engine::EngineOptions& o) { o.fixed_delta_time = 0.02; }) {
        engine::RegisterPhysics2DTypes();
        Calls().clear();
    }

    engine::ObjectHandle Ball(const std::string& name, engine::Vector2 at, float radius = 0.5f) {
        auto o = engine::SceneObject::Create(name);
        o->GetTransform().SetPosition({at.x, at.y, 0});
        o->AddComponent<engine::Rigidbody2D>();
        o->AddComponent<engine::CircleCollider2D>()->radius = radius;
        return o;
    }
    // A static box whose top face is at top.
    engine::ObjectHandle Ground(const std::string& name, float top = 0, float width = 20) {
        auto o = engine::SceneObject::Create(name);
        // The box is 1 high, so its centre sits half a unit below the top: top 0 gives a box from
        // -1 to 0. No body is added, which keeps it static.
        o->GetTransform().SetPosition({0, top - 0.5f, 0});
        o->AddComponent<engine::BoxCollider2D>()->size = {width, 1};
        return o;
    }
    static float Y(const engine::ObjectHandle& o) { return o->GetTransform().Position().y; }
    // The cast cuts off the fraction, so 0.5 is added to round to the nearest frame: 1.5 s gives
    // 75 even if the division lands just below it.
    void Seconds(double s) { engine::Engine::RunFrames(static_cast<int64_t>(s / 0.02 + 0.5)); }

    engine::testing::EngineFixture fx;
};

}  // namespace physics2dtest
