// The kernel's pseudo-random generator (minimal standard with a shuffle table)
// and the Mersenne Twister that seeds it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "qor/qor_symbols.h"

namespace {

struct minimal_standard {
    int32_t seed = 1;
    int32_t iy = 0;
    int32_t iv[32] = {};
};
minimal_standard g_ran1;

int32_t step(int32_t s) {
    int32_t k = s / 127773;
    s = 16807 * (s - 127773 * k) - 2836 * k;
    if (s < 0) s += 2147483647;
    return s;
}

std::mt19937 &seed_generator() {
    static std::mt19937 gen = [] {
        uint32_t seed = 5489u;
        if (FILE *f = std::fopen("/dev/urandom", "rb")) {
            if (std::fread(&seed, sizeof seed, 1, f) != 1) seed = 5489u;
            std::fclose(f);
        }
        return std::mt19937(seed);
    }();
    return gen;
}

}  // namespace

extern "C" {

long rerand(void) {
    minimal_standard &g = g_ran1;
    if (g.seed <= 0 || g.iy == 0) {
        if (g.seed == 0)
            g.seed = 1;
        else if (g.seed < 0)
            g.seed = g.seed == INT32_MIN ? INT32_MAX : -g.seed;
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

int rand_make_seed(void) { return static_cast<int>(seed_generator()()); }

void rand_setseed(int seed) { g_ran1.seed = seed ? seed : rand_make_seed(); }

}  // extern "C"
