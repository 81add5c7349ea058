// Deep copies: shared objects stay shared, cycles close on themselves, callables come out empty,
// base fields are copied, rank-n arrays are walked with dimension 0 fastest, and an object held
// through its base is refused rather than sliced.
#include <gtest/gtest.h>

#include "tamskg/deep_clone.h"

namespace tamskg_test {
namespace {

using namespace CasualGame::Holvi::TamskG;

// The pointer fields let a test build shared links and cycles. VisitFields hands each field to the
// visitor by reference, and a field missing from that list would stay unseen by it.
struct Node {
    std::string name;
    int value = 0;
    std::shared_ptr<Node> next;
    std::shared_ptr<Node> other;
    std::function<void()> onChange;
    std::vector<std::shared_ptr<Node>> children;
    template <class V>
    void VisitFields(V& v) {
        v(name), v(value), v(next), v(other), v(onChange), v(children);
    }
};

struct Base {
    std::shared_ptr<int> held;
    template <class V>
    void VisitFields(V& v) {
        v(held);
    }
};
// VisitFields here hides the one in Base, so it calls that one explicitly. Without the call, held
// would never reach the visitor.
struct Derived : Base {
    std::shared_ptr<Node> node;
    template <class V>
    void VisitFields(V& v) {
        Base::VisitFields(v);
        v(node);
    }
};

// The virtual destructor makes the type polymorphic, so a Circle held through a Shape pointer can
// be recognised at run time.
struct Shape {
    virtual ~Shape() = default;
};
struct Circle : Shape {};

TEST(DeepCloneEx, SharedObjectsCyclesAndCallables) {
    auto a = std::make_shared<Node>();
    auto b = std::make_shared<Node>();
    a->name = "a";
    // b is reached by three paths, next, other and children[0], and points back to a. The copy
    // must have the same shape, with one new node for each original.
    a->next = b;
    a->other = b;
    // The callable is set to something non-empty, so that an empty one in the copy proves it was
    // dropped.
    a->onChange = [] {};
    a->children = {b, nullptr};
    b->name = "b";
    b->value = 5;
    b->next = a;  // cycle

    auto c = DeepCloneEx::Copy(a);
    // Ends the test here if a pointer is null, because the checks below dereference both.
    ASSERT_TRUE(c && c->next);
    EXPECT_NE(c, a);
    EXPECT_NE(c->next, b);
    EXPECT_EQ(c->next, c->other);  // shared stays shared
    EXPECT_EQ(c->children[0], c->next);
    EXPECT_EQ(c->children[1], nullptr);
    EXPECT_EQ(c->next->next, c);  // the cycle closes on the copy
    EXPECT_EQ(c->next->value, 5);
    EXPECT_EQ(c->name, "a");
    EXPECT_FALSE(c->onChange);
    EXPECT_TRUE(a->onChange);
    // A write to the copy must not show in the original node, whose value stays 5.
    c->next->value = 9;
    EXPECT_EQ(b->value, 5);

    // In each graph the two nodes hold each other, so their reference counts would never reach
    // zero. Breaking one link in each lets them go.
    b->next = nullptr;  // free both graphs
    c->next->next = nullptr;
}

TEST(DeepCloneEx, BaseFieldsValuesAndRefusedSlicing) {
    Derived d;
    d.held = std::make_shared<int>(3);
    d.node = std::make_shared<Node>();
    const Derived copy = DeepCloneEx::Copy(d);
    EXPECT_NE(copy.held, d.held);
    EXPECT_EQ(*copy.held, 3);
    EXPECT_NE(copy.node, d.node);

    EXPECT_EQ(DeepCloneEx::Copy(std::string("text")), "text");
    EXPECT_EQ(DeepCloneEx::Copy(std::shared_ptr<Node>()), nullptr);
    static_assert(DeepCloneEx::IsPrimitive<int>() && DeepCloneEx::IsPrimitive<std::string>());
    static_assert(!DeepCloneEx::IsPrimitive<Node>());

    // The static type is Shape but the object is a Circle, so copying it as a Shape would lose the
    // derived part. A real Shape, below, is copied into a new object.
    std::shared_ptr<Shape> circle = std::make_shared<Circle>();
    EXPECT_THROW(DeepCloneEx::Copy(circle), std::invalid_argument);
    std::shared_ptr<Shape> plain = std::make_shared<Shape>();
    EXPECT_NE(DeepCloneEx::Copy(plain), plain);
}

TEST(DeepCloneEx, MultiArraysWalkDimensionZeroFastest) {
    MultiArray<std::shared_ptr<int>> grid({2, 3});
    std::vector<std::vector<int32_t>> order;
    int n = 0;
    ArrayExtensions::ForEach(grid, [&](auto& a, const std::vector<int32_t>& at) {
        order.push_back(at);
        // The counter follows the walk: {0, 0} gets 0, {1, 0} gets 1, {0, 1} gets 2, and so on up
        // to 5 at {1, 2}. This is why the copy is expected to hold 1 at {1, 0}.
        a.At(at) = std::make_shared<int>(n++);
    });
    EXPECT_EQ(order,
              (std::vector<std::vector<int32_t>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}}));
    // The object holding 2 is dropped, and both positions now point to the one holding 5. The copy
    // must also have a single object there.
    grid.At({0, 1}) = grid.At({1, 2});  // shared inside the array

    const auto copy = DeepCloneEx::Copy(grid);
    EXPECT_NE(copy.At({1, 0}), grid.At({1, 0}));
    EXPECT_EQ(*copy.At({1, 0}), 1);
    EXPECT_EQ(copy.At({0, 1}), copy.At({1, 2}));

    // A dimension of 0 makes 0 * 4 = 0 elements, so the callback must not run at all.
    MultiArray<int> empty({0, 4});
    int calls = 0;
    ArrayExtensions::ForEach(empty, [&](auto&, const auto&) { ++calls; });
    EXPECT_EQ(calls, 0);
    MultiArray<int> one({1});
    ArrayTraverse walk(one);
    // A single element leaves no further position, so the first step already answers false.
    EXPECT_FALSE(walk.Step());
}

}  // namespace
}  // namespace tamskg_test
