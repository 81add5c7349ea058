// Reads, writes and compares a manifest of 100,000 bundles and 300,000 asset names, and prints
// the read time (container to tables) over plain LZ4 decompression of the same container into a
// new buffer. Bundles have 0 to 3 dependencies; in the main manifest nine in ten of them name one
// of 1,000 shared bundles (as shared textures, shaders and fonts are), in the second one every
// dependency names any bundle at random (reported as *_uniform_dependencies).
#include <lz4.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <engine/folders.h>

#include "updater/bundle_datas.h"
#include "updater/bundles.h"
#include "updater/manifest_file.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBundles = 100000;
constexpr int kNames = 300000;
constexpr int kRounds = 7;

// Each digit takes the low four bits of a fresh draw, so 32 digits advance the generator 32 times.
std::string Hex(std::mt19937_64& rng, int n) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < n; ++i) s += digits[rng() & 15];
    return s;
}

// Everything random is drawn from the caller's generator, so the result depends on how far it has
// already advanced. The flag also changes the number of draws, because the one-in-ten test is
// skipped when it is false.
AB::BundleDatas MakeManifest(std::mt19937_64& rng, bool sharedDependencies) {
    AB::BundleDatas m;
    std::vector<AB::IString> names;
    names.reserve(kBundles);
    static const char* folders[] = {"ui", "scenes", "characters", "effects", "audio", "config"};
    for (int i = 0; i < kBundles; ++i) {
        std::string name = std::string(folders[i % 6]) + "_" + std::to_string(i);
        auto r = AB::BundleData::Make(m.Pool(), name, Hex(rng, 32));
        r->bundleFlag = (i % 3 == 0) ? AB::BundleFlag::PreUpdate : AB::BundleFlag::None;
        r->bundleSize = 1000 + static_cast<std::int64_t>(rng() % 2000000);
        const int deps = static_cast<int>(rng() % 4);
        // Dependencies are picked from the names made so far, which rules out cycles and
        // self-references. The first bundle gets none, as a remainder by an empty list's size
        // would be a division by zero. The same name may be drawn twice.
        for (int d = 0; d < deps && i > 0; ++d) {
            const bool shared = sharedDependencies && rng() % 10 != 0;
            // Shared picks come from the first 1,000 bundles, or from fewer while the list is
            // still short: bundle 500 chooses among 500. The remaining tenth may fall on any
            // earlier bundle, including those 1,000.
            const std::size_t pool =
                shared ? std::min<std::size_t>(names.size(), 1000) : names.size();
            r->bundleDependencies.push_back(names[rng() % pool]);
        }
        // The name is taken before the record is moved into the table, after which r no longer
        // holds it.
        names.push_back(r->bundleName);
        m.Datas.Set(name, std::move(r));
    }
    static const char* kinds[] = {".prefab", ".png", ".txt", ".mat", ".asset", ".tsv.txt"};
    for (int i = 0; i < kNames; ++i) {
        // Three consecutive assets share a bundle, and the last, 299,999, gives 99,999. More than
        // three names per bundle would index past the end of the list.
        const AB::IString& bundle = names[static_cast<std::size_t>(i / 3)];
        std::string path = "Assets/Res/" + std::string(folders[i % 6]) + "/" + bundle.str() +
                           "/item_" + std::to_string(i) + kinds[i % 6];
        AB::BundleName entry{bundle, {}, {}};
        // Remainder 1 selects the .png entries. These numbers are all odd, so i % 500 yields 250
        // different atlas names, while each of the 50,000 sprite names is unique.
        if (i % 6 == 1) {
            entry.atlasName = m.Pool().Intern("atlas_" + std::to_string(i % 500));
            entry.spriteName = m.Pool().Intern("sprite_" + std::to_string(i));
        }
        m.Names.Set(path, std::move(entry));
    }
    return m;
}

// Runs the function seven times and returns the fastest in milliseconds. Whatever the function
// allocates and frees within its body is part of the time.
double BestMs(const std::function<void()>& fn) {
    double best = 1e30;
    for (int i = 0; i < kRounds; ++i) {
        auto t0 = Clock::now();
        fn();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return best;
}

struct Timings {
    std::size_t layoutBytes = 0, containerBytes = 0;
    double writeMs = 0, lz4ReusedMs = 0, lz4Ms = 0, readMs = 0, parseMs = 0;
    // Kept after the measurement because main parses it again to build the manifests for the
    // comparison.
    AB::ByteBuffer layout;
};

Timings Measure(const AB::BundleDatas& source) {
    Timings t;
    std::vector<std::uint8_t> container;
    t.writeMs = BestMs([&] { container = AB::ManifestFile::Pack(source); });
    // Unpacked once outside the timing, to learn the output size that the plain LZ4 runs need.
    t.layout = AB::ManifestFile::Unpack(container);
    t.layoutBytes = t.layout.size();
    t.containerBytes = container.size();

    volatile int sink = 0;
    // Allocated and zeroed ahead of the timing, so these runs measure decompression into memory
    // that has already been touched.
    std::vector<char> reused(t.layoutBytes);
    t.lz4ReusedMs = BestMs([&] {
        // The LZ4 data begins after the first four bytes of the container, so both the pointer and
        // the compressed size are shifted by 4.
        sink = LZ4_decompress_safe(reinterpret_cast<const char*>(container.data()) + 4,
                                   reused.data(), static_cast<int>(container.size() - 4),
                                   static_cast<int>(reused.size()));
    });
    // Into a new buffer each time, as a container is decompressed when it is read.
    t.lz4Ms = BestMs([&] {
        // Allocating, zero-filling and freeing this buffer all count towards the time, unlike in
        // the reused case.
        std::vector<char> out(t.layoutBytes);
        sink = LZ4_decompress_safe(reinterpret_cast<const char*>(container.data()) + 4, out.data(),
                                   static_cast<int>(container.size() - 4),
                                   static_cast<int>(out.size()));
    });
    // LZ4 returns the number of bytes written, or a negative value on error. Only the last run's
    // result is still in sink at this point.
    if (sink != static_cast<int>(t.layoutBytes)) {
        std::fprintf(stderr, "plain LZ4 decompression failed\n");
        std::exit(1);
    }

    // Each round reads into a fresh manifest; the previous one is dropped outside the timing.
    auto readInto = [&](const std::function<void(AB::BundleDatas&)>& read) {
        double best = 1e30;
        for (int i = 0; i < kRounds; ++i) {
            // Constructed before the clock starts and destroyed at the end of the iteration, after
            // the time has been taken.
            auto m = std::make_unique<AB::BundleDatas>();
            auto t0 = Clock::now();
            read(*m);
            best = std::min(best,
                            std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            // Guards against timing a read that stopped early: 100,000 bundles and 300,000 names
            // must add up to 400,000.
            if (m->Datas.Count() + m->Names.Count() !=
                static_cast<std::size_t>(kBundles + kNames)) {
                std::fprintf(stderr, "read %zu entries\n", m->Datas.Count() + m->Names.Count());
                std::exit(1);
            }
        }
        return best;
    };
    // Includes unpacking the container, while the next measurement starts from the finished
    // layout, so the gap between them is roughly the cost of unpacking.
    t.readMs = readInto([&](AB::BundleDatas& m) { m.Read(AB::ManifestFile::Unpack(container)); });
    t.parseMs = readInto([&](AB::BundleDatas& m) { m.Read(t.layout); });
    return t;
}

}  // namespace

int main() {
    // The fixed seed repeats the same data on every run. Both manifests draw from this one
    // generator, so swapping their order would change the contents of each.
    std::mt19937_64 rng(42);
    const Timings uniform = Measure(MakeManifest(rng, false));
    AB::BundleDatas source = MakeManifest(rng, true);
    const Timings t = Measure(source);
    const AB::ByteBuffer& layout = t.layout;

    // Comparison: the remote manifest with one bundle in ten changed against a local copy, on
    // an empty data folder (every present-file test answers no).
    const auto folder =
        std::filesystem::temp_directory_path() / ("bench_manifest_" + std::to_string(::getpid()));
    engine::Folders::Configure({}, folder);
    AB::BundleDatas local;
    local.Read(layout);
    double compareMs = 1e30;
    for (int round = 0; round < 3; ++round) {
        // Reset and read again each round, so that every comparison starts from the same state
        // whatever the previous one did to it.
        AB::Bundles::State().msData = AB::BundleDatas{};
        AB::Bundles::State().msData.Read(layout);
        int i = 0;
        // Appending a character makes the hash differ from the local copy for 10,000 of the
        // 100,000 bundles. This happens before the clock starts.
        for (auto& [name, record] : AB::Bundles::State().msData.Datas)
            if (i++ % 10 == 0) record->bundleHash = AB::IString(record->bundleHash.str() + "x");
        auto t0 = Clock::now();
        AB::Bundles::CompareManifests(local, local);
        compareMs = std::min(compareMs,
                             std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    // Read before the reset, which would otherwise clear the state holding this result of the last
    // comparison.
    const std::size_t onNetwork = AB::Bundles::State().CdnDatas.Count();
    AB::Bundles::ResetState();
    std::filesystem::remove_all(folder);

    std::printf("manifest: %d bundles, %d asset names, %zu bytes laid out, %zu in the container\n",
                kBundles, kNames, t.layoutBytes, t.containerBytes);
    std::printf("RESULT read_ms_uniform_dependencies %.2f\n", uniform.readMs);
    // Each ratio divides by the decompression time of its own container, since the two manifests
    // compress differently.
    std::printf("RESULT ratio_read_vs_lz4_decompress_uniform_dependencies %.2f\n",
                uniform.readMs / uniform.lz4Ms);
    std::printf("RESULT write_ms %.2f\n", t.writeMs);
    std::printf("RESULT lz4_decompress_reused_buffer_ms %.2f\n", t.lz4ReusedMs);
    std::printf("RESULT lz4_decompress_ms %.2f\n", t.lz4Ms);
    std::printf("RESULT read_ms %.2f\n", t.readMs);
    std::printf("RESULT parse_only_ms %.2f\n", t.parseMs);
    std::printf("RESULT compare_ms %.2f\n", compareMs);
    std::printf("RESULT compare_on_network %zu\n", onNetwork);
    std::printf("RESULT ratio_read_vs_lz4_decompress %.2f\n", t.readMs / t.lz4Ms);
    return 0;
}
