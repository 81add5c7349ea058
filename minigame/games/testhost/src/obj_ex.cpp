// ObjEx: the traced values line.
#include "testhost/obj_ex.h"

#include <charconv>

#include "engine/component.h"
#include "engine/log.h"
#include "engine/scene_object.h"
#include "engine/time.h"

namespace Drell::TestHost {
namespace {

// Turns game values into text and logs a list of them as one info line that starts with the game
// time. Print sends each value through Text, which visits the variant with TextOf, while doubles
// and the time share Shortest and so get the same number format.
template <class N>
std::string Shortest(N value) {
    char buffer[64];
    // With no precision given, to_chars writes the fewest digits that read back as the same N. It
    // adds no terminator, so the string must end at result.ptr.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

struct TextOf {
    std::string operator()(std::monostate) const { return "null"; }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(int64_t n) const { return std::to_string(n); }
    std::string operator()(double d) const { return Shortest(d); }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(const engine::Handle<engine::EngineObject>& h) const {
        engine::EngineObject* object = h.Get();
        if (!object) return "null";
        if (auto* o = dynamic_cast<engine::SceneObject*>(object)) return o->Name();
        if (auto* c = dynamic_cast<engine::Component*>(object)) return c->Name();
        return "object";
    }
};

}  // namespace

std::string ObjEx::Text(const GameValue& value) {
    return std::visit(TextOf{}, value);
}

std::string ObjEx::PlayTimeText() {
    // The cast to float drops digits that only a double would show.
    return Shortest(static_cast<float>(engine::Time::GameTime()));
}

void ObjEx::Print(const void*, const std::optional<GameValues>& args) {
    if (!args) return;
    std::string line = PlayTimeText() + ":";
    for (size_t i = 0; i < args->size(); ++i) {
        // An empty list still logs the time and colon; only an absent one logs nothing.
        if (i) line += '\t';
        line += Text((*args)[i]);
    }
    engine::Log::Info(line);
}

}  // namespace Drell::TestHost
