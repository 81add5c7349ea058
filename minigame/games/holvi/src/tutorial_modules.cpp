// Showing and hiding the tutorial modules, placing the arrow and popup beside the step's point,
// and easing the spotlight.
#include "holvi/tutorial_modules.h"

#include <algorithm>
#include <cmath>

#include "engine/scene_object.h"
#include "engine/time.h"
#include "engine/transform.h"
#include "holvi/tutorial_mgr.h"
#include "ui/rect_layout.h"

namespace CasualGame::Holvi::Tutorial {

using engine::Vector2;

namespace {

// Places the tutorial's arrow and popup around a point given in normalised screen units, and eases
// a spotlight material toward its goals. Arrow and popup both ask PlaceBeside for an offset point
// and hand it to MoveToScreenPoint, which puts the module there in its parent's space. The
// highlighter works apart from them: SetTarget only stores goals, and LateUpdate moves the current
// values and writes them to the material.
constexpr float kNearCentre = 0.25f;
constexpr float kMinDirection = 0.00001f;

constexpr const char* kTargetX = "_TargetPositionX";
constexpr const char* kTargetY = "_TargetPositionY";
constexpr const char* kSize = "_Size";
constexpr const char* kPower = "_Power";
constexpr const char* kPower2 = "_Power2";

float DistanceSq(Vector2 a, Vector2 b) {
    const Vector2 d = a - b;
    return d.x * d.x + d.y * d.y;
}

// Moves the module to a point given in normalised screen units, in its parent rectangle's plane
// as seen through the manager's camera; false when that cannot be done.
bool MoveToScreenPoint(TutorialModule& module, Vector2 point) {
    engine::SceneObject* parent = module.Owner().ParentPtr();
    if (!parent) return false;
    auto rect = parent->GetComponent<ui::RectLayout>();
    if (!rect) return false;
    auto* mgr = TamskG::TamskGame::GetMgr<TutorialMgr>();
    // A missing manager leaves the camera null, and the conversion is still attempted with it.
    const render::Camera* cam = mgr ? mgr->mainCam.Get() : nullptr;
    const Vector2 screen{point.x * static_cast<float>(engine::Application::ScreenWidth()),
                         point.y * static_cast<float>(engine::Application::ScreenHeight())};
    engine::Vector3 world;
    if (!ui::RectTransformUtility::ScreenPointToWorldPointInRectangle(*rect, screen, cam, world))
        return false;
    engine::Vector3 local = parent->GetTransform().InverseTransformPoint(world);
    local.z = 0;
    module.GetTransform().SetLocalPosition(local);
    return true;
}

}  // namespace

// Offsets uv by size + margin toward the screen centre: uv (0.5, 0.1) with size 0.1 and margin
// 0.05 gives direction (0, 1) and point (0.5, 0.25). Within 0.25 of the centre that direction
// would be unstable, so the offset points away from the nearer of the corners (0, 1) and (1, 1); a
// tie takes the left one.
TutorialPlacement PlaceBeside(Vector2 uv, float size, float margin) {
    Vector2 d = Vector2{0.5f, 0.5f} - uv;
    if (d.Magnitude() < kNearCentre) {
        const Vector2 left{0, 1}, right{1, 1};
        const Vector2 nearer = DistanceSq(uv, right) < DistanceSq(uv, left) ? right : left;
        d = uv - nearer;
    }
    const float length = d.Magnitude();
    d = length > kMinDirection ? d * (1 / length) : Vector2{};
    return {uv + d * (size + margin), d};
}

void TutorialModule::Hide() {
    Owner().SetActive(false);
}

void TutorialModule::Show() {
    Owner().SetActive(true);
}

void TutorialModule_Arrow::Awake() {
    if (!animation) animation = GetComponent<animation::Animator>();
}

void TutorialModule_Arrow::SetTarget(Vector2 uv, float size) {
    const TutorialPlacement at = PlaceBeside(uv, size, kMargin);
    // The result is ignored: when the point cannot be converted, the arrow keeps its position but
    // still turns.
    MoveToScreenPoint(*this, at.point);
    // Forward stays the world's forward; up is -direction, back at the step's point.
    const float degrees = std::atan2(at.direction.x, -at.direction.y) * 180.0f / 3.14159265f;
    // For direction (1, 0) the angle is atan2(1, 0) = 90 degrees, which turns up from (0, 1) to
    // (-1, 0).
    GetTransform().SetRotation(engine::Quaternion::AngleAxis(degrees, {0, 0, 1}));
}

void TutorialModule_Popup::Awake() {
    if (!uiText) uiText = Owner().GetComponentInChildren<ui::Text>(true);
}

void TutorialModule_Popup::ShowText(Vector2 uv, float size, const std::string& text) {
    MoveToScreenPoint(*this, PlaceBeside(uv, size, kMargin).point);
    if (uiText) uiText->text = text;
}

void TutorialModule_Highlighter::Awake() {
    if (!imgMaterial) return;
    // Copied so that the values written every frame go to this module's own material, not to the
    // one assigned to it.
    mat = std::make_shared<render::Material>(*imgMaterial);
    imgMaterial = mat;
    // Current and target start equal, so nothing moves until SetTarget is called.
    curX = targetX = mat->GetFloat(kTargetX);
    curY = targetY = mat->GetFloat(kTargetY);
    curSize = targetSize = mat->GetFloat(kSize);
    curPower1 = targetPower1 = mat->GetFloat(kPower);
    curPower2 = targetPower2 = mat->GetFloat(kPower2);
}

void TutorialModule_Highlighter::SetTarget(float x, float y, float size, float power1,
                                           float power2) {
    targetX = x;
    targetY = y;
    targetSize = size;
    targetPower1 = power1;
    targetPower2 = power2;
}

void TutorialModule_Highlighter::LateUpdate() {
    // Share of the remaining distance covered this frame: 0.02 s with a smoother of 5 gives 0.1.
    // The clamp makes a long frame land on the target instead of overshooting it.
    const float k =
        std::clamp(static_cast<float>(engine::Time::DeltaTime()) * smoother, 0.0f, 1.0f);
    curX += k * (targetX - curX);
    curY += k * (targetY - curY);
    curSize += k * (targetSize - curSize);
    curPower1 += k * (targetPower1 - curPower1);
    curPower2 += k * (targetPower2 - curPower2);
    if (!mat) return;
    mat->SetFloat(kTargetX, curX);
    mat->SetFloat(kTargetY, curY);
    mat->SetFloat(kSize, curSize);
    mat->SetFloat(kPower, curPower1);
    mat->SetFloat(kPower2, curPower2);
}

}  // namespace CasualGame::Holvi::Tutorial
