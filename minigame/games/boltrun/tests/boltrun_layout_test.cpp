// Layout files and level tools: IDs on save, version and time, template velocity, unmatched
// plates, slotting (pictures, layers, joints, once), round trips and bad files.
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "boltrun_fixture.h"

namespace CasualGame::DrellBoltrun {
namespace {

using State = Slot::SlotState;

// The helpers look at the two places a save or load leaves its result: the JSON on disk and the
// pieces in the scene.
class BoltrunLayout : public BoltrunFixture {
protected:
    // Parses the file as ordered_json, which keeps the keys in file order; plain json would sort
    // them and the key order check would fail. If the file can't be opened the text is empty and
    // parse throws, which fails the test.
    nlohmann::ordered_json FileOf(int level) {
        std::ifstream in(mgr_->layoutData.FilePath(level));
        std::stringstream text;
        text << in.rdbuf();
        return nlohmann::ordered_json::parse(text.str());
    }
    // Sums the direct children of the five roots. Anything nested deeper, such as a hole still on
    // its plate, is not counted.
    size_t PieceCount() {
        size_t n = 0;
        for (auto root :
             {mgr_->deskRoot, mgr_->plateRoot, mgr_->keyRoot, mgr_->screwRoot, mgr_->lockRoot})
            n += root->ChildCount();
        return n;
    }
};

TEST_F(BoltrunLayout, SaveNumbersPiecesInOneRunAndWritesTheIdsBack) {
    // CopyOnePlate takes its layer and shape from these manager fields, so they are set before the
    // copy.
    mgr_->plateLayer = Plate::Layer::Hight;
    mgr_->plateShape = Plate::Shape::Solid;
    auto high = mgr_->CopyOnePlate();
    mgr_->plateLayer = Plate::Layer::Low;
    mgr_->plateShape = Plate::Shape::One;
    auto low = mgr_->CopyOnePlate();
    EXPECT_EQ(high->Name(), "PlateB_Solid-0");
    mgr_->slotState = State::HaveScrew;
    auto onPlate = mgr_->CopyOneSlot();
    // The number in the name runs on across kinds: the plates took 0 and 1, so the first hole gets
    // 2.
    EXPECT_EQ(onPlate->Name(), "Slot-2");
    EXPECT_TRUE(onPlate->FindChild("Screw-2"));  // direct children renamed
    // The parent decides the saved PlateIndex: under the low plate this hole saves 1, while the
    // two holes made next stay on the board and save -1.
    onPlate->SetParent(low, false);
    mgr_->slotState = State::Empty;
    mgr_->CopyOneSlot();
    mgr_->CopyOneSlot();
    auto key = mgr_->CopyOneKey();
    key->GetTransform().SetLocalPosition({7, 8, 0});
    high->GetComponent<Plate>()->Velocity = 3;

    mgr_->levelTime = 55;
    mgr_->DoAllSave();
    auto file = FileOf(1);
    EXPECT_EQ(file["version"], 3);
    EXPECT_EQ(file["layoutTime"], 55);
    std::vector<std::string> order;
    for (auto& [k, v] : file.items()) order.push_back(k);
    EXPECT_EQ(order, (std::vector<std::string>{"version", "layoutTime", "layoutGuides",
                                               "layoutPlates", "layoutSlots", "layoutKeys"}));
    ASSERT_EQ(file["layoutPlates"].size(), 2u);
    EXPECT_EQ(file["layoutPlates"][0]["ID"], 0);
    EXPECT_EQ(file["layoutPlates"][0]["Layer"], 1);
    EXPECT_EQ(file["layoutPlates"][0]["Velocity"], 3);
    EXPECT_EQ(file["layoutPlates"][1]["ID"], 1);
    ASSERT_EQ(file["layoutSlots"].size(), 3u);
    std::vector<int> ids, plates;
    for (auto& s : file["layoutSlots"]) {
        ids.push_back(s["ID"]);
        plates.push_back(s["PlateIndex"]);
    }
    // Holes go on from the plates' 0 and 1, and the key follows with 5.
    EXPECT_EQ(ids, (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(std::count(plates.begin(), plates.end(), 1), 1);  // the one on the low plate
    EXPECT_EQ(std::count(plates.begin(), plates.end(), -1), 2);
    EXPECT_EQ(file["layoutKeys"][0]["ID"], 5);
    EXPECT_EQ(file["layoutKeys"][0]["Position"]["x"], 7);
    // The save also sets the IDs on the live components, so scene and file agree without a reload.
    EXPECT_EQ(low->GetComponent<Plate>()->ID, 1);
    EXPECT_EQ(key->GetComponent<Key>()->ID, 5);

    // Clear goes back to the defaults, version 1 and time 100, not to the 3 and 55 just saved.
    mgr_->layoutData.Clear();
    EXPECT_EQ(mgr_->layoutData.version, 1);
    EXPECT_EQ(mgr_->layoutData.layoutTime, 100);
    EXPECT_TRUE(mgr_->layoutData.layoutPlates.empty());
}

TEST_F(BoltrunLayout, LoadRebuildsKeepsTemplateVelocityAndLeavesUnmatchedHolesOnTheBoard) {
    // Set before the load, because plates are copied from the template then. Both records below
    // use this template, but the second brings its own velocity of 2.
    mgr_->plateAPrefabs[0]->GetComponent<Plate>()->Velocity = 7;
    LayoutData layout;
    layout.layoutTime = 42;
    layout.layoutPlates = {PlateRecord(0, 0, 0, 0, 200), PlateRecord(1, 0, 0, 0, -200)};
    layout.layoutPlates[1].Velocity = 2;
    layout.layoutPlates[1].Scale = {2, 1};
    // The second hole names plate 9, which the layout does not have, so the load puts it on the
    // board instead of dropping it.
    layout.layoutSlots = {SlotRecord(2, 0, State::HaveScrew, -110, 0),
                          SlotRecord(3, 9, State::Empty, 300, 300)};
    ASSERT_TRUE(layout.Save(1, 42));
    ASSERT_TRUE(mgr_->DoAllLoad());
    EXPECT_EQ(mgr_->levelTime, 42);
    EXPECT_EQ(PlateById(0).Velocity, 7);  // 0 in the file: the template's
    EXPECT_EQ(PlateById(1).Velocity, 2);
    EXPECT_EQ(PlateById(1).GetTransform().LocalScale().x, 2);
    EXPECT_EQ(Hole(2).Owner().ParentPtr(), &PlateById(0).Owner());
    EXPECT_EQ(Hole(3).Owner().ParentPtr(), mgr_->deskRoot.Get());
    EXPECT_EQ(Hole(2).InitState, State::HaveScrew);
    EXPECT_TRUE(Hole(2).ScrewObj->Owner().ActiveSelf());
    EXPECT_FALSE(Hole(3).ScrewObj->Owner().ActiveSelf());

    // Save, load, save: the same file; after slotting every hole is on the board.
    mgr_->DoAllSave();
    // The baseline is taken after one load and save, since the handwritten records may differ from
    // it: hole 3 named plate 9 but now saves -1.
    std::string saved = mgr_->layoutData.ToJson();
    ASSERT_TRUE(mgr_->DoAllLoad());
    mgr_->DoAllSave();
    EXPECT_EQ(mgr_->layoutData.ToJson(), saved);
    // Slotting moves hole 2 from plate 0 to the board, so a layout saved afterwards no longer
    // tells which plate a hole came from.
    mgr_->DoAllSlotting();
    mgr_->DoAllSave();
    auto slotted = FileOf(1);
    for (auto& s : slotted["layoutSlots"]) EXPECT_EQ(s["PlateIndex"], -1);
}

TEST_F(BoltrunLayout, SlottingUnderAHighPlateOverALowOneCutsBothAndBindsBothJoints) {
    testing::InstallLayout(2);
    mgr_->editLevel = 2;
    ASSERT_TRUE(mgr_->DoAllLoad());
    Plate& high = PlateById(0);
    Plate& low = PlateById(1);
    // Taken before slotting, which both removes children from the plate and adds some.
    size_t highChildren = high.Owner().ChildCount();
    mgr_->DoAllSlotting();
    Slot& cross = Hole(2);
    ASSERT_TRUE(cross.SlotImgHight);
    ASSERT_TRUE(cross.SlotImgLow);
    EXPECT_EQ(cross.SlotImgHight->Name(), "PlateHole-2");
    EXPECT_EQ(cross.SlotImgLow->Name(), "PlateHole-2");
    // Each cut picture is a child of the plate it cuts, so it moves with that plate while the hole
    // itself goes to the board.
    EXPECT_EQ(cross.SlotImgHight->Owner().ParentPtr(), &high.Owner());
    EXPECT_EQ(cross.SlotImgLow->Owner().ParentPtr(), &low.Owner());
    EXPECT_TRUE(cross.SlotImgLow->Owner().ActiveSelf());
    // The layer follows from the plates under the screw and decides which plates it passes
    // through: image_effect ignores both plate layers, subgrade the high one, domain the low one.
    EXPECT_EQ(cross.ScrewObj->Owner().Layer(), engine::Layers::NameToLayer("image_effect"));
    EXPECT_EQ(cross.ScrewObj->HingeJointA->connectedBody.Get(), high.Rigidbody.Get());
    EXPECT_EQ(cross.ScrewObj->HingeJointB->connectedBody.Get(), low.Rigidbody.Get());
    EXPECT_EQ(cross.Owner().ParentPtr(), mgr_->deskRoot.Get());
    EXPECT_EQ(cross.ScrewObj->Owner().ParentPtr(), mgr_->screwRoot.Get());
    // High only / low only.
    EXPECT_EQ(Hole(3).ScrewObj->Owner().Layer(), engine::Layers::NameToLayer("subgrade"));
    EXPECT_FALSE(Hole(3).SlotImgLow);
    EXPECT_EQ(Hole(4).ScrewObj->Owner().Layer(), engine::Layers::NameToLayer("domain"));
    // Joints fill from A on and are not tied to a layer: with no high plate here, the low one
    // takes A and B stays unbound.
    EXPECT_EQ(Hole(4).ScrewObj->HingeJointA->connectedBody.Get(), low.Rigidbody.Get());
    EXPECT_FALSE(Hole(4).ScrewObj->HingeJointB->connectedBody);
    EXPECT_EQ(Hole(7).LockObj->Owner().ParentPtr(), mgr_->lockRoot.Get());
    // Mask points: three board pictures per hole... one per hole, plus the cut pictures.
    EXPECT_EQ(mgr_->basePosLen, 6);
    // Holes 2 and 3 cut the high plate, holes 2 and 4 the low one, so hole 2 counts in both lists.
    EXPECT_EQ(mgr_->hightPosLen, 2);
    EXPECT_EQ(mgr_->lowPosLen, 2);

    size_t cut = high.Owner().ChildCount();
    EXPECT_EQ(cut, highChildren + 2 - 2);  // two holes left, two pictures came
    mgr_->DoAllSlotting();                 // again: nothing more
    EXPECT_EQ(high.Owner().ChildCount(), cut);
    // IsSlotting stays true after the work is done, until DoClear resets it.
    EXPECT_TRUE(cross.IsSlotting());
    cross.DoClear();
    EXPECT_FALSE(cross.IsSlotting());
}

TEST_F(BoltrunLayout, BadFilesLeaveTheSceneAndLayoutAsTheyWere) {
    testing::InstallLayout(1);
    ASSERT_TRUE(mgr_->DoAllLoad());
    // Taken once and never reset between cases, so any change a bad file makes shows up.
    const size_t pieces = PieceCount();
    const std::string layout = mgr_->layoutData.ToJson();
    std::string good;
    {
        std::ifstream in(testing::ContentDir() / "Level1.json");
        std::stringstream text;
        text << in.rdbuf();
        good = text.str();
    }
    std::string many = "{\"layoutKeys\":[";
    // Counting from 0 through 10000 gives 10001 records, one over the limit.
    for (int i = 0; i <= 10000; ++i) many += std::string(i ? "," : "") + "{\"ID\":1}";
    many += "]}";
    struct Case {
        const char* name;
        std::string text;  // empty: no file
        std::string error;
    };
    std::string shape9 = good;
    // The 10 is the length of the text replaced. If the content file no longer held that text,
    // find would return npos and replace would throw.
    shape9.replace(shape9.find("\"Shape\": 0"), 10, "\"Shape\": 9");
    std::string textNumber = good;
    textNumber.replace(textNumber.find("\"Layer\": 0"), 10, "\"Layer\": \"0\"");
    std::string textInVector = good;
    textInVector.replace(textInVector.find("\"x\": 110"), 8, "\"x\": \"110\"");
    const Case cases[] = {
        {"missing", "", "File does not exist: "},
        {"cut", good.substr(0, good.size() / 2), "not valid JSON"},
        {"shape 9", shape9, "shape 9"},
        {"text for a number", textNumber, "layoutPlates[0].Layer is not an integer"},
        {"text inside a vector", textInVector, "layoutSlots[1].Position.x is not a number"},
        {"too many records", many, "more than 10000 records"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mgr_->editLevel = 3;
        auto path = mgr_->layoutData.FilePath(3);
        // Removes what the previous case wrote, so that an empty text really means no file.
        std::filesystem::remove(path);
        if (!c.text.empty()) std::ofstream(path) << c.text;
        errors_.clear();
        EXPECT_FALSE(mgr_->DoAllLoad());
        // ASSERT, not EXPECT, because the next lines index errors_[0].
        ASSERT_EQ(errors_.size(), 1u);
        EXPECT_NE(errors_[0].find(c.error), std::string::npos) << errors_[0];
        EXPECT_NE(errors_[0].find(path.string()), std::string::npos) << errors_[0];
        EXPECT_EQ(PieceCount(), pieces);
        EXPECT_EQ(mgr_->layoutData.ToJson(), layout);
    }
}

TEST_F(BoltrunLayout, SaveReplacesTheFileWholeAndAFailedSaveKeepsIt) {
    LayoutData layout;
    layout.layoutKeys = {LayoutKey{4, {1, 2}}};
    ASSERT_TRUE(layout.Save(5, 100));
    auto path = layout.FilePath(5);
    EXPECT_EQ(LayoutData::Parse(layout.ToJson()).layoutKeys[0].ID, 4);
    // A folder where the temporary file would go: the save fails and the old file stays.
    std::filesystem::create_directory(path.string() + ".tmp");
    // Emptied so that the two versions differ: the old file has one key, and a save that got
    // through would leave none.
    layout.layoutKeys.clear();
    EXPECT_FALSE(layout.Save(5, 100));
    EXPECT_EQ(FileOf(5)["layoutKeys"].size(), 1u);
    EXPECT_FALSE(errors_.empty());
}

}  // namespace
}  // namespace CasualGame::DrellBoltrun
