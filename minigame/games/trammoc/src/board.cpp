// Board points, pieces and the point and police managers.
#include "trammoc/board.h"

#include <algorithm>

#include <engine/scene_object.h>
#include <engine/type_registry.h>
#include <kit/mini_vibration.h>
#include <render/camera.h>
#include <tween/ui_shortcuts.h>
#include <ui/rect_layout.h>

#include "trammoc/game_manager.h"
#include "trammoc/music_manager.h"
#include "trammoc/statics.h"

namespace Trammoc {

using engine::Handle;

// A function-local static, built on the first call, so a manager's OnCreated can use it however
// early it runs.
TrammocStatics& Statics() {
    static TrammocStatics statics;
    return statics;
}

// Assigning a fresh record empties the handles, puts level back to 1 and lets each host warning be
// logged once more.
void ResetStatics() {
    Statics() = TrammocStatics{};
}

namespace {

template <class T>
void AddOnce(std::vector<Handle<T>>& list, const Handle<T>& item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

}  // namespace

// Adds to what the list already holds. An entry whose point has been occupied since is not dropped
// here, so callers rely on ClearAllPoint or ClearAllChoose having emptied the list.
void MovePoint::GetCanMovePoint() {
    for (const auto& n : connectPointList)
        if (n && n->isEnpty) AddOnce(canMovePointList, n);
}

// Reads canMovePointList, so a highlight must be hidden before that list is cleared; afterwards
// its points can no longer be found from here.
void MovePoint::ChangeBKPoint(bool show) {
    for (const auto& p : canMovePointList)
        if (p)
            if (engine::ObjectHandle first = p->Owner().GetChild(0)) first->SetActive(show);
}

engine::Vector2 MovePoint::AnchoredPosition() const {
    if (auto rect = GetComponent<ui::RectLayout>()) return rect->AnchoredPosition();
    engine::Vector3 p = GetTransform().LocalPosition();
    return {p.x, p.y};
}

// No check here: MovePolice ignores a point that is not in the selected piece's list.
void MovePoint::OnPointerClick(ui::PointerEventData&) {
    if (auto police = PoliceManager::Instance()) police->MovePolice(Handle<MovePoint>(this));
}

namespace {

void HideFinger() {
    if (Statics().shouzhi) Statics().shouzhi->SetActive(false);
}

}  // namespace

// The order matters. The list is filled first, as ChangeBKPoint reads it. ChangeChoose then hides
// the old piece's highlights before this piece's are shown; the other way round, a neighbour
// shared by both pieces would end up dark. Pressing a piece that is already selected changes
// nothing.
void PlayerController::OnPointerDown(ui::PointerEventData&) {
    if (isChoose || Statics().isGameOver || !NowPoint) return;
    HideFinger();
    NowPoint->GetCanMovePoint();
    if (auto police = PoliceManager::Instance()) police->ChangeChoose(*this);
    NowPoint->ChangeBKPoint(true);
    isMouseChoose = true;
    Drell::MiniGameBase::MiniVibration::PlayPreset(
        Drell::MiniGameBase::MiniVibration::PresetType::LightImpact);
    MusicManager::Play(MusicManager::kPoliceSelected);
}

void PlayerController::OnDrag(ui::PointerEventData& e) {
    if (Statics().isGameOver) return;
    HideFinger();
    auto rect = GetComponent<ui::RectLayout>();
    engine::SceneObject* parent = Owner().ParentPtr();
    auto parentRect = parent ? parent->GetComponent<ui::RectLayout>() : Handle<ui::RectLayout>();
    auto gm = GameManager::Instance();
    if (!rect || !parentRect) return;
    // Without a game manager or its camera, a null camera goes into the conversion.
    const render::Camera* cam = gm && gm->UICamera ? &*gm->UICamera : nullptr;
    engine::Vector3 world;
    if (!ui::RectTransformUtility::ScreenPointToWorldPointInRectangle(*parentRect, e.position, cam,
                                                                      world))
        return;
    // The anchored position of that world point: local offset from the anchor reference.
    const engine::Vector3 local = parent->GetTransform().InverseTransformPoint(world);
    // Local and anchored positions differ by a fixed offset, so the change in one is added to the
    // other. With the pointer at local x 130, the piece at local x 100 and anchored x 40, the new
    // anchored x is 40 + 130 - 100 = 70.
    const engine::Vector3 now = GetTransform().LocalPosition();
    const engine::Vector2 anchored = rect->AnchoredPosition();
    rect->SetAnchoredPosition({anchored.x + local.x - now.x, anchored.y + local.y - now.y});
}

void PlayerController::OnPointerUp(ui::PointerEventData&) {
    if (Statics().isGameOver || !NowPoint) return;
    isMouseChoose = false;
    auto rect = GetComponent<ui::RectLayout>();
    if (!rect) return;
    const engine::Vector2 at = rect->AnchoredPosition();
    // Walks a copy, because MovePolice reaches ClearAllChoose, which empties the original list.
    // List order decides, not distance: with points 50 and 20 away in that order, the one 50 away
    // is taken. A distance of exactly 60 does not count.
    for (const auto& p : std::vector<Handle<MovePoint>>(NowPoint->canMovePointList))
        if (p && (p->AnchoredPosition() - at).Magnitude() < kSnapDistance) {
            if (auto police = PoliceManager::Instance()) police->MovePolice(p);
            return;
        }
    // Set at once, without a tween. NowPoint has not changed during the drag, so no occupancy
    // needs undoing.
    rect->SetAnchoredPosition(NowPoint->AnchoredPosition());
}

// Marks the starting point as occupied, as move does for later ones.
void BaseController::OnCreated() {
    if (NowPoint) NowPoint->isEnpty = false;
}

// Occupancy and NowPoint change at once while the tween still runs, so the rules see the piece at
// its target straight away. A null point leaves everything as it was.
void BaseController::move(Handle<MovePoint> point) {
    if (!point) return;
    if (auto rect = GetComponent<ui::RectLayout>())
        tween::DOAnchorPos(*rect, point->AnchoredPosition(), kMoveSeconds);
    // Freed before the new point is occupied, so a move onto the piece's own point still leaves it
    // occupied.
    if (NowPoint) NowPoint->isEnpty = true;
    NowPoint = point;
    NowPoint->isEnpty = false;
}

void PlayerController::move(Handle<MovePoint> point) {
    BaseController::move(point);
    Drell::MiniGameBase::MiniVibration::PlayPreset(
        Drell::MiniGameBase::MiniVibration::PresetType::LightImpact);
    MusicManager::Play(MusicManager::kPoliceMoved);
}

// The manager created last replaces an earlier one.
void PointManager::OnCreated() {
    Statics().pointManager = Handle<PointManager>(this);
}

Handle<PointManager> PointManager::Instance() {
    return Statics().pointManager;
}

// With exits at steps 0, 4 and 2 the order becomes 0, 2, 4 and the exit at step 2 is returned.
// Step 0 means the last labelling did not reach that exit.
Handle<MovePoint> PointManager::GetNextPoint() {
    // Each exit's step read once; a destroyed exit sorts as unlabelled.
    std::vector<std::pair<int, Handle<MovePoint>>> byStep;
    byStep.reserve(endPoint.size());
    for (const auto& e : endPoint) {
        const MovePoint* p = e.Get();
        byStep.emplace_back(p ? p->step : 0, e);
    }
    std::stable_sort(byStep.begin(), byStep.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    Handle<MovePoint> first;
    for (size_t i = 0; i < byStep.size(); ++i) {
        // The sorted order is written back, so the next call starts from it and settles equal
        // steps by it.
        endPoint[i] = byStep[i].second;
        if (!first && byStep[i].first != 0) first = byStep[i].second;
    }
    return first;
}

// Step 0 is what lets GetAllMovePoint label a point afresh. temp and frontPoint keep old values,
// which does no harm to a search: both are written again before it uses them.
void PointManager::ClearAllPoint() {
    for (const auto& h : allPoint)
        if (MovePoint* p = h.Get()) {
            p->step = 0;
            p->canMovePointList.clear();
        }
}

void PoliceManager::OnCreated() {
    Statics().policeManager = Handle<PoliceManager>(this);
}

Handle<PoliceManager> PoliceManager::Instance() {
    return Statics().policeManager;
}

void PlayerController::SetChoose(bool choose) {
    isChoose = choose;
    if (_animator) _animator->SetBool("isChoose", choose);
}

// Old highlights go off while the old piece's list stays filled; ClearAllChoose empties it later.
void PoliceManager::ChangeChoose(PlayerController& piece) {
    for (const auto& p : polices)
        if (p && p->isChoose) {
            if (p->NowPoint) p->NowPoint->ChangeBKPoint(false);
            p->SetChoose(false);
        }
    piece.SetChoose(true);
}

// At most one piece moves per call: ClearAllChoose deselects them all, so the pieces after it fail
// the isChoose test.
void PoliceManager::MovePolice(Handle<MovePoint> point) {
    for (const auto& p : std::vector<Handle<PlayerController>>(polices)) {
        if (!p || !p->isChoose || !p->NowPoint) continue;
        const auto& list = p->NowPoint->canMovePointList;
        if (std::find(list.begin(), list.end(), point) == list.end()) continue;
        // Must come before the move, while NowPoint is still the old point whose highlights and
        // list need clearing. It also empties the list found above, which is not read again.
        ClearAllChoose();
        p->move(point);
        // GameManager::Update picks this flag up and runs the thief's answer.
        if (auto gm = GameManager::Instance()) gm->isPlayerMove = true;
    }
}

// Highlights are hidden before the lists are emptied. Lists of unselected pieces are emptied too,
// since ChangeChoose leaves them filled.
void PoliceManager::ClearAllChoose() {
    for (const auto& p : polices) {
        if (!p) continue;
        if (p->isChoose) {
            if (p->NowPoint) p->NowPoint->ChangeBKPoint(false);
            p->SetChoose(false);
        }
        if (p->NowPoint) p->NowPoint->canMovePointList.clear();
    }
}

// The strings repeat the members' own spelling. Working values such as temp and canMovePointList
// are not registered.
void RegisterBoardTypes() {
    using engine::TypeRegistry;
    ui::RegisterTypes();
    TypeRegistry::Register<MovePoint>("MovePoint")
        .Field("pointType", &MovePoint::pointType)
        .Field("connectPointList", &MovePoint::connectPointList)
        .Field("step", &MovePoint::step)
        .Field("isEnpty", &MovePoint::isEnpty)
        .Field("frontPoint", &MovePoint::frontPoint);
    TypeRegistry::Register<BaseController>("BaseController")
        .Field("NowPoint", &BaseController::NowPoint);
    TypeRegistry::Register<AIController, BaseController>("AIController")
        .Field("isTheifHide", &AIController::isTheifHide)
        .Field("intervalTime", &AIController::intervalTime);
    TypeRegistry::Register<PlayerController, BaseController>("PlayerController")
        .Field("isChoose", &PlayerController::isChoose)
        .Field("_animator", &PlayerController::_animator);
    TypeRegistry::Register<PointManager>("PointManager")
        .Field("allPoint", &PointManager::allPoint)
        .Field("endPoint", &PointManager::endPoint);
    TypeRegistry::Register<PoliceManager>("PoliceManager")
        .Field("polices", &PoliceManager::polices);
    TypeRegistry::Register<GameManager>("GameManager")
        .Field("theif", &GameManager::theif)
        .Field("grandma", &GameManager::grandma)
        .Field("box", &GameManager::box)
        .Field("hideTheif", &GameManager::hideTheif);
}

}  // namespace Trammoc
