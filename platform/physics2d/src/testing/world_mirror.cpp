// Build order, library world and summary of the 2D world, for mirrors on a raw Box2D world.
#include "physics2d/testing/world_mirror.h"

#include "../world2d.h"

namespace engine::testing {

// Exposes the 2D world for comparison with another Box2D world: its live handles in list order,
// its library pointers, and a summary that can be made of either world. Nothing here syncs or
// changes the world.
BuildOrder2D WorldBuildOrder2D() {
    const World2DState& w = World2D();
    BuildOrder2D order;
    for (const auto& h : w.bodies)
        if (h) order.bodies.push_back(h);
    for (const auto& h : w.colliders)
        if (h) order.colliders.push_back(h);
    for (const auto& h : w.joints)
        if (h) order.joints.push_back(h);
    return order;
}

const b2World* LibraryWorld2D() {
    // The pointer is borrowed; the world state keeps ownership.
    return World2D().world.get();
}

const b2Body* LibraryBody2D(const Rigidbody2D& body) {
    return Physics2DAccess::BodyOf(body);
}

WorldSummary2D Summarize(const b2World& world) {
    WorldSummary2D s;
    s.bodies = world.GetBodyCount();
    s.joints = world.GetJointCount();
    for (const b2Body* b = world.GetBodyList(); b; b = b->GetNext()) {
        for (const b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) ++s.shapes;
        if (b->GetType() != b2_dynamicBody) continue;
        s.awake += b->IsAwake();
        // Added up in double to limit rounding: a dynamic body at (1,2) with angle 0.5 adds 3.5.
        // Other body types count only towards bodies and shapes.
        s.checksum += double{b->GetPosition().x} + b->GetPosition().y + b->GetAngle();
    }
    for (const b2Contact* c = world.GetContactList(); c; c = c->GetNext())
        s.touching += c->IsTouching();
    return s;
}

}  // namespace engine::testing
