// Binder: per-environment state, lazily built metatables and type tables, engine object cache.
#include "luabridge/binder.h"

#include <string>

#include "engine/asset_object.h"
#include "engine/component.h"
#include "engine/log.h"
#include "engine/scene_object.h"
#include "engine/type_registry.h"
#include "field_values.h"

namespace Lua {

// ---- registry ----

ClassInfo& BindingRegistry::AddClass(std::string fullName, std::type_index type) {
    // Both lookups run before anything is stored, so a duplicate type or name throws and leaves
    // the registry as it was.
    if (by_type_.count(type) || class_names_.count(fullName))
        throw std::logic_error("class bound twice: " + fullName);
    // Adding at the end of a deque never moves its elements. The maps, the base pointers and the
    // light userdata in Lua closures all keep this address.
    ClassInfo& info = classes_.emplace_back();
    info.name = std::move(fullName);
    info.type = type;
    // The id is the position in classes_ (first class 0, second 1) and later indexes
    // BindState::metatables in PushMetatable.
    info.id = classes_.size() - 1;
    by_type_[type] = &info;
    class_names_[info.name] = &info;
    return info;
}

// A class name is refused too: NamespaceIndex looks for a class first, so an enum of the same name
// could not be reached.
void BindingRegistry::AddEnum(EnumInfo info) {
    if (enum_names_.count(info.name) || class_names_.count(info.name))
        throw std::logic_error("enum bound twice: " + info.name);
    // The argument is moved from here, so the map key and pointer are taken from the stored
    // element.
    EnumInfo& e = enums_.emplace_back(std::move(info));
    enum_names_[e.name] = &e;
}

const ClassInfo* BindingRegistry::FindClass(std::string_view fullName) const {
    auto it = class_names_.find(std::string(fullName));
    return it == class_names_.end() ? nullptr : it->second;
}

const EnumInfo* BindingRegistry::FindEnum(std::string_view fullName) const {
    auto it = enum_names_.find(std::string(fullName));
    return it == enum_names_.end() ? nullptr : it->second;
}

bool BindingRegistry::IsNamespace(std::string_view prefix) const {
    auto below = [&](const std::string& name) {
        // For the prefix "Engine", "Engine.Component" matches, while "Engine" and "EngineX.Y" do
        // not. The size test comes first and keeps the index of the dot inside the name.
        return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
               name[prefix.size()] == '.';
    };
    for (const auto& c : classes_)
        if (below(c.name)) return true;
    for (const auto& e : enums_)
        if (below(e.name)) return true;
    return false;
}

namespace detail {
namespace {

// The state hangs on the EnvCore that serves as the allocator's user data, so every coroutine of
// an environment finds the same one. Null until Binder::Attach has run.
BindState* RawState(lua_State* L) {
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    return static_cast<BindState*>(static_cast<EnvCore*>(ud)->binder.get());
}

int BoxGc(lua_State* L) {
    auto* box = static_cast<BoxHeader*>(lua_touserdata(L, 1));
    switch (box->kind) {
        case BoxKind::Value:
            // Lua frees the userdata's memory itself; only the C++ value inside has to be
            // destroyed here.
            box->info->destroy_value(box->object);
            break;
        case BoxKind::Shared:
            // Gives up this box's share only. The object lives on while other owners hold it.
            static_cast<SharedBox*>(box)->owner.~shared_ptr<void>();
            break;
        case BoxKind::Handle:
            break;  // a handle holds nothing
    }
    return 0;
}

// Lua calls this only when the two operands are not the same userdata. Handles match by handle and
// shared boxes by object address; two value boxes, or boxes of different kinds, are unequal even
// if their contents agree.
int BoxEq(lua_State* L) {
    BoxHeader* a = BoxAt(L, 1);
    BoxHeader* b = BoxAt(L, 2);
    bool same = false;
    if (a && b && a->kind == BoxKind::Handle && b->kind == BoxKind::Handle)
        same = static_cast<HandleBox*>(a)->handle == static_cast<HandleBox*>(b)->handle;
    else if (a && b && a->kind == BoxKind::Shared && b->kind == BoxKind::Shared)
        same = a->object == b->object;
    lua_pushboolean(L, same);
    return 1;
}

int BoxToString(lua_State* L) {
    BoxHeader* box = BoxAt(L, 1);
    // A dead handle still prints, as "Engine.SceneObject (destroyed)", so logging it raises no
    // error. Otherwise the address shown is that of the userdata, not of the C++ object.
    if (box->kind == BoxKind::Handle && !static_cast<HandleBox*>(box)->handle)
        lua_pushfstring(L, "%s (destroyed)", box->info->name.c_str());
    else
        lua_pushfstring(L, "%s: %p", box->info->name.c_str(), lua_topointer(L, 1));
    return 1;
}

// __index of classes with properties: (object, key). One table holds the members: a method is
// its function, a property a table holding its getter. With the key on top, one raw read answers
// a method call (a script may call this function itself, with any arguments).
int IndexWithProperties(lua_State* L) {
    if (lua_gettop(L) != 2) lua_settop(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TTABLE) return 1;  // a method, or nil
    // Slot 1 of the entry is the getter put there by SetGetter. It receives the object alone,
    // without the key.
    lua_rawgeti(L, -1, 1);
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    return 1;
}

// __newindex: (object, key, value) through the setters table.
int NewIndex(lua_State* L) {
    // The raw read consumes its key, so a copy is used and the original stays at index 2 for the
    // error message.
    lua_pushvalue(L, 2);
    // Unknown names, methods and read-only properties all have no entry in the setters table, so
    // they end in the same error.
    if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TNIL) {
        BoxHeader* box = BoxAt(L, 1);
        return luaL_error(L, "cannot set '%s' of %s", luaL_tolstring(L, 2, nullptr),
                          box ? box->info->name.c_str() : "?");
    }
    // The setter is called with (object, value), which is why EngineFieldSet reads the new value
    // at index 2.
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 3);
    lua_call(L, 2, 0);
    return 0;
}

// The receiver of an engine field accessor, a component of the owner class.
engine::Component& ComponentSelf(lua_State* L, const ClassInfo* owner) {
    BoxHeader* box = BoxAt(L, 1);
    // The class is checked before the handle is resolved, so a wrong receiver gives a type error
    // even if its object is gone. Neither error call returns.
    if (!box || box->kind != BoxKind::Handle || !IsA(box->info, owner)) ArgTypeError(L, 1, owner);
    engine::EngineObject* object = static_cast<HandleBox*>(box)->handle.Get();
    if (!object) luaL_error(L, "the object has been destroyed");
    // The downcast relies on the IsA check above and on owner being a class with an engine_type,
    // since BuildMetatable creates these accessors for no other.
    return *static_cast<engine::Component*>(object);
}

// Engine-registered fields of component classes, as properties.
int EngineFieldGet(lua_State* L) {
    auto* field = static_cast<const engine::FieldInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
    auto* owner = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(2)));
    // Receiver errors are raised as Lua errors before Guarded is entered. Inside it, a
    // std::exception from reading or converting the field becomes a Lua error.
    auto& component = ComponentSelf(L, owner);
    return Guarded(L, [&] {
        PushFieldValue(L, field->get(component));
        return 1;
    });
}

int EngineFieldSet(lua_State* L) {
    auto* field = static_cast<const engine::FieldInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
    auto* owner = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(2)));
    auto& component = ComponentSelf(L, owner);
    return Guarded(L, [&] {
        // The Lua value is converted to the field's declared type first, so a failed conversion
        // leaves the component unchanged.
        engine::TypeRegistry::SetField(component, field->name, ReadFieldValue(L, 2, field->type));
        return 0;
    });
}

// Stores the getter on top as name's property entry: a table holding the getter.
void SetGetter(lua_State* L, int getters, const char* name) {
    // The wrapping table is what marks a property: IndexWithProperties calls what it finds in a
    // table and returns a function as it is. getters must be an absolute index, because the stack
    // grows here.
    lua_createtable(L, 1, 0);
    lua_insert(L, -2);
    lua_rawseti(L, -2, 1);
    lua_setfield(L, getters, name);
}

// Copies the entries of table from whose keys table to lacks (absolute indices).
void AddMissing(lua_State* L, int from, int to) {
    // Only the table to is written, so the lua_next walk over from stays valid. Each round must
    // end with just the key on the stack.
    lua_pushnil(L);
    while (lua_next(L, from)) {  // key value
        lua_pushvalue(L, -2);
        if (lua_rawget(L, to) == LUA_TNIL) {
            lua_pop(L, 1);
            // From (key, value) the stack becomes (key, key, value). The raw set takes the upper
            // two and leaves the key for lua_next.
            lua_pushvalue(L, -2);
            lua_insert(L, -2);  // key key value
            lua_rawset(L, to);
        } else {
            // The name is taken: drops the entry found and the value, and keeps the key.
            lua_pop(L, 2);
        }
    }
}

// Flattens the whole base chain into one metatable, left on the stack, so a lookup never climbs
// from class to class. It is built once per class and environment, so members described afterwards
// do not show up in it.
void BuildMetatable(lua_State* L, BindState& state, const ClassInfo& info) {
    // Every lookup on a bound object reads __index: set first, it heads its collision chain.
    lua_createtable(L, 0, 8);
    int mt = lua_gettop(L);

    // Base-most first, so a derived class's member of the same name wins.
    std::vector<const ClassInfo*> chain;
    // If C derives from B and B from A, inserting at the front gives A, B, C. The fields set for C
    // then overwrite those of A and B.
    for (const ClassInfo* c = &info; c; c = c->base) chain.insert(chain.begin(), c);
    size_t method_count = 0;
    for (const ClassInfo* c : chain) method_count += c->methods.size();
    lua_createtable(L, 0, 2 * static_cast<int>(method_count));  // methods, half-empty
    int methods = lua_gettop(L);
    lua_newtable(L);  // getters
    int getters = lua_gettop(L);
    lua_newtable(L);  // setters
    int setters = lua_gettop(L);
    bool has_properties = false;
    int members = 0;  // upper bound of the members' count
    for (const ClassInfo* c : chain) {
        members += static_cast<int>(c->methods.size() + c->properties.size());
        // Engine fields go in before the described properties of the same class, so a property
        // with a field's name replaces its getter and setter.
        if (c->engine_type) {
            const engine::TypeInfo* type = c->engine_type();
            for (const engine::FieldInfo* f : type->AllFields()) {
                has_properties = true;
                ++members;
                lua_pushlightuserdata(L, const_cast<engine::FieldInfo*>(f));
                // The owner is c, the class that brings the field, not info. Receivers of classes
                // derived from it pass the IsA check as well.
                lua_pushlightuserdata(L, const_cast<ClassInfo*>(c));
                lua_pushcclosure(L, EngineFieldGet, 2);
                SetGetter(L, getters, f->name.c_str());
                lua_pushlightuserdata(L, const_cast<engine::FieldInfo*>(f));
                lua_pushlightuserdata(L, const_cast<ClassInfo*>(c));
                lua_pushcclosure(L, EngineFieldSet, 2);
                lua_setfield(L, setters, f->name.c_str());
            }
        }
        for (const auto& m : c->methods) {
            // A function without data becomes a plain C function, matching the rule that it takes
            // no upvalue.
            if (m.data) {
                lua_pushlightuserdata(L, m.data);
                lua_pushcclosure(L, m.fn, 1);
            } else {
                lua_pushcfunction(L, m.fn);
            }
            lua_setfield(L, methods, m.name.c_str());
        }
        for (const auto& p : c->properties) {
            has_properties = true;
            lua_pushlightuserdata(L, p.data);
            lua_pushcclosure(L, p.get, 1);
            SetGetter(L, getters, p.name.c_str());
            if (p.set) {
                lua_pushlightuserdata(L, p.set_data);
                lua_pushcclosure(L, p.set, 1);
            } else {
                // Nil is stored on purpose: it removes a setter inherited under this name, so a
                // read-only property in a derived class hides a writable one of its base.
                lua_pushnil(L);
            }
            lua_setfield(L, setters, p.name.c_str());
        }
    }
    if (has_properties) {
        // Half-empty, for short collision chains. Methods go in first: they take the first
        // place of their chain, and a method wins over a property of its name.
        lua_createtable(L, 0, 2 * members);
        AddMissing(L, methods, lua_gettop(L));
        AddMissing(L, getters, lua_gettop(L));
        lua_pushcclosure(L, IndexWithProperties, 1);
    } else {
        // Without properties the methods table itself is __index, and Lua resolves a method
        // without calling into C.
        lua_pushvalue(L, methods);
    }
    lua_setfield(L, mt, "__index");
    // Installed even when the setters table is empty, so assigning to an object of a class without
    // properties raises an error too.
    lua_pushvalue(L, setters);
    lua_pushcclosure(L, NewIndex, 1);
    lua_setfield(L, mt, "__newindex");
    lua_pushstring(L, info.name.c_str());
    lua_setfield(L, mt, "__name");
    // Lua marks an object for finalization when its metatable is set, so __gc has to be in place
    // before any box receives this table.
    lua_pushcfunction(L, BoxGc);
    lua_setfield(L, mt, "__gc");
    lua_pushcfunction(L, BoxEq);
    lua_setfield(L, mt, "__eq");
    lua_pushcfunction(L, BoxToString);
    lua_setfield(L, mt, "__tostring");
    // Drops the three work tables; those still needed are held by __index and __newindex.
    lua_settop(L, mt);
    (void)state;
}

// __index of a type table with static properties: (table, key) -> the getter's value.
int StaticPropertyIndex(lua_State* L) {
    const auto* info = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
    // The type is tested first because lua_tostring would also accept a number. Returning no
    // result makes the read give nil.
    if (lua_type(L, 2) != LUA_TSTRING) return 0;
    const char* key = lua_tostring(L, 2);
    for (const auto& p : info->static_properties)
        if (p.name == key) {
            // The getter runs on every read and its result is not stored in the type table, so
            // scripts see the current value.
            lua_pushlightuserdata(L, p.data);
            lua_pushcclosure(L, p.fn, 1);
            lua_call(L, 0, 1);
            return 1;
        }
    return 0;
}

void PushTypeTable(lua_State* L, BindState& state, const ClassInfo& info) {
    lua_newtable(L);
    // Records the new table with its ClassInfo, which lets ClassOfTypeTable later turn a type
    // table passed by a script back into its class.
    lua_rawgeti(L, LUA_REGISTRYINDEX, state.type_tables);
    lua_pushvalue(L, -2);
    lua_pushlightuserdata(L, const_cast<ClassInfo*>(&info));
    lua_rawset(L, -3);
    lua_pop(L, 1);
    for (const auto& s : info.statics) {
        lua_pushlightuserdata(L, s.data);
        lua_pushcclosure(L, s.fn, 1);
        lua_setfield(L, -2, s.name.c_str());
    }
    if (info.constructor.fn || !info.static_properties.empty()) {
        lua_createtable(L, 0, 2);
        // Lua passes the called table as the first argument of __call, so the script's own
        // arguments start at index 2 of the constructor.
        if (info.constructor.fn) {
            lua_pushcfunction(L, info.constructor.fn);
            lua_setfield(L, -2, "__call");
        }
        if (!info.static_properties.empty()) {
            lua_pushlightuserdata(L, const_cast<ClassInfo*>(&info));
            lua_pushcclosure(L, StaticPropertyIndex, 1);
            lua_setfield(L, -2, "__index");
        }
        lua_setmetatable(L, -2);
    }
}

void PushEnumTable(lua_State* L, const EnumInfo& info) {
    lua_createtable(L, 0, static_cast<int>(info.values.size()));
    for (const auto& [name, value] : info.values) {
        lua_pushinteger(L, value);
        lua_setfield(L, -2, name.c_str());
    }
}

void PushNamespace(lua_State* L, const std::string& prefix);

// __index of a namespace table: (table, key). Builds the class, enum or namespace once.
int NamespaceIndex(lua_State* L) {
    if (lua_type(L, 2) != LUA_TSTRING) return 0;
    BindState& state = StateOf(L);
    size_t n = 0;
    const char* prefix = lua_tolstring(L, lua_upvalueindex(1), &n);
    std::string full(prefix, n);
    // With the prefix "Engine" and the key "Component" the registry is asked for
    // "Engine.Component".
    if (!full.empty()) full += '.';
    full += lua_tostring(L, 2);
    // The order decides ties: a name that is both a class and the prefix of others yields the
    // class's type table.
    if (const ClassInfo* c = state.registry->FindClass(full))
        PushTypeTable(L, state, *c);
    else if (const EnumInfo* e = state.registry->FindEnum(full))
        PushEnumTable(L, *e);
    else if (state.registry->IsNamespace(full))
        PushNamespace(L, full);
    else
        return 0;
    // Stores the result in the namespace table, so the next read of the name finds it there and
    // does not come back here. Unknown names return above and are looked up again each time.
    lua_pushvalue(L, 2);
    lua_pushvalue(L, -2);
    lua_rawset(L, 1);
    return 1;
}

void PushNamespace(lua_State* L, const std::string& prefix) {
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushlstring(L, prefix.data(), prefix.size());
    lua_pushcclosure(L, NamespaceIndex, 1);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
}

int FunctionBoxGc(lua_State* L) {
    // The box was built with placement new, so its destructor is called by hand; Lua releases the
    // memory.
    static_cast<FunctionBox*>(lua_touserdata(L, 1))->~FunctionBox();
    return 0;
}

int FunctionBoxCall(lua_State* L) {
    // The box is an upvalue of the closure and so cannot be collected while the closure can still
    // be called.
    auto* box = static_cast<FunctionBox*>(lua_touserdata(L, lua_upvalueindex(1)));
    return Guarded(L, [&] { return box->call(L); });
}

}  // namespace

BindState& StateOf(lua_State* L) {
    BindState* state = RawState(L);
    if (!state) luaL_error(L, "no binder is attached to this Lua environment");
    return *state;
}

void PushMetatable(lua_State* L, BindState& state, const ClassInfo& info) {
    // Slots are made on demand: with an empty vector, id 5 resizes it to 6 entries, all LUA_NOREF,
    // meaning not built yet.
    if (state.metatables.size() <= info.id) state.metatables.resize(info.id + 1, LUA_NOREF);
    // This reference is held across BuildMetatable, which therefore must not resize
    // state.metatables, for instance by calling PushMetatable for another class.
    int& ref = state.metatables[info.id];
    if (ref == LUA_NOREF) {
        BuildMetatable(L, state, info);
        ref = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
}

const ClassInfo& RequireClass(lua_State* L, BindState& state, std::type_index type) {
    const ClassInfo* info = state.registry->Find(type);
    if (!info) luaL_error(L, "type %s is not bound to Lua", type.name());
    return *info;
}

void* ObjectOf(lua_State* L, BoxHeader* box) {
    // Value and shared boxes keep a direct pointer. For a handle box that field is null, and the
    // handle is resolved on each use because the engine may destroy the object at any time.
    if (box->kind != BoxKind::Handle) return box->object;
    engine::EngineObject* object = static_cast<HandleBox*>(box)->handle.Get();
    if (!object) luaL_error(L, "the object has been destroyed");
    return box->info->from_engine(object);
}

// Follows the base links and converts the pointer at each one: a target two levels up applies
// to_base twice. The address may change on the way, so the original pointer must not be reused for
// the base type. Null if the target is not reached.
void* CastTo(const ClassInfo* from, const ClassInfo* target, void* object) {
    for (; from; from = from->base) {
        if (from == target) return object;
        if (!from->to_base) return nullptr;
        object = from->to_base(object);
    }
    return nullptr;
}

void* ToObject(lua_State* L, int index, const ClassInfo* target) {
    BoxHeader* box = BoxAt(L, index);
    // A value of another class gives null, but a destroyed object of the right class raises an
    // error in ObjectOf.
    if (!box || !IsA(box->info, target)) return nullptr;
    return CastTo(box->info, target, ObjectOf(L, box));
}

void* SelfSlow(lua_State* L, BoxHeader* box, const ClassInfo* owner) {
    if (!box) ArgTypeError(L, 1, owner);
    // The object is resolved before the cast, so a destroyed receiver is reported as destroyed
    // whatever its class.
    void* object = CastTo(box->info, owner, ObjectOf(L, box));
    if (!object) ArgTypeError(L, 1, owner);
    return object;
}

void* SelfSlowByKey(lua_State* L, BoxHeader* box, const void* key, std::type_index type) {
    if (box) {
        void* object = ObjectOf(L, box);
        for (const ClassInfo* c = box->info; c; c = c->base) {
            // The caller has a type's key but no ClassInfo, so the chain is compared by key while
            // the pointer is converted along with it, as in CastTo.
            if (c->key == key) return object;
            if (!c->to_base) break;
            object = c->to_base(object);
        }
    }
    // The registry is searched only on this failing path, to name the expected class in the
    // message.
    ArgTypeError(L, 1, StateOf(L).registry->Find(type));
}

void ArgTypeError(lua_State* L, int index, const ClassInfo* target) {
    luaL_typeerror(L, index, target ? target->name.c_str() : "bound object");
    std::abort();  // not reached: luaL_typeerror raises
}

void PushEngineObject(lua_State* L, engine::EngineObject* object, std::type_index static_type) {
    if (!object) {
        lua_pushnil(L);
        return;
    }
    BindState& state = StateOf(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, state.object_cache);
    // While a script holds the userdata of an object, pushing that object again yields the same
    // one, so it also works as a table key.
    if (lua_rawgeti(L, -1, object->InstanceId()) == LUA_TUSERDATA) {
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 1);
    // The object's dynamic type is tried before the static one, so a pointer to a base arrives in
    // Lua with the members of its derived class, if that is bound.
    const ClassInfo* info = state.registry->Find(typeid(*object));
    if (!info) info = state.registry->Find(static_type);
    // Unbound engine types reach scripts as their engine base class.
    if (!info && dynamic_cast<engine::Component*>(object))
        info = state.registry->Find(typeid(engine::Component));
    if (!info && dynamic_cast<engine::SceneObject*>(object))
        info = state.registry->Find(typeid(engine::SceneObject));
    if (!info && dynamic_cast<engine::AssetObject*>(object))
        info = state.registry->Find(typeid(engine::AssetObject));
    // The static type was already looked up without success, so this call raises the error that
    // names it.
    if (!info) info = &RequireClass(L, state, static_type);
    auto* box = static_cast<HandleBox*>(lua_newuserdatauv(L, sizeof(HandleBox), 0));
    // The userdata is raw memory, so the handle is constructed in place. The metatable follows
    // once all fields are filled, since BoxGc reads kind.
    new (&box->handle) engine::Handle<engine::EngineObject>(object);
    box->info = info;
    box->kind = BoxKind::Handle;
    box->object = nullptr;
    PushMetatable(L, state, *info);
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    // The stack holds cache, box, box; the raw set stores the upper copy in the cache, and the
    // cache is then removed from under the result.
    lua_rawseti(L, -3, object->InstanceId());
    lua_remove(L, -2);
}

void PushFunctionBox(lua_State* L, std::function<int(lua_State*)> call) {
    BindState& state = StateOf(L);
    auto* box = static_cast<FunctionBox*>(lua_newuserdatauv(L, sizeof(FunctionBox), 0));
    new (box) FunctionBox{std::move(call)};
    lua_rawgeti(L, LUA_REGISTRYINDEX, state.function_box_mt);
    lua_setmetatable(L, -2);
    lua_pushcclosure(L, FunctionBoxCall, 1);
}

}  // namespace detail

namespace {
// A registry reference to a new table with weak keys ("k") or values ("v").
int WeakTableRef(lua_State* L, const char* mode) {
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushstring(L, mode);
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    return luaL_ref(L, LUA_REGISTRYINDEX);
}
}  // namespace

void Binder::Attach(LuaEnv& env, std::shared_ptr<const BindingRegistry> registry) {
    lua_State* L = env.State();
    auto core = CoreOf(L);
    auto state = std::make_shared<detail::BindState>();
    state->registry = std::move(registry);

    // Weak values: the cache alone does not keep a userdata alive, and a collected one is boxed
    // anew at the next push.
    state->object_cache = WeakTableRef(L, "v");

    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, detail::FunctionBoxGc);
    lua_setfield(L, -2, "__gc");
    state->function_box_mt = luaL_ref(L, LUA_REGISTRYINDEX);

    state->type_tables = WeakTableRef(L, "k");

    // Must be set before a script indexes the root table, because NamespaceIndex gets its registry
    // through StateOf. The state shares ownership of the registry, whose ClassInfo addresses sit
    // in the metatables and closures.
    core->binder = state;
    detail::PushNamespace(L, "");
    lua_setglobal(L, BinderSettings::kRootGlobal);
}

const ClassInfo* Binder::ClassOfTypeTable(lua_State* L, int index) {
    if (!lua_istable(L, index)) return nullptr;
    detail::BindState* state = detail::RawState(L);
    if (!state) return nullptr;
    // The pushes below would shift a negative index, so it is made absolute first.
    index = lua_absindex(L, index);
    lua_rawgeti(L, LUA_REGISTRYINDEX, state->type_tables);
    lua_pushvalue(L, index);
    lua_rawget(L, -2);
    // A table that was never recorded reads as nil, for which lua_touserdata gives null, so
    // ordinary tables yield no class.
    auto* info = static_cast<const ClassInfo*>(lua_touserdata(L, -1));
    lua_pop(L, 2);
    return info;
}

}  // namespace Lua
