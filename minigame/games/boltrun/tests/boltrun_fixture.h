// Shared scene for the game's tests: an engine with a 0.02 s fixed step and frame, the content
// level scene, taps at canvas points through the UI camera, and layouts written from records.
#pragma once

#include <gtest/gtest.h>

#include <engine/log.h>
#include <engine/scene_object.h>
#include <engine/testing/engine_fixture.h>
#include <input/testing/input_driver.h>
#include <physics2d/physics2d.h>

#include <string>
#include <vector>

#include "boltrun/screw_manager.h"
#include "boltrun/testing/boltrun_level.h"

namespace CasualGame::DrellBoltrun {

class BoltrunFixture : public ::testing::Test {
protected:
    BoltrunFixture() : fx_(0.02, [](engine::EngineOptions& o) { o.fixed_delta_time = 0.02; }) {
        testing::PrepareEngine();
        sink_ = engine::Log::AddSink([this](const engine::LogEntry& e) {
            if (e.level == engine::LogLevel::Error) errors_.push_back(e.message);
        });
        scene_ = testing::InstantiateLevelScene();
        mgr_ = &testing::ManagerOf(scene_);
    }
    ~BoltrunFixture() override { engine::Log::RemoveSink(sink_); }

    void Frames(int n) { engine::Engine::RunFrames(n); }
    // Taps the canvas point (the manager's local space) and runs the two frames of the tap.
    void Tap(engine::Vector2 canvas) {
        engine::Vector3 world = mgr_->GetTransform().TransformPoint({canvas.x, canvas.y, 0});
        engine::Vector3 screen = mgr_->uiCamera->WorldToScreenPoint(world);
        driver_.Tap(0, {screen.x, screen.y});
        Frames(2);
    }
    // Writes the layout as level n, loads and slots it.
    void Build(const LayoutData& layout, int n = 1) {
        LayoutData copy = layout;
        ASSERT_TRUE(copy.Save(n, copy.layoutTime));
        mgr_->editLevel = n;
        ASSERT_TRUE(mgr_->DoAllLoad());
        mgr_->DoAllSlotting();
    }
    Slot& Hole(int id) {
        for (auto& s : mgr_->slots)
            if (s && s->ID == id) return *s;
        throw std::runtime_error("no hole " + std::to_string(id));
    }
    Plate& PlateById(int id) {
        for (auto& p : mgr_->plateRoot->GetComponentsInChildren<Plate>(true))
            if (p->ID == id) return *p;
        throw std::runtime_error("no plate " + std::to_string(id));
    }
    engine::Vector2 At(const engine::Component& c) {
        engine::Vector3 l = mgr_->GetTransform().InverseTransformPoint(c.GetTransform().Position());
        return {l.x, l.y};
    }

    static LayoutPlate PlateRecord(int id, int layer, int shape, float x, float y) {
        return testing::PlateRecord(id, layer, shape, x, y);
    }
    static LayoutSlot SlotRecord(int id, int plate, Slot::SlotState state, float x, float y) {
        return testing::SlotRecord(id, plate, state, x, y);
    }

    engine::testing::EngineFixture fx_;
    input::testing::InputDriver driver_;
    engine::ObjectHandle scene_;
    ScrewManager* mgr_ = nullptr;
    std::vector<std::string> errors_;
    int sink_ = 0;
};

}  // namespace CasualGame::DrellBoltrun
