// The cancellation helpers with and without a source, and the order attribute's value.
#include <gtest/gtest.h>
#include <tamskg/attributes.h>

namespace tamskg_test {
namespace {

using namespace CasualGame::Holvi::TamskG;
using Ex = TamskCancellationTokenSourceEX;

// The static helpers accept a null source and treat it as one that was not cancelled, so callers
// need no check of their own. With a real source the answers follow its state, and a token taken
// earlier sees a later Cancel. The second test checks attribute values, partly at compile time.
TEST(TamskCancellationTokenSourceEX, NullSafeAnswers) {
    EXPECT_TRUE(Ex::IsOK(nullptr));
    EXPECT_FALSE(Ex::IsCancel(nullptr));
    EXPECT_FALSE(Ex::GetToken(nullptr).stop_possible());

    TamskCancellationTokenSource cts;
    // Taken before Cancel on purpose: the token shares the source's stop state and does not hold a
    // snapshot.
    std::stop_token token = Ex::GetToken(&cts);
    EXPECT_TRUE(Ex::IsOK(&cts));
    EXPECT_FALSE(token.stop_requested());
    cts.Cancel();
    EXPECT_FALSE(Ex::IsOK(&cts));
    EXPECT_TRUE(Ex::IsCancel(&cts));
    EXPECT_TRUE(token.stop_requested());
}

TEST(TamskCancellationTokenSourceEX, OrderAttributeAddsItsOffset) {
    // Init stands at -50, so the offset -3 gives -53. static_assert also requires the constructor
    // and Value to stay constexpr.
    static_assert(
        CasualGame::Holvi::ScrptsOrderAttribute(CasualGame::Holvi::EScriptsOrder::Init, -3)
            .Value() == -53);
    static_assert(CasualGame::lib_Vorlane::ScrptsOrderAttribute(
                      CasualGame::lib_Vorlane::EScriptsOrder::MonoSingleton)
                      .Value() == -40);
    EnumNameAttribute labelled("Speed", {2, 1});
    EXPECT_EQ(labelled.name, "Speed");
    EXPECT_EQ(labelled.order, (std::vector<int32_t>{2, 1}));
    EXPECT_TRUE(EnumNameAttribute("x").order.empty());
}

}  // namespace
}  // namespace tamskg_test
