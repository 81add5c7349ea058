// Key-value preferences store (strings, ints, floats) kept in the writable data folder.
// Saved atomically (temp file, fsync, rename); a corrupt file is reported, set aside as
// "<file>.corrupt" and the store starts empty.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

class Preferences {
public:
    // Getters return the default when the key is missing or holds another kind of value.
    static std::string GetString(std::string_view key, std::string_view default_value = "");
    static int GetInt(std::string_view key, int default_value = 0);
    static float GetFloat(std::string_view key, float default_value = 0.0f);
    static void SetString(std::string_view key, std::string_view value);
    static void SetInt(std::string_view key, int value);
    static void SetFloat(std::string_view key, float value);
    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();
    // Writes the store to its file; returns false (and logs an error) when it could not, in
    // which case the previous file is left as it was. The engine also saves at shutdown.
    static bool Save();

    // Forgets unsaved changes and reads the file again.
    static void Reload();
    // "<data folder>/preferences.json".
    static std::filesystem::path FilePath();
};

namespace testing {
// Called after the temp file is written and synced, just before the rename; a hook that throws
// simulates a save cut short at that point.
void SetPreferencesBeforeRenameHook(std::function<void()> hook);
}  // namespace testing

}  // namespace engine
