// Lua::LuaEnv: one Lua 5.4 state with the restricted standard libraries downloaded scripts may
// use, module loaders of our own, and the references C++ holds into it. Main thread only.
//
// Libraries: base without dofile/loadfile (load takes text only), package with the preload
// searcher and the added loaders only (no file or C searchers, no loadlib), coroutine, table,
// string, utf8, math, os.clock/date/time/difftime and debug.traceback. No io. Every chunk loads
// as text: precompiled chunks are refused. print writes to the engine log.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "luabridge/env_core.h"
#include "luabridge/lua_ref.h"

namespace Lua {

class LuaEnv {
public:
    LuaEnv();
    // Disposes the environment unless it already was.
    ~LuaEnv();
    LuaEnv(const LuaEnv&) = delete;
    LuaEnv& operator=(const LuaEnv&) = delete;

    // Adds a module loader, asked after those added before it.
    void AddLoader(Loader loader);

    // Compiles and runs text; returns its results. chunkName names it in messages; env (when
    // given) becomes the chunk's global table. Errors throw LuaError.
    std::vector<LuaRef> DoString(std::string_view text, std::string_view chunkName = "chunk",
                                 const LuaTable* env = nullptr);
    // Compiles text into a function without running it.
    LuaFunction LoadString(std::string_view text, std::string_view chunkName = "chunk",
                           const LuaTable* env = nullptr);

    LuaTable Global() const;
    // Path lookup from the global table, as LuaTable::Get.
    template <class T = LuaRef>
    T Get(std::string_view path) const {
        return Global().Get<T>(path);
    }

    // A step of incremental garbage collection; call once per frame.
    void Tick();
    void FullGc();

    // Closes the state. Refused (LuaError) while the environment runs Lua, e.g. when a script
    // calls something that disposes it. References taken from it then throw LuaEnvDisposedError.
    void Dispose();
    bool IsDisposed() const { return core_->L == nullptr; }
    // True while a call from C++ into this environment is in progress.
    bool IsRunning() const { return core_->depth > 0; }

    // The state; throws LuaEnvDisposedError after Dispose.
    lua_State* State() const;
    uint64_t Generation() const { return core_->generation; }
    // Allocations made by the state so far, and the bytes it holds.
    size_t AllocationCount() const { return core_->allocations; }
    size_t MemoryBytes() const { return core_->bytes; }

private:
    std::shared_ptr<detail::EnvCore> core_;
};

}  // namespace Lua
