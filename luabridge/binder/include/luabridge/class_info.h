// Descriptions of bound C++ classes and enums (BindingRegistry), shared by every environment they
// are attached to, and the layout of the userdata that carries a bound value into Lua.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/handle.h"
#include "luabridge/lua_api.h"

namespace engine {
struct TypeInfo;
}

namespace Lua {

template <class T>
class ClassBuilder;

struct ClassMember {
    std::string name;
    lua_CFunction fn = nullptr;
    // First upvalue (light userdata), owned by the class's holders; null: fn takes no upvalue.
    void* data = nullptr;
};

struct ClassProperty {
    std::string name;
    lua_CFunction get = nullptr;
    lua_CFunction set = nullptr;  // null: read-only
    void* data = nullptr;         // upvalue of get
    void* set_data = nullptr;     // upvalue of set
};

// One address per C++ type: names T's class in any registry (a registry binds a type once), for
// the receiver check of functions that carry no class. Writable, so that no linker folds the
// keys of two types into one address.
template <class T>
inline char kTypeKey = 0;

struct ClassInfo {
    std::string name;  // full dotted name, e.g. "Drell.MiniGameBase.GameHelp"
    std::type_index type = typeid(void);
    const void* key = nullptr;  // &kTypeKey<type>
    size_t id = 0;
    const ClassInfo* base = nullptr;
    void* (*to_base)(void*) = nullptr;                      // this type's pointer -> base's
    void* (*from_engine)(engine::EngineObject*) = nullptr;  // engine classes only
    void (*destroy_value)(void*) = nullptr;                 // value boxes
    // Component classes: the engine type whose registered fields become properties.
    const engine::TypeInfo* (*engine_type)() = nullptr;
    std::vector<ClassMember> methods;
    std::vector<ClassMember> statics;
    std::vector<ClassMember> static_properties;  // read through the type table, no arguments
    std::vector<ClassProperty> properties;
    ClassMember constructor;
    std::vector<std::shared_ptr<void>> holders;
};

struct EnumInfo {
    std::string name;
    std::vector<std::pair<std::string, int64_t>> values;  // in declaration order
};

// How a userdata holds its object.
enum class BoxKind : uint8_t {
    Value,   // a copy owned by Lua
    Shared,  // a share of a C++-owned object
    Handle,  // an engine object, through a generation-checked handle
};

struct BoxHeader {
    const ClassInfo* info;
    BoxKind kind;
    void* object;  // Value and Shared: the object as info's type
};
struct SharedBox : BoxHeader {
    std::shared_ptr<void> owner;
};
struct HandleBox : BoxHeader {
    engine::Handle<engine::EngineObject> handle;
};
template <class T>
struct ValueBox : BoxHeader {
    T value;
};

// A member the registry was told to refuse.
class RefusedMemberError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class BindingRegistry {
public:
    // Members no class may bind (class full name, member name); binding one raises
    // RefusedMemberError.
    void RefuseMember(std::string className, std::string member) {
        refused_.emplace(std::move(className), std::move(member));
    }
    bool IsRefused(std::string_view className, std::string_view member) const {
        return refused_.count({std::string(className), std::string(member)}) > 0;
    }

    // Describes T under its full dotted name; one line per member on the returned builder.
    template <class T>
    ClassBuilder<T> Class(std::string fullName);
    // A type scripts only pass along: no members.
    template <class T>
    void Opaque(std::string fullName) {
        Class<T>(std::move(fullName));
    }
    template <class E>
    void Enum(std::string fullName, std::initializer_list<std::pair<const char*, E>> values) {
        EnumInfo info{std::move(fullName), {}};
        for (auto& [n, v] : values) info.values.emplace_back(n, static_cast<int64_t>(v));
        AddEnum(std::move(info));
    }

    const ClassInfo* Find(std::type_index type) const {
        auto it = by_type_.find(type);
        return it == by_type_.end() ? nullptr : it->second;
    }
    const ClassInfo* FindClass(std::string_view fullName) const;
    const EnumInfo* FindEnum(std::string_view fullName) const;
    // True when some class or enum lives below the dotted prefix.
    bool IsNamespace(std::string_view prefix) const;
    size_t ClassCount() const { return classes_.size(); }

private:
    template <class T>
    friend class ClassBuilder;
    ClassInfo& AddClass(std::string fullName, std::type_index type);
    void AddEnum(EnumInfo info);

    std::deque<ClassInfo> classes_;
    std::deque<EnumInfo> enums_;
    std::unordered_map<std::type_index, ClassInfo*> by_type_;
    std::unordered_map<std::string, const ClassInfo*> class_names_;
    std::unordered_map<std::string, const EnumInfo*> enum_names_;
    std::set<std::pair<std::string, std::string>> refused_;
};

}  // namespace Lua
