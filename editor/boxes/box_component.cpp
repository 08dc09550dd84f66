/*
 * Draws one box of a patcher in a canvas view and keeps the component in step with the box. A
 * repaint runs in two halves: paint draws the cached background, the object's own drawing and the
 * text, and paintOverChildren then adds selection, frame, inlets and outlets, drop highlight and
 * annotation marker. Each half brackets its drawing with beginContext and endContext, which lend
 * the context to the view, where the object's paint methods look for it. Background and frame live
 * in named layers, so a setter or notification that changes what they show has to invalidate them
 * before it repaints. The rest places child components, switches between locked, unlocked and
 * presentation modes, and supplies annotations and tooltips.
 */
#include "editor/boxes/box_component.h"
#include "editor/boxes/box_badges.h"
#include "editor/boxes/textfield_component.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "editor/canvas/component_picture.h"
#include "editor/canvas/patcher_component.h"
#include "editor/view/patcherview.h"
#include "graphics/jgraphics_internal.h"
#include "kernel/messaging/symbol_by_text.h"
#include "patcher/model/patcher_tree.h"
#include "qor/qor_clue.h"
#include "qor/qor_hittest.h"

namespace qor::editor {

namespace {

// The members are filled by position from the list in bsyms, so a new name must go to the same
// place in both lists. All have one type, so a swapped pair would compile and send the wrong
// message.
struct box_symbols {
    symbol *framelayer, *bglayer, *gethintdelay, *paintoverchildren, *cornersize, *paint, *selection_aware,
        *formatpalette_istarget, *patcher_box_selection, *presentation_frame, *io_unconnected, *io_connected_inside,
        *hot_inlet, *cool_inlet, *outlet, *bgcolor, *boxlayer, *nobox, *patcherview_notify_locked,
        *patcherview_notify_presentation, *freepatcherview, *focusgained, *focuslost, *annotation_name,
        *boxannotation, *description, *owner, *newobj, *jbogus, *jpatcher, *annotating, *box, *hint,
        *hint_disabled, *hidden, *valuepopup, *invalidate;
};

// The table is built on the first call, not at program start, so gensym is not run during static
// initialisation. Later calls return the same table.
const box_symbols &bsyms() {
    static const box_symbols s{
        gensym("#framelayer"), gensym("#bglayer"), gensym("gethintdelay"), gensym("paintoverchildren"),
        gensym("cornersize"), gensym("paint"), gensym("selection_aware"), gensym("formatpalette_istarget"),
        gensym("patcher_box_selection"), gensym("presentation_frame"), gensym("patcher_io_unconnected"),
        gensym("patcher_io_connected_inside"), gensym("patcher_hot_inlet"), gensym("patcher_cool_inlet"),
        gensym("patcher_outlet"), gensym("bgcolor"), gensym("boxlayer"), gensym("nobox"),
        gensym("patcherview_notify_locked"), gensym("patcherview_notify_presentation"), gensym("freepatcherview"),
        gensym("focusgained"), gensym("focuslost"), gensym("annotation_name"), gensym("boxannotation"),
        gensym("description"), gensym("owner"), gensym("newobj"), gensym("jbogus"), gensym("jpatcher"),
        gensym("##annotating##"), gensym("box"), gensym("hint"), gensym("hint_disabled"), gensym("hidden"),
        gensym("valuepopup"), gensym("invalidate")};
    return s;
}

// Runs one of the object's paint methods over the box's rectangle, clipped to it.
void paint_clipped(t_jgraphics *g, method m, object *self, object *view, double w, double h) {
    // The save and restore pair undoes the clip and whatever else the object's method changes in
    // the context, so the drawing that follows starts from a known state.
    jgraphics_save(g);
    jgraphics_clip(g, 0, 0, w, h);
    // The path is emptied before and after the call: the object must not add to a path left from
    // earlier drawing, and its own unfinished path must not end up in the next fill or stroke.
    jgraphics_new_path(g);
    // The context is not among the arguments. The method has to get it from the view, so this
    // works only between beginContext and endContext.
    reinterpret_cast<void (*)(object *, object *)>(m)(self, view);
    jgraphics_new_path(g);
    jgraphics_restore(g);
}

// The comparison is exact, with no tolerance. It decides whether a cached layer is still good, so
// the smallest change of a component, alpha included, counts as another colour.
bool same(const t_jrgba &a, const t_jrgba &b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

// A theme colour and its second ("offcolor"); what was given stays when the
// theme lacks the name.
void theme(symbol *name, t_jrgba *on, t_jrgba *off = nullptr) { jcolor_getcolor(name, on, off); }

// The object's method for the selector: its method object's when the class
// has one, else the plain one.
method object_paint_method(object *o, symbol *selector) {
    if (!o) return nullptr;
    return zgetfn(o, selector);
}

// An inlet's lower half disc (or an outlet's upper one) of diameter d at (x, y).
void half_disc(t_jgraphics *g, double x, double y, double d, bool outlet) {
    const double r = d / 2;
    if (outlet) {
        // With y growing downwards, the angles from pi to two pi run over the top of the circle,
        // and those from 0 to pi, used for an inlet, run through the bottom.
        jgraphics_arc(g, x + r, y + r, r, juce::MathConstants<double>::pi, 2 * juce::MathConstants<double>::pi);
        jgraphics_move_to(g, x, y + r);
        jgraphics_line_to(g, x + d, y + r);
    } else {
        jgraphics_arc(g, x + r, y + r, r, 0, juce::MathConstants<double>::pi);
        jgraphics_move_to(g, x, y + 2.5);
        jgraphics_line_to(g, x + d, y + 2.5);
    }
}

// An attribute's symbol, null when the object has no such attribute.
symbol *attr_sym(object *o, symbol *name) {
    return o && object_attr_get(o, name) ? object_attr_getsym(o, name) : nullptr;
}

// The place given is the corner of the circle's square, not its centre. A smaller circle inside
// therefore has to be shifted by half the difference: 7 across at x and 5 across at x + 1 leave a
// ring one unit wide.
void fill_circle(t_jgraphics *g, double x, double y, double d, const t_jrgba &c) {
    jgraphics_set_source_jrgba(g, &c);
    jgraphics_ellipse(g, x, y, d, d);
    jgraphics_fill(g);
}

}  // namespace

// Both pointers are used at once, in the base's initialiser and below, so neither may be null.
// Neither is deleted here: the canvas and the box outlive this component or tell it to go.
BoxComponent::BoxComponent(PatcherComponent *canvas, t_jbox *box)
    : SelectableComponent(*canvas->zoomController), DragRecipient(this), canvas_(canvas), box_(box) {
    (void)bsyms();
    if (box_->b_opaque) setOpaque(true);
    if (box_->b_useimagebuffer) {
        bufferedToImage_ = true;
        applyBuffering();
    }
    // A drag that starts on a box moves or operates the box, so a viewport around the canvas must
    // not take it as a scroll gesture.
    setViewportIgnoreDragFlag(true);
    getProperties().set(PatcherComponent::PROP_SELECTED, false);
    getProperties().set(PROP_BOXCOMPONENT, true);
    // Clicks reach the box (and its object, when the canvas lets them) where
    // the box's hit test finds a part of it.
    setInterceptsMouseClicks(true, true);
    // Watching costs work on each move of the box or its parents, so the watcher exists only for
    // objects that have one of its two messages.
    if (MyComponentMovementWatcher::wanted(box_)) movementWatcher_ = std::make_unique<MyComponentMovementWatcher>(*this);
    // Called last because it sets keyboard focus and text field state for the present mode and
    // already sends the object its lock message, with the rest of the component in place.
    notify_locked(canvas_->getLocked());
}

// The order matters. Layers and path go first, then the watcher, so the object gets no more
// movement messages while it is asked to leave the view. The canvas is told while the component
// still exists, and the badge, the progress bar and the overlay are dealt with last.
BoxComponent::~BoxComponent() {
    invalidateFrame();
    // The map owns its layer objects. They are freed one by one here and the map is emptied at
    // once, so a later lookup by name finds nothing instead of a freed object.
    for (auto &entry : layers_) object_free(entry.second);
    layers_.clear();
    if (selectionPath_) jgraphics_path_destroy(selectionPath_);
    selectionPath_ = nullptr;
    movementWatcher_.reset();
    // The object lets go of what it placed in this view before the
    // component deletes what is still there.
    if (object *view = getView())
        if (zgetfn(&box_->b_ob, bsyms().freepatcherview)) object_method(&box_->b_ob, bsyms().freepatcherview, view);
    if (contained_) delete contained_.get();
    contained_ = nullptr;
    canvas_->notifyBoxComponentIsAboutToDie(this, &box_->b_ob);
    progressBar_.reset();
    pendingOutletCallsBadge_.reset();
    // The overlay outlives its source: the canvas keeps it.
    if (paramConnection_) canvas_->strayParamConnection = std::move(paramConnection_);
}

// --- Badges and overlays -------------------------------------------------------------------------------

void BoxComponent::notify_pendingoutletcalls() {
    // One badge serves the whole box. The loop stops at the first outlet with calls waiting, so
    // with counts of 0, 3 and 2 a new badge is made for outlet 1.
    const long n = jbox_numoutlets(box_);
    for (long i = 0; i < n; ++i) {
        if (jbox_getpendingoutletcallcount(box_, i) <= 0) continue;
        if (pendingOutletCallsBadge_) {
            pendingOutletCallsBadge_->repaint();
            return;
        }
        pendingOutletCallsBadge_ = std::make_unique<PendingOutletCallsComponent>(this, static_cast<int>(i));
        // The tools layer becomes the badge's parent, but this component keeps ownership.
        // Resetting the pointer deletes the badge, and a deleted component takes itself out of its
        // parent.
        if (juce::Component *tools = canvas_->getToolsLayer()) tools->addAndMakeVisible(*pendingOutletCallsBadge_);
        pendingOutletCallsBadge_->updateComponentBounds();
        return;
    }
    // Reached only when no outlet has a call waiting; the other ways through the loop return
    // early.
    pendingOutletCallsBadge_.reset();
}

juce::Component *BoxComponent::getPendingOutletCallsBadge() const { return pendingOutletCallsBadge_.get(); }

void BoxComponent::deletePendingOutletCallsBadge() { pendingOutletCallsBadge_.reset(); }

juce::Component *BoxComponent::getParamConnection() const { return paramConnection_.get(); }

void BoxComponent::visualizeParamConnect(bool show) {
    // An overlay left behind by a box that was deleted is cleared on any call, whether this box
    // wants to show one or to hide its own.
    canvas_->strayParamConnection.reset();
    if (!show) {
        paramConnection_.reset();
        return;
    }
    object *patcher = box_->b_patcher;
    object *wire = patcher ? object_attr_getobj(patcher, gensym("knobwire")) : nullptr;
    if (!wire || !zgetfn(wire, gensym("boxconnectinfo"))) return;
    // Both start as null because the message returns its answer through them. If either is still
    // null afterwards, the box has no connection to show.
    object *target = nullptr;
    symbol *label = nullptr;
    object_method(wire, gensym("boxconnectinfo"), box_, &target, &label);
    if (!target || !label) return;
    // With the same target and label the overlay is kept and only placed again, which saves
    // rebuilding it when the call is repeated for an unchanged connection.
    if (paramConnection_ && paramConnection_->getTarget() == target && paramConnection_->getLabel() == label) {
        paramConnection_->updateComponentBounds();
        return;
    }
    paramConnection_ = std::make_unique<ParamConnectionComponent>(canvas_, this, target, label);
    if (juce::Component *tools = canvas_->getToolsLayer()) tools->addAndMakeVisible(*paramConnection_);
    paramConnection_->updateComponentBounds();
}

void BoxComponent::itemDropped(const SourceDetails &details) {
    setRecipientComponent(this);
    DragRecipient::itemDropped(details);
}

object *BoxComponent::getView() const { return canvas_ ? canvas_->view : nullptr; }

// Gives the box's size in canvas units, without the margin and without the zoom. The view's
// rectangle is used only for a box that is in the presentation; otherwise the patching rectangle
// is read directly.
void BoxComponent::boxSize(double &w, double &h) const {
    t_rect r{};
    if (box_->b_presentation)
        jbox_get_rect_for_view(box_, getView(), &r);
    else
        jbox_get_patching_rect(box_, &r);
    w = r.width;
    h = r.height;
}

// The component is larger than its box by kMargin on each side: a box 100 wide gets a component of
// 100 + 2 * kMargin. Selection outline and highlighted inlets need that room, and code that places
// something in the component has to add the margin itself.
juce::Rectangle<double> BoxComponent::getTargetBoundsCanvasRelative() const {
    t_rect r{};
    jbox_get_rect_for_view(box_, getView(), &r);
    return {r.x - kMargin, r.y - kMargin, r.width + 2 * kMargin, r.height + 2 * kMargin};
}

bool BoxComponent::canSelect() const { return doesDisplayPatcherView() || !isEditingText(); }

// --- Painting ----------------------------------------------------------------------------------------

t_jgraphics *BoxComponent::beginContext(juce::Graphics &g, const juce::AffineTransform &t, double &w, double &h) {
    // The size is filled in before the context is made, so the caller has valid values even when
    // null comes back.
    boxSize(w, h);
    // The margin is applied before the zoom, so (0, 0) is the box's own corner at any zoom, and
    // negative coordinates reach into the margin.
    const juce::AffineTransform base = juce::AffineTransform::translation(static_cast<float>(kMargin),
                                                                          static_cast<float>(kMargin))
                                           .followedBy(t);
    t_jgraphics *context = qor::graphics::jgraphics_create_internal(g, base, static_cast<float>(w + 2 * kMargin),
                                                                    static_cast<float>(h + 2 * kMargin));
    // The view lends the context to the object's paint methods. It is set only when a context
    // exists, so a caller that gets null must return without calling endContext.
    if (context) patcherview_set_jgraphics(getView(), context);
    return context;
}

void BoxComponent::endContext(t_jgraphics *context) {
    // The view lets go of the context before it is destroyed, so it does not hold a dangling
    // pointer between two paints.
    patcherview_set_jgraphics(getView(), nullptr);
    jgraphics_destroy(context);
}

juce::Rectangle<double> BoxComponent::areaBeingPainted(const juce::Graphics &g, const juce::AffineTransform &t) const {
    // The clip is in component pixels. It is taken back through the inverse of the transform that
    // beginContext applies, so the two must be changed together or marks would be skipped that
    // need painting.
    const juce::Rectangle<float> pixels = g.getClipBounds().toFloat();
    const juce::Rectangle<float> units =
        pixels.transformedBy(juce::AffineTransform::translation(static_cast<float>(kMargin), static_cast<float>(kMargin))
                                 .followedBy(t)
                                 .inverted());
    // A little more for the rounding of the transform's inverse.
    return units.toDouble().expanded(1.0 / 64);
}

void BoxComponent::paint(juce::Graphics &g, const juce::AffineTransform &t) {
    const box_symbols &s = bsyms();
    object *view = getView();
    double w = 0, h = 0;
    t_jboxdrawparams params{};
    jbox_getdrawparams(box_, view, &params);
    t_jgraphics *context = beginContext(g, t, w, h);
    if (!context) return;
    object *self = &box_->b_ob;
    // The background, cached in its layer while colour and corners stay.
    if (box_->b_drawbackground && params.d_boxfillcolor.alpha > 0) {
        // Only colour and corner size are compared here. A changed size reaches the layer through
        // resized, which invalidates it.
        if (!same(params.d_boxfillcolor, cachedFillColour_) || params.d_cornersize != cachedFillRadius_) {
            invalidateLayer(s.bglayer);
            cachedFillColour_ = params.d_boxfillcolor;
            cachedFillRadius_ = params.d_cornersize;
        }
        // A context comes back only when the layer has to be drawn again; otherwise the stored
        // picture is used as it is. The layer includes the margin, hence the shift by kMargin
        // before drawing and back by it when pasting.
        if (t_jgraphics *layer = jbox_start_layer(self, view, s.bglayer, w + 2 * kMargin, h + 2 * kMargin)) {
            const double b = params.d_borderthickness;
            jgraphics_translate(layer, kMargin, kMargin);
            // The fill ends at the middle of the border stroke. For a box of 100 by 20 with a
            // border of 2 it starts at 1, 1 and measures 98 by 18, the same rectangle paintFrame
            // strokes, so no gap shows between them.
            jgraphics_rectangle_rounded(layer, b / 2, b / 2, w - b, h - b, params.d_cornersize, params.d_cornersize);
            jgraphics_set_source_jrgba(layer, &params.d_boxfillcolor);
            jgraphics_fill(layer);
            jbox_end_layer(self, view, s.bglayer);
        }
        jbox_paint_layer(self, view, s.bglayer, -kMargin, -kMargin);
    }
    // Drawn after the background and before the text, so the object covers the fill and the text
    // lies on top of both.
    if (method m = object_paint_method(self, s.paint)) paint_clipped(context, m, self, view, w, h);
    paintText(context, w, h);
    endContext(context);
}

// The box's text field paints its text inside the margins; the in-box
// editor's component takes this over once it exists.
void BoxComponent::paintText(t_jgraphics *g, double w, double h) {
    object *tf = jbox_get_textfield(box_);
    if (!tf || doesDisplayPatcherView() || textfieldComponent_) return;
    double l = 0, t = 0, r = 0, b = 0;
    textfield_get_textmargins(tf, &l, &t, &r, &b);
    jgraphics_save(g);
    // Margins wider than the box would give a negative clip. A width of 60 with margins of 5 and 5
    // leaves 50, while a width of 8 gives 0 and no text is seen.
    jgraphics_clip(g, l, t, std::max(0.0, w - l - r), std::max(0.0, h - t - b));
    jgraphics_translate(g, l, t);
    jgraphics_new_path(g);
    // Like the object's paint method, the text field is given the view and not the context. Its
    // origin is the corner inside the margins because of the translation above.
    object_method(tf, bsyms().paint, getView());
    jgraphics_new_path(g);
    jgraphics_restore(g);
}

void BoxComponent::paintOverChildren(juce::Graphics &g, const juce::AffineTransform &t) {
    const box_symbols &s = bsyms();
    object *view = getView();
    object *self = &box_->b_ob;
    const bool locked = canvas_->getLocked();
    t_jboxdrawparams params{};
    jbox_getdrawparams(box_, view, &params);
    const double corner = box_->b_firstin && object_attr_get(self, s.cornersize)
                              ? object_attr_getfloat(self, s.cornersize)
                              : 0.0;
    double w = 0, h = 0;
    t_jgraphics *context = beginContext(g, t, w, h);
    if (!context) return;
    if (box_->b_paintoverchildren) {
        if (method m = zgetfn(self, s.paintoverchildren)) paint_clipped(context, m, self, view, w, h);
    }
    paintSelection(context, w, h, corner);
    // The values drawn last time are kept to notice a change. invalidateFrame also drops the
    // background layer and the answers about cold inlets, so they are worked out again as well.
    if (!same(params.d_bordercolor, cachedBorderColour_) || params.d_borderthickness != cachedFrameThickness_ ||
        params.d_cornersize != cachedFrameRadius_) {
        invalidateFrame();
        cachedBorderColour_ = params.d_bordercolor;
        cachedFrameThickness_ = params.d_borderthickness;
        cachedFrameRadius_ = params.d_cornersize;
    }
    if (params.d_borderthickness > 0 && params.d_bordercolor.alpha > 0) {
        // paintArea_ is empty on this path, so paintFrame draws all marks whatever the clip is.
        // That is needed: the layer is kept for later paints, and a mark left out now would stay
        // missing in them.
        if (t_jgraphics *layer = jbox_start_layer(self, view, s.framelayer, w + 2 * kMargin, h + 2 * kMargin)) {
            jgraphics_translate(layer, kMargin, kMargin);
            paintFrame(layer, params);
            jbox_end_layer(self, view, s.framelayer);
        }
        jbox_paint_layer(self, view, s.framelayer, -kMargin, -kMargin);
    } else {
        // Drawn straight into the component: only what meets the area being
        // painted (a key typed repaints the text alone, not the inlets).
        paintArea_ = areaBeingPainted(g, t);
        paintFrame(context, params);
        paintArea_.reset();
    }
    if (box_->b_draghover) {
        const t_jrgba blue{0, 0, 205 / 255.0, 0.25};
        // The stroke is 6 wide and centred 3 inside the edge, so it covers the band from 0 to 6
        // and stays within the box.
        jgraphics_rectangle_rounded(context, 3, 3, w - 6, h - 6, corner, corner);
        jgraphics_set_source_jrgba(context, &blue);
        jgraphics_set_line_width(context, 6);
        jgraphics_stroke(context);
    }
    if (!locked) {
        const char *annotation = jbox_get_annotation(box_);
        if (annotation && *annotation) {
            const t_jrgba marker{238 / 255.0, 232 / 255.0, 170 / 255.0, 0.7};
            jgraphics_set_source_jrgba(context, &marker);
            // The marker is a square of 6 that stays 3 away from the top and right edges: in a box
            // 100 wide it runs from 91 to 97.
            jgraphics_rectangle(context, w - 9, 3, 6, 6);
            jgraphics_fill(context);
        }
    }
    endContext(context);
}

bool BoxComponent::autoLock() const { return canvas_->getAutoLockUnselected(nullptr); }

void BoxComponent::paintSelection(t_jgraphics *g, double w, double h, double corner) {
    const box_symbols &s = bsyms();
    object *self = &box_->b_ob;
    object *view = getView();
    // While boxes are being moved or text is being edited the outline is left out, even if the box
    // is selected.
    if (canvas_->isMovingBoxes || isEditingText()) return;
    // An object that answers this message with non-zero shows its selection itself. As the target
    // of the format palette it gets the standard outline all the same.
    if (zgetfn(self, s.selection_aware) && object_method(self, s.selection_aware) &&
        !(view && object_method(view, s.formatpalette_istarget, self)))
        return;
    const bool a = autoLock();
    // Besides selection, hovering or a visible inspector button brings up the outline, but both
    // count only in auto-lock mode.
    const bool drawn = isSelected() || (a && hoverHighlight_) || (a && !hoverHighlight_ && inspectorButtonShown_);
    if (!drawn) return;
    t_jrgba colour{0.2, 0.45, 0.9, 1};
    theme(s.patcher_box_selection, &colour);
    const bool hover = a && hoverHighlight_;
    colour.alpha = hover ? 0.4 : 0.8;
    // The inset is negative, so the path lies outside the box. For -2 and a width of 100 it starts
    // at -1 and is 102 wide; the stroke of 2 around it covers -2 to 0 and does not touch the box.
    // Hovering gives a band of 4 with less alpha.
    const double i = hover ? -4 : -2;
    // The path is rebuilt only when inset, corner or size differ from those it was made for. The
    // path object itself is made once, refilled here, and destroyed with the component.
    if (!selectionPath_ || selectionPathInset_ != i || selectionPathCornerSize_ != corner ||
        selectionPathWidth_ != w || selectionPathHeight_ != h) {
        juce::Path p;
        if (corner != 0)
            p.addRoundedRectangle(static_cast<float>(i / 2), static_cast<float>(i / 2), static_cast<float>(w - i),
                                  static_cast<float>(h - i), static_cast<float>(corner + 3));
        else
            p.addRectangle(static_cast<float>(i / 2), static_cast<float>(i / 2), static_cast<float>(w - i),
                           static_cast<float>(h - i));
        if (!selectionPath_) selectionPath_ = new _jpath;
        selectionPath_->path = std::move(p);
        selectionPathInset_ = i;
        selectionPathCornerSize_ = corner;
        selectionPathWidth_ = w;
        selectionPathHeight_ = h;
    }
    jgraphics_new_path(g);
    jgraphics_append_path(g, selectionPath_);
    jgraphics_set_source_jrgba(g, &colour);
    jgraphics_set_line_width(g, std::abs(i));
    jgraphics_stroke(g);
}

void BoxComponent::paintFrame(t_jgraphics *g, const t_jboxdrawparams &params) {
    const box_symbols &s = bsyms();
    const bool locked = canvas_->getLocked();
    const bool presentation = canvas_->getPresentation();
    const double zoom = canvas_->zoomController->getZoomFactor();
    // One highlighted inlet or outlet changes the whole box: its marks are drawn as full circles
    // instead of half discs.
    const bool hilite = hilitedInlet_ != -1 || hilitedOutlet_ != -1;
    // This decides about unconnected marks. With a highlight present, connected and highlighted
    // ones are drawn even when it is false; without a highlight, false skips the marks altogether.
    bool drawIO = true;
    if (locked && !box_->b_drawiolocked)
        drawIO = false;
    else if (canvas_->getAutoLockUnselected(this) && !isSelected() && !hoverHighlight_ && !inspectorButtonShown_ &&
             hilitedInlet_ < 0)
        drawIO = hilitedOutlet_ >= 0;
    double w = 0, h = 0;
    boxSize(w, h);
    const double b = params.d_borderthickness;
    if (b > 0 && params.d_bordercolor.alpha > 0) {
        jgraphics_set_source_jrgba(g, &params.d_bordercolor);
        jgraphics_set_line_width(g, std::abs(b));
        // Half the thickness is taken off on each side, because a stroke is centred on its path.
        // The border thus stays inside the box.
        jgraphics_rectangle_rounded(g, b / 2, b / 2, w - b, h - b, params.d_cornersize, params.d_cornersize);
        jgraphics_stroke(g);
    }
    // In a presentation view neither inlets and outlets nor the presentation frame below are
    // drawn, so the border is the whole result.
    if (presentation) return;
    // The block after the jump has its own braces because C++ does not allow a jump past
    // initialised variables that are still in scope at the label.
    if (!drawIO && !hilite) goto frame;
    {
        // The colours are read once, for the first inlet or outlet drawn.
        bool coloursRead = false;
        // The values here are fallbacks that stay when the theme lacks a name. In the table the
        // rows are hot inlet, cold inlet and outlet; the second column is the colour of a
        // highlighted mark.
        t_jrgba unconnected{0.5, 0.5, 0.5, 1}, inside{0.2, 0.2, 0.2, 1};
        t_jrgba entries[3][2] = {{{0.7, 0.7, 0.7, 1}, {0.9, 0.5, 0.2, 1}},
                                 {{0.6, 0.6, 0.6, 1}, {0.9, 0.5, 0.2, 1}},
                                 {{0.7, 0.7, 0.7, 1}, {0.9, 0.5, 0.2, 1}}};
        t_jrgba n{};
        auto readColours = [&] {
            coloursRead = true;
            theme(s.io_unconnected, &unconnected);
            theme(s.io_connected_inside, &inside);
            theme(s.hot_inlet, &entries[0][0], &entries[0][1]);
            theme(s.cool_inlet, &entries[1][0], &entries[1][1]);
            theme(s.outlet, &entries[2][0], &entries[2][1]);
            t_jrgba contrast{1, 1, 1, 1};
            // The tone for unconnected marks is derived from what lies behind them: the box's own
            // background colour if it has that attribute, else the patcher's.
            if (object_attr_get(&box_->b_ob, s.bgcolor))
                object_attr_getjrgba(&box_->b_ob, s.bgcolor, &contrast);
            else
                jpatcher_get_bgcolor(box_->b_patcher, &contrast);
            jgraphics_jrgba_contrasting(&n, &contrast, 0.21);
        };
        // This has to be a reference. Both candidates get their final colours in readColours,
        // which runs later in the loop, and a copy taken here would keep the starting values.
        const t_jrgba &unconnectedColour = box_->b_drawiolocked || hilite ? unconnected : n;
        for (long which = 0; which < 2; ++which) {
            const bool outlet = which == 1;
            const long count = outlet ? jbox_numoutlets(box_) : jbox_numinlets(box_);
            for (long i = 0; i < count; ++i) {
                t_rect r{};
                // A non-zero result means that there is no place for this inlet or outlet, and it
                // is skipped.
                if (jbox_ioplacement(box_, nullptr, i, &r, nullptr, which) != 0) continue;
                const bool isHilited = outlet ? hilitedOutlet_ == i : hilitedInlet_ == i;
                // Every mark lies within a circle 7 across half a unit below
                // its place, but the highlighted ring up to 1.5 times the
                // size, 11 across; a fill touches no pixel outside its shape.
                if (paintArea_) {
                    const bool ring = isHilited && zoom <= 1.5;
                    const juce::Rectangle<double> mark =
                        ring ? juce::Rectangle<double>(r.x - 2, r.y - 1.5, 11, 11) : juce::Rectangle<double>(r.x, r.y + 0.5, 7, 7);
                    if (!paintArea_->intersects(mark)) continue;
                }
                // Placed after the area test, so a repaint that meets no mark, such as one for
                // typed text, does no theme lookups.
                if (!coloursRead) readColours();
                const t_jrgba *entry = outlet ? entries[2] : inletIsCold(i) ? entries[1] : entries[0];
                const bool connected = jbox_io_isconnected(box_, i, which) != 0;
                if (isHilited) {
                    // At small zoom the highlight is enlarged to stay visible. With r.x at 10 the
                    // outer circle runs from 8 to 19 and the inner one from 10 to 17, a ring of 2.
                    // Above 1.5 the normal size of 7 with a ring of 1 is enough.
                    if (zoom <= 1.5) {
                        fill_circle(g, r.x - 2, r.y - 1.5, 11, entry[1]);
                        fill_circle(g, r.x - 2 + 2, r.y - 1.5 + 2, 7, inside);
                    } else {
                        fill_circle(g, r.x, r.y + 0.5, 7, entry[1]);
                        fill_circle(g, r.x + 1, r.y + 0.5 + 1, 5, inside);
                    }
                } else if (connected) {
                    if (hilite) {
                        fill_circle(g, r.x, r.y + 0.5, 7, entry[0]);
                        fill_circle(g, r.x + 1, r.y + 0.5 + 1, 5, inside);
                    } else {
                        jgraphics_set_source_jrgba(g, &entry[0]);
                        half_disc(g, r.x, r.y + 0.5, 7, outlet);
                        jgraphics_fill(g);
                        jgraphics_set_source_jrgba(g, &inside);
                        half_disc(g, r.x + 1, r.y + 0.5 + 1, 5, outlet);
                        jgraphics_fill(g);
                    }
                } else if (drawIO) {
                    if (hilite) {
                        fill_circle(g, r.x, r.y + 0.5, 7, unconnectedColour);
                    } else {
                        jgraphics_set_source_jrgba(g, &unconnectedColour);
                        half_disc(g, r.x, r.y + 0.5, 7, outlet);
                        jgraphics_fill(g);
                    }
                }
            }
        }
    }
frame:
    // Marks, in an unlocked patching view, the boxes that also belong to the presentation. The
    // stroke is centred on the edge, so half of its 5 units fall outside the box, and a selected
    // box goes without it.
    if (!locked && !isSelected() && box_->b_presentation) {
        t_jrgba frameColour{0.5, 0.5, 0.5, 1};
        theme(s.presentation_frame, &frameColour);
        jgraphics_set_source_jrgba(g, &frameColour);
        jgraphics_set_line_width(g, 5);
        jgraphics_rectangle_rounded(g, 0, 0, w, h, params.d_cornersize, params.d_cornersize);
        jgraphics_stroke(g);
    }
}

// --- Layers ------------------------------------------------------------------------------------------

object *BoxComponent::getLayer(symbol *name, bool create) {
    if (!name) return nullptr;
    auto it = layers_.find(name);
    if (it != layers_.end()) return it->second;
    if (!create) return nullptr;
    // The layer class has to be registered before object_new can find it by name.
    boxlayer_initclass();
    auto *layer = static_cast<object *>(object_new(bsyms().nobox, bsyms().boxlayer, name));
    if (!layer) return nullptr;
    // From here the map owns the layer, and the returned pointer is borrowed. It ends with
    // removeLayer for the same name or with this component.
    layers_[name] = layer;
    return layer;
}

// Returns 0 when the layer was freed and -1 when there is none of that name. Pointers from
// getLayer to it are dead afterwards.
long BoxComponent::removeLayer(symbol *name) {
    auto it = layers_.find(name);
    if (it == layers_.end()) return -1;
    object_free(it->second);
    layers_.erase(it);
    return 0;
}

// The layer object stays in the map and is only told that its content is out of date; it is drawn
// again when painting next starts it. An unknown name gives -1, which is normal before the first
// paint.
long BoxComponent::invalidateLayer(symbol *name) {
    auto it = layers_.find(name);
    if (it == layers_.end()) return -1;
    object_method(it->second, bsyms().invalidate);
    return 0;
}

void BoxComponent::invalidateAllLayers() {
    for (auto &entry : layers_) object_method(entry.second, bsyms().invalidate);
}

// This does not ask for a repaint. Callers that need the change on the screen at once call repaint
// themselves.
void BoxComponent::invalidateFrame() {
    invalidateLayer(bsyms().framelayer);
    invalidateLayer(bsyms().bglayer);
    inletsCold_.clear();
}

bool BoxComponent::inletIsCold(long index) {
    // Whether an inlet is cold comes with its assistance, which is made for
    // it each time; the answers are kept until the frame is invalidated (the
    // box's inlets changed, among others) or its text changes, or the box
    // has another object (its address, class or first inlet) or another
    // number of inlets.
    object *o = jbox_getobject(box_);
    const long count = jbox_numinlets(box_);
    const inlets_key key{o, o ? object_class(o) : nullptr, o ? o->inlet : nullptr};
    // The size test is also how clearing works: after inletsCold_.clear() the size is 0, which
    // differs from a count of 3, so the three answers are fetched again even though the key is the
    // same.
    if (key != inletsColdOf_ || static_cast<long>(inletsCold_.size()) != count) {
        inletsColdOf_ = key;
        inletsCold_.assign(static_cast<std::size_t>(std::max(0L, count)), 0);
        for (long i = 0; i < count; ++i) {
            char text[512] = "", cold = 0;
            // Only the cold flag is wanted. The assistance text goes into a local buffer and is
            // dropped.
            assist_getstring(box_, 1, i, text, &cold);
            inletsCold_[static_cast<std::size_t>(i)] = cold ? 1 : 0;
        }
    }
    // An index outside the box's inlets is answered with false, so callers need not check it
    // first.
    return index >= 0 && index < count && inletsCold_[static_cast<std::size_t>(index)] != 0;
}

void BoxComponent::repaintCanvasInset(double inset) {
    const double zoom = controller_.getZoomFactor();
    // The inset counts from the box's edge in canvas units, so the margin is added before scaling.
    // At zoom 2 an inset of 1 leaves out (1 + kMargin) * 2 pixels on each side.
    const double d = (inset + kMargin) * zoom;
    const juce::Rectangle<float> area = getLocalBounds().toFloat();
    // A value that is not finite becomes 0, which repaints the whole component, and a huge one is
    // capped before it is narrowed to float. If the inset is more than half the size, the lines
    // below give a width or height of 0.
    const float dd = std::isfinite(d) ? static_cast<float>(std::min(d, 1.0e6)) : 0.0f;
    const float x = area.getX() + dd, y = area.getY() + dd;
    const float rw = std::max(0.0f, area.getWidth() - 2 * dd), rh = std::max(0.0f, area.getHeight() - 2 * dd);
    repaint(juce::Rectangle<float>(x, y, rw, rh).getSmallestIntegerContainer());
}

namespace {

// A counter and not a flag, so that KeepPictures objects can be nested: pictures may be released
// again when the last of them is gone.
int g_keep_pictures = 0;

// The picture of a box and its children, drawn where it is no longer valid,
// as the toolkit's own buffering does; it is kept, not let go, while a page
// is put away under BoxComponent::KeepPictures.
class BoxPicture final : public juce::CachedComponentImage {
public:
    explicit BoxPicture(juce::Component &owner) : owner_(owner) {}

    void paint(juce::Graphics &g) override {
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const juce::Rectangle<int> bounds = owner_.getLocalBounds();
        // The picture is kept in physical pixels, so it stays sharp on a dense display: 100
        // logical units at a scale of 2 need 200 pixels. The valid area is kept in logical units.
        const juce::Rectangle<int> imageBounds = bounds * scale;
        const bool opaque = owner_.isOpaque();
        // A change of size or display scale makes the old pixels useless, so a new picture starts
        // with nothing valid and is painted in full.
        if (image_.isNull() || image_.getBounds() != imageBounds) {
            // An opaque component covers its whole area, so its picture needs neither an alpha
            // channel nor clearing first.
            image_ = juce::Image(opaque ? juce::Image::RGB : juce::Image::ARGB, std::max(1, imageBounds.getWidth()),
                                 std::max(1, imageBounds.getHeight()), !opaque);
            valid_.clear();
        }
        // Only what is missing from the valid area is painted. If the picture is complete, this
        // paint just copies it.
        if (!valid_.containsRectangle(bounds)) paint_into_picture(owner_, image_, valid_, scale, !opaque);
        valid_ = bounds;
        draw_picture(g, owner_, image_);
    }

    bool invalidateAll() override {
        valid_.clear();
        // True tells the toolkit to carry on with its normal repaint; false would mean that the
        // repaint has been taken care of here.
        return true;
    }
    bool invalidate(const juce::Rectangle<int> &area) override {
        valid_.subtract(area);
        return true;
    }
    void releaseResources() override {
        // The valid area may stay as it is, since paint clears it whenever it finds a null image.
        if (g_keep_pictures == 0) image_ = juce::Image();
    }

private:
    juce::Component &owner_;
    juce::Image image_;
    juce::RectangleList<int> valid_;
};

}  // namespace

BoxComponent::KeepPictures::KeepPictures() { ++g_keep_pictures; }
BoxComponent::KeepPictures::~KeepPictures() { --g_keep_pictures; }

void BoxComponent::applyBuffering() {
    const int limit = 4096;
    // bufferedToImage_ says what is wanted, and this decides whether it is affordable. At zoom 5,
    // or with a side of 4096 pixels, the box is painted directly. Since resized calls this,
    // buffering comes back once the box is small enough.
    const bool on = bufferedToImage_ && controller_.getZoomFactor() <= 4.0 && getWidth() < limit &&
                    getHeight() < limit;
    if (!on)
        setCachedComponentImage(nullptr);
    else if (!getCachedComponentImage())
        setCachedComponentImage(new BoxPicture(*this));
}

void BoxComponent::setBufferedToImage(bool buffered) {
    if (buffered == bufferedToImage_) return;
    bufferedToImage_ = buffered;
    applyBuffering();
}

void BoxComponent::setHilitedInletOutlet(int index, bool outlet) {
    int &field = outlet ? hilitedOutlet_ : hilitedInlet_;
    // Any negative index means no highlight and is stored as -1, because paintFrame compares with
    // exactly that value.
    const int value = index < 0 ? -1 : index;
    if (field == value) return;
    field = value;
    // The frame layer holds the inlets and outlets as they were drawn.
    invalidateLayer(bsyms().framelayer);
    repaint();
}

// The layer has to go as well as the pixels: in auto-lock mode paintFrame decides by this flag
// whether inlets and outlets are drawn, and a plain repaint would paste the old frame.
void BoxComponent::setHoverHighlight(bool on) {
    if (hoverHighlight_ == on) return;
    hoverHighlight_ = on;
    invalidateLayer(bsyms().framelayer);
    repaint();
}

// Handled like hovering, since the button also brings out the inlets, outlets and selection
// outline of an unselected box in auto-lock mode.
void BoxComponent::setInspectorButtonShown(bool on) {
    if (inspectorButtonShown_ == on) return;
    inspectorButtonShown_ = on;
    invalidateLayer(bsyms().framelayer);
    repaint();
}

// The bar keeps a reference to the value and reads it while it runs, so the caller's variable must
// live until stopProgress or the end of this component. A second call while a bar exists is
// ignored, along with its variable.
void BoxComponent::startProgress(double &progress) {
    if (progressBar_) return;
    progressBar_ = std::make_unique<juce::ProgressBar>(progress);
    progressBar_->setInterceptsMouseClicks(false, true);
    progressBar_->setPercentageDisplay(false);
    progressBar_->setColour(juce::ProgressBar::backgroundColourId, juce::Colours::white.withAlpha(0.0f));
    t_jrgba bg{1, 1, 1, 1}, fg{};
    object_attr_getjrgba(&box_->b_ob, bsyms().bgcolor, &bg);
    jgraphics_jrgba_contrasting(&fg, &bg, 1.0);
    fg.alpha = 0.5;
    progressBar_->setColour(juce::ProgressBar::foregroundColourId, juce_color_from_jrgba(&fg));
    addAndMakeVisible(progressBar_.get());
    // The new bar has no bounds yet; this leads to moved, which places it.
    resized();
}

void BoxComponent::stopProgress() { progressBar_.reset(); }

// Whether buffering is allowed depends on the new size, and the layers were drawn for the old one.
// A change of zoom alters the component's size too and comes through here.
void BoxComponent::resized() {
    applyBuffering();
    invalidateFrame();
    moved();
}

void BoxComponent::moved() {
    if (textfieldComponent_) textfieldComponent_->updateComponentBounds();
    const double zoom = controller_.getZoomFactor();
    if (juce::Component *c = contained_.get()) {
        if (containedFollowsZoom_) {
            c->setTransform(controller_.getTransform());
            // The transform scales the contained component, so its bounds are in unscaled units.
            // At zoom 2 a component 228 pixels wide gives 114, less 7 on either side, which leaves
            // 100.
            const int w = juce::roundToInt(getWidth() / zoom) - 14, h = juce::roundToInt(getHeight() / zoom) - 14;
            c->setBounds(7, 7, std::max(0, w), std::max(0, h));
        } else {
            // Here the contained component works in real pixels and gets no transform. The box's
            // corners are converted to the content's coordinates and then to this component's.
            c->setTransform({});
            const juce::Rectangle<double> t = getTargetBoundsCanvasRelative().reduced(kMargin);
            const juce::Point<double> p1 = controller_.canvasToContent(t.getTopLeft());
            const juce::Point<double> p2 = controller_.canvasToContent(t.getBottomRight());
            juce::Rectangle<float> world(juce::Point<float>(static_cast<float>(p1.x), static_cast<float>(p1.y)),
                                         juce::Point<float>(static_cast<float>(p2.x), static_cast<float>(p2.y)));
            if (juce::Component *content = controller_.getContent())
                world = getLocalArea(content, world);
            // Left and top are rounded down, right and bottom up, so the contained component
            // covers the box completely. Edges at 10.3 and 50.2 give 10 and a width of 41.
            const int x = floor_to_int_saturating(world.getX()), y = floor_to_int_saturating(world.getY());
            c->setBounds(x, y, ceil_to_int_saturating(world.getRight()) - x,
                         ceil_to_int_saturating(world.getBottom()) - y);
        }
    }
    if (progressBar_) progressBar_->setBounds(getLocalBounds().reduced(juce::roundToInt(kMargin * zoom)));
}

// The cached layers hold colours as they were drawn, so they have to be drawn again in the new
// look.
void BoxComponent::lookAndFeelChanged() { invalidateAllLayers(); }

// --- Notifications and modes -------------------------------------------------------------------------

void BoxComponent::notify_presentation_rect() {
    // Done explicitly, because resized runs only when the component's size changes, and a move
    // alone would leave the layers as they were.
    invalidateFrame();
    updateComponentBounds();
}

void BoxComponent::refreshText() {
    if (textfieldComponent_) textfieldComponent_->somethingChanged();
    repaint();
}

void BoxComponent::notify_textchanged() {
    inletsCold_.clear();
    if (textfieldComponent_) textfieldComponent_->reloadText();
    repaint();
}

void BoxComponent::notify_textmargins() {
    if (textfieldComponent_) textfieldComponent_->updateComponentBounds();
    repaint();
}

void BoxComponent::notify_editonclick() {
    if (textfieldComponent_) textfieldComponent_->updateMouseInterception();
}

void BoxComponent::notify_canhilite(bool locked) {
    // An unlocked box takes the keyboard so that it can be edited. A locked one does so only if
    // its object asks for it with b_canhilite.
    const bool wants = !locked || box_->b_canhilite;
    setWantsKeyboardFocus(wants);
    setMouseClickGrabsKeyboardFocus(wants);
}

void BoxComponent::notify_locked(bool locked) {
    notify_canhilite(locked);
    invalidateFrame();
    object *self = &box_->b_ob;
    if (method m = zgetfn(self, bsyms().patcherview_notify_locked))
        reinterpret_cast<void (*)(object *, object *)>(m)(self, getView());
    if (juce::Component *c = contained_.get()) {
        // Locked, the contained component gets back the click settings it came with. Unlocked, it
        // takes no clicks, so they reach the box and can select or move it.
        if (locked)
            c->setInterceptsMouseClicks(containedInterceptsClicks_, containedInterceptsChildClicks_);
        else
            c->setInterceptsMouseClicks(false, false);
    }
    if (!jbox_get_textfield(box_) || doesDisplayPatcherView()) return;
    // Ending the edit can run other code that deletes this component. The pointer turns null in
    // that case and is tested before any member is touched again.
    juce::Component::SafePointer<BoxComponent> alive(this);
    if (locked && isEditingText()) endEdit();
    if (alive && textfieldComponent_) textfieldComponent_->updateMouseInterception();
}

void BoxComponent::notify_presentation() {
    object *self = &box_->b_ob;
    if (method m = zgetfn(self, bsyms().patcherview_notify_presentation))
        reinterpret_cast<void (*)(object *, object *)>(m)(self, getView());
    // Visibility is asked for after the object was told of the change, so whatever it does in
    // response already counts.
    setVisible(!jbox_hiddenforview(box_, getView()));
    setAlpha(1.0f);
    invalidateFrame();
    updateComponentBounds();
    repaint();
}

void BoxComponent::setContainedComponent(juce::Component *component, bool followsZoom) {
    contained_ = component;
    containedFollowsZoom_ = followsZoom;
    if (!component) return;
    bool clicks = true, childClicks = true;
    // The settings have to be read before they are switched off below. Otherwise notify_locked
    // would save and restore false, and the component would stay dead to clicks after locking.
    component->getInterceptsMouseClicks(clicks, childClicks);
    containedInterceptsClicks_ = clicks;
    containedInterceptsChildClicks_ = childClicks;
    addAndMakeVisible(component);
    if (!canvas_->getLocked()) component->setInterceptsMouseClicks(false, false);
    resized();
    // The box itself has not moved, so the watcher would not notice. It is called by hand so that
    // the object learns where its new component is on the screen.
    if (movementWatcher_) movementWatcher_->componentMovedOrResized(true, true);
}

void BoxComponent::selectionStatusChanged(bool selected) {
    // The frame layer depends on selection: an unselected box may hide its inlets and outlets or
    // show the presentation frame.
    invalidateLayer(bsyms().framelayer);
    repaint();
    object *view = getView();
    if (selected) {
        if (focusSent_) object_method(&box_->b_ob, bsyms().focuslost, view);
    } else if (canvas_->getAutoLockUnselected(this) && hasKeyboardFocus(true)) {
        focusSent_ = true;
        object_method(&box_->b_ob, bsyms().focusgained, view);
    }
}

// --- Annotations and tooltips ------------------------------------------------------------------------

void BoxComponent::showAnnotation() {
    const box_symbols &s = bsyms();
    annotationShown_ = true;
    object *view = getView();
    // Attributes are read from the object inside the box. A box that holds no other object is its
    // own object.
    object *o = jbox_get_object(&box_->b_ob);
    if (!o) o = &box_->b_ob;
    object *owner = view ? object_attr_getobj(view, s.owner) : nullptr;
    const char *annotation = jbox_get_annotation(box_);
    if (annotation && *annotation) {
        symbol *name = attr_sym(o, s.annotation_name);
        // An owner of the view that has this method takes over the display, and the clue text is
        // not written. It gets an empty string, not null, when there is no name.
        if (owner && zgetfn(owner, s.boxannotation)) {
            object_method(owner, s.boxannotation, box_, const_cast<char *>(name && *name->name ? name->name : ""),
                          const_cast<char *>(annotation));
            return;
        }
        long kind = 2;
        const std::string headline = annotationHeadline(box_, &kind);
        jclue_writetext(kind, &box_->b_ob, headline.c_str(), annotation);
        return;
    }
    // Without an annotation, a view that has an owner shows nothing; the class name below is for
    // views without one.
    if (owner) return;
    std::string c = jbox_getclassname(box_) ? jbox_getclassname(box_)->name : "";
    // These class names say nothing about the object, so the first word of the box's text is used,
    // up to 255 characters: "metro 500" gives "metro".
    if (c == "newobj" || c == "jbogus") {
        std::string text = boxText(box_);
        const size_t end = text.find_first_of(" \t\r\n");
        c = text.substr(0, std::min<size_t>(end == std::string::npos ? text.size() : end, 255));
    }
    if (view) {
        // The view only remembers the object (and forgets it when it goes).
        object_obex_storeflags(view, s.annotating, o, OWNFLAG_KEEP);
        object_attach_byptr_register(view, o, s.box);
    }
    if (!c.empty() && c != "jpatcher") jclue_writetext(2, &box_->b_ob, c.c_str(), "");
}

std::string BoxComponent::annotationHeadline(t_jbox *box, long *kind) {
    const box_symbols &s = bsyms();
    object *o = jbox_get_object(&box->b_ob);
    if (!o) o = &box->b_ob;
    std::string headline;
    *kind = 2;
    symbol *name = attr_sym(o, s.annotation_name);
    // The annotation's own name comes first. Without it a box with a scripting name gives its
    // class and that name, as in "dial (gain)", and the rest give the box's description, which may
    // be empty.
    if (name && *name->name) {
        headline = name->name;
        if (object_attr_attr_getlong(o, s.annotation_name, gensym("invisible"))) *kind = 8;
    } else {
        symbol *varname = jbox_get_varname(box);
        if (!varname || !*varname->name) {
            symbol *d = attr_sym(&box->b_ob, s.description);
            headline = d ? d->name : "";
        } else {
            headline = std::string(object_classname(o)->name) + " (" + varname->name + ")";
        }
    }
    // The headline is cut to 1023 bytes.
    if (headline.size() > 1023) headline.resize(1023);
    return headline;
}

void BoxComponent::clearAnnotation() {
    annotationShown_ = false;
    jclue_clear(8, 0);
}

juce::TooltipClient *BoxComponent::getTooltipClientUnderMouse() {
    const box_symbols &s = bsyms();
    object *view = getView();
    // In auto-lock mode the mouse must be over the required part of the box, tested in canvas
    // coordinates. Outside that mode an unlocked canvas shows no tips, and a locked one needs no
    // such test.
    if (canvas_->getAutoLockUnselected(this)) {
        const juce::Point<float> m = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
        double cx = 0, cy = 0;
        canvas_->screenToCanvas(static_cast<long>(m.x), static_cast<long>(m.y), &cx, &cy);
        long part = 0, index = 0;
        jbox_hittest(box_, view, 0, &part, &index, cx, cy);
        if (part != 1) return nullptr;
    } else if (!canvas_->getLocked()) {
        return nullptr;
    }
    object *o = jbox_get_object(&box_->b_ob);
    if (!o) o = &box_->b_ob;
    // Any one of these attributes that exists and is not zero suppresses the tip.
    for (symbol *name : {s.hint_disabled, s.hidden, s.valuepopup})
        if (object_attr_get(o, name) && object_attr_getlong(o, name)) return nullptr;
    const char *hint = jbox_get_hintstring(box_);
    if (hint && *hint) return this;
    if (jbox_getclassname(box_) == s.hint) return nullptr;
    return nullptr;
}

juce::String BoxComponent::getTooltip() {
    juce::TooltipClient *client = getTooltipClientUnderMouse();
    if (!client) return {};
    // The hint is a UTF-8 string, which the plain String constructor would not decode correctly.
    if (client == this) return juce::String::fromUTF8(jbox_get_hintstring(box_));
    return client->getTooltip();
}

int BoxComponent::getDelayBeforeTipAppears() {
    juce::TooltipClient *client = getTooltipClientUnderMouse();
    if (!client) return 0;
    if (client != this) {
        if (auto *other = dynamic_cast<BoxComponent *>(client)) return other->getDelayBeforeTipAppears();
        return 0;
    }
    object *o = jbox_get_object(&box_->b_ob);
    if (!o) o = &box_->b_ob;
    long delay = 0;
    if (zgetfn(o, bsyms().gethintdelay)) object_method(o, bsyms().gethintdelay, &delay);
    // The object may leave the delay at 0 or give any number. Limiting it before the conversion to
    // int keeps it in range: -5 becomes 0 and 700000 becomes 600000.
    return static_cast<int>(std::clamp<long>(delay, 0, 600000));
}

juce::Rectangle<int> BoxComponent::placeTip(juce::Rectangle<int> tip, juce::Rectangle<int> parentArea) const {
    const juce::Rectangle<int> me = getScreenBounds();
    // The tip is centred below the box with a gap of half its height. A box at 100 with width 80
    // and a tip 60 wide give 100 + 40 - 30 = 110; a bottom of 50 and a tip height of 20 give 60.
    // Near the edge of the parent area it is pushed back inside.
    const int x = me.getX() + me.getWidth() / 2 - tip.getWidth() / 2;
    const int y = me.getBottom() + tip.getHeight() / 2;
    return juce::Rectangle<int>(x, y, tip.getWidth(), tip.getHeight()).constrainedWithin(parentArea);
}

void BoxComponent::updateTooltipBounds(const juce::String &tip, juce::Point<int> pointer,
                                       juce::Rectangle<int> parentArea, juce::Rectangle<int> &out) {
    juce::TooltipClient *client = getTooltipClientUnderMouse();
    // The rectangle comes in with the tip's size and goes out with its place. Another box as
    // client places the tip by its own bounds; with no client this box does it.
    if (client && client != this) {
        if (auto *other = dynamic_cast<BoxComponent *>(client))
            other->updateTooltipBounds(tip, pointer, parentArea, out);
        return;
    }
    out = placeTip(out, parentArea);
}

std::string BoxComponent::boxText(t_jbox *box) {
    object *tf = jbox_get_textfield(box);
    if (tf && zgetfn(tf, S("gettextptr"))) {
        char *text = nullptr;
        long size = 0;
        object_method(tf, S("gettextptr"), &text, &size);
        // The pointer belongs to the text field. Returning it as a std::string makes a copy that
        // stays valid when the text changes; an empty text falls through to the saved one.
        if (text && *text) return text;
    }
    // An object box keeps its text as atoms: the text it saves.
    return qor::patcher::box_saved_text(box);
}

// --- Exported ---------------------------------------------------------------------------------------

}  // namespace qor::editor

using qor::editor::BoxComponent;
using qor::editor::PatcherComponent;

// Answers 0 or 1 for callers outside the editor. A null argument, a locked view, the format
// palette's target and a box without a component in this view all count as not selected.
extern "C" long jbox_is_selected_in_view(object *box, object *view) {
    if (!box || !view) return 0;
    if (patcherview_get_locked(view)) return 0;
    if (object_method(view, gensym("formatpalette_istarget"), box)) return 0;
    juce::Component *component = nullptr;
    object_method(view, gensym("patchercomponent"), &component);
    // The pointer stays null if the view does not fill it in, and a dynamic_cast of null gives
    // null, so the next test covers both that and a component of another type.
    auto *canvas = dynamic_cast<PatcherComponent *>(component);
    if (!canvas) return 0;
    auto *c = dynamic_cast<BoxComponent *>(canvas->boxComponentFromBox(box));
    return c && c->isSelected() ? 1 : 0;
}
