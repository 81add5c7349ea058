// Physics2D: settings of the 2D world (gravity, layer matrix, automatic simulation, units) and
// its queries. Queries see the scene as it is when they run (what code moved or changed since
// the last step included). Hits give the collider, the point, the surface normal, the distance
// along the ray and the fraction of the cast.
//
// Layer masks: bit n set takes colliders of layer n. The default query mask is every layer but
// 2 ("Ignore Raycast"). A zero direction or a zero-length segment answers every collider that
// holds the origin.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <engine/handle.h>
#include <engine/math.h>

namespace engine {

class Collider2D;
class Rigidbody2D;

constexpr int32_t kDefaultRaycastLayers2D = ~(1 << 2);

struct RaycastHit2D {
    Handle<Collider2D> collider;  // none: no hit
    Handle<Rigidbody2D> rigidbody;
    Vector2 point;
    Vector2 normal;
    float distance = 0;
    float fraction = 0;
    explicit operator bool() const { return static_cast<bool>(collider); }
};

class Physics2D {
public:
    static Vector2 Gravity();
    static void SetGravity(Vector2 g);
    // On (default): the engine steps the world at every fixed step. Off: only Simulate does.
    static bool AutoSimulation();
    static void SetAutoSimulation(bool on);
    // Steps the world by dt now (push transforms, step, write back, deliver contact calls).
    static void Simulate(float dt);
    // Engine units per physics metre: a canvas-sized scene (hundreds of units) sets e.g. 100,
    // since the library moves a body at most 2 metres a step.
    static float UnitsPerMeter();
    static void SetUnitsPerMeter(float units);
    static bool QueriesHitTriggers();
    static void SetQueriesHitTriggers(bool on);

    static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layer1, int layer2);
    static void IgnoreCollision(Collider2D& a, Collider2D& b, bool ignore = true);
    static bool GetIgnoreCollision(const Collider2D& a, const Collider2D& b);

    static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance = INFINITY,
                                int32_t layer_mask = kDefaultRaycastLayers2D);
    // Every hit, nearest first.
    static std::vector<RaycastHit2D> RaycastAll(Vector2 origin, Vector2 direction,
                                                float distance = INFINITY,
                                                int32_t layer_mask = kDefaultRaycastLayers2D);
    // The same into `results` (emptied first; its memory is kept for the caller's next call).
    // Returns the number of hits.
    static size_t RaycastAll(Vector2 origin, Vector2 direction, std::vector<RaycastHit2D>& results,
                             float distance = INFINITY,
                             int32_t layer_mask = kDefaultRaycastLayers2D);
    // Hits along an unbounded ray, nearest first.
    static std::vector<RaycastHit2D> GetRayIntersectionAll(
        Vector2 origin, Vector2 direction, int32_t layer_mask = kDefaultRaycastLayers2D);
    static RaycastHit2D Linecast(Vector2 start, Vector2 end,
                                 int32_t layer_mask = kDefaultRaycastLayers2D);
    static RaycastHit2D CircleCast(Vector2 origin, float radius, Vector2 direction,
                                   float distance = INFINITY,
                                   int32_t layer_mask = kDefaultRaycastLayers2D);
    static std::vector<Handle<Collider2D>> OverlapCircleAll(
        Vector2 center, float radius, int32_t layer_mask = kDefaultRaycastLayers2D);
    // The same into `results` (emptied first, memory kept). Returns the number found.
    static size_t OverlapCircleAll(Vector2 center, float radius,
                                   std::vector<Handle<Collider2D>>& results,
                                   int32_t layer_mask = kDefaultRaycastLayers2D);
    static Handle<Collider2D> OverlapPoint(Vector2 point,
                                           int32_t layer_mask = kDefaultRaycastLayers2D);
};

// Registers the 2D physics component types with the engine's type registry (idempotent).
void RegisterPhysics2DTypes();

}  // namespace engine
