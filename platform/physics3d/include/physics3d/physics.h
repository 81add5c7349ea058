// Physics: settings of the 3D world and its queries. Queries see the scene as it is (shapes are
// brought up to date first). Layer masks: bit n takes colliders of layer n; the default mask is
// every layer but 2 ("Ignore Raycast"). Triggers are hit unless QueriesHitTriggers is off.
#pragma once

#include <cstdint>
#include <vector>

#include <engine/handle.h>
#include <engine/math.h>

namespace engine {

class Collider;
class Rigidbody;

constexpr int32_t kDefaultRaycastLayers = ~(1 << 2);

struct RaycastHit {
    Handle<Collider> collider;  // none: no hit
    Handle<Rigidbody> rigidbody;
    Vector3 point;
    Vector3 normal;
    float distance = 0;
    explicit operator bool() const { return static_cast<bool>(collider); }
};

class Physics {
public:
    static Vector3 Gravity();
    static void SetGravity(Vector3 g);
    static bool AutoSimulation();
    static void SetAutoSimulation(bool on);
    static void Simulate(float dt);
    static bool QueriesHitTriggers();
    static void SetQueriesHitTriggers(bool on);
    // Kept as a setting: collision records are made fresh for each call either way.
    static bool ReuseCollisionCallbacks();
    static void SetReuseCollisionCallbacks(bool on);

    static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layer1, int layer2);
    static void IgnoreCollision(Collider& a, Collider& b, bool ignore = true);

    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit,
                        float max_distance = INFINITY, int32_t layer_mask = kDefaultRaycastLayers);
    // Every hit, nearest first.
    static std::vector<RaycastHit> RaycastAll(Vector3 origin, Vector3 direction,
                                              float max_distance = INFINITY,
                                              int32_t layer_mask = kDefaultRaycastLayers);
    static bool SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit& hit,
                           float max_distance = INFINITY,
                           int32_t layer_mask = kDefaultRaycastLayers);
    static std::vector<Handle<Collider>> OverlapSphere(Vector3 center, float radius,
                                                       int32_t layer_mask = kDefaultRaycastLayers);
};

// Registers the 3D physics component types with the engine's type registry (idempotent).
void RegisterPhysics3DTypes();

}  // namespace engine
