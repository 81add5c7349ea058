// The Lua C API. Lua is linked as compiled for C++: its errors unwind C++ frames, so destructors
// of the frames they cross run.
#pragma once

#include <lua5.4/lua.hpp>
