// What a view answers about its toolkit components: the window's frame (the
// root view's for a further tab), the root view and the view of the shown
// tab, the native window, the box layers of a box without a component, a
// child component on the canvas, the keyboard focus, and the edit-box
// messages when nothing is edited. On an Xvfb of the test's own.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <vector>

#include "atom_builders.h"
#include "displaced_class.h"
#include "editor/boxes/box_component.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_content_component.h"
#include "editor/view/patcherview.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "test_support.h"
#include "toolkit_display.h"

namespace {

using namespace qor::editor;

const int kEditorTarget = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

symbol *S(const char *s) { return gensym(s); }
atom AS(const char *s) { return qor::test::S(s); }
using qor::test::O;

// A window holder as the views see it: the root view ("assoc") and the
// system window it answers.
struct holder {
    object ob;
    object *assoc;
    void *syswind;
};
void *holder_getsyswind(holder *x) { return x->syswind; }
qorclass *holder_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("ps.holder", nullptr, nullptr, sizeof(holder), nullptr, 0);
        class_addattr(k, attr_offset_new("assoc", S("object"), 0, nullptr, nullptr, offsetof(holder, assoc)));
        class_addmethod(k, qor::kernel::as_method(holder_getsyswind), "getsyswind", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// The frame's shown tab, as the frame tells it.
object *g_shown_tab = nullptr;
object *shown_tab(void *) { return g_shown_tab; }

}  // namespace

// The copy of the canvas asks the pending layer for a box's background; no
// box here shows a view.
extern "C" void jpatcher_bgcolor_override(object *, t_jrgba *) {}

namespace {

class ViewServices : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        session_ = &qor::test::shared_gui_session();
        ASSERT_TRUE(qor::test::register_own_copy("nobox", "patcherview", patcherview_initclass));
        holder_class();
    }
    void SetUp() override {
        if (!session_->ready()) GTEST_SKIP() << "no Xvfb";
        g_shown_tab = nullptr;
    }
    void TearDown() override {
        patcherframe_table().current_tab_view = nullptr;
        for (juce::Component *c : onscreen) c->removeFromDesktop();
        for (auto it = views.rbegin(); it != views.rend(); ++it) {
            as_view(*it)->holder = nullptr;
            as_view(*it)->patcherframe = nullptr;
            object_free(*it);
        }
        for (object *p : patchers) object_free(p);
        for (object *h : holders) freeobject(h);
    }
    object *patcher() {
        object *p = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        jpatcher_set_locked(p, 0);
        patchers.push_back(p);
        return p;
    }
    patcherview *view(object *p, bool shown = false) {
        auto *v = static_cast<object *>(
            object_new_typed(S("nobox"), S("patcherview"), 2, std::vector<atom>{O(p), AS("")}.data()));
        if (!v) return nullptr;
        views.push_back(v);
        auto *x = as_view(v);
        x->canvas->setBounds(0, 0, 300, 200);
        if (shown) {
            PatcherComponent *c = x->canvas;
            c->setTopLeftPosition(60, 60);
            c->addToDesktop(juce::ComponentPeer::windowIsTemporary);
            c->setVisible(true);
            onscreen.push_back(c);
            EXPECT_TRUE(qor::test::gui_session::dispatch_until([c] { return c->isShowing(); }));
        }
        return x;
    }
    holder *make_holder(object *root) {
        auto *h = static_cast<holder *>(object_alloc(holder_class()));
        h->assoc = root;
        h->syswind = nullptr;
        holders.push_back(&h->ob);
        return h;
    }
    static void *ask(patcherview *x, const char *selector) { return object_method(&x->ob, S(selector)); }

    static qor::test::gui_session *session_;
    std::vector<object *> views, patchers, holders;
    std::vector<juce::Component *> onscreen;
};
qor::test::gui_session *ViewServices::session_ = nullptr;

// A further tab's view has no frame of its own: the window's frame is the
// root view's.
TEST_F(ViewServices, TheFrameOfAFurtherTabIsTheRootViewsAndOnlyWhenSearched) {
    object *p = patcher();
    patcherview *root = view(p), *tab = view(p);
    ASSERT_NE(tab, nullptr);
    juce::Component frame;
    root->patcherframe = &frame;
    holder *h = make_holder(&root->ob);
    root->holder = tab->holder = &h->ob;
    EXPECT_EQ(ask(tab, "getframecomponent"), &frame);
    EXPECT_EQ(ask(tab, "getframecomponent_nosearch"), nullptr);
    EXPECT_EQ(ask(root, "getframecomponent_nosearch"), &frame);
    EXPECT_EQ(ask(tab, "rootpatcherview"), &root->ob);
    EXPECT_EQ(ask(tab, "getassoc"), &tab->ob);
    tab->holder = nullptr;
    EXPECT_EQ(ask(tab, "getframecomponent"), nullptr) << "without the holder the view is its own root";
}

// The view of the shown tab: the view itself without a holder or a frame;
// with a frame the root view, or the tab's view the frame tells.
TEST_F(ViewServices, TheCurrentTabsView) {
    object *p = patcher();
    patcherview *root = view(p), *second = view(p);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ask(second, "currenttabpatcherview"), &second->ob) << "no holder";
    holder *h = make_holder(&root->ob);
    root->holder = second->holder = &h->ob;
    EXPECT_EQ(ask(second, "currenttabpatcherview"), &second->ob) << "no frame";
    juce::Component frame;
    root->patcherframe = &frame;
    EXPECT_EQ(ask(second, "currenttabpatcherview"), &root->ob) << "the frame shows no tabs";
    patcherframe_table().current_tab_view = shown_tab;
    g_shown_tab = &second->ob;
    EXPECT_EQ(ask(root, "currenttabpatcherview"), &second->ob);
    g_shown_tab = nullptr;
    EXPECT_EQ(ask(root, "currenttabpatcherview"), &root->ob) << "the tab's view is gone";
}

// The native window: the holder's system window, else the canvas's window
// when it is on the desktop, else none.
TEST_F(ViewServices, TheNativeWindow) {
    object *p = patcher();
    patcherview *hidden = view(p), *shown = view(p, true);
    ASSERT_NE(shown, nullptr);
    void *w = reinterpret_cast<void *>(1);
    object_method(&hidden->ob, S("nativewindow"), &w);
    EXPECT_EQ(w, nullptr);
    object_method(&shown->ob, S("nativewindow"), &w);
    EXPECT_EQ(w, shown->canvas->getPeer()->getNativeHandle());
    holder *h = make_holder(&shown->ob);
    shown->holder = &h->ob;
    int window = 0;
    h->syswind = &window;
    object_method(&shown->ob, S("nativewindow"), &w);
    EXPECT_EQ(w, &window);
    object_method(&shown->ob, S("nativewindow"), nullptr);  // nowhere to answer: nothing happens
}

// A box without a component in the view: the layer messages answer -1 and
// "getboxlayer" null; forgetting its contained component does nothing.
TEST_F(ViewServices, LayerMessagesForABoxWithoutAComponent) {
    object *p = patcher(), *other = patcher();
    patcherview *x = view(p);
    ASSERT_NE(x, nullptr);
    object *elsewhere = newobject_sprintf(other, "@qorclass newobj @text \"+ 1\" @patching_rect 10 10 60 22");
    ASSERT_NE(elsewhere, nullptr);
    auto call = [x](const char *selector, object *box, symbol *layer) {
        method m = zgetfn(&x->ob, S(selector));
        return qor::kernel::fn_cast<long (*)(object *, object *, symbol *)>(m)(&x->ob, box, layer);
    };
    EXPECT_EQ(call("invalidateboxlayer", elsewhere, S("l")), -1);
    EXPECT_EQ(call("removeboxlayer", elsewhere, S("l")), -1);
    EXPECT_EQ(object_method(&x->ob, S("invalidateallboxlayers"), elsewhere), reinterpret_cast<void *>(-1));
    EXPECT_EQ(object_method(&x->ob, S("getboxlayer"), elsewhere, S("l")), nullptr);
    object_method(&x->ob, S("forgetcontainedcomponent"), elsewhere);
}

// A child component goes onto the canvas, visible and in front.
TEST_F(ViewServices, AChildComponentGoesOnTopOfTheCanvas) {
    patcherview *x = view(patcher());
    ASSERT_NE(x, nullptr);
    juce::Component child;
    object_method(&x->ob, S("setchildcomponent"), &child);
    EXPECT_EQ(child.getParentComponent(), x->canvas);
    EXPECT_TRUE(child.isVisible());
    for (int i = x->canvas->getIndexOfChildComponent(&child) + 1; i < x->canvas->getNumChildComponents(); ++i)
        EXPECT_TRUE(x->canvas->getChildComponent(i)->isAlwaysOnTop()) << "only what stays on top is above it";
    x->canvas->removeChildComponent(&child);
}

// "select" gives the canvas the keyboard; "hasfocus" tells.
TEST_F(ViewServices, SelectGivesTheCanvasTheKeyboard) {
    patcherview *x = view(patcher(), true);
    ASSERT_NE(x, nullptr);
    const std::string window = std::to_string(reinterpret_cast<uintptr_t>(x->canvas->getPeer()->getNativeHandle()));
    qor::test::run(qor::test::xdotool("windowfocus --sync " + window));
    juce::Component::unfocusAllComponents();
    EXPECT_EQ(ask(x, "hasfocus"), nullptr);
    object_method(&x->ob, S("select"));
    ASSERT_TRUE(qor::test::gui_session::dispatch_until([x] { return ask(x, "hasfocus") != nullptr; }));
    EXPECT_TRUE(x->canvas->contentComponent->hasKeyboardFocus(false));
}

// The edit-box messages with nothing edited, or without the atoms they
// need, do nothing; "endeditbox" then answers null. "begineditbox" finds
// its box by the atom, and editing starts with nothing selected.
TEST_F(ViewServices, EditBoxMessages) {
    object *p = patcher();
    object *b = newobject_sprintf(p, "@qorclass newobj @text \"+ 1\" @patching_rect 10 10 60 22");
    patcherview *x = view(p);
    ASSERT_NE(x, nullptr);
    atom two[2] = {qor::test::L(1), qor::test::L(3)};
    object_method_typed(&x->ob, S("seteditboxcaretposition"), 0, nullptr, nullptr);
    object_method_typed(&x->ob, S("seteditboxcaretposition"), 1, two, nullptr);
    object_method_typed(&x->ob, S("seteditboxhighlightedregion"), 1, two, nullptr);
    object_method_typed(&x->ob, S("seteditboxhighlightedregion"), 2, two, nullptr);
    EXPECT_EQ(object_method(&x->ob, S("endeditbox")), nullptr);

    atom selected = O(b);
    object_attr_setvalueof(&x->ob, S("selectedboxes"), 1, &selected);
    atom missing = AS("nosuchbox");
    object_method_typed(&x->ob, S("begineditbox"), 1, &missing, nullptr);
    object_method_typed(&x->ob, S("begineditbox"), 0, nullptr, nullptr);
    EXPECT_EQ(x->canvas->selectedBoxes.getNumSelected(), 1) << "no box: nothing happens";
    object_method_typed(&x->ob, S("begineditbox"), 1, &selected, nullptr);
    EXPECT_EQ(x->canvas->selectedBoxes.getNumSelected(), 0);
}

// A box retyped to another class is replaced by a new box: "endeditbox"
// answers that new box, the one whose editing ended.
TEST_F(ViewServices, EndEditBoxAnswersTheBoxTheEditMade) {
    object *p = patcher();
    object *b = newobject_sprintf(p, "@qorclass newobj @text \"+ 1\" @patching_rect 10 10 60 22");
    patcherview *x = view(p);
    ASSERT_NE(x, nullptr);
    object_method(&x->ob, S("insertboxtext"), b, const_cast<char *>("* 3"));
    object *ended = static_cast<object *>(object_method(&x->ob, S("endeditbox")));
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(ended, jpatcher_get_firstobject(p)) << "the box now in the patcher";
    EXPECT_EQ(BoxComponent::boxText(reinterpret_cast<t_jbox *>(ended)), "* 3");
}

}  // namespace
