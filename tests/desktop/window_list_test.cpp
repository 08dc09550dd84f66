// The window list on an Xvfb of the test's own with openbox: "Untitled"
// numbers, closing one window in steps and all of them, walking the owners,
// the window order, finding holders by native handle, moving windows back
// onto the main display, and saving in place or under a new name.
#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/pending_services.h"
#include "app/widgets/look_and_feel.h"
#include "displaced_class.h"
#include "desktop/windows/top_level_window.h"
#include "desktop/windows/window_holder.h"
#include "kernel/foundation/utilities.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_jdialog.h"
#include "patcher_standins.h"
#include "qor/qor_controller.h"
#include "qor/qor_menus.h"
#include "qor/qor_window_list.h"
#include "quiet_core_table.h"
#include "test_support.h"
#include "toolkit_display.h"
#include "window_folders_standin.h"
#include "window_manager.h"
#include "window_owner_standin.h"

namespace {

using qor::desktop::window_holder;
using qor::test::as_method;  // the one the stand-ins' headers bring, found for their types too
using qor::kernel::fn_cast;
using qor::test::window_owner;

symbol *S(const char *s) { return gensym(s); }

// A patcher as far as the close looks at it: its parent.
struct fake_patcher {
    object ob;
    object *parentpatcher;
    char dirty;
};

qorclass *patcher_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_wl_patcher", nullptr, nullptr, sizeof(fake_patcher), nullptr, 0);
        class_addattr(k, attr_offset_new("parentpatcher", S("object"), 0, nullptr, nullptr,
                                         offsetof(fake_patcher, parentpatcher)));
        class_addattr(k, attr_offset_new("dirty", S("char"), 0, nullptr, nullptr, offsetof(fake_patcher, dirty)));
        return k;
    }();
    return c;
}

// What a document owner answers; the owners' shared class reads it here.
struct script {
    window_holder *holder = nullptr;
    short okclose = 0;       // the value "okclose" sets
    long forbid = 0;         // "forbidclose"
    long interaction = 1;    // the value "dirtyinteraction" sets
    long saveto = 0;         // the answer to "saveto"
    object *patcher = nullptr;
};

std::map<object *, script> &scripts() {
    static std::map<object *, script> m;
    return m;
}
std::vector<window_holder *> *g_holders = nullptr;  // the fixture's, for owners that close

script &script_of(void *owner) { return scripts()[static_cast<object *>(owner)]; }

void doc_okclose(window_owner *x, char *prompt, short *value) {
    qor::test::owner_note(x, std::string("okclose ") + prompt);
    *value = script_of(x).okclose;
}
long doc_forbidclose(window_owner *x) { return script_of(x).forbid; }
void doc_dirtyinteraction(window_owner *x, object *, long *value) {
    if (script_of(x).interaction != 1) *value = script_of(x).interaction;
}
void doc_hidewindow(window_owner *x) { qor::test::owner_note(x, "hidewindow"); }
void doc_close_canceled(window_owner *x) { qor::test::owner_note(x, "close_canceled"); }
// The owner frees its holder on "close", as documents do.
void doc_close(window_owner *x) {
    qor::test::owner_note(x, "close");
    script &s = script_of(x);
    if (s.holder) {
        std::erase(*g_holders, s.holder);
        object_free(s.holder);
        s.holder = nullptr;
    }
}
long doc_saveto(window_owner *x, object *, const char *name, intptr_t folder, intptr_t from_save_path) {
    qor::test::owner_note(x, "saveto " + std::string(name ? name : "") + " " + std::to_string(folder) + " " +
                                 std::to_string(from_save_path));
    return script_of(x).saveto;
}
// A text document's types, in a list of its own making, as the editors answer.
long doc_gettypelist(window_owner *, short *count, t_fourcc **types) {
    *types = reinterpret_cast<t_fourcc *>(sysmem_newptr(2 * sizeof(t_fourcc)));
    (*types)[0] = qor::kernel::fourcc("TEXT");
    (*types)[1] = qor::kernel::fourcc("JSON");
    *count = 2;
    return 0;
}
t_qor_err doc_patcher_get(window_owner *x, object *, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc)) return QOR_ERR_OUT_OF_MEM;
    atom_setobj(*av, script_of(x).patcher);
    *ac = 1;
    return QOR_ERR_NONE;
}

void add_document_methods() {
    static bool done = [] {
        qorclass *k = qor::test::window_owner_class();
        class_addmethod(k, as_method(doc_okclose), "okclose", ARG_DIRECT, 0);
        class_addmethod(k, as_method(doc_forbidclose), "forbidclose", ARG_DIRECT, 0);
        class_addmethod(k, as_method(doc_dirtyinteraction), "dirtyinteraction", ARG_DIRECT, 0);
        class_addmethod(k, as_method(doc_hidewindow), "hidewindow", ARG_DIRECT, 0);
        class_addmethod(k, as_method(doc_close_canceled), "close_canceled", ARG_DIRECT, 0);
        class_addmethod(k, as_method(doc_close), "close", ARG_DIRECT, 0);
        class_addmethod(k, as_method(doc_saveto), "saveto", ARG_DIRECT, 0);
        class_addmethod(k, as_method(doc_gettypelist), "gettypelist", ARG_DIRECT, 0);
        class_addattr(k, attribute_new("patcher", S("object"), 0, as_method(doc_patcher_get), nullptr));
        return true;
    }();
    (void)done;
}

// Alerts answered in the user's place, their messages recorded.
struct alerts {
    std::deque<short> answers;  // 3 (Cancel) once they run out
    std::vector<std::string> asked;
    static short answer(const t_alert_request *r, void *arg) {
        auto *self = static_cast<alerts *>(arg);
        self->asked.emplace_back(r->message ? r->message : "");
        if (self->answers.empty()) return 3;
        const short a = self->answers.front();
        self->answers.pop_front();
        return a;
    }
};

// Save panels answered in the user's place.
struct panels {
    bool confirm = false;
    std::string name;
    t_path folder = 0;
    std::vector<t_path> initial;  // where each panel started
    std::vector<std::string> proposed;  // the name each proposed
    std::vector<t_fourcc> offered;      // the types the last one offered
    static short answer(t_panel_request *r, void *arg) {
        auto *self = static_cast<panels *>(arg);
        self->offered.clear();
        for (long i = 0; r->list && i < r->list->count; ++i)
            if (r->list->types[i].kind == FILETYPE_KIND_CODE) self->offered.push_back(r->list->types[i].value.type);
        self->initial.push_back(r->initial);
        self->proposed.emplace_back(r->name ? r->name : "");
        if (!self->confirm) return 1;
        std::snprintf(r->name, QOR_FILENAME_CHARS, "%s", self->name.c_str());
        *r->path = self->folder;
        return 0;
    }
};

// The standalone menu bar as far as the window commands reach it: the
// Window-menu positions it hears.
struct menubar_probe {
    object ob;
};
std::vector<long> g_menu_positions;
void probe_windowmenuindex(menubar_probe *, symbol *, long argc, atom *argv) {
    if (argc > 0) g_menu_positions.push_back(static_cast<long>(atom_getlong(argv)));
}
qorclass *menubar_probe_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_wl_menubar", nullptr, nullptr, sizeof(menubar_probe), nullptr, 0);
        class_addmethod(k, as_method(probe_windowmenuindex), "windowmenuindex", ARG_ATOMS, 0);
        return k;
    }();
    return c;
}

// The receiver as far as the active look reads it.
struct receiver_standin {
    object ob;
    object *activenonfloatingwindow;
};
qorclass *receiver_standin_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_wl_receiver", nullptr, nullptr, sizeof(receiver_standin), nullptr, 0);
        class_addattr(k, attr_offset_new("activenonfloatingwindow", S("object"), 0, nullptr, nullptr,
                                         offsetof(receiver_standin, activenonfloatingwindow)));
        return k;
    }();
    return c;
}

class WindowList : public qor::test::toolkit_display_test {
protected:
    static void SetUpTestSuite() {
        if (!start_on_program_display()) return;
        // This program's copy of the window classes, not the library's.
        if (!qor::test::register_own_copy("nobox", "jwind", jwind_initclass))
            ADD_FAILURE() << "the test's window class is not the one found by name";
        add_document_methods();
        wm_ = new qor::test::window_manager();
        wm_ok_ = wm_->running(atoms_);
        for (int i = 0; i < 500 && !wm_ok_; ++i) {
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
            wm_ok_ = wm_->running(atoms_);
        }
    }
    static void TearDownTestSuite() {
        delete wm_;
        wm_ = nullptr;
        toolkit_display_test::TearDownTestSuite();
    }
    void SetUp() override {
        toolkit_display_test::SetUp();
        g_holders = &holders_;
        wind_advise_setanswerer(&alerts::answer, &alerts_);
        jdialog_setanswerer(&panels::answer, &panels_);
    }
    void TearDown() override {
        wind_advise_setanswerer(nullptr, nullptr);
        jdialog_setanswerer(nullptr, nullptr);
        wind_nocancel_clear();
        for (window_holder *h : holders_) object_free(h);
        holders_.clear();
        for (window_owner *o : owners_) object_free(o);
        for (fake_patcher *p : patchers_) object_free(p);
        scripts().clear();
        qor::test::set_window_folders(0, 0);
        if (mm_) mm_->runDispatchLoopUntil(20);
    }

    // A document window: its owner (title, dirty) and holder, shown.
    window_holder *window(const char *title, bool dirty = false, bool show = true) {
        window_owner *o = qor::test::new_window_owner(0, 0, 200, 120);
        owners_.push_back(o);
        o->title = S(title);
        o->dirty = dirty ? 1 : 0;
        atom a;
        atom_setobj(&a, &o->ob);
        auto *h = static_cast<window_holder *>(object_new_typed(S("nobox"), S("jwind"), 1, &a));
        EXPECT_NE(h, nullptr);
        if (!h) return nullptr;
        holders_.push_back(h);
        script_of(o).holder = h;
        if (show) object_method(h, S("vis"));
        return h;
    }
    fake_patcher *patcher(fake_patcher *parent = nullptr) {
        auto *p = static_cast<fake_patcher *>(object_alloc(patcher_class()));
        p->parentpatcher = parent ? &parent->ob : nullptr;
        p->dirty = 1;
        patchers_.push_back(p);
        return p;
    }
    // Whether the window is on the screen as the X server sees it (the
    // toolkit calls it showing as soon as it asked for it).
    static bool mapped(window_holder *h) {
        auto *peer = h && h->component ? h->component->getPeer() : nullptr;
        XWindowAttributes a{};
        return peer &&
               XGetWindowAttributes(atoms_, static_cast<::Window>(reinterpret_cast<uintptr_t>(peer->getNativeHandle())),
                                    &a) &&
               a.map_state == IsViewable;
    }
    static window_owner *owner_of(window_holder *h) { return reinterpret_cast<window_owner *>(h->owner); }
    static std::vector<std::string> &log_of(window_holder *h) { return *owner_of(h)->log; }
    bool open(window_holder *h) const { return std::find(holders_.begin(), holders_.end(), h) != holders_.end(); }
    static bool logged(window_holder *h, const std::string &what) {
        for (const std::string &l : log_of(h))
            if (l == what) return true;
        return false;
    }
    static long close(window_holder *h) { return static_cast<long>(reinterpret_cast<intptr_t>(object_method(h, S("close")))); }
    static method class_method_of(const char *name) {
        qorclass *c = class_findbyname(S("nobox"), S("jwind"), nullptr);
        t_messlist *e = c ? class_fastmess(c, S(name)) : nullptr;
        return e ? e->fun : nullptr;
    }
    static long closeall() { return fn_cast<long (*)()>(class_method_of("closeall"))(); }

    std::vector<window_holder *> holders_;
    std::vector<window_owner *> owners_;
    std::vector<fake_patcher *> patchers_;
    alerts alerts_;
    panels panels_;
    static inline qor::test::window_manager *wm_ = nullptr;
    static inline bool wm_ok_ = false;
};

// --- Untitled numbers ----------------------------------------------------------------------

TEST_F(WindowList, UntitledNumbersStartAtOneAndOnlyGrow) {
    EXPECT_STREQ(jwind_getuntitledprefix(), "Untitled");
    EXPECT_EQ(jwind_nextuntitled(), S("Untitled1"));
    jwind_setuntitlednum_inuse(7);
    jwind_setuntitlednum_inuse(3);  // below the next number: no change
    EXPECT_EQ(jwind_nextuntitled(), S("Untitled8"));
    EXPECT_EQ(jwind_nextuntitled(), S("Untitled9"));
    jwind_setuntitlednum_inuse(9);  // in use already: the next is above it
    EXPECT_EQ(jwind_nextuntitled(), S("Untitled10"));
}

// --- The list ---------------------------------------------------------------------------

TEST_F(WindowList, TheListHoldsHolderWindowsAndOthers) {
    const long before = jwind_getcount();
    window_holder *a = window("a");
    juce::DocumentWindow foreign("foreign", juce::Colours::grey, 0);
    EXPECT_EQ(jwind_getcount(), before + 2);
    std::vector<object *> listed;
    for (long i = 0; i < jwind_getcount(); ++i) listed.push_back(jwind_getat(i));
    EXPECT_NE(std::find(listed.begin(), listed.end(), &a->ob), listed.end());
    EXPECT_EQ(listed.back(), nullptr);  // the foreign window, no holder's
    EXPECT_EQ(jwind_getat(-1), nullptr);
    EXPECT_EQ(jwind_getat(jwind_getcount()), nullptr);
    EXPECT_EQ(jwind_canfullscreen(), 1);
}

// The toolkit answers the window manager's focus offers with a focus
// request, and the window may be minimised (unmapped) before the X server
// gets it: the server then reports an error, which must not end the program
// as Xlib's own handler would.
TEST_F(WindowList, AFocusRequestTheServerRefusesDoesNotEndTheProgram) {
    window_holder *h = window("never shown", false, false);
    ASSERT_NE(h->component->getPeer(), nullptr);
    const auto unmapped = static_cast<::Window>(reinterpret_cast<uintptr_t>(h->component->getPeer()->getNativeHandle()));
    XSetInputFocus(atoms_, unmapped, RevertToParent, CurrentTime);  // BadMatch
    XSync(atoms_, False);
    EXPECT_TRUE(open(h));  // still running
}

// --- Closing one window -------------------------------------------------------------------

TEST_F(WindowList, AMinimisedWindowStaysOpenWithoutACancelNotice) {
    if (!wm_ok_) GTEST_SKIP() << "openbox did not start";
    window_holder *h = window("min", true);
    ASSERT_TRUE(dispatch_until([&] { return mapped(h); }, 5000));
    h->component->setMinimised(true);
    ASSERT_TRUE(dispatch_until([&] { return h->component->isMinimised(); }));
    EXPECT_EQ(close(h), -1);
    EXPECT_TRUE(open(h));
    EXPECT_FALSE(logged(h, "close_canceled"));
    EXPECT_TRUE(alerts_.asked.empty());
}

TEST_F(WindowList, AWindowOthersStillUseHidesThroughItsOwner) {
    window_holder *h = window("kept", true);
    object_method(h, S("retain"));
    EXPECT_EQ(close(h), 0);
    EXPECT_TRUE(open(h));
    EXPECT_TRUE(logged(h, "hidewindow"));
    EXPECT_FALSE(logged(h, "close"));
    EXPECT_TRUE(alerts_.asked.empty());
}

// The owner's answers to "okclose", "forbidclose" and "dirtyinteraction",
// and the user's answer to the save question.
TEST_F(WindowList, TheOwnerAndTheUserDecideTheClose) {
    struct row {
        const char *name;
        bool dirty;
        short okclose;
        long forbid, interaction;
        std::deque<short> user;
        long answer;
        bool closed, asked, canceled;
        char dirty_after;
    };
    const row rows[] = {
        {"clean document", false, 0, 0, 1, {}, 0, true, false, false, 0},
        {"user saves nothing", true, 0, 0, 1, {2}, 0, true, true, false, 0},
        {"user cancels", true, 0, 0, 1, {3}, -1, false, true, true, 1},
        {"owner forbids", true, 0, 1, 1, {}, -1, false, false, true, 1},
        {"owner cancels the question", true, 4, 0, 1, {}, -1, false, false, true, 1},
        {"owner closes without asking", true, 3, 0, 1, {}, 0, true, false, false, 1},
        {"owner drops the changes", true, 2, 0, 1, {}, 0, true, false, false, 0},
        {"interaction refused", true, 0, 0, -1, {}, -1, false, false, false, 1},
        {"interaction not needed", true, 0, 0, 0, {}, 0, true, false, false, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        window_holder *h = window("doc", r.dirty);
        window_owner *o = owner_of(h);
        script &s = script_of(o);
        s.okclose = r.okclose;
        s.forbid = r.forbid;
        s.interaction = r.interaction;
        alerts_.asked.clear();
        alerts_.answers = r.user;
        EXPECT_EQ(close(h), r.answer);
        EXPECT_EQ(!open(h), r.closed);
        EXPECT_EQ(!alerts_.asked.empty(), r.asked);
        EXPECT_EQ(std::find(o->log->begin(), o->log->end(), "close_canceled") != o->log->end(), r.canceled);
        EXPECT_EQ(o->dirty, r.dirty_after);
    }
}

TEST_F(WindowList, TheQuestionNamesADocumentKnownOnlyByItsTitle) {
    window_holder *h = window("Song of the Day", true);
    alerts_.answers = {3};
    EXPECT_EQ(close(h), -1);
    ASSERT_EQ(alerts_.asked.size(), 1u);
    EXPECT_EQ(alerts_.asked[0], "Save changes to Song of the Day before closing?");
    EXPECT_TRUE(logged(h, "okclose Save changes to Song of the Day before closing?"));
}

TEST_F(WindowList, DirtySubpatcherWindowsAreOfferedFirstAndMayKeepTheTopOpen) {
    fake_patcher *top_patcher = patcher();
    fake_patcher *sub_patcher = patcher(top_patcher);
    fake_patcher *elsewhere = patcher();
    window_holder *top = window("top", true);
    window_holder *sub = window("sub", true);
    window_holder *other = window("other", true);
    script_of(top->owner).patcher = &top_patcher->ob;
    script_of(sub->owner).patcher = &sub_patcher->ob;
    script_of(other->owner).patcher = &elsewhere->ob;

    alerts_.answers = {2, 3};  // the top: Don't Save; its subpatcher: Cancel
    EXPECT_EQ(close(top), -1);
    ASSERT_EQ(alerts_.asked.size(), 2u);
    EXPECT_EQ(alerts_.asked[0], "Save changes to top before closing?");
    EXPECT_EQ(alerts_.asked[1], "Save changes to sub before closing?");
    EXPECT_TRUE(open(top));
    EXPECT_TRUE(open(sub));
    EXPECT_TRUE(logged(sub, "close_canceled"));
    EXPECT_TRUE(open(other));

    // "okclose" answering 3 closes at once: the subpatcher is not asked.
    alerts_.asked.clear();
    owner_of(top)->dirty = 1;
    script_of(top->owner).okclose = 3;
    EXPECT_EQ(close(top), 0);
    EXPECT_FALSE(open(top));
    EXPECT_TRUE(open(sub));
    EXPECT_TRUE(alerts_.asked.empty());
}

// The close button closes once its click has returned (closing frees the
// window and the button with it).
TEST_F(WindowList, TheCloseButtonClosesAfterItsClick) {
    window_holder *h = window("buttoned");
    h->component->closeButtonPressed();
    EXPECT_TRUE(open(h));
    EXPECT_TRUE(dispatch_until([&] { return !open(h); }));
}

// --- Closing all, walking the owners ----------------------------------------------------------

TEST_F(WindowList, CloseAllStopsAtTheFirstRefusal) {
    window_holder *first = window("first");
    window_holder *refuses = window("refuses");
    window_holder *last = window("last");
    script_of(refuses->owner).forbid = 1;
    EXPECT_EQ(closeall(), -1);
    EXPECT_FALSE(open(last));  // reached first: the list is walked from its end
    EXPECT_TRUE(open(refuses));
    EXPECT_TRUE(open(first));

    script_of(refuses->owner).forbid = 0;
    EXPECT_EQ(closeall(), 0);
    EXPECT_TRUE(holders_.empty());
}

TEST_F(WindowList, IterateCallsEachOwnerUntilOneAnswers) {
    using fn = void *(*)(long (*)(object *, void *, object *), void *);
    auto iterate = fn_cast<fn>(class_method_of("iterate"));
    ASSERT_NE(iterate, nullptr);
    struct seen {
        std::vector<std::pair<object *, object *>> calls;
        object *stop_at = nullptr;
    } s;
    auto visit = +[](object *owner, void *arg, object *holder) -> long {
        auto *st = static_cast<seen *>(arg);
        st->calls.emplace_back(owner, holder);
        return owner == st->stop_at ? 7 : 0;
    };
    EXPECT_EQ(iterate(visit, &s), nullptr);  // no windows
    EXPECT_TRUE(s.calls.empty());

    window_holder *a = window("a");
    window_holder *b = window("b");
    EXPECT_EQ(iterate(visit, &s), nullptr);
    ASSERT_EQ(s.calls.size(), 2u);
    EXPECT_EQ(s.calls[0], std::make_pair(b->owner, &b->ob));  // last entry first
    EXPECT_EQ(s.calls[1], std::make_pair(a->owner, &a->ob));
    s.calls.clear();
    s.stop_at = b->owner;
    EXPECT_EQ(reinterpret_cast<intptr_t>(iterate(visit, &s)), 7);
    EXPECT_EQ(s.calls.size(), 1u);
}

// The application's activation reaches every window's owner.
TEST_F(WindowList, TheApplicationsActivationReachesEveryOwner) {
    window_holder *a = window("a");
    window_holder *b = window("b");
    for (long flag : {1L, 0L}) {
        log_of(a).clear();
        log_of(b).clear();
        jwind_notifyprocessactive(flag);
        const std::string expected = "processactive " + std::to_string(flag);
        for (window_holder *h : {a, b})
            EXPECT_NE(std::find(log_of(h).begin(), log_of(h).end(), expected), log_of(h).end()) << expected;
    }
}

// A change of theme reaches the program's look before every window repaints.
TEST_F(WindowList, RefreshingAllWindowsRereadsTheThemeColoursAndRepaints) {
    struct watcher : juce::Component {
        int changes = 0;
        void lookAndFeelChanged() override { ++changes; }
    };
    window_holder *a = window("a");
    window_holder *b = window("b");
    ASSERT_TRUE(a && b);
    watcher in_a, in_b;
    // Beside the windows' content: the toolkit's windows refuse children in
    // debug builds, not the plain components they are.
    static_cast<juce::Component *>(a->component)->addChildComponent(in_a);
    static_cast<juce::Component *>(b->component)->addChildComponent(in_b);
    qor::app::QorLookAndFeel look;
    juce::LookAndFeel::setDefaultLookAndFeel(&look);
    in_a.changes = in_b.changes = 0;
    const t_jrgba text{0.2, 0.4, 0.6, 1.0};
    if (jcolor_lookup(S("menu_text")))
        jcolor_setcolor(S("menu_text"), &text, nullptr);
    else
        jcolor_new(S("menu_text"), &text, nullptr, JCOLOR_FLAG_NO_OFFCOLOR, nullptr, nullptr, nullptr);
    jwind_refreshall();
    EXPECT_EQ(look.findColour(juce::PopupMenu::textColourId), juce::Colour::fromFloatRGBA(0.2f, 0.4f, 0.6f, 1.0f));
    EXPECT_EQ(in_a.changes, 1);
    EXPECT_EQ(in_b.changes, 1);
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    static_cast<juce::Component *>(a->component)->removeChildComponent(&in_a);
    static_cast<juce::Component *>(b->component)->removeChildComponent(&in_b);
}

// The application's walks over every window reach all of them.
TEST_F(WindowList, MarkingAllDocumentsCleanReachesEveryWindow) {
    std::vector<fake_patcher *> shown;
    for (const char *title : {"one", "two", "three"}) {
        shown.push_back(patcher());
        script_of(window(title)->owner).patcher = &shown.back()->ob;
    }
    interface_wind_allclean();
    for (fake_patcher *p : shown) EXPECT_EQ(p->dirty, 0);
}

// --- Order and screens -----------------------------------------------------------------------

TEST_F(WindowList, NextAndPreviousWindowCycleTheHolders) {
    if (!wm_ok_) GTEST_SKIP() << "openbox did not start";
    window_holder *only = window("only");
    ASSERT_TRUE(dispatch_until([&] { return jwind_gettopwindow() == &only->ob; }));
    object_method(only, S("previouswindow"));
    dispatch_until([] { return false; }, 100);
    EXPECT_EQ(jwind_gettopwindow(), &only->ob);
    EXPECT_EQ(jwind_getprev(&only->ob), &only->ob);  // the walk ends at itself

    window_holder *middle = window("middle");
    ASSERT_TRUE(dispatch_until([&] { return jwind_gettopwindow() == &middle->ob; }));
    window_holder *front = window("front");
    ASSERT_TRUE(dispatch_until([&] { return jwind_gettopwindow() == &front->ob; }));
    EXPECT_EQ(jwind_getbottomwindow(), &only->ob);
    EXPECT_EQ(jwind_getnext(&front->ob), &middle->ob);

    // The front window goes behind the others and the next one comes forward.
    object_method(front, S("nextwindow"));
    EXPECT_TRUE(dispatch_until([&] { return jwind_gettopwindow() == &middle->ob && jwind_getbottomwindow() == &front->ob; }));
    // On the back-most window, the front-most holder comes forward.
    object_method(front, S("nextwindow"));
    dispatch_until([] { return false; }, 100);
    EXPECT_EQ(jwind_gettopwindow(), &middle->ob);
    EXPECT_EQ(jwind_getbottomwindow(), &front->ob);
    // Previous brings the one behind the front-most around to the front.
    object_method(middle, S("previouswindow"));
    EXPECT_TRUE(dispatch_until([&] { return jwind_gettopwindow() == &front->ob; }));
}

// Minimise, restore, zoom and send-to-back chosen from the Window menu tell
// the standalone menu bar which item was used; sent without an item, they
// tell it nothing.
TEST_F(WindowList, WindowCommandsFromTheMenuReachTheMenuBar) {
    if (!wm_ok_) GTEST_SKIP() << "openbox did not start";
    t_jcommand *command = jcommand_new(S("test_wl_minimize"), S("Minimize"), S("qor"), nullptr, nullptr, nullptr,
                                       nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, 0, nullptr);
    t_jmenu *menu = jmenu_new(S("test_wl_windowmenu"), S("Window"), nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, 0, 0, 0, nullptr);
    jmenu_addseparator(menu);
    t_jmenuitem *item = jmenu_add(menu, command);
    ASSERT_NE(item, nullptr);
    auto *probe = static_cast<menubar_probe *>(object_alloc(menubar_probe_class()));
    void *was_bound = S("menubar")->binding;
    S("menubar")->binding = probe;

    window_holder *h = window("commanded");
    window_holder *other = window("other");
    ASSERT_TRUE(dispatch_until([&] { return mapped(h) && mapped(other); }, 5000));
    atom id;
    atom_setlong(&id, item->id);
    // Each command from the menu, then what it does.
    auto choose = [&](const char *selector, const std::function<bool()> &done) {
        SCOPED_TRACE(selector);
        g_menu_positions.clear();
        object_method_typed(h, S(selector), 1, &id, nullptr);
        EXPECT_TRUE(dispatch_until(done, 5000));
        EXPECT_EQ(g_menu_positions, std::vector<long>{item->position});
    };
    choose("minimize", [&] { return h->component->isMinimised(); });
    choose("restore", [&] { return !h->component->isMinimised() && mapped(h); });
    choose("zoomwindow", [&] { return h->component->isMaximised(); });
    choose("zoomwindow", [&] { return !h->component->isMaximised(); });
    // Sending back restacks as "nextwindow" does (tested there); only the
    // report is looked at here.
    choose("sendwindowtoback", [] { return true; });
    // Not from a menu: the menu bar hears nothing.
    g_menu_positions.clear();
    object_method_typed(h, S("sendwindowtoback"), 0, nullptr, nullptr);
    EXPECT_TRUE(g_menu_positions.empty());

    S("menubar")->binding = was_bound;
    object_free(probe);
    jmenu_free(menu);
    jcommand_free(command);
}

// The patcher toolbars paint the active look from these two.
TEST_F(WindowList, TheActiveNonFloatingWindowAndFloatingWindowsAreKnownByTheirToolkitWindow) {
    window_holder *plain = window("plain");
    window_holder *floating = window("floating");
    object_attr_setlong(floating, S("floating"), 1);
    juce::DocumentWindow foreign("foreign", juce::Colours::grey, 0);
    auto *qor = static_cast<receiver_standin *>(object_alloc(receiver_standin_class()));
    qor->activenonfloatingwindow = &plain->ob;
    void *was_bound = S("qor")->binding;
    S("qor")->binding = qor;

    struct row {
        const char *name;
        juce::TopLevelWindow *window;
        long active_non_floating, floating;
    };
    const row rows[] = {
        {"the active plain window", plain->component, 1, 0},
        {"a floating window", floating->component, 0, 1},
        {"a window of no holder", &foreign, 0, 0},
        {"no window", nullptr, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(jwind_isactivenonfloatingwindow(r.window), r.active_non_floating);
        EXPECT_EQ(jwind_isfloating(r.window), r.floating);
    }
    S("qor")->binding = nullptr;
    EXPECT_EQ(jwind_isactivenonfloatingwindow(plain->component), 0);  // no receiver

    S("qor")->binding = was_bound;
    object_free(qor);
}

TEST_F(WindowList, ShutDownHidesTemporaryWindows) {
    juce::Component bubble;
    bubble.setBounds(200, 200, 80, 40);
    bubble.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    bubble.setVisible(true);
    window_holder *h = window("stays");
    jwind_close_temporaries();
    EXPECT_FALSE(bubble.isVisible());
    EXPECT_TRUE(h->component->isVisible());
}

TEST_F(WindowList, WindowsOffTheMainDisplayComeBackCascading) {
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // Two plain desktop windows beyond the main display's right edge (where
    // a second display would be).
    juce::Component one, two;
    for (juce::Component *c : {&one, &two}) {
        c->setBounds(area.getRight() + 200, area.getY() + 200, 150, 100);
        c->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        c->setVisible(true);
    }
    dispatch_until([] { return false; }, 100);
    auto title_bar = [](juce::Component &c) {
        const auto frame = c.getPeer()->getFrameSizeIfPresent();
        return frame && frame->getTop() > 0 ? frame->getTop() : 75;
    };
    for (juce::Component *c : {&one, &two}) c->setTopLeftPosition(area.getRight() + 200, area.getY() + 200);
    long dx = 100, dy = 100;
    const int bar = title_bar(one);
    jwind_movecomponenttomainscreen(&one, &dx, &dy);
    EXPECT_EQ(one.getScreenPosition(), area.getTopLeft() + juce::Point<int>(100, 100));
    EXPECT_EQ(dx, 100 + bar);
    EXPECT_EQ(dy, 100 + bar);
    jwind_movecomponenttomainscreen(&two, &dx, &dy);
    EXPECT_EQ(two.getScreenPosition(), area.getTopLeft() + juce::Point<int>(100 + bar, 100 + bar));

    // Without offsets: 100, 100; a component inside the area stays.
    two.setTopLeftPosition(area.getX() - 500, area.getY() + 300);
    jwind_movecomponenttomainscreen(&two, nullptr, nullptr);
    EXPECT_EQ(two.getScreenPosition(), area.getTopLeft() + juce::Point<int>(100, 100));
    const auto inside = area.getTopLeft() + juce::Point<int>(300, 200);
    two.setTopLeftPosition(inside);
    jwind_movecomponenttomainscreen(&two, nullptr, nullptr);
    EXPECT_EQ(two.getScreenPosition(), inside);
    // Offsets too large for the area start again at 100.
    dx = area.getWidth();
    dy = area.getHeight();
    jwind_movecomponenttomainscreen(&one, &dx, &dy);  // inside: stays, offsets unchanged
    EXPECT_EQ(dx, area.getWidth());
    one.setTopLeftPosition(area.getRight() + 50, area.getY());
    jwind_movecomponenttomainscreen(&one, &dx, &dy);
    EXPECT_EQ(one.getScreenPosition(), area.getTopLeft() + juce::Point<int>(100, 100));
}

TEST_F(WindowList, AForeignNativeWindowHasNoHolder) {
    window_holder *h = window("mine");
    juce::DocumentWindow foreign("foreign", juce::Colours::grey, 0);
    foreign.setBounds(300, 300, 200, 100);
    foreign.setVisible(true);
    ASSERT_NE(foreign.getPeer(), nullptr);
    ASSERT_NE(h->component->getPeer(), nullptr);
    auto find = [&](void *handle) {
        return static_cast<object *>(object_method(h, S("withnativehandle"), handle));
    };
    EXPECT_EQ(find(foreign.getPeer()->getNativeHandle()), nullptr);
    EXPECT_EQ(find(h->component->getPeer()->getNativeHandle()), &h->ob);
    EXPECT_EQ(find(nullptr), nullptr);
}

// --- Saving -------------------------------------------------------------------------------

class WindowSaving : public WindowList {
protected:
    void SetUp() override {
        WindowList::SetUp();
        root_ = qor::test::scratch_folder("WindowListSaving");
        for (const char *sub : {"Examples", "user", "docs"}) std::filesystem::create_directories(root_ + "/" + sub);
        ASSERT_EQ(path_frompathname((root_ + "/Examples").c_str(), &examples_, name_), 0);
        ASSERT_EQ(path_frompathname((root_ + "/user").c_str(), &user_, name_), 0);
        ASSERT_EQ(path_frompathname((root_ + "/docs").c_str(), &docs_, name_), 0);
        qor::test::set_window_folders(examples_, user_);
    }
    static long save(window_holder *h, const char *how = "save") {
        return static_cast<long>(reinterpret_cast<intptr_t>(object_method(h, S(how))));
    }
    window_holder *document(const std::string &file) {
        const std::string path = root_ + "/" + file;
        std::ofstream(path) << "{}";
        window_holder *h = window("doc", true, false);
        owner_of(h)->filepath = S(path.c_str());
        return h;
    }

    std::string root_;
    char name_[QOR_FILENAME_CHARS] = "";
    t_path examples_ = 0, user_ = 0, docs_ = 0;
};

TEST_F(WindowSaving, ADocumentIsSavedInPlace) {
    window_holder *h = document("docs/song.json");
    EXPECT_EQ(save(h), 0);
    EXPECT_TRUE(logged(h, "saveto song.json " + std::to_string(docs_) + " 0"));
    EXPECT_TRUE(panels_.initial.empty());
}

TEST_F(WindowSaving, ExamplesAreNeverSavedInPlace) {
    std::filesystem::create_directories(root_ + "/Examples/synths");
    window_holder *h = document("Examples/synths/pad.json");
    qor::test::console con;
    {
        qor::test::core_table_scope scope(&con);
        EXPECT_EQ(save(h), -1);  // the dialog is cancelled
    }
    EXPECT_TRUE(con.heard("Please save Examples to a new location"));
    ASSERT_EQ(panels_.initial.size(), 1u);
    EXPECT_EQ(panels_.initial[0], user_);
    for (const std::string &l : log_of(h)) EXPECT_NE(l.rfind("saveto", 0), 0u) << l;
    EXPECT_EQ(owner_of(h)->dirty, 1);
}

TEST_F(WindowSaving, ARefusedSaveOpensTheDialog) {
    window_holder *h = document("docs/refused.json");
    script_of(h->owner).saveto = -1;
    EXPECT_EQ(save(h), -1);  // refused, then the dialog cancelled
    ASSERT_EQ(panels_.initial.size(), 1u);
    EXPECT_EQ(panels_.initial[0], docs_);
    EXPECT_EQ(owner_of(h)->dirty, 1);

    // Confirmed, the owner is asked to save under the chosen name.
    script_of(h->owner).saveto = 0;
    panels_.confirm = true;
    panels_.name = "renamed.json";
    panels_.folder = user_;
    EXPECT_EQ(save(h, "saveas"), 0);
    EXPECT_TRUE(logged(h, "saveto renamed.json " + std::to_string(user_) + " 0"));
}

TEST_F(WindowSaving, SaveAsProposesTheFileNameOrUntitled) {
    window_holder *named = document("docs/song.json");
    EXPECT_EQ(save(named, "saveas"), -1);
    window_holder *unnamed = window("new", true, false);
    EXPECT_EQ(save(unnamed), -1);  // no file yet: straight to the dialog
    ASSERT_EQ(panels_.proposed.size(), 2u);
    EXPECT_EQ(panels_.proposed[0], "song.json");
    EXPECT_EQ(panels_.initial[0], docs_);
    EXPECT_EQ(panels_.proposed[1], "Untitled");
}

// The Save As panel offers the types the document answers.
TEST_F(WindowSaving, SaveAsOffersTheDocumentsTypes) {
    window_holder *h = document("docs/notes.txt");
    EXPECT_EQ(save(h, "saveas"), -1);
    EXPECT_EQ(panels_.offered, (std::vector<t_fourcc>{qor::kernel::fourcc("TEXT"), qor::kernel::fourcc("JSON")}));
}

// A project as saving reads it: a device or not, read-only or not, and the
// folder of its device's plug-ins.
struct fake_project {
    object ob;
    long isdevice;
    char readonly;
    t_atom_long pluginvol;
};
long project_isdevice(fake_project *x) { return x->isdevice; }
qorclass *project_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_wl_project", nullptr, nullptr, sizeof(fake_project), nullptr, 0);
        class_addmethod(k, as_method(project_isdevice), "isdevice", ARG_DIRECT, 0);
        class_addattr(k, attr_offset_new("readonly", S("char"), 0, nullptr, nullptr, offsetof(fake_project, readonly)));
        class_addattr(k, attr_offset_new("pluginvol", S("long"), 0, nullptr, nullptr, offsetof(fake_project, pluginvol)));
        return k;
    }();
    return c;
}
struct project_table : qor::test::quiet_qorcore_interface {
    object *project = nullptr;
    object *event_getproject(object **toppatcher) override {
        if (toppatcher) *toppatcher = nullptr;
        return project;
    }
};

// Saving in place under the current project: never into a read-only device;
// a document whose file is gone is found by name in the device's plug-in
// folder.
TEST_F(WindowSaving, TheCurrentProjectDecidesWhereADocumentIsSaved) {
    std::filesystem::create_directories(root_ + "/plugins");
    std::ofstream(root_ + "/plugins/moved.json") << "{}";
    t_path plugins = 0;
    ASSERT_EQ(path_frompathname((root_ + "/plugins").c_str(), &plugins, name_), 0);
    struct row {
        const char *name;
        bool project;
        long isdevice;
        char readonly;
        bool plugin_folder;
        const char *file;
        std::string saved;  // the "saveto" heard, or empty when the dialog opened
    };
    const row rows[] = {
        {"no project", false, 0, 0, false, "docs/song.json", "saveto song.json " + std::to_string(docs_) + " 0"},
        {"read-only device", true, 1, 1, true, "docs/song.json", ""},
        {"read-only, not a device", true, 0, 1, true, "docs/song.json", "saveto song.json " + std::to_string(docs_) + " 0"},
        {"file gone, found in the plug-ins", true, 1, 0, true, "docs/moved.json",
         "saveto moved.json " + std::to_string(plugins) + " 0"},
        {"file gone, no plug-in folder", true, 1, 0, false, "docs/moved.json", ""},
        {"file gone, no project", false, 0, 0, false, "docs/moved.json", ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        window_holder *h = document(r.file);
        if (std::string(r.file) == "docs/moved.json") std::filesystem::remove(root_ + "/" + r.file);
        auto *project = static_cast<fake_project *>(object_alloc(project_class()));
        project->isdevice = r.isdevice;
        project->readonly = r.readonly;
        project->pluginvol = r.plugin_folder ? plugins : 0;
        project_table table;
        table.project = r.project ? &project->ob : nullptr;
        panels_.initial.clear();
        {
            qor::test::core_table_scope scope(&table);
            EXPECT_EQ(save(h), r.saved.empty() ? -1 : 0);
        }
        if (r.saved.empty()) {
            EXPECT_EQ(panels_.initial.size(), 1u);
            for (const std::string &l : log_of(h)) EXPECT_NE(l.rfind("saveto", 0), 0u) << l;
        } else {
            EXPECT_TRUE(logged(h, r.saved));
            EXPECT_TRUE(panels_.initial.empty());
        }
        object_free(project);
    }
}

TEST_F(WindowSaving, SavingWhileClosingKeepsADocumentWhoseSaveFailed) {
    window_holder *h = window("unsaved", true);
    alerts_.answers = {1};  // Save; the dialog is then cancelled
    EXPECT_EQ(close(h), -1);
    EXPECT_TRUE(open(h));
    EXPECT_FALSE(logged(h, "close_canceled"));
    ASSERT_EQ(panels_.initial.size(), 1u);
    EXPECT_EQ(owner_of(h)->dirty, 1);
}

// --- A patcher's window and undo ------------------------------------------------------------

// A window over a patcher's view shows the "*" while the patcher differs from
// its saved state; undoing every edit since the save takes the "*" away, and
// the window then closes without the save question.
TEST_F(WindowList, UndoingEveryEditSinceTheSaveCleansThePatchersWindow) {
    qor::test::patcher_standin::view_class();
    object *patcher = qor::test::make_patcher();
    ASSERT_NE(patcher, nullptr);
    jpatcher_set_title(patcher, S("Chain"));
    t_jbox *box = qor::test::make_newobj(patcher, "+ 1", 10, 10);
    ASSERT_NE(box, nullptr);
    object_attr_setchar(patcher, S("dirty"), 0);  // saved as it stands
    object *view = qor::test::make_view(patcher);
    ASSERT_NE(view, nullptr);
    object_register(S("nobox"), symbol_unique(), view);  // the window listens to it
    atom a;
    atom_setobj(&a, view);
    auto *h = static_cast<window_holder *>(object_new_typed(S("nobox"), S("jwind"), 1, &a));
    ASSERT_NE(h, nullptr);
    object_method(h, S("vis"));
    EXPECT_EQ(h->component->getName(), "Chain");

    object *c = jpatcher_get_controller(patcher);
    for (double x : {40.0, 80.0}) {
        jpatchercontroller_begintransaction(c, "move");
        t_rect r{x, 10, 60, 22};
        atom b;
        atom_setobj(&b, &box->b_ob);
        jpatchercontroller_setboxrect(c, 1, &b, S("patching_rect"), &r);
        jpatchercontroller_endtransaction(c);
    }
    EXPECT_EQ(h->component->getName(), "*Chain");
    EXPECT_EQ(close(h), -1) << "the question is asked and cancelled";
    EXPECT_EQ(alerts_.asked.size(), 1u);

    jpatchercontroller_undo(c);
    EXPECT_EQ(h->component->getName(), "*Chain") << "one edit is left";
    jpatchercontroller_undo(c);
    EXPECT_EQ(h->component->getName(), "Chain");
    EXPECT_EQ(object_attr_getchar(patcher, S("dirty")), 0);
    alerts_.asked.clear();
    EXPECT_EQ(close(h), 0);
    EXPECT_TRUE(alerts_.asked.empty()) << alerts_.asked.front();

    object_free(h);
    object_free(view);
    object_free(patcher);
}

}  // namespace
