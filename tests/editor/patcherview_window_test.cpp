// The view's window, scrolling, screen, tint and file-drag services, its
// key commands beyond plain insertion, the find bar (through a recording
// frame) and the mapping commands (through a recording mapping engine). On
// an Xvfb of the test's own.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "desktop/popups/popup_menu.h"
#include "displaced_class.h"
#include "editor/boxes/box_component.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_content_component.h"
#include "editor/canvas/patcher_viewport.h"
#include "editor/canvas/tint_overlay.h"
#include "editor/view/patcherview.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "mapping_standin.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "qor/qor_menus.h"
#include "test_support.h"

namespace {

using namespace qor::editor;
using qor::test::L;
using qor::test::O;

// Runs during static initialisation, before main and so before any test, which puts the variable
// in the environment ahead of the first GUI session. The last argument of setenv replaces a value
// that is already there.
const int kEditorTarget = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

// Gives the interned symbol, so two calls with the same text give the same pointer and the tests
// can compare names with ==, as in keys[i] == S("m"). AS wraps the same kind of name in an atom
// for argument lists.
symbol *S(const char *s) { return gensym(s); }
atom AS(const char *s) { return qor::test::S(s); }

// --- A window holder and an owner that note what reaches them ------------------------------------------

std::vector<std::string> g_heard;

// The object header has to stay the first field: the tests hand out &h->ob as an object * and the
// methods below receive that same address as a holder *. The view may be null, and the methods
// check it before reading through it.
struct holder {
    object ob;
    object *assoc;
    object *view;
    char viewflags;  // the view's skipactivatereport and rebuildingwindow during "window"
};

// Returns the holder itself, so a test can tell an answer that came through the holder from the
// null of a view that did not ask it.
void *holder_close(holder *h) {
    g_heard.push_back("close");
    return h;
}
void holder_window(holder *h, symbol *, long argc, atom *argv) {
    // The two flags are read while the call is running, because the view may change them again
    // once it returns. With a view set and the argument "exec", the entry reads "window exec skip
    // 1 rebuilding 1"; without a view it stops after the name.
    auto *v = h->view ? as_view(h->view) : nullptr;
    g_heard.push_back(std::string("window ") + (argc > 0 && atom_gettype(argv) == ATOM_SYM ? atom_getsym(argv)->name : "") +
                      (v ? " skip " + std::to_string(v->skipactivatereport) + " rebuilding " +
                               std::to_string(v->rebuildingwindow)
                         : ""));
}
void holder_fullscreen(holder *h, void *, void *) {
    // Reads the view's aspect at the moment of the call. The entry therefore proves an order:
    // "fullscreen after aspect_none" can appear only if the aspect was cancelled before the holder
    // was told.
    g_heard.push_back(std::string("fullscreen after ") + (h->view ? as_view(h->view)->aspectcmd->name : ""));
}

qorclass *holder_class() {
    // The static local builds and registers the class on the first call and hands back the same
    // pointer afterwards, so the function may be called from the suite set-up and from each test
    // alike. The other class functions here work the same way.
    static qorclass *c = [] {
        qorclass *k = class_new("pw.holder", nullptr, nullptr, sizeof(holder), nullptr, 0);
        class_addattr(k, attr_offset_new("assoc", S("object"), 0, nullptr, nullptr, offsetof(holder, assoc)));
        // A method added with ARG_DIRECT receives the caller's C arguments as they are, not a list
        // of atoms. Its parameter list must therefore agree with what the sender passes, since
        // nothing checks or converts it.
        class_addmethod(k, qor::kernel::as_method(holder_close), "close", ARG_DIRECT, 0);
        class_addmethod(k, qor::kernel::as_method(holder_window), "window", ARG_DIRECT, 0);
        class_addmethod(k, qor::kernel::as_method(holder_fullscreen), "fullscreen", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// A temporary window: notes "vis" and "invis".
struct tempwin {
    // Holds nothing but the header: what the window hears goes to g_heard, which does not say
    // which of several windows spoke. Tests tell them apart by the number and order of entries.
    object ob;
};
void tempwin_vis(tempwin *, object *) { g_heard.push_back("vis"); }
void tempwin_invis(tempwin *, object *) { g_heard.push_back("invis"); }
qorclass *tempwin_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("pw.tempwin", nullptr, nullptr, sizeof(tempwin), nullptr, 0);
        class_addmethod(k, qor::kernel::as_method(tempwin_vis), "vis", ARG_DIRECT, 0);
        class_addmethod(k, qor::kernel::as_method(tempwin_invis), "invis", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// Owners of views: one with only "dropfiles", one with every drag method.
struct owner {
    object ob;
};
// The common body of the owner's drag methods. It notes the name, the x cut to a whole number and
// the file count, so one file at {12, 34} under "dragenter" gives "dragenter 12 1". The fixed 7
// differs from the 0 and 1 a view gives by itself, which shows that the owner's own answer came
// back.
long owner_drag(owner *, object *, t_pt pt, long count, atom *, const char *name) {
    g_heard.push_back(std::string(name) + " " + std::to_string(static_cast<int>(pt.x)) + " " + std::to_string(count));
    return 7;
}
long owner_dropfiles(owner *o, object *v, t_pt pt, long n, atom *a) { return owner_drag(o, v, pt, n, a, "dropfiles"); }
long owner_dragenter(owner *o, object *v, t_pt pt, long n, atom *a) { return owner_drag(o, v, pt, n, a, "dragenter"); }
long owner_dragmove(owner *o, object *v, t_pt pt, long n, atom *a) { return owner_drag(o, v, pt, n, a, "dragmove"); }
long owner_dragexit(owner *o, object *v, t_pt pt, long n, atom *a) { return owner_drag(o, v, pt, n, a, "dragexit"); }
// Answers 5, neither the 1 a view gives on behalf of an owner with only "dropfiles" nor the 7 of
// the drag methods, so a test can see whose reply it got. It leaves no entry in g_heard.
long owner_interested(owner *, object *, t_pt, long, atom *) { return 5; }

// Both classes are made on the first call, whichever is asked for; the argument merely picks the
// one returned.
qorclass *owner_class(bool all) {
    static qorclass *only = [] {
        qorclass *k = class_new("pw.owner.drop", nullptr, nullptr, sizeof(owner), nullptr, 0);
        class_addmethod(k, qor::kernel::as_method(owner_dropfiles), "dropfiles", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    static qorclass *every = [] {
        qorclass *k = class_new("pw.owner.all", nullptr, nullptr, sizeof(owner), nullptr, 0);
        class_addmethod(k, qor::kernel::as_method(owner_dropfiles), "dropfiles", ARG_DIRECT, 0);
        class_addmethod(k, qor::kernel::as_method(owner_dragenter), "dragenter", ARG_DIRECT, 0);
        class_addmethod(k, qor::kernel::as_method(owner_dragmove), "dragmove", ARG_DIRECT, 0);
        class_addmethod(k, qor::kernel::as_method(owner_dragexit), "dragexit", ARG_DIRECT, 0);
        class_addmethod(k, qor::kernel::as_method(owner_interested), "isinterestedinfiledrag", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return all ? every : only;
}

// A find master of a locked view: answers "showfind" with a component.
struct master {
    object ob;
};
juce::Component g_master_component;
// The component goes back through the out pointer, not as a return value, and a null pointer is
// accepted. The entry in g_heard shows that the view really consulted its master.
void master_showfind(master *, juce::Component **out) {
    g_heard.push_back("showfind");
    if (out) *out = &g_master_component;
}
// Answers 0 so that the select-all switch the view passes on to find_show can be checked: the test
// of the locked view expects selectall to be false.
long master_enableselectall(master *) { return 0; }
qorclass *master_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("pw.findmaster", nullptr, nullptr, sizeof(master), nullptr, 0);
        class_addmethod(k, qor::kernel::as_method(master_showfind), "showfind", ARG_DIRECT, 0);
        class_addmethod(k, qor::kernel::as_method(master_enableselectall), "find_enableselectall", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// --- The frame's find bar, recorded ------------------------------------------------------------------

struct find_bar_record {
    // Shows what the view last asked of the bar. find_show and find_hide set these two as
    // opposites, while both false means that neither has been called since the record was reset.
    bool shown = false, hidden = false, selectall = false, enabled = false;
    object *master = nullptr;
    // The text works in both directions: a test writes it to play what the user typed, and the
    // view can overwrite it through find_set_text. The two results are only written by the view.
    std::string text, result1, result2;
    unsigned long flags = 0xffff;
    object *tabview = nullptr;  // the view a tab shows, for show_tab_of_view
    bool tabshown = false;
};
find_bar_record g_bar;

// Resets the record and points the frame's call table at it. The lambdas capture nothing, since
// the table's entries are also set to nullptr and called without any context, so their state has
// to live in the global g_bar. They ignore the frame argument, which means one record serves
// whatever frame a view has.
void install_find_bar() {
    g_bar = find_bar_record{};
    patcherframe_calls &t = patcherframe_table();
    t.find_show = [](void *, object *m, bool all) {
        g_bar.shown = true;
        g_bar.hidden = false;
        g_bar.master = m;
        g_bar.selectall = all;
    };
    t.find_hide = [](void *) {
        g_bar.hidden = true;
        g_bar.shown = false;
    };
    // Reports success without looking at the frame, so a view with any component as its frame
    // reads the text the test has put in g_bar.
    t.find_get_text = [](void *, std::string *text) {
        *text = g_bar.text;
        return true;
    };
    t.find_set_text = [](void *, const char *text) { g_bar.text = text; };
    t.find_get_flags = [](void *) { return g_bar.flags; };
    t.find_set_flags = [](void *, unsigned long f) { g_bar.flags = f; };
    // Position 1 goes to the text about this patcher, and any other position goes to the second
    // text, the one about subpatchers.
    t.find_set_result = [](void *, int which, const char *text) { (which == 1 ? g_bar.result1 : g_bar.result2) = text; };
    t.find_set_enablement = [](void *, bool on) { g_bar.enabled = on; };
    // Answers yes only for the view a test has named in tabview. As that starts out null, a real
    // view is told that no tab shows it, and tabshown keeps the last answer.
    t.show_tab_of_view = [](void *, object *v) {
        g_bar.tabshown = v == g_bar.tabview;
        return g_bar.tabshown;
    };
}

// Empties the entries that install_find_bar filled. The table belongs to the whole process, so
// entries left behind would let a later test write into this record.
void remove_find_bar() {
    patcherframe_calls &t = patcherframe_table();
    t.find_show = nullptr;
    t.find_hide = nullptr;
    t.find_get_text = nullptr;
    t.find_set_text = nullptr;
    t.find_get_flags = nullptr;
    t.find_set_flags = nullptr;
    t.find_set_result = nullptr;
    t.find_set_enablement = nullptr;
    t.show_tab_of_view = nullptr;
}

// --- Menus, played ------------------------------------------------------------------------------------

struct played_menu {
    // A test sets answer before the command runs and reads the rest afterwards; play_popup fills
    // it in. Items and enabled run in parallel, so enabled[i] belongs to items[i], and separators
    // are in neither.
    std::vector<std::string> items;
    std::vector<bool> enabled;
    int separators = 0;
    t_pt screen{};
    int defitem = 0;
    juce::Font font;
    juce::Colour background, hilitebg, text;
    int answer = 0;  // the id chosen
    int shown = 0;
};
played_menu g_menu;

// Takes the place of the popup hook: nothing appears on the screen and nothing waits for a click.
// It notes the menu and at once returns the id the test chose beforehand, with 0 standing for no
// choice. The lists hold the last menu only, whereas shown counts the menus since the record was
// reset.
int play_popup(t_jpopupmenu *menu, t_pt screen, int defitem) {
    ++g_menu.shown;
    g_menu.items.clear();
    g_menu.enabled.clear();
    g_menu.separators = 0;
    g_menu.screen = screen;
    g_menu.defitem = defitem;
    // Font and colours are copied while the menu still exists, because the tests look at them
    // after the command that built the menu has returned.
    g_menu.font = menu->look.font;
    g_menu.background = menu->look.findColour(qor::app::QorLookAndFeel::menuBackgroundColourId);
    g_menu.hilitebg = menu->look.findColour(juce::PopupMenu::highlightedBackgroundColourId);
    g_menu.text = menu->look.findColour(juce::PopupMenu::textColourId);
    // The iterator starts before the first item, so next() has to run before getItem(). It is used
    // without recursion, so the entries of a submenu would not be listed.
    for (juce::PopupMenu::MenuItemIterator it(*menu); it.next();) {
        const juce::PopupMenu::Item &item = it.getItem();
        // Separators are counted apart to keep the indexes in step with the choices: three items
        // with two separators between them still give items[0] to items[2].
        if (item.isSeparator) {
            ++g_menu.separators;
            continue;
        }
        g_menu.items.push_back(item.text.toStdString());
        g_menu.enabled.push_back(item.isEnabled);
    }
    return g_menu.answer;
}

// A key command as the canvas sends it: directly, with its arguments and the
// canvas point under the mouse.
void key_command(patcherview *x, const char *selector, std::vector<atom> args, double px, double py) {
    // The method is fetched and called through its exact signature because two doubles follow the
    // argument pointer. A failed assertion here leaves this helper only; the test that called it
    // goes on.
    method m = object_method_direct_getmethod(&x->ob, S(selector));
    ASSERT_NE(m, nullptr) << selector;
    // The command record: count, 0, name, arguments, two free atoms.
    std::vector<atom> record(args.size() + 5);
    // For "delegate" with the arguments hello and 3 the record has seven atoms: 2, 0, delegate,
    // hello, 3 and two spare ones. The spare ones sit at count + 3 and count + 4, which is where
    // listener_notify looks for the point.
    atom_setlong(record.data(), static_cast<t_atom_long>(args.size()));
    atom_setlong(record.data() + 1, 0);
    atom_setsym(record.data() + 2, S(selector));
    for (size_t i = 0; i < args.size(); ++i) record[3 + i] = args[i];
    // The callee gets a pointer into the middle of the record, so it can reach back to the count
    // and name and forward to the spare atoms. Without arguments the record still has five atoms
    // and the pointer is valid. The record lives only until this call returns.
    qor::kernel::fn_cast<void (*)(object *, long, atom *, double, double)>(m)(
        &x->ob, static_cast<long>(args.size()), record.data() + 3, px, py);
}

// A box class with the parameter switch the mapping commands turn.
struct paramobj {
    // The header comes first here too. The char next to it is reached by the tests through the
    // attribute "parameter_enable", never through the struct.
    object ob;
    char parameter_enable;
};
void *paramobj_new(symbol *, long, atom *) { return object_alloc(class_findbyname(gensym("box"), gensym("pw.param"), nullptr)); }
void paramobj_initclass() {
    // The constructor takes a symbol, a count and atoms, which is the form ARG_ATOMS announces.
    // Unlike the other classes here, this one is registered among the boxes, so that the text
    // "pw.param" can be typed into a box and create it.
    qorclass *k = class_new("pw.param", qor::kernel::as_method(paramobj_new), nullptr, sizeof(paramobj), nullptr,
                            ARG_ATOMS, 0);
    class_addattr(k, attr_offset_new("parameter_enable", gensym("char"), 0, nullptr, nullptr,
                                     offsetof(paramobj, parameter_enable)));
    class_register(gensym("box"), k);
}

// Hears what the application's clients are told.
struct listener {
    object ob;
};
void listener_notify(listener *, symbol *, symbol *msg, void *, void *data) {
    // The listener is attached to the application object, which may notify about other things as
    // well; those are passed over so that they don't disturb the exact comparison of g_heard.
    if (msg != S("keymessage")) return;
    auto *record = static_cast<atom *>(data);
    // Atom 0 holds the number of arguments n, atom 2 the command's name, and the point follows the
    // arguments. With n = 2 the coordinates are atoms 5 and 6, and 12 and 34 are written as "at
    // 12,34" after being cut to whole numbers.
    const long n = static_cast<long>(atom_getlong(record));
    g_heard.push_back("keymessage " + std::string(atom_getsym(record + 2)->name) + " n " + std::to_string(n) +
                      " at " + std::to_string(static_cast<int>(atom_getfloat(record + n + 3))) + "," +
                      std::to_string(static_cast<int>(atom_getfloat(record + n + 4))));
}
qorclass *listener_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("pw.listener", nullptr, nullptr, sizeof(listener), nullptr, 0);
        class_addmethod(k, qor::kernel::as_method(listener_notify), "notify", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

}  // namespace

// The copy of the canvas asks the pending layer for a box's background.
extern "C" void jpatcher_bgcolor_override(object *, t_jrgba *) {}

namespace {

// Each test gets a new fixture with empty lists. What the helpers make is entered in those lists
// and freed by TearDown, so a test must not free it itself; a component taken off the screen by
// hand may be struck from its list.
class ViewWindow : public ::testing::Test {
protected:
    // Googletest runs this once for each suite, and ViewFind inherits it, so it can run twice in
    // one process. The class functions keep their classes in static locals and can bear that.
    static void SetUpTestSuite() {
        session_ = &qor::test::shared_gui_session();
        ASSERT_TRUE(qor::test::register_own_copy("nobox", "patcherview", patcherview_initclass));
        holder_class();
        tempwin_class();
        owner_class(true);
        owner_class(false);
        master_class();
        listener_class();
        // The one class made here without a static local, so its name is looked up first to keep a
        // second run from registering it again.
        if (!class_findbyname(S("box"), S("pw.param"), nullptr)) paramobj_initclass();
    }
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, but TearDown is still called. It then
        // finds the lists empty and just clears the hooks.
        if (!session_->ready()) GTEST_SKIP() << "no Xvfb";
        // With both times at zero the fades and scrolls started by a command don't leave the test
        // looking at a state halfway through.
        PatcherComponent::s_boxfadetime = 0;
        PatcherComponent::s_scrollanimatetime = 0;
        g_heard.clear();
        g_menu = played_menu{};
        patcherview_menus().popup = play_popup;
        install_find_bar();
        qor::test::install_mapping_standin();
    }
    // The order matters. The hooks go first and animations stop, then the canvases leave the
    // desktop, then the views are freed, the newest first, and only after them the patchers they
    // show. The holders, owners and masters go last, when no view points at them any more.
    void TearDown() override {
        patcherview_menus().popup = nullptr;
        remove_find_bar();
        qor::test::remove_mapping_standin();
        // False leaves the components where the animation had brought them instead of moving them
        // to their end positions.
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations(false);
        for (juce::Component *c : onscreen) c->removeFromDesktop();
        for (auto it = views.rbegin(); it != views.rend(); ++it) {
            // The holder and the frame are not the view's to keep here: a holder made by a test is
            // freed by the last loop, and the frame is a member of the fixture. The pointers are
            // cleared before the view is freed so that it has neither to turn to.
            as_view(*it)->holder = nullptr;
            as_view(*it)->patcherframe = nullptr;
            object_free(*it);
        }
        for (object *p : patchers) object_free(p);
        for (object *o : others) freeobject(o);
    }
    object *patcher() {
        object *p = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        // Unlocked from the start, since most of what is tested here is editing; a test that needs
        // a locked view sets that on the view.
        jpatcher_set_locked(p, 0);
        patchers.push_back(p);
        return p;
    }
    // A view shown 500 by 400 pixels, unlocked.
    patcherview *view(object *p, object *owner = nullptr) {
        // The second argument is a symbol for a view without an owner and the owner object
        // otherwise. The number of arguments is two either way.
        std::vector<atom> args{O(p), AS("")};
        if (owner) args = {O(p), O(owner)};
        auto *v = static_cast<object *>(object_new_typed(S("nobox"), S("patcherview"), static_cast<long>(args.size()),
                                                         args.data()));
        // Nothing is entered in the lists when the view could not be made, so TearDown has nothing
        // to undo, and the caller has to check for null.
        if (!v) return nullptr;
        views.push_back(v);
        auto *x = as_view(v);
        if (owner && x->holder) {
            // The owner form made a window holder; the tests need none.
            object_free(x->holder);
            x->holder = nullptr;
        }
        PatcherComponent *c = x->canvas;
        c->setBounds(40, 40, 500, 400);
        c->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        c->setVisible(true);
        onscreen.push_back(c);
        // A window appears on an X server some time after it was asked for, so messages are
        // dispatched until the canvas is showing. It is an EXPECT because the fatal ASSERT forms
        // return without a value and can't be used in a function that returns one.
        EXPECT_TRUE(qor::test::gui_session::dispatch_until([c] { return c->isShowing(); }));
        return x;
    }
    // The root goes into the "assoc" attribute, and view stays null until a test sets it. While it
    // is null, the entries in g_heard carry no flags and no aspect.
    holder *make_holder(object *root) {
        auto *h = static_cast<holder *>(object_alloc(holder_class()));
        h->assoc = root;
        h->view = nullptr;
        others.push_back(&h->ob);
        return h;
    }
    // T has to be one of the structs above, with its object header named ob as the first field,
    // and the class must have been made with the size of T. The fixture frees the result.
    template <typename T>
    T *make(qorclass *c) {
        auto *o = static_cast<T *>(object_alloc(c));
        others.push_back(&o->ob);
        return o;
    }
    // The text goes into the attribute string between double quotes, which keeps "+ 1" together as
    // one value; a text with a double quote of its own would end it early. Left out, the size is
    // 60 by 22.
    t_jbox *box(object *p, const char *text, double x, double y, double w = 60, double h = 22) {
        return reinterpret_cast<t_jbox *>(
            newobject_sprintf(p, "@qorclass newobj @text \"%s\" @patching_rect %g %g %g %g", text, x, y, w, h));
    }
    static t_rect visible(patcherview *x) {
        t_rect r{};
        object_method(&x->ob, S("getvisiblecanvasrect"), &r);
        return r;
    }
    // The attribute getter allocates the atoms, and they are freed here. They are turned into box
    // pointers through the view's patcher, so the tests can compare them with the boxes they made.
    // An error gives an empty list.
    static std::vector<object *> selection(patcherview *x) {
        long ac = 0;
        atom *av = nullptr;
        std::vector<object *> out;
        if (object_attr_getvalueof(&x->ob, S("selectedboxes"), &ac, &av) != 0) return out;
        for (long i = 0; i < ac; ++i) out.push_back(jpatcher_boxfromatom(x->patcher, av + i));
        if (av) sysmem_freeptr(av);
        return out;
    }
    // Runs the deferred search now.
    static void search(patcherview *x, const char *text) {
        // The text must be in the bar before "updatefind", just as if the user had typed it. That
        // message leaves the search for later, so its function is called directly and the tests
        // need no message loop to see the results.
        g_bar.text = text;
        object_method(&x->ob, S("updatefind"));
        patcherview_findqfn(x);
    }

    // Static because the session is shared by the tests of the suite; it is fetched in
    // SetUpTestSuite, before any fixture exists.
    static qor::test::gui_session *session_;
    std::vector<object *> views, patchers, others;
    std::vector<juce::Component *> onscreen;
};
qor::test::gui_session *ViewWindow::session_ = nullptr;

// A command as a menu sends it.
void run_command(patcherview *x, const char *name) {
    // The result atom starts as a defined 0, because a command need not set it, and the tests
    // judge a command by its effects.
    atom rv;
    atom_setlong(&rv, 0);
    object_method_typed(&x->ob, S(name), 0, nullptr, &rv);
}

// --- Window services ------------------------------------------------------------------------------------

TEST_F(ViewWindow, CloseReachesTheHolderOnlyFromTheRootView) {
    // Both views show the same patcher and are given the same holder, so only their being the root
    // or a second tab can explain the different outcome. The holder names the first view as its
    // root.
    object *p = patcher();
    patcherview *root = view(p), *tab = view(p);
    ASSERT_NE(tab, nullptr);
    holder *h = make_holder(&root->ob);
    root->holder = tab->holder = &h->ob;
    EXPECT_EQ(object_method(&tab->ob, S("wclose")), nullptr);
    EXPECT_TRUE(g_heard.empty()) << "a second tab's view closes nothing";
    EXPECT_EQ(object_method(&root->ob, S("wclose")), h);
    EXPECT_EQ(g_heard, std::vector<std::string>{"close"});
}

TEST_F(ViewWindow, RebuildingTheWindowSkipsTheNextActivationReportAndFullScreenCancelsTheAspect) {
    patcherview *x = view(patcher());
    ASSERT_NE(x, nullptr);
    holder *h = make_holder(&x->ob);
    // With the view set, holder_window reads its flags during the call, which is the one moment at
    // which rebuildingwindow can be seen as 1.
    h->view = &x->ob;
    x->holder = &h->ob;
    x->visible = 1;
    atom exec = AS("exec");
    // These are raw C arguments, so the count of one atom travels as a pointer-sized value between
    // the symbol and the atom.
    object_method(&x->ob, S("window"), S("window"), reinterpret_cast<void *>(1), &exec);
    ASSERT_EQ(g_heard.size(), 1u);
    EXPECT_EQ(g_heard[0], "window exec skip 1 rebuilding 1");
    EXPECT_EQ(x->rebuildingwindow, 0) << "restored after the rebuild";
    EXPECT_EQ(x->skipactivatereport, 1) << "kept until the next activation change";
    // No activation change happens in the test, so the flag has to be cleared by hand. Otherwise
    // the 1 left by the first rebuild would show up in the hidden view's entry.
    x->skipactivatereport = 0;
    x->visible = 0;
    object_method(&x->ob, S("window"), S("window"), reinterpret_cast<void *>(1), &exec);
    EXPECT_EQ(g_heard.back(), "window exec skip 0 rebuilding 0") << "a hidden view is not rebuilt";

    // Starts from an aspect other than none, so that "aspect_none" in the holder's entry can only
    // come from the view having cancelled it before passing the command on.
    x->aspectcmd = S("aspect_square");
    object_method(&x->ob, S("fullscreen"), reinterpret_cast<void *>(1), nullptr);
    EXPECT_EQ(g_heard.back(), "fullscreen after aspect_none");
}

TEST_F(ViewWindow, SubpatcherAnswersThePatcherForIndexZeroAndTempWindowsFollowTheProcess) {
    object *p = patcher();
    patcherview *x = view(p);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_method(&x->ob, S("subpatcher"), reinterpret_cast<void *>(0), nullptr), p);
    EXPECT_EQ(object_method(&x->ob, S("subpatcher"), reinterpret_cast<void *>(1), nullptr), nullptr);
    auto *a = make<tempwin>(tempwin_class());
    auto *b = make<tempwin>(tempwin_class());
    object_method(&x->ob, S("addtempwindow"), a);
    object_method(&x->ob, S("addtempwindow"), b);
    // Two windows are listed, so the process coming to the front gives "vis" twice. After a has
    // been removed, leaving the front gives "invis" once, for b.
    object_method(&x->ob, S("processactive"), reinterpret_cast<void *>(1));
    object_method(&x->ob, S("removetempwindow"), a);
    object_method(&x->ob, S("processactive"), reinterpret_cast<void *>(0));
    EXPECT_EQ(g_heard, (std::vector<std::string>{"vis", "vis", "invis"}));
}

// --- The visible area -------------------------------------------------------------------------------------

TEST_F(ViewWindow, TheVisibleCanvasRectIsInCanvasUnitsAndClippedByTheWindow) {
    object *p = patcher();
    // A box far out makes the canvas larger than the window; without it there would be no room to
    // scroll to 100, 50.
    box(p, "+ 1", 1500, 1200);
    patcherview *x = view(p);
    ASSERT_NE(x, nullptr);
    PatcherComponent &c = *x->canvas;
    // At zoom 2 each canvas unit takes two pixels, so an area 500 pixels wide shows 250 units.
    // That is why the expected sizes are the pixel sizes halved.
    c.ZoomTo(2.0, {0, 0});
    // The point is passed as the address of two doubles. The temporary vector lasts until the end
    // of the whole statement, long enough for the call.
    object_method(&x->ob, S("scrollto"), std::vector<double>{100, 50}.data(), reinterpret_cast<void *>(0));
    t_rect r = visible(x);
    const juce::Rectangle<int> shown = c.contentComponent->getParentComponent()->getLocalBounds();
    EXPECT_DOUBLE_EQ(r.width, shown.getWidth() / 2.0);
    EXPECT_DOUBLE_EQ(r.height, shown.getHeight() / 2.0);
    // One unit of tolerance, because a viewport scrolls by whole pixels.
    EXPECT_NEAR(r.x, 100, 1);
    EXPECT_NEAR(r.y, 50, 1);

    // Inside a window that shows only its top-left 200 by 150 pixels.
    c.ZoomTo(1.0, {0, 0});
    object_method(&x->ob, S("scrollto"), std::vector<double>{0, 0}.data(), reinterpret_cast<void *>(0));
    // The canvas is moved from the desktop into a smaller parent. At zoom 1 and placed at 0, 0,
    // its 500 by 400 pixels are cut by the 200 by 150 of the window, and those are the numbers
    // expected.
    c.removeFromDesktop();
    juce::Component window;
    window.setBounds(40, 40, 200, 150);
    window.addAndMakeVisible(c);
    c.setTopLeftPosition(0, 0);
    r = visible(x);
    EXPECT_DOUBLE_EQ(r.x, 0);
    EXPECT_DOUBLE_EQ(r.width, 200);
    EXPECT_DOUBLE_EQ(r.height, 150);
    // Moved wholly outside: nothing shows.
    c.setTopLeftPosition(300, 0);
    r = visible(x);
    EXPECT_EQ(r.width, 0);
    EXPECT_EQ(r.height, 0);
    // The window is a local and ends with the test, while the canvas belongs to the view, so the
    // two are separated first. The canvas is also struck from the list of those on the desktop.
    window.removeChildComponent(&c);
    onscreen.erase(std::remove(onscreen.begin(), onscreen.end(), &c), onscreen.end());
}

// Closing a window takes the canvas's frame out of it: the canvas is then on
// no screen, and a patcher saved meanwhile must still find the place the
// window was closed at (and a place given to it while closed).
TEST_F(ViewWindow, AClosedWindowsViewAnswersWhereItWasClosed) {
    patcherview *x = view(patcher());
    ASSERT_NE(x, nullptr);
    PatcherComponent &c = *x->canvas;
    c.removeFromDesktop();
    juce::Component window, frame;
    window.setBounds(200, 150, 520, 450);
    window.addAndMakeVisible(frame);
    // The frame sits 24 pixels down in the window, so the canvas's place on the screen differs
    // from its place inside the frame, which is 0, 0. A view that looked at the wrong one after
    // closing would be found out.
    frame.setBounds(0, 24, 500, 400);
    frame.addAndMakeVisible(c);
    c.setBounds(0, 0, 500, 400);
    window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    window.setVisible(true);
    ASSERT_TRUE(qor::test::gui_session::dispatch_until([&c] { return c.isShowing(); }));
    auto rect = [x] {
        t_rect r{};
        patcherview_get_rect(&x->ob, &r);
        return std::vector<double>{r.x, r.y, r.width, r.height};
    };
    const std::vector<double> shown = rect();
    const juce::Point<int> origin = c.getScreenPosition();
    EXPECT_EQ(shown, (std::vector<double>{double(origin.x), double(origin.y), 500, 400}));
    x->visible = 1;
    // Called while the canvas is still inside the window, since that is the last moment at which
    // its place on the screen can be read. Taking the frame out beforehand would leave nothing
    // true to remember.
    patcherview_invis(x);
    window.removeChildComponent(&frame);
    EXPECT_EQ(rect(), shown) << "not the canvas's place inside a frame that left its window";
    holder *h = make_holder(&x->ob);
    x->holder = &h->ob;
    // With no window to move, the rectangle has to be remembered by the view: the next question
    // must give exactly these four numbers and not the place of closing.
    t_rect moved{300, 320, 400, 300};
    patcherview_set_rect(&x->ob, &moved);
    EXPECT_EQ(rect(), (std::vector<double>{300, 320, 400, 300}));
    x->holder = nullptr;
    frame.removeChildComponent(&c);
    window.removeFromDesktop();
    onscreen.erase(std::remove(onscreen.begin(), onscreen.end(), &c), onscreen.end());
}

TEST_F(ViewWindow, ScrollingTheSelectionIntoViewShowsItWithAMargin) {
    object *p = patcher();
    t_jbox *b = box(p, "+ 1", 1200, 900);
    // The second box lies further out so that the canvas goes on beyond the first one and the
    // margin on its right and below can be shown too.
    box(p, "+ 2", 2000, 1600);
    patcherview *x = view(p);
    ASSERT_NE(x, nullptr);
    atom a = O(b);
    object_attr_setvalueof(&x->ob, S("selectedboxes"), 1, &a);
    object_method(&x->ob, S("scrollselectedobjectsintoview"), reinterpret_cast<void *>(0));
    // The scroll may be animated, so the visible area is read only once the viewport has come to
    // rest.
    qor::test::gui_session::dispatch_until([x] { return !x->canvas->viewport->isAnimating(); });
    const t_rect r = visible(x);
    const juce::Rectangle<double> shown(r.x, r.y, r.width, r.height);
    // Expanding the box by 20 on each side gives 1180 to 1280 across and 880 to 942 down, and this
    // whole rectangle has to be inside the visible one.
    EXPECT_TRUE(shown.contains(juce::Rectangle<double>(1200, 900, 60, 22).expanded(20)))
        << shown.toString() << " shows the box and 20 around it";
}

TEST_F(ViewWindow, TheDisableAndFreezeScreensCoverTheCanvasAndTakeTheMouse) {
    patcherview *x = view(patcher());
    ASSERT_NE(x, nullptr);
    PatcherComponent &c = *x->canvas;
    EXPECT_EQ(object_method(&x->ob, S("disableui"), reinterpret_cast<void *>(1)), nullptr);
    ASSERT_TRUE(c.disableScreen);
    EXPECT_TRUE(c.disableScreen->isVisible());
    EXPECT_EQ(c.disableScreen->getBounds(), c.getLocalBounds());
    // JUCE answers with the topmost component at a point, so getting the screen itself shows that
    // it lies above the canvas's other children and lets no click through.
    EXPECT_EQ(c.getComponentAt(100, 100), c.disableScreen.get()) << "it catches the mouse";
    // One pixel is drawn into an image instead of being read from the display, so the check
    // doesn't depend on what the X server has painted.
    juce::Image shot = c.createComponentSnapshot({100, 100, 1, 1});
    const juce::Colour under = shot.getPixelAt(0, 0);
    EXPECT_GE(under.getRed(), 170) << "light grey over the canvas";
    object_method(&x->ob, S("disableui"), reinterpret_cast<void *>(0));
    EXPECT_FALSE(c.disableScreen->isVisible());

    // The first number is the kind and the second turns it on or off. Kind 1 comes first to show
    // that it leaves the freeze screen alone.
    object_method(&x->ob, S("devicestate"), reinterpret_cast<void *>(1), reinterpret_cast<void *>(1));
    EXPECT_FALSE(c.freezeScreen->isVisible()) << "only kind 2 freezes";
    object_method(&x->ob, S("devicestate"), reinterpret_cast<void *>(2), reinterpret_cast<void *>(1));
    EXPECT_TRUE(c.freezeScreen->isVisible());
    object_method(&x->ob, S("devicestate"), reinterpret_cast<void *>(2), reinterpret_cast<void *>(0));
    EXPECT_FALSE(c.freezeScreen->isVisible());
}

// --- Tints of named boxes -------------------------------------------------------------------------------------

TEST_F(ViewWindow, TingeObjectFlashesKeepsReplacesAndFadesTheNamedBox) {
    object *p = patcher();
    t_jbox *a = box(p, "+ 1", 30, 30), *b = box(p, "+ 2", 30, 100);
    // "tingeobject" finds its box by this name, not by its text or pointer.
    object_attr_setsym(&a->b_ob, S("varname"), S("first"));
    object_attr_setsym(&b->b_ob, S("varname"), S("second"));
    patcherview *x = view(p);
    ASSERT_NE(x, nullptr);
    PatcherComponent &c = *x->canvas;
    auto tinge = [x](std::vector<atom> args) {
        object_method_typed(&x->ob, S("tingeobject"), static_cast<long>(args.size()), args.data(), nullptr);
    };
    // No tint is kept: the name and 0 flashes.
    tinge({AS("first"), L(0)});
    ASSERT_EQ(c.tinges.size(), 1u);
    EXPECT_FALSE(c.tinges.back()->isKept());
    EXPECT_TRUE(c.tinges.back()->isTimerRunning()) << "a flash fades by itself";
    // A safe pointer turns null when its component is deleted. A plain one could by chance equal
    // the address of the new flash, and the comparison below would then fail for no reason.
    juce::Component::SafePointer<TingeComponent> flash = c.tinges.back().get();
    tinge({AS("first")});
    ASSERT_EQ(c.tinges.size(), 1u) << "a new flash of the box replaces the old";
    EXPECT_NE(c.tinges.back().get(), flash.getComponent());

    tinge({AS("first"), L(1)});
    juce::Component::SafePointer<TingeComponent> kept1 = c.tinges.back().get();
    EXPECT_TRUE(kept1->isKept());
    tinge({AS("second"), L(1)});
    juce::Component::SafePointer<TingeComponent> kept2 = c.tinges.back().get();
    ASSERT_NE(kept1.getComponent(), kept2.getComponent());
    // Only one kept tint is remembered, the one made last. A name with 0 therefore fades the tint
    // of "second", and that of "first" stays as it is.
    tinge({AS("second"), L(0)});
    EXPECT_TRUE(kept2->isFading()) << "the remembered tint is the second";
    ASSERT_NE(kept1.getComponent(), nullptr);
    EXPECT_FALSE(kept1->isFading()) << "the first stays until faded otherwise";
}

// --- File drags -----------------------------------------------------------------------------------------------

TEST_F(ViewWindow, FileDragsReachTheOwnersMethods) {
    patcherview *without = view(patcher());
    ASSERT_NE(without, nullptr);
    // The point is a struct passed by value, so the method is fetched and called through its full
    // signature. The file list is a single atom that lives until the call returns.
    auto ask = [](patcherview *x, const char *selector) {
        method m = object_method_direct_getmethod(&x->ob, S(selector));
        atom files = AS("/tmp/a.txt");
        return qor::kernel::fn_cast<long (*)(object *, t_pt, long, atom *)>(m)(&x->ob, t_pt{12, 34}, 1, &files);
    };
    EXPECT_EQ(ask(without, "isinterestedinfiledrag"), 0) << "no owner";
    EXPECT_EQ(ask(without, "dropfiles"), 0);

    auto *only = make<owner>(owner_class(false));
    patcherview *x = view(patcher(), &only->ob);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(ask(x, "isinterestedinfiledrag"), 1) << "an owner with only dropfiles";
    // This owner has no "dragenter", so the view answers 0 itself, whereas "dropfiles" below
    // brings back the owner's 7.
    EXPECT_EQ(ask(x, "dragenter"), 0);
    EXPECT_EQ(ask(x, "dropfiles"), 7);

    auto *every = make<owner>(owner_class(true));
    patcherview *y = view(patcher(), &every->ob);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(ask(y, "isinterestedinfiledrag"), 5) << "the owner answers itself";
    g_heard.clear();
    for (const char *s : {"dragenter", "dragmove", "dragexit", "dropfiles"}) EXPECT_EQ(ask(y, s), 7) << s;
    EXPECT_EQ(g_heard, (std::vector<std::string>{"dragenter 12 1", "dragmove 12 1", "dragexit 12 1", "dropfiles 12 1"}));
}

// Files dragged over the canvas of a view whose owner takes them reach the
// owner at canvas points and make no box; without such an owner they go to
// the patcher as before.
TEST_F(ViewWindow, TheCanvasHandsFileDragsToAnOwnerThatTakesThem) {
    auto *every = make<owner>(owner_class(true));
    patcherview *y = view(patcher(), &every->ob);
    ASSERT_NE(y, nullptr);
    PatcherComponent &c = *y->canvas;
    const juce::StringArray files{"/tmp/a.txt", "/tmp/b.txt"};
    g_heard.clear();
    // This has to be asked first, as JUCE does during a drag: the canvas decides here whether the
    // owner takes the files and keeps that in ownerTakesFileDrag for the calls that follow. The
    // flag is down again after the drop.
    ASSERT_TRUE(c.isInterestedInFileDrag(files));
    c.fileDragEnter(files, 24, 68);
    c.fileDragMove(files, 30, 70);
    c.filesDropped(files, 31, 71);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"dragenter 24 2", "dragmove 30 2", "dropfiles 31 2"}));
    EXPECT_EQ(jpatcher_get_firstobject(y->patcher), nullptr) << "the owner took the drop";
    EXPECT_FALSE(c.ownerTakesFileDrag);

    g_heard.clear();
    ASSERT_TRUE(c.isInterestedInFileDrag(files));
    c.fileDragEnter(files, 24, 68);
    c.fileDragExit(files);
    // JUCE gives no position when a drag leaves a component, so the owner is told x = 0, still
    // with both files.
    EXPECT_EQ(g_heard, (std::vector<std::string>{"dragenter 24 2", "dragexit 0 2"}));

    patcherview *without = view(patcher());
    ASSERT_NE(without, nullptr);
    g_heard.clear();
    // The answer itself is of no interest here; the call is made for its effect on
    // ownerTakesFileDrag, which has to stay false without an owner.
    without->canvas->isInterestedInFileDrag(files);
    EXPECT_FALSE(without->canvas->ownerTakesFileDrag);
    without->canvas->fileDragEnter(files, 24, 68);
    without->canvas->fileDragExit(files);
    EXPECT_TRUE(g_heard.empty()) << "no owner hears anything";
}

// --- Key commands ---------------------------------------------------------------------------------------------

TEST_F(ViewWindow, InsertingInTheCentreStepsPastBoxesAlreadyThere) {
    object *p = patcher();
    patcherview *x = view(p);
    ASSERT_NE(x, nullptr);
    const t_rect v = visible(x);
    // Worked out before anything is inserted. It is the place for a box's top-left corner, not for
    // its middle.
    const double cx = v.x + v.width / 2, cy = v.y + v.height / 2;
    // The same command three times over. The first box lands on the centre, the second finds that
    // corner taken and moves 20 right and down, and the third has to step twice. For a centre of
    // 250, 200 that gives 250, 200, then 270, 220, then 290, 240.
    for (int i = 0; i < 3; ++i) {
        atom cls = AS("message");
        method m = object_method_direct_getmethod(&x->ob, S("insertincenter"));
        ASSERT_NE(m, nullptr);
        qor::kernel::fn_cast<void (*)(object *, long, atom *)>(m)(&x->ob, 1, &cls);
    }
    std::vector<std::pair<double, double>> corners;
    for (object *b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b))) {
        t_rect r{};
        jbox_get_patching_rect(reinterpret_cast<t_jbox *>(b), &r);
        corners.emplace_back(r.x, r.y);
    }
    EXPECT_EQ(corners, (std::vector<std::pair<double, double>>{{cx, cy}, {cx + 20, cy + 20}, {cx + 40, cy + 40}}));
}

TEST_F(ViewWindow, TheKeyCommandMenuListsTheKeysAndRunsTheChoiceInsideTheVisibleArea) {
    // The application object is what the symbol "qor" is bound to, and key commands are defined by
    // sending it messages.
    auto *app = static_cast<object *>(S("qor")->binding);
    ASSERT_NE(app, nullptr);
    auto define = [app](std::vector<atom> line) {
        object_method_typed(app, S("definecommand"), static_cast<long>(line.size()), line.data(), nullptr);
    };
    // A line consists of the key, the context, the command and then the command's own arguments.
    // The instructions further down use the same key and context, followed by the words to show in
    // the menu.
    define({AS("m"), AS("patcher"), AS("insertobj"), AS("message")});
    define({AS("x"), AS("patcher"), AS("connectionsunderneathboxeskey")});
    define({AS("B"), AS("patcher"), AS("hilitekey"), L(1)});
    std::vector<atom> text{AS("m"), AS("patcher"), AS("new"), AS("message")};
    object_method_typed(app, S("definecommandinstructions"), 4, text.data(), nullptr);

    object *p = patcher();
    patcherview *x = view(p);
    ASSERT_NE(x, nullptr);
    const t_rect v = visible(x);
    // The menu of the key "m" (second after "B" in case-insensitive order).
    long count = 0;
    symbol **keys = nullptr, **instructions = nullptr;
    // Asks for the list that the menu is expected to show, in the same order, so the test holds
    // even if other keys have been defined. The two arrays are allocated by the call and freed
    // below; the symbols in them are not.
    interface_getkeycommands(S("box"), S("patcher"), &count, &keys, &instructions);
    long m_index = -1;
    for (long i = 0; i < count; ++i)
        if (keys[i] == S("m")) m_index = i;
    ASSERT_GE(m_index, 0);
    // Menu ids start at 1 because 0 means that nothing was chosen, so the item at index m_index
    // has the id m_index + 1.
    g_menu.answer = static_cast<int>(m_index) + 1;
    // The point lies far outside the visible area, which makes the view choose a place of its own
    // for the menu and for the box.
    const std::string posted = qor::test::posts_of([x] { key_command(x, "keycommandmenu", {}, -500, -500); });
    // The menu takes the standard style without a word on the console.
    EXPECT_EQ(posted.find("no menu style"), std::string::npos) << posted;
    ASSERT_EQ(g_menu.shown, 1);
    ASSERT_EQ(static_cast<long>(g_menu.items.size()), count);
    for (long i = 0; i < count; ++i) {
        EXPECT_EQ(g_menu.items[i], std::string(keys[i]->name) + " - " + instructions[i]->name);
        EXPECT_EQ(g_menu.enabled[i], keys[i] != S("x")) << keys[i]->name;
    }
    EXPECT_EQ(g_menu.separators, count - 1);
    sysmem_freeptr(keys);
    sysmem_freeptr(instructions);
    // The mouse was outside: the menu opened 15 inside the corner, and the
    // message box landed there.
    long sx = 0, sy = 0;
    // The menu's place is in screen pixels and the box's in canvas units, so the corner is
    // converted for the first check and used directly for the second. Whole pixels are the reason
    // for the tolerance of 1 below.
    x->canvas->canvasToScreen(v.x + 15, v.y + 15, &sx, &sy);
    EXPECT_EQ(g_menu.screen.x, sx);
    EXPECT_EQ(g_menu.screen.y, sy);
    object *made = jpatcher_get_lastobject(p);
    ASSERT_NE(made, nullptr);
    t_rect r{};
    jbox_get_patching_rect(reinterpret_cast<t_jbox *>(made), &r);
    EXPECT_NEAR(r.x, v.x + 15, 1);
    EXPECT_NEAR(r.y, v.y + 15, 1);

    // Nothing chosen: nothing more.
    g_menu.answer = 0;
    // This time the mouse is inside the canvas and the answer is 0: the menu may open, but the
    // last box of the patcher must remain the same one.
    key_command(x, "keycommandmenu", {}, 50, 50);
    EXPECT_EQ(jpatcher_get_lastobject(p), made);
}

TEST_F(ViewWindow, DelegateTellsTheApplicationsClientsOrPostsAnError) {
    auto *app = static_cast<object *>(S("qor")->binding);
    ASSERT_NE(app, nullptr);
    auto *l = make<listener>(listener_class());
    object_attach_byptr_register(l, app, S("nobox"));
    patcherview *x = view(patcher());
    ASSERT_NE(x, nullptr);
    key_command(x, "delegate", {AS("hello"), L(3)}, 12, 34);
    // The 2 counts hello and 3, not the command's name, and the coordinates were read from the two
    // atoms behind the arguments.
    EXPECT_EQ(g_heard, std::vector<std::string>{"keymessage delegate n 2 at 12,34"});
    g_heard.clear();
    const std::string posted = qor::test::posts_of([x] { key_command(x, "delegate", {}, 12, 34); });
    EXPECT_TRUE(g_heard.empty());
    EXPECT_NE(posted.find("badly defined delegate key message -- must have a message name"), std::string::npos)
        << posted;
    // The listener is freed in TearDown while the application object lives on, so it has to be
    // detached here or the application would go on notifying a freed object.
    object_detach_byptr(l, app);
}

TEST_F(ViewWindow, CordsUnderBoxesToggleAndEmptyRecentListsOpenNoMenu) {
    patcherview *x = view(patcher());
    ASSERT_NE(x, nullptr);
    const bool before = x->canvas->cordsBehindBoxesWhenUnlocked;
    // Sent twice so that the setting ends where it began, whichever way it stood when the test
    // started.
    object_method(&x->ob, S("connectionsunderneathboxeskey"));
    EXPECT_NE(x->canvas->cordsBehindBoxesWhenUnlocked, before);
    object_method(&x->ob, S("connectionsunderneathboxeskey"));
    EXPECT_EQ(x->canvas->cordsBehindBoxesWhenUnlocked, before);
    key_command(x, "recentobjectmenu", {}, 10, 10);
    key_command(x, "recentmessagemenu", {}, 10, 10);
    EXPECT_EQ(g_menu.shown, 0);
}

// --- The find bar ---------------------------------------------------------------------------------------------

class ViewFind : public ViewWindow {
protected:
    // A press on the bar's second result text: the bar calls the method
    // directly with the label's bottom-left corner on the screen.
    static void results2clicked(patcherview *x, double sx, double sy) {
        method m = object_method_direct_getmethod(&x->ob, S("findresults2clicked"));
        ASSERT_NE(m, nullptr);
        // The two doubles need the method's real signature, so the call goes through a cast
        // pointer as in key_command.
        qor::kernel::fn_cast<void (*)(object *, double, double)>(m)(&x->ob, sx, sy);
    }
    // A root view with a frame (any component: the bar's calls are recorded).
    patcherview *framed(object *p) {
        patcherview *x = view(p);
        x->patcherframe = &frame_;
        return x;
    }
    // Never shown. It is there to give the view a frame pointer that isn't null, which is what
    // makes it call the find bar. It outlives the views, since the members of a fixture go after
    // TearDown.
    juce::Component frame_;
};

TEST_F(ViewFind, TheResultTextsCountTheMatchesHereAndInSubpatchers) {
    object *p = patcher();
    patcherview *x = framed(p);
    ASSERT_NE(x, nullptr);
    // Thirteen boxes, one "* 1" and twelve "+ 1", give one search with a single match and one with
    // several, so both the singular and the plural text are seen.
    for (int i = 0; i < 13; ++i) box(p, i == 0 ? "* 1" : "+ 1", 20, 20 + 30 * i);
    const struct {
        const char *text;
        const char *first;
        bool enabled;
    } cases[] = {{"*", "1 match", true}, {"+", "12 matches", true}, {"nothing", "0 matches", false},
                 {"", "0 matches", false}};
    for (const auto &k : cases) {
        search(x, k.text);
        EXPECT_EQ(g_bar.result1, k.first) << k.text;
        EXPECT_EQ(g_bar.result2, "") << k.text;
        EXPECT_EQ(g_bar.enabled, k.enabled) << k.text;
    }
}

TEST_F(ViewFind, StepsThroughTheResultsAndKeepsTheCursorOverANewSearch) {
    object *p = patcher();
    patcherview *x = framed(p);
    ASSERT_NE(x, nullptr);
    std::vector<t_jbox *> b;
    for (int i = 0; i < 5; ++i) b.push_back(box(p, i < 2 ? "- 1" : "+ 1", 20, 20 + 30 * i));
    for (t_jbox *made : b) ASSERT_NE(made, nullptr);
    // The i-th result of a view's last search.
    auto result = [p](patcherview *v, long i) { return jpatcher_boxfromatom(p, v->findresults + i); };
    // A fresh view with three results: previous selects the third.
    search(x, "+");
    ASSERT_EQ(x->findcount, 3);
    std::vector<object *> found{result(x, 0), result(x, 1), result(x, 2)};
    // The order in which a search finds the boxes is not taken for granted: both lists are sorted
    // by address before they are compared, and the steps below are checked against the results'
    // own indexes.
    std::sort(found.begin(), found.end());
    std::vector<object *> plus{&b[2]->b_ob, &b[3]->b_ob, &b[4]->b_ob};
    std::sort(plus.begin(), plus.end());
    EXPECT_EQ(found, plus);
    // Nothing has been stepped to yet, so going back wraps round to the last of the three results,
    // index 2.
    object_method(&x->ob, S("findprevclicked"));
    EXPECT_EQ(selection(x), std::vector<object *>{result(x, 2)});

    patcherview *z = framed(p);
    search(z, "+");  // three results
    // From a fresh start, three steps forward visit the indexes 0, 1 and 2, which leaves the
    // cursor at 2.
    for (int i = 0; i < 3; ++i) object_method(&z->ob, S("findnextclicked"));
    EXPECT_EQ(selection(z), std::vector<object *>{result(z, 2)});
    // The new search gives the indexes 0 and 1 only. The cursor still stands at 2, beyond both,
    // and the next step has to begin again at 0 instead of reading past the results.
    search(z, "-");  // two results: the cursor (2) is past them
    object_method(&z->ob, S("findnextclicked"));
    EXPECT_EQ(selection(z), std::vector<object *>{result(z, 0)});

    patcherview *w = framed(p);
    search(w, "+");
    object_method(&w->ob, S("findselectallclicked"));
    EXPECT_EQ(selection(w).size(), 3u);
}

// The menus' Find shows the bar; Find Next and Find Previous step through the
// results and are enabled only while there are some.
TEST_F(ViewFind, TheFindCommandsShowTheBarAndStepWhileThereAreResults) {
    object *p = patcher();
    patcherview *x = framed(p);
    ASSERT_NE(x, nullptr);
    for (int i = 0; i < 3; ++i) box(p, "+ 1", 20, 20 + 30 * i);
    EXPECT_EQ(object_commandenabled(&x->ob, S("find")), 1);
    run_command(x, "find");
    EXPECT_TRUE(g_bar.shown);
    EXPECT_EQ(g_bar.master, &x->ob);
    // No search has run, so there is nothing to step through and both commands are off; they come
    // on once findcount is 3.
    for (const char *step : {"findnext", "findprev"}) EXPECT_EQ(object_commandenabled(&x->ob, S(step)), 0) << step;
    search(x, "+");
    ASSERT_EQ(x->findcount, 3);
    for (const char *step : {"findnext", "findprev"}) EXPECT_EQ(object_commandenabled(&x->ob, S(step)), 1) << step;
    run_command(x, "findprev");
    // Going back from the start wraps to the last result, index 2, and going forward from there
    // wraps to index 0.
    EXPECT_EQ(selection(x), std::vector<object *>{jpatcher_boxfromatom(p, x->findresults + 2)});
    run_command(x, "findnext");
    EXPECT_EQ(selection(x), std::vector<object *>{jpatcher_boxfromatom(p, x->findresults + 0)});
}

TEST_F(ViewFind, OneResultIsSelectedByNextAndPrevious) {
    object *p = patcher();
    patcherview *x = framed(p);
    ASSERT_NE(x, nullptr);
    t_jbox *only = box(p, "* 5", 20, 20);
    box(p, "+ 1", 20, 60);
    search(x, "*");
    for (const char *s : {"findnextclicked", "findprevclicked", "findnextclicked"}) {
        object_method(&x->ob, S("findselectallclicked"));  // anything else selected first
        atom none = O(nullptr);
        // A count of 0 empties the selection, and the atom is not part of the value. Without this
        // the box would still be selected from the round before, and the step would prove nothing.
        object_attr_setvalueof(&x->ob, S("selectedboxes"), 0, &none);
        object_method(&x->ob, S(s));
        EXPECT_EQ(selection(x), std::vector<object *>{&only->b_ob}) << s;
    }
}

TEST_F(ViewFind, ReturnFlashesThePreviousResults) {
    object *p = patcher();
    patcherview *x = framed(p);
    ASSERT_NE(x, nullptr);
    box(p, "* 5", 20, 20);
    box(p, "+ 1", 20, 60);
    box(p, "+ 2", 20, 100);
    search(x, "*");
    // The bar now holds a new text, but the results are still those of "*". Return flashes these,
    // so one box is tinted and not two, and the search for "+" waits until it is run below.
    g_bar.text = "+";
    object_method(&x->ob, S("findreturnkeypressed"));
    EXPECT_EQ(x->canvas->tinges.size(), 1u) << "the one box of the previous search";
    patcherview_findqfn(x);
    EXPECT_EQ(g_bar.result1, "2 matches") << "then the new search runs";
}

TEST_F(ViewFind, MatchesInSubpatchersAreCountedAndOpenedFromTheSecondText) {
    object *p = patcher();
    patcherview *x = framed(p);
    ASSERT_NE(x, nullptr);
    std::vector<object *> subs;
    for (int s = 0; s < 3; ++s) {
        t_jbox *holderbox = box(p, "p inner", 200, 20 + 40 * s);
        object *sub = jbox_get_object(&holderbox->b_ob);
        ASSERT_NE(sub, nullptr);
        // Index 0 asks the object in the box for its patcher, the one in which the matching boxes
        // are then made.
        object *inner = static_cast<object *>(object_method(sub, S("subpatcher"), reinterpret_cast<void *>(0), nullptr));
        ASSERT_NE(inner, nullptr);
        subs.push_back(inner);
    }
    for (int i = 0; i < 4; ++i) box(subs[0], "* 1", 20, 20 + 30 * i);
    search(x, "*");
    EXPECT_EQ(g_bar.result1, "0 matches");
    EXPECT_EQ(g_bar.result2, "(4 in a subpatcher)");

    // Clicking the text opens the one subpatcher, unlocked, searching there.
    results2clicked(x, 100, 100);
    EXPECT_EQ(g_menu.shown, 0) << "one subpatcher: no menu";
    object *opened = jpatcher_get_firstview(subs[0]);
    ASSERT_NE(opened, nullptr);
    if (is_patcherview(opened)) {
        // This view was made by the command, not by the fixture, so it is entered here to be freed
        // before its patcher.
        views.push_back(opened);
        EXPECT_EQ(as_view(opened)->locked, 0);
    }
    // The text was carried over to the search in the opened subpatcher.
    EXPECT_EQ(g_bar.text, "*");

    // The subpatchers now have 4, 1 and 2 matches, in the order of subs, and the tail strings
    // below follow that order.
    box(subs[1], "* 2", 20, 20);
    box(subs[2], "* 3", 20, 20);
    box(subs[2], "* 4", 20, 60);
    search(x, "*");
    EXPECT_EQ(g_bar.result2, "(3 subpatchers have matches)");
    // Choosing nothing keeps the click from opening a subpatcher, so only the menu itself is
    // looked at.
    g_menu.answer = 0;
    results2clicked(x, 100.0, 120.5);
    ASSERT_EQ(g_menu.shown, 1);
    ASSERT_EQ(g_menu.items.size(), 3u);
    // One item per subpatcher, in the order of the search.
    std::vector<std::string> expected;
    for (size_t i = 0; i < 3; ++i) {
        char description[600] = {};
        jpatcher_getdescription(subs[i], description, sizeof description);
        const char *tail[] = {" (4 matches)", " (1 match)", " (2 matches)"};
        expected.push_back(std::string(description) + tail[i]);
    }
    // Sorting both lists leaves the order of the search out of the comparison; what counts is that
    // each subpatcher has its own line with its own number.
    std::vector<std::string> items = g_menu.items;
    std::sort(items.begin(), items.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(items, expected);
    EXPECT_EQ(g_menu.defitem, 1);
    EXPECT_EQ(g_menu.screen.x, 100);
    EXPECT_EQ(g_menu.screen.y, 120.5) << "the bar's screen point, as it gives it";
    EXPECT_TRUE(g_menu.font.isBold());
    EXPECT_EQ(g_menu.background, juce::Colour(244, 251, 215));
    EXPECT_EQ(g_menu.hilitebg, juce::Colour(216, 221, 192));
    EXPECT_EQ(g_menu.text, juce::Colour(61, 53, 53));
}

TEST_F(ViewFind, MenuItemsTakeDescriptionsAsTextCutAt512BytesBetweenCharacters) {
    object *p = patcher();
    // A description of 600 bytes of two-byte characters and a format's percent signs.
    std::string name = "%s%n%d";
    while (name.size() < 600) name += "\xc3\xa9";
    object_attr_setsym(p, S("title"), S(name.c_str()));
    const std::string item = patcherview_find_menu_item(p, 2);
    char description[1024] = {};
    jpatcher_getdescription(p, description, sizeof description);
    const std::string d(description);
    // What remains of the item without its ending is the part taken from the description.
    const size_t cut = item.size() - std::string(" (2 matches)").size();
    EXPECT_LE(cut, 512u);
    EXPECT_EQ(item.substr(0, cut), d.substr(0, cut)) << "the text as it is, not as a format";
    // A cut through the middle of a character would leave half of it behind, and the text would no
    // longer be valid UTF-8.
    EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(item.c_str(), static_cast<int>(item.size())));
    // With characters of two bytes, backing up to a boundary costs one byte at most, so a long
    // description is cut at 511 or 512. A shorter one is not held to this.
    if (d.size() > 512) { EXPECT_GE(cut, 511u); }
}

TEST_F(ViewFind, ALockedViewAsksItsFindMasterAndDoneClosesTheBar) {
    object *p = patcher();
    patcherview *x = framed(p);
    ASSERT_NE(x, nullptr);
    // Locked directly on the view, with findmaster still null: the first request therefore has
    // nobody to ask and the bar stays away.
    x->locked = 1;
    object_method(&x->ob, S("executefind"), "abc");
    EXPECT_FALSE(g_bar.shown) << "a locked view without a find master shows nothing";
    auto *m = make<master>(master_class());
    x->findmaster = &m->ob;
    object_method(&x->ob, S("executefind"), "abc");
    EXPECT_EQ(g_heard, std::vector<std::string>{"showfind"});
    EXPECT_TRUE(g_bar.shown);
    EXPECT_EQ(g_bar.master, &m->ob);
    // This is the 0 of master_enableselectall, passed on by the view.
    EXPECT_FALSE(g_bar.selectall);
    EXPECT_EQ(object_method(&x->ob, S("find_active")), reinterpret_cast<void *>(1));
    object_method(&x->ob, S("finddoneclicked"));
    EXPECT_TRUE(g_bar.hidden);
    EXPECT_EQ(object_method(&x->ob, S("find_active")), nullptr);
    // Cleared so that the view doesn't hold on to an object that belongs to the fixture's list.
    x->findmaster = nullptr;

    // Without a frame nothing reaches a bar.
    patcherview *bare = view(p);
    g_bar = find_bar_record{};
    install_find_bar();
    object_method(&bare->ob, S("executefind"), "abc");
    EXPECT_FALSE(g_bar.shown);
    EXPECT_EQ(g_bar.text, "");
}

// --- Mapping --------------------------------------------------------------------------------------------------

TEST_F(ViewWindow, EnablingMappingNeedsExactlyOneMappableBox) {
    object *p = patcher();
    t_jbox *a = box(p, "+ 1", 20, 20), *b = box(p, "+ 2", 20, 80);
    patcherview *x = view(p);
    ASSERT_NE(x, nullptr);
    // Both boxes are mappable, so the refusal below can only be due to two being selected.
    qor::test::mapping().mappable = {&a->b_ob, &b->b_ob};
    std::vector<atom> both{O(a), O(b)};
    object_attr_setvalueof(&x->ob, S("selectedboxes"), 2, both.data());
    EXPECT_EQ(object_commandenabled(&x->ob, S("enablemidimapping")), 0);
    run_command(x, "enablemidimapping");
    EXPECT_TRUE(qor::test::mapping().calls.empty());
    // The same array with a count of 1 selects just the first box, and the command becomes
    // available.
    object_attr_setvalueof(&x->ob, S("selectedboxes"), 1, both.data());
    EXPECT_EQ(object_commandenabled(&x->ob, S("enablemidimapping")), 1);
}

TEST_F(ViewWindow, TheToolbarTogglesFollowTheEnginesReportNotThePress) {
    object *p = patcher();
    patcherview *x = view(p);
    ASSERT_NE(x, nullptr);
    // Plays the engine's message to the view: first the new state, then the kind of mapping it is
    // about.
    auto report = [x](long on, const char *kind) {
        object_method(&x->ob, S("mappingenabled"), reinterpret_cast<void *>(on), S(kind), nullptr);
    };
    // The check marks, where the interface defines the commands.
    auto state = [](const char *command) {
        // Starts at -1 and answers "undefined" for an unknown command, so a command that doesn't
        // exist can't be mistaken for one whose mark is off.
        t_atom_long s = -1;
        if (jmenu_command_getstate(S(command), &s) != 0) return std::string("undefined");
        return std::to_string(s);
    };
    // The interface may already have defined these commands. They are made only where they are
    // missing, as the check marks need something to be kept on.
    for (const char *command : {"midimap", "keymap"})
        if (!jcommand_lookup(S(command)))
            jcommand_new(S(command), S(command), S("patcherview"), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0,
                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    ASSERT_NE(state("midimap"), "undefined");
    run_command(x, "midimap");
    ASSERT_FALSE(qor::test::mapping().calls.empty());
    EXPECT_EQ(qor::test::mapping().calls.back(), "mappingenabled midi 1");
    EXPECT_EQ(qor::test::mapping().lastpatcher, p);
    EXPECT_EQ(x->ismappingenabled, 0) << "only the report sets the mode";
    // Each press asks for the opposite of the current mode. No report has come in, the mode is
    // still 0, and so the second press asks for 1 again and not for 0.
    run_command(x, "midimap");
    EXPECT_EQ(qor::test::mapping().calls.back(), "mappingenabled midi 1") << "still off: on again";
    report(1, "midi");
    EXPECT_EQ(x->ismappingenabled, 1);
    EXPECT_EQ(state("midimap"), "1");
    run_command(x, "midimap");
    EXPECT_EQ(qor::test::mapping().calls.back(), "mappingenabled midi 0");
    EXPECT_EQ(state("midimap"), "1") << "until the engine reports";
    report(0, "midi");
    EXPECT_EQ(state("midimap"), "0");

    report(1, "midi");
    report(1, "key");
    // Midi is 1 and key is 2. If the report were added to the mode the result would be 3; instead
    // the midi mark goes out as the key mark comes on.
    EXPECT_EQ(x->ismappingenabled, 2) << "the report replaces the bits";
    EXPECT_EQ(state("keymap"), "1");
    EXPECT_EQ(state("midimap"), "0");

    // While mapping, the selection answers empty with an error.
    long ac = 0;
    atom *av = nullptr;
    // The getter has to report an error, not merely an empty list, so the return value and the
    // count are checked separately.
    EXPECT_NE(object_attr_getvalueof(&x->ob, S("selectedboxes"), &ac, &av), 0);
    EXPECT_EQ(ac, 0);
    if (av) sysmem_freeptr(av);
}

TEST_F(ViewWindow, TheContextItemEnablesOrDisablesForMappingInOneUndoableStep) {
    object *p = patcher();
    t_jbox *b = box(p, "pw.param", 20, 20);
    ASSERT_NE(b, nullptr);
    patcherview *x = view(p);
    ASSERT_NE(x, nullptr);
    object *o = jbox_get_object(&b->b_ob);
    ASSERT_NE(o, nullptr);
    ASSERT_NE(object_attr_get(o, S("parameter_enable")), nullptr);
    qor::test::mapping().mappable = {&b->b_ob};
    object_method(&x->ob, S("mappingenabled"), reinterpret_cast<void *>(1), S("midi"), nullptr);
    qor::test::mapping().mode = S("midi");
    // The context commands act on this box and not on the selection, which this test never sets.
    x->mapping_ctx_box = &b->b_ob;
    object_attr_setlong(o, S("parameter_enable"), 1);
    // State 3 goes with a parameter that is on, so the command turns it off: the attribute goes
    // from 1 to 0, and a single undo brings back the 1.
    qor::test::mapping().states[&b->b_ob] = 3;
    EXPECT_EQ(object_commandenabled(&x->ob, S("enableformapping")), 1);
    run_command(x, "enableformapping");
    EXPECT_EQ(object_attr_getlong(o, S("parameter_enable")), 0);
    object *controller = jpatcher_get_controller(p);
    ASSERT_NE(controller, nullptr);
    jpatchercontroller_undo(controller);
    EXPECT_EQ(object_attr_getlong(o, S("parameter_enable")), 1) << "one undoable step";
    qor::test::mapping().states[&b->b_ob] = 1;
    EXPECT_EQ(object_commandenabled(&x->ob, S("enableformapping")), 0) << "state 1 cannot be a parameter";
    qor::test::mapping().states[&b->b_ob] = 2;
    EXPECT_EQ(object_commandenabled(&x->ob, S("enableformapping")), 1);
    run_command(x, "enableformapping");
    EXPECT_EQ(object_attr_getlong(o, S("parameter_enable")), 1) << "state 2: turned on";
    // Taken back before the patcher and its box are freed.
    x->mapping_ctx_box = nullptr;
}

// The menu the mapping overlay opens on a box is shipped, and each of its
// commands is one the view answers.
TEST_F(ViewWindow, TheShippedMappingContextMenuHoldsCommandsOfTheView) {
    const std::string definition = qor::test::shipped_interface_definition();
    std::smatch menu;
    // The part [^}]* keeps the match inside the braces of the one menu, so the commands of a later
    // menu can't be picked up. Group 1 is the text between the square brackets.
    ASSERT_TRUE(std::regex_search(
        definition, menu,
        std::regex("\"id\"\\s*:\\s*\"boxmappingcontextmenu\"[^}]*\"commands\"\\s*:\\s*\\[([^\\]]*)\\]")));
    std::vector<std::string> commands;
    // A named copy, because the regex iterator keeps iterators into the string it walks and a
    // temporary would be gone after the first step.
    const std::string list = menu[1].str();
    const std::regex quoted("\"([^\"]+)\"");
    for (std::sregex_iterator it(list.begin(), list.end(), quoted), end; it != end; ++it)
        if ((*it)[1] != "-") commands.push_back((*it)[1]);
    // The "-" entries have been left out by now, so this compares the commands and their order but
    // not where the separators stand.
    EXPECT_EQ(commands, (std::vector<std::string>{"enableformapping", "deletemapping"}));
    object *p = patcher();
    patcherview *x = view(p);
    ASSERT_NE(x, nullptr);
    for (const std::string &c : commands) {
        method fn = nullptr;
        // Both the return value and the function are checked, since a command counts as answered
        // only when there is something to call.
        EXPECT_EQ(object_getcommand(&x->ob, S(c.c_str()), &fn), 0) << c;
        EXPECT_NE(fn, nullptr) << c;
    }
}

}  // namespace
