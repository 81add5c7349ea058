// The record one side of a 2D contact receives: the other side's object, collider and body,
// the relative velocity, and the contact points with normals pointing towards the receiver.
#pragma once

#include <vector>

#include <engine/handle.h>
#include <engine/math.h>

namespace engine {

class Collider2D;
class Rigidbody2D;

struct ContactPoint2D {
    Vector2 point;
    Vector2 normal;  // unit, from the other collider towards this one
    float separation = 0;
    float normalImpulse = 0;
};

class Collision2D {
public:
    ObjectHandle gameObject;      // the other side's object (its body's object when it has a body)
    Handle<Collider2D> collider;  // the other side's collider
    Handle<Collider2D> otherCollider;  // the receiving side's collider
    Handle<Rigidbody2D> rigidbody;     // the other side's body, none when static
    Handle<Rigidbody2D> otherRigidbody;
    Vector2 relativeVelocity;  // the other side's velocity minus the receiver's
    bool enabled = true;

    const std::vector<ContactPoint2D>& Contacts() const { return contacts; }
    int ContactCount() const { return static_cast<int>(contacts.size()); }
    // Sum of the contact points' normal impulses.
    float Impulse() const {
        float sum = 0;
        for (const auto& c : contacts) sum += c.normalImpulse;
        return sum;
    }

    std::vector<ContactPoint2D> contacts;  // empty on exits
};

}  // namespace engine
