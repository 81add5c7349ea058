// Test base for the updater: a fresh engine with its own folders, a devserver on loopback that
// serves the content-delivery folder over verified HTTPS, and content built into both folders.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <assets/bundle.h>
#include <contentbuild/content_build.h>
#include <devserver/test_server.h>
#include <engine/engine.h>
#include <engine/scene_object.h>
#include <engine/testing/engine_fixture.h>
#include <launcher/launch_loading.h>
#include <web/web_request.h>

#include "updater/bundles.h"
#include "updater/testing/reset.h"

namespace AB::test {

inline std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// A bundle of one bytes asset "Assets/<name>/data.bytes" holding the given text.
inline contentbuild::BundleSpec DataBundle(const std::string& name, const std::string& text,
                                           bool packaged = false, bool preUpdate = true) {
    contentbuild::BundleSpec spec;
    spec.name = name;
    spec.assets.push_back(
        {"Assets/" + name + "/data.bytes", assets::AssetKind::Bytes, Bytes(text)});
    spec.packaged = packaged;
    spec.preUpdate = preUpdate;
    return spec;
}

class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        AB::testing::ResetUpdaterState();
        server_ = std::make_unique<devserver::TestServer>();
        web::Settings::SetExtraCaFile(server_->CaFile());
        StartEngine();
    }
    void TearDown() override {
        StopEngine();
        AB::testing::ResetUpdaterState();
        web::Settings::SetExtraCaFile({});
        server_.reset();
    }

    void StartEngine() {
        engine_ = std::make_unique<engine::testing::EngineFixture>();
        Morv::RegisterLauncherTypes();
        Bundles::RegisterType();
    }
    void StopEngine() {
        assets::Bundle::UnloadAll(false);
        engine_.reset();
    }
    // A process restart: the engine and all static state start again on the same folders.
    void Restart() {
        assets::Bundle::UnloadAll(false);
        AB::testing::ResetUpdaterState();
        engine_->Restart();
        Morv::RegisterLauncherTypes();
        Bundles::RegisterType();
    }

    // The content-delivery root as the start-up sets it: the entrance's root + platform.
    std::string CdnRoot() const { return server_->HttpsUrl("/cdn/") + "android"; }
    std::string BundlePath(const std::string& resourceName) const {
        return "/cdn/android/AssetBundles/" + resourceName;
    }

    contentbuild::BuildResult BuildContent(const contentbuild::ContentSpec& spec) {
        return contentbuild::Build(spec, server_->ContentDir(), engine_->PackagedDir());
    }

    std::filesystem::path DataBundles() const { return engine_->DataDir() / "AssetBundles"; }

    // Runs frames (the engine's clock advancing a 60th of a second each) until done holds or
    // the real-time limit passes; false when the limit passed.
    bool RunUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            engine::Engine::RunFrame();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    // Runs a task to its end; returns its error text ("" when it succeeded).
    std::string Run(engine::Task<void> task,
                    std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        auto state = std::make_shared<std::pair<bool, std::string>>();
        engine::StartTask(Capture(std::move(task), state));
        if (!RunUntil([&] { return state->first; }, limit)) return "did not finish";
        return state->second;
    }
    static engine::Task<void> Capture(engine::Task<void> task,
                                      std::shared_ptr<std::pair<bool, std::string>> state) {
        try {
            co_await std::move(task);
        } catch (const std::exception& e) {
            state->second = e.what();
            if (state->second.empty()) state->second = "error";
        }
        state->first = true;
    }

    // Places the bundle component on an object of the active scene (its step drives downloads).
    void AddBundlesComponent() { engine::SceneObject::Create("Launch")->AddComponent<Bundles>(); }

    std::size_t GetsOf(const std::string& path) const { return server_->RequestsTo(path).size(); }

    std::unique_ptr<devserver::TestServer> server_;
    std::unique_ptr<engine::testing::EngineFixture> engine_;
};

}  // namespace AB::test
