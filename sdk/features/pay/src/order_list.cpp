// Order list file and the pay tokens of its entries.
#include "order_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include <credentials/credential_storage.h>
#include <engine/folders.h>
#include <engine/wall_clock.h>
#include <hesk/sd.h>
#include <hesk/sdk_pay_v3.h>

namespace Hesk::pay {
namespace {

// Keeps the order list as one JSON object on disk and splits each entry's pay token off into the
// credential storage. Callers read the whole list, change it in memory and save it whole; new
// entries pass through StoredEntry first, and read ones through RestoredEntry when the token is
// needed. No lock guards this read-change-save sequence, so no other writer may come in between.
// ForgetPayToken belongs after a successful save that dropped the entry.
constexpr const char* kPayToken = "PayToken";

std::filesystem::path ListPath() {
    return engine::Folders::DataPath() / SDKPayV3::HESK_ORDER_LIST;
}

std::string CredentialKey(const std::string& order_no) {
    return order_no;
}

[[noreturn]] void Fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void WriteFully(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // A write may take fewer bytes than asked, so the loop goes on from the bytes already
        // done; an interrupted call is simply tried again.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("write");
        }
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::optional<JsonValue> ReadOrderList() {
    std::string text = "{}";
    const auto path = ListPath();
    if (std::filesystem::exists(path)) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        text = all.str();
    }
    if (text.empty()) return JsonValue::object();
    auto json = Jotra::Deserialize(text);
    if (!json || !json->is_object()) return std::nullopt;
    return json;
}

bool SaveOrderList(const std::optional<JsonValue>& list) {
    try {
        const std::string text = list ? Jotra::Serialize(*list) : std::string();
        const auto path = ListPath();
        const auto temp = path.string() + ".tmp";
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) Fail("open " + temp);
        try {
            WriteFully(fd, text);
            if (::fsync(fd) != 0) Fail("fsync");
        } catch (...) {
            ::close(fd);
            ::unlink(temp.c_str());
            throw;
        }
        if (::close(fd) != 0) {
            ::unlink(temp.c_str());
            Fail("close");
        }
        if (::rename(temp.c_str(), path.c_str()) != 0) {
            // The unlink may overwrite errno, so the rename's error is kept for the exception that
            // Fail builds.
            const int saved = errno;
            ::unlink(temp.c_str());
            errno = saved;
            Fail("rename");
        }
        // The rename itself reaches the disk with the folder.
        const int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A folder that cannot be opened does not fail the save, since the rename has already
        // happened.
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        return true;
    } catch (const std::exception& e) {
        SD::LogError(std::string("SaveOrderListJson = ") + e.what());
        return false;
    }
}

JsonValue StoredEntry(const std::string& order_no, JsonValue entry) {
    const auto it = entry.find(kPayToken);
    if (it == entry.end() || !it->is_string()) return entry;
    const std::string token = it->get<std::string>();
    if (!token.empty()) credentials::CredentialStorage::Write(CredentialKey(order_no), token);
    *it = "";
    return entry;
}

JsonValue RestoredEntry(const std::string& order_no, JsonValue entry) {
    const auto it = entry.find(kPayToken);
    // A token still present in the entry wins over the stored one, and a null token stays null;
    // just the empty text leads to a lookup.
    if (it == entry.end() || !it->is_string() || !it->get<std::string>().empty()) return entry;
    if (auto token = credentials::CredentialStorage::Read(CredentialKey(order_no))) *it = *token;
    return entry;
}

void ForgetPayToken(const std::string& order_no) {
    credentials::CredentialStorage::Delete(CredentialKey(order_no));
}

std::int64_t NowSeconds() {
    const std::int64_t ms = engine::WallClock::UtcUnixMilliseconds();
    std::int64_t seconds = ms / 1000;
    const std::int64_t rest = ms % 1000;
    // 1500 ms gives 1 with rest 500 and is odd, so 2; 2500 ms gives 2, even, and stays 2; 2501 ms
    // gives 3.
    if (rest > 500 || (rest == 500 && seconds % 2 != 0)) ++seconds;
    return seconds;
}

}  // namespace Hesk::pay
