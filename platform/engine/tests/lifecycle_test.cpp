// Life-cycle ordering and ownership: batches in execution order, start before the first update,
// deferred and immediate destroy, handles of destroyed objects, exceptions confined to one call.
#include <engine/log.h>

#include <algorithm>
#include <stdexcept>

#include "recorder.h"

namespace enginetest {
namespace {

using namespace engine;

// Runs frames over small object trees and checks which hooks ran and in what order. Recorder
// components write entries such as "early:start" to one shared journal, which tests clear between
// phases so that each expected list holds just the steps in question. IndexOf turns an entry into
// its position for before-and-after checks and gives the journal's length when the entry is
// missing. Other components spawn objects, destroy them or throw from Update, to show how the
// frame copes with changes made while it runs.
size_t IndexOf(const std::string& entry) {
    auto& j = Journal();
    return static_cast<size_t>(std::find(j.begin(), j.end(), entry) - j.begin());
}

// Describes an object with one component of the named type. Children are passed as the last
// argument, so a whole tree can be written as one nested expression.
ObjectDescription Object(std::string name, std::string type,
                         std::vector<ObjectDescription> children = {}) {
    ObjectDescription d;
    d.name = std::move(name);
    d.components.push_back({std::move(type)});
    d.children = std::move(children);
    return d;
}

TEST_F(EngineTest, BatchRunsCreationThenEnableInExecutionOrderAndStartsInThatOrder) {
    // Hierarchy order (late, plain, early) differs from execution order (early, plain, late).
    Instantiate(Object("late", "LateRecorder",
                       {Object("plain", "Recorder", {Object("early", "EarlyRecorder")})}));
    EXPECT_EQ(Journal(),
              (std::vector<std::string>{"early:created", "early:enabled", "plain:created",
                                        "plain:enabled", "late:created", "late:enabled"}));
    Journal().clear();
    Engine::RunFrame();
    std::vector<std::string> starts, updates, lates;
    // The phases are sorted apart by suffix. The colon matters: without it, the check for the late
    // hook could not be told from the object that is also named late.
    for (const auto& e : Journal()) {
        if (e.ends_with(":start")) starts.push_back(e);
        if (e.ends_with(":update")) updates.push_back(e);
        if (e.ends_with(":late")) lates.push_back(e);
    }
    EXPECT_EQ(starts, (std::vector<std::string>{"early:start", "plain:start", "late:start"}));
    EXPECT_EQ(updates, (std::vector<std::string>{"early:update", "plain:update", "late:update"}));
    EXPECT_EQ(lates, (std::vector<std::string>{"early:late", "plain:late", "late:late"}));
    // Every start precedes every update of the frame.
    EXPECT_LT(IndexOf("late:start"), IndexOf("early:update"));
}

TEST_F(EngineTest, ActivatingASubtreeCreatesItsComponentsInExecutionOrder) {
    // The parent has the late type and the child the early one, so execution order puts the child
    // first, against the order of the tree.
    ObjectDescription root = Object("root", "LateRecorder", {Object("child", "EarlyRecorder")});
    root.active = false;
    ObjectHandle h = Instantiate(root);
    EXPECT_TRUE(Journal().empty()) << "nothing is created on an inactive object";
    h->SetActive(true);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"child:created", "child:enabled", "root:created",
                                                   "root:enabled"}));
    Journal().clear();
    h->SetActive(false);
    // Disabling reaches the root before the child, the reverse of enabling in this tree.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"root:disabled", "child:disabled"}));
    Journal().clear();
    h->SetActive(true);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"child:enabled", "root:enabled"}))
        << "creation runs once";
}

// Adds a recorder to a new object during its first Update.
class Spawner : public Component {
public:
    ObjectHandle spawned;

protected:
    void Update() override {
        // The handle doubles as the flag: once it is set, later updates spawn nothing.
        if (spawned) return;
        spawned = SceneObject::Create("spawned");
        spawned->AddComponent<Recorder>();
    }
};

TEST_F(EngineTest, ComponentAddedDuringUpdateStartsNextFrameBeforeItsFirstUpdate) {
    auto spawner = SceneObject::Create("spawner")->AddComponent<Spawner>();
    // The recorder is created and enabled within the frame that adds it, but its start, update and
    // late hooks wait for the next frame.
    Engine::RunFrame();
    EXPECT_EQ(HooksOf("spawned"), (std::vector<std::string>{"created", "enabled"}));
    Engine::RunFrame();
    EXPECT_EQ(HooksOf("spawned"),
              (std::vector<std::string>{"created", "enabled", "start", "update", "late"}));
    EXPECT_EQ(HooksOf("spawned", true)[2], "start") << "start also precedes the first fixed step";
    EXPECT_TRUE(spawner->spawned);
}

// Destroys its target from Update, once.
class Killer : public Component {
public:
    ObjectHandle target;
    bool immediate = false;

protected:
    void Update() override {
        // A handle to a destroyed object tests as none, so the destroy is not repeated in later
        // frames.
        if (!target) return;
        if (immediate)
            DestroyImmediate(target);
        else
            Destroy(target);
    }
};
// A type of its own can be given execution order -100 without changing the order of Killer.
class LateKiller : public Killer {};

TEST_F(EngineTest, DeferredDestroyTakesEffectAtTheEndOfTheFrame) {
    TypeRegistry::Register<LateKiller>("LateKiller").Order(-100);
    ObjectHandle victim = SceneObject::Create("victim");
    victim->AddComponent<Recorder>();
    auto child = SceneObject::Create("victim-child");
    child->SetParent(victim);
    child->AddComponent<Recorder>();
    // One frame lets both recorders start, so no start entry appears in the lists checked after
    // the journal is cleared.
    Engine::RunFrame();
    Journal().clear();

    auto killer = SceneObject::Create("killer")->AddComponent<LateKiller>();  // runs first
    killer->target = victim;
    Engine::RunFrame();
    // The killer asks for the destroy before the victim's turn, yet the victim still gets its
    // update and late hooks; disabling and destruction follow them.
    EXPECT_EQ(HooksOf("victim"),
              (std::vector<std::string>{"update", "late", "disabled", "destroyed"}));
    // The child was never a target itself; it goes with its parent.
    EXPECT_EQ(HooksOf("victim-child"),
              (std::vector<std::string>{"update", "late", "disabled", "destroyed"}));
    EXPECT_LT(IndexOf("victim:late"), IndexOf("victim:disabled"));
    EXPECT_TRUE(victim == nullptr);
    EXPECT_TRUE(child == nullptr);
}

TEST_F(EngineTest, DestroyingATreeDisablesAllThenDestroysAllInTreeOrder) {
    // Created in one order, nested in another, and never started: the tree leaves the start
    // queue while the objects queued before and after it still start.
    ObjectHandle before = SceneObject::Create("before");
    before->AddComponent<Recorder>();
    ObjectHandle a = SceneObject::Create("a");
    ObjectHandle d = SceneObject::Create("d");
    ObjectHandle b = SceneObject::Create("b");
    ObjectHandle c = SceneObject::Create("c");
    b->SetParent(a);
    c->SetParent(b);
    d->SetParent(a);
    // Components are added in the order d, c, a, b and the objects were created as a, d, b, c.
    // Neither matches the tree order a, b, c, d, so the expected list can come only from a walk of
    // the tree.
    for (const ObjectHandle& o : {d, c, a, b}) o->AddComponent<Recorder>();
    // A second component on c makes it appear twice in each half of the list, and both must be
    // disabled before anything is destroyed.
    c->AddComponent<LateRecorder>();
    ObjectHandle after = SceneObject::Create("after");
    after->AddComponent<Recorder>();
    Journal().clear();

    DestroyImmediate(a);
    EXPECT_EQ(Journal(),
              (std::vector<std::string>{"a:disabled", "b:disabled", "c:disabled", "c:disabled",
                                        "d:disabled", "a:destroyed", "b:destroyed", "c:destroyed",
                                        "c:destroyed", "d:destroyed"}));
    for (const ObjectHandle& o : {a, b, c, d}) EXPECT_TRUE(o == nullptr);
    Journal().clear();
    Engine::RunFrame();
    EXPECT_EQ(HooksOf("before"), (std::vector<std::string>{"start", "update", "late"}));
    EXPECT_EQ(HooksOf("after"), (std::vector<std::string>{"start", "update", "late"}));
    for (const char* gone : {"a", "b", "c", "d"}) EXPECT_TRUE(HooksOf(gone).empty()) << gone;
}

TEST_F(EngineTest, ImmediateDestroyOfTheRunningObjectIsSafeAndOthersStillUpdate) {
    ObjectHandle self = SceneObject::Create("self");
    // Added ahead of the recorder on the same object, the killer acts before the recorder's first
    // update, which is why no update follows start in the expected list.
    auto killer = self->AddComponent<Killer>();
    killer->target = self;
    killer->immediate = true;
    self->AddComponent<Recorder>();
    SceneObject::Create("other")->AddComponent<Recorder>();
    Engine::RunFrame();  // start only: Killer has no start hook, so it updates this frame
    EXPECT_TRUE(self == nullptr);
    EXPECT_TRUE(killer == nullptr);
    EXPECT_EQ(HooksOf("self"),
              (std::vector<std::string>{"created", "enabled", "start", "disabled", "destroyed"}));
    EXPECT_EQ(HooksOf("other"),
              (std::vector<std::string>{"created", "enabled", "start", "update", "late"}));
}

TEST_F(EngineTest, HandlesOfDestroyedObjectsAreNoneEvenWhenTheSlotIsReused) {
    ObjectHandle a = SceneObject::Create("a");
    auto comp = a->AddComponent<Recorder>();
    ObjectHandle copy = a;
    EXPECT_TRUE(a == copy);
    EXPECT_FALSE(a == nullptr);
    DestroyImmediate(a);
    // New objects may take over the freed slot, and the old handles must not come to mean one of
    // them.
    for (int i = 0; i < 4; ++i) SceneObject::Create("b" + std::to_string(i));  // reuse slots
    EXPECT_TRUE(a == nullptr);
    EXPECT_TRUE(copy == ObjectHandle{});
    EXPECT_TRUE(comp == nullptr);
    EXPECT_FALSE(static_cast<bool>(comp));
    // The handle itself can still be asked for its id, which is 0 for none, while reaching through
    // it to the object throws.
    EXPECT_EQ(a.InstanceId(), 0);
    EXPECT_THROW(a->Name(), MissingObjectError);
    EXPECT_THROW(comp->updates++, MissingObjectError);
}

class Thrower : public Component {
public:
    int calls = 0;

protected:
    void Update() override {
        // Counted before the throw, so the count shows that Update was entered again in each frame
        // and that an exception does not switch the component off.
        ++calls;
        throw std::runtime_error("update failed on purpose");
    }
};

TEST_F(EngineTest, ExceptionFromAHookIsLoggedAndEndsOnlyThatCall) {
    LogCapture log;
    auto thrower = SceneObject::Create("thrower")->AddComponent<Thrower>();
    auto after = SceneObject::Create("after")->AddComponent<Recorder>();
    Engine::RunFrames(3);
    EXPECT_EQ(thrower->calls, 3);
    EXPECT_EQ(after->updates, 3);
    EXPECT_EQ(log.Count(LogLevel::Exception), 3u);
    EXPECT_TRUE(log.Contains(LogLevel::Exception, "update failed on purpose"));
}

TEST_F(EngineTest, DisabledComponentsSkipUpdatesAndStartOnlyOnce) {
    ObjectHandle o = SceneObject::Create("o");
    auto r = o->AddComponent<Recorder>();
    // Disabled before its first frame, so start is held back until the component is enabled again.
    r->SetEnabled(false);
    Engine::RunFrame();
    EXPECT_EQ(HooksOf("o"), (std::vector<std::string>{"created", "enabled", "disabled"}));
    EXPECT_FALSE(r->IsActiveAndEnabled());
    r->SetEnabled(true);
    Engine::RunFrames(2);
    r->SetEnabled(false);
    r->SetEnabled(true);
    Engine::RunFrame();
    auto hooks = HooksOf("o");
    EXPECT_EQ(std::count(hooks.begin(), hooks.end(), "start"), 1);
    // The first frame runs disabled and adds nothing, the next two add 2, and the frame after
    // switching off and on adds 1.
    EXPECT_EQ(r->updates, 3);
}

TEST_F(EngineTest, PauseAndQuitReachComponentsOfActiveObjects) {
    ObjectHandle inactive = SceneObject::Create("inactive");
    inactive->AddComponent<Recorder>();
    SceneObject::Create("live")->AddComponent<Recorder>();
    // Deactivated after its component was created, so it misses pause, resume and quit but still
    // gets destroyed at shutdown. Its disabled entry is cleared with the journal and does not come
    // a second time.
    inactive->SetActive(false);
    Journal().clear();
    Engine::SetPaused(true);
    Engine::SetPaused(false);
    EXPECT_EQ(HooksOf("live"), (std::vector<std::string>{"pause", "resume"}));
    EXPECT_TRUE(HooksOf("inactive").empty());
    Journal().clear();
    Engine::Shutdown();
    EXPECT_EQ(HooksOf("live"), (std::vector<std::string>{"quit", "disabled", "destroyed"}));
    EXPECT_EQ(HooksOf("inactive"), (std::vector<std::string>{"destroyed"}));
}

TEST_F(EngineTest, DelayedDestroyWaitsForGameTime) {
    ObjectHandle o = SceneObject::Create("o");
    Destroy(o, 0.5);  // frames advance 1/60 s
    // Half a second is 30 frames. After 29 about 0.483 s have passed, and after two more about
    // 0.517 s, so rounding in the summed time near frame 30 cannot decide the result.
    Engine::RunFrames(29);
    EXPECT_TRUE(o);
    Engine::RunFrames(2);
    EXPECT_FALSE(o);
}

}  // namespace
}  // namespace enginetest
