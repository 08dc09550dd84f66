// The desktop file helpers: folder copies, moves and deletions, single-file
// copies and moves, extended attributes, the standard data folders and the
// enclosing application bundle; and the path table's copies and deletions
// built on them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "files/paths/desktop_files.h"
#include "files/paths/path_table.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "recording_tables.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace qor::files;
using qor::test::posts_of;

namespace {

// A scratch folder with a home and data folders of its own in the
// environment; the previous values come back afterwards.
class DesktopFiles : public ::testing::Test {
protected:
    // Runs before each test. Recording the old environment has to come before the setenv calls, or
    // the scratch values would be taken for the previous ones and put back by TearDown.
    void SetUp() override {
        // The running test's name goes into the folder name, so two tests of this fixture do not
        // work in the same folder.
        root_ = qor::test::scratch_folder(std::string("desk-") +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS"}) {
            const char *value = std::getenv(name);
            // The value is copied into a string because a later setenv may invalidate the pointer
            // getenv returned. The flag tells a variable that was unset from one that was set to
            // nothing, since both are stored as an empty string.
            saved_.push_back({name, value ? value : "", value != nullptr});
        }
        // The home folder exists from the start, but the data and shared folders are only named in
        // the environment. The standard folder tests depend on that: one expects its folder to be
        // made, the other expects it to stay missing.
        fs::create_directories(root_ + "/home");
        setenv("HOME", (root_ + "/home").c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
        setenv("XDG_DATA_DIRS", (root_ + "/shared").c_str(), 1);
    }
    void TearDown() override {
        // A variable that had no value before is removed again instead of being left behind as an
        // empty one.
        for (const saved &s : saved_) s.set ? setenv(s.name, s.value.c_str(), 1) : unsetenv(s.name);
    }

    std::string path(const std::string &rel) const { return root_ + "/" + rel; }
    std::string folder(const std::string &rel) const {
        fs::create_directories(path(rel));
        return path(rel);
    }
    // Makes the parent folders first, so a test can name a deep path in one call. An existing file
    // is truncated. The stream is a temporary that closes at the end of its statement, so the text
    // is on disk before the path is returned.
    std::string file(const std::string &rel, const std::string &text = "text") const {
        fs::create_directories(fs::path(path(rel)).parent_path());
        std::ofstream(path(rel)) << text;
        return path(rel);
    }
    // Asks the path table for the id of a native path, entering the path if it has none yet. A
    // string that cannot be parsed gives 0. Several tests rely on the entering: a folder has an id
    // once it has passed through here.
    static t_path id_of(const std::string &native) {
        pathobject rec{};
        return pathobject_fromstring(&rec, native.c_str()) == 0 ? pathobject_genpath_dir(&rec) : 0;
    }
    // The reverse of id_of. An id that does not resolve gives a text no path can equal, so a
    // comparison fails with a readable message.
    static std::string native_of(t_path id) {
        pathobject rec;
        return path_resolve(id, rec) ? rec.path : "<none>";
    }
    // Every item below a folder, as relative paths ("a", "a/b").
    static std::set<std::string> tree(const std::string &top) {
        // A set makes the comparison independent of the order the file system lists things in.
        // With the error code, a missing folder yields an empty set instead of an exception. The
        // iterator does not descend into links to folders, so such a link counts as one item.
        std::set<std::string> out;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(top, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            out.insert(it->path().lexically_relative(top).string());
        return out;
    }

    struct saved {
        // Not owned: it points at the string literals listed in SetUp, which outlive the fixture.
        const char *name;
        std::string value;
        bool set;
    };
    std::vector<saved> saved_;
    std::string root_;
};

// --- Single files ----------------------------------------------------------------------------

TEST_F(DesktopFiles, CopyAndMoveFileOverwriteRules) {
    // One row per combination of copy or move with a file or a folder at the destination. A null
    // destination text marks the rows where the destination is a folder and has no text to
    // compare.
    struct rule {
        const char *what;
        bool copy;
        bool destination_is_folder;
        int result;
        const char *destination_text;  // what the destination holds afterwards
        bool source_kept;
    };
    const rule rules[] = {
        {"copy over a file", true, false, 0, "new", true},
        {"move over a file", false, false, 0, "new", false},
        {"copy onto a folder", true, true, -1, nullptr, true},
        {"move onto a folder", false, true, -1, nullptr, true},
    };
    for (const rule &r : rules) {
        SCOPED_TRACE(r.what);
        // Each row starts from nothing, because the row before leaves a file or a folder at f/dest
        // and may have taken the source away.
        fs::remove_all(path("f"));
        std::string source = file("f/source", "new");
        std::string destination = r.destination_is_folder ? folder("f/dest") : file("f/dest", "old");
        // A file inside the folder shows that the refusal left the contents alone and not just the
        // folder's name.
        if (r.destination_is_folder) file("f/dest/inside", "kept");
        int result = 0;
        std::string posted = posts_of([&] { result = cocoa_utils_copymovefile(source.c_str(), destination.c_str(), r.copy); });
        EXPECT_EQ(result, r.result);
        if (r.destination_is_folder) {
            EXPECT_EQ(posted, std::string("path: refusing to overwrite folder in ") + (r.copy ? "copy" : "move") +
                                  ": " + destination + "\n");
            EXPECT_EQ(qor::test::read_file(destination + "/inside"), "kept");
        } else {
            EXPECT_EQ(posted, "");
            EXPECT_EQ(qor::test::read_file(destination), r.destination_text);
        }
        EXPECT_EQ(fs::exists(source), r.source_kept);
        // Neither a success nor a refusal may leave an item with this marker in its name beside
        // the destination.
        for (const std::string &left : tree(path("f")))
            EXPECT_EQ(left.find(".qor-replace"), std::string::npos) << left;
    }
}

TEST_F(DesktopFiles, SameItemOnBothSidesDoesNothing) {
    std::string source = file("same/a", "mine");
    fs::create_symlink(source, path("same/link"));
    // Four ways to name one file: the same text, a detour through "..", a "Startup:" prefix and a
    // symbolic link. Comparing the strings would catch only the first, and replacing the
    // destination in the other cases could destroy the source.
    const std::string other_names[] = {source, path("same/../same/a"), "Startup:" + source, path("same/link")};
    for (const std::string &other : other_names)
        for (bool copy : {true, false}) {
            EXPECT_EQ(cocoa_utils_copymovefile(source.c_str(), other.c_str(), copy), 0) << other;
            EXPECT_EQ(qor::test::read_file(source), "mine") << other;
        }
    // A move onto the link must not have replaced the link with the file either.
    EXPECT_TRUE(fs::is_symlink(path("same/link")));
}

TEST_F(DesktopFiles, AFailedCopyOrMoveLeavesTheDestination) {
    std::string destination = file("gone/dest", "old");
    // System failures come back as positive errno values, while a refused folder or a missing name
    // gives -1. The old text of the destination is checked once, after the failures below.
    EXPECT_EQ(cocoa_utils_copyfile(path("gone/nothing").c_str(), destination.c_str()), ENOENT);
    EXPECT_EQ(cocoa_utils_movefile(path("gone/nothing").c_str(), destination.c_str()), ENOENT);
    // A folder holding a pipe, which cannot be copied.
    file("gone/folder/a.txt");
    ASSERT_EQ(::mkfifo(path("gone/folder/pipe").c_str(), 0600), 0);
    EXPECT_EQ(cocoa_utils_copyfile(path("gone/folder").c_str(), destination.c_str()), ENOTSUP);
    EXPECT_EQ(qor::test::read_file(destination), "old");
    // The exact set proves two things: the source folder is whole, and no partial copy of a.txt
    // remains from the attempt that stopped at the pipe.
    EXPECT_EQ(tree(path("gone")), (std::set<std::string>{"dest", "folder", "folder/a.txt", "folder/pipe"}));
    EXPECT_EQ(cocoa_utils_copyfile("", destination.c_str()), -1);
    EXPECT_EQ(cocoa_utils_copyfile(nullptr, destination.c_str()), -1);
}

TEST_F(DesktopFiles, MovingALinkMovesTheLinkItself) {
    std::string target = file("target/keep.txt", "survives");
    fs::create_directory_symlink(path("target"), path("link"));
    folder("moved");
    ASSERT_EQ(cocoa_utils_movefile(path("link").c_str(), path("moved/link").c_str()), 0);
    // The status of the link itself is asked for. A plain exists follows the link, and would
    // answer about the target folder instead.
    EXPECT_FALSE(fs::exists(fs::symlink_status(path("link"))));
    EXPECT_TRUE(fs::is_symlink(path("moved/link")));
    EXPECT_EQ(qor::test::read_file(target), "survives");

    // Copying a link over a file replaces the file with a link; the file it
    // replaced was a link to a file that stays.
    std::string other = file("other.txt", "other");
    fs::create_symlink(other, path("to-other"));
    ASSERT_EQ(cocoa_utils_copyfile(path("moved/link").c_str(), path("to-other").c_str()), 0);
    EXPECT_TRUE(fs::is_symlink(path("to-other")));
    // Had the copy written through to-other, this text would have changed.
    EXPECT_EQ(qor::test::read_file(other), "other");
}

TEST_F(DesktopFiles, AMoveToAnotherFileSystemCopiesThenRemoves) {
    struct stat here {}, there {};
    // A rename cannot cross file systems, so the test needs two different device numbers to reach
    // the copying path. Without a second writable device there is nothing to test, and it skips.
    if (::stat(root_.c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev ||
        ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable file system at /dev/shm";
    // The process id keeps simultaneous runs apart. The folder lies outside the scratch folder, so
    // the test clears it before use and removes it at the end.
    std::string away = "/dev/shm/qor-desk-" + std::to_string(::getpid());
    fs::remove_all(away);
    file("tree/a/b.txt", "moved");
    fs::create_symlink("a/b.txt", path("tree/link"));
    ASSERT_EQ(cocoa_utils_movefile(path("tree").c_str(), away.c_str()), 0);
    EXPECT_FALSE(fs::exists(path("tree")));
    EXPECT_EQ(qor::test::read_file(away + "/a/b.txt"), "moved");
    // The link text arrives unchanged, as a relative path, so the moved link points into the moved
    // tree.
    EXPECT_EQ(fs::read_symlink(away + "/link"), "a/b.txt");

    // A copy that fails (a pipe cannot be copied) leaves the source whole and
    // no half copy behind.
    file("tree2/a.txt");
    ASSERT_EQ(::mkfifo(path("tree2/pipe").c_str(), 0600), 0);
    std::string second = away + "-2";
    // The source may be removed only after the whole copy has succeeded; here it has not, so both
    // a.txt and the pipe must still be there.
    EXPECT_EQ(cocoa_utils_movefile(path("tree2").c_str(), second.c_str()), ENOTSUP);
    EXPECT_EQ(tree(path("tree2")), (std::set<std::string>{"a.txt", "pipe"}));
    EXPECT_FALSE(fs::exists(second));
    fs::remove_all(away);
}

// --- Deleting folders ----------------------------------------------------------------------

TEST_F(DesktopFiles, DeletingAFolderRemovesEverythingInIt) {
    t_path parent = id_of(folder("del"));
    file("del/gone/a/b.txt");
    EXPECT_EQ(cocoa_utils_path_deletefolder(parent, "gone"), 0);
    EXPECT_FALSE(fs::exists(path("del/gone")));
    EXPECT_EQ(cocoa_utils_path_deletefolder(parent, "gone"), 1);  // nothing there
    EXPECT_EQ(cocoa_utils_path_deletefolder(-32000, "gone"), 1);  // no such folder id
}

TEST_F(DesktopFiles, DeletingALinkToAFolderKeepsTheFolder) {
    std::string kept = file("elsewhere/keep.txt", "survives");
    t_path parent = id_of(folder("del"));
    fs::create_directory_symlink(path("elsewhere"), path("del/link"));
    EXPECT_EQ(cocoa_utils_path_deletefolder(parent, "link"), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(path("del/link"))));
    EXPECT_EQ(qor::test::read_file(kept), "survives");
}

TEST_F(DesktopFiles, NamesThatAreNotSingleNamesAreRefused) {
    file("outer/keep.txt", "survives");
    t_path parent = id_of(folder("outer/del"));
    // Joined to the parent, these would reach the folder above, the parent itself or something
    // deeper. For example, ".." below outer/del is outer, which holds keep.txt. The colon is
    // refused like the slash.
    for (const char *name : {"..", ".", "", "../outer", "a/b", "x:y"}) {
        std::string posted = posts_of([&] { EXPECT_EQ(cocoa_utils_path_deletefolder(parent, name), 1) << name; });
        EXPECT_EQ(posted, std::string("error: path_deletefolder: \"") + name + "\" is not a single name\n");
    }
    // Null stands outside the loop because the expected message there is built from the name,
    // which a null pointer cannot supply.
    EXPECT_EQ(cocoa_utils_path_deletefolder(parent, nullptr), 1);
    EXPECT_EQ(qor::test::read_file(path("outer/keep.txt")), "survives");
    EXPECT_TRUE(fs::exists(path("outer/del")));
}

TEST_F(DesktopFiles, TheHomeFolderIsNeverDeleted) {
    // The home folder from its parent, and a folder that holds it.
    t_path root = id_of(root_);
    std::string posted = posts_of([&] { EXPECT_EQ(cocoa_utils_path_deletefolder(root, "home"), 1); });
    EXPECT_NE(posted.find("refusing to delete"), std::string::npos) << posted;
    // HOME now points two levels down, so deleting "deep" would take the home folder with it.
    // Comparing the folder with HOME for equality would miss this; the check has to cover folders
    // above it too.
    setenv("HOME", folder("deep/home").c_str(), 1);
    EXPECT_EQ(cocoa_utils_path_deletefolder(root, "deep"), 1);
    EXPECT_TRUE(fs::exists(path("home")));
    EXPECT_TRUE(fs::exists(path("deep/home")));
}

TEST_F(DesktopFiles, TheObjectDatabaseForgetsADeletedFolderThatHadAnId) {
    qor::test::recording_interface_qordb recorder;
    auto &calls = qor::test::recorded_calls();
    t_path parent = id_of(folder("db"));
    // Passing through id_of is what gives this folder its id. The folder named "unknown" is
    // created without one, so its deletion has nothing to report.
    t_path known = id_of(folder("db/known"));
    folder("db/unknown");
    folder("db/target");
    t_path target = id_of(path("db/target"));
    fs::create_directory_symlink(path("db/target"), path("db/link"));

    set_qordb_interface(&recorder);
    // Clearing after the recorder is installed leaves only the calls the four deletions make.
    calls.clear();
    EXPECT_EQ(path_deletefolder(parent, "known"), 0);
    EXPECT_EQ(path_deletefolder(parent, "unknown"), 0);
    EXPECT_EQ(path_deletefolder(parent, "link"), 0);  // the link's target keeps its id
    EXPECT_EQ(path_deletefolder(parent, "missing"), 1);
    // The recorder is a local object, so it is uninstalled before it goes out of scope.
    set_qordb_interface(nullptr);

    // Four deletions give one call: "known" had an id, "unknown" had none, "link" is not its
    // target, and "missing" failed.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].op, "qordb_removefolder");
    EXPECT_EQ(calls[0].args, std::to_string(known));
    EXPECT_EQ(native_of(target), path("db/target"));
}

// --- Copying folders -----------------------------------------------------------------------

TEST_F(DesktopFiles, AFolderCopyLeavesOutWhatTheExclusionListNames) {
    // The scratch folder lies below the build folder: only the part of each
    // path below the new folder is matched.
    for (const char *rel : {"a.txt", "build/x.o", "rebuild/deep/y.o", "sub/build.log", "sub/keep.txt", "mybuildfile",
                            "sub/deeper/rebuilt/z"})
        file(std::string("src/") + rel);
    t_path source = id_of(path("src"));
    t_path parent = id_of(folder("out"));
    // Entries match anywhere in the relative path, so "build" also drops rebuild/deep/y.o,
    // sub/build.log and mybuildfile. An empty entry must be skipped, since it would match
    // everything. "deeper/re" spans a separator: it drops sub/deeper/rebuilt but leaves sub/deeper
    // behind as an empty folder.
    const std::vector<std::string> exclusions = {"build", "", "deeper/re"};
    t_path copy = 0;
    ASSERT_EQ(cocoa_utils_path_copyfolder(source, parent, "copy", &copy, &exclusions, false), 0);
    EXPECT_EQ(tree(path("out/copy")), (std::set<std::string>{"a.txt", "sub", "sub/keep.txt", "sub/deeper"}));
    EXPECT_EQ(native_of(copy), path("out/copy"));

    // No list, or an empty one, copies everything.
    const std::vector<std::string> none;
    // The cast gives both elements the same pointer type, without which the braced list has no
    // deducible type. The second round copies over the first round's result, and a null id pointer
    // is accepted.
    for (const std::vector<std::string> *list : {static_cast<const std::vector<std::string> *>(nullptr), &none}) {
        ASSERT_EQ(cocoa_utils_path_copyfolder(source, parent, "all", nullptr, list, false), 0);
        EXPECT_EQ(tree(path("out/all")), tree(path("src")));
    }
}

TEST_F(DesktopFiles, AFolderCopyReplacesTheDestinationAndKeepsLinksAndModes) {
    file("src/a.txt", "new");
    ::chmod(file("src/tool", "#!").c_str(), 0750);
    fs::create_symlink("a.txt", path("src/link"));
    // The target does not exist yet, which a symbolic link allows. The next line creates it with a
    // file that would show up below dirlink if the copy followed the link.
    fs::create_directory_symlink(path("outside"), path("src/dirlink"));
    file("outside/never-copied");
    // Left from an earlier copy: it must vanish, because the destination is replaced and not
    // merged with the source.
    file("out/copy/stale.txt");
    t_path copy = 0;
    ASSERT_EQ(cocoa_utils_path_copyfolder(id_of(path("src")), id_of(path("out")), "copy", &copy, nullptr, false), 0);
    EXPECT_EQ(tree(path("out/copy")), (std::set<std::string>{"a.txt", "tool", "link", "dirlink"}));
    EXPECT_EQ(fs::read_symlink(path("out/copy/link")), "a.txt");
    EXPECT_TRUE(fs::is_symlink(path("out/copy/dirlink")));
    struct stat st {};
    ASSERT_EQ(::stat(path("out/copy/tool").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0750u);
    // The returned id is the one the path table gives for that path, not a second id for the same
    // folder.
    EXPECT_EQ(copy, id_of(path("out/copy")));
}

TEST_F(DesktopFiles, AFolderMoveTakesTheSourceAway) {
    file("src/a/b.txt", "moved");
    file("out/moved/old.txt");
    t_path moved = 0;
    ASSERT_EQ(cocoa_utils_path_copyfolder(id_of(path("src")), id_of(path("out")), "moved", &moved, nullptr, true), 0);
    EXPECT_FALSE(fs::exists(path("src")));
    EXPECT_EQ(tree(path("out/moved")), (std::set<std::string>{"a", "a/b.txt"}));
    EXPECT_EQ(native_of(moved), path("out/moved"));
}

TEST_F(DesktopFiles, FolderCopiesThatWouldDestroyTheirSourceAreRefused) {
    file("p/src/inner/keep.txt", "survives");
    // Home is moved into q so the cases below can aim at it and at the folder holding it. This has
    // to precede the table, whose ids are looked up when it is built.
    setenv("HOME", folder("q/home").c_str(), 1);
    file("q/home/mine.txt", "mine");
    t_path source = id_of(path("p/src"));
    struct refused {
        const char *what;
        t_path parent;
        const char *name;
    };
    const refused cases[] = {
        {"onto itself", id_of(path("p")), "src"},
        {"into itself", source, "copy"},
        {"into its own subfolder", id_of(path("p/src/inner")), "copy"},
        {"over a folder that holds it", id_of(root_), "p"},
        {"over a folder that holds the home folder", id_of(root_), "q"},
        {"over the home folder", id_of(path("q")), "home"},
        {"under a name that climbs out", id_of(path("p/src/inner")), ".."},
        {"into a folder that is not there", -32001, "copy"},
    };
    for (const refused &c : cases) {
        for (bool move : {false, true}) {
            // A value that is neither a result nor zero, so the check below proves that a refusal
            // writes 0 to the output.
            t_path out = -5;
            std::string posted = posts_of(
                [&] { EXPECT_EQ(cocoa_utils_path_copyfolder(source, c.parent, c.name, &out, nullptr, move), 1) << c.what; });
            EXPECT_EQ(out, 0) << c.what;
            // For the parent id that does not exist, only the result and the output are fixed; a
            // message is not demanded.
            if (c.parent != -32001) {
                EXPECT_NE(posted.find("error: "), std::string::npos) << c.what;
            }
        }
        EXPECT_EQ(qor::test::read_file(path("p/src/inner/keep.txt")), "survives") << c.what;
        EXPECT_EQ(qor::test::read_file(path("q/home/mine.txt")), "mine") << c.what;
    }
    // A copy begun before the refusal would show here, for example as src/copy from the "into
    // itself" case.
    EXPECT_EQ(tree(path("p")), (std::set<std::string>{"src", "src/inner", "src/inner/keep.txt"}));
    EXPECT_EQ(cocoa_utils_path_copyfolder(-32001, id_of(root_), "x", nullptr, nullptr, false), 1);
    EXPECT_FALSE(fs::exists(path("x")));
}

// --- The path table's copies -----------------------------------------------------------------

TEST_F(DesktopFiles, PathCopyFolderWithAndWithoutRecursion) {
    file("src/a.txt");
    file("src/sub/b.txt");
    t_path source = id_of(path("src"));
    t_path out = id_of(folder("out"));
    t_path flat = 0, deep = 0;
    // Without recursion the subfolder is left out entirely, not copied as an empty folder.
    ASSERT_EQ(path_copyfolder(source, out, "flat", 0, &flat), 0);
    EXPECT_EQ(tree(path("out/flat")), (std::set<std::string>{"a.txt"}));
    ASSERT_EQ(path_copyfolder(source, out, "deep", 1, &deep), 0);
    EXPECT_EQ(tree(path("out/deep")), (std::set<std::string>{"a.txt", "sub", "sub/b.txt"}));
    EXPECT_EQ(native_of(flat), path("out/flat"));
    EXPECT_EQ(native_of(deep), path("out/deep"));

    // Onto itself: the source is its own copy, nothing is touched.
    t_path self = 0;
    // Here the same request that cocoa_utils_path_copyfolder refuses with 1 counts as done, and
    // the source's own id is handed back.
    EXPECT_EQ(path_copyfolder(source, id_of(root_), "src", 1, &self), 0);
    EXPECT_EQ(self, source);
    EXPECT_EQ(tree(path("src")), (std::set<std::string>{"a.txt", "sub", "sub/b.txt"}));
}

TEST_F(DesktopFiles, PathCopyFile) {
    t_path from = id_of(folder("src"));
    file("src/a.txt", "a");
    t_path to = id_of(folder("dst"));
    folder("dst/folder");
    EXPECT_EQ(path_copyfile(from, "a.txt", to, "b.txt"), 0);
    EXPECT_EQ(qor::test::read_file(path("dst/b.txt")), "a");
    EXPECT_EQ(path_copyfile(from, "a.txt", from, "a.txt"), 0);
    EXPECT_EQ(qor::test::read_file(path("src/a.txt")), "a");

    std::string posted = posts_of([&] { EXPECT_EQ(path_copyfile(from, "a.txt", to, "folder"), -1); });
    EXPECT_EQ(posted, "path: refusing to overwrite folder in copy: " + path("dst/folder") + "\n");
    posted = posts_of([&] { EXPECT_EQ(path_copyfile(from, "a.txt", to, "../escaped"), -1); });
    EXPECT_EQ(posted, "error: path_copyfile: \"../escaped\" is not a single name\n");
    EXPECT_FALSE(fs::exists(path("escaped")));
    posted = posts_of([&] { EXPECT_EQ(path_copyfile(from, "missing", to, "c.txt"), -1); });
    // Only the start of the message is compared, so the detail after it may vary.
    EXPECT_NE(posted.find("pathobject_copyfile error"), std::string::npos) << posted;
}

// --- Extended attributes ---------------------------------------------------------------------

TEST_F(DesktopFiles, AnAttributeIsRemovedBelowAFolderButNotThroughLinks) {
    const char *attribute = "user.qor.quarantine";
    // The order matters: the first four items lie in the bundle and must lose the attribute, and
    // the last lies outside and must keep it.
    const std::vector<std::string> carriers = {folder("bundle"), file("bundle/a"), folder("bundle/sub"),
                                               file("bundle/sub/b"), file("outside/c")};
    for (const std::string &item : carriers)
        if (::setxattr(item.c_str(), attribute, "1", 1, 0) != 0)
            GTEST_SKIP() << "the file system refuses user attributes: " << std::strerror(errno);
    fs::create_directory_symlink(path("outside"), path("bundle/link"));
    fs::create_symlink(path("outside/c"), path("bundle/filelink"));

    EXPECT_EQ(cocoa_utils_removexattr(id_of(root_), "bundle", attribute), 0);
    char value[8];
    // Stops one short of the end, which leaves out outside/c.
    for (std::size_t i = 0; i + 1 < carriers.size(); ++i)
        EXPECT_LT(::getxattr(carriers[i].c_str(), attribute, value, sizeof value), 0) << carriers[i];
    // The result is the length of the value: one byte, so the attribute survived although two
    // links in the bundle lead to it.
    EXPECT_EQ(::getxattr(path("outside/c").c_str(), attribute, value, sizeof value), 1);

    // An attribute that is not there, the folder itself, and bad arguments.
    EXPECT_EQ(cocoa_utils_removexattr(id_of(root_), "bundle", attribute), 0);
    // A null name means the folder given by the id. The file in it loses the attribute as well, so
    // the removal goes below that folder.
    EXPECT_EQ(cocoa_utils_removexattr(id_of(path("outside")), nullptr, attribute), 0);
    EXPECT_LT(::getxattr(path("outside/c").c_str(), attribute, value, sizeof value), 0);
    EXPECT_EQ(cocoa_utils_removexattr(id_of(root_), "bundle", ""), -1);
    EXPECT_EQ(cocoa_utils_removexattr(-32002, "bundle", attribute), -1);
    EXPECT_EQ(cocoa_utils_removexattr(id_of(root_), "../x", attribute), -1);
}

// --- Standard folders and bundles --------------------------------------------------------------

TEST_F(DesktopFiles, ApplicationSupportFolderFollowsTheDataHome) {
    t_path id = 0;
    ASSERT_EQ(cocoa_utils_appsupportfolderpath(&id), 0);
    EXPECT_EQ(native_of(id), path("data"));  // made when missing
    // With no data home set, the folder falls back to .local/share below HOME, which is the
    // scratch home.
    unsetenv("XDG_DATA_HOME");
    ASSERT_EQ(cocoa_utils_appsupportfolderpath(&id), 0);
    EXPECT_EQ(native_of(id), path("home/.local/share"));
}

TEST_F(DesktopFiles, SharedFolderIsTheFirstDataFolderAndIsNotMade) {
    // An odd starting value shows that a failure leaves the output untouched, unlike the folder
    // copy, which sets it to 0.
    t_path id = -7;
    EXPECT_EQ(cocoa_utils_usersharedfolderpath(&id), -1);
    EXPECT_EQ(id, -7);
    EXPECT_FALSE(fs::exists(path("shared")));
    folder("shared");
    // The relative entry is passed over, the second is taken with its trailing slash dropped, and
    // /usr/share is not reached.
    setenv("XDG_DATA_DIRS", ("relative/share:" + path("shared") + "/:/usr/share").c_str(), 1);
    ASSERT_EQ(cocoa_utils_usersharedfolderpath(&id), 0);
    EXPECT_EQ(native_of(id), path("shared"));
}

TEST_F(DesktopFiles, EnclosingBundleOfAnImage) {
    // Writes a minimal property list with the given identifier, replacing an earlier one. The line
    // break and spaces between key and value make the reader cope with white space there.
    auto info = [&](const std::string &bundle, const char *identifier) {
        file(bundle + "/Contents/Info.plist", std::string("<plist><dict><key>CFBundleIdentifier</key>\n"
                                                          "  <string>") + identifier + "</string></dict></plist>");
    };
    // The inner bundle sits inside the outer one, so the image has two enclosing candidates and
    // the identifiers decide between them.
    const std::string outer = "Qor.app", inner = "Qor.app/Contents/Resources/Host.bundle";
    file(inner + "/Contents/MacOS/image");
    const std::string image = path(inner + "/Contents/MacOS/image");

    EXPECT_EQ(enclosing_bundle_of_image(path("lib/libqor.so")), "");            // no Contents
    EXPECT_EQ(enclosing_bundle_of_image(path("MyContents/x.so")), "");          // not a component
    EXPECT_EQ(enclosing_bundle_of_image(image), path(inner));                   // no identifiers: innermost
    info(inner, "com.example.host");
    // The identifiers here and in the second inner list differ in case, and both must match.
    info(outer, "COM.hollowmere.qor");
    EXPECT_EQ(enclosing_bundle_of_image(image), path(outer));                   // the application's own
    info(inner, "com.hollowmere.Qor");
    EXPECT_EQ(enclosing_bundle_of_image(image), path(inner));                   // innermost first
    EXPECT_EQ(enclosing_bundle_of_image(path("none.app/Contents/MacOS/x")), "");  // no such folder

    // The test program and the library live in no bundle.
    EXPECT_EQ(GetCurrentlyExecutingBundle(), "");
    // The address of a library function stands for the library's own image, while the call above
    // asks about the running code.
    EXPECT_EQ(GetCurrentlyExecutingBundleOfFunction(reinterpret_cast<const void *>(&path_getname)), "");
}

}  // namespace
