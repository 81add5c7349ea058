// Error types raised inside the service SDK core; the SDK's own flows catch them and answer
// through callbacks.
#pragma once

#include <stdexcept>
#include <string>

namespace Hesk {

class SdkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A JSON member read as text held the JSON value null.
class NullValueError : public SdkError {
public:
    using SdkError::SdkError;
};

// A JSON value could not be converted to the number, flag or container a reader needs, or a
// required member is missing.
class ConversionError : public SdkError {
public:
    using SdkError::SdkError;
};

}  // namespace Hesk
