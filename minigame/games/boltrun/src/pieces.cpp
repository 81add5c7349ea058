// Plates, screws, holes, locks, keys and the end area.
#include "boltrun/pieces.h"

#include <engine/log.h>
#include <engine/scene_object.h>
#include <engine/task.h>
#include <physics2d/collision2d.h>

#include "boltrun/presentation.h"
#include "boltrun/screw_manager.h"

namespace CasualGame::DrellBoltrun {

namespace {

void Show(const engine::Handle<ui::Image>& picture, bool shown) {
    if (ui::Image* image = picture.Get()) image->Owner().SetActive(shown);
}

// Switches the whole object on or off, not just the component; null is ignored, so holes without a
// screw or lock need no test by callers.
void ShowObject(engine::Component* c, bool shown) {
    if (c) c->Owner().SetActive(shown);
}

std::string ContactLine(const char* what, const std::string& other, const std::string& self) {
    return std::string(what) + ", collision = " + other + ", base = " + self;
}

// Both parameters are taken by value, so they live in the coroutine's frame and action is still
// there after the wait.
engine::Task<void> After(double seconds, std::function<void()> action) {
    co_await engine::WaitSeconds(seconds);
    action();
}

}  // namespace

// Velocity is applied once as a starting spin; changing the field later does not affect the body.
void Plate::Start() {
    if (engine::Rigidbody2D* body = Rigidbody.Get()) body->SetAngularVelocity(Velocity);
}

void Plate::OnCollisionEnter2D(const engine::Collision2D& collision) {
    engine::SceneObject* other = collision.gameObject.Get();
    engine::Log::Info(ContactLine("OnCollisionEnter2D", other ? other->Name() : "", Name()));
}

void Screw::Down(bool, bool) {
    isUp = false;
    Show(ScrewImg, true);
    Show(HoldImg, false);
}

// Mirror of Down: of the two pictures one is shown and the other hidden, in step with isUp. The
// joints are untouched, so a raised screw still holds its plates until DriveOut.
void Screw::Up(bool, bool) {
    isUp = true;
    Show(ScrewImg, false);
    Show(HoldImg, true);
}

void Screw::DriveOut() {
    Down();
    if (engine::HingeJoint2D* a = HingeJointA.Get()) a->connectedBody = {};
    if (engine::HingeJoint2D* b = HingeJointB.Get()) b->connectedBody = {};
}

// A number outside the engine's range, such as -1 from a failed name lookup, is logged and changes
// nothing.
void Screw::SetLayer(int layer) {
    if (layer < 0 || layer >= engine::kLayerCount) {
        engine::Log::Warning("Screw " + Name() + ": no such physics layer " +
                             std::to_string(layer));
        return;
    }
    Owner().SetLayer(layer);
    // The joints may sit on objects of their own, each with its own layer, so those are switched
    // along with the screw.
    if (engine::HingeJoint2D* a = HingeJointA.Get()) a->Owner().SetLayer(layer);
    if (engine::HingeJoint2D* b = HingeJointB.Get()) b->Owner().SetLayer(layer);
}

// The action runs one second after the animation is started, a fixed wait not tied to the clip's
// length. An empty action starts no routine.
void Lock::Play(std::function<void()> action) {
    PlayState(Animator, "Unlock");
    if (!action) return;
    StartRoutine(After(1.0, std::move(action)));
}

// InitState doubles as the current state, so this both records it and shows the matching objects.
// A value outside the four cases is recorded but leaves visibility as it was.
void Slot::ChangeState(SlotState state) {
    InitState = state;
    switch (state) {
        case SlotState::Empty:
            ShowObject(ScrewObj.Get(), false);
            ShowObject(LockObj.Get(), false);
            break;
        case SlotState::HaveScrew:
            ShowObject(ScrewObj.Get(), true);
            ShowObject(LockObj.Get(), false);
            break;
        case SlotState::HaveLock:
            ShowObject(ScrewObj.Get(), false);
            ShowObject(LockObj.Get(), true);
            break;
        case SlotState::HaveScrewAndLock:
            ShowObject(ScrewObj.Get(), true);
            ShowObject(LockObj.Get(), true);
            break;
    }
}

void Slot::DoScrewUp() {
    if (Screw* s = ScrewObj.Get()) s->Up();
}

void Slot::DoScrewDown() {
    if (Screw* s = ScrewObj.Get()) s->Down();
}

// Ends in HaveScrew, which also hides any lock. Joints are not bound here.
void Slot::DoScrewDriveIn() {
    if (Screw* s = ScrewObj.Get()) s->Down();
    ChangeState(SlotState::HaveScrew);
}

void Slot::DoScrewDriveOut() {
    if (Screw* s = ScrewObj.Get()) s->DriveOut();
    ChangeState(SlotState::Empty);
}

void Slot::DoUnlock() {
    Lock* lock = LockObj.Get();
    if (!lock) return;
    // The callback runs a second later, when the hole may be gone, so it holds a handle and checks
    // it instead of keeping this.
    engine::Handle<Slot> self(this);
    lock->Play([self] {
        Slot* hole = self.Get();
        if (!hole) return;
        // The state is read when the wait ends, not when it began. A lock alone leaves Empty, a
        // lock with a screw leaves HaveScrew, and a hole whose lock is already gone is not
        // changed.
        if (hole->InitState == SlotState::HaveLock)
            hole->ChangeState(SlotState::Empty);
        else if (hole->InitState == SlotState::HaveScrewAndLock)
            hole->ChangeState(SlotState::HaveScrew);
    });
}

// The state is shown on every call, but the cutting happens once: Slotting moves the hole away
// from its plate, so a repeat would no longer find it. Without a manager above, isSlotting stays
// false and a later call can try again.
void Slot::DoSlotting() {
    ChangeState(InitState);
    if (isSlotting) return;
    engine::SceneObject* parent = Owner().ParentPtr();
    if (!parent) return;
    if (auto manager = parent->GetComponentInParent<ScrewManager>(true)) {
        manager->Slotting(*this);
        isSlotting = true;
    }
}

void Slot::OnCollisionEnter2D(const engine::Collision2D& collision) {
    engine::SceneObject* other = collision.gameObject.Get();
    engine::Log::Info(ContactLine("OnCollisionEnter2D", other ? other->Name() : "", Name()));
}

void Key::OnTriggerEnter2D(engine::Collider2D& other) {
    engine::Collider2D* own = Collider.Get();
    if (own && !own->Enabled()) return;  // spent earlier in this step's calls
    engine::Log::Info(ContactLine("OnTriggerEnter2D", other.Name(), Name()));
    // Disabled before the listeners run, so they already see the key as spent and a further
    // contact in the same step returns early.
    if (own) own->SetEnabled(false);
    OnTrigger.Invoke(this);
}

void EndArea::OnTriggerEnter2D(engine::Collider2D& other) {
    engine::Log::Info(ContactLine("OnTriggerEnter2D", other.Name(), Name()));
    // Without listeners the component lookup is pointless. Objects that are not plates are logged
    // but not passed on.
    if (OnTrigger.ListenerCount() == 0) return;
    if (auto plate = other.Owner().GetComponent<Plate>()) OnTrigger.Invoke(plate.Get());
}

}  // namespace CasualGame::DrellBoltrun
