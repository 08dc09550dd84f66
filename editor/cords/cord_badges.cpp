// The badges of patch cords and when a cord component shows them.
#include "editor/cords/cord_badges.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "app/widgets/widget_services.h"
#include "editor/canvas/patcher_component.h"
#include "editor/cords/cord_component.h"
#include "editor/cords/cord_geometry.h"
#include "qor/qor.h"
#include "qor/qor_clue.h"

namespace qor::editor {

namespace {

// The text grey of a badge with no flags on a cord that is not disabled; getLook uses white in the
// other cases.
const juce::Colour kQuietText(static_cast<juce::uint8>(85), 85, 85);

// A null object reads as 0, so getLook can ask for the patcher's "tracing" without a canvas and
// get "not tracing".
long attr_long(object *x, const char *name) { return x ? static_cast<long>(object_attr_getlong(x, gensym(name))) : 0; }

// A cord without a canvas or view counts as unlocked, so a caller that needs the canvas has to
// test for it separately.
bool view_locked(PatchlineComponent *c) {
    PatcherComponent *canvas = c ? c->getCanvas() : nullptr;
    return canvas && canvas->view && patcherview_get_locked(canvas->view) != 0;
}

bool cord_hidden(PatchlineComponent *c) { return c && jpatchline_get_hidden(c->getLine()) != 0; }

// Every badge there is, for repainting them all; main thread only.
std::vector<PatchlineBadgeComponent *> &live_badges() {
    // The constructor adds each badge and the destructor takes it out, so the pointers here, which
    // own nothing, stay valid for repaintAll.
    static std::vector<PatchlineBadgeComponent *> badges;
    return badges;
}

// The height shrinks as the text grows: "7" gives 14, "12" gives 12, and "128" gives 10 as a
// channel count but 12 as a wiretap id. Empty text also gives 14, though paintLook then draws
// none.
float text_height(const juce::String &text, bool channelCount) {
    const int n = text.length();
    if (n < 2) return 14.0f;
    return channelCount && n > 2 ? 10.0f : 12.0f;
}

}  // namespace

// Shared by all badges and read from the theme again whenever a badge is made, so older badges
// take up the new values at their next paint.
juce::Colour PatchlineBadgeComponent::s_monitorColour, PatchlineBadgeComponent::s_breakColour,
    PatchlineBadgeComponent::s_postColour, PatchlineBadgeComponent::s_disabledColour;

// The cord is kept as a plain pointer and used again in the destructor, so it must outlive the
// badge.
PatchlineBadgeComponent::PatchlineBadgeComponent(PatchlineComponent *cord)
    : ZoomableComponent(cord->getZoomController()), cord_(cord) {
    shadow_.setShadowProperties(juce::DropShadow(juce::Colours::black.withAlpha(0.6f), 2, {0, 0}));
    // The component only points to the effect and does not own it; the destructor unsets it before
    // shadow_ goes.
    setComponentEffect(&shadow_);
    // Each change message from the cord reaches changeListenerCallback, which places the badge
    // anew; without this the badge would stay behind when the cord moves.
    cord_->addChangeListener(this);
    setInterceptsMouseClicks(false, false);
    s_monitorColour = qor::app::theme_colour("patchline_badge_monitor");
    s_breakColour = qor::app::theme_colour("patchline_badge_break");
    s_postColour = qor::app::theme_colour("patchline_badge_post");
    s_disabledColour = qor::app::theme_colour("patchline_badge_disabled");
    live_badges().push_back(this);
}

PatchlineBadgeComponent::~PatchlineBadgeComponent() {
    std::erase(live_badges(), this);
    cord_->removeChangeListener(this);
    setComponentEffect(nullptr);
}

void PatchlineBadgeComponent::repaintAll() {
    for (PatchlineBadgeComponent *b : live_badges()) b->repaint();
}

void PatchlineBadgeComponent::changeListenerCallback(juce::ChangeBroadcaster *) { updateComponentBounds(); }

// The square of size_ is centred on the badge centre, and the 2 extra units lie to the right and
// below. With a size_ of 16 and a centre of (100, 50), the result is (92, 42), 18 wide and 18
// high.
juce::Rectangle<double> PatchlineBadgeComponent::getTargetBoundsCanvasRelative() const {
    const juce::Point<double> m = cord_->getBadgeCentreCanvasRelative();
    return {m.x - size_ / 2, m.y - size_ / 2, size_ + 2.0, size_ + 2.0};
}

float PatchlineBadgeComponent::getBadgePositionAlongPath() const { return cord_->getBadgePositionAlongPath(); }

// Worked out afresh from the cord, its wiretap and the patcher at each paint, so a change of state
// needs only a repaint.
BadgeLook PatchlineBadgeComponent::getLook() const {
    BadgeLook look;
    t_jpatchline *l = cord_->getLine();
    PatcherComponent *canvas = cord_->getCanvas();
    const bool disabled = attr_long(&l->ob, "disabled") != 0;
    const bool tracing = attr_long(canvas ? canvas->patcher : nullptr, "tracing") != 0;
    const bool locked = view_locked(cord_);
    // In a locked view a hidden cord shows no badge, and a visible one shows it only while tracing
    // or when disabled. The early return leaves visible unset, and paint then draws nothing.
    if (locked && (cord_hidden(cord_) || (!tracing && !disabled))) return look;
    look.visible = true;
    // Stays 0 for a disabled cord even when it has a wiretap, so "disabled" decides both text and
    // colour.
    long flags = 0;
    if (disabled) {
        look.text = "x";
    } else if (object *w = jpatchline_get_wiretap(l)) {
        flags = wiretap_get_flags(w);
        const long id = wiretap_get_id(w);
        // An id of -1 leaves the text empty, and the badge is drawn without a number.
        if (id != -1) {
            char number[32];
            std::snprintf(number, sizeof number, "%ld", id);
            look.text = number;
        }
    }
    look.alpha = tracing ? 1.0f : 0.4f;
    look.fontHeight = text_height(look.text, false);
    // This has to come before the break test, which would also match the pair and drop the inner
    // disc.
    if (!disabled && flags == (watchpointMonitor | watchpointBreak)) {
        look.fill = s_monitorColour;
        look.hasInner = true;
        look.inner = s_breakColour.withMultipliedAlpha(look.alpha);
    } else if (disabled || (flags & watchpointBreak)) {
        look.fill = s_breakColour;
    } else if (flags & watchpointMonitor) {
        look.fill = (flags & watchpointPrint) ? s_postColour : s_monitorColour;
    } else {
        look.fill = s_disabledColour;
    }
    // The inner colour already has its alpha from above; here the fill gets the same factor, once
    // for all branches.
    look.fill = look.fill.withMultipliedAlpha(look.alpha);
    look.textColour = (disabled || flags != 0 ? juce::Colours::white : kQuietText).withMultipliedAlpha(look.alpha);
    return look;
}

void PatchlineBadgeComponent::paintLook(juce::Graphics &g, const juce::AffineTransform &t, const BadgeLook &look,
                                        bool square) {
    juce::Path shape;
    if (square)
        shape.addRoundedRectangle(0.0f, 0.0f, size_, size_, 4.0f);
    else
        shape.addEllipse(0.0f, 0.0f, size_, size_);
    g.setColour(look.fill);
    g.fillPath(shape, t);
    if (look.hasInner) {
        // The inner disc leaves a ring of a fifth of the size: for a size_ of 20 it starts at 4
        // and is 12 wide.
        juce::Path inner;
        inner.addEllipse(0.2f * size_, 0.2f * size_, 0.6f * size_, 0.6f * size_);
        g.setColour(look.inner);
        g.fillPath(inner, t);
    }
    if (look.text.isEmpty()) return;
    // Restores the graphics context on return, so the transform added for the text does not leak
    // into later drawing. The paths above take the transform as an argument instead.
    juce::Graphics::ScopedSaveState state(g);
    g.addTransform(t);
    g.setFont(juce::Font("Arial", look.fontHeight, juce::Font::bold));
    g.setColour(look.textColour);
    g.drawText(look.text, juce::Rectangle<float>(0.0f, 0.0f, size_, size_), juce::Justification::centred, false);
}

void PatchlineBadgeComponent::paint(juce::Graphics &g, const juce::AffineTransform &t) {
    const BadgeLook look = getLook();
    if (look.visible) paintLook(g, t, look, false);
}

// The pair is tested first because either single test would match it too. Flags of 0, which
// mouseEnter also passes for a disabled cord, fall through to "disabled".
const char *PatchlineBadgeComponent::clueKey(long flags, bool tracing) {
    if (flags == (watchpointMonitor | watchpointBreak)) return "monitor_break";
    if (flags & watchpointMonitor) return (flags & watchpointPrint) ? "print" : "monitor";
    if (flags & watchpointBreak) return tracing ? "break_enabled" : "break_disabled";
    return "disabled";
}

namespace {

// The badge answers the mouse only in an unlocked view with at most one
// item selected.
PatcherComponent *badge_canvas_for_mouse(PatchlineComponent *cord) {
    PatcherComponent *canvas = cord ? cord->getCanvas() : nullptr;
    if (!canvas || view_locked(cord)) return nullptr;
    // Boxes and cords count together: one box plus one cord makes 2 and the badge does not
    // respond. The single selected item may be something other than this cord.
    if (canvas->selectedBoxes.getNumSelected() + canvas->selectedCords.getNumSelected() > 1) return nullptr;
    return canvas;
}

}  // namespace

void PatchlineBadgeComponent::mouseEnter(const juce::MouseEvent &) {
    PatcherComponent *canvas = badge_canvas_for_mouse(cord_);
    if (!canvas) return;
    cord_->setMouseIsOver(true);
    t_jpatchline *l = cord_->getLine();
    object *w = jpatchline_get_wiretap(l);
    // A disabled cord or one without a wiretap gives 0, matching how getLook treats the flags.
    const long flags = attr_long(&l->ob, "disabled") == 0 && w ? wiretap_get_flags(w) : 0;
    jclue_writemessage("patchline_badge", clueKey(flags, attr_long(canvas->patcher, "tracing") != 0));
}

void PatchlineBadgeComponent::mouseExit(const juce::MouseEvent &) {
    PatcherComponent *canvas = cord_->getCanvas();
    // The cord keeps its hover state while the canvas still has it as nearComponent; the clue is
    // cleared either way.
    if (!canvas || canvas->nearComponent != cord_) cord_->setMouseIsOver(false);
    jclue_clear(0, 0);
}

void PatchlineBadgeComponent::mouseDown(const juce::MouseEvent &) {
    PatcherComponent *canvas = badge_canvas_for_mouse(cord_);
    if (!canvas) return;
    canvas->selectedCords.clear();
    canvas->deselectAll(SelectionBoxes);
    // Added after both selections are emptied, so the cord ends up as the only selected item.
    canvas->selectedCords.addToSelection(cord_);
}

// --- The channel-count badge -------------------------------------------------------------------------

BadgeLook PatchlineInfoBadgeComponent::getLook() const {
    BadgeLook look;
    // Tracing plays no part here: only a hidden cord in a locked view goes without this badge.
    if (view_locked(cord_) && cord_hidden(cord_)) return look;
    look.visible = true;
    t_jpatchline *l = cord_->getLine();
    long ac = 0;
    atom *av = nullptr;
    if (object_attr_getvalueof(&l->ob, gensym("channels"), &ac, &av) == 0 && ac > 0 && av) {
        char number[32];
        std::snprintf(number, sizeof number, "%ld", static_cast<long>(atom_getlong(av)));
        look.text = number;
    }
    // Tested apart from the call's result, so an array handed back without a usable value is freed
    // as well.
    if (av) sysmem_freeptr(av);
    look.fontHeight = text_height(look.text, true);
    t_jrgba colour{0, 0, 0, 1};
    ac = 0;
    // The first array is freed by now; without this reset a failing second call would leave the
    // old pointer to be freed twice.
    av = nullptr;
    if (object_attr_getvalueof(&l->ob, gensym("paintcolor"), &ac, &av) == 0 && av) atoms_to_jrgba(ac, av, &colour);
    if (av) sysmem_freeptr(av);
    look.fill = juce::Colour::fromFloatRGBA(static_cast<float>(colour.red), static_cast<float>(colour.green),
                                            static_cast<float>(colour.blue), static_cast<float>(colour.alpha))
                    .darker(0.2f);
    look.textColour = juce::Colours::white;
    return look;
}

void PatchlineInfoBadgeComponent::paint(juce::Graphics &g, const juce::AffineTransform &t) {
    const BadgeLook look = getLook();
    if (look.visible) paintLook(g, t, look, true);
}

// --- Cord types ---------------------------------------------------------------------------------------

symbol *cord_outlet_type(t_jpatchline *l) { return l && l->outlet ? outlet_gets2(l->outlet, nullptr, nullptr) : nullptr; }

// Symbols are unique per name, so comparing pointers is enough. A multichannel signal counts as a
// signal too, and a cord without an outlet carries none.
bool cord_carries_signal(t_jpatchline *l) {
    symbol *type = cord_outlet_type(l);
    return type && (type == gensym("signal") || type == gensym("multichannelsignal"));
}

bool cord_carries_multichannel_signal(t_jpatchline *l) { return cord_outlet_type(l) == gensym("multichannelsignal"); }

// --- The cord component's badges -----------------------------------------------------------------------

juce::Point<double> PatchlineComponent::getBadgeCentreCanvasRelative() const {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    getLongestSegmentCanvasRelative(x1, y1, x2, y2);
    // The middle of the longest segment: from (10, 20) to (50, 20) it is (30, 20).
    return {(x1 + x2) / 2, (y1 + y2) / 2};
}

float PatchlineComponent::getBadgePositionAlongPath() const {
    t_jpath *path = qor::cords::jpatchline_getpath(getLine());
    if (!path) return 0.0f;
    const juce::Point<double> m = getBadgeCentreCanvasRelative();
    // The centre comes from a straight segment and need not lie on the drawn path, so the nearest
    // point of the path is taken.
    return static_cast<float>(jgraphics_path_getnearestpoint(path, m.x, m.y, nullptr, nullptr));
}

// Brings the badge in line with the cord's state, so it has to be called after a wiretap or
// "disabled" changes. A badge that is still wanted is kept and only placed and painted again.
void PatchlineComponent::updateBadge() {
    t_jpatchline *l = getLine();
    const bool wanted = l && (jpatchline_get_wiretap(l) || attr_long(&l->ob, "disabled") != 0);
    if (wanted && !badge_) {
        badge_ = std::make_unique<PatchlineBadgeComponent>(this);
        // The layer only shows the badge; badge_ owns it. Without a layer the badge exists but has
        // no parent.
        if (juce::Component *layer = canvas_ ? canvas_->getPatchingToolsLayer() : nullptr)
            layer->addAndMakeVisible(badge_.get());
    } else if (!wanted && badge_) {
        if (juce::Component *parent = badge_->getParentComponent()) parent->removeChildComponent(badge_.get());
        badge_.reset();
        return;
    }
    if (!badge_) return;
    badge_->updateComponentBounds();
    badge_->repaint();
}

void PatchlineComponent::showTemporaryBadge() {
    // Any earlier temporary badge leaves its layer first, so a cord has one at most.
    deleteTemporaryBadge();
    temporaryBadge_ = std::make_unique<PatchlineInfoBadgeComponent>(this);
    if (juce::Component *layer = canvas_ ? canvas_->getPatchingToolsLayer() : nullptr)
        layer->addAndMakeVisible(temporaryBadge_.get());
    temporaryBadge_->updateComponentBounds();
    temporaryBadge_->repaint();
}

// Does nothing when there is none, which lets showTemporaryBadge call it unconditionally.
void PatchlineComponent::deleteTemporaryBadge() {
    if (!temporaryBadge_) return;
    if (juce::Component *parent = temporaryBadge_->getParentComponent())
        parent->removeChildComponent(temporaryBadge_.get());
    temporaryBadge_.reset();
}

}  // namespace qor::editor
