// What follows an edit that made boxes: selection (not in a locked view),
// scrolling to re-created boxes, moving clear of other boxes, keeping inside
// the visible area, auto-connection to a selected box or into a selected
// cord, load messages, and pasting patcher files.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_boxgroups.h"
#include "qor/qor_controller.h"
#include "qor/qor_interfaces.hpp"
#include "quiet_core_table.h"
#include "test_support.h"
#include "view_extras_standin.h"
#include "virtual_display.h"

using namespace qor::test;

namespace {

// The pointer that auto-connection by the mouse reads is an X server's: the
// display is named before the program starts the system.
qor::test::virtual_display &pointer_display() {
    // A function-local static is built on the first call, so the initialiser of kOnDisplay below
    // can use it however the program's other statics are ordered. It then lives until the program
    // ends.
    static qor::test::virtual_display d;
    return d;
}
// Runs during static initialisation, before main. With no display name it leaves DISPLAY alone and
// yields false, on which the mouse test skips itself; otherwise the 1 lets setenv overwrite a
// DISPLAY that is already set.
const bool kOnDisplay = [] {
    if (pointer_display().name().empty()) return false;
    setenv("DISPLAY", pointer_display().name().c_str(), 1);
    return true;
}();

// Global because the class method that counts is a plain function with no test to point to. SetUp
// zeroes it, and the load message test zeroes it again for both preference values.
long g_loadbangs = 0;

// "na.loads": counts the load messages it gets.
qorclass *loads_class() {
    // The static runs the registration once per process, however many tests ask for the class. The
    // constructor inside calls loads_class() again, which is fine because it runs when an object
    // is made, after the static has its value.
    static qorclass *c = [] {
        qorclass *k = class_new("na.loads", as_method(+[](symbol *, long, atom *) -> void * {
                                    return object_alloc(loads_class());
                                }),
                                nullptr, sizeof(object), nullptr, ARG_ATOMS, 0);
        class_addmethod(k, as_method(+[](object *) { ++g_loadbangs; }), "loadbang", 0);
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}

// Gives a test an unlocked view attached to the controller of an empty patcher. Tests put boxes in
// with box(), act through create() or a controller call, and then read the patcher, the view's
// selection and the view extras to see what followed.
class NewObjects : public ::testing::Test {
protected:
    void SetUp() override {
        install_patcher_standins();
        install_view_extras();
        loads_class();
        patcher = make_patcher();
        c = jpatcher_get_controller(patcher);
        view = make_view(patcher);
        // New boxes are not selected in a locked view, so the tests start unlocked; the selection
        // test locks the view itself for one row.
        standin_view(view)->locked = 0;
        jpatchercontroller_setpatcherview(c, view);
        g_loadbangs = 0;
    }
    void TearDown() override {
        // The controller lets go of the view before the view is freed, so it is not left with a
        // dangling pointer. The extras are keyed by the view's address, and a later view at the
        // same address would otherwise find the old entries.
        jpatchercontroller_setpatcherview(c, nullptr);
        all_view_extras().erase(view);
        object_free(view);
        object_free(patcher);
        // Preferences outlive the fixture, and the load message test ends with this one set to 1.
        preferences_setchar("loadbangonpaste", 0);
        sched_dequeue();
    }

    // Puts a box straight into the patcher rather than through the controller. Tests use it for
    // boxes that must be there before the edit and still be there after that edit is undone.
    t_jbox *box(double x, double y, const std::string &text = "pt.pass") { return make_newobj(patcher, text, x, y); }
    t_dictionary *description(const std::string &text, double x, double y, double w = 60) {
        // The text goes into the JSON unescaped, so it must hold no quotes or backslashes. The
        // height is fixed at 22, and the box is wrapped in an outer "box" entry that create()
        // takes off again.
        return dictionary_fromjson(("{\"box\": {\"qorclass\": \"newobj\", \"text\": \"" + text +
                                    "\", \"patching_rect\": [" + std::to_string(x) + ", " + std::to_string(y) + ", " +
                                    std::to_string(w) + ", 22.0]}}")
                                       .c_str());
    }
    // Makes one box through the controller; the new box.
    t_jbox *create(long flags, const std::string &text, double x, double y, double w = 60) {
        // The controller gets the inner "box" dictionary, not the wrapper. Only the outer one is
        // freed, and not until the call is over, because inner was taken out of it. The result can
        // be null, so callers check it before use.
        t_dictionary *d = description(text, x, y, w);
        object *inner = nullptr;
        dictionary_getdictionary(d, gensym("box"), &inner);
        object *made = jpatchercontroller_createobject(c, reinterpret_cast<t_dictionary *>(inner), flags);
        object_free(d);
        return reinterpret_cast<t_jbox *>(made);
    }
    t_rect rect(t_jbox *b) {
        t_rect r{};
        jbox_get_rect_for_sym(&b->b_ob, gensym("patching_rect"), &r);
        return r;
    }
    std::vector<t_jpatchline *> cords() {
        // The list is built afresh on a call and holds pointers to the patcher's own cords. Undo,
        // redo and deletion remove or remake cords, so tests call this again after such a step
        // instead of keeping an old result.
        std::vector<t_jpatchline *> out;
        for (auto *l = reinterpret_cast<t_jpatchline *>(jpatcher_get_firstline(patcher)); l; l = jpatchline_get_nextline(l))
            out.push_back(l);
        return out;
    }
    // Looks at outlet 0 to inlet 0 in one direction only: joined(a, b) says nothing about a cord
    // from b to a or one between other connectors.
    bool joined(t_jbox *from, t_jbox *to) { return jpatcher_getpatchline(patcher, from, 0, to, 0) != nullptr; }
    // A reference to the view's own list, so assigning to it changes the selection directly, with
    // no edit through the controller.
    std::vector<object *> &selected() { return *standin_view(view)->selected; }

    object *patcher = nullptr;
    object *c = nullptr;
    object *view = nullptr;
    // Must stay above scope, which takes its address: members are built in declaration order and
    // destroyed in reverse, so the console exists for as long as the scope does.
    console heard;
    core_table_scope scope{&heard};
};

TEST_F(NewObjects, SelectionFollowsNewBoxesExceptInALockedView) {
    t_jbox *before = box(0, 0);
    struct row {
        char locked;
        long flags;
        bool selects;
    };
    // The flag 0x010 asks for the new box to be selected. Row one gets it, row two asks in a
    // locked view and keeps the old selection, and row three does not ask and keeps it too.
    const row rows[] = {{0, 0x010, true}, {1, 0x010, false}, {0, 0, false}};
    for (const row &r : rows) {
        standin_view(view)->locked = r.locked;
        // Set again for every row, since the first row leaves its new box selected and the later
        // rows must show that the old selection survives.
        selected().assign({&before->b_ob});
        t_jbox *made = create(r.flags, "pt.pass", 200, 200);
        ASSERT_NE(made, nullptr);
        if (r.selects)
            EXPECT_EQ(selected(), std::vector<object *>{&made->b_ob}) << "locked " << int(r.locked);
        else
            EXPECT_EQ(selected(), std::vector<object *>{&before->b_ob}) << "locked " << int(r.locked);
    }
}

TEST_F(NewObjects, UndoingAndRedoingACreationScrollsToTheBox) {
    t_jbox *made = create(0x010, "pt.pass", 300, 250);
    ASSERT_NE(made, nullptr);
    // Copied out before the undo, because made must not be used once its box has been taken away.
    // The id is what ties the box made by the redo to the first one.
    const std::string id = jbox_get_id(made)->name;
    EXPECT_TRUE(extras_of(view).scrolled.empty()) << "the flags asked for no scrolling";
    jpatchercontroller_undo(c);
    jpatchercontroller_redo(c);
    // Has to be an assertion that stops the test: back() on an empty list is undefined.
    ASSERT_FALSE(extras_of(view).scrolled.empty()) << "a replayed creation scrolls";
    const t_rect shown = extras_of(view).scrolled.back();
    // The box is looked up again by id, since the redo may have made a different object than made
    // points to.
    const t_rect now = rect(jpatcher_getboxfromid(patcher, gensym(id.c_str())));
    EXPECT_EQ(shown.x, now.x);
    EXPECT_EQ(shown.y, now.y);
}

TEST_F(NewObjects, ABoxOverOthersMovesRightUntilItIsClearOfThem) {
    // A at 100..160, B at 165..225: a box dropped on A first hits A, then B.
    box(100, 100);
    box(165, 100, "pt.pass");
    t_jbox *lone = box(400, 300);
    struct row {
        double x, y;
        double expected_x;
    };
    // A box is moved to 3 past the right edge of the one it hits. From 100 it goes to 160 + 3 =
    // 163, where its span 163..223 meets B, and so on to 225 + 3 = 228. At 500 nothing is in the
    // way. At 380 it overlaps the lone box at 400..460 and lands at 463.
    const row rows[] = {{100, 100, 228}, {500, 100, 500}, {380, 290, 463}};
    for (const row &r : rows) {
        // 0x020 asks for the move clear of other boxes; the selection test creates boxes on the
        // same spot without it.
        t_jbox *made = create(0x020, "pt.pass", r.x, r.y, 60);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(rect(made).x, r.expected_x) << r.x << ", " << r.y;
        EXPECT_EQ(rect(made).y, r.y) << "only x changes";
        // Each row must meet just the three boxes set up above, so its own box goes before the
        // next row; left in place, it would be one more obstacle.
        atom gone = O(made);
        jpatchercontroller_removeobjects(c, 1, &gone);
    }
    (void)lone;
}

TEST_F(NewObjects, BoxesOutsideTheVisibleAreaComeIntoItAndTheOffsetRestartsNearItsEdge) {
    extras_of(view).visible = t_rect{0, 0, 640, 480};
    // A box 60 wide placed at offset 620 would reach 680, past the area's right edge at 640. The
    // offset is therefore expected to start again at 15, 15, and the box to land there instead of
    // at 2000, 2000.
    jpatcher_setoffset(patcher, 620, 10);
    t_jbox *made = create(0x040, "pt.pass", 2000, 2000);
    ASSERT_NE(made, nullptr);
    double ox = 0, oy = 0;
    jpatcher_getoffset(patcher, &ox, &oy);
    EXPECT_EQ(ox, 15);
    EXPECT_EQ(oy, 15);
    EXPECT_EQ(rect(made).x, 15);
    EXPECT_EQ(rect(made).y, 15);
    // With the offset back at zero, the second box spans 100..160 by 100..122, inside 640 by 480,
    // so the same flag must leave it where it was asked for.
    jpatcher_setoffset(patcher, 0, 0);
    t_jbox *inside = create(0x040, "pt.pass", 100, 100);
    EXPECT_EQ(rect(inside).x, 100) << "a box already visible stays";
}

TEST_F(NewObjects, ANewBoxConnectsBelowTheOneSelectedBox) {
    t_jbox *sel = box(100, 100);
    selected().assign({&sel->b_ob});
    // 0x400 asks for auto-connection, here together with selection. The selected box is the source
    // and the new one below it the destination, both at connector 0.
    t_jbox *made = create(0x400 | 0x010, "pt.pass", 100, 160);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(joined(sel, made));
    jpatchercontroller_undo(c);
    EXPECT_TRUE(cords().empty());
    // The one box left is sel, which was not made through the controller, so a single undo has
    // taken back both the new box and its cord.
    EXPECT_EQ(jpatcher_get_count(patcher), 1);
    jpatchercontroller_redo(c);
    ASSERT_EQ(cords().size(), 1u) << "the connection comes back with the box";
}

TEST_F(NewObjects, ABoxInsertedWhileOneCordIsSelectedSplitsItKeepingItsColour) {
    t_jbox *src = box(100, 100), *dst = box(100, 300);
    jpatcher_connectobj(patcher, src, 0, dst, 0, 1, 0, 0);
    ASSERT_EQ(cords().size(), 1u);
    t_jrgba red{1, 0, 0, 1};
    jpatchline_set_color(cords()[0], &red);
    // No box may be selected here, or the new box could be connected to that box instead. Selected
    // cords are kept apart from selected boxes, in the lines of the view extras.
    selected().clear();
    extras_of(view).lines = {&cords()[0]->ob};
    // The place asked for, 400, 400, is not where the box should end up: the checks below want its
    // y strictly between the source at 100 and the destination at 300.
    t_jbox *made = create(0x400 | 0x010, "pt.pass", 400, 400);
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(joined(src, dst));
    EXPECT_TRUE(joined(src, made));
    EXPECT_TRUE(joined(made, dst));
    ASSERT_EQ(cords().size(), 2u);
    // Both halves must carry the old cord's red; a cord made with a default colour would fail
    // here.
    for (t_jpatchline *l : cords()) {
        t_jrgba colour{};
        jpatchline_getcolor(l, &colour);
        EXPECT_EQ(colour.red, 1);
        EXPECT_EQ(colour.green, 0);
    }
    EXPECT_GT(rect(made).y, rect(src).y);
    EXPECT_LT(rect(made).y, rect(dst).y);
    // One undo has to remove the new box and both its cords and also bring the old cord back, so
    // the split is a single step.
    jpatchercontroller_undo(c);
    EXPECT_EQ(jpatcher_get_count(patcher), 2);
    ASSERT_EQ(cords().size(), 1u);
    EXPECT_TRUE(joined(src, dst));
}

TEST_F(NewObjects, LoadMessagesFollowTheLoadbangOnPastePreference) {
    for (char on : {0, 1}) {
        // Set before the box is made, because the preference is consulted for that creation: with
        // 0 the counter stays at 0, with 1 the object gets exactly one message.
        preferences_setchar("loadbangonpaste", on);
        g_loadbangs = 0;
        create(0, "na.loads", 10, 10);
        EXPECT_EQ(g_loadbangs, on ? 1 : 0) << "loadbangonpaste " << int(on);
    }
}

TEST_F(NewObjects, ASingleNewObjectBoxOpensForTyping) {
    selected().clear();
    // Marks the next creation, so it must come before create(). The second box below is made
    // without setting it again and must not open, which keeps the editing list at one entry.
    jpatchercontroller_setautoeditnextbox(c);
    t_jbox *made = create(0x010, "pt.pass", 10, 10);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(extras_of(view).editing, std::vector<object *>{&made->b_ob});
    create(0x010, "pt.pass", 10, 100);
    EXPECT_EQ(extras_of(view).editing.size(), 1u) << "the flag serves one creation";
}

// Typing into a box just made for it is part of making it: one undo takes
// the typed box away and one redo brings it back typed. Text typed later, or
// after another edit, is a step of its own.
TEST_F(NewObjects, TheFirstTextOfABoxMadeForTypingJoinsItsMaking) {
    // Finds the box by id each time instead of keeping a pointer, because entering text can put
    // another object in the box's place. Ids are symbols, one per name, so comparing pointers is
    // enough. A failed assertion in here leaves the lambda but not the test.
    auto type_into = [&](symbol *id, const char *text) {
        t_jbox *b = nullptr;
        for (object *o = jpatcher_get_firstobject(patcher); o; o = jbox_get_nextobject(reinterpret_cast<t_jbox *>(o)))
            if (jbox_get_id(reinterpret_cast<t_jbox *>(o)) == id) b = reinterpret_cast<t_jbox *>(o);
        ASSERT_NE(b, nullptr);
        atom a;
        atom_setobj(&a, b);
        // Text entry is a pair of calls: the edit is opened on the box first, then the text is
        // handed over.
        jpatchercontroller_beginentertext(c, &a);
        jpatchercontroller_entertext(c, &a, 0, text);
    };
    struct row {
        const char *name;
        bool edited_between;  // another edit comes between making and typing
        bool typed_again;
    };
    for (const row &r : {row{"typed once", false, false}, row{"another edit between", true, false},
                         row{"typed twice", false, true}}) {
        SCOPED_TRACE(r.name);
        jpatchercontroller_setautoeditnextbox(c);
        t_jbox *made = create(0x010, "", 10, 10);
        ASSERT_NE(made, nullptr);
        // The symbol stays valid when the box is gone, so it can be compared after undo and redo.
        symbol *id = jbox_get_id(made);
        // Taken right after the creation. If typing joins that step, the top name is unchanged
        // afterwards; if it is a step of its own, the top name becomes "Typing".
        const std::string making = jpatchercontroller_topundoname(c);
        if (r.edited_between) {
            t_rect moved{40, 40, 60, 22};
            atom a;
            atom_setobj(&a, made);
            // The move is wrapped in its own transaction, so it lands on the undo stack between
            // making and typing and keeps the two from joining.
            jpatchercontroller_begintransaction(c, "move");
            jpatchercontroller_setboxrect(c, 1, &a, gensym("patching_rect"), &moved);
            jpatchercontroller_endtransaction(c);
        }
        type_into(id, "pt.pass 2");
        if (r.typed_again) type_into(id, "pt.pass 3");
        // True for the first row alone. It decides both the name expected on top of the undo stack
        // and whether one undo empties the patcher or leaves the box in place. Within this loop it
        // hides the fixture's joined().
        const bool joined = !r.edited_between && !r.typed_again;
        EXPECT_EQ(jpatchercontroller_topundoname(c), joined ? making : std::string("Typing"));

        ASSERT_EQ(jpatchercontroller_undo(c), 0);
        EXPECT_EQ(jpatcher_get_count(patcher), joined ? 0 : 1) << "the typed box goes with its making";
        ASSERT_EQ(jpatchercontroller_redo(c), 0);
        ASSERT_EQ(jpatcher_get_count(patcher), 1);
        t_jbox *back = reinterpret_cast<t_jbox *>(jpatcher_get_firstobject(patcher));
        EXPECT_EQ(jbox_get_id(back), id);
        // The class shows that the typed text came back as well: the box was made with empty text,
        // so without the typing there would be no pt.pass in it.
        EXPECT_EQ(object_classname(jbox_getobject(back)), gensym("pt.pass"));
        while (jpatchercontroller_canundo(c)) jpatchercontroller_undo(c);
        // The loop above unwinds whatever is left, up to three steps in the row with the move, so
        // that the next row begins with an empty patcher and an empty undo stack.
        EXPECT_EQ(jpatcher_get_count(patcher), 0);
    }
}

std::vector<std::string> g_collected;

// Bound to a symbol in place of the collection's function and reached through that name. It writes
// one "namespace collection class" line per call, with "none" for a null object.
void collect(symbol *name_space, symbol *collection, object *o) {
    g_collected.push_back(std::string(name_space->name) + " " + collection->name + " " +
                          (o ? object_classname(o)->name : "none"));
}

TEST_F(NewObjects, WithTheRecentFlagNewObjectsJoinTheRecentCollection) {
    g_collected.clear();
    // A symbol's binding is global to the process, so it is cleared again right after the two
    // creations and later tests do not reach collect().
    gensym("objectcollection_addobject")->binding = reinterpret_cast<void *>(&collect);
    // 0x800 is the recent flag. The second box is made without it, so one entry is expected, not
    // two.
    create(0x800, "pt.pass", 10, 10);
    create(0, "pt.pass", 10, 60);
    gensym("objectcollection_addobject")->binding = nullptr;
    EXPECT_EQ(g_collected, std::vector<std::string>{"box recent pt.pass"});
}

// The Shift key as the duplicate reads it.
struct shift_key final : input_state_interface {
    // The one piece of state. Shift and "any key" both follow it, so the two answers agree; every
    // other key reads as up.
    bool down = false;
    short CmdPeriodDown() override { return 0; }
    short OptionKeyDown() override { return 0; }
    short ShiftKeyDown() override { return down; }
    short CmdKeyDown() override { return 0; }
    short AnyKeyDown() override { return down; }
    short CurrentOptionKeysDown() override { return 0; }
    short IsKeyDown(short) override { return 0; }
    short CtrlKeyDown() override { return 0; }
    short AlphaLockDown() override { return 0; }
    short IsLeftMouseButtonDown() override { return 0; }
};

// Duplicating one selected box with Shift held and "patchingmechanics" on
// connects the copy below it to it (one undo step takes both away); without
// either, or with two boxes, the copies stand alone.
TEST_F(NewObjects, ShiftDuplicateOfOneBoxConnectsTheCopyToIt) {
    struct row {
        bool shift, mechanics;
        int boxes;
        size_t cords_after;
    };
    shift_key keys;
    // The system now holds a pointer to a local object; the call with nullptr at the end of the
    // test withdraws it before keys goes out of scope.
    set_input_state_interface(&keys);
    // One row meets all three conditions, and each other row breaks exactly one of them: no Shift,
    // the preference off, or two boxes.
    for (const row &r : {row{true, true, 1, 1}, row{false, true, 1, 0}, row{true, false, 1, 0}, row{true, true, 2, 0}}) {
        SCOPED_TRACE(testing::Message() << "shift " << r.shift << " mechanics " << r.mechanics << " boxes " << r.boxes);
        std::vector<atom> originals;
        std::vector<object *> sel;
        for (int i = 0; i < r.boxes; ++i) {
            // Two boxes stand 200 apart, at x 100 and 300, so they do not overlap.
            t_jbox *b = box(100 + 200 * i, 100);
            originals.push_back(O(b));
            sel.push_back(&b->b_ob);
        }
        selected().assign(sel.begin(), sel.end());
        keys.down = r.shift;
        preferences_setchar("patchingmechanics", r.mechanics ? 1 : 0);
        ASSERT_EQ(jpatchercontroller_duplicateboxes(c, r.boxes, originals.data()), 0);
        ASSERT_EQ(jpatcher_get_count(patcher), 2 * r.boxes);
        EXPECT_EQ(cords().size(), r.cords_after);
        if (r.cords_after == 1) {
            auto *original = reinterpret_cast<t_jbox *>(sel[0]);
            // With one original the patcher holds two objects, the original at index 0 and the
            // copy at index 1.
            auto *copy = reinterpret_cast<t_jbox *>(jpatcher_getnthobject(patcher, 1));
            EXPECT_TRUE(joined(original, copy));
            // The copy sits at y 100 + 15 = 115, the plain duplicate's place; connecting it must
            // not push it further down as auto-connection by the mouse would.
            EXPECT_EQ(rect(copy).y, rect(original).y + 15) << "the copy is not moved";
            jpatchercontroller_undo(c);
            EXPECT_TRUE(cords().empty());
            EXPECT_EQ(jpatcher_get_count(patcher), 1);
            jpatchercontroller_redo(c);
            EXPECT_EQ(cords().size(), 1u);
        }
        // Always deletes index 0, because the rest move up. The next row's counts rely on an empty
        // patcher.
        while (jpatcher_get_count(patcher) > 0)
            jpatcher_deleteobj(patcher, reinterpret_cast<t_jbox *>(jpatcher_getnthobject(patcher, 0)));
    }
    set_input_state_interface(nullptr);
    preferences_setchar("patchingmechanics", 0);
}

// The stand-in view's canvas lies 100 right of and 100 below the screen's origin.
constexpr long kCanvasOrigin = 100;
// Takes the origin off a screen point, so 355, 250 becomes 255, 150 on the canvas. The test adds
// the same origin when it places the pointer, and the two cancel out.
t_atom_long screen_to_canvas(object *, long sx, long sy, double *cx, double *cy) {
    *cx = static_cast<double>(sx - kCanvasOrigin);
    *cy = static_cast<double>(sy - kCanvasOrigin);
    return 0;
}

// The x of a box's inlet (which 0) or outlet (which 1) on the canvas.
double io_centre(t_jbox *b, long n, long which) {
    // The connector's rectangle is relative to the box, so the box's own x is added, then half the
    // connector's width to reach its centre.
    t_rect r{};
    jbox_ioplacement(b, nullptr, n, &r, nullptr, which);
    t_rect box{};
    jbox_get_rect_for_sym(&b->b_ob, gensym("patching_rect"), &box);
    return box.x + r.x + r.width * 0.5;
}

// With "autoconnectusesmouseposition" on, the mouse decides: above the
// selected box's middle the new box goes above it, its outlet feeding the
// inlet nearest the mouse; below, under it, fed by the nearest outlet. The
// two connectors line up, the gap is the smaller of the grid and 10, and one
// undo takes box and cord away.
TEST_F(NewObjects, AutoConnectionByTheMousePlacesTheBoxAtTheNearestConnector) {
    if (!kOnDisplay) GTEST_SKIP() << "no Xvfb for the pointer";
    // Added to the view's class so that the controller can turn the global pointer position into a
    // canvas point. It stays on the class after the test.
    class_addmethod(object_class(view), reinterpret_cast<method>(screen_to_canvas), "screentocanvas", ARG_DIRECT, 0);
    preferences_setchar("autoconnectusesmouseposition", 1);
    double gx = 0, gy = 0;
    jpatcher_get_gridsize(patcher, &gx, &gy);
    // A grid of 15 gives a gap of 10, a grid of 5 gives 5, and a grid that is zero or negative
    // counts as 10.
    const double gap = std::min(gy > 0 ? gy : 10.0, 10.0);
    struct row {
        const char *where;
        double mx, my;  // canvas
        bool above;
        long connector;  // of the selected box
    };
    // All rows use a selected box at 200, 200. The two in the middle of the range, y 190 and 215,
    // lie close to its top edge on either side, so 215 shows that a point inside the box but past
    // its middle counts as below.
    for (const row &r : {row{"above, right inlet", 255, 150, true, 1}, row{"above, left inlet", 205, 190, true, 0},
                         row{"below, right outlet", 258, 300, false, 1}, row{"below, left outlet", 200, 215, false, 0}}) {
        SCOPED_TRACE(r.where);
        t_jbox *sel = box(200, 200);
        selected().assign({&sel->b_ob});
        jmouse_setposition_global(static_cast<int>(r.mx + kCanvasOrigin), static_cast<int>(r.my + kCanvasOrigin));
        int sx = 0, sy = 0;
        // Read back because the rest of the row means nothing unless the pointer really took the
        // position.
        jmouse_getposition_global(&sx, &sy);
        ASSERT_EQ(sx, r.mx + kCanvasOrigin) << "the pointer moved";
        // 500, 500 is a place the box must not keep: the checks below compute its y from the
        // selected box and its x from the connectors.
        t_jbox *made = create(0x400, "pt.pass", 500, 500);
        ASSERT_NE(made, nullptr);
        const t_rect s = rect(sel), m = rect(made);
        ASSERT_EQ(cords().size(), 1u);
        if (r.above) {
            // The new box's bottom edge plus the gap meets the selected box's top. A box 22 high
            // with a gap of 10 would go to 200 - 22 - 10 = 168. The cord then runs from the new
            // box down into the selected one, the reverse of the case below.
            EXPECT_EQ(m.y, s.y - m.height - gap);
            EXPECT_NE(jpatcher_getpatchline(patcher, made, 0, sel, r.connector), nullptr);
            EXPECT_DOUBLE_EQ(io_centre(made, 0, 1), io_centre(sel, r.connector, 0));
        } else {
            EXPECT_EQ(m.y, s.y + s.height + gap);
            EXPECT_NE(jpatcher_getpatchline(patcher, sel, r.connector, made, 0), nullptr);
            EXPECT_DOUBLE_EQ(io_centre(sel, r.connector, 1), io_centre(made, 0, 0));
        }
        jpatchercontroller_undo(c);
        EXPECT_TRUE(cords().empty());
        EXPECT_EQ(jpatcher_get_count(patcher), 1);
        // Removed directly, since it was not made through the controller; the next row expects
        // exactly one cord and one remaining box.
        jpatcher_deleteobj(patcher, sel);
    }
    preferences_setchar("autoconnectusesmouseposition", 0);
}

// The same fixture under another name, which lists the pasting tests as their own suite.
class PasteFiles : public NewObjects {};

TEST_F(PasteFiles, AFileThatCannotBeFoundPastesNothing) {
    const long before = jpatcher_get_count(patcher);
    // Both entry points must fail with -1 and leave neither boxes nor an undo step behind, the
    // second one also when called with its explicit folder and point arguments.
    EXPECT_EQ(jpatchercontroller_pastefileat(c, "no-such-patcher-file.qorpat", 10, 10), -1);
    EXPECT_EQ(jpatchercontroller_dopastefileat(c, "no-such-patcher-file.qorpat", nullptr, 0, 1, 0, 10, 10), -1);
    EXPECT_EQ(jpatcher_get_count(patcher), before);
    EXPECT_EQ(jpatchercontroller_canundo(c), 0);
}

TEST_F(PasteFiles, AJsonPatcherFilePastesAtThePointAsOneStepOptionallyGrouped) {
    const std::string folder = scratch_folder("PasteFiles-json");
    t_path path = 0;
    char name[QOR_PATH_CHARS];
    ASSERT_EQ(path_frompathname(folder.c_str(), &path, name), 0);
    // The stream is a temporary destroyed at the end of this statement, so the file is flushed and
    // closed before the paste reads it.
    std::ofstream(folder + "/two.qorpat") << R"({"patcher": {"boxes": [
        {"box": {"id": "obj-1", "qorclass": "newobj", "text": "pt.pass", "patching_rect": [50, 60, 60, 22]}},
        {"box": {"id": "obj-2", "qorclass": "newobj", "text": "pt.pass", "patching_rect": [50, 120, 60, 22]}}],
        "lines": [{"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 0]}}]}})";
    // The fourth argument asks for grouping: it is 1 here and 0 in the legacy text test, which
    // expects no group. The last two are the point for the pasted boxes.
    ASSERT_EQ(jpatchercontroller_dopastefileat(c, "two.qorpat", nullptr, 1, 1, static_cast<short>(path), 300, 200), 0);
    ASSERT_EQ(jpatcher_get_count(patcher), 2);
    // The point is where the top left corner of all pasted boxes goes, so the least x and y are
    // compared. The file's corner is 50, 60, which makes the shift 250, 140 and puts the boxes at
    // y 200 and 260.
    double top = 1e9, left = 1e9;
    for (long i = 0; i < 2; ++i) {
        t_rect r = rect(reinterpret_cast<t_jbox *>(jpatcher_getnthobject(patcher, i)));
        top = std::min(top, r.y);
        left = std::min(left, r.x);
    }
    EXPECT_EQ(left, 300);
    EXPECT_EQ(top, 200);
    EXPECT_EQ(cords().size(), 1u);
    EXPECT_TRUE(jboxgroup_boxisgrouped(jpatcher_getnthobject(patcher, 0)));
    // Started at 1 so that the zeros below must have been read from the patcher.
    double ox = 1, oy = 1;
    jpatcher_getoffset(patcher, &ox, &oy);
    EXPECT_EQ(ox, 0);
    EXPECT_EQ(oy, 0);
    jpatchercontroller_undo(c);
    EXPECT_EQ(jpatcher_get_count(patcher), 0) << "one undo step";
}

}  // namespace

namespace {

TEST_F(PasteFiles, ALegacyTextFilePastesItsBoxesAtThePoint) {
    const std::string folder = scratch_folder("PasteFiles-legacy");
    t_path path = 0;
    char name[QOR_PATH_CHARS];
    ASSERT_EQ(path_frompathname(folder.c_str(), &path, name), 0);
    // Two messages, each ended by a semicolon, with their corner at 30, 40. Pasting at 200, 100
    // shifts them by 170, 60, so the second box goes from y 90 to 150.
    std::ofstream(folder + "/two.txt") << "#P newex 30 40 60 196617 pt.pass 7;\n#P newex 30 90 60 196617 pt.pass 8;\n";
    ASSERT_EQ(jpatchercontroller_dopastefileat(c, "two.txt", nullptr, 0, 1, static_cast<short>(path), 200, 100), 0);
    ASSERT_EQ(jpatcher_get_count(patcher), 2);
    double top = 1e9, left = 1e9;
    for (long i = 0; i < 2; ++i) {
        t_rect r = rect(reinterpret_cast<t_jbox *>(jpatcher_getnthobject(patcher, i)));
        top = std::min(top, r.y);
        left = std::min(left, r.x);
    }
    EXPECT_EQ(left, 200);
    EXPECT_EQ(top, 100);
    EXPECT_FALSE(jboxgroup_boxisgrouped(jpatcher_getnthobject(patcher, 0))) << "grouped only on request";
    // Both boxes came from one paste, so a single undo must take them both away.
    jpatchercontroller_undo(c);
    EXPECT_EQ(jpatcher_get_count(patcher), 0);
}

}  // namespace
