// The program's patcher view as other code sees it, through the object
// system: the four constructor forms and what they make, the instance count
// on the debug output, the state a view takes from its patcher and the
// preferences, the title, and the attributes whose rules are the view's own.
// Runs as the editor, on an Xvfb of the program's own: only where the
// toolkit can run does a view make its canvas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "probe_objects.h"
#include "atom_builders.h"
#include "message_recorder.h"
#include "qor/qor.h"
#include "test_support.h"
#include "virtual_display.h"

namespace {

// Namespace-scope constants in one file are initialised in the order they are written, so the
// target flags and then DISPLAY are in the environment before a test body runs. The 1 the lambda
// returns only gives the constant something to hold. The last argument of setenv replaces a value
// inherited from the shell.
const int kEditorTarget = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

// The display, named before the program starts the system.
qor::test::virtual_display &program_display() {
    // Built on the first call, which the initialiser of kOnDisplay makes, and kept until the
    // program exits, so the display outlives every test that draws on it.
    static qor::test::virtual_display d;
    return d;
}
// False when the display has no name. DISPLAY then stays as it was and the PatcherView fixture
// skips its tests.
const bool kOnDisplay = [] {
    if (program_display().name().empty()) return false;
    setenv("DISPLAY", program_display().name().c_str(), 1);
    return true;
}();

symbol *S(const char *s) { return gensym(s); }
atom AS(const char *s) { return qor::test::S(s); }
using qor::test::L;
using qor::test::O;

object *make_patcher() { return static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr)); }

// The atoms are taken by value so that data() gives a writable array that lives through the call.
// The result may be null. The caller owns the view, unlike one made by the fixture's view().
object *view_of(std::vector<atom> args) {
    return static_cast<object *>(
        object_new_typed(S("nobox"), S("patcherview"), static_cast<long>(args.size()), args.data()));
}


// The answer comes back through the pointer argument, not the return value. Starting from null
// makes a view without a holder read as null.
object *holder_of(object *view) {
    object *h = nullptr;
    object_method(view, S("getholder"), &h);
    return h;
}

// A count of 0 and a null pointer ask the getter to allocate the atoms, which are released here.
// The answer -99 marks a failed or empty read, so it cannot pass for the 0 or 1 most callers
// expect.
t_atom_long long_attr(object *x, const char *name) {
    long ac = 0;
    atom *av = nullptr;
    if (object_attr_getvalueof(x, S(name), &ac, &av) != 0 || ac < 1) return -99;
    const t_atom_long v = atom_getlong(av);
    sysmem_freeptr(av);
    return v;
}

// A missing title becomes a visible text, so a comparison fails with a readable message where a
// null name would crash.
std::string title_of(object *view) {
    symbol *s = object_attr_getsym(view, S("title"));
    return s ? s->name : "(null)";
}

// An owner or associated object: answers "adjustlocked" with what it is told.
struct helper {
    // Has to stay the first member: a helper pointer and a pointer to its object header are used
    // for the same address.
    object ob;
    long adjust;
};
// The two arguments the view sends are ignored. The stored number is the whole answer, so a test
// chooses it when it makes the helper.
long helper_adjustlocked(helper *x, long, long) { return x->adjust; }
qorclass *helper_class() {
    // The static's initialiser runs once, so the class is registered a single time however many
    // helpers are made.
    static qorclass *c = [] {
        qorclass *k = class_new("pv.helper", nullptr, nullptr, sizeof(helper), nullptr, 0);
        class_addmethod(k, qor::test::as_method(helper_adjustlocked), "adjustlocked", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}
// The caller owns the helper. The tests put it in the fixture's list of others, which is freed
// last.
helper *make_helper(long adjust) {
    auto *h = static_cast<helper *>(object_alloc(helper_class()));
    h->adjust = adjust;
    return h;
}

// Records the notifications of the objects it is attached to.
using listener = qor::test::note_listener;
qorclass *listener_class() { return qor::test::note_listener_class(); }

// Owns what the tests make, in three lists freed at the end of each test. An object that a test
// frees itself, or that goes with its patcher, must stay out of them, or it would be freed twice.
// Such tests call view_of() and make_patcher() directly.
class PatcherView : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping here keeps the test body from running. TearDown still runs and finds its lists
        // empty.
        if (!kOnDisplay) GTEST_SKIP() << "no Xvfb";
    }
    void TearDown() override {
        // The order matters. Freeing a patcher also frees its views, so the listed views go first,
        // the newest before the oldest. Helpers and owners go last because views and patchers may
        // still refer to them.
        for (auto it = views.rbegin(); it != views.rend(); ++it) object_free(*it);
        for (object *p : patchers) object_free(p);
        for (object *o : others) object_free(o);
    }
    object *patcher() {
        patchers.push_back(make_patcher());
        return patchers.back();
    }
    // A refused construction is passed on as null and not recorded, so TearDown meets only real
    // objects.
    object *view(std::vector<atom> args) {
        object *v = view_of(std::move(args));
        if (v) views.push_back(v);
        return v;
    }
    std::vector<object *> views, patchers, others;
};

TEST_F(PatcherView, TheStartUpRegistersTheClass) {
    ASSERT_NE(class_findbyname(S("nobox"), S("patcherview"), nullptr), nullptr);
    object *v = view({O(patcher()), AS("")});
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(object_classname(v), S("patcherview"));
}

// (patcher) and (patcher, owner) make a window holder of their own, (patcher,
// "") none; (patcher, "jwind", holder) shares the holder, which outlives the
// view.
TEST_F(PatcherView, TheFourFormsMakeOrShareTheirHolder) {
    object *p = patcher();
    helper *owner = make_helper(0);
    others.push_back(&owner->ob);

    object *window = view({O(p)});
    ASSERT_NE(window, nullptr);
    ASSERT_NE(holder_of(window), nullptr);
    EXPECT_EQ(object_classname(holder_of(window)), S("jwind"));
    EXPECT_EQ(long_attr(window, "viewownswindow"), 1);
    EXPECT_EQ(object_attr_getobj(window, S("owner")), nullptr);

    object *owned = view({O(p), O(&owner->ob)});
    ASSERT_NE(owned, nullptr);
    ASSERT_NE(holder_of(owned), nullptr);
    // Two windows on the same patcher do not share a holder: each construction of this kind makes
    // its own.
    EXPECT_NE(holder_of(owned), holder_of(window));
    EXPECT_EQ(long_attr(owned, "viewownswindow"), 1);
    EXPECT_EQ(object_attr_getobj(owned, S("owner")), &owner->ob);

    object *embedded = view({O(p), AS("")});
    ASSERT_NE(embedded, nullptr);
    EXPECT_EQ(holder_of(embedded), nullptr);
    EXPECT_EQ(long_attr(embedded, "viewownswindow"), 0);

    object *shared = holder_of(window);
    // Made with view_of because the test frees this view itself a few lines down.
    object *tab = view_of({O(p), AS("jwind"), O(shared)});
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(holder_of(tab), shared);
    EXPECT_EQ(long_attr(tab, "viewownswindow"), 0);
    object_free(tab);
    // Asking the holder for its class after the tab's view has gone shows that the holder is still
    // alive. The next check shows that the first view still has it.
    EXPECT_EQ(object_classname(shared), S("jwind")) << "the tab's view does not free the shared holder";
    EXPECT_EQ(holder_of(window), shared);
}

TEST_F(PatcherView, AFirstAtomThatIsNoObjectMakesNoViewAndPostsNothing) {
    // No atoms at all, a number, a symbol, and an atom of the right type whose object is null. The
    // last row shows that checking the atom's type alone is not enough.
    const std::vector<std::vector<atom>> refused = {{}, {L(3)}, {AS("p")}, {O(nullptr)}};
    for (const auto &args : refused) {
        object *v = nullptr;
        // The view is assigned inside the recorded call, so one construction yields both the
        // result and whatever was posted during it.
        const std::string posted = qor::test::posts_of([&] { v = view(args); });
        EXPECT_EQ(v, nullptr) << args.size();
        EXPECT_EQ(posted, "");
    }
}

TEST_F(PatcherView, EachCreateAndFreeReportsTheCount) {
    // The symbol may already be bound to the debug object; one is made only if it is not.
    object *debug = static_cast<object *>(S("qordebug")->binding);
    if (!debug) debug = static_cast<object *>(object_new_typed(S("nobox"), S("qordebug"), 0, nullptr));
    ASSERT_NE(debug, nullptr);
    object_attr_setchar(debug, S("enabledebug"), 1);
    object *p = patcher();
    object *first = view({O(p), AS("")});
    // Other views may be alive, so the later checks are relative to this number. If it is 1 here,
    // it must read 2 with the second view and 1 again after that is freed.
    const t_atom_long alive = long_attr(debug, "patcherview_instances");
    EXPECT_GE(alive, 1);
    object *second = view_of({O(p), AS("")});
    EXPECT_EQ(long_attr(debug, "patcherview_instances"), alive + 1);
    object_free(second);
    EXPECT_EQ(long_attr(debug, "patcherview_instances"), alive);
    (void)first;
    object_attr_setchar(debug, S("enabledebug"), 0);
}

TEST_F(PatcherView, TheInitialStateComesFromThePatcher) {
    object *p = patcher();
    // Set before the view is made, since its starting state is what is tested. The values are
    // mixed, 0 for horizontal and 1 for vertical scrolling for instance, so two attributes swapped
    // by mistake would show.
    object_attr_setchar(p, S("gridonopen"), 1);
    object_attr_setchar(p, S("gridsnaponopen"), 1);
    object_attr_setchar(p, S("objectsnaponopen"), 0);
    object_attr_setchar(p, S("enablehscroll"), 0);
    object_attr_setchar(p, S("enablevscroll"), 1);
    object *v = view({O(p), AS("")});
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(long_attr(v, "grid"), 1);
    EXPECT_EQ(long_attr(v, "gridsnap"), 1);
    EXPECT_EQ(long_attr(v, "snaptoobjects"), 0);
    EXPECT_EQ(long_attr(v, "enablehscroll"), 0);
    EXPECT_EQ(long_attr(v, "enablevscroll"), 1);
    // Nothing in this test sets these, so the checks from here to the aspect command pin a new
    // view's defaults.
    EXPECT_EQ(long_attr(v, "operateselected"), 1);
    EXPECT_EQ(long_attr(v, "unlockedinteraction"), 0);
    EXPECT_EQ(long_attr(v, "listwindow"), 1);
    EXPECT_EQ(object_attr_getsym(v, S("aspectcmd")), S("aspect_none"));
    EXPECT_EQ(object_attr_getobj(v, S("patcher")), p);
    EXPECT_EQ(object_attr_getobj(v, S("topview")), v);
    EXPECT_DOUBLE_EQ(object_attr_getfloat(v, S("zoomfactor")), 1.0);
    EXPECT_EQ(jpatcher_get_firstview(p), v) << "the view is in its patcher's list";
}

TEST_F(PatcherView, AutolockUnselectedAtTwoReadsTheSimplePreferences) {
    // Kept so that the last line can put the preference back for whatever runs next.
    const t_atom_long before = preferences_getlong("autolockunselected");
    ASSERT_EQ(preferences_setlong("autolockunselected", 2), 0);
    t_dictionary *d = simpleprefs_dictionary();
    ASSERT_NE(d, nullptr);
    // Removes an entry left from earlier, so that the first check really meets an absent one.
    dictionary_deleteentry(d, S("autolockunselected"));
    object *p = patcher();
    // A new view is made for each check, so each answer is that of a view built after the change
    // before it.
    EXPECT_EQ(long_attr(view({O(p), AS("")}), "autolockunselected"), 0) << "absent: 0";
    dictionary_appendlong(d, S("autolockunselected"), 1);
    EXPECT_EQ(long_attr(view({O(p), AS("")}), "autolockunselected"), 1);
    dictionary_deleteentry(d, S("autolockunselected"));
    preferences_setlong("autolockunselected", 0);
    EXPECT_EQ(long_attr(view({O(p), AS("")}), "autolockunselected"), 0);
    preferences_setlong("autolockunselected", before);
}

TEST_F(PatcherView, AnAssociatedObjectCanKeepTheViewLocked) {
    for (long adjust : {0L, 1L}) {
        object *p = patcher();
        // The patcher itself is unlocked, so a locked view in the second round can only come from
        // the associated object's answer of 1. With 0 the view stays unlocked.
        jpatcher_set_locked(p, 0);
        helper *assoc = make_helper(adjust);
        others.push_back(&assoc->ob);
        object_method(p, S("setassoc"), &assoc->ob);
        object *v = view({O(p), AS("")});
        EXPECT_EQ(long_attr(v, "locked"), adjust) << adjust;
        // Ends the association while the helper is still alive, so the patcher does not keep a
        // pointer to it.
        object_method(p, S("setassoc"), nullptr);
    }
}

// Titles in the editor: the patcher's name, brackets for a subpatcher, the
// modes in parentheses.
TEST_F(PatcherView, TheTitleShowsPlaceAndModes) {
    object *top = patcher();
    object_method(top, S("setname"), S("synth"));
    jpatcher_set_locked(top, 0);
    object *v = view({O(top), AS("")});
    EXPECT_EQ(title_of(v), "synth (unlocked)");
    EXPECT_EQ(object_attr_getsym(v, S("name")), S("synth")) << "the patcher's, without an owner";
    // The lock is set on the view, not on the patcher, and the title follows at once: the mode in
    // parentheses goes and the bare name stays.
    object_attr_setchar(v, S("locked"), 1);
    EXPECT_EQ(title_of(v), "synth");

    // A subpatcher in a box of the patcher.
    t_dictionary *d = dictionary_fromjson(
        "{\"qorclass\": \"newobj\", \"text\": \"p voice\", \"patching_rect\": [10., 10., 60., 22.]}");
    ASSERT_NE(d, nullptr);
    // The new box finds its parent patcher under this key. It is stored as a reference so that
    // freeing the dictionary below leaves the parent alone.
    dictionary_appendobject_flags(d, S("#P"), top, DICTIONARY_FLAG_REFERENCE);
    atom a = O(reinterpret_cast<object *>(d));
    auto *box = static_cast<t_jbox *>(object_new_typed(S("box"), S("newobj"), 1, &a));
    object_free(d);
    ASSERT_NE(box, nullptr);
    object *sub = jbox_get_object(reinterpret_cast<object *>(box));
    // The box text "p voice" makes a patcher inside the box, and its second word is the name that
    // the title shows in brackets.
    ASSERT_TRUE(jpatcher_is_patcher(sub));
    object *sv = view({O(sub), AS("")});
    object_attr_setchar(sv, S("locked"), 1);
    EXPECT_EQ(title_of(sv), "[voice]");
    object_attr_setchar(sv, S("locked"), 0);
    object_attr_setchar(sv, S("presentation"), 1);
    // Both modes share one pair of parentheses, with the lock state before the presentation.
    EXPECT_EQ(title_of(sv), "[voice] (unlocked presentation)");

    // "filetitle" sets the one title field; reading it still answers the
    // patcher's window title.
    object_attr_setsym(sv, S("filetitle"), S("other"));
    EXPECT_EQ(title_of(sv), "other");
    EXPECT_EQ(object_attr_getsym(sv, S("filetitle")), S("voice"));
    // Both setters write the same field, so "third" replaces the "other" set through "filetitle".
    object_attr_setsym(sv, S("title"), S("third"));
    EXPECT_EQ(title_of(sv), "third");
}

TEST_F(PatcherView, AnOwnersTitleWins) {
    object *p = patcher();
    object_method(p, S("setname"), S("synth"));
    // The owner is a patcher too, with a name and a title that differ from each other and from
    // "synth", so the result tells which of the three was used.
    object *owner = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
    others.push_back(owner);
    object_method(owner, S("setname"), S("owner"));
    object_attr_setsym(owner, S("title"), S("Owned"));
    object *v = view({O(p), O(owner)});
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(title_of(v), "Owned");
}

// The view's rectangle is its canvas's, placed from the patcher's default
// rectangle while no window shows it.
TEST_F(PatcherView, TheRectangleIsTheCanvass) {
    object *p = patcher();
    t_rect def{120, 80, 400, 300};
    // Has to come before the view is made, because the view's canvas is placed from it.
    jpatcher_set_defrect(p, &def);
    object *v = view({O(p), AS("")});
    t_rect r{};
    ASSERT_EQ(patcherview_get_rect(v, &r), 0);
    EXPECT_EQ(r.x, 120);
    EXPECT_EQ(r.y, 80);
    EXPECT_EQ(r.width, 400);
    EXPECT_EQ(r.height, 300);
    double w[4] = {0, 0, 0, 0};
    // This getter returns the number of values it filled in, in the order x, y, width, height, so
    // index 2 is the width of 400.
    ASSERT_EQ(object_attr_getdouble_array(v, S("windowrect"), 4, w), 4);
    EXPECT_EQ(w[2], 400);
}

// A window placed off every display, as a document saved on another screen
// places it, is brought back when its view is asked; one on the display stays.
TEST_F(PatcherView, AWindowOffEveryDisplayIsBroughtBackThroughItsView) {
    struct row {
        double x, y;
        bool moves;
    };
    // Beyond the bottom right corner, beyond the top left one with negative coordinates, and one
    // place on the display that must be kept.
    for (const row &r : {row{5000, 5000, true}, row{-3000, -2000, true}, row{200, 150, false}}) {
        object *p = patcher();
        t_rect def{r.x, r.y, 400, 300};
        jpatcher_set_defrect(p, &def);
        // This form makes its own window holder, so there is a window to bring back.
        object *v = view({O(p)});
        ASSERT_NE(holder_of(v), nullptr);
        // The window is shown first, so the move acts on a window that is up at the far position.
        object_method(v, S("vis"));
        object_method(v, S("moveifoffdisplay"));
        double w[4] = {0, 0, 0, 0};
        ASSERT_EQ(object_attr_getdouble_array(v, S("windowrect"), 4, w), 4);
        if (r.moves) {
            // The exact place is left open. The corner must lie on the display with at least 50
            // pixels to spare to the right and below: x from 0 to under 974, y from 0 to under
            // 718.
            EXPECT_GE(w[0], 0) << r.x;
            EXPECT_GE(w[1], 0) << r.x;
            EXPECT_LT(w[0], 1024 - 50) << r.x;
            EXPECT_LT(w[1], 768 - 50) << r.x;
        } else {
            EXPECT_EQ(w[0], r.x);
            EXPECT_EQ(w[1], r.y);
        }
        object_method(v, S("invis"));
    }
}

TEST_F(PatcherView, FontTargetWithNothingSelectedAnswersThePatcher) {
    object *p = patcher();
    object *v = view({O(p), AS("")});
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(v, S("fonttarget"), &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_getobj(av), p);
    sysmem_freeptr(av);
    // The atoms were just freed, so count and pointer are cleared to make the next getter allocate
    // anew and not write into released memory.
    ac = 0;
    av = nullptr;
    // An empty selection is a success with no atoms, not an error.
    EXPECT_EQ(object_attr_getvalueof(v, S("selectedboxes"), &ac, &av), 0);
    EXPECT_EQ(ac, 0);
}

TEST_F(PatcherView, HorizontalScrollIsOneFieldAndNeedsAnInteger) {
    object *v = view({O(patcher()), AS("")});
    object_attr_setlong(v, S("enablehscroll"), 1);
    // The two names reach one field: clearing it through this one reads as 0 through
    // "enablehscroll".
    ASSERT_EQ(object_attr_setlong(v, S("hashorizscroll"), 0), 0);
    EXPECT_EQ(long_attr(v, "enablehscroll"), 0);
    object_attr_setlong(v, S("enablehscroll"), 5);
    EXPECT_EQ(long_attr(v, "hashorizscroll"), 1) << "stored as 0 or 1";
    atom f;
    atom_setfloat(&f, 0.0);
    // The field holds 1 at this point, so a float 0.0 that was converted and stored would show as
    // 0 in the next check.
    EXPECT_NE(object_attr_setvalueof(v, S("hashorizscroll"), 1, &f), 0);
    EXPECT_EQ(long_attr(v, "enablehscroll"), 1) << "a float is refused";
}

TEST_F(PatcherView, LaterPartsRowsAnswerFailure) {
    object *v = view({O(patcher()), AS("")});
    double r[4] = {1, 2, 3, 4};
    // Success here is the count 4, while the setters below answer 0 for success, hence the two
    // different numbers to compare with.
    EXPECT_NE(object_attr_getdouble_array(v, S("unclippedcanvasrect"), 4, r), 4);
    t_rect rect{1, 2, 3, 4};
    EXPECT_NE(patcherview_set_rect(v, &rect), 0);
    EXPECT_EQ(object_method(v, S("getwind")), v) << "without a holder the view is its own window";
    EXPECT_EQ(object_commandenabled(v, S("paste")), 0);
    EXPECT_NE(zgetfn(v, S("insertobj")), nullptr) << "the editor's insertion messages";
    // Lock and presentation are stored meanwhile.
    ASSERT_EQ(patcherview_set_locked(v, 1), 0);
    EXPECT_EQ(patcherview_get_locked(v), 1);
    ASSERT_EQ(patcherview_set_presentation(v, 1), 0);
    EXPECT_EQ(patcherview_get_presentation(v), 1);
}

// The zoom factor is the canvas's: near 1 it is 1, and what is not a
// positive number is refused.
TEST_F(PatcherView, TheZoomFactorIsTheCanvass) {
    object *v = view({O(patcher()), AS("")});
    // 1.004 is 0.004 away from 1, inside the 0.005 limit, so it is stored as exactly 1.
    ASSERT_EQ(patcherview_set_zoomfactor(v, 1.004), 0);
    EXPECT_DOUBLE_EQ(patcherview_get_zoomfactor(v), 1.0) << "within 0.005 of 1 is 1";
    patcherview_set_zoomfactor(v, 2.0);
    EXPECT_DOUBLE_EQ(patcherview_get_zoomfactor(v), 2.0);
    // The step from 2.0 is 0.0005, too small to count, so the old factor stays to the last digit.
    patcherview_set_zoomfactor(v, 2.0005);
    EXPECT_DOUBLE_EQ(patcherview_get_zoomfactor(v), 2.0) << "under 0.001: no change";
    // The factor is 2 before each try, so a reset to the default of 1 would be noticed. NaN needs
    // its own row because every ordered comparison with it is false, so a test for zero or less
    // would not catch it.
    for (double bad : {0.0, -1.0, std::nan("")}) {
        patcherview_set_zoomfactor(v, bad);
        EXPECT_DOUBLE_EQ(patcherview_get_zoomfactor(v), 2.0) << bad;
    }
}

// "quantizetozoom" moves a canvas point, its two coordinates in and out, to
// the nearest whole pixel at the zoom.
TEST_F(PatcherView, QuantizingToTheZoomMovesBothCoordinatesToWholePixels) {
    object *v = view({O(patcher()), AS("")});
    patcherview_set_zoomfactor(v, 2.0);
    // At zoom 2, x = 10.2 is pixel 20.4, which goes to 20 and back to 10.0; y = 20.8 is pixel
    // 41.6, which goes to 42 and back to 21.0. One rounds down and the other up, so cutting off
    // the fraction would fail: 41 would give 20.5.
    double x = 10.2, y = 20.8;
    object_method(v, S("quantizetozoom"), &x, &y);
    EXPECT_DOUBLE_EQ(x, 10.0);
    EXPECT_DOUBLE_EQ(y, 21.0);
}

TEST_F(PatcherView, FreeingThePatcherFreesItsViews) {
    // Neither the patcher nor its view goes into the fixture's lists, because object_free(p) below
    // ends both.
    object *p = make_patcher();
    object *v = view_of({O(p), AS("")});
    ASSERT_NE(v, nullptr);
    std::vector<std::string> notes;
    auto *l = static_cast<listener *>(object_alloc(listener_class()));
    l->notes = &notes;
    others.push_back(&l->ob);
    // Attached while the view is alive. The view cannot be asked anything after the free, so its
    // own "free" notification is the evidence.
    object_attach_byptr(l, v);
    object_free(p);
    EXPECT_NE(std::find(notes.begin(), notes.end(), "free"), notes.end()) << "the view went with its patcher";
}

TEST_F(PatcherView, MouseListenersRefuseWhatCannotListen) {
    object *v = view({O(patcher()), AS("")});
    helper *h = make_helper(0);
    others.push_back(&h->ob);
    // Asked before a listener was ever added. The later removal of "never" covers the other case,
    // where a list exists but the object is not in it.
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(v, S("removemouselistener"), &h->ob)), -1) << "no list";
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(v, S("addmouselistener"), nullptr)), -1);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(v, S("addmouselistener"), &h->ob)), 0);
    helper *never = make_helper(0);
    others.push_back(&never->ob);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(v, S("removemouselistener"), &never->ob)), -1);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(v, S("removemouselistener"), &h->ob)), 0);
    // A second removal fails, so the first one really took the listener out.
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(v, S("removemouselistener"), &h->ob)), -1);
}

// The receiver's toolkit messages.
TEST(PatcherViewToolkit, SetMaxDeferredPaintRectsPostsALineNamingN) {
    // The receiver is reached through the symbol's binding and no view is made, so this test does
    // without the fixture and its skip.
    auto *receiver = static_cast<object *>(S("qor")->binding);
    ASSERT_NE(receiver, nullptr);
    atom a = L(7);
    const std::string posted =
        qor::test::posts_of([&] { object_method_typed(receiver, S("setmaxdeferredpaintrects"), 1, &a, nullptr); });
    // Only the part that carries the number is looked for, so other text in the posted line does
    // not matter.
    EXPECT_NE(posted.find("7 paint rectangles will be deferred"), std::string::npos) << posted;
    a = L(0);
    EXPECT_EQ(object_method_typed(receiver, S("enablefontfallback"), 1, &a, nullptr), 0);
}

}  // namespace

namespace {

// Answers every alert with one button and notes what it asked.
struct alert_log {
    // The button number given back for every alert; the messages are gathered in the order they
    // were asked.
    short answer;
    std::vector<std::string> asked;
};
short answer_alert(const t_alert_request *request, void *arg) {
    auto *log = static_cast<alert_log *>(arg);
    // A null message is recorded as empty text, since building a std::string from a null pointer
    // is undefined.
    log->asked.push_back(request->message ? request->message : "");
    return log->answer;
}

// A file that cannot be opened gives an empty text, not an error.
std::string file_text(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Closing the window of a changed patcher asks whether to save it; "Save"
// writes the file through the view and closes the window (the patcher goes
// with its only view); a save that cannot write keeps the window open.
TEST_F(PatcherView, ClosingAChangedPatcherAsksAndSavesThroughTheView) {
    const std::string folder = qor::test::scratch_folder("PatcherView-SaveOnClose");
    std::filesystem::create_directories(folder + "/kept");
    const std::string empty = R"({"patcher": {"boxes": [], "lines": []}})";
    std::ofstream(folder + "/changed.qorpat") << empty;
    std::ofstream(folder + "/kept/kept.qorpat") << empty;
    object *receiver = static_cast<object *>(S("qor")->binding);
    atom on;
    atom_setlong(&on, 1);
    object_method_typed(receiver, S("testing_dialogsuppress"), 1, &on, nullptr);
    // Button 1 is the one that saves: in the first case below the file is written after this
    // answer.
    alert_log log{1, {}};
    wind_advise_setanswerer(answer_alert, &log);
    struct Case {
        const char *folder, *file;
        bool writable;
    };
    // The cases use separate folders, so taking the second one away does not touch the file of the
    // first.
    for (const Case &c : {Case{"", "changed.qorpat", true}, Case{"/kept", "kept.qorpat", false}}) {
        const std::string dir = folder + c.folder;
        t_path path = 0;
        char name[QOR_PATH_CHARS];
        ASSERT_EQ(path_frompathname(dir.c_str(), &path, name), 0);
        object *p = lowload_type(c.file, path, 0x4A534F4E, 0, nullptr, 0);
        ASSERT_NE(p, nullptr) << c.file;
        // Tells the patcher its file name and folder. The folder's number is widened to pointer
        // size because the message takes untyped arguments.
        object_method(p, S("filename"), const_cast<char *>(c.file), reinterpret_cast<void *>(static_cast<intptr_t>(path)));
        // Not recorded in the fixture: when closing succeeds, the view and its patcher are gone
        // before TearDown.
        object *v = view_of({O(p)});
        ASSERT_NE(v, nullptr);
        object *holder = holder_of(v);
        ASSERT_NE(holder, nullptr);
        // This box is not in the file on disk, so its text later tells whether the save took
        // place.
        ASSERT_NE(newobject_fromboxtext(p, "print changed"), nullptr);
        object_attr_setchar(p, S("dirty"), 1);
        // A folder that has gone cannot be written, whoever runs the test.
        if (!c.writable) std::filesystem::rename(dir, dir + "-gone");
        log.asked.clear();
        // Sent while the folder is away in the second case. The result is 0 when the window closed
        // and something else when it stays open.
        const auto closed = reinterpret_cast<t_atom_long>(object_method(holder, S("close")));
        // Put back straight away, so the file can be read under its usual path.
        if (!c.writable) std::filesystem::rename(dir + "-gone", dir);
        ASSERT_EQ(log.asked.size(), 1u) << c.file;
        EXPECT_EQ(log.asked[0], "Save changes to " + std::string(c.file) + " before closing?");
        const std::string text = file_text(dir + "/" + c.file);
        if (c.writable) {
            // After a successful close the patcher and the view no longer exist, so this branch
            // looks only at the result and the file.
            EXPECT_EQ(closed, 0);
            EXPECT_NE(text.find("print changed"), std::string::npos) << text;
        } else {
            // Stops the test if the window closed after all, because the lines below use the
            // patcher and the view, which would then be gone.
            ASSERT_NE(closed, 0) << "the window stays open";
            EXPECT_EQ(text.find("print changed"), std::string::npos) << text;
            EXPECT_EQ(jpatcher_get_firstview(p), v);
            // The patcher survived the refused close, so the test frees it, and its view goes with
            // it.
            object_free(p);
        }
    }
    // The answerer holds the address of the local log, so it is taken out before the log goes out
    // of scope.
    wind_advise_setanswerer(nullptr, nullptr);
    atom off;
    atom_setlong(&off, 0);
    object_method_typed(receiver, S("testing_dialogsuppress"), 1, &off, nullptr);
}

}  // namespace
