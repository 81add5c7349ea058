// Renderers: what draws an object, as state. A renderer holds shared materials; reading
// Material() (or Materials()) the first time gives this renderer its own copy, named
// "<name> (Instance)", so changing it leaves the shared one and the other renderers alone.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "render/material.h"

namespace render {

// Per-renderer overrides of material properties without a material copy.
class MaterialPropertyBlock {
public:
    void SetFloat(std::string_view name, float v) { floats_[Shader::PropertyToID(name)] = v; }
    void SetColor(std::string_view name, engine::Color c) {
        colors_[Shader::PropertyToID(name)] = c;
    }
    void SetVector(std::string_view name, engine::Vector4 v) {
        vectors_[Shader::PropertyToID(name)] = v;
    }
    float GetFloat(std::string_view name) const;
    engine::Color GetColor(std::string_view name) const;
    engine::Vector4 GetVector(std::string_view name) const;
    bool HasProperty(std::string_view name) const;
    bool IsEmpty() const { return floats_.empty() && colors_.empty() && vectors_.empty(); }
    void Clear() { *this = MaterialPropertyBlock{}; }

private:
    std::map<int, float> floats_;
    std::map<int, engine::Color> colors_;
    std::map<int, engine::Vector4> vectors_;
};

// Sorting layers by name and id; "Default" is id 0.
class SortingLayer {
public:
    static int NameToID(std::string_view name);  // 0 for an unknown name
    static std::string IDToName(int id);         // "" for an unknown id
    static int Add(std::string name);            // its id (the existing one when known)
};

class Renderer : public engine::Component {
public:
    static void RegisterTypes();

    const MaterialPtr& SharedMaterial() const;  // none without materials
    void SetSharedMaterial(MaterialPtr material);
    const std::vector<MaterialPtr>& SharedMaterials() const { return shared_; }
    void SetSharedMaterials(std::vector<MaterialPtr> materials);
    // This renderer's own copy of its first material (made on first access).
    MaterialPtr GetMaterial();
    void SetMaterial(MaterialPtr material) { SetSharedMaterial(std::move(material)); }
    std::vector<MaterialPtr> GetMaterials();

    int SortingLayerID() const { return sorting_layer_; }
    void SetSortingLayerID(int id) { sorting_layer_ = id; }
    std::string SortingLayerName() const { return SortingLayer::IDToName(sorting_layer_); }
    void SetSortingLayerName(std::string_view name) {
        sorting_layer_ = SortingLayer::NameToID(name);
    }
    int SortingOrder() const { return sorting_order_; }
    void SetSortingOrder(int order) { sorting_order_ = order; }

    void SetPropertyBlock(const MaterialPropertyBlock& block) { block_ = block; }
    void GetPropertyBlock(MaterialPropertyBlock& out) const { out = block_; }

    // Seen by a camera in its last Render.
    bool IsVisible() const { return visible_; }

protected:
    void OnDestroyed() override;

private:
    friend class Camera;
    void MakeOwn(size_t index);  // replaces shared_[index] by this renderer's copy
    std::vector<MaterialPtr> shared_;
    std::vector<bool> owned_;  // shared_[i] is this renderer's copy
    int sorting_layer_ = 0;
    int sorting_order_ = 0;
    MaterialPropertyBlock block_;
    bool visible_ = false;
};

class MeshRenderer : public Renderer {};
class SkinnedMeshRenderer : public Renderer {};
class ParticleSystemRenderer : public Renderer {};

class SpriteRenderer : public Renderer {
public:
    engine::Color color = engine::Color::White();
    bool flipX = false, flipY = false;
    std::shared_ptr<engine::AssetObject> sprite;
};

class LineRenderer : public Renderer {
public:
    std::vector<engine::Vector3> positions;
    float startWidth = 1, endWidth = 1;
    engine::Color startColor = engine::Color::White(), endColor = engine::Color::White();
    bool useWorldSpace = true;
    int PositionCount() const { return int(positions.size()); }
    void SetPositionCount(int n) { positions.resize(n > 0 ? size_t(n) : 0); }
    void SetPosition(int index, engine::Vector3 p);  // outside the count: ignored
};

}  // namespace render
