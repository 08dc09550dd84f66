// Replays every input of the URL-request fuzz corpus through the checks that
// the fuzz target makes.
#include "corpus_replay.h"
#include "fuzz/url_request_checks.h"

TEST(UrlRequestCorpus, EveryInputHolds) { qor::test::replay_corpus("urlrequest", qor::fuzz::url_request_check); }
