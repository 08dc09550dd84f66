// Text preference files, the search-path slots with their file
// "qorsearchpaths.txt", the search path built at start-up and the
// application receiver that the files' messages go to.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "probe_objects.h"
#include "quiet_core_table.h"
#include "test_support.h"

namespace fs = std::filesystem;
using qor::test::as_method;

namespace {

constexpr const char *kChildMarker = "QOR_SEARCHPREFS_CHILD";

std::string home() { return std::getenv("HOME"); }
std::string data_home() { return std::getenv("XDG_DATA_HOME"); }

void write_text(const std::string &file, const std::string &text) {
    fs::create_directories(fs::path(file).parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// The runtime application's Settings folder, named after the program.
std::string settings_dir() { return data_home() + "/Hollowmere/search_prefs_test/Settings"; }

t_path settings_folder() {
    fs::create_directories(settings_dir());
    t_path settings = 0;
    char name[QOR_PATH_CHARS];
    EXPECT_EQ(path_frompathname(settings_dir().c_str(), &settings, name), 0);
    return settings;
}

std::string settings_native(const std::string &name) {
    char out[QOR_PATH_CHARS];
    EXPECT_EQ(path_toabsolutesystempath(settings_folder(), name.c_str(), out), 0);
    return out;
}

// A receiver that records each message it gets as "selector arg arg".
struct recorder {
    object ob;
};
std::vector<std::string> &heard() {
    static std::vector<std::string> lines;
    return lines;
}
void recorder_anything(recorder *, symbol *s, long argc, atom *argv) {
    std::string line = s ? s->name : "";
    for (long i = 0; i < argc; ++i) line += std::string(" ") + atom_string(argv + i);
    heard().push_back(line);
}
void recorder_int(recorder *, t_atom_long n) { heard().push_back("int " + std::to_string(n)); }
// A message that moves the default folder while a file is read.
void recorder_movedefault(recorder *, symbol *, long, atom *) { path_setdefault(path_desktopfolder(), 0); }

object *make_recorder(const char *bound_name) {
    static qorclass *c = [] {
        qorclass *k = class_new("searchprefs_recorder", nullptr, nullptr, sizeof(recorder), nullptr, 0);
        class_addmethod(k, as_method(recorder_anything), "anything", ARG_ATOMS, 0);
        class_addmethod(k, as_method(recorder_int), "int", ARG_LONG, 0);
        class_addmethod(k, as_method(recorder_movedefault), "movedefault", ARG_ATOMS, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *x = static_cast<object *>(object_alloc(c));
    gensym(bound_name)->binding = x;
    return x;
}

// The core table with the loader switch's values recorded.
class loader_switch_table : public qor::test::console {
public:
    long loader_setdisablesetoldreadatom(long disable) override {
        values.push_back(disable);
        long was = current;
        current = disable;
        return was;
    }
    long textpreferences_default(t_path path) override { return ::textpreferences_default(path); }
    std::vector<long> values;
    long current = 7;
};

// --- Text preference files --------------------------------------------------------

TEST(TextPreferences, LinesAreWrittenAsMessagesInATextFile) {
    t_binbuf *b = textpreferences_open();
    ASSERT_NE(b, nullptr);
    textpreferences_add(b, "slss", gensym("setsearchpath"), 5, gensym("Startup:/a folder/x"), gensym("<none>"));
    textpreferences_addraw(b, "ssl", gensym("#SM"), gensym("port"), 3);
    textpreferences_addoption(b, "sl", gensym("searchformissingfiles"), 1);
    textpreferences_addrect(b, "windowrect", 10, 20, 300, 400);
    ASSERT_EQ(textpreferences_close(b, "written.txt", settings_folder()), 0);
    EXPECT_EQ(qor::test::read_file(settings_native("written.txt")),
              "qor setsearchpath 5 \"Startup:/a folder/x\" <none>;\n"
              "#SM port 3;\n"
              "qor setoption searchformissingfiles 1;\n"
              "qor windowrect 10 20 300 400;\n");
    t_fileinfo info{};
    ASSERT_EQ(path_fileinfo("written.txt", settings_folder(), &info), 0);
    EXPECT_EQ(info.type, 0x54455854);  // TEXT

    // The same lines again leave the file as it is (a save replaces a file
    // with a new one); other lines replace it.
    auto inode = [] {
        struct stat st{};
        return ::stat(settings_native("written.txt").c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const auto first = inode();
    ASSERT_NE(first, 0u);
    b = textpreferences_open();
    textpreferences_add(b, "slss", gensym("setsearchpath"), 5, gensym("Startup:/a folder/x"), gensym("<none>"));
    textpreferences_addraw(b, "ssl", gensym("#SM"), gensym("port"), 3);
    textpreferences_addoption(b, "sl", gensym("searchformissingfiles"), 1);
    textpreferences_addrect(b, "windowrect", 10, 20, 300, 400);
    ASSERT_EQ(textpreferences_close(b, "written.txt", settings_folder()), 0);
    EXPECT_EQ(inode(), first);

    // A buffer without lines makes an empty file, replacing what was there.
    ASSERT_EQ(textpreferences_close(textpreferences_open(), "written.txt", settings_folder()), 0);
    EXPECT_TRUE(fs::exists(settings_native("written.txt")));
    EXPECT_EQ(qor::test::read_file(settings_native("written.txt")), "");
    // A folder that cannot be written into is reported and nothing is made;
    // so is a file in the way that cannot be replaced (a folder of that name).
    std::string posted = qor::test::posts_of(
        [] { EXPECT_NE(textpreferences_close(textpreferences_open(), "x.txt", 30000), 0); });
    EXPECT_NE(posted.find("writing x.txt"), std::string::npos) << posted;
    fs::create_directories(settings_dir() + "/in-the-way.txt/inside");
    b = textpreferences_open();
    textpreferences_add(b, "sl", gensym("windowrect"), 1);
    posted = qor::test::posts_of([&] { EXPECT_NE(textpreferences_close(b, "in-the-way.txt", settings_folder()), 0); });
    EXPECT_NE(posted.find("writing in-the-way.txt"), std::string::npos) << posted;
    EXPECT_TRUE(fs::is_directory(settings_dir() + "/in-the-way.txt/inside"));
    fs::remove_all(settings_dir() + "/in-the-way.txt");
}

// Only the messages preference files carry are run; every other line is
// reported, and the lines around it still run.
TEST(TextPreferences, ReadingRunsOnlyTheAllowedMessages) {
    object *x = make_recorder("##prefs_probe##");
    object *y = make_recorder("##prefs_other##");
    textpreferences_allow("##prefs_probe##", "hello");
    textpreferences_allow("##prefs_any##", nullptr);
    object *z = make_recorder("##prefs_any##");
    write_text(settings_native("lines.txt"),
               "##prefs_probe## hello 1 two;\n"
               "##prefs_probe## goodbye;\n"
               "##prefs_other## hello;\n"
               "##prefs_probe## hello 2, goodbye 3, hello 4;\n"
               "qor quit;\n"
               "##prefs_any## whatever you like;\n"
               "$1 hello;\n");
    qor::test::console console;
    qor::test::core_table_scope scope(&console);
    heard().clear();
    EXPECT_EQ(textpreferences_read("lines.txt", 0, 0), 0);
    EXPECT_EQ(heard(), (std::vector<std::string>{"hello 1 two", "hello 2", "hello 4", "whatever you like"}));
    for (const char *refused : {"\"##prefs_probe## goodbye\"", "\"##prefs_other## hello\"", "\"##prefs_probe## goodbye 3\"",
                                "\"qor quit\"", "\"$1 hello\""})
        EXPECT_TRUE(console.heard(std::string("lines.txt: refused the line ") + refused)) << refused;
    for (object *o : {x, y, z}) freeobject(o);
}

// A slot number past the 32767 folders the path table can name is refused
// with an error (the slots do not grow to it), and a file of more atoms than
// a 16-bit count can tell runs every line; the lines after both still run.
TEST(TextPreferences, RefusedSlotsAndLongFilesLeaveTheOtherLinesRunning) {
    object *x = make_recorder("##prefs_long##");
    textpreferences_allow("##prefs_long##", nullptr);
    std::string text = "qor setsearchpath 6666666666665 /nowhere/a <none>;\n"
                       "qor setsearchpath_nonrecursive 32768 /nowhere/b <none>;\n"
                       "##prefs_long## after;\n";
    for (int i = 0; i < 23334; ++i) text += "##prefs_long## a;\n";
    text += "##prefs_long## last;\n";
    write_text(settings_native("long.txt"), text);
    qor::test::console console;
    qor::test::core_table_scope scope(&console);
    const long slots = path_getprefsize(PATHPREF_SEARCH);
    heard().clear();
    EXPECT_EQ(textpreferences_read("long.txt", 0, 0), 0);
    ASSERT_EQ(heard().size(), 23336u);
    EXPECT_EQ(heard().front(), "after");
    EXPECT_EQ(heard().back(), "last");
    EXPECT_TRUE(console.heard("setsearchpath: slot 6666666666665 is out of range (1 to 32767)"));
    EXPECT_TRUE(console.heard("setsearchpath_nonrecursive: slot 32768 is out of range (1 to 32767)"));
    EXPECT_EQ(path_getprefsize(PATHPREF_SEARCH), slots);
    freeobject(x);
}

TEST(TextPreferences, MissingFilesAndTheDefaultFolder) {
    loader_switch_table table;
    qor::test::core_table_scope scope(&table);
    EXPECT_EQ(textpreferences_read("no such file.txt", 0, 0), -1);
    EXPECT_FALSE(table.heard("not longer supported"));
    EXPECT_EQ(textpreferences_read("no such file.txt", 0, -3), -1);
    EXPECT_TRUE(table.heard("textprefernces_default: not longer supported"));
    EXPECT_EQ(textpreferences_read("no such file.txt", -2, 0), 0);  // reserved: nothing at all
    EXPECT_TRUE(table.values.empty());

    // A file whose message moves the default folder leaves it where it was,
    // and the loader's switch is set while the file runs.
    object *x = make_recorder("##prefs_mover##");
    textpreferences_allow("##prefs_mover##", "movedefault");
    write_text(settings_native("mover.txt"), "##prefs_mover## movedefault;\n");
    t_path before = path_userfolder();
    path_setdefault(before, 0);
    ASSERT_EQ(path_getdefault(), before);
    EXPECT_EQ(textpreferences_read("mover.txt", 0, 0), 0);
    EXPECT_EQ(path_getdefault(), before);
    EXPECT_EQ(table.values, (std::vector<long>{1, 7}));
    freeobject(x);
}

// --- The slots ------------------------------------------------------------------

std::string pref_path(long n) {
    symbol *s = nullptr;
    path_getprefstring(PATHPREF_SEARCH, n, &s);
    return s ? s->name : "(null)";
}
std::string pref_label(long n) {
    symbol *s = nullptr;
    path_getpreflabel(PATHPREF_SEARCH, n, &s);
    return s ? s->name : "(null)";
}
long pref_flags(long n) {
    long flags = -1;
    path_getprefflags(PATHPREF_SEARCH, n, &flags);
    return flags;
}

void send_searchpath(const char *selector, std::vector<atom> args) {
    typedmess(static_cast<object *>(gensym("qor")->binding), gensym(selector), static_cast<short>(args.size()),
              args.empty() ? nullptr : args.data());
}
atom sym_atom(const std::string &s) {
    atom a;
    atom_setsym(&a, gensym(s.c_str()));
    return a;
}
atom long_atom(long n) {
    atom a;
    atom_setlong(&a, n);
    return a;
}

// The runtime application writes no file, so the slots can be filled here
// from the start: the array starts with 16 slots and grows by 10 when a
// folder asks for any slot and none is free.
TEST(SearchPathSlots, FillAndGrow) {
    ASSERT_EQ(path_getprefsize(PATHPREF_SEARCH), 1);
    const std::string folder = qor::test::scratch_folder("slots");
    write_text(folder + "/sub/slotfile_deep.txt", "x");
    send_searchpath("setsearchpath", {long_atom(3), sym_atom(folder), sym_atom("three")});
    char name[QOR_PATH_CHARS] = "slotfile_deep.txt";
    t_path found = 0;
    t_fourcc type = 0;
    EXPECT_EQ(locatefile_extended(name, &found, &type, nullptr, 0), 0) << "a recursive folder's subfolders are searched";
    EXPECT_EQ(pref_path(3), folder);
    EXPECT_EQ(pref_label(3), "three");
    EXPECT_EQ(pref_flags(3), 1);
    EXPECT_EQ(path_getprefsize(PATHPREF_SEARCH), 3);
    EXPECT_EQ(pref_path(1), "<none>");
    EXPECT_EQ(pref_label(1), "<none>");
    EXPECT_EQ(pref_flags(1), 0);
    // Out-of-range slots are clamped to the slots there are.
    EXPECT_EQ(pref_label(0), pref_label(1));
    EXPECT_EQ(pref_label(999), pref_label(16));

    // Path names are kept in the form they were given. A folder that is not
    // there is still recorded; a non-recursive one is flagged so.
    send_searchpath("setsearchpath_nonrecursive", {long_atom(7), sym_atom("/no/such/folder"), sym_atom("seven")});
    EXPECT_EQ(pref_path(7), "/no/such/folder");
    EXPECT_EQ(pref_flags(7), 0);
    for (long n = 1; n <= 16; ++n)
        if (n != 3 && n != 7) send_searchpath("setsearchpath", {long_atom(n), sym_atom("/x" + std::to_string(n))});
    EXPECT_EQ(path_getprefsize(PATHPREF_SEARCH), 16);
    send_searchpath("setsearchpath", {sym_atom("/everything/used")});
    EXPECT_EQ(path_getprefsize(PATHPREF_SEARCH), 26);
    EXPECT_EQ(pref_path(26), "/everything/used");
    EXPECT_EQ(pref_path(20), "<none>");
    send_searchpath("setsearchpath", {sym_atom("/first/free")});
    EXPECT_EQ(pref_path(17), "/first/free");
    // Asking for a slot beyond the end grows the slots to exactly that many.
    EXPECT_EQ(path_expandsearchnames(40, 0, 0), 40);
    EXPECT_EQ(pref_path(40), "<none>");

    // The help folder name and the start-up folder name.
    EXPECT_EQ(path_sethelppath(nullptr, gensym("/no/help")), 0);
    symbol *s = nullptr;
    path_getprefstring(PATHPREF_HELP, 0, &s);
    EXPECT_STREQ(s->name, "/no/help");
    path_getprefstring(PATHPREF_STARTUP, 0, &s);
    EXPECT_STREQ(s->name, "qor-startup:/");
    EXPECT_EQ(path_getprefsize(PATHPREF_HELP), 1);
}

// The application receiver answers the messages it forwards.
TEST(ApplicationReceiver, IsBoundAndAnswers) {
    auto *qor = static_cast<object *>(gensym("qor")->binding);
    ASSERT_NE(qor, nullptr);
    EXPECT_STREQ(object_classname(qor)->name, "qor");
    object *x = make_recorder("##prefs_enable##");
    heard().clear();
    atom name = sym_atom("##prefs_enable##");
    typedmess(qor, gensym("getenablepathcache"), 1, &name);
    EXPECT_EQ(heard(), std::vector<std::string>{"int 1"});
    freeobject(x);
    // A hook filed under "qor" before start-up added its method.
    EXPECT_NE(zgetfn(qor, gensym("searchprefs_hooked")), nullptr);
}

// "pathtest" posts the result of making the path name of a name in the
// default folder, and the path name when there is one.
TEST(ApplicationReceiver, PathTestPostsThePathNameOfANameInTheDefaultFolder) {
    const std::string folder = qor::test::scratch_folder("pathtest");
    std::ofstream(folder + "/present.txt") << "x";
    char name[QOR_PATH_CHARS];
    t_path path = 0;
    ASSERT_EQ(path_frompathname(folder.c_str(), &path, name), 0);
    char expected[QOR_PATH_CHARS];
    ASSERT_EQ(path_topathname(path, "present.txt", expected), 0);
    auto *qor = static_cast<object *>(gensym("qor")->binding);
    ASSERT_NE(qor, nullptr);
    const t_path saved = path_getdefault();
    path_setdefault(path, 0);
    struct row {
        std::vector<atom> args;
        std::vector<std::string> lines;
    };
    const std::string found = std::string("filename is ") + expected + " and vol is 0";
    const row rows[] = {
        {{sym_atom("present.txt")}, {"result is 0", found}},
        {{sym_atom("present.txt"), long_atom(3)}, {"result is 0", found}},  // the number is not used
        {{sym_atom("absent.txt")}, {"result is -1"}},
    };
    for (const row &r : rows) {
        qor::test::console console;
        {
            qor::test::core_table_scope scope(&console);
            typedmess(qor, gensym("pathtest"), static_cast<short>(r.args.size()), const_cast<atom *>(r.args.data()));
        }
        EXPECT_EQ(console.lines(), r.lines);
    }
    path_setdefault(saved, 0);
}

// Start-up binds the path layer's lists and functions for code that knows
// them by name only.
TEST(PathStartup, BindsListsAndFunctionsByName) {
    EXPECT_EQ(gensym("__locatefile_extended_flags__")->binding, reinterpret_cast<void *>(&locatefile_extended_flags));
    EXPECT_EQ(gensym("__path_getsearchpath_forcontext__")->binding,
              reinterpret_cast<void *>(&path_getsearchpath_forcontext));
    for (const char *name : {"##temppath##", "__pref_resfile__", "__pathlist_search__", "__pathlist_startup__", "__pathlist_help__",
                             "__pathlist_default__"})
        EXPECT_NE(gensym(name)->binding, nullptr) << name;
}

void hooked_method(object *) {}
[[maybe_unused]] const bool g_hook_filed = [] {
    register_class_registration_hook("qor", [](qorclass *c) {
        class_addmethod(c, as_method(hooked_method), "searchprefs_hooked", 0);
    });
    return true;
}();

// --- The editor: the file and the start-up construction ----------------------------

// Runs a child test of this program as the editor in a home of its own.
qor::test::run_result run_editor_child(const std::string &test, const std::string &root) {
    auto r = qor::test::run_program(
        "/proc/self/exe", {"--gtest_filter=EditorChild." + test},
        {"HOME=" + root + "/home", "XDG_DATA_HOME=" + root + "/home/.local/share",
         "XDG_DOCUMENTS_DIR=" + root + "/home/Documents", "XDG_DATA_DIRS=" + root + "/shared",
         "QOR_TEST_TARGET_FLAGS=1", "QOR_TEST_KEEP_HOME=1", std::string(kChildMarker) + "=1"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("[  PASSED  ]"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("[  SKIPPED ]"), std::string::npos) << r.out;
    return r;
}

class EditorChild : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv(kChildMarker)) GTEST_SKIP() << "runs only as a child of the search-path tests";
    }
};

std::string settings_of(const std::string &root) { return root + "/home/.local/share/Hollowmere/Qor 9/Settings"; }

// The saved slots are replayed at start-up: a line for a built-in slot moves
// to the first free user slot, which makes the file be written again, and
// the built-in slots are filled after the file.
TEST(SearchPathFile, ReplayedAtStartupAndWrittenBack) {
    const std::string root = qor::test::scratch_folder("editor-startup");
    fs::create_directories(root + "/shared");
    fs::create_directories(root + "/home/.local/share/Hollowmere/Qor 9/Examples/ex1");
    fs::create_directories(root + "/home/Documents/Qor 9/Snapshots");
    write_text(root + "/deep/sub/deepfile.txt", "x");
    write_text(root + "/flat/sub/flatsub.txt", "x");
    write_text(root + "/flat/flatfile.txt", "x");
    write_text(settings_of(root) + "/qorsearchpaths.txt",
               "qor setsearchpath 2 \"" + root + "/deep\" \"deep one\";\n"
               "qor setsearchpath_nonrecursive 9 \"" + root + "/flat\" flat;\n"
               "qor quit;\n");
    auto r = run_editor_child("Startup", root);
    EXPECT_NE(r.out.find("refused the line \"qor quit\""), std::string::npos) << r.out;
    EXPECT_EQ(qor::test::read_file(settings_of(root) + "/qorsearchpaths.txt"),
              "qor setsearchpath 5 " + root + "/deep \"deep one\";\n"
              "qor setsearchpath_nonrecursive 9 " + root + "/flat flat;\n");
}

TEST_F(EditorChild, Startup) {
    const std::string root = fs::path(home()).parent_path();
    struct expected {
        long slot;
        std::string path, label;
        long flags;
    } rows[] = {
        {1, "Startup:" + root + "/home/Documents/Qor 9/Library", "User Library", 17},
        {2, "Startup:" + root + "/shared/Qor 9/Library", "Global Library", 17},
        {3, "Startup:" + root + "/home/.local/share/Hollowmere/Qor 9/Examples", "Examples", 17},
        {4, "Startup:" + root + "/home/Documents/Qor 9/Snapshots", "Snapshots", 17},
        {5, root + "/deep", "deep one", 1},
        {9, root + "/flat", "flat", 0},
    };
    for (const expected &e : rows) {
        EXPECT_EQ(pref_path(e.slot), e.path) << e.slot;
        EXPECT_EQ(pref_label(e.slot), e.label) << e.slot;
        EXPECT_EQ(pref_flags(e.slot), e.flags) << e.slot;
    }
    EXPECT_EQ(path_getprefsize(PATHPREF_SEARCH), 9);
    EXPECT_TRUE(fs::is_directory(root + "/home/Documents/Qor 9/Library"));
    // Each folder is searched, with or without its subfolders.
    for (const char *file : {"deepfile.txt", "flatfile.txt"}) {
        char name[QOR_PATH_CHARS];
        std::snprintf(name, sizeof name, "%s", file);
        t_path found = 0;
        t_fourcc type = 0;
        EXPECT_EQ(locatefile_extended(name, &found, &type, nullptr, 0), 0) << file;
    }
    char name[QOR_PATH_CHARS] = "flatsub.txt";
    t_path found = 0;
    t_fourcc type = 0;
    EXPECT_NE(locatefile_extended(name, &found, &type, nullptr, 0), 0);
    symbol *help = nullptr;
    path_getprefstring(PATHPREF_HELP, 0, &help);
    EXPECT_STREQ(help->name, "Yorv:/help");
}

// A change made while the editor runs is saved at once; the built-in slots
// and the help folder never are.
TEST(SearchPathFile, ChangesAreSavedAtOnce) {
    const std::string root = qor::test::scratch_folder("editor-save");
    fs::create_directories(root + "/shared");
    run_editor_child("SaveAChange", root);
    EXPECT_EQ(qor::test::read_file(settings_of(root) + "/qorsearchpaths.txt"),
              "qor setsearchpath_nonrecursive 5 /somewhere <none>;\n"
              "qor setsearchpath 12 /twelve \"twelve label\";\n");
}

TEST_F(EditorChild, SaveAChange) {
    send_searchpath("setsearchpath_nonrecursive", {sym_atom("/somewhere")});
    send_searchpath("sethelppath", {sym_atom("/my/help")});
    EXPECT_EQ(path_setprefstring(PATHPREF_SEARCH, 12, gensym("/twelve"), 1, gensym("twelve label"), 1), 0);
}

}  // namespace
