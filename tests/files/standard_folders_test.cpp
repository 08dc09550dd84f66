// The standard folders. Every folder is found from the environment, so each
// test points HOME, the XDG folders, the shared folder and the plug-in
// location root at a scratch folder of its own. What only the editor does,
// what happens on the first start of a process (the temporary folder) and
// what depends on where the program lies (the support folder and the
// examples beside it) runs in a child: this program, or a copy of it, started
// as the editor or with a scenario in its environment. The child suites skip
// themselves unless started that way.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/paths/app_paths.h"
#include "files/paths/folders.h"
#include "files/paths/named_places.h"
#include "files/paths/path_lists.h"
#include "files/paths/path_table.h"
#include "files/paths/standard_folders.h"
#include "qor/qor.h"
#include "qor/qor_legacy.h"
#include "probe_objects.h"
#include "quiet_core_table.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr const char *kChildMarker = "QOR_FOLDERS_CHILD";
constexpr const char *kScratchVariable = "QOR_FOLDERS_SCRATCH";
// The name the runtime application gives its user folder: this program's.
constexpr const char *kProgramName = "standard_folders_test";

// The path layer of this program's copy is started the way the kernel starts it.
void start_paths() {
    qor::files::path_initappname();
    qor::files::path_getappfileref();
    qor::files::path_init();
}

// The environment of a scratch home below root.
std::vector<std::string> environment_for(const std::string &root) {
    return {"HOME=" + root + "/home",
            "XDG_DATA_HOME=" + root + "/home/.local/share",
            "XDG_DOCUMENTS_DIR=" + root + "/home/Documents",
            "XDG_DESKTOP_DIR=" + root + "/home/Desktop",
            "TMPDIR=" + root + "/tmp",
            "XDG_DATA_DIRS=" + root + "/shared",
            "QOR_PLUGIN_LOCATION_ROOT=" + root + "/root",
            std::string(kScratchVariable) + "=" + root};
}

void use_environment(const std::vector<std::string> &env) {
    for (const std::string &entry : env) {
        std::size_t eq = entry.find('=');
        setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
    }
}

std::string native_of(t_path id) {
    pathobject rec;
    return id && qor::files::path_resolve(id, rec) ? std::string(rec.path) : std::string();
}

std::string read_text(const std::string &file) { return qor::test::read_file(file); }

void write_text(const std::string &file, const std::string &text) {
    fs::create_directories(fs::path(file).parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// Runs the named child test of a program (this one by default) in the
// scratch home of root, with more environment entries.
qor::test::run_result expect_child_passes(const std::string &test, const std::string &root,
                                          std::vector<std::string> extra = {},
                                          const std::string &program = "/proc/self/exe") {
    std::vector<std::string> env = environment_for(root);
    env.insert(env.end(), extra.begin(), extra.end());
    env.push_back(std::string(kChildMarker) + "=1");
    auto r = qor::test::run_program(program, {"--gtest_filter=ChildSuite." + test}, env);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("[  PASSED  ]"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("[  SKIPPED ]"), std::string::npos) << r.out;
    return r;
}

// A scratch home of its own for each test of the parent.
class StandardFolders : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = qor::test::scratch_folder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        use_environment(environment_for(root_));
        start_paths();
    }
    std::string home() const { return root_ + "/home"; }
    std::string support() const { return home() + "/.local/share"; }
    std::string root_;
};

// A child started by one of the tests: its environment is already set.
class ChildSuite : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv(kChildMarker)) GTEST_SKIP() << "runs only as a child of the standard folders tests";
        kernel_data_home_ = std::getenv("XDG_DATA_HOME");  // where the kernel started keeps its log
        root_ = std::getenv(kScratchVariable);
        use_environment(environment_for(root_));  // the test main set a home of its own
        start_paths();
    }
    // How often the text is in the kernel's log.
    int kernel_log_count(const std::string &text) {
        std::string ours = std::getenv("XDG_DATA_HOME");
        setenv("XDG_DATA_HOME", kernel_data_home_.c_str(), 1);
        int n = qor::test::log_caught_up() ? qor::test::log_count(text) : -1;
        setenv("XDG_DATA_HOME", ours.c_str(), 1);
        return n;
    }
    std::string root_, kernel_data_home_;
};

// --- Names and the runtime application ----------------------------------------

TEST_F(StandardFolders, RuntimeNamesItsFoldersAfterItselfAndNeverMakesThem) {
    EXPECT_STREQ(path_userqorfoldername(), kProgramName);
    t_path docs = path_userdocfolder();
    ASSERT_NE(docs, 0);
    EXPECT_EQ(native_of(docs), home() + "/Documents");
    EXPECT_EQ(path_userqorfolder(), 0);
    EXPECT_EQ(path_doqorfolder(docs, 0), 0);
    EXPECT_EQ(path_doqorfolder(0, 0), 0);
    fs::create_directories(root_ + "/shared");
    EXPECT_EQ(path_systemqorfolder(), 0);
    EXPECT_TRUE(fs::is_empty(home() + "/Documents"));
    EXPECT_TRUE(fs::is_empty(root_ + "/shared"));

    // Folders that exist already are found.
    fs::create_directories(home() + "/Documents/" + kProgramName);
    EXPECT_EQ(native_of(path_userqorfolder()), home() + "/Documents/" + kProgramName);
    EXPECT_EQ(native_of(path_doqorfolder(docs, 1)), home() + "/Documents/" + kProgramName);
}

TEST_F(StandardFolders, SettingsFolderIsMadeOnlyWhenAsked) {
    std::string versioned = support() + "/Hollowmere/" + kProgramName;
    t_path settings = -5;
    EXPECT_EQ(preferences_path(nullptr, 0, &settings), -1);
    EXPECT_EQ(settings, 0);
    EXPECT_FALSE(fs::exists(versioned));

    ASSERT_EQ(preferences_path("ignored", 1, &settings), 0);
    EXPECT_EQ(native_of(settings), versioned + "/Settings");
    t_path again = 0;
    EXPECT_EQ(preferences_path(nullptr, 0, &again), 0);
    EXPECT_EQ(again, settings);
    EXPECT_EQ(native_of(path_appsupport_yorvfolder()), support() + "/Hollowmere");
    EXPECT_EQ(native_of(path_appsupport_qorfolder()), versioned);

    t_path sub = 0;
    EXPECT_EQ(preferences_subpath("AudioUnits", settings, 0, &sub), -1);
    ASSERT_EQ(preferences_subpath("AudioUnits", settings, 1, &sub), 0);
    EXPECT_EQ(native_of(sub), versioned + "/Settings/AudioUnits");
    EXPECT_EQ(preferences_subpath(nullptr, settings, 1, nullptr), -1);

    // The examples folder is the versioned folder's, and only when it is there.
    EXPECT_EQ(path_examplesfolder(), 0);
    fs::create_directories(versioned + "/Examples");
    EXPECT_EQ(native_of(path_examplesfolder()), versioned + "/Examples");
}

// The Settings folder is looked for often; one taken away after it was found
// is not given out again: without making it there is none, and asked to make
// it, it is made again in its place.
TEST_F(StandardFolders, SettingsFolderTakenAwayIsNotGivenOut) {
    t_path settings = 0;
    ASSERT_EQ(preferences_path(nullptr, 1, &settings), 0);
    const std::string folder = native_of(settings);
    ASSERT_FALSE(folder.empty());
    fs::remove_all(folder);

    t_path none = -5;
    EXPECT_EQ(preferences_path(nullptr, 0, &none), -1);
    EXPECT_EQ(none, 0);
    EXPECT_FALSE(fs::exists(folder));

    // A file in its place is no folder either.
    write_text(folder, "not a folder");
    EXPECT_EQ(preferences_path(nullptr, 0, &none), -1);
    fs::remove(folder);

    t_path again = 0;
    ASSERT_EQ(preferences_path(nullptr, 1, &again), 0);
    EXPECT_EQ(native_of(again), folder);
    EXPECT_TRUE(fs::is_directory(folder));
}

// Names joined onto a folder must be single names: nothing is made above or
// beside the folder.
TEST_F(StandardFolders, FoldersAreMadeFromSingleNamesOnly) {
    t_path settings = 0;
    ASSERT_EQ(preferences_path(nullptr, 1, &settings), 0);
    std::string folder = native_of(settings);
    for (const char *name : {"", ".", "..", "../escaped", "a/b", "a:b", "a\\b"}) {
        t_path out = -1;
        EXPECT_EQ(path_createfolder(settings, name, &out), -1) << name;
        EXPECT_EQ(out, 0) << name;
        EXPECT_EQ(preferences_subpath(name, settings, 1, &out), -1) << name;
    }
    EXPECT_FALSE(fs::exists(fs::path(folder).parent_path() / "escaped"));
    EXPECT_TRUE(fs::is_empty(folder));
    t_path out = -1;
    EXPECT_EQ(path_createfolder(0x7000, "x", &out), -1);  // no such folder
    EXPECT_EQ(path_createfolder(settings, nullptr, &out), -1);

    // An existing folder is kept with what it holds; a file of the name fails.
    write_text(folder + "/kept/file.txt", "kept");
    ASSERT_EQ(path_createfolder(settings, "kept", &out), 0);
    EXPECT_EQ(native_of(out), folder + "/kept");
    EXPECT_EQ(read_text(folder + "/kept/file.txt"), "kept");
    write_text(folder + "/plain", "x");
    EXPECT_EQ(path_createfolder(settings, "plain", &out), -1);
}

TEST_F(StandardFolders, ReplacingAFolderDeletesThatFolderAlone) {
    t_path settings = 0;
    ASSERT_EQ(preferences_path(nullptr, 1, &settings), 0);
    std::string folder = native_of(settings);
    write_text(folder + "/old/deep/file.txt", "old");
    write_text(folder + "/sibling.txt", "stays");
    // A symbolic link of the name is replaced, not the folder it leads to.
    write_text(root_ + "/elsewhere/precious.txt", "precious");
    fs::create_directory_symlink(root_ + "/elsewhere", folder + "/link");

    pathobject parent{}, out{};
    ASSERT_EQ(pathobject_fromstring(&parent, folder.c_str()), 0);
    ASSERT_EQ(pathobject_createfolder(&parent, "old", &out, 1), 0);
    EXPECT_STREQ(out.path, (folder + "/old").c_str());
    EXPECT_TRUE(fs::is_empty(folder + "/old"));
    EXPECT_EQ(read_text(folder + "/sibling.txt"), "stays");

    ASSERT_EQ(pathobject_createfolder(&parent, "link", &out, 1), 0);
    EXPECT_FALSE(fs::is_symlink(folder + "/link"));
    EXPECT_EQ(read_text(root_ + "/elsewhere/precious.txt"), "precious");
    EXPECT_EQ(pathobject_createfolder(&parent, "..", &out, 1), -1);
    EXPECT_TRUE(fs::exists(folder));

    // The home folder is never replaced.
    write_text(home() + "/keep.txt", "keep");
    pathobject root{};
    ASSERT_EQ(pathobject_fromstring(&root, root_.c_str()), 0);
    EXPECT_EQ(pathobject_createfolder(&root, "home", &out, 1), -1);
    EXPECT_EQ(read_text(home() + "/keep.txt"), "keep");
}

// --- Named volumes ----------------------------------------------------------------

TEST_F(StandardFolders, NamedVolumesStandForTheStandardFolders) {
    char out[QOR_PATH_CHARS];
    using qor::files::named_place;
    using qor::files::named_place_folder;
    std::string settings = support() + "/Hollowmere/" + kProgramName + "/Settings";
    struct row {
        named_place place;
        std::string folder;
    } rows[] = {
        {named_place::maker_support, support() + "/Hollowmere/" + kProgramName},
        {named_place::plugin_au, settings + "/AudioUnits"},
        {named_place::plugin_vst3, settings + "/VST3s"},
        {named_place::plugin_vst, settings + "/VSTs"},
        {named_place::temp, settings + "/temp64-standard_folders_tes"},
        {named_place::home, home()},
        {named_place::desktop, home() + "/Desktop"},
    };
    for (const row &r : rows) {
        ASSERT_EQ(named_place_folder(r.place, nullptr, out), 0) << r.folder;
        EXPECT_EQ(out, r.folder);
    }
    // The runtime application has no user folder until one is made for it,
    // and this program lies beside no support folder.
    EXPECT_EQ(named_place_folder(named_place::userqor, nullptr, out), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(named_place_folder(named_place::support, nullptr, out), -1);
    char native[QOR_PATH_CHARS];
    EXPECT_NE(path_nameconform("Userqor:/x", native, QOR_PATHSTYLE_NATIVE, QOR_PATHTYPE_NATIVE), 0) << native;
    fs::create_directories(home() + "/Documents/" + kProgramName);
    ASSERT_EQ(named_place_folder(named_place::userqor, nullptr, out), 0);
    EXPECT_EQ(out, home() + "/Documents/" + kProgramName);

    // Through the path names, both ways.
    ASSERT_EQ(path_nameconform("Support:/a/b.txt", native, QOR_PATHSTYLE_NATIVE, QOR_PATHTYPE_NATIVE), 0);
    EXPECT_EQ(std::string(native), support() + "/Hollowmere/" + kProgramName + "/a/b.txt");
    ASSERT_EQ(path_nameconform(native, native, QOR_PATHSTYLE_SLASH, QOR_PATHTYPE_MAKERSUPPORT), 0);
    EXPECT_STREQ(native, "Support:/a/b.txt");
    ASSERT_EQ(path_nameconform("Userqor:/x", native, QOR_PATHSTYLE_NATIVE, QOR_PATHTYPE_NATIVE), 0);
    EXPECT_EQ(std::string(native), home() + "/Documents/" + kProgramName + "/x");
    ASSERT_EQ(path_nameconform("Tempfolder:/t.txt", native, QOR_PATHSTYLE_NATIVE, QOR_PATHTYPE_NATIVE), 0);
    EXPECT_EQ(std::string(native), settings + "/temp64-standard_folders_tes/t.txt");
}

// --- The plug-in support folder -----------------------------------------------

TEST_F(StandardFolders, PluginLibraryLocationIsReadFromTheRootFile) {
    std::string file = root_ + "/root/YorvPlugInLibraryLocation.txt";
    std::string plug = root_ + "/plug in";
    fs::create_directories(plug);
    struct row {
        const char *what;
        std::string text;  // null: no file
        bool exists;
        short result;
        std::string folder;
    } rows[] = {
        {"no file, no default folder here", "", false, -1, ""},
        {"a folder on the first line", plug + "\nsecond line\n", true, 0, plug},
        {"a folder without a line feed", plug, true, 0, plug},
        {"a folder that is missing", root_ + "/missing\n", true, -1, ""},
        {"an empty first line", "\n" + plug, true, -1, ""},
        {"a relative name", "plug in\n", true, -1, ""},
    };
    for (const row &r : rows) {
        fs::remove(file);
        if (r.exists) write_text(file, r.text);
        t_path out = 5;
        EXPECT_EQ(path_getpluginlibpath(&out), r.result) << r.what;
        EXPECT_EQ(native_of(out), r.folder) << r.what;
    }
    EXPECT_EQ(path_getpluginlibpath(nullptr), -1);
}

// --- The editor -----------------------------------------------------------------

TEST_F(StandardFolders, EditorMakesQor9InDocumentsAndTheSharedFolder) {
    fs::create_directories(root_ + "/shared");
    expect_child_passes("EditorChild", root_, {"QOR_TEST_TARGET_FLAGS=1"});
    EXPECT_TRUE(fs::is_directory(home() + "/Documents/Qor 9"));
    EXPECT_TRUE(fs::is_directory(root_ + "/shared/Qor 9"));
    EXPECT_TRUE(fs::is_directory(support() + "/Hollowmere/Qor 9"));
}

TEST_F(ChildSuite, EditorChild) {
    ASSERT_EQ(qor_core_is_qor_target_editor(), 1);
    EXPECT_STREQ(path_userqorfoldername(), "Qor 9");
    std::string home = std::getenv("HOME");
    t_path user = path_userqorfolder();
    EXPECT_EQ(native_of(user), home + "/Documents/Qor 9");
    EXPECT_EQ(path_userqorfolder(), user);
    t_path shared = path_systemqorfolder();
    EXPECT_EQ(native_of(shared), root_ + "/shared/Qor 9");
    EXPECT_EQ(path_systemqorfolder(), shared);
    EXPECT_EQ(native_of(path_appsupport_qorfolder()), home + "/.local/share/Hollowmere/Qor 9");

    // The file cache folder is made inside the user folder, not as a folder
    // named after the program's own form of that path below the current one.
    const fs::path here = fs::path(root_) / "cwd";
    fs::create_directories(here);
    const fs::path before = fs::current_path();
    fs::current_path(here);
    using cache_fn = t_path (*)(void);
    auto cache = reinterpret_cast<cache_fn>(gensym("qorcache_getpath")->binding);
    ASSERT_NE(cache, nullptr);
    EXPECT_NE(cache(), 0);
    fs::current_path(before);
    EXPECT_TRUE(fs::is_directory(home + "/Documents/Qor 9/Cache"));
    EXPECT_TRUE(fs::is_empty(here));
}

// The previous version's packages are copied beside what the new folder
// holds already, and its package list into the Settings folder.
TEST_F(StandardFolders, PreviousVersionsPackagesAreCopied) {
    std::string docs = home() + "/Documents";
    write_text(docs + "/Qor 8/Packages/pkg/a.txt", "old a");
    write_text(docs + "/Qor 8/Packages/pkg/sub/b.txt", "old b");
    write_text(docs + "/Qor 8/Packages/loose.txt", "loose");
    write_text(docs + "/Qor 9/Packages/pkg/a.txt", "new a");
    write_text(support() + "/Hollowmere/Qor 8/qorpackages.json", "{}");
    auto r = expect_child_passes("PreviousChild", root_, {"QOR_TEST_TARGET_FLAGS=1"});
    EXPECT_NE(r.out.find("Qor copied your Qor 8 Packages to '~/Documents/Qor 9/Packages'."), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Restart Qor to complete the transition process."), std::string::npos) << r.out;
    EXPECT_EQ(read_text(docs + "/Qor 9/Packages/pkg/a.txt"), "new a");
    EXPECT_EQ(read_text(docs + "/Qor 9/Packages/pkg/sub/b.txt"), "old b");
    EXPECT_EQ(read_text(docs + "/Qor 9/Packages/loose.txt"), "loose");
    EXPECT_EQ(read_text(support() + "/Hollowmere/Qor 9/Settings/qorpackages.json"), "{}");
    EXPECT_EQ(read_text(docs + "/Qor 8/Packages/pkg/a.txt"), "old a");
}

// Without a previous version there is nothing to copy and nothing is said.
TEST_F(StandardFolders, NoPreviousVersionNoCopy) {
    auto r = expect_child_passes("PreviousChild", root_, {"QOR_TEST_TARGET_FLAGS=1"});
    EXPECT_EQ(r.out.find("Qor copied"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(home() + "/Documents/Qor 9/Packages"));
}

TEST_F(ChildSuite, PreviousChild) { path_copyuserfolder_frompreviousversion(); }

// --- The temporary folder -----------------------------------------------------------

// Where the runtime application's temporary folder is.
std::string temp_folder_in(const std::string &root) {
    return root + "/home/.local/share/Hollowmere/" + kProgramName + "/Settings/temp64-standard_folders_tes";
}

TEST_F(StandardFolders, TempFolderIsClosedToOthersAndLocked) {
    expect_child_passes("TempChild", root_, {"QOR_TEMP_SCENARIO=fresh"});
}

// A folder left by an earlier run is emptied, its stale lock files with it.
TEST_F(StandardFolders, TempFolderOfAnEarlierRunIsEmptied) {
    std::string temp = temp_folder_in(root_);
    write_text(temp + "/yorv_lock_abc123", "");
    write_text(temp + "/old.txt", "old");
    chmod(temp.c_str(), 0777);
    expect_child_passes("TempChild", root_, {"QOR_TEMP_SCENARIO=emptied"});
}

// A folder whose lock another running instance holds is kept as it is.
TEST_F(StandardFolders, TempFolderInUseByAnotherInstanceIsKept) {
    std::string temp = temp_folder_in(root_);
    write_text(temp + "/old.txt", "old");
    write_text(temp + "/yorv_lock_held01", "");
    int fd = open((temp + "/yorv_lock_held01").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    expect_child_passes("TempChild", root_, {"QOR_TEMP_SCENARIO=kept"});
    close(fd);
}

// A symbolic link in the folder's place is not followed: nothing is deleted
// or made where it leads.
TEST_F(StandardFolders, TempFolderIsNotASymbolicLink) {
    std::string temp = temp_folder_in(root_);
    write_text(root_ + "/victim/precious.txt", "precious");
    fs::create_directories(fs::path(temp).parent_path());
    fs::create_directory_symlink(root_ + "/victim", temp);
    expect_child_passes("TempChild", root_, {"QOR_TEMP_SCENARIO=symlink"});
    EXPECT_EQ(read_text(root_ + "/victim/precious.txt"), "precious");
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ + "/victim"), fs::directory_iterator()), 1);
}

// The lock files in a folder, and whether this process could take each.
std::vector<std::pair<std::string, bool>> lock_files(const std::string &folder) {
    std::vector<std::pair<std::string, bool>> out;
    for (const auto &entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("yorv_lock_", 0) != 0) continue;
        int fd = open(entry.path().c_str(), O_RDWR);
        bool free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0) close(fd);
        out.emplace_back(name, free);
    }
    return out;
}

TEST_F(ChildSuite, TempChild) {
    std::string scenario = std::getenv("QOR_TEMP_SCENARIO") ? std::getenv("QOR_TEMP_SCENARIO") : "";
    std::string temp = temp_folder_in(root_);
    auto tempfolder = reinterpret_cast<t_path (*)()>(gensym("##temppath##")->binding);
    ASSERT_NE(tempfolder, nullptr);
    t_path id = tempfolder();
    if (scenario == "symlink") {
        EXPECT_EQ(id, 0);
        EXPECT_TRUE(fs::is_symlink(temp));
        return;
    }
    ASSERT_EQ(native_of(id), temp);
    struct stat st{};
    ASSERT_EQ(lstat(temp.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(fs::exists(temp + "/old.txt"), scenario == "kept");
    // This process holds exactly one lock file of its own; a stale one is gone,
    // the other instance's is still held.
    auto locks = lock_files(temp);
    std::size_t expected = scenario == "kept" ? 2 : 1;
    ASSERT_EQ(locks.size(), expected);
    for (const auto &lock : locks) {
        EXPECT_FALSE(lock.second) << lock.first;
        EXPECT_NE(lock.first, "yorv_lock_abc123");
    }
    // Later calls keep the folder and the lock, and make it again when it went.
    EXPECT_EQ(path_tempfolder(), id);
    EXPECT_EQ(lock_files(temp).size(), expected);
    fs::remove_all(temp);
    EXPECT_EQ(native_of(path_tempfolder()), temp);
}

// --- The examples ---------------------------------------------------------------------

// A copy of this program in a folder of its own, with "resources" (the support
// folder) and "Examples" beside it, started as the editor.
class Examples : public StandardFolders {
protected:
    void SetUp() override {
        StandardFolders::SetUp();
        app_ = root_ + "/app";
        fs::create_directories(app_ + "/resources");
        fs::copy_file("/proc/self/exe", app_ + "/" + kProgramName);
        write_text(app_ + "/Examples/one/patch.txt", "one");
        write_text(app_ + "/Examples/two/deep/patch.txt", "two");
        write_text(dest_parent() + "/keep.txt", "keep");
    }
    void refresh(std::vector<std::string> extra = {}) {
        extra.push_back("QOR_TEST_TARGET_FLAGS=1");
        expect_child_passes("ExamplesChild", root_, extra, app_ + "/" + kProgramName);
    }
    std::string dest_parent() const { return support() + "/Hollowmere/Qor 9"; }
    std::string dest() const { return dest_parent() + "/Examples"; }
    std::string app_;
};

TEST_F(ChildSuite, ExamplesChild) {
    ASSERT_NE(path_getsupportpath(), 0);
    path_copyexamples();
    // A fresh copy is searched with its tree.
    if (!std::getenv("QOR_EXAMPLES_COPIED")) return;
    t_path examples = path_examplesfolder();
    ASSERT_NE(examples, 0);
    pathlink *l = *qor::files::path_list_head(qor::files::path_list::search);
    while (l && l->path != examples) l = l->next;
    EXPECT_TRUE(l && l->recursive);
}

TEST_F(Examples, UnchangedExamplesAreNotCopiedAgain) {
    refresh({"QOR_EXAMPLES_COPIED=1"});
    ASSERT_EQ(read_text(dest() + "/one/patch.txt"), "one");
    ASSERT_EQ(read_text(dest() + "/two/deep/patch.txt"), "two");
    std::string info = read_text(dest_parent() + "/Settings/examples_info.json");
    char version[8];
    std::snprintf(version, sizeof version, "%x", static_cast<unsigned>(static_cast<unsigned short>(qorversion())));
    EXPECT_NE(info.find("\"version\""), std::string::npos) << info;
    EXPECT_NE(info.find(std::string("\"") + version + "\""), std::string::npos) << info;
    EXPECT_NE(info.find("\"signature\""), std::string::npos) << info;
    EXPECT_NE(info.find("\"one\""), std::string::npos) << info;
    EXPECT_NE(info.find("\"two\""), std::string::npos) << info;

    // A change inside a file leaves the folders' dates alone: the second
    // start copies nothing, so the change stays.
    write_text(dest() + "/one/patch.txt", "edited");
    refresh();
    EXPECT_EQ(read_text(dest() + "/one/patch.txt"), "edited");

    // A subfolder touched since makes the next start copy again; only the
    // examples folder is replaced, its neighbours stay.
    fs::last_write_time(dest() + "/two", fs::last_write_time(dest() + "/two") - std::chrono::hours(1));
    write_text(dest() + "/stray.txt", "stray");
    refresh();
    EXPECT_EQ(read_text(dest() + "/one/patch.txt"), "one");
    EXPECT_FALSE(fs::exists(dest() + "/stray.txt"));
    EXPECT_EQ(read_text(dest_parent() + "/keep.txt"), "keep");
}

TEST_F(Examples, DamagedRecordMeansAFreshCopy) {
    refresh();
    for (const char *record : {"", "not json", "{\"version\": \"0\"}", "[1, 2]"}) {
        write_text(dest() + "/one/patch.txt", "edited");
        write_text(dest_parent() + "/Settings/examples_info.json", record);
        refresh();
        EXPECT_EQ(read_text(dest() + "/one/patch.txt"), "one") << record;
    }
}

// Without a place for the copy nothing is deleted anywhere.
TEST_F(Examples, NothingIsDeletedWhenTheVersionedFolderCannotBeHad) {
    refresh();
    fs::remove_all(support());
    write_text(support(), "a file where the folder should be");
    write_text(home() + "/Examples/mine.txt", "mine");
    refresh();
    EXPECT_EQ(read_text(home() + "/Examples/mine.txt"), "mine");
    EXPECT_EQ(read_text(app_ + "/Examples/one/patch.txt"), "one");
}

// The runtime application leaves the examples alone.
TEST_F(StandardFolders, RuntimeDoesNotCopyExamples) {
    path_copyexamples();
    EXPECT_FALSE(fs::exists(support() + "/Hollowmere"));
}

}  // namespace

// --- The host-sequencer edition's main application ----------------------------------
// The child is this program copied to where an installation would put the
// code; it is told in QOR_QTX_EXPECT where the main application should be
// found ("folder|file"), or that none should be ("").

class MainApplication : public StandardFolders {
protected:
    // Copies this program to the path and runs the child there as the
    // host-sequencer edition.
    void locate_from(const std::string &program, const std::string &expect) {
        fs::create_directories(fs::path(program).parent_path());
        fs::copy_file("/proc/self/exe", program, fs::copy_options::overwrite_existing);
        expect_child_passes("MainApplicationChild", root_, {"QOR_TEST_TARGET_FLAGS=8", "QOR_QTX_EXPECT=" + expect},
                            program);
    }
    void make_program(const std::string &file) {
        write_text(file, "#!/bin/sh\n");
        fs::permissions(file, fs::perms::owner_exec, fs::perm_options::add);
    }
    void make_bundle(const std::string &bundle, const char *identifier) {
        write_text(bundle + "/Contents/Info.plist", std::string("<plist><dict><key>CFBundleIdentifier</key>"
                                                                "<string>") + identifier + "</string></dict></plist>");
    }
};

TEST_F(ChildSuite, MainApplicationChild) {
    std::string expect = std::getenv("QOR_QTX_EXPECT");
    pathobject rec{};
    char native[QOR_PATH_CHARS];
    if (expect.empty()) {
        EXPECT_EQ(path_qtx_apppath(&rec), -1);
        EXPECT_EQ(path_qtx_getapppath(native), -1);
        EXPECT_EQ(path_getapppath(), 0);
        EXPECT_GE(kernel_log_count("Could not locate the Qor executable. The Qor installation is probably broken."), 1);
        return;
    }
    std::string folder = expect.substr(0, expect.find('|')), file = expect.substr(expect.find('|') + 1);
    ASSERT_EQ(path_qtx_apppath(&rec), 0);
    EXPECT_STREQ(rec.path, folder.c_str());
    ASSERT_EQ(path_qtx_getapppath(native), 0);
    EXPECT_EQ(std::string(native), folder + "/" + file);
    EXPECT_EQ(path_qtx_appl_isqor(native), 1);
    EXPECT_EQ(native_of(path_getapppath()), folder);  // the application folder is the main application's
}

TEST_F(MainApplication, OwnBundleIsTheApplication) {
    std::string bundle = root_ + "/Applications/Qor.app";
    make_bundle(bundle, "COM.Hollowmere.qor");  // compared without regard to case
    locate_from(bundle + "/Contents/MacOS/standard_folders_test", root_ + "/Applications|Qor.app");
}

TEST_F(MainApplication, FoundByClimbingFromTheRunningCode) {
    // A bundle of another application on the way is passed by; the folder
    // holding the main program is the first that has it.
    make_bundle(root_ + "/inst/lib/Other.app", "org.example.Other");
    make_program(root_ + "/inst/qor");
    make_program(root_ + "/inst/lib/qor-helper");
    locate_from(root_ + "/inst/lib/Other.app/Contents/MacOS/standard_folders_test", root_ + "/inst|qor");
}

TEST_F(MainApplication, NotExecutableIsNoApplication) {
    write_text(root_ + "/plain/qor", "not a program");
    EXPECT_EQ(path_qtx_appl_isqor((root_ + "/plain/qor").c_str()), 0);
    make_program(root_ + "/plain/bin/qor");
    EXPECT_EQ(path_qtx_appl_isqor((root_ + "/plain/bin/qor").c_str()), 1);
    EXPECT_EQ(path_qtx_appl_isqor((root_ + "/plain/missing").c_str()), 0);
}

TEST_F(MainApplication, NoneAnywhereIsReported) {
    // Outside the build tree, whose folder holds the real program.
    char pattern[] = "/tmp/qor-qtx-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    locate_from(std::string(pattern) + "/lib/standard_folders_test", "");
    fs::remove_all(pattern);
}

// --- Sending the application folder ----------------------------------------------------

namespace {
struct selector_probe {
    object ob;
    std::vector<std::string> *heard;
};
void selector_probe_anything(selector_probe *x, symbol *s, long, atom *) { x->heard->push_back(s->name); }
}  // namespace

TEST_F(StandardFolders, SendAppPathSendsTheFolderAsASelector) {
    static qorclass *c = [] {
        qorclass *k = class_new("test_selector_probe", nullptr, nullptr, sizeof(selector_probe), nullptr, 0);
        class_addmethod(k, qor::test::as_method(&selector_probe_anything), "anything", ARG_ATOMS, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    std::vector<std::string> heard;
    auto *probe = static_cast<selector_probe *>(object_alloc(c));
    probe->heard = &heard;
    symbol *name = gensym("standard_folders_apppath");
    path_sendapppath(nullptr, name);  // nothing bound: nothing happens
    name->binding = probe;
    path_sendapppath(nullptr, name);
    name->binding = nullptr;
    ASSERT_EQ(heard.size(), 1u);
    char expected[QOR_PATH_CHARS];
    ASSERT_EQ(path_topathname(path_getapppath(), "", expected), 0);
    EXPECT_EQ(heard[0], std::string(expected) + "/");
    object_free(probe);
}

// --- The resource folders and the runtime application's folders on the search path ---

namespace {
// A core table naming the package folders of the support folder and saying
// whether this is a standalone application.
class package_table : public qor::test::quiet_qorcore_interface {
public:
    explicit package_table(long standalone) : standalone_(standalone) {}
    const char **packages_getsearchpaths() override { return names_; }
    long single_check() override { return standalone_; }

private:
    const char *names_[4] = {"packages", "missing", "misc", nullptr};
    long standalone_;
};

// The search list (or another list) as native paths below root.
std::vector<std::string> listed(qor::files::path_list list, const std::string &root) {
    std::vector<std::string> out;
    for (pathlink *l = *qor::files::path_list_head(list); l; l = l->next) {
        std::string native = native_of(l->path);
        out.push_back(native.rfind(root, 0) == 0 ? native.substr(root.size()) : native);
    }
    return out;
}
}  // namespace

class SearchFolders : public StandardFolders {
protected:
    void SetUp() override {
        StandardFolders::SetUp();
        app_ = root_ + "/app";
        for (const char *rel : {"resources/packages/p1/help", "resources/packages/p1/userguide",
                                "resources/misc/unibrowser", "resources/other", "patchers/.cache"})
            fs::create_directories(app_ + "/" + rel);
        fs::copy_file("/proc/self/exe", app_ + "/" + kProgramName);
    }
    void run(const char *scenario) {
        expect_child_passes("SearchFoldersChild", root_, {std::string("QOR_SEARCH_SCENARIO=") + scenario},
                            app_ + "/" + kProgramName);
    }
    std::string app_;
};

TEST_F(ChildSuite, SearchFoldersChild) {
    using qor::files::path_list;
    std::string scenario = std::getenv("QOR_SEARCH_SCENARIO");
    std::string app = root_ + "/app";
    package_table table(scenario == "standalone" ? 1 : 0);
    qor::test::core_table_scope scope(&table);
    if (scenario == "resources") {
        path_buildresources();
        // The support folder unwalked, then each package folder with its tree.
        EXPECT_EQ(listed(path_list::search, app),
                  (std::vector<std::string>{"/resources", "/resources/packages", "/resources/packages/p1",
                                            "/resources/packages/p1/help", "/resources/misc"}));
        return;
    }
    // Start-up put the support folder first; these scenarios look at what
    // follows alone.
    path_freelist(*qor::files::path_list_head(path_list::search));
    *qor::files::path_list_head(path_list::search) = nullptr;
    path_getapppaths();
    std::vector<std::string> search = listed(path_list::search, app);
    if (scenario == "runtime") {
        // The application folder with its tree, hidden folders left out.
        EXPECT_EQ(search[0], "");
        EXPECT_NE(std::find(search.begin(), search.end(), "/patchers"), search.end());
        EXPECT_EQ(std::find(search.begin(), search.end(), "/patchers/.cache"), search.end());
        EXPECT_EQ(*qor::files::path_list_head(path_list::support), nullptr);
    } else {
        // Standalone: the application folder alone, its resources with their tree.
        EXPECT_EQ(search, (std::vector<std::string>{"", "/resources", "/resources/misc", "/resources/misc/unibrowser",
                                                    "/resources/other", "/resources/packages",
                                                    "/resources/packages/p1", "/resources/packages/p1/help",
                                                    "/resources/packages/p1/userguide"}));
        EXPECT_EQ(listed(path_list::support, app).size(), search.size() - 1);
    }
}

TEST_F(SearchFolders, ResourceFoldersHoldThePackageFoldersWithoutTheSkippedOnes) { run("resources"); }
TEST_F(SearchFolders, RuntimeApplicationSearchesItsFolderTree) { run("runtime"); }
TEST_F(SearchFolders, StandaloneApplicationSearchesItsResources) { run("standalone"); }
