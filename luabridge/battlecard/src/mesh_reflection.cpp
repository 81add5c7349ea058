// The skinning package's types found by assembly-qualified name in the host assembly, and their
// property handles.
#include "battlecard/mesh_reflection.h"

#include <array>
#include <memory>

#include "battlecard/card_settings.h"
#include "engine/log.h"
#include "hotupdate/host_reflection.h"
#include "luabridge/ref_hot_util.h"

namespace Skelt::Battle {
namespace {

using engine::FieldKind;
using engine::FieldValue;

// A property must match in both name and kind to be accepted by Resolve.
struct PropertySpec {
    const char* name;
    FieldKind kind;
};

// One facade's lookup: the type, its property handles and what went wrong.
struct Facade {
    bool resolved = false;
    uint64_t generation = 0;
    const engine::TypeInfo* type = nullptr;
    std::vector<const engine::FieldInfo*> handles;
    std::string error;  // a missing property, raised at every use
};

// Both facades live in one object, so the single Reset on SpriteMeshInstanceReflection drops the
// combiner's lookup as well.
struct ReflectionState {
    Facade sprite_mesh, combiner;
};

ReflectionState& State() {
    static ReflectionState state;
    return state;
}

// The order here must match the enums below, because Resolve stores handles in array order and the
// accessors index them by enum value.
constexpr std::array<PropertySpec, 5> kSpriteMeshProps{{{"sharedMaterial", FieldKind::AssetRef},
                                                        {"sortingOrder", FieldKind::Int},
                                                        {"sortingLayerID", FieldKind::Int},
                                                        {"color", FieldKind::Color},
                                                        {"combined", FieldKind::Bool}}};
constexpr std::array<PropertySpec, 2> kCombinerProps{
    {{"sortingOrder", FieldKind::Int}, {"sortingLayerID", FieldKind::Int}}};
enum SpriteProp { kSharedMaterial, kSortingOrder, kSortingLayerID, kColor, kCombined };
enum CombinerProp { kCombinerSortingOrder, kCombinerSortingLayerID };

std::string Trim(std::string s) {
    size_t b = s.find_first_not_of(' ');
    size_t e = s.find_last_not_of(' ');
    // Only spaces are trimmed. A string that is empty or all spaces has no first character to keep
    // and gives an empty result, which avoids calling substr with npos.
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The engine type of an assembly-qualified name whose assembly is loaded and declares it.
const engine::TypeInfo* FindByQualifiedName(const std::string& qualified) {
    size_t comma = qualified.find(',');
    if (comma == std::string::npos) return nullptr;
    std::string type_name = Trim(qualified.substr(0, comma));
    std::string rest = qualified.substr(comma + 1);
    std::string assembly = Trim(rest.substr(0, rest.find(',')));
    std::string identity =
        rest.substr(rest.find(',') == std::string::npos ? rest.size() : rest.find(','));
    if (identity != ", Version=0.0.0.0, Culture=neutral, PublicKeyToken=null") return nullptr;
    for (const auto* a : hotupdate::HostReflection::Instance().Assemblies())
        if (a->Name() == assembly)
            return a->FindType(type_name) ? engine::TypeRegistry::Find(type_name) : nullptr;
    return nullptr;
}

// Looks a facade up once per host reflection generation and caches the outcome, failures included,
// so a missing type is warned about once rather than at each access. A change of type name or host
// assembly name in the settings is not noticed until the generation changes or Reset runs.
template <size_t N>
Facade& Resolve(Facade& f, const char* facade, const std::string& type_name,
                const std::array<PropertySpec, N>& props) {
    uint64_t generation = hotupdate::HostReflection::Generation();
    if (f.resolved && f.generation == generation) return f;
    // Starting from an empty facade drops the handles and error of the previous generation, which
    // would otherwise mix with the new ones.
    f = Facade{};
    f.resolved = true;
    f.generation = generation;
    std::string qualified =
        AssemblyQualifiedName(type_name, RefHot::RefHotUtil::Settings().HostAssemblyName);
    f.type = FindByQualifiedName(qualified);
    if (!f.type) {
        engine::Log::Warning(std::string(facade) + ": type " + qualified +
                             " not found; no component of it is handled");
        return f;
    }
    for (const auto& p : props) {
        const engine::FieldInfo* field = f.type->FindField(p.name);
        // The first mismatch ends the loop and leaves the handle list short. The stored error
        // makes Handle throw before it could index past the end.
        if (!field || field->type.kind != p.kind) {
            f.error = std::string(facade) + ": property \"" + p.name + "\" of " + type_name +
                      " not found";
            break;
        }
        f.handles.push_back(field);
    }
    return f;
}

Facade& SpriteMesh() {
    return Resolve(State().sprite_mesh, "SpriteMeshInstanceReflection",
                   CardSettings::Current().SpriteMeshInstanceTypeName, kSpriteMeshProps);
}
Facade& Combiner() {
    return Resolve(State().combiner, "SkinnedMeshCombinerReflection",
                   CardSettings::Current().SkinnedMeshCombinerTypeName, kCombinerProps);
}

// The gate for property access: a missing type or property becomes an exception here instead of a
// null dereference or an index out of range. One missing property blocks them all, even those
// found before it.
const engine::FieldInfo& Handle(Facade& f, int index) {
    if (!f.type) throw MeshReflectionError("the skinning package type is not in the host");
    if (!f.error.empty()) throw MeshReflectionError(f.error);
    return *f.handles[size_t(index)];
}

FieldValue Get(Facade& f, int index, const engine::Component& c) {
    return Handle(f, index).get(c);
}
void Set(Facade& f, int index, engine::Component& c, FieldValue v) {
    Handle(f, index).set(c, v);
}

// Compares type identity, so a component whose own registered type derives from this one does not
// match. A missing type gives false rather than an exception, which lets callers test components
// without the package present.
bool Exact(Facade& f, const engine::Component& c) {
    return f.type && &c.Type() == f.type;
}

}  // namespace

// Builds the exact form that FindByQualifiedName accepts; the version, culture and token text must
// stay identical in both places.
std::string AssemblyQualifiedName(const std::string& typeName, const std::string& assembly) {
    return typeName + ", " + assembly + ", Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
}

// Null when the type was not found; unlike the property accessors, this does not throw.
const engine::TypeInfo* SpriteMeshInstanceReflection::Type() {
    return SpriteMesh().type;
}
bool SpriteMeshInstanceReflection::IsInstance(const engine::Component& c) {
    return Exact(SpriteMesh(), c);
}
// Null covers three cases: the value holds no asset pointer, the pointer is empty, or the asset is
// not a Material. A missing type or property still throws.
render::MaterialPtr SpriteMeshInstanceReflection::GetSharedMaterial(const engine::Component& c) {
    FieldValue v = Get(SpriteMesh(), kSharedMaterial, c);
    if (!v.Is<engine::AssetPtr>()) return nullptr;
    return std::dynamic_pointer_cast<render::Material>(v.As<engine::AssetPtr>());
}
void SpriteMeshInstanceReflection::SetSharedMaterial(engine::Component& c,
                                                     render::MaterialPtr material) {
    Set(SpriteMesh(), kSharedMaterial, c, engine::AssetPtr(std::move(material)));
}
int SpriteMeshInstanceReflection::GetSortingOrder(const engine::Component& c) {
    // Integer properties are read as 64-bit values and narrowed to the int that callers use.
    return int(Get(SpriteMesh(), kSortingOrder, c).As<int64_t>());
}
void SpriteMeshInstanceReflection::SetSortingOrder(engine::Component& c, int order) {
    Set(SpriteMesh(), kSortingOrder, c, order);
}
int SpriteMeshInstanceReflection::GetSortingLayerID(const engine::Component& c) {
    return int(Get(SpriteMesh(), kSortingLayerID, c).As<int64_t>());
}
void SpriteMeshInstanceReflection::SetSortingLayerID(engine::Component& c, int id) {
    Set(SpriteMesh(), kSortingLayerID, c, id);
}
engine::Color SpriteMeshInstanceReflection::GetColor(const engine::Component& c) {
    return Get(SpriteMesh(), kColor, c).As<engine::Color>();
}
void SpriteMeshInstanceReflection::SetColor(engine::Component& c, engine::Color color) {
    Set(SpriteMesh(), kColor, c, color);
}
bool SpriteMeshInstanceReflection::GetCombined(const engine::Component& c) {
    return Get(SpriteMesh(), kCombined, c).As<bool>();
}
void SpriteMeshInstanceReflection::SetCombined(engine::Component& c, bool combined) {
    Set(SpriteMesh(), kCombined, c, combined);
}
// Clears both facades, so the next use of either one looks its type up again with the current
// settings.
void SpriteMeshInstanceReflection::Reset() {
    State() = ReflectionState{};
}

// The combiner has its own cached lookup, so a missing combiner type leaves the sprite mesh
// accessors working, and the other way round.
const engine::TypeInfo* SkinnedMeshCombinerReflection::Type() {
    return Combiner().type;
}
bool SkinnedMeshCombinerReflection::IsInstance(const engine::Component& c) {
    return Exact(Combiner(), c);
}
int SkinnedMeshCombinerReflection::GetSortingOrder(const engine::Component& c) {
    return int(Get(Combiner(), kCombinerSortingOrder, c).As<int64_t>());
}
void SkinnedMeshCombinerReflection::SetSortingOrder(engine::Component& c, int order) {
    Set(Combiner(), kCombinerSortingOrder, c, order);
}
int SkinnedMeshCombinerReflection::GetSortingLayerID(const engine::Component& c) {
    return int(Get(Combiner(), kCombinerSortingLayerID, c).As<int64_t>());
}
void SkinnedMeshCombinerReflection::SetSortingLayerID(engine::Component& c, int id) {
    Set(Combiner(), kCombinerSortingLayerID, c, id);
}

}  // namespace Skelt::Battle
