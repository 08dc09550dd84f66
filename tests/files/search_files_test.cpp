// Folder tests (ancestry, well-known folders, projects, essentially empty
// folders), the dependency cache folder, and the single files a user adds to
// the search path: the fast cache, the object database and the user
// database's list of search-path files, at start-up and through the
// application receiver's "setsearchpath".
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/paths/path_lists.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "qor/qor_interfaces.hpp"
#include "quiet_core_table.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using strings = std::vector<std::string>;

// The folder of a path name in any form, made when missing; 0 when it cannot be.
t_path folder_named(const char *pathname) {
    char native[QOR_PATH_CHARS];
    // Conforming comes first because the folder is created through the native form; a name that
    // does not conform gives 0 before anything is made on disk.
    if (path_nameconform(pathname, native, 0, QOR_PATHTYPE_NATIVE) != 0) return 0;
    fs::create_directories(native);
    t_path path = 0;
    char name[QOR_PATH_CHARS];
    return path_frompathname(native, &path, name) == 0 ? path : 0;
}

// The versioned application-support folder and its Settings folder.
t_path support_folder() { return folder_named("Support:/"); }
t_path settings_folder() { return folder_named("Support:/Settings"); }

// The symbol's binding is read as the address of the list's head pointer, not as the first link.
// Callers can therefore walk the list through it and also swap the whole list, as the fixture
// does.
pathlink **search_head() { return static_cast<pathlink **>(gensym("__pathlist_search__")->binding); }

// The object database with the user database's list of search-path files:
// records what it is asked ("op arg") and keeps the list.
class user_database final : public interface_qordb {
public:
    // Calls in the order they came. Tests that check in several phases clear it between them, so
    // an expected list covers one phase.
    strings calls;
    // May hold a name twice, since qordb_user_singleton_add appends without looking.
    strings singletons;
    // When not 0, an import is still recorded in calls, but none of its names enter singletons.
    long import_result = 0;

    long qordb_addfile(const char *pathname, long *) override { return note("addfile", pathname), 0; }
    void *qordb_addfolder(t_path) override { return nullptr; }
    void qordb_enablenotifications(long) override {}
    void *qordb_pathname_conform(const char *, char *) override { return nullptr; }
    long qordb_removefile(const char *pathname) override { return note("removefile", pathname), removefile_result; }
    void qordb_removefolder(t_path) override {}
    void qordb_transaction_start() override { note("transaction_start"); }
    void qordb_transaction_end() override { note("transaction_end"); }
    long qordb_update_setready(long) override { return 0; }
    // Records one entry for the whole array, its names joined by spaces: two names x and y give
    // "import x y". The atoms are read as symbols without a type check.
    long qordb_user_singleton_import(t_atomarray *pathnames) override {
        long ac = 0;
        atom *av = nullptr;
        atomarray_getatoms(pathnames, &ac, &av);
        std::string all;
        for (long i = 0; i < ac; ++i) {
            all += (i ? " " : "") + std::string(atom_getsym(av + i)->name);
            if (import_result == 0) singletons.emplace_back(atom_getsym(av + i)->name);
        }
        note("import", all);
        return import_result;
    }
    void qordb_user_singleton_add(const char *pathname) override {
        note("singleton_add", pathname);
        singletons.emplace_back(pathname);
    }
    void qordb_user_singleton_remove(const char *pathname) override {
        note("singleton_remove", pathname);
        // Erases all equal entries, so one removal is enough after a file was added twice.
        std::erase(singletons, std::string(pathname));
    }
    long qordb_user_singleton_exists(const char *pathname) override {
        // Compares the exact text. A caller that asks with a native path name gets a match only if
        // it converts the name to the form in which it was registered.
        return std::find(singletons.begin(), singletons.end(), pathname) != singletons.end();
    }
    t_atomarray *qordb_user_singleton_getall() override {
        std::vector<atom> names(singletons.size());
        for (std::size_t i = 0; i < names.size(); ++i) atom_setsym(&names[i], gensym(singletons[i].c_str()));
        return atomarray_new(static_cast<long>(names.size()), names.data());
    }
    object *qordb_getlistener() override { return nullptr; }
    t_dictionary *qordb_search(t_dictionary *, t_dictionary *) override { return nullptr; }

    // What qordb_removefile answers; a test sets it to -1 to act as a database that does not know
    // the file.
    long removefile_result = 0;

private:
    // An empty argument leaves no trailing space, so "transaction_start" can be compared as it
    // stands.
    void note(const std::string &op, const std::string &arg = "") { calls.push_back(arg.empty() ? op : op + " " + arg); }
};

// The project layer: its two default project folders.
class project_folders final : public interface_project {
public:
    // Index 1 is the folder for devices, index 0 the other one; 0 in a slot means there is no such
    // folder.
    t_path folders[2] = {0, 0};
    t_path project_getdefaultpotentialvol(bool devices) override { return folders[devices ? 1 : 0]; }
    long project_object_locatefile(object *, char *, t_path *, t_fourcc *, const t_fourcc *, long, long) override {
        return -1;
    }
    object *project_newfrompatcherdictionary(object *, t_dictionary *) override { return nullptr; }
    object *project_newfromdevicepatcher(symbol *, object *) override { return nullptr; }
    t_path project_getpackagepath(const char *) override { return 0; }
};

// Stands for the application receiver: records its "setsearchpath" messages.
struct receiver_probe {
    // Has to stay the first member: object_alloc returns the object by its header, and the test
    // casts that pointer to receiver_probe.
    object ob;
    // Borrowed from the test, which sets it right after the allocation; the handler writes through
    // it unchecked, so it must be set before a message is sent.
    strings *heard;
};

// Writes a message as one line, the selector and then the arguments, each after a space. Every
// argument is taken to be a symbol.
long receiver_setsearchpath(receiver_probe *x, symbol *s, long argc, atom *argv) {
    std::string line = s->name;
    for (long i = 0; i < argc; ++i) line += " " + std::string(atom_getsym(argv + i)->name);
    x->heard->push_back(line);
    return 0;
}

qorclass *receiver_class() {
    // The static's initializer runs once per process, so the class is made and registered a single
    // time however many tests ask for it.
    static qorclass *c = [] {
        qorclass *k = class_new("test_search_receiver", nullptr, nullptr, sizeof(receiver_probe), nullptr, 0);
        class_addmethod(k, qor::test::as_method(&receiver_setsearchpath), "setsearchpath", ARG_ATOMS, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// Runs each test on an empty search path with recording database and project interfaces. These are
// process-wide, so SetUp swaps them in and TearDown has to put the earlier state back before the
// fixture's members go away.
class SearchFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is named after the running test, which keeps the files of different tests
        // apart.
        root_ = qor::test::scratch_folder(std::string("searchfiles-") +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The list that was there is set aside, not freed; TearDown hangs it back in.
        saved_search_ = *search_head();
        *search_head() = nullptr;
        path_freecache();  // each test builds the search path's cache itself, the start-up's is let go
        // The interfaces point into this fixture, whose db_ and projects_ are new for every test,
        // so no recorded call carries over.
        set_qordb_interface(&db_);
        set_project_interface(&projects_);
        // Makes .qorproj a known file type; the project tests write files with that ending to turn
        // a folder into a project folder.
        fileformat_add(gensym(".qorproj"), gensym("mPrj"), 0, gensym("Project"), gensym("project"));
    }
    void TearDown() override {
        // Order matters here: the cache goes first, then the links the test added are removed one
        // by one until the head is null, and only then is the saved list restored. Restoring it
        // earlier would make the loop remove the saved links too.
        path_freecache();
        while (*search_head()) path_removepath((*search_head())->root);
        *search_head() = saved_search_;
        register_qorcore_interface();
    }
    // Calling it again for the same folder gives the same id, which is why tests can compare a
    // result with a fresh folder("lib").
    t_path folder(const std::string &rel) {
        fs::create_directories(native(rel));
        t_path path = 0;
        char name[QOR_PATH_CHARS];
        return path_frompathname(native(rel).c_str(), &path, name) == 0 ? path : 0;
    }
    std::string write(const std::string &rel, const std::string &text = "x") {
        fs::create_directories(fs::path(native(rel)).parent_path());
        // The stream is a temporary, so the file is closed at the end of this statement and is
        // complete before its path name is returned.
        std::ofstream(native(rel)) << text;
        return native(rel);
    }
    // Only joins the names and creates nothing, so it also serves for files that are meant to be
    // missing.
    std::string native(const std::string &rel) const { return root_ + "/" + rel; }
    // The program's own absolute form, as the database keeps path names.
    static std::string absolute(const std::string &pathname) {
        char out[QOR_PATH_CHARS];
        // The "?" makes a comparison fail visibly when the name does not conform.
        return path_nameconform(pathname.c_str(), out, 0, QOR_PATHTYPE_ABSOLUTE) == 0 ? out : "?";
    }
    // The folder the search finds a name in, 0 when it finds none.
    static t_path located(const char *name) {
        char buf[QOR_PATH_CHARS];
        // The search takes a writable name buffer, so the constant name is copied first.
        std::strcpy(buf, name);
        t_path where = 0;
        t_fourcc type = 0;
        return locatefile_extended(buf, &where, &type, nullptr, 0) == 0 ? where : 0;
    }

    std::string root_;
    pathlink *saved_search_ = nullptr;
    user_database db_;
    project_folders projects_;
};

TEST_F(SearchFiles, AncestryWalksUpToTheAncestorOnly) {
    t_path a = folder("a"), b = folder("a/b"), c = folder("a/b/c"), other = folder("other");
    struct {
        t_path path, ancestor;
        // A folder counts as inside itself ({a, a, 1}); the relation does not hold downwards ({a,
        // b, 0}); and 0 on either side gives 0.
        short inside;
    } cases[] = {{a, a, 1}, {c, a, 1}, {c, b, 1}, {a, b, 0}, {other, a, 0}, {0, a, 0}, {a, 0, 0}};
    for (const auto &k : cases) EXPECT_EQ(path_inpath(k.path, k.ancestor), k.inside) << k.path << " in " << k.ancestor;
}

TEST_F(SearchFiles, EssentiallyEmptyFoldersHoldOnlyDotFilesAndEmptyFolders) {
    write("only-dots/.DS_Store");
    write("only-dots/.hidden");
    folder("only-dots/sub/inner");
    write("readme/readme.txt");
    write("deep-file/sub/inner/notes");
    write("dot-folder/.git/config");  // subfolders count whatever their names
    write("dot-folder-empty/.git/.keep");
    folder("loop/sub");
    // The link makes a cycle, loop/sub/back being loop again. The check has to come to an end on
    // it and still answer "empty"; in the twin below it has to find the file beside the link.
    fs::create_directory_symlink(native("loop"), native("loop/sub/back"));
    write("loop-with-file/sub/file");
    fs::create_directory_symlink(native("loop-with-file"), native("loop-with-file/sub/back"));
    struct {
        const char *folder;
        // The two .git cases differ in the file inside: "config" has no leading dot and counts,
        // ".keep" has one and does not.
        short empty;
    } cases[] = {{"only-dots", 1}, {"readme", 0},          {"deep-file", 0}, {"dot-folder", 0},
                 {"dot-folder-empty", 1}, {"loop", 1}, {"loop-with-file", 0}};
    for (const auto &k : cases) EXPECT_EQ(path_folder_is_essentially_empty(folder(k.folder)), k.empty) << k.folder;

    // The id is taken while the folder exists, so the check gets a valid id whose folder has since
    // gone.
    t_path gone = folder("gone");
    fs::remove(native("gone"));
    EXPECT_EQ(path_folder_is_essentially_empty(gone), 1);  // cannot be opened
}

TEST_F(SearchFiles, WellKnownFoldersAreKnownLocations) {
    char name[QOR_FILENAME_CHARS];
    t_path maker = 0;  // the maker's folder that holds the versioned one
    ASSERT_EQ(path_getname(support_folder(), name, &maker), 0);
    for (t_path known : {path_userfolder(), path_desktopfolder(), folder_named("Tempfolder:/"), support_folder(), maker}) {
        ASSERT_NE(known, 0);
        EXPECT_EQ(path_isknownlocation(known), 1) << known;
    }
    EXPECT_EQ(path_isknownlocation(folder("plain")), 0);
    EXPECT_EQ(path_isknownlocation(0), 0);
}

TEST_F(SearchFiles, ProjectFoldersHoldAProjectFileOrLieInADefaultProjectFolder) {
    write("proj/my.qorproj", "{}");
    folder("proj/sub/deeper");
    write("plain/notes.txt");
    // Set before the cases run, as the project check asks the interface for this folder;
    // "devices/one/two" is inside through it, without a project file anywhere above.
    projects_.folders[1] = folder("devices");
    folder("devices/one/two");
    struct {
        const char *folder;
        // holds is for a project file directly in the folder; inside also accepts one in the
        // parent. So proj/sub gives 0 and 1, while proj/sub/deeper, two levels below the file,
        // gives 0 and 0. A default project folder reaches further: two levels down still counts.
        short holds, inside;
    } cases[] = {{"proj", 1, 1},   {"proj/sub", 0, 1},      {"proj/sub/deeper", 0, 0},
                 {"plain", 0, 0},  {"devices/one/two", 0, 1}};
    for (const auto &k : cases) {
        EXPECT_EQ(path_inprojectfolder_test(folder(k.folder)), k.holds) << k.folder;
        EXPECT_EQ(path_inprojectfolder(folder(k.folder)), k.inside) << k.folder;
    }
    // A well-known folder is never a project's, whatever it holds.
    t_path home = path_userfolder();
    char homepath[QOR_PATH_CHARS];
    ASSERT_EQ(path_toabsolutesystempath(home, "", homepath), 0);
    std::ofstream(std::string(homepath) + "/home.qorproj") << "{}";
    EXPECT_EQ(path_inprojectfolder_test(home), 0);
    EXPECT_EQ(path_inprojectfolder(home), 0);
    // This file lies outside the test's scratch folder, so the test removes it itself. The checks
    // above are EXPECTs, which do not return early, so this line is reached even when one fails.
    fs::remove(std::string(homepath) + "/home.qorproj");
    EXPECT_EQ(path_inprojectfolder_test(0), 0);
}

TEST_F(SearchFiles, FoldersOnTheSearchPathOrInProjectsCannotBeAdded) {
    t_path plain = folder("plain"), lib = folder("lib");
    write("proj/p.qorproj", "{}");
    // Put on the list before there is a cache: the next check shows that path_canaddpath goes by
    // the index, and answers 1 for a folder already on the list until path_buildcache has run.
    path_addpath(lib, 0, 0);
    EXPECT_EQ(path_canaddpath(lib), 1);  // no cache yet: nothing is indexed
    path_buildcache();
    EXPECT_EQ(path_insearchpath(lib), 1);
    EXPECT_EQ(path_insearchpath(plain), 0);
    EXPECT_EQ(path_canaddpath(lib), 0);
    EXPECT_EQ(path_canaddpath(plain), 1);
    EXPECT_EQ(path_canaddpath(folder("proj")), 0);
    EXPECT_EQ(path_canaddpath(0), 0);
}

TEST_F(SearchFiles, SingleFileIsIndexedRegisteredRememberedAndRemoved) {
    // Without a cache an add is refused with -1, so it is built before the first path_addfile.
    path_buildcache();
    t_path mixed = folder("Mixed Case");
    std::string file = write("Mixed Case/Single File.TXT");
    // The file is handed over in its native form, but the database is expected to hear the
    // absolute one.
    std::string own = absolute(file);
    qor::test::console console;
    qor::test::core_table_scope scope(&console);

    EXPECT_EQ(path_addfile(file.c_str()), 0);
    EXPECT_EQ(path_addfile(file.c_str()), 0);  // again: still one entry, no duplicate
    // The second add reaches the database again; it is the cache that keeps a single entry, as the
    // missing "multiple files" message shows.
    EXPECT_EQ(db_.calls, (strings{"addfile " + own, "singleton_add " + own, "addfile " + own, "singleton_add " + own}));
    // Asked in lower case for a file stored as "Single File.TXT": the search ignores case.
    EXPECT_EQ(located("single file.txt"), mixed);
    EXPECT_FALSE(console.heard("multiple files"));
    EXPECT_EQ(path_file_inpreferences(file.c_str()), 1);
    EXPECT_EQ(path_file_inpreferences(own.c_str()), 1);

    db_.calls.clear();
    EXPECT_EQ(path_removefile(file.c_str()), 0);
    EXPECT_EQ(located("Single File.TXT"), 0);
    EXPECT_EQ(db_.calls, (strings{"removefile " + own, "singleton_remove " + own}));
    // The test database held the name twice after the two adds; the one removal cleared both.
    EXPECT_EQ(path_file_inpreferences(file.c_str()), 0);

    // Known to neither the cache nor the database: -1.
    db_.removefile_result = -1;
    EXPECT_EQ(path_doremovefile(file.c_str(), 0), -1);
}

TEST_F(SearchFiles, FilesThatMayNotBeAddedAreRefusedAndNothingIsRegistered) {
    std::string missing = native("missing/file.txt");
    EXPECT_EQ(path_doaddfile(write("early/a.txt").c_str(), 1), -1);  // no cache yet
    std::string onpath = write("lib/on-path.txt");
    path_buildcache();
    path_addpath(folder("lib"), 1, 0);
    std::string inproject = write("proj/in-project.txt");
    // This file is what makes proj a project folder, so it has to be there before in-project.txt
    // is offered.
    write("proj/p.qorproj", "{}");
    EXPECT_EQ(path_addfile(onpath.c_str()), -1);
    EXPECT_EQ(path_addfile(inproject.c_str()), -1);
    // Covers all three refusals so far: no cache, already on the search path, and inside a
    // project. Each is decided before the database is told.
    EXPECT_TRUE(db_.calls.empty());
    EXPECT_EQ(located("in-project.txt"), 0);

    // A path name that no longer parses is forgotten.
    db_.singletons = {absolute(missing)};
    EXPECT_EQ(path_addfile(missing.c_str()), -1);
    EXPECT_EQ(db_.calls, (strings{"removefile " + absolute(missing), "singleton_remove " + absolute(missing)}));
    EXPECT_TRUE(db_.singletons.empty());

    // Removing a file of an indexed folder that is not in the list: -1, asks nobody.
    db_.calls.clear();
    EXPECT_EQ(path_removefile(onpath.c_str()), -1);
    EXPECT_TRUE(db_.calls.empty());
    EXPECT_EQ(located("on-path.txt"), folder("lib"));
}

TEST_F(SearchFiles, ManyFilesAreAddedAndRemovedInOneTransaction) {
    path_buildcache();
    std::string a = write("files/a.txt"), b = write("files/b.txt");
    atom names[4];
    atom_setsym(names + 0, gensym(a.c_str()));
    // A number and, in the next slot, a file that does not exist are mixed in. Both are passed
    // over, so four atoms give a count of 2 and the files after them are still added.
    atom_setlong(names + 1, 5);
    atom_setsym(names + 2, gensym(native("nothing.txt").c_str()));
    atom_setsym(names + 3, gensym(b.c_str()));
    EXPECT_EQ(path_addfiles(4, names), 2);
    // Guards front() and back() below, which are undefined on an empty vector.
    ASSERT_GE(db_.calls.size(), 2u);
    EXPECT_EQ(db_.calls.front(), "transaction_start");
    EXPECT_EQ(db_.calls.back(), "transaction_end");
    EXPECT_EQ(db_.singletons, (strings{absolute(a), absolute(b)}));
    EXPECT_EQ(located("b.txt"), folder("files"));

    db_.calls.clear();
    // Unlike path_addfiles this gives 0 and not a count, though both files were removed.
    EXPECT_EQ(path_removefiles(4, names), 0);
    EXPECT_EQ(db_.calls.front(), "transaction_start");
    EXPECT_EQ(db_.calls.back(), "transaction_end");
    EXPECT_TRUE(db_.singletons.empty());
    EXPECT_EQ(located("a.txt"), 0);
}

// Adds the preferences file in the Settings folder to the fixture. That folder is shared between
// tests, so the file is removed after each one; a leftover, marked imported or not, would change
// what the next test reads.
class StartupFiles : public SearchFiles {
protected:
    void SetUp() override {
        SearchFiles::SetUp();
        settings_ = settings_folder();
        ASSERT_NE(settings_, 0);
        char out[QOR_PATH_CHARS];
        ASSERT_EQ(path_toabsolutesystempath(settings_, "qorfilepaths.json", out), 0);
        json_ = out;
        // Built here because reading the preferences re-adds files, and an add needs the cache.
        path_buildcache();
    }
    void TearDown() override {
        fs::remove(json_);
        SearchFiles::TearDown();
    }
    std::string read_back() { return qor::test::read_file(json_); }

    t_path settings_ = 0;
    std::string json_;
};

TEST_F(StartupFiles, FilePathsAreImportedOnceAndReaddedWhileTheyStillExist) {
    // The list keeps path names in the program's own form.
    std::string kept = absolute(write("kept/kept.txt")), gone = absolute(native("gone/gone.txt"));
    std::ofstream(json_) << R"({"filepaths": [")" << kept << R"(", ")" << gone << R"("]})";
    path_readfiles_frompreferences();
    // Both names arrive in one import, the vanished one included; it is dropped afterwards, when
    // the list is re-added inside the transaction.
    EXPECT_EQ(db_.calls.front(), "import " + kept + " " + gone);
    EXPECT_EQ(db_.calls[1], "transaction_start");
    EXPECT_EQ(db_.calls.back(), "transaction_end");
    // The single entry also shows that re-adding does not register a kept name anew: the test
    // database appends unchecked, so kept would otherwise appear twice.
    EXPECT_EQ(db_.singletons, strings{kept});  // the vanished file left the list
    EXPECT_EQ(located("kept.txt"), folder("kept"));
    EXPECT_NE(read_back().find("\"imported\""), std::string::npos);

    // Marked imported: the file is not imported again, the list is re-added.
    path_freecache();
    path_buildcache();
    db_.calls.clear();
    path_readfiles_frompreferences();
    // The first call being the transaction and not "import ..." is what shows that the mark in the
    // file was honoured.
    EXPECT_EQ(db_.calls.front(), "transaction_start");
    EXPECT_EQ(db_.singletons, strings{kept});
    EXPECT_EQ(located("kept.txt"), folder("kept"));
}

TEST_F(StartupFiles, AFileThatCannotBeImportedIsLeftForTheNextStart) {
    const std::string names = R"({"filepaths": [")" + write("a/a.txt") + R"("]})";
    std::ofstream(json_) << names;
    // The import fails, so the file must not get its "imported" mark; with the mark, the next
    // start would skip it and the names would be lost.
    db_.import_result = -1;
    path_readfiles_frompreferences();
    EXPECT_EQ(read_back().find("imported"), std::string::npos);

    qor::test::console console;
    qor::test::core_table_scope scope(&console);
    // Replaces the file with JSON that breaks off in the middle. It has to be reported by name and
    // left byte for byte as it was, with no import tried.
    std::ofstream(json_) << R"({"filepaths": ["a", )";
    db_.import_result = 0;
    db_.calls.clear();
    path_readfiles_frompreferences();
    EXPECT_TRUE(console.heard("qorfilepaths.json"));
    EXPECT_EQ(read_back(), R"({"filepaths": ["a", )");
    // The transaction is empty because the failed import above left no names in the list to
    // re-add.
    EXPECT_EQ(db_.calls, (strings{"transaction_start", "transaction_end"}));
}

TEST_F(SearchFiles, FoldersAreSentToTheApplicationReceiverWithTheirNames) {
    strings heard;
    auto *probe = static_cast<receiver_probe *>(object_alloc(receiver_class()));
    probe->heard = &heard;
    // The receiver is found through this symbol's binding. The real one is put back before the
    // probe is freed, so the binding does not point at a freed object.
    void *saved = gensym("qor")->binding;
    gensym("qor")->binding = probe;

    // The two forms lead to different messages: a path without a closing slash is sent with the
    // folder's name as second argument, one with the slash is sent alone.
    std::string lib = native("lib"), trailing = native("other") + "/";
    folder("lib");
    folder("other");
    folder("indexed");
    atom names[4];
    atom_setsym(names + 0, gensym(lib.c_str()));
    atom_setsym(names + 1, gensym(trailing.c_str()));
    atom_setsym(names + 2, gensym(native("missing").c_str()));
    atom_setsym(names + 3, gensym(native("indexed").c_str()));
    EXPECT_EQ(path_addfolders(4, names), 0);  // no cache: nothing
    EXPECT_TRUE(heard.empty());

    path_addpath(folder("indexed"), 0, 0);
    path_buildcache();
    // Of the four names, the missing folder and the one already indexed are passed over, which
    // leaves 2.
    EXPECT_EQ(path_addfolders(4, names), 2);
    EXPECT_EQ(heard, (strings{"setsearchpath " + lib + " lib", "setsearchpath " + trailing}));

    gensym("qor")->binding = saved;
    object_free(probe);
}

TEST_F(SearchFiles, TheApplicationReceiverPutsAnAddedFolderOnTheSearchPath) {
    // No probe here: the message goes to the program's own receiver, which must exist for the test
    // to mean anything.
    ASSERT_NE(gensym("qor")->binding, nullptr);
    path_buildcache();
    t_path lib = folder("lib"), sub = folder("lib/sub");
    atom name;
    atom_setsym(&name, gensym(native("lib").c_str()));
    EXPECT_EQ(path_addfolders(1, &name), 1);
    std::vector<t_path> list;
    for (pathlink *l = *search_head(); l; l = l->next) list.push_back(l->path);
    // One folder was sent, yet its subfolder is on the list too, right after it.
    EXPECT_EQ(list, (std::vector<t_path>{lib, sub}));
    EXPECT_EQ(path_insearchpath(sub), 1);
    EXPECT_EQ(path_addfolders(1, &name), 0);  // indexed now
}

TEST_F(SearchFiles, ChangedLocationIsTheFolderWhereTheFileIsFoundNow) {
    t_path a = folder("a"), b = folder("b");
    write("a/moving.txt");
    path_addpath(a, 0, 0);
    path_addpath(b, 0, 0);
    path_buildcache();
    EXPECT_EQ(updatepath_pathhaschanged("moving.txt", a), 0);
    // The folder passed in is the one remembered for the file; when the file is found elsewhere,
    // that place is returned.
    EXPECT_EQ(updatepath_pathhaschanged("moving.txt", b), a);
    fs::rename(native("a/moving.txt"), native("b/moving.txt"));
    // Both folders are announced, since the move changed both: a lost the file and b gained it.
    path_pathcache_notifyfolderchanged(path_getcache(), a);
    path_pathcache_notifyfolderchanged(path_getcache(), b);
    EXPECT_EQ(updatepath_pathhaschanged("moving.txt", a), b);
    fs::remove(native("b/moving.txt"));
    path_pathcache_notifyfolderchanged(path_getcache(), b);
    // 0 stands for "found nowhere" as well as for "still in the same folder", so a caller cannot
    // tell the two apart by it.
    EXPECT_EQ(updatepath_pathhaschanged("moving.txt", a), 0);
}

TEST_F(SearchFiles, RescanOfATreeWithALinkBackToItsRootEnds) {
    t_path lib = folder("lib"), a = folder("lib/a");
    fs::create_directory_symlink(native("lib"), native("lib/a/back"));
    path_addpath(lib, 1, 0);
    path_buildcache();
    // Made after the cache was built, so it can reach the list only through the rescan below.
    t_path added = folder("lib/new");
    path_pathcache_notifyfolderchanged(path_getcache(), lib);
    std::vector<t_path> list;
    for (pathlink *l = *search_head(); l; l = l->next) list.push_back(l->path);
    // Each real folder appears once; lib/a/back, which is lib again, adds no entry.
    EXPECT_EQ(list, (std::vector<t_path>{lib, a, added}));
}

TEST_F(SearchFiles, DependencyCacheIsMadeInTheSettingsFolder) {
    t_path settings = settings_folder();
    t_path cache = path_getdependencycachefolder();
    ASSERT_NE(cache, 0);
    // A second call returns the same folder and does not make another.
    EXPECT_EQ(path_getdependencycachefolder(), cache);
    char name[QOR_FILENAME_CHARS];
    t_path parent = 0;
    ASSERT_EQ(path_getname(cache, name, &parent), 0);
    EXPECT_EQ(std::string(name), "Dependency Cache");
    EXPECT_EQ(parent, settings);
}

TEST_F(SearchFiles, NamedFoldersArePrintedInTheProgramsForm) {
    qor::test::console console;
    qor::test::core_table_scope scope(&console);
    char home[QOR_PATH_CHARS];
    // The expected text is asked from the program, so the test does not depend on where the user
    // folder is.
    ASSERT_EQ(path_topathname(path_userfolder(), nullptr, home), 0);
    path_printnamed("~");
    path_printnamed("Nowhere");
    path_printnamed(nullptr);
    // An unknown name and a null one print the same line; all lines start with a space.
    EXPECT_EQ(console.lines(), (strings{std::string(" ") + home, " <no named path>", " <no named path>"}));
}

}  // namespace
