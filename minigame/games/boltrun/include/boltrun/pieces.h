// The level's pieces: plates, screws, holes (slots), locks, keys and the end area. Pictures are
// UI images shown or hidden through their objects.
#pragma once

#include <cstdint>
#include <functional>

#include <animation/animator.h>
#include <engine/component.h>
#include <engine/event.h>
#include <engine/handle.h>
#include <engine/receivers.h>
#include <physics2d/collider2d.h>
#include <physics2d/hinge_joint2d.h>
#include <physics2d/rigidbody2d.h>
#include <ui/event_system.h>

namespace CasualGame::DrellBoltrun {

class ScrewManager;

class Plate : public engine::Component, public engine::CollisionReceiver2D {
public:
    enum class Layer : int32_t { Low = 0, Hight = 1 };
    enum class Shape : int32_t {
        One = 0,
        Ten = 1,
        V = 2,
        N = 3,
        M = 4,
        O = 5,
        Solid = 6,
        Gear = 7
    };
    static constexpr int32_t kShapeCount = 8;

    Layer layer = Layer::Low;
    Shape shape = Shape::One;
    engine::Handle<ui::Image> SlotImg;  // template of this plate's hole picture
    engine::Handle<engine::Rigidbody2D> Rigidbody;
    engine::Handle<engine::Collider2D> Collider;
    float Velocity = 0;  // angular velocity given at start, degrees per second
    int32_t ID = 0;

    Layer LayerType() const { return layer; }
    void SetLayerType(Layer l) { layer = l; }
    Shape ShapeType() const { return shape; }
    void SetShapeType(Shape s) { shape = s; }
    void Setup(Layer l, Shape s) {
        layer = l;
        shape = s;
    }

protected:
    void Start() override;
    void OnCollisionEnter2D(const engine::Collision2D& collision) override;
};

class Screw : public engine::Component {
public:
    engine::Handle<ui::Image> ScrewImg;             // seated
    engine::Handle<ui::Image> HoldImg;              // lifted
    engine::Handle<animation::Animator> ScrewAnim;  // not driven
    engine::Handle<engine::Collider2D> Collider;
    engine::Handle<engine::HingeJoint2D> HingeJointA;
    engine::Handle<engine::HingeJoint2D> HingeJointB;
    bool isUp = false;

    bool IsUp() const { return isUp; }
    void Init() { Down(); }
    void Down(bool isAnim = false, bool isAudio = false);
    void Up(bool isAnim = false, bool isAudio = false);
    void DriveIn() { Down(); }
    // Down, then both joints lose their connected body.
    void DriveOut();
    // The screw's object and both joints' objects.
    void SetLayer(int layer);
};

class Lock : public engine::Component {
public:
    engine::Handle<animation::Animator> Animator;  // state "Unlock"
    // Plays "Unlock" and runs action one second (game time) later.
    void Play(std::function<void()> action);
};

// A hole.
class Slot : public engine::Component, public engine::CollisionReceiver2D {
public:
    enum class SlotState : int32_t { Empty = 0, HaveScrew = 1, HaveLock = 2, HaveScrewAndLock = 3 };

    SlotState InitState = SlotState::Empty;
    engine::Handle<engine::CircleCollider2D> Collider;
    engine::Handle<ui::Image> SlotImg;  // the hole picture on the board
    engine::Handle<Screw> ScrewObj;
    engine::Handle<Lock> LockObj;
    int32_t ID = 0;
    engine::Handle<ui::Image> SlotImgLow;    // cut into a low plate
    engine::Handle<ui::Image> SlotImgHight;  // cut into a high plate
    bool isSlotting = false;

    bool IsSlotting() const { return isSlotting; }
    // Stores the state and shows the screw and lock it holds; an unknown value is only stored.
    void ChangeState(SlotState state);
    void DoScrewUp();
    void DoScrewDown();
    void DoScrewDriveIn();
    void DoScrewDriveOut();
    void DoSlotUpdate() { ChangeState(InitState); }
    // Plays the lock and then opens the hole (HaveLock -> Empty, HaveScrewAndLock -> HaveScrew).
    void DoUnlock();
    // Applies the state; unless slotted already, cuts the hole into the plates above it.
    void DoSlotting();
    void DoClear() { isSlotting = false; }

protected:
    void OnCollisionEnter2D(const engine::Collision2D& collision) override;
};

class Key : public engine::Component, public engine::TriggerReceiver2D {
public:
    engine::Handle<engine::Collider2D> Collider;
    int32_t ID = 0;
    engine::Event<Key*> OnTrigger;

protected:
    // Fires once: the key's own collider is disabled.
    void OnTriggerEnter2D(engine::Collider2D& other) override;
};

class EndArea : public engine::Component, public engine::TriggerReceiver2D {
public:
    engine::Handle<engine::Collider2D> collider;
    engine::Event<Plate*> OnTrigger;

protected:
    void OnTriggerEnter2D(engine::Collider2D& other) override;
};

}  // namespace CasualGame::DrellBoltrun
