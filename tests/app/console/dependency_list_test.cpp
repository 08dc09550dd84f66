// Dependency lists: the files a patcher needs, gathered from its boxes, its
// abstractions, its declared dependencies, the files its objects report,
// folders and packages; a refresh that reads only changed patcher files;
// exclusion from collectives; writing the patcher into a collective; the
// application's "buildcollective".
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/console/dependency_list.h"
#include "box_harness.h"
#include "folder_fixture.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_collectives.h"
#include "qor/qor_fileusage.h"
#include "quiet_core_table.h"
#include "test_support.h"

using namespace qor::test;
using qor::app::t_dependency;
using qor::app::t_dependencylist;

namespace {

// Saving is the editor's: the program runs as the editor.
const bool g_editor = [] { return setenv("QOR_TEST_TARGET_FLAGS", "1", 1) == 0; }();

symbol *Y(const char *s) { return gensym(s); }
// Packs four characters with the first in the highest byte: code("JSON") is 0x4A534F4E. The array
// reference of size 5 lets only a four-character literal plus its end mark compile, and the casts
// to unsigned char keep a character above 127 from spreading its sign bit over the other bytes.
constexpr t_fourcc code(const char (&c)[5]) {
    return (t_fourcc(static_cast<unsigned char>(c[0])) << 24) | (t_fourcc(static_cast<unsigned char>(c[1])) << 16) |
           (t_fourcc(static_cast<unsigned char>(c[2])) << 8) | t_fourcc(static_cast<unsigned char>(c[3]));
}

// "dl.count": counts how many were made and how many got loadbang.
long g_made = 0, g_loadbangs = 0;
// Made and registered on the first call, then shared. The constructor calls counter_class() again
// for its class, which works because objects are made only after the static is set; making one
// inside the initializer would re-enter it.
qorclass *counter_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("dl.count", as_method(+[](symbol *, long, atom *) -> void * {
                                    ++g_made;
                                    return object_alloc(counter_class());
                                }),
                                nullptr, sizeof(object), nullptr, ARG_ATOMS, 0);
        class_addmethod(k, as_method(+[](object *) { ++g_loadbangs; }), "loadbang", 0);
        class_register(Y("box"), k);
        return k;
    }();
    return c;
}

// A class loaded from a file of the folder.
qorclass *external_class(const char *name, t_path folder) {
    // A registered class outlives the test that made it, so a later SetUp finds it here and does
    // not register the name a second time.
    qorclass *c = class_findbyname(Y("box"), Y(name), nullptr);
    if (!c) {
        // The constructor must be a plain function pointer, so it cannot capture the class; it
        // looks the class up by the symbol the object was created with. That ties it to classes
        // registered under "box" with that same name.
        c = class_new(name, as_method(+[](symbol *s, long, atom *) -> void * {
                          return object_alloc(class_findbyname(gensym("box"), s, nullptr));
                      }),
                      nullptr, sizeof(object), nullptr, ARG_ATOMS, 0);
        class_register(Y("box"), c);
    }
    // Set on every call, also for a class found above, so that the class points to the folder of
    // the running test and not to that of an earlier one.
    class_setpath(c, folder);
    return c;
}

// "dl.usage": reports what the test sets.
std::vector<std::function<void(t_binbuf *)>> g_reports;
// Each object answers "fileusage" by running g_reports in the order they were pushed, all on the
// binbuf it is handed. A test therefore fills g_reports before the list is made, since making the
// list is what gathers the reports.
qorclass *usage_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("dl.usage", as_method(+[](symbol *, long, atom *) -> void * {
                                    return object_alloc(usage_class());
                                }),
                                nullptr, sizeof(object), nullptr, ARG_ATOMS, 0);
        class_addmethod(k, as_method(+[](object *, t_binbuf *b) {
                            for (auto &r : g_reports) r(b);
                        }),
                        "fileusage", ARG_DIRECT, 0);
        class_register(Y("box"), k);
        return k;
    }();
    return c;
}

// Builds the JSON text of a patcher with one newobj box per text and no lines: the first box is
// obj-1 at x 20, the second obj-2 at x 90. Texts go in unescaped, so they must hold no quotes or
// backslashes. `dependencies` is a comma-separated run of dep() results; when empty, the key is
// left out altogether.
std::string patcher_of(const std::vector<std::string> &texts, const std::string &dependencies = "") {
    std::string boxes;
    for (size_t i = 0; i < texts.size(); ++i)
        boxes += std::string(i ? ", " : "") + "{\"box\": {\"id\": \"obj-" + std::to_string(i + 1) +
                 "\", \"qorclass\": \"newobj\", \"text\": \"" + texts[i] + "\", \"patching_rect\": [" +
                 std::to_string(20 + 70 * i) + ", 20, 60, 22]}}";
    return "{\"patcher\": {\"boxes\": [" + boxes + "], \"lines\": []" +
           (dependencies.empty() ? "" : ", \"dependencies\": [" + dependencies + "]") + "}}";
}

// The type is written as its four characters; the list reports it as the packed number, so "fold"
// here is compared with code("fold") later.
std::string dep(const char *name, const char *type) {
    return std::string("{\"name\": \"") + name + "\", \"type\": \"" + type + "\"}";
}

// Takes a copy, so the caller's order is kept. Used where an entry has several sources and the
// test does not care in which order they were found.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// A copy of one entry's values, which stays valid when the list is refreshed or freed. The
// defaulted comparison covers every member, with the sources in order, so two whole snapshots can
// be compared before and after a refresh.
struct entry_view {
    std::string name;
    t_fourcc type;
    long flags;
    t_path path;
    std::vector<std::string> sources;
    uint64_t size, date;
    bool operator==(const entry_view &) const = default;
};

// Starting with a count of 0 and a null pointer asks the getter to allocate the atoms, which are
// then freed here. A getter that fails gives an empty vector, the same as an entry without
// sources.
std::vector<std::string> sources_of(object *e) {
    long ac = 0;
    atom *av = nullptr;
    std::vector<std::string> out;
    if (object_attr_getvalueof(e, Y("sources"), &ac, &av) != 0) return out;
    for (long i = 0; i < ac; ++i) out.emplace_back(atom_getsym(av + i)->name);
    if (av) sysmem_freeptr(av);
    return out;
}

// Owns what the tests open: patchers go into `made` and lists into `lists`, and TearDown frees
// both, so a test must not free them itself. Each test works in folder_, which is on the search
// path while it runs.
class DependencyLists : public folder_test {
protected:
    void SetUp() override {
        folder_test::SetUp();
        install_patcher_standins();
        jpatcher_api_init();
        counter_class();
        usage_class();
        external_class("dl.ext", folder_);
        path_addpath(folder_, 0, 0);
        symbol *kind = nullptr;
        // The kind is added only when .qorpat does not yet resolve to "patcher", so repeated
        // set-ups do not file it again.
        if (filekind_getname_fromfilename("x.qorpat", code("JSON"), &kind) != 0 || kind != Y("patcher"))
            filekind_add(Y("patcher"), Y(".qorpat"), Y("JSON"));
        // The tests compare these counters with absolute numbers, so each one has to start from
        // zero.
        g_made = g_loadbangs = 0;
        g_reports.clear();
    }
    void TearDown() override {
        // Lists go before the patchers they were made for, and the folder leaves the search path
        // only after both are gone.
        for (object *o : lists) object_free(o);
        for (object *p : made) object_free(p);
        g_reports.clear();
        path_removepath(folder_);
        path_freecache();
    }
    // The cache is emptied first so that files the test has just written are looked up afresh. A
    // null result is not recorded, and the tests assert on it.
    object *open(const char *name) {
        path_freecache();
        object *p = fileload(name, folder_);
        if (p) made.push_back(p);
        return p;
    }
    // The dependencies are gathered while the list is created, so files and reports must be in
    // place before this call. A null patcher is allowed and gives an empty list to which entries
    // can be added by message.
    object *list_of(object *p) {
        auto *l = static_cast<object *>(object_new(Y("nobox"), Y("dependencylist"), p));
        if (l) lists.push_back(l);
        return l;
    }
    static long size(object *l) { return static_cast<long>(reinterpret_cast<t_atom_long>(object_method(l, Y("getsize")))); }
    // The index travels as a pointer-sized argument, hence the cast through intptr_t. An index
    // past the end answers null.
    static object *at(object *l, long i) {
        return static_cast<object *>(object_method(l, Y("getindex"), reinterpret_cast<void *>(static_cast<intptr_t>(i))));
    }
    static std::vector<entry_view> entries(object *l) {
        std::vector<entry_view> out;
        for (long i = 0; i < size(l); ++i) {
            object *e = at(l, i);
            // Size and date are read straight from the structure, the other values through the
            // entry's attributes.
            auto *d = reinterpret_cast<t_dependency *>(e);
            out.push_back({object_attr_getsym(e, Y("name"))->name, static_cast<t_fourcc>(object_attr_getlong(e, Y("type"))),
                           static_cast<long>(object_attr_getlong(e, Y("flags"))),
                           static_cast<t_path>(object_attr_getlong(e, Y("path"))), sources_of(e), d->size, d->moddate});
        }
        return out;
    }
    // Returns the first match as a pointer into `all`, so the vector must outlive it; on a
    // temporary it holds only to the end of the full expression. As it stops at the first match,
    // duplicates need count_named.
    static const entry_view *named(const std::vector<entry_view> &all, const std::string &name) {
        for (const entry_view &e : all)
            if (e.name == name) return &e;
        return nullptr;
    }
    static long count_named(const std::vector<entry_view> &all, const std::string &name) {
        return std::count_if(all.begin(), all.end(), [&](const entry_view &e) { return e.name == name; });
    }
    // Creates the folder with its files inside folder_ and returns its path id; should the lookup
    // fail, the test is marked failed and the id stays 0.
    t_path subfolder(const std::string &name, const std::vector<std::string> &files) {
        std::filesystem::create_directories(path(name));
        for (const std::string &f : files) write(name + "/" + f, "data");
        t_path p = 0;
        EXPECT_EQ(path_getpath(folder_, name.c_str(), &p), 0);
        return p;
    }

    std::vector<object *> made, lists;
    // Must stay declared before `scope`, which keeps a pointer to it: members are destroyed in
    // reverse order, so the scope ends first.
    console heard;
    core_table_scope scope{&heard};
};

// --- Boxes and abstractions ------------------------------------------------------------------------

TEST_F(DependencyLists, ExternalsAndAbstractionsAreListedOnceWithEveryUser) {
    write("dl.abs.qorpat", patcher_of({"dl.ext"}));
    write("dl.mid.qorpat", patcher_of({"dl.abs"}));
    // dl.ext is used twice by the top patcher and once inside dl.abs, yet the patcher counts as
    // one source. dl.mid reaches it only through dl.abs and so is not among its sources.
    write("dl.top.qorpat", patcher_of({"dl.ext", "dl.ext", "dl.abs", "dl.abs", "dl.mid"}));
    object *p = open("dl.top.qorpat");
    ASSERT_NE(p, nullptr);
    const std::vector<entry_view> all = entries(list_of(p));
    EXPECT_EQ(count_named(all, "dl.ext"), 1);
    const entry_view *ext = named(all, "dl.ext");
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(sorted(ext->sources), (std::vector<std::string>{"dl.abs.qorpat", "dl.top.qorpat"}));
    ASSERT_EQ(count_named(all, "dl.abs.qorpat"), 1);
    const entry_view *abs = named(all, "dl.abs.qorpat");
    EXPECT_EQ(sorted(abs->sources), (std::vector<std::string>{"dl.mid.qorpat", "dl.top.qorpat"}));
    EXPECT_EQ(abs->type, code("JSON"));
    EXPECT_EQ(abs->path, folder_);
    EXPECT_EQ(abs->size, std::filesystem::file_size(path("dl.abs.qorpat")));
    EXPECT_NE(abs->date, 0u);
    ASSERT_NE(named(all, "dl.mid.qorpat"), nullptr);
    EXPECT_EQ(named(all, "dl.mid.qorpat")->sources, (std::vector<std::string>{"dl.top.qorpat"}));

    // The sources getter: too few slots fail, none are allocated.
    object *entry = nullptr;
    object *l = lists.back();
    for (long i = 0; i < size(l); ++i)
        if (object_attr_getsym(at(l, i), Y("name")) == Y("dl.abs.qorpat")) entry = at(l, i);
    ASSERT_NE(entry, nullptr);
    atom one[1];
    // dl.abs.qorpat has two sources, so room for one atom is an error and not a shortened answer.
    // With room for two, the caller's own array is filled and `av` still points to it.
    long ac = 1;
    atom *av = one;
    EXPECT_EQ(object_attr_getvalueof(entry, Y("sources"), &ac, &av), -1);
    atom two[2];
    ac = 2;
    av = two;
    EXPECT_EQ(object_attr_getvalueof(entry, Y("sources"), &ac, &av), 0);
    EXPECT_EQ(ac, 2);
    EXPECT_EQ(av, two);
}

// --- Declared patcher files, loading and refreshing ---------------------------------------------

TEST_F(DependencyLists, DeclaredPatcherFilesAreReadWithoutRunningThemAndReadAgainOnlyWhenChanged) {
    write("dl.one.qorpat", patcher_of({"dl.count", "dl.ext"}));
    write("dl.two.qorpat", patcher_of({"dl.count"}, dep("dl.note.txt", "TEXT")));
    write("dl.note.txt", "note");
    write("dl.broken.qorpat", "{\"patcher\": [");
    // The top patcher has no boxes of its own, so each dl.count made comes from reading a declared
    // file: one from dl.one.qorpat and one from dl.two.qorpat.
    write("dl.top.qorpat", patcher_of({}, dep("dl.one.qorpat", "JSON") + ", " + dep("dl.two.qorpat", "JSON") + ", " +
                                              dep("dl.broken.qorpat", "JSON") + ", " + dep("dl.gone.txt", "TEXT")));
    object *p = open("dl.top.qorpat");
    ASSERT_NE(p, nullptr);
    object *l = list_of(p);
    EXPECT_EQ(g_made, 2) << "each declared patcher file read once";
    EXPECT_EQ(g_loadbangs, 0) << "nothing in a file read for its dependencies runs";
    const std::vector<entry_view> first = entries(l);
    std::vector<std::string> names;
    for (const entry_view &e : first) names.push_back(e.name);
    // Each file is followed at once by what it needs in turn, ahead of the next declared one. The
    // broken file and the missing one keep their entries; dl.count, a class without a file, has
    // none.
    EXPECT_EQ(names, (std::vector<std::string>{"dl.one.qorpat", "dl.ext", "dl.two.qorpat", "dl.note.txt",
                                               "dl.broken.qorpat", "dl.gone.txt"}));
    EXPECT_EQ(named(first, "dl.one.qorpat")->flags, qor::app::DEPENDENCY_FLAG_EXPLICIT);
    EXPECT_EQ(named(first, "dl.note.txt")->flags, 0) << "explicit only for the list's own patcher";
    EXPECT_EQ(named(first, "dl.note.txt")->sources, (std::vector<std::string>{"dl.two.qorpat"}));
    EXPECT_EQ(named(first, "dl.ext")->sources, (std::vector<std::string>{"dl.one.qorpat"}));
    // Not found: type 0, path 0, no date and no size.
    EXPECT_EQ(*named(first, "dl.gone.txt"), (entry_view{"dl.gone.txt", 0, 1, 0, {"dl.top.qorpat"}, 0, 0}));

    // Nothing changed: nothing is read, the same entries.
    object_method(l, Y("refresh"));
    EXPECT_EQ(g_made, 2);
    EXPECT_EQ(entries(l), first);

    // One file changed: only it is read again.
    write("dl.two.qorpat", patcher_of({"dl.count", "dl.count"}, dep("dl.note.txt", "TEXT")));
    t_ptr_uint date = 0;
    ASSERT_EQ(path_getfilemoddate("dl.two.qorpat", folder_, &date), 0);
    // Moves the date well ahead, so that the change is noticed even if the rewrite fell within the
    // same clock tick as the first write.
    ASSERT_EQ(path_setfilemoddate("dl.two.qorpat", folder_, date + 60), 0);
    object_method(l, Y("refresh"));
    // Two from the first reading plus the two boxes of the new dl.two.qorpat; reading
    // dl.one.qorpat again as well would give 5.
    EXPECT_EQ(g_made, 4) << "dl.two.qorpat alone, with its two counters";
    EXPECT_EQ(g_loadbangs, 0);
    EXPECT_EQ(entries(l).size(), first.size());
    EXPECT_EQ(named(entries(l), "dl.note.txt")->sources, (std::vector<std::string>{"dl.two.qorpat"}));
}

// --- Folders ---------------------------------------------------------------------------------------

TEST_F(DependencyLists, AFileReachedDirectlyAndThroughAFolderLosesTheFolderFlag) {
    subfolder("dl.media", {"a.txt", "b.txt"});
    // The folder is declared before a.txt, so a.txt is already known as a folder's content when it
    // is named directly. It then loses the folder flag but keeps both sources, while b.txt,
    // reached only through the folder, keeps the flag.
    write("dl.top.qorpat", patcher_of({}, dep("dl.media", "fold") + ", " + dep("a.txt", "TEXT")));
    object *p = open("dl.top.qorpat");
    ASSERT_NE(p, nullptr);
    const std::vector<entry_view> all = entries(list_of(p));
    ASSERT_NE(named(all, "dl.media"), nullptr);
    EXPECT_EQ(named(all, "dl.media")->type, code("fold"));
    ASSERT_NE(named(all, "a.txt"), nullptr);
    ASSERT_NE(named(all, "b.txt"), nullptr);
    EXPECT_EQ(named(all, "a.txt")->flags, qor::app::DEPENDENCY_FLAG_EXPLICIT);
    EXPECT_EQ(named(all, "b.txt")->flags, qor::app::DEPENDENCY_FLAG_FROMONLYFOLDER);
    EXPECT_EQ(named(all, "b.txt")->sources, (std::vector<std::string>{"dl.media"}));
    EXPECT_EQ(sorted(named(all, "a.txt")->sources), (std::vector<std::string>{"dl.media", "dl.top.qorpat"}));
}

TEST_F(DependencyLists, ReportedFilesInsideAReportedFolderGoOnConsolidation) {
    const t_path media = subfolder("dl.media", {"a.txt", "b.txt"});
    // Captures the path id by value, since the function stays in g_reports until TearDown, after
    // the test's locals are gone.
    g_reports.push_back([media](t_binbuf *b) {
        fileusage_addfolder(b, media, 1);
        fileusage_addfile(b, 4, "a.txt", media);  // bit 2: covered by the folder
        fileusage_addfile(b, 1, "b.txt", media);  // found by scanning: stays
        fileusage_addfilename(b, 4, "elsewhere.txt");
    });
    write("elsewhere.txt", "x");
    write("dl.top.qorpat", patcher_of({"dl.usage"}));
    object *p = open("dl.top.qorpat");
    ASSERT_NE(p, nullptr);
    const std::vector<entry_view> all = entries(list_of(p));
    EXPECT_EQ(named(all, "a.txt"), nullptr);
    ASSERT_NE(named(all, "b.txt"), nullptr);
    EXPECT_EQ(named(all, "b.txt")->flags, qor::app::DEPENDENCY_FLAG_USAGE_BIT0);
    EXPECT_EQ(named(all, "b.txt")->sources, (std::vector<std::string>{"dl.usage"}));
    // Reported with the same 4 as a.txt, but it lies in folder_ itself and not in dl.media, so the
    // reported folder does not cover it.
    ASSERT_NE(named(all, "elsewhere.txt"), nullptr) << "outside the folder";
    ASSERT_NE(named(all, "dl.media"), nullptr);
    EXPECT_EQ(named(all, "dl.media")->flags, qor::app::DEPENDENCY_FLAG_ADDEDFOLDER | qor::app::DEPENDENCY_FLAG_FOLDERARG);
    // A folder's entry carries the path of the folder that holds it, not its own id.
    EXPECT_EQ(named(all, "dl.media")->path, folder_);
}

// --- Packages and exclusion ------------------------------------------------------------------------

TEST_F(DependencyLists, PackagesAreReportedWithTheirVersionAndKeepTheFirst) {
    t_dictionary *table = dictionary_new();
    t_dictionary *info = dictionary_new();
    dictionary_appendlong(info, Y("vol"), folder_);
    dictionary_appenddictionary(table, Y("dl.pkg"), reinterpret_cast<object *>(info));
    void *was = Y("##qor_packages##")->binding;
    // The package table is swapped for the test's own until it is put back below. Only EXPECT
    // checks stand in between, because a failing ASSERT would return with the binding still
    // pointing to this table.
    Y("##qor_packages##")->binding = table;
    t_binbuf *b = binbuf_new();
    atom versions[2];
    // The version atoms are joined to the package name: "v" and 2 give dl.pkg_v2.
    atom_setsym(versions, Y("v"));
    atom_setlong(versions + 1, 2);
    t_atomarray *v = atomarray_new(2, versions);
    fileusage_addpackage(b, "dl.pkg", v);
    fileusage_addpackage(b, "dl.pkg", nullptr);
    // This name is not in the table, so the report writes nothing for it.
    fileusage_addpackage(b, "dl.nofolder", v);
    char **h = sysmem_newhandle(0);
    long n = 0;
    binbuf_totext(b, h, &n);
    const std::string text(*h, static_cast<size_t>(n));
    sysmem_freehandle(h);
    EXPECT_EQ(text.find("nofolder"), std::string::npos);
    EXPECT_NE(text.find("#CX addpackage dl.pkg dl.pkg_v2"), std::string::npos) << text;
    object_free(reinterpret_cast<object *>(b));
    object_free(reinterpret_cast<object *>(v));
    // Put back before the table is freed, so the binding never points to a freed dictionary.
    Y("##qor_packages##")->binding = was;
    object_free(reinterpret_cast<object *>(table));

    object *l = list_of(nullptr);
    EXPECT_EQ(size(l), 0);
    EXPECT_EQ(at(l, 0), nullptr);
    // The same package is added with two versions; the first one stays, and the second neither
    // adds an entry nor a source.
    for (const char *version : {"dl.pkg_1", "dl.pkg_2"}) {
        atom a[2];
        atom_setsym(a, Y("dl.pkg"));
        atom_setsym(a + 1, Y(version));
        object_method_typed(l, Y("addpackage"), 2, a, nullptr);
    }
    // For a package the source is the versioned name, not the patcher that uses it; path, size and
    // date stay 0.
    EXPECT_EQ(entries(l), (std::vector<entry_view>{{"dl.pkg", code("pkg@"), 0x10, 0, {"dl.pkg_1"}, 0, 0}}));
    auto filtered = [l](long flags) {
        return reinterpret_cast<t_atom_long>(object_method(l, Y("getfilteredsize"), reinterpret_cast<void *>(flags)));
    };
    EXPECT_EQ(filtered(0), 1);
    EXPECT_EQ(filtered(8), 0);
    // A list made without a patcher has nothing to write and answers -1.
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(l, Y("buildtofile"))), -1);
}

TEST_F(DependencyLists, FactoryExternalsStayOutOfCollectivesWhenAsked) {
    // The two externals differ only in Info.json, so the filter's result can depend on nothing but
    // the yorvfactoryexternal entry.
    for (const char *name : {"dl.fact", "dl.own"}) {
        std::filesystem::create_directories(path(std::string(name) + ".qbo"));
        if (!std::strcmp(name, "dl.fact"))
            write(std::string(name) + ".qbo/Info.json", R"({"YorvObjectProperties": {"yorvfactoryexternal": "yes"}})");
        else
            write(std::string(name) + ".qbo/Info.json", R"({"YorvObjectProperties": {}})");
        external_class(name, folder_);
    }
    write("dl.top.qorpat", patcher_of({"dl.fact", "dl.own"}));
    object *p = open("dl.top.qorpat");
    ASSERT_NE(p, nullptr);
    object *l = list_of(p);
    const std::vector<entry_view> all = entries(l);
    ASSERT_EQ(all.size(), 2u);
    // The entry takes the name of the .qbo found in the class's folder; dl.ext, which has none
    // there, is listed under its bare name.
    ASSERT_NE(named(all, "dl.fact.qbo"), nullptr);
    EXPECT_EQ(named(all, "dl.fact.qbo")->type, code("iLaX"));
    auto filtered = [l](long flags) {
        return reinterpret_cast<t_atom_long>(object_method(l, Y("getfilteredsize"), reinterpret_cast<void *>(flags)));
    };
    EXPECT_EQ(filtered(0), 2);
    // Flag 1 leaves out dl.fact.qbo, so of the two entries only dl.own.qbo is counted.
    EXPECT_EQ(filtered(1), 1);
}

// --- Collectives -----------------------------------------------------------------------------------

TEST_F(DependencyLists, BuildingACollectiveWritesThePatcherAndThePlaceholder) {
    write("dl.top.qorpat", patcher_of({"dl.ext"}));
    object *p = open("dl.top.qorpat");
    ASSERT_NE(p, nullptr);
    object *l = list_of(p);
    // Each flag value gets a file name of its own, so the second round cannot read what the first
    // one wrote.
    for (long flags : {0L, 2L}) {
        const std::string name = "dl.coll" + std::to_string(flags) + ".qbc";
        t_xpcoll *coll = nullptr;
        ASSERT_EQ(xpcoll_beginwrite(name.c_str(), folder_, &coll), 0);
        EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(l, Y("buildcollective"), coll, reinterpret_cast<void *>(flags))), 0);
        // Writing has to be ended before the file is opened for reading below.
        ASSERT_EQ(xpcoll_endwrite(coll), 0);
        t_xpcoll *read = xpcoll_open(name.c_str(), folder_, 0, 0, 0, nullptr);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(xpcoll_getentryflags(read, Y("dl.top.qorpat")), 17);
        t_fourcc type = 0;
        const t_path vol = xpcoll_getvol(reinterpret_cast<object *>(read));
        EXPECT_EQ(xpcoll_gettype("dl.top.qorpat", vol, nullptr, 0, &type), 0);
        EXPECT_EQ(type, code("JSON"));
        // Flag 2 adds the placeholder entry; without it the type lookup must fail, which shows
        // that the entry is not written by default.
        if (flags & 2) {
            EXPECT_EQ(xpcoll_getentryflags(read, Y("fff888aaakkkeee")), 32);
            EXPECT_EQ(xpcoll_gettype("fff888aaakkkeee", vol, nullptr, 0, &type), 0);
            EXPECT_EQ(type, code("bJAM"));
        } else {
            EXPECT_NE(xpcoll_gettype("fff888aaakkkeee", vol, nullptr, 0, &type), 0);
        }
        xpcoll_dereference(read);
    }
}

}  // namespace
