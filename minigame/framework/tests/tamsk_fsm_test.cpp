// The stand-alone state-machine layer: try-fire, the "any" state, activation with the default
// trigger, and machines built from an editor asset with three states and "any".
#include <assets/asset.h>
#include <engine/log.h>
#include <engine/testing/engine_fixture.h>
#include <gtest/gtest.h>
#include <tamskg/framework_types.h>
#include <tamskg/fsm.h>

#include <string>
#include <vector>

namespace tamskg_test {
namespace {

using namespace CasualGame::Holvi::TamskG::Fsm;
using Log = std::vector<std::string>;

// The tests climb from bare machines to machines built from assets. NFsm handles plain triggers,
// and TamFsm adds an "any" state whose transitions FireAny can take from wherever the machine
// stands. TamskFsmWrapper turns the states, transitions and conditions of a TamskFsmSo into such a
// machine on Init and writes the current index back to the asset as the machine moves.
// ThreeStatesAndAny supplies the asset for the wrapper tests. A wrapper's tamskFsm is null until
// Init succeeds, so Init comes before any firing.
TEST(TamskFsm, TryFireIgnoresRefusedTriggersAndExportsTheGraph) {
    NFsm<std::string, std::string> fsm("Idle");
    fsm.Configure("Idle").Permit("start", "Run");
    fsm.Configure("Run");
    EXPECT_FALSE(fsm.TryFire("stop"));
    EXPECT_EQ(fsm.GetState(), "Idle");
    EXPECT_TRUE(fsm.TryFire("start"));
    EXPECT_EQ(fsm.GetState(), "Run");
    // The change returns the machine itself, so calls can be chained.
    EXPECT_EQ(&fsm.ChangeFiringMode(FiringMode::Immediate), &fsm);
    EXPECT_EQ(fsm.GetFiringMode(), FiringMode::Immediate);
    EXPECT_NE(fsm.GetGraphString().find("\"Idle\" -> \"Run\""), std::string::npos)
        << fsm.GetGraphString();
    EXPECT_EQ(TamFsmEx::GetGraphString(fsm), fsm.GetGraphString());
}

TEST(TamskFsm, FireAnyFromTheAnyState) {
    Log log;
    TamFsm<std::string, std::string> fsm("any", "A", FiringMode::Queued);
    for (const char* s : {"A", "B"}) {
        // The callbacks run long after this loop, so they capture this string by value. The log is
        // captured by reference and must outlive the machine's firing.
        std::string name = s;
        fsm.Configure(name)
            .OnEntry([&log, name] { log.push_back("enter " + name); })
            .OnExit([&log, name] { log.push_back("exit " + name); });
    }
    // Any and AddAnyTo build the same kind of transition from opposite ends: one starts from the
    // target's configuration, the other names the target and the trigger.
    TamFsm<std::string, std::string>::Any(fsm.Configure("A"), "toA");
    fsm.AddAnyTo("B", "toB");
    // A trigger can be used once on the any state. "toB" already leads to B, so giving it a second
    // target throws.
    EXPECT_THROW(fsm.AddAnyTo("A", "toB"), DuplicateKeyError);
    EXPECT_THROW(
        TamFsmEx::Any(NFsm<std::string, std::string>("x").Configure("x"), std::string("t")),
        std::invalid_argument);

    struct Case {
        const char* trigger;
        bool reenter;
        const char* state_after;
        Log log;
    };
    // The rows share one machine, so their order matters: each starts in the state the previous
    // one left. The fourth row ends in "any", and the fifth starts from there.
    const std::vector<Case> cases = {
        {"toB", false, "B", {"enter B"}},  // from the any state: A's exit does not run
        {"toB", false, "B", {}},           // already there
        {"toB", true, "B", {"enter B"}},   // re-entry asked for
        {"unknown", false, "any", {}},     // the any state refuses it and stays
        {"toA", false, "A", {"enter A"}},
    };
    for (const Case& c : cases) {
        log.clear();
        // The second argument asks for immediate firing and the third for re-entry into the
        // current state.
        fsm.FireAny(c.trigger, true, c.reenter);
        EXPECT_EQ(fsm.GetState(), c.state_after) << c.trigger;
        EXPECT_EQ(log, c.log) << c.trigger;
        // Immediate firing applies to this one call only: the machine is back in its queued mode
        // afterwards.
        EXPECT_EQ(fsm.GetFiringMode(), FiringMode::Queued);
    }
}

TEST(TamskFsm, ImmediateAnyFiringRunsNestedTriggersInside) {
    for (bool immediate : {false, true}) {
        Log log;
        TamFsm<std::string, std::string> fsm("any", "A", FiringMode::Queued);
        fsm.AddAnyTo("B", "toB");
        fsm.Configure("B")
            .OnEntry([&] {
                // In queued mode this nested trigger waits until B's entry action has finished, so
                // the next line still sees B. In immediate mode the move to C completes inside
                // this call, and C's entry is logged first.
                fsm.Fire("toC");
                log.push_back("B entered, now " + fsm.GetState());
            })
            .Permit("toC", "C");
        fsm.Configure("C").OnEntry([&] { log.push_back("enter C"); });
        fsm.FireAny("toB", immediate);
        const Log expected =
            immediate ? Log{"enter C", "B entered, now C"} : Log{"B entered, now B", "enter C"};
        EXPECT_EQ(log, expected) << immediate;
        EXPECT_EQ(fsm.GetState(), "C");
    }
}

TEST(TamskFsm, ActivationFiresTheDefaultTrigger) {
    TamFsm<int, int> fsm(-1, 1, FiringMode::Queued);
    // The default trigger is a value-initialised int, which is 0. Activate therefore fires 0, and
    // the permit below moves the machine from 1 to 2. Before activation it stays in 1.
    TamFsmEx::OnActiveFireDefault(fsm.Configure(1)).Permit(0, 2);
    fsm.Configure(2);
    EXPECT_EQ(fsm.GetState(), 1);
    fsm.Activate();
    EXPECT_EQ(fsm.GetState(), 2);
}

// Three states and "any": A -go-> B -next-> C, any -reset-> A.
std::shared_ptr<TamskFsmSo> ThreeStatesAndAny(bool with_any = true) {
    auto so = std::make_shared<TamskFsmSo>();
    for (const char* n : {"A", "B", "C", "any"}) {
        // Without "any" the list has three states, so index 3 does not exist and the reset
        // transition further down must be skipped too.
        if (!with_any && std::string(n) == "any") continue;
        auto s = std::make_shared<TamskFsmState>();
        s->name = n;
        s->guid = std::string("g-") + n;
        so->AddState(s);
    }
    auto& st = so->stateList;
    st[0]->AddTransition(*st[1], "wrong");
    st[0]->AddTransition(*st[1], "go");  // replaces the condition
    st[1]->AddTransition(*st[2], "next");
    if (with_any) st[3]->AddTransition(*st[0], "reset");
    // Adding the same condition twice leaves one entry in the list.
    so->AddCondition("go");
    so->AddCondition("go");
    so->defaultIndex = 0;
    // Differs from the default index 0, so a test can see Init move the index.
    so->curIndex = 2;
    return so;
}

TEST(TamskFsm, WrapperBuildsFromTheAssetAndFollowsTheIndex) {
    auto so = ThreeStatesAndAny();
    EXPECT_EQ(so->stateList[0]->transitionList.size(), 1u);
    EXPECT_EQ(so->conditinlist.size(), 1u);
    EXPECT_FLOAT_EQ(so->maxGet(), 4);
    int index_changes = 0;
    // Subscribed before Init so that the reset from 2 to 0 is counted as the one change.
    so->onIndexChange.push_back([&] { ++index_changes; });

    TamskFsmWrapper wrapper;
    wrapper.so = so;
    wrapper.debug = true;
    Log events;
    wrapper.onEnter.push_back([&] { events.push_back("enter"); });
    wrapper.onExit.push_back([&] { events.push_back("exit"); });
    wrapper.onTran.push_back([&](const TamskFsmWrapper::TransitionRecord& t) {
        events.push_back(t.source->name + ">" + t.destination->name);
    });
    engine::LogCapture log;
    // Passing false builds the machine without activating it. It still accepts triggers, as the
    // lines below show.
    wrapper.Init(false);
    ASSERT_NE(wrapper.tamskFsm, nullptr);
    EXPECT_FALSE(wrapper.tamskFsm->IsActive());
    EXPECT_EQ(so->curIndex, 0);
    EXPECT_EQ(index_changes, 1);
    EXPECT_TRUE(log.Contains("digraph"));

    EXPECT_TRUE(wrapper.tamskFsm->TryFire("go"));
    // The order is fixed: exit, then enter, then the transition callback with both states.
    EXPECT_EQ(events, (Log{"exit", "enter", "A>B"}));
    EXPECT_EQ(so->curIndex, 1);
    EXPECT_TRUE(log.Contains("A- go -> B"));
    // B permits only "next", so a second "go" is refused and the index stays 1.
    EXPECT_FALSE(wrapper.tamskFsm->TryFire("go"));

    // The "any" state's own transitions permit from it.
    wrapper.tamskFsm->SetStateAsAny();
    // "reset" belongs to the any state alone. It is accepted here because the machine was put into
    // that state first, and it leads to A, index 0.
    EXPECT_TRUE(wrapper.tamskFsm->TryFire("reset"));
    EXPECT_EQ(so->curIndex, 0);

    so->stateList[0]->RemoveTransition(*so->stateList[1], "go");
    EXPECT_TRUE(so->stateList[0]->transitionList.empty());
}

TEST(TamskFsm, AssetLoadsFromItsEditorFields) {
    engine::testing::EngineFixture engine;
    // The asset's type name is looked up at load time, so the framework types have to be
    // registered before FromJson.
    CasualGame::TamskGShared::RegisterFrameworkTypes();
    const std::string text = R"({"type":"CasualGame.Holvi.TamskG.Fsm.TamskFsmSo","fields":{
        "label":"door","curIndex":1,"defaultIndex":0,"conditinlist":["open","close"],
        "stateList":[
          {"name":"Closed","guid":"c","postion":[1,2],
           "transitionList":[{"condition":"open","from":"c","to":"o"}]},
          {"name":"Open","guid":"o","transitionList":[{"condition":"close","from":"o","to":"c"}]},
          {"name":"any","guid":"a"}]}})";
    auto loaded = assets::DataAssets::FromJson(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), "door");
    auto so = std::dynamic_pointer_cast<TamskFsmSo>(loaded);
    ASSERT_TRUE(so);
    EXPECT_EQ(so->label, "door");
    EXPECT_EQ(so->conditinlist, (std::vector<std::string>{"open", "close"}));
    ASSERT_EQ(so->stateList.size(), 3u);
    EXPECT_EQ(so->stateList[0]->postion, (engine::Vector2{1, 2}));
    EXPECT_EQ(so->GetFsmByGuid("o"), so->stateList[1].get());
    // Transitions name their ends by guid, not by state name or position in the list.
    EXPECT_EQ(so->stateList[1]->transitionList[0], (TamskFsmTransition{"close", "o", "c"}));
    EXPECT_TRUE(so->stateList[2]->transitionList.empty());

    TamskFsmWrapper wrapper;
    wrapper.so = so;
    wrapper.Init(false);
    // The condition text of a transition serves as the machine's trigger.
    EXPECT_TRUE(wrapper.tamskFsm->TryFire("open"));
    EXPECT_EQ(so->curIndex, 1);
    EXPECT_TRUE(wrapper.tamskFsm->TryFire("close"));
    EXPECT_EQ(so->curIndex, 0);

    // The copy (what a disk-backed wrapper works on) reads the same fields back.
    auto copy = std::dynamic_pointer_cast<TamskFsmSo>(engine::Instantiate(loaded));
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->stateList.size(), 3u);
    // The states are copied as well, not shared, so changes to the copy's states leave the loaded
    // asset alone.
    EXPECT_NE(copy->stateList[0], so->stateList[0]);
    EXPECT_EQ(copy->stateList[0]->transitionList, so->stateList[0]->transitionList);
}

TEST(TamskFsm, WrapperEdges) {
    // No "any" state: FireAny leaves the machine in none.
    TamskFsmWrapper plain;
    plain.so = ThreeStatesAndAny(false);
    plain.Init(true);
    EXPECT_TRUE(plain.tamskFsm->IsActive());
    plain.tamskFsm->FireAny("go");
    EXPECT_EQ(plain.tamskFsm->GetState(), nullptr);

    // Working on a copy leaves the asset as it was.
    auto so = ThreeStatesAndAny();
    TamskFsmWrapper copy;
    copy.so = so;
    // With disk set, Init replaces so with a copy and clears the flag. The copy's index goes to 0
    // while the original keeps 2.
    copy.disk = true;
    copy.Init(false);
    EXPECT_NE(copy.so, so);
    EXPECT_FALSE(copy.disk);
    EXPECT_EQ(copy.so->curIndex, 0);
    EXPECT_EQ(so->curIndex, 2);

    // A default index outside the states builds nothing.
    auto bad = ThreeStatesAndAny();
    // The asset has four states, so 9 is out of range. Init throws and leaves tamskFsm null.
    bad->defaultIndex = 9;
    TamskFsmWrapper broken;
    broken.so = bad;
    EXPECT_THROW(broken.Init(true), std::out_of_range);
    EXPECT_EQ(broken.tamskFsm, nullptr);

    TamskFsmWrapper empty;
    empty.Init(true);  // no asset: nothing
    EXPECT_EQ(empty.tamskFsm, nullptr);
}

}  // namespace
}  // namespace tamskg_test
