// Bundle requests on local files: file:// URLs and paths, done flag, error text and bundle.
#include <gtest/gtest.h>

#include <fstream>

#include <engine/engine.h>
#include <engine/testing/engine_fixture.h>

#include "assets/bundle_request.h"
#include "assets/bundle_writer.h"
#include "run_frames.h"

namespace {

using assets::BundleRequest;

// The scheme may be in any case, and the host may be empty or localhost. Escapes are decoded, so
// %2F becomes a real slash. Text without a scheme comes back unchanged, relative paths included.
TEST(BundleRequestUrl, FileUrlsAndPathsNameLocalFiles) {
    const std::pair<const char*, const char*> good[] = {
        {"file:///data/app/AssetBundles/logo.ab", "/data/app/AssetBundles/logo.ab"},
        {"FILE://localhost/a/b.ab", "/a/b.ab"},
        {"file:///with%20blank/x%2Fy.ab", "/with blank/x/y.ab"},
        {"/plain/path.ab", "/plain/path.ab"},
        {"relative/path.ab", "relative/path.ab"},
    };
    for (const auto& [url, path] : good) EXPECT_EQ(assets::LocalPathOf(url), path) << url;

    // Besides other schemes and hosts, this covers an escape cut short, one with non-hex digits, a
    // host with no path, and empty text. A decoded %00 would end the path early in calls that take
    // C strings.
    const char* bad[] = {"https://cdn.example/a.ab",
                         "file://other-host/a.ab",
                         "file:///a%2",
                         "file:///a%zz",
                         "file:///a%00b",
                         "file://localhost",
                         ""};
    for (const char* url : bad) {
        EXPECT_THROW(assets::LocalPathOf(url), assets::BundleError) << url;
    }
}

class BundleRequests : public ::testing::Test {
protected:
    void TearDown() override { assets::Bundle::UnloadAll(false); }

    // Used for failing requests too: they must also reach the done state, with the reason left in
    // Error(). The request is held by reference and has to outlive the task.
    void Send(BundleRequest& request) {
        auto handle = engine::StartTask(request.Send());
        ASSERT_TRUE(assets::testing::RunFramesUntil([&] { return request.IsDone(); }));
        EXPECT_TRUE(handle.IsDone());
    }
    std::filesystem::path WriteBundle() {
        assets::BundleWriter w;
        w.Add("Assets/a.txt", assets::AssetKind::Text, {'h', 'i'});
        // The blank in the file name makes the URL test need an escape.
        const auto path = engine_.PackagedDir() / "AssetBundles" / "a b.ab";
        std::filesystem::create_directories(path.parent_path());
        w.WriteFile(path);
        return path;
    }

    engine::testing::EngineFixture engine_;
};

TEST_F(BundleRequests, LoadsABundleFromAFileUrl) {
    const auto path = WriteBundle();
    std::string url = "file://" + path.string();
    // Swaps the 6 characters of the file name for their escaped form. The path is absolute, so the
    // URL has three slashes and an empty host.
    url.replace(url.find("a b.ab"), 6, "a%20b.ab");
    BundleRequest request(url);
    // Constructing a request does not start it; Send does.
    EXPECT_FALSE(request.IsDone());
    Send(request);
    EXPECT_EQ(request.Error(), "");
    auto bundle = request.GetBundle();
    ASSERT_TRUE(bundle);
    auto text = bundle->LoadAsset<assets::TextAsset>("Assets/a.txt");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->Text(), "hi");
    request.Dispose();
    // After Dispose the request no longer gives out the bundle.
    EXPECT_FALSE(request.GetBundle());
    // A second send fails its task.
    EXPECT_TRUE(engine::StartTask(request.Send()).Failed());
}

TEST_F(BundleRequests, FailuresEndDoneWithAnErrorTextAndNoBundle) {
    const auto path = WriteBundle();
    const auto cut = path.parent_path() / "cut.ab";
    std::filesystem::copy_file(path, cut);
    // 12 bytes is less than the 16-byte header.
    std::filesystem::resize_file(cut, 12);
    const std::pair<std::string, const char*> cases[] = {
        {"file://" + (path.parent_path() / "missing.ab").string(), "does not exist"},
        {cut.string(), "truncated header"},
        {"http://127.0.0.1:1/a.ab", "local files only"},
    };
    for (const auto& [url, message] : cases) {
        SCOPED_TRACE(url);
        BundleRequest request(url);
        Send(request);
        EXPECT_NE(request.Error().find(message), std::string::npos) << request.Error();
        EXPECT_FALSE(request.GetBundle());
    }
}

}  // namespace
