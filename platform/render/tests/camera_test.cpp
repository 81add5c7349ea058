// Camera conversions, main camera, render steps with image-effect chains and visibility.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "render/camera.h"
#include "render/graphics.h"
#include "render/renderer.h"

namespace {

using engine::Vector3;
using render::Camera;
using render::RenderImage;
using render::RenderImagePtr;

// Drives a camera on a scene object and checks its point conversions, rays, main-camera lookup,
// effect chain and visibility calls, along with the blit log. Effect components write the steps
// they receive into the vector behind g_log, and the chain test compares the whole sequence.
// CameraTest points g_log at its own vector for the length of one test, so an Effect may be called
// only while a CameraTest exists. Watcher keeps its own counts and needs no shared state.
std::vector<std::string>* g_log = nullptr;

class Effect : public engine::Component,
               public render::IRenderImageReceiver,
               public render::ICameraReceiver {
public:
    std::string label;
    bool opaque = false;
    void OnRenderImage(const RenderImagePtr& src, const RenderImagePtr& dst) override {
        // Builds entries such as "grade tmp->img", which show both the order of the effects and
        // whether an image came from the temporary pool.
        g_log->push_back(label + (src->IsTemporary() ? " tmp" : " img") + "->" +
                         (dst->IsTemporary() ? "tmp" : "img"));
        // Hands the picture on; without this copy the next effect in the chain would read an image
        // this one had not written.
        render::Graphics::Blit(src, dst);
    }
    // Effects returning true run ahead of the others: in the chain test fog is added second but
    // logged first.
    bool ImageEffectOpaque() const override { return opaque; }
    void OnPreRender() override { g_log->push_back("pre " + label); }
    void OnPostRender() override { g_log->push_back("post " + label); }
};

class Watcher : public engine::Component, public render::IVisibilityReceiver {
public:
    int visible = 0, invisible = 0;
    void OnBecameVisible() override { ++visible; }
    void OnBecameInvisible() override { ++invisible; }
};

// Members are initialized in the order declared, and that order matters: the engine starts, the
// component types are registered, and then the object and its camera are made.
class CameraTest : public ::testing::Test {
protected:
    CameraTest() { g_log = &log; }
    // The destructor body runs before the members are destroyed, so g_log is null by the time log
    // goes away.
    ~CameraTest() override { g_log = nullptr; }
    engine::testing::EngineFixture fixture;
    // The comma operator runs both registrations and yields true, which lets them take a place in
    // the member order.
    bool registered = (Camera::RegisterType(), render::Renderer::RegisterTypes(), true);
    std::vector<std::string> log;
    engine::ObjectHandle object = engine::SceneObject::Create("Main Camera");
    engine::Handle<Camera> camera = object->AddComponent<Camera>();
};

TEST_F(CameraTest, ScreenWorldRoundTripPerspectiveAndOrthographic) {
    engine::Application::SetScreenSize(1080, 1920);
    object->GetTransform().SetPosition({1, 2, -10});
    object->GetTransform().SetEulerAngles({10, 30, 0});
    for (bool ortho : {false, true}) {
        camera->orthographic = ortho;
        // Here z is the depth in front of the camera, so a round trip must restore it along with x
        // and y. The points cover the centre, a corner and the right edge of the 1080 by 1920
        // screen.
        for (Vector3 screen : {Vector3{540, 960, 10}, Vector3{0, 0, 5}, Vector3{1080, 300, 42}}) {
            Vector3 world = camera->ScreenToWorldPoint(screen);
            EXPECT_TRUE(engine::Approximately(camera->WorldToScreenPoint(world), screen, 1e-2f))
                << ortho << " " << screen.x << "," << screen.y;
        }
    }
    camera->orthographic = false;
    object->GetTransform().SetPosition({0, 0, 0});
    object->GetTransform().SetEulerAngles({0, 0, 0});
    // The screen centre lies straight ahead; a point in front projects to the centre.
    auto ray = camera->ScreenPointToRay({540, 960, 0});
    EXPECT_TRUE(engine::Approximately(ray.direction, Vector3{0, 0, 1}));
    EXPECT_NEAR(ray.origin.z, camera->nearClipPlane, 1e-5f);
    // Viewport y = 1 is the top edge; at depth 1 it lies tan(30 degrees), about 0.577, above the
    // view axis.
    Vector3 top = camera->ViewportToWorldPoint({0.5f, 1, 1});
    EXPECT_NEAR(top.y, std::tan(30 * 3.14159265f / 180), 1e-4f);  // half of a 60 degree view
}

// A ray starts at the screen point on the near plane and points at the same point on the far
// plane, for either projection, a camera under a moved parent, and after the settings, the
// parent or the camera itself change.
TEST_F(CameraTest, RaysGoFromTheNearPlaneToTheFarPlanePoint) {
    engine::ObjectHandle rig = engine::SceneObject::Create("rig");
    object->SetParent(rig);
    rig->GetTransform().SetPosition({3, -1, 2});
    rig->GetTransform().SetEulerAngles({0, 0, 25});
    rig->GetTransform().SetLocalScale({2, 2, 2});
    object->GetTransform().SetLocalPosition({1, 2, -10});
    object->GetTransform().SetLocalEulerAngles({10, 30, 0});
    struct Setting {
        bool ortho;
        float fov, size, near, far;
        int width, height;
    };
    // The last row puts the near plane at -2, behind the camera, which an orthographic view allows
    // and a perspective one does not.
    const Setting settings[] = {{false, 60, 5, 0.3f, 1000, 1080, 1920},
                                {true, 60, 5, 0.3f, 1000, 1080, 1920},
                                {false, 35, 5, 1, 50, 640, 480},
                                {true, 60, 2.5f, -2, 20, 640, 480}};
    for (const Setting& k : settings) {
        engine::Application::SetScreenSize(k.width, k.height);
        camera->orthographic = k.ortho;
        camera->fieldOfView = k.fov;
        camera->orthographicSize = k.size;
        camera->nearClipPlane = k.near;
        camera->farClipPlane = k.far;
        // Parent and camera both move on each pass, so a matrix kept from the previous pass would
        // give a wrong ray.
        rig->GetTransform().SetLocalPosition(rig->GetTransform().LocalPosition() +
                                             Vector3{0, 1, 0});
        object->GetTransform().Rotate({0, 7, 3});
        for (Vector3 screen : {Vector3{540, 960, 0}, Vector3{0, 0, 0}, Vector3{17, 401, 3}}) {
            // The plane distance replaces the point's own z, so the z of 3 in the third screen
            // point must not shift the ray.
            const Vector3 near = camera->ScreenToWorldPoint({screen.x, screen.y, k.near});
            const Vector3 far = camera->ScreenToWorldPoint({screen.x, screen.y, k.far});
            const render::Ray ray = camera->ScreenPointToRay(screen);
            EXPECT_EQ(ray.origin, near) << k.ortho << " " << screen.x << "," << screen.y;
            EXPECT_EQ(ray.direction, (far - near).Normalized()) << k.ortho << " " << screen.x;
            const Vector3 viewport = camera->ScreenToViewportPoint(screen);
            const render::Ray same = camera->ViewportPointToRay(viewport);
            EXPECT_EQ(same.origin, ray.origin);
            EXPECT_EQ(same.direction, ray.direction);
        }
    }
}

// Tag and enabled state are both required: the camera is not found while untagged, nor once it is
// tagged but disabled.
TEST_F(CameraTest, MainCameraIsTheTaggedEnabledOne) {
    EXPECT_EQ(Camera::Main(), nullptr);
    object->SetTag("MainCamera");
    EXPECT_EQ(Camera::Main(), camera.Get());
    camera->SetEnabled(false);
    EXPECT_EQ(Camera::Main(), nullptr);
}

// The opaque effect goes first and the others follow in the order added. Intermediate results
// travel through temporaries, and the last effect writes into the camera's target. All pre calls
// come before the first image step and all post calls after the last.
TEST_F(CameraTest, RenderRunsStepsAndChainsImagesBetweenEffects) {
    auto a = object->AddComponent<Effect>();
    a->label = "bloom";
    auto b = object->AddComponent<Effect>();
    b->label = "fog";
    b->opaque = true;
    auto c = object->AddComponent<Effect>();
    c->label = "grade";
    // An image made directly is no pool temporary, which is why the last step is expected to log
    // img as its destination.
    camera->targetTexture = std::make_shared<RenderImage>(8, 8);
    std::vector<int> types;
    Camera::OnPreRenderAll().AddListener(
        [&](Camera& cam) { types.push_back(int(cam.cameraType)); });
    camera->Render();
    EXPECT_EQ(log, (std::vector<std::string>{"pre bloom", "pre fog", "pre grade", "fog tmp->tmp",
                                             "bloom tmp->tmp", "grade tmp->img", "post bloom",
                                             "post fog", "post grade"}));
    EXPECT_EQ(types, (std::vector<int>{1}));
    // Zero shows that the images used between the effects went back to the pool.
    EXPECT_EQ(RenderImage::OutstandingTemporaries(), 0);
}

// The first 9999 blits read from a and the last from b, so finding b as the newest source proves
// that old entries are dropped rather than new ones refused. The two size limits let the log be
// trimmed in blocks, as long as 2048 entries remain.
TEST_F(CameraTest, BlitLogKeepsTheNewestBlitsOfALongRun) {
    render::Graphics::ClearBlitLog();
    auto a = std::make_shared<RenderImage>(2, 2);
    auto b = std::make_shared<RenderImage>(2, 2);
    for (int i = 0; i < 10000; ++i) render::Graphics::Blit(i == 9999 ? b : a, b);
    // Hides the fixture's member of the same name, which holds the effects' entries and not the
    // blits.
    const auto& log = render::Graphics::BlitLog();
    EXPECT_LE(log.size(), 4096u);
    EXPECT_GE(log.size(), 2048u);
    EXPECT_EQ(log.back().sourceId, b->InstanceId());
}

TEST_F(CameraTest, VisibilityFollowsTheCullingMask) {
    auto target = engine::SceneObject::Create("crate");
    target->SetLayer(5);
    target->AddComponent<render::MeshRenderer>();
    auto watcher = target->AddComponent<Watcher>();
    camera->Render();
    EXPECT_EQ(watcher->visible, 1);
    camera->Render();
    // A second render with nothing changed must not count again: the call marks a change of
    // visibility, not a frame.
    EXPECT_EQ(watcher->visible, 1);
    // 1 << 5 is 32, so the inverted mask keeps every layer bit except the crate's.
    camera->cullingMask = ~(1 << 5);
    camera->Render();
    EXPECT_EQ(watcher->invisible, 1);
    EXPECT_FALSE(target->GetComponent<render::MeshRenderer>()->IsVisible());
}

}  // namespace
