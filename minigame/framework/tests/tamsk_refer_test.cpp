// Named references: keyed lookups with repeats, the two pool reference assets, TamskReferObject's
// delivery and equality, and the Lua-host value box.
#include <assets/asset.h>
#include <assets/scene_loading.h>

#include "framework_fixture.h"

namespace tamskg_test {
namespace {

using namespace CasualGame::TamskGShared;
namespace Refer = CasualGame::Holvi::Refer;

// Runs each test once per type in Copies; TypeParam picks the collection and listener classes
// under test. The base depends on that parameter, so inherited helpers have to be reached through
// this->.
template <class Copy>
class TamskReferCollection : public FrameworkTest<Copy> {};
TYPED_TEST_SUITE(TamskReferCollection, Copies);

TYPED_TEST(TamskReferCollection, FirstRecordOfAKeyWinsAndTypedLookupsAnswerNone) {
    engine::ObjectHandle first = engine::SceneObject::Create("first");
    engine::ObjectHandle second = engine::SceneObject::Create("second");
    auto* listener = this->NewListener();
    engine::ObjectHandle holder = engine::SceneObject::Create("holder");
    auto* collection = holder->template AddComponent<TamskReferCollectionT<TypeParam>>().Get();
    // Covers a repeated key, a null and a component. Assigning data directly leaves dict alone, so
    // lookups have to wait for OnAfterLoad.
    collection->data = {
        {"a", first.Get()}, {"a", second.Get()}, {"none", nullptr}, {"comp", listener}};
    EXPECT_TRUE(collection->dict.empty());  // not rebuilt when data changes at run time
    collection->OnAfterLoad();

    // The untyped lookup is named Get on the Lua-host type and GetObject on the others. The branch
    // not taken is never instantiated, so each type needs only its own method.
    auto untyped = [&](const std::string& key) {
        if constexpr (kIsLuaHost<TypeParam>)
            return collection->Get(key);
        else
            return collection->GetObject(key);
    };
    EXPECT_EQ(untyped("a"), first.Get());
    EXPECT_EQ(untyped("none"), nullptr);
    EXPECT_EQ(untyped("missing"), nullptr);
    // A null record and a missing key both answer nullptr above; only dict tells them apart,
    // because the null record still takes an entry.
    EXPECT_EQ(collection->dict.count("none"), 1u);
    EXPECT_EQ(collection->template Get<engine::SceneObject>("a"), first.Get());
    EXPECT_EQ(collection->template Get<Listener<TypeParam>>("a"), nullptr);  // another class
    EXPECT_EQ(collection->template Get<Listener<TypeParam>>("comp"), listener);

    TamskReferCollectionDataComparer comparer;
    // 'B' is 66 and 'a' is 97, so comparing by character code puts "B" first; an order that
    // ignored case would put "a" first and fail here.
    EXPECT_LT(comparer.Compare({"B", nullptr}, {"a", nullptr}), 0);  // ordinal: 'B' < 'a'
    EXPECT_EQ(comparer.Compare({"a", nullptr}, {"a", nullptr}), 0);
}

// A template whose collection names its own root, a child's component, an asset and none.
template <class Copy>
std::string BoardTemplate() {
    // The type name is spliced into the JSON so the template creates the collection class being
    // tested. The raw strings break right inside the quotes: the piece before ends with the JSON's
    // opening quote and the piece after begins with its closing one.
    const std::string type = std::string(CopyNamespace<Copy>()) + ".TamskReferCollection";
    return R"({"objects":[{"id":"root","name":"Board","components":[{"type":")" + type +
           R"(","fields":{"data":[
                {"key":"self","sceneObject":{"ref":"root"}},
                {"key":"eye","sceneObject":{"ref":"eye","component":")" +
           type + R"("}},
                {"key":"note","sceneObject":{"asset":"Assets/Data/note.txt"}},
                {"key":"none","sceneObject":null}]}}],
            "children":[{"id":"eye","name":"Eye","components":[{"type":")" +
           type + R"("}]}]}]})";
}

TYPED_TEST(TamskReferCollection, EditorDataLoadsFromATemplateAndFollowsClones) {
    const std::string board = BoardTemplate<TypeParam>();
    auto bundle = this->LoadJsonBundle({
        {"Assets/Data/note.txt", assets::AssetKind::Text, "hello"},
        {"Assets/Prefab/Board.template", assets::AssetKind::Template, board},
    });
    auto tmpl = bundle->template LoadAsset<assets::ObjectTemplate>("Assets/Prefab/Board.template");
    ASSERT_TRUE(tmpl);
    engine::ObjectHandle made = tmpl->Instantiate();
    ASSERT_TRUE(made);
    using Collection = TamskReferCollectionT<TypeParam>;
    // Expectations are worked out from the root passed in, so a clone whose records still pointed
    // at the first instance would fail. ASSERT only leaves the lambda, not the test, so the lines
    // after a failed check still run.
    auto check = [](engine::ObjectHandle root) {
        auto* c = root->template GetComponent<Collection>().Get();
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->data.size(), 4u);
        EXPECT_EQ(c->template Get<engine::SceneObject>("self"), root.Get());
        EXPECT_EQ(c->template Get<Collection>("eye"),
                  root->FindChild("Eye")->template GetComponent<Collection>().Get());
        auto* note = c->template Get<assets::TextAsset>("note");
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->Text(), "hello");
        // Nothing here calls OnAfterLoad: instantiating the template, and cloning the result, must
        // each leave the table already built.
        EXPECT_EQ(c->dict.count("none"), 1u);
        EXPECT_EQ(c->template Get<engine::SceneObject>("none"), nullptr);
    };
    check(made);
    // A clone's table names the clone's own parts; the asset stays shared.
    engine::ObjectHandle clone = engine::Instantiate(made);
    check(clone);
    EXPECT_EQ(clone->template GetComponent<Collection>()->template Get<assets::TextAsset>("note"),
              made->template GetComponent<Collection>()->template Get<assets::TextAsset>("note"));

    // A sceneObject of 5 is neither a reference nor null. The template asset itself still loads;
    // the error comes only from Instantiate, which must not leave a partly built "Bad" object
    // behind.
    const std::string bad =
        R"({"objects":[{"name":"Bad","components":[{"type":")" +
        std::string(CopyNamespace<TypeParam>()) +
        R"(.TamskReferCollection","fields":{"data":[{"key":"x","sceneObject":5}]}}]}]})";
    auto broken =
        this->LoadJsonBundle({{"Assets/Prefab/Bad.template", assets::AssetKind::Template, bad}});
    auto bad_tmpl =
        broken->template LoadAsset<assets::ObjectTemplate>("Assets/Prefab/Bad.template");
    ASSERT_TRUE(bad_tmpl);
    EXPECT_ANY_THROW(bad_tmpl->Instantiate());
    EXPECT_FALSE(engine::SceneObject::Find("Bad"));
}

class TamskReferAssets : public FrameworkTest<StandAloneCopy> {};

TEST_F(TamskReferAssets, EditorListsAndReferencesLoadFromDataAssets) {
    const char* board = R"({"objects":[{"name":"Board"}]})";
    // Two classes share the name TamskReferSo and only the namespace in "type" separates them: the
    // Holvi.Refer one has a plain list, the lib_Vorlane.TamskG one has keyed data.
    auto bundle = LoadJsonBundle({
        {"Assets/Prefab/Board.template", assets::AssetKind::Template, board},
        {"Assets/Data/PoolReferSo.asset", assets::AssetKind::Data,
         R"({"type":"CasualGame.Holvi.Refer.TamskReferSo","fields":{"list":[
             {"asset":"Assets/Prefab/Board.template"},null,{"asset":"Assets/Prefab/Board.template"}]}})"},
        {"Assets/Data/Keyed.asset", assets::AssetKind::Data,
         R"({"type":"CasualGame.lib_Vorlane.TamskG.TamskReferSo","fields":{"data":[
             {"key":"board","sceneObject":{"asset":"Assets/Prefab/Board.template"}}]}})"},
        {"Assets/Data/Broken.asset", assets::AssetKind::Data,
         R"({"type":"CasualGame.Holvi.Refer.TamskReferSo","fields":{"list":[{"ref":"x"}]}})"},
        {"Assets/Scenes/Parts.scene", assets::AssetKind::Scene,
         R"({"objects":[{"name":"Parts","components":[
             {"type":"CasualGame.Holvi.TamskG.TamskGameEntryGenFromPrefab","fields":{"list":[
               {"name":"board","guid":"g1","notRealRefer":false,
                "_realRefer":{"asset":"Assets/Prefab/Board.template"}}]}}]}]})"},
    });
    auto tmpl = bundle->LoadAsset<assets::ObjectTemplate>("Assets/Prefab/Board.template");
    // The untyped LoadAsset returns a base pointer, so the cast also checks that the "type" string
    // produced the right class; any other class gives null and stops at the ASSERT.
    auto list = std::dynamic_pointer_cast<Refer::TamskReferSo>(
        bundle->LoadAsset("Assets/Data/PoolReferSo.asset"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->list.size(), 3u);
    EXPECT_EQ(list->list[0].Get(), tmpl.get());
    EXPECT_EQ(list->list[0].asset, tmpl);  // held
    EXPECT_FALSE(list->list[1]);
    // Board, null, Board becomes Board, null: the repeat goes, while a single null counts as a
    // value of its own and stays.
    list->OnValidate();
    EXPECT_EQ(list->list.size(), 2u);

    auto keyed = std::dynamic_pointer_cast<CasualGame::lib_Vorlane::TamskG::TamskReferSo>(
        bundle->LoadAsset("Assets/Data/Keyed.asset"));
    ASSERT_TRUE(keyed);
    // Get reads the table this call builds from data, so it has to come before the lookup.
    keyed->OnAfterDeserialize();
    EXPECT_EQ(keyed->Get<assets::ObjectTemplate>("board"), tmpl.get());

    // A data asset cannot point into a scene.
    EXPECT_ANY_THROW(bundle->LoadAsset("Assets/Data/Broken.asset"));

    // The builder is a component, so its fields are checked by loading the scene into the engine
    // and finding the live instance.
    engine::Scenes::LoadScene(
        assets::ToEngineScene(bundle->FindScene("Parts")->Contents(), "Parts"));
    auto builder = engine::FindComponent<CasualGame::Holvi::TamskG::TamskGameEntryGenFromPrefab>();
    ASSERT_TRUE(builder);
    ASSERT_EQ(builder->list.size(), 1u);
    EXPECT_EQ(builder->list[0].name, "board");
    EXPECT_EQ(builder->list[0].guid, "g1");
    EXPECT_EQ(builder->list[0].Refer().Get(), tmpl.get());
}

TEST_F(TamskReferAssets, KeyedAssetBuildsItsTableOnlyWhenAskedAndListDropsRepeats) {
    engine::ObjectHandle a = engine::SceneObject::Create("a");
    engine::ObjectHandle b = engine::SceneObject::Create("b");
    CasualGame::lib_Vorlane::TamskG::TamskReferSo keyed;
    keyed.data = {{"x", a.Get()}, {"x", b.Get()}};
    // data already holds "x", yet the lookup finds nothing until the table is built.
    EXPECT_EQ(keyed.Get("x"), nullptr);
    keyed.OnAfterDeserialize();
    EXPECT_EQ(keyed.Get<engine::SceneObject>("x"), a.Get());

    Refer::TamskReferSo plain;
    // Five entries shrink to three, a, b, null, in order of first appearance; the two nulls fold
    // into one.
    plain.list = {a.Get(), b.Get(), a.Get(), nullptr, nullptr};
    plain.OnValidate();
    ASSERT_EQ(plain.list.size(), 3u);
    EXPECT_EQ(plain.list[0].Get(), a.Get());
    EXPECT_EQ(plain.list[1].Get(), b.Get());
    EXPECT_EQ(plain.list[2].Get(), nullptr);
}

TEST_F(TamskReferAssets, ReferObjectDeliversMarksTokensAndClones) {
    engine::ObjectHandle tmpl = engine::SceneObject::Create("Template");
    CasualGame::Holvi::TamskG::TamskLoadingRefer token;
    Refer::TamskReferObject ref;
    ref.name = "part";
    ref.Refer(tmpl.Get());

    engine::EngineObject* delivered = nullptr;
    // Delivery happens inside the call, so the flags and the pointer can be checked straight after
    // it. The handler receives the referenced object itself, not a clone.
    ref.InitRefer(token, [&](engine::EngineObject* o) { delivered = o; });
    EXPECT_TRUE(token.loaded);
    EXPECT_TRUE(ref.isLoaded);
    EXPECT_EQ(delivered, tmpl.Get());

    CasualGame::Holvi::TamskG::TamskLoadingRefer gen_token;
    engine::ObjectHandle clone;
    // ref is already loaded by now, yet it still delivers and marks the new token. Each call makes
    // its own clone, leaving the template untouched.
    ref.InitReferAndGen(gen_token, [&](engine::ObjectHandle c) { clone = c; });
    ASSERT_TRUE(clone);
    EXPECT_NE(clone.Get(), tmpl.Get());
    EXPECT_TRUE(gen_token.loaded);

    // An object-template asset is cloned too, without a handler as well.
    assets::ObjectDesc root;
    root.name = "FromAsset";
    assets::Description description;
    description.roots.push_back(root);
    description.object_count = 1;
    auto asset = std::make_shared<assets::ObjectTemplate>("tmpl", description);
    Refer::TamskReferObject from_asset;
    from_asset.Refer(asset);
    CasualGame::Holvi::TamskG::TamskLoadingRefer asset_token;
    // With no handler to hand the clone over, finding it by name in the scene is the only proof
    // that it was made.
    from_asset.InitReferAndGen(asset_token, nullptr);
    EXPECT_TRUE(engine::SceneObject::Find("FromAsset"));

    // A reference loaded elsewhere delivers nothing here.
    Refer::TamskReferObject elsewhere;
    // With notRealRefer set, InitRefer neither calls the handler nor marks the token or the
    // reference.
    elsewhere.notRealRefer = true;
    CasualGame::Holvi::TamskG::TamskLoadingRefer untouched;
    elsewhere.InitRefer(untouched, [&](engine::EngineObject*) { FAIL(); });
    EXPECT_FALSE(untouched.loaded);
    EXPECT_FALSE(elsewhere.isLoaded);
}

TEST_F(TamskReferAssets, GetReferByKindAndMissingObject) {
    auto* listener = this->NewListener("holder");
    Refer::TamskReferObject ref;
    ref.name = "holder";
    ref.Refer(listener->OwnerHandle());
    // The requested type decides the answer: a component class is looked up on the referenced
    // object, while SceneObject gives the object itself.
    EXPECT_EQ(ref.GetRefer<Listener<StandAloneCopy>>(), listener);  // the object's component
    EXPECT_EQ(ref.GetRefer<engine::SceneObject>(), &listener->Owner());

    engine::LogCapture log;
    Refer::TamskReferObject empty;
    empty.name = "ghost";
    // With nothing referenced, the call logs the name and returns nullptr, yet isLoaded ends up
    // true. That flag therefore doesn't promise that an object exists.
    EXPECT_EQ(empty.GetRefer<engine::SceneObject>(), nullptr);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "not loaded : ghost"));
    EXPECT_TRUE(empty.isLoaded);  // InitRefer ran first
}

TEST_F(TamskReferAssets, AsyncDeliveryOfAReferenceLoadedElsewhere) {
    Refer::TamskReferObject ref;
    ref.notRealRefer = true;
    // Set beforehand so the reset shows: starting the task clears the flag at once, then the task
    // waits for other code to set it again. It finishes on the next frame without calling the
    // handler.
    ref.isLoaded = true;
    bool called = false;
    engine::TaskHandle h =
        engine::StartTask(ref.InitReferAsync([&](engine::EngineObject*) { called = true; }));
    EXPECT_FALSE(ref.isLoaded);
    engine::Engine::RunFrames(3);
    EXPECT_FALSE(h.IsDone());
    ref.isLoaded = true;
    engine::Engine::RunFrame();
    EXPECT_TRUE(h.IsDone());
    EXPECT_FALSE(called);

    Refer::TamskReferObject real;
    engine::TaskHandle r =
        engine::StartTask(real.InitReferAsync([&](engine::EngineObject*) { called = true; }));
    // called was still false after the first half, so this delivery is the second task's. It
    // happens within StartTask, even for an empty reference, but the task needs one more frame to
    // finish.
    EXPECT_TRUE(called);
    EXPECT_FALSE(r.IsDone());
    engine::Engine::RunFrame();
    EXPECT_TRUE(r.IsDone());
}

TEST_F(TamskReferAssets, ReferencesEqualByNamePathAndGuid) {
    Refer::TamskReferObject a, b, c;
    a.name = b.name = c.name = "n";
    a.assetBundlePath = b.assetBundlePath = c.assetBundlePath = "p";
    a.guid = b.guid = "g";
    c.guid = "other";
    b.notRealRefer = true;  // other fields do not count
    b.assetBundleExtra = "x";
    EXPECT_EQ(a, b);
    // Equal references must hash alike, or a hash container would keep both as different entries.
    EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
    EXPECT_FALSE(a == c);
    // b and the last a equal the first a, so four entries become two: a, then c. a and b differ in
    // notRealRefer, which shows which of them survived.
    auto distinct = Refer::DistinctReferences({a, b, c, a});
    ASSERT_EQ(distinct.size(), 2u);
    EXPECT_FALSE(distinct[0].notRealRefer);  // the first one is kept
    EXPECT_EQ(distinct[1].guid, "other");

    CasualGame::lib_Vorlane::ObjWrap<int> box;
    box.SetObj(std::any(5));
    EXPECT_EQ(std::any_cast<int>(box.GetObj()), 5);
    // The box takes only a value of exactly its own type; a string or an empty any throws, and the
    // stored 5 survives both failures.
    EXPECT_THROW(box.SetObj(std::any(std::string("no"))), std::bad_any_cast);
    EXPECT_THROW(box.SetObj(std::any()), std::bad_any_cast);
    EXPECT_EQ(box.obj, 5);
}

}  // namespace
}  // namespace tamskg_test
