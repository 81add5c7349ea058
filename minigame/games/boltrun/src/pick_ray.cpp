// The tap's camera ray, worked out again only when something it depends on changed.
#include "boltrun/pick_ray.h"

#include <engine/scene_object.h>

namespace CasualGame::DrellBoltrun {

const render::Ray& PickRay::At(const render::Camera& camera, engine::Vector2 screen) {
    Key key{&camera,
            camera.GetTransform().HierarchyChangeStamp(),
            screen,
            camera.orthographic,
            camera.orthographicSize,
            camera.fieldOfView,
            camera.nearClipPlane,
            camera.farClipPlane,
            camera.PixelWidth(),
            camera.PixelHeight()};
    if (!valid_ || !(key == key_)) {
        ray_ = camera.ScreenPointToRay({screen.x, screen.y, 0});
        key_ = key;
        valid_ = true;
    }
    return ray_;
}

}  // namespace CasualGame::DrellBoltrun
