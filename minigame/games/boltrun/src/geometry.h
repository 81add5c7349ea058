// Collider geometry the game needs outside the physics world: a circle's radius in another
// object's space, and a point test on the collider's own shape (usable before the world has
// stepped).
#pragma once

#include <engine/math.h>
#include <engine/transform.h>
#include <physics2d/collider2d.h>

namespace CasualGame::DrellBoltrun {

// The circle's radius in units of world size unit (a space's x scale).
float RadiusIn(const engine::CircleCollider2D& circle, float unit);
// The same with the circle's world scale already known.
float RadiusIn(const engine::CircleCollider2D& circle, engine::Vector3 world_scale, float unit);
// Whether the world point lies inside the collider's box, circle or polygon at its object's
// current placement; other kinds ask the world.
bool ContainsPoint(const engine::Collider2D& collider, engine::Vector2 world);

}  // namespace CasualGame::DrellBoltrun
