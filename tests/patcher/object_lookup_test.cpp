// Looking an object up by class name: registered classes, externals along
// the search path or in the folder given for the next lookup, external
// priority, what the console says when nothing fits (the package hint and
// the objects no longer supported), and a missing name searched for once
// until what a search looks at changes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "patcher_standins.h"
#include "quiet_patcher_table.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "qor/qor_interfaces.hpp"
#include "quiet_core_table.h"
#include "test_support.h"

using namespace qor::test;
using ::testing::ElementsAre;

namespace {

const std::string kBundlesDir = qor::test::test_externals_dir();
const char *const kBundles = kBundlesDir.c_str();
constexpr t_fourcc kExternal = 0x694C6158;  // iLaX

// Records the console and loads externals for real. Counts the searches of
// one name: each search by name first asks whether a collective being
// loaded holds it.
class loading_console : public console {
public:
    long external_load(const char *filename, t_path path, symbol *classname) override {
        return ::external_load(filename, path, classname);
    }
    short event_locatefile_collectiveload(char *name, t_path *, t_fourcc *, const t_fourcc *, short) override {
        if (name && watched == name) ++searches;
        return -1;
    }
    std::string watched;
    int searches = 0;
};

// The package server's list, as the test sets it (null: none).
struct package_table final : quiet_qorpatcher_interface {
    t_dictionary *packages = nullptr;
    void *packages_getserverpackages() override { return packages; }
};

t_path folder_id(const std::string &folder) {
    t_path path = 0;
    char name[QOR_PATH_CHARS];
    return path_frompathname(folder.c_str(), &path, name) == 0 ? path : 0;
}

class ObjectLookup : public ::testing::Test {
protected:
    void SetUp() override {
        install_patcher_standins();
        qorpatcher_set_interface(&packages_);
        external_loadfailclear(nullptr, nullptr, 0, nullptr);
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = scratch_folder(std::string("ObjectLookup-") + info->name());
    }
    void TearDown() override {
        for (t_path p : added_) path_removepath(p);
        path_freecache();
        preferences_setchar("prioritizeexterns", 0);
        if (packages_.packages) object_free(packages_.packages);
        register_qorcore_interface();
    }
    // Puts a folder on the search path (after its files were written).
    t_path search(const std::string &folder) {
        t_path p = folder_id(folder);
        path_addpath(p, 0, 0);
        added_.push_back(p);
        return p;
    }
    void write(const std::string &name, const std::string &text) {
        std::ofstream(root_ + "/" + name, std::ios::trunc) << text;
    }
    // A folder of its own below the test's folder.
    std::string folder(const std::string &name) {
        const std::string f = root_ + "/" + name;
        std::filesystem::create_directories(f);
        return f;
    }
    object *lookup(const char *name, std::vector<atom> args = {}) {
        return static_cast<object *>(newload(gensym(name), static_cast<long>(args.size()), args.data()));
    }
    static std::string classname_of(object *o) { return o ? object_classname(o)->name : "(none)"; }
    // The lines posted since the mark.
    std::vector<std::string> lines_since(size_t mark) {
        std::vector<std::string> all = console_.lines();
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(mark, all.size())), all.end());
    }

    std::string root_;
    std::vector<t_path> added_;
    package_table packages_;
    loading_console console_;
    core_table_scope scope_{&console_};
};

TEST_F(ObjectLookup, ARegisteredClassIsFoundWhateverTheLetterCase) {
    object *o = lookup("PT.Pass");
    EXPECT_EQ(classname_of(o), "pt.pass");
    if (o) object_free(o);
    // The object maker's "anything" is the same lookup.
    object *maker = static_cast<object *>(gensym("#N")->binding);
    ASSERT_NE(maker, nullptr);
    o = static_cast<object *>(typedmess(maker, gensym("pt.PASS"), 0, nullptr));
    EXPECT_EQ(classname_of(o), "pt.pass");
    if (o) object_free(o);
}

TEST_F(ObjectLookup, NothingToMakeIsSaidWithWhatMayHelp) {
    write("qordeprecated.json",
          R"({"deprecated": {"lk.retired": {"version": "7.3.6"}, "lk.gone": {}}})");
    search(root_);
    struct row {
        const char *name;
        const char *packages;  // the server's list as JSON, or null
        std::vector<std::string> lines;
        long bug_rows;  // posts at the bug level
    };
    const row rows[] = {
        {"lk.nothing", nullptr, {"lk.nothing: No such object"}, 0},
        {"lk.offered", R"({"Goodies": {"filelist": {"externals": ["lk.other.qbo", "lk.offered.qbo"]}}})",
         {"lk.offered: No such object", "lk.offered: object is available in the Goodies package"}, 1},
        // A package hint takes the place of the deprecation notes.
        {"lk.retired", R"({"Old": {"filelist": {"externals": ["lk.retired.qbo"]}}})",
         {"lk.retired: No such object", "lk.retired: object is available in the Old package"}, 1},
        {"lk.retired", R"({"Other": {"filelist": {"externals": ["lk.else.qbo"]}}, "Empty": {}})",
         {"lk.retired: No such object", "lk.retired is no longer supported",
          "the last version containing lk.retired is 7.3.6"},
         0},
        {"lk.gone", nullptr, {"lk.gone: No such object", "lk.gone is no longer supported"}, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        if (packages_.packages) object_free(packages_.packages);
        packages_.packages = r.packages ? dictionary_fromjson(r.packages) : nullptr;
        const size_t mark = console_.lines().size();
        EXPECT_EQ(lookup(r.name), nullptr);
        std::vector<std::string> said;
        for (const std::string &l : lines_since(mark))
            if (l.find("lk.") != std::string::npos) said.push_back(l);
        EXPECT_EQ(said, r.lines);
        long bugs = 0;
        std::vector<console::post> posts = console_.posts();
        for (size_t i = mark; i < posts.size(); ++i) bugs += posts[i].kind == POST_BUG;
        EXPECT_EQ(bugs, r.bug_rows);
    }
}

TEST_F(ObjectLookup, TheFolderGivenForTheNextLookupServesThatLookupOnly) {
    const t_path bundles = folder_id(kBundles);
    ASSERT_NE(bundles, 0) << kBundles;
    // Not on the search path: only the given folder finds it.
    loader_setpath(kExternal, bundles);
    object *o = lookup("qe_mainonly");
    EXPECT_EQ(classname_of(o), "qe_mainonly");
    if (o) object_free(o);
    // Gone afterwards: the next name is not looked for there.
    size_t mark = console_.lines().size();
    EXPECT_EQ(lookup("qe_noentry"), nullptr);
    EXPECT_THAT(lines_since(mark), ElementsAre("qe_noentry: No such object"));
    // Also gone when a registered class answered before any file was sought.
    loader_setpath(kExternal, bundles);
    o = lookup("pt.pass");
    EXPECT_EQ(classname_of(o), "pt.pass");
    if (o) object_free(o);
    mark = console_.lines().size();
    EXPECT_EQ(lookup("qe_noentry"), nullptr);
    EXPECT_THAT(lines_since(mark), ElementsAre("qe_noentry: No such object"));
}

TEST_F(ObjectLookup, APatcherFileAlongTheSearchPathIsMadeAsAnAbstraction) {
    write("lk.abs.qorpat", R"({"patcher": {"boxes": [], "lines": []}})");
    write("lk.notes.txt", "just some text\n");
    search(root_);
    // With or without external priority: with it, the externals are only
    // looked for first.
    for (char priority : {0, 1}) {
        SCOPED_TRACE(priority ? "external priority" : "no priority");
        preferences_setchar("prioritizeexterns", priority);
        object *o = lookup("lk.abs");
        EXPECT_EQ(classname_of(o), "jpatcher");
        if (o) object_free(o);
    }
    EXPECT_FALSE(console_.heard("No such object"));
    // A text that describes no patcher is no abstraction.
    EXPECT_EQ(lookup("lk.notes"), nullptr);
    EXPECT_TRUE(console_.heard("lk.notes: No such object"));
}

// An external found along the search path that makes nothing leaves no box
// without a word: whether its loader said why (no entry point) or not (a
// plain file with the bundle's suffix, a library whose entry point registers
// another class), the name is said to make no object.
TEST_F(ObjectLookup, AnExternalFoundThatMakesNothingIsSaidSo) {
    namespace fs = std::filesystem;
    const std::string d = folder("bundles");
    fs::copy(kBundlesDir + "/qe_noentry.qbo", d + "/qe_noentry.qbo", fs::copy_options::recursive);
    std::ofstream(d + "/lk.flat.qbo") << "not a bundle\n";
    fs::create_directories(d + "/lk.other.qbo");
    fs::copy_file(kBundlesDir + "/qe_toppatcher.qbo/qe_toppatcher.so", d + "/lk.other.qbo/lk.other.so");
    search(d);
    struct row {
        const char *name;
        std::vector<std::string> lines;
    };
    const row rows[] = {
        {"qe_noentry",
         {"qe_noentry: unable to load extern, object has no function named 'ext_main' or 'main'",
          "qe_noentry: No such object"}},
        {"lk.flat", {"lk.flat: No such object"}},
        {"lk.other", {"lk.other: No such object"}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const size_t mark = console_.lines().size();
        EXPECT_EQ(lookup(r.name), nullptr);
        std::vector<std::string> said;
        for (const std::string &l : lines_since(mark))
            if (l.find(r.name) != std::string::npos) said.push_back(l);
        EXPECT_EQ(said, r.lines);
    }
}

TEST_F(ObjectLookup, WithExternalPriorityAnExternalWinsOverAPatcherFileOfItsName) {
    write("qe_counter.qorpat", R"({"patcher": {"boxes": [], "lines": []}})");
    search(kBundles);
    search(root_);
    preferences_setchar("prioritizeexterns", 1);
    ASSERT_EQ(preferences_getchar("prioritizeexterns"), 1);
    atom a;
    atom_setlong(&a, 5);
    object *o = lookup("qe_counter", {a});
    EXPECT_EQ(classname_of(o), "qe_counter");
    if (o) object_free(o);
    EXPECT_FALSE(console_.heard("No such object"));
}

TEST_F(ObjectLookup, TheBindingOfTheCurrentPatcherSurvivesALookup) {
    object *p = make_patcher();
    gensym("#P")->binding = p;
    EXPECT_EQ(lookup("lk.nowhere"), nullptr);
    EXPECT_EQ(gensym("#P")->binding, p);
    gensym("#P")->binding = nullptr;
    object_free(p);
}

constexpr const char *kEmptyPatcher = R"({"patcher": {"boxes": [], "lines": []}})";

// A patcher document of n object boxes of the text, unconnected.
std::string boxes_of(int n, const char *text) {
    std::string t = R"({"patcher": {"boxes": [)";
    for (int i = 0; i < n; ++i)
        t += std::string(i ? ", " : "") + R"({"box": {"id": "obj-)" + std::to_string(i + 1) +
             R"(", "qorclass": "newobj", "text": ")" + text + R"(", "patching_rect": [0.0, 0.0, 50.0, 22.0]}})";
    return t + R"(], "lines": []}})";
}

// A patcher of a thousand boxes of a name that is nowhere searches the disk
// once, and still says of each box that there is no such object. Once the
// work is over (the main queue has run), opening it again looks again: an
// abstraction put beside it meanwhile is found.
TEST_F(ObjectLookup, AThousandBoxesOfAMissingNameSearchTheDiskOnce) {
    write("thousand.qorpat", boxes_of(1000, "lk.thousand"));
    console_.watched = "lk.thousand";
    const t_path here = folder_id(root_);
    object *p = static_cast<object *>(jpatcher_load("thousand.qorpat", here, 0, nullptr));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(console_.searches, 1);
    EXPECT_EQ(console_.count("lk.thousand: No such object"), 1000);
    object_free(p);

    write("lk.thousand.qorpat", kEmptyPatcher);
    sched_dequeue();
    p = static_cast<object *>(jpatcher_load("thousand.qorpat", here, 0, nullptr));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(console_.count("lk.thousand: No such object"), 1000) << "the abstraction is found";
    object_free(p);
}

// While a name is known to be missing, each change of what a search looks
// at lets it be looked for again and found.
TEST_F(ObjectLookup, AMissingNameIsLookedForAgainWhenWhatASearchSeesChanges) {
    const t_path previous_default = path_getdefault();
    const std::string empty = folder("empty");
    struct change {
        const char *name;
        std::function<void(const std::string &folder)> before, after;
    };
    const change changes[] = {
        {"lk.joins", [](const std::string &) {}, [&](const std::string &f) { search(f); }},
        {"lk.appears", [&](const std::string &f) { search(f); },
         [](const std::string &f) { path_pathcache_notifyfolderchanged(path_getcache(), folder_id(f)); }},
        {"lk.default", [&](const std::string &) { path_setdefault(folder_id(empty), 0); },
         [](const std::string &f) { path_setdefault(folder_id(f), 0); }},
        {"lk.workdone", [](const std::string &f) { path_setdefault(folder_id(f), 0); },
         [](const std::string &) { sched_dequeue(); }},
    };
    for (const change &c : changes) {
        SCOPED_TRACE(c.name);
        const std::string f = folder(c.name);
        console_.watched = c.name;
        console_.searches = 0;
        c.before(f);
        EXPECT_EQ(lookup(c.name), nullptr);
        EXPECT_EQ(lookup(c.name), nullptr);
        EXPECT_EQ(console_.searches, 1);
        std::ofstream(f + "/" + c.name + ".qorpat") << kEmptyPatcher;
        c.after(f);
        object *o = lookup(c.name);
        EXPECT_EQ(classname_of(o), "jpatcher");
        if (o) object_free(o);
        path_setdefault(previous_default, 0);
    }
    // A name the name table comes to record as defined in another file is
    // looked for under that file's name.
    const std::string defined = folder("lk.defined");
    std::ofstream(defined + "/lk.definer.qorpat") << kEmptyPatcher;
    search(defined);
    EXPECT_EQ(lookup("lk.defined.box"), nullptr);
    atom args[2];
    atom_setsym(args, gensym("lk.defined.box"));
    atom_setsym(args + 1, gensym("lk.definer"));
    typedmess(static_cast<object *>(gensym("qor")->binding), gensym("objectfile"), 2, args);
    object *o = lookup("lk.defined.box");
    EXPECT_EQ(classname_of(o), "jpatcher");
    if (o) object_free(o);
}

}  // namespace

namespace {

// However many arguments a lookup is given, an abstraction gets the first nine.
TEST_F(ObjectLookup, AnAbstractionGetsTheFirstArgumentsOfALongList) {
    write("lk.many.qorpat", R"({"patcher": {"boxes": [], "lines": []}})");
    search(root_);
    std::vector<atom> args(65536);
    for (size_t i = 0; i < args.size(); ++i) atom_setlong(&args[i], static_cast<t_atom_long>(i + 7));
    object *o = lookup("lk.many", args);
    ASSERT_EQ(classname_of(o), "jpatcher");
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(o, gensym("arguments"), &ac, &av), 0);
    ASSERT_GE(ac, 2);
    EXPECT_EQ(atom_getlong(av + 1), 7) << "after the instance number, the first given argument";
    sysmem_freeptr(av);
    object_free(o);
}

}  // namespace
