// Image-effect benchmark: FastBloom and FastSSAO over a 1920x1080 HDR camera image through
// Graphics::Blit and the reference passes, beside plain loops running the same passes over
// preallocated float buffers, and the heap allocations per frame after the first (counted by the
// benchmarks' allocation counter). Prints RESULT lines; the last is the main ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "bench/alloc_counter.h"
#include "engine/engine.h"
#include "engine/scene_object.h"
#include "render/graphics.h"
#include "render/render_image.h"
#include "tamskg/effects/image_effects.h"
#include "tamskg/testing/image_passes.h"

namespace {

namespace ref = CasualGame::TamskGShared::testing;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kFramesPerRound = 5;
constexpr int kRounds = 7;
// 2.0736 for this size; dividing by it makes the figures comparable between image sizes.
constexpr double kMegapixels = kWidth * kHeight / 1e6;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Averages five calls in one timed span, which evens out timer noise. The callable is a template
// parameter, so wrapping it needs no std::function and adds no heap allocation to the counted
// frames.
template <class F>
double MsPerFrame(F&& frame) {
    auto start = Clock::now();
    for (int i = 0; i < kFramesPerRound; ++i) frame();
    return Ms(Clock::now() - start) / kFramesPerRound;
}

}  // namespace

int main() {
    const auto dir = std::filesystem::temp_directory_path() / "bench_image_effects";
    std::filesystem::create_directories(dir);
    engine::EngineOptions options;
    options.data_dir = dir;
    engine::Engine::Initialize(options);
    // The materials below look up their shaders by the reference names, so the passes have to be
    // registered first.
    ref::RegisterReferencePasses();

    engine::ObjectHandle camera_object = engine::SceneObject::Create("Camera");
    camera_object->AddComponent<render::Camera>();
    auto* bloom = camera_object->AddComponent<CasualGame::Holvi::FastBloom>().Get();
    bloom->material = std::make_shared<render::Material>(render::Shader::Find(ref::kBloomShader));
    bloom->BloomThreshold = 0.8f;
    bloom->BloomSoftness = 0.5f;
    auto* ssao = camera_object->AddComponent<CasualGame::Holvi::FastSSAO>().Get();
    ssao->material = std::make_shared<render::Material>(render::Shader::Find(ref::kSSAOShader));

    auto source =
        std::make_shared<render::RenderImage>(kWidth, kHeight, render::ImageFormat::RGBAFloat);
    auto destination =
        std::make_shared<render::RenderImage>(kWidth, kHeight, render::ImageFormat::RGBAFloat);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Gives a repeating pattern from 0 to 2.4, so some pixels lie above the bloom
            // threshold of 0.8 and others below. At x = 10, y = 5 the sum is 135, the remainder 38
            // and the value 0.95.
            float v = float((x * 7 + y * 13) % 97) / 40.0f;
            source->SetPixel(x, y, {v, v * 0.5f, 0.25f, 1});
        }

    // The log is emptied before each frame; left alone it would keep growing over the rounds and
    // could add allocations that aren't the effect's own.
    auto bloom_frame = [&] {
        render::Graphics::ClearBlitLog();
        bloom->OnRenderImage(source, destination);
    };
    auto ssao_frame = [&] {
        render::Graphics::ClearBlitLog();
        ssao->OnRenderImage(source, destination);
    };
    // First frames fill the pool, the material's property maps and the blit log.
    bloom_frame();
    ssao_frame();

    ref::FloatImage plain_src(kWidth, kHeight), plain_dst(kWidth, kHeight);
    auto px = source->FloatPixels();
    // The plain loops start from the very same pixels as the engine's effects.
    std::copy(px.begin(), px.end(), plain_src.pixels.begin());
    std::vector<ref::FloatImage> down, up;
    // The level images are made once, with the level count the effect itself would pick for this
    // size, so the plain bloom neither allocates per frame nor does a different number of passes.
    ref::MakeBloomLevels(kWidth, kHeight,
                         CasualGame::Holvi::FastBloom::AutoLevelCount(kWidth, kHeight), down, up);
    // Read back from the material after the first bloom frame, because that frame fills in the
    // properties. Moved above it, the plain loop could run with other values than the effect.
    ref::BloomValues values{bloom->material->GetFloat("_BlurAmount"),
                            bloom->material->GetColor("_BloomColor"),
                            bloom->material->GetVector("_BloomData")};
    // Work images at full, half and quarter size: 1920x1080, 960x540 and 480x270.
    ref::FloatImage a(kWidth, kHeight), b(kWidth / 2, kHeight / 2), c(kWidth / 4, kHeight / 4);
    ref::SSAOValues ssao_values{ssao->Intensity, ssao->BlurAmount, ssao->Radius * 0.5f,
                                ssao->Area + 0.1f, ssao->FastMode};

    double bloom_ms = 1e30, plain_bloom_ms = 1e30, ssao_ms = 1e30, plain_ssao_ms = 1e30;
    long allocations = 0;
    int engine_frames = 0;
    for (int round = 0; round < kRounds; ++round) {
        // The count is taken around the two engine effects alone; the plain loops run after the
        // second reading, so nothing they allocate is included.
        long before = bench::Allocations();
        bloom_ms = std::min(bloom_ms, MsPerFrame(bloom_frame));
        ssao_ms = std::min(ssao_ms, MsPerFrame(ssao_frame));
        allocations += bench::Allocations() - before;
        // Five bloom and five SSAO frames per round, 70 over all rounds. The allocation figure is
        // therefore an average over both effects.
        engine_frames += 2 * kFramesPerRound;
        plain_bloom_ms =
            std::min(plain_bloom_ms,
                     MsPerFrame([&] { ref::PlainBloom(plain_src, plain_dst, values, down, up); }));
        plain_ssao_ms = std::min(plain_ssao_ms, MsPerFrame([&] {
                                     ref::PlainSSAO(plain_src, plain_dst, ssao_values, a, b, c);
                                 }));
    }

    std::printf("RESULT bloom_ms_per_megapixel %.3f\n", bloom_ms / kMegapixels);
    std::printf("RESULT ssao_ms_per_megapixel %.3f\n", ssao_ms / kMegapixels);
    std::printf("RESULT plain_bloom_ms_per_megapixel %.3f\n", plain_bloom_ms / kMegapixels);
    std::printf("RESULT plain_ssao_ms_per_megapixel %.3f\n", plain_ssao_ms / kMegapixels);
    std::printf("RESULT ratio_ssao_vs_plain_loop %.3f\n", ssao_ms / plain_ssao_ms);
    std::printf("RESULT allocs_per_frame %.2f\n", double(allocations) / engine_frames);
    std::printf("RESULT ratio_bloom_vs_plain_loop %.3f\n", bloom_ms / plain_bloom_ms);
    // The engine is shut down before its data directory is deleted.
    engine::Engine::Shutdown();
    std::filesystem::remove_all(dir);
    return 0;
}
