// Replays every input of the binbuf fuzz corpus through the checks that the
// fuzz target makes.
#include "corpus_replay.h"
#include "fuzz/binbuf_roundtrip.h"

TEST(BinbufCorpus, EveryInputRoundTrips) { qor::test::replay_corpus("binbuf", qor::fuzz::binbuf_roundtrip); }
