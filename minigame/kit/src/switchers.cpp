// The material, sprite-renderer and sprite switchers.
#include "kit/switchers.h"

#include <engine/log.h>
#include <engine/scene_object.h>

namespace Drell::MiniGameBase {
namespace {

// Swaps materials and sprites on scene components, chosen by list index or by asset name. Each
// switcher's Check builds a name table from its list on first use, and the shared helpers do the
// sprite lookups and log a bad index or unknown name. After such an error MaterialSwitcher changes
// nothing, whereas the sprite switchers assign the null sprite they get back.
template <class Ptr>
void BuildTable(std::optional<std::unordered_map<std::string, Ptr>>& table,
                const std::vector<Ptr>& list) {
    // Built once: a list changed afterwards is seen by index lookups, which read the list itself,
    // but not by name lookups.
    if (table) return;
    table.emplace();
    // Null assets are left out of the table, though they still take up an index. When two assets
    // share a name, emplace keeps the first.
    for (const Ptr& asset : list)
        if (asset) table->emplace(asset->Name(), asset);
}

void BadIndex(int32_t index) {
    engine::Log::Error("索引值不正确: " + std::to_string(index));
}

// The sprite lookups both sprite switchers share, with their errors.
template <class Ptr>
Ptr SpriteAt(const std::vector<Ptr>& list, int32_t index) {
    // With three entries, 0 to 2 pass, while -1 and 3 are logged. The negative test has to precede
    // the cast to size_t, which would turn -1 into a huge index.
    if (index < 0 || index >= static_cast<int64_t>(list.size())) {
        BadIndex(index);
        return nullptr;
    }
    return list[static_cast<size_t>(index)];
}

template <class Ptr>
Ptr SpriteNamed(const std::unordered_map<std::string, Ptr>& table, const std::string& name) {
    auto it = table.find(name);
    if (it == table.end()) {
        engine::Log::Error("找不到对应名字的Sprite: " + name);
        return nullptr;
    }
    return it->second;
}

}  // namespace

void MaterialSwitcher::Check() {
    BuildTable(materialDic, materials);
}

void MaterialSwitcher::Apply(const render::MaterialPtr& material) {
    // Entries whose renderer no longer resolves are skipped; the rest all get the same material.
    for (const auto& r : renderers)
        if (render::Renderer* renderer = r.Get()) renderer->SetMaterial(material);
}

void MaterialSwitcher::SwitchByIndex(int32_t index) {
    Check();
    if (index < 0 || index >= static_cast<int64_t>(materials.size())) {
        BadIndex(index);
        return;
    }
    Apply(materials[static_cast<size_t>(index)]);
}

void MaterialSwitcher::SwitchByName(const std::string& matName) {
    Check();
    // The table is an optional, so this access relies on the Check call above having filled it.
    auto it = materialDic->find(matName);
    if (it == materialDic->end()) {
        engine::Log::Error("找不到对应名字的Material: " + matName);
        return;
    }
    Apply(it->second);
}

void SpriteRendererSwitcher::Check() {
    // Tried again on each call until one is found, so a renderer added to the object later is
    // still picked up.
    if (!image) image = GetComponent<render::SpriteRenderer>();
    BuildTable(spriteDic, spriteList);
}

SpriteRendererSwitcher::SpritePtr SpriteRendererSwitcher::GetSpriteByIndex(int32_t index) {
    Check();
    return SpriteAt(spriteList, index);
}

SpriteRendererSwitcher::SpritePtr SpriteRendererSwitcher::GetSpriteByName(
    const std::string& clipName) {
    Check();
    return SpriteNamed(*spriteDic, clipName);
}

void SpriteRendererSwitcher::Set(const SpritePtr& sprite) {
    if (render::SpriteRenderer* r = image.Get()) r->sprite = sprite;
}

void SpriteRendererSwitcher::SwitchByIndex(int32_t index) {
    Set(GetSpriteByIndex(index));
}

void SpriteRendererSwitcher::SwitchByName(const std::string& spriteName) {
    Set(GetSpriteByName(spriteName));
}

// Looks both components up once, at creation. Either may be missing, and the switch methods then
// update just the one that is there.
void SpriteSwitcher::OnCreated() {
    image = GetComponent<ui::Image>();
    sp = GetComponent<render::SpriteRenderer>();
}

void SpriteSwitcher::Check() {
    BuildTable(spriteDic, spriteList);
}

render::SpritePtr SpriteSwitcher::GetSpriteByIndex(int32_t index) {
    Check();
    return SpriteAt(spriteList, index);
}

render::SpritePtr SpriteSwitcher::GetSpriteByName(const std::string& clipName) {
    Check();
    return SpriteNamed(*spriteDic, clipName);
}

void SpriteSwitcher::SwitchByIndex(int32_t index) {
    Check();
    // Each target does its own lookup, so with both present a bad index is logged twice, and with
    // neither it is not logged at all.
    if (ui::Image* i = image.Get()) i->sprite = GetSpriteByIndex(index);
    if (render::SpriteRenderer* r = sp.Get()) r->sprite = GetSpriteByIndex(index);
}

void SpriteSwitcher::SwitchByName(const std::string& spriteName) {
    Check();
    if (ui::Image* i = image.Get()) i->sprite = GetSpriteByName(spriteName);
    if (render::SpriteRenderer* r = sp.Get()) r->sprite = GetSpriteByName(spriteName);
}

}  // namespace Drell::MiniGameBase
