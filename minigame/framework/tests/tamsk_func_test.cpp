// Event relays: typed subscribers first, then the data field written for parameterless ones;
// nothing written without them. Events are delivered through the engine's receiver interfaces.
#include <tamskg/mono_func.h>

#include "framework_fixture.h"

namespace tamskg_test {
namespace {

namespace MF = CasualGame::Holvi::TamskG::MonoFunc;

// Each test attaches relay components, subscribes to their events and calls the engine's receiver
// methods by hand, so no physics or input has to run. A relay offers two events per message: a
// typed one that passes the argument, and one without parameters, whose name ends in 2, whose
// subscribers read the argument from a field of the relay. The tests follow when that field is
// written and in which order the subscribers run.
class TamskFunc : public FrameworkTest<StandAloneCopy> {};

TEST_F(TamskFunc, TriggerRelayOrderAndDataField) {
    engine::ObjectHandle object = engine::SceneObject::Create("hole");
    auto* relay = object->AddComponent<MF::TamskFunc_OnTriggerEnter>().Get();
    auto* first = engine::SceneObject::Create("a")->AddComponent<engine::BoxCollider>().Get();
    auto* second = engine::SceneObject::Create("b")->AddComponent<engine::BoxCollider>().Get();
    engine::TriggerReceiver& receiver = *relay;

    receiver.OnTriggerEnter(*first);  // nobody listens
    EXPECT_TRUE(relay->other.IsNone());

    std::vector<std::string> order;
    relay->onTriggerEnter.AddListener(
        [&](engine::Collider& c) { order.push_back("typed " + c.Name()); });
    receiver.OnTriggerEnter(*first);
    EXPECT_TRUE(relay->other.IsNone());  // typed subscribers alone leave it

    // This subscriber reads the field inside the callback, so "plain b" shows that the field was
    // written before the parameterless event fired.
    relay->onTriggerEnter2.AddListener([&] { order.push_back("plain " + relay->other->Name()); });
    receiver.OnTriggerEnter(*second);
    // The first delivery reached the typed subscriber alone, since the plain one was added later.
    // The second reached both, typed first.
    EXPECT_EQ(order, (std::vector<std::string>{"typed a", "typed b", "plain b"}));
    EXPECT_EQ(relay->other.Get(), second);
}

TEST_F(TamskFunc, CollisionAndPointerRelays) {
    engine::ObjectHandle object = engine::SceneObject::Create("part");
    auto* collide = object->AddComponent<MF::TamskFunc_OnCollideExit2D>().Get();
    auto* click = object->AddComponent<MF::TamskFunc_PointerClick>().Get();
    auto* drag = object->AddComponent<MF::TamskFunc_Drag>().Get();

    engine::Collision2D record;
    record.gameObject = object;
    int exits = 0;
    collide->onCollideExit2.AddListener([&] {
        ++exits;
        EXPECT_EQ(collide->other->gameObject, object);
    });
    // The cast calls the handler through the receiver interface, the same route the engine uses.
    static_cast<engine::CollisionReceiver2D&>(*collide).OnCollisionExit2D(record);
    EXPECT_EQ(exits, 1);

    // Each pointer event reaches its own pair of fields only.
    ui::PointerEventData data;
    data.clickCount = 2;
    std::vector<std::string> seen;
    click->onPointerClick.AddListener(
        [&](ui::PointerEventData& d) { seen.push_back("click " + std::to_string(d.clickCount)); });
    click->onPointerUp2.AddListener(
        [&] { seen.push_back("up " + std::to_string(click->eventData.clickCount)); });
    drag->onBeginDrag2.AddListener([&] { seen.push_back("begin"); });
    static_cast<ui::IPointerClickHandler&>(*click).OnPointerClick(data);
    EXPECT_EQ(click->eventData.clickCount, 0);  // only typed subscribers of the click
    // A new count separates this event from the click: "up 3" can come only from the data written
    // by the pointer-up call.
    data.clickCount = 3;
    static_cast<ui::IPointerUpHandler&>(*click).OnPointerUp(data);
    // The pointer-down and drag calls have no subscribers here and add nothing to the list.
    static_cast<ui::IPointerDownHandler&>(*click).OnPointerDown(data);
    static_cast<ui::IDragHandler&>(*drag).OnDrag(data);
    static_cast<ui::IBeginDragHandler&>(*drag).OnBeginDrag(data);
    EXPECT_EQ(seen, (std::vector<std::string>{"click 2", "up 3", "begin"}));
}

}  // namespace
}  // namespace tamskg_test
