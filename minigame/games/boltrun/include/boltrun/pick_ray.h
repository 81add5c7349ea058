// The camera ray of a tap, kept while the tap point, the camera's settings and its placement
// (the transform's change stamp, ancestors included) stay as they were.
#pragma once

#include <cstdint>

#include <engine/math.h>
#include <render/camera.h>

namespace CasualGame::DrellBoltrun {

class PickRay {
public:
    // The camera's ray through the screen point, as Camera::ScreenPointToRay gives it.
    const render::Ray& At(const render::Camera& camera, engine::Vector2 screen);

private:
    struct Key {
        const render::Camera* camera = nullptr;
        uint64_t stamp = 0;
        engine::Vector2 screen;
        bool orthographic = false;
        float size = 0, fieldOfView = 0, nearClip = 0, farClip = 0;
        int width = 0, height = 0;
        bool operator==(const Key& o) const {
            return camera == o.camera && stamp == o.stamp && screen.x == o.screen.x &&
                   screen.y == o.screen.y && orthographic == o.orthographic && size == o.size &&
                   fieldOfView == o.fieldOfView && nearClip == o.nearClip && farClip == o.farClip &&
                   width == o.width && height == o.height;
        }
    };
    Key key_;
    bool valid_ = false;
    render::Ray ray_;
};

}  // namespace CasualGame::DrellBoltrun
