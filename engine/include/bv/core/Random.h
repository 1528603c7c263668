#pragma once
// The game's one random generator: a 32-bit Mersenne Twister with its own
// uniform integer draw, so a seed gives the same sequence on every platform
// and compiler (the standard distributions are not portable).
#include <cstdint>
#include <random>

namespace bv {

class Random {
public:
    void seed(uint32_t s) { gen_.seed(s); }
    // Uniform over the inclusive range [lo, hi].
    int64_t range(int64_t lo, int64_t hi);
    // Stands for the generator's state (its next two outputs), for replays'
    // checkpoints; draws nothing.
    uint64_t fingerprint() const {
        std::mt19937 copy = gen_;
        const uint64_t a = copy();
        return (a << 32) | copy();
    }

private:
    std::mt19937 gen_{5489u};
};

}  // namespace bv
