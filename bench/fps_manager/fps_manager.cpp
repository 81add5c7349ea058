// Frame-rate manager benchmark: 20,000 frames of 1,000 updating components, with and without an
// FpsMgr, on a manual clock; the median of 7 runs each. Prints RESULT lines; the last is the ratio.
#include <engine/engine.h>
#include <engine/scene.h>
#include <engine/time.h>
#include <tamskg/tamskg.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

// Compares the wall time of a fixed number of frames with and without one extra FpsMgr component.
// Each measurement initialises the engine, fills the scene, times the frames alone and shuts the
// engine down again. The medians of the two series give the ratio.
constexpr int kComponents = 1000;
constexpr int kFrames = 20000;
constexpr int kRuns = 7;

class Spinner : public engine::Component {
public:
    float angle = 0;

protected:
    void Update() override { angle += static_cast<float>(engine::Time::DeltaTime()); }
};

// Setup and shutdown stay outside the timed span. Shutting down before returning lets the next
// call initialise the engine again with the same directory.
double RunOnce(bool with_fps, const std::filesystem::path& dir) {
    engine::EngineOptions options;
    options.data_dir = dir;
    auto clock = std::make_shared<engine::ManualClock>();
    options.clock = clock;
    options.frame_step = 1.0 / 60;
    engine::Engine::Initialize(options);
    for (int i = 0; i < kComponents; ++i)
        engine::SceneObject::Create("spin")->AddComponent<Spinner>();
    if (with_fps)
        engine::SceneObject::Create("fps")->AddComponent<CasualGame::Holvi::TamskG::FpsMgr>();
    auto t0 = std::chrono::steady_clock::now();
    engine::Engine::RunFrames(kFrames);
    auto t1 = std::chrono::steady_clock::now();
    engine::Engine::Shutdown();
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// Takes a copy, so sorting leaves the caller's order alone. With 7 values it picks index 3, the
// true middle; the vector must not be empty.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    engine::TypeRegistry::Register<Spinner>("BenchSpinner");
    const auto dir = std::filesystem::temp_directory_path() / "bench_fps_manager";
    std::filesystem::create_directories(dir);
    std::vector<double> without, with;
    // The two variants alternate, so a gradual change in machine speed affects both series alike.
    for (int run = 0; run < kRuns; ++run) {
        without.push_back(RunOnce(false, dir));
        with.push_back(RunOnce(true, dir));
    }
    std::filesystem::remove_all(dir);
    const double a = Median(without), b = Median(with);
    std::printf("RESULT frames %d\n", kFrames);
    std::printf("RESULT components %d\n", kComponents);
    std::printf("RESULT ms_without_fps %.3f\n", a);
    std::printf("RESULT ms_with_fps %.3f\n", b);
    // A ratio of 1.05 would mean that the manager adds 5 percent to the frame time.
    std::printf("RESULT ratio_frame_with_fps %.4f\n", b / a);
    return 0;
}
