// The patcher's geometric questions: which box part lies under a point (the
// patcher's answer against the plain rule of trying the nearest box and
// passing over those that answer nothing, on random patchers), one box's own
// hit test in locked, unlocked, presentation and auto-lock views, the
// nearest and next boxes, the span, snapping to the grid, to boxes and to
// connections, and the filters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "patcher/model/patcher_records.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_hittest.h"
#include "quiet_core_table.h"
#include "ui_box_class.h"
#include "test_support.h"

using namespace qor::test;

namespace {

// A view as the hit tests read it: its modes, zoom, visible rectangle and
// selection.
struct hit_view {
    // The object header stands first, so that a pointer to the struct and a pointer to this field
    // hold the same address. v() passes `&view->ob` and new_hit_view casts what object_alloc
    // returns, and both lean on that.
    object ob;
    // Flags kept as char because hit_view_class publishes them by offset with the type "char".
    // Changing the type here means changing it there too, or the attribute would read the wrong
    // bytes.
    char locked, presentation, unlockedinteraction, autolockunselected;
    double zoomfactor;
    // Left, top, width and height in canvas units. new_hit_view fills in only the last two, and
    // the snapping test narrows them to 200 to put a box out of sight.
    double visible[4];
    // Held by pointer since object_alloc hands out raw memory and runs no constructor.
    // new_hit_view makes the vector and hit_view_free deletes it. The boxes in it belong to their
    // patcher, so a box that is freed must be taken out by the test.
    std::vector<object *> *selected;
    object *patcher;  // the patcher it shows, for a view inside a box
};
// Getter of "selectedboxes". It builds a fresh atom array from the vector on each query, so a test
// changes the selection by just pushing into `selected`. An empty selection is a success with a
// count of 0 and leaves `*av` untouched; only a failed allocation gives -1.
t_qor_err hit_view_selected_get(hit_view *v, object *, long *ac, atom **av) {
    const long n = static_cast<long>(v->selected->size());
    *ac = 0;
    if (n == 0) return 0;
    char alloc = 0;
    if (atom_alloc_array(n, ac, av, &alloc)) return -1;
    for (long i = 0; i < n; ++i) atom_setobj(*av + i, (*v->selected)[static_cast<size_t>(i)]);
    return 0;
}
// Frees the vector alone: neither the boxes it names nor the patcher the view shows is the view's
// own.
void hit_view_free(hit_view *v) { delete v->selected; }
qorclass *hit_view_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("ht.view", nullptr, as_method(hit_view_free), sizeof(hit_view), nullptr, 0);
        // The four modes share type and flags and differ only in name and offset, so a new char
        // mode needs a field in hit_view and one more pair here.
        for (auto [name, offset] : {std::pair{"locked", offsetof(hit_view, locked)},
                                    std::pair{"presentation", offsetof(hit_view, presentation)},
                                    std::pair{"unlockedinteraction", offsetof(hit_view, unlockedinteraction)},
                                    std::pair{"autolockunselected", offsetof(hit_view, autolockunselected)}})
            class_addattr(k, attr_offset_new(name, gensym("char"), 0, nullptr, nullptr, static_cast<long>(offset)));
        class_addattr(k, attr_offset_new("zoomfactor", gensym("float64"), 0, nullptr, nullptr,
                                         offsetof(hit_view, zoomfactor)));
        class_addattr(k, attr_offset_array_new("visiblecanvasrect", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                               offsetof(hit_view, visible)));
        // Unlike the others this attribute has no offset: its value is computed by the getter, and
        // the null setter means it is not written through the attribute.
        class_addattr(k, attribute_new("selectedboxes", gensym("object"), 0, as_method(hit_view_selected_get),
                                       nullptr));
        class_addattr(k, attr_offset_new("patcher", gensym("object"), 0, nullptr, nullptr,
                                         offsetof(hit_view, patcher)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}
// Gives the neutral view each test starts from: zoom 1, nothing selected and a visible canvas of
// 10000 by 10000, wide enough that no box of these tests falls outside until a test shrinks it.
// The modes are not set here; the tests count on object_alloc having zeroed them.
hit_view *new_hit_view() {
    auto *v = static_cast<hit_view *>(object_alloc(hit_view_class()));
    v->zoomfactor = 1;
    v->visible[2] = v->visible[3] = 10000;
    v->selected = new std::vector<object *>;
    return v;
}

// User-interface boxes with one inlet and one outlet: "ht.box" takes no
// mouse, "ht.clicky" has "mousedown", "ht.glass" answers its "hittest"
// with 0 (a transparent object).
void *ht_new(qorclass *c, long argc, atom *argv) {
    // Shared maker of the three simple classes. The inlet comes with the box through
    // JBOX_DRAWFIRSTIN, while the outlet has to be added by hand, and only once the box exists.
    t_jbox *b = self_box_new(c, JBOX_DRAWFIRSTIN, argc, argv);
    if (b) outlet_new(b, nullptr);
    return b;
}
qorclass *ht_class(const char *name, method maker, void (*extra)(qorclass *)) {
    return register_ui_box_class(name, maker, sizeof(t_jbox), JBOX_DRAWFIRSTIN, extra);
}
// Declared ahead because each class and its maker need one another: the class registers the maker
// as its constructor, and the maker asks for the class to build an instance of it.
void *box_new(symbol *, long argc, atom *argv);
void *clicky_new(symbol *, long argc, atom *argv);
void *glass_new(symbol *, long argc, atom *argv);
qorclass *box_class() {
    static qorclass *c = ht_class("ht.box", as_method(box_new), nullptr);
    return c;
}
qorclass *clicky_class() {
    static qorclass *c = ht_class("ht.clicky", as_method(clicky_new), [](qorclass *k) {
        // The method does nothing; that it exists is the point. Auto-lock and jpatcher_understands
        // both tell this class from "ht.box" by the presence of "mousedown".
        class_addmethod(k, as_method(+[](object *) {}), "mousedown", ARG_DIRECT, 0);
    });
    return c;
}
qorclass *glass_class() {
    static qorclass *c = ht_class("ht.glass", as_method(glass_new), [](qorclass *k) {
        // Answers 0 for every point without looking at it, so in a locked view the whole rectangle
        // is see-through. In an unlocked view the tests expect the box to be found all the same.
        class_addmethod(k, as_method(+[](object *, object *, t_pt) -> long { return 0; }), "hittest", ARG_DIRECT, 0);
    });
    return c;
}
void *box_new(symbol *, long argc, atom *argv) { return ht_new(box_class(), argc, argv); }
void *clicky_new(symbol *, long argc, atom *argv) { return ht_new(clicky_class(), argc, argv); }
void *glass_new(symbol *, long argc, atom *argv) { return ht_new(glass_class(), argc, argv); }
// "ht.holder": a box that shows a patcher through a view of its own
// ("subview"), its content shifted by "offset".
struct holder_box {
    // Must stay the first member: the box is created and passed about as a t_jbox, and the test
    // casts that pointer to holder_box to reach the two fields below.
    t_jbox box;
    // Borrowed: the class has no free function that releases it. A test that sets it must clear it
    // before freeing the view.
    object *subview;
    double offset[2];
};
void *holder_new(symbol *, long argc, atom *argv);
qorclass *holder_class() {
    // Registered with flags 0 and given no outlet by its maker, so no inlet or outlet band gets in
    // the way when the test probes what is shown inside.
    static qorclass *c = register_ui_box_class("ht.holder", as_method(holder_new), sizeof(holder_box), 0, [](qorclass *k) {
        class_addattr(k, attr_offset_new("subview", gensym("object"), 0, nullptr, nullptr,
                                         offsetof(holder_box, subview)));
        class_addattr(k, attr_offset_array_new("offset", gensym("float64"), 2, 0, nullptr, nullptr, 0,
                                               offsetof(holder_box, offset)));
    });
    return c;
}
void *holder_new(symbol *, long argc, atom *argv) {
    // The view stored below under "jboxview" is a different object from the one a test puts into
    // "subview": the first is owned by the box, the second stays with the test.
    t_jbox *b = self_box_new(holder_class(), 0, argc, argv);
    // It holds contained-view data (an object of its own, which the box frees).
    if (b) object_obex_storeflags(b, gensym("jboxview"), &new_hit_view()->ob, OWNFLAG_DATA);
    return b;
}
// Run before any box is made, since make_box_from_json is given only a class name and the class
// must be registered by then. Calling it again registers nothing twice, as each class sits in a
// static local.
void register_ht_classes() {
    holder_class();
    box_class();
    clicky_class();
    glass_class();
}

// Writes six decimals, so a random coordinate is rounded on its way through the JSON. The random
// test therefore takes its edge points from the box's stored rectangle and not from the numbers it
// drew.
std::string num(double v) { return std::to_string(v); }

// Takes a void pointer so that a t_jbox can be passed as it is; the cast holds because a box
// begins with its object header.
atom obj_atom(void *o) {
    atom a;
    atom_setobj(&a, static_cast<object *>(o));
    return a;
}

class HitTesting : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        install_patcher_standins();
        register_ht_classes();
    }
    void SetUp() override {
        install_patcher_standins();
        // The preference is global and would outlive a test, so it is put back to 0 here and again
        // in TearDown. A test that changes it can then fail half-way without upsetting the next
        // one.
        preferences_setlong("prioritizepatchlines", 0);
        patcher = make_patcher();
        view = new_hit_view();
    }
    void TearDown() override {
        preferences_setlong("prioritizepatchlines", 0);
        // Frees whatever the members hold at the end, which matters for the random test: it
        // replaces `patcher` each round and leaves the last one to be freed here.
        object_free(view);
        object_free(patcher);
    }
    // `more` is pasted in before the closing brace, so it has to start with a comma. With `,
    // "hidden": 1` a box at 0, 0 of 100 by 100 is made from {"patching_rect": [0.000000, 0.000000,
    // 100.000000, 100.000000], "hidden": 1}.
    t_jbox *add(const char *cls, double x, double y, double w, double h, const std::string &more = "") {
        t_jbox *b = make_box_from_json(patcher, cls,
                                       "{\"patching_rect\": [" + num(x) + ", " + num(y) + ", " + num(w) + ", " +
                                           num(h) + "]" + more + "}");
        // An EXPECT, because the fatal ASSERT macros can be used only in functions that return
        // void. Execution goes on after a failure, hence the null check that follows.
        EXPECT_NE(b, nullptr);
        // Made in stacking order: each new box in front.
        if (b) jbox_bringtofront(b);
        return b;
    }
    object *v() { return &view->ob; }
    struct hit {
        long part;
        t_jbox *box;
        long index;
    };
    // The outputs start at -1, which is no valid answer, so a result of 0 shows that the call
    // really wrote it. The return value is checked here and must be 0 even when nothing is hit.
    hit patcher_hit(double x, double y) {
        hit h{-1, nullptr, -1};
        EXPECT_EQ(jpatcher_hittest(patcher, v(), &h.part, &h.box, &h.index, x, y), 0);
        return h;
    }
    // Asks one box directly, leaving out the patcher's choice of box and its filters. `box` is
    // only the argument carried along; the call writes part and index. `modifiers` is the key
    // mask, where the tests use 8 for Option.
    hit box_hit(t_jbox *b, double x, double y, long modifiers = 0) {
        hit h{-1, b, -1};
        jbox_hittest(b, v(), modifiers, &h.part, &h.index, x, y);
        return h;
    }
    // The first inlet's rectangle in canvas coordinates.
    t_rect inlet_rect(t_jbox *b, long which = 0) {
        // `which` picks the side: 0 for the inlet, 1 for the outlet, always number 0 of that side.
        // The placement comes back relative to the box's corner, so the patching position is added
        // to get canvas coordinates.
        t_rect r{};
        EXPECT_EQ(jbox_ioplacement(b, nullptr, 0, &r, nullptr, which), 0);
        r.x += b->b_patching_rect.x;
        r.y += b->b_patching_rect.y;
        return r;
    }
    object *patcher = nullptr;
    hit_view *view = nullptr;
};

// --- The patcher's hit test --------------------------------------------------------------

TEST_F(HitTesting, TheFrontBoxOfTwoOverlappingIsReported) {
    // The boxes cover x 10 to 70 and x 40 to 100, so (50, 30) lies in both and (20, 30) in the
    // back one alone.
    t_jbox *back = add("ht.box", 10, 10, 60, 30);
    t_jbox *front = add("ht.box", 40, 20, 60, 30);
    EXPECT_EQ(patcher_hit(50, 30).box, front);
    EXPECT_EQ(patcher_hit(50, 30).part, JBOX_HIT_EDIT);
    EXPECT_EQ(patcher_hit(20, 30).box, back);
    // Locking changes the part reported, not the box: the same point now gives the content instead
    // of an item to edit.
    view->locked = 1;
    const hit h = patcher_hit(50, 30);
    EXPECT_EQ(h.box, front);
    EXPECT_EQ(h.part, JBOX_HIT_CONTENT);
    // Nothing near: nothing, and the outputs cleared.
    const hit none = patcher_hit(500, 500);
    EXPECT_EQ(none.part, 0);
    EXPECT_EQ(none.box, nullptr);
    EXPECT_EQ(none.index, 0);
    // A missing view or patcher is refused with -1. The 5 shows that part is cleared even on the
    // refusal, and the null box and index pointers that a caller may leave out the outputs it has
    // no use for.
    long part = 5;
    EXPECT_EQ(jpatcher_hittest(patcher, nullptr, &part, nullptr, nullptr, 50, 30), -1);
    EXPECT_EQ(part, 0);
    EXPECT_EQ(jpatcher_hittest(nullptr, v(), &part, nullptr, nullptr, 50, 30), -1);
}

TEST_F(HitTesting, ALockedTransparentBoxLetsTheClickThrough) {
    t_jbox *back = add("ht.box", 10, 10, 60, 30);
    // Made last and so in front, covering the other box entirely: every click meant for `back` has
    // to pass through it.
    t_jbox *glass = add("ht.glass", 0, 0, 100, 100);
    view->locked = 1;
    // First the box alone, to show that the miss comes from its own answer; then the patcher,
    // which has to go on to the next box.
    EXPECT_EQ(box_hit(glass, 20, 20).part, 0);
    const hit h = patcher_hit(20, 20);
    EXPECT_EQ(h.box, back);
    EXPECT_EQ(h.part, JBOX_HIT_CONTENT);
    // Unlocked, the transparent box is an item like any other.
    view->locked = 0;
    EXPECT_EQ(patcher_hit(20, 20).box, glass);
    // "unlockedinteraction" counts as locked.
    view->unlockedinteraction = 1;
    EXPECT_EQ(patcher_hit(20, 20).box, back);
}

TEST_F(HitTesting, HiddenAndIgnoreClickBoxesAreNeverReported) {
    // Covers the whole area behind the others, so an excluded box shows up as `back` being
    // answered. Were the excluded ones alone, a miss could have other causes.
    t_jbox *back = add("ht.box", 0, 0, 100, 100);
    add("ht.box", 10, 10, 50, 50, ", \"hidden\": 1");
    add("ht.box", 10, 10, 50, 50, ", \"ignoreclick\": 1");
    // Both flags must work in either mode. The loop ends with the view locked, and the background
    // check below runs in that state.
    for (char locked : {0, 1}) {
        view->locked = locked;
        EXPECT_EQ(patcher_hit(30, 30).box, back) << int(locked);
    }
    // A background box while the background is locked.
    add("ht.box", 10, 10, 50, 50, ", \"background\": 1");
    object_attr_setlong(patcher, gensym("bglocked"), 1);
    EXPECT_EQ(patcher_hit(30, 30).box, back);
}

TEST_F(HitTesting, PresentationShowsOnlyPresentationBoxesByTheirPresentationRectangles) {
    // In patching this box covers 0 to 50, in presentation 200 to 240. The other box surrounds the
    // second place but is not in presentation, so each of the two points changes its answer with
    // the mode.
    t_jbox *shown = add("ht.box", 0, 0, 50, 50, ", \"presentation\": 1, \"presentation_rect\": [200, 200, 40, 40]");
    t_jbox *patching = add("ht.box", 190, 190, 80, 80);
    view->presentation = 1;
    view->locked = 1;
    EXPECT_EQ(patcher_hit(210, 210).box, shown);
    EXPECT_EQ(patcher_hit(20, 20).box, nullptr);
    view->presentation = 0;
    EXPECT_EQ(patcher_hit(210, 210).box, patching);
    EXPECT_EQ(patcher_hit(20, 20).box, shown);
}

// Each change of the boxes shows in the next answer: moved, resized,
// hidden, shown, restacked, made, deleted, into and out of presentation.
TEST_F(HitTesting, TheAnswerFollowsEveryChangeOfTheBoxes) {
    // The first covers 0 to 100 and the second 50 to 150, so (75, 75) lies in both and the answer
    // there depends on stacking and flags alone.
    t_jbox *a = add("ht.box", 0, 0, 100, 100);
    t_jbox *b = add("ht.box", 50, 50, 100, 100);
    view->locked = 1;
    EXPECT_EQ(patcher_hit(75, 75).box, b);
    jbox_bringtofront(a);
    EXPECT_EQ(patcher_hit(75, 75).box, a);
    object_attr_setlong(a, gensym("hidden"), 1);
    EXPECT_EQ(patcher_hit(75, 75).box, b);
    // With the flag taken back, `a` must be in front again: hiding a box or making it ignore
    // clicks does not cost it its place in the stacking order.
    object_attr_setlong(a, gensym("hidden"), 0);
    object_attr_setlong(a, gensym("ignoreclick"), 1);
    EXPECT_EQ(patcher_hit(75, 75).box, b);
    object_attr_setlong(a, gensym("ignoreclick"), 0);
    EXPECT_EQ(patcher_hit(75, 75).box, a);
    t_rect moved{300, 300, 100, 100};
    jbox_set_patching_rect(a, &moved);
    EXPECT_EQ(patcher_hit(75, 75).box, b);
    EXPECT_EQ(patcher_hit(350, 350).box, a);
    // Now 50 to 450 both ways, so (420, 420), outside it before, is inside.
    t_rect grown{50, 50, 400, 400};
    jbox_set_patching_rect(b, &grown);
    EXPECT_EQ(patcher_hit(420, 420).box, b);
    t_jbox *c = add("ht.box", 400, 400, 40, 40);
    EXPECT_EQ(patcher_hit(420, 420).box, c);
    // Freed while the patcher lives on: an answer still naming `c` would be a pointer to a dead
    // box.
    object_free(c);
    EXPECT_EQ(patcher_hit(420, 420).box, b);
    // No presentation rectangle was ever given to `a`, yet it has to answer at (350, 350), where
    // its patching rectangle lies. The other box is not in presentation and disappears.
    object_attr_setlong(a, gensym("presentation"), 1);
    view->presentation = 1;
    EXPECT_EQ(patcher_hit(350, 350).box, a);
    EXPECT_EQ(patcher_hit(75, 75).box, nullptr);
    view->presentation = 0;
    EXPECT_EQ(patcher_hit(75, 75).box, b);
}

// The plain rule: try the nearest box among those left, pass over a box
// that answers nothing, until a box answers or none is left.
TEST_F(HitTesting, TheAnswerIsThePlainRulesOnRandomPatchers) {
    // A fixed seed, so a failing round can be run again with the same build and fails at the same
    // point.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coord(0, 400), size(8, 90), unit(0, 1);
    const char *classes[] = {"ht.box", "ht.clicky", "ht.glass"};
    long compared = 0, hits = 0;
    // Twelve rounds let the four view modes (by 4) meet both settings of the cord preference (by
    // 3). Rounds 1, 5 and 9 are locked, 2, 6 and 10 auto-locked. Zoom goes by odd and even, so
    // locked rounds run at zoom 1 and auto-locked ones at 2.
    for (int round = 0; round < 12; ++round) {
        object_free(patcher);
        patcher = make_patcher();
        // The selection holds pointers to boxes of the patcher just freed, so it must be emptied
        // before the view is used again.
        view->selected->clear();
        std::vector<t_jbox *> boxes;
        for (int i = 0; i < 40; ++i) {
            std::string more;
            if (unit(random) < 0.1) more += ", \"hidden\": 1";
            if (unit(random) < 0.1) more += ", \"ignoreclick\": 1";
            t_jbox *b = add(classes[i % 3], coord(random), coord(random), size(random), size(random), more);
            boxes.push_back(b);
            // About a third are selected, because a selected box has a margin around it that can
            // answer for points outside its rectangle.
            if (unit(random) < 0.3) view->selected->push_back(&b->b_ob);
        }
        view->locked = round % 4 == 1;
        view->autolockunselected = round % 4 == 2;
        preferences_setlong("prioritizepatchlines", round % 3 == 0);
        view->zoomfactor = round % 2 ? 1.0 : 2.0;
        for (int k = 0; k < 150; ++k) {
            // Points near the boxes' edges as well as anywhere.
            double x = coord(random), y = coord(random);
            // Half of the points aim at one box's top or bottom edge, where inlets, outlets and
            // margins compete. For a box 50 wide, x runs from 6 left of it to 4 past its right
            // edge. y lies up to 4 above the top when k % 4 is 1, otherwise within 2 of the bottom
            // edge.
            if (k % 2) {
                const t_rect &r = boxes[static_cast<size_t>(k) % boxes.size()]->b_patching_rect;
                x = r.x + (unit(random) - 0.1) * r.width * 1.2;
                y = r.y + (k % 4 == 1 ? -unit(random) * 4 : r.height + unit(random) * 4 - 2);
            }
            // Hidden and click-ignoring boxes are left out by hand, as jpatcher_hittest has to do
            // by itself. The random patchers use no background or presentation boxes, so no other
            // filter is needed.
            std::vector<atom> left;
            for (t_jbox *b : boxes)
                if (!b->b_hidden && !b->b_ignoreclick) left.push_back(obj_atom(b));
            long part = 0, index = 0;
            t_jbox *expected = nullptr;
            // Each pass either ends the loop or drops one box, so it runs 40 times at most. `part`
            // is 0 after every box passed over, and keeps the answer of the box that ended it.
            while (!left.empty()) {
                t_jbox *b = nullptr;
                ASSERT_EQ(jpatcher_nearestbox(patcher, v(), static_cast<long>(left.size()), left.data(), &b, x, y), 0);
                if (!b) break;
                jbox_hittest(b, v(), 0, &part, &index, x, y);
                if (part) {
                    expected = b;
                    break;
                }
                // Erasing needs a match, so this relies on jpatcher_nearestbox answering with a
                // box from the list it was given.
                left.erase(std::find_if(left.begin(), left.end(), [&](const atom &a) { return atom_getobj(&a) == &b->b_ob; }));
            }
            const hit h = patcher_hit(x, y);
            ASSERT_EQ(h.box, expected) << "round " << round << " at " << x << ", " << y;
            ASSERT_EQ(h.part, expected ? part : 0);
            // The index is compared only for inlets and outlets, the parts for which it is a
            // number that means something.
            if (part == JBOX_HIT_INLET || part == JBOX_HIT_OUTLET) {
                EXPECT_EQ(h.index, index);
            }
            ++compared;
            hits += expected != nullptr;
        }
    }
    // Both kinds of answers were seen.
    EXPECT_GT(hits, compared / 4);
    // With the check above, this keeps the comparison from passing on empty grounds: of the 1800
    // points more than 450 must hit a box and at least one must miss.
    EXPECT_LT(hits, compared);
}

// --- One box's hit test -------------------------------------------------------------------------

TEST_F(HitTesting, AnInletGrowsForTheMouseUnlessCordsComeFirst) {
    t_jbox *b = add("ht.box", 100, 100, 60, 22);
    ASSERT_EQ(jbox_numinlets(b), 1);
    // Growth is shared between the two sides: 4 across is 2 left and right, 3 down is 1.5 above
    // and below. The point half a unit above the box is then checked against those bounds, so a
    // different inlet placement stops the test instead of giving a misleading failure.
    const t_rect in = inlet_rect(b);
    // Just above the box, inside the inlet grown by (4, 3).
    const double x = in.x + in.width / 2, y = 99.5;
    ASSERT_GE(y, in.y - 1.5);
    ASSERT_LT(y, in.y + in.height + 1.5);
    hit h = box_hit(b, x, y);
    EXPECT_EQ(h.part, JBOX_HIT_INLET);
    EXPECT_EQ(h.index, 0);
    // Cords first: above the box is no longer the inlet; the selected box's
    // margin takes it, an unselected box nothing.
    preferences_setlong("prioritizepatchlines", 1);
    EXPECT_EQ(box_hit(b, x, y).part, 0);
    // Selecting the box is what turns the miss into a hit: the same point now falls into the
    // margin that a selected box has.
    view->selected->push_back(&b->b_ob);
    EXPECT_EQ(box_hit(b, x, y).part, JBOX_HIT_EDIT);
    // The Option key turns the preference round for the call.
    EXPECT_EQ(box_hit(b, x, y, 8).part, JBOX_HIT_INLET);
    // The other way round: with the preference off, Option puts cords first. The box is still
    // selected, so its margin answers and not nothing.
    preferences_setlong("prioritizepatchlines", 0);
    EXPECT_EQ(box_hit(b, x, y, 8).part, JBOX_HIT_EDIT);
}

TEST_F(HitTesting, TheGrowthOfInletsShrinksWithTheZoom) {
    t_jbox *b = add("ht.box", 100, 100, 60, 22);
    const t_rect in = inlet_rect(b);
    struct row {
        double zoom, grow_x;
    };
    // The width grows by 4 up to a zoom of 1.25, and the rows beyond fit 5 - zoom: 3 at zoom 2, 1
    // at zoom 4. Half of it lies on the right, so the limit is 2, 2, 1.5 and 0.5 past the inlet.
    for (const row &r : {row{1, 4}, row{1.25, 4}, row{2, 3}, row{4, 1}}) {
        view->zoomfactor = r.zoom;
        const double y = in.y + in.height / 2;
        const double right = in.x + in.width + r.grow_x / 2;
        // Probed a hundredth to either side of the limit. Past it the test asks only for something
        // other than the inlet, since the box itself may answer there.
        EXPECT_EQ(box_hit(b, right - 0.01, y).part, JBOX_HIT_INLET) << r.zoom;
        EXPECT_NE(box_hit(b, right + 0.01, y).part, JBOX_HIT_INLET) << r.zoom;
    }
    // The height grows by 4 - zoom beyond 1.25: nothing at 4.
    view->zoomfactor = 4;
    EXPECT_NE(box_hit(b, in.x + in.width / 2, in.y - 0.01).part, JBOX_HIT_INLET);
    // At zoom 2 the height grows by 4 - 2 = 2, one unit above and one below, so 0.99 above the
    // inlet still counts.
    view->zoomfactor = 2;
    EXPECT_EQ(box_hit(b, in.x + in.width / 2, in.y - 0.99).part, JBOX_HIT_INLET);
}

TEST_F(HitTesting, OutletsAndTheBoxItself) {
    t_jbox *b = add("ht.box", 100, 100, 60, 22);
    // The 1 asks for the outlet's rectangle, despite the helper's name.
    const t_rect out = inlet_rect(b, 1);
    // Inside the box, at its bottom edge, on the outlet.
    const double x = out.x + out.width / 2, y = 121.5;
    ASSERT_GE(y, out.y - 1.5);
    hit h = box_hit(b, x, y);
    EXPECT_EQ(h.part, JBOX_HIT_OUTLET);
    EXPECT_EQ(h.index, 0);
    // The middle of the box, away from both bands: x 100 + 30, y 100 + 11.
    EXPECT_EQ(box_hit(b, 130, 111).part, JBOX_HIT_EDIT);
    // Presentation never reports inlets or outlets.
    view->presentation = 1;
    // The box was never put into presentation. That does not matter here, since box_hit asks the
    // box itself and the patcher's filter plays no part.
    EXPECT_EQ(box_hit(b, x, y).part, JBOX_HIT_EDIT);
    view->presentation = 0;
    // Locked: the content, and no inlets.
    view->locked = 1;
    EXPECT_EQ(box_hit(b, x, y).part, JBOX_HIT_CONTENT);
    EXPECT_EQ(box_hit(b, 130, 98).part, 0);
}

TEST_F(HitTesting, AutoLockClicksThroughBoxesThatTakeTheMouse) {
    // Two boxes alike but for "mousedown": under auto-lock the first gives its content to the
    // click, the second remains an item to edit.
    t_jbox *slider = add("ht.clicky", 100, 100, 60, 22);
    t_jbox *plain = add("ht.box", 300, 100, 60, 22);
    view->autolockunselected = 1;
    EXPECT_EQ(box_hit(slider, 130, 111).part, JBOX_HIT_CONTENT);
    EXPECT_EQ(box_hit(plain, 330, 111).part, JBOX_HIT_EDIT);
    // The inlet and outlet bands lose their depth: inside the box is the
    // content, at the edges the inlet and outlet still answer.
    const t_rect in = inlet_rect(slider);
    EXPECT_EQ(box_hit(slider, in.x + in.width / 2, 100.5).part, JBOX_HIT_CONTENT);
    EXPECT_EQ(box_hit(slider, in.x + in.width / 2, 100).part, JBOX_HIT_INLET);
    // The margin outside is 6, selected or not.
    EXPECT_EQ(box_hit(slider, 165.9, 111).part, JBOX_HIT_EDIT);
    // The right edge is at 160, so a margin of 6 ends at 166, and the two points lie a tenth to
    // either side of it.
    EXPECT_EQ(box_hit(slider, 166.1, 111).part, 0);
    view->autolockunselected = 0;
    EXPECT_EQ(box_hit(slider, 162, 111).part, 0);
    // Outside auto-lock the margin depends on selection: none before this line, 3 units after it,
    // which puts the limit at 163.
    view->selected->push_back(&slider->b_ob);
    EXPECT_EQ(box_hit(slider, 162.9, 111).part, JBOX_HIT_EDIT);
    EXPECT_EQ(box_hit(slider, 163.1, 111).part, 0);
}

TEST_F(HitTesting, ABoxShowingAPatcherAnswersWithWhatIsUnderThePointInside) {
    t_jbox *holder = add("ht.holder", 100, 100, 200, 200);
    object *inner = make_patcher();
    hit_view *shown = new_hit_view();
    // The inner view is locked, and that is why its box answers with the content. The outer view's
    // auto-lock only decides whether the question is passed inside at all.
    shown->patcher = inner;
    shown->locked = 1;
    auto *h = reinterpret_cast<holder_box *>(holder);
    h->subview = &shown->ob;
    h->offset[0] = h->offset[1] = 5;
    // In the outer canvas its left and top edges are at 100 + 5 + 10 = 115 and its right edge at
    // 100 + 5 + 60 = 165. So (116, 116) is just inside it and (166, 116) just outside, though
    // still in the holder.
    t_jbox *content = make_box_from_json(inner, "ht.box", "{\"patching_rect\": [10, 10, 50, 20]}");
    ASSERT_NE(content, nullptr);
    view->autolockunselected = 1;
    // On the inner box (shifted by the box's place and its offset): what
    // the inner view answers; elsewhere inside, the box as an item.
    EXPECT_EQ(box_hit(holder, 100 + 5 + 10 + 1, 100 + 5 + 10 + 1).part, JBOX_HIT_CONTENT);
    EXPECT_EQ(box_hit(holder, 100 + 5 + 60 + 1, 100 + 5 + 10 + 1).part, JBOX_HIT_EDIT);
    long part = -1, index = -1;
    t_jbox *found = nullptr;
    // Called directly, this takes a point relative to the holder's corner, so the 100 is gone and
    // only the offset and the inner position remain. It also names the inner box, which
    // jbox_hittest has no output for.
    jboxview_hittest(holder, v(), &part, &found, &index, 5 + 10 + 1, 5 + 10 + 1);
    EXPECT_EQ(part, JBOX_HIT_CONTENT);
    EXPECT_EQ(found, content);
    // Without auto-lock the box is an item like any other.
    view->autolockunselected = 0;
    EXPECT_EQ(box_hit(holder, 100 + 5 + 10 + 1, 100 + 5 + 10 + 1).part, JBOX_HIT_EDIT);
    // The holder lives until TearDown frees its patcher, so the borrowed pointer is cleared before
    // its view goes. The view is freed before the patcher it points to.
    h->subview = nullptr;
    object_free(shown);
    object_free(inner);
}

// --- Nearest, next and span -------------------------------------------------------------------

TEST_F(HitTesting, TheNearestBoxBySquaredDistanceTheFirstOfEquals) {
    t_jbox *a = add("ht.box", 0, 0, 10, 10);
    t_jbox *b = add("ht.box", 30, 0, 10, 10);
    // Placed to tell squared distance from a sum of steps: 3 + 9 = 12 would be further than the 10
    // to the others, while 9 + 81 = 90 is nearer than 100.
    t_jbox *c = add("ht.box", 13, 14, 4, 4);
    std::vector<atom> list{obj_atom(a), obj_atom(b), obj_atom(c)};
    t_jbox *found = nullptr;
    // (20, 5): a and b are 10 away across, c is (3, 9) away: 90 < 100.
    ASSERT_EQ(jpatcher_nearestbox(patcher, v(), 3, list.data(), &found, 20, 5), 0);
    EXPECT_EQ(found, c);
    // Without c, a and b are equally far: the first of the list.
    ASSERT_EQ(jpatcher_nearestbox(patcher, v(), 2, list.data(), &found, 20, 5), 0);
    EXPECT_EQ(found, a);
    // Swapping the list alone changes the winner, so the tie is settled by list order; where the
    // boxes lie and how they are stacked stayed the same.
    std::swap(list[0], list[1]);
    ASSERT_EQ(jpatcher_nearestbox(patcher, v(), 2, list.data(), &found, 20, 5), 0);
    EXPECT_EQ(found, b);
    // Containing wins, the front-most of those.
    t_jbox *cover = add("ht.box", 0, 0, 50, 50);
    list.push_back(obj_atom(cover));
    ASSERT_EQ(jpatcher_nearestbox(patcher, v(), 4, list.data(), &found, 5, 5), 0);
    EXPECT_EQ(found, cover);
    EXPECT_EQ(jpatcher_nearestbox(patcher, v(), 4, nullptr, &found, 5, 5), -1);
}

TEST_F(HitTesting, MovingDownPrefersABoxInLineEvenFurtherAway) {
    t_jbox *source = add("ht.box", 100, 100, 60, 20);
    // Starts only 10 below the source but shares none of its x range, 100 to 160. The next box is
    // 180 further down yet lies within that range, and it is the one to be chosen.
    t_jbox *aside = add("ht.box", 300, 130, 60, 20);
    t_jbox *below = add("ht.box", 110, 300, 40, 20);
    t_jbox *above = add("ht.box", 100, 20, 20, 20);
    t_jbox *next = nullptr;
    ASSERT_EQ(jpatcher_findnextbox(patcher, v(), source, JPATCHER_DOWN, 0, nullptr, &next), 0);
    EXPECT_EQ(next, below);
    ASSERT_EQ(jpatcher_findnextbox(patcher, v(), source, JPATCHER_UP, 0, nullptr, &next), 0);
    EXPECT_EQ(next, above);
    // Nothing to the right is in line, as `aside` begins 10 below the source's bottom. It is taken
    // all the same: being in line is preferred, not required.
    ASSERT_EQ(jpatcher_findnextbox(patcher, v(), source, JPATCHER_RIGHT, 0, nullptr, &next), 0);
    EXPECT_EQ(next, aside);
    // `next` still holds the box found to the right, so the null shows that the call clears it
    // when that side has no box.
    ASSERT_EQ(jpatcher_findnextbox(patcher, v(), source, JPATCHER_LEFT, 0, nullptr, &next), 0);
    EXPECT_EQ(next, nullptr);
    // A direction that does not exist is not an error: the call succeeds and finds nothing.
    ASSERT_EQ(jpatcher_findnextbox(patcher, v(), source, 9, 0, nullptr, &next), 0);
    EXPECT_EQ(next, nullptr);
}

TEST_F(HitTesting, StackingOrder) {
    t_jbox *a = add("ht.box", 0, 0, 10, 10);
    t_jbox *b = add("ht.box", 0, 0, 10, 10);
    t_jbox *c = add("ht.box", 0, 0, 10, 10);
    // add() brings each new box to the front, so from back to front the order is a, b, c. The list
    // starts out as neither that nor its reverse, so both sorts have to move something.
    std::vector<atom> list{obj_atom(c), obj_atom(a), obj_atom(b)};
    ASSERT_EQ(jpatcher_sortboxes_byzorder(patcher, 0, 3, list.data()), 0);
    EXPECT_EQ(atom_getobj(&list[0]), &a->b_ob);
    EXPECT_EQ(atom_getobj(&list[2]), &c->b_ob);
    // The flag turns the order round: 0 puts the rearmost box first, 1 the front-most.
    ASSERT_EQ(jpatcher_sortboxes_byzorder(patcher, 1, 3, list.data()), 0);
    EXPECT_EQ(atom_getobj(&list[0]), &c->b_ob);
    EXPECT_EQ(atom_getobj(&list[2]), &a->b_ob);
}

TEST_F(HitTesting, TheSpanOfBoxesAndTheirCords) {
    // Filled with ones so that the zeros of an empty patcher's span must have been written by the
    // call.
    t_rect r{1, 1, 1, 1};
    ASSERT_EQ(jpatcher_boxspan(patcher, v(), 0, nullptr, &r), 0);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.width, 0);
    EXPECT_EQ(r.height, 0);
    EXPECT_EQ(jpatcher_boxspan(patcher, v(), 0, nullptr, nullptr), -1);
    t_jbox *a = make_newobj(patcher, "pt.pass", 10, 20);
    t_jbox *b = make_newobj(patcher, "pt.pass", 200, 300);
    ASSERT_TRUE(a && b);
    // A count of 0 with no list means all boxes of the patcher. Without cords the span runs from
    // the first box's corner to the second's far corner.
    ASSERT_EQ(jpatcher_boxspan_flags(patcher, v(), 0, nullptr, JPATCHER_SPAN_NOLINES, &r), 0);
    EXPECT_DOUBLE_EQ(r.x, 10);
    EXPECT_DOUBLE_EQ(r.y, 20);
    EXPECT_DOUBLE_EQ(r.x + r.width, b->b_patching_rect.x + b->b_patching_rect.width);
    EXPECT_DOUBLE_EQ(r.y + r.height, b->b_patching_rect.y + b->b_patching_rect.height);
    // A cord that loops out to the left widens it; in presentation cords
    // never count.
    t_jpatchline *l = connect(patcher, b, 0, a, 0);
    ASSERT_NE(l, nullptr);
    atom mids[2];
    atom_setfloat(mids, -100);
    atom_setfloat(mids + 1, 150);
    object_attr_setvalueof(l, gensym("midpoints"), 2, mids);
    ASSERT_EQ(jpatcher_boxspan(patcher, v(), 0, nullptr, &r), 0);
    // The midpoint is at x = -100; the test leaves some room instead of fixing the exact edge the
    // cord's outline gives.
    EXPECT_LT(r.x, -90);
    view->presentation = 1;
    // Both boxes go into presentation, so that there is something to span and the missing cord is
    // the only cause of the left edge moving back.
    object_attr_setlong(a, gensym("presentation"), 1);
    object_attr_setlong(b, gensym("presentation"), 1);
    ASSERT_EQ(jpatcher_boxspan(patcher, v(), 0, nullptr, &r), 0);
    EXPECT_GE(r.x, 0);
    // The patcher answers "boxspan" itself.
    view->presentation = 0;
    ASSERT_EQ(jpatcher_boxspan_flags(patcher, v(), 0, nullptr, JPATCHER_SPAN_NOLINES, &r), 0);
    t_rect by_message{};
    object_method(patcher, gensym("boxspan"), v(), 0L, nullptr, &by_message);
    // The message takes no flags and counts the cords, as jpatcher_boxspan does: its left edge is
    // beyond -90 although the call just before left the cords out.
    EXPECT_LT(by_message.x, -90);
}

// --- Snapping ---------------------------------------------------------------------------------

TEST_F(HitTesting, TheGridRoundsHalvesAwayFromZero) {
    struct row {
        double grid, in, out;
    };
    // On a grid of 10, -15 goes to -20 and not to -10, which rounding halves upward would give. On
    // 7, 10.6 / 7 is about 1.51, so two steps make 14. A step that is zero, negative, infinite or
    // not a number leaves the coordinate as it was.
    for (const row &r : {row{10, 14, 10}, row{10, 15, 20}, row{10, -15, -20}, row{10, 0, 0}, row{10, -14, -10},
                         row{7, 10.6, 14}, row{0, 14.3, 14.3}, row{-5, 14.3, 14.3},
                         row{std::numeric_limits<double>::infinity(), 14.3, 14.3},
                         row{std::numeric_limits<double>::quiet_NaN(), 14.3, 14.3}}) {
        // The attribute takes no step below 1: a patcher's record may hold one.
        qor::patcher::as_patcher(patcher)->gridsize[0] = qor::patcher::as_patcher(patcher)->gridsize[1] = r.grid;
        double x = r.in, y = r.in;
        jpatcher_snappointtogrid(patcher, &x, &y);
        EXPECT_DOUBLE_EQ(x, r.out) << r.grid << " " << r.in;
        EXPECT_DOUBLE_EQ(y, r.out) << r.grid << " " << r.in;
        jpatcher_snappointtogrid(patcher, &x, nullptr);  // either may be missing
    }
}

TEST_F(HitTesting, SnappingToABoxLineWithinTheDistance) {
    // Exactly 5 from x = 100, the distance allowed, so the limit itself still snaps. Moved to
    // 105.01 further down, the box is just out of reach.
    t_jbox *near = add("ht.box", 105, 300, 40, 20);
    add("ht.box", 95 - 40, 100, 40, 20);  // its right edge is 5 away, but type 1 compares left edges
    double x = 100, y = 0;
    EXPECT_EQ(jpatcher_snappointtoobject(patcher, v(), &x, &y, 0, nullptr, 5, 0, nullptr, 1), near);
    EXPECT_DOUBLE_EQ(x, 105);
    // The vector is a temporary that lasts until the end of the full expression, so its data stays
    // valid throughout the call.
    object_attr_setvalueof(near, gensym("patching_rect"), 4,
                           std::vector<atom>{[] { atom a; atom_setfloat(&a, 105.01); return a; }(),
                                             [] { atom a; atom_setfloat(&a, 300); return a; }(),
                                             [] { atom a; atom_setfloat(&a, 40); return a; }(),
                                             [] { atom a; atom_setfloat(&a, 20); return a; }()}
                               .data());
    // Put back since the first snap wrote 105 into it. After the miss it must still be 100: a
    // point that finds no box is left alone.
    x = 100;
    EXPECT_EQ(jpatcher_snappointtoobject(patcher, v(), &x, &y, 0, nullptr, 5, 0, nullptr, 1), nullptr);
    EXPECT_DOUBLE_EQ(x, 100);
    // Right edge (type 3) and centres.
    x = 98;
    // Type 3 compares right edges: the second box's is at 95, 3 away, while the first one's is
    // beyond 145.
    EXPECT_NE(jpatcher_snappointtoobject(patcher, v(), &x, &y, 0, nullptr, 5, 0, nullptr, 3), nullptr);
    EXPECT_DOUBLE_EQ(x, 95);
    y = 312;
    // Type 5 works on y and compares centres: 300 + 20 / 2 = 310, which is 2 from 312.
    EXPECT_EQ(jpatcher_snappointtoobject(patcher, v(), &x, &y, 0, nullptr, 5, 0, nullptr, 5), near);
    EXPECT_DOUBLE_EQ(y, 310);
    // Excluded boxes, boxes outside the visible canvas and other types never.
    atom ex = obj_atom(near);
    y = 312;
    EXPECT_EQ(jpatcher_snappointtoobject(patcher, v(), &x, &y, 0, nullptr, 5, 1, &ex, 5), nullptr);
    // The box begins at y = 300, below a visible canvas 200 high, so it drops out although nothing
    // excludes it.
    view->visible[2] = view->visible[3] = 200;
    EXPECT_EQ(jpatcher_snappointtoobject(patcher, v(), &x, &y, 0, nullptr, 5, 0, nullptr, 5), nullptr);
    // A distance of 500 would reach nearly anything, so the null comes from the type, which
    // matches no kind of line.
    EXPECT_EQ(jpatcher_snappointtoobject(patcher, v(), &x, &y, 0, nullptr, 500, 0, nullptr, 7), nullptr);
}

TEST_F(HitTesting, OnlyStraightDownwardCordsSnapABoxToTheirLine) {
    // The two boxes of the first cord stand 4 apart across, so a tolerance of 10 accepts the cord
    // and one of 1 refuses it.
    t_jbox *top = make_newobj(patcher, "pt.pass", 100, 100);
    t_jbox *dragged = make_newobj(patcher, "pt.pass", 104, 200);
    t_jbox *upper = make_newobj(patcher, "pt.pass", 300, 20);
    ASSERT_TRUE(top && dragged && upper);
    connect(patcher, top, 0, dragged, 0);
    // Start values that are neither an index expected here nor the -1 of a miss, so each result
    // must have been written.
    long index = 5, dest = 5;
    double x = 0, y = 0, ox = 0, oy = 0;
    ASSERT_EQ(jpatcher_snapobjecttoconnection(patcher, dragged, 0, nullptr, 0, 0, 10, &index, &x, &y, &dest, &ox, &oy), 0);
    EXPECT_EQ(index, 0);
    // 1 says that the dragged box is at the cord's receiving end, and the index is then its inlet.
    // The last two outputs give the cord's other end, here its start at the upper box.
    EXPECT_EQ(dest, 1);
    double sx = 0, sy = 0;
    t_jpatchline *l = jpatcher_getpatchline(patcher, top, 0, dragged, 0);
    jpatchline_get_startpoint(l, &sx, &sy);
    EXPECT_DOUBLE_EQ(ox, sx);
    EXPECT_DOUBLE_EQ(oy, sy);
    // Too far across.
    ASSERT_EQ(jpatcher_snapobjecttoconnection(patcher, dragged, 0, nullptr, 0, 0, 1, &index, &x, &y, &dest, &ox, &oy), 0);
    EXPECT_EQ(index, -1);
    // A midpoint makes it no longer straight.
    atom mids[2];
    atom_setfloat(mids, 102);
    atom_setfloat(mids + 1, 160);
    object_attr_setvalueof(l, gensym("midpoints"), 2, mids);
    ASSERT_EQ(jpatcher_snapobjecttoconnection(patcher, dragged, 0, nullptr, 0, 0, 10, &index, &x, &y, &dest, &ox, &oy), 0);
    EXPECT_EQ(index, -1);
    // A cord going up from the box.
    t_jbox *low = make_newobj(patcher, "pt.pass", 302, 300);
    connect(patcher, low, 0, upper, 0);
    ASSERT_EQ(jpatcher_snapobjecttoconnection(patcher, low, 0, nullptr, 0, 0, 10, &index, &x, &y, &dest, &ox, &oy), 0);
    EXPECT_EQ(index, -1);
    // Dragged along with its far end: not used either.
    t_jbox *under = make_newobj(patcher, "pt.pass", 302, 400);
    connect(patcher, low, 0, under, 0);
    ASSERT_EQ(jpatcher_snapobjecttoconnection(patcher, low, 0, nullptr, 0, 0, 10, &index, &x, &y, &dest, &ox, &oy), 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(dest, 0);
    // With the far box in the dragged list the cord moves as a whole and gives no fixed line to
    // snap to.
    atom along = obj_atom(under);
    ASSERT_EQ(jpatcher_snapobjecttoconnection(patcher, low, 1, &along, 0, 0, 10, &index, &x, &y, &dest, &ox, &oy), 0);
    EXPECT_EQ(index, -1);
}

// --- Filters -------------------------------------------------------------------------------------

TEST_F(HitTesting, TheAttributeQueryKeepsWhatPassesAndNegatedTheRest) {
    t_jbox *shown = add("ht.box", 0, 0, 10, 10);
    t_jbox *hidden = add("ht.box", 0, 0, 10, 10, ", \"hidden\": 1");
    t_jbox *also = add("ht.box", 0, 0, 10, 10);
    atom zero;
    atom_setlong(&zero, 0);
    std::vector<atom> list{obj_atom(shown), obj_atom(hidden), obj_atom(also)};
    long n = 3;
    // The arguments after the name are the comparison (0 for equal), the negation flag and the
    // value. Survivors are moved to the front of the same list in their old order and `n` becomes
    // their number, so list and count must be refilled before each further query.
    ASSERT_EQ(jpatcher_queryattr(patcher, gensym("hidden"), 0, 0, 1, &zero, &n, list.data()), 0);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(atom_getobj(&list[0]), &shown->b_ob);
    EXPECT_EQ(atom_getobj(&list[1]), &also->b_ob);
    list = {obj_atom(shown), obj_atom(hidden), obj_atom(also)};
    n = 3;
    ASSERT_EQ(jpatcher_queryattr(patcher, gensym("hidden"), 0, 1, 1, &zero, &n, list.data()), 0);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(atom_getobj(&list[0]), &hidden->b_ob);
    // Negated, a value of another count passes too.
    list = {obj_atom(shown), obj_atom(hidden)};
    n = 2;
    // Two values can't equal an attribute of one, so the plain comparison fails for both boxes and
    // its negation lets both through.
    atom two[2] = {zero, zero};
    ASSERT_EQ(jpatcher_queryattr(patcher, gensym("hidden"), 0, 1, 2, two, &n, list.data()), 0);
    EXPECT_EQ(n, 2);
    // Below (-1) and at or above (1) a number.
    atom half;
    // The bound is 1: the shown box has 0, which is below it, and the hidden one has 1, which
    // meets it exactly and so belongs to "at or above".
    atom_setlong(&half, 1);
    list = {obj_atom(shown), obj_atom(hidden)};
    n = 2;
    ASSERT_EQ(jpatcher_queryattr(patcher, gensym("hidden"), -1, 0, 1, &half, &n, list.data()), 0);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(atom_getobj(&list[0]), &shown->b_ob);
    list = {obj_atom(shown), obj_atom(hidden)};
    n = 2;
    ASSERT_EQ(jpatcher_queryattr(patcher, gensym("hidden"), 1, 0, 1, &half, &n, list.data()), 0);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(atom_getobj(&list[0]), &hidden->b_ob);
    // A box without the attribute never passes; null arguments are refused.
    n = 2;
    list = {obj_atom(shown), obj_atom(hidden)};
    // Negation is on, yet nothing passes: a missing attribute is not treated as a value that
    // differs. The call itself still succeeds.
    ASSERT_EQ(jpatcher_queryattr(patcher, gensym("no_such_attribute"), 0, 1, 1, &zero, &n, list.data()), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(jpatcher_queryattr(patcher, gensym("hidden"), 0, 0, 1, &zero, nullptr, list.data()), -1);
}

TEST_F(HitTesting, FiltersOfPositionMethodsAndConnections) {
    t_jbox *high = add("ht.box", 0, 0, 10, 10);
    t_jbox *low = add("ht.clicky", 0, 100, 10, 10);
    std::vector<atom> list{obj_atom(high), obj_atom(low)};
    long n = 2;
    // Only the first box lies between 0 and 50; the other starts at 100.
    ASSERT_EQ(jpatcher_boxverticalposition(patcher, 1, 0, 50, &n, list.data()), 0);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(atom_getobj(&list[0]), &high->b_ob);
    list = {obj_atom(high), obj_atom(low)};
    n = 2;
    // Keeps the boxes whose class has the method, which here is "ht.clicky" with its empty
    // "mousedown".
    ASSERT_EQ(jpatcher_understands(patcher, gensym("mousedown"), &n, list.data()), 0);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(atom_getobj(&list[0]), &low->b_ob);
    t_jbox *a = make_newobj(patcher, "pt.pass", 0, 200);
    t_jbox *b = make_newobj(patcher, "pt.pass", 0, 300);
    list = {obj_atom(a), obj_atom(b)};
    n = 2;
    ASSERT_EQ(jpatcher_outletcanconnect(patcher, a, 0, &n, list.data()), 0);
    ASSERT_EQ(n, 1);  // not to itself
    EXPECT_EQ(atom_getobj(&list[0]), &b->b_ob);
    // Between two lines: b's inlets lie between y = 250 and y = 350 (R at 290).
    list = {obj_atom(b), obj_atom(high)};
    // The second box sits at the top of the patcher, far above the upper line, and has to be
    // dropped.
    n = 2;
    ASSERT_EQ(jpatcher_hasconnectableinletbetweenlines(patcher, v(), a, 0, t_pt{0, 290}, t_pt{-10, 250},
                                                        t_pt{500, 250}, t_pt{-10, 350}, t_pt{500, 350}, &n,
                                                        list.data()),
              0);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(atom_getobj(&list[0]), &b->b_ob);
    // An empty list is fine even with a null array, since there is nothing to read; a null count
    // is refused, as the call could not report its result.
    long none = 0;
    EXPECT_EQ(jpatcher_understands(patcher, gensym("mousedown"), &none, nullptr), 0);
    EXPECT_EQ(jpatcher_understands(patcher, gensym("mousedown"), nullptr, nullptr), -1);
}

}  // namespace
