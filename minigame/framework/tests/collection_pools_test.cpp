// Collection pools: hand-out order and emptying, refused frees with their texts, arrays by
// length, generic items with hooks, conversions, the copies kept apart, many threads at once,
// and UDictionary's store-and-load hooks.
#include <tamskg/pool.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace CasualGame::lib_Vorlane::TamskG::Pool {
namespace {

// The check passes only if f throws an ArgumentException whose text and parameter name both match
// character for character. An exception of another type leaves the helper uncaught. The failures
// recorded here don't stop the calling test, so its later checks still run.
template <class F>
void ExpectRefused(F&& f, const char* message, const char* param) {
    try {
        f();
        ADD_FAILURE() << "no error";
    } catch (const ArgumentException& e) {
        EXPECT_STREQ(e.what(), message);
        EXPECT_EQ(e.ParamName(), param);
    }
}

// The pool is reached through static calls, so what one test takes or leaves is still there for
// the next test with the same type arguments. This is why the test hands its dictionaries back at
// the end.
TEST(DictionaryPool, HandOutReuseAndRefusedFree) {
    using P = DictionaryPool<int, std::string>;
    auto* first = P::New();
    auto* second = P::New();
    EXPECT_NE(first, second);
    (*first)[1] = "one";
    // Only first goes back while second stays out, so the next New must return that same pointer,
    // with the entry for key 1 gone.
    P::Free(first);
    auto* again = P::New();
    EXPECT_EQ(again, first);
    EXPECT_TRUE(again->empty());

    std::unordered_map<int, std::string> source{{1, "a"}, {2, "b"}, {3, "c"}};
    // New with a source fills the pooled dictionary with a copy of its pairs. Adding key 4 to the
    // copy must leave the source at three entries.
    auto* copy = P::New(&source);
    EXPECT_EQ(*copy, source);
    (*copy)[4] = "d";
    EXPECT_EQ(source.size(), 3u);

    P::Free(copy);
    // The count is taken after copy went back properly, so it must hold through both refusals
    // below. If a refused free still added to the free list, one dictionary could be handed out to
    // two callers.
    size_t free_before = P::FreeCount();
    ExpectRefused([&] { P::Free(copy); }, "The dictionary to free is not in use by the pool.",
                  "dictionary");
    // This dictionary is a local of the test. A pool that accepted it would later hand out a
    // pointer to a destroyed object.
    std::unordered_map<int, std::string> stranger{{9, "x"}};
    ExpectRefused([&] { P::Free(&stranger); }, "The dictionary to free is not in use by the pool.",
                  "dictionary");
    EXPECT_EQ(stranger.size(), 1u);  // not emptied
    EXPECT_EQ(P::FreeCount(), free_before);
    // again and first are the same pointer, so it is freed once here and first is not freed
    // separately.
    P::Free(again);
    P::Free(second);
}

TEST(CollectionPools, EachKindRefusesWithItsOwnText) {
    // None of these locals came from a pool, so each Free must throw. The texts are compared
    // exactly, odd wording included, and so is the capitalised parameter name of the hash set.
    std::unordered_set<int> set;
    std::vector<int> list;
    std::queue<int> queue;
    std::stack<int> stack;
    std::vector<int> array(3);
    ExpectRefused([&] { HashSetPool<int>::Free(&set); },
                  "The polyh set to free is not in use by the pool.", "HashSet");
    ExpectRefused([&] { TamskListPool<int>::Free(&list); },
                  "The list to free is not in use by the pool.", "list");
    ExpectRefused([&] { QueuePool<int>::Free(&queue); },
                  "The queue to free is not in use by the pool.", "queue");
    ExpectRefused([&] { StackPool<int>::Free(&stack); },
                  "The stack to free is not in use by the pool.", "stack");
    ExpectRefused([&] { ArrayPool<int>::Free(&array); },
                  "The array to free is not in use by the pool.", "array");

    auto* q = QueuePool<int>::New();
    q->push(1);
    QueuePool<int>::Free(q);
    // Only emptiness is checked, not which queue comes back, so the pushed 1 must be gone
    // whichever queue is handed out.
    EXPECT_TRUE(QueuePool<int>::New()->empty());
}

TEST(ArrayPool, ArraysAreHeldApartByLength) {
    auto* five = ArrayPool<int>::New(5);
    (*five)[2] = 7;
    ArrayPool<int>::Free(five);
    // The free array of length 5 must not serve a request for length 3, although it is big enough.
    auto* three = ArrayPool<int>::New(3);
    EXPECT_NE(three, five);
    EXPECT_EQ(three->size(), 3u);
    auto* again = ArrayPool<int>::New(5);
    EXPECT_EQ(again, five);
    // Unlike the other collections, a reused array keeps its length: five elements, all back to 0,
    // including the 7 at index 2.
    EXPECT_EQ(*again, std::vector<int>(5, 0));
    ArrayPool<int>::Free(three);
    ArrayPool<int>::Free(again);
}

// The counters show how often the pool calls each hook on the item.
struct Bullet : IPoolable {
    int news = 0, frees = 0;
    void New() override { ++news; }
    void Free() override { ++frees; }
};

TEST(GenericPool, HooksAndRefusedFree) {
    // Counts the factory calls. The second New gets b back from the pool, so the count stays at 1.
    int made = 0;
    auto make = [&] {
        ++made;
        return new Bullet();
    };
    Bullet* b = GenericPool<Bullet>::New(make);
    EXPECT_EQ(b->news, 1);
    GenericPool<Bullet>::Free(b);
    EXPECT_EQ(b->frees, 1);
    EXPECT_EQ(GenericPool<Bullet>::New(make), b);
    EXPECT_EQ(made, 1);
    GenericPool<Bullet>::Free(b);
    ExpectRefused([&] { GenericPool<Bullet>::Free(b); },
                  "The item to free is not in use by the pool.", "item");
    // Two accepted frees make 2. The refused third one must throw before it runs the item's Free
    // hook.
    EXPECT_EQ(b->frees, 2);
}

TEST(CollectionPools, ConversionsAndCopiesApart) {
    std::vector<int> source{3, 1, 2};
    auto* list = XListPool::ToListPooled<int>(source);
    EXPECT_EQ(*list, source);
    auto* array = XArrayPool::ToArrayPooled<int>(source);
    EXPECT_EQ(*array, source);
    auto* stack = XStackPool::ToStackPooled<int>(source);
    // Elements are pushed in source order 3, 1, 2, so the last one, 2, is on top of the stack,
    // while the queue below starts with 3.
    EXPECT_EQ(stack->top(), 2);
    auto* queue = XQueuePool::ToQueuePooled<int>(source);
    EXPECT_EQ(queue->front(), 3);
    auto* set = XHashSetPool::ToHashSetPooled<int>(source);
    EXPECT_EQ(set->size(), 3u);
    // The other copy's pool did not hand the list out.
    EXPECT_THROW(Holvi::TamskG::Pool::XListPool::Free(list), ArgumentException);
    XListPool::Free(list);
    XArrayPool::Free(array);
    XStackPool::Free(stack);
    XQueuePool::Free(queue);
    XHashSetPool::Free(set);
    // The dictionary is taken from DictionaryPool and returned through XDictionaryPool, which
    // works only if both reach the same pool.
    auto* d = DictionaryPool<int, int>::New();
    XDictionaryPool::Free(d);
}

TEST(CollectionPools, ManyThreadsNeverShareACollection) {
    using P = TamskListPool<int>;
    constexpr int kThreads = 8;
    // 100000 / 8 gives 12500 rounds for each thread.
    constexpr int kRounds = 100000 / kThreads;
    std::atomic<int> clashes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                auto* list = P::New();
                // A list held by two threads at once could show up as not empty on arrival, as a
                // first element from another thread, or as a size other than 2.
                if (!list->empty()) ++clashes;
                list->push_back(t);
                list->push_back(i);
                if ((*list)[0] != t || list->size() != 2) ++clashes;
                P::Free(list);
            }
        });
    }
    // All threads must have ended before the counts are read, since a running one could still hold
    // a list.
    for (auto& th : threads) th.join();
    EXPECT_EQ(clashes.load(), 0);
    EXPECT_EQ(P::BusyCount(), 0u);
    // At most eight lists are out at once, one per thread, so the pool needs no more than that.
    // The bound of 9 leaves room for one further free list.
    EXPECT_LE(P::FreeCount(), static_cast<size_t>(kThreads) + 1);
}

TEST(UDictionary, StoreAndLoadMirrorThePairs) {
    UDictionary<std::string, int> d;
    d["a"] = 1;
    d["b"] = 2;
    d.OnBeforeSerialize();
    ASSERT_EQ(d.keyData.size(), 2u);
    // The hash map promises no key order, so the test checks only that the key and the value at
    // the same index belong together.
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(d.at(d.keyData[i]), d.valueData[i]);
    // With the map emptied, the two entries found later can only come from keyData and valueData.
    d.clear();
    engine::SerializationHooks& hooks = d;  // as the engine calls it after loading
    hooks.OnAfterLoad();
    EXPECT_EQ(d.size(), 2u);
    EXPECT_EQ(d.at("a"), 1);
    EXPECT_EQ(d.at("b"), 2);

    // Three keys meet two values, so the third key has no partner. Loading must still work and
    // give the two entries x and y.
    UDictionary<std::string, int> uneven;
    uneven.keyData = {"x", "y", "x"};
    uneven.valueData = {1, 2};
    uneven.OnAfterDeserialize();
    EXPECT_EQ(uneven.size(), 2u);
    uneven.keyData = {"x", "y", "x"};
    uneven.valueData = {1, 2, 3};
    uneven.OnAfterDeserialize();
    EXPECT_EQ(uneven.at("x"), 3);  // the last value of a repeated key
}

}  // namespace
}  // namespace CasualGame::lib_Vorlane::TamskG::Pool
