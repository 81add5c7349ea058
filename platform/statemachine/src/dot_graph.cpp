// DOT-language rendering of a machine's description.
#include <string>

#include "statemachine/description.h"

namespace statemachine {
namespace {

// A double-quoted DOT identifier; quotes and backslashes escaped, line breaks kept as \n.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c != '\r') {
            out += c;
        }
    }
    return out + "\"";
}

std::string Label(const StateInfo& state) {
    std::string label = state.state;
    auto line = [&](const char* kind, int count) {
        if (count > 0) label += "\n" + std::string(kind) + " (" + std::to_string(count) + ")";
    };
    line("entry", state.entryActions);
    line("exit", state.exitActions);
    line("activate", state.activateActions);
    return label;
}

}  // namespace

std::string ToDotGraph(const MachineInfo& info) {
    std::string out = "digraph {\n  rankdir=\"LR\";\n  node [shape=box, style=rounded];\n";
    for (const StateInfo& state : info.states) {
        out += "  " + Quoted(state.state) + " [label=" + Quoted(Label(state)) + "];\n";
    }
    for (const StateInfo& state : info.states) {
        for (const TransitionInfo& t : state.transitions) {
            out += "  " + Quoted(state.state) + " -> " + Quoted(t.destination) +
                   " [label=" + Quoted(t.trigger) + "];\n";
        }
    }
    // The point node leading into the initial state takes a name no state has.
    std::string start = "__initial";
    for (bool taken = true; taken;) {
        taken = false;
        for (const StateInfo& state : info.states) taken = taken || state.state == start;
        if (taken) start += "_";
    }
    out += "  " + Quoted(start) + " [label=\"\", shape=point];\n  " + Quoted(start) + " -> " +
           Quoted(info.initialState) + ";\n}\n";
    return out;
}

}  // namespace statemachine
