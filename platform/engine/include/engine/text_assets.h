// Built-in text assets: files under "<packaged folder>/resources/", looked up by name with or
// without their extension.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct TextAsset {
    std::string name;  // as asked for
    std::string text;  // the file's bytes
};

class TextAssets {
public:
    // "<resources>/<name>", else "<resources>/<name>" with one of .txt .json .bytes .xml .csv;
    // none when absent, when there is no packaged folder, or when the name leaves the folder.
    static std::optional<TextAsset> Load(std::string_view name);
};

}  // namespace engine
