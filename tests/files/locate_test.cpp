// Finding files by name: the search path with and without its fast cache,
// names that are no file names, suffix completion, duplicates, folders that
// change on disk while the cache watches them, and searches from a thread
// other than the main one.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "files/paths/path_lists.h"
#include "qor/qor.h"
#include "quiet_core_table.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr t_fourcc kText = 0x54455854;  // 'TEXT'
constexpr t_fourcc kJson = 0x4a534f4e;  // 'JSON'

pathlink **list_head(const char *symbolname) { return static_cast<pathlink **>(gensym(symbolname)->binding); }
pathlink **search_head() { return list_head("__pathlist_search__"); }

class Locate : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = qor::test::scratch_folder(std::string("locate-") +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The test's own search path in place of the program's.
        saved_search_ = *search_head();
        *search_head() = nullptr;
        path_setslowbutcompletesearching(0);
    }
    void TearDown() override {
        path_freecache();
        while (*search_head()) path_removepath((*search_head())->root);
        *search_head() = saved_search_;
        path_setslowbutcompletesearching(0);
    }
    t_path folder(const std::string &rel) {
        fs::create_directories(root_ + "/" + rel);
        return id_of(rel);
    }
    t_path id_of(const std::string &rel) {
        t_path path = 0;
        char name[QOR_PATH_CHARS];
        return path_frompathname((root_ + "/" + rel).c_str(), &path, name) == 0 ? path : 0;
    }
    void write(const std::string &rel, const std::string &text = "x") {
        fs::create_directories(fs::path(root_ + "/" + rel).parent_path());
        std::ofstream(root_ + "/" + rel) << text;
    }
    std::string native(t_path path, const char *name = "") {
        char out[QOR_PATH_CHARS];
        return path_toabsolutesystempath(path, name, out) == 0 ? out : "?";
    }
    // The folders of the search path below the scratch root, in list order.
    std::vector<std::string> search_names() {
        std::vector<std::string> out;
        for (pathlink *l = *search_head(); l; l = l->next) {
            std::string text = native(l->path);
            out.push_back(text.size() > root_.size() ? text.substr(root_.size() + 1) : ".");
        }
        return out;
    }
    std::string root_;
    pathlink *saved_search_ = nullptr;
};

struct found {
    short result;
    std::string name;
    t_path path;
    t_fourcc type;
};

found locate(const std::string &name, std::vector<t_fourcc> types = {}) {
    char buffer[QOR_PATH_CHARS];
    std::snprintf(buffer, sizeof buffer, "%s", name.c_str());
    t_path path = 0;
    t_fourcc type = 0;
    short r = locatefile_extended(buffer, &path, &type, types.data(), static_cast<short>(types.size()));
    return {r, buffer, path, type};
}

using strings = std::vector<std::string>;

TEST_F(Locate, NamesAreFoundWithAndWithoutTheCacheAndNamesWithFolderPartsAreNotSearched) {
    t_path lib = folder("lib");
    write("lib/readme.txt");
    write("lib/sub/file.txt");
    write("lib/sub/deeper/inner.txt");
    write("secret.txt");  // beside the search path, not on it
    path_addpath(lib, 1, 0);
    t_path sub = id_of("lib/sub");

    struct row {
        const char *name;
        std::vector<t_fourcc> types;
        short result;
        const char *name_after;
        t_path where;
    };
    const std::vector<row> rows = {
        {"readme.txt", {}, 0, "readme.txt", lib},
        {"README.TXT", {}, 0, "readme.txt", lib},  // the cache ignores case (the disk walk does not)
        {"readme", {kText}, 0, "readme.txt", lib},  // completed with the suffix of the type
        {"readme", {kJson}, 1, "readme", 0},
        {"readme", {}, 1, "readme", 0},
        {"inner.txt", {kText}, 0, "inner.txt", 0},
        {"sub/file.txt", {}, 1, "sub/file.txt", 0},  // a folder part: not searched along the lists
        {"../secret.txt", {}, 1, "../secret.txt", 0},
        {"./../secret.txt", {}, 1, "./../secret.txt", 0},
        {"..", {}, 1, "..", 0},
        {"/readme.txt", {}, 1, "/readme.txt", 0},
        {"", {}, 1, "", 0},
    };
    for (bool cached : {false, true}) {
        if (cached) path_buildcache();
        for (const row &r : rows) {
            if (!cached && std::string(r.name) == "README.TXT") continue;
            SCOPED_TRACE(std::string(cached ? "cached: " : "walked: ") + r.name);
            found f = locate(r.name, r.types);
            EXPECT_EQ(f.result, r.result);
            EXPECT_EQ(f.name, r.name_after);
            if (r.result == 0 && r.where) {
                EXPECT_EQ(f.path, r.where);
            }
            if (r.result == 0 && std::string(r.name) == "readme") {
                EXPECT_EQ(f.type, kText);
            }
        }
        found inner = locate("inner.txt");
        EXPECT_EQ(native(inner.path), root_ + "/lib/sub/deeper");
    }

    // An absolute path name is what the caller meant: it is found.
    found absolute = locate(root_ + "/secret.txt");
    EXPECT_EQ(absolute.result, 0);
    EXPECT_EQ(absolute.name, "secret.txt");

    // locateanyfile takes the last part of a name with folders, and finds
    // folders as well as files; "sub/.." is no name at all.
    char out[QOR_PATH_CHARS];
    t_path where = 0;
    EXPECT_EQ(locateanyfile("sub/file.txt", out, &where), 0);
    EXPECT_STREQ(out, "file.txt");
    EXPECT_EQ(where, sub);
    EXPECT_EQ(locateanyfile("sub", out, &where), 0);
    EXPECT_EQ(locateanyfile("lib/sub/..", out, &where), 1);
    EXPECT_EQ(locateanyfile("nothing.txt", out, &where), 1);
}

TEST_F(Locate, DuplicateNamesAreReportedOnceAndTheFirstFolderWins) {
    qor::test::console console;
    qor::test::core_table_scope scope(&console);
    t_path a = folder("a"), b = folder("b"), c = folder("c");
    for (const char *rel : {"a/Dup.txt", "b/dup.txt", "c/Dup.txt", "b/single.txt"}) write(rel);
    for (t_path p : {a, b, c}) path_addpath(p, 0, 0);
    path_buildcache();

    found first = locate("DUP.TXT");
    found again = locate("Dup.txt");
    EXPECT_EQ(first.result, 0);
    EXPECT_EQ(first.path, a);
    EXPECT_EQ(first.name, "Dup.txt");  // the actual name written back
    EXPECT_EQ(again.path, a);
    EXPECT_EQ(console.count("you have multiple files in your search path with the name Dup.txt"), 1);
    EXPECT_EQ(console.count("here are the other files with this name:"), 1);
    EXPECT_TRUE(console.heard("  using this file: "));
    EXPECT_TRUE(console.heard("c/Dup.txt"));
    EXPECT_EQ(locate("single.txt").result, 0);
    EXPECT_FALSE(console.heard("single.txt"));
}

TEST_F(Locate, BaseNameLookupPrefersTheEarlierTypeAndTheExactName) {
    t_path a = folder("a"), b = folder("b");
    write("a/foo.txt");
    write("b/foo.qorpat", "{}");
    path_addpath(a, 0, 0);
    path_addpath(b, 0, 0);
    path_buildcache();
    t_pathcache_fast *cache = path_getcache();
    ASSERT_NE(cache, nullptr);

    auto lookup = [&](const char *name, std::vector<t_fourcc> types) {
        char buffer[QOR_PATH_CHARS];
        std::snprintf(buffer, sizeof buffer, "%s", name);
        t_path path = 0;
        t_fourcc type = 0;
        long r = pathcache_fast_locatefile(cache, buffer, &path, &type, types.data(), static_cast<short>(types.size()));
        return found{static_cast<short>(r), buffer, path, type};
    };
    EXPECT_EQ(lookup("foo", {kJson, kText}).name, "foo.qorpat");
    EXPECT_EQ(lookup("foo", {kText, kJson}).name, "foo.txt");
    EXPECT_EQ(lookup("foo.txt", {kJson}).result, 0);  // a full name is not checked against the types
    EXPECT_EQ(lookup("foo", {}).result, -1);

    // A deleted file is passed over and forgotten; one added behind the
    // cache's back is found only by the slow but complete search.
    fs::remove(root_ + "/b/foo.qorpat");
    EXPECT_EQ(lookup("foo", {kJson, kText}).name, "foo.txt");
    write("b/late.txt");
    EXPECT_EQ(locate("late.txt").result, 1);
    path_setslowbutcompletesearching(1);
    EXPECT_EQ(locate("late.txt").path, b);
    fs::remove(root_ + "/a/foo.txt");
    EXPECT_EQ(lookup("foo.txt", {}).result, -1);

    // Signatures follow the content; an empty folder has none.
    char *before = nullptr, *after = nullptr;
    t_pathcache_fast *own = pathcache_fast_new(0);
    ASSERT_EQ(pathcache_fast_addfolder(own, b), 0);
    ASSERT_EQ(pathcache_fast_getfoldersignature(own, b, &before), 0);
    write("b/more.txt");
    pathcache_fast_removefolder(own, b);
    EXPECT_EQ(pathcache_fast_containsfolder(own, b), 0);
    ASSERT_EQ(pathcache_fast_addfolder(own, b), 0);
    ASSERT_EQ(pathcache_fast_getfoldersignature(own, b, &after), 0);
    EXPECT_EQ(std::strlen(before), 32u);
    EXPECT_STRNE(before, after);
    sysmem_freeptr(before);
    sysmem_freeptr(after);
    EXPECT_EQ(pathcache_fast_addfolder(own, folder("b/node_modules")), -1);
    EXPECT_EQ(pathcache_fast_addfolder(own, folder(".hidden")), -1);
    t_linklist *paths = pathcache_fast_getpaths(own);
    EXPECT_EQ(linklist_getsize(paths), 1);
    object_free(paths);
    pathcache_fast_free(own);
}

TEST_F(Locate, FolderChangedOnDiskIsRescannedIntoTheListAndTheCache) {
    t_path lib = folder("lib");
    t_path gone = folder("lib/a");
    t_path gone_deep = folder("lib/a/deep");
    folder("lib/b");
    write("lib/a/deep/old.txt");
    path_addpath(lib, 1, 0);
    path_buildcache();
    t_pathcache_fast *cache = path_getcache();
    ASSERT_EQ(search_names(), (strings{"lib", "lib/a", "lib/a/deep", "lib/b"}));
    EXPECT_EQ(locate("old.txt").result, 0);

    fs::remove_all(root_ + "/lib/a");
    write("lib/c/new.txt");
    for (int i = 0; i < 100 && search_names() != strings{"lib", "lib/b", "lib/c"}; ++i) qorapplication_pumps_run(50);
    EXPECT_EQ(search_names(), (strings{"lib", "lib/b", "lib/c"}));
    EXPECT_EQ(pathcache_fast_containsfolder(cache, gone), 0);
    EXPECT_EQ(pathcache_fast_containsfolder(cache, gone_deep), 0);
    EXPECT_EQ(locate("old.txt").result, 1);
    EXPECT_EQ(native(locate("new.txt").path), root_ + "/lib/c");

    // A file saved into an indexed folder is found after the notice.
    write("lib/b/saved.txt");
    for (int i = 0; i < 100 && locate("saved.txt").result != 0; ++i) qorapplication_pumps_run(50);
    EXPECT_EQ(locate("saved.txt").result, 0);

    // The cache built again over the same path reports the old one.
    qor::test::console console;
    qor::test::core_table_scope scope(&console);
    path_buildcache();
    EXPECT_TRUE(console.heard("error: s_pathcache_fast is already allocated!"));
}

// A loader thread searches while the main thread changes the search path and
// builds the cache again.
TEST_F(Locate, SearchesFromAnotherThreadWhileThePathChanges) {
    std::vector<t_path> roots;
    for (int k = 0; k < 6; ++k) {
        write("r" + std::to_string(k) + "/s/file" + std::to_string(k) + ".txt");
        roots.push_back(folder("r" + std::to_string(k)));
    }
    path_addpath(roots[0], 1, 0);
    path_buildcache();
    std::atomic<bool> stop{false};
    std::atomic<int> hits{0};
    std::thread loader([&] {
        while (!stop.load()) {
            if (locate("file0.txt").result == 0) hits.fetch_add(1);
            locate("file3", {kText});
        }
    });
    for (int round = 0; round < 20; ++round) {
        for (int k = 1; k < 6; ++k) path_addpath(roots[k], 1, 0);
        if (round % 5 == 0) path_buildcache();
        for (int k = 1; k < 6; ++k) path_removepath(roots[k]);
    }
    stop.store(true);
    loader.join();
    EXPECT_GT(hits.load(), 0);
    EXPECT_EQ(search_names(), (strings{"r0", "r0/s"}));
}

}  // namespace
