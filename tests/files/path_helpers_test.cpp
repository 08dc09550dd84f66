// The file layer's own path helpers: mounted volumes from a mount table, and
// the test for a single name about to be joined onto a folder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "files/paths/path_names.h"
#include "files/paths/volumes.h"
#include "probe_objects.h"

namespace {

using qor::files::path_name_is_single;
using qor::files::volume_mount_point;
using qor::files::volume_of_native_path;

const std::string kMounts =
    "/dev/sda1 / ext4 rw,relatime 0 0\n"
    "proc /proc proc rw 0 0\n"
    "/dev/sdb1 /media/u/Data ext4 rw 0 0\n"
    "/dev/sdc1 /mnt/My\\040Disk vfat rw 0 0\n"
    "/dev/sdd1 /home ext4 rw 0 0\n"
    "tmpfs /tmp tmpfs rw 0 0\n"
    "/dev/sde1 /mnt/Startup ext4 rw 0 0\n"
    "/dev/sdf1 /mnt ext4 rw 0 0\n"
    "/dev/sdg1 /run/media/u/Data/inner ext4 rw 0 0\n"
    "/dev/sdh1 /media/u/A:B ext4 rw 0 0\n"
    "/dev/sdi1 /media/a:b/C ext4 rw 0 0\n"
    "broken line\n";

TEST(MountedVolumes, MountPointOfAVolume) {
    struct point {
        const char *name, *mount_point;
    };
    const point cases[] = {
        {"Data", "/media/u/Data"}, {"My Disk", "/mnt/My Disk"}, {"inner", "/run/media/u/Data/inner"},
        {"home", ""},  // outside the folders where volumes are mounted
        {"tmp", ""},     {"mnt", ""},  {"Startup", ""}, {"A:B", ""}, {"C", ""}, {"Dat", ""}, {"", ""},
    };
    for (const point &c : cases)
        EXPECT_EQ(volume_mount_point(kMounts, c.name, std::strlen(c.name)), c.mount_point) << c.name;
}

TEST(MountedVolumes, VolumeOfANativePath) {
    struct held {
        const char *path, *name;
        std::size_t length;
    };
    const held cases[] = {
        {"/media/u/Data/x", "Data", 13},
        {"/media/u/Data", "Data", 13},
        {"/media/u/Database/x", "", 0},
        {"/mnt/My Disk/f", "My Disk", 12},
        {"/run/media/u/Data/inner/f", "inner", 23},
        {"/home/u/f", "", 0},
        {"/mnt/Startup/f", "", 0},
    };
    for (const held &c : cases) {
        std::string name;
        EXPECT_EQ(volume_of_native_path(kMounts, c.path, name), c.length) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
    }
}

TEST(SingleNames, RefusesWhatCouldLeaveTheFolder) {
    struct named {
        const char *name;
        bool single;
    };
    const named cases[] = {
        {"file.txt", true}, {".hidden", true}, {"...", true}, {"a b", true},
        {"..", false},      {".", false},      {"", false},   {"a/b", false},
        {"../x", false},    {"a:b", false},    {"a\\b", false},
    };
    for (const named &c : cases) EXPECT_EQ(path_name_is_single(c.name), c.single) << c.name;
    EXPECT_FALSE(path_name_is_single(nullptr));
    EXPECT_TRUE(path_name_is_single(std::string(511, 'n').c_str()));
    EXPECT_FALSE(path_name_is_single(std::string(512, 'n').c_str()));
}

TEST(SingleNames, PostsAnErrorForTheCallerOnlyWhenRefused) {
    EXPECT_EQ(qor::test::posts_of([] { path_name_is_single("..", "folder_create"); }),
              "error: folder_create: \"..\" is not a single name\n");
    EXPECT_EQ(qor::test::posts_of([] { path_name_is_single(nullptr, "folder_create"); }),
              "error: folder_create: (null) is not a single name\n");
    EXPECT_EQ(qor::test::posts_of([] { path_name_is_single("ok", "folder_create"); }), "");
}

}  // namespace
