// The render module's state in one record, reset with each engine run.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/event.h"
#include "render/camera.h"
#include "render/graphics.h"
#include "render/render_image.h"
#include "render/settings.h"
#include "render/shader.h"

namespace render::detail {

// Blits kept in the log; older ones are dropped in halves, so a long run keeps its memory.
inline constexpr size_t kMaxBlitLog = 4096;

struct PooledImage {
    std::shared_ptr<RenderImage> image;
    bool in_use = false;
};

struct RenderState {
    std::map<std::string, int, std::less<>> property_ids;
    std::vector<std::string> property_names;
    std::map<std::string, ShaderPtr, std::less<>> shaders;
    std::vector<PooledImage> pool;
    int64_t leaked_temporaries = 0;
    bool leak_logged = false;
    int frame_hook = -1;
    std::map<std::string, BlitPass, std::less<>> passes;
    std::vector<BlitRecord> blit_log;  // the newest kMaxBlitLog at most
    bool hdr_supported = true;
    RenderSettings render_settings;
    QualitySettings quality;
    int quality_level = 3;  // "High"
    bool quality_set = false;
    engine::Event<Camera&> pre_render_all;
};

RenderState& State();
// Hooks the end-of-frame reclaim of temporaries and the reset (first use per engine run).
void EnsureHooked();

}  // namespace render::detail
