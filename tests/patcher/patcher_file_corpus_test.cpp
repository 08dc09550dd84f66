// Replays every input of the patcher file fuzz corpus through the checks that
// the fuzz target makes.
#include "corpus_replay.h"
#include "fuzz/patcher_file_roundtrip.h"

TEST(PatcherFileCorpus, EveryInputOpensOrIsRefused) {
    qor::test::replay_corpus("patcherfile", qor::fuzz::patcher_file_roundtrip);
}
