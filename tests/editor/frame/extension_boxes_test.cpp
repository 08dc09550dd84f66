// The boxes that dock a patcher file into their patcher's windows, on an
// Xvfb of the test's own with the test's copy of the toolkit, the patcher
// view, the frame and the two box classes: one transport bar per patcher,
// the sidebar tab's drawer width, "int" against the open state, a missing
// file or icon, the hosted patcher's rectangle, and what deleting a box
// takes with it (the drawer, the button, the hosted patcher and its views).
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>

#include "editor/frame/extension_boxes.h"
#include "frame_window_fixture.h"
#include "qor/qor_pathcache.h"
#include "quiet_core_table.h"
#include "test_support.h"

namespace {

using namespace qor::test;

class ExtensionBoxes : public FrameWindow {
protected:
    static void SetUpTestSuite() {
        FrameWindow::SetUpTestSuite();
        ASSERT_TRUE(register_own_copy("box", "sidebarextension", sidebarextension_initclass));
        ASSERT_TRUE(register_own_copy("box", "topbarextension", topbarextension_initclass));
        auto &calls = qor::editor::patcherframe_table();
        calls.close_patcher_drawer = [](void *f, symbol *name) { frame_of_pointer(f)->closePatcherDrawer(name); };
    }
    void SetUp() override {
        FrameWindow::SetUp();
        if (IsSkipped()) return;
        root_ = scratch_folder("extension-boxes");
        char name[QOR_PATH_CHARS];
        ASSERT_EQ(path_frompathname(root_.c_str(), &folder_, name), 0);
        path_addpath(folder_, 0, 0);
        std::ofstream(root_ + "/eb_icon.svg") << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"/>";
        std::ofstream(root_ + "/eb_panel.qorpat") << R"({"patcher": {"boxes": [{"box": {"id": "obj-1",
            "qorclass": "newobj", "text": "* 2", "patching_rect": [10, 10, 60, 22]}}], "lines": []}})";
        path_freecache();
        path_buildcache();
        // The groups an extension's command joins: shown only where added.
        for (const char *group : {"default_excluded", "velkpatcher_hidden", "treskeditor_hidden", "readonlypatcher_hidden"})
            if (!jcommandgroup_contains(S(group), S("eb_none"))) jcommandgroup_new(S(group), 0, nullptr);
        for (const char *id : {"right_patcher", "top_patcher"})
            if (!jtoolbar_lookup(S(id))) jtoolbar_new(S(id), 0, nullptr);
    }
    void TearDown() override {
        FrameWindow::TearDown();
        if (folder_) path_removepath(folder_);
        path_freecache();
    }
    object *box(const std::string &text) {
        void *was = S("#P")->binding;
        S("#P")->binding = patcher;
        object *b = newobject_sprintf(patcher, "@qorclass newobj @text \"%s\" @patching_rect 300 10 100 22", text.c_str());
        S("#P")->binding = static_cast<object *>(was);
        object *o = b ? jbox_getobject(reinterpret_cast<t_jbox *>(b)) : nullptr;
        if (o) boxes[o] = reinterpret_cast<t_jbox *>(b);
        return o;
    }
    // The patcher frees a deleted box at low priority, served here.
    void delete_box(object *o) {
        jpatcher_deleteobj(patcher, boxes[o]);
        sched_dequeue();
        sysqelem_dequeue();
    }
    auto *ext(object *o) { return reinterpret_cast<qor::editor::frame::t_barextension *>(o); }
    void command(const char *name) {
        atom a;
        atom_setsym(&a, S(name));
        atom rv;
        object_method_typed(root, S("command"), 1, &a, &rv);
        gui_session::dispatch_for(20);
    }
    // Whether the window's toolbars show the command, the patcher's own
    // additions and exclusions counted.
    bool excluded(const char *cmd) {
        return object_method(root, S("toolbarcommandvisible"), S(cmd), reinterpret_cast<void *>(1)) == nullptr;
    }
    std::string root_;
    t_path folder_ = 0;
    std::map<object *, t_jbox *> boxes;
};

TEST_F(ExtensionBoxes, OnlyTheFirstTopBarToBangSuppliesTheTransportBar) {
    load({});
    show();
    object *first = box("topbarextension @cmd eb_transport @name eb_panel.qorpat @toolbaricon eb_icon.svg");
    object *second = box("topbarextension @cmd eb_transport2 @name eb_panel.qorpat @toolbaricon eb_icon.svg");
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(ext(first)->parent, patcher);
    object_method(second, S("int"), reinterpret_cast<void *>(1));
    EXPECT_FALSE(frame->transportBarShown()) << "\"int\" before a \"bang\" does nothing";
    object_method(first, S("bang"));
    object_method(second, S("bang"));
    EXPECT_EQ(ext(first)->registered, 1);
    EXPECT_EQ(ext(second)->registered, 0) << "the key was taken";
    EXPECT_EQ(object_method(patcher, S("lookupbarextension"), S("transportbar")), first);
    command("eb_transport");
    ASSERT_TRUE(frame->transportBarShown());
    ASSERT_NE(ext(first)->hosted, nullptr);
    t_rect r{};
    jpatcher_get_defrect(ext(first)->hosted, &r);
    EXPECT_EQ(r.width, 2500);
    EXPECT_EQ(r.height, 26);
    EXPECT_EQ(frame->transportContainer->getHeight(), 26);
    gui_session::dispatch_for(50);
    snapshot("tabs_transport_bar.png");
}

// The box frees what it hosts: its patcher and its views go with it, and a
// new showing replaces the views of the last one.
TEST_F(ExtensionBoxes, ATopBarFreesItsHostedPatcherAndViews) {
    load({});
    show();
    object *top = box("topbarextension @cmd eb_bar @name eb_panel.qorpat @toolbaricon eb_icon.svg @height 40");
    object_method(top, S("bang"));
    EXPECT_FALSE(excluded("eb_bar")) << "the button shows";
    command("eb_bar");
    ASSERT_TRUE(frame->transportBarShown());
    EXPECT_EQ(frame->transportContainer->getHeight(), 40);
    object *retained = weakptr_new(ext(top)->retainedview);
    command("eb_bar");
    EXPECT_FALSE(frame->transportBarShown());
    command("eb_bar");
    EXPECT_EQ(weakptr_get(retained), nullptr) << "the earlier showing's view is freed";
    object_free(retained);
    object *hosted = weakptr_new(ext(top)->hosted), *view = weakptr_new(ext(top)->retainedview);
    delete_box(top);
    EXPECT_EQ(weakptr_get(hosted), nullptr);
    EXPECT_EQ(weakptr_get(view), nullptr);
    EXPECT_FALSE(frame->transportBarShown());
    EXPECT_TRUE(excluded("eb_bar"));
    object_free(hosted);
    object_free(view);
}

// A top bar asking for a height past the window's shows a bar as high as the
// window, and hiding it or deleting its box (which take a picture of it to
// slide out) is safe; one asking for no height, a negative one or one that
// is not a number gets the usual 26 pixels.
TEST_F(ExtensionBoxes, ATopBarHeightBeyondTheWindowOrNotANumber) {
    load({});
    show();
    struct row {
        double asked;
        int shown;  // 0: the frame's height
    };
    for (const row &r : {row{1e30, 0}, row{1e6, 0}, row{-50, 26}, row{std::numeric_limits<double>::quiet_NaN(), 26},
                         row{40, 40}}) {
        SCOPED_TRACE(r.asked);
        object *top = box("topbarextension @cmd eb_high @name eb_panel.qorpat @toolbaricon eb_icon.svg");
        object_attr_setfloat(top, S("height"), r.asked);
        object_method(top, S("bang"));
        command("eb_high");
        ASSERT_TRUE(frame->transportBarShown());
        EXPECT_EQ(frame->transportContainer->getHeight(), r.shown ? r.shown : frame->getHeight());
        command("eb_high");
        EXPECT_FALSE(frame->transportBarShown());
        command("eb_high");
        delete_box(top);
        EXPECT_FALSE(frame->transportBarShown());
        gui_session::dispatch_for(20);
    }
}

TEST_F(ExtensionBoxes, ASidebarTabSetsTheDrawerWidthItAsksFor) {
    load({});
    show();
    object *side = box("sidebarextension @cmd eb_side @name eb_panel.qorpat @toolbaricon eb_icon.svg @width 350");
    object *plain = box("sidebarextension @cmd eb_plain @name eb_panel.qorpat @toolbaricon eb_icon.svg");
    object_method(side, S("bang"));
    object_method(plain, S("bang"));
    object_attr_setlong(root, S("drawerwidth"), 222);
    command("eb_plain");
    EXPECT_EQ(object_attr_getlong(root, S("drawerwidth")), 222) << "width 0 leaves the drawer alone";
    command("eb_side");
    ASSERT_TRUE(frame->drawerOpen);
    EXPECT_EQ(object_attr_getlong(root, S("drawerwidth")), 350);
    EXPECT_EQ(frame->drawerTab, S("eb_side"));
    ASSERT_NE(ext(side)->hosted, nullptr);
    t_rect r{};
    jpatcher_get_defrect(ext(side)->hosted, &r);
    EXPECT_EQ(r.width, 400);
    EXPECT_EQ(r.height, 400);
    gui_session::dispatch_for(300);
    // "int" 1 on the open extension changes nothing; 0 closes it; 0 again nothing.
    object_method(side, S("int"), reinterpret_cast<void *>(1));
    EXPECT_TRUE(frame->drawerOpen);
    EXPECT_EQ(frame->drawerTab, S("eb_side"));
    object_method(side, S("int"), reinterpret_cast<void *>(0));
    EXPECT_FALSE(frame->drawerOpen);
    object_method(side, S("int"), reinterpret_cast<void *>(0));
    EXPECT_FALSE(frame->drawerOpen);
}

// A width past what a drawer can be opens the drawer as wide as the room
// beside the window allows; one that is not a number asks for no width.
TEST_F(ExtensionBoxes, ASidebarWidthBeyondTheScreenOrNotANumber) {
    load({});
    show();
    object *far = box("sidebarextension @cmd eb_far @name eb_panel.qorpat @toolbaricon eb_icon.svg");
    object *nan = box("sidebarextension @cmd eb_nan @name eb_panel.qorpat @toolbaricon eb_icon.svg");
    object_attr_setfloat(far, S("width"), 1e30);
    object_attr_setfloat(nan, S("width"), std::numeric_limits<double>::quiet_NaN());
    object_method(far, S("bang"));
    object_method(nan, S("bang"));
    object_attr_setlong(root, S("drawerwidth"), 222);
    command("eb_nan");
    ASSERT_TRUE(frame->drawerOpen);
    EXPECT_EQ(object_attr_getlong(root, S("drawerwidth")), 222) << "not a number: the drawer's width stays";
    command("eb_nan");
    gui_session::dispatch_for(300);
    command("eb_far");
    ASSERT_TRUE(frame->drawerOpen);
    EXPECT_GE(object_attr_getlong(root, S("drawerwidth")), 222) << "the widest, not a negative width";
    frame->cancelCurrentWindowAnimation();
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    ASSERT_NE(frame->drawer, nullptr);
    EXPECT_GT(frame->drawer->getWidth(), 222) << "the drawer opens wider than before";
    EXPECT_LE(frame->drawer->getWidth(), area.getWidth());
    EXPECT_LE(frame->getScreenBounds().getRight(), area.getRight());
}

TEST_F(ExtensionBoxes, DeletingTheBoxWhileItsTabShowsClosesTheDrawer) {
    load({});
    show();
    object *side = box("sidebarextension @cmd eb_gone @name eb_panel.qorpat @toolbaricon eb_icon.svg");
    object_method(side, S("bang"));
    command("eb_gone");
    ASSERT_TRUE(frame->drawerOpen);
    delete_box(side);
    EXPECT_FALSE(frame->drawerOpen);
    EXPECT_TRUE(excluded("eb_gone")) << "the button leaves the toolbar";
    EXPECT_EQ(object_method(patcher, S("lookupbarextension"), S("eb_gone")), nullptr);
    gui_session::dispatch_for(300);
}

TEST_F(ExtensionBoxes, AMissingFileHostsAnEmptyPatcherAndAMissingIconNoButton) {
    load({});
    show();
    object *side = box("sidebarextension @cmd eb_lost @name eb_nowhere.qorpat @toolbaricon eb_icon.svg");
    object *noicon = box("sidebarextension @cmd eb_noicon @name eb_panel.qorpat @toolbaricon eb_nothing.svg");
    console heard;
    {
        core_table_scope scope(&heard);
        object_method(side, S("bang"));
        object_method(noicon, S("bang"));
        command("eb_lost");
    }
    EXPECT_TRUE(heard.heard("can't find eb_nowhere.qorpat"));
    EXPECT_TRUE(heard.heard("eb_noicon: can't find toolbar icon eb_nothing.svg"));
    EXPECT_EQ(jcommand_lookup(S("eb_noicon")), nullptr);
    ASSERT_NE(ext(side)->hosted, nullptr);
    EXPECT_EQ(jpatcher_get_firstobject(ext(side)->hosted), nullptr);
}

// --- What goes while the drawer still slides -----------------------------------------------------------

// The drawer's slide runs for a fifth of a second after the tab opens; the
// window, a tab or the box may go before it ends, and what the slide and the
// box still point at must not be used after it went.
TEST_F(ExtensionBoxes, WhatGoesWhileTheDrawerSlides) {
    enum class gone { window, tab, box, window_then_box };
    for (gone what : {gone::window, gone::tab, gone::box, gone::window_then_box}) {
        SCOPED_TRACE(static_cast<int>(what));
        load({{"alpha", 10}});
        show();
        object *side = box("sidebarextension @cmd eb_slide @name eb_panel.qorpat @toolbaricon eb_icon.svg @width 300");
        object_method(side, S("bang"));
        atom a;
        atom_setsym(&a, S("eb_slide"));
        atom rv;
        object_method_typed(root, S("command"), 1, &a, &rv);
        ASSERT_TRUE(frame->drawerOpen);
        ASSERT_TRUE(juce::Desktop::getInstance().getAnimator().isAnimating()) << "the slide is under way";
        object *hosted = weakptr_new(ext(side)->hosted);
        switch (what) {
            case gone::window: close_window(); break;
            case gone::tab: object_attr_setlong(sub(0), S("showontab"), 0); break;
            case gone::box: delete_box(side); break;
            case gone::window_then_box:
                close_window();
                delete_box(side);
                break;
        }
        gui_session::dispatch_for(350);
        if (frame) {
            EXPECT_FALSE(juce::Desktop::getInstance().getAnimator().isAnimating()) << "the slide ended";
        }
        if (what == gone::box || what == gone::window_then_box) {
            EXPECT_EQ(weakptr_get(hosted), nullptr) << "the box took its patcher";
        } else {
            EXPECT_EQ(weakptr_get(hosted), ext(side)->hosted);
            EXPECT_EQ(ext(side)->ownerview, root) << "a closed window's view is forgotten";
            delete_box(side);
        }
        object_free(hosted);
        FrameWindow::TearDown();
        boxes.clear();
    }
}

}  // namespace
