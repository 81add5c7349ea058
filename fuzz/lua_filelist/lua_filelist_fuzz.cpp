// Fuzz target: the per-game Lua file list reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

#include "kit/lua_file_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        auto list = Drell::MiniGameBase::ParseLuaFileList(in);
        if (!list.entries.empty() && list.lastPath != list.entries.back().second) __builtin_trap();
    } catch (const std::length_error&) {
    }
    return 0;
}
