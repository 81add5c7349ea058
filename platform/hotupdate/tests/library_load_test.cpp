// Loading host libraries from memory: registration of types and services, their use from the
// engine, and refusal of libraries that are unsigned, mis-signed or whose entry point fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <engine/engine.h>
#include <engine/log.h>
#include <engine/preferences.h>
#include <engine/scene_object.h>
#include <engine/testing/engine_fixture.h>
#include <engine/type_registry.h>

#include "host_component.h"
#include "hotupdate/loader.h"
#include "load_with_key.h"
#include "test_keys.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using hotupdate::detail::LoadAssemblyWithKey;

Bytes ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What the test host's service offers (see fixtures/test_host.c).
struct TestHostService {
    int (*starts)();
    int64_t (*last_total)();
};

class HostLibraryLoad : public ::testing::Test {
protected:
    static const hotupdate::testing::TestKeys& Keys() {
        static const auto keys = hotupdate::testing::MakeKeys();
        return keys;
    }
    static Bytes Signed(const char* path, std::uint64_t release = 1) {
        return hotupdate::SignLibrary(ReadFile(path), Keys().private_key, release);
    }
    engine::testing::EngineFixture engine_;
    engine::LogCapture log_;
};

TEST_F(HostLibraryLoad, RegisteredComponentRunsWithFieldsSetByName) {
    const auto& record = LoadAssemblyWithKey(Signed(TEST_HOST_OK), Keys().public_key);
    ASSERT_EQ(record.component_types, std::vector<std::string>{"TestHost.Counter"});
    ASSERT_EQ(record.services, std::vector<std::string>{"TestHost.Service"});
    EXPECT_EQ(record.sha256.size(), 64u);
    auto* service = static_cast<TestHostService*>(hotupdate::Services::Find("TestHost.Service"));
    ASSERT_NE(service, nullptr);

    const engine::TypeInfo* info = engine::TypeRegistry::Find("TestHost.Counter");
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->IsA(hotupdate::kHostComponentBase));
    ASSERT_NE(info->FindField("label"), nullptr);

    const int starts_before = service->starts();
    auto object = engine::SceneObject::Create("Counter Object");
    auto component = object->AddComponent("TestHost.Counter");
    using engine::TypeRegistry;
    TypeRegistry::SetField(*component, "step", engine::FieldValue(5));
    TypeRegistry::SetField(*component, "scale", engine::FieldValue(0.25));
    TypeRegistry::SetField(*component, "loud", engine::FieldValue(true));
    TypeRegistry::SetField(*component, "label", engine::FieldValue("hi"));
    EXPECT_EQ(TypeRegistry::GetField(*component, "step").As<int64_t>(), 5);
    EXPECT_DOUBLE_EQ(TypeRegistry::GetField(*component, "scale").As<double>(), 0.25);
    EXPECT_TRUE(TypeRegistry::GetField(*component, "loud").As<bool>());
    EXPECT_EQ(TypeRegistry::GetField(*component, "label").As<std::string>(), "hi");
    // Kinds convert as for any engine field; a text does not fit an int field.
    EXPECT_THROW(TypeRegistry::SetField(*component, "step", engine::FieldValue("x")),
                 engine::FieldError);

    engine::Engine::RunFrames(3);
    EXPECT_EQ(service->starts(), starts_before + 1);
    EXPECT_EQ(service->last_total(), 15);
    EXPECT_TRUE(
        log_.Contains(engine::LogLevel::Info, "test host started on Counter Object with label hi"));

    // The same bytes again: the first load's record, nothing run a second time.
    const auto& again = LoadAssemblyWithKey(Signed(TEST_HOST_OK), Keys().public_key);
    EXPECT_EQ(&again, &record);
}

TEST_F(HostLibraryLoad, AnOlderReleaseIsRefusedOnceANewerOneWasAccepted) {
    EXPECT_EQ(LoadAssemblyWithKey(Signed(TEST_HOST_OK, 5), Keys().public_key).release, 5u);
    EXPECT_EQ(engine::Preferences::GetString(hotupdate::kHighestReleaseKey), "5");
    for (const bool restarted : {false, true}) {
        SCOPED_TRACE(restarted ? "after a restart" : "same process");
        if (restarted) engine_.Restart();
        try {
            LoadAssemblyWithKey(Signed(TEST_HOST_OK, 4), Keys().public_key);
            ADD_FAILURE() << "loaded";
        } catch (const hotupdate::ReleaseError& e) {
            EXPECT_NE(std::string(e.what()).find("its release 4 is older than release 5"),
                      std::string::npos)
                << e.what();
        }
        // The same release again, and a newer one, are accepted; the newer one is remembered.
        EXPECT_NO_THROW(LoadAssemblyWithKey(Signed(TEST_HOST_OK, 5), Keys().public_key));
    }
    EXPECT_NO_THROW(LoadAssemblyWithKey(Signed(TEST_HOST_OK, 6), Keys().public_key));
    EXPECT_EQ(engine::Preferences::GetString(hotupdate::kHighestReleaseKey), "6");
    EXPECT_THROW(LoadAssemblyWithKey(Signed(TEST_HOST_OK, 5), Keys().public_key),
                 hotupdate::ReleaseError);
}

TEST_F(HostLibraryLoad, FailedEntryPointsKeepNothingTheyRegistered) {
    const struct {
        const char* name;
        const char* path;
        const char* message_part;
        const char* type_name;
    } cases[] = {
        {"entry returns an error", TEST_HOST_FAIL, "failed with 7", "TestHostFail.Counter"},
        {"name registered twice", TEST_HOST_DUP, "already registered", "TestHostDup.Counter"},
        {"no entry point", TEST_HOST_NOENTRY, "no entry point client_host_entry", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            LoadAssemblyWithKey(Signed(c.path), Keys().public_key);
            ADD_FAILURE() << "loaded";
        } catch (const hotupdate::LoadError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
        }
        if (c.type_name) {
            EXPECT_EQ(engine::TypeRegistry::Find(c.type_name), nullptr);
        }
    }
    EXPECT_EQ(hotupdate::Services::Find("TestHostFail.Service"), nullptr);
    EXPECT_EQ(hotupdate::Services::Find("TestHostDup.Service"), nullptr);
}

TEST_F(HostLibraryLoad, SignedBytesThatAreNoLibraryDoNotLoad) {
    const Bytes junk = hotupdate::SignLibrary(Bytes(200, 0x42), Keys().private_key, 1);
    EXPECT_THROW(LoadAssemblyWithKey(junk, Keys().public_key), hotupdate::LoadError);
}

TEST_F(HostLibraryLoad, LibrariesWithoutTheTrustedSignatureNeverRun) {
    // The fixture's constructor sets this variable when its code runs in the process.
    const bool ran_before = std::getenv("HOTUPDATE_TEST_HOST_RAN") != nullptr;
    const Bytes raw = ReadFile(TEST_HOST_OK);
    Bytes tampered = Signed(TEST_HOST_OK);
    tampered[tampered.size() / 2] ^= 0x01;
    const struct {
        const char* name;
        Bytes bytes;
        const char* message_part;
    } cases[] = {
        {"unsigned", raw, "carries no signature"},
        {"tampered", tampered, "does not verify"},
        // Signed, but with a key the build does not trust.
        {"signed with an untrusted key", Signed(TEST_HOST_OK), "does not verify"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            hotupdate::Loader::LoadAssembly(c.bytes);
            ADD_FAILURE() << "loaded";
        } catch (const hotupdate::SignatureError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(LoadAssemblyWithKey(tampered, Keys().public_key), hotupdate::SignatureError);
    if (!ran_before) {
        EXPECT_EQ(std::getenv("HOTUPDATE_TEST_HOST_RAN"), nullptr);
    }
}

}  // namespace
