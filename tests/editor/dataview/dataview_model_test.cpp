// The data view model headless: defaults, sections and rows, the
// notifications that reach the attached (recording) views, row texts,
// selection deletes, and the columns with their ids, order and widths.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "dataview_recorder.h"
#include "editor/dataview/dataview.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "qor/qor_dataview.h"
#include "qor/qor_dictionary.h"

namespace {

using namespace qor::test::dv;
using qor::test::posts_of;

symbol *S(const char *s) { return gensym(s); }

void serve_main_queue() {
    for (int i = 0; i < 8; ++i) sched_dequeue();
}

struct Fixture {
    t_jdataview *dv = jdataview_new();
    recording_view view{1};
    recording_client *client = make_client();
    Fixture(bool attach = true) {
        jdataview_setclient(dv, &client->ob);
        if (attach) qor::editor::dataview::jdataview_attachview(dv, &view);
        view.forget();
    }
    ~Fixture() {
        object_free(dv);
        object_free(client);
    }
    void text(const char *col, intptr_t r, const char *t) { client->s->texts[{S(col), row(r)}] = t; }
    std::vector<intptr_t> rows(t_jdv_section *s) {
        std::vector<intptr_t> out;
        for (t_atom_long i = 0; i < jdataview_section_getnumrows(dv, s); ++i)
            out.push_back(id(jdataview_id2row(dv, s, i)));
        return out;
    }
};

TEST(DataViewColumns, IdsRiseAcrossDataViewsAndInsertBeforePlacesColumns) {
    Fixture f, g;
    t_jcolumn *a = jdataview_addcolumn(f.dv, S("a"), nullptr);
    t_jcolumn *b = jdataview_addcolumn(g.dv, S("b"), nullptr);
    EXPECT_EQ(jcolumn_getid(a), 1) << "the first column of the program (this test runs first)";
    EXPECT_EQ(jcolumn_getid(b), jcolumn_getid(a) + 1);
    t_jcolumn *c = jdataview_addcolumn(f.dv, S("c"), nullptr);
    t_jcolumn *before = jdataview_addcolumn(f.dv, S("d"), S("c"));
    t_jcolumn *nowhere = jdataview_addcolumn_hidden(f.dv, S("e"), S("nosuch"));
    Fixture bare(false);
    EXPECT_EQ(jdataview_getnthcolumn(f.dv, 0), a);
    EXPECT_EQ(jdataview_getnthcolumn(f.dv, 1), c) << "the view's header order";
    EXPECT_EQ(jdataview_getnumcolumns(f.dv), 4);
    EXPECT_FALSE(jcolumn_getvisible(nowhere));
    EXPECT_EQ(f.view.count("columnadded_hidden"), 1);
    // Model order, without a view.
    for (const char *n : {"a", "c"}) jdataview_addcolumn(bare.dv, S(n), nullptr);
    jdataview_addcolumn(bare.dv, S("d"), S("c"));
    jdataview_addcolumn(bare.dv, S("e"), S("nosuch"));
    std::vector<std::string> order;
    for (t_atom_long i = 0; i < jdataview_getnumcolumns(bare.dv); ++i)
        order.emplace_back(jcolumn_getname(jdataview_getnthcolumn(bare.dv, i))->name);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "d", "c", "e"}));
    EXPECT_EQ(jdataview_colname2id(f.dv, S("nosuch")), -1);
    EXPECT_EQ(jdataview_id2colname(f.dv, jcolumn_getid(before)), S("d"));
}

TEST(DataViewModel, ANewDataViewHasTheDefaults) {
    Fixture f;
    ASSERT_EQ(jdataview_numsections(f.dv), 1);
    t_jdv_section *s = jdataview_getnthsection(f.dv, 0);
    EXPECT_STREQ(jdataview_section_getname(f.dv, s)->name, "default");
    EXPECT_TRUE(jdataview_section_isopen(f.dv, s));
    EXPECT_FALSE(jdataview_section_headervisible(f.dv, s));
    EXPECT_EQ(jdataview_getheight(f.dv), 18);
    EXPECT_EQ(jdataview_getfontsize(f.dv), 14);
    EXPECT_EQ(jdataview_getcolumnheaderheight(f.dv), 22);
    EXPECT_EQ(jdataview_getdrawgrid(f.dv), 1);
    EXPECT_EQ(jdataview_getkeyfocusable(f.dv), 1);
    EXPECT_EQ(jdataview_getnthsection(f.dv, 1), nullptr);
    EXPECT_EQ(jdataview_getnthsection(f.dv, -1), nullptr);

    jdataview_addrow(f.dv, row(5));
    EXPECT_EQ(f.rows(s), (std::vector<intptr_t>{5}));
    // Made by name, the class is the data view itself.
    auto *named = static_cast<t_jdataview *>(object_new(S("nobox"), S("jdataview")));
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(jdataview_numsections(named), 1);
    object_free(named);
}

// The colours as attributes: one to four numbers (the rest 0, 0, 0, alpha 1),
// marked for painting, read back as four, and no notification to the views.
TEST(DataViewModel, ColourAttributesTakeOneToFourNumbersAndNotifyNothing) {
    Fixture f;
    struct colour_case {
        const char *attr, *text;
        t_jrgba expected;
    };
    const colour_case cases[] = {
        {"rowcolor1", "0.5", {0.5, 0, 0, 1}},
        {"rowcolor2", "0.1 0.2 0.3", {0.1, 0.2, 0.3, 1}},
        {"selectcolor", "0.1 0.2 0.3 0.4", {0.1, 0.2, 0.3, 0.4}},
        {"bordercolor", "1 1 1 0.5 9", {1, 1, 1, 0.5}},
        {"headerbgcolor", "0.25 0.5", {0.25, 0.5, 0, 1}},
        {"headertextcolor", "1 0 0 1", {1, 0, 0, 1}},
        {"headerlinecolor", "0 0 1", {0, 0, 1, 1}},
    };
    for (const colour_case &c : cases) {
        EXPECT_EQ(object_attr_setparse(f.dv, S(c.attr), c.text), 0) << c.attr;
        double got[4] = {-1, -1, -1, -1};
        EXPECT_EQ(object_attr_getdouble_array(f.dv, S(c.attr), 4, got), 4) << c.attr;
        EXPECT_EQ(std::vector<double>(got, got + 4),
                  (std::vector<double>{c.expected.red, c.expected.green, c.expected.blue, c.expected.alpha}))
            << c.attr;
        object *attr = static_cast<object *>(object_attr_get(f.dv, S(c.attr)));
        ASSERT_NE(attr, nullptr) << c.attr;
        EXPECT_EQ(object_attr_getlong(attr, S("paint")), 1) << c.attr;
    }
    t_jrgba one{}, two{};
    jdataview_getrowcolors(f.dv, &one, &two);
    EXPECT_EQ(one.red, 0.5);
    EXPECT_EQ(two.blue, 0.3);
    EXPECT_TRUE(f.view.heard.empty()) << f.view.heard.front();
    // Nothing given changes nothing.
    EXPECT_NE(object_attr_setvalueof(f.dv, S("rowcolor1"), 0, nullptr), 0);
    jdataview_getrowcolors(f.dv, &one, &two);
    EXPECT_EQ(one.red, 0.5);
}

TEST(DataViewModel, ClearLeavesOneEmptySectionWithTheFirstName) {
    Fixture f;
    t_jdv_section *first = jdataview_getnthsection(f.dv, 0);
    t_jdv_section *b = jdataview_newsection(f.dv, "b", nullptr, nullptr, 1, 1);
    t_jdv_section *c = jdataview_newsection(f.dv, "c", nullptr, nullptr, 0, 1);
    jdataview_addrow(f.dv, row(1));
    jdataview_addrowtosection(f.dv, b, row(2));
    jdataview_addrowtosection(f.dv, c, row(3));
    EXPECT_EQ(jdataview_getnumrows(f.dv), 3);
    f.view.forget();
    jdataview_clear(f.dv);
    ASSERT_EQ(jdataview_numsections(f.dv), 1);
    EXPECT_EQ(jdataview_getnthsection(f.dv, 0), first);
    EXPECT_STREQ(jdataview_section_getname(f.dv, first)->name, "default");
    EXPECT_EQ(jdataview_getnumrows(f.dv), 0);
    EXPECT_EQ(f.view.count("numrowschanged"), 1);
}

TEST(DataViewModel, SectionsOpenAndCloseWithOneNotification) {
    Fixture f;
    t_jdv_section *s = jdataview_getnthsection(f.dv, 0);
    jdataview_section_setopen(f.dv, s, 1);
    EXPECT_TRUE(f.view.heard.empty()) << "opening an open section sends nothing";
    jdataview_section_setopen(f.dv, s, 0);
    EXPECT_EQ(f.view.count("numrowschanged"), 1);
    char *state = nullptr;
    jdataview_newsection(f.dv, "more", nullptr, nullptr, 1, 0);
    jdataview_getsectionopenness(f.dv, &state);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state[0], 0);
    EXPECT_EQ(state[1], 1);
    EXPECT_EQ(state[2], 0);
    state[0] = 1;
    jdataview_setsectionopenness(f.dv, state);
    EXPECT_TRUE(jdataview_section_isopen(f.dv, s));
    sysmem_freeptr(state);
}

TEST(DataViewModel, EachRowChangeNotifiesOnceAndSuspensionSendsInitAtTheEnd) {
    Fixture f;
    std::vector<void *> many;
    for (intptr_t i = 1; i <= 100; ++i) many.push_back(row(i));
    jdataview_addrows(f.dv, 100, many.data());
    EXPECT_EQ(f.view.count("numrowschanged"), 1);
    jdataview_deleterows(f.dv, 3, many.data());
    jdataview_deleterow(f.dv, row(50));
    jdataview_insertrow(f.dv, 1000, row(500));
    EXPECT_EQ(f.view.count("numrowschanged"), 4);
    EXPECT_EQ(jdataview_getnumrows(f.dv), 97);

    f.view.forget();
    jdataview_init_nonotify_begin(f.dv);
    jdataview_addrow(f.dv, row(1000));
    jdataview_setheight(f.dv, 20);
    jdataview_addcolumn(f.dv, S("name"), nullptr);
    EXPECT_TRUE(f.view.heard.empty());
    jdataview_init_nonotify_end(f.dv);
    EXPECT_EQ(f.view.heard, (std::vector<std::string>{"init"}));
}

TEST(DataViewModel, RedrawsInOneEventCoalesceIntoOneCellsChanged) {
    Fixture f;
    jdataview_addrow(f.dv, row(1));
    serve_main_queue();
    f.view.forget();
    for (int i = 0; i < 10; ++i) jdataview_redrawcell(f.dv, S("name"), row(1));
    EXPECT_EQ(f.view.count("cellschanged"), 0) << "later, from the qelem";
    serve_main_queue();
    EXPECT_EQ(f.view.count("cellschanged"), 1);
    // A cell of a closed section is not redrawn; a null row is a full redraw.
    jdataview_section_setopen(f.dv, jdataview_getnthsection(f.dv, 0), 0);
    f.view.forget();
    jdataview_redrawcell(f.dv, S("name"), row(1));
    serve_main_queue();
    EXPECT_EQ(f.view.count("cellschanged"), 0);
    jdataview_redrawrow(f.dv, nullptr);
    serve_main_queue();
    EXPECT_EQ(f.view.count("cellschanged"), 1);
}

TEST(DataViewModel, ARowRedrawFromAnotherThreadArrivesOnTheMainThread) {
    Fixture f;
    jdataview_addrow(f.dv, row(1));
    jdataview_addrow(f.dv, row(2));
    f.view.forget();
    jdataview_redrawrow(f.dv, row(2));  // main thread: at once
    EXPECT_EQ(f.view.count("rowchanged"), 1);
    std::thread other([&] { jdataview_redrawrow(f.dv, row(2)); });
    other.join();
    EXPECT_EQ(f.view.count("rowchanged"), 1);
    serve_main_queue();
    EXPECT_EQ(f.view.count("rowchanged"), 2);
}

TEST(DataViewModel, TextInRowsJoinsNonEmptyCellsAndEndsEachRow) {
    Fixture f;
    for (const char *c : {"a", "b", "c"}) jdataview_addcolumn(f.dv, S(c), nullptr);
    f.text("a", 1, "one");
    f.text("c", 1, "three");
    f.text("b", 2, "two");
    void *rows[] = {row(1), row(3), row(2), nullptr};  // row 3 has no text
    char *text = nullptr;
    jdataview_gettextinrows(f.dv, rows, "\t", &text);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "one\tthree\rtwo\r");
    sysmem_freeptr(text);
    char *untouched = reinterpret_cast<char *>(0x1);
    void *empty[] = {row(3), nullptr};
    jdataview_gettextinrows(f.dv, empty, "\t", &untouched);
    EXPECT_EQ(untouched, reinterpret_cast<char *>(0x1));
}

TEST(DataViewModel, AllRowsComeSectionBySectionAndNeedAView) {
    Fixture f;
    t_jdv_section *second = jdataview_newsection(f.dv, "second", nullptr, nullptr, 1, 1);
    jdataview_addrowtosection(f.dv, second, row(7));
    jdataview_addrow(f.dv, row(3));
    void **all = jdataview_getallrows(f.dv);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all[0], row(3));
    EXPECT_EQ(all[1], row(7));
    EXPECT_EQ(all[2], nullptr);
    sysmem_freeptr(all);

    Fixture bare(false);
    jdataview_addrow(bare.dv, row(1));
    EXPECT_EQ(jdataview_getallrows(bare.dv), nullptr);
    EXPECT_EQ(jdataview_getselectedrows(bare.dv), nullptr);
    double v = 0;
    EXPECT_EQ(jdataview_gethorizscrollvalues(bare.dv, &v, &v, &v, &v), -1);
    EXPECT_EQ(jdataview_getsortcolumn(bare.dv), 0);
    t_jdv_section *where = nullptr;
    EXPECT_EQ(jdataview_row2id(bare.dv, row(99), &where), 0);
    EXPECT_EQ(where, jdataview_getnthsection(bare.dv, 0));
}

// Deleting the selected rows removes each from its own section, and only a
// delete that removed something notifies and deselects.
TEST(DataViewModel, DeletingSelectedRowsRemovesThemFromTheirOwnSections) {
    Fixture f;
    recording_view second(2);
    qor::editor::dataview::jdataview_attachview(f.dv, &second);
    t_jdv_section *s2 = jdataview_newsection(f.dv, "two", nullptr, nullptr, 1, 1);
    jdataview_addrow(f.dv, row(1));
    jdataview_addrowtosection(f.dv, s2, row(2));
    jdataview_addrowtosection(f.dv, s2, row(3));
    f.view.selection = {row(2)};
    second.selection = {row(3)};
    f.view.forget();
    jdataview_deleteselectedrows(f.dv);
    EXPECT_EQ(f.rows(s2), (std::vector<intptr_t>{3}));
    EXPECT_EQ(f.view.count("numrowschanged"), 1);
    EXPECT_TRUE(f.view.selection.empty());
    EXPECT_TRUE(second.selection.empty());

    // Nothing selected that exists: nothing removed, nothing said.
    f.view.selection = {row(42)};
    second.selection = {row(3)};
    f.view.forget();
    jdataview_deleteselectedrows(f.dv);
    EXPECT_EQ(f.view.count("numrowschanged"), 0);
    EXPECT_EQ(second.selection, (std::vector<void *>{row(3)}));
    jdataview_deleteselectedrowsforview(f.dv, second.pv);
    EXPECT_TRUE(f.rows(s2).empty());
    qor::editor::dataview::jdataview_detachview(f.dv, &second);
}

// Enabling names its row's place: a row the data view does not hold (left
// out by a table's search, or deleted) enables or disables nothing, where
// its index would have named the first row.
TEST(DataViewModel, EnablingOrSelectingARowItDoesNotHoldReachesNoRow) {
    Fixture f;
    t_jdv_section *s2 = jdataview_newsection(f.dv, "two", nullptr, nullptr, 1, 1);
    jdataview_addcolumn(f.dv, S("a"), nullptr);
    jdataview_addrow(f.dv, row(1));
    jdataview_addrowtosection(f.dv, s2, row(2));
    f.view.forget();
    jdataview_enablerow(f.dv, row(99), 0);
    jdataview_enablecell(f.dv, S("a"), row(99), 0);
    jdataview_selectcell(f.dv, S("a"), row(99));
    jdataview_deleterow(f.dv, row(1));
    jdataview_enablerow(f.dv, row(1), 0);
    jdataview_selectcell(f.dv, S("a"), row(1));
    EXPECT_EQ(f.view.count("rowenabled"), 0);
    EXPECT_EQ(f.view.count("cellenabled"), 0);
    EXPECT_EQ(f.view.count("selectcell"), 0) << "nor is such a row selected";
    struct seen : recording_view {
        std::vector<t_celldesc> descs;
        void handle(t_jdataview *dv, symbol *what, void *arg) override {
            if (std::string(what->name).find("enabled") != std::string::npos)
                descs.push_back(*static_cast<t_celldesc *>(arg));
            recording_view::handle(dv, what, arg);
        }
    } watcher;
    qor::editor::dataview::jdataview_attachview(f.dv, &watcher);
    jdataview_enablerow(f.dv, row(2), 0);
    jdataview_enablecell(f.dv, S("a"), row(2), 1);
    ASSERT_EQ(watcher.descs.size(), 2u);
    for (const t_celldesc &d : watcher.descs) {
        EXPECT_EQ(d.section, s2);
        EXPECT_EQ(d.row, 0);
    }
    EXPECT_EQ(watcher.descs[0].extra, 0);
    EXPECT_EQ(watcher.descs[1].extra, 1);
    EXPECT_EQ(watcher.descs[1].column, jdataview_colname2id(f.dv, S("a")));
    qor::editor::dataview::jdataview_detachview(f.dv, &watcher);
}

TEST(DataViewModel, APendingSortIsAppliedByTheFirstView) {
    Fixture f(false);
    jdataview_addcolumn(f.dv, S("name"), nullptr);
    for (intptr_t r : {1, 2, 3}) jdataview_addrow(f.dv, row(r));
    f.text("name", 1, "cherry");
    f.text("name", 2, "apple");
    f.text("name", 3, "banana");
    jdataview_sortcolumn(f.dv, S("name"), 1);
    EXPECT_EQ(f.rows(jdataview_getnthsection(f.dv, 0)), (std::vector<intptr_t>{1, 2, 3}));
    qor::editor::dataview::jdataview_attachview(f.dv, &f.view);
    EXPECT_EQ(f.rows(jdataview_getnthsection(f.dv, 0)), (std::vector<intptr_t>{2, 3, 1}));
    EXPECT_EQ(jdataview_getsortcolumn(f.dv), jdataview_colname2id(f.dv, S("name")));
}

// --- Columns ----------------------------------------------------------------------------

TEST(DataViewColumns, DeletingAnUnknownNamePostsAnError) {
    Fixture f;
    jdataview_addcolumn(f.dv, S("a"), nullptr);
    const std::string posted = posts_of([&] { jdataview_colname_delete(f.dv, S("zz")); });
    EXPECT_NE(posted.find("jdataview: no column zz to delete"), std::string::npos) << posted;
    EXPECT_EQ(jdataview_getnumcolumns(f.dv), 1);
    jdataview_colname_delete(f.dv, S("a"));
    EXPECT_EQ(jdataview_getnumcolumns(f.dv), 0);
    EXPECT_EQ(f.view.count("columndeleted"), 1);
    EXPECT_TRUE(f.view.header.empty());
}

TEST(DataViewColumns, SettersNotifyOnlyOnChangeAndCheckBoxesFollowTheSymbol) {
    Fixture f;
    t_jcolumn *a = jdataview_addcolumn(f.dv, S("a"), nullptr);
    f.view.forget();
    jcolumn_setwidth(a, 120);
    jcolumn_setwidth(a, 120);
    EXPECT_EQ(f.view.count("columnwidthchanged"), 1);
    jcolumn_setvisible(a, 0);
    jcolumn_setvisible(a, 0);
    EXPECT_EQ(f.view.count("visibilitychanged"), 1);

    EXPECT_EQ(jcolumn_setcheckbox(a, S("check")), 1);
    EXPECT_EQ(jcolumn_getcomponent(a), 1);
    EXPECT_EQ(jcolumn_getnumeric(a), 1);
    EXPECT_EQ(jcolumn_setcheckbox(a, nullptr), 0);
    EXPECT_EQ(jcolumn_getcomponent(a), 0);
    EXPECT_EQ(jcolumn_getnumeric(a), 0);
}

TEST(DataViewColumns, AnEmptyColumnNameRedrawsEverything) {
    Fixture f;
    jdataview_addcolumn(f.dv, S("a"), nullptr);
    serve_main_queue();
    f.view.forget();
    jdataview_redrawcolumn(f.dv, S(""));
    jdataview_redrawcolumn(f.dv, nullptr);
    EXPECT_EQ(f.view.count("columnchanged"), 0);
    serve_main_queue();
    EXPECT_EQ(f.view.count("cellschanged"), 1);
    jdataview_redrawcolumn(f.dv, S("a"));
    EXPECT_EQ(f.view.count("columnchanged"), 1);
}

TEST(DataViewColumns, SavedWidthsStoreZeroForHiddenColumnsAndRestoreThem) {
    Fixture f;
    t_jcolumn *a = jdataview_addcolumn(f.dv, S("a"), nullptr);
    t_jcolumn *b = jdataview_addcolumn(f.dv, S("b"), nullptr);
    t_jcolumn *c = jdataview_addcolumn(f.dv, S("c"), nullptr);
    jcolumn_setwidth(a, 80);
    f.view.widths[b] = 64;  // dragged in the header
    jcolumn_setvisible(c, 0);
    t_dictionary *d = nullptr;
    jdataview_savecolumnwidths(f.dv, &d);
    ASSERT_NE(d, nullptr);
    t_atom_long w = -1;
    dictionary_getlong(d, S("a"), &w);
    EXPECT_EQ(w, 80);
    dictionary_getlong(d, S("b"), &w);
    EXPECT_EQ(w, 64);
    dictionary_getlong(d, S("c"), &w);
    EXPECT_EQ(w, 0);

    jcolumn_setvisible(c, 1);
    jcolumn_setwidth(a, 10);
    jdataview_restorecolumnwidths(f.dv, d);
    EXPECT_FALSE(jcolumn_getvisible(c));
    EXPECT_EQ(jcolumn_getwidth(a), 80);
    EXPECT_EQ(jcolumn_getwidth(b), 64);
    object_free(d);

    Fixture bare(false);
    jdataview_savecolumnwidths(bare.dv, &d);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(dictionary_getentrycount(d), 0);
    object_free(d);
}

}  // namespace
