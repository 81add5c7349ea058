// Test components that record their life-cycle calls into one shared journal.
#pragma once

#include <gtest/gtest.h>

#include <engine/engine.h>
#include <engine/scene.h>
#include <engine/testing/engine_fixture.h>

#include <string>
#include <vector>

namespace enginetest {

inline std::vector<std::string>& Journal() {
    static std::vector<std::string> j;
    return j;
}

// Records "<object>:<hook>" for every hook.
class Recorder : public engine::Component {
public:
    int updates = 0;

protected:
    void Note(const char* hook) { Journal().push_back(Name() + ":" + hook); }
    void OnCreated() override { Note("created"); }
    void OnEnabled() override { Note("enabled"); }
    void Start() override { Note("start"); }
    void FixedUpdate() override { Note("fixed"); }
    void Update() override {
        ++updates;
        Note("update");
    }
    void LateUpdate() override { Note("late"); }
    void OnDisabled() override { Note("disabled"); }
    void OnDestroyed() override { Note("destroyed"); }
    void OnApplicationPause(bool paused) override { Note(paused ? "pause" : "resume"); }
    void OnApplicationQuit() override { Note("quit"); }
};

// Same hooks at other execution orders.
class EarlyRecorder : public Recorder {};
class LateRecorder : public Recorder {};

inline void RegisterRecorders() {
    engine::TypeRegistry::Register<Recorder>("Recorder");
    engine::TypeRegistry::Register<EarlyRecorder, Recorder>("EarlyRecorder").Order(-50);
    engine::TypeRegistry::Register<LateRecorder, Recorder>("LateRecorder").Order(20);
}

// Journal entries for one object, without the object prefix; fixed steps left out unless asked
// (how many fall into a frame depends on the frame length).
inline std::vector<std::string> HooksOf(const std::string& name, bool with_fixed = false) {
    std::vector<std::string> out;
    for (const auto& e : Journal())
        if (e.rfind(name + ":", 0) == 0 && (with_fixed || e != name + ":fixed"))
            out.push_back(e.substr(name.size() + 1));
    return out;
}

class EngineTest : public ::testing::Test {
protected:
    EngineTest() {
        RegisterRecorders();
        Journal().clear();
    }
    ~EngineTest() override { Journal().clear(); }
    engine::testing::EngineFixture fx;
};

}  // namespace enginetest
