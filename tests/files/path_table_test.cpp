// The path table: ids for folders, validation against the disk, and the
// accessors that take a path id.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "files/paths/path_table.h"
#include "qor/qor_interfaces.hpp"
#include "qor/qor.h"
#include "quiet_core_table.h"
#include "race.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace qor::test;

namespace {

// A scratch folder of the test's own.
class PathTable : public ::testing::Test {
protected:
    // The folder name contains the running test's name, so each test asks for a folder of its own.
    // Emptying the default list makes id 0 name nothing until a test sets a default itself.
    void SetUp() override {
        root_ = scratch_folder(std::string("paths-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        qor::files::path_defaultlist_set(0);
    }
    // The default folder is set through a free function, so it outlives the fixture object.
    // Without this a later test would start with id 0 pointing into another test's scratch folder.
    void TearDown() override { qor::files::path_defaultlist_set(0); }

    // Missing parents are made too, and a folder that already exists is accepted. The native path
    // comes back so that a call can be passed straight to id_of.
    std::string make_folder(const std::string &rel) {
        fs::create_directories(root_ + "/" + rel);
        return root_ + "/" + rel;
    }
    // Creates an empty item, or truncates one already there. The parent folder has to be made
    // first, since fopen makes none, and the path comes back whether or not the open worked.
    std::string make_file(const std::string &rel) {
        std::string p = root_ + "/" + rel;
        FILE *f = std::fopen(p.c_str(), "w");
        if (f) std::fclose(f);
        return p;
    }
    // The id of a folder given by its native path, 0 when it has none.
    static t_path id_of(const std::string &native) {
        // Going through pathobject_genpath_dir means that asking for an id also registers a folder
        // that has none yet. A test that needs an unregistered folder must build its record by
        // hand, as LookupFindsOnlyRegisteredFolders does.
        pathobject rec{};
        return pathobject_fromstring(&rec, native.c_str()) == 0 ? pathobject_genpath_dir(&rec) : 0;
    }
    static std::string name_of(t_path id) {
        char name[QOR_PATH_CHARS] = "";
        return path_getname(id, name, nullptr) == 0 ? name : "<none>";
    }

    // Native path of the scratch folder. It is joined as root_ + "/" + rel, so rel is given
    // without a leading slash.
    std::string root_;
};

}  // namespace

// --- Registering and finding -------------------------------------------------------------

TEST_F(PathTable, OneFolderGetsOneIdWhateverNameItIsReachedBy) {
    // One link stands for the parent and the other for the folder itself, so the loop below meets
    // a link in the middle of a path and one at its end, besides a trailing slash and a ".." that
    // leads back.
    std::string real = make_folder("real/inner");
    fs::create_directory_symlink(root_ + "/real", root_ + "/link");
    fs::create_directory_symlink(real, root_ + "/direct");

    t_path id = id_of(real);
    ASSERT_LT(id, 0);
    for (const std::string &other : {root_ + "/link/inner", root_ + "/direct", real + "/", real + "/../inner"})
        EXPECT_EQ(id_of(other), id) << other;
    EXPECT_EQ(name_of(id), "inner");

    pathobject rec{};
    ASSERT_EQ(pathobject_fromstring(&rec, (root_ + "/link/inner").c_str()), 0);
    // Making a record resolves the links in its path but leaves the id at 0. It is
    // pathobject_lookup that finds the registered entry and writes its id into the caller's
    // record.
    EXPECT_EQ(rec.id, 0);
    EXPECT_EQ(std::string(rec.path), real);
    EXPECT_EQ(pathobject_lookup(&rec), id);
    EXPECT_EQ(rec.id, id);
}

// Both paths give the same reversed, lower-cased hash, so the table has to tell the two folders
// apart by more than the hash. The test needs a file system that distinguishes case; on one that
// folds it, the second make_folder would just find the first folder.
TEST_F(PathTable, FoldersWhoseNamesDifferOnlyInCaseAreTwoFolders) {
    t_path upper = id_of(make_folder("Case"));
    t_path lower = id_of(make_folder("case"));
    ASSERT_LT(upper, 0);
    ASSERT_LT(lower, 0);
    EXPECT_NE(upper, lower);
    EXPECT_EQ(name_of(upper), "Case");
    EXPECT_EQ(name_of(lower), "case");
    EXPECT_EQ(id_of(root_ + "/Case"), upper);
}

TEST_F(PathTable, LookupFindsOnlyRegisteredFolders) {
    pathobject rec{};
    ASSERT_EQ(pathobject_fromstring(&rec, make_folder("unregistered").c_str()), 0);
    // A lookup that finds nothing gives 0 and registers nothing; the registration on the next line
    // is what creates the id and stores it in the record.
    EXPECT_EQ(pathobject_lookup(&rec), 0);
    t_path id = path_newfrompathobject(&rec);
    EXPECT_LT(id, 0);
    EXPECT_EQ(rec.id, id);
    pathobject again{};
    ASSERT_EQ(pathobject_fromstring(&again, rec.path), 0);
    EXPECT_EQ(pathobject_lookup(&again), id);
    // For a folder already in the table, pathobject_genpath_dir hands back the existing id and
    // adds no second entry.
    EXPECT_EQ(pathobject_genpath_dir(&again), id);
}

TEST_F(PathTable, TextsThatNameNoFolderGiveNoRecord) {
    std::string file = make_file("plain.txt");
    pathobject rec{};
    for (const char *text : {file.c_str(), "/no/such/folder/anywhere", "", "Nowhere:/at/all"})
        EXPECT_EQ(pathobject_fromstring(&rec, text), -1) << text;
    EXPECT_EQ(pathobject_fromstring(&rec, nullptr), -1);
    EXPECT_EQ(pathobject_fromstring(nullptr, root_.c_str()), -1);
    EXPECT_EQ(pathobject_genpath_dir(nullptr), 0);
    // A zeroed record has neither a path nor a reference to work from, so no folder can be
    // registered and the result is 0, the value used for "no id".
    pathobject empty{};
    EXPECT_EQ(pathobject_genpath_dir(&empty), 0);
}

TEST_F(PathTable, SubfoldersAreFoundByNameAndMustBeFolders) {
    std::string parent = make_folder("p");
    make_folder("p/child");
    make_file("p/file");
    fs::create_directory_symlink(parent + "/child", parent + "/alias");
    pathobject rec{}, out{};
    ASSERT_EQ(pathobject_fromstring(&rec, parent.c_str()), 0);
    ASSERT_EQ(pathobject_subfolder(&rec, "child", &out), 0);
    EXPECT_EQ(std::string(out.path), parent + "/child");
    ASSERT_EQ(pathobject_subfolder(&rec, "alias", &out), 0);
    // The record of a linked subfolder carries the path of the link's target, not of the link, so
    // both names lead to the same folder.
    EXPECT_EQ(std::string(out.path), parent + "/child");
    for (const char *name : {"file", "missing", ""}) EXPECT_EQ(pathobject_subfolder(&rec, name, &out), -1) << name;
    EXPECT_EQ(pathobject_subfolder(&rec, nullptr, &out), -1);
}

TEST_F(PathTable, TheHashIsThePathReversedAndLowerCased) {
    // Reversing "/Ab/cD" gives "Dc/bA/" and lower-casing that gives "dc/ba/". The comparison is
    // between symbol pointers, which works because gensym returns the same symbol for the same
    // text.
    EXPECT_EQ(pathobject_revlowerhash("/Ab/cD"), gensym("dc/ba/"));
    EXPECT_EQ(pathobject_revlowerhash(""), nullptr);
    EXPECT_EQ(pathobject_revlowerhash(nullptr), nullptr);
}

// --- Validation -------------------------------------------------------------------------------

TEST_F(PathTable, AFolderDeletedAndMadeAgainKeepsItsId) {
    std::string folder = make_folder("phoenix");
    t_path id = id_of(folder);
    ASSERT_LT(id, 0);
    make_file("phoenix/before");
    EXPECT_EQ(path_exists(id, "before"), 1);

    // The id stays in the table while its folder is gone, so each accessor has to notice the loss
    // by checking the disk. Each then fails in its own way: -1 for the name and the root test, 0
    // for existence, a null pointer for the iterator and the record.
    fs::remove_all(folder);
    char name[QOR_PATH_CHARS];
    EXPECT_EQ(path_getname(id, name, nullptr), -1);
    EXPECT_EQ(path_exists(id, "before"), 0);
    EXPECT_EQ(path_isroot(id), -1);
    EXPECT_EQ(path_openfolder(id), nullptr);
    EXPECT_EQ(path_indexlookup(id), nullptr);

    // The new folder may have another inode, so the old id can only come back to life through the
    // path. The file made afterwards shows that the id reads the new folder and not remembered
    // contents.
    fs::create_directory(folder);
    make_file("phoenix/after");
    EXPECT_EQ(name_of(id), "phoenix");
    EXPECT_EQ(path_exists(id, "after"), 1);
    EXPECT_EQ(id_of(folder), id);
}

TEST_F(PathTable, AFolderReplacedBeforeItsIdIsUsedAgainIsFoundUnderTheOldId) {
    std::string folder = make_folder("swap");
    t_path id = id_of(folder);
    ASSERT_LT(id, 0);
    // The rename takes the inode along to the new name, while the old path soon names a different
    // folder. The record under id now has a path and a reference that disagree, and no accessor is
    // called with that id in between that could refresh it.
    fs::rename(folder, root_ + "/swapped");
    fs::create_directory(folder);
    // Found by its path first: the stale record takes the new folder over.
    t_path moved = id_of(root_ + "/swapped");
    // The path decides which folder keeps the id: the newcomer at the old path gets it, and the
    // moved folder gets another one although its inode is the one first registered under id.
    EXPECT_EQ(id_of(folder), id);
    EXPECT_EQ(name_of(id), "swap");
    EXPECT_NE(moved, id);
    EXPECT_EQ(name_of(moved), "swapped");
}

TEST_F(PathTable, EqualityOfRecords) {
    std::string a_path = make_folder("eq/a");
    pathobject a{}, b{}, c{};
    ASSERT_EQ(pathobject_fromstring(&a, a_path.c_str()), 0);
    ASSERT_EQ(pathobject_fromstring(&b, (root_ + "/eq/./a").c_str()), 0);
    ASSERT_EQ(pathobject_fromstring(&c, make_folder("eq/c").c_str()), 0);
    EXPECT_EQ(pathobject_equal(&a, &b), 1);
    EXPECT_EQ(pathobject_equal(&a, &c), 0);
    // A record made from a reference alone gets its path first.
    pathobject bare{};
    // Only the reference is copied, so the comparison has to work out the path first. It stores
    // the path in the record it was given, which the check of bare.path relies on.
    bare.ref = a.ref;
    EXPECT_EQ(pathobject_equal(&bare, &a), 1);
    EXPECT_EQ(std::string(bare.path), a_path);
    // Registered records compare by id alone.
    pathobject x = a, y = a;
    // Path and reference are identical in both copies, so the unequal result can only come from
    // the ids.
    x.id = -1;
    y.id = -2;
    EXPECT_EQ(pathobject_equal(&x, &y), 0);
    // A record whose folder left its path takes the place of the one now
    // there. (Moved away rather than deleted, so that the new folder cannot
    // get the old one's inode.)
    pathobject stale = a;
    // The id marks the copy as registered while fresh still has 0, so the two cannot be compared
    // by id and the comparison goes to the disk.
    stale.id = -7;
    fs::rename(a_path, root_ + "/eq/moved");
    fs::create_directory(a_path);
    pathobject fresh{};
    ASSERT_EQ(pathobject_fromstring(&fresh, a_path.c_str()), 0);
    // The stale record stands first and is updated in place: it takes the reference of the folder
    // now at its path and keeps its id. The order of the arguments matters, as the last check
    // swaps the roles and gets 0.
    EXPECT_EQ(pathobject_equal(&stale, &fresh), 1);
    EXPECT_EQ(stale.id, -7);
    EXPECT_EQ(stale.ref.inode, fresh.ref.inode);
    EXPECT_EQ(pathobject_equal(&fresh, &a), 0);  // the other way round: a is gone
}

// --- Ids that name no folder ----------------------------------------------------------------

TEST_F(PathTable, IdZeroIsTheFirstFolderOfTheDefaultList) {
    char name[QOR_PATH_CHARS];
    t_path parent = 0;
    t_ptr_uint date = 0;
    t_fsref ref{};
    // An empty default list: every accessor fails on 0.
    EXPECT_EQ(path_getname(0, name, &parent), -1);
    EXPECT_EQ(path_exists(0, "x"), 0);
    EXPECT_EQ(path_isroot(0), -1);
    EXPECT_EQ(path_getmoddate(0, &date), -1);
    EXPECT_EQ(path_tofsref(0, nullptr, &ref), -1);
    EXPECT_EQ(path_openfolder(0), nullptr);
    EXPECT_EQ(path_indexlookup(0), nullptr);

    t_path id = id_of(make_folder("default"));
    make_file("default/x");
    qor::files::path_defaultlist_set(id);
    EXPECT_EQ(name_of(0), "default");
    EXPECT_EQ(path_exists(0, "x"), 1);
    // path_isroot gives 0 for a folder that has a parent and -1 both for a root and for an id that
    // names no folder, so -1 alone does not tell those two apart.
    EXPECT_EQ(path_isroot(0), 0);
    ASSERT_NE(path_indexlookup(0), nullptr);
    // The record found through id 0 carries the folder's own negative id, not the 0 that was asked
    // for.
    EXPECT_EQ(path_indexlookup(0)->id, id);
}

TEST_F(PathTable, BadIdsFailQuietlyAndAnEmptySlotInRangeIsReported) {
    // The console is declared before the scope that holds its address. Locals are destroyed in
    // reverse order, so the scope ends while the console still exists.
    console heard;
    core_table_scope scope(&heard);
    char name[QOR_PATH_CHARS];
    // The size is read before this test registers a folder, so the table is allocated explicitly
    // first.
    path_allocate_internal();
    long size = qor::files::path_table_size();
    // Ids are negative slot numbers, so this one lies ten slots past the table's size: a size of
    // 1024 gives -1034.
    t_path beyond = static_cast<t_path>(-(size + 10));
    for (t_path id : {t_path{5}, t_path{32767}, beyond}) {
        EXPECT_EQ(path_getname(id, name, nullptr), -1) << id;
        EXPECT_EQ(path_isroot(id), -1) << id;
        EXPECT_EQ(path_openfolder(id), nullptr) << id;
    }
    EXPECT_EQ(path_exists(5, "x"), 0);  // no collective is loaded as volume 5

    // The slot after the highest used one is empty but inside the table.
    t_path last = id_of(make_folder("last"));
    ASSERT_LT(last, 0);
    // Slots are handed out upwards and ids therefore downwards, so the id below the newest one
    // belongs to the next free slot. If last is -40, this is -41, and the message counted below
    // names slot 41.
    t_path empty = static_cast<t_path>(last - 1);
    // Guards the premise of the test: if the newest id sat in the table's final slot, the next one
    // would be out of range and would take the quiet path checked above.
    ASSERT_LT(-long{empty}, qor::files::path_table_size());
    EXPECT_EQ(path_getname(empty, name, nullptr), -1);
    EXPECT_EQ(heard.count("path_indexlookup: NULL pointer at " + std::to_string(-empty)), 1);
}

// --- Accessors -----------------------------------------------------------------------------

TEST_F(PathTable, NamesAndParentsUpToTheRoot) {
    t_path inner = id_of(make_folder("up/inner"));
    char name[QOR_PATH_CHARS];
    t_path parent = 0;
    ASSERT_EQ(path_getname(inner, name, &parent), 0);
    EXPECT_STREQ(name, "inner");
    // Only the inner folder was registered when its parent was asked for, so path_getname had to
    // register "up" itself. id_of then finds that same entry.
    EXPECT_EQ(parent, id_of(root_ + "/up"));
    EXPECT_EQ(path_isroot(inner), 0);

    // The root has no name on disk, so it goes by its volume name, and it is its own parent. A
    // caller that walks upwards must stop when the parent equals the id it started from, because
    // no 0 marks the end.
    t_path root = id_of("/");
    ASSERT_LT(root, 0);
    t_path root_parent = 0;
    ASSERT_EQ(path_getname(root, name, &root_parent), 0);
    EXPECT_STREQ(name, "Startup");
    EXPECT_EQ(root_parent, root);
    EXPECT_EQ(path_isroot(root), -1);

    // A mount point is the root of its volume too.
    t_path proc = id_of("/proc");
    // Needs a mounted /proc. Its parent is itself although "/" lies above it, so a walk by parents
    // ends at the root of the folder's volume.
    ASSERT_LT(proc, 0);
    t_path proc_parent = 0;
    ASSERT_EQ(path_getname(proc, name, &proc_parent), 0);
    EXPECT_STREQ(name, "proc");
    EXPECT_EQ(proc_parent, proc);
    EXPECT_EQ(path_isroot(proc), -1);

    // Walking up from the folder ends at the root.
    t_path at = inner;
    // The id is passed by value before the call overwrites it with the parent, so one variable can
    // serve for both. The scratch folder has to be on the volume of "/", as a mount point on the
    // way would be its own parent; the limit of 64 steps ends the loop in that case.
    for (int steps = 0; steps < 64 && at != root; ++steps) ASSERT_EQ(path_getname(at, name, &at), 0);
    EXPECT_EQ(at, root);
}

TEST_F(PathTable, ExistenceOfItemsInAFolder) {
    t_path id = id_of(make_folder("items"));
    make_file("items/file");
    make_folder("items/sub");
    // The link's target does not exist, yet the item counts as present: the question is whether
    // the folder has an entry of that name, not whether a link leads anywhere.
    ASSERT_EQ(symlink("nowhere", (root_ + "/items/broken").c_str()), 0);
    struct {
        const char *name;
        short expected;
    } cases[] = {{"file", 1}, {"sub", 1}, {"broken", 1}, {"sub/../file", 1}, {"missing", 0}, {"", 0}};
    // Unlike path_topotentialname, this call accepts a name with separators such as "sub/../file".
    // An empty name does not stand for the folder itself and gives 0.
    for (const auto &c : cases) EXPECT_EQ(path_exists(id, c.name), c.expected) << c.name;
    EXPECT_EQ(path_exists(id, nullptr), 0);
}

TEST_F(PathTable, ModificationDateCountsFrom1904) {
    std::string folder = make_folder("dated");
    t_path id = id_of(folder);
    struct stat st {};
    // The folder must not change between this stat and the call below, since adding or removing an
    // item would move its modification time.
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    t_ptr_uint date = 0;
    ASSERT_EQ(path_getmoddate(id, &date), 0);
    // The constant is the number of seconds from 1904 to 1970: 66 years with 17 leap days are
    // 24107 days of 86400 seconds. A folder last changed at Unix time 0 would give exactly
    // 2082844800.
    EXPECT_EQ(date, static_cast<t_ptr_uint>(st.st_mtime) + 2082844800UL);
    EXPECT_EQ(path_getmoddate(id, nullptr), -1);
}

TEST_F(PathTable, PlatformReferencesGoBothWays) {
    std::string folder = make_folder("refs");
    make_file("refs/file");
    t_path id = id_of(folder);
    t_fsref ref{};
    // With a null name the reference stands for the folder itself; with a name it stands for that
    // item, which must exist.
    ASSERT_EQ(path_tofsref(id, nullptr, &ref), 0);
    EXPECT_EQ(std::string(ref.path), folder);
    EXPECT_EQ(path_fromfsref(&ref), id);

    ASSERT_EQ(path_tofsref(id, "file", &ref), 0);
    EXPECT_EQ(std::string(ref.path), folder + "/file");
    EXPECT_EQ(path_fromfsref(&ref), 0);  // a file is no folder
    EXPECT_EQ(path_tofsref(id, "missing", &ref), -1);
    EXPECT_EQ(path_tofsref(id, nullptr, nullptr), -1);
    EXPECT_EQ(path_fromfsref(nullptr), 0);

    // A new folder is registered from its reference.
    t_fsref sub{};
    // Only the parent has an id here. Making a reference to the subfolder succeeds without one,
    // and path_fromfsref is the step that returns its new id.
    make_folder("refs/sub");
    ASSERT_EQ(path_tofsref(id, "sub", &sub), 0);
    t_path sub_id = path_fromfsref(&sub);
    EXPECT_LT(sub_id, 0);
    EXPECT_EQ(name_of(sub_id), "sub");
}

TEST_F(PathTable, FolderListingIsInNameOrderWithTypes) {
    t_path id = id_of(make_folder("list"));
    make_file("list/b.txt");
    make_file("list/A.txt");
    make_file("list/.hidden");
    // Left out of the expected list, while .hidden is in it: a leading dot alone does not hide an
    // item, but this name is skipped.
    make_file("list/.DS_Store");
    make_folder("list/Cfolder");
    make_folder("list/d.qbo");
    fs::create_directory_symlink(root_ + "/list/Cfolder", root_ + "/list/e-alias");

    // Reads one iterator to its end and returns what it gave. Asking once more after the end has
    // to give 0 again, and the iterator is closed here because path_openfolder left it to the
    // caller.
    auto listing = [&](short flags) {
        std::vector<std::pair<std::string, t_fourcc>> items;
        void *it = path_openfolder(id);
        EXPECT_NE(it, nullptr);
        char name[QOR_PATH_CHARS];
        t_fourcc type = 0;
        while (path_foldernextfile(it, &type, name, flags)) items.emplace_back(name, type);
        EXPECT_EQ(path_foldernextfile(it, &type, name, flags), 0);
        path_closefolder(it);
        return items;
    };
    // Packs four characters into one number, the first in the highest byte, so "fold" becomes
    // 0x666F6C64. The cast keeps a character above 127 from being sign-extended over the bytes
    // already packed.
    auto code = [](const char *c) {
        t_fourcc v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(c[i]);
        return v;
    };
    const t_fourcc fold = code("fold"), bundle = code("iLaX");
    // The order ignores case: by plain byte values "Cfolder" would come before "b.txt". Ordinary
    // files have type 0, and a link to a folder is typed as a folder.
    std::vector<std::pair<std::string, t_fourcc>> expected = {
        {".hidden", 0}, {"A.txt", 0}, {"b.txt", 0}, {"Cfolder", fold}, {"d.qbo", bundle}, {"e-alias", fold}};
    EXPECT_EQ(listing(0), expected);
    // Entry 4 is d.qbo. With flag 1 a package is reported as a plain folder, and nothing else in
    // the listing changes.
    expected[4].second = fold;
    EXPECT_EQ(listing(1), expected);
    EXPECT_EQ(path_foldernextfile(nullptr, nullptr, nullptr, 0), 0);
    path_closefolder(nullptr);
}

// --- Path names of ids ---------------------------------------------------------------


// A path name, the folder id it gives (0: refused) and the name after it.
struct parse_case {
    std::string text;
    // Also decides the expected return value in expect_parsed: 0 stands for -1, any other id for
    // success.
    t_path id;
    const char *name;
};

// Each text parsed: the result, the folder id and the name; a refused text
// leaves 0 and an empty name.
template <size_t N>
void expect_parsed(short (*parse)(const char *, t_path *, char *), const parse_case (&cases)[N]) {
    for (const auto &c : cases) {
        // Both outputs start with values that no case expects, so a parser that refuses a text
        // without clearing them is caught. The parser is a parameter so that path_frompathname and
        // path_frompotentialpathname can be held to the same rules.
        t_path got = 99;
        char name[QOR_FILENAME_CHARS] = "x";
        EXPECT_EQ(parse(c.text.c_str(), &got, name), c.id ? 0 : -1) << c.text;
        EXPECT_EQ(got, c.id) << c.text;
        EXPECT_STREQ(name, c.name) << c.text;
    }
}
TEST_F(PathTable, IdsAndPathNamesGoBothWays) {
    std::string folder = make_folder("named");
    make_file("named/file");
    fs::create_directory_symlink(folder, root_ + "/named-alias");
    t_path id = id_of(folder);
    char absolute[QOR_PATH_CHARS];
    ASSERT_EQ(path_nameconform(folder.c_str(), absolute, QOR_PATHSTYLE_DEFAULT, QOR_PATHTYPE_ABSOLUTE), 0);
    // Kept as a string because the cases below append item names to it, and compare results with
    // it after the buffer is done with.
    const std::string form = absolute;  // "Startup:/..." for the scratch folders
    ASSERT_EQ(form.find(':'), form.find(":/"));

    char out[QOR_PATH_CHARS];
    ASSERT_EQ(path_topathname(id, nullptr, out), 0);
    EXPECT_EQ(std::string(out), form);
    ASSERT_EQ(path_topathname(id, "file", out), 0);
    EXPECT_EQ(std::string(out), form + "/file");
    // path_topathname insists that the item exists and empties the output when it does not.
    // path_topotentialname does so only when its last argument is 1; with 0 it builds the name
    // regardless.
    EXPECT_EQ(path_topathname(id, "missing", out), -1);
    EXPECT_STREQ(out, "");
    ASSERT_EQ(path_topotentialname(id, "missing", out, 0), 0);
    EXPECT_EQ(std::string(out), form + "/missing");
    EXPECT_EQ(path_topotentialname(id, "missing", out, 1), -1);
    // A file name is one item of the folder, never a way out of it.
    for (const char *name : {"..", "../x", "a/b", "."}) EXPECT_EQ(path_topotentialname(id, name, out, 0), -1) << name;
    EXPECT_EQ(path_topathname(5, nullptr, out), -1);
    EXPECT_EQ(path_topathname(id, nullptr, nullptr), -1);

    // The volume form, the native form and a path through a link lead to the same id and item
    // name. The missing item is refused here, whereas path_frompotentialpathname would accept it.
    const parse_case cases[] = {
        {form, id, ""},
        {form + "/file", id, "file"},
        {folder + "/file", id, "file"},
        {root_ + "/named-alias/file", id, "file"},
        {form + "/missing", 0, ""},
        {"nowhere:/at/all", 0, ""},
        {"", 0, ""},
    };
    expect_parsed(path_frompathname, cases);
    t_path got = 0;
    char name[QOR_FILENAME_CHARS];
    EXPECT_EQ(path_frompathname(nullptr, &got, name), -1);

    // Records are made from path names in any form.
    pathobject rec{};
    ASSERT_EQ(pathobject_fromstring(&rec, form.c_str()), 0);
    EXPECT_EQ(pathobject_lookup(&rec), id);
}

// --- Parsing path names and making them ----------------------------------------------

TEST_F(PathTable, ParsingGivesAFolderOrTheFolderAndNameOfAnItem) {
    std::string folder = make_folder("parse");
    make_folder("parse/sub");
    make_folder("parse/plug.qbo");
    make_file("parse/file");
    fs::create_symlink(folder + "/file", folder + "/file-link");
    fs::create_directory_symlink(folder + "/sub", folder + "/sub-link");
    t_path id = id_of(folder), sub = id_of(folder + "/sub");

    struct {
        std::string text;
        // With 0 a link is followed to its target; with 1 the link itself is the item. The flag
        // matters only for links: a real subfolder parses as a folder either way.
        long flags;
        // 0 for success, -1 when the text names nothing on disk, -2 when it is too long for a path
        // buffer. The null arguments checked further down give -2 as well.
        long result;
        // The folder itself when the text names a folder, otherwise the folder that holds the
        // item.
        t_path id;
        const char *name;
    } cases[] = {
        {folder, 0, 0, id, ""},
        {folder + "/", 0, 0, id, ""},
        {folder + "/sub", 0, 0, sub, ""},
        {folder + "/file", 0, 0, id, "file"},
        {folder + "/plug.qbo", 0, 0, id, "plug.qbo"},  // a package is an item of its folder
        {folder + "/file-link", 0, 0, id, "file"},     // links are followed
        {folder + "/sub-link", 0, 0, sub, ""},
        {folder + "/file-link", 1, 0, id, "file-link"},  // or taken as they are
        {folder + "/sub-link", 1, 0, id, "sub-link"},
        {folder + "/sub", 1, 0, sub, ""},
        {folder + "/missing", 0, -1, 0, ""},
        {"nowhere:/at/all", 0, -1, 0, ""},
        {"", 0, -1, 0, ""},
        {"/" + std::string(QOR_PATH_CHARS, 'a'), 0, -2, 0, ""},
    };
    for (const auto &c : cases) {
        pathobject rec{};
        char name[QOR_FILENAME_CHARS] = "x";
        EXPECT_EQ(pathobject_parse(c.text.c_str(), &rec, name, c.flags), c.result) << c.text << " " << c.flags;
        EXPECT_STREQ(name, c.name) << c.text << " " << c.flags;
        if (c.result == 0) {
            EXPECT_EQ(rec.id, 0) << c.text;  // not registered by parsing
            // Parsing leaves the record unregistered, so the id needed for the comparison is
            // fetched by a separate call.
            EXPECT_EQ(pathobject_genpath_pack(&rec), c.id) << c.text;
        }
    }
    pathobject rec{};
    char name[QOR_FILENAME_CHARS];
    EXPECT_EQ(pathobject_parse(nullptr, &rec, name, 0), -2);
    EXPECT_EQ(pathobject_parse(folder.c_str(), nullptr, name, 0), -2);
    EXPECT_EQ(pathobject_parse(folder.c_str(), &rec, nullptr, 0), -2);

    // path_frompathname parses the same way.
    t_path got = 0;
    ASSERT_EQ(path_frompathname((folder + "/plug.qbo").c_str(), &got, name), 0);
    EXPECT_EQ(got, id);
    EXPECT_STREQ(name, "plug.qbo");
}

TEST_F(PathTable, RecordsKnowTheirFolderNames) {
    std::string folder = make_folder("Named Folder");
    pathobject rec{};
    // Fills nothing but the reference, so the name has to be derived from that alone, with the
    // record's path and hash still empty.
    ASSERT_TRUE(qor::platform::folder_ref_make(folder.c_str(), rec.ref, nullptr));
    char name[QOR_FILENAME_CHARS];
    ASSERT_EQ(pathobject_getname(&rec, name), 0);  // path and hash filled on the way
    EXPECT_STREQ(name, "Named Folder");
    EXPECT_EQ(std::string(rec.path), folder);
    EXPECT_EQ(rec.hash, pathobject_revlowerhash(folder.c_str()));

    pathobject root{};
    ASSERT_EQ(pathobject_fromstring(&root, "/"), 0);
    ASSERT_EQ(pathobject_getname(&root, name), 0);
    EXPECT_STREQ(name, "Startup");

    fs::remove(folder);
    pathobject gone{};
    // The reference is taken while the folder exists and the folder is removed afterwards. A
    // record that can no longer be brought up to date must give -1 and an empty name.
    ASSERT_TRUE(qor::platform::folder_ref_make(make_folder("gone").c_str(), gone.ref, nullptr));
    fs::remove(root_ + "/gone");
    EXPECT_EQ(pathobject_getname(&gone, name), -1);
    EXPECT_STREQ(name, "");
}

TEST_F(PathTable, SubfoldersById) {
    std::string folder = make_folder("getpath");
    make_folder("getpath/sub");
    make_folder("getpath/plug.qbo");
    make_file("getpath/file");
    fs::create_directory_symlink(folder + "/sub", folder + "/sub-link");
    t_path id = id_of(folder), sub = id_of(folder + "/sub");
    // Gives the climbing case a real target: from getpath/sub, "../../other" would reach this
    // folder if ".." were followed, so the failure cannot be put down to a missing folder.
    make_folder("other");

    struct {
        t_path path;
        const char *name;
        t_path result;  // 0: the call fails
    } cases[] = {
        {id, "sub", sub},
        {id, "sub-link", sub},
        {id, "plug.qbo", id_of(folder + "/plug.qbo")},  // a package is a folder here
        {id, "file", 0},
        {id, "missing", 0},
        {id, "..", 0},         // never climbs out of the folder
        {sub, "../sub", 0},
        {sub, "../../other", 0},
        {id, "", 0},
        {id, nullptr, 0},
        {5, "sub", 0},
        {-32000, "sub", 0},
    };
    for (const auto &c : cases) {
        // Starts at a value no case expects, so a failing call has to set the output to 0 itself.
        t_path out = 99;
        EXPECT_EQ(path_getpath(c.path, c.name, &out), c.result ? 0 : -1) << (c.name ? c.name : "(null)");
        EXPECT_EQ(out, c.result) << (c.name ? c.name : "(null)");
    }
    EXPECT_EQ(path_getpath(id, "sub", nullptr), -1);

    // Id 0 is the default folder.
    t_path out = 0;
    // The default list is still empty from SetUp, so there is no folder to search. The same call
    // succeeds once the default is set.
    EXPECT_EQ(path_getpath(0, "sub", &out), -1);
    qor::files::path_defaultlist_set(id);
    EXPECT_EQ(path_getpath(0, "sub", &out), 0);
    EXPECT_EQ(out, sub);
}

TEST_F(PathTable, PotentialPathNamesNeedOnlyTheirFolder) {
    std::string folder = make_folder("potential");
    make_folder("potential/sub");
    make_file("potential/file");
    t_path id = id_of(folder), sub = id_of(folder + "/sub");
    char absolute[QOR_PATH_CHARS];
    ASSERT_EQ(path_nameconform(folder.c_str(), absolute, QOR_PATHSTYLE_DEFAULT, QOR_PATHTYPE_ABSOLUTE), 0);
    const std::string form = absolute;
    // Longer than a file name buffer. Cutting it to fit would yield a valid but different name, so
    // the whole text has to be refused.
    const std::string long_name(QOR_FILENAME_CHARS + 20, 'n');

    // The last component may be missing, but the folder before it must exist. A text that names an
    // existing folder gives that folder with an empty name, a trailing slash after a new name is
    // dropped, and a bare "new" is refused because it names no folder to put it in.
    const parse_case cases[] = {
        {form + "/file", id, "file"},
        {form + "/sub", sub, ""},
        {form + "/new", id, "new"},
        {folder + "/new", id, "new"},
        {form + "/newfolder/", id, "newfolder"},
        {form + "/sub/new", sub, "new"},
        {form + "/missing/new", 0, ""},
        {"nowhere:/new", 0, ""},
        {"new", 0, ""},
        {"", 0, ""},
        {"nowhere:/a/..", 0, ""},
        {form + "/" + long_name, 0, ""},  // never cut to another name
        {"/" + std::string(QOR_PATH_CHARS, 'a') + "/x", 0, ""},
    };
    expect_parsed(path_frompotentialpathname, cases);
    t_path got = 0;
    char name[QOR_FILENAME_CHARS];
    EXPECT_EQ(path_frompotentialpathname(nullptr, &got, name), -1);
    EXPECT_EQ(path_frompotentialpathname((form + "/new").c_str(), nullptr, name), -1);
    EXPECT_EQ(path_frompotentialpathname((form + "/new").c_str(), &got, nullptr), -1);
}

TEST_F(PathTable, AbsoluteNativePaths) {
    std::string folder = make_folder("absolute");
    make_file("absolute/file");
    t_path id = id_of(folder);

    struct {
        t_path path;
        const char *name;
        // A missing item is fine here, since only the folder has to exist. A name with a separator
        // fails even where it would lead back to the same folder, as "../absolute" does.
        std::string system;    // path_toabsolutesystempath, empty: fails
        std::string platform;  // path_toabsoluteplatformpath of an existing item
    } cases[] = {
        {id, "file", folder + "/file", folder + "/file"},
        {id, nullptr, folder, folder},
        {id, "", folder, folder},
        {id, "missing", folder + "/missing", ""},
        {id, "../absolute", "", ""},
        {id, "a/b", "", ""},
        {5, "file", "", ""},
        {-32000, nullptr, "", ""},
    };
    // The buffer is reset to "x" before each of the three calls, so an empty result after a
    // failure shows that the call cleared it. With 1 as its last argument
    // path_toabsoluteplatformpath matches the system path; with 0 it also requires the item to
    // exist.
    for (const auto &c : cases) {
        const char *label = c.name ? c.name : "(null)";
        char out[QOR_PATH_CHARS] = "x";
        EXPECT_EQ(path_toabsolutesystempath(c.path, c.name, out), c.system.empty() ? -1 : 0) << label;
        EXPECT_EQ(std::string(out), c.system) << label;
        std::strcpy(out, "x");
        EXPECT_EQ(path_toabsoluteplatformpath(c.path, c.name, out, 1), c.system.empty() ? -1 : 0) << label;
        EXPECT_EQ(std::string(out), c.system) << label;
        std::strcpy(out, "x");
        EXPECT_EQ(path_toabsoluteplatformpath(c.path, c.name, out, 0), c.platform.empty() ? -1 : 0) << label;
        EXPECT_EQ(std::string(out), c.platform) << label;
    }
    EXPECT_EQ(path_toabsolutesystempath(id, "file", nullptr), -1);

    // A path that does not fit a path buffer is refused, never cut.
    std::string deep = "deep";
    while (root_.size() + deep.size() < QOR_PATH_CHARS - 300) deep += "/" + std::string(200, 'd');
    // The loop adds 201 characters at a time and stops within 300 of QOR_PATH_CHARS, which leaves
    // at least about 100 spare, so the folder itself still fits. The 400-character name below then
    // takes the full path past the buffer.
    t_path deep_id = id_of(make_folder(deep));
    ASSERT_NE(deep_id, 0);
    char out[QOR_PATH_CHARS];
    EXPECT_EQ(path_toabsolutesystempath(deep_id, std::string(400, 'f').c_str(), out), -1);
    EXPECT_STREQ(out, "");
}

TEST_F(PathTable, Utf16PathNames) {
    std::string folder = make_folder("unicode");
    t_path id = id_of(folder);
    // The accented letter takes two bytes in UTF-8 but one unit in UTF-16, so a conversion that
    // merely widened bytes would give five units instead of four.
    const std::string name = "f\xC3\xAFle";  // "fïle"

    unsigned short *units = nullptr;
    long length = -1;
    ASSERT_EQ(path_topotentialunicodename(id, name.c_str(), &units, &length), 0);
    ASSERT_NE(units, nullptr);
    // Widening the folder path byte by byte is correct only as long as the scratch path is plain
    // ASCII.
    const std::u16string expected = std::u16string(folder.begin(), folder.end()) + u"/f\u00EFle";
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(units), static_cast<std::size_t>(length)), expected);
    // The length counts the units before the terminator, and the terminating zero is present as
    // well.
    EXPECT_EQ(units[length], 0);

    // Back again: an item that need not exist, or one that must.
    t_path got = 0;
    char out[QOR_FILENAME_CHARS];
    // The last argument 1 demands an existing item, and the file has not been made yet. The same
    // text passes with 0, and with 1 once the file is there.
    EXPECT_EQ(path_fromunicodepathname(units, &got, out, 1), -1);
    EXPECT_EQ(got, 0);
    ASSERT_EQ(path_fromunicodepathname(units, &got, out, 0), 0);
    EXPECT_EQ(got, id);
    EXPECT_EQ(std::string(out), name);
    make_file("unicode/" + name);
    ASSERT_EQ(path_fromunicodepathname(units, &got, out, 1), 0);
    EXPECT_EQ(got, id);
    EXPECT_EQ(std::string(out), name);
    // The buffer belongs to the caller. It has to be freed before units is given another value
    // below, or its address would be lost.
    sysmem_freeptr(units);

    // Failures: no out pointer, a bad id or name, a native name that is not
    // UTF-8, UTF-16 that is not well formed.
    EXPECT_EQ(path_topotentialunicodename(id, "x", nullptr, &length), -2);
    // Any non-null address will do: the pointer is neither read nor freed, and only shows that a
    // failing call resets it to null.
    units = reinterpret_cast<unsigned short *>(&length);
    EXPECT_EQ(path_topotentialunicodename(5, "x", &units, &length), -1);
    EXPECT_EQ(units, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(path_topotentialunicodename(id, "../x", &units, &length), -1);
    // The byte 0xFF cannot occur in UTF-8. The folder still gets an id, as a native name may be
    // any bytes, but its path has no UTF-16 form.
    t_path bytes = id_of(make_folder("bytes-\xFF"));
    ASSERT_NE(bytes, 0);
    EXPECT_EQ(path_topotentialunicodename(bytes, "x", &units, nullptr), -1);
    EXPECT_EQ(units, nullptr);
    // 0xD800 is the first half of a surrogate pair, and the zero after it is no second half.
    const unsigned short lone_surrogate[] = {'/', 0xD800, 0};
    EXPECT_EQ(path_fromunicodepathname(lone_surrogate, &got, out, 0), -1);
    const unsigned short empty[] = {0};
    EXPECT_EQ(path_fromunicodepathname(empty, &got, out, 0), -1);
    EXPECT_EQ(path_fromunicodepathname(nullptr, &got, out, 0), -1);
}

namespace {

// A single collective loaded as volume 3, its file in folder -7.
class one_collective final : public interface_xpcoll {
public:
    // This and the other calls that the test does not depend on answer with a failure or a neutral
    // value.
    short xpcoll_filesearch(const char *, t_path, t_path *, t_fourcc *, const t_fourcc *, short, char *) override {
        return -1;
    }
    // The object's own address serves as the collective handle. It is only compared in
    // xpcoll_getpath and not used as a real object, so the cast is enough.
    object *xpcoll_fromvolid(t_path vol) override {
        asked.push_back(vol);
        return vol == 3 ? reinterpret_cast<object *>(this) : nullptr;
    }
    t_path xpcoll_getpath(object *collective) override { return collective == reinterpret_cast<object *>(this) ? -7 : 0; }
    t_path xpcoll_getvol(object *) override { return 3; }
    t_path xpcoll_gettemppath_forinstance(object *) override { return 0; }
    short xpcoll_gettype(const char *, t_path, const t_fourcc *, short, t_fourcc *) override { return -1; }
    long xpcoll_openfile(const char *, t_path, t_filehandle *, short) override { return -1; }
    short xpcoll_sourcetype(const char *, t_path) override { return 0; }
    short xpcoll_voltoname(t_path vol, char *name) override {
        std::strcpy(name, vol == 3 ? "Collective.qorc" : "");
        return 0;
    }
    long xpcoll_extload(const char *, symbol *, t_path) override { return -1; }
    void *xpcoll_getnamedentry(object *, symbol *) override { return nullptr; }

    // Each volume id passed to xpcoll_fromvolid, in order, so that the test can also tell which
    // calls did not reach the interface.
    std::vector<t_path> asked;
};

}  // namespace

TEST_F(PathTable, CollectiveVolumesGiveTheirFileFolderAndName) {
    one_collective collective;
    // The interface is handed over as a pointer to a local, so it must be replaced before this
    // test returns.
    set_xpcoll_interface(&collective);
    t_path folder = 99;
    char name[QOR_FILENAME_CHARS] = "x";
    EXPECT_EQ(path_collpathnamefrompath(3, &folder, name), 0);
    EXPECT_EQ(folder, -7);
    EXPECT_STREQ(name, "Collective.qorc");
    for (t_path vol : {4, 0, -1}) {
        std::strcpy(name, "x");
        EXPECT_EQ(path_collpathnamefrompath(vol, &folder, name), -1) << vol;
        EXPECT_EQ(folder, 0) << vol;
        EXPECT_STREQ(name, "") << vol;
    }
    EXPECT_EQ(path_collpathnamefrompath(3, nullptr, name), -1);
    EXPECT_EQ(path_collpathnamefrompath(3, &folder, nullptr), -1);
    // Path ids of folders are never taken for volumes.
    EXPECT_EQ(collective.asked, (std::vector<t_path>{3, 4}));
    register_qorcore_interface();
}

// --- Threads ---------------------------------------------------------------------------------

TEST_F(PathTable, ThreadsRegisteringFoldersTogetherGetOneIdPerFolder) {
    // Each round uses 64 new folders, so the threads compete to register them afresh each time. In
    // all that is 384 folders and 3072 calls of id_of.
    constexpr int threads = 8, folders = 64, rounds = 6;
    std::set<t_path> ids;
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::string> paths;
        for (int i = 0; i < folders; ++i)
            paths.push_back(make_folder("many/r" + std::to_string(round) + "/f" + std::to_string(i)));
        // One row per thread, sized beforehand, so the threads write to separate elements and need
        // no lock. The rows are read after race returns.
        std::vector<std::vector<t_path>> got(threads, std::vector<t_path>(folders));
        race(threads, [&](int t) {
            // Each thread takes the folders in its own order.
            for (int k = 0; k < folders; ++k) {
                // 7 and 64 share no factor, so each thread visits each folder exactly once. The
                // term with t shifts the start: thread 0 goes 0, 7, 14 and thread 1 goes 13, 20,
                // 27, which mixes first registrations with lookups.
                auto i = static_cast<std::size_t>((k * 7 + t * 13) % folders);
                got[static_cast<std::size_t>(t)][i] = id_of(paths[i]);
            }
        });
        for (std::size_t i = 0; i < folders; ++i) {
            t_path id = got[0][i];
            ASSERT_LT(id, 0);
            // The ids seen by the first thread are the reference. A difference would mean that two
            // threads had each registered the same folder.
            for (std::size_t t = 1; t < threads; ++t) EXPECT_EQ(got[t][i], id) << paths[i];
            // The set is kept across rounds, so an id given to two different folders is caught
            // even when they were made in different rounds.
            EXPECT_TRUE(ids.insert(id).second) << paths[i];
            EXPECT_EQ(name_of(id), "f" + std::to_string(i));
        }
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(folders * rounds));
}

namespace {

// Holds up the validation of any record whose path ends in "/slow".
struct slow_validation {
    // Guards both flags. The hook and the test hold it only while they touch them, and waiting on
    // cv gives it up.
    std::mutex lock;
    // Serves both directions: the hook announces its arrival through it, and the test announces
    // the release.
    std::condition_variable cv;
    // Each flag goes from false to true once and is not set back. After the release, further
    // validations of the slow folder pass straight through.
    bool entered = false, released = false;
} g_slow;

// Runs on the thread that is validating, so blocking here imitates a disk that does not answer for
// one folder.
void hold_slow(const pathobject *rec) {
    // A record may come with only its reference filled in, in which case the path is taken from
    // there.
    std::string path = rec->path[0] ? rec->path : rec->ref.path;
    // The length is tested first because size() - 5 is unsigned: for a shorter path it would wrap
    // to a huge position and compare would throw.
    if (path.size() < 5 || path.compare(path.size() - 5, 5, "/slow") != 0) return;
    std::unique_lock<std::mutex> g(g_slow.lock);
    g_slow.entered = true;
    g_slow.cv.notify_all();
    // The predicate covers both a spurious wake-up and a release that came before the wait began.
    g_slow.cv.wait(g, [] { return g_slow.released; });
}

}  // namespace

TEST_F(PathTable, AValidationThatHangsDoesNotHoldUpOtherFolders) {
    // Both ids are fetched before the hook is installed. Otherwise this id_of could block the
    // test's own thread, with nobody left to release it.
    t_path slow = id_of(make_folder("slow"));
    t_path other = id_of(make_folder("other"));
    std::string newcomer = make_folder("newcomer");
    ASSERT_LT(slow, 0);
    ASSERT_LT(other, 0);

    qor::files::path_set_validate_hook(hold_slow);
    // The async policy forces a separate thread; a deferred task would not start until get is
    // called.
    auto stuck = std::async(std::launch::async, [&] { return name_of(slow); });
    {
        std::unique_lock<std::mutex> g(g_slow.lock);
        // Proves that the validation is really hanging before the other calls begin, so that they
        // overlap with it. The time limit turns a hook that is not reached into a failure instead
        // of an endless wait.
        ASSERT_TRUE(g_slow.cv.wait_for(g, std::chrono::seconds(10), [] { return g_slow.entered; }));
    }
    // While that validation hangs, other ids are resolved and new folders registered.
    auto others =
        std::async(std::launch::async, [&] { return name_of(other) + " " + std::to_string(id_of(newcomer)); });
    // If the table held a lock during validation, the second task would be stuck too. The limited
    // wait records that as false, and the check comes later so that the release below still
    // happens.
    bool finished = others.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    {
        // The release must come before either get, since both tasks may be waiting for it. The
        // flag is changed under the lock so that the hook cannot miss the change between its test
        // and its wait.
        std::lock_guard<std::mutex> g(g_slow.lock);
        g_slow.released = true;
    }
    g_slow.cv.notify_all();
    EXPECT_TRUE(finished);
    EXPECT_EQ(stuck.get(), "slow");
    // Taken out once the stuck task has finished, so that validations in later tests no longer go
    // through it.
    qor::files::path_set_validate_hook(nullptr);
    std::string answer = others.get();
    // The first six characters are the name and the space; the rest is the id as text. From "other
    // -12" the substring is "-12", and a folder that was not registered would give 0 and fail the
    // last check.
    EXPECT_EQ(answer.substr(0, 6), "other ");
    EXPECT_LT(std::stol(answer.substr(6)), 0);
}
