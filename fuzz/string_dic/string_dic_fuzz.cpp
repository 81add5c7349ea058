// Feeds arbitrary text to the string-valued JSON reader; what it reads must write back and read
// again to the same values (the writer's output is ASCII JSON the reader understands).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "launcher/errors.h"
#include "launcher/string_dic.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<Morv::Jotra_StringDic::List> list;
    try {
        list = Morv::Jotra_StringDic::ToStringDic(text);
    } catch (const Morv::OverflowError&) {
        return 0;
    } catch (const Morv::FormatError&) {
        return 0;
    }
    if (!list) return 0;
    std::string written = Morv::Jotra_StringDic::Serialize(*list);
    for (char c : written)
        if (static_cast<unsigned char>(c) > 126) std::abort();  // the writer is ASCII-only
    std::optional<Morv::Jotra_StringDic::List> again;
    try {
        again = Morv::Jotra_StringDic::ToStringDic(written);
    } catch (const Morv::OverflowError&) {
        return 0;  // escapes can make the text longer than the reader takes
    }
    if (!again || !(*again == *list)) std::abort();
    return 0;
}
