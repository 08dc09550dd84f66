/*
 * Gives a device's component a native window inside a host, through a holder object that the host
 * drives with messages and attributes. The host writes "nativehandle" and "devicerects" and then
 * sends "vis"; the holder passes the handle to its component, which asks the device for its own
 * component and takes it in as a child. The placement is chosen once, at creation: a child window
 * showing a clipped part of the device, or a view of the device's full size. The holder listens to
 * itself, so later writes of the rectangles or the scale place the component again without another
 * message.
 */
#include "editor/frame/device_window.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <vector>

#include "desktop/embedding/child_window.h"
#include "editor/patcherview_toolkit.h"
#include "kernel/model/object_model.h"

namespace qor::editor::frame {

namespace {

symbol *dsym(const char *s) { return gensym(s); }

// Null until tarvwind_initclass has run, which has to happen before a holder can be allocated.
qorclass *g_tarvwind_class = nullptr;

// Every holder, in the order they were made.
std::vector<t_tarvwind *> &holders() {
    static std::vector<t_tarvwind *> list;
    return list;
}

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
int round_int(double v) { return static_cast<int>(std::lround(v)); }

// The smallest integer rectangle holding the one given, within the range of
// the toolkit's coordinates.
juce::Rectangle<int> containing(double x, double y, double w, double h) {
    // The edges are rounded outwards, not the size: x 1.5 with width 10 runs from 1 to 12 and so
    // becomes 11 wide. A negative size gives an empty rectangle at left and top, not an inverted
    // one.
    const double left = std::max<double>(std::floor(x), INT_MIN), top = std::max<double>(std::floor(y), INT_MIN);
    const double right = std::min<double>(std::ceil(x + w), INT_MAX), bottom = std::min<double>(std::ceil(y + h), INT_MAX);
    return juce::Rectangle<int>::leftTopRightBottom(static_cast<int>(left), static_cast<int>(top),
                                                    static_cast<int>(std::max(left, right)),
                                                    static_cast<int>(std::max(top, bottom)));
}

}  // namespace

// --- Event-context parameter -----------------------------------------------------------------------

ComponentPeerEventContextParamSetter::ComponentPeerEventContextParamSetter(juce::Component *watched, object *holder)
    : juce::ComponentMovementWatcher(watched), watched_(watched), holder_(holder) {}

// The entry is cleared only while it still names this holder, because another setter may have
// written its own to the same peer.
ComponentPeerEventContextParamSetter::~ComponentPeerEventContextParamSetter() {
    if (peer_ && peer_event_context_param(peer_) == holder_) set_peer_event_context_param(peer_, nullptr);
}

void ComponentPeerEventContextParamSetter::componentPeerChanged() {
    juce::Component *c = watched_.getComponent();
    juce::ComponentPeer *peer = c ? c->getPeer() : nullptr;
    if (peer == peer_) return;
    // The old peer may be gone already: its entry is dropped by address.
    if (peer_ && peer_event_context_param(peer_) == holder_) set_peer_event_context_param(peer_, nullptr);
    // The new peer is null when the component has left the desktop; then the old entry is dropped
    // and none is written.
    peer_ = peer;
    if (peer_) set_peer_event_context_param(peer_, holder_);
}

// --- The component ---------------------------------------------------------------------------------

TarvDeviceComponent::TarvDeviceComponent(t_tarvwind *h, object *d)
    : holder(h), device(d), paramSetter(this, &h->ob) {
    setBroughtToFrontOnMouseClick(true);
    // An opaque component must cover its whole area, which is why paint() fills all of it and
    // forces the alpha to 1.
    setOpaque(true);
}

TarvDeviceComponent::~TarvDeviceComponent() = default;

// White stands in when there is no device, no "bgcolor" or fewer than three values. A fourth
// value, the alpha, is not read.
void TarvDeviceComponent::paint(juce::Graphics &g) {
    juce::Colour fill = juce::Colours::white;
    if (device) {
        long ac = 0;
        atom *av = nullptr;
        if (object_attr_getvalueof(device, dsym("bgcolor"), &ac, &av) == 0 && ac >= 3 && av) {
            auto channel = [av](int i) { return static_cast<float>(atom_getfloat(av + i)); };
            fill = juce::Colour::fromFloatRGBA(channel(0), channel(1), channel(2), 1.0f);
        }
        // The attribute call allocates the atoms for its caller, so they are freed here even when
        // there were too few to use.
        if (av) sysmem_freeptr(av);
    }
    g.fillAll(fill.withAlpha(1.0f));
}

void TarvDeviceComponent::focusOfChildComponentChanged(FocusChangeType) {
    if (!device) return;
    // Passing true counts focus in any child, so moving between two controls of the device keeps
    // it active.
    const bool focused = hasKeyboardFocus(true);
    object_method(device, dsym("activate"), reinterpret_cast<void *>(static_cast<intptr_t>(focused ? -1 : 0)));
}

// Also hands the holder's scale to the device, and does so even when there are no rectangles yet,
// so a change of scale always gets through. Callers check device first. Unless exactly eight
// values were written it returns false and leaves r as it was.
bool TarvDeviceComponent::readRects(t_atom_long r[8]) {
    object_attr_setfloat(device, dsym("zoomfactor"), holder->scalefactor);
    if (holder->devicerectscount != 8) return false;
    for (int i = 0; i < 8; ++i) r[i] = holder->devicerects[i];
    return true;
}

// The component stays the device's property: the code here adds it as a child and removes it
// again, but does not delete it. The result is null when the device has none to give.
juce::Component *TarvDeviceComponent::askDeviceComponent() const {
    juce::Component *c = nullptr;
    if (device) object_method(device, dsym("getcomponent"), &c);
    return c;
}

// --- Window placement -------------------------------------------------------------------------------

TarvDeviceWindowComponent::TarvDeviceWindowComponent(t_tarvwind *h, object *d) : TarvDeviceComponent(h, d) {
    t_rect r{};
    if (d) {
        long ac = 0;
        atom *av = nullptr;
        if (object_attr_getvalueof(d, dsym("windowrect"), &ac, &av) == 0 && ac >= 4 && av)
            r = t_rect{atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
        if (av) sysmem_freeptr(av);
    }
    if (r.x != 0 || r.y != 0)
        setBounds(round_int(r.x), round_int(r.y), round_int(r.width), round_int(r.height));
    else
        setSize(round_int(r.width), round_int(r.height));
}

// Takes the device's component out and leaves the desktop before the base classes are torn down.
TarvDeviceWindowComponent::~TarvDeviceWindowComponent() { makeInvisible(); }

void TarvDeviceWindowComponent::makeVisible(void *nativeHandle) {
    if (!device) return;
    // A second call while shown starts over from the hidden state, so the window can move to
    // another native parent.
    if (askDeviceComponent() && isVisible()) makeInvisible();
    if (juce::Component *c = askDeviceComponent()) {
        deviceComponent = c;
        c->setBounds(0, 0, getWidth(), getHeight());
        // Added hidden, placed, and only then shown, so that it does not appear at a stale
        // position. deviceComponent is set before this because updateDeviceRects() places the
        // component through it.
        addChildComponent(c);
        updateDeviceRects();
        c->setVisible(true);
    }
    setVisible(true);
    // The native window cannot be empty: a holder written no rectangles yet
    // gets one pixel until they come.
    if (getWidth() <= 0 || getHeight() <= 0) setSize(std::max(1, getWidth()), std::max(1, getHeight()));
    qor::desktop::AddAsChildWindow(this, reinterpret_cast<unsigned long>(nativeHandle));
}

void TarvDeviceWindowComponent::makeInvisible() {
    setVisible(false);
    // The child window's holder takes itself away when this is hidden.
    if (isOnDesktop()) removeFromDesktop();
    // Asked through the guarded pointer, which reads null if the device has already destroyed its
    // component.
    if (juce::Component *c = deviceComponent.getComponent()) removeChildComponent(c);
    deviceComponent = nullptr;
}

void TarvDeviceWindowComponent::updateDeviceRects() {
    if (!device) return;
    t_atom_long r[8];
    if (!readRects(r)) return;
    const double r0 = static_cast<double>(r[0]), r1 = static_cast<double>(r[1]), r2 = static_cast<double>(r[2]),
                 r3 = static_cast<double>(r[3]), r4 = static_cast<double>(r[4]), r5 = static_cast<double>(r[5]),
                 r6 = static_cast<double>(r[6]), r7 = static_cast<double>(r[7]);
    // Values 0 to 3 are the device's position and full size, 4 and 5 the offset of the visible
    // part, 6 and 7 its size. For 100 50 400 300 20 10 200 150 this window lies at 120, 60 and is
    // 200 by 150, while the device's component lies at -20, -10 inside it at its full 400 by 300,
    // so that its point 20, 10 meets the window's corner.
    setBounds(containing(r0 + r4, r1 + r5, r6, r7));
    if (juce::Component *c = deviceComponent.getComponent()) c->setBounds(containing(-r4, -r5, r2, r3));
}

void TarvDeviceWindowComponent::UnselectDevice() {
    // The window on the desktop is the child window holding this one.
    if (hasKeyboardFocus(true)) qor::desktop::MakeParentKeyWindow(getTopLevelComponent());
}

// --- View placement --------------------------------------------------------------------------------

TarvDeviceViewComponent::TarvDeviceViewComponent(t_tarvwind *h, object *d) : TarvDeviceComponent(h, d) {
    setVisible(true);
}

TarvDeviceViewComponent::~TarvDeviceViewComponent() {
    if (isOnDesktop()) removeFromDesktop();
    if (juce::Component *c = deviceComponent.getComponent()) removeChildComponent(c);
}

// A null view only takes the component off the desktop. Otherwise it leaves any old parent first
// and is then attached to the new one.
void TarvDeviceViewComponent::makeVisible(void *nativeView) {
    if (!nativeView) {
        if (isOnDesktop()) removeFromDesktop();
        return;
    }
    if (isOnDesktop()) removeFromDesktop();
    if (!device) return;
    addToDesktop(0, nativeView);
    setVisible(true);
    // Asked for only while none is held, since hiding this placement keeps the device's component
    // as a child.
    if (!deviceComponent)
        if (juce::Component *c = askDeviceComponent()) {
            deviceComponent = c;
            c->setBounds(0, 0, getWidth(), getHeight());
            addAndMakeVisible(c);
        }
    updateDeviceRects();
}

// Unlike the window placement, this keeps the child in place, so showing it again only has to
// attach to a native view.
void TarvDeviceViewComponent::makeInvisible() {
    if (isOnDesktop()) removeFromDesktop();
}

void TarvDeviceViewComponent::updateDeviceRects() {
    if (!device) return;
    t_atom_long r[8];
    if (!readRects(r)) return;
    // Only the full size counts here: 100 50 400 300 20 10 200 150 gives 400 by 300. Position and
    // clipping are left to the native view around it.
    setSize(static_cast<int>(r[2]), static_cast<int>(r[3]));
    if (juce::Component *c = deviceComponent.getComponent())
        c->setBounds(0, 0, static_cast<int>(r[2]), static_cast<int>(r[3]));
}

// --- The holder object -----------------------------------------------------------------------------

namespace {

// Takes the device as first argument and, optionally, a nonzero integer that chooses the view
// placement. Without a device object no holder is made.
t_tarvwind *tarvwind_new(symbol *, long argc, atom *argv) {
    if (argc < 1 || !argv || atom_gettype(argv) != ATOM_OBJ || !atom_getobj(argv)) return nullptr;
    auto *x = static_cast<t_tarvwind *>(object_alloc(g_tarvwind_class));
    if (!x) return nullptr;
    x->assoc = atom_getobj(argv);
    x->scalefactor = 1.0;
    // A count of 0 makes readRects() refuse until the host has written all eight values.
    x->devicerectscount = 0;
    for (t_atom_long &r : x->devicerects) r = 0;
    x->nativehandle = nullptr;
    x->embedInView = argc > 1 && atom_gettype(argv + 1) == ATOM_LONG && atom_getlong(argv + 1) != 0;
    object_register(dsym("nobox"), symbol_unique(), x);
    object_attach_byptr(x, x->assoc);
    // Attached to itself as well, so that writes to its own attributes reach tarvwind_notify.
    object_attach_byptr(x, x);
    if (x->embedInView)
        x->component = new TarvDeviceViewComponent(x, x->assoc);
    else
        x->component = new TarvDeviceWindowComponent(x, x->assoc);
    // Listed last, so that an iteration does not meet a holder without its component.
    holders().push_back(x);
    return x;
}

void tarvwind_free(t_tarvwind *x) {
    // Leaves the list before anything is torn down, so that an iteration started meanwhile does
    // not reach it.
    std::erase(holders(), x);
    // assoc is already null when the device was freed first, and then there is nothing to detach
    // from.
    if (x->assoc) object_detach_byptr(x, x->assoc);
    object_detach_byptr(x, x);
    delete x->component;
    x->component = nullptr;
    object_unregister(x);
}

void tarvwind_notify(t_tarvwind *x, symbol *, symbol *msg, object *sender, void *data) {
    if (sender == x->assoc && msg == dsym("free")) {
        // The device goes first: nothing of it is asked again.
        x->assoc = nullptr;
        return;
    }
    // Only the holder's own attribute changes pass. Placing sets "zoomfactor" on the device, whose
    // notices have another sender and stop here, so a placement does not set off the next one.
    if (sender != &x->ob || msg != dsym("attr_modified") || !data || !x->component) return;
    auto *name = static_cast<symbol *>(object_method(static_cast<object *>(data), dsym("getname")));
    if (name == dsym("devicerects") || name == dsym("scalefactor")) x->component->updateDeviceRects();
}

void tarvwind_scrollto(t_tarvwind *x, double a, double b) {
    if (!x->assoc) return;
    atom av[2];
    atom_setfloat(av, a);
    atom_setfloat(av + 1, b);
    object_method_typed(x->assoc, dsym("scrollto"), 2, av, nullptr);
}

using t_iterate_fn = long (*)(object *assoc, void *data, object *holder);

// Visits every holder that still has a device, whichever holder got the message, in the order they
// were made. A nonzero result from fn ends the walk. It runs over a copy, so holders made during
// it are not visited.
void tarvwind_iterate(t_tarvwind *, t_iterate_fn fn, void *data) {
    if (!fn) return;
    const std::vector<t_tarvwind *> list = holders();
    for (t_tarvwind *h : list)
        if (h->assoc && fn(h->assoc, data, &h->ob)) return;
}

// Only passes the request to the device; the holder and its component stay as they are.
void tarvwind_close(t_tarvwind *x) {
    if (x->assoc) object_method(x->assoc, dsym("close"));
}

// Uses the handle as last written, so the host sets "nativehandle" before sending this. Writing
// the attribute alone moves nothing.
void tarvwind_vis(t_tarvwind *x) {
    if (x->component) x->component->makeVisible(x->nativehandle);
}

void tarvwind_invis(t_tarvwind *x) {
    if (x->component) x->component->makeInvisible();
}

// Returns -1 for success and 0 without a component, in which case r is left untouched. The
// position is counted from the component's parent, and a null r merely asks whether there is a
// component.
long tarvwind_getrect(t_tarvwind *x, t_rect *r) {
    if (!x->component) return 0;
    const juce::Rectangle<int> b = x->component->getBounds();
    if (r)
        *r = t_rect{static_cast<double>(b.getX()), static_cast<double>(b.getY()), static_cast<double>(b.getWidth()),
                    static_cast<double>(b.getHeight())};
    return -1;
}

long tarvwind_setrect(t_tarvwind *x, t_rect *r) {
    if (!x->component) return 0;
    // Holds only until the next placement: a write to "devicerects" or "scalefactor" sets the size
    // again from the device rectangles.
    if (r) x->component->setBounds(round_int(r->x), round_int(r->y), round_int(r->width), round_int(r->height));
    return -1;
}

object *tarvwind_getassoc(t_tarvwind *x) { return x->assoc; }

// Null while the component has no peer, that is, before it is shown and after it is hidden.
void *tarvwind_getsyswind(t_tarvwind *x) {
    auto *peer = x->component ? x->component->getPeer() : nullptr;
    return peer ? peer->getNativeHandle() : nullptr;
}

void tarvwind_repaint(t_tarvwind *x) {
    if (x->component) x->component->repaint();
}

// The toolkit counts a child window's screen points from its parent window.
juce::Point<int> child_offset(t_tarvwind *x) {
    auto *peer = x->component ? x->component->getPeer() : nullptr;
    return peer ? qor::desktop::x11_child_window_offset(reinterpret_cast<unsigned long>(peer->getNativeHandle()))
                : juce::Point<int>();
}

// Takes the offset off before the toolkit converts the point. With an offset of 120 and a
// component at 300 by the toolkit's count, screen x 500 becomes 380 and then 80. Without a
// component the outputs are not written.
void tarvwind_screentocanvas(t_tarvwind *x, long sx, long sy, double *cx, double *cy) {
    if (!x->component) return;
    const juce::Point<int> p = x->component->getLocalPoint(
        nullptr, juce::Point<int>(static_cast<int>(sx), static_cast<int>(sy)) - child_offset(x));
    if (cx) *cx = p.x;
    if (cy) *cy = p.y;
}

// The reverse of tarvwind_screentocanvas, adding the same offset after the conversion: 80 becomes
// 380 and then 500. The two must change together.
void tarvwind_canvastoscreen(t_tarvwind *x, double cx, double cy, long *sx, long *sy) {
    if (!x->component) return;
    const juce::Point<int> p =
        x->component->localPointToGlobal(juce::Point<int>(round_int(cx), round_int(cy))) + child_offset(x);
    if (sx) *sx = p.x;
    if (sy) *sy = p.y;
}

// The holder itself stands for the window.
object *tarvwind_getwind(t_tarvwind *x) { return &x->ob; }

void tarvwind_getcomponentpeer(t_tarvwind *x, juce::ComponentPeer **out) {
    if (out) *out = x->component ? x->component->getPeer() : nullptr;
}

void tarvwind_unselectdevice(t_tarvwind *x) {
    if (x->component) x->component->UnselectDevice();
}

}  // namespace

}  // namespace qor::editor::frame

extern "C" void tarvwind_initclass(void) {
    using namespace qor::editor::frame;
    using qor::kernel::as_method;
    // The class is built once; a repeated call leaves the registered one alone.
    if (g_tarvwind_class) return;
    qorclass *c = class_new("tarvwind", as_method(tarvwind_new), as_method(tarvwind_free), sizeof(t_tarvwind), nullptr,
                            ARG_ATOMS, 0);
    class_obexoffset_set(c, offsetof(t_tarvwind, obex));
    // These methods take raw pointers, doubles and integers, not atoms, so a sender's arguments
    // must match the C signature exactly.
    auto direct = [c](const char *name, method m) { class_addmethod(c, m, name, ARG_DIRECT, 0); };
    direct("scrollto", as_method(tarvwind_scrollto));
    direct("iterate", as_method(tarvwind_iterate));
    direct("notify", as_method(tarvwind_notify));
    class_addmethod(c, as_method(tarvwind_close), "close", 0);
    direct("vis", as_method(tarvwind_vis));
    direct("invis", as_method(tarvwind_invis));
    direct("getrect", as_method(tarvwind_getrect));
    direct("setrect", as_method(tarvwind_setrect));
    direct("getassoc", as_method(tarvwind_getassoc));
    direct("getsyswind", as_method(tarvwind_getsyswind));
    direct("repaint", as_method(tarvwind_repaint));
    direct("screentocanvas", as_method(tarvwind_screentocanvas));
    direct("canvastoscreen", as_method(tarvwind_canvastoscreen));
    direct("getwind", as_method(tarvwind_getwind));
    direct("getcomponentpeer", as_method(tarvwind_getcomponentpeer));
    direct("unselectdevice", as_method(tarvwind_unselectdevice));
    // Opaque to setters, because the attachment to the device is made only at creation and a new
    // value would not move it.
    class_addattr(c, attr_offset_new("assoc", dsym("object"), ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER, nullptr, nullptr,
                                     offsetof(t_tarvwind, assoc)));
    // The attribute stores its length in devicerectscount, so a write of fewer than eight values
    // is noticed by readRects() and places nothing.
    class_addattr(c, attr_offset_array_new("devicerects", dsym("long"), 8, 0, nullptr, nullptr,
                                           offsetof(t_tarvwind, devicerectscount), offsetof(t_tarvwind, devicerects)));
    class_addattr(c, attr_offset_new("scalefactor", dsym("float64"), 0, nullptr, nullptr, offsetof(t_tarvwind, scalefactor)));
    class_addattr(c, attr_offset_new("nativehandle", dsym("object"), 0, nullptr, nullptr, offsetof(t_tarvwind, nativehandle)));
    class_register(dsym("nobox"), c);
    g_tarvwind_class = c;
}
