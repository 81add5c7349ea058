// The per-game Lua file list: "name:path" lines up to the first line that does not split into
// exactly two fields at ':' (that line is dropped), then one game folder per line.
#pragma once

#include <istream>
#include <string>
#include <utility>
#include <vector>

namespace Drell::MiniGameBase {

struct LuaFileList {
    std::vector<std::pair<std::string, std::string>> entries;  // module name, asset path
    std::vector<std::string> folders;                          // empty lines name ""
    std::string lastPath;                                      // of the last entry, or ""
};

// Reads a whole list; lines end at '\n' (a '\r' before it is dropped). At most kMaxLines lines
// are read; beyond that the list fails (std::length_error).
LuaFileList ParseLuaFileList(std::istream& in);

struct LuaFileListLimits {
    static constexpr size_t kMaxLines = 100000;
    static constexpr size_t kMaxDepth = 64;  // nested lists
};

}  // namespace Drell::MiniGameBase
