#pragma once

#include <cstdint>

// The one random generator of the tests and the benchmarks: the same numbers
// on every platform and compiler, which the standard distributions do not
// promise. A 64-bit linear congruential step whose state is scrambled by a
// splitmix finaliser; plenty for drawings, not for anything secret.
struct DeterministicRng {
    uint64_t state;

    uint64_t Next() {
        state = state * 6364136223846793005u + 1442695040888963407u;
        uint64_t z = state;
        z = (z ^ (z >> 31)) * 0xBF58476D1CE4E5B9u;
        return z ^ (z >> 29);
    }
    // [0, 1), on the 2^-53 lattice.
    double Unit() { return static_cast<double>(Next() >> 11) * 0x1p-53; }
    // [lo, hi)
    double Range(double lo, double hi) { return lo + (hi - lo) * Unit(); }
    // [0, n), n > 0; the modulo's slight bias does not matter for drawings.
    int Int(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
};
