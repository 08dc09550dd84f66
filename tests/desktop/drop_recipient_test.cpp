// Drops on an Xvfb of the test's own: which action a drop runs (the first, or
// one chosen from the menu), its menu entries, the boxes it makes (placement,
// flags, one undoable step), and the drop target's side: the hover timer,
// "dragfail" against "dragdrop", keyed file drags, text from other programs,
// a real file dragged in by a second X client speaking XDND, and the Option
// key's menu bringing the window forward.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "desktop/dragdrop/drop_recipient.h"
#include "desktop/popups/popup_menu.h"
#include "drop_standins.h"
#include "qor/qor.h"
#include "qor/qor_drag.h"
#include "test_support.h"
#include "toolkit_display.h"
#include "xdnd_source.h"

#undef KeyPress
#undef KeyRelease

namespace {

namespace drop = qor::test::drop;
using drop::rec;
using drop::S;

// A component that is a drop target for one receiver.
class Target : public juce::Component, public qor::desktop::DragRecipient {
public:
    // The receiver is a plain pointer that this component neither owns nor frees, so whoever
    // creates one must keep it alive, or be testing what happens when it goes.
    explicit Target(object *receiver) : DragRecipient(this), receiver_(receiver) {}
    object *getDragReceiver() override { return receiver_; }
    // Reads the view from the shared record at each call, so two targets with different receivers
    // still report the same view.
    object *getDragReference() override { return rec().view; }
    void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::darkslategrey); }

private:
    object *receiver_;
};

// What the recording menu was shown and answers.
struct menu_record {
    // Counts calls, so a test can tell a menu that was dismissed (shown 1, answer 0) from one that
    // never came up (shown 0).
    long shown = 0;
    std::vector<std::string> texts;
    std::vector<std::vector<unsigned int>> icons;
    long x = 0, y = 0;
    // Counted from 1 in the order of the entries; 0 means dismissed. With two actions, 2 picks the
    // second, while 3 picks nothing.
    long answer = 0;
};
menu_record g_menu;

// Stands in for the popup menu: it returns at once with the prepared answer instead of waiting for
// a user. Texts and icon pixels are copied, because the tests read them after the drop has
// returned and the caller's arrays need not outlive this call.
long recording_menu(long count, const char *const *texts, const unsigned int *const *icons, long x, long y) {
    ++g_menu.shown;
    g_menu.texts.assign(texts, texts + count);
    g_menu.icons.clear();
    // Reads 100 pixels from each icon, so every entry must come with an icon of at least that
    // size, even one that has no colour to show.
    for (long i = 0; i < count; ++i) g_menu.icons.emplace_back(icons[i], icons[i] + 100);
    g_menu.x = x;
    g_menu.y = y;
    return g_menu.answer;
}

// Searching backwards from position 0 can match only at the very start, so this is a "starts with"
// test: "drag_test" counts "drag_test 0 first" and "drag_test 1 each", but no line that has the
// word further in.
long count_of(const std::string &prefix) {
    return std::count_if(rec().log.begin(), rec().log.end(),
                         [&](const std::string &s) { return s.rfind(prefix, 0) == 0; });
}
// Compares the whole line, unlike count_of: "dragdrop 60" does not match "dragdrop 60 60".
bool logged(const std::string &line) {
    return std::find(rec().log.begin(), rec().log.end(), line) != rec().log.end();
}
// The log without the lines of the given prefixes.
std::vector<std::string> log_without(std::initializer_list<const char *> prefixes) {
    // Builds a copy and leaves the record alone, so one test can filter the same log in several
    // ways. The order of the remaining lines is kept, which is what the tests compare.
    std::vector<std::string> out;
    for (const std::string &s : rec().log)
        if (std::none_of(prefixes.begin(), prefixes.end(), [&](const char *p) { return s.rfind(p, 0) == 0; }))
            out.push_back(s);
    return out;
}

// Gives each test a fresh record, a receiver and a view, with the recording menu in place of the
// real one. Tests set rec().accepts and rec().actions to say how the receiver will answer, act
// through the drag functions or a Target, and then compare the log.
class Drop : public qor::test::toolkit_display_test {
protected:
    static void SetUpTestSuite() { start_on_program_display(); }
    void SetUp() override {
        toolkit_display_test::SetUp();
        drop::reset();
        drop::bind_controller();
        g_menu = menu_record{};
        jdrag_setmenufn(recording_menu);
        receiver_ = drop::new_receiver();
        view_ = drop::new_view();
        // Target::getDragReference hands this out, so it has to be set before a target is asked
        // about a drag.
        rec().view = view_;
    }
    void TearDown() override {
        jdrag_setmenufn(nullptr);
        // Starts an empty drag before the items of the last one are freed below.
        jdrag_new();
        for (object *o : items_) object_free(o);
        // The window goes before the receiver, because Target keeps a plain pointer to it and
        // could still be called while it exists.
        window_.reset();
        if (receiver_) object_free(receiver_);
        if (view_) drop::free_view(view_);
        drop::reset();
    }
    // A drag of n items named a, b, c... with the receiver's actions.
    t_jdrag *drag_of(long n) {
        // The items stay in items_ until TearDown, so a test may call this repeatedly: seven rows
        // of three items leave 21 to free. Names count up from 'a', which gives letters for up to
        // 26 items.
        t_jdrag *d = jdrag_new();
        for (long i = 0; i < n; ++i) {
            items_.push_back(drop::new_item(std::string(1, static_cast<char>('a' + i)).c_str()));
            jdrag_addsource(d, items_.back());
        }
        return d;
    }
    void offer(t_jdrag *d) {
        // Old actions are dropped first so that just the receiver's answer counts. The receiver
        // reads rec().accepts and rec().actions when asked, so set both before calling this. The
        // question itself logs "acceptsdrag", which is why callers filter that prefix out.
        jdrag_clearactions(d);
        object_method(receiver_, S("acceptsdrag"), d, view_);
    }
    // The drop target as a window of its own at (x, y).
    Target &show_target(int x = 100, int y = 100) {
        window_ = std::make_unique<Target>(receiver_);
        window_->setBounds(x, y, 300, 200);
        window_->addToDesktop(0);
        window_->setVisible(true);
        // An EXPECT and not an ASSERT, since ASSERT returns without a value and this function has
        // to return a reference. Callers use the peer's native handle, so the wait covers the peer
        // as well as visibility.
        EXPECT_TRUE(dispatch_until([&] { return window_->isShowing() && window_->getPeer(); }));
        XSync(atoms_, False);
        return *window_;
    }

    object *receiver_ = nullptr;
    object *view_ = nullptr;
    std::vector<object *> items_;
    std::unique_ptr<Target> window_;
};

using action = drop::record::action;

// --- Running the drop -------------------------------------------------------------------------------

TEST_F(Drop, ChoosesTheFirstActionOrTheOneFromTheMenu) {
    struct row {
        const char *what;
        std::vector<action> actions;
        bool forcemenu;
        long answer;
        long menus;                    // times the menu was shown
        std::vector<std::string> ran;  // the action runs, in order
    };
    // The last member says whether the action is run once per item. With three items, "first" runs
    // once, for item 0, while "each" runs for items 0, 1 and 2.
    const action first{"drag_test", "first", false}, second{"drag_test", "second", false},
        each{"drag_test", "each", true};
    // An answer of 2 in the first row has no effect, because without forcemenu the menu is not
    // shown and the first action runs. Forcing the menu with a single action, or with none, shows
    // no menu either: there is nothing to choose.
    const std::vector<row> rows = {
        {"two actions, no menu asked", {first, second}, false, 2, 0, {"drag_test 0 first"}},
        {"forcemenu, second chosen", {first, second}, true, 2, 1, {"drag_test 0 second"}},
        {"forcemenu, menu dismissed", {first, second}, true, 0, 1, {}},
        {"forcemenu, answer out of range", {first, second}, true, 3, 1, {}},
        {"forcemenu, one action", {first}, true, 1, 0, {"drag_test 0 first"}},
        {"no actions", {}, true, 1, 0, {}},
        {"iterated over three items", {each}, false, 0, 0, {"drag_test 0 each", "drag_test 1 each", "drag_test 2 each"}},
    };
    for (const row &r : rows) {
        // The rows share one fixture, so the log and the menu record are emptied for each;
        // otherwise the counts would add up from row to row.
        rec().log.clear();
        rec().accepts = 1;
        rec().actions = r.actions;
        g_menu = menu_record{};
        g_menu.answer = r.answer;
        t_jdrag *d = drag_of(3);
        jdrag_setforcemenu(d, r.forcemenu);
        offer(d);
        jdrag_process_drop(d, receiver_, view_, S("dropaction"), nullptr, 0, 0);
        EXPECT_EQ(g_menu.shown, r.menus) << r.what;
        EXPECT_EQ(log_without({"acceptsdrag", "selectdropped"}), r.ran) << r.what;
        // Each run tells the first item first.
        EXPECT_EQ(count_of("selectdropped"), static_cast<long>(r.ran.size())) << r.what;
    }
}

TEST_F(Drop, DropPointIsRoundedHalvesUp) {
    // The rule is floor(v + 0.5): -2.5 gives floor(-2.0) = -2, and -2.6 gives floor(-2.1) = -3.
    // Rounding halves away from zero would turn -2.5 into -3 and fail here.
    const std::vector<std::pair<double, long>> cases = {{10.5, 11}, {-2.5, -2}, {-2.6, -3}, {3.49, 3}, {0, 0}};
    t_jdrag *d = drag_of(1);
    for (const auto &[given, whole] : cases) {
        // Y gets the negated value, so each case also tests the opposite sign: 10.5 is expected as
        // x = 11 and y = -10.
        jdrag_process_drop(d, receiver_, view_, S("dropaction"), nullptr, given, -given);
        double x = 0, y = 0;
        jdrag_getlocation(d, nullptr, &x, &y);
        EXPECT_EQ(x, static_cast<double>(whole)) << given;
        EXPECT_EQ(y, std::floor(-given + 0.5)) << given;
    }
}

TEST_F(Drop, MenuEntriesNameTheItemOnceAndShowColours) {
    t_jdrag *d = jdrag_new();
    // The name holds percent sequences of its own. They must come out as plain text, which shows
    // that the name is inserted and not used as a format again.
    items_.push_back(drop::new_item("100% %s %n"));
    jdrag_addsource(d, items_.back());
    jdrag_setglobalcoords(d, 320, 240);
    jdrag_setforcemenu(d, 1);
    std::string long_name;
    // 200 characters of three bytes make 600 bytes, well over the 255 an entry may have. 255 is 85
    // whole characters, so a length that is no multiple of 3 would mean a cut inside one.
    for (int i = 0; i < 200; ++i) long_name += "\xe2\x82\xac";  // three-byte characters
    // A colour action reads its target's colour attribute for the icon.
    object *colour_target = static_cast<object *>(object_new(S("nobox"), S("colordrag")));
    ASSERT_NE(colour_target, nullptr);
    // Red, green, blue and alpha. As a pixel, alpha comes first: 0.5 of 255 is 127.5, which gives
    // 0x80, and full blue gives 0xff, hence the 0x800000ff expected below.
    t_jrgba blue{0, 0, 1, 0.5};
    atom rgba[4];
    // Walks the colour as an array from its first member, which relies on the four components
    // being adjacent and in the order red, green, blue, alpha.
    for (int i = 0; i < 4; ++i) atom_setfloat(rgba + i, (&blue.red)[i]);
    object_attr_setvalueof(colour_target, S("color"), 4, rgba);
    jdrag_add(d, colour_target, S("drag_applycolor"), "Apply %s", S("color"));
    jdrag_add(d, nullptr, S("drag_test"), "Read %s into %s", S("x"));
    jdrag_add(d, nullptr, S("drag_test"), (long_name + " %s").c_str(), S("y"));
    g_menu.answer = 0;
    jdrag_process_drop(d, receiver_, view_, S("dropaction"), nullptr, 0, 0);
    // Stops the test here if the menu did not appear, as the indexing below needs three recorded
    // entries.
    ASSERT_EQ(g_menu.shown, 1);
    ASSERT_EQ(g_menu.texts.size(), 3u);
    EXPECT_EQ(g_menu.texts[0], "Apply 100% %s %n");
    // The first %s takes the item's name and the second is left as written; the %s inside the name
    // is not filled either.
    EXPECT_EQ(g_menu.texts[1], "Read 100% %s %n into %s");
    EXPECT_LE(g_menu.texts[2].size(), 255u);
    EXPECT_EQ(g_menu.texts[2].size() % 3, 0u) << "a character was split";
    // The menu opens at the drag's global coordinates, not at the drop point, which was 0, 0 in
    // this call.
    EXPECT_EQ(g_menu.x, 320);
    EXPECT_EQ(g_menu.y, 240);
    // Half-transparent blue, and transparent squares for the others.
    EXPECT_TRUE(std::all_of(g_menu.icons[0].begin(), g_menu.icons[0].end(),
                            [](unsigned int p) { return p == 0x800000ffu; }));
    EXPECT_TRUE(std::all_of(g_menu.icons[1].begin(), g_menu.icons[1].end(), [](unsigned int p) { return p == 0; }));
    EXPECT_TRUE(rec().log.empty() || log_without({"selectdropped"}).empty()) << "a dismissed menu runs nothing";
    object_free(colour_target);
}

// --- Boxes made by the drop -------------------------------------------------------------------------

TEST_F(Drop, BoxesStepDownFromTheDropPointInOneStepEach) {
    rec().accepts = 1;
    rec().actions = {{"drag_create", "make", true}};
    t_jdrag *d = drag_of(3);
    offer(d);
    // The drop point is rounded first, 100.4 to 100 and 50.5 to 51. Each further box then lies 25
    // to the right and 25 down: 100, 51, then 125, 76, then 150, 101.
    jdrag_process_drop(d, receiver_, view_, S("dropaction"), nullptr, 100.4, 50.5);
    ASSERT_EQ(rec().positions.size(), 3u);
    EXPECT_EQ(rec().positions[0], (std::vector<double>{100, 51}));
    EXPECT_EQ(rec().positions[1], (std::vector<double>{125, 76}));
    EXPECT_EQ(rec().positions[2], (std::vector<double>{150, 101}));
    // Brought to front, selected and recorded as recently used.
    EXPECT_EQ(rec().flags, (std::vector<long>{0x811, 0x811, 0x811}));
    // One transaction per box, the view attached only while creating.
    const std::vector<std::string> one = {"setpatcherview view", "begin insertobject", "create",
                                          "setpatcherview null"};
    // The whole order matters: "begin" and "end" enclose one box, so each can be undone by itself,
    // and the receiver hears of the box before its step is closed. With three items that makes 18
    // lines.
    std::vector<std::string> expected;
    for (const char *name : {"a", "b", "c"}) {
        expected.insert(expected.end(), one.begin(), one.end());
        expected.push_back(std::string("dragobjectcreated ") + name);
        expected.push_back("end");
    }
    EXPECT_EQ(log_without({"acceptsdrag", "selectdropped"}), expected);
}

TEST_F(Drop, BoxLocationPlacesOneBoxAboveItAndIsCleared) {
    struct row {
        char integer;
        double boxx, boxy;
        std::vector<double> first;
    };
    // The box goes 40 above the given one: 300 - 40 = 260. Without integer coordinates x stays
    // 10.5. With them 10.5 becomes 11, -2.5 becomes -3 and 300.5 - 40 = 260.5 becomes 261. The
    // drop point rounds differently: there -2.5 becomes -2.
    const std::vector<row> rows = {
        {0, 10.5, 300, {10.5, 260}},
        {1, 10.5, 300, {11, 260}},
        {1, -2.5, 300.5, {-3, 261}},  // halves away from zero
    };
    for (const row &r : rows) {
        drop::reset();
        drop::patcher_of(view_)->integercoordinates = r.integer;
        object *box = drop::new_box(view_, r.boxx, r.boxy);
        t_jdrag *d = drag_of(2);
        rec().accepts = 1;
        rec().actions = {{"drag_test", "x", false}};
        offer(d);
        // The action makes no box; this call is here to give the drag the drop point 7, 8, which
        // the second box falls back to.
        jdrag_process_drop(d, receiver_, view_, S("dropaction"), nullptr, 7, 8);
        jdrag_setboxlocation(d, box);
        // One dictionary serves both creations and is still the test's to free, so creating a box
        // must not consume it.
        t_dictionary *dict = dictionary_sprintf("@qorclass newobj @text \"x\"");
        jdrag_createobject(d, view_, dict, 0);
        jdrag_createobject(d, view_, dict, 0);
        object_free(dict);
        ASSERT_EQ(rec().positions.size(), 2u);
        EXPECT_EQ(rec().positions[0], r.first) << r.boxx << " integer " << int(r.integer);
        EXPECT_EQ(rec().positions[1], (std::vector<double>{7, 8})) << "the box location is used once";
        // The two values differ in the bit 0x20 alone, set for the box placed by the box location
        // and absent for the one placed at the drop point.
        EXPECT_EQ(rec().flags[0], 0x831);  // moved clear of others, and selected
        EXPECT_EQ(rec().flags[1], 0x811);
        object_free(box);
    }
}

TEST_F(Drop, CreationDetails) {
    t_jdrag *d = drag_of(1);
    // No actions have been added, so nothing runs; the call sets 5, 5 as the drop point for the
    // creations below.
    jdrag_process_drop(d, receiver_, view_, S("dropaction"), nullptr, 5, 5);
    // A dictionary with its own rectangle keeps it.
    t_dictionary *placed = dictionary_sprintf("@qorclass newobj @patching_rect 1. 2. 3. 4.");
    EXPECT_NE(jdrag_createobject(d, view_, placed, 0), nullptr);
    object_free(placed);
    // No coordinates were passed for this box: the rectangle in the dictionary wins over the drop
    // point.
    EXPECT_TRUE(rec().positions.back().empty());
    // The texts of object and message boxes.
    jdrag_createnewobj(d, view_, "metro", "100 @active 1", 0);
    EXPECT_EQ(rec().texts.back(), "metro 100 @active 1");
    // Fitted to the text with the automatic box width, unless the class
    // decides its own visibility.
    static qorclass *own = [] {
        // Registered in a static initialiser, so it happens once in the process even if the test
        // is repeated.
        qorclass *c = class_new("test_dropvisible", nullptr, nullptr, sizeof(object), nullptr, 0);
        class_addmethod(c, drop::as_method(+[](object *) {}), "defaultvisibility", ARG_DIRECT, 0);
        class_register(S("box"), c);
        return c;
    }();
    (void)own;
    // The preference belongs to the whole program, so it is put back after the loop. The checks in
    // between are EXPECTs, which do not leave the test early and skip that.
    const char before = preferences_getchar("autofixwidth");
    for (const char on : {0, 1}) {
        preferences_setchar("autofixwidth", on);
        jdrag_createnewobj(d, view_, "metro", "", 0);
        // The bit 0x08 follows the preference for an ordinary class. For the class with its own
        // "defaultvisibility" it stays clear under both settings.
        EXPECT_EQ(rec().flags.back() & 0x08, on ? 0x08 : 0) << int(on);
        jdrag_createnewobj(d, view_, "test_dropvisible", "", 0);
        EXPECT_EQ(rec().flags.back() & 0x08, 0) << int(on);
    }
    preferences_setchar("autofixwidth", before);
    atom args[2];
    // Floats are written with two decimals, 1.257 as 1.26, and whole numbers without any.
    atom_setfloat(args, 1.257);
    atom_setlong(args + 1, 2);
    jdrag_createmessage(d, view_, S("set"), 2, args, 0);
    EXPECT_EQ(rec().texts.back(), "set 1.26 2");
    // The first item clears the select-dropped flag: no selection flags.
    reinterpret_cast<drop::item_probe *>(items_[0])->clear_select = 1;
    rec().accepts = 1;
    rec().actions = {{"drag_create", "make", false}};
    offer(d);
    jdrag_process_drop(d, receiver_, view_, S("dropaction"), nullptr, 5, 5);
    // 0x811 without the selection bits 0x810 leaves 0x01.
    EXPECT_EQ(rec().flags.back(), 0x01);
    // The controller makes nothing: the step is still ended, nobody is told.
    rec().log.clear();
    // Stays set for the rest of this test, so any creation that should succeed belongs above this
    // line.
    rec().refuse_create = true;
    t_dictionary *bad = dictionary_sprintf("@qorclass nosuchclass");
    EXPECT_EQ(jdrag_createobject(d, view_, bad, 0), nullptr);
    object_free(bad);
    EXPECT_EQ(rec().log, (std::vector<std::string>{"setpatcherview view", "begin insertobject", "create",
                                                    "setpatcherview null", "end"}));
    // A view without patcher makes nothing and asks nothing.
    rec().log.clear();
    object *lone = drop::new_view();
    // Fetched while the view still leads to it; the patcher is then freed by hand at the end,
    // before the view.
    drop::standin *p = drop::patcher_of(lone);
    object_free(p->controller);
    p->controller = nullptr;
    t_dictionary *dict = dictionary_sprintf("@qorclass newobj");
    EXPECT_EQ(jdrag_createobject(d, lone, dict, 0), nullptr);
    object_free(dict);
    // Not even "begin insertobject" is logged, so no empty undo step is opened for a view that
    // cannot make a box.
    EXPECT_TRUE(rec().log.empty());
    object_free(&p->ob);
    object_free(lone);
}

// --- The drop target ----------------------------------------------------------------------------------

juce::DragAndDropTarget::SourceDetails details_of(t_jdrag *d, int x, int y) {
    // The drag travels as its text form, which the target has to turn back into the drag. The
    // point is in the target's own coordinates, and there is no source component.
    return {juce::var(juce::String(jdrag_tostring(d))), nullptr, {x, y}};
}

TEST_F(Drop, HoverTimerAsksWhileARefusedDragRests) {
    Target &t = show_target();
    // The receiver refuses now but could accept later. The target must still claim interest, or it
    // would get no further calls and could not ask again.
    rec().could_accept = 1;
    t_jdrag *d = drag_of(1);
    EXPECT_TRUE(t.isInterestedInDragSource(details_of(d, 5, 6)));
    EXPECT_EQ(rec().log, (std::vector<std::string>{"acceptsdrag", "couldacceptdrag"}));
    rec().log.clear();
    t.itemDragEnter(details_of(d, 5, 6));
    EXPECT_EQ(rec().log, (std::vector<std::string>{"dragenter 5 6"}));
    // Two moves with no pointer event from the test show that the timer repeats and does not fire
    // just once.
    ASSERT_TRUE(dispatch_until([] { return count_of("dragmove") >= 2; }, 5000));
    // Each tick is at the pointer, in the target's coordinates.
    const juce::Point<int> at = t.getLocalPoint(nullptr, juce::Desktop::getMousePosition());
    EXPECT_TRUE(logged("dragmove" + drop::point(at.x, at.y))) << rec().log.back();
    // A receiver that asks to be asked again gets "acceptsdrag" at once.
    rec().refresh_on_move = 1;
    rec().log.clear();
    ASSERT_TRUE(dispatch_until([] { return count_of("acceptsdrag") >= 1; }, 5000));
    // Dropping with no action fails, and stops the timer.
    rec().log.clear();
    t.itemDropped(details_of(d, 7, 8));
    EXPECT_EQ(rec().log, (std::vector<std::string>{"dragfail"}));
    rec().log.clear();
    // The condition is never true, so this runs the message loop for the full 700 ms. A plain
    // sleep would prove nothing, since timers fire from the loop.
    dispatch_until([] { return false; }, 700);  // longer than a tick
    EXPECT_TRUE(rec().log.empty());
}

TEST_F(Drop, ForeignDescriptionsAreIgnored) {
    Target &t = show_target();
    // The receiver would accept anything, so a description wrongly taken for a drag would show up
    // in the log.
    rec().accepts = 1;
    t_jdrag *d = drag_of(1);
    for (const char *text : {"0x0", "", "hello", "0x1234"}) {
        const juce::DragAndDropTarget::SourceDetails details{juce::var(juce::String(text)), nullptr, {1, 1}};
        EXPECT_FALSE(t.isInterestedInDragSource(details)) << text;
        t.itemDragEnter(details);
        t.itemDropped(details);
        t.itemDragExit(details);
    }
    const juce::DragAndDropTarget::SourceDetails number{juce::var(42), nullptr, {1, 1}};
    EXPECT_FALSE(t.isInterestedInDragSource(number));
    EXPECT_TRUE(rec().log.empty());
    // The counter-check: the same target takes a real drag, so the refusals above came from the
    // descriptions.
    EXPECT_TRUE(t.isInterestedInDragSource(details_of(d, 1, 1)));
}

TEST_F(Drop, ObjectDropWithActionsRunsTheDrop) {
    Target &t = show_target(100, 100);
    rec().accepts = 1;
    rec().actions = {{"drag_test", "first", false}};
    rec().drop_x = 3;
    t_jdrag *d = drag_of(1);
    // This question is what fills in the actions. Without it the drop would find none and end in
    // "dragfail", as in the hover test.
    ASSERT_TRUE(t.isInterestedInDragSource(details_of(d, 10, 20)));
    t.itemDragEnter(details_of(d, 10, 20));
    t.itemDropped(details_of(d, 10, 20));
    EXPECT_EQ(log_without({"selectdropped"}),
              (std::vector<std::string>{"acceptsdrag", "dragenter 10 20", "dragdrop 10 20", "drag_test 0 first"}));
    long gx = 0, gy = 0;
    jdrag_getglobalcoords(d, &gx, &gy);
    // The drop leaves its screen position in the drag, and that is where a menu would open.
    const juce::Point<int> g = t.localPointToGlobal(juce::Point<int>(10, 20));
    EXPECT_EQ(gx, g.x);
    EXPECT_EQ(gy, g.y);
}

TEST_F(Drop, RefusedFileDragKeepsTheActionsOfAnotherTarget) {
    const std::string folder = qor::test::scratch_folder("filedrag");
    const std::string path = folder + "/loop.wav";
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the target is asked about it.
    std::ofstream(path) << "RIFF";
    const juce::StringArray files{juce::String(path)};
    Target a(receiver_);
    object *other_receiver = drop::new_receiver();
    Target b(other_receiver);
    rec().accepts = 1;
    rec().actions = {{"drag_test", "from a", false}};
    ASSERT_TRUE(a.isInterestedInFileDrag(files));
    // Asking with the key of the same files gives back the drag the target set up, with its action
    // and its item, and not an empty one.
    t_jdrag *d = jdrag_newhash(qor::desktop::DragRecipient::fileDragKey(files), nullptr);
    ASSERT_EQ(jdrag_actioncount(d), 1);
    ASSERT_EQ(jdrag_itemcount(d), 1);
    // The item: the full path, its kind, the MD5 of the paths as key.
    object *item = jdrag_getobject(d, 0);
    EXPECT_EQ(object_classname(item), S("filedrag"));
    symbol *name = nullptr;
    object_method(item, S("getname"), &name);
    EXPECT_EQ(name, gensym(path.c_str()));
    char *digest = nullptr;
    // With one file the hashed text is simply its full path. The digest is allocated by the call
    // and freed by the caller below.
    ASSERT_EQ(md5_hash(path.data(), static_cast<long>(path.size()), &digest), 0);
    EXPECT_STREQ(jdrag_getkey(d)->name, digest);
    sysmem_freeptr(digest);

    rec().accepts = 0;
    rec().could_accept = 0;
    // A flat refusal must leave the shared drag as it was: target a may still be the one that gets
    // the drop.
    EXPECT_FALSE(b.isInterestedInFileDrag(files));
    ASSERT_EQ(jdrag_actioncount(d), 1);
    const char *description = nullptr;
    jdrag_getaction(d, 0, &description, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(description, "from a");
    EXPECT_EQ(jdrag_getobject(d, 0), item) << "the same files keep their items";
    // A target that could accept replaces them.
    rec().could_accept = 1;
    EXPECT_TRUE(b.isInterestedInFileDrag(files));
    // Target b was asked afresh and offers nothing yet, so the count falls from 1 to 0 although
    // the files are the same.
    EXPECT_EQ(jdrag_actioncount(d), 0);
    object_free(other_receiver);
}

TEST_F(Drop, FileDropWithoutActionsFailsAndWithActionsEndsWithExit) {
    Target &t = show_target();
    const std::string folder = qor::test::scratch_folder("filedrop");
    const juce::StringArray files{juce::String(folder + "/a.txt"), juce::String(folder + "/b.txt")};
    for (const auto &f : files) std::ofstream(f.toStdString()) << "x";
    // Refused both now and for later, so both questions are logged. The drop that follows is
    // delivered anyway and has to end in "dragfail" without "dragdrop".
    ASSERT_FALSE(t.isInterestedInFileDrag(files));
    t.filesDropped(files, 4, 5);
    EXPECT_EQ(rec().log, (std::vector<std::string>{"acceptsdrag", "couldacceptdrag", "dragfail"}));
    rec().log.clear();
    rec().accepts = 1;
    rec().actions = {{"drag_test", "each", true}};
    ASSERT_TRUE(t.isInterestedInFileDrag(files));
    t.fileDragEnter(files, 4, 5);
    // The point of the drop counts, not the point of entry. Two files give two runs of the
    // iterated action, and "dragexit" comes after them; an object drop ends without it.
    t.filesDropped(files, 6, 7);
    EXPECT_EQ(log_without({"selectdropped"}),
              (std::vector<std::string>{"acceptsdrag", "dragenter 4 5", "dragdrop 6 7", "drag_test 0 each",
                                        "drag_test 1 each", "dragexit"}));
}

TEST_F(Drop, AReceiverFreedByTheFileDropGetsNoExit) {
    const std::string folder = qor::test::scratch_folder("filefree");
    const juce::StringArray files{juce::String(folder + "/gone.txt")};
    std::ofstream(files[0].toStdString()) << "x";
    // The receiver is freed while it handles "dragdrop", so the test must not free it again.
    object *doomed = drop::new_receiver();
    Target t(doomed);
    rec().accepts = 1;
    rec().actions = {{"drag_test", "x", false}};
    // The receiver does not run the drop itself here, so no "drag_test" line appears. What is left
    // to check is that the target notices the receiver is gone before it would send "dragexit".
    rec().process_on_drop = false;
    rec().free_on_drop = true;
    ASSERT_TRUE(t.isInterestedInFileDrag(files));
    t.filesDropped(files, 1, 1);
    EXPECT_EQ(rec().log, (std::vector<std::string>{"acceptsdrag", "dragdrop 1 1"}));
}

TEST_F(Drop, TextFromOtherProgramsIsDroppedLikeAnObject) {
    Target &t = show_target();
    rec().accepts = 1;
    rec().actions = {{"drag_test", "paint", false}};
    ASSERT_TRUE(t.isInterestedInTextDrag("color: ffff0000"));
    t.textDragEnter("color: ffff0000", 1, 2);
    t.textDropped("color: ffff0000", 3, 4);
    EXPECT_EQ(log_without({"selectdropped"}),
              (std::vector<std::string>{"acceptsdrag", "dragenter 1 2", "dragdrop 3 4", "drag_test 0 paint"}));
    // The text is split at the colon: "color" becomes the role of the item, and "ffff0000" the key
    // under which the drag is found again.
    t_jdrag *d = jdrag_newhash(S("ffff0000"), nullptr);
    EXPECT_EQ(jdrag_matchdragrole(d, S("color"), 0), 1);
}

// --- Real X events ------------------------------------------------------------------------------------

TEST_F(Drop, AFileDraggedInFromAnotherProgramIsDropped) {
    Target &t = show_target(200, 150);
    const std::string folder = qor::test::scratch_folder("xdnd");
    // The space matters: it has to be escaped as %20 in the URI and be a space again in the item's
    // path, which the last check compares.
    const std::string path = folder + "/drum loop.txt";
    std::ofstream(path) << "x";
    rec().accepts = 1;
    rec().actions = {{"drag_test", "read", false}};
    const auto window = reinterpret_cast<unsigned long>(t.getPeer()->getNativeHandle());
    const juce::Point<int> at = t.localPointToGlobal(juce::Point<int>(40, 30));
    std::atomic<bool> stop{false}, finished{false};
    const std::string uri = "file://" + juce::URL::addEscapeChars(path, false).toStdString() + "\r\n";
    // The source needs a thread of its own because this one has to keep dispatching to answer its
    // messages. It uses locals by reference, so it must be joined before the test returns.
    std::thread source([&] {
        finished = qor::test::xdnd_drag_files(qor::test::program_display().name(), window, at.x, at.y, uri, stop);
    });
    const bool dropped = dispatch_until([] { return logged("drag_test 0 read"); }, 20000);
    // After a drop the source is left to finish the exchange; it is told to give up just when the
    // drop never came.
    stop = !dropped;
    dispatch_until([&] { return finished.load(); }, 5000);
    source.join();
    // The first ASSERT after the thread starts stands below the join on purpose: returning earlier
    // would destroy a running std::thread, which ends the whole program.
    ASSERT_TRUE(dropped) << ::testing::PrintToString(rec().log);
    EXPECT_TRUE(finished.load());
    // Asked, entered and dropped at the point, in the target's coordinates.
    const std::vector<std::string> seen = log_without({"selectdropped", "dragmove", "acceptsdrag"});
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0], "dragenter 40 30");
    EXPECT_EQ(seen[1], "dragdrop 40 30");
    t_jdrag *d = jdrag_newhash(qor::desktop::DragRecipient::fileDragKey(juce::StringArray{juce::String(path)}),
                               nullptr);
    ASSERT_EQ(jdrag_itemcount(d), 1);
    EXPECT_EQ(std::string(jdrag_getitemstring(d, 0, 0, 0)), path);
}

// Each file dragged in takes its kind as its role; a folder, which splits
// into its own id and no name, takes the folder kind.
TEST_F(Drop, FilesDraggedInTakeTheirKindAsTheirRole) {
    Target &t = show_target();
    const std::string folder = qor::test::scratch_folder("kinds");
    std::filesystem::create_directories(folder + "/loops");
    for (const char *name : {"a.qorpat", "b.txt", "c.bin"}) std::ofstream(folder + "/" + name) << "{}";
    rec().accepts = 1;
    const struct {
        const char *name, *role;
    } cases[] = {{"loops", "folder"}, {"a.qorpat", "patcher"}, {"b.txt", "textfile"}, {"c.bin", "file"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const juce::StringArray files{juce::String(folder + "/" + c.name)};
        ASSERT_TRUE(t.isInterestedInFileDrag(files));
        // Each path has its own key, so every case gets a drag of its own with one item, and no
        // role is carried over from the case before.
        t_jdrag *d = jdrag_newhash(qor::desktop::DragRecipient::fileDragKey(files), nullptr);
        ASSERT_EQ(jdrag_itemcount(d), 1);
        EXPECT_EQ(jdrag_matchdragrole(d, S(c.role), 0), 1);
    }
}

// A round trip of the program's own on its X connection (the hover timer
// asking where the pointer is) reads whatever the server had sent into
// Xlib's queue and leaves the socket quiet. A drag's first message caught
// there is still answered while nothing else comes: the loop looks into the
// queue before it waits.
TEST_F(Drop, AnXdndEnterReadAheadByARoundTripIsStillAnswered) {
    Target &t = show_target(200, 150);
    rec().accepts = 1;
    dispatch_until([] { return false; }, 300);  // painted and quiet
    const auto window = reinterpret_cast<Window>(t.getPeer()->getNativeHandle());
    // A second connection plays the other program. Its events come in separately from the
    // toolkit's, so the answer can be read without disturbing the window under test.
    Display *source = XOpenDisplay(qor::test::program_display().name().c_str());
    ASSERT_NE(source, nullptr);
    const Window from = XCreateSimpleWindow(source, DefaultRootWindow(source), 0, 0, 1, 1, 0, 0, 0);
    // In XDND the dragging side owns this selection, from which the target fetches the data.
    XSetSelectionOwner(source, XInternAtom(source, "XdndSelection", False), from, CurrentTime);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(source, "XdndEnter", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(from);
    // The protocol version sits in the top byte, here 3. The lowest bit is clear, which says that
    // the types are all listed in this message and none need to be looked up on the source window.
    e.xclient.data.l[1] = 3L << 24;
    e.xclient.data.l[2] = static_cast<long>(XInternAtom(source, "text/uri-list", False));
    XSendEvent(source, window, False, NoEventMask, &e);
    // Waits until the server has handled the send. The event is then ahead of the reply to the
    // round trip below, so reading that reply also pulls the event into the queue.
    XSync(source, False);

    juce::Desktop::getMousePosition();  // the round trip, outside the connection's callback
    const Atom status = XInternAtom(source, "XdndStatus", False);
    const bool answered = dispatch_until([&] {
        // Takes every event waiting on the source's connection and skips the others, so an
        // unrelated one cannot hide the status.
        while (XPending(source)) {
            XEvent got;
            XNextEvent(source, &got);
            if (got.type == ClientMessage && got.xclient.message_type == status) return true;
        }
        return false;
    }, 3000);
    EXPECT_TRUE(answered) << "the window never answered the drag's enter";
    XDestroyWindow(source, from);
    XCloseDisplay(source);
}

// The stacking position of a window among the root's children (higher is
// nearer the front), -1 when it is not one.
int stacking_of(Display *d, unsigned long w) {
    Window root_return, parent;
    Window *children = nullptr;
    unsigned int n = 0;
    // The server lists children from bottom to top, so the index serves as the height. A failed
    // query also gives -1.
    if (!XQueryTree(d, DefaultRootWindow(d), &root_return, &parent, &children, &n)) return -1;
    int at = -1;
    for (unsigned int i = 0; i < n; ++i)
        if (children[i] == w) at = static_cast<int>(i);
    if (children) XFree(children);
    return at;
}

TEST_F(Drop, OptionKeyShowsTheMenuAndBringsTheWindowForward) {
    // The target covers 100 to 400 across and 100 to 300 down; the other window covers 80 to 480
    // and 80 to 380, and so hides it completely.
    Target &t = show_target(100, 100);
    // Another program's window over ours.
    const Window theirs = XCreateSimpleWindow(atoms_, DefaultRootWindow(atoms_), 80, 80, 400, 300, 0, 0, 0);
    XMapRaised(atoms_, theirs);
    XSync(atoms_, False);
    const auto mine = reinterpret_cast<unsigned long>(t.getPeer()->getNativeHandle());
    // The starting state must hold, or the comparison at the end would pass without the window
    // having moved.
    ASSERT_LT(stacking_of(atoms_, mine), stacking_of(atoms_, theirs));

    jdrag_setmenufn(nullptr);  // the program's own menu
    ASSERT_EQ(qor::test::run(qor::test::xdotool("keydown alt")), 0);
    ASSERT_TRUE(dispatch_until([] { return OptionKeyDown() != 0; }, 5000)) << "the Option key never read as held";
    rec().accepts = 1;
    // Two actions and no forcemenu: with the key up the first would run without a menu, so a menu
    // here is due to the key.
    rec().actions = {{"drag_test", "first", false}, {"drag_test", "second", false}};
    t_jdrag *d = drag_of(1);
    ASSERT_TRUE(t.isInterestedInDragSource(details_of(d, 60, 60)));
    // While the menu is up: our window is in front; then it is dismissed.
    struct watcher : juce::Timer {
        std::function<void()> fn;
        void timerCallback() override { fn(); }
    } watch;
    bool menu_seen = false, themed = false;
    int mine_at = -1, theirs_at = -1;
    juce::Image menu_shot;
    watch.fn = [&] {
        // The menu's window wears the program's theme-coloured menu look.
        juce::Desktop &desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i) {
            juce::Component *c = desktop.getComponent(i);
            // The menu is recognised by its look, as it is a desktop window that the test has no
            // pointer to.
            if (c && c->isShowing() && dynamic_cast<qor::desktop::JPopupMenuLookAndFeel *>(&c->getLookAndFeel())) {
                themed = true;
                menu_shot = c->createComponentSnapshot(c->getLocalBounds());
            }
        }
        // Dismissing is also what lets the drop below return. Until a menu is up this does nothing
        // and the timer tries again 50 ms later.
        if (!juce::PopupMenu::dismissAllActiveMenus()) return;  // not up yet
        // (dismissing answers whether one was up)
        menu_seen = true;
        XSync(atoms_, False);
        mine_at = stacking_of(atoms_, mine);
        theirs_at = stacking_of(atoms_, theirs);
        watch.stopTimer();
    };
    // Look before dismissing: the check above dismisses in the same call,
    // so the stacking is read right after, which the dismissal leaves alone.
    watch.startTimer(50);
    // Does not return while the menu is open; the timer started above runs inside that wait.
    t.itemDropped(details_of(d, 60, 60));
    watch.stopTimer();
    // Released before the checks, because a key held on the display would also count as held for
    // the tests that follow.
    qor::test::run(qor::test::xdotool("keyup alt"));
    dispatch_until([] { return OptionKeyDown() == 0; }, 5000);
    EXPECT_TRUE(menu_seen);
    EXPECT_TRUE(themed) << "the drop menu is the program's theme-coloured menu";
    if (menu_shot.isValid()) {
        juce::File out(juce::String(qor::test::artefact_folder("drop_recipient")) + "/drop_menu.png");
        // The output stream appends to a file that exists, so an old picture has to go first.
        out.deleteFile();
        juce::FileOutputStream stream(out);
        juce::PNGImageFormat().writeImageToStream(menu_shot, stream);
    }
    // Both start at -1, so this fails too when the watcher never saw a menu.
    EXPECT_GT(mine_at, theirs_at) << "the window under the drop came forward";
    EXPECT_EQ(count_of("drag_test"), 0) << "a dismissed menu runs nothing";
    // The receiver is told of the drop before the menu is answered, so the line is there although
    // nothing was chosen.
    EXPECT_TRUE(logged("dragdrop 60 60"));
    XDestroyWindow(atoms_, theirs);
    XSync(atoms_, False);
}

}  // namespace
