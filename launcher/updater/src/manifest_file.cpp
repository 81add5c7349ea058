// Manifest containers and atomic file replacement.
#include "updater/manifest_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <lz4.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>

#include <crypto/zlib.h>

#include "updater/updater_settings.h"

namespace AB {

// Turns bundle manifests into compressed containers and back, and replaces files in one step. A
// container is a four-byte length, highest byte first, followed by one LZ4 block. ReadFile passes
// a file's bytes through Unpack and then lets BundleDatas parse them. WriteAtomic takes finished
// bytes, so a manifest has to go through Pack first.
std::vector<std::uint8_t> ManifestFile::Pack(const BundleDatas& manifest) {
    return Crypto::ZLib::Zip(BundleDatas::Serialize(manifest));
}

// The stated length is untrusted input, so it is checked step by step before it sizes the buffer.
ByteBuffer ManifestFile::Unpack(std::span<const std::uint8_t> zip) {
    // Same container as Crypto::ZLib, with the manifest's own size bound (manifests are larger
    // than the transport's frames).
    if (zip.size() < 4) throw ManifestFormatError("manifest container shorter than its length");
    // The bytes 00 00 10 00 give 4096. The cast to 32 bits makes a length with its top bit set
    // negative, which the next line catches.
    const std::int64_t stated =
        static_cast<std::int32_t>(std::uint32_t{zip[0]} << 24 | std::uint32_t{zip[1]} << 16 |
                                  std::uint32_t{zip[2]} << 8 | std::uint32_t{zip[3]});
    if (stated < 0) throw ManifestFormatError("manifest container states a negative length");
    if (stated > UpdaterSettings::kMaxManifestBytes)
        throw ManifestFormatError("manifest container states " + std::to_string(stated) +
                                  " bytes, above the limit");
    // The bound is the largest block LZ4 makes from that many bytes. It also keeps the block size
    // within int for the decoder call.
    if (zip.size() - 4 > static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(stated))))
        throw ManifestFormatError("manifest container longer than its stated length allows");
    // An LZ4 block grows at most about 255-fold: a larger stated length is refused before it is
    // allocated.
    if (static_cast<std::uint64_t>(stated) > (zip.size() - 4) * 255ull + 64)
        throw ManifestFormatError("manifest container states more than its block can hold");
    // With a block of 10 bytes, at most 10 * 255 + 64 = 2614 bytes are allocated here.
    ByteBuffer out(static_cast<std::size_t>(stated));
    const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(zip.data()) + 4,
                                      reinterpret_cast<char*>(out.data()),
                                      static_cast<int>(zip.size() - 4), static_cast<int>(stated));
    // One comparison covers both failures: a negative result for a malformed block and a smaller
    // one for a block that ends early.
    if (n != stated) throw ManifestFormatError("manifest block does not decode to its length");
    return out;
}

BundleDatas ManifestFile::ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw UpdaterError("cannot open " + path.string());
    // An empty file gives no bytes and fails at Unpack's first check.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (in.bad()) throw UpdaterError("cannot read " + path.string());
    BundleDatas manifest;
    manifest.Read(Unpack(bytes));
    return manifest;
}

// Readers see either the old file or the complete new one, because the bytes go to a temporary
// file that is then renamed over the target.
void ManifestFile::WriteAtomic(const std::filesystem::path& path,
                               std::span<const std::uint8_t> bytes) {
    std::random_device random;
    // Lies in the target's own folder, as rename does not work across file systems. Process id and
    // random number keep writers apart.
    const std::filesystem::path temp =
        path.string() + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(random());
    auto fail = [&](const std::string& what) {
        // Saved first, because unlink may change errno.
        const int err = errno;
        ::unlink(temp.c_str());
        throw UpdaterError(what + " " + path.string() + ": " + std::strerror(err));
    };
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail("cannot create a temporary file for");
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            fail("cannot write");
        }
        // A write may take fewer bytes than offered: after 8192 of 10000, the next round offers
        // the remaining 1808.
        done += static_cast<std::size_t>(n);
    }
    // Flushed before the rename, so that the final name does not point to contents that a power
    // loss could still drop.
    if (::fsync(fd) != 0) {
        ::close(fd);
        fail("cannot flush");
    }
    if (::close(fd) != 0) fail("cannot close");
    if (::rename(temp.c_str(), path.c_str()) != 0) fail("cannot replace");
}

}  // namespace AB
