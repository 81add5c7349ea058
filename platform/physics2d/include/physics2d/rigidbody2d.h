// Rigidbody2D: a body simulated by the 2D world. It owns the colliders of its object and of
// descendants without a body of their own. Positions live in the object's transform (x, y and
// the rotation about z); the world writes them back after every step.
#pragma once

#include <cstddef>
#include <cstdint>

#include <engine/component.h>
#include <engine/math.h>

namespace engine {

enum class RigidbodyType2D { Dynamic, Kinematic, Static };

// How AddForce applies its vector: a force (mass times acceleration, over the step), an
// acceleration (ignores mass), an impulse (changes momentum at once), a velocity change.
enum class ForceMode2D { Force, Acceleration, Impulse, VelocityChange };

class Rigidbody2D : public Component {
public:
    // Editor-set fields (registered under these names).
    RigidbodyType2D bodyType = RigidbodyType2D::Dynamic;
    float mass = 1;
    float gravityScale = 1;
    // v <- v / (1 + drag * dt) each step; never negative.
    float drag = 0;
    float angularDrag = 0.05f;
    bool freezePositionX = false;
    bool freezePositionY = false;
    bool freezeRotation = false;
    bool simulated = true;

    Vector2 Velocity() const { return velocity_; }
    // Non-finite values are refused and logged.
    void SetVelocity(Vector2 v);
    float AngularVelocity() const { return angular_velocity_; }  // degrees per second
    void SetAngularVelocity(float degrees_per_second);
    Vector2 Position() const;
    void AddForce(Vector2 force, ForceMode2D mode = ForceMode2D::Force);
    void AddTorque(float torque);  // N m, applied over the next step
    bool IsKinematic() const { return bodyType == RigidbodyType2D::Kinematic; }
    bool IsAwake() const;

protected:
    void OnEnabled() override;
    void OnDisabled() override;
    void OnDestroyed() override;

private:
    friend struct Physics2DAccess;
    Vector2 velocity_{};
    float angular_velocity_ = 0;
    Vector2 pending_force_{};    // applied at the next step, then cleared
    Vector2 pending_impulse_{};  // momentum change
    float pending_torque_ = 0;
    bool velocity_set_ = false;  // SetVelocity since the last step
    void* body_ = nullptr;       // b2Body while in the world
    uint64_t stamp_seen_ = 0;    // transform stamp after the last write-back
    // The library pose (physics units, radians) the transform shows since the last write-back
    // or push; a step that leaves it so writes nothing.
    float shown_x_ = 0, shown_y_ = 0, shown_angle_ = 0;
    bool pose_shown_ = false;
    bool mass_dirty_ = true;        // fixtures built on the body since its mass was set
    size_t list_index_ = SIZE_MAX;  // place in the world's body list
    uint32_t depth_ = 0;            // ancestors of its object at the last sync's look
};

}  // namespace engine
