// Replays every input of the atom-text fuzz corpus through the checks that the
// fuzz target makes.
#include "corpus_replay.h"
#include "fuzz/atomtext_roundtrip.h"

TEST(AtomTextCorpus, EveryInputRoundTrips) { qor::test::replay_corpus("atomtext", qor::fuzz::atomtext_roundtrip); }
