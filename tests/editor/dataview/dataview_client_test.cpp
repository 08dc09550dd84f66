// The data view's client protocol, sorting and type-ahead, with a recording
// client and a recording view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include <strings.h>

#include "dataview_recorder.h"
#include "editor/dataview/dataview.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "qor/qor_colors.h"
#include "qor/qor_dataview.h"

namespace {

using namespace qor::test::dv;
using qor::test::posts_of;

// gensym gives one symbol for one spelling, so the tests can compare symbols as pointers and use
// them as map keys together with a row pointer.
symbol *S(const char *s) { return gensym(s); }

// One data view wired to a recording client and a recording view. The view is a member and the
// client is freed by hand, so both are still there while the data view is being freed.
struct Fixture {
    t_jdataview *dv = jdataview_new();
    recording_view view{1};
    recording_client *client;
    // Passing false makes a client that lacks the optional messages, which lets a test see the
    // values the data view presets by itself.
    explicit Fixture(bool full = true) : client(make_client(full)) {
        jdataview_setclient(dv, &client->ob);
        // The client gets the data view back so that its callbacks can re-enter it; a test that
        // wants no re-entry sets this to null again.
        client->s->dv = dv;
        qor::editor::dataview::jdataview_attachview(dv, &view);
        // Attaching may itself notify the view, so its record is emptied and a test sees what its
        // own calls caused.
        view.forget();
    }
    ~Fixture() {
        // The data view goes first because it still refers to the client and to the attached view.
        object_free(dv);
        object_free(client);
    }
    // Cell contents live in the client's maps, not in the data view. Storing one sends no
    // notification, so a text may be set before or after its row is added.
    void text(const char *col, intptr_t r, const char *t) { client->s->texts[{S(col), row(r)}] = t; }
    void value(const char *col, intptr_t r, double v) { client->s->values[{S(col), row(r)}] = v; }
    // Reads the row ids in display order, by position within one section; section 0 is the one
    // that jdataview_addrow fills in these tests.
    std::vector<intptr_t> rows(t_atom_long section = 0) {
        t_jdv_section *s = jdataview_getnthsection(dv, section);
        std::vector<intptr_t> out;
        for (t_atom_long i = 0; i < jdataview_section_getnumrows(dv, s); ++i)
            out.push_back(id(jdataview_id2row(dv, s, i)));
        return out;
    }
};

// Exact comparison of doubles is enough here, since the colours are stored and read back without
// arithmetic.
bool same(const t_jrgba &a, const t_jrgba &b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

// --- Client protocol ----------------------------------------------------------------------

TEST(DataViewClient, NoClientColumnOrRowSendsNothing) {
    Fixture f;
    jdataview_addcolumn(f.dv, S("a"), nullptr);
    f.text("a", 1, "x");
    char text[16] = "preset";
    long n = 1;
    atom a;
    struct Case {
        symbol *col;
        void *r;
    };
    // Each case lacks one half of the cell address. Most getters then answer -1, 0 or null, but a
    // cell counts as editable (1) by default.
    for (const Case &c : {Case{nullptr, row(1)}, Case{S("a"), nullptr}}) {
        EXPECT_EQ(jdataview_getcelltext(f.dv, c.col, c.r, text, sizeof text), -1);
        EXPECT_EQ(jdataview_getcellvalue(f.dv, c.col, c.r, &n, &a), -1);
        EXPECT_EQ(jdataview_getcellfiletypes(f.dv, c.col, c.r, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(jdataview_getcellfilterval(f.dv, c.col, c.r), nullptr);
        EXPECT_EQ(jdataview_getcelleditable(f.dv, c.col, c.r), 1);
        EXPECT_EQ(jdataview_setcellvalue(f.dv, c.col, c.r, 1, &a), -1);
    }
    // The third way to have nobody to ask: column and row are valid again, but the client is gone.
    // The empty record below covers all three situations.
    jdataview_setclient(f.dv, nullptr);
    EXPECT_EQ(jdataview_getcelltext(f.dv, S("a"), row(1), text, sizeof text), -1);
    EXPECT_TRUE(f.client->s->heard.empty());
}

TEST(DataViewClient, AClientWithoutTheMessageLeavesThePresets) {
    Fixture f(false);
    jdataview_addcolumn(f.dv, S("a"), nullptr);
    char text[16] = "junk";
    // A valid cell whose client cannot answer is a success with empty text (0), unlike a missing
    // row or column, which gives -1. The junk in the buffer must be overwritten.
    EXPECT_EQ(jdataview_getcelltext(f.dv, S("a"), row(1), text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    // The nines are not a usable colour, so a match with posttext proves that the default was
    // written before the client was asked.
    t_jrgba colour{9, 9, 9, 9}, posttext{};
    jcolor_getcolor(S("qorwindow_posttext"), &posttext, nullptr);
    jdataview_getcelltextcolor(f.dv, S("a"), row(1), &colour);
    EXPECT_TRUE(same(colour, posttext));
    long style = 5, second = 5;
    jdataview_getcelltextstyle(f.dv, S("a"), row(1), &style, &second);
    EXPECT_EQ(style, 0);
    EXPECT_EQ(jdataview_getcelleditable(f.dv, S("a"), row(1)), 1);
}

// Lengths, unit names, icons and descriptions: outs preset, filled by a
// client that has the message, left preset (-1 where a result is given) by
// one that lacks it or without a row.
TEST(DataViewClient, LengthUnitsIconAndDescriptionComeFromTheClientOrStayPreset) {
    for (bool full : {true, false}) {
        Fixture f(full);
        f.text("a", 1, "hello");
        long length = 99, count = 99;
        // units and icon start as non-null junk pointers that are not dereferenced. A null
        // afterwards therefore shows that the data view wrote its preset and did not leave the
        // caller's value alone.
        atom *units = reinterpret_cast<atom *>(&length);
        void *icon = &count;
        char description[64] = "junk";
        // The result tells whether the message went out: 0 for the full client, -1 for the bare
        // one. The description call below differs and returns 0 for both.
        const long sent = full ? 0 : -1;
        EXPECT_EQ(jdataview_getcelltextlength(f.dv, S("a"), row(1), &length), sent);
        EXPECT_EQ(length, full ? 5 : 0);
        EXPECT_EQ(jdataview_getcellunitsyms(f.dv, S("a"), row(1), &count, &units), sent);
        EXPECT_EQ(count, full ? 2 : 0);
        if (full) {
            ASSERT_NE(units, nullptr);
            EXPECT_STREQ(atom_getsym(units + 1)->name, "ms");
        } else {
            EXPECT_EQ(units, nullptr);
        }
        jdataview_getcellicon(f.dv, S("a"), row(1), reinterpret_cast<struct _jsurface **>(&icon));
        EXPECT_EQ(icon, full ? row(1) : nullptr);
        jdataview_getcellicon(f.dv, S("a"), row(2), reinterpret_cast<struct _jsurface **>(&icon));
        EXPECT_EQ(icon, nullptr);
        EXPECT_EQ(jdataview_getcelldescription(f.dv, S("a"), row(3), description), 0);
        EXPECT_STREQ(description, full ? "about a 3" : "");
        // Without a row nothing is asked; a negative length reads as none.
        EXPECT_EQ(jdataview_getcelltextlength(f.dv, S("a"), nullptr, &length), -1);
        EXPECT_EQ(jdataview_getcelltextlength(f.dv, S("a"), row(4), &length), sent);
        EXPECT_EQ(length, 0);
    }
}

TEST(DataViewClient, ModalStateSetsTheClientsAttribute) {
    Fixture f;
    jdataview_entermodalstate(f.dv, 5);
    // The argument counts as a flag: 5 arrives at the client's attribute as 1.
    EXPECT_EQ(f.client->modal, 1);
    jdataview_entermodalstate(f.dv, 0);
    EXPECT_EQ(f.client->modal, 0);
    Fixture bare(false);
    jdataview_entermodalstate(bare.dv, 1);  // a client without the attribute: nothing happens
}

TEST(DataViewClient, HeaderSettingsKeepTheLowByte) {
    Fixture f;
    struct setting {
        void (*set)(t_jdataview *, long);
        long (*get)(t_jdataview *);
    };
    // Five settings share one rule, so a table of setter and getter pairs runs them through the
    // same checks.
    for (const setting &x : {setting{jdataview_setdrawheadertopline, jdataview_getdrawheadertopline},
                             setting{jdataview_setdrawheaderbottomline, jdataview_getdrawheaderbottomline},
                             setting{jdataview_setheadersolidcolor, jdataview_getheadersolidcolor},
                             setting{jdataview_setpaintcellseparator, jdataview_getpaintcellseparator},
                             setting{jdataview_setshowcolumnheadercaptions, jdataview_getshowcolumnheadercaptions}}) {
        // 0x102 is 258; its low byte is 2, and the 0x100 part is lost. A value such as 0x100 would
        // thus read back as 0.
        x.set(f.dv, 0x102);
        EXPECT_EQ(x.get(f.dv), 2);
        x.set(f.dv, 0);
        EXPECT_EQ(x.get(f.dv), 0);
    }
    const t_jrgba red{1, 0, 0, 1};
    jdataview_setheadertextcolor(f.dv, &red);
    t_jrgba got{};
    jdataview_getheadertextcolor(f.dv, &got);
    EXPECT_TRUE(same(got, red));
    // The attribute text has three numbers, and the colour read back has alpha 1, so a missing
    // alpha means opaque.
    object_attr_setparse(f.dv, S("headerbgcolor"), "0 1 0");
    jdataview_getheaderbgcolor(f.dv, &got);
    EXPECT_TRUE(same(got, t_jrgba{0, 1, 0, 1}));
}

TEST(DataViewClient, IndentIsSpacingTimesLevelAndRowsAlternateColours) {
    Fixture f;
    t_jcolumn *a = jdataview_addcolumn(f.dv, S("a"), nullptr);
    jcolumn_setindentspacing(a, 12);
    // The client reports level 2 for this cell, so a spacing of 12 gives 12 * 2 = 24.
    EXPECT_EQ(jdataview_getcellindent(f.dv, S("a"), row(1)), 24);
    jcolumn_setindentspacing(a, 0);
    // The call above asked the client for the level; clearing its record lets the next check see
    // whether a spacing of 0 asks again.
    f.client->s->heard.clear();
    EXPECT_EQ(jdataview_getcellindent(f.dv, S("a"), row(1)), 0);
    EXPECT_TRUE(f.client->s->heard.empty()) << "spacing 0 never asks";

    const t_jrgba one{1, 0, 0, 1}, two{0, 1, 0, 1};
    jdataview_setrowcolor1(f.dv, &one);
    jdataview_setrowcolor2(f.dv, &two);
    t_jrgba c{};
    // The colour follows the row number passed in, not the row: 1 and 3 give the first colour, 2
    // gives the second, and the null row with number 3 works as well.
    jdataview_getrowcolor(f.dv, row(1), 1, &c);
    EXPECT_TRUE(same(c, one));
    jdataview_getrowcolor(f.dv, row(2), 2, &c);
    EXPECT_TRUE(same(c, two));
    jdataview_getrowcolor(f.dv, nullptr, 3, &c);
    EXPECT_TRUE(same(c, one));
}

// What a client answers is bounded by the buffers the data view gave it.
TEST(DataViewClient, AnswersAreBoundedByThePresetCapacity) {
    Fixture f;
    jdataview_addcolumn(f.dv, S("a"), nullptr);
    // The client tries to answer with 5000 characters for a buffer of 2048, so 2047 fit before the
    // terminator. The 16 extra '#' bytes behind it reveal a write past the end.
    f.client->s->overlong_text = 5000;
    std::vector<char> text(2048 + 16, '#');
    EXPECT_EQ(jdataview_getcelltext(f.dv, S("a"), row(1), text.data(), 2048), 0);
    EXPECT_EQ(std::strlen(text.data()), 2047u) << "always terminated";
    EXPECT_EQ(text[2048], '#') << "nothing past the buffer";

    f.client->s->claimed_atoms = 100;
    atom atoms[17];
    atom_setsym(atoms + 16, S("guard"));
    // n goes in as the capacity and comes out as the count. The client claims 100 atoms, yet n
    // must stay 16 and the guard in the seventeenth atom must survive.
    long n = 16;
    EXPECT_EQ(jdataview_getcellvalue(f.dv, S("a"), row(1), &n, atoms), 0);
    EXPECT_EQ(n, 16);
    EXPECT_EQ(atom_getsym(atoms + 16), S("guard"));
}

// A column without a value message sends nothing: no message without a selector.
TEST(DataViewClient, SettingAValueNeedsTheColumnsValueMessage) {
    Fixture f;
    t_jcolumn *a = jdataview_addcolumn(f.dv, S("a"), nullptr);
    jdataview_addrow(f.dv, row(1));
    atom v;
    atom_setlong(&v, 3);
    // The column and the row both exist here, so the -1 comes from the missing value message
    // alone.
    EXPECT_EQ(jdataview_setcellvalue(f.dv, S("a"), row(1), 1, &v), -1);
    EXPECT_TRUE(f.client->s->heard.empty());
    jcolumn_setvaluemsg(a, S("setvalue"), nullptr, nullptr);
    EXPECT_EQ(jdataview_setcellvalue(f.dv, S("a"), row(1), 1, &v), 0);
    EXPECT_EQ(f.client->s->heard, (std::vector<std::string>{"setvalue a 1 1"}));
    // A column name that was not added fails in the same way, even though the client could receive
    // the message.
    EXPECT_EQ(jdataview_setcellvalue(f.dv, S("zz"), row(1), 1, &v), -1);
}

TEST(DataViewClient, ClueTextComesBackToTheCaller) {
    Fixture f;
    t_jcolumn *a = jdataview_addcolumn(f.dv, S("a"), nullptr);
    // The clue is fetched by sending the client the message named here, so without this line the
    // data view would have no selector to ask with.
    jcolumn_setcellcluemsg(a, S("clue"));
    f.client->s->clue_head = "head";
    f.client->s->clue_text = "body";
    char *text = nullptr;
    jdataview_getcellclue(f.dv, S("a"), row(1), &text);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "body");
}

// The font panel hears the client's targets by "set", and "show" when asked;
// nothing goes out while no panel is bound to its name.
struct panel_record {
    object ob;
    std::vector<std::string> *heard;
};
// With ARG_DIRECT the count arrives as a pointer-sized argument and is turned back into a number.
// Two targets are read whatever the count says, so the client must supply at least two.
void panel_set(panel_record *x, void *count, atom *targets, object *) {
    x->heard->push_back("set " + std::to_string(reinterpret_cast<intptr_t>(count)) + " " +
                        atom_getsym(targets)->name + " " + atom_getsym(targets + 1)->name);
}
void panel_show(panel_record *x) { x->heard->push_back("show"); }

TEST(DataViewClient, FontTargetsGoToTheFontPanel) {
    Fixture f;
    jdataview_updatefontpanelforclient(f.dv, 1);  // no panel: the targets are freed all the same
    // Going through void (*)() first lets functions with different parameters be cast to the
    // generic method type without a compiler warning about mismatched function types.
    auto M = [](auto fn) { return reinterpret_cast<method>(reinterpret_cast<void (*)()>(fn)); };
    // The static makes the class once per process, so running the test again does not register the
    // same class name twice.
    static qorclass *k = [&] {
        qorclass *c = class_new("dv.fontpanel", nullptr, nullptr, sizeof(panel_record), nullptr, 0);
        class_addmethod(c, M(panel_set), "set", ARG_DIRECT, 0);
        class_addmethod(c, M(panel_show), "show", ARG_DIRECT, 0);
        return c;
    }();
    std::vector<std::string> heard;
    auto *panel = static_cast<panel_record *>(object_alloc(k));
    panel->heard = &heard;
    // The data view finds the panel through this symbol's binding, not through a pointer handed to
    // it.
    S("fontpanel")->binding = panel;
    jdataview_updatefontpanelforclient(f.dv, 0);
    jdataview_updatefontpanelforclient(f.dv, 1);
    // The binding is cleared before the panel is freed and the local list goes away, otherwise a
    // later font update would reach a dead object.
    S("fontpanel")->binding = nullptr;
    // The call with 0 sends "set" alone, and the call with 1 sends "set" followed by "show", which
    // makes three entries.
    EXPECT_EQ(heard, (std::vector<std::string>{"set 2 one two", "set 2 one two", "show"}));
    object_free(panel);
}

TEST(DataViewClient, SelectingACellNotifiesTheViewsThenTellsTheClient) {
    Fixture f;
    jdataview_addcolumn(f.dv, S("a"), nullptr);
    jdataview_addrow(f.dv, row(1));
    jdataview_addrow(f.dv, row(2));
    // The view hears the whole selection as row pointers, while the client hears the column
    // together with the row, as "selected a 2".
    jdataview_selectcell(f.dv, S("a"), row(2));
    EXPECT_EQ(f.view.selection, (std::vector<void *>{row(2)}));
    EXPECT_EQ(f.client->s->heard, (std::vector<std::string>{"selected a 2"}));
    EXPECT_EQ(jdataview_selectedrowcount(f.dv), 1);
}

// --- Sorting ---------------------------------------------------------------------------------

TEST(DataViewSort, NumericAndCaseInsensitiveTextualSorts) {
    Fixture f;
    t_jcolumn *n = jdataview_addcolumn(f.dv, S("n"), nullptr);
    jcolumn_setnumeric(n, 1);
    jdataview_addcolumn(f.dv, S("t"), nullptr);
    // Row ids start at 1 and array indexes at 0, so row 1 holds 3 and "beta", row 2 holds 1 and
    // "Alpha", row 3 holds 2 and "alpha".
    const double values[] = {3, 1, 2};
    const char *texts[] = {"beta", "Alpha", "alpha"};
    for (intptr_t r = 1; r <= 3; ++r) {
        jdataview_addrow(f.dv, row(r));
        f.value("n", r, values[r - 1]);
        f.text("t", r, texts[r - 1]);
    }
    jdataview_sort(f.dv, S("n"), 1);
    EXPECT_EQ(f.rows(), (std::vector<intptr_t>{2, 3, 1}));  // 1, 2, 3
    jdataview_sort(f.dv, S("t"), 1);  // Alpha stands before alpha
    EXPECT_EQ(f.rows(), (std::vector<intptr_t>{2, 3, 1}));  // Alpha, alpha, beta
    jdataview_sort(f.dv, S("n"), 0);
    EXPECT_EQ(f.rows(), (std::vector<intptr_t>{1, 3, 2}));  // 3, 2, 1
    // Each column remembers its own direction: sorting "n" backwards leaves the 1 from the last
    // sort by "t" in place.
    EXPECT_EQ(jcolumn_getsortdirection(jdataview_getnamedcolumn(f.dv, S("t"))), 1);

    // Two equal values: forwards swaps them, backwards keeps them.
    Fixture two;
    t_jcolumn *m = jdataview_addcolumn(two.dv, S("n"), nullptr);
    jcolumn_setnumeric(m, 1);
    jdataview_addrow(two.dv, row(1));
    jdataview_addrow(two.dv, row(2));
    two.value("n", 1, 5);
    two.value("n", 2, 5);
    // The backwards sort comes first because it leaves rows 1, 2 as they were added, which gives
    // the forwards sort a known order to swap.
    jdataview_sort(two.dv, S("n"), 0);
    EXPECT_EQ(two.rows(), (std::vector<intptr_t>{1, 2}));
    jdataview_sort(two.dv, S("n"), 1);
    EXPECT_EQ(two.rows(), (std::vector<intptr_t>{2, 1}));
}

TEST(DataViewSort, UnknownOrUnsortableColumnsChangeNothing) {
    Fixture f;
    t_jcolumn *t = jdataview_addcolumn(f.dv, S("t"), nullptr);
    for (intptr_t r : {1, 2}) jdataview_addrow(f.dv, row(r));
    f.text("t", 1, "b");
    f.text("t", 2, "a");
    jcolumn_setsortable(t, 0);
    // A descending sort would put "b" before "a", which is again rows 1, 2. The untouched
    // direction below is therefore what shows that this call was refused.
    jdataview_sort(f.dv, S("t"), 0);
    jdataview_sort(f.dv, S("nosuch"), 1);
    EXPECT_EQ(f.rows(), (std::vector<intptr_t>{1, 2}));
    EXPECT_EQ(jcolumn_getsortdirection(t), 1) << "direction untouched";
}

TEST(DataViewSort, CustomSortWithOverrideSendsSortDataPerSectionAndKeepsTheOrder) {
    Fixture f;
    t_jcolumn *c = jdataview_addcolumn(f.dv, S("c"), nullptr);
    jcolumn_setcustomsort(c, S("mysort"));
    jcolumn_setoverridesort(c, 1);
    t_jdv_section *s2 = jdataview_newsection(f.dv, "s2", nullptr, nullptr, 1, 1);
    for (intptr_t r : {3, 1, 2}) jdataview_addrow(f.dv, row(r));
    jdataview_addrowtosection(f.dv, s2, row(9));
    f.client->s->dv = nullptr;  // no re-entry here
    // With the override on, the client receives the sort record and then null for each section.
    // Two sections give four messages, and the data view moves no rows itself.
    jdataview_sort(f.dv, S("c"), 1);
    EXPECT_EQ(f.client->s->heard,
              (std::vector<std::string>{"sortdata c record", "sortdata c null", "sortdata c record", "sortdata c null"}));
    EXPECT_EQ(f.rows(), (std::vector<intptr_t>{3, 1, 2}));
    // Without the override the data view sorts and asks the client to compare. Its comparison puts
    // larger ids first, so even a forwards sort turns 3, 1, 2 into 3, 2, 1.
    jcolumn_setoverridesort(c, 0);
    jdataview_sort(f.dv, S("c"), 1);
    EXPECT_EQ(f.rows(), (std::vector<intptr_t>{3, 2, 1})) << "the client's comparison: larger first";
}

// There is one sort record: a comparison that starts another sort is refused.
TEST(DataViewSort, ASortStartedFromAComparisonIsRefused) {
    Fixture f;
    t_jcolumn *c = jdataview_addcolumn(f.dv, S("name"), nullptr);
    jcolumn_setcustomsort(c, S("mysort"));
    for (intptr_t r : {1, 2, 3}) jdataview_addrow(f.dv, row(r));
    // The fixture left the client its data view, so the comparison can start a nested sort. That
    // one is refused with a post, while the outer sort goes on to finish with larger ids first.
    const std::string posted = posts_of([&] { jdataview_sort(f.dv, S("name"), 1); });
    EXPECT_NE(posted.find("a sort cannot start while another runs"), std::string::npos) << posted;
    EXPECT_EQ(f.rows(), (std::vector<intptr_t>{3, 2, 1}));
}

// --- Type-ahead ---------------------------------------------------------------------------------

struct Typed : Fixture {
    Typed() {
        t_jcolumn *name = jdataview_addcolumn(dv, S("name"), nullptr);
        jdataview_setsearchcolumn(dv, name);
        const char *words[] = {"banana", "apple", "apricot"};
        for (intptr_t r = 1; r <= 3; ++r) {
            jdataview_addrow(dv, row(r));
            text("name", r, words[r - 1]);
        }
    }
    // Takes the whole typed text, not one key, and returns the id of the first row selected. 0
    // means that nothing was selected, so row ids in these tests must not be 0.
    intptr_t found(const char *typed) {
        view.selection.clear();
        jdataview_keynavigate(dv, typed);
        return view.selection.empty() ? 0 : id(view.selection.front());
    }
};

TEST(DataViewTypeAhead, TheLongestCommonPrefixWinsAndTheFallbackIsTheNearestEnd) {
    Typed t;
    EXPECT_EQ(t.found("apr"), 3);
    EXPECT_EQ(t.found("b"), 1);
    // apple and apricot both share just the "a" with "az", and the tie goes to the earlier cache
    // entry, apple.
    EXPECT_EQ(t.found("az"), 2);
    EXPECT_EQ(t.found("APR"), 3);
    // Every cached name sorts before C: the last entry; before A: the first.
    EXPECT_EQ(t.found("c"), 1);
    EXPECT_EQ(t.found("0"), 2);
    jdataview_setsearchcolumn(t.dv, nullptr);
    EXPECT_EQ(t.found("apr"), 0) << "no search column, no search";
}

// The cache is ordered as a case-insensitive comparison orders it: "_" sorts
// before letters (it lies between the upper- and the lower-case ones), also
// past the eighth character, and equal names keep their row order.
TEST(DataViewTypeAhead, TheCacheIsOrderedCaseInsensitivelyKeepingEqualNamesInOrder) {
    struct row_case {
        std::vector<const char *> names;  // rows 11, 12, ...
        const char *typed;
        intptr_t expected;
    };
    // In the first case '_' (0x5F) lies before 'b' (0x62), so a_z leads; folding to upper case
    // would put 'B' (0x42) first and find row 11. The second case makes the same choice at the
    // ninth character. In the last one both alphas share "alph" with the typed text, and the
    // earlier row wins.
    const row_case cases[] = {
        {{"abc", "a_z"}, "a", 12},
        {{"abcdefghZ", "abcdefgh_"}, "abcdefgh", 12},
        {{"Same", "same", "SAME"}, "s", 11},
        {{"same", "Same"}, "SAME", 11},
        {{"zeta", "alpha", "Alpha"}, "alphb", 12},
    };
    for (const row_case &c : cases) {
        // A new fixture per case keeps names cached for one case from answering the next.
        Fixture f;
        t_jcolumn *name = jdataview_addcolumn(f.dv, S("name"), nullptr);
        jdataview_setsearchcolumn(f.dv, name);
        intptr_t r = 11;
        for (const char *n : c.names) {
            jdataview_addrow(f.dv, row(r));
            f.text("name", r++, n);
        }
        f.view.selection.clear();
        jdataview_keynavigate(f.dv, c.typed);
        ASSERT_FALSE(f.view.selection.empty()) << c.typed;
        EXPECT_EQ(id(f.view.selection.front()), c.expected) << c.names.front() << " ... typed " << c.typed;
    }
}

// Many names from a small alphabet (so that many share their first eight
// bytes and some are equal but for case): the row found is the first, in
// case-insensitive order with equal names in row order, of those sharing the
// longest start with the typed text.
TEST(DataViewTypeAhead, ManyNamesFindTheFirstOfTheLongestSharedStart) {
    Fixture f;
    t_jcolumn *name = jdataview_addcolumn(f.dv, S("name"), nullptr);
    jdataview_setsearchcolumn(f.dv, name);
    const char alphabet[] = "aAbB_z";
    std::vector<std::string> names;
    // A fixed seed gives the same 3000 names on each run, so a failure can be repeated. The
    // unsigned arithmetic may wrap without harm.
    unsigned x = 7;
    for (intptr_t r = 1; r <= 3000; ++r) {
        std::string n = "abcdefg";  // a shared start, then up to 6 more characters
        x = x * 1103515245u + 12345u;
        // The generator's low bits repeat quickly, so the higher ones are used. The remainder by 7
        // gives 0 to 6 extra characters, and the one by 6 below leaves out the alphabet's
        // terminator.
        for (unsigned k = 0, len = (x >> 16) % 7; k < len; ++k) {
            x = x * 1103515245u + 12345u;
            n += alphabet[(x >> 16) % 6];
        }
        names.push_back(n);
        jdataview_addrow(f.dv, row(r));
        f.text("name", r, n.c_str());
    }
    // Counts the leading characters two texts have in common, ignoring case: "abcdefgB" and
    // "ABCDEFGb_" share 8. The names are plain ASCII, so tolower gets no negative value.
    auto shared = [](const std::string &a, const std::string &b) {
        size_t i = 0;
        while (i < a.size() && i < b.size() && std::tolower(a[i]) == std::tolower(b[i])) ++i;
        return i;
    };
    for (const char *typed : {"abcdefga", "ABCDEFG_", "abcdefgzz", "abcdefgBa_", "abcdefgb"}) {
        size_t longest = 0;
        // The expected row comes from a plain scan over all names, independent of the cache: first
        // the greatest shared length, then the smallest name that reaches it.
        for (const std::string &n : names) longest = std::max(longest, shared(n, typed));
        intptr_t expected = 0;
        for (size_t i = 0; i < names.size(); ++i) {
            if (shared(names[i], typed) != longest) continue;
            // expected is a row id, one more than the index, and 0 means none yet. The strict
            // comparison keeps the earlier row when two names differ in case alone.
            if (!expected || strcasecmp(names[i].c_str(), names[static_cast<size_t>(expected - 1)].c_str()) < 0)
                expected = static_cast<intptr_t>(i + 1);
        }
        f.view.selection.clear();
        jdataview_keynavigate(f.dv, typed);
        ASSERT_FALSE(f.view.selection.empty()) << typed;
        EXPECT_EQ(id(f.view.selection.front()), expected) << typed;
        // The empty text drops the cache, so the next typed text starts afresh.
        jdataview_keynavigate(f.dv, "");
    }
}

TEST(DataViewTypeAhead, RowsOfClosedSectionsAreNeverFound) {
    Typed t;
    // The 0 creates the section closed; it is opened further down.
    t_jdv_section *hidden = jdataview_newsection(t.dv, "closed", nullptr, nullptr, 0, 1);
    jdataview_addrowtosection(t.dv, hidden, row(7));
    t.text("name", 7, "cherry");
    EXPECT_NE(t.found("ch"), 7);
    // Without this the names gathered while the section was closed would still be in use, and row
    // 7 would be missing from them.
    jdataview_keynavigate(t.dv, "");  // a pause drops the cache
    jdataview_section_setopen(t.dv, hidden, 1);
    EXPECT_EQ(t.found("ch"), 7);
}

// The cache outlives rows deleted while the user types: such a row is
// never selected nor handed to the client, whichever way it left.
TEST(DataViewTypeAhead, ARowDeletedWhileTypingIsNeverFound) {
    for (bool selected_delete : {false, true}) {
        Typed t;
        // This both fills the cache and selects row 1; the delete of selected rows below depends
        // on that selection.
        EXPECT_EQ(t.found("b"), 1);
        if (selected_delete) {
            jdataview_deleteselectedrows(t.dv);
        } else {
            jdataview_deleterow(t.dv, row(1));
        }
        // The first search already recorded "selected name 1", so the record is emptied before
        // checking that the deleted row is not sent again.
        t.client->s->heard.clear();
        // banana was last in the cache, after apple and apricot. With it gone, the nearest
        // remaining entry is apricot, row 3.
        EXPECT_EQ(t.found("ba"), 3) << "the nearest row still there";
        for (const std::string &h : t.client->s->heard) EXPECT_NE(h, "selected name 1");
        // A row deleted and added again is found again.
        jdataview_addrow(t.dv, row(1));
        // The row is back, but the cache must be dropped so that the next search gathers the names
        // anew; the client still holds "banana" for row 1.
        jdataview_keynavigate(t.dv, "");
        EXPECT_EQ(t.found("ban"), 1);
    }
}

TEST(DataViewTypeAhead, APauseOverASecondStartsANewText) {
    t_typeahead t{};
    bool reset = false;
    EXPECT_STREQ(typeahead_key(&t, "a", 5000, &reset), "a");
    EXPECT_TRUE(reset);
    EXPECT_STREQ(typeahead_key(&t, "p", 5400, &reset), "ap");
    EXPECT_FALSE(reset);
    // The pause is measured from the previous key, not the first. Exactly 1000 after 5400 still
    // continues the text, whereas 7401 is 1001 after 6400 and starts a new one.
    EXPECT_STREQ(typeahead_key(&t, "r", 6400, &reset), "apr");
    EXPECT_STREQ(typeahead_key(&t, "b", 7401, &reset), "b");
    EXPECT_TRUE(reset);
    // A space empties the text, even though it comes just 99 after the last key.
    EXPECT_STREQ(typeahead_key(&t, " ", 7500, &reset), "");
    // All hundred keys carry the same time, so no pause intervenes and the text grows until it
    // stops at 63 characters.
    for (int i = 0; i < 100; ++i) typeahead_key(&t, "x", 7600, &reset);
    EXPECT_EQ(std::strlen(t.text), 63u);
}

}  // namespace
