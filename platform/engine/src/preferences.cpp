// Preferences store: an in-memory map loaded from and saved to a JSON file in the data folder.
#include "engine/preferences.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <variant>

#include "engine/folders.h"
#include "engine/log.h"
#include "preferences_state.h"

namespace engine {
namespace {

// Keeps string, int and float settings in memory and mirrors them to one JSON file. Each read or
// change takes the mutex and loads the file on first use. Setters change only the map and mark it
// dirty; the file changes when Save or SavePreferencesIfChanged calls SaveLocked, which writes a
// temporary file and renames it over the old one. Helpers that take or return PrefState expect the
// caller to hold the mutex already.
constexpr const char* kFileName = "preferences.json";

using Value = std::variant<std::string, int, float>;

struct PrefState {
    std::mutex mutex;  // guards everything below; held during file I/O, never during callbacks
    bool loaded = false;
    // The map has changes not yet in the file; cleared by a load, a reset or a successful save.
    bool dirty = false;
    // std::less<> lets find take a string_view without building a string.
    std::map<std::string, Value, std::less<>> values;
    std::function<void()> before_rename;
};

PrefState& Prefs() {
    static PrefState* p = new PrefState();
    return *p;
}

// Built anew on each call, so it follows whatever DataPath returns at that moment.
std::filesystem::path PrefFile() {
    return Folders::DataPath() / kFileName;
}

void LoadLocked(PrefState& p) {
    p.values.clear();
    p.dirty = false;
    // Set before reading, so a missing or unreadable file counts as loaded and empty and is not
    // tried again on every access.
    p.loaded = true;
    std::filesystem::path file = PrefFile();
    std::error_code ec;
    std::filesystem::remove(file.string() + ".tmp", ec);  // left by a save cut short
    std::ifstream in(file, std::ios::binary);
    if (!in) return;
    std::stringstream buffer;
    buffer << in.rdbuf();
    // With exceptions turned off, bad JSON comes back as a discarded value, checked next. Valid
    // JSON that is not an object, such as [1, 2], is treated the same way.
    nlohmann::json doc = nlohmann::json::parse(buffer.str(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        std::filesystem::path aside = file.string() + ".corrupt";
        // Moved aside so that the next save does not overwrite the old contents.
        std::filesystem::rename(file, aside, ec);
        Log::Error("preferences file " + file.string() + " is corrupt; starting with empty " +
                   "preferences (the file was kept as " + aside.filename().string() + ")");
        return;
    }
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const auto& v = it.value();
        if (v.is_string()) {
            p.values[it.key()] = v.get<std::string>();
        } else if (v.is_number_integer() && v.get<int64_t>() >= INT32_MIN &&
                   v.get<int64_t>() <= INT32_MAX) {
            p.values[it.key()] = static_cast<int>(v.get<int64_t>());
        } else if (v.is_number()) {
            // Takes fractions and also integers outside the 32-bit range: 3000000000 is loaded as
            // a float.
            p.values[it.key()] = v.get<float>();
        } else {
            Log::Warning("preferences: ignoring key " + it.key() + " with an unsupported value");
        }
    }
}

PrefState& Loaded() {
    PrefState& p = Prefs();
    if (!p.loaded) LoadLocked(p);
    return p;
}

// write may accept only part of the data, so the loop continues from where it stopped and retries
// when a signal interrupts it.
bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The old file stays whole until the rename, so a failure before that loses no saved settings.
// `dirty` is cleared only at the end, which leaves a failed save to be tried again.
bool SaveLocked(PrefState& p) {
    std::filesystem::path file = PrefFile();
    std::string tmp = file.string() + ".tmp";
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& entry : p.values)
        std::visit([&](const auto& v) { doc[entry.first] = v; }, entry.second);
    std::string text = doc.dump(1);

    // O_TRUNC clears any leftover temporary file, and mode 0600 gives a new one to its owner
    // alone.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        Log::Error("preferences: cannot write " + tmp + ": " + std::strerror(errno));
        return false;
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the final name
    // on an incomplete file.
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    // Kept now because close and unlink may overwrite errno before it is logged.
    int err = errno;
    ::close(fd);
    if (!ok) {
        ::unlink(tmp.c_str());
        Log::Error("preferences: cannot write " + tmp + ": " + std::strerror(err));
        return false;
    }
    try {
        if (p.before_rename) p.before_rename();
    } catch (const std::exception& e) {
        // The temporary file stays behind, as after a save cut short; the next load removes it.
        Log::Error(std::string("preferences: save interrupted: ") + e.what());
        return false;
    }
    if (::rename(tmp.c_str(), file.c_str()) != 0) {
        err = errno;
        ::unlink(tmp.c_str());
        Log::Error("preferences: cannot replace " + file.string() + ": " + std::strerror(err));
        return false;
    }
    // Syncing the folder makes the rename itself survive a power loss. Failure is ignored because
    // the new file is already in place.
    int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    p.dirty = false;
    return true;
}

// Returns the stored value only when its type matches exactly, with no conversion: after
// SetInt("a", 3), GetFloat("a", 1.5) returns 1.5.
template <class T>
T GetAs(std::string_view key, T fallback) {
    PrefState& p = Prefs();
    std::lock_guard lock(p.mutex);
    Loaded();
    auto it = p.values.find(key);
    if (it == p.values.end()) return fallback;
    if (const T* v = std::get_if<T>(&it->second)) return *v;
    return fallback;
}

// Replaces the type along with the value, and marks the map dirty even if the value is the same.
void SetValue(std::string_view key, Value value) {
    PrefState& p = Prefs();
    std::lock_guard lock(p.mutex);
    Loaded();
    auto it = p.values.find(key);
    if (it == p.values.end())
        p.values.emplace(std::string(key), std::move(value));
    else
        it->second = std::move(value);
    p.dirty = true;
}

}  // namespace

std::string Preferences::GetString(std::string_view key, std::string_view default_value) {
    return GetAs<std::string>(key, std::string(default_value));
}
int Preferences::GetInt(std::string_view key, int default_value) {
    return GetAs<int>(key, default_value);
}
float Preferences::GetFloat(std::string_view key, float default_value) {
    return GetAs<float>(key, default_value);
}
void Preferences::SetString(std::string_view key, std::string_view value) {
    SetValue(key, std::string(value));
}
void Preferences::SetInt(std::string_view key, int value) {
    SetValue(key, value);
}
void Preferences::SetFloat(std::string_view key, float value) {
    SetValue(key, value);
}

bool Preferences::HasKey(std::string_view key) {
    PrefState& p = Prefs();
    std::lock_guard lock(p.mutex);
    return Loaded().values.count(key) > 0;
}

void Preferences::DeleteKey(std::string_view key) {
    PrefState& p = Prefs();
    std::lock_guard lock(p.mutex);
    auto& values = Loaded().values;
    auto it = values.find(key);
    // Deleting an unknown key leaves `dirty` alone, so it causes no write later.
    if (it == values.end()) return;
    values.erase(it);
    p.dirty = true;
}

// Empties memory only; the file keeps its old values until the next save.
void Preferences::DeleteAll() {
    PrefState& p = Prefs();
    std::lock_guard lock(p.mutex);
    Loaded().values.clear();
    p.dirty = true;
}

// Writes even when nothing has changed. Loading first keeps a save before any access from
// replacing the file with an empty one.
bool Preferences::Save() {
    PrefState& p = Prefs();
    std::lock_guard lock(p.mutex);
    Loaded();
    return SaveLocked(p);
}

// Drops changes that were not saved.
void Preferences::Reload() {
    PrefState& p = Prefs();
    std::lock_guard lock(p.mutex);
    LoadLocked(p);
}

std::filesystem::path Preferences::FilePath() {
    return PrefFile();
}

namespace testing {
// An empty function removes the hook.
void SetPreferencesBeforeRenameHook(std::function<void()> hook) {
    PrefState& p = Prefs();
    std::lock_guard lock(p.mutex);
    p.before_rename = std::move(hook);
}
}  // namespace testing

namespace detail {
void SavePreferencesIfChanged() {
    PrefState& p = Prefs();
    std::lock_guard lock(p.mutex);
    // If preferences were never used or did not change, the file is not touched.
    if (p.loaded && p.dirty) SaveLocked(p);
}

// Forgets everything without saving; the next access reads the file again. The rename hook stays
// set.
void ResetPreferences() {
    PrefState& p = Prefs();
    std::lock_guard lock(p.mutex);
    p.loaded = false;
    p.dirty = false;
    p.values.clear();
}
}  // namespace detail

}  // namespace engine
