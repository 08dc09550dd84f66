// The kernel's pseudo-random generator (minimal standard with a shuffle table)
// and the Mersenne Twister that seeds it.
//
// Both are process-wide and any thread may draw from them, so each keeps its
// state under its own lock; a draw holds the lock for a few arithmetic steps.
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>

#include "qor/qor_symbols.h"

namespace {

constexpr int32_t kModulus = 2147483647;  // 2^31 - 1

struct minimal_standard {
    std::mutex lock;
    int32_t seed = 1;
    int32_t iy = 0;  // the last result; 0 until the first draw
    int32_t iv[32] = {};
};
minimal_standard g_ran1;

// One step of the multiplicative generator (Schrage's method), for 0 < s <= 2^31 - 1.
int32_t step(int32_t s) {
    int32_t k = s / 127773;
    s = 16807 * (s - 127773 * k) - 2836 * k;
    if (s < 0) s += kModulus;
    return s;
}

// The seed generator: the 32-bit Mersenne Twister, seeded on first use.
struct seed_source {
    std::mutex lock;
    std::mt19937 gen;
    seed_source() {
        uint32_t seed = 5489u;
        if (FILE *f = std::fopen("/dev/urandom", "rb")) {
            if (std::fread(&seed, sizeof seed, 1, f) != 1) seed = 5489u;
            std::fclose(f);
        }
        gen.seed(seed);
    }
};

seed_source &seed_generator() {
    static seed_source source;
    return source;
}

}  // namespace

extern "C" {

long rerand(void) {
    minimal_standard &g = g_ran1;
    std::lock_guard<std::mutex> hold(g.lock);
    if (g.seed <= 0 || g.iy == 0) {
        // A seed of 0 or below rebuilds the table from its magnitude. A seed
        // that is a multiple of the modulus (2^31 - 1, or the magnitude of
        // INT32_MIN) would keep the generator at 0 for ever, so it counts as 0.
        int64_t rest = (g.seed < 0 ? -int64_t{g.seed} : int64_t{g.seed}) % kModulus;
        g.seed = rest == 0 ? 1 : static_cast<int32_t>(rest);
        for (int j = 39; j >= 0; --j) {
            g.seed = step(g.seed);
            if (j <= 31) g.iv[j] = g.seed;
        }
    }
    g.seed = step(g.seed);
    int j = g.iv[0] / 67108864;  // the table's first element picks the slot
    int32_t result = g.iv[j];
    g.iy = result;
    g.iv[j] = g.seed;
    return result;
}

int rand_make_seed(void) {
    seed_source &source = seed_generator();
    std::lock_guard<std::mutex> hold(source.lock);
    return static_cast<int>(source.gen());
}

void rand_setseed(int seed) {
    if (seed == 0) seed = rand_make_seed();
    std::lock_guard<std::mutex> hold(g_ran1.lock);
    g_ran1.seed = seed;
}

}  // extern "C"
