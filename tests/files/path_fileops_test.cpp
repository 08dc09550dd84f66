// The path layer's file and folder operations: opening and creating files,
// the resource-fork calls, the template file, deleting, renaming,
// overwriting and moving files, making, merging and moving folders, and the
// temporary files. Everything goes through the exported interface; the
// application-support folder (where the temporary folder lives) is a
// scratch folder of this program.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "file_size_limit.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "test_support.h"

namespace fs = std::filesystem;
using qor::test::posts_of;

namespace {

constexpr t_fourcc kText = 0x54455854;  // 'TEXT'

std::string read_text(const std::string &file) { return qor::test::read_file(file); }

void write_text(const std::string &file, const std::string &text) {
    fs::create_directories(fs::path(file).parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// The stored four-character type or creator ("type", "creator") of a file,
// or empty.
std::string stored(const std::string &file, const char *which) {
    char value[16] = {};
    ssize_t n = ::getxattr(file.c_str(), (std::string("user.qor.") + which).c_str(), value, sizeof value - 1);
    return n > 0 ? std::string(value, static_cast<std::size_t>(n)) : std::string();
}

t_path id_of(const std::string &native) {
    t_path id = 0;
    char name[QOR_FILENAME_CHARS];
    return path_frompathname(native.c_str(), &id, name) == 0 && !name[0] ? id : 0;
}

std::string native_of(t_path id) {
    char out[QOR_PATH_CHARS];
    return path_toabsolutesystempath(id, nullptr, out) == 0 ? out : "";
}

// Every item below a folder, as relative paths.
std::set<std::string> tree(const std::string &top) {
    std::set<std::string> out;
    for (const auto &entry : fs::recursive_directory_iterator(top))
        out.insert(entry.path().lexically_relative(top).string());
    return out;
}

// While it lives, files of this process are written as another user (when
// the tests run as root, who may write anything).
struct as_other_user {
    bool changed = geteuid() == 0 && seteuid(65534) == 0;
    ~as_other_user() {
        if (changed) seteuid(0);
    }
};

using qor::test::file_size_limit;

class PathFileOps : public ::testing::Test {
protected:
    // The application-support folder, and so the temporary folder that the
    // start-up made, is in this program's own scratch home.
    static void SetUpTestSuite() {
        const char *data = std::getenv("XDG_DATA_HOME");
        support_ = data ? data : "";
    }
    void SetUp() override {
        root_ = qor::test::scratch_folder(std::string("fileops-") +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        folder_ = id_of(root_);
        ASSERT_NE(folder_, 0);
    }
    // A test's posts reach the console before the next test captures its own.
    void TearDown() override { qor::test::serve_posts(); }
    std::string path(const std::string &rel) const { return root_ + "/" + rel; }
    t_path folder(const std::string &rel) const {
        fs::create_directories(path(rel));
        return id_of(path(rel));
    }

    static std::string support_;
    std::string root_;
    t_path folder_ = 0;
};

std::string PathFileOps::support_;

TEST_F(PathFileOps, CreatingKeepsAnExistingFileAndOpeningNeedsOne) {
    t_filehandle f = reinterpret_cast<t_filehandle>(1);
    EXPECT_EQ(path_opensysfile("missing.txt", folder_, &f, 1), -1);
    EXPECT_EQ(f, nullptr);

    ASSERT_EQ(path_createsysfile("new.txt", folder_, kText, &f), 0);
    int64_t count = 5;
    EXPECT_EQ(sysfile_write(f, &count, "hello"), 0);
    sysfile_close(f);
    EXPECT_EQ(read_text(path("new.txt")), "hello");

    // An existing file is opened as it is: a shorter write leaves the tail.
    ASSERT_EQ(path_createsysfile("new.txt", folder_, kText, &f), 0);
    count = 2;
    EXPECT_EQ(sysfile_write(f, &count, "HE"), 0);
    sysfile_close(f);
    EXPECT_EQ(read_text(path("new.txt")), "HEllo");

    // With the default folder the name may be a whole path name.
    ASSERT_EQ(path_createsysfile(path("full.txt").c_str(), 0, 0, &f), 0);
    sysfile_close(f);
    EXPECT_TRUE(fs::exists(path("full.txt")));

    // A file opened for reading is not written.
    ASSERT_EQ(path_opensysfile("new.txt", folder_, &f, 1), 0);
    count = 1;
    EXPECT_NE(sysfile_write(f, &count, "x"), 0);
    char name[QOR_FILENAME_CHARS];
    t_path where = 0;
    EXPECT_EQ(path_infoforopensysfile(f, name, &where), 0);
    EXPECT_STREQ(name, "new.txt");
    EXPECT_EQ(where, folder_);
    sysfile_close(f);

    // Names that are not single names are refused.
    EXPECT_NE(path_createsysfile("../out.txt", folder_, 0, &f), 0);
    EXPECT_FALSE(fs::exists(fs::path(root_).parent_path() / "out.txt"));

    // A named pipe is no file: opening it to read (which would wait for a
    // writer) and to write (which would wait once the pipe is full) are
    // refused at once.
    ASSERT_EQ(::mkfifo(path("pipe.json").c_str(), 0666), 0);
    EXPECT_EQ(path_opensysfile("pipe.json", folder_, &f, 1), -1);
    EXPECT_EQ(f, nullptr);
    EXPECT_NE(path_createsysfile("pipe.json", folder_, kText, &f), 0);
    EXPECT_EQ(f, nullptr);
}

TEST_F(PathFileOps, ResourceForksAreNeitherOpenedNorMade) {
    write_text(path("doc"), "data");
    t_filehandle f = reinterpret_cast<t_filehandle>(1);
    EXPECT_EQ(path_openressysfile("doc", folder_, &f, 1), -1);
    EXPECT_EQ(f, nullptr);
    f = reinterpret_cast<t_filehandle>(1);
    EXPECT_EQ(path_createressysfile("made", folder_, kText, &f), -1);
    EXPECT_EQ(f, nullptr);
    short refnum = 7;
    EXPECT_EQ(path_openresfile("doc", folder_, &refnum, 1), -1);
    EXPECT_EQ(refnum, -1);
    EXPECT_EQ(tree(root_), (std::set<std::string>{"doc"}));
    EXPECT_EQ(read_text(path("doc")), "data");
}

TEST_F(PathFileOps, NewFilesTakeTheTemplatesDatesAndAttributes) {
    write_text(path("template"), "t");
    const bool attributes = ::setxattr(path("template").c_str(), "user.qor.type", "TEXT", 4, 0) == 0 &&
                            ::setxattr(path("template").c_str(), "user.qor.creator", "ABCD", 4, 0) == 0;
    fs::last_write_time(path("template"), fs::last_write_time(path("template")) - std::chrono::hours(48));
    path_setexistingfile("template", folder_);
    t_filehandle f = nullptr;
    ASSERT_EQ(path_createsysfile("copy", folder_, kText, &f), 0);
    sysfile_close(f);
    ASSERT_EQ(path_createsysfile("binary", folder_, 0x716f7262, &f), 0);  // 'qorb'
    sysfile_close(f);
    path_setexistingfile("", 0);
    ASSERT_EQ(path_createsysfile("plain", folder_, kText, &f), 0);
    sysfile_close(f);
    EXPECT_EQ(fs::last_write_time(path("copy")), fs::last_write_time(path("template")));
    EXPECT_NE(fs::last_write_time(path("plain")), fs::last_write_time(path("template")));
    if (attributes) {
        EXPECT_EQ(stored(path("copy"), "type"), "TEXT");
        EXPECT_EQ(stored(path("copy"), "creator"), "ABCD");
        EXPECT_EQ(stored(path("binary"), "creator"), "qor2");  // a binary patcher's own creator
        EXPECT_EQ(stored(path("plain"), "type"), "");          // made plain: no type stored
    }
}

TEST_F(PathFileOps, DeletingAndRenaming) {
    write_text(path("a.txt"), "a");
    write_text(path("full/inner.txt"), "inner");
    write_text(path("target.txt"), "target");
    fs::create_symlink(path("target.txt"), path("link"));
    EXPECT_EQ(path_deletefile("a.txt", folder_), 0);
    EXPECT_FALSE(fs::exists(path("a.txt")));
    EXPECT_EQ(path_deletefile("a.txt", folder_), -1);
    // A folder with something in it is never emptied by deleting a file.
    EXPECT_EQ(path_deletefile("full", folder_), -1);
    EXPECT_EQ(read_text(path("full/inner.txt")), "inner");
    // A link goes itself, never what it leads to.
    EXPECT_EQ(path_unlinkfile("link", folder_), 0);
    EXPECT_FALSE(fs::is_symlink(path("link")));
    EXPECT_EQ(read_text(path("target.txt")), "target");

    EXPECT_EQ(path_renamefile("target.txt", folder_, "full"), -1);  // the new name is taken
    EXPECT_EQ(path_renamefile("target.txt", folder_, "renamed.txt"), 0);
    EXPECT_EQ(read_text(path("renamed.txt")), "target");
    EXPECT_EQ(path_renamefile("renamed.txt", 5, "other.txt"), -1);  // a collective volume
    EXPECT_EQ(path_renamefile("renamed.txt", folder_, "../escaped.txt"), -1);
    EXPECT_TRUE(fs::exists(path("renamed.txt")));
}

TEST_F(PathFileOps, OverwritingReplacesTheContents) {
    write_text(path("src.txt"), "the new contents");
    write_text(path("dst.txt"), "old");
    ::chmod(path("dst.txt").c_str(), 0640);
    EXPECT_EQ(path_overwritefile("src.txt", folder_, "dst.txt", kText), 0);
    EXPECT_EQ(read_text(path("dst.txt")), "the new contents");
    struct stat st {};
    ::stat(path("dst.txt").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // the destination keeps its permissions
    EXPECT_EQ(path_overwritefile("src.txt", folder_, "made.txt", kText), 0);
    EXPECT_EQ(read_text(path("made.txt")), "the new contents");
    if (::setxattr(path("dst.txt").c_str(), "user.qor.creator", "ABCD", 4, 0) == 0) {
        // The copy is given the type; the destination's creator stays.
        EXPECT_EQ(path_overwritefile("src.txt", folder_, "dst.txt", 0x61626364), 0);  // 'abcd'
        EXPECT_EQ(stored(path("dst.txt"), "type"), "abcd");
        EXPECT_EQ(stored(path("dst.txt"), "creator"), "ABCD");
        EXPECT_EQ(stored(path("made.txt"), "type"), "TEXT");
    }
    EXPECT_EQ(path_overwritefile("src.txt", folder_, "src.txt", 0), 0);
    // Through a link, what it leads to is overwritten and the link stays.
    write_text(path("real.txt"), "real");
    fs::create_symlink(path("real.txt"), path("link.txt"));
    EXPECT_EQ(path_overwritefile("src.txt", folder_, "link.txt", 0), 0);
    EXPECT_TRUE(fs::is_symlink(path("link.txt")));
    EXPECT_EQ(read_text(path("real.txt")), "the new contents");
    fs::remove(path("link.txt"));
    fs::remove(path("real.txt"));
    EXPECT_EQ(path_overwritefile("src.txt", 3, "dst.txt", 0), -1);  // not in a collective
    std::string posted = posts_of([&] { EXPECT_EQ(path_overwritefile("none.txt", folder_, "dst.txt", 0), -1); });
    EXPECT_EQ(posted, "error: none.txt: error -1 renaming file\n");
    EXPECT_EQ(tree(root_), (std::set<std::string>{"src.txt", "dst.txt", "made.txt"}));
}

TEST_F(PathFileOps, OverwritingAReadOnlyFileIsRefused) {
    write_text(path("src.txt"), "new");
    write_text(path("locked.txt"), "old");
    ::chmod(path("locked.txt").c_str(), 0444);
    std::string posted;
    short result = 0;
    {
        as_other_user other;
        if (geteuid() == 0) GTEST_SKIP() << "cannot act as another user";
        posted = posts_of([&] { result = path_overwritefile("src.txt", folder_, "locked.txt", kText); });
    }
    EXPECT_EQ(result, -5000);
    EXPECT_EQ(posted, "error: locked.txt: file is read-only\n");
    EXPECT_EQ(read_text(path("locked.txt")), "old");
}

TEST_F(PathFileOps, AFailedOverwriteLeavesTheDestinationAsItWas) {
    write_text(path("big.txt"), std::string(20000, 'b'));
    write_text(path("dst.txt"), "old contents");
    std::string posted;
    short result = 0;
    {
        file_size_limit limit(8192);
        posted = posts_of([&] { result = path_overwritefile("big.txt", folder_, "dst.txt", 0); });
    }
    EXPECT_EQ(result, -EFBIG);
    EXPECT_EQ(qor::test::without_logger_complaints(posted),
              "error: big.txt: error " + std::to_string(-EFBIG) + " renaming file\n");
    EXPECT_EQ(read_text(path("dst.txt")), "old contents");
    // A destination made for the copy goes again.
    {
        file_size_limit limit(8192);
        posts_of([&] { result = path_overwritefile("big.txt", folder_, "fresh.txt", 0); });
    }
    EXPECT_NE(result, 0);
    EXPECT_EQ(tree(root_), (std::set<std::string>{"big.txt", "dst.txt"}));
}

TEST_F(PathFileOps, MovingFiles) {
    t_path from = folder("from"), to = folder("to");
    write_text(path("from/a.txt"), "a");
    write_text(path("to/b.txt"), "old b");
    EXPECT_EQ(path_movefile(from, "a.txt", to, "b.txt"), 0);
    EXPECT_EQ(read_text(path("to/b.txt")), "a");
    EXPECT_FALSE(fs::exists(path("from/a.txt")));
    EXPECT_EQ(path_movefile(to, "b.txt", to, "b.txt"), 0);  // the same on both sides
    EXPECT_EQ(read_text(path("to/b.txt")), "a");
    // A folder id outside the table touches nothing.
    EXPECT_EQ(path_movefile(-32000, "b.txt", to, "c.txt"), -1);
    EXPECT_EQ(path_movefile(to, "b.txt", -32000, "c.txt"), -1);
    EXPECT_EQ(tree(path("to")), (std::set<std::string>{"b.txt"}));
}

TEST_F(PathFileOps, MakingAndReplacingFolders) {
    write_text(path("made/keep.txt"), "keep");
    t_path made = 0;
    EXPECT_EQ(path_docreatefolder(folder_, "made", &made, 0), 0);
    EXPECT_EQ(native_of(made), path("made"));
    EXPECT_TRUE(fs::exists(path("made/keep.txt")));
    EXPECT_EQ(path_createnewfolder(folder_, "made", &made), 0);
    EXPECT_EQ(native_of(made), path("made"));
    EXPECT_TRUE(fs::is_empty(path("made")));
    EXPECT_EQ(path_docreatefolder(folder_, "fresh", &made, 1), 0);
    EXPECT_EQ(native_of(made), path("fresh"));
    // A file of that name stays a file.
    write_text(path("file"), "f");
    EXPECT_EQ(path_docreatefolder(folder_, "file", &made, 1), -1);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(read_text(path("file")), "f");
    // Replacing or deleting a folder with its contents needs a real folder
    // id: 0 only stands for whatever the default folder is.
    const std::string fallback = native_of(0);
    ASSERT_FALSE(fallback.empty());
    const std::string probe = "fileops-default-probe-" + std::to_string(getpid());
    write_text(fallback + "/" + probe + "/x", "x");
    std::string posted = posts_of([&] {
        EXPECT_EQ(path_docreatefolder(0, probe.c_str(), &made, 1), -1);
        EXPECT_EQ(path_deletefolder(0, probe.c_str()), 1);
        EXPECT_NE(path_movefolder(id_of(path("fresh")), 0, probe.c_str(), &made), 0);
    });
    EXPECT_NE(posted.find("refusing to replace or delete in the default folder"), std::string::npos) << posted;
    EXPECT_EQ(read_text(fallback + "/" + probe + "/x"), "x");
    EXPECT_TRUE(fs::exists(path("fresh")));
    fs::remove_all(fallback + "/" + probe);
    EXPECT_EQ(path_createnewfolder(folder_, "../escaped", &made), -1);
}

TEST_F(PathFileOps, MergingCopyingAndMovingFolders) {
    t_path source = folder("src");
    write_text(path("src/a.txt"), "new a");
    write_text(path("src/sub/b.txt"), "b");
    write_text(path("dst/merged/a.txt"), "old a");
    write_text(path("dst/merged/mine.txt"), "mine");
    write_text(path("dst/merged/sub/other.txt"), "other");
    fs::create_directory_symlink(path("dst"), path("src/link"));
    t_path dst = id_of(path("dst")), out = 0;

    EXPECT_EQ(path_mergefolder(source, dst, "merged", 1, &out), 0);
    EXPECT_EQ(native_of(out), path("dst/merged"));
    EXPECT_EQ(tree(path("dst/merged")),
              (std::set<std::string>{"a.txt", "mine.txt", "link", "sub", "sub/b.txt", "sub/other.txt"}));
    EXPECT_EQ(read_text(path("dst/merged/a.txt")), "new a");
    EXPECT_TRUE(fs::is_symlink(path("dst/merged/link")));  // a link is copied as a link

    // Without recursion only the files.
    EXPECT_EQ(path_mergefolder(source, dst, "flat", 0, &out), 0);
    EXPECT_EQ(tree(path("dst/flat")), (std::set<std::string>{"a.txt", "link"}));

    // Onto itself it is its own copy; into its own subfolder it is refused.
    t_path parent = id_of(root_);
    EXPECT_EQ(path_mergefolder(source, parent, "src", 1, &out), 0);
    EXPECT_EQ(out, source);
    EXPECT_EQ(path_mergefolder(source, id_of(path("src/sub")), "again", 1, &out), -1);
    EXPECT_FALSE(fs::exists(path("src/sub/again")));

    // The plain copy replaces; the move takes the source away.
    EXPECT_EQ(path_do_copyfolder(source, dst, "merged", 1, &out, 0), 0);
    EXPECT_FALSE(fs::exists(path("dst/merged/mine.txt")));
    EXPECT_EQ(read_text(path("dst/merged/sub/b.txt")), "b");
    EXPECT_NE(path_do_copyfolder(source, 0, "nowhere", 1, &out, 0), 0);
    EXPECT_EQ(path_movefolder(source, dst, "moved", &out), 0);
    EXPECT_EQ(native_of(out), path("dst/moved"));
    EXPECT_FALSE(fs::exists(path("src")));
    EXPECT_EQ(read_text(path("dst/moved/sub/b.txt")), "b");
}

// The lock files in a folder, each with whether it could be locked now.
std::vector<std::pair<std::string, bool>> lock_files(const std::string &folder) {
    std::vector<std::pair<std::string, bool>> out;
    for (const auto &entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("yorv_lock_", 0) != 0) continue;
        int fd = ::open(entry.path().c_str(), O_RDWR);
        bool free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0) ::close(fd);
        out.emplace_back(name, free);
    }
    return out;
}

TEST_F(PathFileOps, TemporaryFilesLiveInTheLockedPrivateFolder) {
    char dotted[QOR_FILENAME_CHARS], plain[QOR_FILENAME_CHARS];
    t_path temp = 0, again = 0;
    ASSERT_EQ(path_tempfilename(".txt", dotted, &temp), 0);
    ASSERT_EQ(path_tempfilename("txt", plain, &again), 0);
    EXPECT_EQ(temp, again);
    const std::regex form("u[0-9]{9}\\.txt");
    EXPECT_TRUE(std::regex_match(dotted, form)) << dotted;
    EXPECT_TRUE(std::regex_match(plain, form)) << plain;
    EXPECT_STRNE(dotted, plain);

    // The folder is in this user's application-support folder, closed to
    // others, and holds this process's lock file.
    std::string folder = native_of(temp);
    EXPECT_EQ(folder.rfind(support_ + "/", 0), 0u) << folder;
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    auto locks = lock_files(folder);
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_FALSE(locks[0].second);  // held

    write_text(path("song.mid"), "midi bytes");
    t_path out = 0;
    char name[QOR_FILENAME_CHARS];
    ASSERT_EQ(path_copytotempfile(folder_, "song.mid", &out, name), 0);
    EXPECT_EQ(out, temp);
    EXPECT_TRUE(std::regex_match(name, std::regex("u[0-9]{9}\\.mid"))) << name;
    EXPECT_EQ(read_text(folder + "/" + name), "midi bytes");
    EXPECT_EQ(path_copytotempfile(folder_, "missing.mid", &out, name), -1);
    EXPECT_EQ(out, temp);

    path_deletetempfiles();
    // The copy and the lock file are gone; the collectives' own folder stays.
    for (const auto &item : fs::directory_iterator(folder)) EXPECT_EQ(item.path().filename(), "qbt");
    // A later use takes a lock again.
    ASSERT_EQ(path_tempfilename("txt", plain, &again), 0);
    EXPECT_EQ(lock_files(folder).size(), 1u);
}

TEST_F(PathFileOps, HomeFolder) {
    t_path home = path_userfolder();
    ASSERT_NE(home, 0);
    EXPECT_EQ(fs::path(native_of(home)), fs::canonical(std::getenv("HOME")));
}

}  // namespace
