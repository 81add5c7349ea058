// Prints RESULT lines for the chase game on a 9x9 board: the level read from a bundle and opened
// through TrammocEnter until it plays, over parsing the same template text as JSON; and the
// thief's turn on that board, over the same labelling, exit choice and clearing on plain arrays.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <assets/asset.h>
#include <assets/bundle.h>
#include <assets/bundle_writer.h>
#include <assets/engine_kinds.h>
#include <engine/log.h>
#include <engine/scene_object.h>
#include <engine/testing/engine_fixture.h>
#include <trammoc/game_manager.h>
#include <trammoc/statics.h>
#include <trammoc/trammoc_enter.h>
#include <tween/tweens.h>

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

// Points are numbered row by row, i = row * kSide + column, so 0 to 80. The "p<i>" ids,
// PlainBoard's arrays and the indices compared at the end of ThiefTurn() share this numbering.
constexpr int kSide = 9;
// Row 4, column 4: 4 * 9 + 4 = 40. It is the exact middle only while kSide is odd.
constexpr int kCenter = (kSide / 2) * kSide + kSide / 2;
// LevelBundle() stores the level under "Assets/" plus this path, and the loaders put the same
// prefix before the path the game asks for, so this must equal the path requested for level 9.
constexpr const char* kLevelPath = "casualgame/trammoc/prefab/levelcomponents/level9.prefab";

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes a copy, so the caller's samples keep their order. With an even count it returns the upper
// of the two middle values: v[30] of 60. The vector must not be empty.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool IsBorder(int i) {
    int r = i / kSide, c = i % kSide;
    return r == 0 || c == 0 || r == kSide - 1 || c == kSide - 1;
}

// Neighbours on the grid, in the editor order of the content levels: left, right, up, down.
std::vector<int> Neighbours(int i) {
    // Point 0 gives {1, 9} and point 40 gives {39, 41, 31, 49}. The order matters beyond looks:
    // Label() keeps the first of two equally short routes, so it settles ties.
    int r = i / kSide, c = i % kSide;
    std::vector<int> n;
    if (c > 0) n.push_back(i - 1);
    if (c < kSide - 1) n.push_back(i + 1);
    if (r > 0) n.push_back(i - kSide);
    if (r < kSide - 1) n.push_back(i + kSide);
    return n;
}

// Police around the thief's start, leaving it a way out.
const std::vector<int> kPolice = {kCenter - 1, kCenter - kSide, kCenter - kSide + 1,
                                  kCenter + kSide - 1};

// A level shaped like the content levels: points with their highlight, a line per edge, the
// border points as exits, the thief in the middle, police around it, panel, sounds and hint.
std::string LevelText() {
    auto ref = [](const std::string& id, const char* component = nullptr) {
        json r = {{"ref", id}};
        if (component) r["component"] = component;
        return r;
    };
    auto rect = [](float w, float h) {
        return json{{"type", "RectTransform"}, {"fields", {{"m_SizeDelta", {w, h}}}}};
    };
    // Rows grow downwards while y grows upwards, hence the reversed subtraction for y. Point 0
    // lands at (-440, 440) and point 40 at (0, 0).
    auto at = [](int i) {
        return json{(i % kSide - kSide / 2) * 110.f, (kSide / 2 - i / kSide) * 110.f, 0};
    };
    json board = json::array(), lines = json::array(), all = json::array(), exits = json::array();
    for (int i = 0; i < kSide * kSide; ++i) {
        json conn = json::array();
        for (int n : Neighbours(i)) {
            // Links are by id, so p0 can name p1 before p1 has been added to the board.
            conn.push_back(ref("p" + std::to_string(n), "MovePoint"));
            // Both ends of an edge list each other; taking it from the lower number gives one line
            // per edge, 144 for the 288 links of a 9x9 grid.
            if (n > i)
                lines.push_back(
                    {{"name", "Line"}, {"components", {rect(110, 8), {{"type", "Image"}}}}});
        }
        const std::string id = "p" + std::to_string(i);
        // In these nested braces a list made up wholly of pairs that begin with a string becomes a
        // JSON object, and other lists become arrays. An extra or missing pair of braces therefore
        // changes the shape of the level without a compile error.
        board.push_back(
            {{"id", id},
             {"name", "Point"},
             {"position", at(i)},
             {"components",
              {rect(90, 90),
               {{"type", "Image"}},
               {{"type", "MovePoint"},
                {"fields", {{"pointType", IsBorder(i) ? 1 : 0}, {"connectPointList", conn}}}}}},
             {"children",
              {{{"name", "Highlight"}, {"active", false}, {"components", {rect(100, 100)}}}}}});
        all.push_back(ref(id, "MovePoint"));
        // Gathered in index order, as PlainBoard gathers its own exits, so equally near exits
        // start out ranked alike on both sides.
        if (IsBorder(i)) exits.push_back(ref(id, "MovePoint"));
    }
    // A piece is a child of Board like the points, so the same at() value puts it right on its
    // point. NowPoint must name that same point, or the picture and the game state would differ.
    auto piece = [&](const std::string& id, const char* type, int point) {
        return json{
            {"id", id},
            {"name", id},
            {"position", at(point)},
            {"components",
             {rect(70, 70),
              {{"type", "Image"}},
              {{"type", type},
               {"fields", {{"NowPoint", ref("p" + std::to_string(point), "MovePoint")}}}}}}};
    };
    board.push_back(piece("thief", "AIController", kCenter));
    json polices = json::array();
    // The police stand on 39, 31, 32 and 48. Of the thief's four neighbours, that leaves 41 and 49
    // open.
    for (size_t i = 0; i < kPolice.size(); ++i) {
        board.push_back(piece("police" + std::to_string(i), "PlayerController", kPolice[i]));
        polices.push_back(ref("police" + std::to_string(i), "PlayerController"));
    }
    json clips = json::array();
    // These names must match the ".audio" entries written by SoundBundle(), whose bundle main()
    // loads before any level is opened.
    for (const char* s : {"a", "b", "c", "d"})
        clips.push_back({{"asset", std::string("Assets/sounds/") + s + ".audio"}});
    // The arrays are copied into the canvas here, so lines, all, exits, polices and board must be
    // complete by now.
    json canvas = {
        {"name", "Canvas"},
        {"position", {540, 960, 0}},
        {"components", {rect(1080, 1920), {{"type", "Canvas"}}, {{"type", "GraphicRaycaster"}}}},
        {"children",
         {{{"name", "LineList"}, {"components", {rect(1080, 1920)}}, {"children", lines}},
          {{"name", "Board"},
           {"components",
            {rect(1080, 1920),
             {{"type", "PointManager"}, {"fields", {{"allPoint", all}, {"endPoint", exits}}}},
             {{"type", "PoliceManager"}, {"fields", {{"polices", polices}}}}}},
           {"children", board}},
          {{"id", "panel"},
           {"name", "GamePanel"},
           {"components",
            {rect(1080, 1920),
             {{"type", "GamePanel"}, {"fields", {{"txtLevel", ref("txtLevel", "UI.Text")}}}}}},
           {"children",
            {{{"id", "txtLevel"}, {"name", "txtLevel"}, {"components", {{{"type", "UI.Text"}}}}},
             {{"name", "txtTitle"}, {"components", {{{"type", "UI.Text"}}}}}}}},
          {{"id", "shouzhi"},
           {"name", "shouzhi"},
           {"active", false},
           {"components", {rect(90, 90)}}}}}};
    // The references reach across branches: the manager names the thief, which sits under
    // Canvas/Board. The key "theif" has the same spelling as the member that ThiefTurn() reads.
    json root = {
        {"name", "Level9"},
        {"components",
         {{{"type", "LevelEnter"},
           {"fields",
            {{"GamePanel", ref("panel", "GamePanel")}, {"shouzhiObj", ref("shouzhi")}}}}}},
        {"children",
         {canvas,
          {{"name", "GameManager"},
           {"components",
            {{{"type", "GameManager"}, {"fields", {{"theif", ref("thief", "AIController")}}}}}}},
          {{"name", "AudioManager"},
           {"components", {{{"type", "MusicManager"}, {"fields", {{"clips", clips}}}}}},
           {"children",
            {{{"name", "BG"},
              {"active", false},
              {"components", {rect(0, 0), {{"type", "Image"}}}}}}}}}}};
    // Indented by one space per level, so the parse that is timed for comparison also has to get
    // through line breaks and spaces.
    return json{{"objects", {root}}}.dump(1);
}

// Builds a silent clip in memory: a 44-byte header and 400 samples of two bytes, 844 bytes in all,
// or 0.05 s at 8000 Hz.
std::vector<uint8_t> Wav() {
    std::vector<uint8_t> w;
    // RIFF numbers are stored with the low byte first, so the bytes are shifted out one by one
    // whatever the host's byte order.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) w.push_back(uint8_t(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        w.push_back(uint8_t(v));
        w.push_back(uint8_t(v >> 8));
    };
    const uint32_t samples = 400;
    for (char c : std::string("RIFF")) w.push_back(uint8_t(c));
    // The RIFF size leaves out the eight bytes of the tag and the size itself: 36 + 800 = 836 for
    // a file of 844.
    u32(36 + samples * 2);
    for (char c : std::string("WAVEfmt ")) w.push_back(uint8_t(c));
    // A 16-byte format block: PCM, one channel, 8000 samples and 16000 bytes a second, two bytes
    // per sample frame, 16 bits. The byte rate is 8000 * 1 * 2, so it must change along with the
    // sample rate, width or channels.
    u32(16), u16(1), u16(1), u32(8000), u32(16000), u16(2), u16(16);
    for (char c : std::string("data")) w.push_back(uint8_t(c));
    u32(samples * 2);
    w.resize(w.size() + samples * 2, 0);
    return w;
}

std::vector<uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// The sounds, in a bundle that stays loaded; and the level in one of its own.
std::vector<uint8_t> SoundBundle() {
    assets::BundleWriter w;
    for (const char* s : {"a", "b", "c", "d"}) {
        const std::string name = std::string("Assets/sounds/") + s;
        w.Add(name + ".wav", assets::AssetKind::Bytes, Wav());
        // The clip is a small JSON object that points to its wave data by full asset name, so the
        // two entries must be renamed together.
        w.Add(name + ".audio", assets::AssetKind::Object,
              Bytes(json{{"kind", "audioclip"}, {"wav", {{"asset", name + ".wav"}}}}.dump()));
    }
    return w.Finish();
}

std::vector<uint8_t> LevelBundle(const std::string& text) {
    assets::BundleWriter w;
    w.Add(std::string("Assets/") + kLevelPath, assets::AssetKind::Template, Bytes(text));
    return w.Finish();
}

void LevelLoad() {
    const std::string text = LevelText();
    const std::vector<uint8_t> bundleBytes = LevelBundle(text);
    auto& game = Trammoc::TrammocEnter::Instance();
    std::shared_ptr<assets::Bundle> bundle;
    // The bundle is captured by reference because each run replaces it. Calling done before
    // returning lets the level finish opening inside Open(), which the timing and the state check
    // below rely on.
    Drell::GameLoader loader = [&bundle](const std::string& path, Drell::GameLoadDone done) {
        done(bundle->LoadAsset<assets::ObjectTemplate>("Assets/" + path));
    };
    Drell::GameMessager messager = [](const std::string&, const std::optional<Drell::GameValues>&) {
    };
    std::vector<double> load, parse;
    size_t objects = 0;
    for (int run = 0; run < 60; ++run) {
        auto start = Clock::now();
        bundle = assets::Bundle::LoadFromMemory(bundleBytes, "level9.ab");
        game.Open(9, loader, messager);
        load.push_back(Since(start));
        // A failed open is printed but does not stop the run, so the RESULT lines mean nothing if
        // this message appears.
        if (game.State() != Drell::GAME_STATE::PLAYING) std::printf("level did not open\n");
        // Despite its name this counts components, and it has to be read before Close().
        objects = game.gameObj->GetComponentsInChildren<engine::Component>(true).size();
        // Teardown is left out of both timings. The game closes before its bundle is unloaded, and
        // a frame runs before the next run opens the level afresh.
        game.Close();
        bundle->Unload(true);
        engine::Engine::RunFrames(1);

        start = Clock::now();
        json doc = json::parse(text);
        // Taken while doc is still alive, so freeing the parsed tree is not part of the figure.
        parse.push_back(Since(start));
        if (!doc.is_object()) std::printf("?");
    }
    const double l = Median(load), p = Median(parse);
    std::printf("RESULT level_components %zu\n", objects);
    std::printf("RESULT level_load_us %.1f\nRESULT json_parse_us %.1f\n", l * 1e6, p * 1e6);
    std::printf("RESULT ratio_level_load_vs_json_parse %.2f\n", l / p);
}

// The same labelling as GameManager::GetAllMovePoint on plain arrays, with the exit choice and
// the clearing of a turn.
struct PlainBoard {
    // conn is the fixed grid; canMove holds, per point, the neighbours that Label() reached
    // through it in this turn.
    std::vector<std::vector<int>> conn, canMove;
    // step is the distance from the thief, with 0 meaning not reached; front is the point before
    // this one on the shortest route found.
    std::vector<int> step, front;
    std::vector<char> free, exit;
    std::vector<int> exits;

    PlainBoard() {
        const int n = kSide * kSide;
        conn.resize(n), canMove.resize(n), step.assign(n, 0), front.assign(n, -1);
        free.assign(n, 1), exit.assign(n, 0);
        for (int i = 0; i < n; ++i) {
            conn[size_t(i)] = Neighbours(i);
            if (IsBorder(i)) exit[size_t(i)] = 1, exits.push_back(i);
        }
        // The thief's own point keeps step 0, which reads as not reached. Marking it taken stops
        // the search from stepping back onto it.
        free[kCenter] = 0;
        for (int p : kPolice) free[size_t(p)] = 0;
    }
    // Searches depth first: it labels the open neighbours of p, then follows the ones it kept. A
    // point first reached by a detour is labelled and followed again when a shorter route turns
    // up, so the steps end as shortest distances.
    void Label(int p) {
        // Routes end at an exit and do not run along the border. The four corners touch nothing
        // but border points, so they keep step 0.
        if (exit[size_t(p)]) return;
        auto& list = canMove[size_t(p)];
        for (int n : conn[size_t(p)]) {
            int temp = step[size_t(p)] + 1;
            // The strict improvement asked for here is what ends the recursion. For example 41
            // gives point 50 step 2; later 49 offers 2 as well and is refused, so front[50] stays
            // 41.
            if (!free[size_t(n)] || (step[size_t(n)] != 0 && temp >= step[size_t(n)])) {
                list.erase(std::remove(list.begin(), list.end(), n), list.end());
            } else {
                step[size_t(n)] = temp;
                front[size_t(n)] = p;
                if (std::find(list.begin(), list.end(), n) == list.end()) list.push_back(n);
            }
        }
        for (size_t i = 0; i < canMove[size_t(p)].size(); ++i) Label(canMove[size_t(p)][i]);
    }
    int Turn(int from) {
        Label(from);
        // Unreached exits have step 0 and sort to the front, which is why the loop below skips
        // them. Stability keeps 44 ahead of 76, both four steps away. The new order carries over
        // to the next turn.
        std::stable_sort(exits.begin(), exits.end(),
                         [&](int a, int b) { return step[size_t(a)] < step[size_t(b)]; });
        int next = -1;
        for (int e : exits)
            if (step[size_t(e)] != 0) {
                next = e;
                // Walks back from the exit to the first move. For exit 44 with step 4 that is
                // three hops, 43, 42, 41, so the thief goes to 41. With step 1 the exit itself is
                // the move.
                for (int i = 0; i < step[size_t(e)] - 1; ++i) next = front[size_t(next)];
                break;
            }
        // Steps left over would make the next Label() refuse its neighbours. front can keep old
        // values, since it is read just for points labelled in the same turn.
        for (size_t i = 0; i < step.size(); ++i) step[i] = 0, canMove[i].clear();
        // Still -1 when no exit could be reached.
        return next;
    }
};

void ThiefTurn() {
    using namespace Trammoc;
    auto& game = TrammocEnter::Instance();
    std::shared_ptr<assets::Bundle> bundle =
        assets::Bundle::LoadFromMemory(LevelBundle(LevelText()), "level9.ab");
    game.Open(
        9,
        [&bundle](const std::string& path, Drell::GameLoadDone done) {
            done(bundle->LoadAsset<assets::ObjectTemplate>("Assets/" + path));
        },
        [](const std::string&, const std::optional<Drell::GameValues>&) {});
    auto gm = GameManager::Instance();
    auto points = PointManager::Instance();
    // allPoint was written in index order, so kCenter picks the point with id p40.
    engine::Handle<MovePoint> center = points->allPoint[kCenter];
    const engine::Vector3 home = gm->theif->GetTransform().LocalPosition();
    PlainBoard plain;

    std::vector<double> turn, labelling;
    int to = -1, plainTo = -1;
    for (int run = 0; run < 2000; ++run) {
        auto start = Clock::now();
        // Set again before each call so that the runs start from the same turn state.
        gm->isPlayerMove = true;
        gm->ThiefTurn();
        turn.push_back(Since(start));
        // Turns the thief's new point into its index, the form Turn() returns. A point missing
        // from the list would give the list's size, 81.
        to = int(std::find(points->allPoint.begin(), points->allPoint.end(), gm->theif->NowPoint) -
                 points->allPoint.begin());
        // Back to the start for the next run; a frame drops the killed move tween.
        tween::Tweens::KillAll();
        // The order matters: the point the thief moved to is reached through NowPoint, so it must
        // be freed before NowPoint goes back. Swapped, the centre would be freed instead and the
        // new point would stay taken in later runs.
        gm->theif->NowPoint->isEnpty = true;
        gm->theif->NowPoint = center;
        center->isEnpty = false;
        gm->theif->GetTransform().SetLocalPosition(home);
        engine::Engine::RunFrames(1);

        start = Clock::now();
        plainTo = plain.Turn(kCenter);
        labelling.push_back(Since(start));
    }
    // Compares the last run alone; PlainBoard's answer for this board is 41.
    if (to != plainTo) std::printf("the turns disagree: %d against %d\n", to, plainTo);
    const double t = Median(turn), l = Median(labelling);
    std::printf("RESULT thief_turn_us %.2f\nRESULT plain_labelling_us %.2f\n", t * 1e6, l * 1e6);
    std::printf("RESULT ratio_thief_turn_vs_plain_labelling %.2f\n", t / l);
    game.Close();
    bundle->Unload(true);
}

}  // namespace

int main() {
    engine::Log::SetConsole(false);
    engine::testing::EngineFixture fx;
    // Types and asset kinds are registered before the first bundle is loaded. The sounds stay
    // loaded through both benchmarks because the level's clips refer to them, and the game's
    // statics are reset while fx still exists.
    Trammoc::RegisterTrammocTypes();
    assets::RegisterEngineKinds();
    auto sounds = assets::Bundle::LoadFromMemory(SoundBundle(), "sounds.ab");
    LevelLoad();
    ThiefTurn();
    sounds->Unload(true);
    Trammoc::TrammocEnter::ResetInstance();
    Trammoc::ResetStatics();
    return 0;
}
