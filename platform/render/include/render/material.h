// Material: a shader and a bag of named properties (floats, integers, colours, vectors,
// textures, float and vector arrays), keywords and override tags. Properties are reached by name
// or by Shader::PropertyToID; a missing property reads as the type's zero (textures: none).
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/asset_object.h"
#include "engine/math.h"
#include "render/shader.h"

namespace render {

class Material : public engine::AssetObject {
public:
    explicit Material(ShaderPtr shader, std::string name = {});
    // A copy of another material's shader, properties, keywords and tags.
    explicit Material(const Material& source);

    const ShaderPtr& GetShader() const { return shader_; }
    void SetShader(ShaderPtr shader) { shader_ = std::move(shader); }
    int RenderQueue() const { return render_queue_; }
    void SetRenderQueue(int queue) { render_queue_ = queue; }

    void SetFloat(int id, float v) { floats_[id] = v; }
    void SetFloat(std::string_view name, float v) { SetFloat(Shader::PropertyToID(name), v); }
    float GetFloat(int id) const;
    float GetFloat(std::string_view name) const { return GetFloat(Shader::PropertyToID(name)); }
    void SetInt(int id, int v) { ints_[id] = v; }
    void SetInt(std::string_view name, int v) { SetInt(Shader::PropertyToID(name), v); }
    int GetInt(int id) const;
    int GetInt(std::string_view name) const { return GetInt(Shader::PropertyToID(name)); }
    void SetColor(int id, engine::Color c) { colors_[id] = c; }
    void SetColor(std::string_view name, engine::Color c) {
        SetColor(Shader::PropertyToID(name), c);
    }
    engine::Color GetColor(int id) const;
    engine::Color GetColor(std::string_view name) const {
        return GetColor(Shader::PropertyToID(name));
    }
    void SetVector(int id, engine::Vector4 v) { vectors_[id] = v; }
    void SetVector(std::string_view name, engine::Vector4 v) {
        SetVector(Shader::PropertyToID(name), v);
    }
    engine::Vector4 GetVector(int id) const;
    engine::Vector4 GetVector(std::string_view name) const {
        return GetVector(Shader::PropertyToID(name));
    }
    void SetTexture(int id, std::shared_ptr<engine::AssetObject> t) {
        textures_[id] = std::move(t);
    }
    void SetTexture(std::string_view name, std::shared_ptr<engine::AssetObject> t) {
        SetTexture(Shader::PropertyToID(name), std::move(t));
    }
    std::shared_ptr<engine::AssetObject> GetTexture(int id) const;
    std::shared_ptr<engine::AssetObject> GetTexture(std::string_view name) const {
        return GetTexture(Shader::PropertyToID(name));
    }
    void SetFloatArray(std::string_view name, std::vector<float> values);
    std::vector<float> GetFloatArray(std::string_view name) const;
    // Arrays keep the length they were first set with (as shaders do); a later longer array is
    // cut to it, a shorter one fills the front.
    void SetVectorArray(std::string_view name, const std::vector<engine::Vector4>& values);
    std::vector<engine::Vector4> GetVectorArray(std::string_view name) const;
    // True when any kind of property of that name was set.
    bool HasProperty(std::string_view name) const;
    bool HasProperty(int id) const;

    void EnableKeyword(std::string keyword) { keywords_.insert(std::move(keyword)); }
    void DisableKeyword(std::string_view keyword);
    bool IsKeywordEnabled(std::string_view keyword) const;
    std::vector<std::string> ShaderKeywords() const { return {keywords_.begin(), keywords_.end()}; }

    void SetOverrideTag(std::string tag, std::string value);
    // The tag's value, or default_value when unset.
    std::string GetTag(std::string_view tag, std::string_view default_value = {}) const;

    // Takes shader, properties, keywords and tags of other (the name stays).
    void CopyPropertiesFromMaterial(const Material& other);

protected:
    std::shared_ptr<engine::AssetObject> CloneAsset() const override;

private:
    ShaderPtr shader_;
    int render_queue_ = 2000;
    std::map<int, float> floats_;
    std::map<int, int> ints_;
    std::map<int, engine::Color> colors_;
    std::map<int, engine::Vector4> vectors_;
    std::map<int, std::shared_ptr<engine::AssetObject>> textures_;
    std::map<int, std::vector<float>> float_arrays_;
    std::map<int, std::vector<engine::Vector4>> vector_arrays_;
    std::set<std::string, std::less<>> keywords_;
    std::map<std::string, std::string, std::less<>> tags_;
};

using MaterialPtr = std::shared_ptr<Material>;

}  // namespace render
