#include "PlayedPercent.h"

#include <algorithm>
#include <cmath>

int playedPercent(std::int32_t positionMs, std::int32_t lengthMs)
{
    if (lengthMs <= 0)
        return 0;
    const long double ratio =
        static_cast<long double>(std::int64_t{positionMs} * 100) / static_cast<long double>(lengthMs);
    // nearbyint rounds in the default mode, to nearest with halves to even.
    const long double rounded = std::nearbyint(ratio);
    return static_cast<int>(std::clamp<long double>(rounded, 0, 99));
}
