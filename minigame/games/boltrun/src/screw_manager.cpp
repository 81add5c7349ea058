// The level's run: collecting pieces, timer, hole masks, the pick and its decisions, screw moves
// with their layers and joints, guide steps, plates leaving and keys opening locks.
#include "boltrun/screw_manager.h"

#include <engine/log.h>
#include <engine/receivers.h>
#include <engine/scene.h>
#include <engine/scene_object.h>
#include <engine/time.h>
#include <input/input.h>
#include <physics2d/physics2d.h>
#include <tween/shortcuts.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "boltrun/presentation.h"
#include "geometry.h"

namespace CasualGame::DrellBoltrun {

namespace {

// Runs one level of a screw puzzle: it gathers the pieces below its object, feeds hole positions
// to three mask materials and turns a tap into a move. Init builds the lists that the later steps
// search, so it has to run before the first Pick. Update counts time, refreshes the masks and
// hands a press to Pick, which sorts what was hit and calls one screw step. Those steps share
// curSlot, the hole whose screw is lifted, and first ask CheckNextGuide whether the guide allows
// the tap. The level ends when PlateDropOut empties the plate list.
constexpr const char* kRunLayerNames[6] = {"UI",       "image_effect", "aircraft",
                                           "building", "domain",       "subgrade"};

// Fills the unused places of the mask arrays with a point far away from the board.
const engine::Vector4 kNoPoint{-10000, -10000, 0, 0};

// Compares the resolved pointers, so a null item matches handles whose object is gone.
template <class T>
bool Contains(const std::vector<engine::Handle<T>>& list, const T* item) {
    return std::any_of(list.begin(), list.end(), [&](const auto& h) { return h.Get() == item; });
}

// With a null item this drops the handles that no longer resolve, which is what happens in
// FindLock when a piece dies during the key's flight.
template <class T>
void Erase(std::vector<engine::Handle<T>>& list, const T* item) {
    list.erase(
        std::remove_if(list.begin(), list.end(), [&](const auto& h) { return h.Get() == item; }),
        list.end());
}

// Appends "(x, y)" with the shortest text of each number.
void AppendText(std::string& out, engine::Vector2 v) {
    // Shortest form needs at most 24 characters per number even for doubles, so two numbers and
    // four signs take 52 of the 64.
    char buf[64];
    char* p = buf;
    *p++ = '(';
    p = std::to_chars(p, buf + sizeof buf, v.x).ptr;
    *p++ = ',';
    *p++ = ' ';
    p = std::to_chars(p, buf + sizeof buf, v.y).ptr;
    *p++ = ')';
    // to_chars writes no terminating zero, so the end of the text is given by p.
    out.append(buf, p);
}

// Appends "Center: (x, y), Extents: (x, y)" of the collider's bounds.
void AppendBoundsText(std::string& out, const engine::Collider2D& c) {
    engine::Vector2 lo = c.BoundsMin(), hi = c.BoundsMax();
    out += "Center: ";
    // Corners (1, 2) and (5, 4) give the center (3, 3) and, below, the extents (2, 1), which are
    // half sizes.
    AppendText(out, {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2});
    out += ", Extents: ";
    AppendText(out, {(hi.x - lo.x) / 2, (hi.y - lo.y) / 2});
}

}  // namespace

// Pairs names with fields by index, so the order of kRunLayerNames must follow the order of this
// field array: "aircraft" at index 2 becomes plateLowLayer.
void ScrewManager::LookUpLayers(const char* const names[6]) {
    int* fields[6] = {&defalutLayer,    &screwCrossLayer, &plateLowLayer,
                      &plateHightLayer, &screwLowLayer,   &screwHightLayer};
    for (int i = 0; i < 6; ++i) *fields[i] = engine::Layers::NameToLayer(names[i]);
}

// Switches collisions between the two plate layers, between a plate and a screw of its own layer,
// and between the cross screw layer and both plate layers. Other pairs, such as a low screw with a
// high plate, keep their setting. A pair with a negative layer index is skipped.
void ScrewManager::SetPairs(bool ignore) {
    const std::pair<int, int> pairs[] = {{plateLowLayer, plateHightLayer},
                                         {plateLowLayer, screwLowLayer},
                                         {plateHightLayer, screwHightLayer},
                                         {plateLowLayer, screwCrossLayer},
                                         {plateHightLayer, screwCrossLayer}};
    for (auto [a, b] : pairs)
        if (a >= 0 && b >= 0) engine::Physics2D::IgnoreLayerCollision(a, b, ignore);
}

void ScrewManager::OnCreated() {
    LookUpLayers(kRunLayerNames);
    SetPairs(true);
    // Remembers that the pairs are off, so OnDestroyed turns them on again only if this step ran.
    // The setting belongs to the physics world and would otherwise outlast the manager.
    pairsOff_ = true;
}

void ScrewManager::OnDestroyed() {
    if (pairsOff_) SetPairs(false);
    // The materials can outlive the manager, and without this they would keep the point count of
    // its last frame.
    for (auto* m : {uimaskBase.get(), uimaskLow.get(), uimaskHight.get()})
        if (m) m->SetInt("_PointCount", 0);
    // The binding is rebuilt from the same object and method to match the one Init added. A
    // listener left behind would call into a destroyed manager.
    if (EndArea* area = endArea.Get())
        area->OnTrigger.RemoveListener(
            engine::Callback<void(Plate*)>::Bind(this, &ScrewManager::PlateLeft));
    for (auto& k : keys)
        if (Key* key = k.Get())
            key->OnTrigger.RemoveListener(
                engine::Callback<void(Key*)>::Bind(this, &ScrewManager::KeyTouched));
}

// The panel is hidden first because Update stops the clock while it is active. Init must come
// before the guide call, which looks for its hole in slots; the null hole means that no tap is
// being judged, just the current step shown.
void ScrewManager::Start() {
    if (engine::SceneObject* panel = resultPanel.Get()) panel->SetActive(false);
    Init();
    CheckNextGuide(nullptr);
}

void ScrewManager::Init() {
    guideIndex = 0;
    gameTime = 0;
    gameIndex = 0;
    guideForce = false;
    auto keyHandler = engine::Callback<void(Key*)>::Bind(this, &ScrewManager::KeyTouched);
    // The old keys have to be unsubscribed before the list is cleared, since afterwards there is
    // no handle left to reach them.
    for (auto& k : keys)
        if (Key* key = k.Get()) key->OnTrigger.RemoveListener(keyHandler);
    keys.clear();
    locks.clear();
    screws.clear();
    slots.clear();
    plates.clear();

    if (EndArea* area = endArea.Get()) {
        auto handler = engine::Callback<void(Plate*)>::Bind(this, &ScrewManager::PlateLeft);
        // Removing before adding keeps a repeated Init from subscribing twice and handling the
        // same plate twice.
        area->OnTrigger.RemoveListener(handler);
        area->OnTrigger.AddListener(handler);
    }
    plates = Owner().GetComponentsInChildren<Plate>();
    keys = Owner().GetComponentsInChildren<Key>();
    for (auto& k : keys) {
        k->OnTrigger.RemoveListener(keyHandler);
        k->OnTrigger.AddListener(keyHandler);
    }
    for (auto& s : Owner().GetComponentsInChildren<DrellBoltrun::Slot>()) {
        slots.push_back(s);
        // Screws and locks are listed through their slot and its InitState, not searched for
        // directly. A screw that belongs to no slot, or to a slot whose state does not name it,
        // stays out of the list, and Pick will not see it.
        switch (s->InitState) {
            case DrellBoltrun::Slot::SlotState::HaveScrew:
                if (s->ScrewObj) screws.push_back(s->ScrewObj);
                break;
            case DrellBoltrun::Slot::SlotState::HaveLock:
                if (s->LockObj) locks.push_back(s->LockObj);
                break;
            case DrellBoltrun::Slot::SlotState::HaveScrewAndLock:
                if (s->LockObj) locks.push_back(s->LockObj);
                if (s->ScrewObj) screws.push_back(s->ScrewObj);
                break;
            default:
                break;
        }
    }
}

void ScrewManager::Update() {
    engine::SceneObject* panel = resultPanel.Get();
    // Time stands still once the result panel is shown; with no panel set, it runs on.
    if (!panel || !panel->ActiveSelf()) {
        gameTime += static_cast<float>(engine::Time::DeltaTime());
        // The cast cuts off the fraction, so 59.9 seconds are shown as 59.
        ShowText(timeTxt, std::to_string(static_cast<int64_t>(gameTime)));
    }
    UpdateSlotPos();
    if (input::Input::GetMouseButtonDown(0)) {
        engine::Vector3 p = input::Input::MousePosition();
        Pick({p.x, p.y});
    }
}

engine::Vector2 ScrewManager::ToLocal(engine::Vector3 world) const {
    return ToLocal(world, GetTransform().WorldToLocalMatrix());
}

// Adds the manager's own local position to the local point: with the manager at (10, 20), a local
// (3, 4) becomes (13, 24). In distances between two such points the offset cancels out. Loops pass
// in the matrix so that it is fetched once.
engine::Vector2 ScrewManager::ToLocal(engine::Vector3 world,
                                      const engine::Matrix4x4& worldToLocal) const {
    engine::Vector3 local = worldToLocal.MultiplyPoint(world);
    engine::Vector3 own = GetTransform().LocalPosition();
    return {local.x + own.x, local.y + own.y};
}

void ScrewManager::UpdateSlotPos() {
    basePosList.fill(kNoPoint);
    lowPosList.fill(kNoPoint);
    hightPosList.fill(kNoPoint);
    basePosLen = lowPosLen = hightPosLen = 0;
    const engine::Matrix4x4 toLocal = GetTransform().WorldToLocalMatrix();
    auto add = [&](const engine::Handle<ui::Image>& picture,
                   std::array<engine::Vector4, MAX_SLOT>& list, int32_t& len) {
        ui::Image* image = picture.Get();
        // Missing pictures are skipped without leaving a gap, so an index in these lists is not an
        // index in slots, and the three lengths can differ.
        if (!image || len >= MAX_SLOT) return;
        engine::Vector2 p = ToLocal(image->GetTransform().Position(), toLocal);
        list[static_cast<size_t>(len++)] = {p.x, p.y, 0, 0};
    };
    // Slots beyond MAX_SLOT get no place in the masks, though Pick still finds them.
    size_t count = std::min<size_t>(slots.size(), MAX_SLOT);
    for (size_t i = 0; i < count; ++i) {
        DrellBoltrun::Slot* hole = slots[i].Get();
        if (!hole) continue;
        add(hole->SlotImg, basePosList, basePosLen);
        add(hole->SlotImgLow, lowPosList, lowPosLen);
        add(hole->SlotImgHight, hightPosList, hightPosLen);
    }
    auto give = [](render::Material* m, const std::array<engine::Vector4, MAX_SLOT>& list,
                   int32_t len) {
        if (!m) return;
        // The full array is sent, not just the first len entries, so places freed since the last
        // frame hold kNoPoint instead of an old hole.
        m->SetVectorArray("_PointsArr", std::vector<engine::Vector4>(list.begin(), list.end()));
        m->SetInt("_PointCount", len);
    };
    give(uimaskBase.get(), basePosList, basePosLen);
    give(uimaskLow.get(), lowPosList, lowPosLen);
    give(uimaskHight.get(), hightPosList, hightPosLen);
}

// Works in four stages: collect what lies under the tap, sort it into lock, slot, screw and
// plates, test whether the plates leave an empty hole open, then choose the move. Without a camera
// the tap is ignored.
void ScrewManager::Pick(engine::Vector2 screen) {
    render::Camera* camera = uiCamera.Get();
    if (!camera) return;
    const render::Ray ray = camera->ScreenPointToRay({screen.x, screen.y, 0});
    // The hit lists of the previous pick lend their memory (a nested pick starts empty).
    std::vector<engine::RaycastHit2D> hits = std::move(pickHits_);
    // For a camera looking straight along z the direction's x and y are 0, so the cast stays at
    // the tapped point.
    engine::Physics2D::RaycastAll({ray.origin.x, ray.origin.y}, {ray.direction.x, ray.direction.y},
                                  hits, 100);
    std::vector<engine::SceneObject*> hitObjects = std::move(pickObjects_);
    std::vector<Plate*> hitPlates = std::move(pickPlates_);
    hitObjects.clear();
    hitPlates.clear();
    std::string& line = pickLine_;
    // The text is built only for lines someone takes, in one reused buffer.
    const bool hitLines = engine::Log::Enabled(engine::LogLevel::Warning);
    for (size_t i = 0; i < hits.size(); ++i) {
        engine::Collider2D* c = hits[i].collider.Get();
        if (!c) continue;
        hitObjects.push_back(&c->Owner());
        if (!hitLines) continue;
        engine::SceneObject* parent = c->Owner().ParentPtr();
        line.clear();
        line += "UpdatePick - name:";
        line += c->Name();
        line += ", bounds:";
        AppendBoundsText(line, *c);
        line += ", index:";
        line += std::to_string(i);
        line += ", hit:";
        AppendText(line, hits[i].point);
        line += ", parent:";
        line += parent ? std::string_view(parent->Name()) : std::string_view("null");
        engine::Log::Warning(line);
    }
    engine::Log::Warning("-------------------------------------------------");
    // A piece counts as hit when the collider sits on the piece's own object; a collider on a
    // child object does not count here.
    auto isHit = [&](const engine::Component* piece) {
        return piece &&
               std::find(hitObjects.begin(), hitObjects.end(), &piece->Owner()) != hitObjects.end();
    };

    Lock* inLock = nullptr;
    for (auto& l : locks)
        if (isHit(l.Get())) {
            inLock = l.Get();
            break;
        }
    DrellBoltrun::Slot* inSlot = nullptr;
    for (auto& s : slots)
        if (isHit(s.Get())) {
            inSlot = s.Get();
            break;
        }
    bool inScrew =
        std::any_of(screws.begin(), screws.end(), [&](const auto& s) { return isHit(s.Get()); });
    for (auto& p : plates)
        if (isHit(p.Get())) hitPlates.push_back(p.Get());
    bool inPlate = !hitPlates.empty();
    bool inPlateCover = false;
    bool inPlateSlot = false;
    std::vector<engine::Handle<engine::Collider2D>> cover = std::move(pickCover_);

    engine::CircleCollider2D* holeCollider = inSlot ? inSlot->Collider.Get() : nullptr;
    // Cover is tested just for a hole without a hit screw, as the other moves do not depend on
    // plates.
    if (inSlot && !inScrew && holeCollider) {
        engine::Vector2 lo = holeCollider->BoundsMin(), hi = holeCollider->BoundsMax();
        engine::Vector2 center{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2};
        // The circle is made slightly smaller than the hole so that a neighbour touching the rim
        // does not count as cover. A hole 0.4 wide is tested with radius 0.15 under a plate and
        // 0.19 otherwise; tiny holes are held at 0.
        float radius = (hi.x - lo.x) / 2 - (inPlate ? 0.05f : 0.01f);
        engine::Physics2D::OverlapCircleAll(center, std::max(radius, 0.0f), cover);
        for (auto& h : cover) {
            engine::Collider2D* c = h.Get();
            if (!c || c == holeCollider) continue;
            // Whatever overlaps besides the hole's own collider counts as cover, even if it is no
            // listed plate.
            inPlateCover = true;
            // Adds plates that reach over the hole but not under the tap. inPlate was set earlier
            // and stays unchanged, so if these are the sole plates, the tap ends in the cover tip.
            Plate* owner = ListedPlateOf(*c);
            if (owner && std::find(hitPlates.begin(), hitPlates.end(), owner) == hitPlates.end())
                hitPlates.push_back(owner);
        }
    }
    if (inSlot && inPlate && !inScrew && holeCollider) {
        const engine::Matrix4x4 toLocal = GetTransform().WorldToLocalMatrix();
        // Radii are brought into the manager's local units with this scale, to be comparable with
        // the distances from ToLocal.
        const float unit = std::fabs(GetTransform().WorldScale().x);
        engine::Vector2 holePos = ToLocal(holeCollider->GetTransform().Position(), toLocal);
        float r2 = RadiusIn(*holeCollider, unit);
        size_t n = 0;
        for (Plate* plate : hitPlates) {
            const engine::SceneObject& top = plate->Owner();
            ForEachCircle(top, top.GetTransform().WorldScale(), nullptr,
                          [&](const engine::CircleCollider2D& c, engine::Vector3 scale,
                              engine::Vector3 position) {
                              // The plate's own collider is its body, not a hole in it, so a round
                              // plate must not match itself.
                              if (&c == plate->Collider.Get()) return;
                              engine::Vector2 p = ToLocal(position, toLocal);
                              float d = std::hypot(p.x - holePos.x, p.y - holePos.y);
                              float r1 = RadiusIn(c, scale, unit);
                              // The smaller circle must fit inside the larger one widened by 5.
                              // With radii 30 and 28 a distance of 7 passes, since 7 + 28 = 35,
                              // and a distance of 8 fails.
                              if (d + std::min(r1, r2) <= std::max(r1 + 5, r2 + 5)) ++n;
                          });
        }
        // The number of matching circles has to equal the number of plates: with two plates over
        // the hole, n must be 2.
        inPlateSlot = n == hitPlates.size();
    }

    // The order of these cases is the priority: a hit lock blocks the hole below it, and a hit
    // screw is handled before the hole is considered empty.
    if (inLock) {
        ShowTip(inLock->GetTransform().Position(), kLockTip);
    } else if (inSlot && inScrew) {
        if (!curSlot)
            ScrewUp(*inSlot);
        else if (curSlot.Get() == inSlot)
            ScrewDown(*inSlot);
        else
            ScrewChange(*inSlot);
    } else if (inSlot) {
        // The hole is open if nothing covers it, or if the plates under the tap line up with it;
        // in that second case inPlateCover is ignored. With no screw lifted, a tap on an empty
        // hole does nothing.
        if ((!inPlateCover && !inPlate) || (inPlate && inPlateSlot)) {
            if (curSlot) ScrewDriveIn(*inSlot, hitPlates);
        } else if (curSlot) {
            ShowTip(inSlot->GetTransform().Position(), kCoverTip);
        }
    }
    pickHits_ = std::move(hits);
    pickCover_ = std::move(cover);
    pickObjects_ = std::move(hitObjects);
    pickPlates_ = std::move(hitPlates);
    if (!hitLines) return;
    const std::pair<const char*, bool> flags[] = {
        {"》》》 UpdatePick - inLock:", inLock != nullptr},
        {", inSlot:", inSlot != nullptr},
        {", inPlate:", inPlate},
        {", inScrew:", inScrew},
        {", inPlateSlot:", inPlateSlot},
        {", inPlateCover:", inPlateCover}};
    line.clear();
    for (const auto& [label, on] : flags) {
        line += label;
        line += on ? "True" : "False";
    }
    line += ", oriSlot:";
    line += curSlot ? std::string_view(curSlot->Name()) : std::string_view("null");
    engine::Log::Warning(line);
}

// Tries the collider's own object first, then the object of its rigidbody, which finds the plate
// for colliders placed on child objects. Returns null for plates that have already left the list.
Plate* ScrewManager::ListedPlateOf(const engine::Collider2D& collider) const {
    auto on = [this](const engine::SceneObject& object) -> Plate* {
        for (const auto& p : plates)
            if (Plate* plate = p.Get(); plate && &plate->Owner() == &object) return plate;
        return nullptr;
    };
    if (Plate* plate = on(collider.Owner())) return plate;
    engine::Rigidbody2D* body = collider.AttachedRigidbody().Get();
    return body ? on(body->Owner()) : nullptr;
}

// Walks the tree depth first and skips inactive branches whole. The scale is multiplied on the way
// down, so a child scaled 0.5 below a top scaled 2 is reported with 1. The first call passes a
// null matrix because the top object's position is asked for directly.
template <class F>
void ScrewManager::ForEachCircle(const engine::SceneObject& object, engine::Vector3 scale,
                                 const engine::Matrix4x4* parent_to_world, F&& f) {
    if (!object.ActiveInHierarchy()) return;
    const engine::Transform& t = object.GetTransform();
    // What Transform::Position works out, with the parent's matrix fetched once for all its
    // children.
    auto position = [&] {
        return parent_to_world ? parent_to_world->MultiplyPoint(t.LocalPosition()) : t.Position();
    };
    object.AnyComponent([&](engine::Component& c) {
        if (engine::detail::Implements<engine::CircleCollider2D>(c))
            f(static_cast<const engine::CircleCollider2D&>(c), scale, position());
        // Returning false keeps the search going, so an object with several circles reports them
        // all.
        return false;
    });
    if (object.ChildCount() == 0) return;
    const engine::Matrix4x4 to_world = t.LocalToWorldMatrix();
    for (size_t i = 0; i < object.ChildCount(); ++i)
        if (engine::SceneObject* child = object.GetChild(i).Get())
            ForEachCircle(*child, engine::Vector3::Scale(scale, child->GetTransform().LocalScale()),
                          &to_world, f);
}

void ScrewManager::ShowTip(engine::Vector3 world, const char* text) {
    lastTip_ = text;
    if (engine::Component* anim = tipsAnim.Get()) anim->GetTransform().SetPosition(world);
    ShowText(tipsTxt, text);
    PlayState(tipsAnim, "ShowTips");
}

// The tap is dropped only if the guide refuses it and is still forced. CheckNextGuide must be
// evaluated first, because refusing an optional guide ends it and clears guideForce, and the move
// then goes on.
void ScrewManager::ScrewUp(DrellBoltrun::Slot& hole) {
    if (!CheckNextGuide(&hole) && guideForce) return;
    curSlot = engine::Handle<DrellBoltrun::Slot>(&hole);
    hole.DoScrewUp();
}

void ScrewManager::ScrewDown(DrellBoltrun::Slot& hole) {
    if (!CheckNextGuide(&hole) && guideForce) return;
    if (DrellBoltrun::Slot* lifted = curSlot.Get()) lifted->DoScrewDown();
    curSlot = {};
}

// The lifted screw goes down before curSlot moves to the new hole; afterwards the old hole could
// no longer be reached.
void ScrewManager::ScrewChange(DrellBoltrun::Slot& hole) {
    if (!CheckNextGuide(&hole) && guideForce) return;
    if (DrellBoltrun::Slot* lifted = curSlot.Get()) lifted->DoScrewDown();
    curSlot = engine::Handle<DrellBoltrun::Slot>(&hole);
    hole.DoScrewUp();
}

void ScrewManager::ScrewDriveIn(DrellBoltrun::Slot& hole, const std::vector<Plate*>& hitPlates) {
    if (!CheckNextGuide(&hole) && guideForce) return;
    hole.DoScrewDriveIn();
    // Pick recognizes a filled hole by this list, so the screw now in the hole has to be in it,
    // and the one of the hole left behind has to go.
    if (hole.ScrewObj && !Contains(screws, hole.ScrewObj.Get())) screws.push_back(hole.ScrewObj);
    if (DrellBoltrun::Slot* lifted = curSlot.Get()) {
        lifted->DoScrewDriveOut();
        if (lifted != &hole) Erase(screws, lifted->ScrewObj.Get());
    }
    curSlot = {};
    Screw* screw = hole.ScrewObj.Get();
    if (!screw) return;
    if (hitPlates.empty()) screw->SetLayer(defalutLayer);
    // One plate gives the screw that plate's side, so the two do not collide; two plates give the
    // cross layer, which ignores both sides.
    for (Plate* plate : hitPlates) {
        screw->SetLayer(plate->layer == Plate::Layer::Hight ? screwHightLayer : screwLowLayer);
        if (hitPlates.size() == 2) screw->SetLayer(screwCrossLayer);
    }
    if (hole.InitState != DrellBoltrun::Slot::SlotState::HaveScrew) return;
    // A single plate hangs on joint A. With two, the high plate takes A and the low one B, so both
    // can turn on the same screw. More than two plates are not joined.
    for (Plate* plate : hitPlates) {
        if (hitPlates.size() == 1) {
            if (screw->HingeJointA) screw->HingeJointA->connectedBody = plate->Rigidbody;
        } else if (hitPlates.size() == 2) {
            auto& joint =
                plate->layer == Plate::Layer::Hight ? screw->HingeJointA : screw->HingeJointB;
            if (joint) joint->connectedBody = plate->Rigidbody;
        }
    }
}

// Returns true when the tap fits the guide or no guide hole is set. The right hole moves on to the
// next step; a wrong one is refused under a forced step, and otherwise ends the guide.
bool ScrewManager::CheckNextGuide(DrellBoltrun::Slot* hole) {
    DrellBoltrun::Slot* guide = guideSlot.Get();
    if (guide && hole && hole != guide) {
        if (guideForce) return false;
        guideIndex = 0;
        // With the list empty, ShowOrHideGuide takes its hiding branch, which also resets
        // guideForce and lets the caller carry out the move.
        layoutData.layoutGuides.clear();
        ShowOrHideGuide();
        return false;
    }
    if (guide && hole == guide)
        ++guideIndex;
    else if (!guide)
        guideIndex = 0;
    ShowOrHideGuide();
    return true;
}

void ScrewManager::ShowOrHideGuide() {
    auto& guides = layoutData.layoutGuides;
    engine::SceneObject* bubble = nullptr;
    if (engine::Component* text = guideTxt.Get()) bubble = text->Owner().ParentPtr();
    if (!guides.empty() && guideIndex >= 0 && static_cast<size_t>(guideIndex) < guides.size()) {
        const LayoutGuide guide = guides[static_cast<size_t>(guideIndex)];
        guideForce = guide.IsForce;
        // Cleared before the search, so a step whose SlotID matches no slot does not keep the
        // previous step's hole.
        guideSlot = {};
        for (auto& s : slots)
            if (s && s->ID == guide.SlotID) {
                guideSlot = s;
                break;
            }
        if (DrellBoltrun::Slot* target = guideSlot.Get()) {
            // The pointer object is created at the first step that needs it and then moved and
            // reused.
            if (!guideObj_ && guidePrefab) {
                guideObj_ = engine::Instantiate(guidePrefab, guideRoot ? guideRoot : OwnerHandle());
            }
            if (engine::SceneObject* pointer = guideObj_.Get()) {
                pointer->GetTransform().SetPosition(target->GetTransform().Position());
                pointer->SetActive(true);
            }
        }
        ShowText(guideTxt, guide.Text);
        if (bubble) bubble->SetActive(!guide.Text.empty());
        return;
    }
    guideForce = false;
    guideSlot = {};
    // Past the last step the list must be emptied: with no guide hole set, the next tap puts
    // guideIndex back to 0, and a kept list would start over.
    guides.clear();
    if (bubble) bubble->SetActive(false);
    if (engine::SceneObject* pointer = guideObj_.Get()) pointer->SetActive(false);
}

// A plate no longer listed is ignored, so a repeated report cannot end the level twice. When the
// last plate goes, the time is stored in whole seconds, 83.7 as 83, and showing the panel stops
// the clock in Update.
void ScrewManager::PlateDropOut(Plate* plate) {
    if (!plate || !Contains(plates, plate)) return;
    plate->Owner().SetActive(false);
    Erase(plates, plate);
    if (!plates.empty()) return;
    levelTime = static_cast<int32_t>(gameTime);
    if (engine::SceneObject* panel = resultPanel.Get()) panel->SetActive(true);
}

// Sends the key to the nearest lock that no other key is heading for, and opens it on arrival. On
// equal distances the lock listed first wins; if none is free, the key stays where it is.
void ScrewManager::FindLock(Key* key) {
    if (!key) return;
    engine::Vector2 from = ToLocal(key->GetTransform().Position());
    Lock* nearest = nullptr;
    float best = 0;
    for (auto& l : locks) {
        Lock* lock = l.Get();
        if (!lock || Contains(targeted_, lock)) continue;
        engine::Vector2 p = ToLocal(lock->GetTransform().Position());
        float d = std::hypot(p.x - from.x, p.y - from.y);
        if (!nearest || d < best) {
            nearest = lock;
            best = d;
        }
    }
    if (!nearest) return;
    engine::Handle<DrellBoltrun::Slot> hole;
    for (auto& s : slots)
        if (s && s->LockObj.Get() == nearest) {
            hole = s;
            break;
        }
    // Reserves the lock for the length of the flight, so a second key touched meanwhile picks
    // another one. The lock stays in locks until arrival and still blocks taps.
    targeted_.emplace_back(nearest);
    // The callback runs a second later, when the manager, slot, lock or key may be gone, so it
    // holds handles and resolves them then.
    engine::Handle<ScrewManager> self(this);
    engine::Handle<Lock> lockHandle(nearest);
    engine::Handle<Key> keyHandle(key);
    // The target position is read once at the start; a lock that moves during the flight is not
    // followed.
    tween::DOMove(key->Owner(), nearest->GetTransform().Position(), 1.0f)
        ->OnComplete([self, hole, lockHandle, keyHandle] {
            ScrewManager* manager = self.Get();
            if (!manager) return;
            if (DrellBoltrun::Slot* h = hole.Get()) h->DoUnlock();
            Erase(manager->locks, lockHandle.Get());
            Erase(manager->targeted_, lockHandle.Get());
            Erase(manager->keys, keyHandle.Get());
            if (Key* k = keyHandle.Get()) k->Owner().SetActive(false);
        });
}

}  // namespace CasualGame::DrellBoltrun
