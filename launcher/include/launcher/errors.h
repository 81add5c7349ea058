// Errors raised by the launcher: one small hierarchy, each carrying its message as given.
#pragma once

#include <stdexcept>
#include <string>

namespace Morv {

class LauncherError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A size or count limit of a reader was passed.
class OverflowError : public LauncherError {
public:
    using LauncherError::LauncherError;
};

// Text that could not be converted (a bad \u escape, a malformed table).
class FormatError : public LauncherError {
public:
    using LauncherError::LauncherError;
};

// An operation given up on purpose (an entrance reply that is not an object).
class CancelledError : public LauncherError {
public:
    using LauncherError::LauncherError;
};

// An object held for a type that is not of that type.
class InvalidCastError : public LauncherError {
public:
    using LauncherError::LauncherError;
};

// A missing or wrong argument, or a call made before what it needs exists.
class ArgumentError : public LauncherError {
public:
    using LauncherError::LauncherError;
};

class InvalidOperationError : public LauncherError {
public:
    using LauncherError::LauncherError;
};

}  // namespace Morv
