// The magnifier lens and its object: see magnifier.h.
#include "editor/view/magnifier.h"

#include <cmath>
#include <cstdint>

#include "app/widgets/widget_services.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_content_component.h"
#include "editor/canvas/patcher_viewport.h"
#include "editor/text/clipped_holder.h"
#include "editor/view/patcherview.h"
#include "kernel/model/object_model.h"
#include "platform/x11_desktop.h"
#include "qor/qor_popupmenu.h"

namespace qor::editor {

namespace magnifier_parts {

// Keeps one lens window magnifying the patcher canvas under the pointer. Mouse events from the
// whole desktop reach updateWithScreenPosition, which finds the outermost canvas at the point, has
// createPatcherview build a floating view when that canvas is a new one, and recentres the
// floating view. The t_magnifier object attaches itself to both views through its two attributes,
// so their changes come back to magnifier_notify, which copies the shared attributes across or
// ends the magnifying. The attributes must be cleared before the floating view is freed, which is
// why teardown goes through stopMagnifying.
qorclass *g_class = nullptr;
t_magnifier *g_instance = nullptr;
// Written when the lens is hidden and read when it is shown again; a zero coordinate stands for no
// remembered place.
juce::Point<int> g_last;
// True while synchronizeAttr writes to a view. That write is itself notified, and without the flag
// the change would be copied straight back.
bool g_synchronizing = false;

// Each attribute keeps its object attached to the view it names, so that the
// magnifier hears the view's changes and its end.
t_qor_err set_view(t_magnifier *x, object **field, long ac, atom *av) {
    // An empty list or an atom of another type clears the field.
    object *next = ac > 0 && av && atom_gettype(av) == ATOM_OBJ ? atom_getobj(av) : nullptr;
    // Setting the same object again does nothing, so attachments and detachments stay in pairs.
    if (next == *field) return QOR_ERR_NONE;
    // The old object is detached while the field still holds its only pointer here.
    if (*field) object_detach_byptr(x, *field);
    *field = next;
    if (next) object_attach_byptr(x, next);
    return QOR_ERR_NONE;
}
t_qor_err patcherview_set(t_magnifier *x, object *, long ac, atom *av) { return set_view(x, &x->patcherview, ac, av); }
t_qor_err floatingpatcherview_set(t_magnifier *x, object *, long ac, atom *av) {
    return set_view(x, &x->floatingpatcherview, ac, av);
}

void *magnifier_new() {
    auto *x = static_cast<t_magnifier *>(object_alloc(g_class));
    if (!x) return nullptr;
    x->patcherview = nullptr;
    x->floatingpatcherview = nullptr;
    // The component keeps x as its owner and later sets the two attributes through it, so both
    // fields are cleared first.
    x->component = new PatcherMagnifierComponent(x);
    return x;
}

// Deletes the component while x is still a working object: the component's destructor clears both
// attributes through its owner, which detaches x from the views.
void magnifier_free(t_magnifier *x) {
    delete x->component;
    x->component = nullptr;
    // Already null when magnifier_shutdown frees the lens; this covers an object freed in another
    // way.
    if (g_instance == x) g_instance = nullptr;
}

t_qor_err magnifier_notify(t_magnifier *x, symbol *, symbol *msg, object *sender, void *data) {
    PatcherMagnifierComponent *c = x->component;
    if (!c || !sender) return QOR_ERR_NONE;
    const bool source = sender == c->getSourceView();
    // Senders other than the two current views are ignored, for example a view that has just been
    // replaced.
    if (!source && sender != c->getFloatingView()) return QOR_ERR_NONE;
    if (msg == gensym("attr_modified") && data) {
        auto *name = static_cast<symbol *>(object_method(data, gensym("getname")));
        if (!name) return QOR_ERR_NONE;
        // A visibility change of the source ends the magnifying. The same change of the floating
        // view goes on to synchronizeAttr, which drops it because the name is not in its list.
        if (name == gensym("visible") && source)
            c->stopMagnifying();
        else
            c->synchronizeAttr(name, source);
    } else if (msg == gensym("free")) {
        // A floating view going of itself (its patcher is being freed, and
        // tells its views to go) is only forgotten.
        if (!source) c->forgetFloatingView();
        // Runs for both views. When the source goes, the floating view is freed here; when the
        // floating view went first, its pointer is already null and it is not freed twice.
        c->stopMagnifying();
    }
    return QOR_ERR_NONE;
}

}  // namespace magnifier_parts

int (*PatcherMagnifierComponent::popup)(t_jpopupmenu *, t_rect, int) = jpopupmenu_popup_belowrect;

t_magnifier *magnifier_instance() { return magnifier_parts::g_instance; }
juce::Point<int> magnifier_lastposition() { return magnifier_parts::g_last; }

// --- The settings button --------------------------------------------------------------------------------

void SettingsButtonComponent::paint(juce::Graphics &g) {
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    juce::Path triangle;
    // Points down: a button of 14 by 14 gets corners at (2.8, 4.2), (11.2, 4.2) and (7, 9.8).
    triangle.addTriangle(0.2f * w, 0.3f * h, 0.8f * w, 0.3f * h, 0.5f * w, 0.7f * h);
    g.setColour(app::theme_colour("toolbar_enabled_off"));
    g.fillPath(triangle);
}

// --- The lens ----------------------------------------------------------------------------------------------

PatcherMagnifierComponent::PatcherMagnifierComponent(t_magnifier *owner)
    : synchronized_{gensym("presentation"), gensym("locked"), gensym("selectedboxes"), gensym("selectedlines")},
      owner_(owner),
      settingsButton_(std::make_unique<SettingsButtonComponent>(this)),
      contentHolder_(std::make_unique<ClippedToPathComponent>()) {
    // The content first: the button sits over its corner.
    addAndMakeVisible(*contentHolder_);
    addAndMakeVisible(*settingsButton_);
    setName("Magnifier");  // its window's title
    setAlwaysOnTop(true);
    setOpaque(false);
    // Setting the size calls resized at once, which lays out the holder and the button, so both
    // must exist by now.
    setBounds(100, 100, 200, 200);
}

PatcherMagnifierComponent::~PatcherMagnifierComponent() {
    // Hiding also records the position and removes the global mouse listener, which must not
    // outlive the component.
    if (isOnDesktop()) toggle();
    // Covers a lens that was already hidden; after a toggle it finds no floating view and frees
    // nothing.
    stopMagnifying();
}

void PatcherMagnifierComponent::resized() {
    const float W = static_cast<float>(getWidth()), H = static_cast<float>(getHeight());
    contentHolder_->setBounds(getLocalBounds());
    lensPath_.clear();
    // Inset by the rim so that the stroke, centred on the path, stays inside the window: at 200 by
    // 200 the circle runs from 5 to 195.
    lensPath_.addEllipse(kRim, kRim, W - 2 * kRim, H - 2 * kRim);
    contentHolder_->setClippingPath(lensPath_);
    // The corner piece between the lens and the bottom-right corner: the
    // lens's arc from three to six o'clock, closed at the corner.
    handlePath_.clear();
    // JUCE measures these angles clockwise from twelve o'clock, so half pi is three o'clock and pi
    // is six.
    handlePath_.addArc(kRim, kRim, W - 2 * kRim, H - 2 * kRim, juce::MathConstants<float>::halfPi,
                       juce::MathConstants<float>::pi, true);
    handlePath_.lineTo(W - kRim, H - kRim);
    handlePath_.closeSubPath();
    // The button in the corner beyond the circle.
    const double half = getWidth() / 2.0, d = std::sqrt(half * half + (getHeight() / 2.0) * (getHeight() / 2.0)) - half;
    // d is the gap between circle and corner along the diagonal, and s the side of a square with
    // that diagonal. At 200 by 200, d is 141.4 - 100 = 41.4 and s is 29, so the button is 14 by 14
    // at (171, 171).
    const int s = static_cast<int>(std::lround(std::sqrt(d * d / 2)));
    settingsButton_->setBounds(getWidth() - s, getHeight() - s, s / 2, s / 2);
    // The window's shape is drawn from the two paths, so it follows them.
    shapeWindow();
}

// The lens's window is cut to the circle and the corner piece: the corners
// of its square show and take the pointer for the windows beneath (the
// window system composes no transparency of its own here).
void PatcherMagnifierComponent::shapeWindow() {
    juce::ComponentPeer *peer = getPeer();
    // Without a window there is nothing to cut. This is the case during construction, and toggle
    // calls again once the window exists.
    if (!peer || getWidth() <= 0 || getHeight() <= 0) return;
    // The mask is made in the window system's pixels, while the paths are in JUCE's logical units.
    const double scale = peer->getPlatformScaleFactor();
    const int w = juce::roundToInt(getWidth() * scale), h = juce::roundToInt(getHeight() * scale);
    juce::Path outline(lensPath_);
    outline.addPath(handlePath_);
    juce::Path rim;
    // Half of the rim's stroke lies outside the outline, so it is added to the mask or the window
    // would cut it off.
    juce::PathStrokeType(static_cast<float>(kRim)).createStrokedPath(rim, outline);
    juce::Image mask(juce::Image::SingleChannel, w, h, true);
    {
        // The inner scope ends the drawing before the pixels are read.
        juce::Graphics g(mask);
        g.addTransform(juce::AffineTransform::scale(static_cast<float>(scale)));
        g.setColour(juce::Colours::white);
        g.fillPath(outline);
        g.fillPath(rim);
    }
    std::vector<platform::x11::shape_rect> rows;
    const juce::Image::BitmapData bits(mask, juce::Image::BitmapData::readOnly);
    // Each row becomes runs of pixels at least half covered, one rectangle per run. Values 0, 0,
    // 200, 255, 90 give a single run starting at 2 with width 2.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w;) {
            while (x < w && bits.getPixelPointer(x, y)[0] < 128) ++x;
            const int start = x;
            while (x < w && bits.getPixelPointer(x, y)[0] >= 128) ++x;
            // A row that ends in uncovered pixels leaves x equal to start, and nothing is added.
            if (x > start) rows.push_back({start, y, x - start, 1});
        }
    platform::x11::shape_window(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(peer->getNativeHandle())),
                                rows);
}

void PatcherMagnifierComponent::paint(juce::Graphics &g) {
    g.setColour(app::theme_colour("formatpalette_background"));
    const juce::PathStrokeType rim(static_cast<float>(kRim));
    g.strokePath(lensPath_, rim);
    g.fillPath(handlePath_);
    g.strokePath(handlePath_, rim);
    // Without a source the circle is darkened, which shows that nothing is being magnified.
    if (!sourceCanvas_) {
        g.setColour(juce::Colours::black.withAlpha(0.4f));
        g.fillPath(lensPath_);
    }
}

void PatcherMagnifierComponent::toggle() {
    auto &desktop = juce::Desktop::getInstance();
    if (!isOnDesktop()) {
        setVisible(true);
        // Both coordinates must be non-zero for the remembered place to be used; otherwise the
        // lens is centred.
        if (magnifier_parts::g_last.x != 0 && magnifier_parts::g_last.y != 0) {
            setTopLeftPosition(magnifier_parts::g_last);
        } else if (const juce::Displays::Display *main = desktop.getDisplays().getPrimaryDisplay()) {
            const juce::Rectangle<int> area = main->userArea;
            // On a display area of 1920 by 1040 at the origin, a lens of 200 by 200 goes to (860,
            // 420).
            setTopLeftPosition(area.getX() + area.getWidth() / 2 - getWidth() / 2,
                               area.getY() + area.getHeight() / 2 - getHeight() / 2);
        }
        // The window takes no key presses, so typing still goes to the patcher beneath.
        addToDesktop(juce::ComponentPeer::windowIgnoresKeyPresses);
        // The call in resized did nothing if no window existed then, so the shape is cut now.
        shapeWindow();
        // Moves over the application's other windows reach mouseMove only through this listener.
        desktop.addGlobalMouseListener(this);
        // Magnifies at once instead of waiting for the first mouse move.
        updateWithScreenPosition(desktop.getMainMouseSource().getScreenPosition().roundToInt());
    } else {
        // Read before the window is removed, while the screen position still holds.
        magnifier_parts::g_last = getScreenPosition();
        desktop.removeGlobalMouseListener(this);
        removeFromDesktop();
        setVisible(false);
        stopMagnifying();
    }
}

void PatcherMagnifierComponent::stopMagnifying() {
    // The attributes go first: the object no longer hears the view it frees.
    if (owner_) {
        object_attr_setobj(&owner_->ob, gensym("patcherview"), nullptr);
        object_attr_setobj(&owner_->ob, gensym("floatingpatcherview"), nullptr);
    }
    // The fields are cleared before the view is freed, so that a call made during the freeing
    // finds no view to use or free again.
    object *floating = floatingView_;
    floatingView_ = nullptr;
    sourceView_ = nullptr;
    sourceCanvas_ = nullptr;
    if (floating) {
        // The canvas belongs to the floating view and is deleted with it, so the holder lets go of
        // it first.
        contentHolder_->setContentComponent(nullptr);
        object_free(floating);
    }
    repaint();
}

// Does what stopMagnifying does for the floating view, but without freeing it. The source stays
// set until the caller goes on to stopMagnifying.
void PatcherMagnifierComponent::forgetFloatingView() {
    if (!floatingView_) return;
    if (owner_) object_attr_setobj(&owner_->ob, gensym("floatingpatcherview"), nullptr);
    contentHolder_->setContentComponent(nullptr);
    floatingView_ = nullptr;
}

void PatcherMagnifierComponent::mouseMove(const juce::MouseEvent &e) {
    if (mode_ == underCursor || e.mods.isAltDown()) updateWithScreenPosition(e.getScreenPosition());
}

void PatcherMagnifierComponent::mouseDown(const juce::MouseEvent &e) {
    const juce::Point<float> p = e.getEventRelativeTo(this).position;
    // Only a press on the lens itself, within the circle or the corner piece, may start a drag.
    // Presses in other windows arrive here too, through the global listener, and have another
    // original component.
    dragForbidden_ = !(e.originalComponent == this && (lensPath_.contains(p) || handlePath_.contains(p)));
    if (!dragForbidden_) dragStart_ = getScreenPosition();
}

void PatcherMagnifierComponent::mouseDrag(const juce::MouseEvent &e) {
    // The lens stays still while its settings menu is open.
    if (menuOpen_) return;
    if (e.originalComponent == this) {
        // Always start plus total offset, so rounding does not add up: a lens at (100, 100),
        // pressed at (150, 150) and dragged to (170, 140), moves to (120, 90).
        if (!dragForbidden_) setTopLeftPosition(dragStart_ + (e.getScreenPosition() - e.getMouseDownScreenPosition()));
        return;
    }
    if (mode_ == underCursor || e.mods.isAltDown()) updateWithScreenPosition(e.getScreenPosition());
}

juce::Component *PatcherMagnifierComponent::findComponentAt(juce::Point<int> screen) {
    // The lens is left out of the search itself, so it needs no hit-test
    // transparency of its window.
    auto &desktop = juce::Desktop::getInstance();
    // JUCE keeps the frontmost window last, so counting down finds the topmost one first.
    for (int i = desktop.getNumComponents(); --i >= 0;) {
        juce::Component *c = desktop.getComponent(i);
        // Skips the lens, its content holder and whatever lies inside them, or the lens would find
        // its own canvas.
        if (!c || c == this || !c->isVisible() || contentHolder_->isComponentContentComponentOrHolderComponent(c) ||
            isParentOf(c) || contentHolder_->getHolderComponent()->isParentOf(c))
            continue;
        // By the window's bounds and its own hit test: asked, the window
        // system would answer that the lens covers the point.
        const juce::Point<int> local = c->getLocalPoint(nullptr, screen);
        if (!c->getLocalBounds().contains(local) || !c->hitTest(local.x, local.y)) continue;
        juce::Component *deepest = c->getComponentAt(local);
        return deepest ? deepest : c;
    }
    return nullptr;
}

void PatcherMagnifierComponent::updateWithScreenPosition(juce::Point<int> screen) {
    juce::Component *under = findComponentAt(screen);
    if (!under) return;
    // The common case while the pointer moves within one canvas: the view is kept and only its
    // centre changes.
    if (under == sourceCanvas_) {
        centerMagnifierOnPosition(screen);
        return;
    }
    // A canvas inside a box of another canvas counts as part of the outer.
    PatcherComponent *outer = nullptr;
    // The walk does not stop at the first canvas, so the last one found is the outermost.
    for (juce::Component *c = under; c; c = c->getParentComponent())
        if (auto *canvas = dynamic_cast<PatcherComponent *>(c)) outer = canvas;
    if (!outer) return;
    bool changed = false;
    if (outer != sourceCanvas_) {
        object *view = outer->view;
        if (!view || view == floatingView_) return;  // never the lens's own view
        // A view with an owner is magnified only if the owner understands "allowmagnifier" and
        // sets the answer to non-zero; a view without one needs no permission.
        if (object *owner = as_view(view)->owner) {
            long allow = 0;
            if (!zgetfn(owner, gensym("allowmagnifier"))) return;
            object_method(owner, gensym("allowmagnifier"), &allow);
            if (!allow) return;
        }
        symbol *toolbar = object_attr_getsym(view, gensym("toolbarid"));
        if (!toolbar || !*toolbar->name) return;  // not a window of its own
        // Set before the call because createPatcherview takes its source from this field.
        sourceCanvas_ = outer;
        createPatcherview();
        changed = true;
    }
    if (!sourceCanvas_) return;
    // A new floating view starts with the patcher's modes. After centring, the source view's own
    // modes and selections are copied into it.
    centerMagnifierOnPosition(screen);
    if (changed)
        for (symbol *name : synchronized_) synchronizeAttr(name, true);
}

void PatcherMagnifierComponent::createPatcherview() {
    PatcherComponent *source = sourceCanvas_;
    // Frees the previous floating view but also clears sourceCanvas_, so the new source is held in
    // a local and put back.
    stopMagnifying();
    sourceCanvas_ = source;
    if (!source) return;
    atom args[2];
    atom_setobj(args, source->patcher);
    atom_setsym(args + 1, gensym(""));
    sourceView_ = source->view;
    floatingView_ = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 2, args));
    if (floatingView_) {
        juce::Component *shown = nullptr;
        object_method(floatingView_, gensym("patchercomponent"), &shown);
        if (auto *canvas = dynamic_cast<PatcherComponent *>(shown)) {
            // The lens shows past the patcher's edges.
            if (canvas->viewport) canvas->viewport->clamp = false;
            object_attr_setlong(floatingView_, gensym("enablehscroll"), 0);
            object_attr_setlong(floatingView_, gensym("enablevscroll"), 0);
            contentHolder_->setContentComponent(canvas);
            // Keyboard focus stays with the patcher's own window.
            if (canvas->contentComponent) canvas->contentComponent->setWantsKeyboardFocus(false);
        }
        patcherview_set_visible(floatingView_, 1);
    }
    if (owner_) {
        // Attached last, so what the floating view reports while it is being set up does not reach
        // magnifier_notify.
        object_attr_setobj(&owner_->ob, gensym("patcherview"), sourceView_);
        object_attr_setobj(&owner_->ob, gensym("floatingpatcherview"), floatingView_);
    }
    repaint();
}

void PatcherMagnifierComponent::centerMagnifierOnPosition(juce::Point<int> screen) {
    if (!sourceCanvas_ || !sourceView_ || !floatingView_) return;
    const int W = getWidth(), H = getHeight();
    t_rect shown{};
    patcherview_get_rect(sourceView_, &shown);
    // Widens the scrollable area by half a lens on each side, so a point at the very edge can be
    // centred. A lens of 200 over a view of 640 by 480 gives -100, -100, 840, 680.
    double span[4] = {-W / 2.0, -H / 2.0, shown.width + W, shown.height + H};
    object_attr_setdouble_array(floatingView_, gensym("minimumviewspan"), 4, span);
    double cx = 0, cy = 0;
    object_method(sourceView_, gensym("screentocanvas"), reinterpret_cast<void *>(static_cast<t_ptr_int>(screen.x)),
                  reinterpret_cast<void *>(static_cast<t_ptr_int>(screen.y)), &cx, &cy);
    // Half the lens's size in canvas units over the whole lens: two times.
    const int w = W / 2, h = H / 2;
    // With a lens of 200 by 200 and the pointer at canvas point (300, 200), this asks for 250,
    // 150, 100, 100: 100 canvas units fill 200 pixels.
    double visible[4] = {cx - w / 2, cy - h / 2, static_cast<double>(w), static_cast<double>(h)};
    object_attr_setdouble_array(floatingView_, gensym("visiblecanvasrect"), 4, visible);
    repaint();
}

void PatcherMagnifierComponent::synchronizeAttr(symbol *name, bool fromSource) {
    bool known = false;
    for (symbol *s : synchronized_) known = known || s == name;
    // Names outside the list are dropped, as are changes that come from a copy already under way.
    if (!known || !sourceView_ || !floatingView_ || magnifier_parts::g_synchronizing) return;
    object *from = fromSource ? sourceView_ : floatingView_, *to = fromSource ? floatingView_ : sourceView_;
    magnifier_parts::g_synchronizing = true;
    long ac = 0;
    atom *av = nullptr;
    // Starting from a null array makes the getter allocate one, which is freed below. An empty
    // selection is passed on as zero atoms.
    if (object_attr_getvalueof(from, name, &ac, &av) == QOR_ERR_NONE) object_attr_setvalueof(to, name, ac, av);
    if (av) sysmem_freeptr(av);
    magnifier_parts::g_synchronizing = false;
}

void PatcherMagnifierComponent::settingsButtonClicked() {
    if (menuOpen_) return;
    t_jpopupmenu *menu = jpopupmenu_create();
    jpopupmenu_setstandardstyle(menu, 1, 0, 0);
    // The item ids are the Mode values, so the answer can be cast back to a mode.
    jpopupmenu_additem(menu, underCursor, str_tr("Magnify Under Cursor"), nullptr, mode_ == underCursor, 0, nullptr);
    jpopupmenu_additem(menu, underCursorWithAlt, str_tr("Magnify Under Cursor (Option Down)"), nullptr,
                       mode_ == underCursorWithAlt, 0, nullptr);
    const juce::Rectangle<int> b = settingsButton_->getScreenBounds();
    // The lens may be deleted while the menu is open; after that no member may be touched.
    juce::Component::SafePointer<PatcherMagnifierComponent> alive(this);
    menuOpen_ = true;
    const int chosen = popup(menu, t_rect{static_cast<double>(b.getX()), static_cast<double>(b.getY()),
                                          static_cast<double>(b.getWidth()), static_cast<double>(b.getHeight())},
                             0);
    // Done before the check, so the menu is freed even when the lens is gone.
    jpopupmenu_destroy(menu);
    if (!alive) return;
    menuOpen_ = false;
    // A dismissed menu answers 0 or less, which matches neither mode and changes nothing.
    if ((chosen == underCursor || chosen == underCursorWithAlt) && chosen != mode_) {
        mode_ = static_cast<Mode>(chosen);
        updateWithScreenPosition(juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt());
    }
}

}  // namespace qor::editor

extern "C" {

void magnifier_initclass(void) {
    using namespace qor::editor;
    using namespace qor::editor::magnifier_parts;
    // Reset on each call, even when the class already exists.
    g_last = {};
    if (g_class) return;
    qorclass *c = class_new("magnifier", qor::kernel::as_method(magnifier_new), qor::kernel::as_method(magnifier_free),
                            sizeof(t_magnifier), nullptr, 0);
    class_addmethod(c, qor::kernel::as_method(magnifier_notify), "notify", ARG_DIRECT, 0);
    class_addattr(c, attr_offset_new("patcherview", gensym("object"), 0, nullptr, qor::kernel::as_method(patcherview_set),
                                     offsetof(t_magnifier, patcherview)));
    class_addattr(c, attr_offset_new("floatingpatcherview", gensym("object"), 0, nullptr,
                                     qor::kernel::as_method(floatingpatcherview_set),
                                     offsetof(t_magnifier, floatingpatcherview)));
    class_register(gensym("nobox"), c);
    g_class = c;
    // Frees the lens when the application quits.
    quittask_install(qor::kernel::as_method(+[](void *) { magnifier_shutdown(); }), nullptr);
}

void magnifier_toggle(void) {
    using namespace qor::editor;
    using qor::editor::magnifier_parts::g_class;
    using qor::editor::magnifier_parts::g_instance;
    // The class and the lens are made on first use; later toggles show and hide the same lens.
    if (!g_instance) {
        if (!g_class) magnifier_initclass();
        g_instance = static_cast<t_magnifier *>(qor::editor::magnifier_parts::magnifier_new());
    }
    if (g_instance && g_instance->component) g_instance->component->toggle();
}

void magnifier_shutdown(void) {
    using qor::editor::magnifier_parts::g_instance;
    if (qor::editor::t_magnifier *x = g_instance) {
        // Cleared before the freeing, so magnifier_instance no longer hands out the dying object.
        g_instance = nullptr;
        object_free(x);
    }
}

}  // extern "C"

namespace qor::editor::magnifier_parts {
// The application's "magnifier" message reaches the lens by this name.
const bool g_magnifier_filed = [] {
    // Bound during static initialisation, so a caller needs only the symbol.
    gensym("##magnifier_toggle##")->binding = reinterpret_cast<void *>(&magnifier_toggle);
    return true;
}();
}  // namespace qor::editor::magnifier_parts
