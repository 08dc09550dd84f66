// Window holders and their top-level windows on an Xvfb of the test's own:
// creation, the attributes, the window words of old patcher files and the
// lines written back, cascade placement, background opacity, re-creation of
// the native window, the off-display correction and activation.
#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "desktop/windows/top_level_window.h"
#include "desktop/windows/window_holder.h"
#include "desktop/windows/window_order.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "test_support.h"
#include "toolkit_display.h"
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
// attributes.
struct receiver_standin {
    object ob;
    object *activewindow;
    object *activenonfloatingwindow;
};

qorclass *receiver_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_windowsreceiver", nullptr, nullptr, sizeof(receiver_standin), nullptr, 0);
        class_addattr(k, attr_offset_new("activewindow", S("object"), 0, nullptr, nullptr,
                                         offsetof(receiver_standin, activewindow)));
        class_addattr(k, attr_offset_new("activenonfloatingwindow", S("object"), 0, nullptr, nullptr,
                                         offsetof(receiver_standin, activenonfloatingwindow)));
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
        jwind_initclass();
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

// --- Window order ----------------------------------------------------------------------------

// A window manager on the test's display for as long as it lives; false
// from running() when openbox is missing or never took the screen.
class window_manager {
public:
    window_manager() {
        char prog[] = "openbox";
        char opt[] = "--sm-disable";
        char *argv[] = {prog, opt, nullptr};
        if (posix_spawnp(&pid_, "openbox", nullptr, nullptr, argv, environ) != 0) pid_ = -1;
    }
    ~window_manager() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    // Whether the manager announced itself on the root window.
    bool running(Display *d) const {
        if (pid_ <= 0 || !d) return false;
        const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char *data = nullptr;
        const bool found = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, AnyPropertyType, &type,
                                              &format, &n, &after, &data) == Success &&
                           n > 0;
        if (data) XFree(data);
        return found;
    }

private:
    pid_t pid_ = -1;
};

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

        free_holder(back);
        free_holder(front);
        dispatch_until([] { return false; }, 50);
    }
}

}  // namespace
