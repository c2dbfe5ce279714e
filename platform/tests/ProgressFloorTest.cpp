// The progress floor driven look by look on a clock of the test's own: what fails, what never
// does, and when a window's verdict comes.

#include <platform/ProgressFloor.h>

#include <gtest/gtest.h>

#include <vector>

namespace dud::test {
namespace {

using platform::ProgressFloor;

struct Look {
    int64_t atMs, moved, owed;
    bool keepsUp;
};

struct FloorCase {
    const char* name;
    std::vector<Look> looks;
};

// A window of 1000 ms and a floor of 1000 bytes a second: 1000 bytes a window, or all owed.
TEST(ProgressFloor, LookByLook) {
    const FloorCase cases[] = {
        {"nothing moves: fails at the window's end, not before",
         {{0, 0, 5000, true}, {999, 0, 5000, true}, {1000, 0, 5000, false}}},
        {"a byte now and then fails",
         {{0, 0, 5000, true}, {500, 1, 4999, true}, {1000, 2, 4998, false}}},
        {"steady at the floor goes on for ever",
         {{0, 0, 5000, true}, {1000, 1000, 4000, true}, {2000, 2000, 3000, true}, {3000, 3000, 2000, true},
          {4000, 4000, 1000, true}}},
        {"all that was owed, though less than the floor, is enough",
         {{0, 0, 300, true}, {1000, 300, 0, true}}},
        {"less than all of a small debt is not",
         {{0, 0, 300, true}, {1000, 299, 1, false}}},
        {"nothing owed opens no window; the next debt begins its own",
         {{0, 0, 0, true}, {5000, 0, 0, true}, {5001, 0, 2000, true}, {5500, 0, 2000, true}, {6001, 0, 2000, false}}},
        {"a window counts only what moved within it",
         {{0, 0, 9000, true}, {1000, 5000, 4000, true}, {2000, 5500, 3500, false}}},
    };
    for (const FloorCase& c : cases) {
        ProgressFloor floor({1000, 1000});
        for (const Look& look : c.looks)
            EXPECT_EQ(floor.keepsUp(look.atMs, look.moved, look.owed), look.keepsUp) << c.name << " at " << look.atMs;
    }
}

TEST(ProgressFloor, TellsWhenTheWindowEnds) {
    ProgressFloor floor({1000, 1000});
    EXPECT_EQ(floor.windowEndMs(), -1);
    EXPECT_TRUE(floor.keepsUp(200, 0, 10));
    EXPECT_EQ(floor.windowEndMs(), 1200);
    floor.reset();
    EXPECT_EQ(floor.windowEndMs(), -1);
    EXPECT_TRUE(floor.keepsUp(300, 0, 0));
    EXPECT_EQ(floor.windowEndMs(), -1);
}

} // namespace
} // namespace dud::test
