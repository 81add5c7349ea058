// Description and DOT text: state order, action counts, bare targets, escaping, the start node.
#include <gtest/gtest.h>

#include <string>

#include "statemachine/state_machine.h"

namespace statemachine {
namespace {

using Machine = StateMachine<std::string, std::string>;

// Error is named only as a target of Permit, yet it gets its own entry after the configured
// states. Run is a target before it is configured but is listed once, which keeps the total at
// three.
TEST(StateMachine, DescriptionListsConfiguredStatesThenBareTargets) {
    Machine m("Idle");
    m.Configure("Idle").Permit("start", "Run").OnEntry([] {}).OnEntry([] {});
    m.Configure("Run").Permit("stop", "Idle").Permit("fail", "Error").OnExit([] {}).OnActivate([] {
    });
    MachineInfo info = m.GetInfo();
    EXPECT_EQ(info.initialState, "Idle");
    // ASSERT stops the test here on a wrong size, because the indexing below would read past the
    // end.
    ASSERT_EQ(info.states.size(), 3u);
    EXPECT_EQ(info.states[0].state, "Idle");
    EXPECT_EQ(info.states[0].entryActions, 2);
    EXPECT_EQ(info.states[1].state, "Run");
    EXPECT_EQ(info.states[1].exitActions, 1);
    EXPECT_EQ(info.states[1].activateActions, 1);
    ASSERT_EQ(info.states[1].transitions.size(), 2u);
    // Transitions keep the order of the Permit calls, so index 1 is the second one.
    EXPECT_EQ(info.states[1].transitions[1].trigger, "fail");
    EXPECT_EQ(info.states[1].transitions[1].destination, "Error");
    EXPECT_EQ(info.states[2].state, "Error");
    EXPECT_TRUE(info.states[2].transitions.empty());
}

// Comparing the whole text pins the layout: all state nodes first, then the edges, then the start
// node. Action kinds with a count of zero add no line to a label.
TEST(StateMachine, DotGraphText) {
    Machine m("Idle");
    m.Configure("Idle").Permit("start", "Run").OnEntry([] {});
    m.Configure("Run").Permit("stop", "Idle").OnExit([] {}).OnExit([] {});
    // In the expected text a line break inside a label is a backslash followed by n, hence the
    // doubled backslash in the literals.
    EXPECT_EQ(m.ToDotGraph(),
              "digraph {\n"
              "  rankdir=\"LR\";\n"
              "  node [shape=box, style=rounded];\n"
              "  \"Idle\" [label=\"Idle\\nentry (1)\"];\n"
              "  \"Run\" [label=\"Run\\nexit (2)\"];\n"
              "  \"Idle\" -> \"Run\" [label=\"start\"];\n"
              "  \"Run\" -> \"Idle\" [label=\"stop\"];\n"
              "  \"__initial\" [label=\"\", shape=point];\n"
              "  \"__initial\" -> \"Idle\";\n"
              "}\n");
}

// The initial state already uses the default name of the start node, so the graph has to add an
// underscore to keep the two nodes apart.
TEST(StateMachine, DotGraphEscapesNamesAndKeepsTheStartNodeApart) {
    Machine m("__initial");
    m.Configure("__initial").Permit("say \"hi\"", "back\\slash");
    const std::string dot = m.ToDotGraph();
    // The state name holds one backslash; DOT text doubles it, and the C++ literal doubles each of
    // those again, giving four.
    EXPECT_NE(dot.find("\"__initial\" -> \"back\\\\slash\" [label=\"say \\\"hi\\\"\"];"),
              std::string::npos)
        << dot;
    EXPECT_NE(dot.find("\"__initial_\" [label=\"\", shape=point];\n  \"__initial_\" -> "
                       "\"__initial\";"),
              std::string::npos)
        << dot;
}

// Configure is never called, yet the initial state must still be described, or the graph would
// have no node line for it.
TEST(StateMachine, UnconfiguredMachineStillShowsItsInitialState) {
    Machine m("Only");
    EXPECT_EQ(m.ToDotGraph(),
              "digraph {\n"
              "  rankdir=\"LR\";\n"
              "  node [shape=box, style=rounded];\n"
              "  \"Only\" [label=\"Only\"];\n"
              "  \"__initial\" [label=\"\", shape=point];\n"
              "  \"__initial\" -> \"Only\";\n"
              "}\n");
}

}  // namespace
}  // namespace statemachine
