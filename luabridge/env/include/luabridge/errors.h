// Errors raised by the Lua environment and its references.
#pragma once

#include <stdexcept>
#include <string>

namespace Lua {

// A Lua error (syntax or run time) seen from C++; the message carries Lua's text and traceback.
class LuaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A reference, or the environment itself, was used after its environment was disposed.
class LuaEnvDisposedError : public LuaError {
public:
    LuaEnvDisposedError() : LuaError("the Lua environment has been disposed") {}
};

// A Lua value does not convert to the C++ type asked for.
class LuaTypeError : public LuaError {
public:
    using LuaError::LuaError;
};

}  // namespace Lua
