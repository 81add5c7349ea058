// Errors of hot-update code loading.
#pragma once

#include <stdexcept>

namespace hotupdate {

class HotUpdateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The library carries no signature, or its signature does not verify: it is never loaded.
class SignatureError : public HotUpdateError {
public:
    using HotUpdateError::HotUpdateError;
};

// A verified library whose release number is below the highest one this install accepted: it is
// never loaded.
class ReleaseError : public HotUpdateError {
public:
    using HotUpdateError::HotUpdateError;
};

// A verified library that could not be loaded or whose entry point failed.
class LoadError : public HotUpdateError {
public:
    using HotUpdateError::HotUpdateError;
};

}  // namespace hotupdate
