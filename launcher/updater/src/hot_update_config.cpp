// Reading and writing the hot-update configuration file.
#include "updater/hot_update_config.h"

#include "updater/binary_io.h"

namespace AB {
namespace {

// Reads and writes the hot-update configuration: two lists of names, each a 32-bit count followed
// by its strings. Read and Write have to keep the same order, hotNames before aotNames, as nothing
// in the data tells the lists apart.
std::vector<std::string> ReadList(ByteReader& reader, const char* what) {
    const std::int32_t n = reader.ReadInt32();
    if (n < 0)
        throw ManifestFormatError(std::string("negative ") + what + " count in " +
                                  HotUpdateConfig::kFileName);
    // Each entry needs at least a byte, so with 10 bytes left a count of 11 can't be right. It is
    // refused before reserve asks for memory.
    if (static_cast<std::size_t>(n) > reader.Remaining())
        throw ManifestFormatError(std::string(HotUpdateConfig::kFileName) + " ends early");
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) names.push_back(reader.ReadString());
    return names;
}

}  // namespace

HotUpdateConfig HotUpdateConfig::Read(std::span<const std::uint8_t> bytes) {
    ByteReader reader(bytes);
    HotUpdateConfig config;
    config.hotNames = ReadList(reader, "hot-update assembly");
    config.aotNames = ReadList(reader, "metadata");
    return config;
}

std::vector<std::uint8_t> HotUpdateConfig::Write() const {
    ByteWriter writer;
    writer.WriteInt32(static_cast<std::int32_t>(hotNames.size()));
    for (const auto& name : hotNames) writer.WriteString(name);
    writer.WriteInt32(static_cast<std::int32_t>(aotNames.size()));
    for (const auto& name : aotNames) writer.WriteString(name);
    return writer.Take();
}

}  // namespace AB
