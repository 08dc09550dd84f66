// The Objects category over an index of object rows: its package and tag
// tabs, the statements it writes (operators, search text, packages and tags
// of any spelling), its rows, details and context menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <strings.h>
#include <vector>

#include "browser_owner_fixture.h"
#include "content/browser/category_owner.h"
#include "content/browser/objects_category.h"
#include "content/database/browser_model.h"
#include "content/database/file_index.h"
#include "corpus_replay.h"
#include "fuzz/category_text_checks.h"
#include "qor/qor.h"

using namespace qor::content;

namespace {

std::vector<std::string> labels_of(t_dictionary *tabs) {
    std::vector<std::string> out;
    long ac = 0;
    atom *av = nullptr;
    if (!tabs || dictionary_getatoms(tabs, gensym("tabs"), &ac, &av) != 0) return out;
    for (long i = 0; i < ac; ++i) {
        symbol *label = nullptr;
        dictionary_getsym(reinterpret_cast<t_dictionary *>(atom_getobj(av + i)), gensym("label"), &label);
        out.push_back(label ? label->name : "?");
    }
    return out;
}

// Returns an empty list for a tab number past the end and for a tab without subcategories, so a
// wrong number shows up as a failed comparison.
std::vector<std::string> subcategories_of(t_dictionary *tabs, long tab) {
    std::vector<std::string> out;
    long ac = 0, sc = 0;
    atom *av = nullptr, *sv = nullptr;
    if (!tabs || dictionary_getatoms(tabs, gensym("tabs"), &ac, &av) != 0 || tab >= ac) return out;
    auto *t = reinterpret_cast<t_dictionary *>(atom_getobj(av + tab));
    if (dictionary_getatoms(t, gensym("subcategories"), &sc, &sv) != 0) return out;
    for (long i = 0; i < sc; ++i) out.push_back(atom_getsym(sv + i)->name);
    return out;
}

// An empty package means that the object belongs to none. Tags are one string with commas between
// them, as the index stores them.
qor::content::index_row object_row(const char *name, const char *package, const char *tags) {
    return {{"_name", name}, {"_filename", name}, {"_kind", "object"}, {"_package", package},
            {"_tags", tags},  {"_status", ""}};
}

// A browser that answers the owner's row questions.
class browser_standin {
public:
    symbol *name = nullptr;
    // The object points back to this C++ instance to read the name, so the two live and die
    // together. clicked starts at -1 because 0 would be a real row.
    browser_standin() {
        x_ = static_cast<t_standin *>(object_alloc(cls()));
        x_->rec = this;
        x_->clicked = -1;
        x_->queries = 0;
        x_->row = nullptr;
    }
    ~browser_standin() {
        if (x_->row) object_free(reinterpret_cast<object *>(x_->row));
        object_free(&x_->ob);
    }
    object *get() const { return &x_->ob; }
    long doubleclicked() const { return x_->clicked; }
    long queries() const { return x_->queries; }

private:
    // The part that the object system sees. The header has to be first, because a pointer to the
    // structure and one to its object are used interchangeably.
    struct t_standin {
        object ob;
        browser_standin *rec;
        long clicked, queries;
        t_dictionary *row;
    };
    static void sendquery(t_standin *x) { ++x->queries; }
    static t_dictionary *getnthresult(t_standin *x, long) {
        if (!x->rec->name) return nullptr;
        if (x->row) object_free(reinterpret_cast<object *>(x->row));
        x->row = dictionary_new();
        dictionary_appendsym(x->row, gensym("displayname"), x->rec->name);
        return x->row;
    }
    static void itemdblclick(t_standin *x, long row) { x->clicked = row; }
    static qorclass *cls() {
        static qorclass *c = [] {
            qorclass *k = class_new("test151_browser", nullptr, nullptr, sizeof(t_standin), nullptr, 0, 0);
            class_addmethod(k, qor::kernel::as_method(getnthresult), "getnthresult", ARG_DIRECT, 0);
            class_addmethod(k, qor::kernel::as_method(itemdblclick), "results_itemdblclick", ARG_DIRECT, 0);
            class_addmethod(k, qor::kernel::as_method(sendquery), "sendquery", 0);
            class_register(gensym("nobox"), k);
            return k;
        }();
        return c;
    }
    t_standin *x_ = nullptr;
};

class ObjectsCategory : public qor::test::browser_owner_test {
protected:
    void SetUp() override {
        browser_owner_test::SetUp();
        // The class is registered for the life of the process, so this is done for the first test
        // and skipped afterwards.
        static const bool own = [] {
            qor::test::displace_class("nobox", "objects_categoryowner");
            objects_categoryowner_initclass();
            return true;
        }();
        (void)own;
        // The spellings matter. Package abc has one tag written as "abc effects", "Effects" and
        // "abc  effects" with two spaces, while "abc.delay" only looks like one of its objects and
        // has no package. The tags "100%" and "100x" differ just where a wildcard would make them
        // equal.
        std::vector<index_row> rows = {
            object_row("cycle~", "", "Synthesis"),
            object_row("plus", "", "Math,Arithmetic"),
            object_row("lowpass", "", "Filters,Math"),
            object_row("gate~", "", "Operator"),
            object_row("abcverb", "abc", "abc effects,filters"),
            object_row("abcdelay", "abc", "Effects"),
            object_row("abc.delay", "", "Time"),
            object_row("abcecho", "abc", "abc  effects"),
            object_row("probe", "testpackage", "Tools"),
            object_row("pct", "O'Brien", "100%,Odd"),
            object_row("pctlike", "O'Brien", "100x,Odd"),
            object_row("untagged", "zed", ""),
            object_row("oscillator", "", "Synthesis"),
        };
        // A fake object and a row of another kind.
        rows.push_back({{"_name", "fakeone"}, {"_filename", "fakeone"}, {"_kind", "fakeobject"}, {"_package", ""},
                        {"_tags", ""}, {"_status", ""}});
        // A help file, which must never appear among the objects.
        rows.push_back({{"_name", "cycle~ help"}, {"_filename", "cycle~.qorhelp"}, {"_kind", "helpfile"},
                        {"_package", ""}, {"_tags", ""}, {"_status", ""}});
        ASSERT_EQ(file_index_build({}, {}, rows), 0);
        owner_ = objects_categoryowner_new(gensym("browser_objects"), gensym("box"));
        ASSERT_NE(owner_, nullptr);
        // Comes after the index is built, since the base query is what collects packages and tags
        // for the tabs.
        object_method(browsermodel_get(), gensym("basequery"), owner_);
    }
    void TearDown() override {
        object_free(owner_);
        file_index_clear();
        browser_owner_test::TearDown();
    }
    // The fixture keeps the dictionary and frees the previous one on each call, so a pointer from
    // an earlier call is no longer valid after this.
    t_dictionary *tabs() {
        if (tabs_) object_free(reinterpret_cast<object *>(tabs_));
        tabs_ = nullptr;
        object_method(owner_, gensym("filtertab"), &tabs_);
        return tabs_;
    }
    // Looks the tab up by its label, with -1 for none. It calls tabs(), so tabs_ is made anew; a
    // test that reads tabs_ afterwards gets the set this number belongs to.
    long tab_of(const char *package) {
        const auto labels = labels_of(tabs());
        for (size_t i = 0; i < labels.size(); ++i)
            if (labels[i] == package) return static_cast<long>(i);
        return -1;
    }
    // The names the query model lists for a search text and a selected tab.
    std::vector<std::string> listed(const char *text, t_dictionary *extra) {
        t_dictionary *query = dictionary_new();
        dictionary_appendsym(query, gensym("text"), gensym(text));
        dictionary_appenddictionary(query, gensym("extra"), reinterpret_cast<object *>(extra));
        qor::test::results_catcher catcher;
        object_method(browsermodel_get(), gensym("query"), catcher.get(), owner_, query);
        object_free(reinterpret_cast<object *>(query));
        std::vector<std::string> names;
        for (long i = 0; i < catcher.rows(); ++i) names.push_back(catcher.field(i, "displayname"));
        return names;
    }
    // Subcategory 0 is "All" and the tags follow from 1. The result belongs to the caller unless
    // it goes on to listed().
    t_dictionary *ouc(long tab, long sub) {
        t_dictionary *d = nullptr;
        object_method(owner_, gensym("ouc_dictionary"), reinterpret_cast<void *>(tab), reinterpret_cast<void *>(sub),
                      &d);
        return d;
    }
    // Makes the selection for one of the fixed tabs by number: 0 "All", 1 "Recent", 2 "My Files".
    static t_dictionary *label_tab(long label) {
        t_dictionary *d = dictionary_new();
        dictionary_appendlong(d, gensym("label"), label);
        return d;
    }
    object *owner_ = nullptr;
    t_dictionary *tabs_ = nullptr;

public:
    // tabs_ is freed here and not in TearDown, since it is a separate dictionary that does not
    // depend on the owner.
    ~ObjectsCategory() override {
        if (tabs_) object_free(reinterpret_cast<object *>(tabs_));
    }
};

TEST(ObjectTags, SplittingAndDisplayNames) {
    // Spaces after a comma are dropped, but one before a comma stays part of the tag, hence "b ".
    EXPECT_EQ(objects_split_tags("a, b ,c"), (std::vector<std::string>{"a", "b ", "c"}));
    // Empty parts between commas give no tag, so two tags are left of five parts.
    EXPECT_EQ(objects_split_tags(",, x,,  y"), (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(objects_split_tags("").empty());
    EXPECT_TRUE(objects_split_tags(nullptr).empty());
    // Tags of any length stay whole.
    const std::string longtag(1000, 'q');
    EXPECT_EQ(objects_split_tags(("a," + longtag).c_str()).back(), longtag);

    // The call returns the name to show and also rewrites the tag it is given. With package "abc",
    // the tag "abc effects" shows as "Effects" and is stored as "abc Effects", with the package
    // still in front. The prefix needs no space after it, so "abcd" shows as "D", and a tag equal
    // to the package leaves an empty name.
    struct Case {
        const char *tag, *package, *display, *stored;
    } cases[] = {
        {"abc effects", "abc", "Effects", "abc Effects"},
        {"filters", "abc", "Filters", "Filters"},
        {"abc", "abc", "", "abc"},
        {"abcd", "abc", "D", "abcD"},
        {"x", "", "X", "X"},
    };
    for (const Case &c : cases) {
        // A copy, because the call changes the string in place.
        std::string tag = c.tag;
        EXPECT_EQ(objects_tag_displayname(tag, c.package), c.display) << c.tag;
        EXPECT_EQ(tag, c.stored) << c.tag;
    }
}

TEST(ObjectTags, SearchClausesAndMenuLabels) {
    // Two letters match at the start of the name or after a dot; from three letters on, the second
    // pattern drops the dot and matches anywhere. An empty text adds no condition.
    EXPECT_EQ(browser_search_clause("_name", "ab"), "AND ( _name LIKE 'ab%' OR _name LIKE '%.ab%' )");
    EXPECT_EQ(browser_search_clause("_name", "abc"), "AND ( _name LIKE 'abc%' OR _name LIKE '%abc%' )");
    EXPECT_EQ(browser_search_clause("_name", ""), "");
    // Wildcards and quotes of the text are escaped, not taken as SQL.
    EXPECT_EQ(browser_search_clause("_name", "a'%"),
              "AND ( _name LIKE 'a''\\%%' ESCAPE '\\' OR _name LIKE '%a''\\%%' ESCAPE '\\' )");
    // A vowel at the start gives "an", also as a capital, as in "Urn".
    EXPECT_EQ(objects_make_label("oscillator"), "Make an oscillator");
    EXPECT_EQ(objects_make_label("Urn"), "Make an Urn");
    EXPECT_EQ(objects_make_label("metro"), "Make a metro");
}

TEST_F(ObjectsCategory, TabsArePackagesWithTheirTagsSorted) {
    const auto labels = labels_of(tabs());
    // The next check copies three labels, so a shorter list has to stop the test here.
    ASSERT_GE(labels.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.begin() + 3),
              (std::vector<std::string>{"All", "Recent", "My Files"}));
    // "testpackage" never gets a tab, objects without a package none either.
    EXPECT_EQ(tab_of("testpackage"), -1);
    EXPECT_EQ(tab_of(""), -1);
    const long abc = tab_of("abc");
    ASSERT_GE(abc, 3);
    // "abc effects" and "Effects" give one name, kept once; "filters" shows as Filters.
    EXPECT_EQ(subcategories_of(tabs_, abc), (std::vector<std::string>{"All", "Effects", "Filters"}));
    long count = -1;
    object_method(owner_, gensym("submenucount"), reinterpret_cast<void *>(abc), &count);
    // All, Effects and Filters are shown; "All" is not counted, which leaves 2.
    EXPECT_EQ(count, 2);
    object_method(owner_, gensym("submenucount"), reinterpret_cast<void *>(1), &count);
    EXPECT_EQ(count, 0);
    // A package without tags has only "All". Its tab is found first: finding
    // it makes the tabs again and frees the ones read before.
    const long zed = tab_of("zed");
    EXPECT_EQ(subcategories_of(tabs_, zed), (std::vector<std::string>{"All"}));

    t_dictionary *d = ouc(abc, 1);
    symbol *category = nullptr, *sub = nullptr;
    dictionary_getsym(d, gensym("category"), &category);
    dictionary_getsym(d, gensym("subcategory"), &sub);
    EXPECT_STREQ(category->name, "abc");
    EXPECT_STREQ(sub->name, "Effects");
    object_free(reinterpret_cast<object *>(d));
    // A fixed tab is described by its number under "label" and has no category, while a package
    // tab above carries names.
    d = ouc(1, 0);
    t_atom_long label = -1;
    dictionary_getlong(d, gensym("label"), &label);
    EXPECT_EQ(label, 1);
    EXPECT_FALSE(dictionary_hasentry(d, gensym("category")));
    object_free(reinterpret_cast<object *>(d));

    // A second base scan gives the same tabs (nothing piles up).
    const auto before = labels_of(tabs());
    object_method(browsermodel_get(), gensym("basequery"), owner_);
    EXPECT_EQ(labels_of(tabs()), before);
}

TEST_F(ObjectsCategory, MathOperatorsOnlyWhenTicked) {
    // The setting is off in a new owner. "lowpass" is hidden although Math is the second of its
    // tags, so the whole tag string is looked at and not just its start.
    auto all = listed("", label_tab(0));
    auto has = [](const std::vector<std::string> &v, const char *n) { return std::find(v.begin(), v.end(), n) != v.end(); };
    for (const char *hidden : {"plus", "lowpass", "gate~"}) EXPECT_FALSE(has(all, hidden)) << hidden;
    // "fakeone" is of another kind but counts as an object here; the help file checked next does
    // not.
    for (const char *shown : {"cycle~", "abcverb", "untagged", "fakeone"}) EXPECT_TRUE(has(all, shown)) << shown;
    EXPECT_FALSE(has(all, "cycle~ help"));
    // The change takes effect with the next query, without a new base query.
    object_attr_setchar(owner_, gensym("operators"), 1);
    all = listed("", label_tab(0));
    for (const char *shown : {"plus", "lowpass", "gate~"}) EXPECT_TRUE(has(all, shown)) << shown;
    // In name order.
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](const std::string &a, const std::string &b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }));
}

// The check box of the option band is a real one: a change of it (as a
// click makes, or an "int") switches the operators and asks for a query.
TEST_F(ObjectsCategory, TheMathOperatorsCheckBoxSwitchesThem) {
    object *patcher = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    browser_standin browser;
    browser_rect band{0, 30, 300, 28};
    using layout_fn = void (*)(object *, object *, object *, object *, browser_rect *);
    // The method is fetched as an untyped function pointer, so layout_fn has to repeat its
    // parameters exactly; the compiler can't check the cast.
    auto layout = reinterpret_cast<layout_fn>(zgetfn(owner_, gensym("option_layout")));
    layout(owner_, browser.get(), patcher, nullptr, &band);
    object *check = nullptr;
    // The patcher starts without boxes of the test's own, so the radiogroup found here is the one
    // the layout made.
    for (object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b)))
        if (object_classname(b) == gensym("radiogroup")) check = b;
    ASSERT_NE(check, nullptr) << "the check box is made";
    EXPECT_EQ(object_attr_getlong(check, gensym("value")), 0) << "it shows the setting";
    // Measured from the band at 0, 30: the box lies 5 to the right and 2 down, so y is 30 + 2 =
    // 32. Its height of 24 leaves 2 above and 2 below in a band of 28.
    const double rect[4] = {5, 32, 24, 24};
    double shown[4] = {};
    object_attr_getdouble_array(check, gensym("patching_rect"), 4, shown);
    EXPECT_EQ(std::vector<double>(shown, shown + 4), std::vector<double>(rect, rect + 4));
    // Taken while the operators are off, for comparison with the longer list after the click.
    const size_t hidden = listed("", label_tab(0)).size();
    // Has to do both things at once: set the owner's attribute and make the browser ask for one
    // new query.
    object_method(check, gensym("int"), reinterpret_cast<void *>(1));
    EXPECT_EQ(object_attr_getchar(owner_, gensym("operators")), 1);
    EXPECT_EQ(browser.queries(), 1);
    EXPECT_GT(listed("", label_tab(0)).size(), hidden);
    // Laid out again, it is moved and shows the setting, quietly.
    layout(owner_, browser.get(), patcher, nullptr, &band);
    EXPECT_EQ(object_attr_getlong(check, gensym("value")), 1);
    // Still 1: setting the box to the current value during a layout must not count as a click, or
    // each layout would cause a query.
    EXPECT_EQ(browser.queries(), 1);
    object_method(check, gensym("int"), reinterpret_cast<void *>(0));
    EXPECT_EQ(object_attr_getchar(owner_, gensym("operators")), 0);
    EXPECT_EQ(browser.queries(), 2);
    // Sent while the patcher and its boxes still exist. The owner itself is freed later, in
    // TearDown.
    object_method(owner_, gensym("close"));
    object_free(patcher);
}

TEST_F(ObjectsCategory, SearchTextPackagesAndTags) {
    // With the operators shown, a missing name can only be due to the search text or the tab.
    object_attr_setchar(owner_, gensym("operators"), 1);
    // Short texts match at the start or after a dot, longer ones anywhere.
    EXPECT_EQ(listed("os", label_tab(0)), (std::vector<std::string>{"oscillator"}));
    EXPECT_EQ(listed("sc", label_tab(0)), (std::vector<std::string>{}));
    // "abcdelay" contains "de" as well, but without a dot before it, so just "abc.delay" matches.
    EXPECT_EQ(listed("de", label_tab(0)), (std::vector<std::string>{"abc.delay"}));
    EXPECT_EQ(listed("osc", label_tab(0)), (std::vector<std::string>{"oscillator"}));
    EXPECT_EQ(listed("echo", label_tab(0)), (std::vector<std::string>{"abcecho"}));

    // A package tab, then one of its tags: the tag stored with the package
    // name in front still finds its objects.
    EXPECT_EQ(listed("", ouc(tab_of("abc"), 0)), (std::vector<std::string>{"abcdelay", "abcecho", "abcverb"}));
    // The one tag "Effects" has to find the three spellings in the index, with the package in
    // front, without it, and with two spaces after it.
    EXPECT_EQ(listed("", ouc(tab_of("abc"), 1)), (std::vector<std::string>{"abcdelay", "abcecho", "abcverb"}));
    EXPECT_EQ(listed("", ouc(tab_of("abc"), 2)), (std::vector<std::string>{"abcverb"}));
    // A search text narrows the tab.
    EXPECT_EQ(listed("echo", ouc(tab_of("abc"), 1)), (std::vector<std::string>{"abcecho"}));

    // A package name with a quote and a tag with a wildcard are text, not SQL.
    const long obrien = tab_of("O'Brien");
    ASSERT_GE(obrien, 3);
    EXPECT_EQ(subcategories_of(tabs_, obrien), (std::vector<std::string>{"All", "100%", "100x", "Odd"}));
    EXPECT_EQ(listed("", ouc(obrien, 0)), (std::vector<std::string>{"pct", "pctlike"}));
    // As a pattern "100%" would also match the tag "100x" and list pctlike.
    EXPECT_EQ(listed("", ouc(obrien, 1)), (std::vector<std::string>{"pct"}));
}

TEST_F(ObjectsCategory, MyFilesAndRecent) {
    object_attr_setchar(owner_, gensym("operators"), 1);
    // The names allowed are those of the rows without a package. An object from abc, testpackage,
    // O'Brien or zed fails here, whichever others are listed.
    for (const std::string &name : listed("", label_tab(2)))
        EXPECT_TRUE(name == "cycle~" || name == "plus" || name == "lowpass" || name == "gate~" ||
                    name == "oscillator" || name == "fakeone" || name == "abc.delay")
            << name;
    EXPECT_TRUE(listed("", label_tab(1)).empty());
    char *cmd = const_cast<char *>("browser_objects"), *ns = const_cast<char *>("box");
    // Filed under the key and name space that SetUp gave the owner, so this owner finds it again.
    categoryowner_addrecentdrag(&cmd, &ns, gensym("abcecho"), gensym("abcecho"), gensym("object"));
    EXPECT_EQ(listed("", label_tab(1)), (std::vector<std::string>{"abcecho"}));
    // Another name space has recent drags of its own.
    object *other = objects_categoryowner_new(gensym("browser_objects"), gensym("tarv"));
    object_method(browsermodel_get(), gensym("basequery"), other);
    // listed() works on owner_, so the other owner takes its place for one query. The second swap
    // restores the fixture's own, which TearDown will free, before the other is freed here.
    std::swap(other, owner_);
    EXPECT_TRUE(listed("", label_tab(1)).empty());
    std::swap(other, owner_);
    object_free(other);
}

TEST_F(ObjectsCategory, DetailsHelpAndContextMenu) {
    t_dictionary *result = dictionary_new();
    dictionary_appendsym(result, gensym("filename"), gensym("cycle~"));
    const char *text = nullptr;
    char mustfree = 1;
    object_method(owner_, gensym("makedetails"), result, &text, &mustfree);
    // No class information in this system: the bold name alone.
    EXPECT_STREQ(text, "<b>cycle~</b>");
    EXPECT_EQ(mustfree, 0);
    object_free(reinterpret_cast<object *>(result));
    // Without a file name nothing changes and the text is empty.
    result = dictionary_new();
    object_method(owner_, gensym("makedetails"), result, &text, &mustfree);
    EXPECT_STREQ(text, "");
    object_free(reinterpret_cast<object *>(result));

    // The reference page goes to the documentation window.
    static std::vector<std::string> opened;
    // The list is static because the callback has to become a plain function pointer and so cannot
    // capture a local. It is emptied since a static would keep entries from an earlier run.
    opened.clear();
    void (*open)(const char *) = [](const char *page) { opened.push_back(page); };
    symbol *bound = gensym("refpage_open");
    void *before = bound->binding;
    // The owner finds the function through the symbol's binding. The old value is put back at the
    // end of the test, because the symbol is shared by the whole process.
    bound->binding = reinterpret_cast<void *>(open);
    // Carries no name. The page is that of the last object whose details were made, "cycle~",
    // which the call without a file name did not clear.
    object_method(owner_, gensym("ref"));
    EXPECT_EQ(opened, (std::vector<std::string>{"cycle~"}));

    // The menu names the row's object; its third item acts as a double click.
    browser_standin browser;
    for (const char *name : {"oscillator", "metro"}) {
        browser.name = gensym(name);
        long count = 0;
        symbol **texts = nullptr;
        object_method(owner_, gensym("getcontextmenu"), browser.get(), reinterpret_cast<void *>(4), &count, &texts);
        // Stops the test before the three texts are read from a shorter array.
        ASSERT_EQ(count, 3);
        EXPECT_EQ(std::string(texts[0]->name), std::string("Open Help for ") + name);
        EXPECT_EQ(std::string(texts[1]->name), std::string("Open Reference for ") + name);
        // Looking for an 'o' is enough to choose the article for the two names used here.
        EXPECT_EQ(std::string(texts[2]->name), std::string(name[0] == 'o' ? "Make an " : "Make a ") + name);
        // The array belongs to the caller and is freed; the texts in it are symbols and are left
        // alone.
        sysmem_freeptr(texts);
    }
    object_method(owner_, gensym("contextmenu"), browser.get(), reinterpret_cast<void *>(4), reinterpret_cast<void *>(2));
    EXPECT_EQ(opened, (std::vector<std::string>{"cycle~", "metro"}));
    object_method(owner_, gensym("contextmenu"), browser.get(), reinterpret_cast<void *>(4), reinterpret_cast<void *>(3));
    EXPECT_EQ(browser.doubleclicked(), 4);
    // A row without a name does nothing.
    browser.name = nullptr;
    // Row 5 and not 4, so that a double click sent by mistake would change the recorded number.
    object_method(owner_, gensym("contextmenu"), browser.get(), reinterpret_cast<void *>(5), reinterpret_cast<void *>(3));
    EXPECT_EQ(browser.doubleclicked(), 4);
    bound->binding = before;

    EXPECT_EQ(qor_exportobjects(nullptr, gensym("")), 0);
}

TEST(CategoryTextCorpus, TagsNamesAndDescriptionsHold) {
    // The check comes from the fuzz folder, so a rule changed there applies to this replay as
    // well.
    qor::test::replay_corpus("categorytext", qor::fuzz::category_text_check);
}

}  // namespace
