// A test with a scratch folder of its own, known to the path table, and
// files written into it.
#pragma once

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "qor/qor.h"
#include "test_support.h"

namespace qor::test {

class folder_test : public ::testing::Test {
protected:
    // The folder is named after the test; its id is folder_.
    void SetUp() override {
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = scratch_folder(std::string(info->test_suite_name()) + "-" + info->name());
        char name[QOR_PATH_CHARS];
        ASSERT_EQ(path_frompathname(root_.c_str(), &folder_, name), 0);
    }
    std::string path(const std::string &name) const { return root_ + "/" + name; }
    // Writes the bytes as the whole file.
    void write(const std::string &name, const std::string &bytes) const {
        std::ofstream(path(name), std::ios::binary | std::ios::trunc) << bytes;
    }

    std::string root_;
    t_path folder_ = 0;
};

}  // namespace qor::test
