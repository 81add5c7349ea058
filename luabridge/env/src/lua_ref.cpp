// References into a Lua environment, and the protected call every C++-to-Lua call goes through.
#include "luabridge/lua_ref.h"

#include <string>

namespace Lua {

namespace detail {

// Keeps Lua values reachable from C++ by storing them in registry slots, and turns Lua errors into
// C++ exceptions. A LuaRef owns one slot plus a share of the environment core, and the generation
// it recorded is checked before the slot is used, so a reference that outlives its state throws
// instead of reading it. Path reads and key writes run as C functions under ProtectedCall, with
// MessageHandler lower on the stack to add a traceback. A write takes PushSetter, then the pushed
// value, then SetPushed, since together they build one call frame.
int MessageHandler(lua_State* L) {
    const char* msg = lua_tostring(L, 1);
    if (!msg) {
        if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) return 1;
        msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    }
    luaL_traceback(L, L, msg, 1);
    return 1;
}

// The function and its arguments must be on top of the stack, and handler_index must be an
// absolute position below them. The call consumes neither the handler nor anything under it, so
// the caller has to clear those.
void ProtectedCall(EnvCore& core, int nargs, int nresults, int handler_index) {
    lua_State* L = core.L;
    ++core.depth;
    int status = lua_pcall(L, nargs, nresults, handler_index);
    --core.depth;
    if (status != LUA_OK) {
        // Copied before the pop, because Lua may collect the string once it leaves the stack.
        std::string message =
            lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : std::string("unknown Lua error");
        lua_pop(L, 1);
        throw LuaError(message);
    }
}

}  // namespace detail

// The allocator's user data is the EnvCore itself, so the core must already be owned by a
// shared_ptr for shared_from_this to work.
std::shared_ptr<detail::EnvCore> CoreOf(lua_State* L) {
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    return static_cast<detail::EnvCore*>(ud)->shared_from_this();
}

LuaRef::LuaRef(lua_State* L, int index) : core_(CoreOf(L)), generation_(core_->generation) {
    // luaL_ref pops what it stores, so a duplicate is pushed and the caller's stack stays as it
    // was.
    lua_pushvalue(L, index);
    ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
}

LuaRef::LuaRef(const LuaRef& other) : core_(other.core_), generation_(other.generation_) {
    if (other.ref_ == LUA_NOREF || other.ref_ == LUA_REFNIL || !other.IsAlive()) {
        ref_ = other.IsAlive() ? other.ref_ : LUA_NOREF;
        return;
    }
    lua_State* L = core_->L;
    // The copy gets a slot of its own. If two references shared one, the first to be released
    // would free it under the other.
    lua_rawgeti(L, LUA_REGISTRYINDEX, other.ref_);
    ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
}

LuaRef::LuaRef(LuaRef&& other) noexcept
    : core_(std::move(other.core_)), generation_(other.generation_), ref_(other.ref_) {
    other.ref_ = LUA_NOREF;
}

LuaRef& LuaRef::operator=(const LuaRef& other) {
    if (this != &other) {
        LuaRef copy(other);
        *this = std::move(copy);
    }
    return *this;
}

LuaRef& LuaRef::operator=(LuaRef&& other) noexcept {
    if (this != &other) {
        // Must run before core_ is overwritten, since freeing the old slot needs the old core.
        Release();
        core_ = std::move(other.core_);
        generation_ = other.generation_;
        ref_ = other.ref_;
        other.ref_ = LUA_NOREF;
    }
    return *this;
}

LuaRef::~LuaRef() {
    Release();
}

void LuaRef::Release() noexcept {
    // A closed state freed every slot already.
    if (ref_ >= 0 && IsAlive()) luaL_unref(core_->L, LUA_REGISTRYINDEX, ref_);
    ref_ = LUA_NOREF;
    core_.reset();
}

lua_State* LuaRef::State() const {
    if (!core_) throw LuaError("empty Lua reference");
    if (!core_->Open(generation_)) throw LuaEnvDisposedError();
    return core_->L;
}

int LuaRef::Type() const {
    if (!core_) return LUA_TNIL;
    lua_State* L = State();
    detail::StackReset reset(L);
    PushTo(L);
    return lua_type(L, -1);
}

void LuaRef::PushTo(lua_State* L) const {
    // Checked first because a released reference has no core to ask; it pushes nil.
    if (ref_ == LUA_NOREF || ref_ == LUA_REFNIL) {
        lua_pushnil(L);
        return;
    }
    if (!core_->Open(generation_)) throw LuaEnvDisposedError();
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
}

bool operator==(const LuaRef& a, const LuaRef& b) {
    if (a.IsNil() || b.IsNil()) return a.IsNil() && b.IsNil();
    if (a.core_ != b.core_) return false;
    lua_State* L = a.State();
    detail::StackReset reset(L);
    a.PushTo(L);
    b.PushTo(L);
    return lua_rawequal(L, -1, -2) != 0;
}

namespace {

// (table, path) -> value; walks the dots. Runs protected since __index may raise.
int GetPath(lua_State* L) {
    size_t n = 0;
    const char* path = lua_tolstring(L, 2, &n);
    lua_settop(L, 2);
    lua_pushvalue(L, 1);
    std::string_view rest(path, n);
    while (true) {
        size_t dot = rest.find('.');
        std::string_view part = rest.substr(0, dot);
        int t = lua_type(L, -1);
        bool indexable = t == LUA_TTABLE;
        // luaL_getmetafield pushes nothing when the field is missing, so only the found case pops.
        if (t == LUA_TUSERDATA && luaL_getmetafield(L, -1, "__index") != LUA_TNIL) {
            lua_pop(L, 1);
            indexable = true;
        }
        if (!indexable) {
            lua_pushnil(L);
            return 1;
        }
        lua_pushlstring(L, part.data(), part.size());
        lua_gettable(L, -2);
        lua_remove(L, -2);
        // For "a.b" the first pass looks up "a" and leaves "b" in rest; the second finds no dot
        // and returns that value. A number at "a" would give nil instead of an error.
        if (dot == std::string_view::npos) return 1;
        rest = rest.substr(dot + 1);
    }
}

// (table, value, key): table[key] = value.
int SetKey(lua_State* L) {
    lua_settop(L, 3);
    lua_insert(L, 2);  // table, key, value
    lua_settable(L, 1);
    return 0;
}

}  // namespace

void LuaTable::PushPath(std::string_view path) const {
    lua_State* L = core_->L;
    if (!lua_checkstack(L, 6)) throw LuaError("Lua stack overflow");
    int handler = lua_gettop(L) + 1;
    lua_pushcfunction(L, detail::MessageHandler);
    lua_pushcfunction(L, GetPath);
    PushTo(L);
    lua_pushlstring(L, path.data(), path.size());
    detail::ProtectedCall(*core_, 2, 1, handler);
}

void LuaTable::PushSetter() const {
    lua_State* L = core_->L;
    lua_pushcfunction(L, detail::MessageHandler);
    lua_pushcfunction(L, SetKey);
    PushTo(L);
}

void LuaTable::SetPushed(std::string_view key) const {
    lua_State* L = core_->L;
    lua_pushlstring(L, key.data(), key.size());
    // The stack ends in handler, SetKey, table, value, key, so the handler lies four below the
    // top: with the key at 5 it is at 1.
    detail::ProtectedCall(*core_, 3, 0, lua_gettop(L) - 4);
}

size_t LuaTable::Length() const {
    lua_State* L = State();
    detail::StackReset reset(L);
    PushTo(L);
    // The raw length ignores a __len metamethod.
    return lua_rawlen(L, -1);
}

}  // namespace Lua
