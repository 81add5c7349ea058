// Metadata loading: result codes for good, repeated, malformed and wrongly-moded input.
#include <gtest/gtest.h>

#include <string>

#include "hotupdate/loader.h"

namespace {

using hotupdate::LoadCode;
using hotupdate::Loader;
using hotupdate::MetadataMode;
using Bytes = std::vector<std::uint8_t>;

TEST(HotUpdateMetadata, LoadsOncePerAssemblyInEitherMode) {
    // Names of their own per run: loaded metadata stays for the process.
    static int run = 0;
    const std::string name_a = "Core.meta.a" + std::to_string(run);
    const std::string name_b = "System.meta.b" + std::to_string(run++);
    const Bytes a = hotupdate::MakeMetadata(name_a, Bytes{1, 2, 3});
    const Bytes b = hotupdate::MakeMetadata(name_b, Bytes{});
    EXPECT_FALSE(Loader::IsMetadataLoaded(name_a));
    EXPECT_EQ(Loader::LoadMetadata(a, MetadataMode::SuperSet), LoadCode::Ok);
    EXPECT_TRUE(Loader::IsMetadataLoaded(name_a));
    EXPECT_EQ(Loader::LoadMetadata(b, MetadataMode::Consistent), LoadCode::Ok);
    EXPECT_EQ(Loader::LoadMetadata(a, MetadataMode::SuperSet), LoadCode::AlreadyLoaded);
}

TEST(HotUpdateMetadata, BadInputGivesACodeAndLoadsNothing) {
    const Bytes good = hotupdate::MakeMetadata("Game.meta.bad", Bytes{9});
    auto with = [&](auto change) {
        Bytes b = good;
        change(b);
        return b;
    };
    const struct {
        const char* name;
        Bytes bytes;
        int mode;
        LoadCode code;
    } cases[] = {
        {"mode 2", good, 2, LoadCode::UnsupportedMode},
        {"negative mode", good, -1, LoadCode::UnsupportedMode},
        {"empty", {}, 1, LoadCode::BadFormat},
        {"bad magic", with([](Bytes& b) { b[0] = 'X'; }), 1, LoadCode::BadFormat},
        {"header only", Bytes(good.begin(), good.begin() + 9), 1, LoadCode::BadFormat},
        {"name cut short", Bytes(good.begin(), good.begin() + 14), 1, LoadCode::BadFormat},
        {"empty name", with([](Bytes& b) { b[8] = 0; }), 1, LoadCode::BadFormat},
        {"name too long", with([](Bytes& b) { b[9] = 1; }), 1, LoadCode::BadFormat},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Loader::LoadMetadata(c.bytes, c.mode), c.code);
    }
    EXPECT_FALSE(Loader::IsMetadataLoaded("Game.meta.bad"));
}

TEST(HotUpdateMetadata, CodesHaveNamesForTheLog) {
    EXPECT_STREQ(hotupdate::LoadCodeName(LoadCode::Ok), "Ok");
    EXPECT_STREQ(hotupdate::LoadCodeName(LoadCode::AssemblyNotFound), "AssemblyNotFound");
    EXPECT_EQ(static_cast<int>(LoadCode::AssemblyNotFound), 3);
    EXPECT_STREQ(hotupdate::LoadCodeName(static_cast<LoadCode>(42)), "Unknown");
    EXPECT_THROW(hotupdate::MakeMetadata("", Bytes{}), hotupdate::HotUpdateError);
}

}  // namespace
