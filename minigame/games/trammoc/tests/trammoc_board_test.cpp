// The chase rules on boards built in code: the thief's path to the nearest exit (checked on
// random boards against a breadth-first search), random steps, the box, grandma, win and loss.
#include <gtest/gtest.h>

#include <engine/random.h>
#include <engine/scene_object.h>
#include <engine/testing/engine_fixture.h>
#include <ui/rect_layout.h>

#include <deque>
#include <map>
#include <set>

#include "trammoc/game_manager.h"
#include "trammoc/statics.h"

namespace Trammoc {
namespace {

using engine::Handle;

// The cases fill this by position, so the order of the fields matters. {3, Path(3), {0}, 1, {2},
// -1, -1, 2} reads: three points in a line, exit on 0, thief on 1, one police on 2, no grandma, no
// box, level 2. For grandma and box, -1 means absent.
struct BoardSpec {
    int points = 0;
    std::vector<std::pair<int, int>> edges;  // both ways
    std::set<int> exits;
    int thief = 0;
    std::vector<int> police;
    int grandma = -1, box = -1;
    int level = 1;
    std::vector<int> exitOrder = {};  // the exits' editor order (default: by index)
};

// Statics outlive a single test, so they are reset on both sides of it. The destructor body runs
// before the members are destroyed, which drops the static state while the engine in fx_ still
// exists.
class TrammocBoard : public ::testing::Test {
protected:
    TrammocBoard() {
        ResetStatics();
        RegisterBoardTypes();
    }
    ~TrammocBoard() override { ResetStatics(); }

    // Can be called repeatedly in one test. The old board is destroyed before the statics are
    // reset, and the level is stored after the reset so that it is not lost again. Points are
    // created before pieces because Piece looks its point up in points_.
    void Build(const BoardSpec& s) {
        if (root_) engine::DestroyImmediate(root_);
        ResetStatics();
        Statics().level = s.level;
        root_ = engine::SceneObject::Create("Level");
        points_.clear();
        auto pm = Child("PointManager")->AddComponent<PointManager>();
        for (int i = 0; i < s.points; ++i) {
            auto p = Child("Point" + std::to_string(i))->AddComponent<MovePoint>();
            if (s.exits.count(i)) {
                p->pointType = E_PointType::Exit;
                if (s.exitOrder.empty()) pm->endPoint.push_back(p);
            }
            pm->allPoint.push_back(p);
            points_.push_back(p);
        }
        // An explicit order replaces the order by index. With exits {2, 4} and exitOrder {4, 2}
        // the manager lists 4 first, while pointType is still set from exits alone.
        for (int e : s.exitOrder) pm->endPoint.push_back(points_[size_t(e)]);
        for (auto [a, b] : s.edges) {
            points_[size_t(a)]->connectPointList.push_back(points_[size_t(b)]);
            points_[size_t(b)]->connectPointList.push_back(points_[size_t(a)]);
        }
        auto police = Child("PoliceManager")->AddComponent<PoliceManager>();
        for (int at : s.police) police->polices.push_back(Piece<PlayerController>("Police", at));
        gm_ = Child("GameManager")->AddComponent<GameManager>();
        gm_->theif = Piece<AIController>("Thief", s.thief);
        if (s.grandma >= 0) gm_->grandma = Piece<AIController>("Grandma", s.grandma);
        if (s.box >= 0) gm_->box = Piece<AIController>("Box", s.box);
        gm_->hideTheif = Child("HideThief");
        gm_->hideTheif->SetActive(false);
        gm_->failCallBack.push_back([this] { events_.push_back("fail"); });
        gm_->successCallBack.push_back([this] { events_.push_back("win"); });
        // Drops what the previous board recorded, so that events_ tells of the present board
        // alone.
        events_.clear();
    }
    // Everything hangs below root_, so destroying the root in the next Build removes the whole
    // board.
    engine::ObjectHandle Child(const std::string& name) {
        auto o = engine::SceneObject::Create(name);
        o->SetParent(root_);
        return o;
    }
    // A piece created on its point: inactive until NowPoint is set, so creation occupies it.
    template <class T>
    Handle<T> Piece(const std::string& name, int at) {
        auto o = Child(name);
        o->SetActive(false);
        auto c = o->template AddComponent<T>();
        c->NowPoint = points_[size_t(at)];
        o->SetActive(true);
        return c;
    }
    // The player has moved: one frame runs the thief's turn.
    void Turn() {
        gm_->isPlayerMove = true;
        engine::Engine::RunFrames(1);
    }
    // Turns the thief's point back into the index used by BoardSpec; -1 means the piece stands on
    // no point of this board.
    int At(const Handle<AIController>& piece) {
        for (size_t i = 0; i < points_.size(); ++i)
            if (points_[i] == piece->NowPoint) return int(i);
        return -1;
    }

    // Declared first, so the engine is set up before the handles below and torn down after them.
    engine::testing::EngineFixture fx_;
    engine::ObjectHandle root_;
    std::vector<Handle<MovePoint>> points_;
    Handle<GameManager> gm_;
    std::vector<std::string> events_;
};

// A path 0-1-2-...-(n-1).
std::vector<std::pair<int, int>> Path(int n) {
    // Path(3) gives {0,1} and {1,2}; with n of 1 or less there are no edges.
    std::vector<std::pair<int, int>> e;
    for (int i = 1; i < n; ++i) e.push_back({i - 1, i});
    return e;
}

TEST_F(TrammocBoard, TurnsEndInWinLossOrAStepAsTheBoardAllows) {
    struct Case {
        const char* name;
        BoardSpec board;
        int thiefAfter;          // -1: any free neighbour of the start
        const char* eventAfter;  // right after the turn
        double reportAfter;      // seconds until the loss is reported (0: none)
    };
    // In the enclosed case both neighbours of 0 hold police. In the nearer-exit case exit 6 is two
    // steps away through 4 and exit 3 is three steps away through 1, so the thief goes to 4. With
    // equal exits both lie two steps away, and 4, listed first, draws him to 3. In the last case
    // police on 3 block the way to exit 4, which leaves 1 or 2 by chance.
    const std::vector<Case> cases = {
        {"enclosed: win without a move",
         {4, {{0, 1}, {0, 2}, {2, 3}}, {3}, 0, {1, 2}},
         0,
         "win",
         0},
        {"exit beside the thief, level 2", {3, Path(3), {0}, 1, {2}, -1, -1, 2}, 0, "", 2.5},
        {"exit beside the thief, level 6", {3, Path(3), {0}, 1, {2}, -1, -1, 6}, 0, "", 1.0},
        {"shortest way to the nearer exit",
         {7, {{0, 1}, {1, 2}, {2, 3}, {0, 4}, {4, 6}, {6, 5}, {5, 3}}, {3, 6}, 0, {}},
         4,
         "",
         0},
        {"equal exits: the first in editor order",
         {5, {{0, 1}, {1, 2}, {0, 3}, {3, 4}}, {2, 4}, 0, {}, -1, -1, 1, {4, 2}},
         3,
         "",
         0},
        {"no reachable exit: a random free step",
         {5, {{0, 1}, {0, 2}, {2, 3}, {3, 4}}, {4}, 0, {3}},
         -1,
         "",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build(c.board);
        const int start = At(gm_->theif);
        Turn();
        if (c.thiefAfter >= 0) {
            EXPECT_EQ(At(gm_->theif), c.thiefAfter);
        } else {
            int now = At(gm_->theif);
            EXPECT_NE(now, start);
            bool neighbour = false;
            // The choice is random here, so the test accepts any point joined to the start by an
            // edge.
            for (auto& n : points_[size_t(start)]->connectPointList)
                neighbour |= n == points_[size_t(now)];
            EXPECT_TRUE(neighbour);
        }
        EXPECT_EQ(events_.empty() ? "" : events_.front(), std::string(c.eventAfter));
        if (c.reportAfter > 0) {
            EXPECT_TRUE(Statics().isGameOver);
            // Brackets the report between two frame counts at 60 frames a second. For 2.5 s this
            // is 147 frames, 148 with the turn's own frame, and nothing may be reported yet; six
            // more frames make 154, past the 150 that 2.5 s take.
            const int before = int(std::lround((c.reportAfter - 0.05) * 60));
            engine::Engine::RunFrames(before);
            EXPECT_TRUE(events_.empty());
            // The loss is already on but not yet reported; isFail drops again when the report goes
            // out.
            EXPECT_TRUE(gm_->isFail);
            engine::Engine::RunFrames(6);
            EXPECT_EQ(events_, std::vector<std::string>{"fail"});
            EXPECT_FALSE(gm_->isFail);
        }
        // Another move after the end changes nothing.
        const int end = At(gm_->theif);
        if (Statics().isGameOver) {
            Turn();
            EXPECT_EQ(At(gm_->theif), end);
        }
    }
}

TEST_F(TrammocBoard, TheBoxHidesTheThiefAndStaysClosedForItsTurns) {
    // 0 - 1(box) - 2 - 3 - 4 - 5(exit), and a loop 2 - 6 - 2 so the thief can turn back.
    BoardSpec s{7, Path(6), {5}, 0, {}, -1, 1};
    s.edges.push_back({1, 6});
    s.edges.push_back({6, 2});
    Build(s);
    Turn();
    EXPECT_EQ(At(gm_->theif), 1);
    EXPECT_TRUE(gm_->box->isTheifHide);
    EXPECT_TRUE(gm_->hideTheif->ActiveSelf());
    EXPECT_FALSE(gm_->theif->Owner().ActiveSelf());
    // The count starts at 2 when the thief enters and falls by one with each of his later turns: 1
    // after he leaves, then 0.
    EXPECT_EQ(gm_->box->intervalTime, 2);
    Turn();  // leaves the box
    EXPECT_EQ(At(gm_->theif), 2);
    EXPECT_FALSE(gm_->box->isTheifHide);
    EXPECT_FALSE(gm_->hideTheif->ActiveSelf());
    EXPECT_TRUE(gm_->theif->Owner().ActiveSelf());
    EXPECT_EQ(gm_->box->intervalTime, 1);
    // The box's point stays occupied although the thief has left, which keeps him from stepping
    // straight back in.
    EXPECT_FALSE(gm_->box->NowPoint->isEnpty);
    Turn();
    EXPECT_EQ(gm_->box->intervalTime, 0);
}

TEST_F(TrammocBoard, GrandmaWandersOnFreePointsAndTheThiefMayStepOntoHer) {
    // 0 - 1(grandma) - 2(exit): she is freed for the thief's labelling.
    Build({3, Path(3), {2}, 0, {}, 1});
    // Grandma's own steps are random; the fixed seed makes the run repeatable.
    engine::Random::InitState(7);
    Turn();
    EXPECT_EQ(At(gm_->theif), 1);
}

TEST_F(TrammocBoard, APoliceReleasedUnder60UnitsFromAFreeNeighbourMovesThereElseSnapsBack) {
    // The limit is strict. Dropped at x 241, the piece is 59 units from point 3 at x 300 and moves
    // there; dropped at x 240, it is exactly 60 away and returns to x 200.
    for (float gap : {59.f, 60.f}) {
        SCOPED_TRACE(gap);
        // Thief on 0, police on 2; 2's neighbours 1 (free) and 3 (free), 100 units apart.
        Build({4, Path(4), {}, 0, {2}});
        for (int i = 0; i < 4; ++i)
            points_[size_t(i)]->Owner().AddComponent<ui::RectLayout>()->SetAnchoredPosition(
                {100.f * float(i), 0});
        auto police = PoliceManager::Instance()->polices[0];
        auto rect = police->Owner().AddComponent<ui::RectLayout>();
        rect->SetAnchoredPosition({200, 0});
        ui::PointerEventData e;
        police->OnPointerDown(e);
        EXPECT_TRUE(police->isChoose);
        // Pressing the piece works out its free neighbours, here 1 and 3, and the release then
        // chooses among them.
        EXPECT_EQ(points_[2]->canMovePointList.size(), 2u);
        rect->SetAnchoredPosition({300 - gap, 0});  // dragged towards 3
        police->OnPointerUp(e);
        if (gap < 60) {
            EXPECT_EQ(police->NowPoint, points_[3]);
            EXPECT_TRUE(gm_->isPlayerMove);
            EXPECT_FALSE(police->isChoose);
            // A move has to swap the occupancy of both points, since the thief's search reads
            // these flags.
            EXPECT_TRUE(points_[2]->isEnpty);
            EXPECT_FALSE(points_[3]->isEnpty);
        } else {
            EXPECT_EQ(police->NowPoint, points_[2]);
            EXPECT_FALSE(gm_->isPlayerMove);
            EXPECT_EQ(rect->AnchoredPosition(), (engine::Vector2{200, 0}));
        }
    }
}

// Anchored Y over time: rectangles on every point and piece, the piece where its point is.
class TrammocTweens : public TrammocBoard {
protected:
    // The points get their rectangles first, because each piece then copies the position of the
    // point it stands on. Call it after Build, with one position per point in index order.
    void Place(const std::vector<engine::Vector2>& at) {
        for (size_t i = 0; i < at.size(); ++i)
            points_[i]->Owner().AddComponent<ui::RectLayout>()->SetAnchoredPosition(at[i]);
        std::vector<Handle<BaseController>> pieces{gm_->theif};
        for (auto& p : PoliceManager::Instance()->polices) pieces.push_back(p);
        for (auto& p : pieces)
            p->Owner().AddComponent<ui::RectLayout>()->SetAnchoredPosition(
                p->NowPoint->AnchoredPosition());
    }
    static float Y(const engine::Component& c) {
        return c.GetComponent<ui::RectLayout>()->AnchoredPosition().y;
    }
    // Runs frames up to `seconds` after the mark; checks the Y there.
    void ExpectYAt(double seconds, const engine::Component& c, float y) {
        // frames_ counts the frames since the mark, so only the difference is run: after a mark of
        // 1, a check at 0.5 s runs 29 frames and the next at 0.75 s runs 15. Times must not go
        // backwards; repeating a time runs no frames and lets two pieces be checked at the same
        // instant.
        engine::Engine::RunFrames(int(std::lround(seconds * 60)) - frames_);
        frames_ = int(std::lround(seconds * 60));
        EXPECT_NEAR(Y(c), y, 1e-3) << "at " << seconds << " s";
    }
    int frames_ = 0;
};

TEST_F(TrammocTweens, TheCaughtThiefRisesFallsBackAndLeavesTheBoard) {
    // Exit 0 at y 100 beside the thief on 1 at y 0; level 6 shows the loss at once.
    Build({3, Path(3), {0}, 1, {2}, -1, -1, 6});
    Place({{0, 100}, {0, 0}, {0, -100}});
    Turn();  // moves onto the exit in 0.5 s; the rise waits 0.5 s and counts from there
    // The turn has already used one frame of the timeline.
    frames_ = 1;
    const auto& thief = *gm_->theif;
    ExpectYAt(0.5, thief, 100);
    // Out-quad reaches 1 - (1 - 0.5)^2 = 0.75 of the way at half time, so the rise of 60 from y
    // 100 stands at 100 + 45.
    ExpectYAt(0.75, thief, 145);  // +60 under the default out-quad ease: 0.75 of the way
    ExpectYAt(1.0, thief, 160);
    ExpectYAt(1.5, thief, 100);
    // The final flight runs from 1.5 s to 3.0 s and from y 100 to 1000. At 2.25 s, half of its
    // time, it has covered 675 of the 900 units.
    ExpectYAt(2.25, thief, 100 + 900 * 0.75f);
    ExpectYAt(3.0, thief, 1000);
    ExpectYAt(3.5, thief, 1000);
}

TEST_F(TrammocTweens, OnAWinEveryPoliceHopsFromWhereItsMoveEnded) {
    // Thief on 0 with neighbours 1 and 2; police on 1 and on 3, which steps to 2 and encloses.
    Build({4, {{0, 1}, {0, 2}, {2, 3}}, {}, 0, {1, 3}});
    Place({{0, 0}, {-100, 0}, {100, 0}, {100, -80}});
    auto police = PoliceManager::Instance()->polices;
    ui::PointerEventData e;
    // The press selects the piece, which MovePolice then moves from point 3 to point 2.
    police[1]->OnPointerDown(e);
    PoliceManager::Instance()->MovePolice(points_[2]);
    engine::Engine::RunFrames(1);  // the thief's turn: enclosed, a win
    ASSERT_EQ(events_, std::vector<std::string>{"win"});
    frames_ = 1;
    ExpectYAt(0.5, *police[1], 0);  // the move has just ended
    ExpectYAt(0.5, *police[0], 0);
    // The hop climbs 15 units in 0.1 s and is back at 0 by 1.1 s. Its base must be y 0, where the
    // move ends, and not the y -80 where this piece stood when the win was decided.
    ExpectYAt(0.55, *police[1], 15 * 0.75f);
    ExpectYAt(0.6, *police[1], 15);
    ExpectYAt(0.6, *police[0], 15);
    ExpectYAt(1.1, *police[1], 0);
    ExpectYAt(1.1, *police[0], 0);
    EXPECT_EQ(police[1]->Owner().GetComponent<ui::RectLayout>()->AnchoredPosition().x, 100);
}

// Breadth-first distances from `from` over free points, exits not passed through.
std::map<int, int> Distances(const BoardSpec& s, const std::set<int>& occupied, int from) {
    std::map<int, std::vector<int>> adj;
    for (auto [a, b] : s.edges) adj[a].push_back(b), adj[b].push_back(a);
    std::map<int, int> d{{from, 0}};
    std::deque<int> q{from};
    while (!q.empty()) {
        int u = q.front();
        q.pop_front();
        // Reaching an exit ends the chase, so no path may lead on through one. The start is
        // exempt, because the second search of the random test may begin on an exit.
        if (u != from && s.exits.count(u)) continue;
        for (int v : adj[u])
            if (!occupied.count(v) && !d.count(v)) d[v] = d[u] + 1, q.push_back(v);
    }
    return d;
}

// Compares the game's step with an independent search. If the nearest exit is n steps away, the
// thief must end on a free neighbour from which some exit is n - 1 steps away; which of several
// equally good steps he takes is left open.
TEST_F(TrammocBoard, OnRandomBoardsEveryStepLiesOnAShortestPathToTheNearestExit) {
    engine::Random::InitState(2024);
    for (int board = 0; board < 200; ++board) {
        SCOPED_TRACE("board " + std::to_string(board));
        BoardSpec s;
        s.points = engine::Random::Range(6, 16);
        std::set<std::pair<int, int>> seen;
        for (int i = 1; i < s.points; ++i) {  // a spanning tree, then extra edges
            // Joining each point to an earlier one makes the board connected, so an exit can be
            // cut off only by police or by another exit.
            int j = engine::Random::Range(0, i);
            s.edges.push_back({j, i});
            seen.insert({j, i});
        }
        for (int k = engine::Random::Range(0, s.points); k > 0; --k) {
            int a = engine::Random::Range(0, s.points), b = engine::Random::Range(0, s.points);
            // Skips loops and edges already present in either direction. Pairs are stored smaller
            // index first, so (4, 2) is recognised as the known (2, 4).
            if (a == b || seen.count({std::min(a, b), std::max(a, b)})) continue;
            seen.insert({std::min(a, b), std::max(a, b)});
            s.edges.push_back({a, b});
        }
        std::vector<int> order(size_t(s.points));
        for (int i = 0; i < s.points; ++i) order[size_t(i)] = i;
        // Shuffles the indices; thief, exits and police are then taken from consecutive stretches
        // of order, so no two of them share a point.
        for (int i = s.points - 1; i > 0; --i)
            std::swap(order[size_t(i)], order[size_t(engine::Random::Range(0, i + 1))]);
        s.thief = order[0];
        const int exits = engine::Random::Range(1, 4);
        // Police are capped by the points left over: with 6 points, a thief and 3 exits, at most
        // 2. The minimum of 6 points keeps the cap above zero.
        const int police = std::min(engine::Random::Range(0, 4), s.points - 1 - exits);
        for (int i = 0; i < exits; ++i) s.exits.insert(order[size_t(1 + i)]);
        for (int i = 0; i < police; ++i) s.police.push_back(order[size_t(1 + exits + i)]);

        Build(s);
        std::set<int> occupied(s.police.begin(), s.police.end());
        occupied.insert(s.thief);
        std::map<int, int> d = Distances(s, occupied, s.thief);
        int nearest = INT32_MAX;
        for (int e : s.exits)
            if (d.count(e)) nearest = std::min(nearest, d[e]);
        Turn();
        const int to = At(gm_->theif);
        bool freeNeighbour = false;
        for (auto [a, b] : s.edges)
            freeNeighbour |= ((a == s.thief && b == to) || (b == s.thief && a == to));
        // Only the start itself was reached, so no neighbour is free.
        if (d.size() == 1) {  // enclosed
            EXPECT_EQ(to, s.thief);
            EXPECT_EQ(events_, std::vector<std::string>{"win"});
            continue;
        }
        ASSERT_TRUE(freeNeighbour) << "from " << s.thief << " to " << to;
        EXPECT_FALSE(occupied.count(to));
        // No exit can be reached, so there is no shortest path to compare with; the checks above
        // already cover the random step.
        if (nearest == INT32_MAX) continue;  // a random free step
        occupied.erase(s.thief);
        occupied.insert(to);
        // From the new point, some nearest exit is one step closer; the old point stays free.
        std::set<int> blocked(s.police.begin(), s.police.end());
        // The thief's start may be blocked in the second search, since a shortest path never
        // returns to where it began. If he has stepped onto an exit, best is 0 and nearest was 1.
        blocked.insert(s.thief);
        std::map<int, int> from = Distances(s, blocked, to);
        int best = INT32_MAX;
        for (int e : s.exits)
            if (from.count(e)) best = std::min(best, from[e]);
        EXPECT_EQ(best, nearest - 1);
    }
}

}  // namespace
}  // namespace Trammoc
