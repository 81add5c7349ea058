// Placement of a scene object: local position, rotation and scale relative to its parent, and the
// world values and matrices derived from them.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/math.h"

namespace engine {

class SceneObject;

namespace detail {
// Next value of the process-wide transform change counter (never 0, only grows).
uint64_t NextTransformStamp();
// The same, taken for a new transform or a change of placement or parent.
uint64_t NextPlacementStamp();
}  // namespace detail

class Transform {
public:
    explicit Transform(SceneObject& owner) : owner_(&owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    SceneObject& Owner() const { return *owner_; }
    // Parent's transform, nullptr for a root object.
    Transform* Parent() const;

    Vector3 LocalPosition() const { return position_; }
    void SetLocalPosition(Vector3 p) {
        position_ = p;
        Touch();
    }
    Quaternion LocalRotation() const { return rotation_; }
    void SetLocalRotation(Quaternion q) {
        rotation_ = q.Normalized();
        Touch();
    }
    Vector3 LocalEulerAngles() const { return rotation_.EulerAngles(); }
    void SetLocalEulerAngles(Vector3 degrees) { SetLocalRotation(Quaternion::Euler(degrees)); }
    // Both at once: one change stamp.
    void SetLocalPositionAndRotation(Vector3 p, Quaternion q) {
        position_ = p;
        rotation_ = q.Normalized();
        Touch();
    }
    Vector3 LocalScale() const { return scale_; }
    void SetLocalScale(Vector3 s) {
        scale_ = s;
        Touch();
    }

    Vector3 Position() const;
    void SetPosition(Vector3 world);
    Quaternion Rotation() const;
    void SetRotation(Quaternion world);
    Vector3 EulerAngles() const { return Rotation().EulerAngles(); }
    void SetEulerAngles(Vector3 degrees) { SetRotation(Quaternion::Euler(degrees)); }
    // World scale as far as a scale vector can express it (exact without skew); kept like the
    // world matrices.
    Vector3 WorldScale() const;

    Matrix4x4 LocalMatrix() const { return Matrix4x4::TRS(position_, rotation_, scale_); }
    // Both are kept until the placement of this object or of an ancestor changes.
    Matrix4x4 LocalToWorldMatrix() const;
    Matrix4x4 WorldToLocalMatrix() const;

    Vector3 TransformPoint(Vector3 local) const {
        return LocalToWorldMatrix().MultiplyPoint(local);
    }
    Vector3 InverseTransformPoint(Vector3 world) const {
        return WorldToLocalMatrix().MultiplyPoint(world);
    }
    Vector3 TransformDirection(Vector3 local) const { return Rotation() * local; }
    Vector3 InverseTransformDirection(Vector3 world) const { return Rotation().Inverse() * world; }

    Vector3 Right() const { return Rotation() * Vector3::Right(); }
    Vector3 Up() const { return Rotation() * Vector3::Up(); }
    Vector3 Forward() const { return Rotation() * Vector3::Forward(); }

    // Moves by a world-space offset.
    void Translate(Vector3 world_offset) { SetPosition(Position() + world_offset); }
    // Rotates by Euler angles in local space.
    void Rotate(Vector3 degrees) { SetLocalRotation(rotation_ * Quaternion::Euler(degrees)); }

    // Same as SceneObject::SetParent.
    void SetParent(Transform* parent, bool world_position_stays = true);

    // Change stamps: values of one process-wide counter, taken when the local placement or the
    // parent changes. A reader keeps the stamp it last saw and compares: a larger one means
    // "changed since". HierarchyChangeStamp also covers the ancestors' changes.
    uint64_t ChangeStamp() const { return stamp_; }
    uint64_t HierarchyChangeStamp() const;

private:
    friend class SceneObject;
    void Touch() { stamp_ = detail::NextPlacementStamp(); }

    // World matrices, rotation and scale with the hierarchy stamp they were computed at (0: not
    // yet).
    struct WorldCache {
        uint64_t to_world_stamp = 0;
        uint64_t to_local_stamp = 0;
        uint64_t rotation_stamp = 0;
        uint64_t scale_stamp = 0;
        Matrix4x4 to_world;
        Matrix4x4 to_local;
        Quaternion rotation;
        Vector3 scale;
    };
    WorldCache& Cache() const;

    SceneObject* owner_;
    Vector3 position_{};
    Quaternion rotation_{};
    Vector3 scale_{1, 1, 1};
    uint64_t stamp_ = detail::NextPlacementStamp();
    // HierarchyChangeStamp as last worked out, and the count of placement stamps then (0: never):
    // while no placement stamp has been taken since, no placement or parent anywhere has changed.
    mutable uint64_t hierarchy_stamp_ = 0;
    mutable uint64_t hierarchy_checked_ = 0;
    mutable std::unique_ptr<WorldCache> cache_;  // made on first use
};

}  // namespace engine
