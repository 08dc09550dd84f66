// The patcher view shown, hidden and closed through the messages the window
// holder's close protocol sends, and saving through the view. Runs as the
// editor, without a display: the views have no canvas, as in a program
// run without one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "message_recorder.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "test_support.h"

namespace {

const int kEditorTarget = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    unsetenv("DISPLAY");
    return 1;
}();

symbol *S(const char *s) { return gensym(s); }

object *make_patcher() { return static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr)); }

object *window_view(object *patcher) {
    atom a;
    atom_setobj(&a, patcher);
    return static_cast<object *>(object_new_typed(S("nobox"), S("patcherview"), 1, &a));
}

object *embedded_view(object *patcher) {
    atom a[2];
    atom_setobj(a, patcher);
    atom_setsym(a + 1, S(""));
    return static_cast<object *>(object_new_typed(S("nobox"), S("patcherview"), 2, a));
}

object *owned_view(object *patcher, object *owner) {
    atom a[2];
    atom_setobj(a, patcher);
    atom_setobj(a + 1, owner);
    return static_cast<object *>(object_new_typed(S("nobox"), S("patcherview"), 2, a));
}

long numviews(object *p) { return static_cast<long>(object_attr_getlong(p, S("numviews"))); }

// Records the notifications of the objects it is attached to.
using listener = qor::test::note_listener;
qorclass *listener_class() { return qor::test::note_listener_class(); }

// An owner that answers "okclose" and "saveto" with what it is told, and
// notes the "saveto" it was asked.
struct owner_object {
    object ob;
    long okclose;
    long saved;
    std::string *asked;
};
long owner_okclose(owner_object *x, char *, short *) { return x->okclose; }
long owner_saveto(owner_object *x, object *, char *name, void *, void *) {
    *x->asked = name ? name : "";
    return x->saved;
}
qorclass *owner_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("pvc.owner", nullptr, nullptr, sizeof(owner_object), nullptr, 0);
        class_addmethod(k, qor::test::as_method(owner_okclose), "okclose", ARG_DIRECT, 0);
        class_addmethod(k, qor::test::as_method(owner_saveto), "saveto", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

class ViewClosing : public ::testing::Test {
protected:
    void SetUp() override {
        heard = static_cast<listener *>(object_alloc(listener_class()));
        heard->notes = &notes;
    }
    void TearDown() override { object_free(heard); }
    // Whether the patcher went (its "free" reached the listener).
    bool freed() const { return std::find(notes.begin(), notes.end(), "free") != notes.end(); }
    std::vector<std::string> notes;
    listener *heard = nullptr;
};

// Without a running toolkit a view makes no component: it answers for its
// patcher but has no canvas and its window holder no window.
TEST_F(ViewClosing, WithoutAToolkitAViewHasNoComponents) {
    object *p = make_patcher();
    object *v = window_view(p);
    ASSERT_NE(v, nullptr);
    {
        void *canvas = reinterpret_cast<void *>(1), *content = reinterpret_cast<void *>(1);
        object_method(v, S("patchercomponent"), &canvas);
        object_method(v, S("patchercontentcomponent"), &content);
        EXPECT_EQ(canvas, nullptr);
        EXPECT_EQ(content, nullptr);
    }
    EXPECT_DOUBLE_EQ(object_attr_getfloat(v, S("zoomfactor")), 1.0);
    EXPECT_EQ(object_attr_getlong(v, S("viewownswindow")), 1);
    EXPECT_EQ(object_attr_getlong(p, S("numwindowviews")), 1);
    object_free(p);
}

// "okclose": nothing to ask while another window shows the patcher; an
// owner that answers decides.
TEST_F(ViewClosing, MayCloseAnswersThreeWhileAnotherWindowShowsThePatcher) {
    object *p = make_patcher();
    object *first = window_view(p);
    short answer = -1;
    EXPECT_EQ(reinterpret_cast<intptr_t>(object_method(first, S("okclose"), const_cast<char *>("?"), &answer)), 0);
    EXPECT_EQ(answer, 0);
    object *second = window_view(p);
    EXPECT_EQ(reinterpret_cast<intptr_t>(object_method(first, S("okclose"), const_cast<char *>("?"), &answer)), 3);
    EXPECT_EQ(answer, 3);
    object_free(second);
    std::string asked;
    auto *o = static_cast<owner_object *>(object_alloc(owner_class()));
    o->okclose = 4;
    o->asked = &asked;
    object *owned = owned_view(p, &o->ob);
    EXPECT_EQ(reinterpret_cast<intptr_t>(object_method(owned, S("okclose"), const_cast<char *>("?"), &answer)), 4);
    EXPECT_EQ(answer, 4);
    object_free(owned);
    object_free(p);
    object_free(o);
}

// Closing the only view of a top-level patcher takes the patcher with it;
// with two views only the closed one goes. Hiding the window hides the last
// view and frees any other.
TEST_F(ViewClosing, TheLastViewOfATopLevelPatcherTakesThePatcherAlong) {
    object *p = make_patcher();
    object_attach_byptr(heard, p);
    object *first = window_view(p);
    object *second = embedded_view(p);
    ASSERT_EQ(numviews(p), 2);
    EXPECT_EQ(reinterpret_cast<intptr_t>(object_method(first, S("forbidclose"))), 0);
    object_method(second, S("close"));
    EXPECT_EQ(numviews(p), 1);
    EXPECT_FALSE(freed());

    object_method(first, S("vis"));
    EXPECT_EQ(object_attr_getlong(first, S("visible")), 1);
    object_method(first, S("hidewindow"));
    EXPECT_EQ(object_attr_getlong(first, S("visible")), 0);
    EXPECT_EQ(numviews(p), 1);

    object_method(first, S("close"));
    EXPECT_TRUE(freed()) << ::testing::PrintToString(notes);
}

TEST_F(ViewClosing, HidingTheWindowOfOneOfTwoViewsFreesThatView) {
    object *p = make_patcher();
    object *first = window_view(p);
    object *second = window_view(p);
    object_method(second, S("vis"));
    object_method(second, S("hidewindow"));
    EXPECT_EQ(numviews(p), 1);
    EXPECT_EQ(jpatcher_get_firstview(p), first);
    object_free(p);
}

// A subpatcher belongs to its box: closing its only view leaves the
// subpatcher, and the box that holds it, in place.
TEST_F(ViewClosing, ClosingTheOnlyViewOfASubpatcherKeepsItsBox) {
    const std::string folder = qor::test::scratch_folder("ViewClosing-Subpatcher");
    std::ofstream(folder + "/nested.qorpat", std::ios::trunc) << R"({"patcher": {"boxes": [
        {"box": {"qorclass": "newobj", "text": "p inner", "patching_rect": [0, 40, 60, 22], "patcher": {"boxes": [],
            "lines": []}}}], "lines": []}})";
    t_path path = 0;
    char name[QOR_PATH_CHARS];
    ASSERT_EQ(path_frompathname(folder.c_str(), &path, name), 0);
    object *p = lowload_type("nested.qorpat", path, 0x4A534F4E, 0, nullptr, 0);
    ASSERT_NE(p, nullptr);
    auto *box = reinterpret_cast<t_jbox *>(jpatcher_getnthobject(p, 0));
    object *sub = box->b_firstin;
    ASSERT_TRUE(jpatcher_is_patcher(sub));
    object_attach_byptr(heard, sub);
    object *v = window_view(sub);
    ASSERT_EQ(numviews(sub), 1);
    object_method(v, S("close"));
    EXPECT_FALSE(freed()) << ::testing::PrintToString(notes);
    EXPECT_EQ(numviews(sub), 0);
    EXPECT_EQ(reinterpret_cast<t_jbox *>(jpatcher_getnthobject(p, 0)), box);
    EXPECT_EQ(box->b_firstin, sub);
    object_detach_byptr(heard, sub);
    object_free(p);
}

// Showing and hiding: one "visible" notification to the view's listeners
// each time, none for hiding a hidden view.
TEST_F(ViewClosing, ShowingAndHidingNotifiesOnce) {
    object *p = make_patcher();
    object *v = embedded_view(p);
    object_attach_byptr(heard, v);
    for (const char *selector : {"vis", "makevisible", "makefrontmost"}) {
        notes.clear();
        object_method(v, S(selector));
        EXPECT_EQ(object_attr_getlong(v, S("visible")), 1) << selector;
        EXPECT_EQ(std::count(notes.begin(), notes.end(), "attr_modified visible"), 1) << selector;
        object_method(v, S("invis"));
        EXPECT_EQ(object_attr_getlong(v, S("visible")), 0) << selector;
    }
    notes.clear();
    object_method(v, S("invis"));
    EXPECT_TRUE(notes.empty()) << ::testing::PrintToString(notes);
    object_detach_byptr(heard, v);
    object_free(p);
}

// "refcountoverride" holds the window only for an edited abstraction whose
// file has no place in the search path.
TEST_F(ViewClosing, TheReferenceCountOverrideIsForEditedAbstractionsOutsideThePath) {
    object *p = make_patcher();
    object *v = embedded_view(p);
    EXPECT_EQ(reinterpret_cast<intptr_t>(object_method(v, S("refcountoverride"))), 0);
    object_attr_setchar(p, S("editedabstraction"), 1);
    auto file_at = [p](intptr_t folder) {
        object_method(p, S("filename"), const_cast<char *>("edited.qorpat"), reinterpret_cast<void *>(folder));
    };
    file_at(5);
    EXPECT_EQ(reinterpret_cast<intptr_t>(object_method(v, S("refcountoverride"))), 0);
    file_at(-5);
    EXPECT_EQ(reinterpret_cast<intptr_t>(object_method(v, S("refcountoverride"))), 1);
    object_attr_setchar(p, S("editedabstraction"), 0);
    EXPECT_EQ(reinterpret_cast<intptr_t>(object_method(v, S("refcountoverride"))), 0);
    object_free(p);
}

// "saveto" writes the patcher through the view, or asks an owner that
// saves; a file that cannot be written is an error, not a success.
TEST_F(ViewClosing, SavingThroughTheViewWritesThePatcherOrAsksTheOwner) {
    const std::string folder = qor::test::scratch_folder("ViewClosing-Save");
    t_path path = 0;
    char name[QOR_PATH_CHARS];
    ASSERT_EQ(path_frompathname(folder.c_str(), &path, name), 0);
    object *p = make_patcher();
    object *v = embedded_view(p);
    ASSERT_NE(jpatcher_get_firstview(p), nullptr);
    ASSERT_NE(newobject_fromboxtext(p, "print saved"), nullptr);
    auto save = [&](object *view, const char *file) {
        return reinterpret_cast<intptr_t>(object_method(view, S("saveto"), nullptr, const_cast<char *>(file),
                                                        reinterpret_cast<void *>(static_cast<intptr_t>(path)),
                                                        nullptr));
    };
    EXPECT_EQ(save(v, "written.qorpat"), 0);
    std::ifstream in(folder + "/written.qorpat");
    std::stringstream written;
    written << in.rdbuf();
    EXPECT_NE(written.str().find("print saved"), std::string::npos) << written.str();

    std::filesystem::create_directories(folder + "/locked");
    t_path locked = 0;
    ASSERT_EQ(path_frompathname((folder + "/locked").c_str(), &locked, name), 0);
    // A folder that has gone cannot be written, whoever runs the test.
    std::filesystem::rename(folder + "/locked", folder + "/locked-gone");
    const intptr_t refused = reinterpret_cast<intptr_t>(
        object_method(v, S("saveto"), nullptr, const_cast<char *>("nope.qorpat"),
                      reinterpret_cast<void *>(static_cast<intptr_t>(locked)), nullptr));
    std::filesystem::rename(folder + "/locked-gone", folder + "/locked");
    EXPECT_NE(refused, 0);
    EXPECT_FALSE(std::filesystem::exists(folder + "/locked/nope.qorpat"));

    std::string asked;
    auto *o = static_cast<owner_object *>(object_alloc(owner_class()));
    o->saved = 7;
    o->asked = &asked;
    object *owned = owned_view(p, &o->ob);
    EXPECT_EQ(save(owned, "owner.qorpat"), 7);
    EXPECT_EQ(asked, "owner.qorpat");
    EXPECT_FALSE(std::filesystem::exists(folder + "/owner.qorpat"));
    object_free(owned);
    object_free(p);
    object_free(o);
}


// Without a canvas the view's rectangle is the patcher's default rectangle.
TEST_F(ViewClosing, TheRectangleOfAViewWithoutCanvasIsThePatchersDefault) {
    object *p = make_patcher();
    t_rect def{30, 40, 500, 320};
    jpatcher_set_defrect(p, &def);
    object *v = embedded_view(p);
    double r[4] = {0, 0, 0, 0};
    ASSERT_EQ(object_attr_getdouble_array(v, S("rect"), 4, r), 4);
    EXPECT_EQ(r[0], 30);
    EXPECT_EQ(r[1], 40);
    EXPECT_EQ(r[2], 500);
    EXPECT_EQ(r[3], 320);
    object_free(p);
}

// A holder that answers "focusonvis" with what it is told and notes the
// messages of the view's showing and hiding; it keeps a "commandtarget".
struct plain_holder {
    object ob;
    object *commandtarget;
    std::vector<std::string> *heard;
};
long g_focusonvis = 0;
std::vector<std::string> g_holder_heard;
void *plain_holder_new(symbol *, long, atom *);
long plain_holder_focusonvis(plain_holder *) { return g_focusonvis; }
void plain_holder_note(plain_holder *x, const char *what) {
    if (x->heard) x->heard->push_back(what);
}
void plain_holder_vis(plain_holder *x, long) { plain_holder_note(x, "vis"); }
void plain_holder_invis(plain_holder *x, long) { plain_holder_note(x, "invis"); }
qorclass *plain_holder_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("pvc.holder", qor::test::as_method(plain_holder_new), nullptr, sizeof(plain_holder),
                                nullptr, ARG_ATOMS, 0);
        class_addmethod(k, qor::test::as_method(plain_holder_focusonvis), "focusonvis", ARG_DIRECT, 0);
        class_addmethod(k, qor::test::as_method(plain_holder_vis), "vis", ARG_DIRECT, 0);
        class_addmethod(k, qor::test::as_method(plain_holder_invis), "invis", ARG_DIRECT, 0);
        class_addattr(k, attr_offset_new("commandtarget", S("object"), 0, nullptr, nullptr,
                                         offsetof(plain_holder, commandtarget)));
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}
void *plain_holder_new(symbol *, long, atom *) {
    auto *h = static_cast<plain_holder *>(object_alloc(plain_holder_class()));
    if (h) h->heard = &g_holder_heard;
    return h;
}

object *held_view(object *patcher) {
    plain_holder_class();
    atom a[2];
    atom_setobj(a, patcher);
    atom_setsym(a + 1, S("pvc.holder"));
    return static_cast<object *>(object_new_typed(S("nobox"), S("patcherview"), 2, a));
}

// A holder that leaves the focus alone ("focusonvis" 0) and offers no focus
// component: "vis" shows the view, but its listeners hear of no change;
// "makevisible" asks nothing about focus and tells them.
TEST_F(ViewClosing, AHolderThatKeepsTheFocusGetsNoVisibleNotification) {
    object *p = make_patcher();
    object *v = held_view(p);
    ASSERT_NE(v, nullptr);
    object_attach_byptr(heard, v);
    struct Case {
        const char *selector;
        long focusonvis;
        long notified;
    };
    for (const Case &c : {Case{"vis", 0, 0}, Case{"vis", 1, 1}, Case{"makevisible", 0, 1}}) {
        g_focusonvis = c.focusonvis;
        notes.clear();
        object_method(v, S(c.selector));
        EXPECT_EQ(object_attr_getlong(v, S("visible")), 1) << c.selector << " " << c.focusonvis;
        EXPECT_EQ(std::count(notes.begin(), notes.end(), "attr_modified visible"), c.notified)
            << c.selector << " " << c.focusonvis << ::testing::PrintToString(notes);
        object_method(v, S("invis"));
    }
    object_detach_byptr(heard, v);
    object_free(p);
    g_focusonvis = 0;
}

// Hiding keeps, for the next opening, which toolbars are not pinned (1 left,
// 2 top, 4 right, 8 bottom): a pinned attribute of 2 unpins, 1 pins, and 0
// keeps what was saved last.
TEST_F(ViewClosing, HidingWritesTheUnpinnedToolbars) {
    struct Case {
        char left, top, right, bottom, last;
        long bits;
    };
    for (const Case &c : {Case{0, 0, 0, 0, 0, 0}, Case{2, 2, 0, 0, 0, 3}, Case{2, 1, 0, 0, 4 | 2, 5},
                          Case{1, 1, 1, 2, 15, 8}, Case{0, 0, 0, 0, 12, 12}}) {
        object *p = make_patcher();
        object_attr_setchar(p, S("lefttoolbarpinned"), c.left);
        object_attr_setchar(p, S("toptoolbarpinned"), c.top);
        object_attr_setchar(p, S("righttoolbarpinned"), c.right);
        object_attr_setchar(p, S("bottomtoolbarpinned"), c.bottom);
        object_attr_setchar(p, S("toolbars_unpinned_last_save"), c.last);
        object_attr_setchar(p, S("dirty"), 0);
        object *v = held_view(p);
        object_method(v, S("makevisible"));
        object_method(v, S("invis"));
        EXPECT_EQ(object_attr_getlong(p, S("toolbars_unpinned_last_save")), c.bits)
            << int(c.left) << int(c.top) << int(c.right) << int(c.bottom) << " last " << int(c.last);
        EXPECT_EQ(object_attr_getlong(p, S("dirty")), 0) << "no change to save";
        object_free(p);
    }
}

// Activating a view deactivates the view that was its holder's command
// target, and makes it the target.
TEST_F(ViewClosing, ActivatingAViewDeactivatesTheHoldersLastTarget) {
    object *p = make_patcher();
    object *first = held_view(p);
    object *holder = nullptr;
    object_method(first, S("getholder"), &holder);
    ASSERT_NE(holder, nullptr);
    atom a[3];
    atom_setobj(a, p);
    atom_setsym(a + 1, S("jwind"));
    atom_setobj(a + 2, holder);
    object *second = static_cast<object *>(object_new_typed(S("nobox"), S("patcherview"), 3, a));
    ASSERT_NE(second, nullptr);
    object_method(first, S("activate"), reinterpret_cast<void *>(1));
    EXPECT_EQ(object_attr_getlong(first, S("active")), 1);
    EXPECT_EQ(object_attr_getobj(holder, S("commandtarget")), first);
    object_method(second, S("activate"), reinterpret_cast<void *>(1));
    EXPECT_EQ(object_attr_getlong(second, S("active")), 1);
    EXPECT_EQ(object_attr_getlong(first, S("active")), 0);
    EXPECT_EQ(object_attr_getobj(holder, S("commandtarget")), second);
    object_free(second);
    object_free(p);
}

// The tabs of a window: the dirty ones in order, asked for by index.
struct tab_list {
    object ob;
    std::vector<object *> *tabs;
    std::vector<long> *asked;
};
std::vector<object *> dirty_tabs(tab_list *x) {
    std::vector<object *> out;
    for (object *t : *x->tabs)
        if (object_attr_getchar(t, S("dirty"))) out.push_back(t);
    return out;
}
void *tabs_count(tab_list *x) { return reinterpret_cast<void *>(static_cast<intptr_t>(dirty_tabs(x).size())); }
void *tabs_nth(tab_list *x, void *index) {
    const auto i = reinterpret_cast<intptr_t>(index);
    x->asked->push_back(static_cast<long>(i));
    const std::vector<object *> dirty = dirty_tabs(x);
    return i >= 0 && i < static_cast<intptr_t>(dirty.size()) ? dirty[static_cast<size_t>(i)] : nullptr;
}
qorclass *tab_list_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("pvc.tabs", nullptr, nullptr, sizeof(tab_list), nullptr, 0);
        class_addmethod(k, qor::test::as_method(tabs_count), "dirtytabcount", ARG_DIRECT, 0);
        class_addmethod(k, qor::test::as_method(tabs_nth), "getnthdirtytab", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// The object that asks on closing: its "save" saves through the view, as
// the window holder's does.
struct asker {
    object ob;
    object *view;
    t_path path;
};
void *asker_save(asker *x) {
    return object_method(x->view, S("saveto"), nullptr, const_cast<char *>("tab.qorpat"),
                         reinterpret_cast<void *>(static_cast<intptr_t>(x->path)), nullptr);
}
qorclass *asker_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("pvc.asker", nullptr, nullptr, sizeof(asker), nullptr, 0);
        class_addmethod(k, qor::test::as_method(asker_save), "save", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

struct alert_answers {
    std::vector<short> answers;
    std::vector<std::string> asked;
};
short answer_in_turn(const t_alert_request *request, void *arg) {
    auto *a = static_cast<alert_answers *>(arg);
    a->asked.push_back(request->message ? request->message : "");
    const size_t n = a->asked.size() - 1;
    return n < a->answers.size() ? a->answers[n] : 3;
}

// The close interaction asks about each unsaved tab. Answered "don't save",
// each tab leaves the dirty list, so the next question is again at index 0;
// answered "save", the tab being saved (not the window's patcher) is written
// through the view.
TEST_F(ViewClosing, TheCloseInteractionAsksEachDirtyTab) {
    const std::string folder = qor::test::scratch_folder("ViewClosing-Tabs");
    t_path path = 0;
    char name[QOR_PATH_CHARS];
    ASSERT_EQ(path_frompathname(folder.c_str(), &path, name), 0);
    object *receiver = static_cast<object *>(S("qor")->binding);
    atom on;
    atom_setlong(&on, 1);
    object_method_typed(receiver, S("testing_dialogsuppress"), 1, &on, nullptr);
    struct Case {
        std::vector<short> answers;
        std::vector<long> indexes;
        long result;
        bool written;
    };
    for (const Case &c : {Case{{2, 2, 2}, {0, 0, 0}, 0, false}, Case{{1}, {0}, 0, true},
                          Case{{2, 3}, {0, 0}, -1, false}}) {
        const size_t count = c.answers.size() == 1 ? 1 : 3;
        object *p = make_patcher();
        object *v = embedded_view(p);
        std::vector<object *> tabs;
        std::vector<long> asked;
        for (size_t i = 0; i < count; ++i) {
            tabs.push_back(make_patcher());
            ASSERT_NE(newobject_fromboxtext(tabs.back(), "print intab"), nullptr);
            object_attr_setchar(tabs.back(), S("dirty"), 1);
        }
        auto *list = static_cast<tab_list *>(object_alloc(tab_list_class()));
        list->tabs = &tabs;
        list->asked = &asked;
        // Kept, not owned: the list goes after the patcher.
        ASSERT_EQ(object_obex_storeflags(p, S("##_tabcontroller_##"), &list->ob, OWNFLAG_KEEP), 0);
        auto *ask = static_cast<asker *>(object_alloc(asker_class()));
        ask->view = v;
        ask->path = path;
        alert_answers answers{c.answers, {}};
        wind_advise_setanswerer(answer_in_turn, &answers);
        std::filesystem::remove(folder + "/tab.qorpat");
        long result = 99;
        object_method(v, S("dirtyinteraction"), &ask->ob, &result);
        wind_advise_setanswerer(nullptr, nullptr);
        EXPECT_EQ(asked, c.indexes) << ::testing::PrintToString(c.answers);
        EXPECT_EQ(result, c.result) << ::testing::PrintToString(c.answers);
        EXPECT_EQ(std::filesystem::exists(folder + "/tab.qorpat"), c.written);
        if (c.written) {
            std::ifstream in(folder + "/tab.qorpat");
            std::stringstream text;
            text << in.rdbuf();
            EXPECT_NE(text.str().find("print intab"), std::string::npos) << text.str();
        }
        if (!answers.asked.empty()) {
            EXPECT_EQ(answers.asked[0].rfind("Save changes to tab ", 0), 0u) << answers.asked[0];
        }
        object_free(p);
        for (object *t : tabs) object_free(t);
        object_free(list);
        object_free(ask);
    }
    atom off;
    atom_setlong(&off, 0);
    object_method_typed(receiver, S("testing_dialogsuppress"), 1, &off, nullptr);
}

}  // namespace
