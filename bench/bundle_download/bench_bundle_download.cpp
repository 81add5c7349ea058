// Downloads 200 bundles of 1 MiB from the devserver on loopback through Bundles (the upgrade's
// queue: 5 requests at a time, one new request per frame, each written to a file and checked),
// and the same files with the curl tool, 5 transfers at a time, in the same run; prints both
// times and the throughput ratio (curl's time over ours).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <contentbuild/content_build.h>
#include <devserver/test_server.h>
#include <engine/engine.h>
#include <engine/scene_object.h>
#include <engine/text_assets.h>
#include <launcher/entrance.h>
#include <updater/assets.h>
#include <updater/bundle_digest.h>
#include <updater/bundles.h>
#include <updater/testing/reset.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kBundles = 200;
constexpr std::size_t kBundleBytes = 1u << 20;
constexpr int kRounds = 3;

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// Runs curl with 5 parallel transfers over the URLs, writing into folder; returns its time.
double RunCurl(const std::vector<std::string>& urls, const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path config = folder / "curl.config";
    {
        std::ofstream out(config);
        for (std::size_t i = 0; i < urls.size(); ++i)
            out << "url = \"" << urls[i] << "\"\noutput = \""
                << (folder / ("b" + std::to_string(i))).string() << "\"\n";
    }
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execlp("curl", "curl", "--silent", "--no-progress-meter", "--fail", "--parallel",
                 "--parallel-max", "5", "--config", config.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double seconds = Seconds(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "curl failed (status %d)\n", status);
        std::exit(1);
    }
    return seconds;
}

// One upgrade through Bundles on an empty data folder; returns the time until every bundle is
// written (the upgrade's settle pause afterwards is not counted).
double RunBundles(const fs::path& data, const fs::path& packaged, const std::string& root) {
    fs::remove_all(data);
    AB::testing::ResetUpdaterState();
    engine::EngineOptions options;
    options.data_dir = data;
    options.packaged_dir = packaged;
    engine::Engine::Initialize(options);
    AB::Bundles::RegisterType();
    engine::SceneObject::Create("Launch")->AddComponent<AB::Bundles>();
    Morv::Entrance::SetEntranceInfo("flag_debug", "1.0.0");
    AB::Assets::AssetRootPath = root;

    bool initialised = false;
    engine::StartTask([](bool* done) -> engine::Task<void> {
        auto init = AB::Assets::Initialize(true, true, true, true);
        co_await std::move(init);
        *done = true;
    }(&initialised));
    const auto limit = Clock::now() + std::chrono::seconds(60);
    while (!initialised && Clock::now() < limit) {
        engine::Engine::RunFrame();
        std::this_thread::yield();
    }
    if (AB::Bundles::State().m_UpdateList.size() != static_cast<std::size_t>(kBundles)) {
        std::fprintf(stderr, "the manifest lists %zu bundles to download\n",
                     AB::Bundles::State().m_UpdateList.size());
        std::exit(1);
    }

    const auto start = Clock::now();
    engine::StartTask(AB::Bundles::UpgradeChangedBundles(nullptr, nullptr));
    // Frames back to back (yielding the core between them): the queue's own pace.
    while (AB::Bundles::isDownloading() && Clock::now() < limit) {
        engine::Engine::RunFrame();
        std::this_thread::yield();
    }
    const double seconds = Seconds(start);
    if (AB::Bundles::isDownloading()) {
        std::fprintf(stderr, "the downloads did not finish\n");
        std::exit(1);
    }
    // Every bundle must be in place with its size before the time counts.
    for (const auto& [name, record] : AB::Bundles::State().msData.Datas) {
        std::error_code ec;
        const auto size = fs::file_size(data / "AssetBundles" / record->resourceName.view(), ec);
        if (ec || static_cast<std::int64_t>(size) != record->bundleSize) {
            std::fprintf(stderr, "bundle %s is not in place\n", std::string(name).c_str());
            std::exit(1);
        }
    }
    engine::Engine::Shutdown();
    AB::testing::ResetUpdaterState();
    return seconds;
}

}  // namespace

int main() {
    const fs::path work =
        fs::temp_directory_path() / ("bench_bundle_download_" + std::to_string(::getpid()));
    fs::create_directories(work);
    devserver::TestServer server;

    contentbuild::ContentSpec spec;
    spec.version = "1.0.0";
    std::mt19937_64 rng(7);
    for (int i = 0; i < kBundles; ++i) {
        contentbuild::BundleSpec bundle;
        bundle.name = "bundle" + std::to_string(i);
        std::vector<std::uint8_t> bytes(kBundleBytes);
        for (std::size_t b = 0; b < bytes.size(); b += 8) {
            const std::uint64_t x = rng();
            std::memcpy(bytes.data() + b, &x, 8);
        }
        bundle.assets.push_back(
            {"Assets/Bench/" + bundle.name + ".bytes", assets::AssetKind::Bytes, std::move(bytes)});
        spec.bundles.push_back(std::move(bundle));
    }
    const auto built = contentbuild::Build(spec, server.ContentDir(), work / "packaged");
    std::vector<std::string> urls;
    std::int64_t total = 0;
    for (const auto& [name, bundle] : built.bundles) {
        urls.push_back(server.HttpUrl("/cdn/android/AssetBundles/" + bundle.resourceName));
        total += bundle.size;
    }

    double curlBest = 1e9, oursBest = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        curlBest = std::min(curlBest, RunCurl(urls, work / "curl"));
        oursBest = std::min(oursBest, RunBundles(work / "data", work / "packaged",
                                                 server.HttpUrl("/cdn/") + "android"));
    }
    fs::remove_all(work);

    const double mib = static_cast<double>(total) / (1 << 20);
    std::printf("bundle_download: %d bundles, %.1f MiB over loopback HTTP, best of %d rounds\n",
                kBundles, mib, kRounds);
    std::printf("RESULT curl_seconds %.3f\n", curlBest);
    std::printf("RESULT bundles_seconds %.3f\n", oursBest);
    std::printf("RESULT curl_mib_per_s %.1f\n", mib / curlBest);
    std::printf("RESULT bundles_mib_per_s %.1f\n", mib / oursBest);
    // Every download is checked against its digest; the digest alone, over 256 MiB:
    {
        const std::vector<std::uint8_t> block(64u << 20, 0x5A);
        const auto start = std::chrono::steady_clock::now();
        std::size_t sink = 0;
        for (int i = 0; i < 4; ++i) sink += AB::BundleDigest(block).size();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("RESULT digest_gib_per_s %.2f\n", (sink > 0 ? 0.25 : 0.0) / seconds);
    }
    std::printf("RESULT ratio_vs_curl %.2f\n", curlBest / oursBest);
    return 0;
}
