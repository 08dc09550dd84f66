// A box component's mouse, wheel and keys: each event is offered to the
// canvas, which decides whether it is the object's (an operating click) or
// the editor's, and then sent to the object as its message. Presses keep a
// mouse gesture open from the first pressed source to the last released
// one, held keys a key gesture. The object may delete its own box inside any
// of its methods: every step after a call into it first checks that the
// component is still there.
#include <algorithm>
#include <cmath>

#include "app/widgets/bubbles.h"
#include "desktop/embedding/gl_box.h"
#include "editor/boxes/box_component.h"
#include "editor/boxes/textfield_component.h"
#include "editor/boxes/value_popup.h"
#include "editor/canvas/patcher_component.h"
#include "kernel/model/object_model.h"
#include "platform/desktop.h"
#include "qor/qor.h"
#include "qor/qor_hittest.h"

namespace qor::editor {

// Reports a box component's mouse activity to the patcher's box listeners.
class BoxComponentMouseListener final : public juce::MouseListener {
public:
    // A null component to listen to stands for the box itself. With nestedChildren set, events of
    // the components inside it arrive here as well.
    BoxComponentMouseListener(BoxComponent &box, juce::Component *listened, bool nestedChildren)
        : boxComponent(box), listenedComponent(listened ? listened : &box) {
        listenedComponent->addMouseListener(this, nestedChildren);
    }
    ~BoxComponentMouseListener() override {
        // The component listened to may be destroyed first; the weak reference then reads null and
        // there is nothing to unregister from.
        if (auto *c = listenedComponent.get()) c->removeMouseListener(this);
    }
    void mouseEnter(const juce::MouseEvent &e) override {
        // Nested children bring an enter event of their own, so the flag lets one "boxmouseenter"
        // through until the pointer has left.
        if (entered) return;
        entered = true;
        tell("boxmouseenter", e);
    }
    void mouseExit(const juce::MouseEvent &e) override {
        juce::Component *c = listenedComponent.get();
        // Moving from the box onto one of its children also raises an exit. While the pointer is
        // still over the component or a child, the exit is swallowed and the flag stays set.
        if (c && c->isMouseOver(true)) return;
        entered = false;
        tell("boxmouseleave", e);
    }
    void mouseMove(const juce::MouseEvent &e) override { tell("boxmousemove", e); }
    void mouseDown(const juce::MouseEvent &e) override { tell("boxmousedown", e); }
    void mouseDrag(const juce::MouseEvent &e) override { tell("boxmousedrag", e); }
    void mouseUp(const juce::MouseEvent &e) override { tell("boxmouseup", e); }

private:
    void tell(const char *selector, const juce::MouseEvent &e);

    BoxComponent &boxComponent;
    juce::WeakReference<juce::Component> listenedComponent;
    bool entered = false;
};

namespace {

using qor::kernel::fn_cast;

// Selectors are compared by pointer further down, which works because gensym gives the same symbol
// for the same name.
struct mouse_symbols {
    symbol *mousedown = gensym("mousedown");
    symbol *mousedrag = gensym("mousedrag");
    symbol *mouseup = gensym("mouseup");
    symbol *mousemove = gensym("mousemove");
    symbol *mouseenter = gensym("mouseenter");
    symbol *mouseleave = gensym("mouseleave");
    symbol *mousedoubleclick = gensym("mousedoubleclick");
    symbol *mousewheel = gensym("mousewheel");
    symbol *mousewheeldirect = gensym("mousewheeldirect");
    symbol *mousedragdelta = gensym("mousedragdelta");
    symbol *mt_mouseenter = gensym("mt_mouseenter");
    symbol *mt_mousemove = gensym("mt_mousemove");
    symbol *mt_mousedown = gensym("mt_mousedown");
    symbol *mt_mousedrag = gensym("mt_mousedrag");
    symbol *mt_mouseup = gensym("mt_mouseup");
    symbol *mt_mouseleave = gensym("mt_mouseleave");
    symbol *multitouch_disable = gensym("multitouch_disable");
    symbol *boxbeforemousedown = gensym("boxbeforemousedown");
    symbol *wantsunlockedinteraction = gensym("wantsunlockedinteraction");
    symbol *boxcontextmenu = gensym("boxcontextmenu");
    symbol *continuousfocus = gensym("unlockedinteraction_continuousfocus");
    symbol *unlockedinteraction = gensym("unlockedinteraction");
    symbol *key = gensym("key");
    symbol *keyup = gensym("keyup");
    symbol *keyfilter = gensym("keyfilter");
    symbol *focusgained = gensym("focusgained");
    symbol *focuslost = gensym("focuslost");
    symbol *valuepopup = gensym("valuepopup");
    symbol *nobox = gensym("nobox");
    symbol *newobj = gensym("newobj");
    symbol *dblclick = gensym("dblclick");
};
const mouse_symbols &msyms() {
    // Built on the first call instead of at program start, so no symbol is looked up before
    // someone needs one.
    static const mouse_symbols s;
    return s;
}

using mouse_method = long (*)(object *, object *, t_pt, long);
using mt_method = void (*)(object *, object *, t_mouseevent *);

// A coordinate the toolkit hands over, kept finite and within reach.
double finite_coordinate(double v) {
    // Tested first because a NaN compares false with both limits and would pass through the clamp
    // unchanged. Infinities do get clamped, to the nearest limit.
    if (std::isnan(v)) return 0;
    return std::clamp(v, -PatcherComponent::kMaxCanvasExtent, PatcherComponent::kMaxCanvasExtent);
}

juce::Point<int> whole_pixels(juce::Point<float> p) { return {to_pixel(p.x), to_pixel(p.y)}; }

int32_t source_kind(const juce::MouseInputSource &s) {
    if (s.isTouch()) return 2;
    if (s.isPen()) return 3;
    return 1;
}

object *object_of(t_jbox *box) { return box ? jbox_get_object(&box->b_ob) : nullptr; }

// Sends to those listeners that have a method for the selector. The array handed over belongs to
// this function and is freed after the loop; a nonzero result or a null array ends it early.
void send_to_box_listeners(object *patcher, symbol *selector, t_jbox *box, object *view, t_pt *position,
                           long modifiers) {
    long count = 0;
    object **listeners = nullptr;
    if (jpatcher_getboxlisteners(patcher, &count, &listeners) != 0 || !listeners) return;
    for (long i = 0; i < count; ++i)
        if (method m = zgetfn(listeners[i], selector))
            fn_cast<void (*)(object *, t_jbox *, object *, t_pt *, long)>(m)(listeners[i], box, view, position,
                                                                             modifiers);
    sysmem_freeptr(listeners);
}

}  // namespace

// Shared by all box components, not kept per box: the keys that went down on a box and whose
// release has not been dealt with yet. keyPressed adds to it; keyStateChanged and focusLost empty
// it.
std::vector<juce::KeyPress> BoxComponent::s_current_box_keys_down;

void BoxComponentMouseListener::tell(const char *selector, const juce::MouseEvent &e) {
    t_jbox *box = boxComponent.getBox();
    object *patcher = box ? jbox_get_patcher(box) : nullptr;
    long count = 0;
    object **listeners = nullptr;
    if (!patcher || jpatcher_getboxlisteners(patcher, &count, &listeners) != 0) return;
    // This first query only serves the count, so its array is freed at once. With no listeners the
    // position is not worked out at all; otherwise send_to_box_listeners fetches the list anew.
    if (listeners) sysmem_freeptr(listeners);
    if (count == 0) return;
    t_pt position{};
    long modifiers = 0;
    boxComponent.getMouseEventDetails(e, boxComponent.getView(), &position, &modifiers, nullptr);
    send_to_box_listeners(patcher, gensym(selector), box, boxComponent.getView(), &position, modifiers);
}

BoxComponentMouseListener *BoxComponent::makeMouseListener() { return new BoxComponentMouseListener(*this, this, true); }

void BoxComponent::ListenerDelete::operator()(BoxComponentMouseListener *l) const { delete l; }

// Runs when the box component's members are torn down. A gesture this box opened must not outlive
// it, and because the flag does not say whether mouse or key opened it, all kinds are ended.
BoxComponent::MouseTeardown::~MouseTeardown() {
    if (owner.gestureOpen) {
        owner.gestureOpen = false;
        usergesture_end(USERGESTURE_ALL);
    }
    owner.hideValuePopup();
}

PatcherComponent *BoxComponent::mouseCanvas() const { return canvas_; }

bool BoxComponent::isPressedSource(const juce::MouseEvent &e) const {
    // Type and index together identify a source: a mouse and a finger can both have index 0 and
    // must not be taken for each other.
    const std::pair<int, int> source{static_cast<int>(e.source.getType()), e.source.getIndex()};
    return std::find(pressedSources.begin(), pressedSources.end(), source) != pressedSources.end();
}

// Gives the position relative to the box's top left corner. The three outputs are optional, and a
// null pointer skips that one.
void BoxComponent::getMouseEventDetails(const juce::MouseEvent &e, object *view, t_pt *position, long *modifiers,
                                        t_mouseevent *ext) const {
    t_pt at{};
    if (PatcherComponent *canvas = mouseCanvas()) {
        const juce::Point<double> p = canvas->componentPositionToCanvas(e.eventComponent, e.position);
        // The box's rectangle is asked for per view, since the box can sit elsewhere in another
        // view. A pointer at canvas position (130, 75) over a box at (100, 60) yields (30, 15).
        t_rect r{};
        jbox_get_rect_for_view(box_, view, &r);
        at = {finite_coordinate(p.x - r.x), finite_coordinate(p.y - r.y)};
    } else {
        // Without a canvas there are no canvas coordinates to subtract from, so the position
        // within this component is used directly.
        const juce::Point<float> p = e.getEventRelativeTo(const_cast<BoxComponent *>(this)).position;
        at = {finite_coordinate(p.x), finite_coordinate(p.y)};
    }
    const long mods = qor_modifiers_from_juce_modifier_keys(e.mods.getRawFlags(), 0);
    if (position) *position = at;
    if (modifiers) *modifiers = mods;
    if (!ext) return;
    *ext = t_mouseevent{};
    ext->type = source_kind(e.source);
    ext->index = e.source.getIndex();
    ext->x = at.x;
    ext->y = at.y;
    ext->modifiers = static_cast<int32_t>(mods);
    ext->pressure = e.pressure;
    ext->orientation = e.orientation;
    ext->rotation = e.rotation;
    ext->tiltx = e.tiltX;
    ext->tilty = e.tiltY;
    // Screen coordinates are worked out from the component that received the event, as e.position
    // is relative to that one and not necessarily to the box.
    const juce::Point<float> screen = e.eventComponent ? e.eventComponent->localPointToGlobal(e.position) : e.position;
    ext->screenx = finite_coordinate(screen.x);
    ext->screeny = finite_coordinate(screen.y);
    // The toolkit's events carry no contact area: it stays zero.
}

// Records a source as pressed; a second press of the same source changes nothing. The box opens a
// gesture only for its first source and only when no mouse gesture is open, and gestureOpen notes
// that this box has to close it.
void BoxComponent::beginMouseDown(const juce::MouseEvent &e) {
    if (isPressedSource(e)) return;
    if (pressedSources.empty() && !usergesture_isopen(USERGESTURE_MOUSE)) {
        usergesture_begin(USERGESTURE_MOUSE);
        gestureOpen = true;
    }
    pressedSources.emplace_back(static_cast<int>(e.source.getType()), e.source.getIndex());
}

// With two fingers down, lifting one leaves one entry and the gesture stays open; lifting the
// second empties the list and ends it. A box that found a gesture already open leaves it alone.
// The flag clears when usergesture_end returns null.
void BoxComponent::endMouseDown(const juce::MouseEvent &e) {
    const std::pair<int, int> source{static_cast<int>(e.source.getType()), e.source.getIndex()};
    pressedSources.erase(std::remove(pressedSources.begin(), pressedSources.end(), source), pressedSources.end());
    if (pressedSources.empty() && gestureOpen) gestureOpen = usergesture_end(USERGESTURE_MOUSE) != nullptr;
}

// Central route for pointer messages: filter the source, record the press, then deliver as a
// multitouch record or as a plain position with modifiers. The result is the method's own for the
// plain form, and 0 when the message was dropped, had no method or went out as a record.
long BoxComponent::sendMouseMessage(const juce::MouseEvent &e, symbol *s) {
    const mouse_symbols &k = msyms();
    object *o = object_of(box_);
    if (!o) return 0;
    const bool multitouch = class_is_multitouch(object_class(o)) != 0;
    bool filter = true;
    if (multitouch) {
        t_atom_long disabled = 0;
        // A multitouch object receives its sources unfiltered unless its "multitouch_disable"
        // entry exists and is nonzero. A failed lookup counts as not disabled.
        filter = object_obex_lookuplong(o, k.multitouch_disable, &disabled) == 0 && disabled != 0;
    }
    if (filter) {
        // One pointer at a time: another source while one is pressed, and a
        // drag or release without a press, are dropped.
        if (!pressedSources.empty() && !isPressedSource(e)) return 0;
        if ((s == k.mousedrag || s == k.mouseup) && !isPressedSource(e)) return 0;
    }
    // Recorded before anything is sent, so code that runs inside the object's method already finds
    // the source pressed.
    if (s == k.mousedown) beginMouseDown(e);
    if (multitouch) {
        symbol *mt = s == k.mouseenter  ? k.mt_mouseenter
                     : s == k.mousemove ? k.mt_mousemove
                     : s == k.mousedown ? k.mt_mousedown
                     : s == k.mousedrag ? k.mt_mousedrag
                     : s == k.mouseup   ? k.mt_mouseup
                     : s == k.mouseleave ? k.mt_mouseleave
                                         : nullptr;
        // Selectors without a multitouch form, such as the double click or the question about
        // unlocked interaction, go on to the plain delivery below.
        if (mt) {
            t_mouseevent record{};
            getMouseEventDetails(e, getView(), nullptr, nullptr, &record);
            // The press is closed before the object hears of the release, because its method may
            // delete the box and this component's members with it. The record has been filled in
            // by then.
            if (s == k.mouseup) endMouseDown(e);
            if (method m = zgetfn(o, mt)) fn_cast<mt_method>(m)(o, getView(), &record);
            return 0;
        }
    }
    t_pt position{};
    long modifiers = 0;
    getMouseEventDetails(e, getView(), &position, &modifiers, nullptr);
    object *view = getView();
    if (s == k.mousedown) {
        object *patcher = jbox_get_patcher(box_);
        juce::Component::SafePointer<BoxComponent> alive(this);
        // Listeners hear of the press before the object does and may remove the box, hence the
        // check that follows.
        send_to_box_listeners(patcher, k.boxbeforemousedown, box_, view, &position, modifiers);
        if (!alive) return 0;
    }
    // Placed before the call for the same reason as in the multitouch branch: nothing here touches
    // the component after the object has run.
    if (s == k.mouseup) endMouseDown(e);
    // An object box takes a double click itself and hands it on to its
    // object's "dblclick", else its "mousedoubleclick".
    if (s == k.mousedoubleclick && o != &box_->b_ob && object_classname(&box_->b_ob) == k.newobj)
        if (method own = zgetfn(&box_->b_ob, s)) return fn_cast<mouse_method>(own)(&box_->b_ob, view, position, modifiers);
    // The object the box holds is asked first. The two fallbacks below apply only when it has no
    // such method, and they switch the receiver to the box along with the method.
    method m = zgetfn(o, s);
    // A box that holds another object (a code box around the object it
    // wraps) says itself whether it wants an unlocked view's clicks when
    // that object does not.
    if (!m && s == k.wantsunlockedinteraction && o != &box_->b_ob && (m = zgetfn(&box_->b_ob, s))) o = &box_->b_ob;
    // A box that shows a patcher inside itself holds that patcher as its
    // object; the press, drag and release that scroll the contents are the
    // box's own.
    if (!m && o != &box_->b_ob && doesDisplayPatcherView() && (s == k.mousedown || s == k.mousedrag || s == k.mouseup) &&
        (m = zgetfn(&box_->b_ob, s)))
        o = &box_->b_ob;
    return m ? fn_cast<mouse_method>(m)(o, view, position, modifiers) : 0;
}

void BoxComponent::sendMouseWheelMessage(const juce::MouseEvent &e, double dx, double dy) {
    object *o = object_of(box_);
    // Looked up directly instead of through sendMouseMessage, so the source filter does not apply
    // and the method also receives the two deltas.
    method m = o ? zgetfn(o, msyms().mousewheel) : nullptr;
    if (!m) return;
    t_pt position{};
    long modifiers = 0;
    getMouseEventDetails(e, getView(), &position, &modifiers, nullptr);
    // A wheel delta that is not a number moves nothing.
    fn_cast<void (*)(object *, object *, t_pt, long, double, double)>(m)(o, getView(), position, modifiers,
                                                                         finite_coordinate(dx), finite_coordinate(dy));
}

// Narrows the component's rectangle to what the box reports as hit. A point on none of its parts
// returns false, and the toolkit then looks for another component there.
bool BoxComponent::hitTest(int x, int y) {
    if (!juce::Component::hitTest(x, y)) return false;
    PatcherComponent *canvas = mouseCanvas();
    if (!canvas) return true;
    const juce::Point<double> at = canvas->componentPositionToCanvas(this, juce::Point<int>(x, y).toFloat());
    long part = 0, index = 0;
    const long option = juce::ModifierKeys::getCurrentModifiers().isAltDown() ? 8 : 0;
    // The part is needed here just to tell a hit from a miss; the index goes unused.
    jbox_hittest(box_, getView(), option, &part, &index, at.x, at.y);
    return part != JBOX_HIT_NOTHING;
}

void BoxComponent::mouseEnter(const juce::MouseEvent &e) {
    juce::Component::SafePointer<BoxComponent> alive(this);
    showAnnotation();
    PatcherComponent *canvas = mouseCanvas();
    if (!alive || !canvas) return;
    // The value popup belongs to locked canvases and appears whether or not the canvas passes the
    // enter on to the object.
    if (canvas->getLocked()) showValuePopup();
    if (canvas->boxMouseEnter(e, this)) sendMouseMessage(e, msyms().mouseenter);
}

void BoxComponent::mouseMove(const juce::MouseEvent &e) {
    juce::Component::SafePointer<BoxComponent> alive(this);
    PatcherComponent *canvas = mouseCanvas();
    if (!canvas) return;
    if (canvas->boxMouseMove(e, this)) sendMouseMessage(e, msyms().mousemove);
    if (!alive || canvas->getLocked()) return;
    // While a contained component holds the pointer there is no hover highlight. Otherwise the
    // box's edit part or a held Shift key turns it on.
    const bool hover = useComponent ? false : canvas->nearPart == JBOX_HIT_EDIT || e.mods.isShiftDown();
    setHoverHighlight(hover);
}

void BoxComponent::mouseExit(const juce::MouseEvent &e) {
    juce::Component::SafePointer<BoxComponent> alive(this);
    clearAnnotation();
    if (!alive) return;
    // Hidden before the object hears of the leave, since its method may delete this component.
    hideValuePopup();
    PatcherComponent *canvas = mouseCanvas();
    if (canvas && canvas->boxMouseExit(e, this)) sendMouseMessage(e, msyms().mouseleave);
    if (!alive) return;
    setHoverHighlight(false);
}

// A press passes through stages, any of which may end it: text edited on click, the question about
// unlocked interaction, the canvas, then the context menu, text field or contained component. Only
// what gets through all of them reaches the object as "mousedown".
void BoxComponent::mouseDown(const juce::MouseEvent &e) {
    const mouse_symbols &k = msyms();
    juce::Component::SafePointer<BoxComponent> alive(this);
    PatcherComponent *canvas = mouseCanvas();
    if (!canvas) return;
    const bool locked = canvas->getLocked();
    if (locked && e.mods.isLeftButtonDown() && !e.mods.isPopupMenu() && pressTextEditedOnClick(e)) return;
    long part = 0, index = 0;
    const juce::Point<double> at = canvas->componentPositionToCanvas(e.eventComponent, e.position);
    // Taken before any message goes out; the canvas gets this part and index together with the
    // press.
    jbox_hittest(box_, getView(), qor_modifiers_from_juce_modifier_keys(e.mods.getRawFlags(), 0), &part, &index, at.x,
                 at.y);

    // An object that asks for the clicks of an unlocked view gets them,
    // except on its inlets and outlets; the selection goes.
    bool unlockedInteraction = false;
    // The question is put only while no patch cords are pending, so a click that belongs to a cord
    // being drawn is not diverted to the object.
    if (!locked && canvas->pendingCords.empty()) {
        const long wants = sendMouseMessage(e, k.wantsunlockedinteraction);
        if (!alive) return;
        if (wants && part != JBOX_HIT_INLET && part != JBOX_HIT_OUTLET) {
            canvas->deselectAll(SelectionBoxes);
            canvas->deselectAll(SelectionLines);
            if (juce::Component *contained = contained_.get()) contained->setWantsKeyboardFocus(true);
            canvas->setCurrentUseBox(this);
            unlockedInteraction = true;
        }
    }
    const bool toObject = canvas->boxMouseDown(e, this, part, index, true, unlockedInteraction);
    if (!alive || !toObject) return;
    // Keyboard focus already lies in this box, so the click brings no change of focus that would
    // report it. The focus handling is run by hand instead.
    if (unlockedInteraction && hasKeyboardFocus(true)) {
        handleFocusGained(juce::Component::focusChangedByMouseClick);
        if (!alive) return;
    }
    if (locked) {
        // Alt with the "helpinlockedpatchers" preference on keeps the click from being offered as
        // a context menu. Otherwise Ctrl or the right button asks the object first, and a nonzero
        // answer means it has dealt with the press.
        const bool help = preferences_getlong("helpinlockedpatchers") != 0 && e.mods.isAltDown();
        if (!help && (e.mods.isCtrlDown() || e.mods.isRightButtonDown())) {
            const long taken = sendMouseMessage(e, k.boxcontextmenu);
            if (!alive || taken) return;
        }
    } else if (textfieldComponent_ && !doesDisplayPatcherView()) {
        // The field gets the press in its own coordinates, and the object still receives its
        // "mousedown" afterwards.
        textfieldComponent_->mouseDown(e.getEventRelativeTo(textfieldComponent_.get()));
        if (!alive) return;
    } else if (pressContainedComponent(e, unlockedInteraction) || !alive) {
        return;
    }
    // Kept from before the object's method runs; mouseUp uses this member to restore the cursor
    // after a contained component was in use.
    savedCursor = getMouseCursor();
    sendMouseMessage(e, k.mousedown);
    if (!alive) return;
    // Looked at after the press was delivered, so the object may switch relative dragging on
    // within its own "mousedown". A press that was dropped left its source unrecorded and starts
    // none.
    if (jbox_get_mousedragdelta(box_) && isPressedSource(e)) {
        // The object follows the movement, not the pointer: the pointer
        // hides and may go as far as it likes.
        juce::MouseInputSource source = e.source;
        source.hideCursor();
        source.enableUnboundedMouseMovement(true);
        // Starting point for the first delta that mouseDrag works out.
        lastDragPosition = whole_pixels(e.getEventRelativeTo(this).position);
    }
}

// Tries to give an unlocked view's press to a component contained in the box. True means the press
// is used up there; false lets mouseDown send it to the object.
bool BoxComponent::pressContainedComponent(const juce::MouseEvent &e, bool unlockedInteraction) {
    juce::Component *contained = contained_.get();
    if (!contained || !(containedInterceptsClicks_ || containedInterceptsChildClicks_)) return false;
    if (e.mods.isShiftDown() && e.mods.isCommandDown()) return false;
    // The contained component ignores clicks in an unlocked view, and getComponentAt would pass
    // over it. Clicks are let in for the search, shut out again if nothing fitting is found, and
    // otherwise left on until endUnlockedInteraction.
    contained->setInterceptsMouseClicks(containedInterceptsClicks_, containedInterceptsChildClicks_);
    const juce::Point<float> here = e.getEventRelativeTo(this).position;
    juce::Component *child = getComponentAt(here.toInt());
    // A native window's stand-in hands its clicks back to the box: they are
    // the object's, as if nothing were contained.
    if (!child || child == this || child->getProperties()[qor::desktop::GLBoxComponent::kHandsClicksToBox]) {
        contained->setInterceptsMouseClicks(false, false);
        return false;
    }
    // From here on mouseDrag and mouseUp follow this pointer and hand their events to the child
    // instead of the object. It reads null once the child is destroyed.
    useComponent = child;
    if (unlockedInteraction) child->toFront(false);
    juce::Component::SafePointer<juce::Component> pressed(child);
    // The press is handed on by hand, so the toolkit does not give the
    // keyboard to what was clicked, as it does for a click of its own: the
    // nearest that takes keys (a code box's editor) is given it here.
    if (unlockedInteraction)
        for (juce::Component *c = child; c && c != this; c = c->getParentComponent())
            if (c->getWantsKeyboardFocus()) {
                c->grabKeyboardFocus();
                break;
            }
    // Taking the focus can run code that removes the child. The press still counts as used, so the
    // object does not get it as well.
    if (!pressed) return true;
    child->mouseDown(e.getEventRelativeTo(child));
    savedCursor = getMouseCursor();
    // The pointer stays captured by the box, which therefore shows the child's cursor; mouseUp
    // puts the saved one back.
    if (pressed) setMouseCursor(pressed->getMouseCursor());
    return true;
}

// Undoes what a press on a contained component set up: the target, the click interception, the
// view's attribute and the canvas's current box. Called on release, or on loss of focus while a
// child is still in use.
void BoxComponent::endUnlockedInteraction() {
    useComponent = nullptr;
    PatcherComponent *canvas = mouseCanvas();
    if (juce::Component *contained = contained_.get())
        if (canvas && !canvas->getLocked()) contained->setInterceptsMouseClicks(false, false);
    object_attr_setlong(getView(), msyms().unlockedinteraction, 0);
    if (canvas) canvas->setCurrentUseBox(nullptr);
}

void BoxComponent::mouseDrag(const juce::MouseEvent &e) {
    // Small movements that the toolkit does not yet count as a drag are left out, so a plain click
    // sends no drag.
    if (!e.mouseWasDraggedSinceMouseDown()) return;
    if (juce::Component *use = useComponent.getComponent()) {
        use->mouseDrag(e.getEventRelativeTo(use));
        // Read again through the weak pointer, as the child may have been destroyed by its own
        // drag handler.
        if (useComponent) setMouseCursor(useComponent->getMouseCursor());
        return;
    }
    PatcherComponent *canvas = mouseCanvas();
    if (!canvas || !canvas->boxMouseDrag(e, this)) return;
    if (!jbox_get_mousedragdelta(box_)) {
        sendMouseMessage(e, msyms().mousedrag);
        return;
    }
    // Relative dragging: the movement in whole pixels since the last step.
    if (!isPressedSource(e)) return;
    // (Whole pixels within the toolkit's range; their difference in doubles,
    // where it cannot overflow.)
    const juce::Point<int> now = whole_pixels(e.getEventRelativeTo(this).position);
    // A step from (40, 22) to (43, 20) sends (3, -2). A step that stays within the same pixel
    // sends nothing, and the next one is measured from the same place.
    const t_pt delta{double(now.x) - double(lastDragPosition.x), double(now.y) - double(lastDragPosition.y)};
    lastDragPosition = now;
    if (delta.x == 0 && delta.y == 0) return;
    object *o = object_of(box_);
    method m = o ? zgetfn(o, msyms().mousedragdelta) : nullptr;
    if (!m) return;
    const long modifiers = qor_modifiers_from_juce_modifier_keys(e.mods.getRawFlags(), 0);
    fn_cast<void (*)(object *, object *, t_pt, long)>(m)(o, getView(), delta, modifiers);
}

void BoxComponent::mouseUp(const juce::MouseEvent &e) {
    const mouse_symbols &k = msyms();
    juce::Component::SafePointer<BoxComponent> alive(this);
    PatcherComponent *canvas = mouseCanvas();
    if (juce::Component *use = useComponent.getComponent()) {
        use->mouseUp(e.getEventRelativeTo(use));
        if (!alive) return;
        object *o = object_of(box_);
        method m = o ? zgetfn(o, k.continuousfocus) : nullptr;
        // A nonzero answer to "unlockedinteraction_continuousfocus" keeps the child in use after
        // the release. Without the method the answer is 0 and the interaction ends here.
        const long keep = m ? fn_cast<long (*)(object *)>(m)(o) : 0;
        if (!alive) return;
        if (!keep) {
            endUnlockedInteraction();
            setMouseCursor(savedCursor);
            // Comes after the interaction has ended, so the canvas no longer has this box as its
            // current one when it handles the release.
            if (canvas) canvas->boxMouseUp(e, this);
            return;
        }
    }
    if (canvas) canvas->boxMouseUp(e, this);
    // The object gets a release only for a press it was sent; a press taken by a contained
    // component or by the text field was not recorded.
    if (!alive || !isPressedSource(e)) return;
    if (!jbox_get_mousedragdelta(box_)) {
        sendMouseMessage(e, k.mouseup);
        return;
    }
    // The pointer comes back where the press began, and the object hears
    // the release there.
    juce::MouseInputSource source = e.source;
    // Free movement is switched off before the pointer is placed, then it is shown again at its
    // old spot. After a press at (12, 8) the object hears the release at (12, 8), however far the
    // drag went.
    source.enableUnboundedMouseMovement(false);
    const juce::Point<float> start = e.getEventRelativeTo(this).mouseDownPosition;
    source.setScreenPosition(localPointToGlobal(start));
    source.revealCursor();
    sendMouseMessage(e.getEventRelativeTo(this).withNewPosition(start), k.mouseup);
}

void BoxComponent::mouseDoubleClick(const juce::MouseEvent &e) {
    PatcherComponent *canvas = mouseCanvas();
    if (canvas && canvas->boxMouseDoubleClick(e, this)) sendMouseMessage(e, msyms().mousedoubleclick);
}

// Three receivers are tried in turn: the object's "mousewheel" if the canvas agrees, its
// "mousewheeldirect" on an unlocked canvas if it wants the interaction, and finally the toolkit's
// default, which passes the wheel on to the parent component.
void BoxComponent::mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &wheel) {
    const mouse_symbols &k = msyms();
    juce::Component::SafePointer<BoxComponent> alive(this);
    PatcherComponent *canvas = mouseCanvas();
    object *o = object_of(box_);
    if (canvas && o && canvas->mouseWheelMoveOverBox(e, this) && zgetfn(o, k.mousewheel)) {
        sendMouseWheelMessage(e, wheel.deltaX, wheel.deltaY);
        return;
    }
    if (canvas && o && !canvas->getLocked() && canvas->pendingCords.empty()) {
        const long wants = sendMouseMessage(e, k.wantsunlockedinteraction);
        if (!alive) return;
        if (wants) {
            if (method m = zgetfn(o, k.mousewheeldirect)) {
                // Passes pointers to the toolkit's own event and wheel details, which the object
                // may use only during the call.
                fn_cast<void (*)(object *, object *, const juce::MouseEvent *, const juce::MouseWheelDetails *)>(m)(
                    o, getView(), &e, &wheel);
                return;
            }
        }
    }
    juce::Component::mouseWheelMove(e, wheel);
}

// For an object box either "dblclick" or "mousedoubleclick" on the held object is enough. Any
// other box is judged by its own "mousedoubleclick" alone.
bool BoxComponent::boxWantsDoubleClick() const {
    const mouse_symbols &k = msyms();
    // (An object box's "qorclass" names the class of its object.)
    if (object_classname(&box_->b_ob) == k.newobj) {
        object *o = object_of(box_);
        return o && (zgetfn(o, k.dblclick) || zgetfn(o, k.mousedoubleclick));
    }
    return zgetfn(&box_->b_ob, k.mousedoubleclick) != nullptr;
}

// --- Keys -------------------------------------------------------------------------------------------

bool BoxComponent::keyPressed(const juce::KeyPress &key) {
    juce::Component::SafePointer<BoxComponent> alive(this);
    PatcherComponent *canvas = mouseCanvas();
    if (!canvas || !canvas->boxKeyPressed(key, this)) return false;
    auto &down = s_current_box_keys_down;
    // Holding a key down repeats the press. The key is listed once however often it repeats,
    // though each repeat is still sent to the object.
    if (std::find(down.begin(), down.end(), key) == down.end()) {
        down.push_back(key);
        // Only the first key held opens a gesture, and only if no key gesture is open already.
        if (down.size() == 1 && !usergesture_isopen(USERGESTURE_KEY)) {
            usergesture_begin(USERGESTURE_KEY);
            gestureOpen = true;
        }
    }
    // Tested before the component is: a key the object took is reported as used even if the box
    // went with it.
    if (canvas->sendKeyMessageToObject(object_of(box_), key, msyms().key)) return true;
    if (!alive) return false;
    // Escape that the object did not take moves the keyboard from the box to the canvas, and the
    // key is still reported as unused.
    if (key.getKeyCode() == juce::KeyPress::escapeKey) canvas->grabKeyboardFocus();
    return false;
}

// The toolkit does not say which key changed, so each listed key is compared with the keyboard's
// present state. Those no longer down are removed and sent as "keyup".
bool BoxComponent::keyStateChanged(bool) {
    juce::Component::SafePointer<BoxComponent> alive(this);
    PatcherComponent *canvas = mouseCanvas();
    auto &down = s_current_box_keys_down;
    for (size_t i = down.size(); i-- > 0;) {
        // A "keyup" method can shorten the list by moving the focus, so the index is checked again
        // on each round. Running backwards keeps the positions still to come valid after an erase.
        if (i >= down.size()) continue;
        if (juce::KeyPress::isKeyCurrentlyDown(down[i].getKeyCode())) continue;
        // Copied and taken off the list before sending, so a nested call does not release the same
        // key twice.
        const juce::KeyPress key = down[i];
        down.erase(down.begin() + static_cast<std::ptrdiff_t>(i));
        if (canvas) canvas->sendKeyMessageToObject(object_of(box_), key, msyms().keyup);
        if (!alive) return false;
    }
    if (down.empty() && gestureOpen) gestureOpen = usergesture_end(USERGESTURE_KEY) != nullptr;
    return false;
}

void BoxComponent::focusLost(FocusChangeType) {
    juce::Component::SafePointer<BoxComponent> alive(this);
    PatcherComponent *canvas = mouseCanvas();
    auto &down = s_current_box_keys_down;
    // Once the focus has gone, the releases no longer arrive here, so every key still held is
    // released to the object now, last pressed first. The list is shared and is reread on each
    // round, as the object may change it.
    while (!down.empty()) {
        const juce::KeyPress key = down.back();
        down.pop_back();
        if (canvas) canvas->sendKeyMessageToObject(object_of(box_), key, msyms().keyup);
        if (!alive) return;
    }
    // No key is held on a box any more: the key gesture ends with them.
    if (gestureOpen && usergesture_isopen(USERGESTURE_KEY)) gestureOpen = usergesture_end(USERGESTURE_KEY) != nullptr;
}

// Lets the object change a key or take it. The key is rewritten from the three values after the
// call whatever the result; without a "keyfilter" method it stays as it was and the answer is
// true.
bool BoxComponent::keyPressedFilter(juce::KeyPress &key) {
    object *o = object_of(box_);
    method m = o ? zgetfn(o, msyms().keyfilter) : nullptr;
    if (!m) return true;
    const int flags = key.getModifiers().getRawFlags();
    long code = qor_keycode_from_juce_keycode(key.getKeyCode());
    long modifiers = qor_modifiers_from_juce_modifier_keys(flags, 0);
    long character = qor_character_from_juce_keypress(key.getKeyCode(), flags, key.getTextCharacter());
    const long handled = fn_cast<long (*)(object *, object *, long *, long *, long *)>(m)(o, getView(), &code, &modifiers,
                                                                                          &character);
    key = juce::KeyPress(juce_keycode_from_qor_keycode(code),
                         juce::ModifierKeys(juce_modifiers_from_qor_modifiers(modifiers)),
                         static_cast<juce::juce_wchar>(juce_textcharacter_from_qor_character(character)));
    return handled != 0;
}

// --- Focus ------------------------------------------------------------------------------------------

void BoxComponent::focusOfChildComponentChanged(FocusChangeType cause) {
    // Asks about the box and everything inside it, so focus moving from one child to another
    // counts as gained again, not as lost.
    if (hasKeyboardFocus(true))
        handleFocusGained(cause);
    else
        handleFocusLost();
}

void BoxComponent::handleFocusGained(FocusChangeType cause) {
    const mouse_symbols &k = msyms();
    juce::Component::SafePointer<BoxComponent> alive(this);
    PatcherComponent *canvas = mouseCanvas();
    // Fetched up front because the component may be gone by the time the view's dependents are
    // notified.
    object *view = getView();
    object *box = &box_->b_ob;
    if (canvas && canvas->boxFocusGained(cause, this)) {
        object *o = object_of(box_);
        if (method m = o ? zgetfn(o, k.focusgained) : nullptr) fn_cast<void (*)(object *, object *)>(m)(o, view);
        // Set only when the canvas let the focus through to the object, so that handleFocusLost
        // sends a "focuslost" just to an object that was told of the gain.
        if (alive) focusSent_ = true;
    } else {
        repaint();
    }
    // The view's dependents hear of it even when the box went meanwhile.
    object_notify(view, k.focusgained, alive ? box : nullptr);
}

void BoxComponent::handleFocusLost() {
    const mouse_symbols &k = msyms();
    juce::Component::SafePointer<BoxComponent> alive(this);
    object *view = getView();
    // A contained component in use loses its role first, before the object hears that the focus
    // has gone.
    if (useComponent) endUnlockedInteraction();
    repaint();
    object *box = &box_->b_ob;
    if (focusSent_) {
        // Cleared before the call, so a nested loss of focus does not send the message a second
        // time.
        focusSent_ = false;
        object *o = object_of(box_);
        if (method m = o ? zgetfn(o, k.focuslost) : nullptr) fn_cast<void (*)(object *, object *)>(m)(o, view);
    }
    object_notify(view, k.focuslost, alive ? box : nullptr);
}

// --- The value popup --------------------------------------------------------------------------------

void BoxComponent::showValuePopup() {
    const mouse_symbols &k = msyms();
    if (!object_attr_getlong(&box_->b_ob, k.valuepopup)) return;
    // Entering again replaces a popup still on show, so a box has one model and one bubble at a
    // time.
    hideValuePopup();
    auto *bubble = new qor::app::MyBubbleMessageComponent();
    valuePopupBubble = bubble;
    bubble->setFadeTimes(250, 250);
    bubble->setRound(6);
    bubble->setMargins(7, 7, 0);
    bubble->setMinimumWidth(20);
    // A temporary window that ignores mouse and keys: the bubble does not take the pointer from
    // the box, which would otherwise raise an exit and hide it again.
    bubble->addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks |
                         juce::ComponentPeer::windowIgnoresKeyPresses);
    // The model gets both the box and the bubble. It is held by the box component and released
    // before the bubble in hideValuePopup.
    valuePopup.reset(static_cast<object *>(object_new(k.nobox, k.valuepopup, box_, bubble)));
    char *text = nullptr;
    // The text comes back through the pointer and is this function's to free. If the model could
    // not be made or gives no text, the pointer stays null and the bubble is not placed.
    if (valuePopup) object_method(valuePopup.get(), gensym("gettext"), &text);
    if (text) {
        // Fetched again instead of using the local pointer, since the object's code has run and
        // the bubble may be gone.
        if (auto *b = getValuePopupBubble()) b->showAt(this, juce::String::fromUTF8(text));
        sysmem_freeptr(text);
    }
}

void BoxComponent::hideValuePopup() {
    // The model goes first: it must not set a bubble being deleted.
    valuePopup.reset();
    // The reference is weak, so a bubble already destroyed elsewhere reads as null and is not
    // deleted twice. Calling this with no popup on show does nothing.
    if (juce::Component *bubble = valuePopupBubble.getComponent()) {
        valuePopupBubble = nullptr;
        delete bubble;
    }
}

qor::app::MyBubbleMessageComponent *BoxComponent::getValuePopupBubble() const {
    // Null when there is no bubble, as a dynamic_cast of a null pointer gives null; callers have
    // to test the result.
    return dynamic_cast<qor::app::MyBubbleMessageComponent *>(valuePopupBubble.getComponent());
}

}  // namespace qor::editor
