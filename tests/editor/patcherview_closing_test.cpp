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

// Hears the notifications of what it is attached to.
struct listener {
    object ob;
    std::vector<std::string> *notes;
};
t_qor_err listener_notify(listener *x, symbol *, symbol *msg, object *, void *data) {
    std::string note = msg->name;
    if (msg == S("attr_modified") && data)
        note += std::string(" ") + static_cast<symbol *>(object_method(data, S("getname")))->name;
    x->notes->push_back(note);
    return 0;
}
qorclass *listener_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("pvc.listener", nullptr, nullptr, sizeof(listener), nullptr, 0);
        class_addmethod(k, qor::test::as_method(listener_notify), "notify", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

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

}  // namespace
