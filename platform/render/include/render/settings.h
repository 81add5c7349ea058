// Render and quality settings as plain values for the engine run (reset with each run), and the
// device's HDR support switch.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/math.h"

namespace render {

class Material;

enum class FogMode { Linear = 1, Exponential, ExponentialSquared };
enum class AmbientMode { Skybox = 0, Trilight = 1, Flat = 3, Custom = 4 };

struct RenderSettings {
    bool fog = false;
    FogMode fogMode = FogMode::ExponentialSquared;
    engine::Color fogColor{0.5f, 0.5f, 0.5f, 1};
    float fogDensity = 0.01f;
    float fogStartDistance = 0, fogEndDistance = 300;
    AmbientMode ambientMode = AmbientMode::Skybox;
    engine::Color ambientLight{0.2f, 0.2f, 0.2f, 1};
    float ambientIntensity = 1;
    float reflectionIntensity = 1;
    std::shared_ptr<Material> skybox;
    static RenderSettings& Current();
};

enum class ShadowQuality { Disable, HardOnly, All };
enum class ShadowResolution { Low, Medium, High, VeryHigh };

struct QualitySettings {
    int vSyncCount = 1;
    int antiAliasing = 0;        // 0, 2, 4 or 8 samples
    int masterTextureLimit = 0;  // 0 full size, 1 half, ...
    int pixelLightCount = 4;
    float shadowDistance = 150;
    ShadowQuality shadows = ShadowQuality::All;
    ShadowResolution shadowResolution = ShadowResolution::Medium;
    float lodBias = 1;
    static QualitySettings& Current();

    // The level names; SetQualityLevel with an index outside them is ignored.
    static const std::vector<std::string>& Names();
    static int GetQualityLevel();
    static void SetQualityLevel(int index);
};

// Whether the device renders HDR images (on by default; tests switch it).
struct SystemInfo {
    static bool SupportsHDR();
    static void SetSupportsHDR(bool supported);
};

}  // namespace render
