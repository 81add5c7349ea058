// Shaders by name, property ids, and the material property bag.
#include <algorithm>

#include "render/material.h"
#include "render/shader.h"
#include "render_state.h"

namespace render {

// Gives out shaders and integer property ids by name and implements materials as a set of maps
// keyed by those ids. Shaders are created on first request and shared afterwards. Property names
// get their ids the same way, and name-based material calls turn the name into an id before
// touching a map. Each value type has its own map, and copying a material copies all of them.
ShaderPtr Shader::Find(std::string_view name) {
    if (name.empty()) return nullptr;
    auto& shaders = detail::State().shaders;
    auto it = shaders.find(name);
    if (it != shaders.end()) return it->second;
    // A name not seen before gets a new shader instead of null, so a non-null result does not show
    // that the name was known.
    auto shader = std::make_shared<Shader>(std::string(name));
    shaders.emplace(std::string(name), shader);
    return shader;
}

int Shader::PropertyToID(std::string_view name) {
    auto& s = detail::State();
    auto it = s.property_ids.find(name);
    if (it != s.property_ids.end()) return it->second;
    // Ids start at 1 and follow the order of first use: the first name gets id 1 and sits at index
    // 0. Both tables must grow together for PropertyName to find it.
    int id = int(s.property_names.size()) + 1;
    s.property_ids.emplace(std::string(name), id);
    s.property_names.emplace_back(name);
    return id;
}

const std::string& Shader::PropertyName(int id) {
    static const std::string empty;
    const auto& names = detail::State().property_names;
    // Ids outside 1..size, including 0, give the empty string, which is static because a reference
    // is returned.
    return id >= 1 && size_t(id) <= names.size() ? names[size_t(id) - 1] : empty;
}

// The clone has the same name but is not entered in the shader table, so Find goes on returning
// the registered object.
std::shared_ptr<engine::AssetObject> Shader::CloneAsset() const {
    return std::make_shared<Shader>(Name());
}

Material::Material(ShaderPtr shader, std::string name)
    : engine::AssetObject(std::move(name)), shader_(std::move(shader)) {}

// The name goes through the base constructor, as CopyPropertiesFromMaterial leaves it out.
Material::Material(const Material& source) : engine::AssetObject(source.Name()) {
    CopyPropertiesFromMaterial(source);
}

namespace {
template <class M>
typename M::mapped_type Lookup(const M& map, int id) {
    auto it = map.find(id);
    // A missing id gives the type's value-initialised default, such as 0 for a number or null for
    // a texture. HasProperty tells a missing value from a stored zero.
    return it == map.end() ? typename M::mapped_type{} : it->second;
}
}  // namespace

float Material::GetFloat(int id) const {
    return Lookup(floats_, id);
}
int Material::GetInt(int id) const {
    return Lookup(ints_, id);
}
engine::Color Material::GetColor(int id) const {
    auto it = colors_.find(id);
    // Spelled out so that a missing colour has zero alpha too, whatever a default Color holds.
    return it == colors_.end() ? engine::Color(0, 0, 0, 0) : it->second;
}
engine::Vector4 Material::GetVector(int id) const {
    return Lookup(vectors_, id);
}
std::shared_ptr<engine::AssetObject> Material::GetTexture(int id) const {
    return Lookup(textures_, id);
}

void Material::SetFloatArray(std::string_view name, std::vector<float> values) {
    int id = Shader::PropertyToID(name);
    auto it = float_arrays_.find(id);
    // The first call fixes the array's length for this material.
    if (it == float_arrays_.end()) {
        float_arrays_[id] = std::move(values);
        return;
    }
    // Later calls overwrite in place up to the shorter length. With 4 stored values, passing 2
    // changes the first two and keeps the rest; passing 6 uses only the first four.
    std::copy_n(values.begin(), std::min(values.size(), it->second.size()), it->second.begin());
}
std::vector<float> Material::GetFloatArray(std::string_view name) const {
    return Lookup(float_arrays_, Shader::PropertyToID(name));
}
void Material::SetVectorArray(std::string_view name, const std::vector<engine::Vector4>& values) {
    int id = Shader::PropertyToID(name);
    auto it = vector_arrays_.find(id);
    if (it == vector_arrays_.end()) {
        vector_arrays_[id] = values;
        return;
    }
    // Same length rule as SetFloatArray: the stored size stays and extra input is dropped.
    std::copy_n(values.begin(), std::min(values.size(), it->second.size()), it->second.begin());
}
std::vector<engine::Vector4> Material::GetVectorArray(std::string_view name) const {
    return Lookup(vector_arrays_, Shader::PropertyToID(name));
}

bool Material::HasProperty(std::string_view name) const {
    return HasProperty(Shader::PropertyToID(name));
}
bool Material::HasProperty(int id) const {
    // The same id may be present in several maps, since setting an array does not remove a float
    // stored under it.
    return floats_.count(id) || ints_.count(id) || colors_.count(id) || vectors_.count(id) ||
           textures_.count(id) || float_arrays_.count(id) || vector_arrays_.count(id);
}

void Material::DisableKeyword(std::string_view keyword) {
    auto it = keywords_.find(keyword);
    // Disabling a keyword that is not set does nothing.
    if (it != keywords_.end()) keywords_.erase(it);
}
bool Material::IsKeywordEnabled(std::string_view keyword) const {
    return keywords_.find(keyword) != keywords_.end();
}
void Material::SetOverrideTag(std::string tag, std::string value) {
    tags_[std::move(tag)] = std::move(value);
}
std::string Material::GetTag(std::string_view tag, std::string_view default_value) const {
    auto it = tags_.find(tag);
    return it == tags_.end() ? std::string(default_value) : it->second;
}

// Replaces everything the target had, shader and render queue included, rather than merging.
// Textures are shared with the source, not duplicated. A new material field has to be added here
// too, or copies and clones lose it.
void Material::CopyPropertiesFromMaterial(const Material& o) {
    shader_ = o.shader_;
    render_queue_ = o.render_queue_;
    floats_ = o.floats_;
    ints_ = o.ints_;
    colors_ = o.colors_;
    vectors_ = o.vectors_;
    textures_ = o.textures_;
    float_arrays_ = o.float_arrays_;
    vector_arrays_ = o.vector_arrays_;
    keywords_ = o.keywords_;
    tags_ = o.tags_;
}

std::shared_ptr<engine::AssetObject> Material::CloneAsset() const {
    // Only the shader is passed, so unlike the copy constructor this does not carry the name over.
    auto copy = std::make_shared<Material>(shader_);
    copy->CopyPropertiesFromMaterial(*this);
    return copy;
}

}  // namespace render
