// The snapshot menu, the snapshot list view and the snapshot window on an
// Xvfb of the test's own, with the test's copy of their sources, driven with
// the real pointer and keyboard (xdotool). The snapshot client is a recording
// double that keeps a list of names; the window's views, host window,
// application and controller are small stand-ins.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "contained_view_standin.h"
#include "displaced_class.h"
#include "editor/frame/frame_services.h"
#include "editor/frame/snapshots/snapshot_views.h"
#include "event_window.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_eventcontext.h"
#include "screen_image.h"
#include "theme_colour.h"

namespace {

using namespace qor::editor::frame;
using qor::kernel::as_method;
using qor::test::event_window;
using qor::test::gui_session;
using strings = std::vector<std::string>;

// Symbols made from the same text compare equal by pointer, and client_typed relies on that when
// it tests its selector with ==.
symbol *S(const char *s) { return gensym(s); }
// One display serves all the tests. Every window position and pointer position below is in its
// 1280 by 900 pixels, so a window placed outside that area could not be clicked or captured.
gui_session &session() { return qor::test::shared_gui_session("1280x900x24"); }

// Runs the kernel's two queues and then the toolkit's messages, three times over, so that work
// which one round puts in a queue is picked up by the next. The time is per round: pump(50)
// dispatches for 50 ms three times.
void pump(int ms = 20) {
    for (int i = 0; i < 3; ++i) {
        sysqelem_dequeue();
        sched_dequeue();
        gui_session::dispatch_for(ms);
    }
}

// The real pointer (or keys) and then the toolkit's answer to it.
void x(const std::string &args) {
    // The exit status is dropped, so an xdotool call that fails shows up only as an expectation
    // that is not met further on.
    qor::test::run(qor::test::xdotool(args));
    pump();
}

// Matches a whole line: "restore 1" is not found in a log that holds "restore 10" or "restore 1
// [g]".
bool has(const strings &heard, const std::string &line) {
    return std::find(heard.begin(), heard.end(), line) != heard.end();
}
// rfind with position 0 can match only at the start of the line, so it is a plain prefix test that
// does not search the rest of each string.
bool heard_prefix(const strings &heard, const std::string &prefix) {
    return std::any_of(heard.begin(), heard.end(), [&](const std::string &l) { return l.rfind(prefix, 0) == 0; });
}

// --- The snapshot client --------------------------------------------------------------------------

struct t_client {
    // The object header comes first, so that a t_client pointer and an object pointer to it can be
    // cast to each other, as new_client and client_in do.
    object ob;
    // The strings and vectors are held by pointer because object_alloc is given only a class and
    // runs no C++ constructors. client_new makes them and client_free deletes them.
    strings *names;
    // One flag per name at the same index. The code that adds or removes a name also adds or
    // removes a flag, since "setembedsnapshot" checks its index against the number of names and
    // then writes here.
    std::vector<char> *embedded;
    strings *heard;
    // Index of the current snapshot, or -1 for none.
    long current;
    // The first two are read by the views as attributes of type "char" at these offsets, so their
    // C type must stay char. The third is what "cansnapshot" answers.
    char snapshotvalid, autosave, can;
};

qorclass *g_client_class = nullptr;

// Walks the event contexts from the innermost outwards through their previous links, so a gesture
// counts even when other contexts were opened inside it. The object must match too: a gesture on
// another client gives false.
bool in_gesture(object *client) {
    for (t_eventcontext *c = eventcontext_get(); c; c = c->previous)
        if (c->kind == EVENTCONTEXT_CLASS_UI && c->variant == 772 && c->object == client) return true;
    return false;
}

// A first argument of 0 makes a client that cannot take snapshots, which is how clientbox("0")
// gets one. Without arguments, or with any other number, it can.
void *client_new(symbol *, long ac, atom *av) {
    auto *c = static_cast<t_client *>(object_alloc(g_client_class));
    c->names = new strings();
    c->embedded = new std::vector<char>();
    c->heard = new strings();
    c->current = -1;
    c->snapshotvalid = 1;
    c->autosave = 1;
    c->can = ac > 0 ? static_cast<char>(atom_getlong(av) != 0) : 1;
    return c;
}
void client_free(t_client *c) {
    delete c->names;
    delete c->embedded;
    delete c->heard;
}

// Replaces the list and clears all the embedding flags without telling anyone. A test that does
// this while a view is showing the client must call changed() afterwards, or the view keeps its
// old rows.
void set_names(t_client *c, const strings &names, long current) {
    *c->names = names;
    c->embedded->assign(names.size(), 0);
    c->current = current;
}
// The one notification that the views get from this client. It must follow the change, because a
// view asks for the names again when it hears it.
void changed(t_client *c) { object_notify(c, S("snapshotlistchanged"), nullptr); }

// Records "selector args", with " [g]" inside a snapshot gesture, and keeps
// the list as a client would.
void client_typed(t_client *c, symbol *s, long ac, atom *av) {
    // Builds the log line first: the selector, then each argument after a space. A move of
    // snapshot 0 to place 2 inside a gesture becomes "movesnapshot 0 2 [g]".
    std::string line = s->name;
    for (long i = 0; i < ac; ++i) {
        if (atom_gettype(av + i) == ATOM_SYM)
            line += std::string(" ") + atom_getsym(av + i)->name;
        else
            line += " " + std::to_string(atom_getlong(av + i));
    }
    if (in_gesture(&c->ob)) line += " [g]";
    // Recorded before the list is touched, so that messages which a view sends back during the
    // notification come after the one that caused them.
    c->heard->push_back(line);
    // The count before the change. Indices are checked against it, so a message with an index
    // outside the list is recorded but changes nothing.
    const long n = static_cast<long>(c->names->size());
    // A missing argument becomes -1, which fails the range checks below.
    const long a0 = ac > 0 ? static_cast<long>(atom_getlong(av)) : -1;
    // A symbol in second place also gives -1: in "setsnapshotname 1 B" the name is read from the
    // atom itself in its own branch.
    const long a1 = ac > 1 && atom_gettype(av + 1) != ATOM_SYM ? static_cast<long>(atom_getlong(av + 1)) : -1;
    // The target is the index the snapshot has after the move, counted without its old place. For
    // A, B, C and "movesnapshot 0 2", A is erased, leaving B, C, and is put in at 2, giving B, C,
    // A. With the target below n, the insertion point is at most the end of the shortened list.
    if (s == S("movesnapshot") && a0 >= 0 && a0 < n && a1 >= 0 && a1 < n) {
        // Copied before the erase, which destroys the element.
        std::string moved = (*c->names)[a0];
        c->names->erase(c->names->begin() + a0);
        c->names->insert(c->names->begin() + a1, moved);
        changed(c);
    } else if (s == S("setsnapshotname") && a0 >= 0 && a0 < n && ac > 1) {
        (*c->names)[a0] = atom_getsym(av + 1)->name;
        changed(c);
    } else if (s == S("setembedsnapshot") && a0 >= 0 && a0 < n) {
        (*c->embedded)[a0] = static_cast<char>(a1 != 0);
        changed(c);
    } else if (s == S("addsnapshot") && ac > 1) {
        // A new snapshot goes to the end whatever index came with it. The index is still in the
        // log, where the tests check that it equals the old number of snapshots.
        c->names->push_back(atom_getsym(av + 1)->name);
        c->embedded->push_back(0);
        // The added snapshot becomes the current one before changed() runs, so a view that refills
        // on the notification already ticks it.
        c->current = static_cast<long>(c->names->size()) - 1;
        changed(c);
    } else if (s == S("deletesnapshot") && a0 >= 0 && a0 < n) {
        c->names->erase(c->names->begin() + a0);
        c->embedded->erase(c->embedded->begin() + a0);
        changed(c);
    } else if (s == S("restore") && a0 >= 0 && a0 < n) {
        // Only the current index moves and no notification goes out. The selectors without a
        // branch here, such as the exports and imports, are recorded and do nothing else.
        c->current = a0;
    }
}

// Methods of this kind hand back a pointer, so a number travels in the pointer's value, by way of
// intptr_t to keep its width and sign: a current index of -1 arrives as -1.
void *client_count(t_client *c) { return reinterpret_cast<void *>(static_cast<intptr_t>(c->names->size())); }
void *client_current(t_client *c) { return reinterpret_cast<void *>(static_cast<intptr_t>(c->current)); }
// An index outside the list gives the empty symbol, so the caller gets a symbol in every case.
void *client_name(t_client *c, long i) {
    return i >= 0 && i < static_cast<long>(c->names->size()) ? S((*c->names)[i].c_str()) : S("");
}
// The index goes into the proposed name, so the name that arrives in "addsnapshot" shows which
// snapshot the caller asked about: "Proposed1" means it asked for 1.
void *client_propose(t_client *c, long i) { return S(("Proposed" + std::to_string(i)).c_str()); }
void *client_embedded(t_client *c, long i) {
    return reinterpret_cast<void *>(
        static_cast<intptr_t>(i >= 0 && i < static_cast<long>(c->embedded->size()) && (*c->embedded)[i]));
}
// Counted as background traffic: tests that compare a whole log take this line out first, unless
// they expect none.
void *client_update(t_client *c) {
    c->heard->push_back("updatefilesnapshots");
    return nullptr;
}
// Recorded apart from "restore", so a test can tell a snapshot that was made current from one that
// was restored.
void *client_setcurrent(t_client *c, long i) {
    c->heard->push_back("setcurrentsnapshot " + std::to_string(i));
    c->current = i;
    return nullptr;
}
void *client_can(t_client *c) { return reinterpret_cast<void *>(static_cast<intptr_t>(c->can)); }
// Writes up to 64 bytes, so the caller's buffer must have that room. The window builds its title
// from this text, as in "snapclient snapshots".
void client_helpname(t_client *, char *out) { std::snprintf(out, 64, "snapclient"); }

// Builds the class on the first call and returns the same one afterwards; registering it again
// would file a second class under the same name.
qorclass *client_class() {
    if (g_client_class) return g_client_class;
    qorclass *c = class_new("snaptest.client", as_method(client_new), as_method(client_free), sizeof(t_client),
                            nullptr, ARG_ATOMS, 0);
    // These selectors share one handler. With ARG_ATOMS it receives the selector and the arguments
    // as atoms, so it can log a message of any shape. A new message needs only its name here, and
    // a branch in client_typed if it should change the list.
    for (const char *m : {"restore", "snapshot", "addsnapshot", "deletesnapshot", "setsnapshotname", "movesnapshot",
                          "setembedsnapshot", "exportsnapshot", "importsnapshot", "exportallsnapshots",
                          "importsnapshots"})
        class_addmethod(c, as_method(client_typed), m, ARG_ATOMS, 0);
    // The questions are registered with ARG_DIRECT: the arguments arrive as plain C values and the
    // return value is the answer.
    class_addmethod(c, as_method(client_count), "getnumsnapshots", ARG_DIRECT, 0);
    class_addmethod(c, as_method(client_current), "getcurrentsnapshot", ARG_DIRECT, 0);
    class_addmethod(c, as_method(client_name), "getsnapshotname", ARG_DIRECT, 0);
    class_addmethod(c, as_method(client_propose), "proposename", ARG_DIRECT, 0);
    class_addmethod(c, as_method(client_embedded), "getembedsnapshot", ARG_DIRECT, 0);
    class_addmethod(c, as_method(client_update), "updatefilesnapshots", ARG_DIRECT, 0);
    class_addmethod(c, as_method(client_setcurrent), "setcurrentsnapshot", ARG_DIRECT, 0);
    class_addmethod(c, as_method(client_can), "cansnapshot", ARG_DIRECT, 0);
    class_addmethod(c, as_method(client_helpname), "helpname", ARG_DIRECT, 0);
    class_addattr(c, attr_offset_new("snapshotvalid", S("char"), 0, nullptr, nullptr, offsetof(t_client, snapshotvalid)));
    class_addattr(c, attr_offset_new("autosave", S("char"), 0, nullptr, nullptr, offsetof(t_client, autosave)));
    // A box class too, so that a patcher can hold clients in object boxes.
    class_register(S("box"), c);
    g_client_class = c;
    return c;
}

// Made without arguments, so it can take snapshots. The caller owns the object; the fixture's
// client() does the freeing for the tests that use it.
t_client *new_client(const strings &names = {}, long current = -1) {
    auto *c = static_cast<t_client *>(object_new(S("box"), S("snaptest.client")));
    set_names(c, names, current);
    return c;
}

// --- Colours, own classes and the popup ---------------------------------------------------------

const juce::Colour kStripe{0xff30d050}, kOdd{0xff5050e0}, kPost{0xff101010}, kModified{0xffe07010},
    kDisabled{0xffb0b0b0}, kSelected{0xffe0e020}, kHeader{0xffc06060};

// Shared by the two popup replacements that setup_once installs. A test sets the answer before the
// click and reads the calls and items after it.
struct popup_log {
    int calls = 0;
    // What the replaced popup returns, counted from 1, with 0 for a menu that was dismissed. In a
    // menu of A, B, C and "New...", 1 picks A and 4 picks "New...".
    int answer = 0;
    strings items;  // "*text" ticked
} g_popup;

void note_items(t_jpopupmenu *menu) {
    // Only the last menu is kept, so the list describes the click just made.
    g_popup.items.clear();
    auto *m = static_cast<juce::PopupMenu *>(jpopupmenu_getjucemenu(menu));
    if (!m) return;
    for (juce::PopupMenu::MenuItemIterator it(*m); it.next();) {
        const auto &i = it.getItem();
        // JUCE returns 0 for a menu closed without a choice, so an item with id 0 cannot be chosen
        // and is left out along with the separators.
        if (i.isSeparator || i.itemID == 0) continue;
        g_popup.items.push_back((i.isTicked ? "*" : "") + i.text.toStdString());
    }
}

// The static lambda runs once per process, at the first test that gets past the display check;
// later tests get the stored result. Classes, colours and popup replacements therefore stay in
// force from one test to the next.
bool setup_once() {
    static const bool ok = [] {
        client_class();
        bool filed = qor::test::register_own_copy("box", "toolbarsnapshotmenu", toolbarsnapshotmenu_initclass);
        // With &= the remaining classes are registered even when an earlier one failed, and a
        // single failure still makes the result false.
        filed &= qor::test::register_own_copy("box", "snapshotlistview", snapshotlistview_initclass);
        filed &= qor::test::register_own_copy("nobox", "snapshotwindow", snapshotwindow_initclass);
        using qor::test::define_colour;
        // Each name gets a colour that no other name here has, so a pixel read from the screen
        // tells which of them was painted.
        define_colour("refbar_stripe2", kStripe);
        define_colour("inspector_background", kOdd);
        define_colour("qorwindow_posttext", kPost);
        define_colour("toolbar_enabled_modified", kModified);
        define_colour("toolbar_disabled_inactive", kDisabled);
        define_colour("inspector_selectedrow", kSelected);
        define_colour("inspector_header_background", kHeader);
        auto &calls = frame_calls();
        // The menus are answered at once from g_popup instead of being opened. A real menu would
        // wait for a choice that nobody makes while the test is still inside x().
        calls.popup_below = [](t_jpopupmenu *m, t_rect, int) {
            ++g_popup.calls;
            note_items(m);
            return g_popup.answer;
        };
        calls.popup_centred = [](t_jpopupmenu *m, t_pt, int) {
            ++g_popup.calls;
            note_items(m);
            return g_popup.answer;
        };
        return filed;
    }();
    return ok;
}

// Ground for all the tests: the display, the registered classes, a patcher to hold boxes, and the
// ownership of clients and view windows. A box made in patcher_ is freed with it, a client made
// with client() is freed after it.
class SnapshotViews : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from this function alone. A derived SetUp goes on running and has to
        // ask IsSkipped() before it uses anything made here.
        if (!session().ready()) GTEST_SKIP() << "no Xvfb";
        if (qor::test::run("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xdotool";
        ASSERT_TRUE(setup_once());
        // The log is global and would otherwise carry the calls of the test before.
        g_popup = {};
        patcher_ = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        ASSERT_NE(patcher_, nullptr);
    }
    // Runs after a skip as well, when the patcher is still null. The order matters: the views go
    // while their boxes exist, then the patcher with its boxes, and last the clients those boxes
    // refer to.
    void TearDown() override {
        views_.clear();
        if (patcher_) object_free(patcher_);
        for (object *o : objects_) object_free(o);
        // Lets work that the freeing has queued run now instead of in the next test.
        pump(5);
    }
    t_client *client(const strings &names = {}, long current = -1) {
        t_client *c = new_client(names, current);
        objects_.push_back(&c->ob);
        return c;
    }
    // Puts a box on the screen: makes a window at these bounds and tells the box about the new
    // view, on which it supplies its component. The window stays open until views_ is cleared, and
    // the reference stays good as more are added because the vector holds pointers.
    qor::test::contained_view &show(object *box, juce::Rectangle<int> bounds) {
        views_.push_back(std::make_unique<qor::test::contained_view>(bounds));
        object_method(box, S("newpatcherview"), views_.back()->ob());
        pump();
        return *views_.back();
    }
    object *patcher_ = nullptr;
    std::vector<object *> objects_;
    std::vector<std::unique_ptr<qor::test::contained_view>> views_;
};

// --- The menu -------------------------------------------------------------------------------------

class SnapshotMenu : public SnapshotViews {
protected:
    // The box belongs to the patcher, so the caller must not free it. A null client leaves
    // "snapshotobject" unset.
    t_toolbarsnapshotmenu *menu(t_client *c) {
        object *box = newobject_sprintf(patcher_, "@qorclass toolbarsnapshotmenu @patching_rect 0 0 120 30");
        if (!box) return nullptr;
        if (c) object_attr_setobj(box, S("snapshotobject"), &c->ob);
        return reinterpret_cast<t_toolbarsnapshotmenu *>(box);
    }
    // Null when the view holds no component or one of another type, so the tests assert on it
    // before going on.
    static ToolbarSnapshotMenuComponent *component(qor::test::contained_view &v) {
        return dynamic_cast<ToolbarSnapshotMenuComponent *>(v.v->contained);
    }
    // Writes each entry as name=value with a star before the selected one, so a whole menu
    // compares in one line: "*B=1" is the selected entry B with value 1.
    static strings entries(ToolbarSnapshotMenuComponent *c) {
        strings out;
        for (size_t i = 0; i < c->entries.size(); ++i)
            out.push_back((static_cast<long long>(i) == c->selectedIndex ? "*" : "") + c->entries[i].name + "=" +
                          std::to_string(static_cast<int>(c->entries[i].value)));
        return out;
    }
};

TEST_F(SnapshotMenu, ListsTheSnapshotsWithTheCurrentCheckedAndAddsOneFromTheMenu) {
    t_client *c = client({"A", "B", "C"}, 1);
    t_toolbarsnapshotmenu *m = menu(c);
    ASSERT_NE(m, nullptr);
    // The window covers x from 80 to 200 and y from 80 to 110, so the clicks at (140, 95) below
    // hit its middle.
    auto &v = show(&m->box.b_ob, {80, 80, 120, 30});
    object_method(&m->box.b_ob, S("patcherview_vis"), v.ob());
    ToolbarSnapshotMenuComponent *mc = component(v);
    ASSERT_NE(mc, nullptr);
    // A snapshot's value is its index, while "New..." has -99, which no index can equal.
    EXPECT_EQ(entries(mc), (strings{"A=0", "*B=1", "C=2", "New...=-99"}));
    EXPECT_TRUE(has(*c->heard, "updatefilesnapshots"));
    EXPECT_TRUE(mc->isVisible());

    // A real click opens the menu below, with the current one ticked;
    // "New..." adds a snapshot at the end, named as the client proposes for
    // the current one, inside a snapshot gesture.
    g_popup.answer = 4;
    x("mousemove 140 95 click 1");
    // Checked before the items, since a click that opened no menu would leave an empty list and a
    // less telling failure.
    ASSERT_EQ(g_popup.calls, 1);
    EXPECT_EQ(g_popup.items, (strings{"A", "*B", "C", "New..."}));
    EXPECT_TRUE(has(*c->heard, "addsnapshot 3 Proposed1 [g]")) << ::testing::PrintToString(*c->heard);
    // The client's change refills the menu and ticks its new current one.
    EXPECT_EQ(entries(mc), (strings{"A=0", "B=1", "C=2", "*Proposed1=3", "New...=-99"}));

    c->heard->clear();
    g_popup.answer = 1;
    x("mousemove 140 95 click 1");
    // The whole log is compared: restoring must send this one message and nothing beside it.
    EXPECT_EQ(*c->heard, (strings{"restore 0"}));
    // Dismissed, and nothing selected: nothing is restored.
    c->heard->clear();
    g_popup.answer = 0;
    x("mousemove 140 95 click 1");
    // Calls the handler directly with no entry selected, a state that a click on the menu does not
    // bring about.
    mc->selectedIndex = -1;
    mc->itemSelected();
    EXPECT_TRUE(c->heard->empty()) << ::testing::PrintToString(*c->heard);
}

TEST_F(SnapshotMenu, RestoresOnlyAListedSnapshot) {
    t_client *c = client({"A", "B", "C"}, 0);
    t_toolbarsnapshotmenu *m = menu(c);
    ASSERT_NE(m, nullptr);
    // The accepted range is 0 to 9999, not the number of entries. 9999 is sent on although there
    // are three snapshots, and the client leaves its list alone; 10000 is refused. Among the
    // negative values only -99, the value of "New...", has an effect.
    const struct {
        t_atom_long v;
        const char *heard;  // empty: nothing
    } cases[] = {{0, "restore 0"},  {2, "restore 2"},     {9999, "restore 9999"}, {-1, ""},
                 {-5, ""},          {10000, ""},          {-98, ""},              {-99, "addsnapshot 3 Proposed0 [g]"}};
    for (const auto &k : cases) {
        c->heard->clear();
        // Put back for each case, because "restore 2" makes 2 current, and the name proposed in
        // the last case depends on the current index: "Proposed0".
        c->current = 0;
        object_method_long(&m->box.b_ob, S("itemselected"), k.v, nullptr);
        // An empty text in the table stands for an empty log, not for one empty line.
        EXPECT_EQ(*c->heard, k.heard[0] ? strings{k.heard} : strings{}) << k.v;
    }
    // Without a snapshot object nothing is sent anywhere.
    object_attr_setobj(&m->box.b_ob, S("snapshotobject"), nullptr);
    c->heard->clear();
    object_method_long(&m->box.b_ob, S("itemselected"), 1, nullptr);
    EXPECT_TRUE(c->heard->empty());
}

TEST_F(SnapshotMenu, ListsAtMostTenThousandSnapshots) {
    strings many;
    for (int i = 0; i < 10005; ++i) many.push_back("s" + std::to_string(i));
    // The current index, 10002, lies within the client's 10005 names but past the 10000 that the
    // menu lists.
    t_client *c = client(many, 10002);
    t_toolbarsnapshotmenu *m = menu(c);
    auto &v = show(&m->box.b_ob, {80, 80, 120, 30});
    ToolbarSnapshotMenuComponent *mc = component(v);
    ASSERT_NE(mc, nullptr);
    // The 10000 listed snapshots have the indices 0 to 9999, and "New..." follows them, which
    // makes 10001 entries.
    ASSERT_EQ(mc->entries.size(), 10001u);
    EXPECT_EQ(mc->entries[9999].name, "s9999");
    EXPECT_EQ(mc->entries[10000].value, kSnapshotMenuNew);
    EXPECT_EQ(mc->selectedIndex, -1);  // the current one is not listed
}

TEST_F(SnapshotMenu, VisibleHidesAndShowsTheComponentOnceInAView) {
    t_client *c = client({"A"}, 0);
    t_toolbarsnapshotmenu *m = menu(c);
    auto &v = show(&m->box.b_ob, {80, 80, 120, 30});
    ToolbarSnapshotMenuComponent *mc = component(v);
    ASSERT_NE(mc, nullptr);
    // Not yet in a view: the component stays as it is.
    object_attr_setlong(&m->box.b_ob, S("visible"), 0);
    EXPECT_TRUE(mc->isVisible());
    // From here until "patcherview_invis" the box counts as being in a view, and the attribute
    // acts on the component.
    object_method(&m->box.b_ob, S("patcherview_vis"), v.ob());
    object_attr_setlong(&m->box.b_ob, S("visible"), 0);
    EXPECT_FALSE(mc->isVisible());
    object_attr_setlong(&m->box.b_ob, S("visible"), 1);
    EXPECT_TRUE(mc->isVisible());
    object_method(&m->box.b_ob, S("patcherview_invis"), v.ob());
    object_attr_setlong(&m->box.b_ob, S("visible"), 0);
    // Out of the view again, setting the attribute to 0 leaves the component as it last was, which
    // is shown.
    EXPECT_TRUE(mc->isVisible());
}

// --- The list view --------------------------------------------------------------------------------

struct t_owner {
    object ob;
    // The class has no free method, so the fixture makes and deletes the log itself, around the
    // life of the object.
    strings *heard;
};
qorclass *g_owner_class = nullptr;

// Registered without a constructor, so its objects come from object_alloc, not from object_new,
// and have no log until the fixture attaches one.
qorclass *owner_class() {
    if (g_owner_class) return g_owner_class;
    qorclass *c = class_new("snaptest.owner", nullptr, nullptr, sizeof(t_owner), nullptr, 0, 0);
// Each handler records its own selector. The lambda captures nothing, so the unary plus can turn
// it into the plain function pointer that as_method takes; for the same reason the name must be a
// literal.
#define SNAP_OWNER_METHOD(name)                                                                              \
    class_addmethod(c, as_method(+[](t_owner *o) -> void * { o->heard->push_back(name); return nullptr; }), \
                    name, ARG_DIRECT, 0)
    SNAP_OWNER_METHOD("doubleclicked");
    SNAP_OWNER_METHOD("deleteselectedsnapshot");
    SNAP_OWNER_METHOD("snapshotwindowsnapshot");
    SNAP_OWNER_METHOD("snapshotwindowaddsnapshot");
    SNAP_OWNER_METHOD("snapshotwindoweditsnapshot");
    SNAP_OWNER_METHOD("snapshotwindowtoggleembedsnapshot");
    SNAP_OWNER_METHOD("refreshcommands");
#undef SNAP_OWNER_METHOD
    class_register(S("nobox"), c);
    g_owner_class = c;
    return c;
}

// Adds a recording owner to the fixture. The list view sends its requests there instead of acting
// on them, so a test reads from the owner's log what the list asked for and from the client's log
// what it did itself.
class SnapshotListView : public SnapshotViews {
protected:
    void SetUp() override {
        SnapshotViews::SetUp();
        if (IsSkipped()) return;
        owner_ = static_cast<t_owner *>(object_alloc(owner_class()));
        owner_->heard = new strings();
    }
    void TearDown() override {
        // The base frees the list boxes first, while the owner they point to still exists. Only
        // then do the log and the owner go.
        SnapshotViews::TearDown();
        if (owner_) {
            delete owner_->heard;
            object_free(owner_);
        }
    }
    // A list view of the client in a window at (100, 100), 300 wide.
    t_snapshotlistview *listview(t_client *c) {
        object *box = newobject_sprintf(patcher_, "@qorclass snapshotlistview @patching_rect 0 0 300 260");
        if (!box) return nullptr;
        // Owner and client are set before the view is shown, so the component starts with its rows
        // filled in.
        object_attr_setobj(box, S("owner"), &owner_->ob);
        if (c) object_attr_setobj(box, S("refobject"), &c->ob);
        auto *x = reinterpret_cast<t_snapshotlistview *>(box);
        // Points into views_, so it dangles once a test clears that vector and is good again after
        // the next call here.
        view_ = &show(box, {100, 100, 300, 260});
        return x;
    }
    snapshotlistviewComponent *component() const {
        return dynamic_cast<snapshotlistviewComponent *>(view_->v->contained);
    }
    // A screen point in a snapshot row (section row r), x pixels in.
    static std::string at(int r, int xin) {
        // Rows are 24 pixels high and the header takes the first one, so row r begins at 100 + (r
        // + 1) * 24, and 12 more is its middle. at(1, 120) gives "220 160".
        return std::to_string(100 + xin) + " " + std::to_string(100 + (r + 1) * 24 + 12);
    }
    long selected(t_snapshotlistview *x) { return static_cast<long>(object_attr_getlong(x, S("selectedsnapshot"))); }
    // A click that the toolkit cannot take for the second of a double click.
    void click(int r, int xin) {
        // Two clicks closer together than the toolkit's limit would count as a double click and
        // send the owner a different message.
        juce::Thread::sleep(juce::MouseEvent::getDoubleClickTimeout() + 50);
        x("mousemove " + at(r, xin) + " click 1");
    }
    t_owner *owner_ = nullptr;
    qor::test::contained_view *view_ = nullptr;
};

TEST_F(SnapshotListView, AnEmptyClientShowsTheHeaderAndNewAndSelectsNothing) {
    t_client *c = client();
    t_snapshotlistview *lv = listview(c);
    ASSERT_NE(lv, nullptr);
    ASSERT_NE(component(), nullptr);
    EXPECT_EQ(component()->list.getNumRows(), 2);  // the header and "New..."
    EXPECT_EQ(selected(lv), -1);
    // Choosing "New..." asks the owner to add; the selection stays off it.
    click(0, 100);
    // With no snapshots "New..." is row 0 of the section, which is why the click above went to row
    // 0.
    EXPECT_TRUE(has(*owner_->heard, "snapshotwindowaddsnapshot"));
    EXPECT_EQ(selected(lv), -1);
    // Index 0 is the "New..." row here, and there is no snapshot before it to fall back on, so the
    // selection stays at -1.
    object_attr_setlong(lv, S("selectedsnapshot"), 0);
    EXPECT_EQ(selected(lv), -1);
}

TEST_F(SnapshotListView, ASelectionOnNewMovesToTheLastSnapshot) {
    t_client *c = client({"A", "B", "C"}, 0);
    t_snapshotlistview *lv = listview(c);
    ASSERT_NE(lv, nullptr);
    EXPECT_EQ(component()->list.getNumRows(), 5);
    // With three snapshots index 3 is the "New..." row; the selection is moved back to 2, the last
    // real one.
    object_attr_setlong(lv, S("selectedsnapshot"), 3);
    EXPECT_EQ(selected(lv), 2);
    EXPECT_EQ(lv->lastselectedrow, 2);
    // Down from the last snapshot does not reach "New...".
    component()->list.selectNext();
    EXPECT_EQ(selected(lv), 2);
    component()->list.selectPrevious();
    EXPECT_EQ(selected(lv), 1);
}

TEST_F(SnapshotListView, TheZonesOfARowRestoreToggleEmbeddingOrSelect) {
    // The zones by distance from the left edge: 30 is the restore marker, 45 the store marker that
    // toggles embedding, and 60 lies on the row's remaining part, where a click only selects. The
    // first goes through the owner, the second straight to the client.
    const struct {
        int xin;
        const char *owner;   // what the owner hears, or empty
        const char *client;  // what the client hears, or empty
    } cases[] = {
        {30, "doubleclicked", ""},
        {45, "", "setembedsnapshot 1 1"},
        {60, "", ""},
    };
    for (const auto &k : cases) {
        // A new client for each case, so the embedding flag starts at 0 and the toggle sends 1.
        t_client *c = client({"A", "B", "C"}, 0);
        t_snapshotlistview *lv = listview(c);
        ASSERT_NE(lv, nullptr);
        // Both logs are emptied after the list is on the screen, so that only the click is judged.
        owner_->heard->clear();
        c->heard->clear();
        click(1, k.xin);
        EXPECT_EQ(selected(lv), 1) << k.xin;
        EXPECT_EQ(lv->lastselectedrow, 1) << k.xin;
        EXPECT_TRUE(has(*owner_->heard, "refreshcommands")) << k.xin;
        // Its presence was checked above. How often it comes is left open, so all copies are
        // removed before the exact comparison.
        for (const char *ignored : {"refreshcommands"})
            owner_->heard->erase(std::remove(owner_->heard->begin(), owner_->heard->end(), ignored),
                                 owner_->heard->end());
        EXPECT_EQ(*owner_->heard, k.owner[0] ? strings{k.owner} : strings{}) << k.xin;
        c->heard->erase(std::remove(c->heard->begin(), c->heard->end(), "updatefilesnapshots"), c->heard->end());
        EXPECT_EQ(*c->heard, k.client[0] ? strings{k.client} : strings{}) << k.xin;
        // Closes the window before the next case opens another in the same place; with both open,
        // the click could land in the old one.
        views_.clear();
    }
}

TEST_F(SnapshotListView, KeysDoubleClicksAndTheContextMenuGoToTheOwner) {
    t_client *c = client({"A", "B", "C"}, 0);
    (*c->embedded)[1] = 1;
    t_snapshotlistview *lv = listview(c);
    ASSERT_NE(lv, nullptr);
    // The keys go to whatever has the keyboard focus, so the list box must have it before the
    // first case.
    ASSERT_TRUE(view_->v->window->focus(component()->list.listBox));
    const struct {
        const char *action;  // xdotool, on snapshot 1
        int answer;          // the context menu's choice
        const char *owner;
    } cases[] = {
        {"key Delete", 0, "deleteselectedsnapshot"},
        {"key Return", 0, "doubleclicked"},
        {"click --repeat 2 --delay 80 1", 0, "snapshotwindoweditsnapshot"},
        {"click 3", 1, "doubleclicked"},
        {"click 3", 2, "snapshotwindowsnapshot"},
        {"click 3", 3, "snapshotwindowaddsnapshot"},
        {"click 3", 4, "snapshotwindowtoggleembedsnapshot"},
        {"click 3", 5, "snapshotwindoweditsnapshot"},
        {"click 3", 6, "deleteselectedsnapshot"},
    };
    // The owner records the requests without carrying them out, so the list stays A, B, C through
    // all the cases, even after a delete.
    for (const auto &k : cases) {
        // Selects snapshot 1 anew, since the keys act on the selection, not on the row under the
        // pointer.
        object_attr_setlong(lv, S("selectedsnapshot"), 1);
        owner_->heard->clear();
        g_popup = {};
        // Answers 1 to 6 follow the order of the menu items listed below: 1 is "Restore Snapshot"
        // and 6 is "Delete Snapshot".
        g_popup.answer = k.answer;
        // Keeps the click of this case from pairing with one from the case before. The double
        // click itself is made by xdotool, with 80 ms between its two clicks.
        juce::Thread::sleep(juce::MouseEvent::getDoubleClickTimeout() + 50);
        x("mousemove " + at(1, 120) + " " + k.action);
        owner_->heard->erase(std::remove(owner_->heard->begin(), owner_->heard->end(), "refreshcommands"),
                             owner_->heard->end());
        EXPECT_TRUE(has(*owner_->heard, k.owner)) << k.action << " " << k.answer << " "
                                                   << ::testing::PrintToString(*owner_->heard);
        if (k.answer) {
            // The fourth item reads "Unembed" because the flag of snapshot 1 was set before the
            // list was shown.
            EXPECT_EQ(g_popup.items, (strings{"Restore Snapshot", "Snapshot", "Add Snapshot", "Unembed Snapshot",
                                              "Rename Snapshot", "Delete Snapshot", "Show in Finder"}));
        }
    }
}

TEST_F(SnapshotListView, DraggingARowMovesTheSnapshot) {
    const struct {
        int from;
        // Snapshot 2 covers y from 172 to 195, so 195 is its last line and 125 is just inside the
        // top of snapshot 0. The first drop falls at insertion index 3, but the message says 2,
        // because taking snapshot 0 out moves the later ones up by one. Moving upwards needs no
        // such correction.
        int to_y;  // screen y of the drop
        const char *move;
        strings after;
    } cases[] = {
        // Below snapshot 2: the boundary under its row (insertion index 3).
        {0, 100 + 4 * 24 - 1, "movesnapshot 0 2 [g]", {"B", "C", "A"}},
        // Above snapshot 0: the boundary under the header.
        {2, 100 + 24 + 1, "movesnapshot 2 0 [g]", {"C", "A", "B"}},
    };
    for (const auto &k : cases) {
        t_client *c = client({"A", "B", "C"}, 0);
        t_snapshotlistview *lv = listview(c);
        ASSERT_NE(lv, nullptr);
        c->heard->clear();
        juce::Thread::sleep(juce::MouseEvent::getDoubleClickTimeout() + 50);
        // Presses without releasing, so that the moves that follow are a drag.
        x("mousemove " + at(k.from, 120) + " mousedown 1");
        // The y that at() used for the press, from which the steps are measured.
        const int fromY = 100 + (k.from + 1) * 24 + 12;
        // The way is covered in six moves, because the toolkit begins a drag only when it sees the
        // pointer move with the button down. From 136 to 195 the stops are 145, 155, 165, 175, 185
        // and 195; the division comes last, so the final step lands exactly on the target.
        for (int step = 1; step <= 6; ++step)
            x("mousemove 220 " + std::to_string(fromY + (k.to_y - fromY) * step / 6));
        // While the button is down the box holds the row being dragged and the boundary it would
        // drop at. Both must be back at -1 after the release.
        EXPECT_EQ(lv->draggedrow, k.from);
        EXPECT_GE(lv->insertionindex, 0);
        x("mouseup 1");
        EXPECT_TRUE(has(*c->heard, k.move)) << ::testing::PrintToString(*c->heard);
        EXPECT_EQ(*c->names, k.after);
        EXPECT_EQ(lv->draggedrow, -1);
        EXPECT_EQ(lv->insertionindex, -1);
        views_.clear();
    }
}

TEST_F(SnapshotListView, ARenameEndsWithTheTypedNameOrWithTheOldOneOnEscape) {
    // Escape also ends with a message: the old name is sent back, still inside the gesture, and
    // not silence.
    const struct {
        const char *keys;
        const char *sent;
    } cases[] = {
        {"Escape", "setsnapshotname 1 B [g]"},
        {"Return", "setsnapshotname 1 Bzz [g]"},
    };
    for (const auto &k : cases) {
        t_client *c = client({"A", "B", "C"}, 0);
        t_snapshotlistview *lv = listview(c);
        ASSERT_NE(lv, nullptr);
        ASSERT_TRUE(view_->v->window->focus());
        object_attr_setlong(lv, S("selectedsnapshot"), 1);
        // Setting this attribute is what opens the editor on the row; it goes back to -1 when the
        // rename ends.
        object_attr_setlong(lv, S("rowtoedit"), 1);
        pump();
        SnapshotLabel *label = component()->model.label.getComponent();
        ASSERT_NE(label, nullptr);
        ASSERT_NE(label->getCurrentTextEditor(), nullptr);
        // The label begins to the right of both markers, the second of which takes clicks at 45,
        // so editing a name does not cover them.
        EXPECT_EQ(label->getX(), 54);
        EXPECT_EQ(label->getText(), "B");
        x("mousemove " + at(1, 100) + " click 1");  // into the editor, whose text is selected
        // Without the click before it, the typed letters would replace the selected text. With the
        // caret at the end, "zz" makes "Bzz".
        x("key End");
        x("type zz");
        // Only what the closing key sends is to be judged, so the log is emptied after the typing.
        c->heard->clear();
        x(std::string("key ") + k.keys);
        EXPECT_TRUE(has(*c->heard, k.sent)) << k.keys << " " << ::testing::PrintToString(*c->heard);
        EXPECT_EQ(lv->rowtoedit, -1);
        // The label is gone after either key, not just hidden.
        EXPECT_EQ(component()->model.label.getComponent(), nullptr);
        views_.clear();
    }
}

TEST_F(SnapshotListView, RowsAreStripedAndMarkTheCurrentSnapshot) {
    t_client *c = client({"A", "B", "C", "D"}, 1);
    (*c->embedded)[0] = 1;
    t_snapshotlistview *lv = listview(c);
    ASSERT_NE(lv, nullptr);
    pump(50);
    // The image holds three bytes per pixel, row after row, so the pixel at (sx, sy) starts at (sy
    // * width + sx) * 3.
    auto pixel = [](const qor::test::screen_image &img, int sx, int sy) {
        const unsigned char *p = &img.rgb[(static_cast<size_t>(sy) * img.width + sx) * 3];
        return juce::Colour(p[0], p[1], p[2]);
    };
    // Painting reaches the display some time after it was asked for. The loop captures up to 20
    // times until the background of the first row has its colour, then hands back the last image
    // whether or not it matched, so that a wrong colour fails in the expectations with its value.
    auto screen = [&] {
        qor::test::screen_image img;
        for (int i = 0; i < 20; ++i) {
            img = qor::test::capture_screen(session().display_name());
            if (!img.empty() && pixel(img, 100 + 250, 100 + 24 + 12) == kStripe) break;
            pump(50);
        }
        return img;
    };
    qor::test::screen_image img = screen();
    ASSERT_FALSE(img.empty());
    qor::test::keep_png(view_->v->window->picture(*component()), "snapshot_views", "list_valid.png");
    for (int r = 0; r < 4; ++r) {
        const int top = 100 + (r + 1) * 24;
        // Snapshots 0 and 2 have the stripe colour, 1 and 3 the other one. The point at x 250 is
        // far enough right to show bare background.
        const juce::Colour row = r % 2 == 0 ? kStripe : kOdd;
        EXPECT_EQ(pixel(img, 100 + 250, top + 12), row) << r;
        // Behind the store marker too (the corner of its square).
        EXPECT_EQ(pixel(img, 100 + 44, top + 8), row) << r;
        // The current snapshot's marker, the others greyed.
        EXPECT_EQ(pixel(img, 100 + 28, top + 12), r == 1 ? kPost : kDisabled) << r;
    }
    // The filled circle of the embedded one, the ring's inside of the others.
    EXPECT_EQ(pixel(img, 100 + 48, 100 + 24 + 12), kPost);
    EXPECT_EQ(pixel(img, 100 + 48, 100 + 2 * 24 + 12), kOdd);
    // No longer valid: the current one's marker is the modified colour.
    c->snapshotvalid = 0;
    // The flag was changed directly in the client, without a notification, so the test has to ask
    // for the repaint itself.
    component()->list.listBox.repaint();
    pump(50);
    bool modified = false;
    // Polls as above, but waits for the marker of snapshot 1, whose middle is at (128, 160).
    for (int i = 0; i < 20 && !modified; ++i) {
        img = qor::test::capture_screen(session().display_name());
        modified = pixel(img, 100 + 28, 100 + 2 * 24 + 12) == kModified;
        if (!modified) pump(50);
    }
    EXPECT_TRUE(modified);
    qor::test::keep_png(view_->v->window->picture(*component()), "snapshot_views", "list_invalid.png");
}

// --- The window -----------------------------------------------------------------------------------

// One stand-in for the window's neighbours: views (the followed one, the
// top-level one, the host view and the window's own), the host window, the
// application object, an edit controller and the followed view's patcher.
struct t_stub {
    object ob;
    // The links that the window follows from one neighbour to the next. Each role uses just some
    // of them, and the fixture's SetUp sets those.
    object *patcher, *controller, *activewindow, *owner, *holder, *tab, *root, *assoc;
    char visible;
    // Position and then size: stub_init fills in the last two with 250 and 600, the size of the
    // window that view_new opens.
    double rect[4];
    // The atoms that the "selectedboxes" attribute hands out. Tests fill it and announce the
    // change themselves.
    std::vector<atom> *selected;
    strings *heard;
    long canundo, canredo, focus;
    symbol *undocat, *redocat;
    // Made by view_new and null in the other stubs, which is how stub_setcontained tells the two
    // apart.
    event_window *window;
    // Owned by the stub once it has been handed over, and deleted in stub_free.
    juce::Component *contained;
};
qorclass *g_stub_class = nullptr, *g_view_class = nullptr;

// Sets the fields that must not start at zero. The rest are expected to be zero from object_alloc:
// stub_free deletes the window and the component even in stubs that never got one.
void stub_init(t_stub *x) {
    x->selected = new std::vector<atom>();
    x->heard = new strings();
    x->undocat = x->redocat = S("");
    x->rect[2] = 250;
    x->rect[3] = 600;
}
void stub_free(t_stub *x) {
    delete x->selected;
    delete x->heard;
    // The component goes before the window it sits in, so it can take itself out of a parent that
    // still exists.
    delete x->contained;
    delete x->window;
}
// Each stub is registered under a unique name, so any number of them can exist in one namespace.
void *stub_new(symbol *, long, atom *) {
    auto *x = static_cast<t_stub *>(object_alloc(g_stub_class));
    stub_init(x);
    object_register(S("nobox"), symbol_unique(), x);
    return x;
}
// The window's own view: every box of the patcher hears of it.
void *view_new(symbol *, long ac, atom *av) {
    auto *x = static_cast<t_stub *>(object_alloc(g_view_class));
    stub_init(x);
    object_register(S("nobox"), symbol_unique(), x);
    // The first argument is the patcher to show. The second, when it is a symbol without text,
    // marks a view that is docked in the host; the log keeps which of the two kinds was asked for.
    x->patcher = ac > 0 ? atom_getobj(av) : nullptr;
    x->heard->push_back(ac > 1 && atom_gettype(av + 1) == ATOM_SYM && !*atom_getsym(av + 1)->name ? "docked"
                                                                                               : "in a window");
    x->window = new event_window({500, 100, 250, 600});
    // Offering the view to each box in turn makes the list view in the patcher create its
    // component and pass it to stub_setcontained. The window must exist by then, or the component
    // would be turned away.
    for (object *b = x->patcher ? jpatcher_get_firstobject(x->patcher) : nullptr; b;
         b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b)))
        object_method(b, S("newpatcherview"), x);
    return x;
}
void stub_setcontained(t_stub *x, object *, juce::Component *c) {
    if (!x->window) return;
    x->contained = c;
    x->window->addAndMakeVisible(c);
    // The component fills the window, so positions in the list are positions in the window plus
    // its corner at (500, 100).
    c->setBounds(x->window->getLocalBounds());
}
// Answers through the out pointer, unlike its neighbours, which return the object.
void *stub_getholder(t_stub *x, object **out) {
    if (out) *out = x->holder;
    return nullptr;
}
void *stub_currenttab(t_stub *x) { return x->tab; }
void *stub_root(t_stub *x) { return x->root; }
void *stub_assoc(t_stub *x) { return x->assoc; }
// The host takes the view in: the call is recorded and the view is made visible, which the window
// relies on its host to do.
void *stub_setdocwindowview(t_stub *x, object *view) {
    x->heard->push_back("setdocwindowview");
    if (view) patcherview_set_visible(view, 1);
    return nullptr;
}
void *stub_canundo(t_stub *x) { return reinterpret_cast<void *>(static_cast<intptr_t>(x->canundo)); }
void *stub_canredo(t_stub *x) { return reinterpret_cast<void *>(static_cast<intptr_t>(x->canredo)); }
void *stub_undocat(t_stub *x) { return x->undocat; }
void *stub_redocat(t_stub *x) { return x->redocat; }
void *stub_focus(t_stub *x) { return reinterpret_cast<void *>(static_cast<intptr_t>(x->focus)); }
t_qor_err selected_get(t_stub *x, object *, long *ac, atom **av) {
    char alloc = 0;
    const long n = static_cast<long>(x->selected->size());
    // Without a selection no array is allocated and the count alone is the answer.
    if (n == 0) {
        *ac = 0;
        return QOR_ERR_NONE;
    }
    // The caller gets an array apart from the vector, which select() clears and refills later on.
    if (atom_alloc_array(n, ac, av, &alloc)) return QOR_ERR_OUT_OF_MEM;
    std::copy(x->selected->begin(), x->selected->end(), *av);
    *ac = n;
    return QOR_ERR_NONE;
}

// Both stub classes get the same methods and attributes, so a test can read the window's own view
// as a t_stub like any other.
void stub_methods(qorclass *c) {
#define SNAP_STUB_HEARD(name)                                                                                \
    class_addmethod(c, as_method(+[](t_stub *x) -> void * { x->heard->push_back(name); return nullptr; }), \
                    name, ARG_DIRECT, 0)
    SNAP_STUB_HEARD("closesidebar");
    SNAP_STUB_HEARD("undo");
    SNAP_STUB_HEARD("redo");
    SNAP_STUB_HEARD("commandupdate");
#undef SNAP_STUB_HEARD
    class_addmethod(c, as_method(stub_setcontained), "setcontainedcomponent", ARG_DIRECT, 0);
    class_addmethod(c, as_method(stub_getholder), "getholder", ARG_DIRECT, 0);
    class_addmethod(c, as_method(stub_currenttab), "currenttabpatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(stub_root), "rootpatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(stub_assoc), "getassoc", ARG_DIRECT, 0);
    class_addmethod(c, as_method(stub_setdocwindowview), "setdocwindowview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(stub_canundo), "canundo", ARG_DIRECT, 0);
    class_addmethod(c, as_method(stub_canredo), "canredo", ARG_DIRECT, 0);
    class_addmethod(c, as_method(stub_undocat), "topundocategory", ARG_DIRECT, 0);
    class_addmethod(c, as_method(stub_redocat), "topredocategory", ARG_DIRECT, 0);
    class_addmethod(c, as_method(stub_focus), "hasfocus", ARG_DIRECT, 0);
    // The names are compared as std::string because two char pointers would compare by address.
    // "owner" is what remains when no test matches, so another name in this list needs a branch of
    // its own.
    for (const char *name : {"patcher", "controller", "activewindow", "owner"})
        class_addattr(c, attr_offset_new(name, S("object"), 0, nullptr, nullptr,
                                         name == std::string("patcher")        ? offsetof(t_stub, patcher)
                                         : name == std::string("controller")   ? offsetof(t_stub, controller)
                                         : name == std::string("activewindow") ? offsetof(t_stub, activewindow)
                                                                               : offsetof(t_stub, owner)));
    class_addattr(c, attr_offset_new("visible", S("char"), 0, nullptr, nullptr, offsetof(t_stub, visible)));
    class_addattr(c, attr_offset_array_new("rect", S("float64"), 4, 0, nullptr, nullptr, 0, offsetof(t_stub, rect)));
    // Has a getter and no setter, since the value lives in a C++ vector that no offset can
    // describe.
    class_addattr(c, attribute_new("selectedboxes", S("atom"), 0, as_method(selected_get), nullptr));
}

bool window_classes() {
    static const bool ok = [] {
        g_stub_class = class_new("snaptest.stub", as_method(stub_new), as_method(stub_free), sizeof(t_stub), nullptr,
                                 ARG_ATOMS, 0);
        stub_methods(g_stub_class);
        class_register(S("nobox"), g_stub_class);
        // The window makes its view by this name.
        qor::test::displace_class("nobox", "patcherview");
        g_view_class = class_new("patcherview", as_method(view_new), as_method(stub_free), sizeof(t_stub), nullptr,
                                 ARG_ATOMS, 0);
        stub_methods(g_view_class);
        class_register(S("nobox"), g_view_class);
        return true;
    }();
    return ok;
}

// Surrounds a real snapshot window with stubs wired as its neighbours. The window finds them by
// asking one for the next, from the host view to its tab and from there to the patchers, so the
// links made in SetUp decide what it follows and where its commands go.
class SnapshotWindow : public SnapshotViews {
protected:
    void SetUp() override {
        SnapshotViews::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(window_classes());
        // A global switch that some tests turn off, so each test begins with it on.
        snapshotwindow_showpatchersnapshots() = true;
        for (t_stub **s : {&app_, &hostwindow_, &hostview_, &followed_, &root_, &window_, &controller_, &tabpatcher_})
            *s = static_cast<t_stub *>(object_new(S("nobox"), S("snaptest.stub")));
        // The host view names the followed view as its current tab, and both are held by the same
        // host window.
        hostview_->holder = &hostwindow_->ob;
        hostview_->tab = &followed_->ob;
        followed_->holder = &hostwindow_->ob;
        followed_->root = &root_->ob;
        // Undo and redo take this way: from the followed view to its patcher and on to that
        // patcher's controller, whose log the undo test reads.
        followed_->patcher = &tabpatcher_->ob;
        tabpatcher_->controller = &controller_->ob;
        root_->patcher = patcher_;  // a real top-level patcher, which can take snapshots
        window_->assoc = &followed_->ob;
        // The application object: its "activewindow" is the test's.
        saved_binding_ = static_cast<object *>(S("qor")->binding);
        // The binding is global. The old one is kept and must be put back before app_ is freed, or
        // the symbol would point to a freed object.
        S("qor")->binding = &app_->ob;
    }
    // Takes things down from the outside in: the window first, while the neighbours it follows
    // exist, then the binding, then the stubs, and last the base's patcher with its boxes. After a
    // skip app_ is null and the binding was never replaced, so it is left alone.
    void TearDown() override {
        if (win_) object_free(win_);
        win_ = nullptr;
        if (app_) S("qor")->binding = saved_binding_;
        for (t_stub *s : {app_, hostwindow_, hostview_, followed_, root_, window_, controller_, tabpatcher_})
            if (s) object_free(s);
        SnapshotViews::TearDown();
    }
    // The window in the host's side panel, following the host's current tab.
    t_snapshotwindow *make(object *first = nullptr) {
        atom a[2];
        atom_setobj(a, first);
        atom_setobj(a + 1, &hostview_->ob);
        win_ = static_cast<t_snapshotwindow *>(object_new_typed(S("nobox"), S("snapshotwindow"), 2, a));
        // The application's active window is announced only once the snapshot window exists to
        // hear it.
        if (win_) activate();
        pump();
        return win_;
    }
    void activate() {
        // The value is set before the notification, since a listener reads the attribute when it
        // hears of it.
        object_attr_setobj(&app_->ob, S("activewindow"), &window_->ob);
        object_notify(app_, S("attr_modified"), object_attr_get(app_, S("activewindow")));
    }
    // The followed view's selection changes to these boxes.
    void select(std::vector<object *> boxes) {
        // The vector is complete before the notification for the same reason, and the pump gives
        // the window time to pick what to show.
        followed_->selected->clear();
        for (object *b : boxes) {
            atom a;
            atom_setobj(&a, b);
            followed_->selected->push_back(a);
        }
        object_notify(followed_, S("attr_modified"), object_attr_get(followed_, S("selectedboxes")));
        pump();
    }
    object *clientbox(const char *args = "") {
        // Each box is placed 30 pixels below the one before, at y 10, 40, 70 and so on. The
        // argument text ends up with client_new: "0" makes a client that cannot take snapshots.
        char text[128];
        std::snprintf(text, sizeof text, "@qorclass newobj @text \"snaptest.client %s\" @patching_rect 10 %d 90 22", args,
                      10 + 30 * static_cast<int>(boxes_++));
        return newobject_sprintf(patcher_, text);
    }
    // The cast holds only for boxes made by clientbox().
    static t_client *client_in(object *box) { return reinterpret_cast<t_client *>(jbox_get_object(box)); }
    // The window works the state out from its clients at the time of the call, so a test can
    // change a client and ask again.
    long enabled(const char *command) { return object_commandenabled(&win_->ob, S(command)); }
    void run(const char *command) { object_handlecommand(&win_->ob, S(command), 0, nullptr, nullptr); }

    t_stub *app_ = nullptr, *hostwindow_ = nullptr, *hostview_ = nullptr, *followed_ = nullptr, *root_ = nullptr,
           *window_ = nullptr, *controller_ = nullptr, *tabpatcher_ = nullptr;
    t_snapshotwindow *win_ = nullptr;
    object *saved_binding_ = nullptr;
    long boxes_ = 0;
};

TEST_F(SnapshotWindow, ShowsTheOneSelectedClientOrTheTopLevelPatcher) {
    object *a = clientbox();
    object *b = clientbox();
    object *cannot = clientbox("0");
    ASSERT_TRUE(a && b && cannot);
    ASSERT_NE(make(), nullptr);
    EXPECT_TRUE(has(*hostview_->heard, "setdocwindowview"));
    EXPECT_EQ(*reinterpret_cast<t_stub *>(win_->view)->heard, strings{"docked"});
    EXPECT_EQ(win_->followedview, &followed_->ob);
    // The rule the cases cover: exactly one selected box that can take snapshots is shown. With
    // nothing selected the top-level patcher is shown if the switch is on. Two boxes show nothing,
    // although each alone would do, and so does one that cannot.
    const struct {
        const char *what;
        std::vector<object *> selection;
        bool showpatcher;
        object *shown;
    } cases[] = {
        {"one client", {a}, true, jbox_get_object(a)},
        {"two boxes", {a, b}, true, nullptr},
        {"nothing, patcher's on", {}, true, patcher_},
        {"nothing, patcher's off", {}, false, nullptr},
        {"one box that cannot", {cannot}, true, nullptr},
        {"the other client", {b}, false, jbox_get_object(b)},
    };
    for (const auto &k : cases) {
        // Set before the selection, because the window reads the switch when it picks.
        snapshotwindow_showpatchersnapshots() = k.showpatcher;
        select(k.selection);
        EXPECT_EQ(win_->snapshotobject, k.shown) << k.what;
        // The list view must follow the window's choice, including the change to nothing.
        EXPECT_EQ(object_attr_getobj(win_->listview, S("refobject")), k.shown) << k.what;
    }
    // The title names what is shown.
    snapshotwindow_showpatchersnapshots() = true;
    select({});
    // (The patcher keeps a title of several words quoted.)
    auto title = [&] {
        std::string t = jpatcher_get_title(win_->patcher)->name;
        t.erase(std::remove(t.begin(), t.end(), '"'), t.end());
        return t;
    };
    EXPECT_EQ(title(), "patcher snapshots");
    select({a});
    EXPECT_EQ(title(), "snapclient snapshots");
    select({b, a});
    EXPECT_EQ(title(), "snapshots");
    // The switch's command toggles the flag and picks again.
    run("sidebarpatchersnapshots");
    EXPECT_FALSE(snapshotwindow_showpatchersnapshots());
    select({});
    EXPECT_EQ(win_->snapshotobject, nullptr);
    run("sidebarpatchersnapshots");
    // The command makes the window pick again at once; no new selection was announced after it.
    EXPECT_EQ(win_->snapshotobject, patcher_);
}

TEST_F(SnapshotWindow, ARenameInProgressOutlastsASelectionOfTheSameClient) {
    object *a = clientbox();
    object *b = clientbox();
    set_names(client_in(a), {"A", "B"}, 0);
    ASSERT_NE(make(), nullptr);
    select({a});
    object_attr_setlong(win_->listview, S("selectedsnapshot"), 1);
    run("snapshotwindoweditsnapshot");
    EXPECT_EQ(object_attr_getlong(win_->listview, S("rowtoedit")), 1);
    // The same box is selected again, which sends the window through its picking once more. It
    // must notice that the client is unchanged, as handing it to the list again would end the
    // rename.
    select({a});
    EXPECT_EQ(object_attr_getlong(win_->listview, S("rowtoedit")), 1);
    EXPECT_EQ(win_->snapshotobject, jbox_get_object(a));
    select({b});
    EXPECT_EQ(win_->snapshotobject, jbox_get_object(b));
}

TEST_F(SnapshotWindow, ThePatcherSwitchShowsOnlyForAPatcherOrNothing) {
    object *a = clientbox();
    ASSERT_NE(make(), nullptr);
    auto visible = [&] {
        return reinterpret_cast<intptr_t>(
            object_method(&win_->ob, S("toolbarcommandvisible"), S("sidebarpatchersnapshots")));
    };
    select({a});
    EXPECT_EQ(visible(), 0);
    // Hiding applies to the switch alone; the other command stays visible with a client shown.
    EXPECT_EQ(reinterpret_cast<intptr_t>(object_method(&win_->ob, S("toolbarcommandvisible"), S("exportsnapshot"))), 1);
    select({});
    EXPECT_EQ(win_->snapshotobject, patcher_);
    EXPECT_EQ(visible(), 1);
    // A patcher without parameters lists nothing and cannot take a snapshot,
    // but it can import one.
    auto *view = reinterpret_cast<t_stub *>(win_->view);
    auto *list = view ? dynamic_cast<snapshotlistviewComponent *>(view->contained) : nullptr;
    ASSERT_NE(list, nullptr);
    // The header and "New...", as for a client with an empty list.
    EXPECT_EQ(list->list.getNumRows(), 2);
    EXPECT_EQ(object_commandenabled(&win_->ob, S("snapshotwindowaddsnapshot")), 0);
    EXPECT_EQ(object_commandenabled(&win_->ob, S("importsnapshots")), 1);
    snapshotwindow_showpatchersnapshots() = false;
    select({});
    // With the switch off and nothing selected no snapshots are shown, but the switch itself stays
    // visible, so it can be turned on again.
    EXPECT_EQ(visible(), 1);
}

// A patcher's list announces its changes through the patcher: the menu and
// the window showing the patcher hear each change and each loss of validity.
TEST_F(SnapshotWindow, TheMenuAndTheWindowHearThePatchersListChanges) {
    object *a = clientbox();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(make(), nullptr);
    select({});
    ASSERT_EQ(win_->snapshotobject, patcher_);
    object *box = newobject_sprintf(patcher_, "@qorclass toolbarsnapshotmenu @patching_rect 0 0 120 30");
    ASSERT_NE(box, nullptr);
    object_attr_setobj(box, S("snapshotobject"), patcher_);
    auto &v = show(box, {80, 80, 120, 30});
    object_method(box, S("patcherview_vis"), v.ob());
    auto *mc = dynamic_cast<ToolbarSnapshotMenuComponent *>(v.v->contained);
    ASSERT_NE(mc, nullptr);
    auto names = [&] {
        strings out;
        for (size_t i = 0; i < mc->entries.size(); ++i)
            out.push_back((static_cast<long long>(i) == mc->selectedIndex ? "*" : "") + mc->entries[i].name);
        return out;
    };
    EXPECT_EQ(names(), strings{"New..."});
    // The followed view's selection changes unannounced: the window shows
    // the selected client only once it picks again, on what it hears.
    auto select_quietly = [&](object *b) {
        // Changes the vector as select() does but sends no notification. If the window later shows
        // this box, it must have picked again because of something else it heard, which is what
        // the test is after.
        followed_->selected->clear();
        atom at;
        atom_setobj(&at, b);
        followed_->selected->push_back(at);
    };

    const char *entry = R"({"filetype": "YorvSnapshot", "version": 2, "minorversion": 0, "name": "%s", "origin": "o",)"
                        R"( "type": "patcher", "subtype": "Undefined", "embed": 1,)"
                        R"( "snapshot": {"valuedictionary": {"parameter_values": {}}}})";
    char one[512], two[512];
    std::snprintf(one, sizeof one, entry, "one");
    std::snprintf(two, sizeof two, entry, "two");
    const std::string text = std::string(R"({"filetype": "YorvSnapshot", "version": 2, "minorversion": 0,)") +
                             R"( "name": "snapshotlist", "origin": "jpatcher", "type": "list", "subtype": "Undefined",)" +
                             R"( "embed": 1, "snapshotlist": {"current_snapshot": 1, "entries": [)" + one + ", " + two +
                             "]}}";
    // The list holds two entries and names index 1 as current, so the menu is to tick "two".
    t_dictionary *d = dictionary_fromjson(text.c_str());
    ASSERT_NE(d, nullptr);
    // Until now the window shows the patcher. A switch to the selected client afterwards proves
    // that the patcher's announcement reached the window.
    select_quietly(a);
    object_method(patcher_, S("applysnapshot"), d);
    object_free(d);
    pump();
    EXPECT_EQ(names(), (strings{"one", "*two", "New..."}));
    EXPECT_EQ(win_->snapshotobject, jbox_get_object(a));

    select({});
    ASSERT_EQ(win_->snapshotobject, patcher_);
    // Applying the list left it valid, so the next call makes a real change from 1 to 0.
    ASSERT_EQ(object_attr_getlong(patcher_, S("snapshotvalid")), 1);
    select_quietly(a);
    object_method(patcher_, S("devalidatesnapshot"));
    EXPECT_EQ(object_attr_getlong(patcher_, S("snapshotvalid")), 0);
    EXPECT_EQ(win_->snapshotobject, jbox_get_object(a));

}

TEST_F(SnapshotWindow, UndoAndRedoServeOnlySnapshotEdits) {
    ASSERT_NE(make(), nullptr);
    const struct {
        long can;
        const char *category;
        bool enabled;
    } cases[] = {{1, "snapshotlist", true}, {1, "box", false}, {0, "snapshotlist", false}};
    for (const auto &k : cases) {
        controller_->canundo = controller_->canredo = k.can;
        controller_->undocat = controller_->redocat = S(k.category);
        // A command is on only if the controller has something to undo or redo and the topmost
        // step belongs to the snapshot list. An edit of another kind, "box" here, turns it off.
        EXPECT_EQ(enabled("undo"), k.enabled ? 1 : 0) << k.can << k.category;
        EXPECT_EQ(enabled("redo"), k.enabled ? 1 : 0) << k.can << k.category;
    }
    controller_->redocat = S("box");
    EXPECT_EQ(enabled("undo"), 0);  // the last case: nothing to undo
    controller_->canundo = 1;
    EXPECT_EQ(enabled("undo"), 1);
    EXPECT_EQ(enabled("redo"), 0);  // redo's own category decides
    // Running a command is not held to its enabled state here: redo was reported as off just
    // above, and the controller still hears it.
    run("undo");
    run("redo");
    EXPECT_EQ(*controller_->heard, (strings{"undo", "redo"}));
}

TEST_F(SnapshotWindow, EachCommandIsEnabledAsItsTableSays) {
    object *a = clientbox();
    object *cannot = clientbox("0");
    t_client *c = client_in(a);
    set_names(c, {"A", "B", "C"}, 0);
    ASSERT_NE(make(), nullptr);
    const char *commands[] = {"closesidebar",
                              "titleenabler",
                              "sidebarpatchersnapshots",
                              "snapshotwindowrestore",
                              "snapshotwindowsnapshot",
                              "snapshotwindowaddsnapshot",
                              "snapshotwindoweditsnapshot",
                              "snapshotwindowtoggleembedsnapshot",
                              "snapshotwindowdeletesnapshot",
                              "exportallsnapshots",
                              "exportsnapshot",
                              "importsnapshots",
                              "autosavesnapshotenabler",
                              "undo",
                              "redo"};
    // 1 enabled, 0 not, per command in the order above.
    const struct {
        const char *what;
        std::vector<object *> selection;
        long selected;
        strings names;
        // One digit per command in the order of the array. In "111001000101100" the sixth digit is
        // "snapshotwindowaddsnapshot", on without a selected snapshot, and the fourth,
        // "snapshotwindowrestore", is off because it needs one.
        std::string expected;
    } cases[] = {
        {"no client", {a, cannot}, -1, {"A", "B", "C"}, "111000000000000"},
        {"client, nothing selected", {a}, -1, {"A", "B", "C"}, "111001000101100"},
        {"client, one selected", {a}, 1, {"A", "B", "C"}, "111111111111100"},
        {"client without snapshots", {a}, -1, {}, "111001000001100"},
    };
    for (const auto &k : cases) {
        // An empty list has no current snapshot, so the index goes to -1 with it.
        set_names(c, k.names, k.names.empty() ? -1 : 0);
        changed(c);
        select(k.selection);
        // Set after the selection of boxes, since that can give the list another client and with
        // it another selected row.
        if (win_->listview) object_attr_setlong(win_->listview, S("selectedsnapshot"), k.selected);
        std::string got;
        for (const char *cmd : commands) got += enabled(cmd) ? '1' : '0';
        EXPECT_EQ(got, k.expected) << k.what;
    }
    // A client that cannot take snapshots cannot be added to.
    c->can = 0;
    // No notification was sent: the window asks the client again on each call.
    EXPECT_EQ(enabled("snapshotwindowaddsnapshot"), 0);
    c->can = 1;
    // A command that is not ready does nothing and says so.
    select({a, cannot});
    atom rv;
    EXPECT_EQ(object_handlecommand(&win_->ob, S("snapshotwindowrestore"), 0, nullptr, &rv), -1);
}

TEST_F(SnapshotWindow, CommandsSendWhatTheClientsAnswer) {
    object *a = clientbox();
    t_client *c = client_in(a);
    set_names(c, {"A", "B", "C"}, 0);
    ASSERT_NE(make(), nullptr);
    select({a});
    object_attr_setlong(win_->listview, S("selectedsnapshot"), 1);
    // The cases run in order on one client. Add and delete, which change the number of snapshots,
    // come last, so that the exports see three snapshots and the add is sent with index 3.
    const struct {
        const char *command;
        strings heard;
    } cases[] = {
        {"snapshotwindowrestore", {"restore 1"}},
        {"snapshotwindowsnapshot", {"snapshot 1 [g]", "setcurrentsnapshot 1"}},
        {"snapshotwindowtoggleembedsnapshot", {"setembedsnapshot 1 1"}},
        // Each snapshot is exported in turn, the import asks for a file:
        // the messages clients answer.
        {"exportallsnapshots", {"exportsnapshot 0", "exportsnapshot 1", "exportsnapshot 2"}},
        {"exportsnapshot", {"exportsnapshot 1"}},
        {"importsnapshots", {"importsnapshot"}},
        {"snapshotwindowaddsnapshot", {"addsnapshot 3 Proposed1 [g]"}},
        {"snapshotwindowdeletesnapshot", {"deletesnapshot 1 [g]"}},
    };
    for (const auto &k : cases) {
        c->heard->clear();
        // Repeated for each case, because a command may move the selection.
        object_attr_setlong(win_->listview, S("selectedsnapshot"), 1);
        run(k.command);
        c->heard->erase(std::remove(c->heard->begin(), c->heard->end(), "updatefilesnapshots"), c->heard->end());
        EXPECT_EQ(*c->heard, k.heard) << k.command;
    }
    // After the add the new snapshot is selected.
    EXPECT_FALSE(heard_prefix(*c->heard, "exportall"));
    // A double click restores; the rename command starts the list's editor.
    c->heard->clear();
    object_attr_setlong(win_->listview, S("selectedsnapshot"), 0);
    // The message that the list view sends to its owner, here given to the window directly.
    object_method(&win_->ob, S("doubleclicked"));
    EXPECT_EQ(*c->heard, (strings{"restore 0"}));
    run("snapshotwindoweditsnapshot");
    EXPECT_EQ(object_attr_getlong(win_->listview, S("rowtoedit")), 0);
    run("closesidebar");
    // Closing the panel is passed on to the followed view and not handled by the window.
    EXPECT_TRUE(has(*followed_->heard, "closesidebar"));
}

TEST_F(SnapshotWindow, TheAutosaveStateIsTheListsAutosaveAttribute) {
    object *a = clientbox();
    t_client *c = client_in(a);
    ASSERT_NE(make(), nullptr);
    select({a});
    c->autosave = 1;
    EXPECT_EQ(reinterpret_cast<intptr_t>(object_method(&win_->ob, S("getautosavesnapshotstate"))), 1);
    object_method(&win_->ob, S("setautosavesnapshotstate"), reinterpret_cast<void *>(0));
    // The window keeps no state of its own: the setter writes the client's attribute, and the
    // getter below reads it back.
    EXPECT_EQ(c->autosave, 0);
    EXPECT_EQ(reinterpret_cast<intptr_t>(object_method(&win_->ob, S("getautosavesnapshotstate"))), 0);
    select({a, a});
    EXPECT_EQ(reinterpret_cast<intptr_t>(object_method(&win_->ob, S("getautosavesnapshotstate"))), 0);
}

TEST_F(SnapshotWindow, TheListViewInTheWindowRestoresOnAClickOfItsMarker) {
    object *a = clientbox();
    t_client *c = client_in(a);
    set_names(c, {"A", "B", "C"}, 0);
    ASSERT_NE(make(), nullptr);
    select({a});
    auto *view = reinterpret_cast<t_stub *>(win_->view);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->window, nullptr);
    // Only the click is to be judged. It goes to x 530, which is 30 pixels into the list and so on
    // the restore marker, and to y 184, the middle of the third row below the header.
    c->heard->clear();
    // The view's window is at (500, 100); the marker of snapshot 2.
    x("mousemove 530 " + std::to_string(100 + 3 * 24 + 12) + " click 1");
    // The whole chain with nothing replaced between: the list view tells its owner, which is the
    // window, and the window sends "restore" with the selected index to the client.
    EXPECT_TRUE(has(*c->heard, "restore 2")) << ::testing::PrintToString(*c->heard);
    qor::test::keep_png(view->window->picture(*view->window), "snapshot_views", "window.png");
}

}  // namespace
