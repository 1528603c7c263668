#include "bv/core/Random.h"

namespace bv {

int64_t Random::range(int64_t lo, int64_t hi) {
    if (hi <= lo) return lo;
    const uint64_t span = static_cast<uint64_t>(hi - lo) + 1;
    if (span > 0xffffffffull) return lo + static_cast<int64_t>(gen_() % span);
    // Rejection sampling: drop the top values that would bias the modulo.
    const uint32_t s = static_cast<uint32_t>(span);
    const uint32_t limit = static_cast<uint32_t>(0x100000000ull - (0x100000000ull % s));
    uint32_t v;
    do {
        v = gen_();
    } while (limit != 0 && v >= limit);
    return lo + static_cast<int64_t>(v % s);
}

}  // namespace bv
