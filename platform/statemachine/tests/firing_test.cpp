// Firing behaviour: action order, refused triggers, re-entry, activation, direct state writes,
// queued versus immediate nested fires, errors inside actions and configuration errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "statemachine/state_machine.h"

namespace statemachine {
namespace {

using Machine = StateMachine<std::string, std::string>;

// Records every action of the states it wires, as "exit A", "enter B", "done A-t->B", ...
struct Recorder {
    // One list for all states and handlers, so a single comparison checks the order between them.
    // The wired lambdas hold this recorder's address, so it must stay in place and be alive
    // whenever the machine runs actions.
    std::vector<std::string> log;

    // The lambdas outlive this call, so they copy the state name instead of referring to the
    // parameter. Wiring goes through Configure, which adds to an existing configuration, so Permit
    // calls may come before or after it.
    void Wire(Machine& m, const std::string& state) {
        m.Configure(state)
            .OnEntry([this, state](const Machine::TransitionType& t) {
                log.push_back("enter " + state + " from " + t.source);
            })
            .OnExit([this, state](const Machine::TransitionType& t) {
                log.push_back("exit " + state + " to " + t.destination);
            })
            .OnActivate([this, state] { log.push_back("activate " + state); });
    }
    // Completed handlers belong to the machine and not to a state, so one call covers the
    // transitions of every state.
    void WireCompleted(Machine& m) {
        m.OnTransitionCompleted([this](const Machine::TransitionType& t) {
            log.push_back("done " + t.source + "-" + t.trigger + "->" + t.destination);
        });
    }
};

TEST(StateMachine, DefaultFiringModeIsQueuedAndModeIsWritable) {
    Machine m("A");
    EXPECT_EQ(m.GetFiringMode(), FiringMode::Queued);
    m.SetFiringMode(FiringMode::Immediate);
    EXPECT_EQ(m.GetFiringMode(), FiringMode::Immediate);
    // The numeric values are pinned as well, so reordering the enumerators fails here.
    EXPECT_EQ(static_cast<int>(FiringMode::Immediate), 0);
    EXPECT_EQ(static_cast<int>(FiringMode::Queued), 1);
    Machine n("A", FiringMode::Immediate);
    EXPECT_EQ(n.GetFiringMode(), FiringMode::Immediate);
}

// Without nested fires both modes must produce the same log, so one expected list serves the two
// runs.
TEST(StateMachine, TransitionRunsExitThenEntryThenCompletedHandlers) {
    for (FiringMode mode : {FiringMode::Immediate, FiringMode::Queued}) {
        Machine m("A", mode);
        Recorder r;
        r.Wire(m, "A");
        r.Wire(m, "B");
        m.Configure("A").Permit("go", "B");
        // Permitting B to itself makes "again" a re-entry, which runs exit, entry and completed
        // handlers like a move to another state.
        m.Configure("B").Permit("back", "A").Permit("again", "B");
        r.WireCompleted(m);
        m.Fire("go");
        m.Fire("again");
        m.Fire("back");
        EXPECT_EQ(m.GetState(), "A");
        EXPECT_EQ(r.log,
                  (std::vector<std::string>{"exit A to B", "enter B from A", "done A-go->B",
                                            "exit B to B", "enter B from B", "done B-again->B",
                                            "exit B to A", "enter A from B", "done B-back->A"}));
    }
}

TEST(StateMachine, EntryActionSeesTheDestinationAsCurrentState) {
    Machine m("A");
    std::string seenInEntry, seenInExit;
    // Both actions read the state during the same fire: the exit action still finds A, and the
    // entry action already finds B.
    m.Configure("A").Permit("go", "B").OnExit([&] { seenInExit = m.GetState(); });
    m.Configure("B").OnEntry([&] { seenInEntry = m.GetState(); });
    m.Fire("go");
    EXPECT_EQ(seenInExit, "A");
    EXPECT_EQ(seenInEntry, "B");
}

TEST(StateMachine, RefusedTriggersRaiseAndChangeNothing) {
    struct Case {
        const char* name;
        const char* state;
        const char* trigger;
    };
    const Case cases[] = {
        {"trigger unknown in a configured state", "A", "nope"},
        {"trigger of another state", "A", "back"},
        {"state never configured", "Z", "go"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new machine for each case, started in the state under test, so no case depends on what
        // an earlier one did.
        Machine m(c.state);
        Recorder r;
        // A and B are wired so that any action run by a refused trigger would show up in the log;
        // Z is left without configuration.
        r.Wire(m, "A");
        r.Wire(m, "B");
        r.WireCompleted(m);
        m.Configure("A").Permit("go", "B");
        m.Configure("B").Permit("back", "A");
        // CanFire and Fire must agree on the refusal, and neither may move the machine.
        EXPECT_FALSE(m.CanFire(c.trigger));
        EXPECT_THROW(m.Fire(c.trigger), InvalidTransitionError);
        EXPECT_EQ(m.GetState(), c.state);
        EXPECT_TRUE(r.log.empty());
    }
}

TEST(StateMachine, CanFireFollowsTheCurrentState) {
    Machine m("A");
    m.Configure("A").Permit("go", "B");
    m.Configure("B").Permit("back", "A");
    EXPECT_TRUE(m.CanFire("go"));
    // "back" is configured, but only for B, so the answer depends on the state the machine is in.
    EXPECT_FALSE(m.CanFire("back"));
    m.Fire("go");
    EXPECT_FALSE(m.CanFire("go"));
    EXPECT_TRUE(m.CanFire("back"));
}

// Permit accepts a target that was never configured, and firing moves there without an error; only
// leaving it again is impossible.
TEST(StateMachine, DestinationWithoutConfigurationIsReachedButHasNoWayOut) {
    Machine m("A");
    m.Configure("A").Permit("go", "B");
    m.Fire("go");
    EXPECT_EQ(m.GetState(), "B");
    EXPECT_FALSE(m.CanFire("go"));
}

TEST(StateMachine, PermittingATriggerTwiceInOneStateIsAConfigurationError) {
    Machine m("A");
    m.Configure("A").Permit("go", "B");
    // The second Permit names another destination, and the fire below still ends in B: the
    // rejected call must leave the first rule as it was.
    EXPECT_THROW(m.Configure("A").Permit("go", "C"), ConfigurationError);
    m.Configure("B").Permit("go", "C");  // same trigger in another state is fine
    m.Fire("go");
    EXPECT_EQ(m.GetState(), "B");
}

TEST(StateMachine, ConfiguringAStateAgainAddsToTheSameConfiguration) {
    Machine m("A");
    int entries = 0;
    auto& first = m.Configure("B");
    first.OnEntry([&] { ++entries; });
    auto& second = m.Configure("B");
    // The handlers add 1 and 10, so a total of 11 proves that each ran once; 1 or 10 alone would
    // mean that one of them was lost.
    second.OnEntry([&] { entries += 10; });
    // Equal addresses show that the second Configure returned the existing object and that the
    // first reference still points to it.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first.State(), "B");
    EXPECT_EQ(&first.Machine(), &m);
    m.Configure("A").Permit("go", "B");
    m.Fire("go");
    EXPECT_EQ(entries, 11);
}

TEST(StateMachine, ActivateRunsOnlyTheCurrentStatesActivationActionsOnce) {
    // The machine starts in B while A is wired too, so an activation of the wrong state would
    // appear in the log.
    Machine m("B");
    Recorder r;
    r.Wire(m, "A");
    r.Wire(m, "B");
    EXPECT_FALSE(m.IsActive());
    m.Activate();
    // The second call must do nothing: the log below holds a single entry.
    m.Activate();
    EXPECT_TRUE(m.IsActive());
    EXPECT_EQ(r.log, (std::vector<std::string>{"activate B"}));

    Machine bare("unconfigured");
    bare.Activate();  // nothing to run, no error
    EXPECT_TRUE(bare.IsActive());
}

TEST(StateMachine, SetStateRunsNoActionAndFiringContinuesFromThere) {
    Machine m("A");
    Recorder r;
    r.Wire(m, "A");
    r.Wire(m, "B");
    r.Wire(m, "C");
    r.WireCompleted(m);
    m.Configure("C").Permit("go", "B");
    // C has entry and activation handlers, and the log still stays empty, because writing the
    // state is not a transition.
    m.SetState("C");
    EXPECT_EQ(m.GetState(), "C");
    EXPECT_TRUE(r.log.empty());
    m.Fire("go");
    // C appears as the source, so the fire starts from the written state and not from A.
    EXPECT_EQ(r.log, (std::vector<std::string>{"exit C to B", "enter B from C", "done C-go->B"}));
}

// A fire from inside B's entry action: queued runs it after A->B has completed, immediate runs
// it inside, before A->B's completed handler.
TEST(StateMachine, NestedFiresQueuedVersusImmediate) {
    struct Case {
        FiringMode mode;
        std::vector<std::string> expected;
        // The state read inside B's entry action right after the nested Fire returns: B while the
        // trigger only waits, C once the nested transition has already run.
        std::string stateSeenAfterNestedFire;
    };
    const Case cases[] = {
        {FiringMode::Queued,
         {"exit A to B", "enter B from A", "nested fired", "done A-go->B", "exit B to C",
          "enter C from B", "done B-next->C"},
         "B"},
        {FiringMode::Immediate,
         {"exit A to B", "enter B from A", "exit B to C", "enter C from B", "done B-next->C",
          "nested fired", "done A-go->B"},
         "C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        Machine m("A", c.mode);
        Recorder r;
        r.Wire(m, "A");
        r.Wire(m, "C");
        std::string seen;
        m.Configure("A").Permit("go", "B");
        // B is wired by hand because its entry action must fire a trigger and log on both sides of
        // that call, which Recorder does not do.
        m.Configure("B")
            .OnExit([&](const Machine::TransitionType& t) {
                r.log.push_back("exit B to " + t.destination);
            })
            .OnEntry([&](const Machine::TransitionType& t) {
                r.log.push_back("enter B from " + t.source);
                // In queued mode this call returns with the trigger stored; in immediate mode the
                // whole of B->C, completed handler included, runs before it returns.
                m.Fire("next");
                seen = m.GetState();
                r.log.push_back("nested fired");
            })
            .Permit("next", "C");
        r.WireCompleted(m);
        m.Fire("go");
        EXPECT_EQ(r.log, c.expected);
        EXPECT_EQ(seen, c.stateSeenAfterNestedFire);
        // The modes differ in the order of actions, not in where the machine ends.
        EXPECT_EQ(m.GetState(), "C");
    }
}

TEST(StateMachine, QueuedFiresFromCompletedHandlersRunInOrder) {
    Machine m("A");
    std::vector<std::string> order;
    m.Configure("A").Permit("go", "B");
    m.Configure("B").Permit("one", "C");
    m.Configure("C").Permit("two", "D");
    m.OnTransitionCompleted([&](const Machine::TransitionType& t) {
        order.push_back(t.destination);
        // Only the first transition fires more triggers. Without this test the handler would fire
        // "one" again after reaching C, where it is not permitted.
        if (t.trigger == "go") {
            m.Fire("one");
            // B does not permit "two"; C does. The call is accepted here because a queued trigger
            // is checked against the state it meets when its turn comes.
            m.Fire("two");
            EXPECT_EQ(m.GetState(), "B");  // both wait for this transition to complete
        }
    });
    m.Fire("go");
    EXPECT_EQ(order, (std::vector<std::string>{"B", "C", "D"}));
}

TEST(StateMachine, QueuedTriggerRefusedByTheStateItMeetsRaisesFromTheOuterFire) {
    Machine m("A");
    m.Configure("A").Permit("go", "B").Permit("other", "C");
    m.Configure("B").OnEntry([&] { m.Fire("other"); });  // "other" is A's, not B's
    // The nested Fire only queues "other", so the refusal surfaces while the outer Fire works
    // through the queue. By then A->B is complete, and the machine stays in B.
    EXPECT_THROW(m.Fire("go"), InvalidTransitionError);
    EXPECT_EQ(m.GetState(), "B");
}

TEST(StateMachine, ErrorInAnActionDropsQueuedTriggersAndLeavesTheMachineUsable) {
    Machine m("A");
    // Captured by reference, so clearing it later makes the same entry action succeed on the
    // second run.
    bool fail = true;
    m.Configure("A").Permit("go", "B");
    m.Configure("B").Permit("back", "A").OnEntry([&] {
        m.Fire("back");  // queued behind the failing action
        if (fail) throw std::runtime_error("entry failed");
    });
    EXPECT_THROW(m.Fire("go"), std::runtime_error);
    EXPECT_EQ(m.GetState(), "B");  // state changed before the entry action ran
    // The queued "back" was dropped, and the next fire runs at once rather than being queued.
    fail = false;
    // Puts the machine back where "go" is permitted without running any action, so only the next
    // fire can queue a new "back".
    m.SetState("A");
    m.Fire("go");
    EXPECT_EQ(m.GetState(), "A");  // go -> B, then the queued back -> A
}

// The exit action changes the configuration of the very state being left, while its transition is
// in progress.
TEST(StateMachine, ActionsMayConfigureTheMachineWhileItRuns) {
    Machine m("A");
    m.Configure("A").Permit("go", "B").OnExit([&] {
        m.Configure("A").Permit("late", "C");
        // Fifty more states make the machine's store of configurations grow in the middle of a
        // fire, so anything the fire still uses from it has to survive that growth.
        for (int i = 0; i < 50; ++i) m.Configure("S" + std::to_string(i));
    });
    m.Configure("B").Permit("back", "A");
    m.Fire("go");
    m.Fire("back");
    // The machine is in A again, and the trigger added during the first exit is now part of A's
    // configuration.
    EXPECT_TRUE(m.CanFire("late"));
}

// The enum has no stream operator, so error messages show its underlying number.
enum class Phase { Idle, Run, Done };

TEST(StateMachine, EnumStatesAndIntegerTriggers) {
    StateMachine<Phase, int> m(Phase::Idle, FiringMode::Immediate);
    int completed = 0;
    // Zero is an ordinary trigger value here, with no special meaning such as "no trigger".
    m.Configure(Phase::Idle).Permit(0, Phase::Run);
    m.Configure(Phase::Run).Permit(1, Phase::Done);
    m.OnTransitionCompleted([&](const Transition<Phase, int>&) { ++completed; });
    m.Fire(0);
    m.Fire(1);
    EXPECT_EQ(m.GetState(), Phase::Done);
    EXPECT_EQ(completed, 2);
    try {
        m.Fire(7);
        // Reached only if Fire returns normally, which would otherwise let the test pass without
        // checking the message.
        FAIL() << "expected an error";
    } catch (const InvalidTransitionError& e) {
        // Phase::Done is the third enumerator, so its text is '2'; the integer trigger is printed
        // as it is.
        EXPECT_STREQ(e.what(), "no transition for trigger '7' from state '2'");
    }
}

}  // namespace
}  // namespace statemachine
