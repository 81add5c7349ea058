// The record one side of a 3D contact receives: the other side's object, collider and body, the
// relative velocity, the impulse and the contact points with normals pointing to the receiver.
#pragma once

#include <vector>

#include <engine/handle.h>
#include <engine/math.h>

namespace engine {

class Collider;
class Rigidbody;

struct ContactPoint {
    Vector3 point;
    Vector3 normal;  // unit, from the other collider towards this one
    float separation = 0;
};

class Collision {
public:
    ObjectHandle gameObject;  // the other side's object (its body's object when it has one)
    Handle<Collider> collider;
    Handle<Collider> otherCollider;  // the receiving side's collider
    Handle<Rigidbody> rigidbody;     // the other side's body, none when static
    Vector3 relativeVelocity;        // the other side's velocity minus the receiver's
    Vector3 impulse;                 // total impulse of the contact points, towards the receiver
    std::vector<ContactPoint> contacts;  // empty on exits

    int ContactCount() const { return static_cast<int>(contacts.size()); }
};

}  // namespace engine
