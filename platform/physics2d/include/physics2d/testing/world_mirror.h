// For benchmarks and tests that look into the 2D world's Box2D world: the order the world builds
// its bodies, shapes and joints in, its library world and bodies, and a summary to compare two
// worlds by.
#pragma once

#include <box2d/box2d.h>

#include <vector>

#include <engine/handle.h>

#include "physics2d/collider2d.h"
#include "physics2d/hinge_joint2d.h"
#include "physics2d/rigidbody2d.h"

namespace engine::testing {

// The world's parts in the order its first sync builds them: after its anchor body, every body,
// then every collider (one without a body builds a static body of its own first), then every
// joint. Parts are listed from when their components are switched on.
struct BuildOrder2D {
    std::vector<Handle<Rigidbody2D>> bodies;
    std::vector<Handle<Collider2D>> colliders;
    std::vector<Handle<Joint2D>> joints;
};
BuildOrder2D WorldBuildOrder2D();

// The 2D world's Box2D world; none before anything was added to it.
const b2World* LibraryWorld2D();
// The library body the world holds for the body; null while it holds none.
const b2Body* LibraryBody2D(const Rigidbody2D& body);

struct WorldSummary2D {
    int bodies = 0, shapes = 0, joints = 0, awake = 0, touching = 0;
    double checksum = 0;  // sum of the dynamic bodies' x, y and angle
};
WorldSummary2D Summarize(const b2World& world);

}  // namespace engine::testing
