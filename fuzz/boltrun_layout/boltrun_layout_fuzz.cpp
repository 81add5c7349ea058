// Parses the input as a layout file. It is either refused with LayoutError or read; a read
// layout written out again reads back to the same text. Any other outcome aborts.
#include <boltrun/layout_data.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using CasualGame::DrellBoltrun::LayoutData;
using CasualGame::DrellBoltrun::LayoutError;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    LayoutData read;
    try {
        read = LayoutData::Parse(text);
    } catch (const LayoutError&) {
        return 0;
    }
    if (read.layoutGuides.size() + read.layoutPlates.size() + read.layoutSlots.size() +
            read.layoutKeys.size() >
        LayoutData::kMaxRecords)
        std::abort();
    std::string written = read.ToJson();
    LayoutData again;
    try {
        again = LayoutData::Parse(written);
    } catch (const LayoutError&) {
        std::abort();
    }
    if (again.ToJson() != written) std::abort();
    return 0;
}
