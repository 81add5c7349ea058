// Test fixture: temporary folders, a manual clock and a fresh engine.
#include "engine/testing/engine_fixture.h"

#include <cstdlib>
#include <string>

#include "engine/errors.h"

namespace engine::testing {

// Gives a test its own engine, running on a manual clock over a uniquely named temporary folder.
// The constructor creates the folders, shuts down any earlier engine and starts a new one; the
// destructor shuts down before it deletes them. Restart keeps the clock and the folders.
EngineFixture::EngineFixture(double frame_step, std::function<void(EngineOptions&)> tweak)
    : clock_(std::make_shared<ManualClock>()), frame_step_(frame_step), tweak_(std::move(tweak)) {
    std::string pattern = (std::filesystem::temp_directory_path() / "engine-test-XXXXXX").string();
    // mkdtemp replaces the X's inside pattern itself, so root_ can be taken from it only
    // afterwards.
    if (!::mkdtemp(pattern.data())) throw FolderError("cannot create a temporary folder");
    root_ = pattern;
    data_dir_ = root_ / "data";
    packaged_dir_ = root_ / "packaged";
    std::filesystem::create_directories(data_dir_);
    std::filesystem::create_directories(packaged_dir_ / "resources");
    Engine::Shutdown();  // whatever an earlier test left behind
    Start();
}

EngineFixture::~EngineFixture() {
    Engine::Shutdown();
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(root_, ec);
}

void EngineFixture::Start() {
    EngineOptions options;
    options.data_dir = data_dir_;
    options.packaged_dir = packaged_dir_;
    options.clock = clock_;
    options.frame_step = frame_step_;
    // Runs last so that it can override the values above, and again on each Restart.
    if (tweak_) tweak_(options);
    Engine::Initialize(std::move(options));
}

void EngineFixture::Restart() {
    Engine::Shutdown();
    Start();
}

}  // namespace engine::testing
