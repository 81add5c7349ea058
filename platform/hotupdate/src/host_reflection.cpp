// Host reflection registry: assemblies, types, members and enums by name.
#include "hotupdate/host_reflection.h"

#include <algorithm>

namespace hotupdate {

// The stable sort keeps members of equal value in the order they were declared: A=2, B=1, C=1
// becomes B, C, A.
void SortByValue(HostEnum& e) {
    std::stable_sort(e.members.begin(), e.members.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
}

// The base is looked up by name on each call, so it may be registered after the derived type. The
// type's own assembly is searched first, then the whole registry.
const HostType* HostType::Base() const {
    // A type naming itself as its base counts as having none. Longer cycles are not detected here;
    // the depth limit in the hierarchy searches ends those.
    if (base_name_.empty() || base_name_ == full_name_ || !assembly_) return nullptr;
    if (const HostType* t = assembly_->FindType(base_name_)) return t;
    const HostReflection* owner = assembly_->Owner();
    return owner ? owner->FindType(base_name_) : nullptr;
}

const HostProperty* HostType::FindPropertyInHierarchy(std::string_view name, bool is_static) const {
    int depth = 0;
    // The nearest declaration wins. Depth 0 is this type, so at most kMaxBaseDepth bases are
    // visited after it.
    for (const HostType* t = this; t && depth <= kMaxBaseDepth; t = t->Base(), ++depth) {
        if (const HostProperty* p = t->FindProperty(name, is_static)) return p;
    }
    return nullptr;
}

const HostMethod* HostType::FindMethodInHierarchy(std::string_view name, bool is_static) const {
    int depth = 0;
    for (const HostType* t = this; t && depth <= kMaxBaseDepth; t = t->Base(), ++depth) {
        if (const HostMethod* m = t->FindMethod(name, is_static)) return m;
    }
    return nullptr;
}

// Nothing is checked for repeats, so overloads sharing a name can coexist. The lookup by name
// alone then returns the one added first.
HostType& HostType::AddMethod(HostMethod method) {
    methods_.push_back(std::move(method));
    return *this;
}

HostType& HostType::AddProperty(HostProperty property) {
    properties_.push_back(std::move(property));
    return *this;
}

HostType& HostType::AddNestedEnum(HostEnum e) {
    SortByValue(e);
    enums_.push_back(std::move(e));
    return *this;
}

const HostProperty* HostType::FindProperty(std::string_view name, bool is_static) const {
    for (const auto& p : properties_)
        if (p.name == name && p.is_static == is_static) return &p;
    return nullptr;
}

const HostMethod* HostType::FindMethod(std::string_view name, bool is_static) const {
    for (const auto& m : methods_)
        if (m.name == name && m.is_static == is_static) return &m;
    return nullptr;
}

const HostMethod* HostType::FindMethod(std::string_view name, bool is_static,
                                       const std::vector<ParamKind>& params) const {
    // The parameter lists must be equal in length, order and kind; nothing is converted, so a call
    // asking for {Int} does not find a method declared with {Float}.
    for (const auto& m : methods_)
        if (m.name == name && m.is_static == is_static && m.params == params) return &m;
    return nullptr;
}

const HostEnum* HostType::FindNestedEnum(std::string_view name) const {
    for (const auto& e : enums_)
        if (e.name == name) return &e;
    return nullptr;
}

// A name already present returns the existing type, and the new base name is ignored.
HostType& HostAssembly::AddType(std::string fullName, std::string baseName) {
    auto it = types_.find(fullName);
    if (it != types_.end()) return *it->second;
    // The name is copied here and moved into the map only afterwards. The type sits on the heap,
    // so the reference stays good when its unique_ptr moves.
    auto type = std::make_unique<HostType>(fullName, std::move(baseName), this);
    HostType& ref = *type;
    types_.emplace(std::move(fullName), std::move(type));
    return ref;
}

std::vector<std::string> HostAssembly::TypeNames() const {
    std::vector<std::string> out;
    for (const auto& [name, type] : types_) out.push_back(name);
    return out;
}

// Unlike AddType, a repeated name replaces the earlier enum.
HostAssembly& HostAssembly::AddEnum(HostEnum e) {
    SortByValue(e);
    // The key needs its own copy: moving e.name into it would leave the stored enum without its
    // name.
    std::string name = e.name;
    enums_[std::move(name)] = std::move(e);
    return *this;
}

const HostType* HostAssembly::FindType(std::string_view fullName) const {
    auto it = types_.find(fullName);
    return it == types_.end() ? nullptr : it->second.get();
}

const HostEnum* HostAssembly::FindEnum(std::string_view fullName) const {
    auto it = enums_.find(fullName);
    return it == enums_.end() ? nullptr : &it->second;
}

namespace {
struct ReflectionState {
    std::unique_ptr<HostReflection> instance;
    // Starts at 1 so that a library whose recorded generation is still 0 gets its first commit.
    // After one Reset it is 2, and CommitTypes adds the library's reflection again.
    uint64_t generation = 1;
};
ReflectionState& State() {
    static ReflectionState state;
    return state;
}
}  // namespace

HostReflection& HostReflection::Instance() {
    auto& state = State();
    if (!state.instance) state.instance = std::make_unique<HostReflection>();
    return *state.instance;
}

// Destroys the assemblies with their types and enums, so pointers and references obtained earlier
// must not be used afterwards. The next Instance call starts with an empty registry.
void HostReflection::Reset() {
    State().instance.reset();
    ++State().generation;
}

uint64_t HostReflection::Generation() {
    return State().generation;
}

HostAssembly& HostReflection::AddAssembly(std::string name) {
    for (auto& a : assemblies_)
        if (a->Name() == name) return *a;
    // Held by pointer, so references returned earlier stay valid when the list grows.
    assemblies_.push_back(std::make_unique<HostAssembly>(std::move(name), this));
    return *assemblies_.back();
}

const HostAssembly* HostReflection::FindAssembly(std::string_view name) const {
    for (const auto& a : assemblies_)
        if (a->Name() == name) return a.get();
    return nullptr;
}

// Assemblies are searched in the order they were added; if two hold the same full name, the
// earlier one wins.
const HostType* HostReflection::FindType(std::string_view fullName) const {
    for (const auto& a : assemblies_)
        if (const HostType* t = a->FindType(fullName)) return t;
    return nullptr;
}

ReflectValue HostReflection::GetStaticProperty(std::string_view fullName,
                                               std::string_view property) const {
    const HostType* type = FindType(fullName);
    const HostProperty* p = type ? type->FindPropertyInHierarchy(property, true) : nullptr;
    // An unknown type, an unknown property and a non-public one all give an empty value. The
    // search has already stopped at the nearest match, so a non-public property hides a public one
    // of the same name in a base.
    if (!p || !p->is_public) return {};
    return p->get({});
}

const HostEnum* HostReflection::FindEnum(std::string_view fullName) const {
    for (const auto& a : assemblies_)
        if (const HostEnum* e = a->FindEnum(fullName)) return e;
    return nullptr;
}

std::vector<const HostAssembly*> HostReflection::Assemblies() const {
    std::vector<const HostAssembly*> out;
    for (const auto& a : assemblies_) out.push_back(a.get());
    return out;
}

}  // namespace hotupdate
