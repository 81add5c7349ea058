// Path resolution and building for component singletons, and the unit-test flag.
#include "kit/mono_singleton_creator.h"

#include "kit/kit_state.h"

namespace Drell::MiniGameBase {
namespace {

// Finds or builds the scene object at a slash-separated path, and decides whether singletons may
// be created at all. The string form cuts the path into names and passes them to the indexed form,
// which goes down one level per name and creates missing objects when build is set. Both the
// creation check and the walk read a shared unit-test flag: it permits creation outside play mode
// and stops new root objects from being kept across scene loads.
struct CreatorState {
    bool unit_test_mode = false;
};

CreatorState& State() {
    // The initialiser runs once, so the reset hook is registered a single time, on first use.
    static CreatorState& s = []() -> CreatorState& {
        static CreatorState state;
        detail::RegisterKitReset([] { state = CreatorState{}; });
        return state;
    }();
    return s;
}

}  // namespace

bool MonoSingletonCreator::IsUnitTestMode() {
    return State().unit_test_mode;
}

void MonoSingletonCreator::IsUnitTestMode(bool on) {
    State().unit_test_mode = on;
}

bool MonoSingletonCreator::CanCreate() {
    // Comes first so that the play state is not asked of an engine that is not initialized;
    // unit-test mode does not lift this condition.
    if (!engine::Engine::IsInitialized()) return false;
    return IsUnitTestMode() || engine::Application::IsPlaying();
}

engine::ObjectHandle MonoSingletonCreator::FindSceneObject(std::string_view path, bool build,
                                                           bool dontDestroy) {
    if (path.empty()) return {};
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        size_t slash = path.find('/', start);
        // "Game/Lua" has its slash at 4, giving "Game" and then, from 5, "Lua". Empty pieces are
        // kept, so a doubled or trailing slash adds an empty name to look for.
        pieces.emplace_back(path.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return FindSceneObject({}, pieces, 0, build, dontDestroy);
}

engine::ObjectHandle MonoSingletonCreator::FindSceneObject(engine::ObjectHandle root,
                                                           const std::vector<std::string>& subPath,
                                                           int index, bool build,
                                                           bool dontDestroy) {
    if (!engine::Engine::IsInitialized()) return {};
    while (true) {
        // Also covers an empty name list, and an index that starts outside it.
        if (index < 0 || index >= static_cast<int>(subPath.size())) return {};
        const std::string& name = subPath[static_cast<size_t>(index)];
        engine::ObjectHandle found;
        if (!root) {
            // Names never hold "/" here, so this is a search of every active object by name.
            found = engine::SceneObject::Find(name);
        } else {
            found = root->FindChild(name);
        }
        if (!found && build) {
            found = engine::SceneObject::Create(name);
            if (root) found->SetParent(root, false);
            // Only the top object is marked, and only when it was created here; one that was found
            // keeps the lifetime it had.
            if (index == 0 && dontDestroy && !IsUnitTestMode())
                engine::Scenes::KeepAcrossLoads(found);
        }
        if (!found) return {};
        ++index;
        if (index == static_cast<int>(subPath.size())) return found;
        root = found;
    }
}

}  // namespace Drell::MiniGameBase
