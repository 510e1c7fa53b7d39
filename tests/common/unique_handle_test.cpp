#include "common/unique_handle.h"

#include <gtest/gtest.h>

#include <vector>

namespace dx {
namespace {

// A kind whose handles are ints: 0 is the empty value and every negative value is invalid too
// (as CreateFile's INVALID_HANDLE_VALUE beside null); each close is recorded, and handle 13
// refuses to close.
std::vector<int> closed;

struct FakeKind {
    using Value = int;
    static constexpr Value invalid() { return 0; }
    static bool isValid(Value value) { return value > 0; }
    static bool close(Value value) {
        closed.push_back(value);
        return value != 13;
    }
};
using FakeHandle = UniqueHandle<FakeKind>;

class UniqueHandleTest : public ::testing::Test {
  protected:
    void SetUp() override { closed.clear(); }
};

TEST_F(UniqueHandleTest, ClosesEachValidHandleExactlyOnce) {
    {
        FakeHandle empty;
        FakeHandle failed(-1);
        FakeHandle open(1);
        EXPECT_FALSE(empty.valid());
        EXPECT_FALSE(failed);
        EXPECT_TRUE(open);
        EXPECT_EQ(open.get(), 1);
    }
    EXPECT_EQ(closed, std::vector<int>{1});
}

TEST_F(UniqueHandleTest, MovesHandOverWithoutClosing) {
    {
        FakeHandle first(1);
        FakeHandle second(std::move(first));
        EXPECT_FALSE(first.valid());
        EXPECT_EQ(second.get(), 1);
        EXPECT_TRUE(closed.empty());

        FakeHandle third(2);
        third = std::move(second);  // the target's own handle goes first
        EXPECT_EQ(closed, std::vector<int>{2});
        EXPECT_EQ(third.get(), 1);
        EXPECT_FALSE(second.valid());

        auto& self = third;
        third = std::move(self);
        EXPECT_EQ(third.get(), 1);
        EXPECT_EQ(closed, std::vector<int>{2});
    }
    EXPECT_EQ(closed, (std::vector<int>{2, 1}));
}

TEST_F(UniqueHandleTest, ResetReleaseAndClose) {
    FakeHandle handle(1);
    handle.reset(2);
    EXPECT_EQ(closed, std::vector<int>{1});
    EXPECT_EQ(handle.get(), 2);

    EXPECT_EQ(handle.release(), 2);  // given up, not closed
    EXPECT_FALSE(handle.valid());
    EXPECT_EQ(closed, std::vector<int>{1});

    handle.reset(3);
    EXPECT_TRUE(handle.close());
    EXPECT_FALSE(handle.valid());
    EXPECT_TRUE(handle.close());  // an empty owner closes successfully, without a call
    handle.reset(-5);
    EXPECT_TRUE(handle.close());
    handle.reset();
    EXPECT_EQ(closed, (std::vector<int>{1, 3}));
}

TEST_F(UniqueHandleTest, FailedCloseIsReportedOnceAndLeavesTheOwnerEmpty) {
    {
        FakeHandle handle(13);
        EXPECT_FALSE(handle.close());
        EXPECT_FALSE(handle.valid());
        EXPECT_EQ(handle.get(), 0);
    }
    EXPECT_EQ(closed, std::vector<int>{13});  // not tried again when the owner goes
}

}  // namespace
}  // namespace dx
