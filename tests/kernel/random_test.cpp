// The kernel's random generator: its sequence, its reseeding and its use by
// many threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <set>
#include <vector>

#include "qor/qor.h"
#include "race.h"

namespace {

constexpr long kLowest = 1;
constexpr long kHighest = 2147483646;

TEST(KernelRandom, MinimalStandardSequence) {
    // A seed of 0 or below rebuilds the shuffle table from its magnitude.
    rand_setseed(-1);
    EXPECT_EQ(rerand(), 893351816);
    EXPECT_EQ(rerand(), 530511967);
    EXPECT_EQ(rerand(), 2110010672);
    for (int i = 0; i < 1000; ++i) {
        long r = rerand();
        ASSERT_GE(r, kLowest);
        ASSERT_LE(r, kHighest);
    }
}

// Seeds that are multiples of 2^31 - 1 would hold the generator at 0.
TEST(KernelRandom, NoSeedStopsTheGeneratorAtZero) {
    for (int seed : {INT_MIN, INT_MAX, -INT_MAX, 0}) {
        rand_setseed(seed);
        std::set<long> seen;
        for (int i = 0; i < 200; ++i) {
            long r = rerand();
            ASSERT_GE(r, kLowest) << "seed " << seed << " draw " << i;
            ASSERT_LE(r, kHighest) << "seed " << seed << " draw " << i;
            seen.insert(r);
        }
        EXPECT_GT(seen.size(), 190u) << "seed " << seed;
    }
}

TEST(KernelRandom, SeedsFromTheSeedGeneratorVary) {
    std::set<int> seeds;
    for (int i = 0; i < 100; ++i) seeds.insert(rand_make_seed());
    EXPECT_GT(seeds.size(), 95u);
}

// Threads drawing at once share one sequence: together they draw exactly the
// numbers one thread would have drawn, none twice and none lost.
TEST(KernelRandomConcurrency, ThreadsShareOneSequence) {
    constexpr int kThreads = 8;
    constexpr int kDraws = 20000;
    rand_setseed(-7);
    std::vector<long> serial(kThreads * kDraws);
    for (long &r : serial) r = rerand();

    rand_setseed(-7);
    std::vector<std::vector<long>> drawn(kThreads, std::vector<long>(kDraws));
    qor::test::race(kThreads, [&](int t) {
        for (long &r : drawn[t]) r = rerand();
    });
    std::vector<long> together;
    for (const auto &d : drawn) together.insert(together.end(), d.begin(), d.end());
    std::sort(serial.begin(), serial.end());
    std::sort(together.begin(), together.end());
    EXPECT_TRUE(serial == together);
}

TEST(KernelRandomConcurrency, ReseedingWhileOthersDrawKeepsEveryNumberInRange) {
    constexpr int kThreads = 6;
    std::atomic<long> out_of_range{0};
    qor::test::race(kThreads, [&](int t) {
        const int seeds[] = {0, -1, 12345, INT_MIN, INT_MAX, -99, 1};
        for (int i = 0; i < 20000; ++i) {
            if (t == 0 && i % 7 == 0) rand_setseed(seeds[(i / 7) % 7]);
            if (t == 1 && i % 50 == 0) rand_make_seed();
            long r = rerand();
            if (r < kLowest || r > kHighest) ++out_of_range;
        }
    });
    EXPECT_EQ(out_of_range.load(), 0);
    // The generator still runs its sequence.
    rand_setseed(-1);
    EXPECT_EQ(rerand(), 893351816);
    EXPECT_EQ(rerand(), 530511967);
}

}  // namespace
