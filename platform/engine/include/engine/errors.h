// Error types raised by the engine layer.
#pragma once

#include <stdexcept>
#include <string>

namespace engine {

class EngineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A handle was dereferenced after its object was destroyed (or was never set).
class MissingObjectError : public EngineError {
public:
    using EngineError::EngineError;
};

// Unknown or abstract component type, or a type registered twice under one name.
class TypeError : public EngineError {
public:
    using EngineError::EngineError;
};

// Unknown field, or a value that does not fit the field's kind.
class FieldError : public EngineError {
public:
    using EngineError::EngineError;
};

// Data or packaged folder missing or unusable.
class FolderError : public EngineError {
public:
    using EngineError::EngineError;
};

// Engine used before Initialize, or another misuse of the frame loop.
class StateError : public EngineError {
public:
    using EngineError::EngineError;
};

}  // namespace engine
