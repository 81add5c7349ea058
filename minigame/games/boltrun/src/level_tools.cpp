// Level tools of the manager: new pieces from templates, layout save and load, cleaning, and
// slotting (cutting holes into the plates above them and binding the screws).
#include <engine/log.h>
#include <engine/scene.h>
#include <engine/scene_object.h>
#include <ui/rect_layout.h>

#include "boltrun/presentation.h"
#include "boltrun/screw_manager.h"
#include "geometry.h"

namespace CasualGame::DrellBoltrun {

namespace {

std::string Joined(const std::string& a, int64_t b) {
    return a + "-" + std::to_string(b);
}

// Only Hight selects the B templates. Any other number, including one that is no valid layer,
// falls to the A templates, so a layer read from a file needs no range check for this choice.
const std::vector<engine::ObjectHandle>& TemplatesFor(const ScrewManager& m, int32_t layer) {
    return layer == static_cast<int32_t>(Plate::Layer::Hight) ? m.plateBPrefabs : m.plateAPrefabs;
}

// A copy of picture under parent (template's local placement), then moved under owner keeping
// its place, shown and named "{picture}-{id}".
engine::Handle<ui::Image> CutPicture(ui::Image& picture, engine::ObjectHandle parent,
                                     engine::SceneObject& owner, int32_t id) {
    // The order matters: the copy first takes the template's local placement under the hole's
    // picture, which puts it at the hole. Moving it under the plate with its world place kept then
    // makes it travel with the plate.
    engine::ObjectHandle copy = engine::Instantiate(picture.OwnerHandle(), parent, false);
    copy->SetParent(owner.Self(), true);
    copy->SetActive(true);
    copy->SetName(Joined(picture.Name(), id));
    return copy->GetComponent<ui::Image>();
}

}  // namespace

// Shared start of the CopyOne methods: an empty prefab gives an empty handle, and a missing root
// puts the piece under the manager itself. The name uses gameIndex as it stands, so callers must
// advance it only afterwards, or name and ID would differ.
engine::ObjectHandle ScrewManager::MakePiece(const engine::ObjectHandle& prefab,
                                             const engine::ObjectHandle& root) {
    if (!prefab) return {};
    engine::ObjectHandle piece = engine::Instantiate(prefab, root ? root : OwnerHandle(), false);
    if (auto rect = piece->GetComponent<ui::RectLayout>()) rect->pivot = {0.5f, 0.5f};
    piece->GetTransform().SetLocalPosition({0, 0, 0});
    piece->SetName(Joined(prefab->Name(), gameIndex));
    piece->SetActive(true);
    return piece;
}

// Builds from the current plateLayer and plateShape, which RebuildFrom sets before each call.
// Without a matching template it logs, returns an empty handle and uses up no ID.
engine::ObjectHandle ScrewManager::CopyOnePlate() {
    const auto& templates = TemplatesFor(*this, static_cast<int32_t>(plateLayer));
    // A negative shape becomes a huge size_t, so the single upper bound test catches it too.
    auto shape = static_cast<size_t>(plateShape);
    if (shape >= templates.size() || !templates[shape]) {
        engine::Log::Error("No plate template for shape " + std::to_string(shape));
        return {};
    }
    engine::ObjectHandle piece = MakePiece(templates[shape], plateRoot);
    if (auto plate = piece->GetComponent<Plate>()) plate->ID = gameIndex;
    ++gameIndex;
    return piece;
}

engine::ObjectHandle ScrewManager::CopyOneSlot() {
    engine::ObjectHandle piece = MakePiece(slotPrefab, deskRoot);
    if (!piece) return {};
    for (auto& child : piece->Children()) child->SetName(Joined(child->Name(), gameIndex));
    if (auto hole = piece->GetComponent<DrellBoltrun::Slot>()) {
        hole->ID = gameIndex;
        hole->InitState = slotState;
        // Down puts the screw's pictures in the seated state whatever the hole's state is;
        // ChangeState then decides whether screw and lock are visible at all.
        if (hole->ScrewObj) hole->ScrewObj->Down();
        hole->ChangeState(hole->InitState);
    }
    ++gameIndex;
    return piece;
}

engine::ObjectHandle ScrewManager::CopyOneKey() {
    engine::ObjectHandle piece = MakePiece(keyPrefab, keyRoot);
    if (!piece) return {};
    if (auto key = piece->GetComponent<Key>()) key->ID = gameIndex;
    ++gameIndex;
    return piece;
}

// Rewrites the layout from the scene and renumbers every piece with one running index: 2 plates, 3
// holes and 1 key get 0-1, 2-4 and 5. gameIndex ends one past the last ID, so pieces made next
// continue from there.
void ScrewManager::DoAllSave() {
    Init();
    layoutData.Clear();
    gameIndex = 0;
    for (auto& p : plates) {
        LayoutPlate r;
        r.ID = gameIndex++;
        r.Layer = static_cast<int32_t>(p->layer);
        r.Shape = static_cast<int32_t>(p->shape);
        r.Velocity = p->Velocity;
        // Rotation is the world rotation, matched by SetRotation in RebuildFrom, while position
        // and scale are local. z is not stored; loading sets it to 0 for position and 1 for scale.
        r.Rotation = p->GetTransform().Rotation();
        engine::Vector3 pos = p->GetTransform().LocalPosition();
        engine::Vector3 scale = p->GetTransform().LocalScale();
        r.Position = {pos.x, pos.y};
        r.Scale = {scale.x, scale.y};
        p->ID = r.ID;
        layoutData.layoutPlates.push_back(r);
    }
    for (auto& s : slots) {
        LayoutSlot r;
        r.ID = gameIndex++;
        engine::SceneObject* parent = s->Owner().ParentPtr();
        auto plate = parent ? parent->GetComponentInParent<Plate>(true) : engine::Handle<Plate>();
        // Despite its name this holds the plate's ID, not a list position, so plates must be
        // renumbered before holes are visited. -1 means no plate above the hole.
        r.PlateIndex = plate ? plate->ID : -1;
        r.InitState = static_cast<int32_t>(s->InitState);
        engine::Vector3 pos = s->GetTransform().LocalPosition();
        r.Position = {pos.x, pos.y};
        s->ID = r.ID;
        layoutData.layoutSlots.push_back(r);
    }
    for (auto& k : keys) {
        LayoutKey r;
        r.ID = gameIndex++;
        engine::Vector3 pos = k->GetTransform().LocalPosition();
        r.Position = {pos.x, pos.y};
        k->ID = r.ID;
        layoutData.layoutKeys.push_back(r);
    }
    layoutData.Save(editLevel, levelTime);
}

// Reads and checks everything before touching the scene, so a bad file returns false with the
// level and layoutData unchanged. After that the order is fixed: the old pieces go, the new ones
// are built from the adopted layout, then the holes are updated.
bool ScrewManager::DoAllLoad() {
    LayoutData read;
    try {
        read = layoutData.ReadFile(editLevel);
        // CopyOnePlate would merely skip a plate without a template, leaving a level with pieces
        // missing; testing all plates here refuses the whole layout instead.
        for (const auto& p : read.layoutPlates) {
            const auto& templates = TemplatesFor(*this, p.Layer);
            if (p.Shape < 0 || static_cast<size_t>(p.Shape) >= templates.size() ||
                !templates[static_cast<size_t>(p.Shape)])
                throw LayoutError(
                    "plate " + std::to_string(p.ID) + " has shape " + std::to_string(p.Shape) +
                    ", which has no template: " + layoutData.FilePath(editLevel).string());
        }
    } catch (const LayoutError& e) {
        engine::Log::Error(e.what());
        return false;
    }
    layoutData.Adopt(std::move(read));
    ShowText(titleTxt, "第" + std::to_string(editLevel) + "关");
    DoAllClean();
    RebuildFrom(layoutData);
    DoAllSlotUpdate();
    return true;
}

void ScrewManager::DoAllClean() {
    for (const auto& root : {deskRoot, plateRoot, screwRoot, lockRoot, keyRoot}) {
        engine::SceneObject* r = root.Get();
        if (!r) continue;
        // Runs from the last child down, so that destroying one does not shift the indexes still
        // to be visited.
        for (size_t i = r->ChildCount(); i-- > 0;) engine::DestroyImmediate(r->GetChild(i));
    }
    // The selected hole may be among those just destroyed. Init and UpdateSlotPos follow only once
    // the old pieces are gone.
    curSlot = {};
    Init();
    UpdateSlotPos();
}

// Adds to whatever is in the scene, so DoAllLoad cleans first. Plates must exist before holes,
// which are hung under them by ID.
void ScrewManager::RebuildFrom(const LayoutData& layout) {
    levelTime = layout.layoutTime;
    for (const auto& r : layout.layoutPlates) {
        // CopyOnePlate takes its template from these two members, so after loading they hold the
        // layer and shape of the last plate.
        plateLayer = static_cast<Plate::Layer>(r.Layer);
        plateShape = static_cast<Plate::Shape>(r.Shape);
        engine::ObjectHandle piece = CopyOnePlate();
        auto plate = piece ? piece->GetComponent<Plate>() : engine::Handle<Plate>();
        if (!plate) continue;
        plate->Setup(plateLayer, plateShape);
        // Replaces the ID that CopyOnePlate took from gameIndex, because PlateIndex in the hole
        // records refers to the file's IDs.
        plate->ID = r.ID;
        // A stored 0 means keep the template's own velocity, so 0 cannot be used to stop a
        // template that spins.
        if (r.Velocity != 0) plate->Velocity = r.Velocity;
        engine::Transform& t = piece->GetTransform();
        t.SetLocalPosition({r.Position.x, r.Position.y, 0});
        t.SetRotation(r.Rotation);
        t.SetLocalScale({r.Scale.x, r.Scale.y, 1});
    }
    // The plates as built above, in hierarchy order (new holes do not change them).
    std::vector<engine::Handle<Plate>> built;
    if (plateRoot) built = plateRoot->GetComponentsInChildren<Plate>(true);
    for (const auto& r : layout.layoutSlots) {
        engine::ObjectHandle piece = CopyOneSlot();
        auto hole = piece ? piece->GetComponent<DrellBoltrun::Slot>()
                          : engine::Handle<DrellBoltrun::Slot>();
        if (!hole) continue;
        hole->ID = r.ID;
        // Sets the state without showing it; Slot::DoSlotting later calls ChangeState with this
        // value.
        hole->InitState = static_cast<DrellBoltrun::Slot::SlotState>(r.InitState);
        if (r.PlateIndex != -1) {
            // The first plate with the ID wins if there are duplicates. With no match the hole
            // stays where CopyOneSlot put it.
            for (auto& plate : built)
                if (plate && plate->ID == r.PlateIndex) {
                    piece->SetParent(plate->OwnerHandle(), false);
                    break;
                }
        }
        // Set after the parent change, since the stored position is relative to the hole's final
        // parent.
        piece->GetTransform().SetLocalPosition({r.Position.x, r.Position.y, 0});
    }
    for (const auto& r : layout.layoutKeys) {
        engine::ObjectHandle piece = CopyOneKey();
        auto key = piece ? piece->GetComponent<Key>() : engine::Handle<Key>();
        if (!key) continue;
        key->ID = r.ID;
        piece->GetTransform().SetLocalPosition({r.Position.x, r.Position.y, 0});
    }
}

void ScrewManager::DoAllSlotUpdate() {
    Init();
    for (auto& s : slots)
        if (s) s->DoSlotUpdate();
}

// Slots every hole, with the UpdateSlotPos that Slotting normally ends with held back, so that it
// runs once at the end instead of once per hole.
void ScrewManager::DoAllSlotting() {
    Init();
    // Sets the flag for the length of the block and clears it in the destructor, so an exception
    // cannot leave it set. It must end before the final UpdateSlotPos call.
    struct HoldMasks {
        bool& held;
        explicit HoldMasks(bool& h) : held(h) { held = true; }
        ~HoldMasks() { held = false; }
    };
    {
        HoldMasks hold(masksHeld_);
        // Walks a copy of the list, so changes to slots while holes are moved cannot invalidate
        // the loop.
        for (auto& s : std::vector<engine::Handle<DrellBoltrun::Slot>>(slots))
            if (s) s->DoSlotting();
    }
    UpdateSlotPos();
}

// Called from Slot::DoSlotting, which lets each hole through once. While the hole still hangs
// under its plate, this cuts the hole pictures and picks the screw's layer, then binds the joints,
// and last moves hole, screw and lock to their own roots.
bool ScrewManager::Slotting(DrellBoltrun::Slot& hole) {
    // The tools' layer names; a name the project lacks falls back to the game's of that role.
    static constexpr const char* kToolNames[6] = {"UI", "L12", "L13", "L14", "L15", "L16"};
    static constexpr const char* kRunNames[6] = {"UI",       "image_effect", "aircraft",
                                                 "building", "domain",       "subgrade"};
    int* fields[6] = {&defalutLayer,    &screwCrossLayer, &plateLowLayer,
                      &plateHightLayer, &screwLowLayer,   &screwHightLayer};
    // The three arrays go together by index: without "L13", plateLowLayer takes "aircraft". If
    // that is missing too, the negative number stays, and Screw::SetLayer turns such a value away
    // with a warning.
    for (int i = 0; i < 6; ++i) {
        int layer = engine::Layers::NameToLayer(kToolNames[i]);
        *fields[i] = layer >= 0 ? layer : engine::Layers::NameToLayer(kRunNames[i]);
    }

    // Read now, because the hole's parent is replaced near the end. The plate must be the direct
    // parent here, whereas DoAllSave searches further up.
    engine::SceneObject* parent = hole.Owner().ParentPtr();
    auto plate = parent ? parent->GetComponent<Plate>() : engine::Handle<Plate>();
    Screw* screw = hole.ScrewObj.Get();
    Plate* plate2 = nullptr;
    if (parent && parent != deskRoot.Get() && plate) {
        engine::ObjectHandle holePicture =
            hole.SlotImg ? hole.SlotImg->OwnerHandle() : hole.OwnerHandle();
        engine::Handle<ui::Image> cut;
        if (ui::Image* picture = plate->SlotImg.Get())
            cut = CutPicture(*picture, holePicture, plate->Owner(), hole.ID);
        // Only a hole in a Hight plate looks for a second plate beneath the same point. The first
        // other plate in list order whose collider contains the point is taken, whatever its
        // layer.
        if (plate->layer == Plate::Layer::Hight) {
            hole.SlotImgHight = cut;
            if (screw) screw->SetLayer(screwHightLayer);
            engine::Vector3 at = screw && screw->Collider
                                     ? screw->Collider->GetTransform().Position()
                                     : hole.GetTransform().Position();
            for (auto& other : plates) {
                if (!other || other.Get() == plate.Get() || !other->Collider) continue;
                if (ContainsPoint(*other->Collider, {at.x, at.y})) {
                    plate2 = other.Get();
                    break;
                }
            }
        } else {
            hole.SlotImgLow = cut;
            if (screw) screw->SetLayer(screwLowLayer);
        }
        if (plate2) {
            if (ui::Image* picture = plate2->SlotImg.Get())
                hole.SlotImgLow = CutPicture(*picture, holePicture, plate2->Owner(), hole.ID);
            // Overrides the layer set above: a screw through two plates gets the cross layer
            // instead of the high one.
            if (screw) screw->SetLayer(screwCrossLayer);
        }
    }
    // Joint A holds the hole's own plate and joint B the second one, if found. Holes that start
    // without a screw bind nothing; Screw::DriveOut releases both joints.
    if (plate && screw &&
        (hole.InitState == DrellBoltrun::Slot::SlotState::HaveScrew ||
         hole.InitState == DrellBoltrun::Slot::SlotState::HaveScrewAndLock)) {
        if (screw->HingeJointA) screw->HingeJointA->connectedBody = plate->Rigidbody;
        if (plate2 && screw->HingeJointB) screw->HingeJointB->connectedBody = plate2->Rigidbody;
    }
    // World placement is kept, so nothing jumps. From here the hole, screw and lock no longer
    // follow the plate, while the cut pictures stay on it and move with it.
    if (deskRoot) hole.Owner().SetParent(deskRoot, true);
    if (screw && screwRoot) screw->Owner().SetParent(screwRoot, true);
    if (Lock* lock = hole.LockObj.Get(); lock && lockRoot) lock->Owner().SetParent(lockRoot, true);
    if (!masksHeld_) UpdateSlotPos();
    return true;
}

}  // namespace CasualGame::DrellBoltrun
