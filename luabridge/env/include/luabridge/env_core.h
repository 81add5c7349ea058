// Shared state of one Lua environment, held by the environment and by every reference into it, so
// that a reference outliving its environment can tell and never touches the closed state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "luabridge/errors.h"
#include "luabridge/lua_api.h"

namespace Lua {

// Module loader: receives the module name (it may rewrite it to the chunk name to use) and gives
// the module's source text, or none when it does not know the module.
using Loader = std::function<std::optional<std::string>(std::string& name)>;

namespace detail {

struct EnvCore : std::enable_shared_from_this<EnvCore> {
    lua_State* L = nullptr;   // null once disposed
    uint64_t generation = 0;  // unique per environment in the process
    int depth = 0;            // protected calls from C++ in progress
    std::vector<Loader> loaders;
    size_t allocations = 0;  // allocator calls that allocated or grew a block
    size_t bytes = 0;        // bytes held by the state
    // Binder state of this environment (see luabridge/binder.h); released after the state closes.
    std::shared_ptr<void> binder;

    bool Open(uint64_t gen) const { return L != nullptr && gen == generation; }
};

// Runs the function on top of the stack (below it its arguments, below them a message handler at
// handler_index) and throws LuaError with the message and traceback on failure. The stack keeps
// the results; the handler stays in place.
void ProtectedCall(EnvCore& core, int nargs, int nresults, int handler_index);

// Message handler: adds the traceback to the error message.
int MessageHandler(lua_State* L);

// Restores the stack top on scope exit.
class StackReset {
public:
    explicit StackReset(lua_State* L) : L_(L), top_(lua_gettop(L)) {}
    ~StackReset() { lua_settop(L_, top_); }
    StackReset(const StackReset&) = delete;
    StackReset& operator=(const StackReset&) = delete;
    int Top() const { return top_; }

private:
    lua_State* L_;
    int top_;
};

}  // namespace detail
}  // namespace Lua
