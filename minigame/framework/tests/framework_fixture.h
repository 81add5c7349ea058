// Shared test fixture of the framework's core: a fresh engine per test, a root registry of the copy
// under test, small managers and subscribers, and the copies as a typed-test list.
#pragma once

#include <assets/bundle.h>
#include <assets/bundle_writer.h>
#include <engine/log.h>
#include <engine/scene.h>
#include <engine/testing/engine_fixture.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "tamskg/tamskg.h"

namespace tamskg_test {

using CasualGame::TamskGShared::LuaHostCopy;
using CasualGame::TamskGShared::StandAloneCopy;
using Copies = ::testing::Types<LuaHostCopy, StandAloneCopy>;

// A manager outside the gate.
template <class Copy>
class PlainMgr : public CasualGame::TamskGShared::TamskMonoSingletonT<Copy, PlainMgr<Copy>> {
public:
    using Base = CasualGame::TamskGShared::TamskMonoSingletonT<Copy, PlainMgr<Copy>>;
    using Base::_Instance;
    int awakes = 0;

protected:
    void Awake() override { ++awakes; }
};

// A manager the gate waits for.
template <class Copy>
class LoadingMgr : public CasualGame::TamskGShared::TamskMonoSingletonT<Copy, LoadingMgr<Copy>> {
public:
    bool needAysncInit() const override { return true; }
};

// Two manager classes sharing one short name ("Twin").
template <class Copy>
class TwinA : public CasualGame::TamskGShared::TamskMonoSingletonT<Copy, TwinA<Copy>> {};
template <class Copy>
class TwinB : public CasualGame::TamskGShared::TamskMonoSingletonT<Copy, TwinB<Copy>> {};

// A subscriber that records what reached it.
template <class Copy>
class Listener : public CasualGame::TamskGShared::TamskMonoT<Copy> {
public:
    std::vector<std::string> heard;
    void Hear(const std::string& what) { heard.push_back(what); }
    void Ping() { heard.push_back("ping"); }
    void Pong() { heard.push_back("pong"); }
};

template <class Copy>
void RegisterTestTypes() {
    namespace S = CasualGame::TamskGShared;
    const std::string ns = std::string("Tests.") + (S::kIsLuaHost<Copy> ? "Lua." : "Alone.");
    S::RegisterManager<Copy, PlainMgr<Copy>>(ns + "PlainMgr");
    S::RegisterManager<Copy, LoadingMgr<Copy>>(ns + "LoadingMgr");
    S::RegisterManager<Copy, TwinA<Copy>>(ns + "A.Twin");
    S::RegisterManager<Copy, TwinB<Copy>>(ns + "B.Twin");
    engine::TypeRegistry::Register<Listener<Copy>, S::TamskMonoT<Copy>>(ns + "Listener");
}

template <class Copy>
class FrameworkTest : public ::testing::Test {
protected:
    using Game = CasualGame::TamskGShared::TamskGameT<Copy>;
    using Bus = CasualGame::TamskGShared::DelegateMgrT<Copy>;
    static constexpr bool kLuaHost = CasualGame::TamskGShared::kIsLuaHost<Copy>;

    FrameworkTest() { RegisterTestTypes<Copy>(); }

    // A root object with the registry, set as the copy's instance (what the entry does).
    Game* OpenRoot(const std::string& name = "Root") {
        engine::ObjectHandle object = engine::SceneObject::Create(name);
        Game* game = object->template AddComponent<Game>().Get();
        game->SetAsInstance();
        return game;
    }
    Bus* OpenBus() { return Game::template AddMgr<Bus>(); }
    Listener<Copy>* NewListener(const std::string& name = "Listener") {
        engine::ObjectHandle object = engine::SceneObject::Create(name);
        return object->template AddComponent<Listener<Copy>>().Get();
    }

    // Writes and loads a bundle of JSON assets (name, kind, text).
    std::shared_ptr<assets::Bundle> LoadJsonBundle(
        const std::vector<std::tuple<std::string, assets::AssetKind, std::string_view>>& items) {
        assets::BundleWriter writer;
        for (const auto& [name, kind, text] : items)
            writer.Add(name, kind, std::vector<std::uint8_t>(text.begin(), text.end()));
        const auto path = engine_.DataDir() / "editor.ab";
        writer.WriteFile(path);
        return assets::Bundle::LoadFromFile(path);
    }
    ~FrameworkTest() override { assets::Bundle::UnloadAll(false); }

    engine::testing::EngineFixture engine_;
};

}  // namespace tamskg_test
