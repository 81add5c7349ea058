// The content builder: folder layout and manifests of a small description, bad descriptions
// refused with their reason, the tool's exit codes, and host libraries signed with a release.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <hotupdate/signed_library.h>
#include <updater/hot_update_config.h>
#include <updater/manifest_file.h>

#include "contentbuild/content_build.h"

namespace contentbuild {
namespace {

namespace fs = std::filesystem;

// Gives each test its own scratch folder, removed afterwards, and runs the built tool as a
// separate process so that real exit codes can be checked.
class ContentBuild : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests apart when several test processes run at
        // once, since they share the system's temporary folder.
        root_ = fs::temp_directory_path() /
                ("contentbuild-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id may have left if it died before
        // TearDown, so that no stale file satisfies an existence check.
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    std::string Write(const std::string& name, const std::string& text) {
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before the path is handed to LoadSpec or the tool.
        std::ofstream(root_ / name, std::ios::binary) << text;
        return (root_ / name).string();
    }
    // Runs through the shell, which splits args at blanks, and drops the error output. std::system
    // returns a wait status, not an exit code, so it has to be unpacked; a status without a normal
    // exit becomes -1, which no test expects.
    int Tool(const std::string& args) {
        const int status =
            std::system((std::string(CONTENTBUILD_PATH) + " " + args + " 2>/dev/null").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    fs::path root_;
};

// Builds one packaged bundle and one that is only for delivery, then reads the results back with
// the updater's own manifest and configuration readers, so the builder is held to the format those
// readers accept.
TEST_F(ContentBuild, WritesBothFoldersWithTheirManifests) {
    ContentSpec spec;
    spec.version = "2.1.0";
    spec.loadingLanBundle = "texts";
    spec.hotUpdateAssemblies = {"Game.bytes"};
    spec.metadata = {{"GameCore.dll", "GameCore"}};
    spec.builtinTexts["cdn_url"] = "https://cdn.example/res";
    BundleSpec texts;
    texts.name = "texts";
    texts.packaged = true;
    texts.assets.push_back({"Assets/a.txt", assets::AssetKind::Text, {'h', 'i'}});
    BundleSpec code;
    code.name = "code";
    code.dependencies = {"texts"};
    // Deliberately far from the three bytes of the asset below: the manifest must show 12345,
    // which proves that a stated size takes precedence over the real one.
    code.statedSize = 12345;
    code.assets.push_back({"Assets/Res/Dlls/Game.bytes", assets::AssetKind::Text, {1, 2, 3}});
    spec.bundles = {texts, code};
    const auto built = Build(spec, root_ / "cdn", root_ / "packaged");

    const auto& t = built.bundles.at("texts");
    // Compared with the hash the build itself returned, so the test fixes the form name_hash.ab
    // without depending on a particular hash value.
    EXPECT_EQ(t.resourceName, "texts_" + t.hash + ".ab");
    EXPECT_EQ(t.hash.size(), 32u);
    EXPECT_TRUE(fs::exists(root_ / "cdn/android/AssetBundles" / t.resourceName));
    EXPECT_TRUE(fs::exists(root_ / "packaged/AssetBundles" / t.resourceName));
    EXPECT_FALSE(
        fs::exists(root_ / "packaged/AssetBundles" / built.bundles.at("code").resourceName));

    // The delivered manifest has the version in its file name, the packaged one has a fixed name.
    const auto remote =
        AB::ManifestFile::ReadFile(root_ / "cdn/android/AssetBundles/AssetBundles_2.1.0.ab");
    const auto packaged =
        AB::ManifestFile::ReadFile(root_ / "packaged/AssetBundles/AssetBundles.ab");
    EXPECT_EQ((*remote.Datas.Find("code"))->bundleSize, 12345);
    EXPECT_EQ((*remote.Datas.Find("code"))->bundleDependencies.at(0), "texts");
    // The same bundle is flagged differently in each manifest: PreUpdate alone in the delivered
    // one, with StreamingAssets added in the packaged one.
    EXPECT_EQ((*remote.Datas.Find("texts"))->bundleFlag, AB::BundleFlag::PreUpdate);
    EXPECT_EQ((*packaged.Datas.Find("texts"))->bundleFlag,
              AB::BundleFlag::PreUpdate | AB::BundleFlag::StreamingAssets);
    // The asset was given as Assets/Res/Dlls/Game.bytes; the manifest's name table is keyed by the
    // lower-case path.
    EXPECT_EQ(remote.Names.Find("assets/res/dlls/game.bytes")->bundleName, "code");

    // A missing file reads as an empty string, so it shows up as a failed comparison below and not
    // as an exception.
    auto read = [&](const fs::path& p) {
        std::ifstream in(root_ / p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(read("cdn/version.txt"), "2.1.0");
    EXPECT_EQ(read("packaged/resources/res_version.txt"), "2.1.0");
    // The description names the bundle "texts", but the written file holds its full resource name
    // with the hash.
    EXPECT_EQ(read("packaged/resources/loadingLanBundleName.txt"), t.resourceName);
    EXPECT_EQ(read("packaged/resources/cdn_url.txt"), "https://cdn.example/res");
    const std::string config = read("packaged/HotUpdateConfig.json");
    const auto hot =
        AB::HotUpdateConfig::Read(std::vector<std::uint8_t>(config.begin(), config.end()));
    EXPECT_EQ(hot.hotNames, (std::vector<std::string>{"Game.bytes"}));
    EXPECT_EQ(hot.aotNames, (std::vector<std::string>{"GameCore.dll"}));
    EXPECT_TRUE(fs::exists(root_ / "packaged/GameCore.dll.bytes"));
}

TEST_F(ContentBuild, BadDescriptionsAreRefusedWithTheirReason) {
    // The field what labels the case in a failure message, json is the whole description, and
    // reason is a fragment that the error text must contain.
    struct Case {
        const char* what;
        const char* json;
        const char* reason;
    };
    const Case cases[] = {
        {"unknown dependency",
         R"({"bundles":[{"name":"a","dependencies":["b"],"assets":[{"path":"x","kind":"text","text":"t"}]}]})",
         "depends on unknown b"},
        {"repeated name", R"({"bundles":[{"name":"a","assets":[]},{"name":"a","assets":[]}]})",
         "repeats: a"},
        {"unknown kind", R"({"bundles":[{"name":"a","assets":[{"path":"x","kind":"movie"}]}]})",
         "unknown asset kind movie"},
        {"texture that is no picture",
         R"({"bundles":[{"name":"a","assets":[{"path":"p.png","kind":"texture","text":"no"}]}]})",
         "asset p.png"},
        {"missing file",
         R"({"bundles":[{"name":"a","assets":[{"path":"x","kind":"text","file":"nope.txt"}]}]})",
         "cannot read"},
        {"not JSON", "{", "content.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = Write("content.json", c.json);
        std::string error;
        // Loading and building share one try block, so a case passes whichever of the two refuses
        // it. Only ContentError is caught; another exception type escapes and fails the test.
        try {
            Build(LoadSpec(file), root_ / "cdn", root_ / "packaged");
        } catch (const ContentError& e) {
            error = e.what();
        }
        // If nothing was thrown, error is still empty and the fragment is not found, so an
        // accepted bad description fails here too.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST_F(ContentBuild, ToolExitsWithItsCodes) {
    const std::string good =
        Write("good.json",
              R"({"bundles":[{"name":"a","assets":[{"path":"x","kind":"text","text":"t"}]}]})");
    const std::string bad = Write("bad.json", R"({"bundles":[{"name":"a","dependencies":["z"]}]})");
    // Starts with a blank because it is appended directly to the description's path on the command
    // line.
    const std::string dirs =
        " --cdn-dir " + (root_ / "cdn").string() + " --packaged-dir " + (root_ / "p").string();
    EXPECT_EQ(Tool(good + dirs), 0);
    // The dependency "z" names no bundle, so this is bad input (1). The two calls below are bad
    // usage (2): folders left out, and a --bundle value without an equals sign.
    EXPECT_EQ(Tool(bad + dirs), 1);
    EXPECT_EQ(Tool(good), 2);
    EXPECT_EQ(Tool(good + dirs + " --bundle nonsense"), 2);
}

TEST_F(ContentBuild, SignsAHostLibraryWithItsReleaseForTheBuildsKey) {
    // The literal is split because E is a hex digit: written in one piece, the escape \x7f would
    // swallow it. The result is the four-byte ELF mark followed by 500 filler bytes.
    const std::string library = Write("host.so", std::string("\x7f"
                                                             "ELF") +
                                                     std::string(500, 'h'));
    const std::string out = (root_ / "host.signed").string();
    const std::string key = std::string(" --key ") + HOTUPDATE_SIGNING_KEY_FILE;
    // An ASSERT, since the checks below read the file that this call writes.
    ASSERT_EQ(Tool("sign-host " + library + key + " --release 42 --out " + out), 0);
    std::ifstream in(out, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    // On success the verifier hands back the release number that was signed in, here 42.
    EXPECT_EQ(hotupdate::VerifySigned(bytes, hotupdate::TrustedKey()), 42u);
    // "many" is no number, so the argument check stops it with 2. The next two calls pass that
    // check and fail while signing, with 1: first a key file that is no PEM, then a release that
    // parses as a number but is refused by the signing step.
    EXPECT_EQ(Tool("sign-host " + library + key + " --release many --out " + out), 2);
    EXPECT_EQ(Tool("sign-host " + library + " --key " + library + " --release 1 --out " + out), 1);
    EXPECT_EQ(Tool("sign-host " + library + key + " --release 100000000 --out " + out), 1);
}

}  // namespace
}  // namespace contentbuild
