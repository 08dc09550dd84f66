// Replays every input of the text-preference-file fuzz corpus through the
// checks that the fuzz target makes.
#include "corpus_replay.h"
#include "fuzz/text_prefs_checks.h"

TEST(TextPrefsCorpus, EveryInputHolds) { qor::test::replay_corpus("textprefs", qor::fuzz::text_prefs_check); }
