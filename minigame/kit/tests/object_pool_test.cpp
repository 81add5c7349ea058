// ObjectPool and the keyed containers: hand-out order, Count and Capacity writes, details text,
// hooks, linked lists and text builders, the refused second release, enum keys.
#include <engine/log.h>
#include <kit/enum_dictionary.h>
#include <kit/kit_state.h>
#include <kit/object_pool.h>
#include <kit/struct_dictionary.h>
#include <kit/time_item.h>

#include <gtest/gtest.h>

namespace Drell::MiniGameBase {
namespace {

// Counts live objects and hook calls, so the tests can see from outside whether a pool made, kept,
// reset or deleted an item. Free items sit in a static pool per item type: Acquire takes one out
// for the caller, Release puts it back, and held items are not in Count. That state outlives a
// test, so the fixture clears it. The last two tests use no pool and check how the keyed
// containers tell keys apart.
struct Counted : IPoolable {
    static inline int alive = 0;
    Counted() { ++alive; }
    ~Counted() override { --alive; }
    int inits = 0, resets = 0;
    void Init() override { ++inits; }
    void Reset() override { ++resets; }
};
struct DerivedCounted : Counted {};

class ObjectPoolTest : public ::testing::Test {
protected:
    // Runs after a failed test too, so its leftovers do not change the counts in the next one.
    ~ObjectPoolTest() override { ResetKitState(); }
};

TEST_F(ObjectPoolTest, HandsOutTheLastReleasedFirst) {
    Counted* a = ObjectPool<Counted>::Acquire();  // empty pool: a new item
    Counted* b = ObjectPool<Counted>::Acquire();
    EXPECT_NE(a, b);
    ObjectPool<Counted>::Release(a);
    ObjectPool<Counted>::Release(b);
    EXPECT_EQ(ObjectPool<Counted>::Acquire(), b);
    EXPECT_EQ(ObjectPool<Counted>::Acquire(), a);
    delete a;
    delete b;
}

TEST_F(ObjectPoolTest, CountAndCapacityWritesDeleteOnlyDroppedFreeItems) {
    int before = Counted::alive;
    ObjectPool<Counted>::Count(5);
    EXPECT_EQ(ObjectPool<Counted>::Count(), 5);
    EXPECT_EQ(Counted::alive, before + 5);
    Counted* held = ObjectPool<Counted>::Acquire();
    // Four are free after the Acquire; cutting to two deletes two, so 5 - 2 = 3 stay alive.
    ObjectPool<Counted>::Count(2);
    EXPECT_EQ(ObjectPool<Counted>::Count(), 2);
    EXPECT_EQ(Counted::alive, before + 3);  // two free and the one held
    // A minimum does not cut the pool: two free items already meet 1, so none is deleted.
    ObjectPool<Counted>::SetMinCount(1);
    EXPECT_EQ(ObjectPool<Counted>::Count(), 2);
    ObjectPool<Counted>::Release(held);
    ObjectPool<Counted>::Capacity(1);  // three free: only the first stays
    EXPECT_EQ(ObjectPool<Counted>::Count(), 1);
    EXPECT_EQ(ObjectPool<Counted>::Capacity(), 1);
    EXPECT_EQ(Counted::alive, before + 1);
    ResetKitState();
    EXPECT_EQ(Counted::alive, before);
}

// Needs an empty TimeItem pool at the start: the three items then sit in storage that has grown to
// four slots.
TEST_F(ObjectPoolTest, DetailsText) {
    TimeItem* items[3];
    for (auto& i : items) i = new TimeItem();
    for (auto* i : items) ObjectPool<TimeItem>::Release(i);
    EXPECT_EQ(ObjectPool<TimeItem>::GetDetails(), "TimeItem (Count = 3, Capacity = 4)");
}

TEST_F(ObjectPoolTest, HooksAndTheStaticTypeOfTheCall) {
    Counted* c = ObjectPool<>::Acquire<Counted>();
    EXPECT_EQ(c->inits, 1);
    ObjectPool<>::Release(&c);
    EXPECT_EQ(c, nullptr);
    Counted* again = ObjectPool<>::Acquire<Counted>();
    // The same object came back: Reset ran once on release and Init a second time on hand-out.
    EXPECT_EQ(again->resets, 1);
    EXPECT_EQ(again->inits, 2);
    ObjectPool<>::Release(again);

    // Released as the base type: it joins the base type's pool.
    DerivedCounted* d = ObjectPool<>::Acquire<DerivedCounted>();
    int base_free = ObjectPool<Counted>::Count();
    // The explicit template argument picks the pool, not the object's real type. Deleting it later
    // as a Counted works because the destructor is virtual.
    ObjectPool<>::Release<Counted>(d);
    EXPECT_EQ(ObjectPool<Counted>::Count(), base_free + 1);
    EXPECT_EQ(ObjectPool<DerivedCounted>::Count(), 0);
}

TEST_F(ObjectPoolTest, SecondReleaseIsIgnoredWithAWarning) {
    engine::LogCapture log;
    Counted* c = ObjectPool<>::Acquire<Counted>();
    ObjectPool<>::Release(c);
    ObjectPool<>::Release(c);
    EXPECT_EQ(ObjectPool<Counted>::Count(), 1);
    // c may still be read, since the pool keeps the released object alive; the refused call did
    // not run Reset again.
    EXPECT_EQ(c->resets, 1);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "already in its pool"));
    // With c listed twice, these two calls would give one object to two owners.
    Counted* x = ObjectPool<>::Acquire<Counted>();
    Counted* y = ObjectPool<>::Acquire<Counted>();
    EXPECT_NE(x, y);  // never handed out twice
    ObjectPool<>::Release(x);
    ObjectPool<>::Release(y);
}

TEST_F(ObjectPoolTest, LinkedListsAndTextBuilders) {
    auto* list = ObjectPool<>::AcquireLinkedList<int>();
    list->push_back(1);
    ObjectPool<>::Release(list);
    auto* again = ObjectPool<>::AcquireLinkedList<int>();
    EXPECT_EQ(again, list);
    EXPECT_TRUE(again->empty());
    ObjectPool<>::Release(again);

    std::string* sb = ObjectPool<>::AcquireStringBuilder();
    *sb += "hello";
    // Takes the text out and gives the builder back in one call; after this sb is only compared as
    // an address.
    EXPECT_EQ(ObjectPool<>::ReleaseToString(sb), "hello");
    EXPECT_EQ(ObjectPool<std::string>::Count(), 1);
    std::string* reused = ObjectPool<>::AcquireStringBuilder();
    EXPECT_EQ(reused, sb);
    EXPECT_TRUE(reused->empty());
    ObjectPool<>::Release(reused);
}

enum class Fruit { Apple = 1, Pear = 2, Quince = 1 };

TEST(EnumDictionary, EnumeratorsWithOneValueAreOneKey) {
    EnumDictionary<Fruit, int> map;
    map[Fruit::Apple] = 3;
    map[Fruit::Quince] = 4;
    map[Fruit::Pear] = 5;
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(Fruit::Apple), 4);
    EXPECT_TRUE(static_cast<bool>(map));
    EnumComparer<Fruit> cmp;
    EXPECT_TRUE(cmp.Equals(Fruit::Apple, Fruit::Quince));
    EXPECT_EQ(cmp.GetHashCode(Fruit::Pear), 2);
}

TEST(StructDictionary, KeysByEqualityAndIntegerHash) {
    StructDictionary<int64_t, const char*> map;
    // 1 << 33 has its low 32 bits all zero and hashes to 0, as key 0 does; only the equality check
    // keeps the two entries apart.
    map[int64_t{1} << 33] = "big";
    map[0] = "zero";  // the same hash as 1 << 33, a different key
    EXPECT_EQ(map.size(), 2u);
    EXPECT_STREQ(map.at(0), "zero");
    StructComparer<int64_t> cmp;
    EXPECT_EQ(cmp.GetHashCode(int64_t{1} << 33), 0);
}

}  // namespace
}  // namespace Drell::MiniGameBase
