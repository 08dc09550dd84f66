// The canvas's hover feedback: which part lies under the mouse and what the
// listeners show for it (assistance bubbles or clues, inlet and outlet
// hilites, the cord under the mouse and its segment cursor), and the delete
// button of cords in a locked view with locked editing.
#include "editor/canvas/hover.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "app/widgets/bubbles.h"
#include "editor/boxes/box_component.h"
#include "editor/canvas/patcher_content_component.h"
#include "editor/canvas/snapping_guides.h"
#include "editor/cords/cord_component.h"
#include "editor/cords/probe_bubbles.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"

namespace qor::editor {

namespace {

// An unset colour comes out as transparent black, since the value starts at 0 and is read as ARGB.
juce::Colour hover_theme_colour(const char *name) {
    uint32_t argb = 0;
    jcolor_getjucecolor(gensym(name), &argb);
    return juce::Colour(argb);
}

bool assistance_bubbles_on() { return preferences_getlong("assistance") != 0; }

// Asked at the time of the call, because the listener calls that use it carry no mouse event.
bool command_held() { return juce::ModifierKeys::currentModifiers.isCommandDown(); }

}  // namespace

// --- The part under the mouse ----------------------------------------------------------------------

void PatcherComponent::updateMouseNearParameters(int part, juce::Component *component, long index) {
    // A change of the index alone counts: going from inlet 0 to inlet 1 of the same box sends an
    // exit and then an enter. Moves within one inlet send nothing.
    if (part == nearPart && component == nearComponent && index == nearIndex) return;
    // The exits go out while the three fields still hold the old part.
    // BoxIOComponentListener::exit reads nearComponent from the canvas to find the box whose
    // hilite it takes off, so storing the new part first would clear the wrong box.
    tellListeners([this](PatcherComponentListener *l) {
        switch (nearPart) {
            case HitInlet: l->mouseExitInletArea(this); break;
            case HitOutlet: l->mouseExitOutletArea(this); break;
            case HitLine: l->mouseExitLine(this); break;
            case HitLineLocked: l->mouseExitLineLocked(this); break;
            default: break;
        }
    });
    nearPart = part;
    nearComponent = component;
    nearIndex = index;
    // The enters come after the fields are set, since listeners such as enterArea and
    // mouseEnterLine read the new component and index from the canvas.
    tellListeners([this](PatcherComponentListener *l) {
        switch (nearPart) {
            case HitInlet: l->mouseEnterInletArea(this); break;
            case HitOutlet: l->mouseEnterOutletArea(this); break;
            case HitLine: l->mouseEnterLine(this); break;
            case HitLineLocked: l->mouseEnterLineLocked(this); break;
            default: break;
        }
    });
}

// The canvas owns these listeners through ownListeners, while addListener gets plain pointers.
// Each one must therefore be taken off again before the vector is cleared, as freeOwnListeners
// does.
void PatcherComponent::makeOwnListeners() {
    ownListeners.push_back(std::make_unique<AssistancePatcherComponentListener>());
    ownListeners.push_back(std::make_unique<SizingPatcherComponentListener>(this));
    ownListeners.push_back(std::make_unique<SignalProbePatcherComponentListener>(this));
    ownListeners.push_back(std::make_unique<PatchlinePatcherComponentListener>(this));
    ownListeners.push_back(std::make_unique<BoxIOComponentListener>());
    symbol *name_space = patcher ? object_attr_getsym(patcher, gensym("classnamespace")) : nullptr;
    ownListeners.push_back(std::make_unique<EventProbePatcherComponentListener>(this, name_space));
    for (const auto &l : ownListeners) addListener(l.get());
}

void PatcherComponent::freeOwnListeners() {
    for (const auto &l : ownListeners) removeListener(l.get());
    ownListeners.clear();
    // The button deletes itself on mouse exit and on release. The pointer is then null and the
    // delete does nothing.
    delete cordDeleter.getComponent();
}

// --- Assistance ----------------------------------------------------------------------------------------

uint32_t (*AssistancePatcherComponentListener::clock)() = systime_ms;

AssistanceComponent::AssistanceComponent(PatcherComponent *canvas) : canvas_(canvas) {
    setInterceptsMouseClicks(false, false);
}

// The bubble is a desktop window and not a child of this component, so it is deleted by hand. With
// bubbles off, the clue text is cleared whether or not a bubble was made.
AssistanceComponent::~AssistanceComponent() {
    if (auto *bubble = bubble_.getComponent()) {
        if (auto *b = dynamic_cast<app::MyBubbleContentComponent *>(bubble))
            b->setFadeTimes(0, 0);
        delete bubble;
        if (!assistance_bubbles_on()) jclue_clear(0, 1);
    } else if (!assistance_bubbles_on()) {
        jclue_clear(0, 1);
    }
}

app::MyBubbleMessageComponent *AssistanceComponent::getBubble() const {
    return dynamic_cast<app::MyBubbleMessageComponent *>(bubble_.getComponent());
}

// Works from the canvas's current near part and not from the one that started the timer. Up to 750
// ms may have passed, so when the mouse is no longer at an inlet or outlet of a box it returns
// without showing anything.
void AssistanceComponent::show() {
    auto *box = dynamic_cast<BoxComponent *>(canvas_->nearComponent);
    const int part = canvas_->nearPart;
    if (!box || (part != HitInlet && part != HitOutlet)) return;
    const bool outlet = part == HitOutlet;
    const long index = canvas_->nearIndex;
    t_jbox *b = box->getBox();
    const ZoomController &zoom = *canvas_->zoomController;
    juce::Component *layer = canvas_->foregroundLayer.get();
    // Goes from canvas units through the zoom to content coordinates, then through the foreground
    // layer to whole screen pixels.
    auto to_screen = [&](double x, double y) {
        const juce::Point<double> q = zoom.canvasToContent({x, y});
        return layer->localPointToGlobal(q.toFloat()).roundToInt();
    };

    t_rect r{};
    jbox_get_patching_rect(b, &r);
    const juce::Rectangle<int> boxOnScreen =
        juce::Rectangle<int>::leftTopRightBottom(to_screen(r.x, r.y).x, to_screen(r.x, r.y).y,
                                                 to_screen(r.x + r.width, r.y + r.height).x,
                                                 to_screen(r.x + r.width, r.y + r.height).y);
    t_rect io{};
    // The placement is relative to the box, so the box's corner is added to get canvas
    // coordinates.
    jbox_ioplacement(b, canvas_->view, index, &io, nullptr, outlet ? 1 : 0);
    io.x += r.x;
    io.y += r.y;

    // Beside a cord being connected the bubble keeps to the side it comes from.
    int side = 0;
    // Only the first pending cord decides. With the box at x = 100, a cord starting at 60 gives
    // side 1 (60 < 80), one from 90 to 130 gives -1 (130 > 100), and one from 85 to 95 leaves 0,
    // no preference.
    if (!canvas_->pendingCords.empty()) {
        t_rect span{};
        jpatchline_getbounds(reinterpret_cast<t_jpatchline *>(canvas_->pendingCords.front()), &span);
        if (span.x < r.x - 20)
            side = 1;
        else if (span.x + span.width > r.x)
            side = -1;
    }

    char text[2048] = {0};
    char cold = 0;
    assist_getstring(b, outlet ? 2 : 1, index, text, &cold);
    // Ends the text even if it filled the whole buffer.
    text[sizeof text - 1] = 0;
    // The cold flag counts for inlets only; an outlet is never treated as hot.
    const bool hotInlet = !outlet && !cold;
    const juce::Point<int> anchor = to_screen(io.x + io.width / 2, io.y + io.height / 2);

    auto *bubble = getBubble();
    if (!bubble) {
        bubble = new app::MyBubbleMessageComponent();
        bubble_ = bubble;
        bubble->setInterceptsMouseClicks(false, false);
        // On the desktop the bubble can reach past the edges of the canvas's window. Ignoring
        // clicks and keys keeps it from taking input meant for the canvas below.
        bubble->addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks |
                             juce::ComponentPeer::windowIgnoresKeyPresses);
        bubble->setAlwaysOnTop(true);
    }
    bubble->setFadeTimes(0, 0);
    const bool bubbles = assistance_bubbles_on();
    bubble->setDrawsBubble(bubbles);
    if (!bubbles) {
        // The clue bar gets only what follows the first ": ", so "signal: pitch" is written as
        // "pitch"; a text without that separator is written whole. The index travels in a
        // pointer-typed argument and is not an address.
        const char *colon = std::strstr(text, ": ");
        symbol *cls = object_classname(jbox_getobject(b));
        jclue_writetext(outlet ? 7 : hotInlet ? 6 : 5, reinterpret_cast<object *>(static_cast<intptr_t>(index)),
                        cls ? cls->name : "", colon ? colon + 2 : text);
    }
    bubble->setShowArrow(false);
    bubble->setHorizontalPreference(side);
    const juce::Colour background = hover_theme_colour("assistance_background");
    bubble->textColour = hover_theme_colour("assistance_text");
    bubble->setColours(background, background, background.darker(0.15f).withAlpha(1.0f));
    // Made once per bubble and coloured like the kind of inlet or outlet. The bubble takes over
    // its ownership.
    if (!bubble->getActivityIndicator()) {
        const juce::Colour io =
            hover_theme_colour(outlet ? "patcher_outlet" : hotInlet ? "patcher_hot_inlet" : "patcher_cool_inlet");
        bubble->setActivityIndicator(std::make_unique<app::ActivityIndicator>(
            bubble, juce::Colour(static_cast<juce::uint8>(40), 40, 40), io));
    }
    bubble->setRound(4.0);
    // Without bubbles the text is in the clue bar; the bubble stays hidden.
    if (bubbles) bubble->showAt(anchor.x, anchor.y, boxOnScreen, juce::String::fromUTF8(text));
}

// The timer stops first so that no callback meets a half-destroyed listener. The box holds a plain
// pointer to this listener, so it must be taken off there too.
AssistancePatcherComponentListener::~AssistancePatcherComponentListener() {
    stopTimer();
    if (auto *box = listenedBox.getComponent()) box->removeMouseListener(this);
    assistance.reset();
}

void AssistancePatcherComponentListener::enterArea(PatcherComponent *canvas, uint32_t window) {
    if (command_held()) return;
    const void *box = dynamic_cast<BoxComponent *>(canvas->nearComponent);
    const uint32_t now = clock();
    int delay = 0;
    // Coming back to the same box soon shortens the wait. For an inlet (window 2000) last entered
    // at 5000, entering at 6500 waits 200 ms and at 7200 waits 750 ms. Without bubbles the delay
    // is 0, which JUCE raises to 1 ms, so the clue still comes from the timer.
    if (assistance_bubbles_on()) delay = box == lastBox && now < lastEnterTime + window ? 200 : 750;
    pendingCanvas = canvas;
    lastDelay = delay;
    startTimer(delay);
    // Stored only after the delay is chosen, since the test above compares with the previous
    // entry.
    lastBox = box;
    lastEnterTime = now;
    inIoArea = true;
}

// A running timer is not stopped here. If it fires later, timerCallback finds no pending canvas
// after an inlet, or show() returns because the near part has changed.
void AssistancePatcherComponentListener::exitArea() {
    assistance.reset();
    jclue_clear(0, 0);
    inIoArea = false;
}

void AssistancePatcherComponentListener::mouseEnterBox(BoxComponent *box) {
    if (!box) return;
    // Only one box is listened to at a time, so moves over the old box no longer arrive.
    if (auto *old = listenedBox.getComponent()) old->removeMouseListener(this);
    // True also brings the events of components nested in the box.
    box->addMouseListener(this, true);
    listenedBox = box;
}

void AssistancePatcherComponentListener::mouseExitBox(BoxComponent *box) {
    if (box) box->removeMouseListener(this);
    // An exit that arrives after another box was entered must not forget that newer box.
    if (listenedBox.getComponent() == box) listenedBox = nullptr;
    jclue_clear(8, 0);
}

void AssistancePatcherComponentListener::mouseMove(const juce::MouseEvent &e) {
    if (inIoArea) return;
    // Events that belong to a nested component which is not itself a box are dropped here.
    auto *box = dynamic_cast<BoxComponent *>(e.eventComponent);
    if (!box) return;
    // A rim of 8 pixels shows no annotation. A box of 100 by 20 leaves 84 by 4, and one no more
    // than 16 high leaves nothing.
    const juce::Rectangle<int> inner = box->getLocalBounds().reduced(8);
    if (inner.toFloat().contains(e.position)) box->showAnnotation();
}

void AssistancePatcherComponentListener::timerCallback() {
    // JUCE timers repeat, so stopping here makes it fire once per entry.
    stopTimer();
    if (pendingCanvas) makeAssistanceComponent(pendingCanvas);
}

void AssistancePatcherComponentListener::makeAssistanceComponent(PatcherComponent *canvas) {
    if (canvas->getPresentation()) {
        assistance.reset();
        return;
    }
    auto made = std::make_unique<AssistanceComponent>(canvas);
    // The old carrier dies here, before show(). With bubbles off its destructor clears the clue,
    // which would wipe the new text if it ran later.
    assistance = std::move(made);
    // Added without being made visible. The canvas does not own it as a child; the unique_ptr
    // does.
    canvas->addChildComponent(assistance.get());
    assistance->show();
}

// --- Inlet and outlet hilites ------------------------------------------------------------------------

void BoxIOComponentListener::enter(PatcherComponent *canvas, bool outlet) {
    auto *box = dynamic_cast<BoxComponent *>(canvas->nearComponent);
    if (!box || command_held()) return;
    box->setHilitedInletOutlet(static_cast<int>(canvas->nearIndex), outlet);
    canvas->hiliteConnectedLines(box, static_cast<int>(canvas->nearIndex), outlet);
}

void BoxIOComponentListener::exit(PatcherComponent *canvas, bool outlet) {
    // Command is not tested on exit, so a hilite set before the key went down still comes off.
    // Index -1 means none.
    if (auto *box = dynamic_cast<BoxComponent *>(canvas->nearComponent)) box->setHilitedInletOutlet(-1, outlet);
    // Taking the hilite off no inlet hilites nothing new.
    canvas->hiliteConnectedLines(nullptr, -1, outlet);
}

// --- The cord under the mouse ------------------------------------------------------------------------

void PatchlinePatcherComponentListener::mouseEnterLine(PatcherComponent *c) {
    // Puts the previous cord and the cursor back first, also when the new component is not a cord.
    handleMouseExitLine();
    auto *cord = dynamic_cast<PatchlineComponent *>(c->nearComponent);
    if (!cord) {
        hoverCord = nullptr;
        return;
    }
    hoverCord = cord;
    cord->setMouseIsOver(true);
    cord->updateBadge();
    cord->repaint();
    // Over a middle segment, the cursor shows which way the segment moves.
    const long segment = c->nearIndex;
    t_jpatchline *l = cord->getLine();
    const long count = jpatchline_get_nummidpoints(l);
    // A cord with n midpoints has segments 0 to n, and the first and last end at a box. With 3
    // midpoints only segments 1 and 2 get a cursor.
    if (segment <= 0 || segment >= count) return;
    long ac = 0;
    atom *av = nullptr;
    if (object_attr_getvalueof(&l->ob, gensym("midpoints"), &ac, &av) != 0 || !av) return;
    // Segment s runs from midpoint s - 1 to midpoint s, stored as x, y pairs. Segment 1 reads
    // atoms 0 to 3 and so needs at least 4.
    if (ac >= 2 * (segment + 1)) {
        const double x1 = atom_getfloat(av + 2 * (segment - 1)), y1 = atom_getfloat(av + 2 * (segment - 1) + 1);
        const double x2 = atom_getfloat(av + 2 * segment), y2 = atom_getfloat(av + 2 * segment + 1);
        juce::MouseCursor::StandardCursorType cursor = juce::MouseCursor::UpDownLeftRightResizeCursor;
        // A vertical segment moves sideways and a level one up and down; a slanted one keeps the
        // four-way cursor.
        if (x1 == x2)
            cursor = juce::MouseCursor::LeftRightResizeCursor;
        else if (y1 == y2)
            cursor = juce::MouseCursor::UpDownResizeCursor;
        c->contentComponent->setMouseCursor(cursor);
    }
    // The attribute call allocated the atoms, so they are freed here on each path that got them.
    sysmem_freeptr(av);
}

void PatchlinePatcherComponentListener::handleMouseExitLine() {
    // If the cord's component is already gone, the pointer is null and the cursor is left as it
    // is.
    if (auto *cord = dynamic_cast<PatchlineComponent *>(hoverCord.getComponent())) {
        cord->setMouseIsOver(false);
        cord->updateBadge();
        cord->repaint();
        hoverCord = nullptr;
        canvas->contentComponent->setMouseCursor(juce::MouseCursor::NormalCursor);
    }
    stopTimer();
}

void PatchlinePatcherComponentListener::mouseExitLine(PatcherComponent *c) {
    if (hoverCord.getComponent()) handleMouseExitLine();
    if (!c->hilitedLines.empty()) c->hiliteConnectedLines(nullptr, -1, false);
}

void PatchlinePatcherComponentListener::freeingLine(PatcherComponent *, juce::Component *cord) {
    // Must run while the component still exists: once it is deleted, handleMouseExitLine finds a
    // null pointer and skips putting the cursor back.
    if (cord && hoverCord.getComponent() == cord) handleMouseExitLine();
}

// --- The cord deleter ----------------------------------------------------------------------------------

PatchlineDeleterComponent::PatchlineDeleterComponent(PatcherComponent *canvas, PatchlineComponent *cord, double x,
                                                     double y)
    : ZoomableComponent(*canvas->zoomController),
      canvas_(canvas),
      cord_(cord),
      line_(cord ? cord->getObject() : nullptr),
      x_(x),
      y_(y) {
    setInterceptsMouseClicks(true, true);
}

juce::Rectangle<double> PatchlineDeleterComponent::getTargetBoundsCanvasRelative() const {
    return {x_, y_, static_cast<double>(kSize), static_cast<double>(kSize)};
}

PatchlineComponent *PatchlineDeleterComponent::getCord() const {
    return dynamic_cast<PatchlineComponent *>(cord_.getComponent());
}

void PatchlineDeleterComponent::moveTo(double x, double y) {
    x_ = x;
    y_ = y;
    updateComponentBounds();
}

void PatchlineDeleterComponent::paint(juce::Graphics &g) {
    markPainted();
    // The smaller side keeps the disc round. At 16 pixels the cross runs from 4 to 12.
    const float s = static_cast<float>(std::min(getWidth(), getHeight()));
    juce::Colour fill = juce::Colour(0xffff0000).withAlpha(0.85f);
    if (pressed_) fill = fill.darker(0.25f);
    g.setColour(fill);
    g.fillEllipse(0, 0, s, s);
    g.setColour(juce::Colours::white);
    g.drawLine(4, 4, s - 4, s - 4);
    g.drawLine(4, s - 4, s - 4, 4);
}

// Nothing may use the button after this call, as it deletes itself.
void PatchlineDeleterComponent::mouseExit(const juce::MouseEvent &) { delete this; }

void PatchlineDeleterComponent::mouseDown(const juce::MouseEvent &) {
    // Changes only the shade of the disc; mouseUp does not ask for it.
    pressed_ = true;
    repaint();
}

// The cord is looked up again through the canvas's map: only while the
// same cord still has the same component is it removed, through the edit
// controller as one undo step. The button goes last.
void PatchlineDeleterComponent::mouseUp(const juce::MouseEvent &) {
    juce::Component *cord = cord_.getComponent();
    if (cord && line_) {
        const auto found = canvas_->cordComponentMap.find(line_);
        if (found != canvas_->cordComponentMap.end() && found->second == cord) {
            atom a;
            atom_setobj(&a, line_);
            // Without a controller the cord is freed directly, outside the controller's undo step.
            if (canvas_->controller)
                jpatchercontroller_removelines(canvas_->controller, 1, &a);
            else
                object_free(line_);
        }
    }
    delete this;
}

}  // namespace qor::editor
