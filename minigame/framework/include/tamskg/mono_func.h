// Event relays of the stand-alone copy (CasualGame::Holvi::TamskG::MonoFunc): components that pass
// the contact or pointer events of their scene object on to subscribers. For every event the
// typed subscribers run first with the event's data; then, when there are parameterless
// subscribers, the data is stored in the relay's data field (other / eventData) and they run.
// Main thread only.
#pragma once

#include <engine/component.h>
#include <engine/event.h>
#include <engine/receivers.h>
#include <physics2d/collider2d.h>
#include <physics2d/collision2d.h>
#include <physics3d/collider.h>
#include <physics3d/collision.h>
#include <ui/event_system.h>

#include <optional>

namespace CasualGame::Holvi::TamskG::MonoFunc {

namespace detail {
// In the trigger form Store is the relay's engine::Handle field, built from the collider's
// address, so the relay keeps a handle and not a copy of the collider. Without parameterless
// subscribers the field is not touched and still holds its initial value or the collider of an
// earlier event.
template <class Data, class Store, class Arg>
void Relay(engine::Event<Arg>& typed, engine::Event<>& plain, Store& field, Data& data) {
    if (typed.ListenerCount() > 0) typed.Invoke(data);
    // The count is read only after the typed subscribers have returned, so a change they make to
    // the parameterless subscribers is seen here.
    if (plain.ListenerCount() > 0) {
        // The store must come before the call below, since the field is how a parameterless
        // subscriber gets the data from the relay. A typed subscriber that reads the field still
        // meets the previous value.
        field = Store(&data);
        plain.Invoke();
    }
}
// In the collision form both overloads accept a std::optional field, and partial ordering picks
// this one as the more specialised. The general form would try to build the optional from a
// pointer, while here the collision itself is copied in. Trigger relays cannot land here, because
// their field is a handle.
template <class Data, class Arg>
void Relay(engine::Event<Arg>& typed, engine::Event<>& plain, std::optional<Data>& field,
           const Data& data) {
    if (typed.ListenerCount() > 0) typed.Invoke(data);
    if (plain.ListenerCount() > 0) {
        // This replaces the copy of the earlier event. Nothing here resets the optional, so a
        // filled one means that some event reached parameterless subscribers, not that the contact
        // still lasts.
        field = data;
        plain.Invoke();
    }
}
}  // namespace detail

// The field argument names the typed event, and pasting a 2 to it names the parameterless one. The
// handle named other belongs to the single relay object, so an enter relay and an exit relay on
// the same scene object do not overwrite each other's collider.
#define TAMSKG_TRIGGER_RELAY(Name, Receiver, Hook, Collider, field)                   \
    class Name : public engine::Component, public engine::Receiver {                  \
    public:                                                                           \
        engine::Event<Collider&> field;                                               \
        engine::Event<> field##2;                                                     \
        engine::Handle<Collider> other;                                               \
                                                                                      \
    protected:                                                                        \
        void Hook(Collider& c) override { detail::Relay(field, field##2, other, c); } \
    };

// Typed subscribers get the collision by const reference and share the caller's object, while
// other holds a copy. It starts empty, so code that reads it outside a parameterless callback has
// to test it first.
#define TAMSKG_COLLISION_RELAY(Name, Receiver, Hook, Collision, field)                       \
    class Name : public engine::Component, public engine::Receiver {                         \
    public:                                                                                  \
        engine::Event<const Collision&> field;                                               \
        engine::Event<> field##2;                                                            \
        std::optional<Collision> other;                                                      \
                                                                                             \
    protected:                                                                               \
        void Hook(const Collision& c) override { detail::Relay(field, field##2, other, c); } \
    };

// This line yields a class with onTriggerEnter, which passes an engine::Collider&, and
// onTriggerEnter2, which passes nothing. The trailing 2 therefore marks the parameterless event,
// not 2D physics: the 2D class further down uses the same two member names and differs in its
// receiver and collider type.
TAMSKG_TRIGGER_RELAY(TamskFunc_OnTriggerEnter, TriggerReceiver, OnTriggerEnter, engine::Collider,
                     onTriggerEnter)
TAMSKG_TRIGGER_RELAY(TamskFunc_OnTriggerStay, TriggerReceiver, OnTriggerStay, engine::Collider,
                     onTriggerStay)
TAMSKG_TRIGGER_RELAY(TamskFunc_OnTriggerExit, TriggerReceiver, OnTriggerExit, engine::Collider,
                     onTriggerExit)
TAMSKG_TRIGGER_RELAY(TamskFunc_OnTriggerEnter2D, TriggerReceiver2D, OnTriggerEnter2D,
                     engine::Collider2D, onTriggerEnter)
TAMSKG_TRIGGER_RELAY(TamskFunc_OnTriggerStay2D, TriggerReceiver2D, OnTriggerStay2D,
                     engine::Collider2D, onTriggerStay)
TAMSKG_TRIGGER_RELAY(TamskFunc_OnTriggerExit2D, TriggerReceiver2D, OnTriggerExit2D,
                     engine::Collider2D, onTriggerExit)
TAMSKG_COLLISION_RELAY(TamskFunc_OnCollideEnter, CollisionReceiver, OnCollisionEnter,
                       engine::Collision, onCollideEnter)
TAMSKG_COLLISION_RELAY(TamskFunc_OnCollideStay, CollisionReceiver, OnCollisionStay,
                       engine::Collision, onCollideStay)
TAMSKG_COLLISION_RELAY(TamskFunc_OnCollideExit, CollisionReceiver, OnCollisionExit,
                       engine::Collision, onCollideExit)
TAMSKG_COLLISION_RELAY(TamskFunc_OnCollideEnter2D, CollisionReceiver2D, OnCollisionEnter2D,
                       engine::Collision2D, onCollideEnter)
TAMSKG_COLLISION_RELAY(TamskFunc_OnCollideStay2D, CollisionReceiver2D, OnCollisionStay2D,
                       engine::Collision2D, onCollideStay)
TAMSKG_COLLISION_RELAY(TamskFunc_OnCollideExit2D, CollisionReceiver2D, OnCollisionExit2D,
                       engine::Collision2D, onCollideExit)

#undef TAMSKG_TRIGGER_RELAY
#undef TAMSKG_COLLISION_RELAY

#define TAMSKG_POINTER_EVENT(Hook, field)                  \
    void Hook(ui::PointerEventData& data) override {       \
        if (field.ListenerCount() > 0) field.Invoke(data); \
        if ((field##2).ListenerCount() > 0) {              \
            eventData = data;                              \
            (field##2).Invoke();                           \
        }                                                  \
    }

class TamskFunc_PointerClick : public engine::Component,
                               public ui::IPointerDownHandler,
                               public ui::IPointerUpHandler,
                               public ui::IPointerClickHandler {
public:
    // One copy serves all three events. Typed subscribers work on the caller's own data, so their
    // changes are already in this copy when it is made; changes a parameterless subscriber makes
    // here do not travel back.
    ui::PointerEventData eventData;
    engine::Event<ui::PointerEventData&> onPointerDown, onPointerUp, onPointerClick;
    engine::Event<> onPointerDown2, onPointerUp2, onPointerClick2;

    // Each line expands to a complete method body, hence no semicolon. If only onPointerDown2 has
    // subscribers, a press fills eventData and the following release leaves the press data in it.
    TAMSKG_POINTER_EVENT(OnPointerDown, onPointerDown)
    TAMSKG_POINTER_EVENT(OnPointerUp, onPointerUp)
    TAMSKG_POINTER_EVENT(OnPointerClick, onPointerClick)
};

// Only entering and leaving are handled; pointer movement within the object raises nothing here.
class TamskFunc_PointerMove : public engine::Component,
                              public ui::IPointerEnterHandler,
                              public ui::IPointerExitHandler {
public:
    // Enter and exit overwrite the same copy, so a subscriber that needs both must save the first
    // one itself.
    ui::PointerEventData eventData;
    engine::Event<ui::PointerEventData&> onPointerEnter, onPointerExit;
    engine::Event<> onPointerEnter2, onPointerExit2;

    TAMSKG_POINTER_EVENT(OnPointerEnter, onPointerEnter)
    TAMSKG_POINTER_EVENT(OnPointerExit, onPointerExit)
};

class TamskFunc_Drag : public engine::Component,
                       public ui::IDragHandler,
                       public ui::IBeginDragHandler,
                       public ui::IEndDragHandler {
public:
    // The three drag events share this copy, and it holds default data until one of them first
    // finds a parameterless subscriber.
    ui::PointerEventData eventData;
    engine::Event<ui::PointerEventData&> onDrag, onBeginDrag, onEndDrag;
    engine::Event<> onDrag2, onBeginDrag2, onEndDrag2;

    // With subscribers on onDrag2 but none on onBeginDrag2, the start of a drag leaves eventData
    // as the previous gesture left it, and the first OnDrag refreshes it.
    TAMSKG_POINTER_EVENT(OnDrag, onDrag)
    TAMSKG_POINTER_EVENT(OnBeginDrag, onBeginDrag)
    TAMSKG_POINTER_EVENT(OnEndDrag, onEndDrag)
};

#undef TAMSKG_POINTER_EVENT

// Registers the fifteen relays under "CasualGame.Holvi.TamskG.MonoFunc.<name>".
void RegisterRelayTypes();

}  // namespace CasualGame::Holvi::TamskG::MonoFunc
