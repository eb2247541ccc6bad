#pragma once

#include <cstdint>

// How much of a playing file has played, as a whole percentage rounded half
// to even. Formed in 64 bits, since a 32-bit product of position and 100
// wraps for files longer than about six hours. A length of 0 or less gives 0. While a
// file plays this is at most 99; only its end on its own shows 100, so the
// advance never cuts off the last half percent.
int playedPercent(std::int32_t positionMs, std::int32_t lengthMs);
