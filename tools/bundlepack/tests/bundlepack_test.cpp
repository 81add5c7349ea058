// Bundle packer: packing folders and named files, listing, and clear failures on bad input.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "assets/bundle_reader.h"
#include "pack_args.h"

namespace {

namespace fs = std::filesystem;
using assets::AssetKind;

// Tests call the tool in-process through the Run helper, with string streams in place of the
// console. Each test works in a folder of its own.
class BundlePack : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run in parallel out of each other's
        // folders.
        dir_ = fs::temp_directory_path() /
               ("bundlepack_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same process id and test name may have left
        // behind.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "content/Scenes");
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path Write(const std::string& rel, const std::string& body) {
        const fs::path p = dir_ / rel;
        fs::create_directories(p.parent_path());
        // The unnamed stream closes at the end of this statement, so the content is on disk before
        // the tool opens the file. An existing file is replaced.
        std::ofstream(p, std::ios::binary) << body;
        return p;
    }
    int Run(std::vector<std::string> args) {
        // Both streams are emptied first, so checks after a call see the output of that call
        // alone.
        out_.str("");
        err_.str("");
        return bundlepack::Run(args, out_, err_);
    }

    fs::path dir_;
    std::ostringstream out_, err_;
};

TEST_F(BundlePack, PacksAFolderAndNamedFilesWithKindsByNameOrGiven) {
    Write("content/config/launch.json", R"({"cn":{}})");
    Write("content/Scenes/Main.scene", R"({"objects":[{"name":"Root"}]})");
    Write("content/Enemy.template", R"({"objects":[{}]})");
    // The literal is split because a hex escape takes as many hex digits as follow, and the E of
    // ELF is one. The explicit length makes it exactly four bytes, which the size check on the
    // packed data relies on.
    const auto dll = Write("host.so", std::string("\x7f"
                                                  "ELF",
                                                  4));
    const auto out = dir_ / "main.ab";

    // Three files from the folder and two named ones make the five assets. Both named ones use the
    // same binary file, so their different kinds can only come from the prefix and from the name.
    ASSERT_EQ(Run({"pack", out.string(), "--prefix", "Assets/Res/", (dir_ / "content").string(),
                   "--asset", "bytes:Assets/Res/Dlls/Host.bytes=" + dll.string(), "--asset",
                   "Assets/raw.txt=" + dll.string()}),
              0)
        << err_.str();
    EXPECT_NE(out_.str().find("packed 5 assets"), std::string::npos);

    const auto r = assets::BundleReader::ReadFile(out);
    ASSERT_EQ(r.Entries().size(), 5u);
    // Folder files come sorted by path, then the named files in their order.
    EXPECT_EQ(r.Entries()[0].name, "Assets/Res/Enemy.template");
    // Path order compares characters by code, which puts upper case first: Enemy, Scenes, config.
    // Sorting without regard to case would put config first and break these indexes.
    EXPECT_EQ(r.Entries()[0].kind, AssetKind::Template);
    EXPECT_EQ(r.Entries()[1].name, "Assets/Res/Scenes/Main.scene");
    EXPECT_EQ(r.Entries()[1].kind, AssetKind::Scene);
    EXPECT_EQ(r.Entries()[2].name, "Assets/Res/config/launch.json");
    EXPECT_EQ(r.Entries()[2].kind, AssetKind::Text);
    // The "bytes:" prefix decides here; by its name alone the asset would be text.
    EXPECT_EQ(r.Entries()[3].kind, AssetKind::Bytes);
    EXPECT_EQ(r.Entries()[4].kind, AssetKind::Text);
    EXPECT_EQ(r.Data(r.Entries()[3]).size(), 4u);

    ASSERT_EQ(Run({"list", out.string()}), 0);
    EXPECT_NE(out_.str().find("5 assets"), std::string::npos);
    EXPECT_NE(out_.str().find("bytes"), std::string::npos);
    EXPECT_NE(out_.str().find("Assets/Res/Dlls/Host.bytes"), std::string::npos);
}

TEST_F(BundlePack, KindFollowsTheFileName) {
    // The less obvious rows are the upper-case extension, ".bytes" falling back to text, and a
    // name with ".png" in the middle, where only the last extension counts.
    const std::pair<const char*, AssetKind> cases[] = {
        {"a/Logo.PNG", AssetKind::Texture},  {"b.jpg", AssetKind::Texture},
        {"b.jpeg", AssetKind::Texture},      {"x/Morv_Logo.scene", AssetKind::Scene},
        {"e.template", AssetKind::Template}, {"c.json", AssetKind::Text},
        {"d.bytes", AssetKind::Text},        {"scene.png.txt", AssetKind::Text},
    };
    for (const auto& [name, kind] : cases) {
        EXPECT_EQ(bundlepack::KindForName(name), kind) << name;
    }
}

TEST_F(BundlePack, BadInputFailsWithAClearErrorAndLeavesNoOutput) {
    Write("bad/broken.scene", "{not json");
    Write("dup/a.txt", "1");
    // Used twice: as "t.png" its content is refused as a texture, while as "A.TXT" it is plain
    // text and gets as far as the name check. That name clashes with "a.txt", so names are
    // compared without regard to case.
    Write("fake.png", "not an image");
    const auto out = (dir_ / "out.ab").string();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int code;
        const char* message_part;
    };
    // Code 2 stands for a wrong command line, code 1 for a correct one whose files are missing or
    // unusable.
    const Case cases[] = {
        {"no command", {}, 2, "no command"},
        {"unknown command", {"explode"}, 2, "unknown command"},
        {"pack without inputs", {"pack", out}, 2, "at least one input"},
        {"asset without name", {"pack", out, "--asset", "=x"}, 2, "NAME=FILE"},
        {"unknown option", {"pack", out, "--fast", "x"}, 2, "unknown option"},
        {"missing folder", {"pack", out, (dir_ / "nope").string()}, 1, "no such folder"},
        {"missing file",
         {"pack", out, "--asset", "a=" + (dir_ / "nope").string()},
         1,
         "no such file"},
        {"bad scene", {"pack", out, (dir_ / "bad").string()}, 1, "broken.scene"},
        {"fake texture",
         {"pack", out, "--asset", "t.png=" + (dir_ / "fake.png").string()},
         1,
         "PNG or JPEG"},
        {"duplicate names",
         {"pack", out, (dir_ / "dup").string(), "--asset", "A.TXT=" + (dir_ / "fake.png").string()},
         1,
         "duplicate"},
        {"list of a missing file", {"list", (dir_ / "nope.ab").string()}, 1, "does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(c.args), c.code);
        EXPECT_NE(err_.str().find(c.message_part), std::string::npos) << err_.str();
        // All cases share one output path, so a file left by any of them would fail this check for
        // the later ones too.
        EXPECT_FALSE(fs::exists(out));
    }
}

// Runs the real program; returns its exit code and what it wrote to stderr.
int RunProgram(const std::vector<std::string>& args, std::string& err) {
    std::string cmd = BUNDLEPACK_PATH;
    // Quotes keep spaces in a path within one argument; the arguments must hold no single quote
    // themselves.
    for (const auto& a : args) cmd += " '" + a + "'";
    // The order matters: stderr is first pointed at the pipe, then stdout at /dev/null. The other
    // way round, both would be thrown away.
    cmd += " 2>&1 >/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[512];
    err.clear();
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) err.append(buf, n);
    // pclose returns a wait status, not an exit code. A program killed by a signal yields -1,
    // which cannot pass for the expected 1.
    const int status = ::pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(BundlePack, ListOfADamagedBundleReportsTheFaultAndExitsNonZero) {
    Write("content/a.txt", "hello");
    const auto good = dir_ / "good.ab";
    ASSERT_EQ(Run({"pack", good.string(), (dir_ / "content").string()}), 0);
    std::ifstream in(good, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    // Each case damages one thing in a good bundle: its length, its end, its first four bytes, or
    // bytes 12 to 15. The last patch keeps the total size, and its explicit length is needed
    // because it contains zero bytes.
    const std::pair<std::string, const char*> cases[] = {
        {bytes.substr(0, 9), "truncated header"},
        {bytes.substr(0, bytes.size() - 2), "outside the data area"},
        {"XXXX" + bytes.substr(4), "bad magic"},
        {bytes.substr(0, 12) + std::string("\xff\xff\x00\x00", 4) + bytes.substr(16),
         "past the end"},
    };
    for (const auto& [content, message] : cases) {
        SCOPED_TRACE(message);
        const auto bad = Write("bad.ab", content);
        std::string err;
        EXPECT_EQ(RunProgram({"list", bad.string()}, err), 1);
        EXPECT_NE(err.find(message), std::string::npos) << err;
        // The path in the message comes from List, which puts it before the reader's own text.
        EXPECT_NE(err.find("bad.ab"), std::string::npos) << err;
    }
}

}  // namespace
