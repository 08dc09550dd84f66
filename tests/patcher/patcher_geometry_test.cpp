// Box geometry and the patcher's geometric questions: inlet and outlet
// placement, the order an outlet serves its connections, the size rules, the
// connection test, temporary marks and the set queries, bulk updates, the
// nearest inlet, neighbours and scaling.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "atom_builders.h"
#include "kernel/messaging/inlet_outlet.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "quiet_core_table.h"
#include "test_support.h"

using namespace qor::test;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

namespace {

// "pt.io <inlets> <outlets>": the object is inlet 0, the rest are untyped
// proxies; every outlet is untyped.
struct io_object {
    // The object header comes first so that one pointer serves both as the io_object and as the
    // plain object that the kernel calls expect.
    object ob;
};
// Declared ahead of io_class because the two refer to each other: the class needs its constructor,
// and the constructor allocates from the class.
void *io_new(symbol *, long argc, atom *argv);
qorclass *io_class() {
    // The lambda runs on the first call only, so the class is made and registered once and later
    // calls return the same pointer.
    static qorclass *c = [] {
        qorclass *k = class_new("pt.io", as_method(io_new), nullptr, sizeof(io_object), nullptr, ARG_ATOMS, 0);
        class_addmethod(k, as_method(+[](io_object *, t_atom_long) {}), "int", ARG_LONG, 0);
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}
void *io_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<io_object *>(object_alloc(io_class()));
    // A missing argument counts as 1, so "pt.io 3" would have three inlets and one outlet.
    const long ins = argc > 0 ? static_cast<long>(atom_getlong(argv)) : 1;
    const long outs = argc > 1 ? static_cast<long>(atom_getlong(argv + 1)) : 1;
    // The loop starts at 1 because the object itself already serves as inlet 0: "pt.io 3 1" makes
    // two proxies here, and "pt.io 1 1" makes none.
    for (long i = 1; i < ins; ++i) inlet_new(x, nullptr);
    for (long i = 0; i < outs; ++i) outlet_new(x, nullptr);
    return x;
}

// "pt.refuse": one inlet that refuses every cord through "connectionaccept_inlet".
struct refuse_object {
    object ob;
};
// The answer is 0 whatever the arguments are. The connection test and the search for the nearest
// connectable inlet both depend on this refusal.
long refuse_accept(refuse_object *, object *, long, long, void *, void *) { return 0; }
qorclass *refuse_class() {
    static qorclass *c = [] {
        // The class is looked up by name when an instance is made, by which time the registration
        // below has filed it under "box". The lambda captures nothing, so the plus sign turns it
        // into a plain function pointer.
        qorclass *k = class_new("pt.refuse", as_method(+[](symbol *, long, atom *) -> void * {
                                    return object_alloc(class_findbyname(gensym("box"), gensym("pt.refuse"), nullptr));
                                }),
                                nullptr, sizeof(refuse_object), nullptr, ARG_ATOMS, 0);
        class_addmethod(k, as_method(+[](refuse_object *, t_atom_long) {}), "int", ARG_LONG, 0);
        class_addmethod(k, as_method(refuse_accept), "connectionaccept_inlet", ARG_DIRECT, 0);
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}

// "pt.geo": a user-interface box, its own object, with no text field.
void *geo_new(symbol *, long argc, atom *argv);
// An instance is a bare t_jbox with no fields of its own, which is why jbox_free can stand as the
// whole destructor.
qorclass *geo_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("pt.geo", as_method(geo_new), as_method(jbox_free), sizeof(t_jbox), nullptr, ARG_ATOMS, 0);
        k->flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(k, 0);
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}
void *geo_new(symbol *, long argc, atom *argv) { return self_box_new(geo_class(), 0, argc, argv); }

// std::to_string writes fixed notation with six decimals and no exponent, so 10.9 becomes
// 10.900000 and 1e300 is written out digit by digit. Test coordinates finer than a millionth would
// be rounded.
std::string num(double v) { return std::to_string(v); }

class Geometry : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        install_patcher_standins();
        io_class();
        refuse_class();
        geo_class();
    }
    void SetUp() override {
        install_patcher_standins();
        patcher = make_patcher();
        view = make_view(patcher);
    }
    void TearDown() override {
        // The view was made from the patcher, so it is freed first, in the reverse of SetUp.
        object_free(view);
        object_free(patcher);
    }
    // An object box of the text with the rectangle (its text layout deferred,
    // as in a patcher not yet shown).
    t_jbox *box(const std::string &text, double x, double y, double w = 60, double h = 22) {
        // The text goes into the JSON unescaped, so it must not contain quotation marks or
        // backslashes.
        return make_box_from_json(patcher, "newobj",
                                  "{\"qorclass\": \"newobj\", \"text\": \"" + text + "\", \"patching_rect\": [" + num(x) +
                                      ", " + num(y) + ", " + num(w) + ", " + num(h) + "]}");
    }
    t_jbox *geo(double x, double y, double w, double h) {
        t_jbox *b = make_box_from_json(patcher, "pt.geo",
                                       "{\"patching_rect\": [" + num(x) + ", " + num(y) + ", " + num(w) + ", " + num(h) + "]}");
        // While this bit is set a rectangle is kept exactly as given, so the size rules could not
        // be seen at work on the box.
        b->b_state &= ~JBOX_STATE_DEFERTEXT;  // as once the patcher is shown
        return b;
    }
    // Counts the view's notes that match on channel, selector and object alike. The notes pile up
    // until a test clears the list, so a count covers everything since the last clear, not just
    // the latest call.
    long notes(const std::string &channel, const std::string &selector, object *changed) {
        long n = 0;
        for (const view_note &v : notes_of(view)) n += v.channel == channel && v.selector == selector && v.changed == changed;
        return n;
    }
    object *patcher = nullptr;
    object *view = nullptr;
};

t_rect placement(t_jbox *b, long n, long which) {
    // The rectangle starts at -1 in every field, a value no row of the placement table expects in
    // any field, so a call that fills in nothing also fails the comparisons. The last argument
    // chooses the edge: 0 for inlets, 1 for outlets.
    t_rect r{-1, -1, -1, -1};
    EXPECT_EQ(jbox_ioplacement(b, nullptr, n, &r, nullptr, which), 0);
    return r;
}

// --- Placement -------------------------------------------------------------------------------------

TEST_F(Geometry, InletsAndOutletsArePlacedAlongTheEdges) {
    struct row {
        const char *text;
        double width, height;
        long n, which;
        double x, y, w, h;
    };
    // With three inlets on a width of 100 the first starts at 6 and the last at 100 - 6 - 7 = 87,
    // and the middle one lies halfway, at (6 + 87) / 2 = 46.5. The height of 8 straddles the edge:
    // an inlet starts at 0 - 4 = -4, and an outlet on a box 22 high at 22 - 4 = 18.
    const row rows[] = {
        {"pt.io 1 1", 20, 22, 0, 0, 6, -4, 7, 8},    // room for the target width
        {"pt.io 1 1", 15, 22, 0, 0, 6, -4, 6, 8},    // squeezed against the right side
        {"pt.io 1 1", 8, 22, 0, 0, 0.8, -4, 6, 8},   // too narrow: a share of the width, at most 6
        {"pt.io 3 1", 100, 22, 0, 0, 6, -4, 7, 8},
        {"pt.io 3 1", 100, 22, 1, 0, 46.5, -4, 7, 8},
        {"pt.io 3 1", 100, 22, 2, 0, 87, -4, 7, 8},
        {"pt.io 1 1", 60, 22, 0, 1, 6, 18, 7, 8},    // an outlet sits on the bottom edge
    };
    for (const row &r : rows) {
        t_jbox *b = box(r.text, 0, 0, r.width, r.height);
        ASSERT_NE(b, nullptr) << r.text;
        const t_rect got = placement(b, r.n, r.which);
        EXPECT_DOUBLE_EQ(got.x, r.x) << r.text << " width " << r.width << " #" << r.n;
        EXPECT_DOUBLE_EQ(got.y, r.y) << r.text << " width " << r.width << " #" << r.n;
        EXPECT_DOUBLE_EQ(got.width, r.w) << r.text << " width " << r.width << " #" << r.n;
        EXPECT_DOUBLE_EQ(got.height, r.h) << r.text << " width " << r.width << " #" << r.n;
    }
    t_rect r{};
    // Numbers count from 0, so 1 is already past the only inlet. That and a null box both give -1.
    EXPECT_EQ(jbox_ioplacement(box("pt.io 1 1", 0, 0), nullptr, 1, &r, nullptr, 0), -1);
    EXPECT_EQ(jbox_ioplacement(nullptr, nullptr, 0, &r, nullptr, 0), -1);
}

// Each proxy inlet keeps its offset in the box in 16 bits: a box wider than
// that reaches keeps the offsets at the end of the range.
TEST_F(Geometry, AVeryWideBoxKeepsItsInletOffsetsWithinTheirRange) {
    struct row {
        double width;
        short middle, last;
    };
    // For 1000 the last offset is 1000 - 13 = 987 and the middle one (6 + 987) / 2 = 496.5, kept
    // as 496. For 196617 they would be 98305 and 196604, and merely cutting those to 16 bits would
    // give -32767 and -4. The width 1e12 also goes beyond a 32-bit integer.
    const row rows[] = {{1000, 496, 987}, {196617, 32767, 32767}, {1e12, 32767, 32767}};
    for (const row &r : rows) {
        t_jbox *b = box("pt.io 3 1", 0, 0, r.width, 22);
        ASSERT_NE(b, nullptr);
        t_rect rect{};
        jbox_getrect(b, gensym("patching_rect"), &rect);
        // Makes sure the box really has the huge width, so that the limit seen below is that of
        // the offsets and not of the rectangle.
        ASSERT_EQ(rect.width, r.width);
        // Only inlets 1 and 2 are read, because they are proxies and have a t_inlet. Inlet 0 is
        // the object itself, and the cast would be wrong for it.
        EXPECT_EQ(static_cast<qor::kernel::t_inlet *>(jbox_getinlet(b, 1))->position, r.middle) << r.width;
        EXPECT_EQ(static_cast<qor::kernel::t_inlet *>(jbox_getinlet(b, 2))->position, r.last) << r.width;
    }
}

TEST_F(Geometry, InletIndexesHitTestsAndWhatIsConnected) {
    t_jbox *a = box("pt.io 3 2", 0, 0, 100, 22);
    t_jbox *b = box("pt.io 1 1", 0, 100);
    ASSERT_NE(connect(patcher, a, 1, b, 0), nullptr);
    // Proxy inlets count from 1; the object itself (inlet 0) is not a proxy.
    EXPECT_EQ(jbox_getinletindex(a, jbox_getinlet(a, 2)), 2);
    EXPECT_EQ(jbox_getinletindex(a, jbox_getinlet(a, 0)), 0);
    // Outlets are fetched by a number from 0 but reported from 1: the second one, fetched as 1,
    // comes back as 2.
    EXPECT_EQ(jbox_getoutletindex(a, jbox_getoutlet(a, 1)), 2);
    // The single cord leaves outlet 1 of a and enters inlet 0 of b, so only those two ends may
    // report a connection.
    EXPECT_EQ(jbox_io_isconnected(a, 1, 1), 1);
    EXPECT_EQ(jbox_io_isconnected(a, 0, 1), 0);
    EXPECT_EQ(jbox_io_isconnected(b, 0, 0), 1);
    // The left and top edges belong to the box but the right edge does not: with a width of 100, x
    // = 0 hits and x = 100 misses. The name "rect" gives no hit even at a point inside the
    // patching rectangle.
    EXPECT_EQ(jbox_intersectspt(a, gensym("patching_rect"), 0, 0), 1);
    EXPECT_EQ(jbox_intersectspt(a, gensym("patching_rect"), 100, 0), 0);
    EXPECT_EQ(jbox_intersectspt(a, gensym("rect"), 0, 0), 0);
}

// --- Connection order ------------------------------------------------------------------------------

// Which of two receivers an outlet serves first, whichever cord was made first.
TEST_F(Geometry, AnOutletServesRightToLeftThenBottomToTop) {
    struct row {
        double x1, y1, x2, y2;
        int first;  // 1 or 2; 0: the newer cord first, as the outlet added them
    };
    // The larger x is served first, and at equal x the larger y. Differences below 1 count as
    // equal: 11.2 and 10.9 are only 0.3 apart although their integer parts are 11 and 10, so
    // neither position decides. The last row would go wrong if the coordinates were converted to
    // integers before being compared.
    const row rows[] = {
        {100, 0, 50, 0, 1},
        {50, 10, 50, 100, 2},
        {11.2, 0, 10.9, 0, 0},   // integer parts differ by a difference below 1
        {10.2, 0, 10.7, 0.5, 0}, // same integer part, heights differ by less than 1
        {1e300, 0, -1e300, 0, 1}, // beyond any integer
    };
    for (const row &r : rows) {
        // Each pair is connected in both orders, to show that position wins over age. A fresh
        // source box each time keeps the cords of earlier rounds out of the outlet's order.
        for (bool oneFirst : {true, false}) {
            t_jbox *src = box("pt.io 1 1", 0, 300);
            t_jbox *one = box("pt.io 1 1", r.x1, r.y1);
            t_jbox *two = box("pt.io 1 1", r.x2, r.y2);
            if (oneFirst) {
                ASSERT_NE(connect(patcher, src, 0, one, 0), nullptr);
                ASSERT_NE(connect(patcher, src, 0, two, 0), nullptr);
            } else {
                ASSERT_NE(connect(patcher, src, 0, two, 0), nullptr);
                ASSERT_NE(connect(patcher, src, 0, one, 0), nullptr);
            }
            void *outlet = jbox_getoutlet(src, 0);
            const bool oneServedFirst = outlet_getorder(outlet, jbox_getobject(one)) == 0;
            // Where position does not decide, the newer cord comes first, so box one is expected
            // first just when it was connected second. In the row with 11.2 and 10.9 the expected
            // winner therefore changes between the two rounds.
            const bool expected = r.first == 1 || (r.first == 0 && !oneFirst);
            EXPECT_EQ(oneServedFirst, expected) << r.x1 << "," << r.y1 << " vs " << r.x2 << "," << r.y2
                                                << (oneFirst ? " (one made first)" : " (two made first)");
        }
    }
}

// --- Size rules and rectangles ---------------------------------------------------------------------

TEST_F(Geometry, SizeRulesAndRepeatedRectangles) {
    t_jbox *b = geo(10, 10, 40, 40);
    t_size size{3, 3};
    // A size of 3 by 3 is raised to the minimum of 10 by 10, and the stored rectangle and the
    // getter must agree on it.
    ASSERT_EQ(jbox_set_patching_size(&b->b_ob, &size), 0);
    EXPECT_EQ(b->b_patching_rect.width, 10);
    EXPECT_EQ(b->b_patching_rect.height, 10);
    t_size read{};
    ASSERT_EQ(jbox_get_patching_size(&b->b_ob, &read), 0);
    EXPECT_EQ(read.width, 10);

    // The resizing above may have left notes of its own, so the list is emptied before counting.
    notes_of(view).clear();
    t_rect r{5, 6, 70, 80};
    jbox_set_rect_for_sym(&b->b_ob, gensym("patching_rect"), &r);
    // Setting the same rectangle again changes nothing and must not notify, so the two calls
    // together leave one note.
    jbox_set_rect_for_sym(&b->b_ob, gensym("patching_rect"), &r);
    EXPECT_EQ(notes("boxnotify", "patching_rect", &b->b_ob), 1);
    t_rect back{};
    ASSERT_EQ(jbox_get_rect_for_sym(&b->b_ob, gensym("patching_rect"), &back), 0);
    EXPECT_EQ(back.width, 70);
    EXPECT_EQ(jbox_get_rect_for_sym(&b->b_ob, gensym("nosuchrect"), &back), -1);

    // A deferred text layout keeps rectangles exactly as given.
    t_jbox *deferred = box("pt.io 1 1", 0, 0, 3, 3);
    EXPECT_EQ(deferred->b_patching_rect.width, 3);
}

// The stand-in text field: 7 units a character, 15 a line, lines broken at the width.
TEST_F(Geometry, TextBoxesFitTheirText) {
    // The fixed metrics last as long as this object, so it has to stay in scope for the whole
    // test.
    fixed_textfield_metrics_scope metrics;
    t_jbox *b = box("pt.io 1 1", 0, 0);  // 9 characters
    b->b_state &= ~JBOX_STATE_DEFERTEXT;
    // A width of 35 holds 35 / 7 = 5 characters, so the 9 characters need two lines. The height
    // becomes 2 * 15 = 30 in place of the 22 asked for.
    jbox_setrect(b, gensym("patching_rect"), 0, 0, 35, 22);
    EXPECT_EQ(b->b_patching_rect.width, 35);
    EXPECT_EQ(b->b_patching_rect.height, 30) << "two lines of five characters";
    long lines = 0;
    double ratio = 0;
    jbox_measuretext(b, gensym("patching_rect"), &lines, &ratio);
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(ratio, 1);
    notes_of(view).clear();
    // One line of 9 characters needs 9 * 7 = 63 units. From 35 that is exactly 14 steps of 2, yet
    // the whole search sends a single "textchanged" note.
    jbox_reline(b, gensym("patching_rect"), 1);
    EXPECT_EQ(b->b_patching_rect.width, 63) << "widened in steps of 2 until one line holds the text";
    EXPECT_EQ(b->b_patching_rect.height, 15);
    EXPECT_EQ(notes("boxnotify", "textchanged", &b->b_ob), 1);
    jbox_reline(b, gensym("patching_rect"), 1);
    EXPECT_EQ(b->b_patching_rect.width, 63) << "already one line";
    // A name that is no rectangle of the box leaves it untouched, whatever line count is asked
    // for.
    jbox_reline(b, gensym("nosuchrect"), 3);
    EXPECT_EQ(b->b_patching_rect.width, 63);
}

TEST_F(Geometry, TheConnectionTest) {
    t_jbox *src = box("pt.io 1 2", 0, 0);
    t_jbox *dst = box("pt.io 2 1", 0, 100);
    t_jbox *refuse = box("pt.refuse", 100, 100);
    ASSERT_TRUE(src && dst && refuse);
    // The call takes the inlet's box before the outlet's box, but the outlet's number before the
    // inlet's number. The fields stand in that same order.
    struct row {
        t_jbox *inletbox, *outletbox;
        long o, i;
        long expected;
        const char *what;
    };
    // A number of -1 leaves that end open. Naming both ends is accepted here, while leaving both
    // open is refused. The source has outlets 0 and 1 and the receiver inlets 0 and 1, so 2 is the
    // first number out of range on either side.
    const std::vector<row> before = {
        {dst, src, 0, 1, 1, "both named"},
        {dst, src, -1, -1, 0, "both any"},
        {dst, dst, 0, 0, 0, "the same box"},
        {dst, src, 2, 0, 0, "no such outlet"},
        {dst, src, 0, 2, 0, "no such inlet"},
        {refuse, src, 0, 0, 0, "the inlet's object refuses"},
        {dst, nullptr, 0, 0, 0, "no outlet box"},
    };
    for (const row &r : before)
        EXPECT_EQ(jbox_outletcanconnecttoinlet(r.inletbox, r.outletbox, r.o, r.i), r.expected) << r.what;
    // These two cords use up each inlet of dst for outlet 0 and leave outlet 1 without a cord,
    // which the next four checks rely on.
    ASSERT_NE(connect(patcher, src, 0, dst, 0), nullptr);
    ASSERT_NE(connect(patcher, src, 0, dst, 1), nullptr);
    EXPECT_EQ(jbox_outletcanconnecttoinlet(dst, src, 0, 1), 0) << "an identical cord exists";
    EXPECT_EQ(jbox_outletcanconnect(dst, src, 0), 0) << "every inlet already joined to outlet 0";
    EXPECT_EQ(jbox_outletcanconnect(dst, src, 1), 1);
    // In this call and in jbox_outletcanconnect the box that owns the numbered end comes second,
    // so here the source stands first.
    EXPECT_EQ(jbox_inletcanconnect(src, dst, 0), 1) << "outlet 1 is still free";
}

// --- Temporary marks and set queries ---------------------------------------------------------------

atom obj(t_jbox *b) {
    atom a;
    atom_setobj(&a, b);
    return a;
}

TEST_F(Geometry, MarkLevelsNestAndMarkingOutsideALevelIsAnInternalError) {
    // The console is declared before the scope that points to it, so it is destroyed after it and
    // is still there for any post made while the scope lasts.
    console posts;
    core_table_scope scope(&posts);
    t_jbox *a = box("pt.io 1 1", 0, 0);
    atom set[] = {obj(a)};
    jpatcher_box_marktemp(patcher, 1, set);
    EXPECT_TRUE(posts.heard("jpatcher_box_marktemp: not inside jpatcher_box_pushtemp!"));
    EXPECT_EQ(a->b_temp, 0u);

    ASSERT_EQ(jpatcher_box_pushtemp(patcher), 0);
    jpatcher_box_cleartemp(patcher);
    jpatcher_box_marktemp(patcher, 1, set);
    EXPECT_EQ(jpatcher_box_checktemp(patcher, a), 1);
    // The inner level has marks of its own. Clearing it must not reach the outer level, which is
    // why the box is unmarked here and marked again after the first pop.
    ASSERT_EQ(jpatcher_box_pushtemp(patcher), 0);
    jpatcher_box_cleartemp(patcher);
    EXPECT_EQ(jpatcher_box_checktemp(patcher, a), 0) << "not marked in the inner level";
    atom byid;
    // A set may name a box by its id symbol as well as by its object, and both forms mark the same
    // box.
    atom_setsym(&byid, a->b_id);
    jpatcher_box_marktemp(patcher, 1, &byid);
    EXPECT_EQ(jpatcher_box_checktemp(patcher, a), 1) << "marked by its id";
    jpatcher_box_poptemp(patcher);
    EXPECT_EQ(jpatcher_box_checktemp(patcher, a), 1) << "still marked in the outer level";
    jpatcher_box_poptemp(patcher);
    EXPECT_EQ(jpatcher_box_checktemp(patcher, a), 0) << "no level open";
}

TEST_F(Geometry, TheSixtyFifthLevelIsRefusedAndTheNestingStaysBalanced) {
    console posts;
    core_table_scope scope(&posts);
    t_jbox *a = box("pt.io 1 1", 0, 0);
    atom set[] = {obj(a)};
    // Together with the push further down this fills the 64 levels that a mark word has bits for.
    // The mark made in level 63 is there to show that work in level 64 leaves its neighbour alone.
    for (int i = 0; i < 63; ++i) ASSERT_EQ(jpatcher_box_pushtemp(patcher), 0);
    jpatcher_box_marktemp(patcher, 1, set);  // in level 63
    ASSERT_EQ(jpatcher_box_pushtemp(patcher), 0);  // level 64: the last bit
    jpatcher_box_cleartemp(patcher);
    jpatcher_box_marktemp(patcher, 1, set);
    EXPECT_EQ(jpatcher_box_checktemp(patcher, a), 1);
    // A refused push still counts as an open level, so the caller owes it a pop even after -1.
    // Without that pop, the levels below would be read one place off.
    EXPECT_EQ(jpatcher_box_pushtemp(patcher), -1);  // level 65
    EXPECT_TRUE(posts.heard("more than 64 nested mark levels"));
    EXPECT_EQ(jpatcher_box_checktemp(patcher, a), 0) << "the refused level marks nothing";
    long out = 0;
    atom *lines = nullptr;
    // The cord query fails as well while the refused level is open, instead of giving an answer
    // drawn from marks that cannot be set.
    EXPECT_EQ(jpatcher_getfullyconnectedlines(patcher, 1, set, &out, &lines), -1);
    jpatcher_box_poptemp(patcher);  // closes the refused level
    EXPECT_EQ(jpatcher_box_checktemp(patcher, a), 1) << "back in level 64";
    jpatcher_box_poptemp(patcher);
    EXPECT_EQ(jpatcher_box_checktemp(patcher, a), 1) << "back in level 63";
    // There were 63 + 1 + 1 = 65 pushes, counting the refused one. Two pops have been made, and
    // these 63 bring the nesting back to zero.
    for (int i = 0; i < 63; ++i) jpatcher_box_poptemp(patcher);
    EXPECT_EQ(jpatcher_box_pushtemp(patcher), 0) << "the word is usable again";
    jpatcher_box_poptemp(patcher);
}

std::vector<object *> objects(long n, atom *av) { return take_object_atoms(n, av); }

TEST_F(Geometry, SetQueriesFindTheCordsOfASet) {
    t_jbox *a = box("pt.io 2 1", 0, 0);
    t_jbox *b = box("pt.io 2 1", 0, 100);
    t_jbox *c = box("pt.io 2 1", 0, 200);
    // The three cords cover the cases: one inside the set {a, b}, one leaving it for c, and one
    // from a box to itself, which counts as inside because both its ends are a.
    t_jpatchline *ab = connect(patcher, a, 0, b, 0);
    t_jpatchline *bc = connect(patcher, b, 0, c, 0);
    t_jpatchline *self = connect(patcher, a, 0, a, 1);
    ASSERT_TRUE(ab && bc && self);
    atom set[] = {obj(a), obj(b)};
    long n = 0;
    atom *lines = nullptr;
    ASSERT_EQ(jpatcher_getfullyconnectedlines(patcher, 2, set, &n, &lines), 0);
    EXPECT_THAT(objects(n, lines), UnorderedElementsAre(&ab->ob, &self->ob));
    // A box named by its moniker counts as the box itself.
    t_dictionary *moniker = jpatcher_monikerforobject(patcher, &a->b_ob);
    ASSERT_NE(moniker, nullptr);
    atom named[] = {obj(b), obj(b)};
    // Replaces the first entry, so the set is again a and b, with a given as a moniker dictionary.
    atom_setobj(named, moniker);
    ASSERT_EQ(jpatcher_getfullyconnectedlines(patcher, 2, named, &n, &lines), 0);
    EXPECT_THAT(objects(n, lines), UnorderedElementsAre(&ab->ob, &self->ob));
    object_free(moniker);
    // Exactly one end in the set: the cord leaving it.
    ASSERT_EQ(jpatcher_getsemiconnectedlines(patcher, 2, set, &n, &lines), 0);
    EXPECT_THAT(objects(n, lines), ElementsAre(&bc->ob));
    // The address set + 1 with a count of 1 is the set holding b alone: ab enters it and bc leaves
    // it.
    ASSERT_EQ(jpatcher_getinletlines(patcher, 1, set + 1, &n, &lines), 0);
    EXPECT_THAT(objects(n, lines), ElementsAre(&ab->ob));
    ASSERT_EQ(jpatcher_getoutletlines(patcher, 1, set + 1, &n, &lines), 0);
    EXPECT_THAT(objects(n, lines), ElementsAre(&bc->ob));
    atom none[] = {obj(c)};
    // Box c has no outgoing cord. An empty result is a success with a count of 0 and a null list,
    // so callers must test the count or the pointer before reading.
    ASSERT_EQ(jpatcher_getoutletlines(patcher, 1, none, &n, &lines), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(lines, nullptr);
    EXPECT_EQ(jpatcher_getinletlines(patcher, 1, set, &n, nullptr), -1);

    // A cord from a box to itself counts once into it and once out of it.
    long into = -1, outof = -1;
    // Into a comes only its own cord. Out of a go that cord and the one to b, which makes 1 and 2.
    jpatcher_getboxconnectioncounts(patcher, a, &into, &outof);
    EXPECT_EQ(into, 1);
    EXPECT_EQ(outof, 2);
}

TEST_F(Geometry, ExcludingBoxesCompactsTheListInPlace) {
    t_jbox *a = box("pt.io 1 1", 0, 0);
    t_jbox *b = box("pt.io 1 1", 0, 100);
    t_jbox *c = box("pt.io 1 1", 0, 200);
    atom list[] = {obj(a), obj(b), obj(c)};
    long count = 3;
    // An empty set removes nothing and leaves the count as it was.
    EXPECT_EQ(jpatcher_excludeboxes(patcher, 0, list, &count, list), 0);
    EXPECT_EQ(count, 3);
    atom set[2];
    atom_setsym(set, b->b_id);
    set[1] = obj(a);
    // The list is both input and output here. Taking out b, named by its id, and a, named by its
    // object, moves c from the last place to the first, and the count drops from 3 to 1.
    ASSERT_EQ(jpatcher_excludeboxes(patcher, 2, set, &count, list), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(atom_getobj(list), &c->b_ob);
    EXPECT_EQ(jpatcher_excludeboxes(patcher, 2, set, nullptr, list), -1);
}

TEST_F(Geometry, ABulkUpdateUpdatesEachCordOnceAtTheFinish) {
    std::vector<t_jbox *> chain;
    std::vector<t_jpatchline *> cords;
    // Fifty boxes in a row give 49 cords, each ending on two boxes that both move below. Updating
    // at once would therefore notify each cord twice.
    for (int i = 0; i < 50; ++i) {
        chain.push_back(box("pt.io 1 1", 0, 30.0 * i));
        if (i > 0) cords.push_back(connect(patcher, chain[static_cast<size_t>(i - 1)], 0, chain.back(), 0));
        ASSERT_NE(chain.back(), nullptr);
    }
    auto changed = [this](t_jpatchline *l) { return notes("linenotify", "linechanged", &l->ob); };
    notes_of(view).clear();
    jpatcher_beginbulkupdate(patcher);
    for (t_jbox *b : chain) {
        const t_rect r = b->b_patching_rect;
        jbox_setrect(b, gensym("patching_rect"), r.x + 5, r.y, r.width, r.height);
    }
    // Nothing may be sent while the bulk update is open. The finish then sends one note for each
    // cord, although both of its boxes have moved.
    for (t_jpatchline *l : cords) EXPECT_EQ(changed(l), 0);
    jpatcher_finishbulkupdate(patcher);
    for (t_jpatchline *l : cords) EXPECT_EQ(changed(l), 1);
    // Outside a bulk update a cord follows each of its boxes at once.
    const t_rect r = chain[1]->b_patching_rect;
    // Box 1 ends cord 0 and starts cord 1, so those two go from one note to two. Cord 2 runs from
    // box 2 to box 3 and stays at one.
    jbox_setrect(chain[1], gensym("patching_rect"), r.x + 5, r.y, r.width, r.height);
    EXPECT_EQ(changed(cords[0]), 2);
    EXPECT_EQ(changed(cords[1]), 2);
    EXPECT_EQ(changed(cords[2]), 1);
}

// The attribute is a flat list of x and y in turn, so the odd places hold the heights. The array
// handed back belongs to the caller and is freed here.
std::vector<double> midpoint_ys(t_jpatchline *l) {
    long ac = 0;
    atom *av = nullptr;
    object_attr_getvalueof(l, gensym("midpoints"), &ac, &av);
    std::vector<double> ys;
    for (long i = 1; i < ac; i += 2) ys.push_back(atom_getfloat(av + i));
    if (av) sysmem_freeptr(av);
    return ys;
}

TEST_F(Geometry, DownstreamMarkingEndsInCyclesAndMidpointsShiftPerListedBox) {
    t_jbox *a = box("pt.io 1 1", 0, 0);
    t_jbox *b = box("pt.io 1 1", 0, 100);
    t_jbox *c = box("pt.io 1 1", 0, 200);
    t_jbox *d = box("pt.io 1 1", 200, 0);
    ASSERT_NE(connect(patcher, a, 0, b, 0), nullptr);
    ASSERT_NE(connect(patcher, b, 0, c, 0), nullptr);
    ASSERT_NE(connect(patcher, c, 0, a, 0), nullptr);
    // The checks below read the mark words directly, so they are set to 0 to begin with.
    for (t_jbox *x : {a, b, c, d}) x->b_temp = 0;
    // The cords run a, b, c and back to a. A box already marked is not followed again, which is
    // what ends the walk, and d has no cord yet and stays at 0.
    jpatcher_markconnected(patcher, a);
    EXPECT_EQ(a->b_temp, 1u) << "reached again through the cycle";
    EXPECT_EQ(b->b_temp, 1u);
    EXPECT_EQ(c->b_temp, 1u);
    EXPECT_EQ(d->b_temp, 0u);
    // The patcher's mark word counted the three boxes; take it back to 0.
    for (int i = 0; i < 2; ++i) jpatcher_box_poptemp(patcher);
    EXPECT_EQ(jpatcher_box_pushtemp(patcher), 0);
    jpatcher_box_poptemp(patcher);

    t_jbox *e = box("pt.io 1 1", 300, 300);
    t_jpatchline *de = connect(patcher, d, 0, e, 0);
    ASSERT_NE(de, nullptr);
    ASSERT_EQ(object_attr_setparse(de, gensym("midpoints"), "250 100 320 200"), 0);
    // The heights are read back rather than taken as 100 and 200, so the test compares only the
    // shift.
    const std::vector<double> before = midpoint_ys(de);
    ASSERT_EQ(before.size(), 2u);
    // The cord ends on e, which is listed twice, so it shifts by 2 * 7 = 14. Box a is no end of
    // this cord and adds nothing.
    t_jbox *moved[] = {e, a, e};
    t_jpatcher_offsetlines rec{5, 7, d, 3, moved};
    jpatcher_offsetlines(de, &rec);
    EXPECT_THAT(midpoint_ys(de), ElementsAre(before[0] + 14, before[1] + 14)) << "shifted once per listing";
    // The cord leaves d, so with e as the record's box it no longer qualifies and keeps its
    // heights.
    rec.box = e;
    jpatcher_offsetlines(de, &rec);
    EXPECT_THAT(midpoint_ys(de), ElementsAre(before[0] + 14, before[1] + 14)) << "only cords from the record's box";
}

// --- Geometry queries ------------------------------------------------------------------------------

TEST_F(Geometry, TheNearestInlet) {
    // Inlet centres: (9.5, 0) and (49.5, 0).
    t_jbox *left = box("pt.io 1 1", 0, 0, 20, 22);
    t_jbox *right = box("pt.io 1 1", 40, 0, 20, 22);
    t_jbox *found = nullptr;
    // The value -2 is neither an inlet number nor the -1 that means none found, so an index left
    // unwritten would show.
    long index = -2;
    atom both[] = {obj(left), obj(right)};
    // The point lies 20 units from either centre, since 29.5 - 9.5 = 49.5 - 29.5. Listing the
    // boxes the other way round moves the win to the other box, so the list order alone settles a
    // tie.
    ASSERT_EQ(jpatcher_nearestinlet(patcher, view, 2, both, &found, &index, 29.5, 0), 0);
    EXPECT_EQ(found, right) << "a tie goes to the later box";
    atom reversed[] = {obj(right), obj(left)};
    jpatcher_nearestinlet(patcher, view, 2, reversed, &found, &index, 29.5, 0);
    EXPECT_EQ(found, left);
    EXPECT_EQ(index, 0);

    // A box under the point wins over a nearer inlet of a box lying on it.
    t_jbox *under = box("pt.io 1 1", 0, 200, 200, 100);
    // The point (105, 280) is inside the large box but below the small one, which ends at y = 262.
    // The small box's inlet, centred at (109.5, 240), is about 40 away and the large one's, at
    // (9.5, 200), about 125, so distance alone would choose wrongly.
    t_jbox *over = box("pt.io 1 1", 100, 240, 20, 22);
    for (bool overFirst : {true, false}) {
        atom list[] = {obj(overFirst ? over : under), obj(overFirst ? under : over)};
        jpatcher_nearestinlet(patcher, view, 2, list, &found, &index, 105, 280);
        EXPECT_EQ(found, under) << (overFirst ? "over listed first" : "under listed first");
    }

    atom none[] = {obj(left)};
    // No boxes at all is a success that finds nothing and resets both results, whereas a null list
    // with a count of 1 is an error.
    EXPECT_EQ(jpatcher_nearestinlet(patcher, view, 0, none, &found, &index, 0, 0), 0);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(jpatcher_nearestinlet(patcher, view, 1, nullptr, &found, &index, 0, 0), -1);
}

TEST_F(Geometry, AnInletThatRefusesTheSourceIsNeverTheNearest) {
    t_jbox *src = box("pt.io 1 1", 0, 0);
    t_jbox *refuse = box("pt.refuse", 0, 100);
    t_jbox *far = box("pt.io 1 1", 400, 400);
    atom list[] = {obj(refuse), obj(far), obj(src)};
    t_jbox *found = nullptr;
    long index = -2;
    // The refusing inlet is centred exactly on the point, and the source's own inlet is 100 away.
    // Both are passed over for far, whose inlet at (409.5, 400) is 500 away, because a box cannot
    // be connected to itself either.
    ASSERT_EQ(jpatcher_nearestconnectableio(patcher, view, src, 0, 1, 3, 9.5, 100, list, &found, &index), 0);
    EXPECT_EQ(found, far);
    // Without a source the refusing inlet is the nearest.
    jpatcher_nearestinlet(patcher, view, 3, list, &found, &index, 9.5, 100);
    EXPECT_EQ(found, refuse);
}

TEST_F(Geometry, TheNeighbourSearchKeepsTheNearest) {
    std::vector<t_jbox *> boxes;
    // Each box is 20 wide and starts at d - 10, so its middle lies at d, and d is the distance
    // expected back.
    for (double d : {5.0, 3.0, 7.0, 1.0}) boxes.push_back(box("pt.io 1 1", d - 10, 0, 20, 22));
    // This box is centred on 0 and would beat the others if it counted, but it must not be kept.
    t_jbox *noinlets = make_box_from_json(patcher, "pt.geo", R"({"patching_rect": [-10, 0, 20, 22]})");
    t_jbox *kept[2] = {nullptr, nullptr};
    double distances[2] = {0, 0};
    // There is room for two. Boxes 5 and 3 fill it, 7 is farther than both and is dropped, and 1
    // takes the place of 5. The order of the two kept entries is left open by the checks.
    t_jpatcher_neighbors search{nullptr, 0, 0, 0, nullptr, 2, 0, kept, distances};
    for (t_jbox *b : boxes) jpatcher_getneighbors_iterfun(b, &search);
    jpatcher_getneighbors_iterfun(noinlets, &search);
    ASSERT_EQ(search.count, 2);
    EXPECT_THAT(std::vector<t_jbox *>(kept, kept + 2), UnorderedElementsAre(boxes[1], boxes[3]));
    EXPECT_THAT(std::vector<double>(distances, distances + 2), UnorderedElementsAre(3.0, 1.0));
}

TEST_F(Geometry, ScalingMultipliesBothRectangles) {
    t_jbox *b = geo(10, 20, 30, 40);
    double factor = 2;
    jpatcher_scalebox(b, &factor);
    // The box was given a patching rectangle only, and its presentation rectangle is expected to
    // have started out the same, so the doubled numbers hold for both.
    for (const t_rect &r : {b->b_patching_rect, b->b_presentation_rect}) {
        EXPECT_EQ(r.x, 20);
        EXPECT_EQ(r.y, 40);
        EXPECT_EQ(r.width, 60);
        EXPECT_EQ(r.height, 80);
    }
    // Read after the box was scaled, so the check measures the font call alone.
    const double size = b->b_fontsize;
    jpatcher_scaleboxfont(b, &factor);
    EXPECT_EQ(b->b_fontsize, size * 2);
}

}  // namespace
