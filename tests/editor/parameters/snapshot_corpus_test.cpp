// Replays every input of the snapshot fuzz corpus through the checks that the
// fuzz target makes: written files, lists, damaged and hostile dictionaries.
#include <cstdlib>

#include "corpus_replay.h"
#include "fuzz/snapshot_checks.h"
#include "patcher_standins.h"
#include "quiet_core_table.h"

namespace {

// As the fuzz target: the editor, which writes snapshot files.
const int kEditorTarget = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

TEST(SnapshotCorpus, EveryInputHolds) {
    qor::test::install_patcher_standins();
    qor::test::console heard;
    qor::test::core_table_scope scope(&heard);
    qor::test::replay_corpus("snapshot", qor::fuzz::snapshot_check);
}

}  // namespace
