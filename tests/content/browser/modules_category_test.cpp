// The module categories over an index of clippings and snippets: the
// package tree of "Modules", a package's own category, the names and drags
// of their rows, and the start-up that files a category per package.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "browser_owner_fixture.h"
#include "content/browser/category_owner.h"
#include "content/browser/modules_category.h"
#include "content/database/browser_model.h"
#include "content/database/file_index.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "test_support.h"

using namespace qor::content;

namespace {

// Runs the module category owners over a small index of made-up clippings and snippets. Each
// fixture test makes an owner, which gets a base query at once, then reads its tabs and sends
// queries through the shared browser model; the rows land in a results catcher that the fixture
// keeps. Tabs are written as one string with their folders in brackets, such as "P [All,a,b]", so
// that a whole tree compares in one line. The last test instead runs the start-up over real
// folders on disk and a package table bound to a global symbol, and puts back the binding and the
// creator it added.
std::vector<std::string> labels_of(t_dictionary *tabs) {
    std::vector<std::string> out;
    long ac = 0;
    atom *av = nullptr;
    if (!tabs || dictionary_getatoms(tabs, gensym("tabs"), &ac, &av) != 0) return out;
    for (long i = 0; i < ac; ++i) {
        auto *tab = reinterpret_cast<t_dictionary *>(atom_getobj(av + i));
        symbol *label = nullptr;
        dictionary_getsym(tab, gensym("label"), &label);
        std::string text = label ? label->name : "?";
        long sc = 0;
        atom *sv = nullptr;
        if (dictionary_getatoms(tab, gensym("subcategories"), &sc, &sv) == 0) {
            text += " [";
            for (long j = 0; j < sc; ++j) text += std::string(j ? "," : "") + atom_getsym(sv + j)->name;
            text += "]";
        }
        out.push_back(text);
    }
    return out;
}

// The file name serves as both _name and _filename. The path is the folder without the file, and
// its last part is what the tabs show: "/pk/P/clippings/b" gives "b".
index_row module_row(const char *file, const char *kind, const char *path, const char *package,
                     const char *desc = "") {
    return {{"_name", file}, {"_filename", file}, {"_kind", kind},   {"_path", path},
            {"_package", package}, {"_desc", desc}, {"_status", ""}};
}

class ModulesCategory : public qor::test::browser_owner_test {
protected:
    void SetUp() override {
        browser_owner_test::SetUp();
        // Runs once per process, because the classes stay registered between tests. Both names are
        // displaced before the two initclass calls.
        static const bool own = [] {
            qor::test::displace_class("nobox", "modules_categoryowner");
            qor::test::displace_class("nobox", "singlemod_categoryowner");
            modules_categoryowner_initclass();
            singlemod_categoryowner_initclass();
            return true;
        }();
        (void)own;
        // Nine rows, of which eight are modules and one is a help file that must stay out. The
        // order is deliberately not sorted (folder b comes before a). O'Brien and x'y carry quotes
        // into the statements, and "100%" sits beside "100x" so that a percent sign taken as a
        // wildcard would list one row too many.
        const std::vector<index_row> rows = {
            module_row("p.osc.qorpat", "clipping", "/pk/P/clippings/b", "P", "an oscillator"),
            module_row("p.lfo.qorpat", "clipping", "/pk/P/clippings/a", "P"),
            module_row("p.ab.qorpat", "snippetfile", "/pk/P/snippets/b", "P"),
            module_row("core.qorpat", "clipping", "/app/Qor/clippings/util", "Qor"),
            module_row("tarv.qorpat", "clipping", "/app/tarv/clippings/t", "Qor for Tarv"),
            module_row("irish.qorpat", "clipping", "/pk/O'Brien/clippings/x'y", "O'Brien"),
            module_row("pct.qorpat", "clipping", "/pk/Pct/clippings/100%", "Pct"),
            module_row("pcx.qorpat", "clipping", "/pk/Pct/clippings/100x", "Pct"),
            module_row("help.qorhelp", "helpfile", "/pk/P/help", "P"),
        };
        ASSERT_EQ(file_index_build({}, {}, rows), 0);
    }
    // The owners are freed while the index is still there, and the index is cleared before the
    // base fixture is torn down.
    void TearDown() override {
        for (object *o : owners_) object_free(o);
        file_index_clear();
        browser_owner_test::TearDown();
    }
    // Hands the owner to the fixture, which frees it in TearDown, and runs the base query so that
    // its tabs can be read. It returns its argument so that creation and scan fit in one
    // expression.
    object *own(object *o) {
        owners_.push_back(o);
        object_method(browsermodel_get(), gensym("basequery"), o);
        return o;
    }
    std::vector<std::string> tabs(object *owner) {
        t_dictionary *d = nullptr;
        object_method(owner, gensym("filtertab"), &d);
        auto out = labels_of(d);
        if (d) object_free(reinterpret_cast<object *>(d));
        return out;
    }
    // Tab and subcategory are numbers sent in pointer-sized arguments. Both count from 0, and
    // subcategory 0 is "All". The caller owns the dictionary until it passes it to listed().
    t_dictionary *ouc(object *owner, long tab, long sub) {
        t_dictionary *d = nullptr;
        object_method(owner, gensym("ouc_dictionary"), reinterpret_cast<void *>(tab), reinterpret_cast<void *>(sub),
                      &d);
        return d;
    }
    // "displayname|filename" of the listed rows; the catcher keeps the last list.
    std::vector<std::string> listed(object *owner, const char *text, t_dictionary *extra) {
        t_dictionary *query = dictionary_new();
        dictionary_appendsym(query, gensym("text"), gensym(text));
        dictionary_appenddictionary(query, gensym("extra"), reinterpret_cast<object *>(extra));
        object_method(browsermodel_get(), gensym("query"), catcher_.get(), owner, query);
        object_free(reinterpret_cast<object *>(query));
        std::vector<std::string> out;
        for (long i = 0; i < catcher_.rows(); ++i)
            out.push_back(catcher_.field(i, "displayname") + "|" + catcher_.field(i, "filename"));
        return out;
    }
    // Builds by hand the selection for a fixed tab, 0 for "All" and 1 for "Recent", without asking
    // the owner for it.
    static t_dictionary *label_tab(long label) {
        t_dictionary *d = dictionary_new();
        dictionary_appendlong(d, gensym("label"), label);
        return d;
    }
    std::vector<object *> owners_;
    // A member and not a local, so that a test can still ask for the number of rows after listed()
    // has returned. The next listing replaces what it holds.
    qor::test::results_catcher catcher_;
};

TEST(ModuleNames, PrefixFolderAndIcon) {
    atom def[2];
    atom_setsym(def, gensym("P"));
    atom_setsym(def + 1, gensym("p."));
    // Gives package P the prefix "p.". The listings expected further down, such as osc for
    // p.osc.qorpat, rest on the same prefix.
    qor_definemodule(nullptr, gensym("definemodule"), 2, def);
    bool stripped = false;
    EXPECT_EQ(module_displayname("p.osc.qorpat", gensym("P"), &stripped), "osc");
    EXPECT_TRUE(stripped);
    // A package with no defined prefix keeps the whole name and loses just the extension. The flag
    // was true from the call before, so false shows that it is written each time.
    EXPECT_EQ(module_displayname("p.osc.qorpat", gensym("Undefined151"), &stripped), "p.osc");
    EXPECT_FALSE(stripped);
    // A null package is accepted, and a name without an extension comes back whole.
    EXPECT_EQ(module_displayname("noext", nullptr, &stripped), "noext");

    // The folder is what follows the last slash; without a slash, or for null, it is empty.
    EXPECT_EQ(module_folder("/a/b/c"), "c");
    EXPECT_EQ(module_folder("nofolder"), "");
    EXPECT_EQ(module_folder(nullptr), "");

    // With no icon named, the file name is made from the package, its space replaced by an
    // underscore. A named icon is taken unchanged.
    EXPECT_EQ(singlemod_toolbar_iconfile(gensym("My Pack"), gensym("")), "My_Pack_toolbar.svg");
    EXPECT_EQ(singlemod_toolbar_iconfile(gensym("My Pack"), gensym("mine.svg")), "mine.svg");
}

TEST_F(ModulesCategory, PackageTreeLeavesOutTheApplicationsPackages) {
    object *modules = own(modules_categoryowner_new(gensym("browser_module"), gensym("box")));
    ASSERT_NE(modules, nullptr);
    // Packages and their folders are both sorted, so P shows a before b although the index has b
    // first. "Qor" and "Qor for Tarv" have modules in the index but get no tab.
    EXPECT_EQ(tabs(modules), (std::vector<std::string>{"All", "Recent", "O'Brien [All,x'y]", "P [All,a,b]",
                                                      "Pct [All,100%,100x]"}));
    // Tab 3 is P: its second folder is b.
    t_dictionary *d = ouc(modules, 3, 2);
    symbol *category = nullptr, *sub = nullptr;
    dictionary_getsym(d, gensym("category"), &category);
    dictionary_getsym(d, gensym("subcategory"), &sub);
    EXPECT_STREQ(category->name, "P");
    EXPECT_STREQ(sub->name, "b");
    long count = -1;
    object_method(modules, gensym("submenucount"), reinterpret_cast<void *>(3), &count);
    // P shows All, a and b, but "All" is not counted, which leaves 2.
    EXPECT_EQ(count, 2);
    // count still holds 2 here, so the 0 expected next has to be written by the call.
    object_method(modules, gensym("submenucount"), reinterpret_cast<void *>(1), &count);
    EXPECT_EQ(count, 0);

    // "All" still lists the application's packages' modules, never other kinds.
    const auto all = listed(modules, "", label_tab(0));
    // The nine rows of the index less the help file.
    EXPECT_EQ(all.size(), 8u);
    EXPECT_NE(std::find(all.begin(), all.end(), "core|core.qorpat"), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), "tarv|tarv.qorpat"), all.end());

    // A package and folder tab; quotes and wildcards in names are text.
    EXPECT_EQ(listed(modules, "", d), (std::vector<std::string>{"ab|p.ab.qorpat", "osc|p.osc.qorpat"}));
    EXPECT_EQ(listed(modules, "", ouc(modules, 2, 1)), (std::vector<std::string>{"irish|irish.qorpat"}));
    // Subcategory 1 is the folder "100%". Read as a pattern it would match "100x" as well and
    // bring in pcx.qorpat.
    EXPECT_EQ(listed(modules, "", ouc(modules, 4, 1)), (std::vector<std::string>{"pct|pct.qorpat"}));
    // The search text: short texts at the start or after a dot.
    EXPECT_EQ(listed(modules, "os", ouc(modules, 3, 0)), (std::vector<std::string>{"osc|p.osc.qorpat"}));
    // "sc" occurs inside "osc", but two letters are too few for a match in the middle. Three are
    // enough, as "ore" in "core" shows below.
    EXPECT_EQ(listed(modules, "sc", label_tab(0)), (std::vector<std::string>{}));
    EXPECT_EQ(listed(modules, "lf", label_tab(0)), (std::vector<std::string>{"lfo|p.lfo.qorpat"}));
    EXPECT_EQ(listed(modules, "ore", label_tab(0)), (std::vector<std::string>{"core|core.qorpat"}));
    // A lone quote is plain text that no module name contains, so the answer is an empty list.
    EXPECT_EQ(listed(modules, "'", label_tab(0)), (std::vector<std::string>{}));
}

TEST_F(ModulesCategory, RowsDetailsAndDrags) {
    object *modules = own(modules_categoryowner_new(gensym("browser_module"), gensym("box")));
    // Called for what it leaves in catcher_; the returned names are not needed.
    listed(modules, "osc", label_tab(0));
    ASSERT_EQ(catcher_.rows(), 1);
    // The owner's details: the name without prefix and the description.
    t_dictionary *result = dictionary_new();
    dictionary_appendsym(result, gensym("filename"), gensym("p.osc.qorpat"));
    dictionary_appendsym(result, gensym("kind"), gensym("clipping"));
    t_dictionary *meta = dictionary_new();
    dictionary_appendstring(meta, gensym("path"), "/pk/P/clippings/b");
    dictionary_appendstring(meta, gensym("description"), "an <oscillator>");
    dictionary_appendsym(meta, gensym("name"), gensym("osc"));
    dictionary_appenddictionary(result, gensym("metadata"), reinterpret_cast<object *>(meta));
    const char *text = nullptr;
    char mustfree = 1;
    object_method(modules, gensym("makedetails"), result, &text, &mustfree);
    // The index describes this module without angle brackets, so the escaped ones show that the
    // text comes from the metadata of the result.
    EXPECT_STREQ(text, "<b>osc</b> - an &lt;oscillator&gt;");
    // It started as 1, so the owner has set it to 0: the text is not the caller's to free.
    EXPECT_EQ(mustfree, 0);
    // No icon for a package without one.
    t_jsurface *image = reinterpret_cast<t_jsurface *>(1);
    object_method(modules, gensym("getdetailsimage"), result, &image);
    EXPECT_EQ(image, nullptr);
    object_free(reinterpret_cast<object *>(result));

    // A drag of a file not found along the search path carries its path.
    struct t_browser {
        object ob;
        t_dictionary *row;
    };
    // Static, so the class is registered a single time. The plus sign turns the lambda into a
    // plain function pointer, which as_method can take.
    static qorclass *browser_class = [] {
        qorclass *k = class_new("test151_modbrowser", nullptr, nullptr, sizeof(t_browser), nullptr, 0, 0);
        class_addmethod(k, qor::kernel::as_method(+[](t_browser *b, long) { return b->row; }), "getnthresult",
                        ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *browser = static_cast<t_browser *>(object_alloc(browser_class));
    browser->row = dictionary_new();
    dictionary_appendsym(browser->row, gensym("filename"), gensym("p.osc151.qorpat"));
    t_dictionary *where = dictionary_new();
    dictionary_appendstring(where, gensym("path"), "/pk/P/clippings/b");
    dictionary_appenddictionary(browser->row, gensym("metadata"), reinterpret_cast<object *>(where));
    symbol *name = nullptr;
    object_method(modules, gensym("getname"), &browser->ob, reinterpret_cast<void *>(0), gensym("fallback"), &name);
    EXPECT_STREQ(name->name, "/pk/P/clippings/b/p.osc151.qorpat");
    // Without metadata the browser's own name stands.
    dictionary_deleteentry(browser->row, gensym("metadata"));
    // name still holds the path from the first call, so the comparison below fails unless the
    // owner writes it again.
    object_method(modules, gensym("getname"), &browser->ob, reinterpret_cast<void *>(0), gensym("fallback"), &name);
    EXPECT_STREQ(name->name, "fallback");
    object_free(reinterpret_cast<object *>(browser->row));
    object_free(&browser->ob);

    // Recent lists only what was dragged from this category.
    EXPECT_TRUE(listed(modules, "", label_tab(1)).empty());
    // The two strings have to be the ones the owner was made with, "browser_module" and "box",
    // because the drag is filed under that pair.
    char *cmd = const_cast<char *>("browser_module"), *ns = const_cast<char *>("box");
    categoryowner_addrecentdrag(&cmd, &ns, gensym("p.lfo.qorpat"), gensym("p.lfo.qorpat"), gensym("clipping"));
    EXPECT_EQ(listed(modules, "", label_tab(1)), (std::vector<std::string>{"lfo|p.lfo.qorpat"}));
}

TEST_F(ModulesCategory, PackageOwnCategory) {
    // The owner is made with the package name as its key. The folders of that package become tabs
    // of their own after "All" and "Recent", without a second level.
    object *single = own(singlemod_categoryowner_new(gensym("Pct"), gensym("box")));
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(tabs(single), (std::vector<std::string>{"All", "Recent", "100%", "100x"}));
    EXPECT_EQ(listed(single, "", label_tab(0)), (std::vector<std::string>{"pct|pct.qorpat", "pcx|pcx.qorpat"}));
    // Tab 2 is the folder "100%"; here too the percent sign must not bring in "100x".
    EXPECT_EQ(listed(single, "", ouc(single, 2, 0)), (std::vector<std::string>{"pct|pct.qorpat"}));
    symbol *label = object_attr_getsym(single, gensym("label"));
    EXPECT_STREQ(label->name, "Pct");

    // Quotes in both the package and the folder name pass through the base query and the listing.
    object *irish = own(singlemod_categoryowner_new(gensym("O'Brien"), gensym("box")));
    EXPECT_EQ(tabs(irish), (std::vector<std::string>{"All", "Recent", "x'y"}));
    EXPECT_EQ(listed(irish, "", ouc(irish, 2, 0)), (std::vector<std::string>{"irish|irish.qorpat"}));
}

TEST_F(ModulesCategory, StartupFilesPackagesWithModules) {
    // Packages in folders of their own: one with snippets only, one with
    // nothing, and "Qor for Tarv" with clippings.
    const std::string root = qor::test::scratch_folder("packages151");
    // Creates the package's folder, with the subfolder if one is given, and returns a table entry
    // whose "vol" is the path id of that folder. The file part that path_frompathname splits off
    // is not used.
    auto package = [&](const char *name, const char *sub) {
        const std::string folder = root + "/" + name;
        std::filesystem::create_directories(sub ? folder + "/" + sub : folder);
        t_path id = 0;
        char file[4096] = {};
        path_frompathname(folder.c_str(), &id, file);
        t_dictionary *entry = dictionary_new();
        dictionary_appendlong(entry, gensym("vol"), id);
        return entry;
    };
    t_dictionary *table = dictionary_new();
    dictionary_appenddictionary(table, gensym("Snippy151"), reinterpret_cast<object *>(package("Snippy151", "snippets")));
    dictionary_appenddictionary(table, gensym("Bare151"), reinterpret_cast<object *>(package("Bare151", nullptr)));
    dictionary_appenddictionary(table, gensym("Qor for Tarv"), reinterpret_cast<object *>(package("Qor for Tarv", "clippings")));
    // The start-up reads the package table from this symbol. The earlier binding is put back
    // before the table is freed, so the symbol never points to a freed dictionary.
    symbol *bound = gensym("##qor_packages##");
    void *before = bound->binding;
    bound->binding = table;
    singlemod_categoryowner_startup();
    bound->binding = before;
    object_free(reinterpret_cast<object *>(table));
    // A snippets folder alone is enough for a category. A package with neither folder gets none,
    // and "Qor for Tarv" is passed over in spite of its clippings.
    EXPECT_NE(categoryowner_findcreator(gensym("Snippy151")), nullptr);
    EXPECT_EQ(categoryowner_findcreator(gensym("Bare151")), nullptr);
    EXPECT_EQ(categoryowner_findcreator(gensym("Qor for Tarv")), nullptr);
    // Creators are kept for the whole process, so the one added here is taken out again.
    categoryowner_removecreator(gensym("Snippy151"));

    // The toolbar button goes on once, however often it is made.
    if (t_jtoolbar *bar = jtoolbar_lookup(gensym("left_patcher"))) {
        auto count_of = [bar] {
            long n = 0;
            for (long i = 0; i < jtoolbar_getitemcount(bar); ++i) {
                symbol *name = nullptr;
                jtoolbaritem_getname(jtoolbar_getitem(bar, i), &name);
                // Equal names are one and the same symbol, so comparing pointers is enough; the
                // result adds 0 or 1.
                n += name == gensym("Snippy151");
            }
            return n;
        };
        // The start-up above has already made the button. Making it again by hand must leave the
        // count at 1.
        EXPECT_EQ(count_of(), 1);
        singlemod_categoryowner_maketoolbaritem(gensym("Snippy151"), gensym(""));
        EXPECT_EQ(count_of(), 1);
    }
}

}  // namespace
