// Engine field values to and from Lua: scalars, text, references to objects, components and
// assets (any engine object), lists.
#include "field_values.h"

#include "engine/component.h"
#include "engine/scene_object.h"
#include "luabridge/binder.h"

namespace Lua::detail {
namespace {

// Leaves one new table on the stack, presized for the named parts: Vector2 (1, 2) becomes {x = 1,
// y = 2}. lua_setfield pops the number it stores, so the table is back on top for the next part.
void PushVector(lua_State* L, std::initializer_list<std::pair<const char*, float>> parts) {
    lua_createtable(L, 0, static_cast<int>(parts.size()));
    for (auto& [k, v] : parts) {
        lua_pushnumber(L, v);
        lua_setfield(L, -2, k);
    }
}

// Leaves the stack as it was. A missing key gives nil, which lua_tonumber turns into 0, so {x = 1}
// read as a Vector3 is (1, 0, 0). lua_getfield honours __index, so this can run script code and
// raise.
float Part(lua_State* L, int index, const char* key) {
    lua_getfield(L, index, key);
    float v = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return v;
}

engine::FieldValue ReadOne(lua_State* L, int index, engine::FieldKind kind,
                           const std::string& ref_type) {
    using K = engine::FieldKind;
    // A relative index, such as the -1 ReadFieldValue passes for list elements, shifts with every
    // push; the absolute one keeps naming the value.
    index = lua_absindex(L, index);
    switch (kind) {
        case K::Bool:
            // nil reads as false; a number or a string is refused.
            return engine::FieldValue(Arg<bool>(L, index));
        case K::Int:
            // Goes through TryGet, so the text "10" is accepted as 10 while 1.5 is refused. The
            // Double case below takes numbers only, not numeric text.
            return engine::FieldValue(Arg<int64_t>(L, index));
        case K::Float:
        case K::Double:
            return engine::FieldValue(Arg<double>(L, index));
        case K::String:
            return engine::FieldValue(Arg<std::string>(L, index));
        case K::ObjectRef:
            return engine::FieldValue(Arg<engine::ObjectHandle>(L, index));
        case K::ComponentRef: {
            auto handle = Arg<engine::ComponentHandle>(L, index);
            // An empty handle skips the class check, and an empty ref_type accepts a component of
            // any class.
            if (handle && !ref_type.empty() && !handle->IsA(ref_type))
                luaL_typeerror(L, index, ref_type.c_str());
            return engine::FieldValue(handle);
        }
        case K::Vector2:
        case K::Vector3:
        case K::Vector4:
        case K::Quaternion:
        case K::Color:
            luaL_checktype(L, index, LUA_TTABLE);
            // C++ may evaluate the Part calls of one constructor in any order; that is harmless
            // because each of them pops what it pushed.
            if (kind == K::Vector2)
                return engine::Vector2(Part(L, index, "x"), Part(L, index, "y"));
            if (kind == K::Vector3)
                return engine::Vector3(Part(L, index, "x"), Part(L, index, "y"),
                                       Part(L, index, "z"));
            if (kind == K::Vector4)
                return engine::Vector4(Part(L, index, "x"), Part(L, index, "y"),
                                       Part(L, index, "z"), Part(L, index, "w"));
            if (kind == K::Quaternion)
                return engine::Quaternion(Part(L, index, "x"), Part(L, index, "y"),
                                          Part(L, index, "z"), Part(L, index, "w"));
            return engine::Color(Part(L, index, "r"), Part(L, index, "g"), Part(L, index, "b"),
                                 Part(L, index, "a"));
        case K::List:
            luaL_error(L, "lists of lists are not supported");
            return {};
        case K::EngineRef: {
            // Any bound engine object; a destroyed one reads as none.
            if (lua_isnil(L, index)) return {};
            BoxHeader* box = BoxAt(L, index);
            // Boxes of any other kind hold no engine handle, so the kind must be checked before
            // the cast to HandleBox.
            if (!box || box->kind != BoxKind::Handle) luaL_typeerror(L, index, "engine object");
            engine::EngineObject* object = static_cast<HandleBox*>(box)->handle.Get();
            return engine::detail::EngineRefValue(engine::EngineRef(object));
        }
        // Named one by one instead of under a default, so that compilers can warn when a new kind
        // is missing from the switch. All of them end in the error below.
        case K::Color32:
        case K::Rect:
        case K::Bounds:
        case K::Gradient:
        case K::AnimationCurve:
        case K::AssetRef:
        case K::Record:
            break;
    }
    luaL_error(L, "fields of kind %s cannot be set from Lua", engine::FieldKindName(kind));
    return {};
}

}  // namespace

// Each kind must leave exactly one value on the stack: the list branch calls this function again
// for its elements and stores whatever is on top.
void PushFieldValue(lua_State* L, const engine::FieldValue& value) {
    std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate> ||
                          std::is_same_v<V, engine::LocalRef>) {
                lua_pushnil(L);
            } else if constexpr (std::is_same_v<V, bool>) {
                lua_pushboolean(L, v);
            } else if constexpr (std::is_same_v<V, int64_t>) {
                lua_pushinteger(L, v);
            } else if constexpr (std::is_same_v<V, double>) {
                lua_pushnumber(L, v);
            } else if constexpr (std::is_same_v<V, std::string>) {
                // The explicit length keeps zero bytes inside the text.
                lua_pushlstring(L, v.data(), v.size());
            } else if constexpr (std::is_same_v<V, engine::Vector2>) {
                PushVector(L, {{"x", v.x}, {"y", v.y}});
            } else if constexpr (std::is_same_v<V, engine::Vector3>) {
                PushVector(L, {{"x", v.x}, {"y", v.y}, {"z", v.z}});
            } else if constexpr (std::is_same_v<V, engine::Vector4> ||
                                 std::is_same_v<V, engine::Quaternion>) {
                PushVector(L, {{"x", v.x}, {"y", v.y}, {"z", v.z}, {"w", v.w}});
            } else if constexpr (std::is_same_v<V, engine::Color>) {
                PushVector(L, {{"r", v.r}, {"g", v.g}, {"b", v.b}, {"a", v.a}});
            } else if constexpr (std::is_same_v<V, engine::ObjectHandle> ||
                                 std::is_same_v<V, engine::ComponentHandle>) {
                Lua::Push(L, v);
            } else if constexpr (std::is_same_v<V, engine::AssetPtr>) {
                PushEngineObject(L, v && !v->IsDestroyed() ? v.get() : nullptr,
                                 typeid(engine::AssetObject));
            } else if constexpr (std::is_same_v<V, engine::FieldList>) {
                lua_createtable(L, static_cast<int>(v.size()), 0);
                for (size_t i = 0; i < v.size(); ++i) {
                    PushFieldValue(L, v[i]);
                    // C++ element 0 goes to Lua index 1. An element pushed as nil leaves a gap: 5,
                    // none, 7 gives t[1] = 5 and t[3] = 7.
                    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
                }
            } else {
                // Kinds scripts do not read yet still take their one stack slot.
                lua_pushnil(L);
            }
        },
        value.value);
}

engine::FieldValue ReadFieldValue(lua_State* L, int index, const engine::FieldType& type) {
    if (type.kind != engine::FieldKind::List) return ReadOne(L, index, type.kind, type.ref_type);
    luaL_checktype(L, index, LUA_TTABLE);
    // Lua errors unwind C++ frames here, so the elements gathered so far are freed when a later
    // one is refused.
    engine::FieldList list;
    // Raw length and raw reads ignore __len and __index. A nil inside the counted range is still
    // read as an element: {1, nil, 3} raises for integers but gives false in the middle for
    // booleans.
    lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, index));
    for (lua_Integer i = 1; i <= n; ++i) {
        // index may be relative: each pass pops its element, so it names the same table again
        // here.
        lua_rawgeti(L, index, i);
        list.push_back(ReadOne(L, -1, type.element, type.ref_type));
        lua_pop(L, 1);
    }
    return engine::FieldValue(std::move(list));
}

}  // namespace Lua::detail
