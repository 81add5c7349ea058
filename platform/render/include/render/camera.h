// Camera: projection, screen/viewport/world conversions and rays, the main camera, and Render()
// running its steps as calls on the camera object's receivers:
//   1. the global OnPreRenderAll event (every camera, with its type), then OnPreRender;
//   2. visibility: renderers on layers in the culling mask become visible, the others not
//      (OnBecameVisible / OnBecameInvisible on their objects when that changes);
//   3. image effects marked opaque-only, chained, then the other image effects, chained: each
//      effect's destination is the next one's source; the last writes the target image (or the
//      screen). Intermediate images are temporaries, released before Render returns;
//   4. OnPostRender.
// Camera space looks along +Z (left-handed, Y up). Screen pixels have their origin at the
// bottom left; screen z is the distance in front of the camera.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/math.h"
#include "engine/receivers.h"
#include "engine/rect.h"
#include "render/render_image.h"

namespace render {

class Camera;
class Renderer;

enum class CameraType { Game = 1, SceneView = 2, Preview = 4, VR = 8, Reflection = 16 };
enum DepthTextureMode : uint32_t { DepthNone = 0, Depth = 1, DepthNormals = 2, MotionVectors = 4 };

// The engine's render receivers, under the names render code uses.
using ICameraReceiver = engine::CameraReceiver;
using IVisibilityReceiver = engine::VisibilityReceiver;

// An image effect on a camera's object.
class IRenderImageReceiver {
public:
    virtual ~IRenderImageReceiver() = default;
    virtual void OnRenderImage(const RenderImagePtr& source, const RenderImagePtr& destination) = 0;
    // Runs after opaque geometry, before the other effects.
    virtual bool ImageEffectOpaque() const { return false; }
};

struct Ray {
    engine::Vector3 origin;
    engine::Vector3 direction;  // unit length
    engine::Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

class Camera : public engine::Component {
public:
    static void RegisterType();
    // The first enabled camera tagged "MainCamera", or nullptr.
    static Camera* Main();
    static std::vector<Camera*> AllCameras();
    // Raised for every camera at the start of its Render.
    static engine::Event<Camera&>& OnPreRenderAll();

    float fieldOfView = 60;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    bool orthographic = false;
    float orthographicSize = 5;  // half the vertical extent
    float depth = 0;
    int32_t cullingMask = -1;
    uint32_t depthTextureMode = DepthNone;
    bool allowHDR = true;
    engine::Color backgroundColor{0.19f, 0.3f, 0.47f, 0};
    CameraType cameraType = CameraType::Game;
    RenderImagePtr targetTexture;

    // Size of the render target: the target image, or the screen.
    int PixelWidth() const;
    int PixelHeight() const;
    float Aspect() const { return float(PixelWidth()) / float(PixelHeight()); }

    engine::Vector3 WorldToScreenPoint(engine::Vector3 world) const;
    engine::Vector3 ScreenToWorldPoint(engine::Vector3 screen) const;
    engine::Vector3 WorldToViewportPoint(engine::Vector3 world) const;
    engine::Vector3 ViewportToWorldPoint(engine::Vector3 viewport) const;
    engine::Vector3 ScreenToViewportPoint(engine::Vector3 screen) const;
    engine::Vector3 ViewportToScreenPoint(engine::Vector3 viewport) const;
    // From the near plane through the point.
    Ray ScreenPointToRay(engine::Vector3 screen) const;
    Ray ViewportPointToRay(engine::Vector3 viewport) const;

    void Render();
    // Renders done (for tests).
    int RenderCount() const { return render_count_; }

private:
    engine::Vector3 ViewToViewport(engine::Vector3 view) const;
    engine::Vector3 ViewportToView(engine::Vector3 viewport) const;
    // For rays: the world position and rotation, kept with the transform's hierarchy stamp.
    void WorldPlacement(engine::Vector3& position, engine::Quaternion& rotation) const;
    int render_count_ = 0;
    mutable uint64_t placement_stamp_ = 0;  // 0: not yet
    mutable engine::Vector3 placement_position_{};
    mutable engine::Quaternion placement_rotation_{};
};

}  // namespace render
