// The canvas's adornments: drag-over badges, the inspector button, the
// palette target marker, and the scroll bars' look and fading.
#include "editor/canvas/adornments.h"

#include <algorithm>

#include "editor/boxes/box_component.h"
#include "editor/boxes/circular_menu.h"
#include "editor/canvas/patcher_component.h"
#include "platform/desktop.h"
#include "qor/qor_jdrawing.h"

namespace qor::editor {

namespace {

// Black at 60 percent with no offset, so the shadow spreads evenly around the item; the badge uses
// radius 1 and the button radius 2.
juce::DropShadow adornment_shadow(int radius) { return juce::DropShadow(juce::Colours::black.withAlpha(0.6f), radius, {}); }

}  // namespace

// --- The scroll bars -------------------------------------------------------------------------------------

PatcherLookAndFeel *PatcherLookAndFeel::instance = nullptr;

PatcherLookAndFeel &PatcherLookAndFeel::getInstance() {
    // Made on first use and deleted by JUCE at shutdown through DeletedAtShutdown. The destructor
    // clears the pointer, so a later call would make a new one rather than return a deleted
    // object.
    if (!instance) instance = new PatcherLookAndFeel();
    return *instance;
}

PatcherLookAndFeel::~PatcherLookAndFeel() {
    if (instance == this) instance = nullptr;
}

int PatcherLookAndFeel::getScrollbarFadeOutTime() {
    // Read anew on each call, so a changed preference takes effect the next time a ScrollbarFader
    // wakes. Mode 2 is replaced by the desktop's own setting before the test below.
    long mode = static_cast<long>(preferences_getlong("setscrollbarmode"));
    if (mode == 2) mode = cocoa_utils_getscrollbarpreference();
    return mode == 0 ? 700 : 0;
}

int PatcherLookAndFeel::getDefaultScrollbarWidth() { return getScrollbarFadeOutTime() <= 0 ? 15 : 11; }

ScrollbarFader::ScrollbarFader(juce::Viewport &viewport) : viewport_(viewport) {
    // The second argument asks for events from the bars' child components too, so the mouse over a
    // part of a bar counts as over the bar.
    viewport_.getVerticalScrollBar().addMouseListener(this, true);
    viewport_.getHorizontalScrollBar().addMouseListener(this, true);
}

// The viewport is held by reference and used here, so it has to outlive the fader.
ScrollbarFader::~ScrollbarFader() {
    stopTimer();
    viewport_.getVerticalScrollBar().removeMouseListener(this);
    viewport_.getHorizontalScrollBar().removeMouseListener(this);
}

int ScrollbarFader::fadeOutTime() const {
    // A viewport with some other look-and-feel gets 0, which means bars that stay.
    auto *laf = dynamic_cast<PatcherLookAndFeel *>(&viewport_.getLookAndFeel());
    return laf ? laf->getScrollbarFadeOutTime() : 0;
}

// wake calls this on each scroll, so a bar is repainted just when its property really changes. A
// property that was not set yet counts as false.
void ScrollbarFader::setFades(bool fades) {
    for (juce::ScrollBar *bar : {&viewport_.getVerticalScrollBar(), &viewport_.getHorizontalScrollBar()}) {
        auto &properties = bar->getProperties();
        if (static_cast<bool>(properties.getWithDefault(qor::app::QorLookAndFeel::scrollbarFadesProperty, false)) !=
            fades) {
            properties.set(qor::app::QorLookAndFeel::scrollbarFadesProperty, fades);
            bar->repaint();
        }
    }
    // The bars' thickness follows the look-and-feel when the preference changes.
    const int thickness = viewport_.getLookAndFeel().getDefaultScrollbarWidth();
    // When the preference changes from fading to fixed bars, this takes the thickness from 11 to
    // 15.
    if (viewport_.getScrollBarThickness() != thickness) viewport_.setScrollBarThickness(thickness);
}

void ScrollbarFader::wake() {
    const int time = fadeOutTime();
    setFades(time > 0);
    auto &animator = juce::Desktop::getInstance().getAnimator();
    for (juce::ScrollBar *bar : {&viewport_.getVerticalScrollBar(), &viewport_.getHorizontalScrollBar()}) {
        // A fade still running would go on lowering the alpha after it is set to 1, so it is
        // cancelled first.
        if (animator.isAnimating(bar)) animator.cancelAnimation(bar, false);
        bar->setAlpha(1.0f);
    }
    stopTimer();
    // With a time of 0 no timer runs, so the bars stay fully visible.
    if (time > 0) startTimer(time);
}

void ScrollbarFader::fadeNow() {
    // A JUCE timer repeats until stopped; stopping it here gives one fade for each wake.
    stopTimer();
    // A bar under the mouse needs no new timer here, because mouseExit calls wake and so starts
    // the wait again.
    if (fadeOutTime() <= 0 || overBar_) return;
    auto &animator = juce::Desktop::getInstance().getAnimator();
    for (juce::ScrollBar *bar : {&viewport_.getVerticalScrollBar(), &viewport_.getHorizontalScrollBar()}) {
        // A bar that is not on the screen takes the end state at once, without an animation.
        if (bar->isShowing())
            animator.animateComponent(bar, bar->getBounds(), 0.0f, kFadeDuration, false, 1.0, 1.0);
        else
            bar->setAlpha(0.0f);
    }
}

void ScrollbarFader::mouseEnter(const juce::MouseEvent &) {
    overBar_ = true;
    wake();
}

void ScrollbarFader::mouseExit(const juce::MouseEvent &) {
    overBar_ = false;
    wake();
}

// --- Drag-over badges ----------------------------------------------------------------------------------

DragoverFeedbackBadgeComponent::DragoverFeedbackBadgeComponent(BoxComponent *b, object *t, float s)
    : ZoomableComponent(b->getZoomController()), box(b), target(t), size(s) {
    shadow.setShadowProperties(adornment_shadow(1));
    setComponentEffect(&shadow);
    setInterceptsMouseClicks(false, false);
}

// The component keeps a pointer to the effect, which is a member and is destroyed before the base
// class, so the pointer is cleared first.
DragoverFeedbackBadgeComponent::~DragoverFeedbackBadgeComponent() { setComponentEffect(nullptr); }

juce::Rectangle<double> DragoverFeedbackBadgeComponent::getTargetBoundsCanvasRelative() const {
    const juce::Rectangle<double> r = box->getTargetBoundsCanvasRelative();
    // With size 20, a box whose right edge is at 300 gets a badge from 280 to 300, level with the
    // box's top.
    return {r.getRight() - size, r.getY(), static_cast<double>(size), static_cast<double>(size)};
}

void DragoverFeedbackBadgeComponent::paint(juce::Graphics &g, const juce::AffineTransform &t) {
    if (!target) return;
    // The drawing is fetched at the first paint that can get one and kept as the badge's own copy;
    // until then each paint asks the target again.
    if (!icon) {
        symbol *name = nullptr;
        if (object_getmethod(target, gensym("drawdragoverfeedback")))
            object_method(target, gensym("drawdragoverfeedback"), &name);
        if (name && name != gensym("")) {
            void *drawable = nullptr;
            jsvg_load_drawable(name, &drawable);
            if (drawable) icon = static_cast<juce::Drawable *>(drawable)->createCopy();
        }
        if (!icon) return;
    }
    g.addTransform(t);
    g.setColour(juce::Colours::white);
    g.drawEllipse(0, 0, size, size, 3.0f);
    // The drawing is inset by half a unit on each side: size 20 gives 19, from 0.5 to 19.5. The
    // maximum keeps a size below 1 from going negative.
    const float inner = std::max(0.0f, size - 1);
    icon->drawWithin(g, {0.5f, 0.5f, inner, inner}, juce::RectanglePlacement::stretchToFit, 1.0f);
}

// --- The inspector button ------------------------------------------------------------------------------

InspectorButtonComponent::InspectorButtonComponent(BoxComponent *b) : ZoomableComponent(b->getZoomController()), box(b) {
    shadow.setShadowProperties(adornment_shadow(2));
    setComponentEffect(&shadow);
    // Listening to the box lets the button follow its moves and learn of its deletion.
    box->addComponentListener(this);
    setInterceptsMouseClicks(true, true);
    box->setInspectorButtonShown(true);
    box->repaint();
}

InspectorButtonComponent::~InspectorButtonComponent() {
    setComponentEffect(nullptr);
    if (box) {
        box->removeComponentListener(this);
        box->setInspectorButtonShown(false);
        box->repaint();
    }
}

void InspectorButtonComponent::componentBeingDeleted(juce::Component &c) {
    // From here on the button has empty bounds, its clicks do nothing and the destructor leaves
    // the box alone.
    if (&c == box) box = nullptr;
}

juce::Rectangle<double> InspectorButtonComponent::getTargetBoundsCanvasRelative() const {
    if (!box) return {};
    // Dividing by the zoom cancels the canvas's scaling: at zoom 2 the side is 9 canvas units,
    // which is 18 pixels on the screen. The margin is added below because the component's bounds
    // begin that far outside the box's edge.
    const double s = 18.0 / controller_.getZoomFactor();
    const juce::Rectangle<double> r = box->getTargetBoundsCanvasRelative();
    return {r.getX() + BoxComponent::getMargin() - 0.8 * s, r.getY() + r.getHeight() / 2 - 0.5 * s, s, s};
}

void InspectorButtonComponent::paint(juce::Graphics &g) {
    markPainted();
    PostCircularMenu::paintLogoCircle(g, 2, 14, isMouseOver(true), pressed);
}

void InspectorButtonComponent::mouseEnter(const juce::MouseEvent &) {
    repaint();
    jclue_writemessage("jpatcher", "inspectorbutton");
}

void InspectorButtonComponent::mouseExit(const juce::MouseEvent &) {
    repaint();
    jclue_clear(0, 0);
}

void InspectorButtonComponent::mouseDown(const juce::MouseEvent &) {
    pressed = true;
    repaint();
    // The menu takes the button away: nothing of it may be used after this.
    if (box) box->getCanvas()->showCircleMenuFor(box);
}

void InspectorButtonComponent::mouseDrag(const juce::MouseEvent &e) {
    const bool over = getLocalBounds().contains(e.getPosition());
    // pressed follows whether the mouse is over the button, and a repaint is needed just when that
    // changes.
    if (over == pressed) return;
    pressed = over;
    repaint();
}

void InspectorButtonComponent::mouseUp(const juce::MouseEvent &) {
    pressed = false;
    repaint();
}

// --- The palette target --------------------------------------------------------------------------------

PaletteTargetComponent::PaletteTargetComponent(ZoomController &zoom, int s, int x, int y, double a, double step)
    : ZoomableComponent(zoom), size(s), point(x, y), alpha(a), alphaStep(step) {
    setInterceptsMouseClicks(false, false);
}

PaletteTargetComponent::~PaletteTargetComponent() { stopTimer(); }

juce::Rectangle<double> PaletteTargetComponent::getTargetBoundsCanvasRelative() const {
    return {static_cast<double>(point.x), static_cast<double>(point.y), 20.0, 20.0};
}

void PaletteTargetComponent::paint(juce::Graphics &g) {
    markPainted();
    // The constructor takes any alpha, so it is clamped to the range a colour accepts.
    const juce::Colour colour = juce::Colour(0xffff0000).withAlpha(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    g.setColour(colour);
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    g.drawRoundedRectangle(2, 2, w - 4, h - 4, 6, 4);
    g.fillRoundedRectangle(static_cast<float>(getWidth() / 2 - 3), static_cast<float>(getHeight() / 2 - 3), 6, 6, 2);
}

void PaletteTargetComponent::timerCallback() {
    // The alpha swings back and forth. From 0.65 with step 0.1 it goes to 0.75, which is above 0.7
    // and turns the step; it then falls to 0.25, which is below 0.3 and turns it again. The step
    // given to the constructor lasts until the first turn, after which it is 0.1 either way.
    alpha += alphaStep;
    if (alpha > 0.7)
        alphaStep = -0.1;
    else if (alpha < 0.3)
        alphaStep = 0.1;
    repaint();
}

}  // namespace qor::editor
