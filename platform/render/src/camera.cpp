// Camera projection, conversions, and the steps of Render.
#include "render/camera.h"

#include <cmath>

#include "engine/application.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/scene_object.h"
#include "engine/type_registry.h"
#include "render/graphics.h"
#include "render/renderer.h"
#include "render_state.h"

namespace render {
namespace {

constexpr float kDeg2Rad = 3.14159265358979323846f / 180;

// The camera's settings a viewport-to-view conversion reads, fetched once for several points.
struct ViewExtent {
    bool orthographic;
    float orthographicSize;
    float tanHalfFov;  // unused when orthographic
    float aspect;

    // Perspective extent grows with p.z, orthographic extent ignores it. With a 60 degree field of
    // view, aspect 2 and z 10, half_h is 10 * 0.577 = 5.77 and half_w 11.55, so viewport (1, 0.5)
    // gives view (11.55, 0, 10).
    engine::Vector3 ToView(engine::Vector3 p) const {
        float half_h = orthographic ? orthographicSize : p.z * tanHalfFov;
        float half_w = half_h * aspect;
        return {(p.x - 0.5f) * 2 * half_w, (p.y - 0.5f) * 2 * half_h, p.z};
    }
};

ViewExtent ExtentOf(const Camera& c, float aspect) {
    return {c.orthographic, c.orthographicSize,
            c.orthographic ? 0.0f : std::tan(c.fieldOfView * kDeg2Rad / 2), aspect};
}

// From the near plane through the viewport point, for a camera placed at position and rotation.
Ray RayThrough(const Camera& c, engine::Vector3 viewport, const ViewExtent& extent,
               engine::Vector3 position, engine::Quaternion rotation) {
    // viewport.z is ignored: the same x and y are placed on both clip planes and the ray joins
    // them. In perspective the two points line up with the camera position; in orthographic they
    // differ only in depth, so the rays are parallel. The planes must differ, or there is no
    // direction to normalise.
    engine::Vector3 near =
        position + rotation * extent.ToView({viewport.x, viewport.y, c.nearClipPlane});
    engine::Vector3 far =
        position + rotation * extent.ToView({viewport.x, viewport.y, c.farClipPlane});
    return {near, (far - near).Normalized()};
}

template <class T>
std::vector<T*> AllOf() {
    // The raw pointers own nothing and last only as long as the components. Disabled ones are not
    // filtered here; callers check that themselves.
    std::vector<T*> out;
    for (auto& h : engine::FindComponents<T>())
        if (T* t = h.Get()) out.push_back(t);
    return out;
}

}  // namespace

void Camera::RegisterType() {
    // Makes repeated calls harmless: the type is registered once.
    if (engine::TypeRegistry::Find("Camera")) return;
    engine::TypeRegistry::Register<Camera>("Camera")
        .Field("field of view", &Camera::fieldOfView)
        .Field("near clip plane", &Camera::nearClipPlane)
        .Field("far clip plane", &Camera::farClipPlane)
        .Field("orthographic", &Camera::orthographic)
        .Field("orthographic size", &Camera::orthographicSize)
        .Field("m_Depth", &Camera::depth)
        .Field("m_BackGroundColor", &Camera::backgroundColor);
}

engine::Event<Camera&>& Camera::OnPreRenderAll() {
    detail::EnsureHooked();
    return detail::State().pre_render_all;
}

std::vector<Camera*> Camera::AllCameras() {
    std::vector<Camera*> out;
    for (Camera* c : AllOf<Camera>())
        if (c->IsActiveAndEnabled()) out.push_back(c);
    return out;
}

Camera* Camera::Main() {
    // With several tagged cameras the search order decides; depth plays no part.
    for (Camera* c : AllCameras())
        if (c->Owner().CompareTag("MainCamera")) return c;
    return nullptr;
}

int Camera::PixelWidth() const {
    return targetTexture ? targetTexture->Width() : engine::Application::ScreenWidth();
}
int Camera::PixelHeight() const {
    return targetTexture ? targetTexture->Height() : engine::Application::ScreenHeight();
}

// Inverse of ViewportToView. Behind a perspective camera v.z and thus half_h are negative, which
// mirrors x and y about the centre, so callers must check z before using the result.
engine::Vector3 Camera::ViewToViewport(engine::Vector3 v) const {
    float half_h = orthographic ? orthographicSize : v.z * std::tan(fieldOfView * kDeg2Rad / 2);
    float half_w = half_h * Aspect();
    // A perspective point level with the camera has z 0 and no extent; the centre is returned
    // instead of dividing by zero.
    if (half_h == 0) return {0.5f, 0.5f, v.z};
    return {0.5f + v.x / (2 * half_w), 0.5f + v.y / (2 * half_h), v.z};
}

engine::Vector3 Camera::ViewportToView(engine::Vector3 p) const {
    return ExtentOf(*this, Aspect()).ToView(p);
}

engine::Vector3 Camera::WorldToViewportPoint(engine::Vector3 world) const {
    const auto& t = GetTransform();
    // Undoes position and rotation only, so the transform's scale does not affect the projection.
    engine::Vector3 view = t.Rotation().Inverse() * (world - t.Position());
    return ViewToViewport(view);
}

engine::Vector3 Camera::ViewportToWorldPoint(engine::Vector3 viewport) const {
    const auto& t = GetTransform();
    return t.Position() + t.Rotation() * ViewportToView(viewport);
}

engine::Vector3 Camera::ScreenToViewportPoint(engine::Vector3 s) const {
    return {s.x / PixelWidth(), s.y / PixelHeight(), s.z};
}
engine::Vector3 Camera::ViewportToScreenPoint(engine::Vector3 v) const {
    return {v.x * PixelWidth(), v.y * PixelHeight(), v.z};
}
engine::Vector3 Camera::WorldToScreenPoint(engine::Vector3 world) const {
    return ViewportToScreenPoint(WorldToViewportPoint(world));
}
engine::Vector3 Camera::ScreenToWorldPoint(engine::Vector3 screen) const {
    return ViewportToWorldPoint(ScreenToViewportPoint(screen));
}

void Camera::WorldPlacement(engine::Vector3& position, engine::Quaternion& rotation) const {
    const auto& t = GetTransform();
    const uint64_t stamp = t.HierarchyChangeStamp();
    // Recomputes only when the stamp differs, so many rays from an unmoved camera reuse one
    // placement.
    if (placement_stamp_ != stamp) {
        placement_position_ = t.Position();
        placement_rotation_ = t.Rotation();
        placement_stamp_ = stamp;
    }
    position = placement_position_;
    rotation = placement_rotation_;
}

Ray Camera::ViewportPointToRay(engine::Vector3 viewport) const {
    engine::Vector3 position;
    engine::Quaternion rotation;
    WorldPlacement(position, rotation);
    return RayThrough(*this, viewport, ExtentOf(*this, Aspect()), position, rotation);
}
Ray Camera::ScreenPointToRay(engine::Vector3 screen) const {
    // The target's size read once for the viewport point and the aspect.
    const int width = PixelWidth(), height = PixelHeight();
    const engine::Vector3 viewport{screen.x / width, screen.y / height, screen.z};
    engine::Vector3 position;
    engine::Quaternion rotation;
    WorldPlacement(position, rotation);
    return RayThrough(*this, viewport, ExtentOf(*this, float(width) / float(height)), position,
                      rotation);
}

void Camera::Render() {
    ++render_count_;
    detail::State().pre_render_all.Invoke(*this);
    // Called afresh for each phase, so a component disabled during an earlier one is left out.
    // Collecting first also keeps the loops off the object's live component list.
    auto own = [this] {
        std::vector<engine::Component*> out;
        for (auto& c : Owner().GetComponents<engine::Component>())
            if (c && c->IsActiveAndEnabled()) out.push_back(c.Get());
        return out;
    };
    // A std::exception from one receiver is logged and the remaining steps still run, including
    // the release of temporaries.
    auto call = [](const char* what, auto&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            engine::Log::Exception(std::string(what) + ": " + e.what());
        }
    };
    for (auto* c : own())
        if (auto* r = engine::detail::ReceiverOf<ICameraReceiver>(*c))
            call("OnPreRender", [&] { r->OnPreRender(); });

    for (Renderer* r : AllOf<Renderer>()) {
        // Layer 5 tests bit 1 << 5 = 32; the default mask of -1 has every bit set. A disabled
        // renderer counts as unseen.
        bool seen = r->IsActiveAndEnabled() && (cullingMask & (1 << (r->Owner().Layer() % 32)));
        if (seen == r->visible_) continue;
        // Set before the calls, so a receiver asking IsVisible gets the new state. The flag is
        // shared by all cameras: each Render overwrites what another one left.
        r->visible_ = seen;
        for (auto& c : r->Owner().GetComponents<engine::Component>())
            if (auto* v = c ? engine::detail::ReceiverOf<IVisibilityReceiver>(*c) : nullptr)
                call("visibility", [&] { seen ? v->OnBecameVisible() : v->OnBecameInvisible(); });
    }

    std::vector<IRenderImageReceiver*> opaque, rest;
    for (auto* c : own())
        if (auto* e = engine::detail::ReceiverOf<IRenderImageReceiver>(*c))
            (e->ImageEffectOpaque() ? opaque : rest).push_back(e);
    if (!opaque.empty() || !rest.empty()) {
        auto format = allowHDR && detail::State().hdr_supported ? ImageFormat::RGBAFloat
                                                                : ImageFormat::RGBA32;
        int w = PixelWidth(), h = PixelHeight();
        // The chain starts from a plain background fill; no renderer draws into it.
        RenderImagePtr current = RenderImage::GetTemporary(w, h, format);
        current->Fill(backgroundColor);
        std::vector<IRenderImageReceiver*> chain = opaque;
        chain.insert(chain.end(), rest.begin(), rest.end());
        for (size_t i = 0; i < chain.size(); ++i) {
            bool last = i + 1 == chain.size();
            // Taken before current is released, so the pool cannot hand out the source as its own
            // destination. With a target and effects A and B, the images run fill, temporary,
            // target; without one, B writes a temporary too.
            RenderImagePtr next =
                last && targetTexture ? targetTexture : RenderImage::GetTemporary(w, h, format);
            call("OnRenderImage", [&] { chain[i]->OnRenderImage(current, next); });
            RenderImage::ReleaseTemporary(current);
            current = next;
        }
        // True when there is no target: the result is still in a temporary, which must be shown
        // and given back.
        if (current != targetTexture) {
            Graphics::Blit(current, nullptr);  // to the screen
            RenderImage::ReleaseTemporary(current);
        }
    }
    for (auto* c : own())
        if (auto* r = engine::detail::ReceiverOf<ICameraReceiver>(*c))
            call("OnPostRender", [&] { r->OnPostRender(); });
}

}  // namespace render
