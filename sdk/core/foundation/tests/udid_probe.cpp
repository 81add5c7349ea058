// One application start on a data folder: starts the engine with this machine's stand-ins,
// initialises the device id and prints it. Used by the tests to compare real process starts.
#include <cstdio>
#include <exception>

#include <engine/application.h>
#include <engine/engine.h>
#include <engine/log.h>

#include "foundation/foundation.h"
#include "foundation/standins/android_device.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DATA_DIR\n", argv[0]);
        return 2;
    }
    try {
        engine::Log::SetConsole(false);
        engine::EngineOptions options;
        options.data_dir = argv[1];
        engine::Engine::Initialize(options);
        Hesk::Standins::Install(Hesk::Standins::ThisMachine(engine::Application::Identifier()));
        Hesk::Foundation::Init(false, true);
        engine::Engine::RunFrames(2);
        const std::string id = Hesk::Foundation::GetUDID();
        engine::Engine::Shutdown();
        std::printf("%s\n", id.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
