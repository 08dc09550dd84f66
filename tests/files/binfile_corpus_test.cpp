// Replays every input of the legacy binary file fuzz corpus through the checks
// that the fuzz target makes.
#include "corpus_replay.h"
#include "fuzz/binfile_roundtrip.h"
#include "quiet_core_table.h"
#include "test_support.h"

namespace {

std::string check(const std::uint8_t *data, std::size_t size) {
    static const std::string folder = qor::test::scratch_folder("binfile-corpus");
    static const t_path path = [] {
        t_path p = 0;
        char name[QOR_FILENAME_CHARS];
        path_frompathname(folder.c_str(), &p, name);
        return p;
    }();
    return qor::fuzz::binfile_roundtrip(data, size, folder, path);
}

}  // namespace

TEST(BinfileCorpus, EveryInputRoundTrips) {
    qor::test::console quiet;  // damaged inputs post errors by design
    qor::test::core_table_scope scope(&quiet);
    qor::test::replay_corpus("binfile", check);
}
