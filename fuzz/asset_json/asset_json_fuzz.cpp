// Feeds bytes to the data-asset JSON reader with a data type holding every value kind.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <vector>

#include <engine/log.h>

#include "assets/asset.h"

namespace {

struct Entry {
    int count = 0;
    std::vector<float> weights;
};

class Sample : public assets::DataAsset {
public:
    float speed = 0;
    std::string label;
    Entry entry;
    std::vector<Entry> entries;
    std::shared_ptr<assets::TextAsset> text;
    engine::Gradient colors;
    engine::AnimationCurve curve;
    engine::Rect area;
    engine::Bounds box;
    engine::Color32 tint;
    std::vector<engine::Vector3> points;
};

void Register() {
    static bool done = [] {
        engine::Log::SetConsole(false);
        engine::TypeRegistry::RegisterRecord<Entry>("Fuzz.Entry")
            .Field("count", &Entry::count)
            .Field("weights", &Entry::weights);
        assets::DataAssets::Register<Sample>("Fuzz.Sample")
            .Field("speed", &Sample::speed)
            .Field("label", &Sample::label)
            .Field("entry", &Sample::entry)
            .Field("entries", &Sample::entries)
            .Field("text", &Sample::text)
            .Field("colors", &Sample::colors)
            .Field("curve", &Sample::curve)
            .Field("area", &Sample::area)
            .Field("box", &Sample::box)
            .Field("tint", &Sample::tint)
            .Field("points", &Sample::points);
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Register();
    try {
        auto asset = assets::DataAssets::FromJson(std::span<const uint8_t>(data, size), "fuzz");
        (void)asset->GetField("speed");
    } catch (const std::exception&) {
        // Refusals are expected; crashes and hangs are what the target looks for.
    }
    return 0;
}
