#include "PlayedPercent.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

struct PercentCase {
    std::int32_t position;
    std::int32_t length;
    int percent;
};

TEST(PlayedPercent, RoundsHalfToEvenAndNeverShowsTheEndWhilePlaying)
{
    const PercentCase table[] = {
        {0, 200, 0},
        {1, 200, 0},     // 0.5 goes to the even 0
        {3, 200, 2},     // 1.5 goes to 2
        {5, 200, 2},     // 2.5 goes to 2
        {7, 200, 4},     // 3.5 goes to 4
        {198, 200, 99},
        {199, 200, 99},  // 99.5 would round to 100: held at 99 until the end
        {200, 200, 99},
        {100, 0, 0},     // no length: nothing to show
        {100, -5, 0},
        // Past 2^31 / 100 a 32-bit product would wrap.
        {30'000'000, 60'000'000, 50},
        {INT_MAX, INT_MAX, 99},
        {INT_MAX / 2, INT_MAX, 50},
        {-10, 200, 0},
    };
    for (const PercentCase &c : table)
        EXPECT_EQ(playedPercent(c.position, c.length), c.percent)
            << c.position << " of " << c.length;
}

} // namespace
