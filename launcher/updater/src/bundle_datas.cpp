// Reading and writing the bundle manifest's binary layout.
#include "updater/bundle_datas.h"

#include <algorithm>

#include "updater/updater_settings.h"

namespace AB {
namespace {

// Smallest encoded sizes, to bound what counts from the data may reserve.
constexpr std::size_t kMinRecordBytes = 1 + 1 + 4 + 4 + 8;
// An entry is four strings, counted at one byte each even when empty. With 400 bytes left at most
// 100 entries are reserved, whatever count the data states.
constexpr std::size_t kMinNameEntryBytes = 4;

std::int32_t ReadCount(ByteReader& reader, const char* what) {
    // Taken before the read, so that the error names the byte where the count starts, not the one
    // after it.
    const std::size_t at = reader.Position();
    const std::int32_t n = reader.ReadInt32();
    if (n < 0)
        throw ManifestFormatError(std::string("negative ") + what + " count at byte " +
                                  std::to_string(at));
    return n;
}

}  // namespace

// Builds a single record outside a read. The resource name joins both parts: "ui" and "1f" give
// "ui_1f.ab". DatasReading::Continue and ResourceNameOf spell the same pattern, so the three must
// change together.
std::shared_ptr<BundleData> BundleData::Make(StringPool& pool, std::string_view name,
                                             std::string_view hash) {
    auto record = std::make_shared<BundleData>();
    record->bundleName = pool.Intern(name);
    record->bundleHash = pool.Store(hash);
    record->resourceName = pool.Store({name, "_", hash, ".ab"});
    return record;
}

std::string BundleData::ResourceNameOf(std::string_view name, std::string_view hash) {
    std::string out;
    // The 4 covers the underscore and the three characters of ".ab".
    out.reserve(name.size() + hash.size() + 4);
    out.append(name).append("_").append(hash).append(".ab");
    return out;
}

// The reader must stand at the bundle count. Earlier records are dropped before the count is
// checked, so a negative count leaves Datas empty.
DatasReading::DatasReading(BundleDatas& manifest, ByteReader& reader)
    : manifest_(manifest), reader_(reader) {
    manifest_.Datas.Clear();
    count_ = ReadCount(reader_, "bundle");
    // A stated count is not believed for reserving: a record takes at least 18 bytes, so 1800
    // bytes left reserve at most 100 places even if the count says a million. The read loop still
    // goes by count_.
    const std::size_t expected = std::min<std::size_t>(static_cast<std::size_t>(count_),
                                                       reader_.Remaining() / kMinRecordBytes);
    manifest_.Datas.Reserve(expected);
    manifest_.pool_.Reserve(expected);
}

// Hands out records from shared blocks of 512, saving an allocation for each. The returned pointer
// points at one element but shares ownership of the whole block, so a block lives as long as any
// of its records is held. Blocks are never resized, which keeps the element addresses valid.
std::shared_ptr<BundleData> DatasReading::NewRecord() {
    constexpr std::size_t kBlock = 512;
    if (!block_ || blockUsed_ == block_->size()) {
        block_ = std::make_shared<std::vector<BundleData>>(kBlock);
        blockUsed_ = 0;
    }
    return std::shared_ptr<BundleData>(block_, &(*block_)[blockUsed_++]);
}

void DatasReading::Finish() {
    auto& datas = manifest_.Datas;
    // With false, a repeat is reported instead of merged. For names a, b, a, c the result is
    // position 2, and DropFrom leaves a and b. The drop is needed because a repeated entry sits in
    // the entry list without an index slot, yet enumeration would still show it.
    if (auto repeat = datas.IndexAppended(false)) {
        const std::string name(datas.KeyAt(*repeat));
        datas.DropFrom(*repeat);
        throw ManifestFormatError("bundle name repeats: \"" + name + "\"");
    }
}

// Returns false to ask for a pause and true when all records are read. Progress is held in
// members, so the caller simply calls again on the same object.
bool DatasReading::Continue(bool smooth) {
    // Records are appended as read and indexed together at the end (or when the read fails,
    // which reports the earliest repeated name). Each name's pool place is fetched as soon as
    // the name is read, and looked up once the rest of its record is read.
    auto& datas = manifest_.Datas;
    StringPool& pool = manifest_.pool_;
    struct Dependency {
        std::string_view text;
        std::uint64_t hash;
    };
    Dependency deps[8];
    try {
        while (index_ < count_) {
            // A null pending_ means the reader stands at the start of a record. After a pause it
            // is set, and reading goes on with the dependencies instead of taking the header
            // twice.
            if (!pending_) {
                auto record = NewRecord();
                pending_name_ = reader_.ReadStringView();
                pending_hash_ = StringPool::Hash(pending_name_);
                pool.Prefetch(pending_hash_);
                const std::string_view hash = reader_.ReadStringView();
                record->bundleHash = pool.Store(hash);
                record->bundleFlag = static_cast<BundleFlag>(reader_.ReadInt32());
                record->resourceName = pool.Store({pending_name_, "_", hash, ".ab"});
                pending_deps_ = ReadCount(reader_, "dependency");
                // Each dependency takes at least one byte, so a larger count cannot be met. This
                // has to come before the reserve below, which trusts the count.
                if (static_cast<std::size_t>(pending_deps_) > reader_.Remaining())
                    throw ManifestFormatError("data ends early at byte " +
                                              std::to_string(reader_.Position()));
                pending_ = std::move(record);
                running_ += 1 + pending_deps_;
                // The sum counts each record plus its dependencies, and a pause comes only when it
                // lands exactly on a multiple.
                if (smooth && running_ % BundleDatas::kDatasPauseEvery == 0) return false;
            }
            BundleData& record = *pending_;
            record.bundleDependencies.reserve(static_cast<std::size_t>(pending_deps_));
            // Works in groups of up to eight: one pass reads and prefetches, the next interns, so
            // memory waits overlap. 20 dependencies go as 8, 8 and 4, and their order is kept.
            for (std::int32_t d = 0; d < pending_deps_;) {
                const std::int32_t n = std::min<std::int32_t>(8, pending_deps_ - d);
                for (std::int32_t k = 0; k < n; ++k) {
                    deps[k].text = reader_.ReadStringView();
                    deps[k].hash = StringPool::Hash(deps[k].text);
                    pool.Prefetch(deps[k].hash);
                }
                for (std::int32_t k = 0; k < n; ++k)
                    record.bundleDependencies.push_back(pool.Intern(deps[k].text, deps[k].hash));
                d += n;
            }
            record.bundleSize = reader_.ReadInt64();
            if (record.bundleSize < 0 || record.bundleSize > UpdaterSettings::kMaxBundleBytes)
                throw ManifestFormatError(
                    "bundle \"" + std::string(pending_name_) + "\" states a size of " +
                    std::to_string(record.bundleSize) + " bytes, outside 0.." +
                    std::to_string(UpdaterSettings::kMaxBundleBytes));
            record.bundleName = pool.Intern(pending_name_, pending_hash_);
            // The table gets its own hash of the name, since pending_hash_ was computed by
            // StringPool for the pool. Hash is static and does not depend on the value type, so
            // NameTable<int> serves here.
            datas.Append(pending_name_, std::move(pending_), NameTable<int>::Hash(pending_name_));
            pending_.reset();
            ++index_;
        }
    } catch (const ManifestFormatError&) {
        // Indexes the complete records read so far. If they hold a repeated name, Finish throws
        // that error in place of the one caught.
        Finish();
        throw;
    }
    Finish();
    return true;
}

NamesReading::NamesReading(BundleDatas& manifest, ByteReader& reader)
    : manifest_(manifest), reader_(reader) {
    manifest_.Names.Clear();
    count_ = ReadCount(reader_, "name");
    manifest_.Names.Reserve(std::min<std::size_t>(static_cast<std::size_t>(count_),
                                                  reader_.Remaining() / kMinNameEntryBytes));
}

// Same contract as DatasReading::Continue: false asks for a pause, true means done. A repeated
// path is no error here; the later entry's value wins and keeps the earlier place.
bool NamesReading::Continue(bool smooth) {
    // Entries are parsed a few at a time with their pool places fetched ahead, so that the
    // lookups of one entry overlap the memory waits of the next; they are appended as read and
    // indexed together before each pause and at the end (or when the read fails).
    constexpr std::int32_t kBatch = 32;
    struct Parsed {
        std::string_view key, bundle, atlas, sprite;
        std::uint64_t keyHash, bundleHash, atlasHash, spriteHash;
        bool sameBundle;
    };
    Parsed batch[kBatch];
    StringPool& pool = manifest_.pool_;
    auto& names = manifest_.Names;
    // Carries the last stored bundle name over from the previous batch or the call before a pause,
    // so the comparison goes on unbroken.
    std::string_view previous = lastBundle_.view();
    // Assets are mostly listed bundle by bundle: an entry naming the bundle of the entry before
    // shares its text without a lookup.
    auto store = [&](const Parsed& p) {
        // Must run in the order of parsing, because sameBundle refers to the entry just before.
        // For bundles x, x, y the second entry copies lastBundle_ and the third interns y and
        // replaces it.
        BundleName entry;
        if (p.sameBundle)
            entry.bundleName = lastBundle_;
        else
            entry.bundleName = pool.Intern(p.bundle, p.bundleHash);
        // The atlas and sprite hashes are set only for non-empty text, so these conditions must
        // match those in the parsing loop.
        if (!p.atlas.empty()) entry.atlasName = pool.Intern(p.atlas, p.atlasHash);
        if (!p.sprite.empty()) entry.spriteName = pool.Intern(p.sprite, p.spriteHash);
        if (!p.sameBundle) lastBundle_ = entry.bundleName;
        names.Append(p.key, std::move(entry), p.keyHash);
    };
    while (index_ < count_) {
        // Index 0 counts as a multiple, so a smooth read of a non-empty list pauses before its
        // first entry. paused_here_ keeps the next call from pausing at the same index again.
        if (smooth && index_ % BundleDatas::kNamesPauseEvery == 0 && !paused_here_) {
            paused_here_ = true;
            // The table allows no other call between Append and indexing, so this makes Names
            // usable by others during the pause.
            names.IndexAppended(true);
            return false;
        }
        paused_here_ = false;
        std::int32_t n = std::min(kBatch, count_ - index_);
        if (smooth) {
            // Shortens the batch so that index_ never jumps over a pause point. If the interval
            // were 100, batches would go 32, 32, 32 and 4.
            const std::int32_t toPause = static_cast<std::int32_t>(
                BundleDatas::kNamesPauseEvery - index_ % BundleDatas::kNamesPauseEvery);
            n = std::min(n, toPause);
        }
        std::int32_t parsed = 0;
        try {
            for (; parsed < n; ++parsed) {
                Parsed& p = batch[parsed];
                p.key = reader_.ReadStringView();
                p.bundle = reader_.ReadStringView();
                p.atlas = reader_.ReadStringView();
                p.sprite = reader_.ReadStringView();
                p.keyHash = names.Hash(p.key);
                p.sameBundle = p.bundle == previous;
                previous = p.bundle;
                if (!p.sameBundle) {
                    p.bundleHash = StringPool::Hash(p.bundle);
                    pool.Prefetch(p.bundleHash);
                }
                if (!p.atlas.empty()) {
                    p.atlasHash = StringPool::Hash(p.atlas);
                    pool.Prefetch(p.atlasHash);
                }
                if (!p.sprite.empty()) {
                    p.spriteHash = StringPool::Hash(p.sprite);
                    pool.Prefetch(p.spriteHash);
                }
            }
        } catch (...) {
            // Keeps the entries parsed in full before the failure; the one being read at
            // batch[parsed] is left out.
            for (std::int32_t i = 0; i < parsed; ++i) store(batch[i]);
            names.IndexAppended(true);
            throw;
        }
        // A separate pass after parsing, giving the pool places requested above time to arrive.
        // Entries with sameBundle are skipped as their bundleHash was not set.
        for (std::int32_t i = 0; i < n; ++i)
            if (!batch[i].sameBundle) pool.PrefetchText(batch[i].bundleHash);
        for (std::int32_t i = 0; i < n; ++i) store(batch[i]);
        index_ += n;
    }
    names.IndexAppended(true);
    return true;
}

// bytes is taken by value so that it lives in the coroutine across pauses; manifest is a reference
// and must outlive the task.
engine::Task<void> BundleDatas::Deserialize(BundleDatas& manifest, ByteBuffer bytes, bool smooth) {
    ByteReader reader(bytes);
    auto datas = manifest.ReadDatas(reader, smooth);
    co_await std::move(datas);
    // Created only after the records are read, since both parts share one reader and the name
    // count follows the last record.
    auto names = manifest.ReadNames(reader, smooth);
    co_await std::move(names);
}

engine::Task<void> BundleDatas::ReadDatas(ByteReader& reader, bool smooth) {
    // Lives in the coroutine, so its progress survives each wait for the next frame.
    DatasReading reading(*this, reader);
    while (!reading.Continue(smooth)) {
        auto frame = engine::NextFrame();
        co_await frame;
    }
}

engine::Task<void> BundleDatas::ReadNames(ByteReader& reader, bool smooth) {
    NamesReading reading(*this, reader);
    while (!reading.Continue(smooth)) {
        auto frame = engine::NextFrame();
        co_await frame;
    }
}

void BundleDatas::Read(std::span<const std::uint8_t> bytes) {
    ByteReader reader(bytes);
    // Without smooth, Continue has no pausing path, so a single call reads the whole part or
    // throws.
    DatasReading(*this, reader).Continue(false);
    NamesReading(*this, reader).Continue(false);
}

// Field order must mirror DatasReading::Continue. Count leaves out removed entries just as the
// iteration does, so the stated number matches. resourceName is not written because the reader
// rebuilds it.
void BundleDatas::WriteDatas(ByteWriter& writer) const {
    writer.WriteInt32(static_cast<std::int32_t>(Datas.Count()));
    for (const auto& [name, record] : Datas) {
        writer.WriteString(name);
        writer.WriteString(record->bundleHash.view());
        writer.WriteInt32(static_cast<std::int32_t>(record->bundleFlag));
        writer.WriteInt32(static_cast<std::int32_t>(record->bundleDependencies.size()));
        for (const IString& dep : record->bundleDependencies) writer.WriteString(dep.view());
        writer.WriteInt64(record->bundleSize);
    }
}

// All four strings are written even when empty, as NamesReading reads four for every entry.
void BundleDatas::WriteNames(ByteWriter& writer) const {
    writer.WriteInt32(static_cast<std::int32_t>(Names.Count()));
    for (const auto& [path, entry] : Names) {
        writer.WriteString(path);
        writer.WriteString(entry.bundleName.view());
        writer.WriteString(entry.atlasName.view());
        writer.WriteString(entry.spriteName.view());
    }
}

std::vector<std::uint8_t> BundleDatas::Serialize(const BundleDatas& manifest) {
    ByteWriter writer;
    // Starts with the two four-byte counts. A record with a 10-byte name, a 32-byte hash and two
    // dependencies adds 10 + 32 + 20 + 48 = 110. The sum is only an estimate: dependencies are
    // taken as 24 bytes each, and atlas and sprite text is not counted.
    std::size_t estimate = 8;
    for (const auto& [name, record] : manifest.Datas)
        estimate +=
            name.size() + record->bundleHash.size() + 20 + record->bundleDependencies.size() * 24;
    for (const auto& [path, entry] : manifest.Names)
        estimate += path.size() + entry.bundleName.size() + 6;
    writer.Reserve(estimate);
    manifest.WriteDatas(writer);
    manifest.WriteNames(writer);
    return writer.Take();
}

}  // namespace AB
