// Protected credential storage: one text per key, each value sealed with AES-256-GCM under a
// per-install key. Values never reach the preferences store or the log.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace credentials {

// A store in one folder: "credentials.key" (the install key, 32 random bytes) and
// "credentials.dat" (JSON of sealed entries), both mode 0600 in a folder of mode 0700.
// A value is bound to its key name, so a sealed entry moved under another name does not open.
// Damaged entries and files read as absent, with an error logged; a write sets a damaged file
// aside as "<file>.corrupt" and starts it afresh. Safe to use from several threads.
class CredentialStore {
public:
    explicit CredentialStore(std::filesystem::path folder);

    // The value under the key, or none when nothing (or nothing readable) is stored.
    std::optional<std::string> Read(std::string_view key) const;
    // Stores the value under the key, replacing any earlier one. False (with an error logged)
    // when it could not be stored; then the store is as it was.
    bool Write(std::string_view key, std::string_view value);
    // Removes the key; true when nothing is stored under it afterwards.
    bool Delete(std::string_view key);

    const std::filesystem::path& Folder() const { return folder_; }
    std::filesystem::path KeyFile() const { return folder_ / "credentials.key"; }
    std::filesystem::path DataFile() const { return folder_ / "credentials.dat"; }

private:
    std::filesystem::path folder_;
};

// The platform's credential storage: a CredentialStore in "<data folder>/credentials".
// Before the engine's data folder is set, reads give none and writes fail (error logged).
class CredentialStorage {
public:
    static std::optional<std::string> Read(std::string_view key);
    static bool Write(std::string_view key, std::string_view value);
    static bool Delete(std::string_view key);
    static std::filesystem::path Folder();
};

}  // namespace credentials
