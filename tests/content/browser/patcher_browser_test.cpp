// The file browser over the tests' own category: showing and replacing it,
// its tabs and queries, the saved selection across runs, its row answers,
// drags and layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "browser_owner_fixture.h"
#include "content/browser/patcher_browser.h"
#include "content/database/browser_model.h"
#include "content/database/file_index.h"
#include "qor/qor.h"

using namespace qor::content;
using qor::test::browser_owner;

namespace {

class PatcherBrowser : public qor::test::browser_owner_test {
protected:
    void SetUp() override {
        browser_owner_test::SetUp();
        patcherbrowser_initclass();
        categoryowner_addcreator(gensym("browser_test2"), browser_owner::make);
        patcherbrowser_reload_saved_tabs();
        std::vector<index_row> rows;
        for (const char *name : {"drum loop.wav", "kick.wav", "drums_2.wav", "notes.txt"})
            rows.push_back({{"_name", name}, {"_filename", name}, {"_kind", "audiofile"}});
        ASSERT_EQ(file_index_build({}, {}, rows), 0);
        controller_ = patcherbrowsercontroller_new(nullptr);
    }
    void TearDown() override {
        object_free(controller_);
        categoryowner_removecreator(gensym("browser_test2"));
        file_index_clear();
        browser_owner_test::TearDown();
    }
    object *show(const char *cmd = "browser_test") {
        patcherbrowser_show(controller_, nullptr, gensym("box"), gensym(cmd));
        return patcherbrowsercontroller_current(controller_);
    }
    browser_owner *owner(const char *cmd = "browser_test") {
        object *o = patcherbrowsercontroller_owner(controller_, gensym(cmd), gensym("box"));
        return o ? browser_owner::of(o) : nullptr;
    }
    static long count(object *browser) {
        long n = -1;
        object_method(browser, gensym("results_count"), &n);
        return n;
    }
    static std::string row_name(object *browser, long row) {
        const char *name = nullptr, *file = nullptr;
        char mustfree = 1;
        object_method(browser, gensym("results_getitem"), reinterpret_cast<void *>(row), nullptr, &name, &file,
                      nullptr, &mustfree);
        return std::string(name ? name : "(null)") + "|" + (file ? file : "(null)");
    }
    // The saved selection of the test category, or null.
    static t_dictionary *saved_entry() {
        object *saved = nullptr, *entry = nullptr;
        if (dictionary_getdictionary(simpleprefs_dictionary(), gensym("patcherbrowser_selectedtabs"), &saved) != 0)
            return nullptr;
        dictionary_getdictionary(reinterpret_cast<t_dictionary *>(saved),
                                 gensym("patcherbrowser_box_browser_test_selectedtab"), &entry);
        return reinterpret_cast<t_dictionary *>(entry);
    }
    object *controller_ = nullptr;
};

TEST_F(PatcherBrowser, CommandsShowToggleAndReplace) {
    // A command without a creator row shows nothing.
    EXPECT_EQ(patcherbrowser_show(controller_, nullptr, gensym("box"), gensym("browser_nosuch")), 0);
    EXPECT_EQ(patcherbrowsercontroller_current(controller_), nullptr);

    object *first = show();
    ASSERT_NE(first, nullptr);
    // Choosing the command of the open pop-up closes it.
    EXPECT_EQ(patcherbrowser_show(controller_, nullptr, gensym("box"), gensym("browser_test")), 0);
    EXPECT_EQ(patcherbrowsercontroller_current(controller_), nullptr);
    // Reopening reuses the owner.
    show();
    EXPECT_EQ(browser_owner::made(), 1);

    // Another command replaces the browser: the old one goes (its owner told
    // to close) only after the new one has scanned.
    browser_owner::log().clear();
    object *second = show("browser_test2");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(browser_owner::log(), (std::vector<std::string>{"browser_test2 basequery", "browser_test close"}));
    EXPECT_EQ(browser_owner::made(), 2);
    symbol *active = static_cast<symbol *>(object_method(controller_, gensym("getactivecommand"), nullptr));
    EXPECT_EQ(active, gensym("browser_test2"));
}

TEST_F(PatcherBrowser, FirstOpeningQueriesTabZeroWithEmptyText) {
    object *b = show();
    ASSERT_NE(b, nullptr);
    const browser_view v = patcherbrowser_state(b);
    EXPECT_EQ(v.tab, 0);
    EXPECT_EQ(v.subentry, 0);
    EXPECT_EQ(v.searchtext, gensym(""));
    EXPECT_EQ(owner()->last_text, "");
    EXPECT_EQ(owner()->last_extra_label, 0);
    EXPECT_EQ(count(b), 4);
    EXPECT_EQ(row_name(b, 0), "DRUM LOOP.WAV|drum loop.wav");
    long tabs = 0;
    object_method(b, gensym("filtertab_count"), &tabs);
    EXPECT_EQ(tabs, 5);
}

TEST_F(PatcherBrowser, TypingAndTabsAreSavedAndRestoredAfterARestart) {
    object *b = show();
    object_method(b, gensym("searchtext"), gensym("dr"));
    EXPECT_EQ(count(b), 2);
    t_dictionary *entry = saved_entry();
    ASSERT_NE(entry, nullptr);
    symbol *filter = nullptr;
    EXPECT_EQ(dictionary_getsym(entry, gensym("filter"), &filter), 0);
    EXPECT_EQ(filter, gensym("dr"));

    // The "Keys" tab with its sub-entry.
    object_method(b, gensym("filtertab_itemselected"), reinterpret_cast<void *>(4));
    entry = saved_entry();
    symbol *category = nullptr;
    ASSERT_EQ(dictionary_getsym(entry, gensym("category"), &category), 0);
    EXPECT_EQ(category, gensym("Keys"));

    // Closed, and the program started again: the saved tab and text return.
    show();
    ASSERT_EQ(patcherbrowsercontroller_current(controller_), nullptr);
    patcherbrowser_reload_saved_tabs();
    object *again = show();
    const browser_view v = patcherbrowser_state(again);
    EXPECT_EQ(v.tab, 4);
    EXPECT_EQ(v.searchtext, gensym("dr"));
    EXPECT_EQ(owner()->last_text, "dr");
    EXPECT_EQ(count(again), 2);
}

TEST_F(PatcherBrowser, SavedSelectionsFromThePreferencesFile) {
    // Entries of the preferences file that name a tab gone, or hold values
    // of the wrong type, count as absent: the first tab and no text.
    struct Case {
        const char *json;
        long tab;
        const char *text;
    } cases[] = {
        {R"({ "category" : "Gone", "filter" : "x" })", 0, "x"},
        {R"({ "category" : "Drums", "filter" : "dr" })", 3, "dr"},
        {R"({ "label" : 2 })", 2, ""},
        {R"({ "label" : "two", "filter" : 5 })", 0, ""},
        {R"({ "category" : 7, "subcategory" : [1, 2] })", 0, ""},
        {R"({ "category" : { "a" : 1 } })", 0, ""},
    };
    for (const Case &c : cases) {
        t_dictionary *entry = nullptr;
        ASSERT_EQ(dictobj_dictionaryfromstring(&entry, c.json, 1, nullptr), 0) << c.json;
        t_dictionary *saved = dictionary_new();
        dictionary_appenddictionary(saved, gensym("patcherbrowser_box_browser_test_selectedtab"),
                                    reinterpret_cast<object *>(entry));
        dictionary_appenddictionary(simpleprefs_dictionary(), gensym("patcherbrowser_selectedtabs"),
                                    reinterpret_cast<object *>(saved));
        patcherbrowser_reload_saved_tabs();
        object *b = show();
        ASSERT_NE(b, nullptr) << c.json;
        const browser_view v = patcherbrowser_state(b);
        EXPECT_EQ(v.tab, c.tab) << c.json;
        EXPECT_STREQ(v.searchtext->name, c.text) << c.json;
        show();  // closes it
    }
    // A saved-tabs entry that is no dictionary at all.
    dictionary_appendlong(simpleprefs_dictionary(), gensym("patcherbrowser_selectedtabs"), 3);
    patcherbrowser_reload_saved_tabs();
    object *b = show();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(patcherbrowser_state(b).tab, 0);
}

TEST_F(PatcherBrowser, AnIndexUpdateKeepsTheTabWhileItExists) {
    object *b = show();
    object_method(b, gensym("filtertab_itemselected"), reinterpret_cast<void *>(4));
    ASSERT_EQ(patcherbrowser_state(b).tab, 4);
    object_method(b, gensym("notify"), gensym("qordb"), gensym("update"), nullptr, nullptr);
    EXPECT_EQ(patcherbrowser_state(b).tab, 4);
    // The tabs became fewer: the first tab.
    browser_owner::tab_names() = {"Drums"};
    object_method(b, gensym("notify"), gensym("qordb"), gensym("update"), nullptr, nullptr);
    EXPECT_EQ(patcherbrowser_state(b).tab, 0);
    EXPECT_EQ(owner()->last_extra_label, 0);
    EXPECT_EQ(count(b), 4);
}

TEST_F(PatcherBrowser, AnIndexUpdateDuringAQueryOrADrag) {
    object *b = show();
    object_method(b, gensym("filtertab_itemselected"), reinterpret_cast<void *>(3));
    // The index reports an update while the rows of a query are filtered:
    // the inner scan and query run to their end, then the outer one.
    owner()->on_filter = [b] { object_method(b, gensym("notify"), gensym("qordb"), gensym("update"), nullptr, nullptr); };
    object_method(b, gensym("searchtext"), gensym("dr"));
    EXPECT_EQ(count(b), 2);
    EXPECT_EQ(patcherbrowser_state(b).tab, 3);
    // A drag source made before an update still answers after it, and after
    // its browser is gone.
    object *drag = nullptr;
    object_method(b, gensym("results_getdrag"), reinterpret_cast<void *>(0), &drag);
    ASSERT_NE(drag, nullptr);
    object_method(b, gensym("notify"), gensym("qordb"), gensym("update"), nullptr, nullptr);
    show();  // closes the browser
    ASSERT_EQ(patcherbrowsercontroller_current(controller_), nullptr);
    symbol *name = nullptr;
    object_method(drag, gensym("getname"), &name);
    EXPECT_EQ(name, gensym("drum loop.wav"));
    object_free(drag);
}

TEST_F(PatcherBrowser, RowAnswersWithoutResultsAndDoubleClicksWithoutKind) {
    object *b = show();
    // An empty list: no rows, empty texts; rows beyond the list count as absent.
    object_method(b, gensym("displayresults"), nullptr);
    EXPECT_EQ(count(b), 0);
    EXPECT_EQ(row_name(b, 0), "|");
    EXPECT_EQ(object_method(b, gensym("getnthresult"), reinterpret_cast<void *>(0)), nullptr);
    const char *file = "unset";
    object_method(b, gensym("results_rowfilename"), reinterpret_cast<void *>(3), &file);
    EXPECT_STREQ(file, "");

    // A result without a kind gives no drag and no insertion.
    t_dictionary *list = nullptr;
    ASSERT_EQ(dictobj_dictionaryfromstring(&list, R"({ "results" : [ { "filename" : "a.txt", "displayname" : "A" } ] })",
                                           1, nullptr),
              0);
    object_method(b, gensym("displayresults"), list);
    object_release(reinterpret_cast<object *>(list));
    EXPECT_EQ(count(b), 1);
    object *drag = reinterpret_cast<object *>(1);
    object_method(b, gensym("results_getdrag"), reinterpret_cast<void *>(0), &drag);
    EXPECT_EQ(drag, nullptr);
    object_method(b, gensym("results_itemdblclick"), reinterpret_cast<void *>(0));
    t_dictionary *recent = nullptr;
    char *cmd = const_cast<char *>("browser_test"), *ns = const_cast<char *>("box");
    categoryowner_getrecentdrags(&cmd, &ns, &recent);
    EXPECT_EQ(recent, nullptr);
    // The grid size belongs to the grid view.
    qor::kernel::fn_cast<void (*)(object *, double)>(zgetfn(b, gensym("setgridsize")))(b, 0.5);
    EXPECT_EQ(patcherbrowser_state(b).listview, 1);
}

// The rows of a query answer the list by their names; a row's dictionary is
// made when something asks for it, once, and lives while its rows are shown,
// even after the model has run other queries and freed the rows they replaced.
TEST_F(PatcherBrowser, ARowsDictionaryIsMadeOnceAndLivesWhileItsRowsAreShown) {
    object *b = show();
    owner()->metadata_path = "/sounds";
    object_method(b, gensym("searchtext"), gensym("dr"));
    ASSERT_EQ(count(b), 2);
    EXPECT_EQ(row_name(b, 1), "DRUMS_2.WAV|drums_2.wav");
    const auto nth = [b](long row) {
        return static_cast<t_dictionary *>(object_method(b, gensym("getnthresult"), reinterpret_cast<void *>(row)));
    };
    const auto sym = [](t_dictionary *d, const char *key) {
        symbol *v = nullptr;
        dictionary_getsym(d, gensym(key), &v);
        return std::string(v ? v->name : "(none)");
    };
    const auto path = [](t_dictionary *d) {
        object *meta = nullptr;
        const char *text = nullptr;
        if (dictionary_getdictionary(d, gensym("metadata"), &meta) == 0 && meta)
            dictionary_getstring(reinterpret_cast<t_dictionary *>(meta), gensym("path"), &text);
        return std::string(text ? text : "(none)");
    };
    t_dictionary *row = nth(1);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(nth(1), row) << "the row's dictionary is kept, not made again";
    EXPECT_EQ(nth(2), nullptr);
    EXPECT_EQ(nth(-1), nullptr);
    EXPECT_EQ(sym(row, "filename"), "drums_2.wav");
    EXPECT_EQ(sym(row, "displayname"), "DRUMS_2.WAV");
    EXPECT_EQ(sym(row, "kind"), "audiofile");
    EXPECT_EQ(path(row), "/sounds");
    // The metadata of a row never asked for before reaches a drop.
    t_dictionary *into = dictionary_new();
    object_method(b, gensym("results_addmetadata"), reinterpret_cast<void *>(0), into);
    const char *copied = nullptr;
    dictionary_getstring(into, gensym("path"), &copied);
    EXPECT_STREQ(copied ? copied : "(none)", "/sounds");
    object_free(reinterpret_cast<object *>(into));

    // Queries for another browser replace the model's rows twice; the rows
    // they replaced go once the queue runs, the shown ones stay.
    qor::test::results_catcher other;
    for (const char *text : {"notes", "kick"}) {
        t_dictionary *query = dictionary_new();
        dictionary_appendsym(query, gensym("text"), gensym(text));
        object_method(browsermodel_get(), gensym("query"), other.get(), patcherbrowser_state(b).owner, query);
        object_free(reinterpret_cast<object *>(query));
        sysqelem_dequeue();
    }
    ASSERT_EQ(other.rows(), 1);
    EXPECT_EQ(other.field(0, "displayname"), "KICK.WAV");
    EXPECT_EQ(other.field(0, "kind"), "audiofile");
    EXPECT_EQ(count(b), 2);
    EXPECT_EQ(nth(1), row);
    EXPECT_EQ(sym(row, "filename"), "drums_2.wav");
    EXPECT_EQ(path(row), "/sounds");
    EXPECT_EQ(row_name(b, 0), "DRUM LOOP.WAV|drum loop.wav");
}

TEST_F(PatcherBrowser, DragsCarryTheOwnersNameAndAreRemembered) {
    object *b = show();
    owner()->getname_prefix = "open ";
    object *drag = nullptr;
    object_method(b, gensym("results_getdrag"), reinterpret_cast<void *>(1), &drag);
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(object_attr_getsym(drag, gensym("dragrole")), gensym("audiofile"));
    symbol *name = nullptr;
    object_method(drag, gensym("getname"), &name);
    EXPECT_EQ(name, gensym("open kick.wav"));
    object_free(drag);
    // Without getname the drag carries the file name.
    owner()->getname_prefix.clear();
    object_method(b, gensym("results_getdrag"), reinterpret_cast<void *>(2), &drag);
    object_method(drag, gensym("getname"), &name);
    EXPECT_EQ(name, gensym("drums_2.wav"));
    object_free(drag);

    t_dictionary *recent = nullptr;
    char *cmd = const_cast<char *>("browser_test"), *ns = const_cast<char *>("box");
    categoryowner_getrecentdrags(&cmd, &ns, &recent);
    ASSERT_NE(recent, nullptr);
    symbol *value = nullptr;
    EXPECT_EQ(dictionary_getsym(recent, gensym("kick.wav"), &value), 0);
    EXPECT_EQ(value, gensym("open kick.wav"));
    EXPECT_EQ(dictionary_getsym(recent, gensym("drums_2.wav"), &value), 0);
    EXPECT_EQ(value, gensym("drums_2.wav"));
}

std::vector<long> selected_rows(object *box) {
    std::vector<long> rows;
    long ac = 0;
    atom *av = nullptr;
    if (box && object_attr_getvalueof(box, gensym("selected"), &ac, &av) == 0)
        for (long i = 0; i < ac; ++i) rows.push_back(static_cast<long>(atom_getlong(av + i)));
    if (av) sysmem_freeptr(av);
    return rows;
}

TEST_F(PatcherBrowser, TheListAsksTheBrowserAndKeepsItsSelectionAcrossAViewSwitch) {
    object *b = show();
    browser_view v = patcherbrowser_state(b);
    ASSERT_NE(v.results_box, nullptr) << "the \"results\" box class is missing";
    ASSERT_NE(v.filtertab_box, nullptr);
    // The tab list reported its selection back by the prefixed message.
    EXPECT_EQ(selected_rows(v.filtertab_box), (std::vector<long>{0}));
    EXPECT_EQ(v.tab, 0);
    object_method(b, gensym("filtertab_itemselected"), reinterpret_cast<void *>(3));
    atom rows[2];
    atom_setlong(rows, 1);
    atom_setlong(rows + 1, 2);
    object_attr_setvalueof(v.results_box, gensym("selected"), 2, rows);

    // To the grid: without a grid box class here, the browser shows no list
    // and the grid size still asks nothing of a missing box.
    object_method(b, gensym("setviewcontrol"), reinterpret_cast<void *>(0));
    v = patcherbrowser_state(b);
    EXPECT_EQ(v.listview, 0);
    EXPECT_EQ(object_attr_getsym(v.owner, gensym("results_classname")), gensym("photogrid"));
    qor::kernel::fn_cast<void (*)(object *, double)>(zgetfn(b, gensym("setgridsize")))(b, 0.5);

    // Back to the list, after rows were selected in it: a new list, the same rows.
    object_method(b, gensym("setviewcontrol"), reinterpret_cast<void *>(1));
    v = patcherbrowser_state(b);
    ASSERT_NE(v.results_box, nullptr);
    object_attr_setvalueof(v.results_box, gensym("selected"), 2, rows);
    object *before = v.results_box;
    object_method(b, gensym("setviewcontrol"), reinterpret_cast<void *>(1));
    v = patcherbrowser_state(b);
    EXPECT_NE(v.results_box, before);
    EXPECT_EQ(v.listview, 1);
    EXPECT_EQ(selected_rows(v.results_box), (std::vector<long>{1, 2}));
    EXPECT_EQ(count(b), 4);
    // The owner was told to close its previews when the list came back.
    EXPECT_EQ(std::count(browser_owner::log().begin(), browser_owner::log().end(), "browser_test close"), 2);
}

// The grid view's category menu: a label showing the selected tab's label
// with a menu mark and a click area listening for the browser, both hidden
// in the list view.
// The text a comment box shows (its text field's).
std::string comment_text(object *box) {
    object *field = jbox_get_textfield(reinterpret_cast<t_jbox *>(box));
    char *text = nullptr;
    long size = 0;
    if (field) object_method(field, gensym("gettextptr"), &text, &size);
    return text ? text : "";
}

TEST_F(PatcherBrowser, TheCategoryLabelFollowsTheSelectedTabInTheGridView) {
    object *b = show();
    ASSERT_NE(b, nullptr);
    object_method(b, gensym("setviewcontrol"), reinterpret_cast<void *>(0));
    browser_view v = patcherbrowser_state(b);
    ASSERT_NE(v.catmenu_label, nullptr) << "made with the view control";
    ASSERT_NE(v.catmenu_click, nullptr);
    EXPECT_EQ(object_attr_getobj(v.catmenu_click, gensym("listener")), b);
    EXPECT_EQ(object_attr_getlong(v.catmenu_label, gensym("hidden")), 0);
    EXPECT_EQ(comment_text(v.catmenu_label), "All  \u25be");
    ASSERT_NE(v.title, nullptr);
    EXPECT_FALSE(comment_text(v.title).empty()) << "the title shows the owner's label";
    object_method(b, gensym("filtertab_itemselected"), reinterpret_cast<void *>(3));
    EXPECT_EQ(comment_text(v.catmenu_label), "Drums  \u25be");
    object_method(b, gensym("setviewcontrol"), reinterpret_cast<void *>(1));
    v = patcherbrowser_state(b);
    for (object *box : {v.catmenu_label, v.catmenu_click})
        EXPECT_EQ(object_attr_getlong(box, gensym("hidden")), 1) << "the list view has no category menu";
}

// A category that opens in the grid view names its tab at once.
TEST_F(PatcherBrowser, TheCategoryLabelIsSetWhenTheBrowserOpensInTheGridView) {
    ASSERT_NE(show(), nullptr);
    object *o = patcherbrowsercontroller_owner(controller_, gensym("browser_test"), gensym("box"));
    ASSERT_NE(o, nullptr);
    // Closed in the list view, reopened in the grid view it was left in.
    show();
    object_attr_setsym(o, gensym("results_classname"), gensym("photogrid"));
    object *b = show();
    ASSERT_NE(b, nullptr);
    browser_view v = patcherbrowser_state(b);
    ASSERT_EQ(v.listview, 0);
    ASSERT_NE(v.catmenu_label, nullptr);
    EXPECT_EQ(comment_text(v.catmenu_label), "All  \u25be");
}

// A link clicked in the details text reaches the owner as the message its
// words make; a link without words, or one the owner does not know, does
// nothing harmful.
TEST_F(PatcherBrowser, DetailsLinksReachTheOwnerAsMessages) {
    object *b = show();
    ASSERT_NE(b, nullptr);
    atom words[3];
    atom_setsym(words, gensym("linkclicked"));
    atom_setsym(words + 1, gensym("kick.wav"));
    atom_setlong(words + 2, 2);
    object_method_typed(b, gensym("detailsaction"), 3, words, nullptr);
    EXPECT_NE(std::find(browser_owner::log().begin(), browser_owner::log().end(), "browser_test linkclicked kick.wav 2"),
              browser_owner::log().end());
    object_method_typed(b, gensym("detailsaction"), 0, nullptr, nullptr);
    atom number;
    atom_setlong(&number, 4);
    object_method_typed(b, gensym("detailsaction"), 1, &number, nullptr);
}

TEST(PatcherBrowserLayout, HeaderAndListAreaFollowTheWidth) {
    struct Case {
        double width;
        browser_rect search;
        double header;
    } cases[] = {
        {300, {97, 3, 200, 22}, 25},
        {151, {97, 3, 51, 22}, 25},
        {150, {5, 30, 140, 22}, 52},
    };
    for (const Case &c : cases) {
        const browser_layout l =
            patcherbrowser_compute_layout(c.width, 500, false, false, true, true, 0, false, nullptr);
        EXPECT_EQ(l.title, (browser_rect{5, 3, 150, 20})) << c.width;
        EXPECT_EQ(l.search, c.search) << c.width;
        EXPECT_EQ(l.header, c.header) << c.width;
        EXPECT_EQ(l.top, c.header + 6) << c.width;
        EXPECT_EQ(l.details, (browser_rect{-100, -100, 10, 10})) << c.width;
    }
    // The details area with its picture.
    const browser_layout l = patcherbrowser_compute_layout(300, 500, false, false, true, true, 80, true, nullptr);
    EXPECT_EQ(l.picture, (browser_rect{5, 425, 70, 70}));
    EXPECT_EQ(l.details, (browser_rect{80, 420, 215, 80}));
    EXPECT_EQ(l.separator, (browser_rect{5, 419, 290, 1}));
    EXPECT_EQ(l.results, (browser_rect{150, 31, 150, 500 - 90 - 31}));
    EXPECT_EQ(l.filtertabs, (browser_rect{5, 31, 149, 500 - 90 - 31}));
}

TEST(PatcherBrowserLayout, ViewControlLabelsNeedRoom) {
    struct Case {
        double width, segment;
        const char *grid;
        bool shown;
    } cases[] = {{210, 120, "View by Preview", true}, {209, 72, "Preview", true}, {120, 72, "Preview", true},
                 {119, 18, "", false}};
    for (const Case &c : cases) {
        const view_control_layout v = patcherbrowser_compute_viewcontrol(31, c.width);
        EXPECT_EQ(v.segment, c.segment) << c.width;
        EXPECT_STREQ(v.grid_label, c.grid) << c.width;
        EXPECT_EQ(v.labels_shown, c.shown) << c.width;
        EXPECT_EQ(v.list_click, (browser_rect{c.segment, 31, 120, 24})) << c.width;
    }
}

}  // namespace
