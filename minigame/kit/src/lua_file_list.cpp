// Per-game Lua file list reader.
#include "kit/lua_file_list.h"

#include <stdexcept>

namespace Drell::MiniGameBase {
namespace {

// Reads a list in two sections: "name:path" lines first, then folder lines. The first line that
// does not split into exactly two parts ends the first section and is itself dropped. After that,
// lines are kept whole, colons and blanks included.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t colon = line.find(':', start);
        // For the last part colon is npos and the count is huge, which substr cuts to the end of
        // the line. "a:b" gives two parts; an empty line gives one empty part.
        parts.push_back(line.substr(start, colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return parts;
}

}  // namespace

LuaFileList ParseLuaFileList(std::istream& in) {
    LuaFileList list;
    std::string line;
    bool inMap = true;
    size_t lines = 0;
    while (std::getline(in, line)) {
        if (++lines > LuaFileListLimits::kMaxLines)
            throw std::length_error("lua file list has too many lines");
        // Removes the carriage return of Windows line ends, which getline leaves in place.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (inMap) {
            auto parts = Split(line);
            if (parts.size() != 2) {
                inMap = false;  // this line is dropped
                continue;
            }
            // Copied first, because the next line moves the text out of parts.
            list.lastPath = parts[1];
            list.entries.emplace_back(std::move(parts[0]), std::move(parts[1]));
            continue;
        }
        list.folders.push_back(line);
    }
    return list;
}

}  // namespace Drell::MiniGameBase
