// Kind names and name comparison of the bundle container.
#include "assets/bundle_format.h"

namespace assets {
namespace {

// Translates kinds to names and back by scanning one table, and compares asset names without
// regard to ASCII case. For a kind missing from the table KindName answers "?", while KindFromName
// returns false on an unknown name and leaves its output untouched.
struct KindNameEntry {
    AssetKind kind;
    const char* name;
};
constexpr KindNameEntry kKindNames[] = {
    {AssetKind::Text, "text"},         {AssetKind::Bytes, "bytes"},
    {AssetKind::Texture, "texture"},   {AssetKind::Scene, "scene"},
    {AssetKind::Template, "template"}, {AssetKind::Data, "data"},
    {AssetKind::Object, "object"},
};

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

const char* KindName(AssetKind kind) {
    for (const auto& e : kKindNames) {
        if (e.kind == kind) return e.name;
    }
    return "?";
}

bool KindFromName(std::string_view name, AssetKind& kind) {
    for (const auto& e : kKindNames) {
        if (name == e.name) {
            kind = e.kind;
            return true;
        }
    }
    return false;
}

// Accepts the whole range from Text to Object, so a kind added outside those two ends must widen
// this test.
bool IsKnownKind(std::uint8_t value) {
    return value >= static_cast<std::uint8_t>(AssetKind::Text) &&
           value <= static_cast<std::uint8_t>(AssetKind::Object);
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only A to Z are folded; other bytes, such as those of UTF-8 letters, must match exactly.
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

}  // namespace assets
