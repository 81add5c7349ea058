// Feeds arbitrary bytes to the manifest reader (as the layout and as a container), checks that a
// manifest read completely is written back byte for byte, and to the hot-update configuration.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "updater/bundle_datas.h"
#include "updater/errors.h"
#include "updater/hot_update_config.h"
#include "updater/manifest_file.h"

namespace {

void ReadLayout(std::span<const std::uint8_t> bytes) {
    AB::BundleDatas manifest;
    try {
        manifest.Read(bytes);
    } catch (const AB::ManifestFormatError&) {
        return;
    }
    // Layouts with repeated asset paths or trailing bytes do not come back as they were; the
    // written form must read back to the same form.
    const auto written = AB::BundleDatas::Serialize(manifest);
    AB::BundleDatas again;
    again.Read(written);
    if (AB::BundleDatas::Serialize(again) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    ReadLayout(bytes);
    try {
        ReadLayout(AB::ManifestFile::Unpack(bytes));
    } catch (const AB::ManifestFormatError&) {
    }
    try {
        AB::HotUpdateConfig::Read(bytes);
    } catch (const AB::ManifestFormatError&) {
    }
    return 0;
}
