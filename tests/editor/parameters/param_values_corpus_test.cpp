// Replays every input of the parameter values fuzz corpus through the checks
// that the fuzz target makes.
#include "corpus_replay.h"
#include "fuzz/param_values_checks.h"
#include "patcher_standins.h"

TEST(ParamValuesCorpus, EveryInputHolds) {
    qor::test::install_patcher_standins();
    qor::test::replay_corpus("paramvalues", qor::fuzz::param_values_check);
}

TEST(ParamValuesCorpus, TheWorldHoldsItsThreeParameters) {
    qor::test::install_patcher_standins();
    EXPECT_EQ(qor::fuzz::param_values_setup().boxes.size(), 3u);
}
