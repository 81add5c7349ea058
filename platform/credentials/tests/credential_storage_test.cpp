// Credential storage: round trips, file modes, nothing in the clear, damaged files and entries
// reading as absent, recovery on the next write, and the platform facade under the data folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <credentials/credential_storage.h>
#include <engine/folders.h>
#include <engine/log.h>
#include <engine/preferences.h>
#include <engine/testing/engine_fixture.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
using credentials::CredentialStore;

// Tests search files and log messages for this exact text, so it has to be distinctive enough not
// to turn up by chance.
constexpr const char* kSecret = "pw-7f3a9c-do-not-log";

// A file that cannot be opened comes back as an empty string, so a search for the secret in it
// finds nothing. Tests that need the file to exist have to check that by other means.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Spit(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Only the permission bits are kept. If stat fails, the expectation is recorded and the zeroed
// struct makes the result 0.
unsigned Mode(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

class CredentialStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep test processes running side by side out of each
        // other's folders.
        root_ = fs::temp_directory_path() /
                ("credentials-test-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a run that died before TearDown may have left a folder of
        // this name.
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // SetUp creates only the parent, so the store has to make this folder itself, and its mode can
    // then be checked.
    fs::path Folder() const { return root_ / "store"; }

    // No line of the log may carry the secret.
    void ExpectSecretNotLogged() const {
        for (const auto& entry : log_.Entries()) {
            EXPECT_EQ(entry.message.find(kSecret), std::string::npos) << entry.message;
        }
    }

    fs::path root_;
    engine::LogCapture log_;
};

TEST_F(CredentialStoreTest, ValuesRoundTripAndSurviveANewStoreOnTheSameFolder) {
    // The binary value passes its length, 5, because a plain C string would end at the NUL after
    // "a".
    const std::vector<std::pair<std::string, std::string>> values = {
        {"login_last_key_token", kSecret},
        {"empty", ""},
        {"binary", std::string("a\0b\xff\n", 5)},
        {"utf8 name \xe5\xaf\x86", "\xe5\xaf\x86\xe7\xa0\x81"},
        {"long", std::string(100000, 'x')},
    };
    {
        // The inner scope destroys this store before the second one opens, so the values read back
        // cannot come from this object's memory.
        CredentialStore store(Folder());
        for (const auto& [key, value] : values) ASSERT_TRUE(store.Write(key, value)) << key;
        // Overwrites and then restores the value, so the table above still holds the expected
        // final content.
        ASSERT_TRUE(store.Write("login_last_key_token", "replaced"));
        ASSERT_TRUE(store.Write("login_last_key_token", kSecret));
    }
    CredentialStore again(Folder());
    for (const auto& [key, value] : values) {
        auto read = again.Read(key);
        // For the "empty" key this separates a stored empty string from an absent value; both
        // would look alike without the optional.
        ASSERT_TRUE(read.has_value()) << key;
        EXPECT_EQ(*read, value) << key;
    }
    EXPECT_FALSE(again.Read("never written").has_value());
    EXPECT_EQ(log_.Count(engine::LogLevel::Error), 0u);

    EXPECT_TRUE(again.Delete("empty"));
    // Deleting a key that was not stored counts as success.
    EXPECT_TRUE(again.Delete("never written"));
    EXPECT_FALSE(again.Read("empty").has_value());
    EXPECT_EQ(again.Read("login_last_key_token"), kSecret);
}

TEST_F(CredentialStoreTest, FilesArePrivateAndHoldNoValueInTheClear) {
    // With a zero mask the process strips no permission bits, so the modes checked below must come
    // from the store's own calls.
    const mode_t old_mask = ::umask(0);
    CredentialStore store(Folder());
    // The result is kept and asserted only after the mask is restored, since a failing ASSERT
    // returns from the test at once.
    const bool written = store.Write("login_last_key_token", kSecret);
    ::umask(old_mask);
    ASSERT_TRUE(written);

    EXPECT_EQ(Mode(Folder()), 0700u);
    EXPECT_EQ(Mode(store.KeyFile()), 0600u);
    EXPECT_EQ(Mode(store.DataFile()), 0600u);
    EXPECT_EQ(fs::file_size(store.KeyFile()), 32u);
    for (const auto& path : {store.KeyFile(), store.DataFile()}) {
        EXPECT_EQ(Slurp(path).find(kSecret), std::string::npos) << path;
    }
    // Two writes of one value seal it differently (fresh nonce each time).
    const std::string first = Slurp(store.DataFile());
    ASSERT_TRUE(store.Write("login_last_key_token", kSecret));
    EXPECT_NE(Slurp(store.DataFile()), first);
    // No temp file is left behind.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Folder())) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration order is unspecified, so the names are sorted before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"credentials.dat", "credentials.key"}));
}

// Each way a store can be damaged on disk; the value then reads as absent with an error logged,
// and the next write stores a readable value again.
TEST_F(CredentialStoreTest, DamagedStoresReadAsAbsentAndRecoverOnWrite) {
    struct Case {
        const char* name;
        std::function<void(const CredentialStore&)> damage;
    };
    // Parses the data file, lets the callback change its entries in place through the reference,
    // and writes the document back. The store object is not told of the change.
    const auto edit_entries = [](const CredentialStore& store,
                                 const std::function<void(nlohmann::json&)>& edit) {
        auto doc = nlohmann::json::parse(Slurp(store.DataFile()));
        edit(doc["entries"]);
        Spit(store.DataFile(), doc.dump());
    };
    // The first five cases alter one entry, the rest a whole file. The key file cases cover a
    // wrong length (16 of 32 bytes), the right length with other bytes, and no file at all.
    const std::vector<Case> cases = {
        {"flipped ciphertext byte",
         [&](const CredentialStore& s) {
             edit_entries(s, [](nlohmann::json& e) {
                 std::string sealed = e["token"];
                 // Picks a different digit whatever was there ('0' becomes '1', 'a' becomes '0'),
                 // so the text stays valid hex and the damage is in the sealed bytes. Character 30
                 // belongs to byte 15.
                 sealed[30] = sealed[30] == '0' ? '1' : '0';
                 e["token"] = sealed;
             });
         }},
        {"flipped tag byte",
         [&](const CredentialStore& s) {
             edit_entries(s, [](nlohmann::json& e) {
                 std::string sealed = e["token"];
                 sealed.back() = sealed.back() == '0' ? '1' : '0';
                 e["token"] = sealed;
             });
         }},
        {"entry moved from another key",
         [&](const CredentialStore& s) {
             // The copied entry is intact and sealed under the same key file, so refusing it
             // requires that an entry be tied to the name it was stored under.
             edit_entries(s, [](nlohmann::json& e) { e["token"] = e["other"]; });
         }},
        {"entry cut short",
         [&](const CredentialStore& s) {
             edit_entries(s, [](nlohmann::json& e) {
                 // Twenty hex characters decode to just 10 bytes.
                 e["token"] = e["token"].get<std::string>().substr(0, 20);
             });
         }},
        {"entry not hex",
         [&](const CredentialStore& s) {
             edit_entries(s, [](nlohmann::json& e) {
                 // The length is kept, so a length check alone would not catch this entry.
                 e["token"] = std::string(e["token"].get<std::string>().size(), 'z');
             });
         }},
        {"data file not JSON",
         [](const CredentialStore& s) { Spit(s.DataFile(), "{\"version\":1,\"entr"); }},
        {"data file of another shape",
         [](const CredentialStore& s) { Spit(s.DataFile(), "{\"version\":1,\"entries\":[1]}"); }},
        {"key file cut short",
         [](const CredentialStore& s) { Spit(s.KeyFile(), Slurp(s.KeyFile()).substr(0, 16)); }},
        {"key file of another install",
         [](const CredentialStore& s) { Spit(s.KeyFile(), std::string(32, '\x5a')); }},
        {"key file removed", [](const CredentialStore& s) { fs::remove(s.KeyFile()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from an empty folder, so damage from the previous one cannot carry
        // over.
        fs::remove_all(Folder());
        CredentialStore store(Folder());
        ASSERT_TRUE(store.Write("token", kSecret));
        // The moved-entry case needs this second entry to copy from.
        ASSERT_TRUE(store.Write("other", "other value"));
        c.damage(store);
        // Drops what was logged so far, so the error expected below has to come from the read.
        log_.Clear();

        // The same object wrote the value, so this also shows that Read does not answer from a
        // remembered copy.
        EXPECT_FALSE(store.Read("token").has_value());
        EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "Credential storage: "));
        EXPECT_TRUE(log_.Contains("'token'"));

        ASSERT_TRUE(store.Write("token", "fresh"));
        EXPECT_EQ(store.Read("token"), "fresh");
        // Recovery may have created the files anew, so their modes are checked again.
        EXPECT_EQ(Mode(store.KeyFile()), 0600u);
        EXPECT_EQ(Mode(store.DataFile()), 0600u);
    }
    ExpectSecretNotLogged();
}

TEST_F(CredentialStoreTest, AFailedWriteIsReportedAndKeepsTheOldValue) {
    CredentialStore store(Folder());
    ASSERT_TRUE(store.Write("token", kSecret));
    // The replacement file cannot be created: a folder sits where it would go.
    const fs::path blocker = store.DataFile().string() + "." + std::to_string(::getpid()) + ".tmp";
    // The child makes the folder non-empty, so a plain remove or a rename over it fails too.
    fs::create_directories(blocker / "inside");
    log_.Clear();
    EXPECT_FALSE(store.Write("token", "new value"));
    EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "'token' could not be stored"));
    fs::remove_all(blocker);
    EXPECT_EQ(store.Read("token"), kSecret);

    // A store whose folder cannot be made at all.
    Spit(root_ / "plain-file", "x");
    // A path below a regular file cannot be created even by root, whereas a permission-based
    // obstacle would not stop root.
    CredentialStore nowhere(root_ / "plain-file" / "store");
    EXPECT_FALSE(nowhere.Write("token", kSecret));
    EXPECT_FALSE(nowhere.Read("token").has_value());
    ExpectSecretNotLogged();
}

// All 40 keys (4 threads of 10) share one data file, so a write that overwrote another thread's
// update would show up as a missing key in the final loop.
TEST_F(CredentialStoreTest, WritesFromSeveralThreadsAllLand) {
    CredentialStore store(Folder());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop variable changes while threads
        // run; the store can be a reference because they are joined before it goes away.
        threads.emplace_back([&store, t] {
            for (int i = 0; i < 10; ++i) {
                const std::string key = "k" + std::to_string(t) + "-" + std::to_string(i);
                EXPECT_TRUE(store.Write(key, "v" + key));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 10; ++i) {
            const std::string key = "k" + std::to_string(t) + "-" + std::to_string(i);
            EXPECT_EQ(store.Read(key), "v" + key);
        }
    }
}

TEST(CredentialStorageFacade, LivesUnderTheDataFolderAndNeverInThePreferences) {
    // Declared outside the block so that it outlives the fixture and can capture the calls made
    // without a data folder.
    engine::LogCapture log;
    {
        engine::testing::EngineFixture fixture;
        const fs::path folder = credentials::CredentialStorage::Folder();
        EXPECT_EQ(folder, fixture.DataDir() / "credentials");
        ASSERT_TRUE(credentials::CredentialStorage::Write("login_last_key_token", kSecret));
        // Saving first puts the current preferences on disk, so the file search below examines
        // up-to-date content.
        ASSERT_TRUE(engine::Preferences::Save());
        EXPECT_FALSE(engine::Preferences::HasKey("login_last_key_token"));
        EXPECT_EQ(Slurp(engine::Preferences::FilePath()).find(kSecret), std::string::npos);

        // After the restart the value has to come from what was stored under the data folder.
        fixture.Restart();
        EXPECT_EQ(credentials::CredentialStorage::Read("login_last_key_token"), kSecret);
        EXPECT_TRUE(credentials::CredentialStorage::Delete("login_last_key_token"));
        EXPECT_FALSE(credentials::CredentialStorage::Read("login_last_key_token").has_value());
    }
    // Without a data folder there is nowhere to keep a value.
    log.Clear();
    // The fixture is gone here, so both calls must fail by return value and log the reason without
    // the secret.
    EXPECT_FALSE(credentials::CredentialStorage::Write("login_last_key_token", kSecret));
    EXPECT_FALSE(credentials::CredentialStorage::Read("login_last_key_token").has_value());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "the data folder is not set"));
    for (const auto& entry : log.Entries()) {
        EXPECT_EQ(entry.message.find(kSecret), std::string::npos) << entry.message;
    }
}

}  // namespace
