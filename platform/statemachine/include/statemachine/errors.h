// Errors raised by the state-machine library.
#pragma once

#include <stdexcept>
#include <string>

namespace statemachine {

// A trigger fired in a state that does not permit it.
class InvalidTransitionError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// A configuration that would make a trigger ambiguous.
class ConfigurationError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

}  // namespace statemachine
