// Rigidbody: a body simulated by the 3D world. It owns the colliders of its object and of
// descendants without a body of their own; the world writes its pose back after every step.
#pragma once

#include <engine/component.h>
#include <engine/math.h>

namespace engine {

// How AddForce applies its vector: a force (over the step), an acceleration (ignores mass), an
// impulse (at once), a velocity change (at once, ignores mass).
enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };

class Rigidbody : public Component {
public:
    float mass = 1;
    // v <- v / (1 + drag * dt) each step; never negative.
    float drag = 0;
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool isKinematic = false;
    bool freezePositionX = false, freezePositionY = false, freezePositionZ = false;
    bool freezeRotationX = false, freezeRotationY = false, freezeRotationZ = false;

    Vector3 Velocity() const { return velocity_; }
    // Non-finite values are refused and logged.
    void SetVelocity(Vector3 v);
    Vector3 AngularVelocity() const { return angular_velocity_; }  // radians per second
    void SetAngularVelocity(Vector3 v);
    void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
    void AddTorque(Vector3 torque);

protected:
    void OnEnabled() override;
    void OnDisabled() override;
    void OnDestroyed() override;

private:
    friend struct Physics3DAccess;
    Vector3 velocity_{}, angular_velocity_{};
    Vector3 pending_force_{}, pending_impulse_{}, pending_torque_{};
    bool velocity_set_ = false;
    void* body_ = nullptr;  // btRigidBody
    uint64_t stamp_seen_ = 0;
    bool shape_dirty_ = true;
    uint64_t build_serial_ = 0;  // of its compound's last build; 0 when none
    uint32_t depth_ = 0;         // ancestors of its object at the last sync
    // A body made (copies too) may become a collider's body: the world's target epoch grows.
    struct MadeNote {
        MadeNote();
        MadeNote(const MadeNote&) : MadeNote() {}
        MadeNote& operator=(const MadeNote&) { return *this; }
    } made_note_;
};

}  // namespace engine
