// Replays every input of a fuzz corpus (tests/fuzz/corpus/<name>) through the
// check its fuzz target makes; a check returns "" when the input holds.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qor::test {

inline std::filesystem::path corpus_folder(const char *name) {
    return std::filesystem::path(QOR_TEST_SOURCE_DIR) / "fuzz" / "corpus" / name;
}

inline void replay_corpus(const char *name, std::string (*check)(const std::uint8_t *, std::size_t)) {
    const std::filesystem::path folder = corpus_folder(name);
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    std::size_t replayed = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(check(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()), "")
            << entry.path().filename();
        ++replayed;
    }
    EXPECT_GT(replayed, 0u);
}

}  // namespace qor::test
