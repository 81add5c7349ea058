// BinaryHeap: random operation runs against a sorted reference (with every HeapIndex checked),
// both build modes and sort modes, growth lengths, and the refused inserts.
#include <kit/binary_heap.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace Drell::MiniGameBase {
namespace {

// The heap holds plain pointers and reports each element's position through HeapIndex. Storing
// that position lets a test pass n->index back to RebuildAtIndex or RemoveAt.
struct Node : IBinaryHeapElement {
    explicit Node(float s) : score(s) {}
    float score;
    // -1 marks a node that has not been placed yet, as heap positions start at 1.
    int32_t index = -1;
    float SortScore() const override { return score; }
    void HeapIndex(int32_t i) override { index = i; }
};

using Heap = BinaryHeap<Node>;

// Heap property and every element's HeapIndex.
void ExpectConsistent(const Heap& heap) {
    bool min = heap.SortMode() == BinaryHeapSortMode::kMin;
    // Positions run from 1 to Count() inclusive, which makes p / 2 the parent of p: the elements
    // at 4 and 5 both hang below 2.
    for (int32_t p = 1; p <= heap.Count(); ++p) {
        Node* n = heap.GetElement(p);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->index, p);
        // The root has no parent to compare with.
        if (p > 1) {
            float parent = heap.GetElement(p / 2)->score;
            if (min)
                EXPECT_LE(parent, n->score);
            else
                EXPECT_GE(parent, n->score);
        }
    }
}

TEST(BinaryHeap, RandomRunsMatchSortedReference) {
    for (auto mode : {BinaryHeapSortMode::kMin, BinaryHeapSortMode::kMax}) {
        // The fixed seed makes a failing run repeatable, and creating the generator inside the
        // loop gives both modes the same starting state.
        std::mt19937 rng(7);
        // nodes owns every element until the mode is finished, so popped or removed ones stay
        // valid; live lists just those the heap should still hold.
        std::vector<std::unique_ptr<Node>> nodes;
        std::vector<Node*> live;
        // A small starting length makes the run pass through several growth steps.
        Heap heap(4, mode);
        for (int step = 0; step < 4000; ++step) {
            // Of ten values, five insert, two pop, two change a score and one removes, so the heap
            // tends to grow. An empty live list also forces an insert, which keeps the later rng()
            // % live.size() from dividing by zero.
            int op = static_cast<int>(rng() % 10);
            if (op < 5 || live.empty()) {
                nodes.push_back(std::make_unique<Node>(static_cast<float>(rng() % 200)));
                heap.Insert(nodes.back().get());
                live.push_back(nodes.back().get());
            } else if (op < 7) {
                Node* top = heap.Pop();
                auto best =
                    mode == BinaryHeapSortMode::kMin
                        ? std::min_element(live.begin(), live.end(),
                                           [](Node* a, Node* b) { return a->score < b->score; })
                        : std::max_element(live.begin(), live.end(),
                                           [](Node* a, Node* b) { return a->score < b->score; });
                // Scores are compared and not pointers: with 200 possible scores ties are common,
                // and either of two equal nodes may come out first.
                ASSERT_EQ(top->score, (*best)->score);
                live.erase(std::find(live.begin(), live.end(), top));
            } else if (op < 9) {
                Node* n = live[rng() % live.size()];
                // The heap does not notice a changed score, so the rebuild must follow before any
                // other heap call relies on the order.
                n->score = static_cast<float>(rng() % 200);
                heap.RebuildAtIndex(n->index);
            } else {
                Node* n = live[rng() % live.size()];
                heap.RemoveAt(n->index);
                live.erase(std::find(live.begin(), live.end(), n));
            }
            ASSERT_EQ(heap.Count(), static_cast<int32_t>(live.size()));
            // The full check visits every element, so it runs on every 97th step while the count
            // is compared on each one.
            if (step % 97 == 0) ExpectConsistent(heap);
        }
        ExpectConsistent(heap);
        // Popping until null empties the heap. A max heap yields falling scores, so its output is
        // checked through the reverse iterators.
        std::vector<float> drained;
        while (Node* n = heap.Pop()) drained.push_back(n->score);
        if (mode == BinaryHeapSortMode::kMin)
            EXPECT_TRUE(std::is_sorted(drained.begin(), drained.end()));
        else
            EXPECT_TRUE(std::is_sorted(drained.rbegin(), drained.rend()));
    }
}

TEST(BinaryHeap, BuildModesAndSortSwitch) {
    std::vector<std::unique_ptr<Node>> nodes;
    std::vector<Node*> data;
    for (float s : {5.f, 3.f, 9.f, 1.f, 7.f, 3.f}) {
        nodes.push_back(std::make_unique<Node>(s));
        data.push_back(nodes.back().get());
    }
    // Six elements need a length of 7, since slot 0 is not used.
    Heap built(&data, BinaryHeapSortMode::kMin);
    EXPECT_EQ(built.ArrayLength(), 7);
    ExpectConsistent(built);
    EXPECT_EQ(built.Top()->score, 1.f);
    // Switching the mode has to reorder the elements already held, taking the top from 1 to 9.
    built.Sort(BinaryHeapSortMode::kMax);
    ExpectConsistent(built);
    EXPECT_EQ(built.Top()->score, 9.f);

    // This heap shares its nodes with built and overwrites their index values, so built can no
    // longer pass ExpectConsistent after the insert.
    Heap one_by_one(2, BinaryHeapSortMode::kMin);
    one_by_one.Insert(&data, BinaryHeapBuildMode::kNLog);
    EXPECT_EQ(one_by_one.ArrayLength(), 7);  // grown to exactly count + n + 1
    ExpectConsistent(one_by_one);

    Heap none(nullptr, BinaryHeapSortMode::kMin);
    EXPECT_EQ(none.ArrayLength(), 10);
    EXPECT_FALSE(none.HasValue());
}

TEST(BinaryHeap, EmptyAndOutOfRangeOperations) {
    Heap heap(8, BinaryHeapSortMode::kMin);
    EXPECT_EQ(heap.Pop(), nullptr);
    EXPECT_EQ(heap.Top(), nullptr);
    Node a(1), b(2);
    heap.Insert(&a);
    heap.Insert(&b);
    // With two elements the valid positions are 1 and 2. Calls with 0 or 3 are ignored and must
    // leave the count alone.
    heap.RemoveAt(0);
    heap.RemoveAt(3);
    heap.RebuildAtIndex(0);
    EXPECT_EQ(heap.Count(), 2);
    EXPECT_EQ(heap.GetElement(0), nullptr);
    EXPECT_EQ(heap.GetElement(3), nullptr);
    heap.RemoveAt(2);  // the last position
    EXPECT_EQ(heap.Count(), 1);
    Node* top = heap.Pop();
    EXPECT_EQ(top, &a);
    // Popping does not reset the index, so a node that has left the heap still shows its last
    // position.
    EXPECT_EQ(a.index, 1);
    heap.Clear();
    // Clearing also replaces the array: the length is 10 afterwards, not the 8 given at
    // construction.
    EXPECT_EQ(heap.ArrayLength(), 10);
}

TEST(BinaryHeap, EqualScoresKeepInsertionAtTop) {
    Node a(1), b(1), c(1);
    Heap heap(8, BinaryHeapSortMode::kMin);
    // An equal score does not move a new element above its parent, so a stays on top and c stays
    // at position 3 where it was appended.
    for (Node* n : {&a, &b, &c}) heap.Insert(n);
    EXPECT_EQ(heap.Top(), &a);
    EXPECT_EQ(c.index, 3);
}

TEST(BinaryHeap, GrowthLengths) {
    // The expected values fit the larger of from + 4 and from * 1.6 rounded: 1 gives 5, 10 gives
    // 16, and 128 gives 204.8, hence 205.
    struct Case {
        int64_t from, to;
    } cases[] = {{1, 5}, {10, 16}, {128, 205}, {205, 328}, {6, 10}};
    for (const auto& c : cases) EXPECT_EQ(Heap::GrowthLength(c.from), c.to) << c.from;

    // Inserting into a full array grows it by the factor.
    std::vector<Node> nodes(20, Node(0));
    Heap heap(10, BinaryHeapSortMode::kMin);
    // Nine elements fill slots 1 to 9 of a length of 10, which is the most it holds without
    // growing.
    for (int i = 0; i < 9; ++i) heap.Insert(&nodes[static_cast<size_t>(i)]);
    EXPECT_EQ(heap.ArrayLength(), 10);
    heap.Insert(&nodes[9]);  // the count would reach the length
    EXPECT_EQ(heap.ArrayLength(), 16);
}

TEST(BinaryHeap, SizeLimitAndNullAreRefused) {
    // The limit itself, 2^30, is accepted; growing from 100 below it goes past the limit and
    // throws.
    EXPECT_EQ(Heap::CheckedLength(int64_t{1} << 30), int64_t{1} << 30);
    try {
        Heap::GrowthLength((int64_t{1} << 30) - 100);
        FAIL() << "no error";
    } catch (const KitError& e) {
        // rfind with position 0 can match only at the start, so this is a prefix test that leaves
        // the rest of the message open.
        EXPECT_EQ(std::string(e.what()).rfind("Binary Heap Size really large (2^18).", 0), 0u);
    }
    Heap heap(4, BinaryHeapSortMode::kMin);
    Node a(1);
    // The valid node comes before the null one, so the count of 0 below shows that a refused list
    // leaves nothing behind, not even its first element.
    std::vector<Node*> with_null{&a, nullptr};
    // The cast is needed to choose between the overloads taking one element and a list.
    EXPECT_THROW(heap.Insert(static_cast<Node*>(nullptr)), KitError);
    EXPECT_THROW(heap.Insert(&with_null, BinaryHeapBuildMode::kN), KitError);
    EXPECT_THROW(
        heap.Insert(static_cast<const std::vector<Node*>*>(nullptr), BinaryHeapBuildMode::kN),
        KitError);
    EXPECT_EQ(heap.Count(), 0);
    try {
        heap.Insert(static_cast<Node*>(nullptr));
    } catch (const KitError& e) {
        EXPECT_STREQ(e.what(), "BinaryHeap Not Support Insert Null Object");
    }
}

}  // namespace
}  // namespace Drell::MiniGameBase
