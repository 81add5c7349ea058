// Registration of the game's component types and layout records, fields by name.
#include <animation/animation_types.h>
#include <engine/type_registry.h>
#include <physics2d/physics2d.h>
#include <render/camera.h>
#include <ui/rect_layout.h>

#include "boltrun/screw_manager.h"

namespace CasualGame::DrellBoltrun {

// Makes the game's components and its guide record known to the type registry, so that data can
// name a type and its fields as text. The engine modules it builds on are registered first, then
// the pieces of the board, the guide record and finally the manager that refers to many of them.
// It has to run before a scene containing these components is created from its description.
void RegisterBoltrunTypes() {
    using engine::TypeRegistry;
    engine::RegisterPhysics2DTypes();
    ui::RegisterTypes();
    render::Camera::RegisterType();
    animation::RegisterTypes();
    // A field string has to match the name used in the data letter for letter, so renaming a
    // member here does not by itself allow renaming its string.
    TypeRegistry::Register<Plate>("Plate")
        .Field("layer", &Plate::layer)
        .Field("shape", &Plate::shape)
        .Field("SlotImg", &Plate::SlotImg)
        .Field("Rigidbody", &Plate::Rigidbody)
        .Field("Collider", &Plate::Collider)
        .Field("Velocity", &Plate::Velocity)
        .Field("ID", &Plate::ID);
    // Both joints are registered because ScrewManager connects one or two plates to a screw
    // through them.
    TypeRegistry::Register<Screw>("Screw")
        .Field("ScrewImg", &Screw::ScrewImg)
        .Field("HoldImg", &Screw::HoldImg)
        .Field("ScrewAnim", &Screw::ScrewAnim)
        .Field("Collider", &Screw::Collider)
        .Field("HingeJointA", &Screw::HingeJointA)
        .Field("HingeJointB", &Screw::HingeJointB)
        .Field("isUp", &Screw::isUp);
    TypeRegistry::Register<Lock>("Lock").Field("Animator", &Lock::Animator);
    // The three pictures are separate fields because UpdateSlotPos feeds them to three different
    // masks, and a slot may lack some of them.
    TypeRegistry::Register<Slot>("Slot")
        .Field("InitState", &Slot::InitState)
        .Field("Collider", &Slot::Collider)
        .Field("SlotImg", &Slot::SlotImg)
        .Field("ScrewObj", &Slot::ScrewObj)
        .Field("LockObj", &Slot::LockObj)
        .Field("ID", &Slot::ID)
        .Field("SlotImgLow", &Slot::SlotImgLow)
        .Field("SlotImgHight", &Slot::SlotImgHight)
        .Field("isSlotting", &Slot::isSlotting);
    TypeRegistry::Register<Key>("Key").Field("Collider", &Key::Collider).Field("ID", &Key::ID);
    // This field is written in lower case, unlike the Collider of the pieces above, and the string
    // follows that spelling.
    TypeRegistry::Register<EndArea>("EndArea").Field("collider", &EndArea::collider);
    // Registered as a record, not a component: it is plain data that does not sit on a scene
    // object.
    TypeRegistry::RegisterRecord<LayoutGuide>("LayoutGuide")
        .Field("IsForce", &LayoutGuide::IsForce)
        .Field("SlotID", &LayoutGuide::SlotID)
        .Field("Text", &LayoutGuide::Text);
    // Run state such as gameTime, guideIndex, curSlot and the piece lists is not registered; Init
    // and the moves build it while the level runs.
    TypeRegistry::Register<ScrewManager>("ScrewManager")
        .Field("editLevel", &ScrewManager::editLevel)
        .Field("levelTime", &ScrewManager::levelTime)
        .Field("plateLayer", &ScrewManager::plateLayer)
        .Field("plateShape", &ScrewManager::plateShape)
        .Field("slotState", &ScrewManager::slotState)
        .Field("resultPanel", &ScrewManager::resultPanel)
        .Field("uiCamera", &ScrewManager::uiCamera)
        .Field("endArea", &ScrewManager::endArea)
        .Field("titleTxt", &ScrewManager::titleTxt)
        .Field("timeTxt", &ScrewManager::timeTxt)
        .Field("guideTxt", &ScrewManager::guideTxt)
        .Field("tipsTxt", &ScrewManager::tipsTxt)
        .Field("tipsAnim", &ScrewManager::tipsAnim)
        .Field("uimaskBase", &ScrewManager::uimaskBase)
        .Field("uimaskLow", &ScrewManager::uimaskLow)
        .Field("uimaskHight", &ScrewManager::uimaskHight)
        .Field("deskRoot", &ScrewManager::deskRoot)
        .Field("plateRoot", &ScrewManager::plateRoot)
        .Field("screwRoot", &ScrewManager::screwRoot)
        .Field("lockRoot", &ScrewManager::lockRoot)
        .Field("keyRoot", &ScrewManager::keyRoot)
        .Field("guideRoot", &ScrewManager::guideRoot)
        .Field("guidePrefab", &ScrewManager::guidePrefab)
        .Field("keyPrefab", &ScrewManager::keyPrefab)
        .Field("slotPrefab", &ScrewManager::slotPrefab)
        .Field("plateAPrefabs", &ScrewManager::plateAPrefabs)
        .Field("plateBPrefabs", &ScrewManager::plateBPrefabs);
}

}  // namespace CasualGame::DrellBoltrun
