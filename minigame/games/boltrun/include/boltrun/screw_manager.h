// ScrewManager: runs one level of the screw puzzle. It collects the pieces below it, counts the
// time, keeps the hole masks of the board and plates in step with the holes, turns taps into
// screw moves (lift, put down, swap, drive into a hole, rebinding the hinge joints), shows tips
// and guide steps, spends keys on the nearest lock and wins when every plate has left. The
// level tools (layout save and load, slotting) build levels from layout files.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <engine/component.h>
#include <engine/handle.h>
#include <engine/math.h>
#include <physics2d/physics2d.h>
#include <render/camera.h>
#include <render/material.h>

#include "boltrun/layout_data.h"
#include "boltrun/pieces.h"

namespace CasualGame::DrellBoltrun {

class ScrewManager : public engine::Component {
public:
    static constexpr int MAX_SLOT = 20;
    static constexpr const char* kLockTip = "无法交互，需要钥匙解锁";
    static constexpr const char* kCoverTip = "孔洞被遮挡，螺丝无法拧入";

    // Editor-set.
    int32_t editLevel = 1;
    int32_t levelTime = 100;
    Plate::Layer plateLayer = Plate::Layer::Low;
    Plate::Shape plateShape = Plate::Shape::One;
    DrellBoltrun::Slot::SlotState slotState = DrellBoltrun::Slot::SlotState::Empty;
    LayoutData layoutData;
    engine::ObjectHandle resultPanel;
    engine::Handle<render::Camera> uiCamera;
    engine::Handle<EndArea> endArea;
    engine::Handle<ui::Text> titleTxt, timeTxt, guideTxt, tipsTxt;
    engine::Handle<animation::Animator> tipsAnim;  // state "ShowTips"
    std::shared_ptr<render::Material> uimaskBase, uimaskLow, uimaskHight;
    engine::ObjectHandle deskRoot, plateRoot, screwRoot, lockRoot, keyRoot, guideRoot;
    engine::ObjectHandle guidePrefab, keyPrefab, slotPrefab;
    std::vector<engine::ObjectHandle> plateAPrefabs;  // low plates by shape
    std::vector<engine::ObjectHandle> plateBPrefabs;  // high plates by shape

    // Run time.
    float gameTime = 0;
    int32_t gameIndex = 0;
    int32_t guideIndex = 0;
    std::vector<engine::Handle<Key>> keys;
    std::vector<engine::Handle<Lock>> locks;
    std::vector<engine::Handle<Screw>> screws;
    std::vector<engine::Handle<DrellBoltrun::Slot>> slots;
    std::vector<engine::Handle<Plate>> plates;
    std::array<engine::Vector4, MAX_SLOT> basePosList{}, lowPosList{}, hightPosList{};
    int32_t basePosLen = 0, lowPosLen = 0, hightPosLen = 0;
    int defalutLayer = -1, screwCrossLayer = -1, plateLowLayer = -1, plateHightLayer = -1,
        screwLowLayer = -1, screwHightLayer = -1;
    engine::Handle<DrellBoltrun::Slot> curSlot;
    engine::Handle<DrellBoltrun::Slot> guideSlot;
    bool guideForce = false;

    // Collects the pieces; each handler is subscribed once however often this runs.
    void Init();
    // Refreshes the hole masks ("_PointsArr", "_PointCount").
    void UpdateSlotPos();
    // What one tap at a screen point does (the frame's pick calls it on a pointer press).
    void Pick(engine::Vector2 screen);

    void ScrewUp(DrellBoltrun::Slot& hole);
    void ScrewDown(DrellBoltrun::Slot& hole);
    void ScrewChange(DrellBoltrun::Slot& hole);
    void ScrewDriveIn(DrellBoltrun::Slot& hole, const std::vector<Plate*>& hitPlates);
    bool CheckNextGuide(DrellBoltrun::Slot* hole);
    void ShowOrHideGuide();
    void PlateDropOut(Plate* plate);
    void FindLock(Key* key);
    // The guide pointer, once made.
    engine::ObjectHandle GuidePointer() const { return guideObj_; }
    // The last tip shown ("" before any).
    const std::string& LastTip() const { return lastTip_; }

    // Level tools.
    engine::ObjectHandle CopyOnePlate();
    engine::ObjectHandle CopyOneSlot();
    engine::ObjectHandle CopyOneKey();
    void DoAllSave();
    // Checks the whole layout file first; a missing or bad one is logged and changes nothing.
    bool DoAllLoad();
    void DoAllClean();
    void DoAllSlotUpdate();
    void DoAllSlotting();
    bool Slotting(DrellBoltrun::Slot& hole);

protected:
    void OnCreated() override;
    void Start() override;
    void Update() override;
    void OnDestroyed() override;

private:
    void LookUpLayers(const char* const names[6]);
    void SetPairs(bool ignore);
    void ShowTip(engine::Vector3 world, const char* text);
    // The listed plate on the collider's object, else on its body's object; nullptr without one.
    Plate* ListedPlateOf(const engine::Collider2D& collider) const;
    // f(circle, its world scale, its object's world position) for every live circle collider in
    // the object's active tree, in tree order; scale is the object's world scale and
    // parent_to_world its parent's matrix (null: looked up), the children's follow from them.
    template <class F>
    static void ForEachCircle(const engine::SceneObject& object, engine::Vector3 scale,
                              const engine::Matrix4x4* parent_to_world, F&& f);
    // A world point in the manager's local space plus its local position.
    engine::Vector2 ToLocal(engine::Vector3 world) const;
    engine::Vector2 ToLocal(engine::Vector3 world, const engine::Matrix4x4& worldToLocal) const;
    engine::ObjectHandle MakePiece(const engine::ObjectHandle& prefab,
                                   const engine::ObjectHandle& root);
    void RebuildFrom(const LayoutData& layout);
    void KeyTouched(Key* key) { FindLock(key); }
    void PlateLeft(Plate* plate) { PlateDropOut(plate); }

    engine::ObjectHandle guideObj_;
    std::string lastTip_;
    std::string pickLine_;  // the pick's log lines, built one after another
    // Memory kept between picks.
    std::vector<engine::RaycastHit2D> pickHits_;
    std::vector<engine::Handle<engine::Collider2D>> pickCover_;
    std::vector<engine::SceneObject*> pickObjects_;
    std::vector<Plate*> pickPlates_;
    std::vector<engine::Handle<Lock>> targeted_;  // locks a flying key is on its way to
    bool pairsOff_ = false;
    bool masksHeld_ = false;  // DoAllSlotting refreshes the masks once, after every hole
};

// Registers the game's component types under their names (idempotent).
void RegisterBoltrunTypes();

}  // namespace CasualGame::DrellBoltrun
