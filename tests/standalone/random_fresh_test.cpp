// A fresh kernel random generator: nothing has drawn from it before this
// program's first test.
#include <gtest/gtest.h>

#include "qor/qor.h"

namespace {

TEST(FreshKernelRandom, SeededWithOneGivesTheMinimalStandardSequence) {
    rand_setseed(1);
    EXPECT_EQ(rerand(), 893351816);
    EXPECT_EQ(rerand(), 530511967);
    EXPECT_EQ(rerand(), 2110010672);
    // A positive seed later replaces the seed alone: the table of earlier
    // draws stays, so the sequence does not start again.
    rand_setseed(1);
    EXPECT_EQ(rerand(), 1551901393);
    EXPECT_EQ(rerand(), 16807);
    EXPECT_EQ(rerand(), 282475249);
}

}  // namespace
