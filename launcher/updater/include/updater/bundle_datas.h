// The bundle manifest of namespace AB: one record per bundle (hash, flags, dependencies, size),
// one entry per asset path naming its bundle, and the binary layout they are stored in (before
// the LZ4 container): counts and sizes little-endian, texts as 7-bit length + UTF-8.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <engine/task.h>

#include "updater/binary_io.h"
#include "updater/interned.h"
#include "updater/large_allocator.h"
#include "updater/name_table.h"

namespace AB {

enum class BundleFlag : std::int32_t {
    None = 0,
    StreamingAssets = 1,   // a valid copy is packaged with the application
    PersistentAssets = 2,  // a valid copy is in the writable data folder
    CdnAssets = 4,         // must come from the content-delivery network
    PreUpdate = 8,         // must be present before the host starts
    UsingUpdate = 16,
    Downloading = 32,  // a download has been started
};
constexpr BundleFlag operator|(BundleFlag a, BundleFlag b) {
    return static_cast<BundleFlag>(static_cast<std::int32_t>(a) | static_cast<std::int32_t>(b));
}
constexpr BundleFlag operator&(BundleFlag a, BundleFlag b) {
    return static_cast<BundleFlag>(static_cast<std::int32_t>(a) & static_cast<std::int32_t>(b));
}
constexpr BundleFlag operator~(BundleFlag a) {
    return static_cast<BundleFlag>(~static_cast<std::int32_t>(a));
}

struct BundleData {
    enum class BundleLocationEnum : std::int32_t {
        NONE = 0,
        IN_PACK = 1,
        REMOTE_CDN = 2,
        REMOTE_DYNAMIC = 3,
        REMOTE_CONFIG_CODE_DYNAMIC = 4,
        REMOTE_RANDOM_MAP_DYNAMIC = 5,
    };

    IString bundleHash;  // compared exactly
    IString bundleName;
    std::vector<IString> bundleDependencies;
    std::int64_t bundleSize = 0;
    // bundleName + "_" + bundleHash + ".ab": the bundle's file name remotely and in the data
    // folder.
    IString resourceName;
    BundleFlag bundleFlag = BundleFlag::None;

    bool Has(BundleFlag flag) const { return (bundleFlag & flag) != BundleFlag::None; }
    void Set(BundleFlag flag) { bundleFlag = bundleFlag | flag; }
    void Clear(BundleFlag flag) { bundleFlag = bundleFlag & ~flag; }

    static std::string ResourceNameOf(std::string_view name, std::string_view hash);
    // A record with its hash and the file name derived from both, texts kept in pool.
    static std::shared_ptr<BundleData> Make(StringPool& pool, std::string_view name,
                                            std::string_view hash);
};

struct BundleName {
    IString bundleName;  // the bundle holding the asset
    IString atlasName;   // may be empty
    IString spriteName;  // may be empty
};

class BundleDatas {
public:
    // Bundle name to record; the records are shared with whoever else lists them.
    NameTable<std::shared_ptr<BundleData>> Datas;
    // Asset path to the bundle that holds it.
    NameTable<BundleName> Names;
    // Atlas name to atlas path; not part of the file.
    NameTable<std::string> AtlasNames;

    // The layout of the manifest, not compressed.
    static std::vector<std::uint8_t> Serialize(const BundleDatas& manifest);
    void WriteDatas(ByteWriter& writer) const;
    void WriteNames(ByteWriter& writer) const;

    // Fills manifest from decompressed bytes (bundle table, then name table), pausing for a
    // frame now and then when smooth is set. Raises ManifestFormatError for data that ends early
    // or a malformed length, a negative count, a bundle size outside 0..kMaxBundleBytes, or a
    // bundle name that repeats (ignoring case); what was read until then stays.
    static engine::Task<void> Deserialize(BundleDatas& manifest, ByteBuffer bytes, bool smooth);
    engine::Task<void> ReadDatas(ByteReader& reader, bool smooth);
    engine::Task<void> ReadNames(ByteReader& reader, bool smooth);
    // The same read at once, without frame pauses.
    void Read(std::span<const std::uint8_t> bytes);

    // Texts shared by the records of this manifest.
    StringPool& Pool() { return pool_; }

    // Frames the smooth reader pauses: after a bundle record's dependency count makes the
    // running count (1 + dependencies per record) a multiple of this, ...
    static constexpr std::int64_t kDatasPauseEvery = 1000;
    // ... and before every name-table entry whose index is a multiple of this.
    static constexpr std::int64_t kNamesPauseEvery = 3000;

private:
    friend class DatasReading;
    friend class NamesReading;
    StringPool pool_;
};

// Stepwise reading of one table; Continue reads until the next pause (smooth) or the end and
// answers whether the table is complete.
class DatasReading {
public:
    DatasReading(BundleDatas& manifest, ByteReader& reader);
    bool Continue(bool smooth);

private:
    // Indexes the records read so far; raises for the earliest repeated name.
    void Finish();
    // A new record; records are made a block at a time, each sharing its block's lifetime.
    std::shared_ptr<BundleData> NewRecord();
    std::shared_ptr<std::vector<BundleData>> block_;
    std::size_t blockUsed_ = 0;
    BundleDatas& manifest_;
    ByteReader& reader_;
    std::int32_t count_ = 0;
    std::int32_t index_ = 0;
    std::int64_t running_ = 0;
    std::shared_ptr<BundleData> pending_;  // read up to its dependency count
    std::string_view pending_name_;        // its name, interned once the record is complete
    std::uint64_t pending_hash_ = 0;
    std::int32_t pending_deps_ = 0;
};

class NamesReading {
public:
    NamesReading(BundleDatas& manifest, ByteReader& reader);
    bool Continue(bool smooth);

private:
    BundleDatas& manifest_;
    ByteReader& reader_;
    std::int32_t count_ = 0;
    std::int32_t index_ = 0;
    bool paused_here_ = false;
    IString lastBundle_;  // the bundle of the entry read last
};

}  // namespace AB
