// Replays every input of the array-text fuzz corpus through the checks that
// the fuzz target makes.
#include "corpus_replay.h"
#include "fuzz/array_text_roundtrip.h"

TEST(ArrayTextCorpus, EveryInputHolds) { qor::test::replay_corpus("arraytext", qor::fuzz::array_text_check); }
