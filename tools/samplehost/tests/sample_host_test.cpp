// The signed sample host, as the launcher meets it: its bundle loads, the library verifies
// against the build's key and loads, and a scene naming its component runs it. Unsigned and
// tampered copies are refused.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <engine/engine.h>
#include <engine/log.h>
#include <engine/scene.h>
#include <engine/testing/engine_fixture.h>
#include <engine/type_registry.h>

#include "assets/bundle.h"
#include "assets/scene_loading.h"
#include "hotupdate/loader.h"
#include "hotupdate/signed_library.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs frames until the task has ended; background reads need wall time.
bool Drive(const engine::TaskHandle& handle) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (handle.IsRunning()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        engine::Engine::RunFrame();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Loads the host bundle, the library from its text asset, then the scene; the host's code
// must be loaded before a scene can name its component.
engine::Task<void> StartHost(engine::SceneHandle* scene, std::string* error) {
    try {
        auto load = assets::Bundle::LoadFromFileAsync(SAMPLEHOST_BUNDLE);
        std::shared_ptr<assets::Bundle> bundle = co_await std::move(load);
        auto code = bundle->LoadAsset<assets::TextAsset>("Assets/Res/Dlls/SampleHost.bytes");
        if (!code) throw std::runtime_error("no host code in the bundle");
        hotupdate::Loader::LoadAssembly(code->Bytes());
        auto load_scene = assets::LoadSceneAsync("HostScene");
        *scene = co_await std::move(load_scene);
        bundle->Unload(false);
    } catch (const std::exception& e) {
        *error = e.what();
    }
}

class SampleHost : public ::testing::Test {
protected:
    void TearDown() override { assets::Bundle::UnloadAll(false); }
    engine::testing::EngineFixture engine_;
    engine::LogCapture log_;
};

TEST_F(SampleHost, SignedHostLoadsAndItsComponentRunsInAScene) {
    engine::SceneHandle scene;
    std::string error;
    ASSERT_TRUE(Drive(engine::StartTask(StartHost(&scene, &error))));
    ASSERT_TRUE(scene) << error;
    ASSERT_NE(engine::TypeRegistry::Find("SampleHost.Greeter"), nullptr);

    engine::Engine::RunFrames(3);
    EXPECT_TRUE(log_.Contains(engine::LogLevel::Info, "host started"));
    auto root = scene->RootObjects().at(0);
    EXPECT_EQ(root->Name(), "Host Root");
    auto greeter = root->GetComponent("SampleHost.Greeter");
    ASSERT_TRUE(greeter);
    EXPECT_GE(engine::TypeRegistry::GetField(*greeter, "updates").As<int64_t>(), 3);
}

TEST_F(SampleHost, UnsignedOrTamperedCopiesAreRefused) {
    const Bytes signed_lib = ReadFile(SAMPLEHOST_SIGNED);
    ASSERT_GT(signed_lib.size(), 1000u);
    EXPECT_EQ(hotupdate::SplitSigned(signed_lib).release, std::uint64_t{SAMPLEHOST_RELEASE});
    Bytes tampered = signed_lib;
    tampered[tampered.size() / 3] ^= 0x20;
    Bytes resigned_elsewhere = signed_lib;
    resigned_elsewhere[resigned_elsewhere.size() - 20] ^= 0x01;  // inside the signature
    const struct {
        const char* name;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"unsigned build output", ReadFile(SAMPLEHOST_UNSIGNED), "carries no signature"},
        {"code byte changed", tampered, "does not verify"},
        {"signature byte changed", resigned_elsewhere, "does not verify"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            hotupdate::Loader::LoadAssembly(c.bytes);
            ADD_FAILURE() << "loaded";
        } catch (const hotupdate::SignatureError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    EXPECT_FALSE(log_.Contains("host started"));
}

}  // namespace
