// Replays every input of the JSON fuzz corpus through the same round
// trip that the fuzz target checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/json_roundtrip.h"

namespace {

// Beside this source; a relative __FILE__ is relative to the build's top folder.
std::filesystem::path corpus_folder() {
    const std::filesystem::path source =
        std::filesystem::path(QOR_TEST_BINARY_DIR).parent_path() / std::filesystem::path(__FILE__);
    return source.parent_path() / "fuzz" / "corpus" / "json";
}

TEST(JsonCorpus, EveryInputRoundTrips) {
    const std::filesystem::path folder = corpus_folder();
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    std::size_t replayed = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string failure =
            qor::fuzz::json_roundtrip(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
        EXPECT_EQ(failure, "") << entry.path().filename();
        ++replayed;
    }
    EXPECT_GT(replayed, 0u);
}

}  // namespace
