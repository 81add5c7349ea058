// Demo player: builds a first scene with one demo component, runs the real frame loop at 60
// frames a second until the component has seen its updates, and reports what ran.
#include <engine/application.h>
#include <engine/engine.h>
#include <engine/log.h>
#include <engine/scene.h>
#include <engine/time.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kUpdates = 120;
constexpr int kMaxFrames = 1000;
constexpr int kFramesPerSecond = 60;

// Turns its object a little every frame and counts its updates.
class DemoSpinner : public engine::Component {
public:
    float degrees_per_second = 90;
    int updates = 0;

protected:
    void Start() override {
        engine::Log::Info("demoplayer: demo component started on '" + Name() + "'");
    }
    void Update() override {
        ++updates;
        GetTransform().Rotate(
            {0, static_cast<float>(degrees_per_second * engine::Time::DeltaTime()), 0});
    }
};

std::string OptionValue(const std::vector<std::string>& args, const std::string& name) {
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == name) return args[i + 1];
    for (const auto& a : args)
        if (a.rfind(name + "=", 0) == 0) return a.substr(name.size() + 1);
    return {};
}

int Run(const std::vector<std::string>& args) {
    std::string work_dir = OptionValue(args, "--work-dir");
    if (work_dir.empty()) {
        std::fprintf(stderr, "usage: demoplayer --build-dir DIR --work-dir DIR\n");
        return 2;
    }
    engine::EngineOptions options;
    options.args = args;
    options.data_dir = std::filesystem::path(work_dir) / "data";
    engine::Engine::Initialize(options);
    engine::Application::SetTargetFrameRate(kFramesPerSecond);

    engine::TypeRegistry::Register<DemoSpinner>("DemoSpinner")
        .Field("degrees_per_second", &DemoSpinner::degrees_per_second);
    engine::SceneDescription first{"First", {}};
    engine::ObjectDescription& demo = first.roots.emplace_back();
    demo.name = "Demo";
    demo.components.emplace_back(
        "DemoSpinner", true, 0,
        std::vector<std::pair<std::string, engine::FieldValue>>{{"degrees_per_second", 45.0}});
    engine::Scenes::LoadScene(first);
    auto spinner = engine::SceneObject::Find("Demo")->GetComponent<DemoSpinner>();

    auto next = std::chrono::steady_clock::now();
    const auto frame = std::chrono::microseconds(1000000 / kFramesPerSecond);
    bool done = engine::Engine::RunUntil(
        [&] {
            std::this_thread::sleep_until(next);
            next += frame;
            return spinner && spinner->updates >= kUpdates;
        },
        kMaxFrames);
    if (!done) {
        engine::Log::Error("demoplayer: the demo component did not reach its updates");
        engine::Engine::Shutdown();
        return 1;
    }
    engine::Vector3 angles = spinner->GetTransform().EulerAngles();
    char line[256];
    std::snprintf(
        line, sizeof line,
        "demoplayer: ran the frame loop on the first scene '%s': %lld frames, %d updates, "
        "%.2f s of game time, demo object turned to %.1f degrees",
        engine::Scenes::ActiveScene().Name().c_str(),
        static_cast<long long>(engine::Time::FrameCount()), spinner->updates,
        engine::Time::GameTime(), angles.y);
    engine::Log::Info(line);
    engine::Log::Info("demoplayer: the launcher is not yet part of the demo");
    engine::Engine::Shutdown();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "demoplayer: %s\n", e.what());
        return 1;
    }
}
