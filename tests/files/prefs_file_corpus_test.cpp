// Replays every input of the preferences-file fuzz corpus through the checks
// that the fuzz target makes.
#include "corpus_replay.h"
#include "fuzz/prefs_file_checks.h"

TEST(PrefsFileCorpus, EveryInputHolds) { qor::test::replay_corpus("prefsfile", qor::fuzz::prefs_file_check); }
