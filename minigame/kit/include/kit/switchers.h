// Switchers: swap the look of an object by index or by asset name. MaterialSwitcher puts one of
// its materials on its listed renderers; SpriteRendererSwitcher sets the sprite of its object's
// sprite renderer; SpriteSwitcher sets the sprite of its object's UI image and sprite renderer
// (found when it is created). Each builds its name table once, at the first use (the first asset of
// a name wins; empty entries are left out), so later list changes reach index lookups only.
#pragma once

#include <engine/asset_object.h>
#include <engine/component.h>
#include <render/material.h>
#include <render/renderer.h>
#include <render/sprite.h>
#include <ui/graphic.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Drell::MiniGameBase {

class MaterialSwitcher : public engine::Component {
public:
    std::vector<engine::Handle<render::Renderer>> renderers;
    std::vector<render::MaterialPtr> materials;

    // The material at index on every live renderer; else the error "索引值不正确: {index}".
    void SwitchByIndex(int32_t index);
    // The named material on every live renderer; else an error naming the material.
    void SwitchByName(const std::string& matName);

private:
    void Check();
    void Apply(const render::MaterialPtr& material);
    std::optional<std::unordered_map<std::string, render::MaterialPtr>> materialDic;
};

class SpriteRendererSwitcher : public engine::Component {
public:
    using SpritePtr = render::SpritePtr;
    std::vector<SpritePtr> spriteList;

    // None, with "索引值不正确: {index}" / "找不到对应名字的Sprite: " + name, when not found.
    SpritePtr GetSpriteByIndex(int32_t index);
    SpritePtr GetSpriteByName(const std::string& clipName);
    // The renderer's sprite becomes the lookup result (none after a failed lookup).
    void SwitchByIndex(int32_t index);
    void SwitchByName(const std::string& spriteName);

private:
    void Check();
    void Set(const SpritePtr& sprite);
    engine::Handle<render::SpriteRenderer> image;
    std::optional<std::unordered_map<std::string, SpritePtr>> spriteDic;
};

class SpriteSwitcher : public engine::Component {
public:
    std::vector<render::SpritePtr> spriteList;

    // As SpriteRendererSwitcher's, with the same errors.
    render::SpritePtr GetSpriteByIndex(int32_t index);
    render::SpritePtr GetSpriteByName(const std::string& clipName);
    // Each target present gets its own lookup (a failed one logs once per target and clears).
    void SwitchByIndex(int32_t index);
    void SwitchByName(const std::string& spriteName);

protected:
    void OnCreated() override;

private:
    void Check();
    engine::Handle<ui::Image> image;
    engine::Handle<render::SpriteRenderer> sp;
    std::optional<std::unordered_map<std::string, render::SpritePtr>> spriteDic;
};

}  // namespace Drell::MiniGameBase
