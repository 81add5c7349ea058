// Renderer materials (shared, or copied on first access), sorting and property blocks.
#include "render/renderer.h"

#include <map>

#include "engine/scene_object.h"
#include "engine/type_registry.h"
#include "render_state.h"

namespace render {
namespace {
// Keeps the sorting layer names, answers property block reads, registers the renderer types with
// their fields, and manages each renderer's material slots. A slot starts out shared; asking for
// it through GetMaterial or GetMaterials swaps in a private copy, which later calls return again.
// The vectors shared_ and owned_ run in parallel, one flag per slot, and must change size
// together. The flags decide which materials are destroyed with the renderer.
std::vector<std::string>& LayerNames() {
    static std::vector<std::string> names{"Default"};  // sorting layers outlive engine runs
    return names;
}
// SharedMaterial returns a reference, so the empty case needs an object that outlives the call.
const MaterialPtr kNone;
}  // namespace

int SortingLayer::NameToID(std::string_view name) {
    auto& n = LayerNames();
    for (size_t i = 0; i < n.size(); ++i)
        if (n[i] == name) return int(i);
    // An unknown name gets the id of "Default", so the result alone does not tell the two apart.
    return 0;
}
std::string SortingLayer::IDToName(int id) {
    auto& n = LayerNames();
    return id >= 0 && size_t(id) < n.size() ? n[size_t(id)] : std::string();
}
// An id is the index in the list. Names are only appended, so ids handed out stay valid, and
// adding an existing name returns its old id.
int SortingLayer::Add(std::string name) {
    auto& n = LayerNames();
    for (size_t i = 0; i < n.size(); ++i)
        if (n[i] == name) return int(i);
    n.push_back(std::move(name));
    return int(n.size() - 1);
}

namespace {
template <class M>
typename M::mapped_type Find(const M& m, std::string_view name, typename M::mapped_type none) {
    // PropertyToID gives a new name an id, so even a failed read can grow the property table.
    auto it = m.find(Shader::PropertyToID(name));
    return it == m.end() ? none : it->second;
}
}  // namespace

float MaterialPropertyBlock::GetFloat(std::string_view n) const {
    return Find(floats_, n, 0.0f);
}
engine::Color MaterialPropertyBlock::GetColor(std::string_view n) const {
    return Find(colors_, n, engine::Color(0, 0, 0, 0));
}
engine::Vector4 MaterialPropertyBlock::GetVector(std::string_view n) const {
    return Find(vectors_, n, engine::Vector4{});
}
bool MaterialPropertyBlock::HasProperty(std::string_view n) const {
    int id = Shader::PropertyToID(n);
    return floats_.count(id) || colors_.count(id) || vectors_.count(id);
}

void Renderer::RegisterTypes() {
    // The renderer types are registered together, so finding the base type means the work is done.
    if (engine::TypeRegistry::Find("Renderer")) return;
    engine::TypeRegistry::Register<Renderer>("Renderer")
        .Field("sortingOrder", &Renderer::sorting_order_)
        .Field("sortingLayerID", &Renderer::sorting_layer_);
    engine::TypeRegistry::Register<MeshRenderer, Renderer>("MeshRenderer");
    engine::TypeRegistry::Register<SkinnedMeshRenderer, Renderer>("SkinnedMeshRenderer");
    engine::TypeRegistry::Register<ParticleSystemRenderer, Renderer>("ParticleSystemRenderer");
    engine::TypeRegistry::Register<SpriteRenderer, Renderer>("SpriteRenderer")
        .Field("m_Color", &SpriteRenderer::color)
        .Field("m_FlipX", &SpriteRenderer::flipX)
        .Field("m_FlipY", &SpriteRenderer::flipY);
    engine::TypeRegistry::Register<LineRenderer, Renderer>("LineRenderer")
        .Field("startWidth", &LineRenderer::startWidth)
        .Field("endWidth", &LineRenderer::endWidth)
        .Field("useWorldSpace", &LineRenderer::useWorldSpace);
}

const MaterialPtr& Renderer::SharedMaterial() const {
    return shared_.empty() ? kNone : shared_[0];
}

void Renderer::SetSharedMaterial(MaterialPtr material) {
    if (shared_.empty()) {
        // Both vectors grow here, since MakeOwn indexes owned_ with positions from shared_.
        shared_.push_back(std::move(material));
        owned_.push_back(false);
        return;
    }
    shared_[0] = std::move(material);
    // The new material belongs to the caller, so the flag is cleared; the next GetMaterial copies
    // it and OnDestroyed leaves it alone.
    owned_[0] = false;
}

void Renderer::SetSharedMaterials(std::vector<MaterialPtr> materials) {
    shared_ = std::move(materials);
    // Must follow the move, as it takes its size from the new list.
    owned_.assign(shared_.size(), false);
}

void Renderer::MakeOwn(size_t i) {
    // Owned slots are left as they are, so edits to the copy survive repeated calls; null slots
    // have nothing to copy.
    if (owned_[i] || !shared_[i]) return;
    auto copy = std::make_shared<Material>(*shared_[i]);
    // A material named "Metal" becomes "Metal (Instance)", and the shared original keeps its name
    // and values.
    copy->SetName(shared_[i]->Name() + " (Instance)");
    shared_[i] = copy;
    owned_[i] = true;
}

MaterialPtr Renderer::GetMaterial() {
    if (shared_.empty()) return nullptr;
    MakeOwn(0);
    return shared_[0];
}

// Copies each non-null slot, even if the caller wants just one. The returned vector is separate,
// so replacing its elements does not change the slots.
std::vector<MaterialPtr> Renderer::GetMaterials() {
    for (size_t i = 0; i < shared_.size(); ++i) MakeOwn(i);
    return shared_;
}

void Renderer::OnDestroyed() {
    // Copies die with the renderer (their handles turn none).
    for (size_t i = 0; i < shared_.size(); ++i)
        if (owned_[i] && shared_[i]) engine::Destroy(shared_[i]);
}

// An index outside the list is ignored; the list does not grow to fit it.
void LineRenderer::SetPosition(int index, engine::Vector3 p) {
    if (index >= 0 && size_t(index) < positions.size()) positions[size_t(index)] = p;
}

}  // namespace render
