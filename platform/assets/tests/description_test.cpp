// Scene and object-template descriptions: defaults, nesting, references and refusals.
#include <gtest/gtest.h>

#include <string>

#include "assets/description.h"

namespace {

using assets::AssetKind;
using assets::Description;
using assets::DescriptionError;

// Feeds JSON text to the description parser and checks both the tree it builds and the reasons it
// gives for refusing. Parse hands the string's bytes to assets::ParseDescription, as a scene
// unless the caller asks for another kind. One test walks a parsed tree of three objects; the
// other runs a table of bad inputs, where each has to throw DescriptionError with a given fragment
// in its message. Nested builds the inputs for the depth limit, which is checked from both sides.
Description Parse(const std::string& s, AssetKind kind = AssetKind::Scene) {
    return assets::ParseDescription(
        std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()), kind);
}

TEST(SceneDescription, ReadsObjectsComponentsChildrenAndDefaults) {
    const Description d = Parse(R"({"objects":[
        {"id":"root","name":"Root","active":false,"tag":"Player","layer":5,
         "position":[1,2,3],"rotation":[0,0,1,0],"scale":[2,2,2],
         "components":[{"type":"Mover","enabled":false,
                        "fields":{"speed":2.5,"goal":{"ref":"goal"},
                                  "targets":[{"ref":"goal","component":"Body"},{"ref":"root"}]}}],
         "children":[{"id":"goal","components":[{"type":"Body"}]}]},
        {}
    ]})");
    ASSERT_EQ(d.roots.size(), 2u);
    // Nested objects count too: the two roots plus the child "goal" make 3.
    EXPECT_EQ(d.object_count, 3u);
    const auto& root = d.roots[0];
    EXPECT_EQ(root.id, "root");
    EXPECT_EQ(root.name, "Root");
    EXPECT_FALSE(root.active);
    EXPECT_EQ(root.tag, "Player");
    EXPECT_EQ(root.layer, 5);
    EXPECT_EQ(root.position, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(root.rotation, (std::array<float, 4>{0, 0, 1, 0}));
    EXPECT_EQ(root.scale, (std::array<float, 3>{2, 2, 2}));
    ASSERT_EQ(root.components.size(), 1u);
    EXPECT_EQ(root.components[0].type, "Mover");
    EXPECT_FALSE(root.components[0].enabled);
    EXPECT_DOUBLE_EQ(root.components[0].fields["speed"].get<double>(), 2.5);

    assets::RefDesc ref;
    // The first target names an id and a component, so ReadRef has to fill both parts of ref.
    ASSERT_TRUE(assets::ReadRef(root.components[0].fields["targets"][0], ref));
    EXPECT_EQ(ref.id, "goal");
    EXPECT_EQ(ref.component, "Body");
    ASSERT_EQ(root.children.size(), 1u);
    // The child gives just an id and its components, so the values from here on are the parser's
    // defaults; the default rotation is the identity, with w last.
    EXPECT_EQ(root.children[0].name, "Object");
    EXPECT_TRUE(root.children[0].active);
    EXPECT_EQ(root.children[0].tag, "Untagged");
    EXPECT_EQ(root.children[0].rotation, (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_EQ(root.children[0].scale, (std::array<float, 3>{1, 1, 1}));
    EXPECT_TRUE(root.children[0].components[0].enabled);
    // An empty {} is a valid root, and its id stays empty instead of being made up.
    EXPECT_TRUE(d.roots[1].id.empty());
}

// Each level opens one object inside the children of the one before, and the second loop closes
// them all. Nested(2) gives {"objects":[{"children":[{"children":[]}]}]}: two objects, one inside
// the other.
std::string Nested(int depth) {
    std::string s = R"({"objects":[)";
    for (int i = 0; i < depth; ++i) s += R"({"children":[)";
    for (int i = 0; i < depth; ++i) s += "]}";
    return s + "]}";
}

struct BadDescription {
    const char* name;
    std::string json;
    AssetKind kind;
    // Searched for as a substring of what(), so the wording around it may change without breaking
    // the case.
    const char* message_part;
};

TEST(SceneDescription, RefusesBadDescriptionsWithAReason) {
    const BadDescription cases[] = {
        {"not JSON", "{\"objects\":[", AssetKind::Scene, "not valid JSON"},
        {"not an object", "[]", AssetKind::Scene, "JSON object"},
        {"no objects", "{}", AssetKind::Scene, "\"objects\""},
        {"template with two roots", R"({"objects":[{},{}]})", AssetKind::Template,
         "exactly one root"},
        {"template without root", R"({"objects":[]})", AssetKind::Template, "exactly one root"},
        {"object not an object", R"({"objects":[1]})", AssetKind::Scene, "objects[0]"},
        {"name not a string", R"({"objects":[{"name":3}]})", AssetKind::Scene, "\"name\""},
        {"active not a flag", R"({"objects":[{"active":1}]})", AssetKind::Scene, "\"active\""},
        {"layer out of range", R"({"objects":[{"layer":32}]})", AssetKind::Scene, "\"layer\""},
        {"position of two numbers", R"({"objects":[{"position":[1,2]}]})", AssetKind::Scene,
         "\"position\""},
        {"rotation with a text", R"({"objects":[{"rotation":[0,0,0,"1"]}]})", AssetKind::Scene,
         "\"rotation\""},
        {"component without type", R"({"objects":[{"components":[{}]}]})", AssetKind::Scene,
         "objects[0].components[0]"},
        {"fields not an object", R"({"objects":[{"components":[{"type":"A","fields":[]}]}]})",
         AssetKind::Scene, "\"fields\""},
        {"duplicate id", R"({"objects":[{"id":"a"},{"children":[{"id":"a"}]}]})", AssetKind::Scene,
         "duplicate id \"a\""},
        {"dangling reference",
         R"({"objects":[{"components":[{"type":"A","fields":{"t":[{"ref":"nobody"}]}}]}]})",
         AssetKind::Scene, "unknown id \"nobody\""},
        {"reference with extra keys",
         R"({"objects":[{"id":"a","components":[{"type":"A","fields":{"t":{"ref":"a","x":1}}}]}]})",
         AssetKind::Scene, "fields.t"},
        {"too deep", Nested(static_cast<int>(assets::kMaxDescriptionDepth) + 1), AssetKind::Scene,
         "deeper than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Parse(c.json, c.kind);
            // Reached when Parse did not throw; ADD_FAILURE records the failure and lets the
            // remaining cases run.
            ADD_FAILURE() << "accepted";
        } catch (const DescriptionError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
        }
    }
    // The limit itself is still accepted, while the "too deep" case above goes one level beyond
    // it.
    EXPECT_NO_THROW(Parse(Nested(static_cast<int>(assets::kMaxDescriptionDepth))));
}

}  // namespace
