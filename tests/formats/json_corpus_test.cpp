// Replays every input of the JSON fuzz corpus through the checks that the
// fuzz target makes.
#include "corpus_replay.h"
#include "fuzz/json_roundtrip.h"

TEST(JsonCorpus, EveryInputRoundTrips) { qor::test::replay_corpus("json", qor::fuzz::json_roundtrip); }
