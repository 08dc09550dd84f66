// The window holder of a device view in the host-sequencer edition, on an
// Xvfb of the test's own with the test's copy of the toolkit, of the holder
// and of the child windows: the host is a plain X11 window of the test, the
// device a stand-in that hands out its component and notes its zoom and
// activation. What is made, how the host's rectangles place the window and
// the device in it (as the X server reports), the holder messages, the
// focus handed back to the host, the window's events carrying the holder,
// and a holder freed while the host still holds its window.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <memory>
#include <string>
#include <vector>

#include "displaced_class.h"
#include "editor/frame/device_window.h"
#include "editor/patcherview_toolkit.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace {

using namespace qor::editor::frame;
using qor::test::gui_session;

symbol *S(const char *s) { return gensym(s); }

// The device as the holder sees it.
struct device {
    object ob;
    void *obex;
    double zoomfactor;
    double windowrect[4];
    long windowrectcount;
    juce::Component *component;
    std::vector<long> *activations;
    std::vector<std::string> *heard;
};
void device_getcomponent(device *x, juce::Component **out) {
    if (out) *out = x->component;
}
void device_activate(device *x, long on) { x->activations->push_back(on); }
void device_close(device *x) { x->heard->push_back("close"); }
void device_scrollto(device *x, symbol *, long ac, atom *av) {
    x->heard->push_back("scrollto " + std::to_string(ac > 1 ? atom_getfloat(av + 1) : -1));
}
qorclass *device_class() {
    static qorclass *c = [] {
        using qor::kernel::as_method;
        qorclass *k = class_new("dw.device", nullptr, nullptr, sizeof(device), nullptr, 0);
        class_obexoffset_set(k, offsetof(device, obex));
        class_addmethod(k, as_method(device_getcomponent), "getcomponent", ARG_DIRECT, 0);
        class_addmethod(k, as_method(device_activate), "activate", ARG_DIRECT, 0);
        class_addmethod(k, as_method(device_close), "close", 0);
        class_addmethod(k, as_method(device_scrollto), "scrollto", ARG_ATOMS, 0);
        class_addattr(k, attr_offset_new("zoomfactor", S("float64"), 0, nullptr, nullptr, offsetof(device, zoomfactor)));
        class_addattr(k, attr_offset_array_new("windowrect", S("float64"), 4, 0, nullptr, nullptr,
                                               offsetof(device, windowrectcount), offsetof(device, windowrect)));
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// Notes the data of every mouse event's context.
struct context_recorder : juce::EventContextCallback {
    void *eventContextBegin(juce::EventContextType kind, void *data) override {
        if (kind == juce::EventContextType::mouse && data) {
            void *param = qor::editor::peer_event_context_param(data);
            seen.push_back(param ? param : data);
        }
        return nullptr;
    }
    void eventContextEnd(void *) override {}
    std::vector<void *> seen;
};

class DeviceWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        session_ = &qor::test::shared_gui_session();
        ASSERT_TRUE(qor::test::register_own_copy("nobox", "tarvwind", tarvwind_initclass));
        device_class();
    }
    void SetUp() override {
        if (!session_->ready()) GTEST_SKIP() << "no display";
        x_ = XOpenDisplay(nullptr);
        ASSERT_NE(x_, nullptr);
        host_ = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 50, 60, 900, 700, 0, 0, 0);
        XMapWindow(x_, host_);
        XSync(x_, False);
        dev = static_cast<device *>(object_alloc(device_class()));
        object_register(S("nobox"), symbol_unique(), dev);
        dev->component = new juce::Component();
        dev->activations = new std::vector<long>;
        dev->heard = new std::vector<std::string>;
        dev->zoomfactor = 1.0;
    }
    void TearDown() override {
        if (holder) object_free(holder);
        holder = nullptr;
        if (dev) {
            delete dev->component;
            delete dev->activations;
            delete dev->heard;
            object_free(dev);
        }
        if (x_) {
            XDestroyWindow(x_, host_);
            XCloseDisplay(x_);
        }
    }
    object *make(long embed = -1) {
        atom a[2];
        atom_setobj(a, &dev->ob);
        atom_setlong(a + 1, embed);
        holder = static_cast<object *>(object_new_typed(S("nobox"), S("tarvwind"), embed < 0 ? 1 : 2, a));
        return holder;
    }
    t_tarvwind *h() const { return reinterpret_cast<t_tarvwind *>(holder); }
    void rects(std::vector<t_atom_long> r) { object_attr_setlong_array(holder, S("devicerects"), 8, r.data()); }
    // As a host does: the native window and the rectangles, then "vis".
    void show(std::vector<t_atom_long> r = {20, 30, 300, 200, 0, 0, 300, 200}) {
        object_attr_setobj(holder, S("nativehandle"), reinterpret_cast<object *>(host_));
        rects(r);
        object_method(holder, S("vis"));
        gui_session::dispatch_until([this] { return h()->component->getPeer() != nullptr; });
    }
    // The holder's native window as the X server has it: position in its
    // parent and size.
    juce::Rectangle<int> xgeometry() {
        auto w = reinterpret_cast<Window>(object_method(holder, S("getsyswind")));
        if (!w) return {};
        XSync(x_, False);
        XWindowAttributes a{};
        XGetWindowAttributes(x_, w, &a);
        return {a.x, a.y, a.width, a.height};
    }
    Window focus() {
        Window f = 0;
        int r = 0;
        XGetInputFocus(x_, &f, &r);
        return f;
    }

    static gui_session *session_;
    Display *x_ = nullptr;
    Window host_ = 0;
    device *dev = nullptr;
    object *holder = nullptr;
};
gui_session *DeviceWindow::session_ = nullptr;

TEST_F(DeviceWindow, NoDeviceNoHolder) {
    EXPECT_EQ(object_new_typed(S("nobox"), S("tarvwind"), 0, nullptr), nullptr);
    atom l, s;
    atom_setlong(&l, 5);
    atom_setsym(&s, S("device"));
    EXPECT_EQ(object_new_typed(S("nobox"), S("tarvwind"), 1, &l), nullptr);
    EXPECT_EQ(object_new_typed(S("nobox"), S("tarvwind"), 1, &s), nullptr);
    ASSERT_NE(make(), nullptr);
    EXPECT_EQ(object_method(holder, S("getassoc")), &dev->ob);
    EXPECT_EQ(object_method(holder, S("getwind")), holder);
    EXPECT_EQ(object_attr_getfloat(holder, S("scalefactor")), 1.0);
}

TEST_F(DeviceWindow, TheHostsRectanglesPlaceTheWindowAndTheDeviceInIt) {
    make();
    show({100, 200, 800, 600, 50, 0, 400, 300});
    EXPECT_EQ(dev->component->getBounds(), juce::Rectangle<int>(-50, 0, 800, 600));
    EXPECT_EQ(dev->component->getParentComponent(), h()->component);
    EXPECT_TRUE(gui_session::dispatch_until([this] { return xgeometry() == juce::Rectangle<int>(150, 200, 400, 300); }))
        << xgeometry().toString();
    // A new scale reaches the device and lays out again.
    dev->component->setBounds(0, 0, 1, 1);
    object_attr_setfloat(holder, S("scalefactor"), 2.0);
    EXPECT_EQ(dev->zoomfactor, 2.0);
    EXPECT_EQ(dev->component->getBounds(), juce::Rectangle<int>(-50, 0, 800, 600));
    // Hidden, the device's component is given back.
    object_method(holder, S("invis"));
    EXPECT_EQ(dev->component->getParentComponent(), nullptr);
}

TEST_F(DeviceWindow, RectanglesAndPointsOfTheHolder) {
    make(1);
    show();
    t_rect set{10.4, 20.6, 300.5, 200.2};
    EXPECT_EQ(reinterpret_cast<intptr_t>(object_method(holder, S("setrect"), &set)), -1);
    t_rect got{};
    EXPECT_EQ(reinterpret_cast<intptr_t>(object_method(holder, S("getrect"), &got)), -1);
    EXPECT_EQ(got.x, 10);
    EXPECT_EQ(got.y, 21);
    EXPECT_EQ(got.width, 301);
    EXPECT_EQ(got.height, 200);
    EXPECT_EQ(h()->component->getWidth(), 301);
    // "scrollto" and "close" go to the device.
    method scrollto = zgetfn(holder, S("scrollto"));
    reinterpret_cast<void (*)(object *, double, double)>(reinterpret_cast<void (*)()>(scrollto))(holder, 3, 4);
    object_method(holder, S("close"));
    EXPECT_EQ(*dev->heard, (std::vector<std::string>{"scrollto 4.000000", "close"}));
}

// "canvastoscreen" of (0, 0): the window's top-left on the screen, as the X
// server has it (the host lies at (50, 60)).
TEST_F(DeviceWindow, TheCanvasOriginOnTheScreen) {
    make();
    show({100, 200, 800, 600, 50, 0, 400, 300});
    ASSERT_TRUE(gui_session::dispatch_until([this] { return xgeometry() == juce::Rectangle<int>(150, 200, 400, 300); }));
    long sx = -1, sy = -1;
    method canvastoscreen = zgetfn(holder, S("canvastoscreen"));
    ASSERT_NE(canvastoscreen, nullptr);
    reinterpret_cast<void (*)(object *, double, double, long *, long *)>(reinterpret_cast<void (*)()>(canvastoscreen))(holder, 0.0, 0.0, &sx, &sy);
    auto w = reinterpret_cast<Window>(object_method(holder, S("getsyswind")));
    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(x_, w, DefaultRootWindow(x_), 0, 0, &rx, &ry, &child);
    EXPECT_EQ(juce::Point<int>(rx, ry), juce::Point<int>(200, 260));
    EXPECT_EQ(juce::Point<int>(static_cast<int>(sx), static_cast<int>(sy)), juce::Point<int>(rx, ry));
}

TEST_F(DeviceWindow, UnselectingAFocusedWindowHandsTheFocusToTheHost) {
    make();
    show();
    h()->component->setWantsKeyboardFocus(true);
    h()->component->grabKeyboardFocus();
    ASSERT_TRUE(gui_session::dispatch_until([this] { return h()->component->hasKeyboardFocus(true); }));
    EXPECT_FALSE(dev->activations->empty());
    EXPECT_EQ(dev->activations->back(), -1);
    object_method(holder, S("unselectdevice"));
    EXPECT_TRUE(gui_session::dispatch_until([this] { return focus() == host_; }));
}

TEST_F(DeviceWindow, AViewPlacementTakesTheFullDeviceAndKeepsTheFocus) {
    make(1);
    object_attr_setobj(holder, S("nativehandle"), reinterpret_cast<object *>(host_));
    object_method(holder, S("vis"));
    rects({100, 200, 640, 480, 50, 0, 400, 300});
    EXPECT_EQ(h()->component->getBounds().getWidth(), 640);
    EXPECT_EQ(h()->component->getBounds().getHeight(), 480);
    EXPECT_EQ(dev->component->getBounds(), juce::Rectangle<int>(0, 0, 640, 480));
    const Window before = focus();
    object_method(holder, S("unselectdevice"));
    gui_session::dispatch_for(50);
    EXPECT_EQ(focus(), before);
}

// Every event of the holder's window reaches the event-context callback
// with the holder.
TEST_F(DeviceWindow, TheWindowsEventsCarryTheHolder) {
    make();
    show();
    auto *peer = h()->component->getPeer();
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(qor::editor::peer_event_context_param(peer), holder);
    auto *mm = juce::MessageManager::getInstance();
    auto *was = mm->getEventContextCallback();
    context_recorder recorder;
    mm->setEventContextCallback(&recorder);
    XWarpPointer(x_, None, host_, 0, 0, 0, 0, 20, 20);
    XWarpPointer(x_, None, host_, 0, 0, 0, 0, 40, 30);
    XSync(x_, False);
    gui_session::dispatch_until([&] { return !recorder.seen.empty(); }, 2000);
    mm->setEventContextCallback(was);
    ASSERT_FALSE(recorder.seen.empty());
    for (void *seen : recorder.seen) EXPECT_EQ(seen, holder);
}

// The host may still hold the native window when the holder goes.
TEST_F(DeviceWindow, FreedWhileTheHostHoldsItsWindow) {
    make();
    show();
    const auto w = reinterpret_cast<Window>(object_method(holder, S("getsyswind")));
    ASSERT_NE(w, 0u);
    object_free(holder);
    holder = nullptr;
    gui_session::dispatch_for(50);
    XSync(x_, False);
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned int n = 0;
    ASSERT_TRUE(XQueryTree(x_, host_, &root, &parent, &kids, &n));
    if (kids) XFree(kids);
    EXPECT_EQ(n, 0u) << "the child window went with the holder";
    EXPECT_EQ(dev->component->getParentComponent(), nullptr) << "the device's component stays the device's";
}

}  // namespace
