// Shared scene for the line drawer's tests: an engine at 1/60 s frames, an orthographic camera
// at the origin, a line template and a drawer under a level root, and strokes scripted as mouse
// events at world points.
#pragma once

#include <gtest/gtest.h>

#include <engine/log.h>
#include <engine/scene.h>
#include <engine/scene_object.h>
#include <engine/testing/engine_fixture.h>
#include <input/testing/input_driver.h>
#include <physics2d/collider2d.h>
#include <physics2d/physics2d.h>
#include <physics2d/rigidbody2d.h>
#include <render/camera.h>
#include <render/renderer.h>

#include <vector>

#include "vividev/lines_drawer.h"

namespace Drell::ViviDev {

class ViviDevFixture : public ::testing::Test {
protected:
    static constexpr int kLineLayer = 8;

    ViviDevFixture() {
        RegisterViviDevTypes();
        engine::Layers::SetLayerName(kLineLayer, LinesDrawer::kLineLayerName);
        auto camObj = engine::SceneObject::Create("Camera");
        camObj->GetTransform().SetPosition({0, 0, -10});
        cam_ = camObj->AddComponent<render::Camera>();
        cam_->orthographic = true;
        cam_->orthographicSize = 5;

        level_ = engine::SceneObject::Create("Level");
        prefab_ = engine::SceneObject::Create("Line");
        prefab_->AddComponent<render::LineRenderer>();
        auto body = prefab_->AddComponent<engine::Rigidbody2D>();
        body->bodyType = engine::RigidbodyType2D::Kinematic;
        prefab_->AddComponent<Line>();

        auto drawerObj = engine::SceneObject::Create("Drawer");
        drawerObj->SetParent(level_);
        drawer_ = drawerObj->AddComponent<LinesDrawer>();
        drawer_->linePrefab = prefab_;
        drawer_->cam = cam_;
        drawer_->linePointsMinDistance = 0.1f;
        Frames(1);
    }

    void Frames(int n) { engine::Engine::RunFrames(n); }
    engine::Vector2 Screen(engine::Vector2 world) {
        engine::Vector3 s = cam_->WorldToScreenPoint({world.x, world.y, 0});
        return {s.x, s.y};
    }
    void Press(engine::Vector2 world) {
        driver_.MouseMove(Screen(world));
        driver_.MouseDown();
        Frames(1);
    }
    void MoveTo(engine::Vector2 world) {
        driver_.MouseMove(Screen(world));
        Frames(1);
    }
    void Release() {
        driver_.MouseUp();
        Frames(1);
    }
    // Press at the first point, one frame at each further point, release at the last.
    void Stroke(const std::vector<engine::Vector2>& points) {
        Press(points.front());
        for (size_t i = 1; i < points.size(); ++i) MoveTo(points[i]);
        Release();
    }
    // Every object under the drawer with this name.
    std::vector<engine::ObjectHandle> Children(std::string_view name) {
        std::vector<engine::ObjectHandle> out;
        for (auto& c : drawer_->Owner().Children())
            if (c && c->Name() == name && !c->IsDestroying()) out.push_back(c);
        return out;
    }
    engine::ObjectHandle Box(const char* name, int layer, engine::Vector2 at,
                             engine::Vector2 size) {
        auto o = engine::SceneObject::Create(name);
        o->SetLayer(layer);
        o->GetTransform().SetPosition({at.x, at.y, 0});
        o->AddComponent<engine::BoxCollider2D>()->size = size;
        return o;
    }

    engine::testing::EngineFixture fx_;
    input::testing::InputDriver driver_;
    engine::Handle<render::Camera> cam_;
    engine::ObjectHandle level_, prefab_;
    engine::Handle<LinesDrawer> drawer_;
};

}  // namespace Drell::ViviDev
