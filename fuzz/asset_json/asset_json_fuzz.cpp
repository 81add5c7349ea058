// Feeds bytes to the data-asset JSON reader (with a data type holding every value kind) and to
// the object-kind readers (with a small bundle loaded for their references to reach).
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <vector>

#include <engine/log.h>

#include "assets/asset.h"
#include "assets/bundle.h"
#include "assets/bundle_writer.h"
#include "assets/engine_kinds.h"
#include "assets/object_asset.h"

namespace {

// Turns each fuzz input into two independent parses, one as a data asset of type Sample and one as
// an engine object. The first call registers the types and loads an in-memory bundle; later calls
// reuse that state, so inputs differ only in their bytes. Entry is the nested record, reached both
// as a single field and as list elements, which takes the reader through records inside lists and
// lists inside records.
struct Entry {
    int count = 0;
    std::vector<float> weights;
};

// A member is reachable from the input only under the name it is given in Register, so a new one
// needs a Field line there too.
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
    // A static initialiser runs once, on the first input, which keeps the setup cost out of later
    // ones and avoids registering the types twice.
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
        assets::RegisterEngineKinds();
        // A 1x1 PNG and a one-sample WAV for references {"asset": "t.png"} / {"asset": "w.wav"}.
        const std::vector<uint8_t> png = {
            0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
            0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
            0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78,
            0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF, 0x89, 0x99,
            0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
        // The length is given because the text contains zero bytes: without it the string would
        // end at the first one, after five characters. It also leaves out the literal's own
        // terminator.
        const std::string wav_head(
            "RIFF\x26\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\xE8\x03\0\0"
            "\xD0\x07\0\0\x02\0\x10\0data\x02\0\0\0\0\0",
            46);
        // Inputs reach these assets by exact name, so renaming one cuts off any corpus entry that
        // refers to it.
        assets::BundleWriter w;
        w.Add("t.png", assets::AssetKind::Texture, png);
        w.Add("w.wav", assets::AssetKind::Bytes, {wav_head.begin(), wav_head.end()});
        // The smallest object description, naming just its kind, so an object can refer to another
        // object.
        w.Add("c.anim", assets::AssetKind::Object,
              {'{', '"', 'k', 'i', 'n', 'd', '"', ':', '"', 'a', 'n', 'i',
               'm', 'a', 't', 'i', 'o', 'n', 'c', 'l', 'i', 'p', '"', '}'});
        assets::Bundle::LoadFromMemory(w.Finish(), "fuzz.ab");
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Register();
    try {
        // The span covers exactly size bytes with no terminator, so the reader has to stop by
        // length.
        auto asset = assets::DataAssets::FromJson(std::span<const uint8_t>(data, size), "fuzz");
        (void)asset->GetField("speed");
    } catch (const std::exception&) {
        // Refusals are expected; crashes and hangs are what the target looks for.
    }
    // A separate try block, so an input refused as a data asset still reaches the object readers.
    // Object() is called inside it, so an exception thrown there also counts as a refusal.
    try {
        auto object = assets::ObjectKinds::FromJson(std::span<const uint8_t>(data, size), "fuzz");
        (void)object->Object();
    } catch (const std::exception&) {
    }
    return 0;
}
