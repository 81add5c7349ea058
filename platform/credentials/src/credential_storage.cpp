// File-backed credential storage: AES-256-GCM sealed entries in a 0600 JSON file, the install key
// in its own 0600 file, atomic replacement on every change.
#include "credentials/credential_storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <engine/folders.h>
#include <engine/log.h>
#include <nlohmann/json.hpp>

namespace credentials {
namespace {

// Keeps small secrets on disk, encrypted one by one under a random key that has its own file. A
// write loads or creates the key, loads the entries, seals the new value, and replaces the whole
// data file; a read finds the entry first and loads the key only if there is one. Helpers report
// I/O failures by exception, and the public methods turn these into a logged error and a plain
// result. One mutex covers each whole operation. Stores keep only a folder path in memory, so keys
// and entries are loaded afresh on each call.
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr int kFormatVersion = 1;
constexpr std::string_view kAadPrefix = "credential-v1:";
constexpr std::string_view kLogPrefix = "Credential storage: ";

// One lock for every store: changes are read-modify-write of whole files.
std::mutex& StoreMutex() {
    static std::mutex mutex;
    return mutex;
}

// Messages name the key or the file but never contain a value.
void LogError(const std::string& text) {
    engine::Log::Error(std::string(kLogPrefix) + text);
}

// Key material, wiped when it goes.
struct InstallKey {
    std::array<unsigned char, kKeySize> bytes{};
    // OPENSSL_cleanse is used because a compiler may drop a plain memset on memory that is about
    // to go away.
    ~InstallKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// Two lower-case digits a byte, high half first: 0xAF becomes "af". The text can then go into
// JSON, which could not hold the raw bytes.
std::string Hex(const unsigned char* data, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 0x0f];
    }
    return out;
}

// Gives 0 to 15, or -1 for anything that is not a hex digit. Upper case is accepted too, although
// Hex writes lower case.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reverses Hex: "af" gives 10 * 16 + 15 = 175. An odd length or a single bad digit refuses the
// whole text, so a damaged entry is not decoded in part.
std::optional<std::vector<unsigned char>> Unhex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<unsigned char> out(text.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int hi = HexDigit(text[2 * i]);
        const int lo = HexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    return out;
}

struct CipherFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

// The text that ties an entry to its name. It is authenticated but not stored, so Open has to
// build the same text from the name asked for; changing the prefix would make every stored entry
// unreadable.
std::string Aad(std::string_view key) {
    return std::string(kAadPrefix) + std::string(key);
}

// nonce | ciphertext | tag, as hex.
std::optional<std::string> Seal(const InstallKey& key, std::string_view name,
                                std::string_view value) {
    // The ciphertext is as long as the value, so a 5-byte value takes 12 + 5 + 16 = 33 bytes, or
    // 66 hex digits.
    std::vector<unsigned char> out(kNonceSize + value.size() + kTagSize);
    // Each sealing draws a new nonce, because GCM must not use one twice under the same key. It
    // sits at the front of the output, where Open finds it.
    if (RAND_bytes(out.data(), kNonceSize) != 1) return std::nullopt;
    CipherPtr ctx(EVP_CIPHER_CTX_new());
    const std::string aad = Aad(name);
    int len = 0;
    // The order matters: the name goes in as associated data (null output) before the value, and
    // the tag can be fetched only after the final step. The chain stops at the first call that
    // fails.
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), out.data()) !=
            1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &len,
                          reinterpret_cast<const unsigned char*>(aad.data()),
                          static_cast<int>(aad.size())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out.data() + kNonceSize, &len,
                          reinterpret_cast<const unsigned char*>(value.data()),
                          static_cast<int>(value.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out.data() + kNonceSize + len, &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize,
                            out.data() + kNonceSize + value.size()) != 1) {
        return std::nullopt;
    }
    return Hex(out.data(), out.size());
}

std::optional<std::string> Open(const InstallKey& key, std::string_view name,
                                std::string_view sealed) {
    auto bytes = Unhex(sealed);
    // Anything shorter than 28 bytes cannot hold a nonce and a tag, and the subtraction below
    // would wrap.
    if (!bytes || bytes->size() < kNonceSize + kTagSize) return std::nullopt;
    const std::size_t text_size = bytes->size() - kNonceSize - kTagSize;
    std::string out(text_size, '\0');
    CipherPtr ctx(EVP_CIPHER_CTX_new());
    const std::string aad = Aad(name);
    int len = 0;
    // The tag is set before the final step, which is where it is checked. A wrong key, another
    // name or a changed byte makes that step fail, so the text in out must not be used until ok is
    // true.
    const bool ok =
        ctx &&
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(),
                           bytes->data()) == 1 &&
        EVP_DecryptUpdate(ctx.get(), nullptr, &len,
                          reinterpret_cast<const unsigned char*>(aad.data()),
                          static_cast<int>(aad.size())) == 1 &&
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len,
                          bytes->data() + kNonceSize, static_cast<int>(text_size)) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize,
                            bytes->data() + kNonceSize + text_size) == 1 &&
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + len, &len) ==
            1;
    if (!ok) {
        // The decryption has already written text here before the tag was checked, so it is wiped
        // instead of being left in freed memory.
        OPENSSL_cleanse(out.data(), out.size());
        return std::nullopt;
    }
    return out;
}

std::string ErrnoText() {
    return std::strerror(errno);
}

// Whole file, or none when it does not exist. Throws on a read error.
std::optional<std::string> ReadFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Only a file that does not exist counts as missing. Other failures throw, so that Write
        // does not take a key it cannot open for a lost one and start a new store.
        if (errno == ENOENT) return std::nullopt;
        throw std::runtime_error("cannot open " + path.filename().string() + ": " + ErrnoText());
    }
    std::string out;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved before the close, which may change errno.
            const std::string reason = ErrnoText();
            ::close(fd);
            throw std::runtime_error("cannot read " + path.filename().string() + ": " + reason);
        }
        // A read of zero bytes is the end of the file.
        if (n == 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

// Loops because write may take only part of the bytes, and tries again when a signal interrupts
// it. On failure the descriptor stays open for the caller to close.
void WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("write failed: " + ErrnoText());
        }
        done += static_cast<std::size_t>(n);
    }
}

// Replaces the file atomically with mode 0600: temp file, fsync, rename, fsync of the folder.
void ReplaceFile(const std::filesystem::path& path, const std::string& bytes) {
    // The temp file lies in the same folder as the target, since rename cannot cross file systems.
    // A leftover under this name is unlinked first, as O_EXCL would otherwise refuse to create the
    // file.
    const std::filesystem::path temp = path.string() + "." + std::to_string(::getpid()) + ".tmp";
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw std::runtime_error("cannot create " + temp.filename().string() + ": " + ErrnoText());
    }
    try {
        // The mode given to open is cut down by the umask; this sets exactly 0600.
        if (::fchmod(fd, 0600) != 0) throw std::runtime_error("chmod failed: " + ErrnoText());
        WriteAll(fd, bytes);
        // The bytes must be on disk before the rename. Otherwise a crash could leave the real name
        // pointing at a file whose content was never written.
        if (::fsync(fd) != 0) throw std::runtime_error("fsync failed: " + ErrnoText());
    } catch (...) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    ::close(fd);
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const std::string reason = ErrnoText();
        ::unlink(temp.c_str());
        throw std::runtime_error("cannot replace " + path.filename().string() + ": " + reason);
    }
    // Syncing the folder makes the rename itself last through a crash. Failure here is not
    // reported, because the new file is already in place.
    const int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// A folder that already exists is no error, and its mode is set to 0700 again on each write.
void EnsureFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) throw std::runtime_error("cannot create the folder: " + ec.message());
    if (::chmod(folder.c_str(), 0700) != 0) {
        throw std::runtime_error("cannot restrict the folder: " + ErrnoText());
    }
}

// Frees the name for a new file. An earlier ".corrupt" file is replaced, and if the rename fails
// the file is deleted instead.
void SetAside(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::rename(path, path.string() + ".corrupt", ec);
    if (ec) std::filesystem::remove(path, ec);
}

enum class KeyState { Missing, Damaged, Ok };

// Fills key only when the file holds exactly 32 bytes; otherwise key is left as it was. Missing
// and Damaged are kept apart so that Write knows whether there is a key file to set aside. A file
// that cannot be read throws.
KeyState LoadKey(const std::filesystem::path& path, InstallKey& key) {
    auto bytes = ReadFile(path);
    if (!bytes) return KeyState::Missing;
    const bool ok = bytes->size() == kKeySize;
    if (ok) std::memcpy(key.bytes.data(), bytes->data(), kKeySize);
    // The string read from the file is a second copy of the key and is wiped whatever the result.
    OPENSSL_cleanse(bytes->data(), bytes->size());
    return ok ? KeyState::Ok : KeyState::Damaged;
}

// Returns only after the key is in its file, so no entry gets sealed under a key that was never
// saved. The temporary string is wiped on both ways out.
void CreateKey(const std::filesystem::path& path, InstallKey& key) {
    if (RAND_bytes(key.bytes.data(), kKeySize) != 1) {
        throw std::runtime_error("no random bytes for a new key");
    }
    std::string bytes(reinterpret_cast<const char*>(key.bytes.data()), kKeySize);
    try {
        ReplaceFile(path, bytes);
    } catch (...) {
        OPENSSL_cleanse(bytes.data(), bytes.size());
        throw;
    }
    OPENSSL_cleanse(bytes.data(), bytes.size());
}

using Entries = nlohmann::json;  // object: key name -> sealed hex text

// The entries of the data file; none when the file is missing; throws std::invalid_argument
// when it is not a store of this format.
std::optional<Entries> LoadEntries(const std::filesystem::path& path) {
    auto text = ReadFile(path);
    if (!text) return std::nullopt;
    // With exceptions turned off, bad JSON gives a discarded value, which fails the is_object test
    // below. That test must come first, because value() throws on anything but an object.
    auto doc = nlohmann::json::parse(*text, nullptr, false);
    if (!doc.is_object() || doc.value("version", 0) != kFormatVersion || !doc.contains("entries") ||
        !doc["entries"].is_object()) {
        throw std::invalid_argument("the data file is damaged");
    }
    // Checked here for all entries, so Read can take any entry as a string without a type error.
    for (const auto& [name, value] : doc["entries"].items()) {
        if (!value.is_string()) throw std::invalid_argument("the data file is damaged");
    }
    return std::move(doc["entries"]);
}

// Writes the whole document each time. dump() throws on a key name that is not valid UTF-8, and
// that happens before ReplaceFile touches the disk.
void SaveEntries(const std::filesystem::path& path, const Entries& entries) {
    nlohmann::json doc = nlohmann::json::object();
    doc["version"] = kFormatVersion;
    doc["entries"] = entries;
    ReplaceFile(path, doc.dump());
}

std::string Quoted(std::string_view key) {
    return "'" + std::string(key) + "'";
}

}  // namespace

CredentialStore::CredentialStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

// Changes nothing on disk, even when it finds damage; setting files aside is left to Write and
// Delete. An empty name gives none without a log line, as Write refuses to store one.
std::optional<std::string> CredentialStore::Read(std::string_view key) const {
    if (key.empty()) return std::nullopt;
    std::lock_guard lock(StoreMutex());
    try {
        std::optional<Entries> entries;
        // The inner try separates a damaged file from one that could not be read, which goes to
        // the outer handler with its own message.
        try {
            entries = LoadEntries(DataFile());
        } catch (const std::invalid_argument&) {
            LogError("the data file is damaged; " + Quoted(key) + " reads as absent");
            return std::nullopt;
        }
        // No data file, or no entry in it, is the normal case of nothing stored and is not logged.
        if (!entries) return std::nullopt;
        auto it = entries->find(std::string(key));
        if (it == entries->end()) return std::nullopt;
        InstallKey install;
        // Reached only when an entry exists, so a missing key file is an error here and not just a
        // new install.
        switch (LoadKey(KeyFile(), install)) {
            case KeyState::Missing:
                LogError("the key file is missing; " + Quoted(key) + " reads as absent");
                return std::nullopt;
            case KeyState::Damaged:
                LogError("the key file is damaged; " + Quoted(key) + " reads as absent");
                return std::nullopt;
            case KeyState::Ok:
                break;
        }
        auto value = Open(install, key, it->get<std::string>());
        if (!value) {
            LogError("the entry " + Quoted(key) + " is damaged and reads as absent");
        }
        return value;
    } catch (const std::exception& e) {
        LogError(std::string(e.what()) + "; " + Quoted(key) + " reads as absent");
        return std::nullopt;
    }
}

// Each step needs the one before: the folder for the files, the key before the entries, and both
// before sealing. The new value becomes visible only with the final replacement of the data file.
bool CredentialStore::Write(std::string_view key, std::string_view value) {
    if (key.empty()) {
        LogError("a value needs a key name");
        return false;
    }
    std::lock_guard lock(StoreMutex());
    try {
        EnsureFolder(folder_);
        InstallKey install;
        std::optional<Entries> entries;
        const KeyState state = LoadKey(KeyFile(), install);
        // Existing entries are loaded only under a good key. A missing data file gives none here
        // and an empty object below.
        if (state == KeyState::Ok) {
            try {
                entries = LoadEntries(DataFile());
            } catch (const std::invalid_argument&) {
                LogError("the data file is damaged; it is set aside and started afresh");
                SetAside(DataFile());
            }
        } else {
            // Entries sealed under a lost or damaged key can never be opened again.
            if (state == KeyState::Damaged) {
                LogError("the key file is damaged; it is set aside with its entries");
                // CreateKey would write over the damaged file, so it is moved away first.
                SetAside(KeyFile());
            }
            // Done before the new key is made, so that old entries do not end up next to a key
            // that cannot open them.
            if (std::filesystem::exists(DataFile())) SetAside(DataFile());
            CreateKey(KeyFile(), install);
        }
        if (!entries) entries = Entries::object();
        auto sealed = Seal(install, key, value);
        // Thrown so that the handler below logs it with the key name; the data file has not been
        // written at this point.
        if (!sealed) throw std::runtime_error("sealing failed");
        (*entries)[std::string(key)] = *sealed;
        SaveEntries(DataFile(), *entries);
        return true;
    } catch (const std::exception& e) {
        LogError(Quoted(key) + " could not be stored: " + e.what());
        return false;
    }
}

// Works without the install key, since removing an entry does not need its value. An entry can
// therefore be deleted even when the key file is lost.
bool CredentialStore::Delete(std::string_view key) {
    if (key.empty()) return true;
    std::lock_guard lock(StoreMutex());
    try {
        std::optional<Entries> entries;
        try {
            entries = LoadEntries(DataFile());
        } catch (const std::invalid_argument&) {
            LogError("the data file is damaged; it is set aside");
            SetAside(DataFile());
            // Once the damaged file is out of the way, nothing is stored under any name, so the
            // removal counts as done.
            return true;
        }
        // Nothing to remove is a success and leaves the file unwritten.
        if (!entries || !entries->contains(std::string(key))) return true;
        entries->erase(std::string(key));
        SaveEntries(DataFile(), *entries);
        return true;
    } catch (const std::exception& e) {
        LogError(Quoted(key) + " could not be removed: " + e.what());
        return false;
    }
}

namespace {

// Makes a new store for each call, which is cheap because it holds only the path. Calls still take
// turns, as the mutex is shared by all stores and not part of one.
std::optional<CredentialStore> PlatformStore() {
    // Checked before Folder(), which asks for the data path without a check of its own.
    if (!engine::Folders::IsConfigured()) {
        LogError("the data folder is not set");
        return std::nullopt;
    }
    return CredentialStore(CredentialStorage::Folder());
}

}  // namespace

std::filesystem::path CredentialStorage::Folder() {
    return engine::Folders::DataPath() / "credentials";
}

std::optional<std::string> CredentialStorage::Read(std::string_view key) {
    auto store = PlatformStore();
    return store ? store->Read(key) : std::nullopt;
}

bool CredentialStorage::Write(std::string_view key, std::string_view value) {
    auto store = PlatformStore();
    // Without a data folder this gives false, and PlatformStore has already logged the reason.
    return store && store->Write(key, value);
}

bool CredentialStorage::Delete(std::string_view key) {
    auto store = PlatformStore();
    // False here can also mean that no folder is set, not only that the removal failed.
    return store && store->Delete(key);
}

}  // namespace credentials
