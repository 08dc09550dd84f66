// Replays every input of the interface definition fuzz corpus through the
// checks that the fuzz target makes.
#include "corpus_replay.h"
#include "fuzz/interface_checks.h"
#include "quiet_core_table.h"

TEST(InterfaceCorpus, EveryInputHolds) {
    qor::test::quiet_qorcore_interface quiet;
    qor::test::core_table_scope scope{&quiet};
    qor::test::replay_corpus("interface", qor::fuzz::interface_check);
}
