// Window holders and their top-level windows on an Xvfb of the test's own:
// creation, the attributes, the window words of old patcher files and the
// lines written back, cascade placement, background opacity, re-creation of
// the native window, the off-display correction and activation.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/interface/menu_model.h"
#include "atom_builders.h"
#include "displaced_class.h"
#include "desktop/windows/frame_bounds.h"
#include "desktop/windows/top_level_window.h"
#include "desktop/windows/window_holder.h"
#include "desktop/windows/window_order.h"
#include "kernel/model/object_model.h"
#include "message_recorder.h"
#include "quiet_core_table.h"
#include "qor/qor.h"
#include "qor/qor_menus.h"
#include "test_support.h"
#include "toolkit_display.h"
#include "window_manager.h"
#include "window_owner_standin.h"

namespace {

using qor::desktop::top_level_window;
using qor::desktop::window_holder;
using qor::test::new_window_owner;
using qor::test::window_owner;

symbol *S(const char *s) { return gensym(s); }
atom W(const char *word) { return qor::test::S(word); }
atom N(t_atom_long v) { return qor::test::L(v); }

std::vector<atom> atoms_of(t_binbuf *b) {
    std::vector<atom> v;
    long tp = 0, vp = 0;
    atom a;
    while (binbuf_getatom(b, &tp, &vp, &a) == 0) v.push_back(a);
    return v;
}

std::string text_of(t_binbuf *b) {
    t_handle h = sysmem_newhandle(0);
    long len = -1;
    binbuf_totext(b, h, &len);
    std::string s(*h, static_cast<size_t>(std::max(0L, len)));
    sysmem_freehandle(h);
    return s;
}

// The application's receiver as far as windows use it: the two active-window
// attributes, the preferences windows read, and the reference browser.
struct receiver_standin {
    object ob;
    object *activewindow;
    object *activenonfloatingwindow;
    symbol *externaleditor;
    char colortitlebar;
    long browsers_shown;
};

void receiver_showunibrowser(receiver_standin *x, symbol *, long, atom *) { ++x->browsers_shown; }

qorclass *receiver_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_windowsreceiver", nullptr, nullptr, sizeof(receiver_standin), nullptr, 0);
        class_addattr(k, attr_offset_new("activewindow", S("object"), 0, nullptr, nullptr,
                                         offsetof(receiver_standin, activewindow)));
        class_addattr(k, attr_offset_new("activenonfloatingwindow", S("object"), 0, nullptr, nullptr,
                                         offsetof(receiver_standin, activenonfloatingwindow)));
        class_addattr(k, attr_offset_new("externaleditor", S("symbol"), 0, nullptr, nullptr,
                                         offsetof(receiver_standin, externaleditor)));
        class_addattr(k, attr_offset_new("colortitlebar", S("char"), 0, nullptr, nullptr,
                                         offsetof(receiver_standin, colortitlebar)));
        class_addmethod(k, qor::kernel::as_method(receiver_showunibrowser), "showunibrowser", ARG_ATOMS, 0);
        return k;
    }();
    return c;
}

class Windows : public qor::test::toolkit_display_test {
protected:
    static void SetUpTestSuite() {
        if (qor::test::program_display().name().empty()) return;
        setenv("DISPLAY", qor::test::program_display().name().c_str(), 1);
        start_toolkit(nullptr);
        // This program's copy of the window classes, not the library's.
        if (!qor::test::register_own_copy("nobox", "jwind", jwind_initclass))
            ADD_FAILURE() << "the test's window class is not the one found by name";
    }
    void TearDown() override {
        for (window_holder *h : holders_) object_free(h);
        for (window_owner *o : owners_) object_free(o);
        if (receiver_) {
            S("qor")->binding = nullptr;
            object_free(receiver_);
        }
    }

    window_holder *holder_for(window_owner *o) {
        atom a;
        atom_setobj(&a, &o->ob);
        auto *h = static_cast<window_holder *>(object_new_typed(S("nobox"), S("jwind"), 1, &a));
        if (h) holders_.push_back(h);
        return h;
    }
    window_owner *owner(double x = 0, double y = 0, double w = 300, double h = 200) {
        owners_.push_back(new_window_owner(x, y, w, h));
        return owners_.back();
    }
    void free_holder(window_holder *h) {
        std::erase(holders_, h);
        object_free(h);
    }
    static void window_words(window_holder *h, const std::vector<atom> &words) {
        object_method(h, S("window"), nullptr, static_cast<long>(words.size()), const_cast<atom *>(words.data()));
    }
    static long flag(window_holder *h, const char *name) { return static_cast<long>(object_attr_getlong(h, S(name))); }
    // The content rectangle relative to the main display's user area.
    static juce::Point<int> offset(window_holder *h) {
        const auto corner = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea.getTopLeft();
        return h->component->getScreenPosition() - corner;
    }
    receiver_standin *bind_receiver() {
        receiver_ = static_cast<receiver_standin *>(object_alloc(receiver_class()));
        receiver_->externaleditor = S("");
        S("qor")->binding = receiver_;
        return receiver_;
    }

    std::vector<window_holder *> holders_;
    std::vector<window_owner *> owners_;
    receiver_standin *receiver_ = nullptr;
};

// --- The holder ------------------------------------------------------------------------

TEST_F(Windows, AHolderNeedsAnOwnerObject) {
    atom sym;
    atom_setsym(&sym, S("owner"));
    EXPECT_EQ(object_new_typed(S("nobox"), S("jwind"), 1, &sym), nullptr);
    EXPECT_EQ(object_new_typed(S("nobox"), S("jwind"), 0, nullptr), nullptr);
    atom none;
    atom_setobj(&none, nullptr);
    EXPECT_EQ(object_new_typed(S("nobox"), S("jwind"), 1, &none), nullptr);

    window_owner *o = owner();
    window_holder *h = holder_for(o);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->component, nullptr);
    EXPECT_FALSE(h->component->isVisible());  // shown by "vis" only
    EXPECT_EQ(object_attr_getobj(h, S("assoc")), &o->ob);
    EXPECT_EQ(object_method(h, S("getassoc")), &o->ob);
    // The command target reads as it was set: the owner at first.
    EXPECT_EQ(object_attr_getobj(h, S("commandtarget")), &o->ob);
    window_owner *other = owner();
    object_attr_setobj(h, S("commandtarget"), &other->ob);
    EXPECT_EQ(object_attr_getobj(h, S("commandtarget")), &other->ob);
    object_attr_setobj(h, S("commandtarget"), &o->ob);
}

TEST_F(Windows, FlagWordsQueueTwentyAndStopAtANumber) {
    window_holder *h = holder_for(owner());
    ASSERT_NE(h, nullptr);
    std::vector<atom> words{W("flags")};
    for (int i = 0; i < 25; ++i) words.push_back(W(i % 2 ? "grow" : "nogrow"));
    window_words(h, words);
    EXPECT_EQ(h->pending_count, 20);

    object_method(h, S("jw_exec"));
    EXPECT_EQ(h->pending_count, 0);
    window_words(h, {W("flags"), W("float"), N(3), W("nozoom")});
    ASSERT_EQ(h->pending_count, 1);
    EXPECT_EQ(h->pending_flags[0], S("float"));
}

TEST_F(Windows, SizeThenExecSetsTheOwnersRectangle) {
    window_owner *o = owner();
    window_holder *h = holder_for(o);
    ASSERT_NE(h, nullptr);
    window_words(h, {W("size"), N(100), N(100), N(500), N(400)});
    EXPECT_EQ(o->inhibit, 0);  // nothing before "exec"
    window_words(h, {W("exec")});
    EXPECT_EQ(o->inhibit, 1);
    EXPECT_EQ(std::vector<double>(o->rect, o->rect + 4), (std::vector<double>{100, 100, 400, 300}));
    // Any other count is ignored.
    window_words(h, {W("size"), N(1), N(2), N(3)});
    EXPECT_EQ(h->pending_kind, 0);
}

TEST_F(Windows, ContentLimitsAreClampedAndGiveWayToPlainLimits) {
    window_holder *h = holder_for(owner());
    ASSERT_NE(h, nullptr);
    window_words(h, {W("constraincontent"), N(3), N(3)});
    EXPECT_EQ(std::vector<int>(h->content_limits, h->content_limits + 4), (std::vector<int>{5, 5, 32768, 32768}));

    t_binbuf *b = binbuf_new();
    object_method(h, S("savewindow"), b, S("#P"));
    EXPECT_NE(text_of(b).find("constraincontent 5 5 32768 32768"), std::string::npos);

    window_words(h, {W("constrain"), N(200), N(100), N(40000)});
    EXPECT_EQ(std::vector<int>(h->content_limits, h->content_limits + 4), (std::vector<int>{0, 0, 0, 0}));
    binbuf_clear(b);
    object_method(h, S("savewindow"), b, S("#P"));
    EXPECT_NE(text_of(b).find("constrain 200 100 32768 32768"), std::string::npos);
    object_free(b);
}

TEST_F(Windows, WindowWithoutWordsIsAnError) {
    window_holder *h = holder_for(owner());
    ASSERT_NE(h, nullptr);
    const int before = qor::test::log_count("patcher: window: bad arguments");
    window_words(h, {});
    window_words(h, {N(4)});
    ASSERT_TRUE(qor::test::log_caught_up());
    EXPECT_EQ(qor::test::log_count("patcher: window: bad arguments"), before + 2);
    window_words(h, {W("nosuchword")});  // finds no method, does nothing
    EXPECT_EQ(h->pending_count, 0);
}

TEST_F(Windows, SavedLinesRebuildTheWindow) {
    window_owner *o = owner(0, 300, 320, 240);
    std::copy(std::begin(o->windowrect), std::end(o->windowrect), o->rect);  // its view fills the window
    window_holder *h = holder_for(o);
    ASSERT_NE(h, nullptr);
    object_attr_setlong(h, S("hasgrow"), 0);
    object_attr_setlong(h, S("hasclose"), 0);
    object_attr_setlong(h, S("floating"), 1);
    object_attr_setlong(h, S("hasmenu"), 0);
    object_attr_setlong(h, S("hastitlebar"), 0);
    window_words(h, {W("constrain"), N(80), N(90), N(1000), N(900)});

    t_binbuf *b = binbuf_new();
    object_method(h, S("savewindow"), b, S("#P"));
    const std::string text = text_of(b);
    EXPECT_NE(text.find("window flags nogrow noclose zoom float nomenu minimize"), std::string::npos) << text;
    EXPECT_NE(text.find("window notitle"), std::string::npos) << text;

    // Read back into a fresh window, line by line.
    window_owner *copy_owner = owner(0, 500, 100, 100);
    window_holder *copy = holder_for(copy_owner);
    ASSERT_NE(copy, nullptr);
    std::vector<atom> line;
    for (const atom &a : atoms_of(b)) {
        if (atom_gettype(&a) == ATOM_SEMI) {
            if (line.size() > 2) window_words(copy, std::vector<atom>(line.begin() + 2, line.end()));
            line.clear();
        } else {
            line.push_back(a);
        }
    }
    for (const char *name : {"hasgrow", "hasclose", "haszoom", "floating", "hasmenu", "hasminimize", "hastitlebar"})
        EXPECT_EQ(flag(copy, name), flag(h, name)) << name;
    auto *k = copy->component->getConstrainer();
    EXPECT_EQ(k->getMinimumWidth(), 80);
    EXPECT_EQ(k->getMaximumHeight(), 900);
    // The size goes to the owner, which places its view.
    EXPECT_EQ(copy_owner->inhibit, 1);
    EXPECT_EQ(std::vector<double>(copy_owner->rect, copy_owner->rect + 4), (std::vector<double>{0, 300, 320, 240}));
    object_free(b);
}

// The saved size is the owner's view rectangle (left, top, right, bottom,
// truncated), wherever the window's content lies.
TEST_F(Windows, TheSavedSizeIsTheOwnersViewRectangle) {
    auto saved_size = [](window_holder *h) {
        t_binbuf *b = binbuf_new();
        object_method(h, S("savewindow"), b, S("#P"));
        const std::string text = text_of(b);
        object_free(b);
        const std::size_t at = text.find("window size ");
        return at == std::string::npos ? text : text.substr(at, text.find(';', at) - at);
    };
    window_owner *o = owner(0, 300, 320, 240);
    window_holder *h = holder_for(o);
    ASSERT_NE(h, nullptr);
    const double view[4] = {40.7, 60.2, 200.6, 100.5};
    std::copy(std::begin(view), std::end(view), o->rect);
    EXPECT_EQ(saved_size(h), "window size 40 60 241 160");
}

TEST_F(Windows, StyleGettersAnswerZeroOrOne) {
    window_holder *h = holder_for(owner());
    ASSERT_NE(h, nullptr);
    for (const char *name : {"hastitlebar", "hasgrow", "floating", "ishud"}) {
        for (long v : {1L, 0L, 7L}) {
            object_attr_setlong(h, S(name), v);
            EXPECT_EQ(flag(h, name), v ? 1 : 0) << name << " " << v;
        }
    }
}

// getrect and setrect answer -1 when they succeed.
TEST_F(Windows, RectanglesAnswerMinusOneOnSuccess) {
    window_holder *h = holder_for(owner(0, 300, 320, 240));
    ASSERT_NE(h, nullptr);
    t_rect r{1, 2, 3, 4};
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(object_method(h, S("getrect"), &r)), -1);
    EXPECT_EQ(r.height, 240);
    EXPECT_EQ(r.width, 320);
    t_rect to{140.5, 160, 200, 100.4};
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(object_method(h, S("setrect"), &to)), -1);
    object_method(h, S("getrect"), &r);
    EXPECT_EQ(r.x - juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea.getX(), 141);
    EXPECT_EQ(r.height, 100);
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(object_method(h, S("getrect"), nullptr)), 0);

    // Without a window nothing is written.
    delete h->component;
    h->component = nullptr;
    t_rect kept{1, 2, 3, 4};
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(object_method(h, S("getrect"), &kept)), 0);
    EXPECT_EQ(kept.x, 1);
    EXPECT_EQ(kept.height, 4);
    long ac = 0;
    atom *av = nullptr;
    EXPECT_EQ(object_attr_getvalueof(h, S("hastitlebar"), &ac, &av), QOR_ERR_GENERIC);
}

TEST_F(Windows, TitleSetOnTheHolderRetitlesTheWindow) {
    window_owner *o = owner();
    window_holder *h = holder_for(o);
    ASSERT_NE(h, nullptr);
    object_attr_setsym(h, S("title"), S("Patch One"));
    EXPECT_EQ(o->title, S("Patch One"));
    EXPECT_EQ(h->component->getName(), "Patch One");
    object_attr_setlong(h, S("dirty"), 1);
    EXPECT_EQ(h->component->getName(), "*Patch One");
}

TEST_F(Windows, AMaximisedWindowIsNotZoomed) {
    window_holder *h = holder_for(owner());
    ASSERT_NE(h, nullptr);
    object_method(h, S("vis"));
    object_attr_setlong(h, S("zoomed"), 1);
    dispatch_until([] { return false; }, 100);
    EXPECT_EQ(flag(h, "zoomed"), 0);
    EXPECT_EQ(flag(h, "fullscreen"), 0);
}

// --- The top-level window ------------------------------------------------------------------

TEST_F(Windows, NewWindowsCascade) {
    std::vector<window_holder *> h;
    for (int i = 0; i < 3; ++i) h.push_back(holder_for(owner()));
    EXPECT_EQ(offset(h[0]), juce::Point<int>(25, 47));
    EXPECT_EQ(offset(h[1]), juce::Point<int>(50, 72));
    EXPECT_EQ(offset(h[2]), juce::Point<int>(75, 97));

    free_holder(h[0]);  // its place is free again
    window_holder *fourth = holder_for(owner());
    EXPECT_EQ(offset(fourth), juce::Point<int>(25, 47));

    fourth->component->setTopLeftPosition(fourth->component->getX() + 1, fourth->component->getY());
    EXPECT_EQ(fourth->component->cascadeSlot(), 127);
    EXPECT_EQ(offset(holder_for(owner())), juce::Point<int>(25, 47));

    window_holder *placed = holder_for(owner(0, 300));
    EXPECT_EQ(placed->component->cascadeSlot(), 127);
    EXPECT_EQ(placed->component->getY(), 300);
}

TEST_F(Windows, TitleBarsMakeWindowsOpaque) {
    struct row {
        bool plain, enable_transparent;
        bool opaque;
    };
    for (const row &r : {row{false, false, true}, row{true, false, false}, row{false, true, false}}) {
        window_owner *o = owner(0, 300);
        o->bgcolor[3] = 0.5;
        o->transparent_with_title = r.enable_transparent;
        window_holder *h = holder_for(o);
        if (r.plain) object_attr_setlong(h, S("hastitlebar"), 0);
        EXPECT_EQ(h->component->getOwnerBackgroundColor().isOpaque(), r.opaque)
            << r.plain << " " << r.enable_transparent;
    }
}

TEST_F(Windows, StyleChangesReCreateTheNativeWindowOnce) {
    window_owner *o = owner(0, 300);
    window_holder *h = holder_for(o);
    const auto count = [&] { return std::count(o->log->begin(), o->log->end(), "recreate_invis"); };

    o->transparent_with_title = 1;
    double half[4] = {0.2, 0.3, 0.4, 0.5};
    object_attr_setdouble_array(o, S("bgcolor"), 4, half);  // opaque to transparent
    EXPECT_EQ(count(), 1);
    object_attr_setdouble_array(o, S("bgcolor"), 4, half);  // same opacity
    EXPECT_EQ(count(), 1);

    window_words(h, {W("flags"), W("float"), W("noclose"), W("nozoom")});
    window_words(h, {W("notitle")});
    window_words(h, {W("exec")});
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(std::count(o->log->begin(), o->log->end(), "recreate_vis"), 2);
    EXPECT_EQ(flag(h, "floating"), 1);
    EXPECT_EQ(flag(h, "hastitlebar"), 0);
    EXPECT_EQ(flag(h, "hasclose"), 0);
}

TEST_F(Windows, TitleBarsOffEveryDisplayAreBroughtBack) {
    const auto user = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    struct row {
        int x, y;
        bool moves;
    };
    for (const row &r : {row{user.getX() + 200, user.getBottom() + 400, true},
                         row{user.getX() + 200, user.getBottom() - 60, false}}) {
        window_holder *h = holder_for(owner(r.x, r.y, 400, 600));
        object_method(h, S("vis"));
        dispatch_until([&] { return h->component->getPeer() != nullptr; });
        object_method(h, S("moveifoffdisplay"));
        const juce::Point<int> expected = r.moves ? user.getTopLeft() + juce::Point<int>(100, 100)
                                                  : juce::Point<int>(r.x, r.y);
        EXPECT_EQ(h->component->getScreenPosition(), expected) << r.y;
    }
}

// A window is never made larger than all the displays together, whether its
// owner's rectangle asks for it at the start or a rectangle set later does
// (a 30,000 pixel square window crashed its first paint); a window that fits
// keeps its size.
TEST_F(Windows, AWindowIsNoLargerThanTheDisplays) {
    juce::Rectangle<int> all;
    for (const auto &d : juce::Desktop::getInstance().getDisplays().displays)
        all = all.isEmpty() ? d.totalArea : all.getUnion(d.totalArea);
    ASSERT_FALSE(all.isEmpty());
    struct row {
        double w, h;
        bool at_start;
    };
    for (const row &r : {row{30000, 30000, true}, row{1e9, 200, true}, row{30000, 30000, false}}) {
        window_holder *h = holder_for(r.at_start ? owner(40, 60, r.w, r.h) : owner(40, 60, 300, 200));
        ASSERT_NE(h, nullptr);
        if (!r.at_start) {
            t_rect big{40, 60, r.w, r.h};
            object_method(h, S("setrect"), &big);
        }
        object_method(h, S("vis"));
        dispatch_until([&] { return h->component->getPeer() != nullptr; });
        EXPECT_LE(h->component->getWidth(), all.getWidth()) << r.w << " " << r.at_start;
        EXPECT_LE(h->component->getHeight(), all.getHeight()) << r.h << " " << r.at_start;
        free_holder(h);
    }
    window_holder *h = holder_for(owner(40, 60, 300, 200));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->component->getBounds(), h->component->getBoundsForContentComponentBounds(40, 60, 300, 200));
}

TEST_F(Windows, DraggingTheTopEdgeKeepsTheBottomEdge) {
    window_holder *h = holder_for(owner(100, 100, 300, 200));
    window_words(h, {W("constrain"), N(50), N(50), N(1000), N(400)});
    auto *k = h->component->getConstrainer();
    juce::Rectangle<int> bounds(100, 100 - 500, 300, 700);
    k->checkBounds(bounds, h->component->getBounds(), juce::Desktop::getInstance().getDisplays().getTotalBounds(true),
                   true, false, false, false);
    EXPECT_EQ(bounds.getBottom(), 300);
    EXPECT_EQ(bounds.getHeight(), 400);
}

// A patcher frame as the owner's content: 34 pixels of toolbar on each side
// of its canvas.
struct fake_frame : juce::Component, qor::desktop::PatcherFrameBounds {
    bool isAnimatingWindowBounds() const override { return animating; }
    juce::Rectangle<int> getPatcherComponentBoundsForPatcherFrameComponentBounds(juce::Rectangle<int> f) const override {
        return f.reduced(34);
    }
    juce::Rectangle<int> getBoundsForPatcherComponentBounds(juce::Rectangle<int> c) const override {
        return c.expanded(34);
    }
    bool animating = false;
};

TEST_F(Windows, APatcherWindowsLimitsHoldItsCanvasNotItsFrame) {
    struct row {
        const char *what;
        bool animating;
        double aspect;
        bool top, left, bottom, right;
        juce::Rectangle<int> proposed;  // content bounds the user drags to
        juce::Rectangle<int> expected;  // content bounds the constrainer leaves
    };
    // Limits 100 × 80 to 400 × 300 on the canvas: the frame may be 68 more.
    const row rows[] = {
        {"right edge below the least", false, 0, false, false, false, true, {100, 100, 120, 200}, {100, 100, 168, 200}},
        {"right edge past the most", false, 0, false, false, false, true, {100, 100, 600, 200}, {100, 100, 468, 200}},
        {"left edge keeps the right", false, 0, false, true, false, false, {250, 100, 100, 200}, {182, 100, 168, 200}},
        {"top edge keeps the bottom", false, 0, true, false, false, false, {100, 250, 300, 100}, {100, 202, 300, 148}},
        {"bottom edge within limits", false, 0, false, false, true, false, {100, 100, 300, 250}, {100, 100, 300, 250}},
        {"while the frame animates", true, 0, false, false, false, true, {100, 100, 120, 200}, {100, 100, 120, 200}},
        {"the owner keeps an aspect", false, 2.0, false, false, false, true, {100, 100, 300, 250}, {100, 100, 300, 250}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        window_owner *o = owner(100, 100, 300, 200);
        auto *frame = new fake_frame();
        delete o->content;
        o->content = frame;
        frame->animating = r.animating;
        window_holder *h = holder_for(o);
        ASSERT_NE(h, nullptr);
        object_method(h, S("vis"));
        dispatch_until([&] { return frame->getPeer() != nullptr; });
        auto *k = h->component->getConstrainer();
        k->setSizeLimits(100, 80, 400, 300);
        // The window around the content, as the toolkit proposes it.
        auto around = [&](juce::Rectangle<int> c) {
            return h->component->getBoundsForContentComponentBounds(c.getX(), c.getY(), c.getWidth(), c.getHeight());
        };
        o->aspect = r.aspect;
        juce::Rectangle<int> bounds = around(r.proposed);
        juce::BorderSize<int> edge;
        if (auto size = frame->getPeer()->getFrameSizeIfPresent()) edge = *size;
        bounds = edge.addedTo(bounds);
        k->checkBounds(bounds, h->component->getBounds(), juce::Desktop::getInstance().getDisplays().getTotalBounds(true),
                       r.top, r.left, r.bottom, r.right);
        juce::Rectangle<int> expected = around(r.expected);
        // The owner's answer is the window's rectangle (its height half its width here).
        if (r.aspect > 0) expected.setHeight(static_cast<int>(expected.getWidth() / r.aspect));
        EXPECT_EQ(bounds, edge.addedTo(expected));
        o->aspect = 0;
    }
}

TEST_F(Windows, AHudWindowIsDarkAndTitleBarsTakeTheThemesToolbarColour) {
    receiver_standin *r = bind_receiver();
    window_owner *o = owner(100, 150);
    window_holder *h = holder_for(o);
    object_method(h, S("vis"));
    auto *standard = &juce::LookAndFeel::getDefaultLookAndFeel();
    EXPECT_EQ(&h->component->getLookAndFeel(), standard);
    object_attr_setlong(h, S("ishud"), 1);
    EXPECT_NE(&h->component->getLookAndFeel(), standard);
    EXPECT_LT(h->component->getLookAndFeel().findColour(juce::PopupMenu::backgroundColourId).getBrightness(), 0.3f);
    object_attr_setlong(h, S("ishud"), 0);
    EXPECT_EQ(&h->component->getLookAndFeel(), standard);

    h->component->updateBackgroundColor();
    EXPECT_FALSE(h->component->titleBarColour()) << "the preferences do not colour title bars";
    r->colortitlebar = 1;
    h->component->updateBackgroundColor();
    ASSERT_TRUE(h->component->titleBarColour());
    const char *name = h->component->isActiveWindow() ? "toolbar_background_active" : "toolbar_background_inactive";
    uint32_t theme = 0;
    jcolor_getjucecolor(S(name), &theme);
    EXPECT_EQ(*h->component->titleBarColour(), juce::Colour(theme)) << name;
    // A window with a transparent background keeps the system's title bar.
    o->transparent_with_title = 1;
    o->bgcolor[3] = 0.5;
    h->component->updateBackgroundColor();
    EXPECT_FALSE(h->component->titleBarColour());
}

// --- The owner's file and the reference --------------------------------------------------

// The desktop's file services: what a temporary "workspace" object is asked.
std::vector<std::string> g_workspace_asked;
void workspace_reveal(object *, void *folder, const char *name) {
    g_workspace_asked.push_back("reveal " + std::to_string(reinterpret_cast<t_ptr_int>(folder)) + " " + name);
}
void workspace_open(object *, void *folder, const char *name, symbol *editor) {
    g_workspace_asked.push_back("open " + std::to_string(reinterpret_cast<t_ptr_int>(folder)) + " " + name + " " +
                                (editor ? editor->name : "(none)"));
}
void *workspace_new(symbol *, long, atom *);
qorclass *workspace_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("workspace", qor::kernel::as_method(workspace_new), nullptr, sizeof(object), nullptr,
                                ARG_ATOMS, 0);
        class_addmethod(k, qor::kernel::as_method(workspace_reveal), "revealinfinder", ARG_DIRECT, 0);
        class_addmethod(k, qor::kernel::as_method(workspace_open), "open", ARG_DIRECT, 0);
        qor::test::displace_class("nobox", "workspace");  // the program's own, should it exist
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}
void *workspace_new(symbol *, long, atom *) { return object_alloc(workspace_class()); }

// A command target with its own reference: it records the calls and
// answers reference_enable with 0.
std::vector<std::string> g_target_heard;
void target_reference(object *) { g_target_heard.push_back("reference"); }
long target_reference_enable(object *, symbol *what) {
    g_target_heard.push_back(std::string("reference_enable ") + (what ? what->name : ""));
    return 0;
}
qorclass *reference_target_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_referencetarget", nullptr, nullptr, sizeof(object), nullptr, 0);
        class_addmethod(k, qor::kernel::as_method(target_reference), "reference", ARG_DIRECT, 0);
        class_addmethod(k, qor::kernel::as_method(target_reference_enable), "reference_enable", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

TEST_F(Windows, FileMessagesUseTheOwnersFileAndReferenceGoesToTheCommandTarget) {
    // Made (and registered) on first use, before it is looked up by name.
    qorclass *const workspace = workspace_class();
    ASSERT_EQ(class_findbyname(S("nobox"), S("workspace"), nullptr), workspace);
    g_workspace_asked.clear();
    receiver_standin *r = bind_receiver();
    window_owner *o = owner();
    window_holder *h = holder_for(o);
    auto ask = [h](const char *m) { return reinterpret_cast<t_ptr_int>(object_method(h, S(m))); };

    const std::string root = qor::test::scratch_folder("WindowsOwnersFile");
    const std::string file = root + "/notes.txt";
    std::ofstream(file) << "text";
    t_path folder = 0;
    char name[QOR_PATH_CHARS];
    ASSERT_EQ(path_frompathname(file.c_str(), &folder, name), 0);

    // No file, no editor: nothing to do.
    EXPECT_EQ(ask("externaleditor_enabled"), 0);
    ask("showinfinder");
    ask("openexternaleditor");
    EXPECT_TRUE(g_workspace_asked.empty());

    o->filepath = S(file.c_str());
    EXPECT_EQ(ask("externaleditor_enabled"), 0) << "no editor chosen";
    r->externaleditor = S("gedit");
    EXPECT_EQ(ask("externaleditor_enabled"), 1);
    ask("showinfinder");
    ask("openexternaleditor");
    const std::string at = std::to_string(folder);
    EXPECT_EQ(g_workspace_asked, (std::vector<std::string>{"reveal " + at + " notes.txt",
                                                           "open " + at + " notes.txt gedit"}));
    // A path that does not resolve asks nothing.
    g_workspace_asked.clear();
    o->filepath = S((root + "/gone.txt").c_str());
    ask("showinfinder");
    ask("openexternaleditor");
    EXPECT_TRUE(g_workspace_asked.empty());

    // The owner has no reference: the browser shows, and the reference is enabled.
    ask("reference");
    EXPECT_EQ(r->browsers_shown, 1);
    EXPECT_EQ(ask("reference_enable"), 1);
    g_target_heard.clear();
    auto *target = static_cast<object *>(object_alloc(reference_target_class()));
    object_attr_setobj(h, S("commandtarget"), target);
    ask("reference");
    EXPECT_EQ(ask("reference_enable"), 0);
    EXPECT_EQ(g_target_heard, (std::vector<std::string>{"reference", "reference_enable reference"}));
    EXPECT_EQ(r->browsers_shown, 1);
    object_attr_setobj(h, S("commandtarget"), nullptr);
    EXPECT_EQ(ask("reference_enable"), 1) << "without a command target";
    object_free(target);
}

// --- Window queries ----------------------------------------------------------------------

// The patcher passes its "window" words to the holder (as a patcher with a
// window will): a probe method stands in for that.
window_holder *g_queried = nullptr;
void patcher_window_probe(object *p, symbol *, long argc, atom *argv) {
    if (g_queried) object_method(g_queried, S("window"), p, argc, argv);
}

TEST_F(Windows, WindowQueriesAnswerOutOfTheDeliveringThispatcher) {
    static const bool probed = [] {
        qorclass *c = class_findbyname(S("nobox"), S("jpatcher"), nullptr);
        class_addmethod(c, qor::kernel::as_method(patcher_window_probe), "test_windowwords", ARG_ATOMS, 0);
        return true;
    }();
    (void)probed;
    window_owner *o = owner(100, 150, 300, 200);
    const double view[4] = {110, 160, 280, 180};  // its view, inside the window
    std::copy(std::begin(view), std::end(view), o->rect);
    window_holder *h = holder_for(o);
    g_queried = h;
    object *p = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
    ASSERT_NE(p, nullptr);
    t_jbox *box = newobject_fromboxtext(p, "thispatcher");
    ASSERT_NE(box, nullptr);
    object *tp = jbox_get_object(reinterpret_cast<object *>(box));
    auto heard = std::make_unique<qor::test::recorded_outlet>(outlet_nth(tp, 0));
    auto query = [tp](const char *word) {
        atom a;
        atom_setsym(&a, S(word));
        object_method_typed(tp, S("test_windowwords"), 1, &a, nullptr);
    };

    query("getsize");
    query("gettitle");
    query("getwindowrect");
    query("getvisiblecanvasrect");  // the owner has none: nothing
    query("getflags");
    object_attr_setlong(h, S("floating"), 1);
    object_attr_setlong(h, S("hasclose"), 0);
    query("getflags");
    object_attr_setlong(h, S("hastitlebar"), 0);
    query("gettitle");
    EXPECT_EQ(heard->take(),
              (std::vector<std::string>{
                  "window|size|110|160|390|340",  // the owner's view rectangle
                  "window|title", "window|windowrect|100|150|400|350",
                  "window|flags|grow|close|zoom|nofloat|minimize",
                  "window|flags|grow|noclose|zoom|float|minimize", "window|notitle"}));

    // Outside a thispatcher's delivery the queries say nothing.
    window_words(h, {W("gettitle")});
    EXPECT_TRUE(heard->take().empty());
    heard.reset();  // before the outlet goes
    g_queried = nullptr;
    object_free(p);
}

TEST_F(Windows, ActivationTellsTheReceiverAndTheCommandTarget) {
    receiver_standin *qor = bind_receiver();
    window_owner *o = owner();
    window_holder *h = holder_for(o);
    h->component->broughtToFront();
    EXPECT_EQ(qor->activewindow, &h->ob);
    EXPECT_EQ(qor->activenonfloatingwindow, &h->ob);
    EXPECT_EQ(h->active, 1);
    EXPECT_NE(std::find(o->log->begin(), o->log->end(), "activate -1"), o->log->end());

    free_holder(h);
    EXPECT_EQ(qor->activewindow, nullptr);
    EXPECT_EQ(qor->activenonfloatingwindow, nullptr);
}

// A window raised without the focus (the window order restacks, a patch
// shows a window) while another holds it does not take the active window
// from it: key shortcuts go where the keys go, and Ctrl-W typed in the
// focused window would otherwise close the one raised behind it.
TEST_F(Windows, AWindowRaisedWithoutTheFocusLeavesTheFocusedOneActive) {
    receiver_standin *qor = bind_receiver();
    window_holder *focused = holder_for(owner(20, 40));
    window_holder *raised = holder_for(owner(360, 40));
    object_method(focused, S("vis"));
    object_method(raised, S("vis"));
    // The focus goes to a component of the window that takes it, as a
    // patcher view's canvas does; asked again until the window is mapped.
    juce::Component field;
    field.setWantsKeyboardFocus(true);
    juce::Component *content = focused->component->getContentComponent();
    ASSERT_NE(content, nullptr);
    field.setBounds(0, 0, 40, 20);
    content->addAndMakeVisible(field);
    if (!dispatch_until([&] {
            if (focused->component->isActiveWindow()) return true;
            focused->component->toFront(true);
            field.grabKeyboardFocus();
            return false;
        }, 3000))
        GTEST_SKIP() << "the display gives no window the keyboard focus";
    ASSERT_EQ(qor->activewindow, &focused->ob);

    raised->component->toFront(false);
    dispatch_until([] { return false; }, 100);
    EXPECT_TRUE(focused->component->isActiveWindow());
    EXPECT_EQ(qor->activewindow, &focused->ob);
    EXPECT_EQ(qor->activenonfloatingwindow, &focused->ob);
    content->removeChildComponent(&field);
}

// --- Window order ----------------------------------------------------------------------------

using qor::test::window_manager;

TEST_F(Windows, TheOrderRunsFrontToBack) {
    for (bool with_manager : {false, true}) {
        SCOPED_TRACE(with_manager ? "openbox" : "no window manager");
        std::unique_ptr<window_manager> wm;
        if (with_manager) {
            wm = std::make_unique<window_manager>();
            if (!dispatch_until([&] { return wm->running(atoms_); }, 5000)) {
                ADD_FAILURE() << "openbox did not start";
                continue;
            }
        }
        EXPECT_EQ(cocoa_utils_topwindow(), nullptr);
        EXPECT_EQ(cocoa_utils_bottomwindow(), nullptr);

        window_holder *back = holder_for(owner(0, 300));
        window_holder *front = holder_for(owner(0, 400));
        object_method(back, S("vis"));
        void *back_view = back->component->getContentComponent();
        ASSERT_NE(back_view, nullptr);
        dispatch_until([&] { return cocoa_utils_topwindow() == back_view; });
        object_method(front, S("vis"));
        void *front_view = front->component->getContentComponent();
        EXPECT_TRUE(dispatch_until([&] { return cocoa_utils_topwindow() == front_view; }));
        EXPECT_EQ(cocoa_utils_bottomwindow(), back_view);
        EXPECT_EQ(cocoa_utils_prevwindow(front_view), back_view);  // wraps around
        EXPECT_EQ(cocoa_utils_nextwindow(front_view), back_view);
        EXPECT_EQ(cocoa_utils_nextwindow(back_view), nullptr);
        EXPECT_EQ(cocoa_utils_prevwindow(back_view), front_view);
        // The holders walk the same order.
        EXPECT_EQ(object_attr_getobj(front, S("next")), &back->ob);
        EXPECT_EQ(object_attr_getobj(front, S("prev")), &back->ob);
        EXPECT_EQ(object_attr_getobj(back, S("next")), nullptr);
        EXPECT_EQ(object_attr_getobj(back, S("prev")), &front->ob);

        free_holder(back);
        free_holder(front);
        dispatch_until([] { return false; }, 50);
    }
}

// Under a window manager the content of a window shows where it was asked to
// be, and new windows still cascade. The manager puts a new window's frame
// where the window itself was asked to be, so the content landed lower by
// the frame's title bar (a patcher saved and opened again crept down each
// time), and its placement counted as the user's move, which let every new
// window take the first cascade place.
TEST_F(Windows, AWindowManagersFrameNeitherMovesTheContentNorEndsTheCascade) {
    window_manager wm;
    if (!dispatch_until([&] { return wm.running(atoms_); }, 5000)) GTEST_SKIP() << "openbox did not start";
    const auto framed = [](window_holder *h) {
        auto *peer = h->component->getPeer();
        return peer && peer->getFrameSizeIfPresent() && peer->getFrameSizeIfPresent()->getTop() > 0;
    };
    window_holder *placed = holder_for(owner(200, 300, 400, 300));
    const auto user = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    window_holder *top = holder_for(owner(user.getX() + 300, user.getY() + 4, 300, 200));
    std::vector<window_holder *> cascading;
    for (int i = 0; i < 3; ++i) cascading.push_back(holder_for(owner()));
    const juce::Point<int> asked = placed->component->getPosition();
    for (window_holder *h : cascading) object_method(h, S("vis"));
    object_method(placed, S("vis"));
    object_method(top, S("vis"));
    ASSERT_TRUE(dispatch_until([&] {
        return framed(placed) && framed(top) && std::all_of(cascading.begin(), cascading.end(), framed);
    }, 5000));
    dispatch_until([] { return false; }, 300);  // the manager's placements and ours settle
    EXPECT_EQ(placed->component->getPosition(), asked);
    EXPECT_EQ(placed->component->contentScreenBounds().getPosition(), juce::Point<int>(200, 300));
    // Asked to be at the display's very top, a window keeps its title bar on it.
    const int title = top->component->getPeer()->getFrameSizeIfPresent()->getTop();
    EXPECT_EQ(top->component->getPosition(), juce::Point<int>(user.getX() + 300, user.getY() + title));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cascading[static_cast<size_t>(i)]->component->cascadeSlot(), i);
        EXPECT_EQ(offset(cascading[static_cast<size_t>(i)]), juce::Point<int>(25 + 25 * i, 47 + 25 * i));
    }
    // A move after the placement is the user's: the place is free again.
    cascading[0]->component->setTopLeftPosition(cascading[0]->component->getX() + 40, cascading[0]->component->getY());
    EXPECT_EQ(cascading[0]->component->cascadeSlot(), 127);
    for (window_holder *h : cascading) free_holder(h);
    free_holder(placed);
    free_holder(top);
    dispatch_until([] { return false; }, 50);
}

// With the window class registered but no window list yet, an open patcher
// is still found (it was not: the class's missing "iterate" answered
// nothing).
TEST_F(Windows, AnOpenPatcherIsFoundWithTheWindowClassRegistered) {
    const std::string root = qor::test::scratch_folder("WindowsFindOpenPatcher");
    std::ofstream(root + "/found.qorpat") << R"({"patcher": {"boxes": []}})";
    t_path folder = 0;
    char name[QOR_PATH_CHARS];
    ASSERT_EQ(path_frompathname(root.c_str(), &folder, name), 0);
    EXPECT_EQ(loader_findtoplevelwindow("found.qorpat", folder), nullptr);
    object *p = intload("found.qorpat", folder, nullptr, 0, nullptr, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(loader_findtoplevelwindow("found.qorpat", folder), p);
    object_free(p);
    EXPECT_EQ(loader_findtoplevelwindow("found.qorpat", folder), nullptr);
}

// --- Menus -----------------------------------------------------------------------------

using qor::app::QorMenuModel;

// A menu of items: "-" a separator, a text an item; ids by position (0: none).
t_jm *make_menu(const char *title, std::vector<std::pair<const char *, long>> items) {
    t_jm *m = jm_new(0, title);
    for (const auto &[text, id] : items) {
        if (std::string(text) == "-") {
            jm_appendseparator(m);
            continue;
        }
        jm_appenditem(m, text);
        jm_setcmdid(m, jm_itemcount(m), id);
    }
    return m;
}

struct item_seen {
    std::string text;
    int id;
    bool enabled, ticked, separator, header, submenu;
};

std::vector<item_seen> items_of(const juce::PopupMenu &menu) {
    std::vector<item_seen> out;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();) {
        const auto &i = it.getItem();
        out.push_back({i.text.toStdString(), i.itemID, i.isEnabled, i.isTicked, i.isSeparator, i.isSectionHeader,
                       i.subMenu != nullptr});
    }
    return out;
}

// A fresh bar, installed, and put back afterwards.
class installed_bar {
public:
    installed_bar() : previous_(jm_getbar()), bar_(jm_bar_new()) { jm_setbar(bar_); }
    ~installed_bar() {
        jm_setbar(previous_);
        jm_destroybar(bar_);
    }
    QorMenuModel *operator->() const { return bar_; }
    t_jm_bar *get() const { return bar_; }

private:
    t_jm_bar *previous_, *bar_;
};

TEST_F(Windows, TheBarListsItsMenusAndTheirCommandIdsOnce) {
    installed_bar bar;
    t_jm *file = make_menu("File", {{"Open", 11}, {"Save", 12}, {"-", 0}, {"More", 0}});
    t_jm *more = make_menu("More", {{"Deeper", 13}, {"Again", 11}});
    jm_assignsubmenu(file, 4, more);
    t_jm *apple = make_menu("<apple>", {{"About", 14}});
    jm_insertmenu(file, 0);
    jm_insertmenu(file, 0);
    jm_insertmenu(apple, 0);
    jm_insertmenu(more, -1);  // a submenu only
    const juce::StringArray names = bar->getMenuBarNames();
    EXPECT_FALSE(names.contains("<apple>"));
    EXPECT_EQ(names.joinIntoString("|"), qor::app::application_menu_name() + "|File|File");
    EXPECT_EQ(bar->commandIds(), (std::vector<juce::CommandID>{11, 12, 13, 14}));
    EXPECT_EQ(jm_gethelp(), -1);
    jm_delete(file);
    EXPECT_EQ(jm_bar_menucount(bar.get()), 0);
    jm_delete(more);
    jm_delete(apple);
    EXPECT_EQ(bar->getMenuBarNames().size(), 0);
}

// An item with a shortcut added to a menu after the menu joined the bar (a
// menubar box's File items, an item appended while its bar is installed) is
// shown with its key: the toolkit left it out, as a command it did not know.
TEST_F(Windows, AnItemGivenAShortcutAfterItsMenuJoinedTheBarIsShown) {
    installed_bar bar;
    t_jm *file = make_menu("Later", {{"Open", 31}});
    jm_insertmenu(file, 0);
    jm_setbar(bar.get());
    ASSERT_NE(bar->commandManager(), nullptr);
    jm_appenditem(file, "Do It");
    jm_setcmdid(file, 2, 32);
    jm_setshortcut(file, 32, 1, 'J', 0, 0, 0);
    ASSERT_TRUE(bar->hasKeyPress(32));
    const int index = bar->getMenuBarNames().indexOf("Later");
    ASSERT_GE(index, 0);
    const auto shown = items_of(bar->getMenuForIndex(index, "Later"));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].text, "Do It");
    EXPECT_EQ(shown[1].id, 32);
    EXPECT_NE(bar->commandManager()->getCommandForID(32), nullptr);
    EXPECT_FALSE(bar->commandManager()->getKeyMappings()->getKeyPressesAssignedToCommand(32).isEmpty());
    jm_delete(file);
}

TEST_F(Windows, WithoutADisplayABarMakesNoToolkitCommandManager) {
    const std::string display = std::getenv("DISPLAY");
    unsetenv("DISPLAY");
    t_jm_bar *bar = jm_bar_new();
    t_jm_bar *previous = jm_getbar();
    jm_setbar(bar);
    EXPECT_EQ(bar->commandManager(), nullptr);
    setenv("DISPLAY", display.c_str(), 1);
    jm_setbar(bar);
    EXPECT_NE(bar->commandManager(), nullptr);
    jm_setbar(previous);
    jm_destroybar(bar);
}

TEST_F(Windows, ItemsWithoutIdsAreNumberedFromThreeThousandAtEveryBuild) {
    t_jm *m = make_menu("Ids", {{"first", 0}, {"given", 5}, {"second", 0}});
    const auto one = items_of(qor::app::jm_jucemenu(m, nullptr, true));
    const auto two = items_of(qor::app::jm_jucemenu(m, nullptr, true));
    ASSERT_EQ(one.size(), 3u);
    EXPECT_GE(one[0].id, 3000);
    EXPECT_EQ(one[1].id, 5);
    EXPECT_EQ(one[2].id, one[0].id + 1);
    EXPECT_EQ(two[0].id, one[0].id + 2);
    EXPECT_EQ(two[2].id, one[0].id + 3);
    jm_delete(m);
}

TEST_F(Windows, ShortcutsBecomeToolkitKeyPressesAndTheFirstStays) {
    installed_bar bar;
    struct row {
        long id, type, key, bits, fn;
        int code;
        bool ctrl, shift;
    };
    const row rows[] = {
        {601, 1, 'Q', 1, 0, 'q', true, true},                           // Ctrl+Shift+q
        {602, 2, 0, 0, 3, juce::KeyPress::F1Key + 2, false, false},      // F3 without Ctrl
        {603, 1, 'e', 0, 0, 'e', true, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.id);
        jm_setshortcut(nullptr, r.id, r.type, r.key, r.bits, r.fn, 0);
        jm_setshortcut(nullptr, r.id, 1, 'Z', 0, 0, 0);  // kept out
        juce::ApplicationCommandInfo info(static_cast<juce::CommandID>(r.id));
        bar->getCommandInfo(static_cast<juce::CommandID>(r.id), info);
        ASSERT_EQ(info.defaultKeypresses.size(), 1);
        const juce::KeyPress k = info.defaultKeypresses[0];
        EXPECT_EQ(k.getKeyCode(), r.code);
        EXPECT_EQ(k.getModifiers().isCtrlDown(), r.ctrl);
        EXPECT_EQ(k.getModifiers().isShiftDown(), r.shift);
    }
}

TEST_F(Windows, CommandItemsShowTheItemStateAndAFreedSubmenuLeavesAPlainItem) {
    installed_bar bar;
    t_jm *m = make_menu("Edit", {{"Undo", 701}, {"Redo", 702}, {"Sub", 0}});
    t_jm *sub = make_menu("Sub", {{"Inner", 703}});
    jm_assignsubmenu(m, 3, sub);
    jm_setitem(m, 1, 0);
    jm_checkitem(m, 2, 1);
    jm_setshortcut(nullptr, 701, 1, 'z', 0, 0, 0);
    jm_setshortcut(nullptr, 702, 1, 'z', 1, 0, 0);
    jm_insertmenu(m, 0);
    jm_setbar(bar.get());  // registers the commands
    auto seen = items_of(bar->getMenuForIndex(0, "Edit"));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].id, 701);
    EXPECT_FALSE(seen[0].enabled);
    EXPECT_EQ(seen[1].id, 702);
    EXPECT_TRUE(seen[1].ticked);
    EXPECT_TRUE(seen[2].submenu);
    jm_delete(sub);
    EXPECT_EQ(jm_getsubmenu(m, 3), nullptr);
    seen = items_of(bar->getMenuForIndex(0, "Edit"));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FALSE(seen[2].submenu);
    EXPECT_GE(seen[2].id, 3000);
    jm_delete(m);
}

// The application's receiver as far as menus use it: "updatemenu", which
// here asks for an update in turn.
struct updating_receiver {
    object ob;
    long heard;
};
void updating_receiver_updatemenu(updating_receiver *x, t_jm *) {
    ++x->heard;
    jm_update();
}

TEST_F(Windows, AnUpdateAskedDuringUpdatemenuDoesNothing) {
    static qorclass *c = [] {
        qorclass *k = class_new("test_menureceiver", nullptr, nullptr, sizeof(updating_receiver), nullptr, 0);
        class_addmethod(k, qor::kernel::as_method(updating_receiver_updatemenu), "updatemenu", ARG_DIRECT, 0);
        return k;
    }();
    installed_bar bar;
    auto *qor = static_cast<updating_receiver *>(object_alloc(c));
    S("qor")->binding = qor;
    t_jm *m = make_menu("View", {{"Zoom", 801}});
    jm_insertmenu(m, 0);
    const long before = bar->rebuildsAsked();
    bar->getMenuForIndex(0, "View");
    EXPECT_EQ(qor->heard, 1);
    EXPECT_EQ(bar->rebuildsAsked(), before);
    jm_update();
    EXPECT_EQ(bar->rebuildsAsked(), before + 1);
    S("qor")->binding = nullptr;
    object_free(qor);
    jm_delete(m);
}

TEST_F(Windows, PopupsCutTextsAtEndAndKeepIdsTicksAndStates) {
    t_jm *m = make_menu("Pop", {{"Open<END>more", 1}, {"Locked", 7}, {"Section", 0}, {"-", 0}, {"Sub<end>x", 0}});
    jm_setitem(m, 2, 0);
    jm_checkitem(m, 2, 1);
    jm_setheader(m, 3, 1);
    t_jm *sub = make_menu("Inner", {{"Deep<End>er", 9}});
    jm_assignsubmenu(m, 5, sub);
    const juce::PopupMenu shown = qor::app::popup_conversion(qor::app::jm_jucemenu(m, nullptr, true));
    const auto seen = items_of(shown);
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].text, "Open");
    EXPECT_EQ(seen[0].id, 1);
    EXPECT_EQ(seen[1].id, 7);
    EXPECT_TRUE(seen[1].ticked);
    EXPECT_FALSE(seen[1].enabled);
    EXPECT_EQ(seen[2].text, "Section");
    EXPECT_FALSE(seen[2].header);
    EXPECT_FALSE(seen[2].enabled);
    EXPECT_TRUE(seen[3].separator);
    EXPECT_EQ(seen[4].text, "Sub");
    EXPECT_TRUE(seen[4].submenu);
    juce::PopupMenu::MenuItemIterator it(shown);
    for (int i = 0; i < 5; ++i) it.next();
    const auto inner = items_of(*it.getItem().subMenu);
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0].text, "Deep");
    EXPECT_EQ(inner[0].id, 9);
    jm_delete(m);
    jm_delete(sub);
}

// Popups close themselves while the program is not in front: the pointer
// is put over one of its windows, which takes the focus.
bool bring_program_to_front(juce::Component *window) {
    const auto c = window->getScreenBounds().getCentre();
    qor::test::run(qor::test::xdotool("mousemove " + std::to_string(c.x) + " " + std::to_string(c.y)));
    const auto start = juce::Time::getMillisecondCounter();
    while (!juce::Process::isForegroundProcess() && juce::Time::getMillisecondCounter() - start < 3000)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    return juce::Process::isForegroundProcess();
}

// The newest of the toolkit's windows on the desktop: the popup last opened.
juce::Component *newest_popup() {
    auto &d = juce::Desktop::getInstance();
    for (int i = d.getNumComponents(); --i >= 0;)
        if (auto *c = d.getComponent(i); c && c->isShowing() && !dynamic_cast<top_level_window *>(c)) return c;
    return nullptr;
}

// Presses the keys, one step after another, in the newest popup: a step
// waits until a popup shows and at least `delay` ms have passed since the
// last, and a step that opens a submenu (right key) waits for it. Should a
// popup still show ten seconds after the last step, every menu is dismissed,
// so that a key lost on a loaded machine fails the test instead of hanging it.
class key_steps final : public juce::Timer {
public:
    key_steps(std::vector<std::vector<int>> steps, int delay) : steps_(std::move(steps)), delay_(delay) {
        startTimer(20);
    }
    void timerCallback() override {
        const double now = juce::Time::getMillisecondCounterHiRes();
        if (now - last_ > 10000) return finish(true);
        if (next_ >= steps_.size()) {
            if (!newest_popup()) finish(false);
            return;
        }
        juce::Component *popup = newest_popup();
        if (!popup || now - last_ < delay_ || popup == opener_) return;
        opener_ = nullptr;
        for (int k : steps_[next_]) {
            popup->keyPressed(juce::KeyPress(k));
            if (k == juce::KeyPress::rightKey) opener_ = popup;  // the next step goes to the submenu
        }
        ++next_;
        last_ = now;
    }

private:
    void finish(bool dismiss) {
        stopTimer();
        if (dismiss) juce::PopupMenu::dismissAllActiveMenus();
    }
    std::vector<std::vector<int>> steps_;
    int delay_;
    size_t next_ = 0;
    double last_ = juce::Time::getMillisecondCounterHiRes();
    juce::Component *opener_ = nullptr;
};

std::unique_ptr<key_steps> g_key_steps;

void press_later(std::vector<std::vector<int>> steps, int delay = 150) {
    g_key_steps = std::make_unique<key_steps>(std::move(steps), delay);
}

TEST_F(Windows, APopupAnswersTheChosenItemOrZero) {
    t_jm *m = make_menu("Pop", {{"Locked", 7}, {"Open", 8}, {"Sub", 0}});
    jm_setitem(m, 1, 0);
    jm_checkitem(m, 1, 1);
    t_jm *sub = make_menu("Inner", {{"First", 21}, {"Second", 22}});
    jm_assignsubmenu(m, 3, sub);
    window_holder *h = holder_for(owner(100, 150));
    object_method(h, S("vis"));
    EXPECT_TRUE(bring_program_to_front(h->component));

    juce::Timer::callAfterDelay(150, [] { juce::PopupMenu::dismissAllActiveMenus(); });
    EXPECT_EQ(jm_popup(m, nullptr, 0, 0, 0), 0);
    // The first key goes past the disabled item.
    press_later({{juce::KeyPress::downKey}, {juce::KeyPress::returnKey}});
    EXPECT_EQ(jm_popup(m, nullptr, 0, 0, 0), 8);
    press_later({{juce::KeyPress::downKey, juce::KeyPress::downKey, juce::KeyPress::rightKey},
                 {juce::KeyPress::downKey},
                 {juce::KeyPress::returnKey}});
    EXPECT_EQ(jm_popup(m, nullptr, 0, 0, 0), 22);
    g_key_steps.reset();
    jm_delete(m);
    jm_delete(sub);
}

// Steps run on a popup once it shows, one per tick.
struct popup_steps final : juce::Timer {
    std::vector<std::function<void(juce::Component *)>> steps;
    size_t next = 0;
    explicit popup_steps(std::vector<std::function<void(juce::Component *)>> s) : steps(std::move(s)) {
        startTimer(100);
    }
    ~popup_steps() override { stopTimer(); }
    void timerCallback() override {
        juce::Component *popup = newest_popup();
        if (popup && next < steps.size()) steps[next++](popup);
    }
};

// A popup of jm_popup and a bar's menu, highlighted by keys: each item that
// becomes highlighted shows its clue, and closing the menu clears it.
TEST_F(Windows, AHighlightedItemShowsItsClueUntilTheMenuCloses) {
    installed_bar bar;
    t_jm *m = make_menu("Pop", {{"Locked", 7}, {"Open", 8}, {"Save", 9}});
    jm_setitem(m, 1, 0);
    jm_insertmenu(m, 0);
    window_holder *h = holder_for(owner(100, 150));
    object_method(h, S("vis"));
    EXPECT_TRUE(bring_program_to_front(h->component));

    struct way {
        const char *name;
        std::function<int()> show;
    };
    const way ways[] = {
        {"jm_popup", [m] { return static_cast<int>(jm_popup(m, nullptr, 0, 0, 0)); }},
        {"the bar's menu",
         [&bar] {
             // As the bar opens it: the bar is active while its menu shows.
             bar->menuBarActivated(true);
             const int chosen = bar->getMenuForIndex(0, "Pop").showMenu(juce::PopupMenu::Options());
             bar->menuBarActivated(false);
             return chosen;
         }},
    };
    for (const way &w : ways) {
        SCOPED_TRACE(w.name);
        std::vector<int> clues;
        // The highlight moves at the key; the menu tells its clue when it
        // paints the row, done here at once into a snapshot (the window may
        // not have been drawn yet, and the pointer resting on the menu may
        // take the highlight back at the menu's next turn).
        auto down = [&clues](juce::Component *popup) {
            popup->keyPressed(juce::KeyPress(juce::KeyPress::downKey));
            popup->createComponentSnapshot(popup->getLocalBounds());
            clues.push_back(qor::app::highlighted_item());
        };
        popup_steps steps({down, down, [](juce::Component *popup) {
                               popup->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
                           }});
        EXPECT_EQ(w.show(), 9);
        EXPECT_EQ(clues, (std::vector<int>{8, 9})) << "the disabled item is passed over";
        EXPECT_EQ(qor::app::highlighted_item(), 0) << "closing the menu clears the clue";
    }
    jm_delete(m);
}

TEST_F(Windows, DocumentWindowsShowTheBarAndOtherKindsDoNot) {
    installed_bar bar;
    t_jm *file = make_menu("File", {{"Open", 11}});
    jm_insertmenu(file, 0);
    jm_setbar(bar.get());
    window_holder *doc = holder_for(owner(100, 150));
    object_method(doc, S("vis"));
    ASSERT_NE(doc->component->getMenuBarComponent(), nullptr);
    const int m = doc->component->getMenuBarComponent()->getHeight();
    EXPECT_GT(m, 0);
    // The content stays where the owner put it.
    EXPECT_EQ(doc->component->contentScreenBounds().getHeight(), 200);

    struct kind {
        const char *attr;
        long value;
    };
    for (const kind &k : {kind{"floating", 1}, kind{"hastitlebar", 0}, kind{"fullscreen", 1}, kind{"hasmenu", 0}}) {
        SCOPED_TRACE(k.attr);
        window_holder *h = holder_for(owner(200, 200));
        object_method(h, S("vis"));
        ASSERT_NE(h->component->getMenuBarComponent(), nullptr);
        object_attr_setlong(h, S(k.attr), k.value);
        EXPECT_EQ(h->component->getMenuBarComponent(), nullptr);
        free_holder(h);
    }
    // Another bar installed is shown; none installed, none shown.
    {
        installed_bar other;
        t_jm *edit = make_menu("Edit", {{"Undo", 12}});
        jm_insertmenu(edit, 0);
        auto *shown = dynamic_cast<juce::MenuBarComponent *>(doc->component->getMenuBarComponent());
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(doc->component->menuBarModel(), other.get());
        jm_delete(edit);
    }
    EXPECT_EQ(doc->component->menuBarModel(), bar.get());
    jm_delete(file);
}

// An interface menu (name, title) of one item, which runs the command of
// that name (its label given) on the owner; null when either cannot be made.
t_jmenu *one_command_menu(const char *command, const char *label, const char *name, const char *title) {
    if (!jcommand_new(S(command), S(label), S("owner"), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr,
                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr))
        return nullptr;
    atom word;
    atom_setsym(&word, S(command));
    return jmenu_new(S(name), S(title), S(""), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 1, &word);
}

TEST_F(Windows, ABarItemChosenRunsItsCommandForTheFrontWindow) {
    installed_bar bar;
    t_jmenu *menu = one_command_menu("menucommand", "Run", "test_barmenu", "Tools");
    ASSERT_NE(menu, nullptr);
    jm_insertmenu(menu->platform, 0);
    jm_setbar(bar.get());
    const long id = jm_getcmdid(menu->platform, 1);
    ASSERT_NE(id, 0);

    receiver_standin *qor = bind_receiver();
    window_owner *o = owner(100, 150);
    window_holder *h = holder_for(o);
    object_method(h, S("vis"));
    qor->activewindow = &h->ob;
    auto *menubar = h->component->getMenuBarComponent();
    ASSERT_NE(menubar, nullptr);
    dispatch_until([&] { return menubar->isShowing(); });
    EXPECT_TRUE(bring_program_to_front(h->component));
    // The bar opens its first menu as a click would; keys choose its item.
    auto *toolkit_bar = dynamic_cast<juce::MenuBarComponent *>(menubar);
    ASSERT_NE(toolkit_bar, nullptr);
    juce::Component *popup = nullptr;
    // A menu the bar did not open (it was busy) is asked for again.
    for (int attempt = 0; attempt < 3 && !popup; ++attempt) {
        toolkit_bar->showMenu(-1);
        toolkit_bar->showMenu(0);
        dispatch_until([&] { return (popup = newest_popup()) != nullptr; }, 1000);
    }
    ASSERT_NE(popup, nullptr);
    // Both keys before the loop runs again: the loop may close the menu's
    // window (and free it) at any turn once it lost the focus it never had
    // here without a window manager.
    popup->keyPressed(juce::KeyPress(juce::KeyPress::downKey));
    popup->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_TRUE(dispatch_until([&] {
        return std::find(o->log->begin(), o->log->end(), "menucommand " + std::to_string(id)) != o->log->end();
    }));
    free_holder(h);
    jmenu_free(menu);
}

// The bar's rebuild, its menus closing, and a bar installed from inside a
// menu command.
qor::app::QorMenuModel *g_bar_to_install = nullptr;
void owner_installs_bar(object *, symbol *, long, atom *) { jm_setbar(static_cast<t_jm_bar *>(g_bar_to_install)); }

TEST_F(Windows, TheBarRebuildsInItsOwnContextAndItsMenusClosingClearTheClue) {
    installed_bar bar;
    struct listener final : juce::MenuBarModel::Listener {
        std::vector<std::pair<t_atom_long, t_atom_long>> heard;
        void menuBarItemsChanged(juce::MenuBarModel *) override {
            t_eventcontext *c = eventcontext_get();
            heard.emplace_back(c ? c->kind : -1, c ? c->variant : -1);
        }
        void menuCommandInvoked(juce::MenuBarModel *, const juce::ApplicationCommandTarget::InvocationInfo &) override {}
    } rebuilds;
    bar.get()->addListener(&rebuilds);
    bar.get()->menuItemsChanged();
    EXPECT_TRUE(dispatch_until([&] { return !rebuilds.heard.empty(); }));
    bar.get()->removeListener(&rebuilds);
    ASSERT_FALSE(rebuilds.heard.empty());
    EXPECT_EQ(rebuilds.heard.front(),
              (std::pair<t_atom_long, t_atom_long>{EVENTCONTEXT_CLASS_UI, qor::app::menu_rebuild_variant}));

    // The clue of the highlighted item goes when the bar's menu closes.
    receiver_standin *qor = bind_receiver();
    window_owner *o = owner(100, 150);
    window_holder *h = holder_for(o);
    qor->activewindow = &h->ob;
    h->active = 1;
    bar.get()->menuBarActivated(true);
    EXPECT_EQ(std::count(o->log->begin(), o->log->end(), "clearinfo"), 0);
    bar.get()->menuBarActivated(false);
    EXPECT_EQ(std::count(o->log->begin(), o->log->end(), "clearinfo"), 1);

    // A bar installed while a menu command runs is said on the console.
    static const bool added = [] {
        class_addmethod(qor::test::window_owner_class(), qor::kernel::as_method(owner_installs_bar), "test_installbar",
                        ARG_ATOMS, 0);
        return true;
    }();
    (void)added;
    t_jmenu *menu = one_command_menu("test_installbar", "Install", "test_installmenu", "Bars");
    ASSERT_NE(menu, nullptr);
    const long id = jm_getcmdid(menu->platform, 1);
    qor::test::console heard;
    {
        qor::test::core_table_scope scope(&heard);
        jm_setbar(bar.get());
        EXPECT_FALSE(heard.heard("inprocess!")) << "no command runs";
        g_bar_to_install = bar.get();
        jmenu_process(id, &h->ob);
        g_bar_to_install = nullptr;
    }
    EXPECT_EQ(heard.count("inprocess!"), 1);
    jmenu_free(menu);
}

// The screen as the X server holds it.
juce::Image screen_image(Display *d) {
    XWindowAttributes a{};
    XGetWindowAttributes(d, DefaultRootWindow(d), &a);
    XImage *x = XGetImage(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(a.width),
                          static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    juce::Image out(juce::Image::RGB, a.width, a.height, true);
    if (!x) return out;
    for (int y = 0; y < a.height; ++y)
        for (int px = 0; px < a.width; ++px) {
            const unsigned long v = XGetPixel(x, px, y);
            out.setPixelAt(px, y, juce::Colour(static_cast<juce::uint8>((v >> 16) & 0xff),
                                               static_cast<juce::uint8>((v >> 8) & 0xff),
                                               static_cast<juce::uint8>(v & 0xff)));
        }
    XDestroyImage(x);
    return out;
}

TEST_F(Windows, ScreenshotUnderOpenboxShowsTheOwnersColours) {
    window_manager wm;
    if (!dispatch_until([&] { return wm.running(atoms_); }, 5000)) GTEST_SKIP() << "openbox did not start";
    installed_bar bar;
    t_jm *file = make_menu("File", {{"Open", 11}});
    t_jm *edit = make_menu("Edit", {{"Undo", 12}});
    jm_insertmenu(file, 0);
    jm_insertmenu(edit, 0);
    jm_setbar(bar.get());

    auto coloured = [&](double x, double y, double r, double g, double b) {
        window_owner *o = owner(x, y, 240, 160);
        o->bgcolor[0] = r;
        o->bgcolor[1] = g;
        o->bgcolor[2] = b;
        window_holder *h = holder_for(o);
        object_method(h, S("vis"));
        return h;
    };
    window_holder *doc = coloured(40, 80, 0.2, 0.4, 0.8);      // blue, with the menu bar
    window_holder *plain = coloured(360, 80, 1, 0, 0);         // red, no border
    object_attr_setlong(plain, S("hastitlebar"), 0);
    window_holder *under = coloured(40, 340, 0, 0.6, 0);       // green document window
    window_holder *floating = coloured(140, 400, 1, 1, 0);     // yellow, floating over it
    object_attr_setlong(floating, S("floating"), 1);
    object_method(under, S("vis"));
    dispatch_until([] { return false; }, 1500);

    const juce::Image shot = screen_image(atoms_);
    juce::File out(juce::String(qor::test::artefact_folder("windows")) + "/windows_under_openbox.png");
    out.deleteFile();
    {
        juce::FileOutputStream stream(out);
        juce::PNGImageFormat png;
        EXPECT_TRUE(stream.openedOk() && png.writeImageToStream(shot, stream));
    }
    // The centres of the content rectangles the owners asked for.
    struct probe {
        juce::Point<int> at;
        juce::Colour expected;
        const char *what;
    };
    for (const probe &p : {probe{{160, 160}, juce::Colour::fromFloatRGBA(0.2f, 0.4f, 0.8f, 1), "document"},
                           probe{{480, 160}, juce::Colours::red, "plain border"},
                           probe{{260, 480}, juce::Colours::yellow, "floating"}}) {
        SCOPED_TRACE(p.what);
        const auto c = p.at;
        const juce::Colour seen = shot.getPixelAt(c.x, c.y);
        EXPECT_NEAR(seen.getRed(), p.expected.getRed(), 2);
        EXPECT_NEAR(seen.getGreen(), p.expected.getGreen(), 2);
        EXPECT_NEAR(seen.getBlue(), p.expected.getBlue(), 2);
    }
    // The floating window is over the document window where they meet.
    // The floating window (140, 400 to 380, 560) over the green one (40, 340 to 280, 500).
    EXPECT_EQ(shot.getPixelAt(210, 450).getRed(), 255);
    EXPECT_NE(doc->component->getMenuBarComponent(), nullptr);
    jm_delete(file);
    jm_delete(edit);
}

}  // namespace
