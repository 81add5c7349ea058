// The tutorial's display modules: the arrow and the popup placed beside the step's point, and the
// spotlight whose shader values ease towards their targets.
#pragma once

#include <string>

#include "animation/animator.h"
#include "engine/math.h"
#include "render/material.h"
#include "tamskg/tamskg.h"
#include "ui/graphic.h"

namespace CasualGame::Holvi::Tutorial {

// A module shows and hides by activating and deactivating its own scene object.
class TutorialModule : public TamskG::TamskMono {
public:
    virtual void Hide();
    virtual void Show();
};

class TutorialModule_Arrow : public TutorialModule {
public:
    static constexpr float kMargin = 0.05f;
    engine::Handle<animation::Animator> animation;  // taken from the same object when empty

    // Places the arrow beside uv (normalised screen units), its up axis pointing back at uv.
    void SetTarget(engine::Vector2 uv, float size);

protected:
    void Awake() override;
};

class TutorialModule_Popup : public TutorialModule {
public:
    static constexpr float kMargin = 0.15f;
    engine::Handle<ui::Text> uiText;  // taken from the children when empty

    // Places the popup beside uv (normalised screen units) and shows text.
    void ShowText(engine::Vector2 uv, float size, const std::string& text);

protected:
    void Awake() override;
};

class TutorialModule_Highlighter : public TutorialModule {
public:
    float smoother = 6;
    engine::Handle<ui::Image> img;
    // The spotlight material img is drawn with (UI images here carry no material slot); replaced
    // by its own copy, mat, when the module is created.
    render::MaterialPtr imgMaterial;
    render::MaterialPtr mat;
    float targetX = 0, targetY = 0, targetSize = 0, targetPower1 = 0, targetPower2 = 0;
    float curX = 0, curY = 0, curSize = 0, curPower1 = 0, curPower2 = 0;

    void SetTarget(float x, float y, float size, float power1, float power2);

protected:
    void Awake() override;
    // Eases the current values towards the targets and writes them to the material.
    void LateUpdate() override;
};

// Where the arrow (margin 0.05) and the popup (margin 0.15) go, in normalised screen units, and
// the direction from uv towards it.
struct TutorialPlacement {
    engine::Vector2 point;
    engine::Vector2 direction;
};
TutorialPlacement PlaceBeside(engine::Vector2 uv, float size, float margin);

}  // namespace CasualGame::Holvi::Tutorial
