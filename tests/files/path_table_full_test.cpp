// The path table filled to its last id: how it grows and what comes after.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/paths/path_table.h"
#include "qor/qor.h"
#include "quiet_core_table.h"
#include "test_support.h"

using namespace qor::test;

// This program's table is its own and starts empty.
TEST(PathTableFull, GrowsBy512AndGivesZeroOnceTheLastIdIsTaken) {
    std::string root = scratch_folder("paths-full");
    std::filesystem::create_directories(root + "/first");
    std::filesystem::create_directories(root + "/late");
    std::filesystem::create_directories(root + "/later");
    console heard;
    core_table_scope scope(&heard);

    path_allocate_internal();
    std::vector<long> sizes = {qor::files::path_table_size()};
    pathobject first{};
    ASSERT_EQ(pathobject_fromstring(&first, (root + "/first").c_str()), 0);
    t_path first_id = pathobject_genpath_dir(&first);
    ASSERT_EQ(first_id, -1);

    // The remaining slots are filled with registered copies of one record:
    // registration takes whatever it is given, so this fills the table as
    // fast as it can be filled.
    for (long slot = 2; slot <= 32767; ++slot) {
        pathobject copy = first;
        copy.id = 0;
        ASSERT_EQ(path_newfrompathobject(&copy), -slot);
        if (qor::files::path_table_size() != sizes.back()) sizes.push_back(qor::files::path_table_size());
    }
    std::vector<long> expected;
    for (long size = 1024; size <= 32768; size += 512) expected.push_back(size);
    EXPECT_EQ(sizes, expected);

    const std::string message = "attempt to add too many items (32768) to the search path";
    EXPECT_EQ(heard.count(message), 0);
    for (const char *name : {"/late", "/later"}) {
        pathobject rec{};
        ASSERT_EQ(pathobject_fromstring(&rec, (root + name).c_str()), 0);
        EXPECT_EQ(pathobject_genpath_dir(&rec), 0) << name;
    }
    pathobject copy = first;
    copy.id = 0;
    EXPECT_EQ(path_newfrompathobject(&copy), 0);
    EXPECT_EQ(heard.count(message), 1);
    EXPECT_EQ(qor::files::path_table_size(), 32768);

    // Registered folders keep working.
    pathobject again{};
    ASSERT_EQ(pathobject_fromstring(&again, (root + "/first").c_str()), 0);
    EXPECT_EQ(pathobject_lookup(&again), first_id);
    char name[QOR_PATH_CHARS];
    EXPECT_EQ(path_getname(-32767, name, nullptr), 0);
    EXPECT_STREQ(name, "first");
    std::filesystem::remove_all(root);
}
