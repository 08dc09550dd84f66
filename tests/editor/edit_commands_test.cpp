// The view's commands and the canvas's edit commands: which commands are
// enabled over selections and modes, how a command is dispatched (routing,
// the owner first, a command added at run time, one command update each,
// dropped during an edit), which commands the toolbars show, cut, copy,
// paste, clear, copy of attributes and duplicate with its repeated
// displacement, and the Edit menu's undo, redo, select all and save. On an
// Xvfb of the test's own, with a clipboard of the test's.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "clipboard_standin.h"
#include "displaced_class.h"
#include "editor/boxes/box_component.h"
#include "editor/boxes/textfield_component.h"
#include "editor/canvas/patcher_component.h"
#include "editor/view/patcherview.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "message_recorder.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "qor/qor_logging.h"
#include "test_support.h"
#include "ui_box_class.h"

namespace {

using namespace qor::editor;
using qor::kernel::as_method;
using qor::test::O;

// The initialiser runs for its side effect: the variable is in the environment during static
// initialisation, before gtest starts a test. The last argument of setenv replaces a value
// inherited from the shell.
const int kEditorTarget = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

// gensym interns its text, so two calls with the same text give the same pointer; the code below
// relies on that when it compares symbols with ==.
symbol *S(const char *s) { return gensym(s); }
// Wraps the helper of the same short name from qor::test, which gives an atom where the local S
// gives a symbol. Argument lists take AS, names of messages and attributes take S.
atom AS(const char *s) { return qor::test::S(s); }

// One log shared by the box, the owner, the holder and the client, so a test can check the order
// in which they were reached and not just that they were. SetUp empties it; a test that loops over
// cases empties it itself.
std::vector<std::string> g_heard;
void heard(const std::string &s) { g_heard.push_back(s); }

// A box that is its own object, with an attribute of its own and the
// messages a focused box answers the clipboard commands with.
struct cmd_box {
    // Must stay the first member: the tests cast freely between cmd_box, t_jbox and object
    // pointers, which holds only while all of them share one address.
    t_jbox b;
    t_atom_long size;
};
long g_menuitem_answer = -1;  // -1: the class has no "menuitem_enable"
// Read at the moment the box is asked, so a test can change the answer for boxes that already
// exist.
long g_keeps_focus = 0;
void cb_bcut(cmd_box *, object *) { heard("bcut"); }
void cb_bcopy(cmd_box *, object *) { heard("bcopy"); }
long cb_continuousfocus(cmd_box *) { return g_keeps_focus; }
long cb_menuitem_enable(cmd_box *, symbol *item) {
    heard(std::string("menuitem_enable ") + item->name);
    return g_menuitem_answer;
}
void *cmd_box_new(symbol *, long argc, atom *argv);
// The first call registers both classes whatever its argument, since both statics are initialised
// on the way to the return. The argument only picks which one is handed back. The two differ on
// purpose: the plain class answers "bcut" and "bcopy", the enabling one answers "bcopy" and
// "menuitem_enable" but has no "bcut".
qorclass *cmd_box_class(bool with_enable) {
    auto extra = [](qorclass *k) {
        class_addmethod(k, as_method(cb_bcut), "bcut", ARG_DIRECT, 0);
        class_addmethod(k, as_method(cb_bcopy), "bcopy", ARG_DIRECT, 0);
        class_addmethod(k, as_method(cb_continuousfocus), "unlockedinteraction_continuousfocus", ARG_DIRECT, 0);
        // The attribute that belongs to this class alone; the copy attributes test looks for its
        // name in the copied text.
        class_addattr(k, attr_offset_new("size", S("long"), 0, nullptr, nullptr, offsetof(cmd_box, size)));
    };
    static qorclass *plain = qor::test::register_ui_box_class("ec.box", as_method(cmd_box_new), sizeof(cmd_box), 0,
                                                              extra);
    static qorclass *enabling = qor::test::register_ui_box_class(
        "ec.enabling", as_method(cmd_box_new), sizeof(cmd_box), 0, [](qorclass *k) {
            class_addmethod(k, as_method(cb_bcopy), "bcopy", ARG_DIRECT, 0);
            class_addmethod(k, as_method(cb_menuitem_enable), "menuitem_enable", ARG_DIRECT, 0);
        });
    return with_enable ? enabling : plain;
}
// Constructor of both classes; the name the box was created under tells which one to build, and
// any name but "ec.enabling" gives the plain class.
void *cmd_box_new(symbol *s, long argc, atom *argv) {
    qorclass *c = s == S("ec.enabling") ? cmd_box_class(true) : cmd_box_class(false);
    auto *x = reinterpret_cast<cmd_box *>(qor::test::self_box_new(c, 0, argc, argv));
    // Inlets and outlets may only be added to a box that was made, so a failed creation returns
    // null before them.
    if (!x) return nullptr;
    // One inlet and one outlet, since the tests join these boxes with cords from outlet 0 to inlet
    // 0.
    inlet_new(x, nullptr);
    outlet_new(x, nullptr);
    x->size = 7;
    return x;
}

// An owner of views: answers the commands it is told to, noting the view
// it was given as "activeview" meanwhile.
struct cmd_owner {
    object ob;
    object *activeview;
    // What the "cut" method returns. As the dispatch test shows, 1 means the owner handled the
    // command and 0 lets the view's class carry on.
    long answer;
};
// Takes the typed form with a return atom, because the answer has to travel back to the dispatcher
// through rv. It also notes whether "activeview" was set during the call; the test checks
// afterwards that it is null again.
void *co_cut(cmd_owner *x, symbol *s, long, atom *, atom *rv) {
    heard(std::string("owner ") + s->name + (x->activeview ? " with view" : " without view"));
    atom_setlong(rv, x->answer);
    return nullptr;
}
qorclass *owner_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("ec.owner", nullptr, nullptr, sizeof(cmd_owner), nullptr, 0);
        class_addmethod(k, as_method(co_cut), "cut", ARG_ATOMSRET, 0);
        // Makes the plain struct member reachable by name, so a view can set it without knowing
        // the type of its owner.
        class_addattr(k, attr_offset_new("activeview", S("object"), 0, nullptr, nullptr, offsetof(cmd_owner, activeview)));
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// A window holder: its "assoc" names the root view; it saves when asked.
struct cmd_holder {
    object ob;
    // A bare pointer, not owned: the root view it names is freed by the fixture.
    object *assoc;
};
void ch_save(cmd_holder *) { heard("holder save"); }
void ch_saveas(cmd_holder *) { heard("holder saveas"); }
qorclass *holder_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("ec.holder", nullptr, nullptr, sizeof(cmd_holder), nullptr, 0);
        class_addattr(k, attr_offset_new("assoc", S("object"), 0, nullptr, nullptr, offsetof(cmd_holder, assoc)));
        class_addmethod(k, as_method(ch_save), "save", ARG_DIRECT, 0);
        class_addmethod(k, as_method(ch_saveas), "saveas", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// What a view's clients hear.
struct cmd_client {
    object ob;
};
// Records "command" notices alone, so other notices from the view don't disturb the exact lists
// the tests compare. The cast of data relies on this test: it is read as the command's symbol only
// for that message.
void cc_notify(cmd_client *, symbol *, symbol *msg, object *sender, void *data) {
    if (msg == S("command")) heard(std::string("command ") + static_cast<symbol *>(data)->name + " from " +
                                   (sender ? "view" : "none"));
}
qorclass *client_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("ec.client", nullptr, nullptr, sizeof(cmd_client), nullptr, 0);
        class_addmethod(k, as_method(cc_notify), "notify", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// Not reset between tests, so a test takes the value before it acts and compares the difference.
long g_dynamic_runs = 0;
void *dynamic_command(object *, symbol *, long, atom *, atom *) {
    ++g_dynamic_runs;
    return nullptr;
}

}  // namespace

// The copy of the canvas asks the pending layer for a box's background; no
// box here shows a view.
extern "C" void jpatcher_bgcolor_override(object *, t_jrgba *) {}

namespace {

// Builds patchers and views that really show on the display, and keeps lists of everything made so
// that TearDown can free it in a fixed order. gtest makes a new fixture object for each test, so
// the lists start empty.
class EditCommands : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The classes are registered here because
    // objects of them are created by name or class pointer in the tests, and registration is
    // guarded by statics so a second call would do no harm.
    static void SetUpTestSuite() {
        session_ = &qor::test::shared_gui_session();
        ASSERT_TRUE(qor::test::register_own_copy("nobox", "patcherview", patcherview_initclass));
        cmd_box_class(false);
        cmd_box_class(true);
        owner_class();
        holder_class();
        client_class();
    }
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, but TearDown still runs; it then finds
        // empty lists and frees nothing.
        if (!session_->ready()) GTEST_SKIP() << "no Xvfb";
        g_heard.clear();
        g_menuitem_answer = -1;
        g_keeps_focus = 0;
        // JUCE keeps the modifiers in one static for the whole process, so a Shift left over from
        // another test would change what "clr" does here.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        // The preference outlives a test. The constrained duplicate test sets it to 1 and relies
        // on this line to turn it off for the next one.
        preferences_setlong("constrainduplicates", 0);
    }
    void TearDown() override {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        // The canvases leave the desktop while their views still exist; the list holds plain
        // pointers taken from those views.
        for (juce::Component *c : onscreen) c->removeFromDesktop();
        for (auto it = views.rbegin(); it != views.rend(); ++it) {
            as_view(*it)->holder = nullptr;
            as_view(*it)->owner = nullptr;
            object_free(*it);
        }
        for (object *p : patchers) object_free(p);
        for (object *o : others) object_free(o);
    }
    // Sets the lock before a view is made on the patcher, and hands the patcher to the fixture, so
    // a test must not free it.
    object *patcher(bool locked = false) {
        object *p = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        jpatcher_set_locked(p, locked ? 1 : 0);
        patchers.push_back(p);
        return p;
    }
    // Makes a view and waits until its canvas is showing on the display, because keyboard focus
    // can't be given to a component that isn't. The view belongs to the fixture.
    patcherview *view(object *p) {
        auto *v = static_cast<object *>(
            object_new_typed(S("nobox"), S("patcherview"), 2, std::vector<atom>{O(p), AS("")}.data()));
        views.push_back(v);
        auto *x = as_view(v);
        PatcherComponent *c = x->canvas;
        // The visible area is 400 by 300; the move in the next line keeps this size. The
        // constrained duplicate test counts on the width of 400.
        c->setBounds(0, 0, 400, 300);
        c->setTopLeftPosition(60, 60);
        c->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        c->setVisible(true);
        onscreen.push_back(c);
        // Mapping a window takes a round trip through the message loop, hence the wait. EXPECT is
        // used since the ASSERT macros return without a value, which a function returning a
        // pointer can't do.
        EXPECT_TRUE(qor::test::gui_session::dispatch_until([c] { return c->isShowing(); }));
        return x;
    }
    // Boxes are 60 by 22, so the usual x positions 20, 120 and 220 leave them side by side without
    // overlap.
    static t_jbox *box(object *p, double x, double y, const char *cls = "ec.box") {
        return reinterpret_cast<t_jbox *>(newobject_sprintf(p, "@qorclass %s @patching_rect %g %g 60 22", cls, x, y));
    }
    // The text goes in quotes so that words such as "+ 1" arrive as one argument.
    static t_jbox *textbox(object *p, const char *text, double x, double y) {
        return reinterpret_cast<t_jbox *>(
            newobject_sprintf(p, "@qorclass newobj @text \"%s\" @patching_rect %g %g 60 22", text, x, y));
    }
    // Replaces the whole list named by which; an empty vector clears it. "selectedboxes" and
    // "selectedlines" are set apart, so a test that wants boxes and cords together calls this
    // twice.
    static void select(patcherview *x, const char *which, std::vector<object *> objects) {
        std::vector<atom> a;
        for (object *o : objects) a.push_back(O(o));
        object_attr_setvalueof(&x->ob, S(which), static_cast<long>(a.size()), a.data());
    }
    // Passing a zero count and a null pointer lets the getter allocate the atoms, so they are
    // freed here after the objects are copied out. A failed query gives an empty vector.
    static std::vector<object *> selection(patcherview *x, const char *which = "selectedboxes") {
        long ac = 0;
        atom *av = nullptr;
        std::vector<object *> got;
        if (object_attr_getvalueof(&x->ob, S(which), &ac, &av) == 0)
            for (long i = 0; i < ac; ++i) got.push_back(atom_getobj(av + i));
        if (av) sysmem_freeptr(av);
        return got;
    }
    // The enable query as a menu asks it, in an event of its own.
    static long enabled(patcherview *x, const char *command) {
        // The selection summary is kept for the length of one event. Without a context of its own,
        // a second query could answer from the selection as it was before the test changed it.
        eventcontext_begin(EVENTCONTEXT_CLASS_UI, 0, 0, nullptr);
        const long r = patcherview_updatecommand(x, S(command), nullptr);
        eventcontext_end();
        return r;
    }
    // Sends the command as a message to the view, the way through the dispatcher, so the owner,
    // the notices and the update count all take part. Calling the canvas's menu methods directly
    // goes round these.
    static void command(patcherview *x, const char *selector) {
        atom rv;
        object_method_typed(&x->ob, S(selector), 0, nullptr, &rv);
    }
    static t_rect rect(t_jbox *b) {
        t_rect r{};
        jbox_get_patching_rect(b, &r);
        return r;
    }
    // Follows the patcher's own list from its first object, so the size of the result counts the
    // boxes in the patcher, selected or not.
    static std::vector<t_jbox *> boxes_of(object *p) {
        std::vector<t_jbox *> all;
        for (t_jbox *b = reinterpret_cast<t_jbox *>(jpatcher_get_firstobject(p)); b;
             b = reinterpret_cast<t_jbox *>(jbox_get_nextobject(b)))
            all.push_back(b);
        return all;
    }
    static long count_lines(object *p) {
        long n = 0;
        for (auto *l = reinterpret_cast<t_jpatchline *>(jpatcher_get_firstline(p)); l; l = jpatchline_get_nextline(l))
            ++n;
        return n;
    }
    // Gives null when the canvas has no component for the box or when it is of another type.
    static BoxComponent *component(patcherview *x, t_jbox *b) {
        return dynamic_cast<BoxComponent *>(x->canvas->boxComponentFromBox(&b->b_ob));
    }
    // Gives a box's component the keyboard focus.
    static void focus(patcherview *x, t_jbox *b) {
        BoxComponent *c = component(x, b);
        c->setWantsKeyboardFocus(true);
        c->grabKeyboardFocus();
        qor::test::gui_session::dispatch_until([c] { return c->hasKeyboardFocus(false); });
    }

    static qor::test::gui_session *session_;
    std::vector<object *> views, patchers, others;
    std::vector<juce::Component *> onscreen;
    // A member, so each test has this clipboard from before SetUp until after TearDown.
    qor::test::clipboard_standin_scope clipboard;
};
qor::test::gui_session *EditCommands::session_ = nullptr;

// The box's own in-box editor holding the text, all of it selected (null
// when the box cannot be edited).
juce::TextEditor *begin_typing(BoxComponent *c, const char *text) {
    if (!c || !c->beginEdit(nullptr) || !c->getTextfieldComponent()) return nullptr;
    c->insertText(text);
    c->setTextHighlightedRegion(0, -1);
    return c->getTextfieldComponent()->getEditor();
}

// A box whose text is being typed: the canvas's edit box.
struct box_editor {
    juce::TextEditor &editor;
    box_editor(patcherview *, BoxComponent *c, const char *text) : editor(*begin_typing(c, text)) {}
};

// --- Enabling ---------------------------------------------------------------------------------------

TEST_F(EditCommands, EnablingFollowsTheSelectionAndTheMode) {
    // The expected values are numbers, not just yes or no: "dup" answers 1 for one box and 2 for
    // two, and "paste" answers 4 with this clipboard and nothing selected.
    struct Case {
        const char *what;
        bool locked;
        int boxes;  // selected boxes (of three)
        bool cord;  // the cord selected too
        std::vector<std::pair<const char *, long>> expected;
    };
    const Case cases[] = {
        {"only a cord", false, 0, true, {{"cut", 0}, {"copy", 0}, {"copycompressed", 0}, {"clr", 1}, {"dup", 0}}},
        {"one box", false, 1, false, {{"cut", 1}, {"copy", 1}, {"copyattributes", 1}, {"clr", 1}, {"dup", 1}}},
        {"two boxes", false, 2, false, {{"copy", 2}, {"copyattributes", 0}, {"dup", 2}}},
        {"nothing", false, 0, false, {{"cut", 0}, {"clr", 0}, {"paste", 4}}},
        {"locked", true, 1, false, {{"cut", 0}, {"copy", 0}, {"paste", 0}, {"clr", 0}, {"dup", 0}}},
    };
    // The same patcher text is on the clipboard for each case, so "paste" answering 0 in the
    // locked case comes from the lock and not from an empty clipboard.
    qor::test::clipboard_standin_put(R"({"patcher": {"boxes": []}})");
    // A new patcher and view for each case, so no selection is carried over.
    for (const Case &c : cases) {
        object *p = patcher(c.locked);
        patcherview *x = view(p);
        t_jbox *a = box(p, 20, 20), *b = box(p, 120, 20), *d = box(p, 220, 20);
        t_jpatchline *l = jpatcher_doconnectobj(p, a, 0, b, 0);
        std::vector<object *> chosen;
        // Chooses from the first and third box only. The cord runs from the first to the second,
        // so no case selects both of its ends.
        for (t_jbox *s : {a, d}) if (static_cast<int>(chosen.size()) < c.boxes) chosen.push_back(&s->b_ob);
        select(x, "selectedboxes", chosen);
        if (c.cord) select(x, "selectedlines", {&l->ob});
        for (const auto &[cmd, want] : c.expected) EXPECT_EQ(enabled(x, cmd), want) << c.what << ": " << cmd;
    }
}

TEST_F(EditCommands, PasteWhileTextIsEditedTakesTextButNotPatcherJson) {
    object *p = patcher();
    patcherview *x = view(p);
    t_jbox *a = textbox(p, "+ 1", 20, 20);
    // From here on the edit decides the answers, though no box was selected.
    box_editor edit(x, component(x, a), "typed");
    const std::pair<const char *, long> cases[] = {
        {"plain words", 1}, {"#P newex 10 10 50 196617 print;", 1}, {R"({"patcher": {"boxes": []}})", 0}};
    // The older "#P" format counts as plain text and may be pasted into the edit. Patcher JSON
    // answers 0 here, while the same string answers 4 in a view where no text is edited.
    for (const auto &[text, want] : cases) {
        qor::test::clipboard_standin_put(text);
        EXPECT_EQ(enabled(x, "paste"), want) << text;
    }
    // With nothing selected and no edit going on "clr" answers 0; the text being edited is what
    // makes it 1 here.
    EXPECT_EQ(enabled(x, "clr"), 1);
    EXPECT_EQ(enabled(x, "dup"), 1);
    // Leaves the view with no current edit box before TearDown frees it.
    x->canvas->currentEditBox = nullptr;
}

TEST_F(EditCommands, AFocusedBoxOfALockedViewDecidesItsItems) {
    object *p = patcher(true);
    patcherview *x = view(p);
    t_jbox *plain = box(p, 20, 20), *asking = box(p, 120, 20, "ec.enabling");
    // The locked view alone would answer 0 for "copy"; the focused box's answer is passed through
    // instead, 1 as 1 and 0 as 0.
    focus(x, asking);
    g_menuitem_answer = 1;
    EXPECT_EQ(enabled(x, "copy"), 1);
    g_menuitem_answer = 0;
    EXPECT_EQ(enabled(x, "copy"), 0);
    // The box is asked under the name of its own message, "bcopy", not under the view's command
    // name "copy".
    EXPECT_EQ(g_heard, (std::vector<std::string>{"menuitem_enable bcopy", "menuitem_enable bcopy"}));
    // Without "menuitem_enable" the box's own "bcopy" or "bcut" decides;
    // copying attributes is never the focused box's.
    focus(x, plain);
    EXPECT_EQ(enabled(x, "copy"), 1);
    EXPECT_EQ(enabled(x, "cut"), 1);
    // The plain class has methods for cutting and copying but none for pasting, so the focused box
    // can't enable this item.
    EXPECT_EQ(enabled(x, "paste"), 0);
    EXPECT_EQ(enabled(x, "copyattributes"), 0);
}

TEST_F(EditCommands, TheSummaryIsMadeOncePerEvent) {
    object *p = patcher();
    patcherview *x = view(p);
    t_jbox *a = box(p, 20, 20), *b = box(p, 120, 20);
    t_jpatchline *l = jpatcher_doconnectobj(p, a, 0, b, 0);
    // Opens one event around two queries and calls patcherview_updatecommand directly, since
    // enabled() would give each query an event of its own and hide the effect.
    eventcontext_begin(EVENTCONTEXT_CLASS_UI, 0, 0, nullptr);
    EXPECT_EQ(patcherview_updatecommand(x, S("clr"), nullptr), 0);
    EXPECT_EQ(x->selinfo.sameClass, 0);  // nothing selected
    select(x, "selectedlines", {&l->ob});
    EXPECT_EQ(patcherview_updatecommand(x, S("clr"), nullptr), 0);  // the same event: the same summary
    eventcontext_end();
    // A new event makes a new summary, and the cord selected in the meantime now counts: the
    // answer goes from 0 to 1.
    EXPECT_EQ(enabled(x, "clr"), 1);
    EXPECT_EQ(x->selinfo.lineCount, 1);
    EXPECT_EQ(x->selinfo.sameClass, 1);  // only cords
}

TEST_F(EditCommands, ACommandWithoutEnablerIsDisabledAndADynamicOneHasNoMethod) {
    object *p = patcher();
    patcherview *x = view(p);
    // The null argument is the enabler. The command becomes known to the dispatcher, but no method
    // of that name is added to the class, which the zgetfn check confirms.
    patcherview_addcommand_dynamic(as_method(dynamic_command), nullptr, S("ec_dynamic"));
    EXPECT_EQ(enabled(x, "ec_dynamic"), 0);
    EXPECT_EQ(zgetfn(&x->ob, S("ec_dynamic")), nullptr);
    const long before = g_dynamic_runs;
    atom name = AS("ec_dynamic"), rv;
    // Being disabled for menus doesn't stop the command from running: the query answered 0, yet
    // sending its name through "command" runs it once.
    object_method_typed(&x->ob, S("command"), 1, &name, &rv);
    EXPECT_EQ(g_dynamic_runs, before + 1);
    // Sent by its own name it reaches the dispatcher as "anything".
    object_method_typed(&x->ob, S("ec_dynamic"), 0, nullptr, &rv);
    EXPECT_EQ(g_dynamic_runs, before + 2);
}

TEST_F(EditCommands, TheSummaryCountsWhatTheSelectionIs) {
    object *p = patcher();
    patcherview *x = view(p);
    t_jbox *a = box(p, 20, 20), *b = box(p, 120, 20), *t = textbox(p, "print", 220, 20);
    t_jpatchline *l = jpatcher_doconnectobj(p, a, 0, b, 0);
    // The marks are spread over two boxes, hidden on one, background and presentation on the
    // other, so a count of 1 out of 2 shows that each box is looked at by itself.
    object_attr_setlong(&a->b_ob, S("hidden"), 1);
    object_attr_setlong(&b->b_ob, S("background"), 1);
    object_attr_setlong(&b->b_ob, S("presentation"), 1);
    // Two floats make one corner point at 80, 60, enough for the cord to count as having
    // midpoints.
    atom corner[2];
    atom_setfloat(corner, 80);
    atom_setfloat(corner + 1, 60);
    object_attr_setvalueof(&l->ob, S("midpoints"), 2, corner);
    object_attr_setlong(&l->ob, S("disabled"), 1);
    select(x, "selectedboxes", {&a->b_ob, &b->b_ob});
    select(x, "selectedlines", {&l->ob});
    _pvselinfo info{};
    // Asks the canvas directly, which fills the struct on each call, so no event context is needed
    // between the two selections.
    x->canvas->menu_selectioninfo(&info);
    EXPECT_EQ(info.boxCount, 2);
    EXPECT_EQ(info.lineCount, 1);
    EXPECT_EQ(info.hiddenBoxCount, 1);
    EXPECT_EQ(info.backgroundBoxCount, 1);
    EXPECT_EQ(info.presentationBoxCount, 1);
    EXPECT_EQ(info.midpointLineCount, 1);
    EXPECT_EQ(info.disabledLineCount, 1);
    // Two boxes of one class count as the same class even with a cord selected beside them.
    EXPECT_EQ(info.sameClass, 1);
    EXPECT_EQ(info.editingText, 0);
    // Now an "ec.box" and a "newobj" are selected, two classes, so sameClass falls to 0.
    select(x, "selectedboxes", {&a->b_ob, &t->b_ob});
    x->canvas->menu_selectioninfo(&info);
    EXPECT_EQ(info.sameClass, 0);
}

TEST_F(EditCommands, EndingAnEditAnswersTheEditedBoxsComponent) {
    object *p = patcher();
    patcherview *x = view(p);
    t_jbox *a = box(p, 20, 20);
    EXPECT_EQ(x->canvas->endEditBox(), nullptr);
    // Writes the member directly instead of going through the setter, so the edit box is in place
    // without text editing having begun.
    x->canvas->currentEditBox = component(x, a);
    EXPECT_EQ(x->canvas->endEditBox(), component(x, a));
    // Setting the edit box tells the view's clients that "editbox" changed.
    std::vector<std::string> notes;
    auto *listener = static_cast<qor::test::note_listener *>(object_alloc(qor::test::note_listener_class()));
    listener->notes = &notes;
    others.push_back(&listener->ob);
    // Attached only now, so the list holds nothing but what the setter below causes.
    object_attach_byptr(listener, x);
    x->canvas->setCurrentEditBox(nullptr);
    // The listener lives until TearDown but writes to a local vector, so it must stop listening
    // before the test returns.
    object_detach_byptr(listener, x);
    EXPECT_EQ(notes, std::vector<std::string>{"attr_modified editbox"});
    EXPECT_EQ(x->canvas->getCurrentEditBox(), nullptr);
}

// --- Dispatch -----------------------------------------------------------------------------------------

TEST_F(EditCommands, TheOwnerAnswersFirstAndEachCommandAsksOneUpdate) {
    object *p = patcher();
    patcherview *x = view(p);
    t_jbox *a = box(p, 20, 20);
    auto *owner = static_cast<cmd_owner *>(object_alloc(owner_class()));
    auto *client = static_cast<cmd_client *>(object_alloc(client_class()));
    others.push_back(&owner->ob);
    others.push_back(&client->ob);
    x->owner = &owner->ob;
    object_attach_byptr(client, x);
    select(x, "selectedboxes", {&a->b_ob});

    owner->answer = 1;  // handled: the box stays, the clients hear nothing
    // The update is asked for even when the owner handles the command, and exactly one is added
    // per command.
    long updates = x->commandupdate_requests;
    command(x, "cut");
    EXPECT_EQ(boxes_of(p).size(), 1u);
    EXPECT_EQ(x->commandupdate_requests, updates + 1);
    // The view was visible to the owner during the call, as the log shows, and is taken back once
    // the call is over.
    EXPECT_EQ(owner->activeview, nullptr);

    owner->answer = 0;  // not handled: the class cuts, the clients hear it
    command(x, "cut");
    EXPECT_TRUE(boxes_of(p).empty());
    // The owner is heard both times, the client once: a command the owner handled isn't announced.
    EXPECT_EQ(g_heard, (std::vector<std::string>{"owner cut with view", "owner cut with view", "command cut from view"}));
    object_detach_byptr(client, x);
}

TEST_F(EditCommands, ShowMappingsRunsOnTheRootView) {
    object *p = patcher();
    patcherview *root = view(p), *tab = view(p);
    auto *holder = static_cast<cmd_holder *>(object_alloc(holder_class()));
    auto *client = static_cast<cmd_client *>(object_alloc(client_class()));
    others.push_back(&holder->ob);
    others.push_back(&client->ob);
    // This link makes one view the root: the tab finds its holder, and the holder's "assoc" names
    // the root view. Both views show the same patcher.
    holder->assoc = &root->ob;
    tab->holder = &holder->ob;
    object_attach_byptr(client, root);
    const long root_updates = root->commandupdate_requests, tab_updates = tab->commandupdate_requests;
    command(tab, "showmappings");
    // The command was sent to the tab, but only the root has a client, so this entry proves that
    // the root ran it. The update counts agree: the root's rises by one, the tab's stays.
    EXPECT_EQ(g_heard, std::vector<std::string>{"command showmappings from view"});
    EXPECT_EQ(root->commandupdate_requests, root_updates + 1);
    EXPECT_EQ(tab->commandupdate_requests, tab_updates);
    // Saving goes to the window's holder.
    command(tab, "save");
    command(tab, "saveas");
    // Checked from the end of the log, since the entry of the earlier command is still in front.
    EXPECT_EQ(g_heard.back(), "holder saveas");
    EXPECT_EQ(g_heard[g_heard.size() - 2], "holder save");
    object_detach_byptr(client, root);
}

TEST_F(EditCommands, CommandsDuringAnEditAreDropped) {
    object *p = patcher();
    patcherview *x = view(p);
    t_jbox *a = box(p, 20, 20);
    select(x, "selectedboxes", {&a->b_ob});
    object *controller = jpatcher_get_controller(p);
    const t_qorlog_level level = logging_get_pref_loglevel();
    // The line about a dropped command is looked for at debug level, so the level is raised for
    // this part and put back afterwards.
    logging_set_pref_loglevel(QORLOG_LEVEL_DEBUG);
    // The log may already hold such lines, so the check is on the difference.
    const int before = qor::test::log_count("command \"clr\" dropped");
    // From here until the matching end an edit is open, and the commands sent in between must
    // change neither the boxes nor the update count.
    jpatchercontroller_begintransaction(controller, "moving");
    const long updates = x->commandupdate_requests;
    command(x, "cut");
    command(x, "clr");
    EXPECT_EQ(boxes_of(p).size(), 1u);
    EXPECT_EQ(x->commandupdate_requests, updates);
    // Each drop leaves a line naming the command.
    EXPECT_TRUE(qor::test::log_caught_up());
    // Two commands were dropped, but the text searched for names "clr", so the count rises by one
    // and not by two.
    EXPECT_EQ(qor::test::log_count("command \"clr\" dropped"), before + 1);
    logging_set_pref_loglevel(level);
    EXPECT_EQ(enabled(x, "undo"), 0);
    jpatchercontroller_endtransaction(controller);
    // The same command with the same selection now works, which shows that the open edit alone had
    // held it back.
    command(x, "clr");
    EXPECT_TRUE(boxes_of(p).empty());
}

// --- Toolbar visibility -----------------------------------------------------------------------------

TEST_F(EditCommands, ToolbarVisibilityFollowsTheGroupsAndThePatchersLists) {
    // Defines a command group from plain names. A command may be in several groups, and it is the
    // mix of groups that the cases below test.
    auto group = [](const char *id, std::vector<const char *> commands) {
        std::vector<atom> a;
        for (const char *c : commands) a.push_back(AS(c));
        jcommandgroup_new(S(id), static_cast<long>(a.size()), a.data());
    };
    group("patchereditor_hidden", {"ec_never"});
    // "ec_ro_back" is in the hiding group and also in the group of the same name without the
    // suffix; the second listing wins, so it shows while "ec_ro" doesn't.
    group("readonlypatcher_hidden", {"ec_ro", "ec_ro_back"});
    group("readonlypatcher", {"ec_ro_back"});
    group("projecteditor", {"ec_never", "ec_project"});
    group("default_excluded", {"ec_excluded", "ec_added"});
    group("treskeditor_hidden", {"ec_inner", "ec_inner_back"});
    group("treskeditor_box", {"ec_inner_back"});
    group("velkpatcher_hidden", {"ec_inner", "ec_inner_back"});
    group("velkpatcher", {"ec_inner_back"});
    // The inner patchers of a code-generating and of a patch-compiler object.
    auto owner_named = [](const char *name) {
        qorclass *k = class_findbyname(S("nobox"), S(name), nullptr);
        if (!k) {
            k = class_new(name, nullptr, nullptr, sizeof(object), nullptr, 0);
            class_register(S("nobox"), k);
        }
        return static_cast<object *>(object_alloc(k));
    };
    object *tresk = owner_named("tresk.patcher"), *velk = owner_named("velkpatcher");
    others.push_back(tresk);
    others.push_back(velk);
    struct Case {
        const char *what;
        const char *command;
        bool abstraction, project;
        // Expected results for a last argument of 0 and of 1. The rows differ in one place,
        // "ec_excluded" in an ordinary patcher with 1 and 0: default exclusions count only when
        // modifications are asked for.
        long plain, withmods;
        object *owner = nullptr;
    };
    const Case cases[] = {
        {"a plain command", "ec_plain", false, false, 1, 1},
        {"hidden everywhere", "ec_never", false, false, 0, 0},
        {"hidden in a project? shown", "ec_never", false, true, 1, 1},
        {"read-only hides", "ec_ro", true, false, 0, 0},
        {"read-only hides but lists it back", "ec_ro_back", true, false, 1, 1},
        {"read-only hidden elsewhere shows", "ec_ro", false, false, 1, 1},
        {"excluded by default", "ec_excluded", false, false, 1, 0},
        {"hidden inside a code generator", "ec_inner", false, false, 0, 0, tresk},
        {"listed back for its name space", "ec_inner_back", false, false, 1, 1, tresk},
        {"no default exclusions there", "ec_excluded", false, false, 1, 1, tresk},
        {"hidden inside a patch compiler", "ec_inner", false, false, 0, 0, velk},
        {"listed back for patch compilers", "ec_inner_back", false, false, 1, 1, velk},
        {"an ordinary patcher shows it", "ec_inner", false, false, 1, 1},
    };
    for (const Case &c : cases) {
        object *p = patcher();
        patcherview *x = view(p);
        if (c.abstraction) object_attr_setlong(p, S("abstraction"), 1);
        // The patcher serves as its own project, which saves the test from making a project
        // object.
        if (c.project) object_attr_setobj(p, S("project"), p);
        if (c.owner) object_method(p, S("setassoc"), c.owner);
        EXPECT_EQ(patcherview_toolbarcommandvisible(x, S(c.command), 0), c.plain) << c.what;
        EXPECT_EQ(patcherview_toolbarcommandvisible(x, S(c.command), 1), c.withmods) << c.what;
        // The owners are shared between the cases, so each patcher lets go of its owner at the end
        // of its round.
        object_method(p, S("setassoc"), nullptr);
    }
    // The patcher's own lists: an addition shows what is excluded by
    // default, an exclusion hides what shows; without the modifications
    // neither counts.
    object *p = patcher();
    patcherview *x = view(p);
    t_dictionary *mods = dictionary_new();
    atom added = AS("ec_added"), excluded = AS("ec_plain");
    dictionary_appendatoms(mods, S("toolbaradditions"), 1, &added);
    dictionary_appendatoms(mods, S("toolbarexclusions"), 1, &excluded);
    interface_jpatcher_toolbarmods_fromdictionary(p, mods);
    // The lists are checked after the dictionary is freed, so the patcher must not depend on it.
    object_free(mods);
    // "ec_added" and "ec_excluded" are both in the default exclusions; only the first is in the
    // patcher's additions, so it answers 1 and the other 0.
    EXPECT_EQ(patcherview_toolbarcommandvisible(x, S("ec_added"), 1), 1);
    EXPECT_EQ(patcherview_toolbarcommandvisible(x, S("ec_excluded"), 1), 0);
    EXPECT_EQ(patcherview_toolbarcommandvisible(x, S("ec_plain"), 1), 0);
    EXPECT_EQ(patcherview_toolbarcommandvisible(x, S("ec_plain"), 0), 1);
}

// --- Edit commands ------------------------------------------------------------------------------------

TEST_F(EditCommands, CopyWhileTypingCopiesTheText) {
    object *p = patcher();
    patcherview *x = view(p);
    t_jbox *a = textbox(p, "+ 1", 20, 20);
    select(x, "selectedboxes", {&a->b_ob});
    box_editor edit(x, component(x, a), "typed words");
    // Puts known text there first, so the check can't pass on something left from before. The box
    // is selected as well, and the command must still take the text and not the box.
    juce::SystemClipboard::copyTextToClipboard("before");
    command(x, "copy");
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), "typed words");
    EXPECT_FALSE(qor::test::clipboard_standin().text.find("boxes") != std::string::npos);
    x->canvas->currentEditBox = nullptr;
}

TEST_F(EditCommands, CutGoesToAFocusedBoxWhenItKeepsTheFocus) {
    struct Case {
        bool locked;
        long keeps;
        bool sent;
    };
    // A locked view sends the cut to the focused box even if the box doesn't ask to keep the
    // focus. An unlocked view does so only when it does.
    for (const Case &c : {Case{true, 0, true}, Case{false, 1, true}, Case{false, 0, false}}) {
        g_heard.clear();
        g_keeps_focus = c.keeps;
        object *p = patcher(c.locked);
        patcherview *x = view(p);
        t_jbox *a = box(p, 20, 20);
        focus(x, a);
        command(x, "cut");
        EXPECT_EQ(g_heard, c.sent ? std::vector<std::string>{"bcut"} : std::vector<std::string>{})
            << "locked " << c.locked << " keeps " << c.keeps;
    }
}

TEST_F(EditCommands, CopyAttributesPutsTheClassNameFirst) {
    object *p = patcher();
    patcherview *x = view(p);
    t_jbox *a = box(p, 20, 20);
    select(x, "selectedboxes", {&a->b_ob});
    command(x, "copyattributes");
    const std::string text = qor::test::clipboard_standin().text;
    // The quotes belong to the search, so it matches whole JSON names and not parts of other
    // words. Comparing the two positions checks the order in the text, which parsing would lose.
    const size_t classname = text.find("\"classname\""), size = text.find("\"size\"");
    ASSERT_NE(classname, std::string::npos) << text;
    ASSERT_NE(size, std::string::npos) << text;
    EXPECT_LT(classname, size);
    EXPECT_NE(text.find("\"ec.box\""), std::string::npos) << text;
    // With two boxes nothing is copied.
    qor::test::clipboard_standin_put("kept");
    t_jbox *b = box(p, 120, 20);
    select(x, "selectedboxes", {&a->b_ob, &b->b_ob});
    command(x, "copyattributes");
    EXPECT_EQ(qor::test::clipboard_standin().text, "kept");
}

TEST_F(EditCommands, BoxesAndCordsDeletedTogetherAreOneStep) {
    object *p = patcher();
    patcherview *x = view(p);
    t_jbox *a = box(p, 20, 20), *b = box(p, 120, 20), *c = box(p, 220, 20);
    jpatcher_doconnectobj(p, a, 0, b, 0);
    t_jpatchline *bc = jpatcher_doconnectobj(p, b, 0, c, 0);
    select(x, "selectedboxes", {&a->b_ob});
    // Removing the first box takes its cord to the second along, and the cord from the second to
    // the third is selected itself. So 2 boxes and 0 cords are left.
    select(x, "selectedlines", {&bc->ob});
    command(x, "clr");
    EXPECT_EQ(boxes_of(p).size(), 2u);
    EXPECT_EQ(count_lines(p), 0);
    object *controller = jpatcher_get_controller(p);
    EXPECT_STRNE(jpatchercontroller_topundoname(controller), "");
    command(x, "undo");
    EXPECT_EQ(boxes_of(p).size(), 3u);
    EXPECT_EQ(count_lines(p), 2);
    // One undo brought back the box and both cords, and nothing is left to undo, so the two kinds
    // of deletion were recorded as a single step.
    EXPECT_EQ(jpatchercontroller_canundo(controller), 0);
}

// Shift-Delete on one box of a chain takes it out, its source feeding its
// destination: one step "extract"; without Shift the cords go with it.
TEST_F(EditCommands, ShiftDeleteExtractsABoxFromItsChainInOneStep) {
    for (const bool shift : {true, false}) {
        object *p = patcher();
        patcherview *x = view(p);
        t_jbox *a = textbox(p, "+ 1", 20, 20), *b = textbox(p, "+ 2", 20, 80), *c = textbox(p, "+ 3", 20, 140);
        jpatcher_doconnectobj(p, a, 0, b, 0);
        jpatcher_doconnectobj(p, b, 0, c, 0);
        select(x, "selectedboxes", {&b->b_ob});
        // The command reads the modifiers from JUCE's static state. They are reset right after it,
        // so that "undo" doesn't run with Shift held.
        juce::ModifierKeys::currentModifiers =
            shift ? juce::ModifierKeys(juce::ModifierKeys::shiftModifier) : juce::ModifierKeys();
        command(x, "clr");
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        EXPECT_EQ(boxes_of(p).size(), 2u) << shift;
        // With Shift the two cords through the middle box become one from the first to the third;
        // without it both are gone.
        EXPECT_EQ(count_lines(p), shift ? 1 : 0) << shift;
        object *controller = jpatcher_get_controller(p);
        if (shift) {
            auto *l = reinterpret_cast<t_jpatchline *>(jpatcher_get_firstline(p));
            ASSERT_NE(l, nullptr);
            EXPECT_EQ(jpatchline_get_box1(l), a);
            EXPECT_EQ(jpatchline_get_box2(l), c);
        }
        command(x, "undo");
        EXPECT_EQ(boxes_of(p).size(), 3u) << shift;
        EXPECT_EQ(count_lines(p), 2) << shift;
        EXPECT_EQ(jpatchercontroller_canundo(controller), 0) << shift << ": one step";
    }
}

// --- Duplicate ------------------------------------------------------------------------------------------

TEST_F(EditCommands, DuplicateRepeatsTheDisplacementOfTheMovedCopy) {
    object *p = patcher();
    patcherview *x = view(p);
    t_jbox *a = box(p, 40, 40);
    select(x, "selectedboxes", {&a->b_ob});
    // The first duplicate lands at the controller's offset (Alt-drag calls
    // the same entry as the command).
    x->canvas->menu_dup();
    ASSERT_EQ(boxes_of(p).size(), 2u);
    t_jbox *first = reinterpret_cast<t_jbox *>(selection(x).at(0));
    // The original is at 40, so the controller's offset is 15.
    EXPECT_EQ(rect(first).x, 55);
    // The copy moved to 30 right and 20 down of its original, still selected.
    t_rect r = rect(first);
    // Moves the copy from 55, 55 to 70, 60. Measured from the original at 40, 40 that is 30 and
    // 20, and the next copy lands as far from this one: 100, 80.
    r.x = 70, r.y = 60;
    jbox_set_patching_rect(first, &r);
    command(x, "dup");
    t_jbox *second = reinterpret_cast<t_jbox *>(selection(x).at(0));
    EXPECT_EQ(rect(second).x, 100);
    EXPECT_EQ(rect(second).y, 80);
    EXPECT_STRNE(jpatchercontroller_topundoname(jpatcher_get_controller(p)), "");

    // Another selection in between: the controller's default offset.
    select(x, "selectedboxes", {&a->b_ob});
    select(x, "selectedboxes", {&second->b_ob});
    command(x, "dup");
    t_jbox *third = reinterpret_cast<t_jbox *>(selection(x).at(0));
    EXPECT_EQ(rect(third).x, 115);
    EXPECT_EQ(rect(third).y, 95);
}

TEST_F(EditCommands, AConstrainedDisplacementLeavingTheVisibleAreaIsNotUsed) {
    preferences_setlong("constrainduplicates", 1);
    object *p = patcher();
    patcherview *x = view(p);
    t_jbox *a = box(p, 40, 40);
    select(x, "selectedboxes", {&a->b_ob});
    command(x, "dup");
    t_jbox *first = reinterpret_cast<t_jbox *>(selection(x).at(0));
    t_rect r = rect(first);
    r.x = 240, r.y = 55;  // 200 to the right: the next would start at 440, outside 400
    jbox_set_patching_rect(first, &r);
    command(x, "dup");
    t_jbox *second = reinterpret_cast<t_jbox *>(selection(x).at(0));
    // Back to the default offset: 240 + 15. Only x can tell the two apart, since the displacement
    // in y is also 15 and gives 70 either way.
    EXPECT_EQ(rect(second).x, 255);
    EXPECT_EQ(rect(second).y, 70);
}

TEST_F(EditCommands, PasteAtTheMouseLandsOnWholeUnits) {
    object *p = patcher();
    object_attr_setlong(p, S("integercoordinates"), 1);
    patcherview *x = view(p);
    t_jbox *a = box(p, 0, 0);
    select(x, "selectedboxes", {&a->b_ob});
    command(x, "copy");
    // A position between whole units, set directly in place of a mouse click; menu_paste(true)
    // pastes there.
    x->canvas->mouseDownPosition = {100.4f, 50.7f};
    x->canvas->menu_paste(true);
    ASSERT_EQ(boxes_of(p).size(), 2u);
    const t_rect r = rect(reinterpret_cast<t_jbox *>(selection(x).at(0)));
    EXPECT_EQ(r.x, std::round(r.x));
    EXPECT_EQ(r.y, std::round(r.y));
    // The tolerance of 1 leaves open which way the canvas rounds; the two checks above demand
    // whole numbers.
    EXPECT_NEAR(r.x, 100, 1);
    EXPECT_NEAR(r.y, 51, 1);
}

TEST_F(EditCommands, ReferenceWithNothingSelectedShowsTheLastPage) {
    object *p = patcher();
    patcherview *x = view(p);
    std::vector<std::string> log;
    auto *rec = static_cast<qor::test::message_recorder *>(object_alloc(qor::test::message_recorder_class()));
    rec->log = &log;
    rec->tag = nullptr;
    object *recorder = &rec->ob;
    others.push_back(recorder);
    symbol *qor = S("qor");
    void *was = qor->binding;
    // Puts the recorder in place of whatever the symbol "qor" is bound to, so the message is
    // caught. The old binding must come back before the test ends, since TearDown frees the
    // recorder.
    qor->binding = recorder;
    x->canvas->menu_reference();
    qor->binding = was;
    EXPECT_EQ(log, std::vector<std::string>{"showlastrefpage"});
}

TEST_F(EditCommands, TheColourOfACordAndABoxIsTheCords) {
    object *p = patcher();
    patcherview *x = view(p);
    t_jbox *a = box(p, 20, 20), *b = box(p, 120, 20);
    t_jpatchline *l = jpatcher_doconnectobj(p, a, 0, b, 0);
    // The box's green and blue are both 0, so the values 0.5 and 0.75 checked below can only come
    // from the cord.
    t_jrgba cord{0.25, 0.5, 0.75, 1}, boxc{1, 0, 0, 1};
    jpatchline_set_color(l, &cord);
    object_attr_setjrgba(&a->b_ob, S("color"), &boxc);
    select(x, "selectedboxes", {&a->b_ob});
    select(x, "selectedlines", {&l->ob});
    t_jrgba got{};
    ASSERT_TRUE(x->canvas->getColorOfSelection(&got));
    EXPECT_DOUBLE_EQ(got.green, 0.5);
    EXPECT_DOUBLE_EQ(got.blue, 0.75);
    select(x, "selectedboxes", {});
    select(x, "selectedlines", {});
    // With neither boxes nor cords selected there is no colour to give, and the call reports that
    // by returning false.
    EXPECT_FALSE(x->canvas->getColorOfSelection(&got));
}

// --- The Edit menu's road ------------------------------------------------------------------------------

TEST_F(EditCommands, UndoRedoAndSelectAll) {
    object *p = patcher();
    patcherview *x = view(p);
    t_jbox *a = box(p, 20, 20), *b = box(p, 120, 20);
    jpatcher_doconnectobj(p, a, 0, b, 0);
    // Making boxes and cords from code leaves nothing to undo, so the first step on the stack is
    // the "clr" below.
    EXPECT_EQ(enabled(x, "undo"), 0);
    EXPECT_EQ(enabled(x, "selectall"), 1);
    command(x, "selectall");
    EXPECT_EQ(selection(x).size(), 2u);
    command(x, "clr");
    EXPECT_TRUE(boxes_of(p).empty());
    EXPECT_EQ(enabled(x, "undo"), 1);
    EXPECT_EQ(enabled(x, "redo"), 0);
    command(x, "undo");
    EXPECT_EQ(boxes_of(p).size(), 2u);
    EXPECT_EQ(count_lines(p), 1);
    EXPECT_EQ(enabled(x, "redo"), 1);
    command(x, "redo");
    EXPECT_TRUE(boxes_of(p).empty());
    // A locked view neither undoes nor selects.
    object_attr_setlong(&x->ob, S("locked"), 1);
    EXPECT_EQ(enabled(x, "undo"), 0);
    EXPECT_EQ(enabled(x, "selectall"), 0);
    command(x, "undo");
    EXPECT_TRUE(boxes_of(p).empty());
}

TEST_F(EditCommands, SelectAllInPresentationTakesPresentationBoxes) {
    object *p = patcher();
    patcherview *x = view(p);
    t_jbox *a = box(p, 20, 20);
    box(p, 120, 20);
    // The attribute has two meanings here: on the box it includes it in the presentation, on the
    // view it turns the presentation mode on. The second box stays out.
    object_attr_setlong(&a->b_ob, S("presentation"), 1);
    object_attr_setlong(&x->ob, S("presentation"), 1);
    command(x, "selectall");
    EXPECT_EQ(selection(x), std::vector<object *>{&a->b_ob});
}

TEST_F(EditCommands, WhileTextIsEditedUndoAndSelectAllActOnTheText) {
    object *p = patcher();
    patcherview *x = view(p);
    t_jbox *a = textbox(p, "+ 1", 20, 20);
    box_editor edit(x, component(x, a), "abc");
    // The edit starts with all its text highlighted, so the highlight is dropped first; otherwise
    // the check after "selectall" would pass without the command doing anything.
    edit.editor.setHighlightedRegion({0, 0});
    command(x, "selectall");
    EXPECT_EQ(edit.editor.getHighlightedText(), "abc");
    EXPECT_TRUE(selection(x).empty());
    // Typing, then undo and redo of the typing; the patcher's steps stay.
    edit.editor.setHighlightedRegion({3, 3});
    edit.editor.insertTextAtCaret("d");
    // Taken before the undo and compared after the redo: the text editor's own history is used and
    // the patcher's stays as it was.
    const long patcher_steps = jpatchercontroller_canundo(jpatcher_get_controller(p));
    EXPECT_EQ(enabled(x, "undo"), 1);
    command(x, "undo");
    // Only the typed "d" is undone; the text inserted when the edit began is a step of its own.
    EXPECT_EQ(edit.editor.getText(), "abc");
    command(x, "redo");
    EXPECT_EQ(edit.editor.getText(), "abcd");
    EXPECT_EQ(jpatchercontroller_canundo(jpatcher_get_controller(p)), patcher_steps);
    x->canvas->currentEditBox = nullptr;
}

}  // namespace
