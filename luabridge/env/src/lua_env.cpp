// Lua::LuaEnv: creation with the counting allocator and the sandbox, chunks, collection, disposal.
#include "luabridge/lua_env.h"

#include <cstdlib>
#include <string>

#include "sandbox.h"

namespace Lua {
namespace {

// The only process-wide value of the module: the source of environment generations.
struct EnvModuleState {
    // Starts at 1, so no environment shares the 0 that an empty LuaRef carries.
    uint64_t next_generation = 1;
};
EnvModuleState& ModuleState() {
    static EnvModuleState state;
    return state;
}

void* CountingAlloc(void* ud, void* ptr, size_t osize, size_t nsize) {
    auto* core = static_cast<detail::EnvCore*>(ud);
    // For a new block Lua passes a type tag in osize, not a size, so it must not be counted.
    size_t old = ptr ? osize : 0;
    if (nsize == 0) {
        core->bytes -= old;
        std::free(ptr);
        return nullptr;
    }
    void* p = std::realloc(ptr, nsize);
    if (!p) return nullptr;
    if (nsize > old) ++core->allocations;
    // Shrinking relies on unsigned wraparound: from 100 to 40 bytes the sum drops by 60.
    core->bytes += nsize - old;
    return p;
}

// Throws because Lua aborts the process if a panic function returns.
int Panic(lua_State* L) {
    const char* msg = lua_tostring(L, -1);
    throw LuaError(std::string("unprotected Lua error: ") + (msg ? msg : "?"));
}

}  // namespace

LuaEnv::LuaEnv() : core_(std::make_shared<detail::EnvCore>()) {
    core_->generation = ModuleState().next_generation++;
    // The state keeps this raw pointer and allocates through it at once, so the core must exist
    // first and outlive the state.
    lua_State* L = lua_newstate(CountingAlloc, core_.get());
    if (!L) throw LuaError("cannot create a Lua state");
    lua_atpanic(L, Panic);
    core_->L = L;
    detail::OpenSandbox(L, *core_);
}

LuaEnv::~LuaEnv() {
    // Dispose throws while Lua is running, and an exception leaving a destructor would terminate
    // the process.
    if (core_->L && core_->depth == 0) Dispose();
}

void LuaEnv::AddLoader(Loader loader) {
    State();
    core_->loaders.push_back(std::move(loader));
}

lua_State* LuaEnv::State() const {
    if (!core_->L) throw LuaEnvDisposedError();
    return core_->L;
}

LuaFunction LuaEnv::LoadString(std::string_view text, std::string_view chunkName,
                               const LuaTable* env) {
    lua_State* L = State();
    detail::StackReset reset(L);
    std::string name(chunkName);
    if (luaL_loadbufferx(L, text.data(), text.size(), name.c_str(), "t") != LUA_OK) {
        // Copied because unwinding pops the Lua string.
        std::string message = lua_tostring(L, -1);
        throw LuaError(message);
    }
    if (env && !env->IsNil()) {
        env->PushTo(L);
        // The first upvalue of a loaded chunk is its _ENV. On failure lua_setupvalue pops nothing,
        // so the table is removed to leave the function on top.
        if (!lua_setupvalue(L, -2, 1)) lua_pop(L, 1);
    }
    return LuaFunction(L, -1);
}

std::vector<LuaRef> LuaEnv::DoString(std::string_view text, std::string_view chunkName,
                                     const LuaTable* env) {
    return LoadString(text, chunkName, env).Call<std::vector<LuaRef>>();
}

LuaTable LuaEnv::Global() const {
    lua_State* L = State();
    lua_pushglobaltable(L);
    LuaTable table(L, -1);
    lua_pop(L, 1);
    return table;
}

void LuaEnv::Tick() {
    lua_gc(State(), LUA_GCSTEP, 0);
}

void LuaEnv::FullGc() {
    lua_gc(State(), LUA_GCCOLLECT);
}

void LuaEnv::Dispose() {
    if (!core_->L) return;
    if (core_->depth > 0)
        throw LuaError("the Lua environment is running Lua and cannot be disposed now");
    lua_State* L = core_->L;
    core_->L = nullptr;  // references released during the close see it closed
    // Finalizers run in here and blocks are freed through CountingAlloc, so the core, its loaders
    // and its binder state stay in place until it returns.
    lua_close(L);
    core_->loaders.clear();
    core_->binder.reset();
}

}  // namespace Lua
