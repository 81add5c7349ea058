// Errors the device foundation raises to its caller.
#pragma once

#include <stdexcept>

namespace Hesk {

class FoundationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A bad argument: a null text, a class name enabled twice, malformed UTF-8.
class FoundationArgumentError : public FoundationError {
public:
    using FoundationError::FoundationError;
};

}  // namespace Hesk
