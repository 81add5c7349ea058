// The record of one transition: source, destination and the trigger that caused it.
#pragma once

namespace statemachine {

template <class S, class T>
struct Transition {
    S source;
    S destination;
    T trigger;

    bool IsReentry() const { return source == destination; }
};

}  // namespace statemachine
