// The manifest's binary layout: the documented byte forms, round trips, case-insensitive
// tables, interning, malformed data, and the frame pauses of smooth loading.
#include <gtest/gtest.h>

#include <engine/engine.h>
#include <engine/testing/engine_fixture.h>

#include "updater/bundle_datas.h"
#include "updater/errors.h"
#include "updater/manifest_file.h"

namespace AB {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Makes a record with its texts in the manifest's own pool and enters it in the table. The
// returned pointer shares the record with the table, so a change through it changes the manifest.
std::shared_ptr<BundleData> Record(BundleDatas& m, const std::string& name, const std::string& hash,
                                   std::int64_t size, std::vector<std::string> deps = {},
                                   BundleFlag flag = BundleFlag::None) {
    auto r = BundleData::Make(m.Pool(), name, hash);
    r->bundleSize = size;
    r->bundleFlag = flag;
    for (auto& d : deps) r->bundleDependencies.push_back(m.Pool().Intern(d));
    m.Datas.Set(name, r);
    return r;
}

// Adds an asset path entry; an asset without an atlas or sprite carries empty texts there, just as
// the binary form does.
void Name(BundleDatas& m, const std::string& path, const std::string& bundle,
          const std::string& atlas = "", const std::string& sprite = "") {
    m.Names.Set(
        path, BundleName{m.Pool().Intern(bundle), m.Pool().Intern(atlas), m.Pool().Intern(sprite)});
}

// Reads into a fresh manifest and lets a ManifestFormatError pass through to the caller.
BundleDatas ReadBack(std::span<const std::uint8_t> bytes) {
    BundleDatas m;
    m.Read(bytes);
    return m;
}

// Hand-written layout bytes.
struct Layout {
    // The calls append in order and return the object, so a chain reads like the layout itself.
    // Nothing is checked, which lets the tests write broken data too.
    Bytes out;
    Layout& I32(std::int32_t v) {
        // Lowest byte first: 8 becomes 08 00 00 00, and -1 becomes four bytes of FF.
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    Layout& I64(std::int64_t v) {
        for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    Layout& Str(const std::string& s) {
        // Writes the length as one byte, which is right only for texts shorter than 128 bytes;
        // from there on the format needs a longer prefix.
        out.push_back(static_cast<std::uint8_t>(s.size()));
        out.insert(out.end(), s.begin(), s.end());
        return *this;
    }
    // Adds bytes without any prefix, for lengths that Str cannot produce.
    Layout& Raw(std::initializer_list<std::uint8_t> b) {
        out.insert(out.end(), b);
        return *this;
    }
};

TEST(ManifestFormat, EmptyManifestIsTwoZeroCounts) {
    // The two counts are 32-bit numbers, one for the bundles and one for the names, hence eight
    // zero bytes.
    EXPECT_EQ(BundleDatas::Serialize(BundleDatas{}), Bytes(8, 0));
    BundleDatas m = ReadBack(Bytes(8, 0));
    EXPECT_TRUE(m.Datas.Empty());
    EXPECT_TRUE(m.Names.Empty());
}

TEST(ManifestFormat, ReadsTheDocumentedLayout) {
    Layout l;
    // A record holds name, hash, flags, dependency count, dependencies and size, in this order.
    // The size of 5000000000 does not fit into 32 bits, so a reader that cut it short would be
    // caught.
    l.I32(1).Str("ui").Str("9e1").I32(8).I32(2).Str("base").Str("font").I64(5000000000LL);
    l.I32(1).Str("Assets/UI/a.prefab").Str("ui").Str("").Str("");
    BundleDatas m = ReadBack(l.out);
    const auto* ui = m.Datas.Find("ui");
    ASSERT_NE(ui, nullptr);
    // The resource name is not among the bytes; it is put together from the bundle's name and
    // hash.
    EXPECT_EQ((*ui)->resourceName, "ui_9e1.ab");
    EXPECT_EQ((*ui)->bundleName, "ui");
    EXPECT_EQ((*ui)->bundleHash, "9e1");
    EXPECT_EQ((*ui)->bundleFlag, BundleFlag::PreUpdate);
    EXPECT_EQ((*ui)->bundleSize, 5000000000LL);
    ASSERT_EQ((*ui)->bundleDependencies.size(), 2u);
    EXPECT_EQ((*ui)->bundleDependencies[1], "font");
    // The lookup ignores case, yet the path must be kept as first spelled, or the byte comparison
    // at the end would fail.
    const BundleName* entry = m.Names.Find("assets/ui/A.PREFAB");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->bundleName, "ui");
    EXPECT_EQ(entry->atlasName.str(), "");
    // Written again byte for byte.
    EXPECT_EQ(BundleDatas::Serialize(m), l.out);
}

TEST(ManifestFormat, RoundTripKeepsRecordsNamesAndOrder) {
    BundleDatas m;
    // The names are neither sorted nor in one case, so an order that came from sorting would not
    // match the expected one.
    Record(m, "zeta", "h1", 10, {"alpha"}, BundleFlag::PreUpdate | BundleFlag::CdnAssets);
    Record(m, "Alpha", "h2", 20);
    // The repeated "zeta" must survive: dependencies are a plain list and are not reduced to
    // distinct names.
    Record(m, "mid", "h3", 30, {"zeta", "Alpha", "zeta"});
    Name(m, "Assets/z.png", "zeta", "atlas", "sprite");
    Name(m, "Assets/a.txt", "Alpha");
    Name(m, std::string(200, 'p'), "mid");  // two-byte length prefix

    // Passes through the packed container as well as the layout. The unpacked bytes are gone after
    // this statement, so the manifest that was read has to own its texts.
    BundleDatas back = ReadBack(ManifestFile::Unpack(ManifestFile::Pack(m)));
    std::vector<std::string> order;
    for (const auto& [name, r] : back.Datas) order.emplace_back(name);
    EXPECT_EQ(order, (std::vector<std::string>{"zeta", "Alpha", "mid"}));
    for (const auto& [name, r] : m.Datas) {
        const auto& b = *back.Datas.Find(name);
        EXPECT_EQ(b->bundleHash, r->bundleHash);
        EXPECT_EQ(b->bundleSize, r->bundleSize);
        EXPECT_EQ(b->bundleFlag, r->bundleFlag);
        EXPECT_EQ(b->resourceName, r->resourceName);
        EXPECT_EQ(b->bundleDependencies, r->bundleDependencies);
    }
    std::vector<std::string> paths;
    for (const auto& [path, e] : back.Names) paths.emplace_back(path);
    EXPECT_EQ(paths,
              (std::vector<std::string>{"Assets/z.png", "Assets/a.txt", std::string(200, 'p')}));
    EXPECT_EQ(back.Names.Find("assets/z.png")->spriteName, "sprite");
    // Equal bytes also cover what the loops above do not compare one by one, such as the bundle
    // and atlas of each name entry.
    EXPECT_EQ(BundleDatas::Serialize(back), BundleDatas::Serialize(m));
}

TEST(ManifestFormat, EqualNamesShareOneStoredText) {
    Layout l;
    // Here "shared" is first met as a dependency, then as a bundle's own name, and later in two
    // name entries. All four places must point to one text, whichever came first.
    l.I32(2).Str("a").Str("1").I32(0).I32(1).Str("shared").I64(1);
    l.Str("shared").Str("2").I32(0).I32(0).I64(1);
    l.I32(2).Str("p1").Str("shared").Str("").Str("").Str("p2").Str("shared").Str("").Str("");
    BundleDatas m = ReadBack(l.out);
    const IString& key = (*m.Datas.Find("shared"))->bundleName;
    EXPECT_TRUE((*m.Datas.Find("a"))->bundleDependencies[0].SharesWith(key));
    EXPECT_TRUE(m.Names.Find("p1")->bundleName.SharesWith(key));
    EXPECT_TRUE(m.Names.Find("p2")->bundleName.SharesWith(key));
}

// Two bundles whose names differ only in case would fall on one table key, so the read fails
// instead of dropping one. It does not roll back: "UI" had been entered before "ui" failed. Asset
// paths follow another rule, shown in the next test.
TEST(ManifestFormat, BundleNamesDifferingOnlyInCaseFailTheRead) {
    Layout l;
    l.I32(2).Str("UI").Str("1").I32(0).I32(0).I64(1).Str("ui").Str("2").I32(0).I32(0).I64(1);
    l.I32(0);
    BundleDatas m;
    EXPECT_THROW(m.Read(l.out), ManifestFormatError);
    EXPECT_EQ(m.Datas.Count(), 1u);  // what was read stays
}

TEST(ManifestFormat, RepeatedAssetPathKeepsTheLaterEntry) {
    Layout l;
    // The two paths differ only in case and so are one key; the later value "two" replaces "one"
    // without an error.
    l.I32(0).I32(2).Str("Assets/x").Str("one").Str("").Str("");
    l.Str("ASSETS/X").Str("two").Str("").Str("");
    BundleDatas m = ReadBack(l.out);
    EXPECT_EQ(m.Names.Count(), 1u);
    EXPECT_EQ(m.Names.Find("assets/x")->bundleName, "two");
}

TEST(ManifestFormat, MalformedDataFailsWithFormatError) {
    const Bytes valid = [] {
        Layout l;
        l.I32(1).Str("ui").Str("9e1").I32(0).I32(1).Str("dep").I64(7);
        l.I32(1).Str("path").Str("ui").Str("a").Str("s");
        return l.out;
    }();
    // Every shorter prefix ends early.
    for (std::size_t n = 0; n < valid.size(); ++n) {
        Bytes cut(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(n));
        // A failed read keeps what it had read, so each try gets a manifest of its own.
        BundleDatas m;
        EXPECT_THROW(m.Read(cut), ManifestFormatError) << "prefix of " << n << " bytes";
    }
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // The huge counts have no data behind them. They must end in a ManifestFormatError; a reader
    // that first reserved memory for the stated count could fail with another exception, which
    // EXPECT_THROW would not accept.
    const Case cases[] = {
        {"negative bundle count", Layout().I32(-1).I32(0).out},
        {"negative name count", Layout().I32(0).I32(-5).out},
        {"negative dependency count",
         Layout().I32(1).Str("a").Str("h").I32(0).I32(-1).I64(0).I32(0).out},
        {"huge dependency count", Layout().I32(1).Str("a").Str("h").I32(0).I32(0x7FFFFFFF).out},
        {"huge bundle count", Layout().I32(0x7FFFFFFF).out},
        {"length of six bytes", Layout().I32(1).Raw({0x80, 0x80, 0x80, 0x80, 0x80, 0x01}).out},
        {"length above 31 bits", Layout().I32(1).Raw({0xFF, 0xFF, 0xFF, 0xFF, 0x0F}).out},
        {"length beyond the data", Layout().I32(1).Raw({0x10, 'a'}).out},
    };
    for (const auto& c : cases) {
        BundleDatas m;
        EXPECT_THROW(m.Read(c.bytes), ManifestFormatError) << c.what;
    }
}

// A container starts with a four-byte length of the unpacked data, highest byte first, unlike the
// numbers inside the layout. The compressed block follows it.
TEST(ManifestContainer, RejectsMalformedAndOversizedContainers) {
    const Bytes packed = ManifestFile::Pack(BundleDatas{});
    const auto unpacked = ManifestFile::Unpack(packed);
    EXPECT_EQ(Bytes(unpacked.begin(), unpacked.end()), Bytes(8, 0));
    // The last case takes its block from a valid container, which unpacks to 8 bytes, and states
    // 9, so the stated length is compared with the real one.
    const Bytes cases[] = {
        {},
        {0, 0, 0},
        {0x80, 0, 0, 0, 0},                             // negative length
        {0x7F, 0xFF, 0xFF, 0xFF, 0},                    // above the limit
        {0, 0, 0, 8, 0xFF, 0xFF},                       // block that does not decode
        {0, 0, 0, 9, packed[4], packed[5], packed[6]},  // wrong stated length
    };
    for (const auto& c : cases) EXPECT_THROW(ManifestFile::Unpack(c), ManifestFormatError);
}

TEST(NameTableTest, BulkFillingKeepsTheFirstEntryWithTheLaterValueOrReportsTheRepeat) {
    for (const bool keepLater : {true, false}) {
        NameTable<int> t;
        t.Set("before", 0);
        const int n = 20000;  // large enough to be sorted by region
        // The first 15000 keys are new; the last 5000 repeat k0 to k4999 spelled with a capital K.
        // Append gets the hash of the lower-case key for both spellings, so the hash has to be
        // independent of case.
        for (int i = 0; i < n; ++i) {
            const std::string key = "k" + std::to_string(i % 15000);
            t.Append(i >= 15000 ? "K" + key.substr(1) : key, i, NameTable<int>::Hash(key));
        }
        // Append leaves repeats in the table; they are found only here, when the new entries are
        // indexed.
        const auto repeat = t.IndexAppended(keepLater);
        if (keepLater) {
            EXPECT_FALSE(repeat);
            // "before" and the 15000 distinct keys remain. K42 was last appended with i = 15042,
            // so that is its value.
            EXPECT_EQ(t.Count(), 15001u);
            EXPECT_EQ(*t.Find("K42"), 15042);
            EXPECT_EQ(t.begin()->key, "before");
            EXPECT_EQ((++t.begin())->key, "k0");  // the first spelling keeps its place
        } else {
            ASSERT_TRUE(repeat);
            // "before" is at 0 and k0 to k14999 are at 1 to 15000, so the first repeat, K0, is at
            // 15001.
            EXPECT_EQ(*repeat, 15001u);  // counted from "before"
            EXPECT_EQ(t.KeyAt(*repeat), "K0");
            // Cuts the table at the first repeat, which leaves the distinct entries, and lookups
            // must work again afterwards.
            t.DropFrom(*repeat);
            EXPECT_EQ(t.Count(), 15001u);
            EXPECT_EQ(*t.Find("k14999"), 14999);
        }
    }
}

TEST(NameTableTest, LooksUpIgnoringCaseAndKeepsInsertionOrderAcrossRemovals) {
    NameTable<int> t;
    for (int i = 0; i < 200; ++i) EXPECT_TRUE(t.TryAdd("Key" + std::to_string(i), i));
    // A refused add must leave the old value alone, so the lookup still gives 7 and not 0.
    EXPECT_FALSE(t.TryAdd("KEY7", 0));
    EXPECT_EQ(*t.Find("kEy7"), 7);
    t.Set("key7", 70);  // replaced in place
    for (int i = 0; i < 200; i += 2) EXPECT_TRUE(t.Remove("KEY" + std::to_string(i)));
    EXPECT_FALSE(t.Remove("key0"));
    EXPECT_TRUE(t.TryAdd("late", -1));
    std::vector<std::string> keys;
    for (const auto& [k, v] : t) keys.emplace_back(k);
    // Of 200 keys the 100 even ones were removed and "late" was added, which leaves 101. The odd
    // keys keep their order, so Key7 is the fourth, still in its first spelling although Set was
    // called with "key7".
    ASSERT_EQ(keys.size(), 101u);
    EXPECT_EQ(keys[0], "Key1");
    EXPECT_EQ(keys[3], "Key7");
    EXPECT_EQ(keys.back(), "late");
    EXPECT_EQ(*t.Find("KEY7"), 70);
    EXPECT_EQ(t.Find("key8"), nullptr);
    // The empty key is a key like any other.
    EXPECT_TRUE(t.TryAdd("", 5));
    EXPECT_EQ(*t.Find(""), 5);
    EXPECT_TRUE(t.Remove(""));
    EXPECT_EQ(t.Find(""), nullptr);
    // Copies stand on their own.
    NameTable<int> copy = t;
    // Emptying the source must not touch the copy; assigning the copy back then gives the checks
    // below a filled table again.
    t.Clear();
    EXPECT_EQ(*copy.Find("late"), -1);
    EXPECT_EQ(copy.Count(), 101u);
    t = copy;
    // Non-ASCII bytes are compared as they are.
    EXPECT_TRUE(t.TryAdd("caf\xC3\xA9", 1));
    EXPECT_EQ(t.Find("CAF\xC3\x89"), nullptr);
    EXPECT_NE(t.Find("CAF\xC3\xA9"), nullptr);
}

// Frame pauses of smooth loading, counted as the frames the read takes.
class SmoothLoading : public ::testing::Test {
protected:
    // Supplies the engine whose frames resume a paused read.
    engine::testing::EngineFixture engine_;

    // The bytes come by value because the reader works on them across pauses, and the coroutine's
    // frame keeps this copy alive until the end. The manifest and the flag are only pointed to, so
    // the caller has to keep them until done is set.
    static engine::Task<void> ReadDatas(BundleDatas* m, Bytes bytes, bool* done) {
        ByteReader reader(bytes);
        auto read = m->ReadDatas(reader, true);
        co_await std::move(read);
        *done = true;
    }
    static engine::Task<void> ReadNames(BundleDatas* m, Bytes bytes, bool* done) {
        ByteReader reader(bytes);
        auto read = m->ReadNames(reader, true);
        co_await std::move(read);
        *done = true;
    }
    static int FramesUntil(const bool& done) {
        int frames = 0;
        // A read without pauses finishes inside StartTask and counts 0 frames. The limit of 100
        // turns a read that never ends into a failed comparison instead of a hang.
        while (!done && frames < 100) {
            engine::Engine::RunFrame();
            ++frames;
        }
        return frames;
    }
};

// With one dependency the count goes up by 2 and meets both 1000 and 2000, giving two pauses. With
// two dependencies it goes up by 3, steps over 1000 and 2000, and meets only 3000, giving one; 333
// such records stop at 999 and give none.
TEST_F(SmoothLoading, BundleTablePausesWhenTheRunningCountHitsAThousand) {
    struct Case {
        int records;
        int deps;
        int pauses;
    };
    // The count grows by 1 + dependencies; only exact multiples of 1000 pause.
    for (const Case c :
         {Case{999, 0, 0}, Case{1000, 0, 1}, Case{1000, 1, 2}, Case{333, 2, 0}, Case{1000, 2, 1}}) {
        Layout l;
        l.I32(c.records);
        for (int i = 0; i < c.records; ++i) {
            l.Str("b" + std::to_string(i)).Str("h").I32(0).I32(c.deps);
            for (int d = 0; d < c.deps; ++d) l.Str("d");
            l.I64(1);
        }
        BundleDatas m;
        bool done = false;
        engine::StartTask(ReadDatas(&m, l.out, &done));
        EXPECT_EQ(FramesUntil(done), c.pauses) << c.records << " records of " << c.deps;
        EXPECT_EQ(m.Datas.Count(), static_cast<std::size_t>(c.records));
    }
}

// The pause comes before the entries with index 0, 3000 and so on. One entry therefore already
// costs a frame, 3000 entries cost no more than that, and entry 3001 brings the second; an empty
// table has no entry to pause before.
TEST_F(SmoothLoading, NameTablePausesBeforeEveryThreeThousandthEntry) {
    for (const auto& [entries, pauses] : {std::pair{0, 0}, {1, 1}, {3000, 1}, {3001, 2}}) {
        Layout l;
        l.I32(entries);
        for (int i = 0; i < entries; ++i) l.Str("p" + std::to_string(i)).Str("b").Str("").Str("");
        BundleDatas m;
        bool done = false;
        engine::StartTask(ReadNames(&m, l.out, &done));
        EXPECT_EQ(FramesUntil(done), pauses) << entries << " entries";
        EXPECT_EQ(m.Names.Count(), static_cast<std::size_t>(entries));
    }
}

}  // namespace
}  // namespace AB
