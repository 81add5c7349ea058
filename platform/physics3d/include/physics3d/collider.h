// 3D colliders: box, sphere, capsule and static triangle meshes. A collider joins the body on
// its object or nearest ancestor; without one it is static. Sizes follow the object's scale;
// sizes of 0 or below are clamped to a small positive size with a warning.
#pragma once

#include <cstdint>
#include <vector>

#include <engine/component.h>
#include <engine/handle.h>
#include <engine/math.h>

namespace engine {

class Rigidbody;

// How two materials' values combine for a touching pair; the higher-ranked mode of the two
// applies (Maximum > Multiply > Minimum > Average).
enum class PhysicMaterialCombine { Average, Minimum, Multiply, Maximum };

struct PhysicMaterial {
    float dynamicFriction = 0.6f;
    float staticFriction = 0.6f;
    float bounciness = 0;
    PhysicMaterialCombine frictionCombine = PhysicMaterialCombine::Average;
    PhysicMaterialCombine bounceCombine = PhysicMaterialCombine::Average;
};

// The combined value of a pair as the modes above define it.
float CombineMaterial(float a, PhysicMaterialCombine ma, float b, PhysicMaterialCombine mb);

class Collider : public Component {
public:
    bool isTrigger = false;
    PhysicMaterial sharedMaterial;

    Handle<Rigidbody> AttachedRigidbody() const;
    // Call after changing fields from code, so that the next step rebuilds the shape.
    void MarkChanged();
    // Whether the world has a shape for it (false for an empty collider).
    bool HasShape() const { return shape_ != nullptr; }

protected:
    void OnEnabled() override;
    void OnDisabled() override;
    void OnDestroyed() override;

private:
    friend struct Physics3DAccess;
    uint64_t version_ = 1, built_version_ = 0, built_stamp_ = 0;
    int built_layer_ = -1;
    void* shape_ = nullptr;   // btCollisionShape (child shape of a body, or own object's)
    void* object_ = nullptr;  // own btCollisionObject when static or a trigger
    void* body_ = nullptr;    // the btRigidBody it is a child of
    int child_index_ = -1;
    // The compound build it is part of, and its shape version and placement in the body then.
    uint64_t built_serial_ = 0, built_sig_ = 0;
    // The body it joins, as last looked up; valid while the world's body epoch and the
    // placements between it and that body (all ancestors' when none) are unchanged.
    Rigidbody* body_cache_ = nullptr;
    uint64_t body_cache_epoch_ = 0, body_cache_stamp_ = 0;
    // The contact calls (ContactCallBits) some receiver on the objects its calls go to (its own,
    // its body's) takes, and what they were worked out from: the receivers made, the world's
    // target epoch, the body's object and the placements up to it.
    uint32_t calls_ = 0;
    uint64_t calls_receivers_ = 0, calls_epoch_ = 0, calls_stamp_ = 0;
    const SceneObject* calls_body_owner_ = nullptr;
};

class BoxCollider : public Collider {
public:
    Vector3 center{};
    Vector3 size{1, 1, 1};
};

class SphereCollider : public Collider {
public:
    Vector3 center{};
    float radius = 0.5f;
};

class CapsuleCollider : public Collider {
public:
    Vector3 center{};
    float radius = 0.5f;
    float height = 2;
    int direction = 1;  // 0 x, 1 y, 2 z
};

// A static triangle mesh (bounding volume tree); on a body it is left out with an error.
// Indices in threes; bad indices or vertices log an error and give an empty collider.
class MeshCollider : public Collider {
public:
    std::vector<Vector3> vertices;
    std::vector<int32_t> triangles;
};

}  // namespace engine
