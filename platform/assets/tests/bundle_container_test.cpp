// Bundle container: writer and reader round trip, and refusal of damaged or hostile files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "assets/bundle_reader.h"
#include "assets/bundle_writer.h"
#include "assets/image.h"
#include "test_images.h"

namespace {

using assets::AssetKind;
using assets::BundleFormatError;
using assets::BundleReader;
using assets::BundleWriter;
using Bytes = std::vector<std::uint8_t>;

// Copies the characters without a terminator; a literal is taken up to its first zero byte.
Bytes B(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// Nothing in these tests registers a Spin component. The JSON only travels through the container
// as asset data, and no objects are built from it.
const char* kScene = R"({"objects":[{"name":"Root","components":[{"type":"Spin"}]}]})";
const char* kTemplate = R"({"objects":[{"name":"Enemy"}]})";

// Holds one asset of each of five kinds. The tests that use it expect exactly 5 entries, so adding
// an asset here means changing those counts too.
BundleWriter SampleWriter() {
    BundleWriter w;
    w.Add("Assets/Res/config/launch.json", AssetKind::Text, B(R"({"cn":{}})"));
    // The zero and the 255 would show up any handling that treats raw data as a C string or as
    // text.
    w.Add("Assets/Res/Dlls/Host.dll.bytes", AssetKind::Bytes, Bytes{0, 1, 2, 255});
    // Must be a real image, because Add refuses texture data that is not PNG or JPEG.
    w.Add("Assets/Res/Splash/logo.png", AssetKind::Texture, assets::testing::MakePng(3, 2));
    w.Add("Assets/Scenes/Main.scene", AssetKind::Scene, B(kScene));
    w.Add("Assets/Templates/Enemy.template", AssetKind::Template, B(kTemplate));
    return w;
}

TEST(BundleContainer, RoundTripKeepsNamesKindsAndData) {
    const Bytes file = SampleWriter().Finish();
    const BundleReader r = BundleReader::Parse(file);
    ASSERT_EQ(r.Entries().size(), 5u);
    EXPECT_EQ(r.Version(), assets::kBundleVersion);

    const auto* text = r.Find("Assets/Res/config/launch.json");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->kind, AssetKind::Text);
    auto data = r.Data(*text);
    EXPECT_EQ(std::string(data.begin(), data.end()), R"({"cn":{}})");

    const auto* raw = r.Find("assets/res/dlls/host.dll.bytes");  // case does not matter
    ASSERT_NE(raw, nullptr);
    // Lookup ignores case, but the entry keeps the spelling that was given to Add.
    EXPECT_EQ(raw->name, "Assets/Res/Dlls/Host.dll.bytes");
    auto raw_data = r.Data(*raw);
    EXPECT_EQ(Bytes(raw_data.begin(), raw_data.end()), (Bytes{0, 1, 2, 255}));

    const auto* tex = r.Find("Assets/Res/Splash/logo.png");
    ASSERT_NE(tex, nullptr);
    auto img = assets::DecodeImage(r.Data(*tex));
    EXPECT_EQ(img.width, 3);
    EXPECT_EQ(img.height, 2);
    // Pixel (2, 1) in RGBA.
    EXPECT_EQ(img.rgba[(1 * 3 + 2) * 4 + 0], 20);
    // Row 1 times width 3 plus column 2 is pixel 5, at four bytes each, so red sits at byte 20 and
    // green at byte 21.
    EXPECT_EQ(img.rgba[(1 * 3 + 2) * 4 + 1], 10);

    EXPECT_EQ(r.Find("Assets/Scenes/Main.scene")->kind, AssetKind::Scene);
    EXPECT_EQ(r.Find("Assets/Templates/Enemy.template")->kind, AssetKind::Template);
    // A missing name gives a null pointer, not an exception.
    EXPECT_EQ(r.Find("Assets/Scenes/Other.scene"), nullptr);
}

TEST(BundleContainer, EmptyBundleAndEmptyAssetsAreValid) {
    // A writer that was given no assets still produces a file that parses.
    EXPECT_TRUE(BundleReader::Parse(BundleWriter().Finish()).Entries().empty());
    BundleWriter w;
    // The empty asset comes first on purpose: it takes no room in the data area, and the asset
    // after it must still be found at the right offset.
    w.Add("empty.txt", AssetKind::Text, {});
    w.Add("after.txt", AssetKind::Text, B("x"));
    auto r = BundleReader::Parse(w.Finish());
    EXPECT_EQ(r.Data(*r.Find("empty.txt")).size(), 0u);
    EXPECT_EQ(r.Data(*r.Find("after.txt"))[0], 'x');
}

TEST(BundleContainer, WriteFileReplacesAtomically) {
    // The process id keeps test runs that go on at the same time out of each other's directory.
    auto dir =
        std::filesystem::temp_directory_path() / ("bundle_write_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto path = dir / "out.ab";
    SampleWriter().WriteFile(path);
    // The second write meets an existing out.ab, so this one covers replacing rather than
    // creating.
    SampleWriter().WriteFile(path);
    EXPECT_EQ(BundleReader::ReadFile(path).Entries().size(), 5u);
    EXPECT_FALSE(std::filesystem::exists(dir / "out.ab.tmp"));
    EXPECT_THROW(BundleReader::ReadFile(dir / "missing.ab"), assets::BundleError);
    // A directory does exist, so a check for existence alone would let this path through.
    EXPECT_THROW(BundleReader::ReadFile(dir), assets::BundleError);
    std::filesystem::remove_all(dir);
}

// Overwrites width bytes at position at, lowest byte first: PutLe(b, 12, 0xFFFFFFF0u, 4) stores F0
// FF FF FF in bytes 12 to 15. There is no bounds check, so the range must lie inside b, and width
// may be at most 8 because v has 64 bits.
void PutLe(Bytes& b, std::size_t at, std::uint64_t v, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// One-asset bundle "a.txt" -> "hello": header 16, entry at 16 (name length 2, name 5 bytes,
// kind 1, reserved 1, offset 8, size 8), data at 16 + 25.
Bytes OneAsset() {
    BundleWriter w;
    w.Add("a.txt", AssetKind::Text, B("hello"));
    return w.Finish();
}
// Positions from the start of the file: the kind is at 23, the offset at 25 and the size at 33.
// They hold only for a first entry whose name has five bytes, so renaming the asset in OneAsset
// means changing kKind.
constexpr std::size_t kIndex = 16;
constexpr std::size_t kKind = kIndex + 2 + 5;
constexpr std::size_t kOffset = kKind + 2;
constexpr std::size_t kSize = kOffset + 8;

// Pairs one kind of damage with a piece of the expected error text. Without the text, a file
// refused for some other reason would pass as well.
struct DamageCase {
    const char* name;
    // Changes the file in place and may also shorten it, which is why it takes the whole vector.
    std::function<void(Bytes&)> damage;
    const char* message_part;
};

TEST(BundleContainer, DamagedFilesAreRefusedWithAReason) {
    // The header cases patch the version at byte 4, flags at 6, entry count at 8 and index size at
    // 12. The true index is 25 bytes: a huge count cannot fit in it, and a count of 0 leaves all
    // of it unused. The data is 5 bytes, so an offset or a size of 6 is the smallest value past
    // its end.
    const DamageCase cases[] = {
        {"truncated header", [](Bytes& b) { b.resize(10); }, "truncated header"},
        {"bad magic", [](Bytes& b) { b[0] = 'X'; }, "bad magic"},
        {"other version", [](Bytes& b) { PutLe(b, 4, 2, 2); }, "version 2"},
        {"flag set", [](Bytes& b) { PutLe(b, 6, 1, 2); }, "flags"},
        {"index past end", [](Bytes& b) { PutLe(b, 12, 0xFFFFFFF0u, 4); }, "past the end"},
        {"count larger than index", [](Bytes& b) { PutLe(b, 8, 0xFFFFFFFFu, 4); }, "does not fit"},
        {"count smaller than index", [](Bytes& b) { PutLe(b, 8, 0, 4); }, "stray bytes"},
        {"empty name", [](Bytes& b) { PutLe(b, kIndex, 0, 2); }, "bad name length"},
        {"name past index", [](Bytes& b) { PutLe(b, kIndex, 1000, 2); }, "index truncated"},
        {"unknown kind", [](Bytes& b) { b[kKind] = 9; }, "unknown kind 9"},
        {"reserved byte", [](Bytes& b) { b[kKind + 1] = 1; }, "reserved"},
        {"offset outside data", [](Bytes& b) { PutLe(b, kOffset, 6, 8); }, "outside the data"},
        {"size outside data", [](Bytes& b) { PutLe(b, kSize, 6, 8); }, "outside the data"},
        {"offset plus size wraps",
         [](Bytes& b) {
             // Offset 1 plus size 2^64 - 1 wraps round to 0, so a plain test of offset + size
             // against the data length would accept it. The reader has to refuse it without
             // relying on that sum.
             PutLe(b, kOffset, 1, 8);
             PutLe(b, kSize, ~std::uint64_t{0}, 8);
         },
         "outside the data"},
        {"data cut short", [](Bytes& b) { b.pop_back(); }, "outside the data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh file, so one case's damage never reaches the next.
        Bytes b = OneAsset();
        c.damage(b);
        try {
            BundleReader::Parse(b);
            // A non-fatal failure, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const BundleFormatError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
        }
    }
}

TEST(BundleContainer, DuplicateNamesInTheIndexAreRefused) {
    BundleWriter w;
    w.Add("Logo.png.txt", AssetKind::Text, B("1"));
    // Has 12 characters, like the first name, so it can be overwritten in place without touching
    // the length field or the offsets. The writer refuses duplicates itself, so the clash has to
    // be patched in afterwards.
    w.Add("other.txt000", AssetKind::Text, B("2"));
    Bytes b = w.Finish();
    // Rename the second entry so that it differs from the first only in case.
    const std::string second = "logo.PNG.txt";
    // Skips the header, the whole first entry and the second entry's length field. With 20 fixed
    // bytes per entry (25 less the five-byte name in OneAsset) that is 16 + 32 + 2 = 50.
    const std::size_t second_name = kIndex + (assets::kEntryFixedSize + 12) + 2;
    std::memcpy(b.data() + second_name, second.data(), second.size());
    EXPECT_THROW(
        {
            try {
                BundleReader::Parse(b);
            } catch (const BundleFormatError& e) {
                EXPECT_NE(std::string(e.what()).find("duplicate"), std::string::npos);
                // Rethrown so that the outer EXPECT_THROW still sees the exception and can check
                // its type.
                throw;
            }
        },
        BundleFormatError);
}

TEST(BundleContainer, EveryTruncationIsRefused) {
    const Bytes full = SampleWriter().Finish();
    // Runs from the empty file to one byte short of the full one. The last asset is not empty, so
    // even the longest cut loses real data.
    for (std::size_t len = 0; len < full.size(); ++len) {
        Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(len));
        EXPECT_THROW(BundleReader::Parse(cut), BundleFormatError) << "length " << len;
    }
}

struct BadAdd {
    const char* name;
    // A std::string because the over-long name is built at run time.
    std::string asset;
    AssetKind kind;
    Bytes data;
    const char* message_part;
};

TEST(BundleContainer, WriterRefusesBadAssets) {
    // The long name is one character over the limit of 1024. "A.TXT" clashes with the "a.txt"
    // added below although its case and its kind differ.
    const BadAdd cases[] = {
        {"empty name", "", AssetKind::Text, B("x"), "1 to 1024"},
        {"name too long", std::string(1025, 'a'), AssetKind::Text, B("x"), "1 to 1024"},
        {"duplicate name", "A.TXT", AssetKind::Bytes, B("x"), "duplicate"},
        {"texture not an image", "t.png", AssetKind::Texture, B("not a png"), "PNG or JPEG"},
        {"texture of another format", "t.bmp", AssetKind::Texture, B("BM\x36\0\0\0"),
         "PNG or JPEG"},
        {"scene not JSON", "s.scene", AssetKind::Scene, B("{"), "not valid JSON"},
        {"kind out of range", "k", static_cast<AssetKind>(0), B("x"), "unknown kind"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BundleWriter w;
        // Serves two purposes: it is the name the duplicate case runs into, and the asset that
        // must survive each refusal.
        w.Add("a.txt", AssetKind::Text, B("kept"));
        try {
            w.Add(c.asset, c.kind, c.data);
            ADD_FAILURE() << "accepted";
        } catch (const assets::BundleError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
        }
        // A refused asset leaves what was added before.
        EXPECT_EQ(w.Count(), 1u);
    }
}

TEST(BundleContainer, TexturesDecodeFromPngAndJpeg) {
    auto png = assets::DecodeImage(assets::testing::MakePng(4, 5));
    EXPECT_EQ(png.width, 4);
    EXPECT_EQ(png.height, 5);
    EXPECT_EQ(png.rgba.size(), 4u * 5 * 4);
    // JPEG is lossy, so only the size and the added alpha are checked, not colours.
    auto jpg = assets::DecodeImage(assets::testing::MakeJpeg(8, 6));
    EXPECT_EQ(jpg.width, 8);
    EXPECT_EQ(jpg.height, 6);
    EXPECT_EQ(jpg.rgba[3], 255);  // opaque alpha added
    // A PNG cut in the middle of its pixel data does not decode.
    Bytes cut = assets::testing::MakePng(16, 16);
    cut.resize(cut.size() / 2);
    EXPECT_THROW(assets::DecodeImage(cut), assets::BundleError);
}

}  // namespace
