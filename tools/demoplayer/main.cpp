// Demo player: starts the devserver on loopback (entrance and content-delivery folder) with the
// demo content built by the content builder, then runs the client from its first scene at 60
// frames a second: the launcher's start-up with the loading screen drawn in the terminal, every
// reported step, the bundle downloads, the hot-update library, the logo scene and the sample
// host's "host started". Exits 0 once the host has started, 1 on a failure or after its limit.
//
//   demoplayer --build-dir BUILD --work-dir DIR [--fresh] [--verbose]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include <devserver/test_server.h>
#include <engine/application.h>
#include <engine/engine.h>
#include <engine/log.h>
#include <engine/scene.h>
#include <engine/scene_object.h>
#include <engine/time.h>
#include <engine/type_registry.h>
#include <launcher/java_standins.h>
#include <launcher/launch.h>
#include <launcher/loading_screen_builder.h>
#include <launcher/loading_screen_terminal.h>
#include <launcher/settings.h>
#include <launcher/wexa_config.h>
#include <updater/bundles.h>
#include <updater/launch_sequence.h>
#include <web/web_request.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Used twice: as the engine's target rate and as the pace of the loop in Demo::Run.
constexpr int kFramesPerSecond = 60;
// Measured from just before the first frame; setting up the server and the engine does not count
// against it.
constexpr auto kLimit = std::chrono::seconds(90);
// Frames the host runs after it started, before the demo ends.
constexpr int kHostFrames = 30;

// Accepts "--work-dir DIR" and "--work-dir=DIR". The first form is searched through the whole list
// before the second, so it wins if both are present. Returns an empty string when the option is
// absent or stands last without a value.
std::string OptionValue(const std::vector<std::string>& args, const std::string& name) {
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == name) return args[i + 1];
    for (const auto& a : args)
        if (a.rfind(name + "=", 0) == 0) return a.substr(name.size() + 1);
    return {};
}

bool HasFlag(const std::vector<std::string>& args, const std::string& name) {
    for (const auto& a : args)
        if (a == name) return true;
    return false;
}

// Maps the number of a reported start-up step to its label. An unlisted number gives an empty
// label, so the step is still printed, with its number alone.
const char* StepName(int step) {
    switch (step) {
        case 1:
            return "Loading";
        case 2:
            return "Entrance_st";
        case 3:
            return "Entrance_ed";
        case 4:
            return "CheckVer";
        case 5:
            return "VerDownFnish";
        case 6:
            return "AssetUpdate";
        case 7:
            return "AssetUpdateFinish";
        case 114:
            return "CheckPrivacySettiongs_st";
        case 115:
            return "CheckPrivacySettiongs_ed";
        default:
            return "";
    }
}

// Engine log lines the demo shows without --verbose.
bool Notable(const engine::LogEntry& entry) {
    // Exceptions are shown whatever their text; other lines only if they contain one of the
    // fragments below, which must match the logged wording exactly, double blank included.
    if (entry.level == engine::LogLevel::Exception) return true;
    for (const char* text :
         {"host started", "LoadMetadataForAOTAssembly  end", "LoadHotAssembly",
          "DownloadBundle Complete Batch", "WebReq Error", "arrived with", "Failed to load file"})
        if (entry.message.find(text) != std::string::npos) return true;
    return false;
}

void Say(const std::string& line) {
    std::cout << "demoplayer: " << line << std::endl;
}

// Owns one demo run. The log sink installed in Run records the host's start and any exception in
// the fields, and the frame loop polls them to decide when to stop.
class Demo {
public:
    Demo(fs::path build, fs::path work, bool fresh, bool verbose)
        : build_(std::move(build)), work_(std::move(work)), fresh_(fresh), verbose_(verbose) {}

    // Works in a fixed order: check the content, start the server, set up the engine and launcher,
    // create the first scene, run frames until the host is up or something fails, then take it all
    // down. Returns 0 or 1.
    int Run() {
        const fs::path content = build_ / "tools" / "contentbuild" / "demo";
        if (!fs::exists(content / "cdn") || !fs::exists(content / "packaged")) {
            std::fprintf(stderr, "demoplayer: no demo content under %s (build it first)\n",
                         content.string().c_str());
            return 1;
        }
        const fs::path data = work_ / "data";
        // Only the data folder is emptied. Without --fresh it keeps what an earlier run stored
        // there.
        if (fresh_) {
            fs::remove_all(data);
            Say("fresh start: empty data folder " + data.string());
        }
        fs::create_directories(data);

        devserver::TestServerOptions serverOptions;
        serverOptions.content_dir = content / "cdn";
        serverOptions.max_seconds = 120;
        devserver::TestServer server(serverOptions);
        Say("devserver on loopback: entrance " + server.HttpsUrl("/entrance") + ", content " +
            server.HttpsUrl("/cdn/"));
        // The server speaks HTTPS with its own CA file, so web requests must be told about it
        // before the launcher sends the first one. The setting is global and is cleared again at
        // the end.
        web::Settings::SetExtraCaFile(server.CaFile());

        // The engine's own console output is switched off, so the sink below alone decides which
        // log lines appear between the screen drawings.
        engine::Log::SetConsole(false);
        const int sink = engine::Log::AddSink([this](const engine::LogEntry& entry) {
            if (verbose_ || Notable(entry)) {
                std::lock_guard lock(out_);
                std::cout << "[" << engine::LogLevelName(entry.level) << "] " << entry.message
                          << std::endl;
            }
            // This needs the exact text, whereas Notable accepts it anywhere in a line. A longer
            // message that contains "host started" is printed but does not end the run.
            if (entry.message == "host started") hostStarted_ = true;
            if (entry.level == engine::LogLevel::Exception) failure_ = entry.message;
        });

        engine::EngineOptions options;
        options.data_dir = data;
        options.packaged_dir = content / "packaged";
        engine::Engine::Initialize(options);
        engine::Application::SetTargetFrameRate(kFramesPerSecond);

        auto java = Morv::standins::InstallLauncherJavaClasses();
        Morv::LauncherSettings settings;
        // The address comes from the running server, so the settings can be filled in only after
        // it has started, and must be set before the Launch component is created.
        settings.gold.entranceUrl = server.HttpsUrl("/entrance");
        Morv::LauncherConfig::Set(settings);
        Morv::RegisterLauncherTypes();
        Morv::LaunchSequence::Install();

        // The first scene: configuration component, loading screen and launcher.
        engine::SceneObject::Create("WexaD2Config")->AddComponent<WexaD2Config>();
        Morv::BuildLoadingScreen();
        engine::SceneObject::Create("Launch")->AddComponent<Morv::Launch>();
        Say("first scene: WexaD2Config, LaunchLoading, Launch");

        Morv::LoadingScreenTerminal terminal;
        // Index of the first recorded call not yet looked at. It also moves past calls that are
        // not step reports.
        std::size_t stepsShown = 0;
        bool hotLoaded = false, logoLoaded = false;
        // -1 means that the host has not taken over yet; from 0 on it counts frames.
        int hostFrames = -1;
        // Set one second back so that the first pass is already due for a drawing.
        auto lastDraw = Clock::now() - std::chrono::seconds(1);
        const auto deadline = Clock::now() + kLimit;
        auto next = Clock::now();
        const auto frame = std::chrono::microseconds(1000000 / kFramesPerSecond);
        while (true) {
            // The wake-up time advances by a fixed step (1000000 / 60 = 16666 microseconds) and
            // not from the current time. Delays therefore do not add up: after a slow frame the
            // next ones run without sleeping until the schedule is met.
            std::this_thread::sleep_until(next);
            next += frame;
            engine::Engine::RunFrame();

            // Returns the calls recorded so far, so only those from stepsShown on are new.
            const auto calls = java->CallsTo("CountReportEvent");
            for (; stepsShown < calls.size(); ++stepsShown) {
                const auto& call = calls[stepsShown];
                // A step report has two arguments, "start_flow" and a JSON text whose start_name
                // is a number held as a string. For {"start_name":"4"} the loop prints "step 4
                // CheckVer".
                if (call.args.size() != 2 || call.args[0] != "start_flow") continue;
                const int step = std::stoi(
                    nlohmann::json::parse(call.args[1]).at("start_name").get<std::string>());
                Say("step " + std::to_string(step) + " " + StepName(step));
            }
            // Draws at most about four times a second. The time is moved on only when Redraw
            // reports true, so otherwise it is asked again on the next frame.
            if (Clock::now() - lastDraw > std::chrono::milliseconds(250)) {
                std::lock_guard lock(out_);
                if (terminal.Redraw(std::cout)) lastDraw = Clock::now();
            }
            // The type is looked up by name because the library that registers it is loaded at run
            // time. The flag makes the message appear once.
            if (!hotLoaded && engine::TypeRegistry::Find("SampleHost.Greeter")) {
                hotLoaded = true;
                Say("hot-update library loaded: component type SampleHost.Greeter registered");
            }
            if (!logoLoaded && engine::Scenes::FindScene(Morv::LaunchSequence::LOGO_SCENE_NAME)) {
                logoLoaded = true;
                Say(std::string("logo scene ") + Morv::LaunchSequence::LOGO_SCENE_NAME +
                    " loaded; the host takes over");
            }
            // Both conditions are needed, in whichever order they come true. The count starts and
            // is raised in the same pass, so the pass that notices the start is frame 1 and the
            // loop ends on frame 30.
            if (hostStarted_ && logoLoaded && hostFrames < 0) hostFrames = 0;
            if (hostFrames >= 0 && ++hostFrames >= kHostFrames) break;
            if (!failure_.empty()) break;
            // Running out of time is stored as a failure like any other, so the clean-up below
            // still runs before the exit code is chosen.
            if (Clock::now() > deadline) {
                failure_ = "the start did not reach the host within " +
                           std::to_string(kLimit.count()) + " s";
                break;
            }
        }
        {
            // Shows the final state, which the 250 ms limit may have held back. The inner block
            // releases the lock before the later steps, whose log lines need it in the sink.
            std::lock_guard lock(out_);
            terminal.Redraw(std::cout);
        }

        std::vector<std::string> downloaded;
        for (const auto& entry : server.RequestLog()) {
            const std::string path = entry.value("path", "");
            // Keeps bundle requests and leaves out the versioned manifest: "texts_<hash>.ab" is
            // listed, "AssetBundles_2.1.0.ab" is not. The list follows requests, so a bundle asked
            // for twice appears twice.
            if (path.starts_with("/cdn/android/AssetBundles/") &&
                path.find("/AssetBundles_") == std::string::npos)
                downloaded.push_back(path.substr(path.rfind('/') + 1));
        }
        Say("bundles downloaded this run: " + std::to_string(downloaded.size()));
        for (const auto& name : downloaded) Say("  " + name);

        engine::Engine::Shutdown();
        engine::Log::RemoveSink(sink);
        Morv::standins::UninstallLauncherJavaClasses();
        web::Settings::SetExtraCaFile({});
        if (!failure_.empty()) {
            std::fprintf(stderr, "demoplayer: start-up failed: %s\n", failure_.c_str());
            return 1;
        }
        Say("done: the host started after " + std::to_string(stepsShown) + " step reports");
        return 0;
    }

private:
    fs::path build_;
    fs::path work_;
    bool fresh_;
    bool verbose_;
    // Keeps log lines from the sink and drawings of the loading screen from mixing on standard
    // output.
    std::mutex out_;
    bool hostStarted_ = false;
    // Empty means no failure. The sink overwrites it, so the last logged exception is the one
    // reported.
    std::string failure_;
};

// Returns 2 for missing folders, otherwise the result of the demo. Both paths are made absolute
// first, so they do not depend on the working directory later on.
int Run(const std::vector<std::string>& args) {
    const std::string build = OptionValue(args, "--build-dir");
    const std::string work = OptionValue(args, "--work-dir");
    if (build.empty() || work.empty()) {
        std::fprintf(stderr,
                     "usage: demoplayer --build-dir DIR --work-dir DIR [--fresh] [--verbose]\n");
        return 2;
    }
    Demo demo(fs::absolute(build), fs::absolute(work), HasFlag(args, "--fresh"),
              HasFlag(args, "--verbose"));
    return demo.Run();
}

}  // namespace

int main(int argc, char** argv) {
    // Exceptions thrown outside the engine's own logging, such as a folder that cannot be created,
    // end here with exit code 1.
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "demoplayer: %s\n", e.what());
        return 1;
    }
}
