// Restores an image built from the input: its lines are the image address, a modification's
// address, the modification's record and its kind. Whatever they hold, Restore either succeeds or
// ends with PrefabImageError; any other outcome aborts.
#include <engine/engine.h>
#include <engine/log.h>
#include <engine/scene.h>
#include <engine/scene_object.h>
#include <engine/type_registry.h>
#include <quillet/prefab_image.h>
#include <quillet/prefab_image_error.h>
#include <ui/rect_layout.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Each run builds a small scene of a template with one child, a holder with a slot, and a spare
// object, then lets the holder's image component restore one image whose texts come from the
// input. StartEngine comes first so that the engine and the component types are registered before
// any object is made. Only PrefabImageError is caught, so another exception ends the run as a
// crash.
struct Lamp : engine::Component {};

void StartEngine() {
    static bool started = false;
    if (started) return;
    started = true;
    engine::Log::SetConsole(false);
    std::string dir =
        (std::filesystem::temp_directory_path() / "fuzz-template-image-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so dir holds the real folder name only after
    // this call.
    if (!::mkdtemp(dir.data())) std::abort();
    engine::EngineOptions options;
    options.data_dir = dir;
    engine::Engine::Initialize(options);
    ui::RegisterTypes();
    engine::TypeRegistry::Register<Lamp>("Lamp");
    Quillet::PrefabImage::RegisterType();
}

// Cuts at no more than count - 1 newlines, so the last piece keeps any further ones, and pads with
// empty strings. For count 4, "a\nb" gives a, b and two empty lines.
std::vector<std::string> Lines(std::string_view text, size_t count) {
    std::vector<std::string> out;
    while (out.size() + 1 < count) {
        size_t nl = text.find('\n');
        if (nl == std::string_view::npos) break;
        out.emplace_back(text.substr(0, nl));
        text.remove_prefix(nl + 1);
    }
    out.emplace_back(text);
    out.resize(count);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    StartEngine();
    auto lines = Lines(std::string_view(reinterpret_cast<const char*>(data), size), 4);

    auto prefab = engine::SceneObject::Create("Template");
    auto child = engine::SceneObject::Create("Child");
    child->SetParent(prefab);
    child->AddComponent<Lamp>();
    child->AddComponent<ui::RectLayout>();
    auto holder = engine::SceneObject::Create("Holder");
    engine::SceneObject::Create("Slot")->SetParent(holder);
    auto extra = engine::SceneObject::Create("Extra");
    auto image = holder->AddComponent<Quillet::PrefabImage>();

    Quillet::PrefabImage::PropertyModification mod;
    // The byte modulo 5 gives a kind from 0 to 4: the character '1' is 49 and selects 4.
    mod.modType = static_cast<Quillet::PrefabImage::EModification>(
        lines[3].empty() ? 0 : static_cast<unsigned char>(lines[3][0]) % 5);
    mod.address = lines[1];
    mod.objectReference = extra;
    mod.serialization = lines[2];
    image->Images.push_back({prefab, lines[0], std::vector{mod}});
    try {
        image->Restore();
    } catch (const Quillet::PrefabImageError&) {
    }
    // Reached after success and refusal alike, so objects do not pile up across runs.
    for (auto& o : {holder, prefab, extra})
        if (o) engine::DestroyImmediate(o);
    return 0;
}
