// The file browser docked in a patcher window's bar, on the test's Xvfb with
// the test's copies of the view, the frame, the browser and the holder: a
// category that asks for the bar opens it at the width it needs, the holder
// sits in the bar, choosing the command again closes the bar; a holder
// needs a window view, and "vis" inside "vis" does nothing.
#include "content/browser/browser_bar.h"
#include "content/browser/browser_owner_fixture.h"
#include "content/browser/objects_category.h"
#include "content/browser/patcher_browser.h"
#include "content/database/browser_model.h"
#include "content/database/file_index.h"
#include "editor/frame/frame_window_fixture.h"
#include "kernel/model/object_model.h"

namespace {

using namespace qor::test;
using qor::kernel::as_method;

// A category that forces the bar and needs 500 pixels.
struct bar_owner {
    object ob;
    // A char because the attribute below is declared with that type and reads the field by its
    // offset; type and name must change together.
    char forcebrowserbar;
    // Points at a string literal, so the text stays valid after the call.
    static void query(object *, symbol *, t_dictionary *, const char **st) { *st = "SELECT _filename FROM _things"; }
    static void filter(object *, long, long, const char **v, t_dictionary *, const char **display, char *skip,
                       t_dictionary **, symbol **kind) {
        *skip = 0;
        *display = v[0];
        *kind = gensym("file");
    }
    static void ouc(object *, long tab, long, t_dictionary **out) {
        *out = dictionary_new();
        dictionary_appendlong(*out, gensym("label"), tab);
    }
    static void width(object *, object *, symbol *, int *w) {
        // Only ever raises the width: a proposed 300 becomes 500, while 640 stays as it is.
        if (*w < 500) *w = 500;
    }
    // The command and the namespace are ignored, so the same function can be the creator for any
    // command. The class is registered on the first call and shared with make_free.
    static object *make(symbol *, symbol *) {
        static qorclass *c = [] {
            qorclass *k = class_new("test149_barowner", nullptr, nullptr, sizeof(bar_owner), nullptr, 0, 0);
            class_addmethod(k, as_method(query), "query", ARG_DIRECT, 0);
            class_addmethod(k, as_method(filter), "filter", ARG_DIRECT, 0);
            class_addmethod(k, as_method(ouc), "ouc_dictionary", ARG_DIRECT, 0);
            class_addmethod(k, as_method(width), "checkbrowserwidth", ARG_DIRECT, 0);
            class_addattr(k, attr_offset_new("forcebrowserbar", gensym("char"), 0, nullptr, nullptr,
                                             offsetof(bar_owner, forcebrowserbar)));
            class_register(gensym("nobox"), k);
            return k;
        }();
        auto *x = static_cast<bar_owner *>(object_alloc(c));
        x->forcebrowserbar = 1;
        return &x->ob;
    }
    // The same category without forcing the bar.
    static object *make_free(symbol *command, symbol *ns) {
        object *o = make(command, ns);
        // Valid because ob is the first member, so the object's address is also the address of the
        // bar_owner.
        reinterpret_cast<bar_owner *>(o)->forcebrowserbar = 0;
        return o;
    }
};

// A window view whose "vis" asks its holder for "vis" again.
struct nested_view {
    object ob;
    // Null until the test has a holder, so a "vis" that arrives while the holder is being made is
    // counted but not sent back.
    object *holder;
    int vis_calls;
    // Borrowed: the component belongs to the test, and the view only hands out its address.
    juce::Component *canvas;
    static void vis(nested_view *x) {
        // Counted before the holder is asked again, so a nested "vis" that got through would show
        // as a count above 1.
        ++x->vis_calls;
        if (x->holder) object_method(x->holder, gensym("vis"));
    }
    static void component(nested_view *x, juce::Component **out) { *out = x->canvas; }
    static qorclass *cls() {
        static qorclass *c = [] {
            qorclass *k = class_new("test149_nestedview", nullptr, nullptr, sizeof(nested_view), nullptr, 0, 0);
            class_addmethod(k, as_method(vis), "vis", ARG_DIRECT, 0);
            class_addmethod(k, as_method(component), "patchercomponent", ARG_DIRECT, 0);
            class_register(gensym("nobox"), k);
            return k;
        }();
        return c;
    }
};

class BrowserBarHolder : public FrameWindow {
protected:
    static void SetUpTestSuite() {
        FrameWindow::SetUpTestSuite();
        // These names are displaced before patcherbrowser_initclass registers under them, so the
        // cases run on the test's copies.
        for (const char *name : {"browsermodel", "patcherbrowser", "patcherbrowsercontroller", "browserdragger"})
            displace_class("nobox", name);
        patcherbrowser_initclass();
        ASSERT_TRUE(register_own_copy("nobox", "browserbarholder", browserbarholder_initclass));
    }
    void SetUp() override {
        FrameWindow::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked here
        // before the window is used.
        if (IsSkipped()) return;
        qor::content::categoryowner_addcreator(gensym("browser_bartest"), bar_owner::make);
        std::vector<qor::content::index_row> rows{{{"_name", "a.txt"}, {"_filename", "a.txt"}, {"_kind", "file"}}};
        // Built before any browser opens, so the category's query has one row to find.
        ASSERT_EQ(qor::content::file_index_build({}, {}, rows), 0);
        load({});
        show();
    }
    void TearDown() override {
        // The window goes first, while the category's creator and the index that its browser uses
        // are still there.
        FrameWindow::TearDown();
        qor::content::categoryowner_removecreator(gensym("browser_bartest"));
        qor::content::file_index_clear();
    }
    // Works as a toggle: with this command's browser already open, the same call closes it. The
    // dispatch gives pending messages time to run before the caller checks anything.
    void choose() {
        patcherbrowser_show(frame->getBrowserController(), root, gensym("box"), gensym("browser_bartest"));
        gui_session::dispatch_for(300);
    }
};

TEST_F(BrowserBarHolder, ACategoryThatForcesTheBarOpensItAtItsWidthAndTogglesIt) {
    choose();
    ASSERT_TRUE(frame->browserBarVisible());
    EXPECT_EQ(frame->browserBar->getWidth(), 500) << "checkbrowserwidth raised the width";
    object *browser = qor::content::patcherbrowsercontroller_current(frame->getBrowserController());
    // Stops here if no browser is open, because the next check hands it to a function that looks
    // inside it.
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(qor::content::patcherbrowser_inbar(browser));
    ASSERT_EQ(frame->browserBar->getNumChildComponents(), 1) << "the holder sits in the bar";
    juce::Component *holder = frame->browserBar->getChildComponent(0);
    // Compared with the bar's local bounds, since a child's bounds are relative to its parent.
    EXPECT_EQ(holder->getBounds(), frame->browserBar->getLocalBounds());
    EXPECT_EQ(frame->getActiveBrowserCommand(), gensym("browser_bartest"));
    snapshot("browser_bar_docked.png");

    // Below the 500 the category asks for, and still accepted: the needed width applies when the
    // bar opens, not to a later resize.
    frame->setBrowserBarWidth(420);
    gui_session::dispatch_for(30);
    EXPECT_EQ(holder->getWidth(), 420) << "the holder follows the bar";

    choose();
    EXPECT_FALSE(frame->browserBarVisible()) << "the command of the browser in the bar closes the bar";
    EXPECT_EQ(qor::content::patcherbrowsercontroller_current(frame->getBrowserController()), nullptr);
    choose();
    // Opening again starts from the needed 500 and not from the 420 set before the bar was closed.
    EXPECT_EQ(frame->browserBar->getWidth(), 500);
}

TEST_F(BrowserBarHolder, AHolderNeedsAWindowView) {
    atom a[2];
    // Three ways to lack a view, each refused with null: a number in its place, a null object, and
    // no argument at all.
    atom_setlong(a, 5);
    EXPECT_EQ(object_new_typed(gensym("nobox"), gensym("browserbarholder"), 1, a), nullptr);
    atom_setobj(a, nullptr);
    EXPECT_EQ(object_new_typed(gensym("nobox"), gensym("browserbarholder"), 1, a), nullptr);
    EXPECT_EQ(object_new_typed(gensym("nobox"), gensym("browserbarholder"), 0, nullptr), nullptr);
}

TEST_F(BrowserBarHolder, VisInsideVisDoesNothing) {
    // The bar has to be up before the holder is made, because the canvas is looked for inside it
    // below.
    frame->setBrowserBarVisible(true);
    gui_session::dispatch_for(300);
    juce::Component canvas;
    auto *view = static_cast<nested_view *>(object_alloc(nested_view::cls()));
    view->vis_calls = 0;
    view->holder = nullptr;
    view->canvas = &canvas;
    t_dictionary *options = dictionary_new();
    // Stored as a reference, so freeing the dictionary does not free the root view along with it.
    dictionary_appendobject_flags(options, gensym("ownerview"), root, DICTIONARY_FLAG_REFERENCE);
    atom a[2];
    atom_setobj(a, view);
    atom_setobj(a + 1, options);
    auto *holder = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("browserbarholder"), 2, a));
    // Freed as soon as the holder exists, and before the check so that a failure does not leave it
    // behind. The ownerview check below shows that the holder took out what it needs.
    object_free(reinterpret_cast<object *>(options));
    ASSERT_NE(holder, nullptr);
    // Closes the loop only now: from here on the view's "vis" calls back into the holder that sent
    // it.
    view->holder = holder;
    EXPECT_EQ(qor::content::browserbarholder_state(holder).ownerview, root);
    EXPECT_EQ(object_attr_getobj(holder, gensym("assoc")), root);
    object_method(holder, gensym("vis"));
    // One "vis" reaches the view; the one it sends back ends in the holder. If it were passed on,
    // the two would call each other without end.
    EXPECT_EQ(view->vis_calls, 1);
    // Two steps up: the canvas sits in the holder's component, and that sits in the bar.
    EXPECT_EQ(canvas.getParentComponent()->getParentComponent(), frame->browserBar.get());
    // Freed before the view and the canvas, so that both still exist when the holder lets go of
    // them.
    object_free(holder);
    EXPECT_EQ(canvas.getParentComponent(), nullptr) << "the canvas goes back to its view";
    object_free(&view->ob);
}

TEST_F(BrowserBarHolder, PopupBrowserBarPreferenceOpensAPopUpUnlessTheCategoryForcesTheBar) {
    qor::content::categoryowner_addcreator(gensym("browser_poptest"), bar_owner::make_free);
    // Returns the browser open after the command, or null if the command closed it. Each open
    // below is paired with a second one of the same command, so the next step starts with nothing
    // open.
    auto open = [&](const char *command) {
        patcherbrowser_show(frame->getBrowserController(), root, gensym("box"), gensym(command));
        gui_session::dispatch_for(300);
        return qor::content::patcherbrowsercontroller_current(frame->getBrowserController());
    };
    preferences_setlong("popupbrowserbar", 1);
    object *popup = open("browser_poptest");
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(frame->browserBarVisible()) << "a pop-up beside the view";
    EXPECT_FALSE(qor::content::patcherbrowser_inbar(popup));
    open("browser_poptest");  // closes it
    object *forced = open("browser_bartest");
    ASSERT_NE(forced, nullptr);
    EXPECT_TRUE(frame->browserBarVisible()) << "the category forces the bar";
    EXPECT_TRUE(qor::content::patcherbrowser_inbar(forced));
    open("browser_bartest");
    // Cleared before the last browser opens: the same category that popped up above now has to
    // dock, with only the preference changed.
    preferences_setlong("popupbrowserbar", 0);
    object *docked = open("browser_poptest");
    ASSERT_NE(docked, nullptr);
    EXPECT_TRUE(frame->browserBarVisible()) << "without the preference every category docks";
    EXPECT_TRUE(qor::content::patcherbrowser_inbar(docked));
    open("browser_poptest");
    // The fixture's TearDown removes only its own command, so this one has to be removed here.
    qor::content::categoryowner_removecreator(gensym("browser_poptest"));
}

// A pop-up browser gets out of its view's way: a drag active over the view
// shrinks it to a width of one and the drag's release frees it; locking the
// view frees it; the view losing the focus frees it, unless the keys went to
// the pop-up itself or Shift is held.
TEST_F(BrowserBarHolder, APopUpShrinksForADragAndGoesWithTheLockOrTheFocus) {
    qor::content::categoryowner_addcreator(gensym("browser_poptest"), bar_owner::make_free);
    preferences_setlong("popupbrowserbar", 1);
    // Asks the controller anew each time. After a pop-up has been freed, the tests compare this
    // result and do not touch the old pointer.
    auto current = [&] { return qor::content::patcherbrowsercontroller_current(frame->getBrowserController()); };
    auto open = [&] {
        patcherbrowser_show(frame->getBrowserController(), root, gensym("box"), gensym("browser_poptest"));
        gui_session::dispatch_for(300);
        return current();
    };
    // The pop-up shows its contents in a patcher of its own; this is the first view on that
    // patcher, not the target view in root.
    auto window_view = [](object *browser) {
        return jpatcher_get_firstview(qor::content::patcherbrowser_state(browser).window_patcher);
    };
    auto activate = [&](long state) {
        object_method(root, S("activate"), reinterpret_cast<void *>(state));
        gui_session::dispatch_for(30);
    };

    object *popup = open();
    ASSERT_NE(popup, nullptr);
    ASSERT_FALSE(qor::content::patcherbrowser_inbar(popup));
    object *view = window_view(popup);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(qor::content::patcherbrowser_state(popup).shrunk);
    // The window's width follows where the view has its pop-up's holder.
    const bool held = as_view(view)->holder != nullptr;
    // Left 201, top 186, width 300, height 250: a known size to shrink from, so a width of 1
    // afterwards must come from the drag.
    t_rect r{201, 186, 300, 250};
    if (held) ASSERT_EQ(patcherview_set_rect(view, &r), 0);
    // Sent to the target view, not to the pop-up: the pop-up has to learn of the drag from the
    // view it belongs to.
    object_method(root, S("dragactive"), reinterpret_cast<void *>(1));
    EXPECT_TRUE(qor::content::patcherbrowser_state(popup).shrunk);
    if (held) {
        ASSERT_EQ(patcherview_get_rect(view, &r), 0);
        EXPECT_EQ(r.width, 1) << "shrunk out of the way";
    }
    EXPECT_EQ(current(), popup) << "shrunk, not gone";
    // The drag's button comes up over the pop-up's view, whose mouse the
    // browser follows.
    method up = zgetfn(popup, S("mouseup"));
    ASSERT_NE(up, nullptr);
    // Called through a cast function type because the handler takes doubles, which are not passed
    // like the pointer-sized arguments of the other calls.
    qor::kernel::fn_cast<void (*)(object *, object *, double, double, long)>(up)(popup, view, 0.5, 20, 0);
    EXPECT_EQ(current(), popup) << "freed once the mouse event is over";
    // Runs the deferred work, in which the pop-up is freed. Until then its own mouse handler may
    // still be using it, which is why it is still current just above.
    qorapplication_pumps_run(50);
    EXPECT_EQ(current(), nullptr) << "the release ends the shrunk pop-up";

    ASSERT_NE(open(), nullptr);
    patcherview_set_locked(root, 1);
    // No messages are dispatched in between, so the lock has to free the pop-up before the call
    // returns.
    EXPECT_EQ(current(), nullptr) << "locking the view frees its pop-up";
    // Unlocked again so that the next pop-up opens over an unlocked view.
    patcherview_set_locked(root, 0);

    popup = open();
    ASSERT_NE(popup, nullptr);
    activate(1);
    juce::Component *top = as_view(window_view(popup))->canvas->getTopLevelComponent();
    // Whether the new pop-up receives the keyboard focus depends on the window system, so this
    // case is checked only when it did.
    if (top->hasKeyboardFocus(true)) {
        activate(0);
        EXPECT_EQ(current(), popup) << "the focus went to the pop-up itself";
        // Back to active, so that the next activate(0) is again a change from active to inactive.
        activate(1);
    }
    // Takes the focus away from the pop-up, so that from here on only Shift can be the reason for
    // it to stay.
    as_view(root)->canvas->grabKeyboardFocus();
    gui_session::dispatch_for(50);
    ASSERT_FALSE(top->hasKeyboardFocus(true));
    {
        // JUCE keeps the modifier keys in one static for the whole process. Shift is set for a
        // single call and the old value put back at once, so later input does not see it.
        const juce::ModifierKeys saved = juce::ModifierKeys::currentModifiers;
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::shiftModifier);
        activate(0);
        juce::ModifierKeys::currentModifiers = saved;
    }
    EXPECT_EQ(current(), popup) << "Shift keeps it";
    activate(1);
    // The pop-up is expected to go only while the program is in the foreground; otherwise this is
    // not checked and the line after the block frees what is left.
    if (juce::Process::isForegroundProcess()) {
        activate(0);
        EXPECT_EQ(current(), nullptr) << "the view lost the focus to another window of the program";
    }
    if (object *left = current()) object_free(left);
    preferences_setlong("popupbrowserbar", 0);
    qor::content::categoryowner_removecreator(gensym("browser_poptest"));
}

// A pop-up lays a click screen over its target's window: a click there
// closes it; a drag out of it takes the screen away until its button comes
// up; a pop-up shrunk for a drag or closed leaves no screen behind.
TEST_F(BrowserBarHolder, APopUpsClickScreenClosesItAndStepsAsideForADrag) {
    // A reference to the shared table, not a copy, so the functions set here are the ones the
    // pop-up's code finds. They are set before the first pop-up opens, because opening lays the
    // screen.
    auto &calls = qor::editor::patcherframe_table();
    calls.add_click_screen = [](void *f, object *owner, const long border[4]) {
        frame_of_pointer(f)->addClickScreen(owner, border);
    };
    calls.remove_click_screen = [](void *f) { frame_of_pointer(f)->removeClickScreen(); };
    qor::content::categoryowner_addcreator(gensym("browser_poptest"), bar_owner::make_free);
    preferences_setlong("popupbrowserbar", 1);
    auto current = [&] { return qor::content::patcherbrowsercontroller_current(frame->getBrowserController()); };
    auto open = [&] {
        patcherbrowser_show(frame->getBrowserController(), root, gensym("box"), gensym("browser_poptest"));
        gui_session::dispatch_for(300);
        return current();
    };
    auto mouseup = [](object *browser) {
        method up = zgetfn(browser, S("mouseup"));
        // A failed assertion here leaves only this lambda; the calling test goes on.
        ASSERT_NE(up, nullptr);
        qor::kernel::fn_cast<void (*)(object *, object *, double, double, long)>(up)(browser, nullptr, 0, 0, 0);
    };

    object *popup = open();
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(frame->getClickScreen(), nullptr) << "the screen over the window";
    // A null argument arrives as 0, which takes the screen away; the call further down passes 1 to
    // ask for it back.
    object_method(popup, S("enableclickscreen"), nullptr);
    EXPECT_EQ(frame->getClickScreen(), nullptr) << "a drag out of the pop-up takes it away";
    mouseup(popup);
    EXPECT_NE(frame->getClickScreen(), nullptr) << "the drag's end puts it back";
    // Within the screen over the target's window, so this counts as a click outside the pop-up.
    click(*frame->getClickScreen(), {40.0f, 120.0f});
    EXPECT_EQ(current(), popup) << "closed once the click is over";
    // The click only schedules the closing, so the screen is not destroyed inside its own mouse
    // handler; the pumps then carry it out.
    qorapplication_pumps_run(50);
    EXPECT_EQ(current(), nullptr) << "a click outside closes the pop-up";
    EXPECT_EQ(frame->getClickScreen(), nullptr);

    popup = open();
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(frame->getClickScreen(), nullptr);
    object_method(root, S("dragactive"), reinterpret_cast<void *>(1));
    EXPECT_EQ(frame->getClickScreen(), nullptr) << "a shrunk pop-up lets the drag through";
    // The request to put the screen back has no effect while the pop-up is shrunk, or the screen
    // would catch the drag meant for the view below.
    object_method(popup, S("enableclickscreen"), reinterpret_cast<void *>(1));
    EXPECT_EQ(frame->getClickScreen(), nullptr) << "and does not put it back";
    // Freed directly, as no mouse release follows here to end the shrunk pop-up.
    object_free(popup);

    ASSERT_NE(open(), nullptr);
    patcherview_set_locked(root, 1);
    EXPECT_EQ(current(), nullptr);
    EXPECT_EQ(frame->getClickScreen(), nullptr) << "the freed pop-up takes its screen along";
    patcherview_set_locked(root, 0);
    preferences_setlong("popupbrowserbar", 0);
    qor::content::categoryowner_removecreator(gensym("browser_poptest"));
    // The table outlives the test and later cases share it, so the entries go back to null once
    // the last pop-up is gone.
    calls.add_click_screen = nullptr;
    calls.remove_click_screen = nullptr;
}

}  // namespace

namespace {

// The box of a class in a patcher, or null.
object *box_of_class(object *patcher, const char *cls) {
    // A null patcher ends the loop at once and gives null; with several boxes of the class the
    // first one wins. Symbols are unique per name, so comparing pointers is enough.
    for (object *b = patcher ? jpatcher_get_firstobject(patcher) : nullptr; b;
         b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b)))
        if (object_classname(b) == gensym(cls)) return b;
    return nullptr;
}

// The Objects category in a pop-up: a selected row shows its details in the
// details box, and the option band holds the "Show Math Operators" check
// box, which switches the operators in.
TEST_F(BrowserBarHolder, APopUpShowsItsDetailsTextAndItsCheckBox) {
    // Registers the category's class on the first run only, after displacing the name it is
    // registered under.
    static const bool own = [] {
        displace_class("nobox", "objects_categoryowner");
        objects_categoryowner_initclass();
        return true;
    }();
    (void)own;
    std::vector<qor::content::index_row> rows;
    // Only "plus" carries the Math tag. With operators hidden, two of the three rows are left, and
    // the check box brings the count to three.
    for (const char *name : {"cycle~", "metro", "plus"})
        rows.push_back({{"_name", name}, {"_filename", name}, {"_kind", "object"}, {"_package", ""},
                        {"_tags", std::string(name) == "plus" ? "Math" : "Timing"}, {"_status", ""}});
    // Replaces the one-row index from SetUp, and has to do so before the browser opens and runs
    // its query.
    ASSERT_EQ(qor::content::file_index_build({}, {}, rows), 0);
    qor::content::categoryowner_addcreator(gensym("browser_objects"), objects_categoryowner_new);
    preferences_setlong("popupbrowserbar", 1);
    patcherbrowser_show(frame->getBrowserController(), root, gensym("box"), gensym("browser_objects"));
    gui_session::dispatch_for(300);
    object *browser = qor::content::patcherbrowsercontroller_current(frame->getBrowserController());
    ASSERT_NE(browser, nullptr);
    const qor::content::browser_view v = qor::content::patcherbrowser_state(browser);
    object *details = box_of_class(v.window_patcher, "markup");
    object *check = box_of_class(v.window_patcher, "radiogroup");
    ASSERT_NE(details, nullptr) << "the details box is made";
    EXPECT_NE(box_of_class(v.window_patcher, "fpic"), nullptr) << "and the details picture";
    ASSERT_NE(check, nullptr) << "the option band holds the check box";
    // The details box sends its actions to the browser under the message name checked next;
    // without both, a click in the text would reach nobody.
    EXPECT_EQ(object_attr_getobj(details, gensym("listener")), browser);
    EXPECT_EQ(object_attr_getsym(details, gensym("listenermessage")), gensym("detailsaction"));
    long count = 0;
    // The count comes back through the pointer, so the variable is reused for the second query
    // below.
    object_method(browser, gensym("results_count"), &count);
    EXPECT_EQ(count, 2) << "the math operators hidden";

    // Row 0, passed as a pointer-sized argument. The dispatch after it gives the details text time
    // to be filled in before it is read.
    object_method(browser, gensym("results_itemselected"), reinterpret_cast<void *>(0));
    gui_session::dispatch_for(100);
    symbol *text = object_attr_getsym(details, gensym("text"));
    ASSERT_NE(text, nullptr);
    // Looks only for bold markup, so the test does not depend on the exact wording of the details.
    EXPECT_NE(std::string(text->name).find("<b>"), std::string::npos) << text->name;

    // A change of the check box shows the operators.
    object_method(check, gensym("int"), reinterpret_cast<void *>(1));
    gui_session::dispatch_for(300);
    object_method(browser, gensym("results_count"), &count);
    EXPECT_EQ(count, 3);
    // The same command again closes the pop-up, while its creator is still registered.
    patcherbrowser_show(frame->getBrowserController(), root, gensym("box"), gensym("browser_objects"));
    gui_session::dispatch_for(100);
    qor::content::categoryowner_removecreator(gensym("browser_objects"));
}

}  // namespace
