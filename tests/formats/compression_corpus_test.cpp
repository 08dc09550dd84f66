// Replays every input of the compressed-text fuzz corpus through the checks that the
// fuzz target makes.
#include "corpus_replay.h"
#include "fuzz/compression_roundtrip.h"

TEST(CompressionCorpus, EveryInputHolds) { qor::test::replay_corpus("compression", qor::fuzz::compression_roundtrip); }
