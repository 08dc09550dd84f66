// The canvas's selection set (refusing items, replacing, the selection as
// atoms, following lock and presentation, which boxes get sizing handles),
// the sizing handles and the scaling tool (handle size and hit areas,
// scaling boxes and gaps, cords' bends, the move mode, one undo step), the
// frames of box groups, and the circular box menu and inlet menu. On an
// Xvfb of the test's own, with the test's own copy of the view.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/widgets/bubbles.h"
#include "atom_builders.h"
#include "displaced_class.h"
#include "editor/boxes/box_component.h"
#include "editor/boxes/box_group_component.h"
#include "editor/boxes/box_sizing.h"
#include "editor/boxes/circular_menu.h"
#include "editor/canvas/patcher_component.h"
#include "editor/view/patcherview.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_boxgroups.h"
#include "qor/qor_controller.h"
#include "qor/qor_menus.h"

namespace {

using namespace qor::editor;
using qor::test::O;

// Runs while the globals are initialised, so the variable is in the environment before main() and
// before SetUpTestSuite asks for the GUI session. The constant exists only to get the call made at
// that time.
const int kEditorTarget = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

// Gives a symbol. qor::test::S, written out in full where it is used, makes an atom instead. Only
// O is imported from that namespace, so the two names do not clash.
symbol *S(const char *s) { return gensym(s); }
object *B(t_jbox *b) { return &b->b_ob; }

// What the view heard of the box menus' test commands: the selector and
// the four atoms of a choice.
struct heard_choice {
    std::string selector;
    long index = -1;
    std::string text;
    object *box = nullptr;
    object *values = nullptr;
};
// A global because note_choice() is called as a method of the view class and has no way to reach
// the running test. SetUp empties it, so entries do not carry over between tests.
std::vector<heard_choice> g_choices;
// Answers both the plain and the listing command, so the selector tells which one came. With fewer
// than four atoms the index stays at -1, which sets a bare call apart from a choice with index 0.
void note_choice(object *, symbol *s, long ac, atom *av) {
    heard_choice h;
    h.selector = s->name;
    if (ac >= 4) {
        h.index = static_cast<long>(atom_getlong(av));
        h.text = atom_getsym(av + 1)->name;
        h.box = atom_getobj(av + 2);
        h.values = atom_getobj(av + 3);
    }
    g_choices.push_back(h);
}

// The items the view lists for the test's enumerating command.
std::vector<const char *> g_items;
// Fills the caller's out arguments from g_items. The array is allocated with 8 spare bytes, so an
// empty list still gets a block of 8 bytes and not one of size zero. There are no icons, shortcuts
// or values, which is why a later choice arrives with a null values object.
void list_items(object *, symbol *, object *, long *count, symbol ***items, t_jsurface ***icons, symbol ***shortcuts,
                object **values, long *keep) {
    *count = static_cast<long>(g_items.size());
    *items = reinterpret_cast<symbol **>(sysmem_newptrclear(static_cast<long>(g_items.size() * sizeof(symbol *)) + 8));
    for (size_t i = 0; i < g_items.size(); ++i) (*items)[i] = S(g_items[i]);
    *icons = nullptr;
    *shortcuts = nullptr;
    *values = nullptr;
    *keep = 0;
}

// A canvas item that refuses selection, or counts its selection callbacks.
struct test_item final : SelectableComponent {
    test_item(PatcherComponent *c, bool refuses) : SelectableComponent(c), refuses_(refuses) {}
    object *getObject() const override { return nullptr; }
    // Calls itself a patch cord and not a box, to match selectedCords, the set the tests put it
    // in.
    symbol *getType() const override { return S("patchline"); }
    bool isBox() const override { return false; }
    bool canSelect() const override { return !refuses_; }
    // Appends each callback in order, so a test can tell one call from two, selecting from
    // deselecting, and no call at all from a call with false.
    void selectionStatusChanged(bool on) override { calls.push_back(on); }
    juce::Rectangle<double> getTargetBoundsCanvasRelative() const override { return {0, 0, 10, 10}; }
    std::vector<bool> calls;
    bool refuses_;
};

}  // namespace

// The copy of the canvas asks the pending layer for a box's background.
extern "C" void jpatcher_bgcolor_override(object *, t_jrgba *) {}

namespace {

// The view class is registered once for the whole suite, while patchers and views are made by each
// test through the helpers below and freed in TearDown. The menu tests talk to the fixture through
// the globals above and through the hooks in PostCircularMenu::calls().
class BoxHandles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        session_ = &qor::test::shared_gui_session();
        // Must come before the lookup that follows, which finds the class by name in order to add
        // the test's methods to it.
        ASSERT_TRUE(qor::test::register_own_copy("nobox", "patcherview", patcherview_initclass));
        jboxgroup_initclass();
        qorclass *v = class_findbyname(S("nobox"), S("patcherview"), nullptr);
        // Both commands share one handler. The listing method is added as ARG_DIRECT because its
        // arguments are plain pointers to fill in and not a list of atoms.
        class_addmethod(v, qor::kernel::as_method(note_choice), "bh_plain", ARG_ATOMS, 0);
        class_addmethod(v, qor::kernel::as_method(note_choice), "bh_list", ARG_ATOMS, 0);
        class_addmethod(v, qor::kernel::as_method(list_items), "bh_enumerate", ARG_DIRECT, 0);
    }
    void SetUp() override {
        // Skipping in SetUp skips the test body, but gtest still calls TearDown, which then finds
        // no views or patchers to free.
        if (!session_->ready()) GTEST_SKIP() << "no Xvfb";
        g_choices.clear();
        g_items.clear();
        // A JUCE global: modifiers left behind by an earlier test would otherwise still count as
        // held down.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    }
    void TearDown() override {
        // Drops the hooks a test installed. They are global, so the next test's menus would
        // otherwise be answered with this test's choice.
        PostCircularMenu::calls() = PostCircularMenu::Calls();
        // Passing false stops the animations without moving components to their final places. This
        // is done before the views are freed, so no animation is left running on components that
        // are about to go.
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations(false);
        // Views go in reverse order of making, and all of them before the patchers they show.
        for (auto it = views.rbegin(); it != views.rend(); ++it) object_free(*it);
        for (object *p : patchers) object_free(p);
    }
    object *patcher() {
        object *p = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        // Unlocked from the start, because locking a view empties its selection and takes its
        // handles away, and most tests here need both.
        jpatcher_set_locked(p, 0);
        patchers.push_back(p);
        return p;
    }
    patcherview *view(object *p) {
        std::vector<atom> args{O(p), qor::test::S("")};
        auto *v = static_cast<object *>(object_new_typed(S("nobox"), S("patcherview"), 2, args.data()));
        if (!v) return nullptr;
        views.push_back(v);
        auto *x = as_view(v);
        // The canvas gets its size by hand, large enough to hold a box at 300, 300, the farthest
        // position used in the tests.
        x->canvas->setBounds(0, 0, 500, 400);
        return x;
    }
    t_jbox *box(object *p, const char *text, double x, double y, double w = 60, double h = 22) {
        // The text is pasted between quotes in the attribute string, so it must not contain a
        // quote itself. The default size of 60 by 22 is what the expected widths in the scaling
        // tests are worked out from.
        return reinterpret_cast<t_jbox *>(
            newobject_sprintf(p, "@qorclass newobj @text \"%s\" @patching_rect %g %g %g %g", text, x, y, w, h));
    }
    static BoxComponent *component(patcherview *x, t_jbox *b) {
        return dynamic_cast<BoxComponent *>(x->canvas->boxComponentFromBox(B(b)));
    }
    static void select(patcherview *x, std::vector<t_jbox *> boxes) {
        std::vector<atom> a;
        for (t_jbox *b : boxes) a.push_back(O(b));
        // Goes through the view's own attribute and replaces the whole selection. An empty list
        // deselects everything, which the tests write as select(x, {}).
        object_attr_setvalueof(&x->ob, S("selectedboxes"), static_cast<long>(a.size()), a.data());
    }
    static t_rect rect(t_jbox *b) {
        t_rect r{};
        jbox_get_patching_rect(b, &r);
        return r;
    }
    // The (sizing mode, position) of the box's handles, in the order made.
    static std::vector<std::pair<int, int>> handles(patcherview *x, t_jbox *b) {
        std::vector<std::pair<int, int>> out;
        // The map is keyed by component. A box that has no handles may have no entry at all, which
        // is reported as an empty list.
        auto found = x->canvas->boxSizingByBox.find(component(x, b));
        if (found == x->canvas->boxSizingByBox.end()) return out;
        for (const BoxSizingComponent *h : found->second) {
            EXPECT_EQ(h->getBoxComponent(), component(x, b));
            out.emplace_back(h->getSizingMode(), h->getPosition());
        }
        return out;
    }
    // A scaling tool over the boxes in the mode, its handle pressed.
    static std::unique_ptr<BoxScalingComponent> tool(patcherview *x, BoxScalingComponent::Mode mode,
                                                     std::vector<t_jbox *> boxes, int handle) {
        // The caller owns the tool, and it is not stored in the canvas's boxScalingComponent. A
        // test that needs the canvas to know about the tool has to set that member itself.
        std::vector<atom> a;
        for (t_jbox *b : boxes) a.push_back(O(b));
        auto t = std::make_unique<BoxScalingComponent>(x->canvas, mode, static_cast<long>(a.size()), a.data(), true);
        t->pressAt(handle);
        return t;
    }

    static qor::test::gui_session *session_;
    std::vector<object *> views, patchers;
};
qor::test::gui_session *BoxHandles::session_ = nullptr;

// On Linux JUCE's command modifier is the Ctrl key, so these tests stand for a drag with Ctrl
// held.
const juce::ModifierKeys kCommand(juce::ModifierKeys::commandModifier);

// --- The selection set ------------------------------------------------------------------------------------

TEST_F(BoxHandles, AnItemThatRefusesSelectionLeavesTheSetAsItWas) {
    patcherview *x = view(patcher());
    test_item refusing(x->canvas, true);
    x->canvas->selectedCords.addToSelection(&refusing);
    EXPECT_EQ(x->canvas->selectedCords.getNumSelected(), 0);
    EXPECT_FALSE(refusing.isSelected());
    // A property that was not set reads as false too, so this holds whether the refusal leaves it
    // out or writes false.
    EXPECT_FALSE(static_cast<bool>(refusing.getProperties()[PatcherComponent::PROP_SELECTED]));
}

TEST_F(BoxHandles, ReplacingTheSelectionCallsBackOnlyForItemsThatChange) {
    patcherview *x = view(patcher());
    test_item a(x->canvas, false), b(x->canvas, false), c(x->canvas, false);
    SelectedComponentSet &set = x->canvas->selectedCords;
    set.setSelectedComponents({&a, &b});
    // The first selection called back for a and b. Those calls are cleared, so what follows counts
    // only the change from {a, b} to {b, c}: a is told false, c is told true, and b, which is in
    // both, hears nothing.
    a.calls.clear();
    b.calls.clear();
    set.setSelectedComponents({&b, &c});
    EXPECT_EQ(a.calls, std::vector<bool>{false});
    EXPECT_TRUE(b.calls.empty());
    EXPECT_EQ(c.calls, std::vector<bool>{true});
    EXPECT_EQ(set.getItemArray(), (juce::Array<SelectableComponent *>{&b, &c}));
    // The items are locals and die at the end of the test, before TearDown frees the view. Left in
    // the set, they would be dangling pointers while the canvas is taken down.
    set.clear();
}

TEST_F(BoxHandles, TheSelectionAsAtomsLeavesRoomBeforeAndAfter) {
    object *p = patcher();
    t_jbox *a = box(p, "+ 1", 20, 20), *b = box(p, "+ 2", 120, 20);
    patcherview *x = view(p);
    select(x, {a, b});
    long count = 0;
    atom *av = nullptr;
    // The last two arguments ask for one free atom before and one after the boxes: 1 + 2 + 1 = 4.
    // With av null on entry the array is allocated for the caller, who frees it below.
    ASSERT_EQ(x->canvas->selectedBoxes.getSelectedObjects(&count, &av, 1, 1), 0);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(atom_gettype(av), ATOM_NONE);
    EXPECT_EQ(atom_getobj(av + 1), B(a));
    EXPECT_EQ(atom_getobj(av + 2), B(b));
    EXPECT_EQ(atom_gettype(av + 3), ATOM_NONE);
    sysmem_freeptr(av);
    atom room[3];
    // Now the caller brings its own array. Three atoms are too few for the four needed, so the
    // call is refused instead of writing past the end. A null count is refused as well.
    long given = 3;
    atom *into = room;
    EXPECT_EQ(x->canvas->selectedBoxes.getSelectedObjects(&given, &into, 1, 1), -1);
    EXPECT_EQ(x->canvas->selectedBoxes.getSelectedObjects(nullptr, &into, 0, 0), -1);
}

TEST_F(BoxHandles, LockingEmptiesTheSelectionAndPresentationKeepsPresentationBoxes) {
    object *p = patcher();
    t_jbox *shown = box(p, "+ 1", 20, 20), *hidden = box(p, "+ 2", 120, 20);
    object_attr_setchar(B(shown), S("presentation"), 1);
    ASSERT_TRUE(jbox_get_presentation(shown));
    patcherview *x = view(p);
    ASSERT_FALSE(x->canvas->getLocked());
    select(x, {shown, hidden});
    // Both boxes are selected, but only shown carries the presentation attribute. The switch must
    // drop hidden and keep shown, leaving a selection of one instead of clearing it.
    patcherview_setpresentation(x, 1);
    EXPECT_TRUE(component(x, shown)->isSelected());
    EXPECT_FALSE(component(x, hidden)->isSelected());
    EXPECT_EQ(x->canvas->selectedBoxes.getNumSelected(), 1);
    patcherview_setpresentation(x, 0);
    // Back in patching mode both boxes can be selected again, so the lock has two boxes to clear
    // and their handles to remove.
    select(x, {shown, hidden});
    patcherview_setlocked(x, 1);
    EXPECT_EQ(x->canvas->selectedBoxes.getNumSelected(), 0);
    EXPECT_TRUE(x->canvas->boxSizingComponents.empty());
}

TEST_F(BoxHandles, ASelectedBoxGetsTheHandlesItsGrowFlagsAndTheViewCallFor) {
    using handle_list = std::vector<std::pair<int, int>>;
    struct row {
        bool presentation, growy, growboth;
        handle_list expected;
    };
    // Each pair is the sizing mode, then the position. A plain box in patching view shows four
    // corner handles that still size it sideways: {7, 0} sits at the top left with mode 7, {3, 2}
    // at the top right with mode 3. In presentation the same box has handles 3 and 7 at their own
    // positions. Once growy or growboth is set, mode and position agree in every row. The order
    // matters, because the lists are compared as they were made.
    const row rows[] = {
        {true, false, false, {{3, 3}, {7, 7}}},
        {true, false, true, {{3, 3}, {7, 7}, {1, 1}, {5, 5}, {0, 0}, {2, 2}, {4, 4}, {6, 6}}},
        {true, true, false, {{0, 0}, {2, 2}, {4, 4}, {6, 6}}},
        {true, true, true, {{1, 1}, {5, 5}, {0, 0}, {2, 2}, {4, 4}, {6, 6}}},
        {false, false, false, {{7, 0}, {3, 2}, {3, 4}, {7, 6}}},
        {false, true, false, {{0, 0}, {2, 2}, {4, 4}, {6, 6}}},
        {false, false, true, {{0, 0}, {2, 2}, {4, 4}, {6, 6}}},
    };
    for (const row &r : rows) {
        object *p = patcher();
        t_jbox *b = box(p, "+ 1", 20, 20);
        object_attr_setchar(B(b), S("growy"), r.growy ? 1 : 0);
        object_attr_setchar(B(b), S("growboth"), r.growboth ? 1 : 0);
        ASSERT_EQ(jbox_get_growy(b) != 0, r.growy);
        ASSERT_EQ(jbox_get_growboth(b) != 0, r.growboth);
        // Set for every row, so the box is present in either kind of view and only the mode and
        // the grow flags vary.
        object_attr_setchar(B(b), S("presentation"), 1);
        patcherview *x = view(p);
        patcherview_setpresentation(x, r.presentation ? 1 : 0);
        select(x, {b});
        EXPECT_EQ(handles(x, b), r.expected) << r.presentation << r.growy << r.growboth;
        select(x, {});
        EXPECT_TRUE(x->canvas->boxSizingComponents.empty());
    }
}

TEST_F(BoxHandles, AGroupedBoxGetsHandlesOnlyAsItsGroupsIndividuallySelectedBox) {
    object *p = patcher();
    t_jbox *a = box(p, "+ 1", 20, 20), *b = box(p, "+ 2", 120, 20);
    patcherview *x = view(p);
    std::vector<atom> both{O(a), O(b)};
    ASSERT_NE(jboxgroup_newforpatcherview(&x->ob, p, 2, both.data()), nullptr);
    // Both boxes are selected, yet neither has handles, because they are in a group.
    select(x, {a, b});
    EXPECT_TRUE(handles(x, a).empty());
    EXPECT_TRUE(handles(x, b).empty());
    x->canvas->groupIndividualSelection = component(x, a);
    // Setting the field does not rebuild the handles by itself. updateComponent() works them out
    // again for one box, so it is called for both: a gains its four, and b must still come out
    // with none although it is selected too.
    x->canvas->selectedBoxes.updateComponent(component(x, a));
    x->canvas->selectedBoxes.updateComponent(component(x, b));
    EXPECT_EQ(handles(x, a).size(), 4u);
    EXPECT_TRUE(handles(x, b).empty());
    // Cleared so that the canvas does not keep pointing at a component when the view is freed.
    x->canvas->groupIndividualSelection = nullptr;
}

// --- Sizing handles --------------------------------------------------------------------------------------

TEST_F(BoxHandles, AHandleIsEightCanvasUnitsAndNeverUnderTwoPixels) {
    EXPECT_DOUBLE_EQ(BoxSizingComponent::handleSize(1.0), 8.0);
    // Eight units at zoom 0.2 would be 1.6 pixels, below the minimum, so the size becomes 2 / 0.2
    // = 10 units. At 0.25 eight units are exactly 2 pixels, so the size stays at 8.
    EXPECT_DOUBLE_EQ(BoxSizingComponent::handleSize(0.2), 10.0);
    EXPECT_DOUBLE_EQ(BoxSizingComponent::handleSize(0.25), 8.0);
    object *p = patcher();
    t_jbox *b = box(p, "+ 1", 20, 20);
    patcherview *x = view(p);
    // The zoom is set before selecting, so the handles are made at that zoom. The last check shows
    // that a real handle follows the same rule as the static function.
    x->canvas->ZoomTo(0.2);
    select(x, {b});
    ASSERT_FALSE(x->canvas->boxSizingComponents.empty());
    EXPECT_DOUBLE_EQ(x->canvas->boxSizingComponents.front()->getTargetBoundsCanvasRelative().getWidth(), 10.0);
}

TEST_F(BoxHandles, APressOnAHandleIsThePressOfTheBoxsSizingPartWithItsMode) {
    object *p = patcher();
    t_jbox *b = box(p, "+ 1", 20, 20);
    patcherview *x = view(p);
    select(x, {b});
    ASSERT_EQ(handles(x, b).size(), 4u);
    BoxSizingComponent *h = x->canvas->boxSizingComponents[1].get();  // mode 3 at the top-right corner
    const auto t = juce::Time::getCurrentTime();
    // A made-up left press at 2, 2 inside the handle, with the handle as both event component and
    // originator, so mouseDown() can be called directly without a real pointer.
    const juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), {2, 2},
                             juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 0, 0, 0, 0, 0, h, h, t,
                             {2, 2}, t, 1, false);
    h->mouseDown(e);
    EXPECT_EQ(x->canvas->pressPart, HitGrowBox);
    // The index handed on is the sizing mode, 3, and not the handle's position, which is 2 at this
    // corner.
    EXPECT_EQ(x->canvas->pressIndex, 3);
    h->mouseUp(e);
}

TEST_F(BoxHandles, HandlesFollowTheirBoxAndGoWhenItDoes) {
    object *p = patcher();
    t_jbox *b = box(p, "+ 1", 20, 20);
    patcherview *x = view(p);
    select(x, {b});
    ASSERT_EQ(handles(x, b).size(), 4u);
    BoxSizingComponent *h = x->canvas->boxSizingComponents.front().get();  // at the top-left corner
    const double before = h->getBoundsCanvasRelative().getX();
    t_rect r = rect(b);
    r.x += 30;
    jbox_set_patching_rect(b, &r);
    // Component bounds are whole pixels in JUCE, so the handle may be off by a rounding step.
    // Hence a tolerance of one unit and not an exact match.
    EXPECT_NEAR(h->getBoundsCanvasRelative().getX(), before + 30, 1.0);
    // Frees the box directly and not through the controller. Its handles must go with it, so h is
    // not to be used from here on.
    object_free(B(b));
    EXPECT_TRUE(x->canvas->boxSizingComponents.empty());
}

// A large selection's handles are freed box by box without losing any other
// box's: every handle stays listed where its slot says, with its box.
TEST_F(BoxHandles, FreeingOneBoxsHandlesLeavesEveryOtherBoxsInPlace) {
    object *p = patcher();
    std::vector<t_jbox *> boxes;
    // A grid of ten columns and six rows, spaced 70 by 40 so that the boxes do not overlap. With
    // four handles for each box the list holds 240.
    for (int i = 0; i < 60; ++i) boxes.push_back(box(p, "+ 1", 20 + 70 * (i % 10), 20 + 40 * (i / 10)));
    patcherview *x = view(p);
    select(x, boxes);
    ASSERT_EQ(x->canvas->boxSizingComponents.size(), 4u * boxes.size());
    // Leaves out every box whose index gives 3 modulo 7: 3, 10, 17 and so on up to 59, nine in
    // all. That leaves 51 boxes and 204 handles, with the freed ones scattered over the list and
    // not all at its end.
    std::vector<t_jbox *> kept;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        if (i % 7 != 3) kept.push_back(boxes[i]);
    select(x, kept);
    // A reference and not a copy, so the later checks see the list as it is after each further
    // change.
    const auto &list = x->canvas->boxSizingComponents;
    ASSERT_EQ(list.size(), 4u * kept.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        // A handle records its own index in the list. Whenever a removal moves another handle,
        // that handle's slot must be updated, or a later removal would take out the wrong entry.
        EXPECT_EQ(list[i]->slot, i);
        ASSERT_NE(list[i]->getBoxComponent(), nullptr);
        EXPECT_TRUE(list[i]->getBoxComponent()->isSelected());
    }
    for (t_jbox *b : kept) EXPECT_EQ(handles(x, b).size(), 4u);
    // Moving the whole selection makes every box's handles again.
    for (t_jbox *b : kept) x->canvas->selectedBoxes.updateComponent(component(x, b));
    EXPECT_EQ(list.size(), 4u * kept.size());
    object_free(B(kept[5]));
    EXPECT_EQ(list.size(), 4u * (kept.size() - 1));
    for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i]->slot, i);
    select(x, {});
    EXPECT_TRUE(list.empty());
    // The map must be empty as well: an entry left without handles would still be keyed by a
    // component.
    EXPECT_TRUE(x->canvas->boxSizingByBox.empty());
}

// --- The scaling tool ------------------------------------------------------------------------------------

TEST_F(BoxHandles, TheScalingToolsHandlesAreHalfOpenSquaresAroundTheirAnchors) {
    object *p = patcher();
    t_jbox *a = box(p, "+ 1", 20, 20), *b = box(p, "+ 2", 120, 60);
    patcherview *x = view(p);
    auto t = tool(x, BoxScalingComponent::scale, {a, b}, handleNone);
    const t_rect r = t->getRect();
    // The tool takes positions in its own coordinates, which start one margin outside the
    // rectangle. The rows are written relative to the rectangle, so the margin is added to both
    // before asking.
    const double m = BoxScalingComponent::kMargin;
    struct row {
        double fx, fy;
        int handle;
    };
    // The square of a handle runs from 3 below its anchor, included, to 3 above it, excluded. So
    // -3 and 2.99 hit handle 0 while 3 already counts as inside. The boxes span x from 20 to 180,
    // which puts the anchor of the top middle handle at 160 / 2 = 80.
    const row rows[] = {
        {0, 0, 0},   {-3, -3, 0}, {3, 0, handleInside},  {2.99, 0, 0},  {r.width / 2, 0, 1}, {r.width, 0, 2},
        {r.width, std::round(r.height / 2), 3}, {r.width, r.height, 4}, {0, r.height, 6},
        {0, std::round(r.height / 2), 7}, {r.width / 3, r.height / 3, handleInside}};
    for (const row &w : rows)
        EXPECT_EQ(t->sizingModeForPosition(w.fx + m, w.fy + m), w.handle) << w.fx << "," << w.fy;
    // x = 3 lies on the right edge of handle 0's square: not in it.
    EXPECT_NE(t->sizingModeForPosition(3 + m, 1 + m), 0);
    // With moving switched off the interior gives handleNone, so a press there no longer starts a
    // drag of the boxes.
    t->setAllowMoveSizingMode(false);
    EXPECT_EQ(t->sizingModeForPosition(r.width / 3 + m, r.height / 3 + m), handleNone);
}

TEST_F(BoxHandles, WhileTheScalingToolIsOnSelectedBoxesHaveNoHandles) {
    object *p = patcher();
    t_jbox *a = box(p, "+ 1", 10, 10), *b = box(p, "+ 2", 110, 10);
    patcherview *x = view(p);
    select(x, {a, b});
    ASSERT_EQ(x->canvas->boxSizingComponents.size(), 8u);
    for (const long mode : {0L, 1L}) {
        // The tool counts as active once it is stored in this member, which is what the
        // isScaleActive() and isScaleSpaceActive() checks below read.
        x->canvas->boxScalingComponent = x->canvas->createBoxScalingComponent(mode);
        auto *t = dynamic_cast<BoxScalingComponent *>(x->canvas->boxScalingComponent.get());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->getBoxes(), (std::vector<object *>{B(a), B(b)}));
        EXPECT_EQ(x->canvas->isScaleActive(), mode == 0);
        EXPECT_EQ(x->canvas->isScaleSpaceActive(), mode == 1);
        // The handles are worked out again here, both after the tool is set and after it is reset.
        // Two boxes with four handles each give the 8 that must come back.
        x->canvas->selectedBoxes.updateSelectionForView();
        EXPECT_TRUE(x->canvas->boxSizingComponents.empty()) << mode;
        x->canvas->boxScalingComponent.reset();
        x->canvas->selectedBoxes.updateSelectionForView();
        EXPECT_EQ(x->canvas->boxSizingComponents.size(), 8u) << mode;
    }
    // Mode 2 gets no tool from this call, so a caller has to expect null.
    EXPECT_EQ(x->canvas->createBoxScalingComponent(2), nullptr);
}

TEST_F(BoxHandles, ScalingDoublesBoxesAndGapsOrWithCommandOnlyTheGaps) {
    for (const bool command : {false, true}) {
        object *p = patcher();
        t_jbox *a = box(p, "+ 1", 10, 10), *b = box(p, "+ 2", 110, 10);
        patcherview *x = view(p);
        auto t = tool(x, BoxScalingComponent::scale, {a, b}, handleRight);
        const t_rect span = t->getRect();
        ASSERT_DOUBLE_EQ(span.x, 10);
        // The boxes span x from 10 to 170. Dragging the right handle by that width, 160, makes the
        // factor 2. The distance of b from the left edge goes from 100 to 200, so b lands at 210,
        // and widths go from 60 to 120. With Command the positions come out the same but the
        // widths stay at 60.
        t->dragBy({span.width, 0}, command ? kCommand : juce::ModifierKeys());
        t->release();
        const t_rect ra = rect(a), rb = rect(b);
        EXPECT_DOUBLE_EQ(ra.x, 10) << command;
        EXPECT_DOUBLE_EQ(rb.x, 210) << command;
        EXPECT_DOUBLE_EQ(ra.width, command ? 60 : 120) << command;
        EXPECT_DOUBLE_EQ(rb.width, command ? 60 : 120) << command;
    }
}

TEST_F(BoxHandles, ABoxThatCannotGrowOnlyMovesAndAGrowYBoxTakesItsWidthAsHeight) {
    object *p = patcher();
    // The second box is square to begin with, 40 by 40, so a height that follows the width can be
    // seen as 80 by 80 afterwards.
    t_jbox *fixed = box(p, "+ 1", 10, 10), *square = box(p, "+ 2", 110, 10, 40, 40);
    object_attr_setchar(B(fixed), S("nogrow"), 1);
    object_attr_setchar(B(square), S("growy"), 1);
    ASSERT_TRUE(jbox_get_nogrow(fixed));
    ASSERT_TRUE(jbox_get_growy(square));
    patcherview *x = view(p);
    auto t = tool(x, BoxScalingComponent::scale, {fixed, square}, handleRight);
    const t_rect span = t->getRect();
    // The span is 10 to 150, and dragging by its width of 140 doubles it. The drag has no vertical
    // part, so the new height of the square box can only come from its width. The fixed box keeps
    // 60 by 22, and the square one moves to 10 + 100 * 2 = 210.
    t->dragBy({span.width, 0}, {});
    t->release();
    EXPECT_DOUBLE_EQ(rect(fixed).width, 60);
    EXPECT_DOUBLE_EQ(rect(fixed).height, 22);
    EXPECT_DOUBLE_EQ(rect(square).width, 80);
    EXPECT_DOUBLE_EQ(rect(square).height, 80);
    EXPECT_DOUBLE_EQ(rect(square).x, 210);
}

TEST_F(BoxHandles, ScalingMovesTheBendsOfCordsInsideTheSetOnly) {
    object *p = patcher();
    t_jbox *a = box(p, "+ 1", 10, 10), *b = box(p, "+ 2", 110, 100), *outside = box(p, "+ 3", 300, 300);
    t_jpatchline *inside = jpatcher_doconnectobj(p, a, 0, b, 0);
    // This cord starts at a box in the set but ends at one outside it. Both ends must be in the
    // set for the tool to take a cord along, hence the count of 1 from getCords().
    t_jpatchline *leaving = jpatcher_doconnectobj(p, a, 0, outside, 0);
    ASSERT_TRUE(inside && leaving);
    // The attribute is a flat list of coordinates, x then y for each bend, so one bend is two
    // atoms.
    auto set_bend = [](t_jpatchline *l, double bx, double by) {
        atom xy[2];
        atom_setfloat(xy, bx);
        atom_setfloat(xy + 1, by);
        object_attr_setvalueof(&l->ob, S("midpoints"), 2, xy);
    };
    // Returns all the coordinates, so the comparison would also notice a bend that was added or
    // lost. The atoms are allocated by the getter and freed here.
    auto bend = [](t_jpatchline *l) {
        long ac = 0;
        atom *av = nullptr;
        std::vector<double> out;
        object_attr_getvalueof(&l->ob, S("midpoints"), &ac, &av);
        for (long i = 0; i < ac; ++i) out.push_back(atom_getfloat(av + i));
        if (av) sysmem_freeptr(av);
        return out;
    };
    set_bend(inside, 50, 60);
    set_bend(leaving, 200, 200);
    patcherview *x = view(p);
    auto t = tool(x, BoxScalingComponent::scale, {a, b}, handleRight);
    ASSERT_EQ(t->getCords().size(), 1u);
    const t_rect span = t->getRect();
    t->dragBy({span.width, 0}, {});
    t->release();
    // With the left edge at 10 and factor 2 the bend goes from 50 to 10 + 40 * 2 = 90. Its y stays
    // at 60 because the drag was purely horizontal.
    EXPECT_EQ(bend(inside), (std::vector<double>{span.x + (50 - span.x) * 2, 60}));
    EXPECT_EQ(bend(leaving), (std::vector<double>{200, 200}));
}

TEST_F(BoxHandles, InTheMoveModeEveryHandleMovesTheBoxesUnderTheNameMove) {
    object *p = patcher();
    t_jbox *a = box(p, "+ 1", 10, 10), *b = box(p, "+ 2", 110, 110);
    patcherview *x = view(p);
    // The move mode picks its boxes from the last mouse position, which is kept in content
    // coordinates, so the canvas point 50, 50 is converted first. Box b at 110, 110 lies below and
    // to the right of it, and a at 10, 10 does not.
    x->canvas->lastMousePosition = x->canvas->zoomController->canvasToContent({50, 50}).toFloat();
    for (const int handle : {handleTopLeft, handleRight, handleInside}) {
        // No boxes are handed over. The tool finds them itself and selects them, which is what the
        // next three checks look at.
        BoxScalingComponent t(x->canvas, BoxScalingComponent::moveBelowRight, 0, nullptr, true);
        ASSERT_EQ(t.getBoxes(), std::vector<object *>{B(b)});
        EXPECT_TRUE(component(x, b)->isSelected());
        EXPECT_FALSE(component(x, a)->isSelected());
        // Read again in each round, because b has already moved by 10, 5 in the round before. The
        // right handle, which would stretch the box in scale mode, must leave the width alone
        // here.
        const t_rect before = rect(b);
        t.pressAt(handle);
        t.dragBy({10, 5}, {});
        t.release();
        EXPECT_DOUBLE_EQ(rect(b).x, before.x + 10) << handle;
        EXPECT_DOUBLE_EQ(rect(b).width, before.width) << handle;
        EXPECT_STREQ(jpatchercontroller_topundoname(x->canvas->controller), "Move box") << handle;
    }
}

// The bubble that shows the values while the tool is dragged (the preference
// "layoutbubbles" on): a window of the desktop, its words translated, gone
// once the handle is let go.
TEST_F(BoxHandles, WhileDraggingABubbleShowsTheTranslatedActionAndValues) {
    // The text of the bubble showing (another, hidden, may stand by).
    auto bubble_text = [] {
        // The text is taken from whichever bubble is on the desktop and visible. "(none)" marks
        // that there is none, which an empty string could not tell apart from a bubble without
        // text.
        juce::Desktop &d = juce::Desktop::getInstance();
        for (int i = 0; i < d.getNumComponents(); ++i)
            if (auto *b = dynamic_cast<qor::app::MyBubbleMessageComponent *>(d.getComponent(i)))
                if (b->isOnDesktop() && b->isVisible()) return b->getText();
        return juce::String("(none)");
    };
    t_hashtab *words = hashtab_new(0);
    // The literal for "scale" is split after the accented letter because a hex escape takes in all
    // the hex digits that follow, and the c of "chelle" is one. The p in the word for "move" is
    // not a hex digit, so that literal needs no split.
    for (const auto &[from, to] : std::vector<std::pair<const char *, const char *>>{
             {"scale", "\xc3\xa9" "chelle"}, {"scale spacing", "espacement"}, {"move", "d\xc3\xa9placer"},
             {"width", "largeur"}, {"height", "hauteur"}})
        hashtab_storesym(words, gensym(from), gensym(to));
    translation_core_map(words);
    preferences_setlong("layoutbubbles", 1);
    object *p = patcher();
    t_jbox *a = box(p, "+ 1", 10, 10), *b = box(p, "+ 2", 110, 10);
    patcherview *x = view(p);
    struct drag {
        int handle;
        juce::Point<double> by;
        juce::ModifierKeys mods;
        const char *shown;
    };
    // The scaling rows give only the start of the text, up to "largeur=", and leave the
    // percentages open. The moving row is given up to its values, which are the drag itself: 10
    // and 5.
    for (const drag &d : std::vector<drag>{
             {handleRight, {150, 0}, {}, "\xc3\xa9" "chelle: largeur="},
             {handleRight, {150, 0}, kCommand, "espacement: largeur="},
             {handleInside, {10, 5}, {}, "d\xc3\xa9placer: \xce\x94x=10 \xce\x94y=5"}}) {
        auto t = tool(x, BoxScalingComponent::scale, {a, b}, d.handle);
        t->dragBy(d.by, d.mods);
        const juce::String shown = bubble_text();
        // The expected text holds UTF-8 bytes, so it is converted explicitly and not left to the
        // plain const char * constructor of juce::String, which is meant for ASCII.
        EXPECT_TRUE(shown.startsWith(juce::String::fromUTF8(d.shown))) << shown;
        if (d.handle != handleInside) EXPECT_TRUE(shown.contains("% hauteur=") && shown.endsWith("%")) << shown;
        t->release();
        EXPECT_EQ(bubble_text(), "(none)") << "the bubble goes with the release";
        // Puts the boxes back, so the next drag starts from the same rectangles.
        jpatchercontroller_undo(x->canvas->controller);
    }
    // The preference and the word map are global and would reach other tests. The map is taken out
    // of use before its table is freed.
    preferences_setlong("layoutbubbles", 0);
    translation_core_map(nullptr);
    object_free(words);
}

TEST_F(BoxHandles, EachScaleIsOneUndoStep) {
    object *p = patcher();
    t_jbox *a = box(p, "+ 1", 10, 10), *b = box(p, "+ 2", 110, 10);
    patcherview *x = view(p);
    object *controller = x->canvas->controller;
    const t_rect ra = rect(a), rb = rect(b);
    auto t = tool(x, BoxScalingComponent::scale, {a, b}, handleRight);
    // Three drags within one press. They must add up to a single step, made when the handle is let
    // go, so one undo returns both boxes to where they were before the press.
    for (double d : {20.0, 60.0, 160.0}) t->dragBy({d, 0}, {});
    t->release();
    // Makes sure the drag moved something. Otherwise the comparisons after the undo would pass
    // without testing anything.
    ASSERT_NE(rect(b).x, rb.x);
    ASSERT_EQ(jpatchercontroller_undo(controller), 0);
    EXPECT_DOUBLE_EQ(rect(a).width, ra.width);
    EXPECT_DOUBLE_EQ(rect(b).x, rb.x);
    EXPECT_DOUBLE_EQ(rect(b).width, rb.width);
    EXPECT_FALSE(jpatchercontroller_canundo(controller));
}

// --- Group frames -------------------------------------------------------------------------------------

TEST_F(BoxHandles, AGroupShowsAFrameThatFollowsSelectionAndLock) {
    object *p = patcher();
    t_jbox *a = box(p, "+ 1", 10, 10), *b = box(p, "+ 2", 110, 60), *c = box(p, "+ 3", 300, 300);
    patcherview *x = view(p);
    std::vector<atom> both{O(a), O(b)};
    object *g = jboxgroup_newforpatcherview(&x->ob, p, 2, both.data());
    ASSERT_NE(g, nullptr);
    BoxGroupComponent *frame = x->canvas->groupFrameFor(g);
    ASSERT_NE(frame, nullptr);
    ASSERT_FALSE(x->canvas->getLocked());
    EXPECT_FALSE(frame->isSelected());
    EXPECT_EQ(frame->getParentComponent(), x->canvas->getToolsLayer());
    EXPECT_DOUBLE_EQ(frame->getRect().x, 10);
    // Selecting one member is enough to select the frame. That also moves it from the tools layer
    // to the layer that is hidden while dragging, so the parent tells the two states apart.
    select(x, {b});
    EXPECT_TRUE(frame->isSelected());
    EXPECT_EQ(frame->getParentComponent(), x->canvas->getHideWhenDraggingLayer());
    select(x, {c});
    EXPECT_FALSE(frame->isSelected());
    // A frame takes no clicks inside its rectangle.
    EXPECT_FALSE(frame->hitTest(frame->getWidth() / 2, frame->getHeight() / 2));
    patcherview_setlocked(x, 1);
    // Locking takes the frame off its layer but does not destroy it. The same pointer is found
    // again after unlocking, so frame stays good for the rest of the test.
    EXPECT_EQ(frame->getParentComponent(), nullptr);
    patcherview_setlocked(x, 0);
    ASSERT_EQ(x->canvas->groupFrameFor(g), frame);
    EXPECT_NE(frame->getParentComponent(), nullptr);
    // Moving a member moves the frame.
    t_rect r = rect(a);
    r.x = 0;
    jbox_set_patching_rect(a, &r);
    // The frame is the bounds of its members. Box a at 0 is now the leftmost, so the left edge
    // moves from 10 to 0.
    EXPECT_DOUBLE_EQ(x->canvas->groupFrameFor(g)->getRect().x, 0);
    // Its handles space the boxes: they keep their sizes (Command scales them).
    select(x, {b});
    ASSERT_TRUE(frame->isSelected());
    frame->pressAt(handleRight);
    const t_rect span = frame->getRect();
    // The span is now 0 to 170, so dragging by its width doubles the distances: b goes from 110 to
    // 220 and keeps its width of 60. The frame is then 220 + 60 - 0 = 280 wide.
    frame->dragBy({span.width, 0}, {});
    frame->release();
    EXPECT_DOUBLE_EQ(rect(b).x, span.x + (110 - span.x) * 2);
    EXPECT_DOUBLE_EQ(rect(b).width, 60);
    EXPECT_DOUBLE_EQ(x->canvas->groupFrameFor(g)->getRect().width, rect(b).x + 60 - span.x);
    // A freed member leaves the group (which keeps its frame around the rest).
    object_free(B(a));
    // The box was freed directly, and the group lives on with one member. Removing it through the
    // controller would have deleted a group of two. The frame shrinks to b alone.
    ASSERT_NE(x->canvas->groupFrameFor(g), nullptr);
    EXPECT_DOUBLE_EQ(x->canvas->groupFrameFor(g)->getRect().x, rect(b).x);
    EXPECT_EQ(x->canvas->groupFrameFor(g)->getBoxes(), std::vector<object *>{B(b)});
}

// --- The circular menu ----------------------------------------------------------------------------------

TEST_F(BoxHandles, TheButtonsStripRunsAlongTheLeftEdgeShortenedByATenth) {
    struct row {
        double h, px, py;
        bool over;
    };
    // At height 100 the rows bound the strip at x from 7 up to 13 and y from 17 up to 83. The
    // lower ends are included and the upper ends are not: 7, 17 hits, while 13 and 83 miss. The
    // points given for heights 7 and 8 lie within the same x limits but hit nothing.
    const row rows[] = {{7, 8, 3.5, false},    {100, 7, 17, true},    {100, 12.9, 82.9, true},
                        {100, 13, 50, false},  {100, 6.9, 50, false}, {100, 8, 16.9, false},
                        {100, 8, 83, false},   {8, 8, 7.8, false}};
    for (const row &r : rows)
        EXPECT_EQ(PostCircularMenu::isCanvasPointOverButton({0, 0, 80, r.h}, {r.px, r.py}), r.over)
            << r.h << " " << r.px << "," << r.py;
}

TEST_F(BoxHandles, AnItemsLeadingMarksDisableOrCheckIt) {
    struct row {
        const char *text, *shown;
        bool disabled, checked;
    };
    // One mark at most is taken off. In "(!x" the parenthesis disables the item and the
    // exclamation mark stays as part of the text, so the item is not checked. "!(x" works the
    // other way round.
    const row rows[] = {{"x", "x", false, false},  {"(x", "x", true, false},   {"!x", "x", false, true},
                        {"(!x", "!x", true, false}, {"!(x", "(x", false, true}, {"", "", false, false}};
    for (const row &r : rows) {
        // Both start as true, so the function has to write false itself for a plain item. A flag
        // it left untouched would fail the check.
        bool disabled = true, checked = true;
        EXPECT_EQ(PostCircularMenu::parseItemText(r.text, disabled, checked), r.shown) << r.text;
        EXPECT_EQ(disabled, r.disabled) << r.text;
        EXPECT_EQ(checked, r.checked) << r.text;
    }
}

// A menu of a plain command and an enumerating one, both answered by the view.
symbol *test_menu(const char *id) {
    jcommand_new(S("bh_plain"), S("Plain Thing"), S("patcherview"), nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    // Unlike the plain command, this one names bh_enumerate, the method the view is asked for its
    // items when the menu is built. list_items() answers it from g_items, so a test has to fill
    // that list before calling makePopup().
    jcommand_new(S("bh_list"), S("Listed"), S("patcherview"), nullptr, S("bh_enumerate"), nullptr, nullptr, nullptr,
                 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    std::vector<atom> items{qor::test::S("bh_plain"), qor::test::S("-"), qor::test::S("bh_list")};
    jmenu_new(S(id), S("Test"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0,
              static_cast<long>(items.size()), items.data());
    return S(id);
}

TEST_F(BoxHandles, AnEmptyNestedSubmenuAddsNothing) {
    object *p = patcher();
    t_jbox *b = box(p, "+ 1", 10, 10);
    patcherview *x = view(p);
    for (const bool empty : {true, false}) {
        // The two marker items open and close a nested level and do not appear as rows. With
        // nothing between them the level would be empty, and no row leading to it may be added.
        g_items = empty ? std::vector<const char *>{"one", "##pushsubmenu##", "##popsubmenu##"}
                        : std::vector<const char *>{"one", "##pushsubmenu##", "two", "##popsubmenu##"};
        PostCircularMenu menu(B(b), &x->ob, false, {0, 0}, test_menu("bh_menu_nested"));
        ASSERT_TRUE(menu.makePopup());
        const auto &rows = menu.getPopups()[0].rows;
        int submenus = 0;
        // A row leads to a submenu when its submenu number is 0 or more, so this sum counts such
        // rows in the top popup.
        for (const auto &r : rows) submenus += r.submenu >= 0;
        EXPECT_EQ(submenus, empty ? 0 : 1) << empty;
    }
}

TEST_F(BoxHandles, ChoosingAPlainItemSendsItsCommandWithIndexZeroTheTextAndTheBox) {
    object *p = patcher();
    t_jbox *b = box(p, "+ 1", 10, 10);
    patcherview *x = view(p);
    g_items = {"(off", "!on", "plain"};
    // Static, so the hooks can reach them without capturing anything. They keep their values
    // between runs, which is why the loop sets them afresh each time.
    static long s_pick = 0;
    static std::string s_pick_text;
    // Stands for the user's click in two stages: when the menu opens, the row with the wanted text
    // gives its id, and the popup hook then returns that id as the choice. The ids are known only
    // once the menu is built. If no row matches, 0 is returned and no command is expected to be
    // sent.
    PostCircularMenu::calls().opened = [](PostCircularMenu &m) {
        for (const auto &r : m.getPopups()[0].rows)
            if (r.text == s_pick_text) s_pick = r.id;
    };
    PostCircularMenu::calls().popup_centered = [](t_jpopupmenu *, t_pt, int) { return static_cast<int>(s_pick); };
    for (const char *pick : {"Plain Thing", "plain"}) {
        s_pick_text = pick;
        s_pick = 0;
        g_choices.clear();
        PostCircularMenu menu(B(b), &x->ob, false, {0, 0}, test_menu("bh_menu_choice"));
        ASSERT_TRUE(menu.makePopup());
        // The header names the box's class; the listed items keep their marks.
        const auto &rows = menu.getPopups()[0].rows;
        ASSERT_FALSE(rows.empty());
        EXPECT_TRUE(rows[0].header);
        // The header shows the class taken from the box's text "+ 1", without the argument.
        EXPECT_EQ(rows[0].text, "+");
        bool sawDisabled = false, sawChecked = false;
        for (const auto &r : rows) {
            sawDisabled = sawDisabled || (r.text == "off" && r.disabled);
            sawChecked = sawChecked || (r.text == "on" && r.checked);
        }
        EXPECT_TRUE(sawDisabled && sawChecked);
        menu.popup();
        ASSERT_EQ(g_choices.size(), 1u) << pick;
        const heard_choice &h = g_choices[0];
        EXPECT_EQ(h.selector, std::string(pick) == "plain" ? "bh_list" : "bh_plain");
        // For a listed item the index is its place in the list counted from zero, disabled items
        // included: "(off" is 0, "!on" is 1 and "plain" is 2. The plain command has no list and
        // sends 0.
        EXPECT_EQ(h.index, std::string(pick) == "plain" ? 2 : 0);
        EXPECT_EQ(h.text, pick);
        EXPECT_EQ(h.box, B(b));
        EXPECT_EQ(h.values, nullptr);
    }
}

TEST_F(BoxHandles, TheShippedBoxMenuSelectsTheBoxAndItsChoiceEditsThePatcher) {
    object *p = patcher();
    t_jbox *a = box(p, "+ 1", 10, 10), *b = box(p, "+ 2", 110, 10);
    patcherview *x = view(p);
    // Box a is selected first, so the later checks show that opening the menu on b replaces the
    // selection and does not add to it.
    select(x, {a});
    auto count = [p] {
        long n = 0;
        // Walks the patcher's own list of boxes, so the count reflects what is in the patcher and
        // not what the view shows.
        for (object *o = jpatcher_get_firstobject(p); o; o = jbox_get_nextobject(reinterpret_cast<t_jbox *>(o))) ++n;
        return n;
    };
    static std::vector<std::string> s_rows;
    static long s_pick = 0;
    s_rows.clear();
    s_pick = 0;
    PostCircularMenu::calls().opened = [](PostCircularMenu &m) {
        for (const auto &r : m.getPopups()[0].rows) {
            s_rows.push_back(r.separator ? "-" : r.text);
            if (r.text == "Delete") s_pick = r.id;
        }
    };
    // The box is selected when the menu opens, before the choice.
    static bool s_selectedAtOpen = false;
    static patcherview *s_view = nullptr;
    static t_jbox *s_box = nullptr;
    s_view = x;
    s_box = b;
    PostCircularMenu::calls().popup_centered = [](t_jpopupmenu *, t_pt, int) {
        // Looked at inside the hook, before the chosen command runs. Afterwards b has been deleted
        // and could no longer be asked about.
        s_selectedAtOpen = patcherview_isboxselected(&s_view->ob, B(s_box)) != 0;
        return static_cast<int>(s_pick);
    };
    PostCircularMenu::show(B(b), &x->ob, {100, 100});
    EXPECT_EQ(s_rows, (std::vector<std::string>{"+", "Open Help", "-", "Bring to Front", "Send to Back", "-", "Cut",
                                                "Copy", "Duplicate", "Delete"}));
    EXPECT_TRUE(s_selectedAtOpen);
    EXPECT_FALSE(component(x, a)->isSelected());
    // One box left means that Delete took b alone. Had a still been selected along with it, none
    // would remain.
    EXPECT_EQ(count(), 1);
    ASSERT_EQ(jpatchercontroller_undo(x->canvas->controller), 0);
    EXPECT_EQ(count(), 2);
    // The commands run through the controller's own messages too.
    static std::string s_want;
    s_want = "Duplicate";
    PostCircularMenu::calls().opened = [](PostCircularMenu &m) {
        for (const auto &r : m.getPopups()[0].rows)
            if (r.text == s_want) s_pick = r.id;
    };
    // The popup hook installed earlier is still in place and returns the id that the new opened
    // hook picks. The menu is opened on a, which was not deleted, and one duplicate brings the two
    // boxes to three.
    PostCircularMenu::show(B(a), &x->ob, {100, 100});
    EXPECT_EQ(count(), 3);
}

TEST_F(BoxHandles, TheInletMenuListsTheBoxsInletsForReading) {
    object *p = patcher();
    t_jbox *b = box(p, "+ 1", 10, 10);
    patcherview *x = view(p);
    static std::vector<PostCircularMenu::Row> s_rows;
    s_rows.clear();
    // The rows are copied out of the menu, since the menu itself belongs to showInletMenu() and is
    // not at hand after that call returns.
    PostCircularMenu::calls().opened = [](PostCircularMenu &m) { s_rows = m.getPopups()[0].rows; };
    // Returns 0, the answer for a menu closed without a choice.
    PostCircularMenu::calls().popup_abovebox = [](t_jpopupmenu *, object *, object *, int, int) { return 0; };
    PostCircularMenu::showInletMenu(B(b), &x->ob, 0, 0);
    // One header and a row for each of the two inlets of "+ 1".
    ASSERT_EQ(s_rows.size(), 3u);
    EXPECT_TRUE(s_rows[0].header);
    EXPECT_EQ(s_rows[0].text, "Inlets");
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_TRUE(s_rows[i].disabled) << i;
        // rfind() with start position 0 can match only at the beginning, so this asks whether the
        // text starts with the inlet's number, counted from 1, as in "1: ".
        EXPECT_EQ(s_rows[i].text.rfind(std::to_string(i) + ": ", 0), 0u) << s_rows[i].text;
        EXPECT_EQ(s_rows[i].id & 0x40000000, 0x40000000) << i;
    }
}

TEST_F(BoxHandles, AMenuThatIsMissingOrOffersNothingShowsNothing) {
    object *p = patcher();
    t_jbox *b = box(p, "+ 1", 10, 10);
    patcherview *x = view(p);
    PostCircularMenu missing(B(b), &x->ob, false, {0, 0}, S("bh_no_such_menu"));
    EXPECT_FALSE(missing.makePopup());
    jcommand_new(S("bh_list"), S("Listed"), S("patcherview"), nullptr, S("bh_enumerate"), nullptr, nullptr, nullptr,
                 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    atom only = qor::test::S("bh_list");
    jmenu_new(S("bh_menu_empty"), S("Test"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 1, &only);
    // The menu's single command takes its items from this list, so with the list empty there is
    // nothing to show and makePopup() must return false.
    g_items = {};
    {
        // In a block of its own, so that this menu has been destroyed by the time the view's
        // "menu" entry is looked up below. There a nonzero result means that no such entry was
        // found.
        PostCircularMenu empty(B(b), &x->ob, false, {0, 0}, S("bh_menu_empty"));
        EXPECT_FALSE(empty.makePopup());
    }
    // The view's "menu" entry is what it was before.
    object *entry = nullptr;
    EXPECT_NE(object_obex_lookup(&x->ob, S("menu"), &entry), 0);
}

}  // namespace
