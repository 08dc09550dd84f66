// The xoshiro256 generators of the random, noise and array code: the state is
// the caller's, so these keep nothing and take no lock.
#include <cstdint>

#include "kernel/foundation/utilities.h"
#include "qor/qor_core.h"

namespace {

constexpr uint64_t kGolden = 0x9E3779B97F4A7C15ull;

// The splitmix64 finaliser.
uint64_t mix(uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return x;
}

uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// Advances the state; the output s0 + s3 of the state before the step.
uint64_t next(uint64_t *s) {
    const uint64_t result = s[0] + s[3];
    const uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 45);
    return result;
}

}  // namespace

extern "C" {

unsigned long random_xoshiro256_seed(unsigned long seed, uint64_t *state) {
    if (!state) return seed;
    const uint64_t used = seed ? seed : static_cast<uint64_t>(steadyclock_gettime() * 1000000.0);
    uint64_t x = used;
    for (int i = 0; i < 4; ++i) state[i] = x = mix(x + kGolden);
    return used;
}

double random_xoshiro256_nextdouble_unipolar(uint64_t *state) {
    if (!state) return 0.0;
    return static_cast<double>(next(state) >> 11) * 0x1.0p-53;
}

long random_xoshiro256_nextint(uint64_t *state) { return state ? static_cast<long>(next(state) >> 4) : 0; }

}  // extern "C"
