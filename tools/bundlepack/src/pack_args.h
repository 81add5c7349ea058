// Command line of the bundle packer, and the packing and listing it runs.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "assets/bundle_format.h"

namespace bundlepack {

// One input: a folder (every file beneath it) or one named file.
struct Input {
    bool folder = false;
    std::filesystem::path path;
    std::string name;    // asset name of a file input
    std::string prefix;  // added before the relative paths of a folder's files
    bool kind_given = false;
    assets::AssetKind kind = assets::AssetKind::Text;
};

// Kind of an asset by its file name: .png/.jpg/.jpeg textures, .scene scenes, .template object
// templates, anything else a text asset.
assets::AssetKind KindForName(const std::string& name);

// Runs the tool with its arguments (without the program name); output and errors go to the
// streams. Returns the exit code: 0 done, 1 bad input, 2 bad usage.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace bundlepack
