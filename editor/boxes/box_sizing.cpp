// Sizing handles on selected boxes and the scaling tool over a set of boxes.
// A handle only forwards its press, drag and release to the canvas's box
// gates as a press on the box's sizing part; the canvas runs the resize. The
// scaling tool runs the canvas's move gesture itself and, for its edge and
// corner handles, recomputes every box from its start rectangle on each step.
#include "editor/boxes/box_sizing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/widgets/bubbles.h"
#include "editor/boxes/box_component.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_content_component.h"
#include "platform/desktop.h"
#include "qor/qor_clue.h"
#include "qor/qor_controller.h"
#include "qor/qor_hittest.h"

namespace qor::editor {

namespace {

symbol *bs_sym(const char *s) { return gensym(s); }

bool bs_layout_bubbles_on() { return preferences_getlong("layoutbubbles") != 0; }

// Reads and writes of a box rectangle during a gesture must name the same attribute, so both take
// it from here.
symbol *bs_rect_kind(const PatcherComponent &canvas) {
    return bs_sym(canvas.getPresentation() ? "presentation_rect" : "patching_rect");
}

juce::Colour bs_to_colour(const t_jrgba &c) {
    return juce::Colour::fromFloatRGBA(static_cast<float>(c.red), static_cast<float>(c.green),
                                       static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

// The patcher's editing background made contrasting by 0.75.
juce::Colour bs_contrasting_background(object *patcher) {
    t_jrgba bg{1, 1, 1, 1}, out{};
    if (patcher) jpatcher_get_editing_bgcolor(patcher, &bg);
    jgraphics_jrgba_contrasting(&out, &bg, 0.75);
    return bs_to_colour(out);
}

// Start values of a gesture are kept as properties on the box's component; a missing one falls
// back to the given value.
double bs_read_prop(const juce::Component &c, const char *name, double otherwise) {
    const juce::var *v = c.getProperties().getVarPointer(name);
    return v ? static_cast<double>(*v) : otherwise;
}

// The atoms live in the returned vector, so it must outlast the call that receives its data
// pointer.
std::vector<atom> bs_as_atoms(const std::vector<object *> &objects) {
    std::vector<atom> out(objects.size());
    for (size_t i = 0; i < objects.size(); ++i) atom_setobj(&out[i], objects[i]);
    return out;
}

}  // namespace

// Opposite handles resize along the same line and so share a cursor.
juce::MouseCursor scaling_cursor_for_position(int position) {
    switch (position) {
        case handleTopLeft:
        case handleBottomRight:
            return juce::MouseCursor::TopLeftCornerResizeCursor;
        case handleTop:
        case handleBottom:
            return juce::MouseCursor::UpDownResizeCursor;
        case handleTopRight:
        case handleBottomLeft:
            return juce::MouseCursor::TopRightCornerResizeCursor;
        case handleRight:
        case handleLeft:
            return juce::MouseCursor::LeftRightResizeCursor;
        case handleInside:
            return juce::MouseCursor::DraggingHandCursor;
        default:
            return juce::MouseCursor::NormalCursor;
    }
}

// Modes that differ by 4 lie opposite each other and share a cursor, such as 1 and 5 for up and
// down.
juce::MouseCursor sizing_cursor_for_mode(int mode) {
    switch (mode) {
        case 1:
        case 5:
            return juce::MouseCursor::UpDownResizeCursor;
        case 2:
        case 6:
            return juce::MouseCursor::BottomLeftCornerResizeCursor;
        case 3:
        case 7:
            return juce::MouseCursor::LeftRightResizeCursor;
        case 0:
        case 4:
            return juce::MouseCursor::BottomRightCornerResizeCursor;
        default:
            return juce::MouseCursor::NormalCursor;
    }
}

// --- Sizing handles ------------------------------------------------------------------------------------

BoxSizingComponent::BoxSizingComponent(BoxComponent *box, int sizingMode, int position)
    : ZoomableComponent(box->getZoomController()),
      box_(box),
      madeFor_(box),
      sizingMode_(sizingMode),
      position_(position) {
    // Keyboard focus stays where it was when a handle is pressed.
    setWantsKeyboardFocus(false);
    box->addComponentListener(this);
    setMouseCursor(sizing_cursor_for_mode(sizingMode));
    // The layer is reached through the box, so box_ must be set by now. The handle is added hidden
    // and shown only after its bounds are known.
    if (PatcherComponent *c = canvas())
        if (juce::Component *layer = c->getHideWhenDraggingLayer()) layer->addChildComponent(this);
    updateComponentBounds();
    setVisible(true);
}

BoxSizingComponent::~BoxSizingComponent() {
    if (juce::Component *box = box_.getComponent()) box->removeComponentListener(this);
}

// Gives null once the box is gone, which is why the mouse methods look it up again for each event
// and do nothing without it.
BoxComponent *BoxSizingComponent::getBoxComponent() const { return dynamic_cast<BoxComponent *>(box_.getComponent()); }

PatcherComponent *BoxSizingComponent::canvas() const {
    BoxComponent *b = getBoxComponent();
    return b ? b->getCanvas() : nullptr;
}

// The handle is not deleted here, since the canvas's list owns it. It hides itself and raises the
// canvas's orphan count, and the next call of freeBoxSizingComponentsForBoxComponent() sweeps it
// out. The canvas is found through the parents because the way through box_ has just been cut.
void BoxSizingComponent::componentBeingDeleted(juce::Component &c) {
    c.removeComponentListener(this);
    box_ = nullptr;
    setVisible(false);
    if (auto *owner = findParentComponentOfClass<PatcherComponent>()) ++owner->orphanedBoxSizing;
}

double BoxSizingComponent::handleSize(double zoom) { return 8.0 * zoom < 2.0 ? 2.0 / zoom : 8.0; }

// Positions run clockwise from 0 at the top left to 7 at the left middle. The square is centred on
// the middle of the border line, hence half the border thickness as inset.
juce::Rectangle<double> BoxSizingComponent::getBoundsCanvasRelativeForBox(const BoxComponent &box, int position) {
    const double s = handleSize(box.getZoomController().getZoomFactor());
    const double m = BoxComponent::getMargin();
    // The component's bounds include a margin around the box; taking it off leaves the box's own
    // frame.
    const juce::Rectangle<double> frame = box.getTargetBoundsCanvasRelative().reduced(m, m);
    t_jboxdrawparams params{};
    jbox_getdrawparams(box.getBox(), box.getView(), &params);
    const double b = std::max(0.0, static_cast<double>(params.d_borderthickness)) / 2.0;
    // Along one axis: at the low edge, the middle or the high edge.
    auto place = [&](bool low, bool middle, double start, double extent) {
        // With start 100, extent 60, border 2 (b = 1) and s = 8, the low edge gives 97, the middle
        // 126 and the high edge 155.
        return low ? start + b - s / 2 : middle ? start + extent / 2 - s / 2 : start + extent - b - s / 2;
    };
    const double x = place(position == 0 || position == 6 || position == 7, position == 1 || position == 5,
                           frame.getX(), frame.getWidth());
    const double y = place(position == 0 || position == 1 || position == 2, position == 3 || position == 7,
                           frame.getY(), frame.getHeight());
    return {x, y, s, s};
}

juce::Rectangle<double> BoxSizingComponent::getTargetBoundsCanvasRelative() const {
    BoxComponent *b = getBoxComponent();
    return b ? getBoundsCanvasRelativeForBox(*b, position_) : juce::Rectangle<double>();
}

void BoxSizingComponent::paint(juce::Graphics &g, const juce::AffineTransform &t) {
    const double zoom = controller_.getZoomFactor();
    const double s = handleSize(zoom);
    PatcherComponent *c = canvas();
    const bool presentation = c && c->getPresentation();
    // The half unit of inset keeps the one-wide outline inside the component: for s = 8 the square
    // runs from 0.5 to 7.5 and its stroke from 0 to 8 at zoom 1.
    const juce::Rectangle<float> square(0.5f, 0.5f, static_cast<float>(s - 1), static_cast<float>(s - 1));
    juce::Path p;
    p.addRectangle(square);
    p.applyTransform(t);
    g.setColour(juce::Colours::white.withAlpha(0.7f));
    g.fillPath(p);
    g.setColour(juce::Colours::black.withAlpha(presentation ? 1.0f : 0.5f));
    g.strokePath(p, juce::PathStrokeType(1.0f));
}

void BoxSizingComponent::mouseDown(const juce::MouseEvent &e) {
    BoxComponent *b = getBoxComponent();
    PatcherComponent *c = canvas();
    // The canvas is told the sizing mode, not the position; position_ only decides where the
    // handle sits.
    if (b && c) c->boxMouseDown(e, b, HitGrowBox, sizingMode_, false, false);
}

void BoxSizingComponent::mouseDrag(const juce::MouseEvent &e) {
    BoxComponent *b = getBoxComponent();
    PatcherComponent *c = canvas();
    if (b && c) c->boxMouseDrag(e, b);
}

void BoxSizingComponent::mouseUp(const juce::MouseEvent &e) {
    BoxComponent *b = getBoxComponent();
    PatcherComponent *c = canvas();
    if (b && c) c->boxMouseUp(e, b);
}

void BoxSizingComponent::mouseEnter(const juce::MouseEvent &) {
    if (bs_layout_bubbles_on()) jclue_writemessage("growbox", "jpatcher");
}

void BoxSizingComponent::mouseExit(const juce::MouseEvent &) {
    if (bs_layout_bubbles_on()) jclue_clear(0, 0);
}

// --- The canvas's handles ------------------------------------------------------------------------------

BoxSizingComponent *PatcherComponent::createBoxSizingComponent(BoxComponent *box, int sizingMode, int position) {
    if (!box) return nullptr;
    auto made = std::make_unique<BoxSizingComponent>(box, sizingMode, position);
    BoxSizingComponent *handle = made.get();
    // slot is the handle's index in boxSizingComponents and must be kept right whenever the list
    // is reordered. The map by box holds plain pointers to the same handles, so list and map have
    // to change together.
    handle->slot = boxSizingComponents.size();
    boxSizingComponents.push_back(std::move(made));
    boxSizingByBox[box].push_back(handle);
    return handle;
}

void PatcherComponent::freeBoxSizingComponentsForBoxComponent(juce::Component *box) {
    // Taken out of the list before they go, so that nothing reaches a handle
    // being deleted through the list; the last handle takes a freed one's place.
    std::vector<std::unique_ptr<BoxSizingComponent>> gone;
    // Removes in constant time. With five handles and slot 1 taken, the handle from slot 4 moves
    // to slot 1, gets slot = 1, and the list shrinks to four. When the handle is itself the last
    // one, its emptied place is just dropped.
    auto take = [&](BoxSizingComponent *handle) {
        const std::size_t at = handle->slot;
        gone.push_back(std::move(boxSizingComponents[at]));
        if (at + 1 != boxSizingComponents.size()) {
            boxSizingComponents[at] = std::move(boxSizingComponents.back());
            boxSizingComponents[at]->slot = at;
        }
        boxSizingComponents.pop_back();
    };
    if (auto found = boxSizingByBox.find(box); found != boxSizingByBox.end()) {
        // The pointers are moved out before the map entry is erased, since the entry owns the
        // vector being walked.
        const std::vector<BoxSizingComponent *> handles = std::move(found->second);
        boxSizingByBox.erase(found);
        for (BoxSizingComponent *handle : handles) take(handle);
    }
    // Handles whose box was deleted earlier are swept here whichever box was asked for. The count
    // spares the scan of the whole list when there are none.
    if (orphanedBoxSizing > 0) {
        orphanedBoxSizing = 0;
        // Walking backwards is what makes take() usable here: the handle it moves into place i
        // comes from the end and has already been looked at.
        for (std::size_t i = boxSizingComponents.size(); i-- > 0;) {
            BoxSizingComponent *handle = boxSizingComponents[i].get();
            if (handle->getBoxComponent()) continue;
            // The old box's address serves only as a key and is not followed. A later box may have
            // been made at the same address, so only this handle leaves the list, and the entry
            // goes when nothing is left in it.
            if (auto found = boxSizingByBox.find(handle->getMadeFor()); found != boxSizingByBox.end()) {
                std::vector<BoxSizingComponent *> &list = found->second;
                list.erase(std::remove(list.begin(), list.end(), handle), list.end());
                if (list.empty()) boxSizingByBox.erase(found);
            }
            take(handle);
        }
    }
    // Memory is given back once less than half of it is in use, for example below 32 handles at a
    // capacity of 64.
    if (boxSizingComponents.size() < boxSizingComponents.capacity() / 2) boxSizingComponents.shrink_to_fit();
}

std::unique_ptr<juce::Component> PatcherComponent::createBoxScalingComponent(long mode) {
    // Other modes give null. The empty list passed on below makes the tool take the canvas's
    // selected boxes.
    if (mode != BoxScalingComponent::scale && mode != BoxScalingComponent::scaleSpacing) return nullptr;
    return std::make_unique<BoxScalingComponent>(this, static_cast<BoxScalingComponent::Mode>(mode), 0, nullptr, true);
}

bool PatcherComponent::isScaleActive() const {
    // The cast gives null both for no tool and for a component of another kind, so either answers
    // false.
    auto *tool = dynamic_cast<BoxScalingComponent *>(boxScalingComponent.get());
    return tool && tool->getScaleMode() == BoxScalingComponent::scale;
}

bool PatcherComponent::isScaleSpaceActive() const {
    auto *tool = dynamic_cast<BoxScalingComponent *>(boxScalingComponent.get());
    return tool && tool->getScaleMode() == BoxScalingComponent::scaleSpacing;
}

// --- The scaling tool ----------------------------------------------------------------------------------

BoxScalingComponent::BoxScalingComponent(PatcherComponent *canvas, Mode mode, long count, atom *boxes, bool show)
    : ZoomableComponent(*canvas->zoomController), canvas_(canvas), mode_(mode) {
    // The canvas and its zoom controller are used without a check, so both must exist when a tool
    // is made.
    setWantsKeyboardFocus(false);
    setPaintsUnclipped(false);
    juce::Component *layer = nullptr;
    if (mode == moveBelowRight) {
        layer = canvas->getPatchingToolsLayer();
        // The tool starts at the last mouse position. The 20 by 20 rectangle stands only until
        // updateLayout() measures the chosen boxes.
        startPoint_ = canvas->zoomController->contentToCanvas(canvas->lastMousePosition.toDouble());
        rect_ = {startPoint_.x, startPoint_.y, 20, 20};
        std::vector<object *> chosen;
        const bool presentation = canvas->getPresentation();
        for (const auto &owned : canvas->boxComponents) {
            auto *c = dynamic_cast<BoxComponent *>(owned.get());
            if (!c) continue;
            t_rect r{};
            if (jbox_get_rect_for_sym(&c->getBox()->b_ob, bs_rect_kind(*canvas), &r) != 0) continue;
            if (presentation && !jbox_get_presentation(c->getBox())) continue;
            // A box counts as below and right when the point 66% into it, both across and down, is
            // past the start point. With x = 80 and width 60 that point is 119.6, so a start at
            // 110 takes the box as far as x goes.
            const double px = r.x + 0.66 * r.width, py = r.y + 0.66 * r.height;
            if (px >= startPoint_.x && py >= startPoint_.y) chosen.push_back(c->getObject());
        }
        // Set directly, because updateBoxes() returns at once in this mode; the set stays fixed
        // for the life of the tool.
        boxes_ = chosen;
        std::vector<atom> a = bs_as_atoms(chosen);
        // The chosen boxes also become the canvas's selection.
        canvas->setSelectedBoxes(static_cast<long>(a.size()), a.data());
    } else {
        layer = canvas->getHideWhenDraggingLayer();
        // An empty list means the current selection. The array from getSelectedBoxes() has to be
        // freed here.
        if (count > 0 && boxes) {
            updateBoxes(count, boxes);
        } else {
            long n = 0;
            atom *selected = nullptr;
            canvas->getSelectedBoxes(&n, &selected);
            updateBoxes(n, selected);
            if (selected) sysmem_freeptr(selected);
        }
    }
    if (show && layer) {
        layer->addAndMakeVisible(this);
        updateLayout();
        updateComponentBounds();
    }
}

BoxScalingComponent::~BoxScalingComponent() {
    // The bubble is a desktop window of its own and not a child of the tool, so it would stay on
    // screen if it were not deleted here.
    clearValues();
    freeMidpoints();
}

void BoxScalingComponent::updateBoxes(long count, atom *boxes) {
    if (mode_ == moveBelowRight) return;
    boxes_.clear();
    // Atoms that hold no object are dropped, so boxes_ can be shorter than count.
    for (long i = 0; boxes && i < count; ++i)
        if (atom_gettype(boxes + i) == ATOM_OBJ && atom_getobj(boxes + i)) boxes_.push_back(atom_getobj(boxes + i));
    cords_.clear();
    PatcherComponent *canvas = getCanvas();
    if (!canvas) return;
    std::vector<atom> a = bs_as_atoms(boxes_);
    t_rect span{};
    if (!a.empty()) jpatcher_boxspan(canvas->patcher, canvas->view, static_cast<long>(a.size()), a.data(), &span);
    rect_ = span;
    long nlines = 0;
    atom *lines = nullptr;
    // Only cords with both ends in the set are kept, since their bends have to move with the
    // boxes. The array is freed below whether or not the call succeeded.
    if (!a.empty() &&
        jpatcher_getfullyconnectedlines(canvas->patcher, static_cast<long>(a.size()), a.data(), &nlines, &lines) == 0) {
        for (long i = 0; lines && i < nlines; ++i) cords_.push_back(atom_getobj(lines + i));
    }
    if (lines) sysmem_freeptr(lines);
    // A tool that is on no layer yet only gets its new rectangle; its bounds are set when it is
    // shown.
    if (getParentComponent()) updateComponentBounds();
}

void BoxScalingComponent::setWantsRectangles(bool on) {
    if (wantsRectangles_ == on) return;
    wantsRectangles_ = on;
    repaint();
}

juce::Rectangle<double> BoxScalingComponent::getTargetBoundsCanvasRelative() const {
    // The margin leaves room for the handles, which are centred on the edges and so reach outside
    // the rectangle.
    return juce::Rectangle<double>(rect_.x, rect_.y, rect_.width, rect_.height).expanded(kMargin, kMargin);
}

// x and y are pixels within the component. Dividing by the zoom and taking off the margin puts
// them in canvas units from the rectangle's top left corner, where the anchors are given.
int BoxScalingComponent::sizingModeForPosition(double x, double y) const {
    const double zoom = controller_.getZoomFactor();
    const double fx = x / zoom - kMargin, fy = y / zoom - kMargin;
    const double s = kHandleSize, h = s / 2;
    const double W = rect_.width, H = rect_.height;
    const struct {
        int handle;
        double ax, ay;
    } anchors[] = {{0, 0, 0},
                   {1, W / 2, 0},
                   {2, W, 0},
                   {3, W, std::round(H / 2)},
                   {4, W, H},
                   {5, std::round(W / 2), H},
                   {6, 0, H},
                   {7, 0, std::round(H / 2)}};
    // The first match wins, so where a small rectangle makes the handles overlap, the top left one
    // comes before the rest. Each square includes its low edges and leaves out its high ones.
    for (const auto &a : anchors) {
        const double left = a.ax - h, top = a.ay - h;
        if (fx >= left && fx < left + s && fy >= top && fy < top + s) return a.handle;
    }
    // Tested in pixels against the whole component, so the margin around the rectangle also counts
    // as inside.
    if (allowMove_ && x >= 0 && y >= 0 && x < getWidth() && y < getHeight()) return handleInside;
    return handleNone;
}

bool BoxScalingComponent::hitTest(int x, int y) {
    if (!wantsRectangles_ && !allowMove_) return false;
    const int h = sizingModeForPosition(x, y);
    if (h == handleNone) return false;
    // Handles that are not drawn take no clicks.
    return wantsRectangles_ || h == handleInside;
}

juce::Colour BoxScalingComponent::frameColour() const {
    if (hasCustomColour_) return customColour_;
    PatcherComponent *canvas = getCanvas();
    return bs_contrasting_background(canvas ? canvas->patcher : nullptr).withAlpha(0.75f);
}

bool BoxScalingComponent::onHideWhenDraggingLayer() const {
    PatcherComponent *canvas = getCanvas();
    // Tells paint() whether the reduced drawing during a drag applies: a tool on another layer
    // keeps its full look.
    return canvas && getParentComponent() == canvas->getHideWhenDraggingLayer();
}

PatcherComponent *BoxScalingComponent::getCanvas() const {
    // Null once the canvas is gone, or if the component is not a canvas; callers have to check.
    return dynamic_cast<PatcherComponent *>(canvas_.getComponent());
}

void BoxScalingComponent::paint(juce::Graphics &g, const juce::AffineTransform &t) {
    const float zoom = static_cast<float>(controller_.getZoomFactor());
    const float off = static_cast<float>(kMargin - 0.5);
    const float W = static_cast<float>(rect_.width), H = static_cast<float>(rect_.height);
    const float s = static_cast<float>(kHandleSize), h = s / 2;
    const bool draggingCase = dragging_ && onHideWhenDraggingLayer();
    g.setColour(frameColour());
    auto stroke = [&](juce::Rectangle<float> r) {
        juce::Path p;
        p.addRectangle(r.translated(off, off));
        p.applyTransform(t);
        // The path is already transformed, so the stroke has to be scaled by hand to stay one
        // canvas unit wide.
        g.strokePath(p, juce::PathStrokeType(zoom));
    };
    if (wantsRectangles_) {
        // Same order and same rounding as the anchors in sizingModeForPosition(). Change both
        // together, or clicks will miss the squares that are drawn.
        const juce::Point<float> anchors[] = {{0, 0},
                                              {W / 2, 0},
                                              {W, 0},
                                              {W, std::round(H / 2)},
                                              {W, H},
                                              {std::round(W / 2), H},
                                              {0, H},
                                              {0, std::round(H / 2)}};
        for (int k = 0; k < 8; ++k) {
            // During a drag on the hide-when-dragging layer only the grabbed handle is drawn, and
            // the outline below is left out.
            if (draggingCase && k != grabbed_) continue;
            stroke({anchors[k].x - h, anchors[k].y - h, s, s});
        }
    }
    if (!draggingCase) stroke({0, 0, W, H});
}

void BoxScalingComponent::mouseMove(const juce::MouseEvent &e) {
    setMouseCursor(scaling_cursor_for_position(sizingModeForPosition(e.position.x, e.position.y)));
}

void BoxScalingComponent::mouseExit(const juce::MouseEvent &) { setMouseCursor(juce::MouseCursor::NormalCursor); }

void BoxScalingComponent::pressAt(int handle) {
    grabbed_ = handle;
    moved_ = false;
    // Every step of the drag is worked out from this rectangle, so it has to be kept before any
    // box moves.
    rectAtMouseDown_ = rect_;
    updateLayout();
}

void BoxScalingComponent::mouseDown(const juce::MouseEvent &e) {
    pressAt(sizingModeForPosition(e.position.x, e.position.y));
}

void BoxScalingComponent::mouseDrag(const juce::MouseEvent &e) {
    // The press counts as a drag only after the pointer has moved. From then on a distance of 0 is
    // handled too, so that going back to the start point puts the boxes back.
    if (!moved_ && e.getDistanceFromDragStart() == 0) return;
    const double zoom = controller_.getZoomFactor();
    const juce::Point<float> d = e.getOffsetFromDragStart().toFloat();
    // Pixels become canvas units: 30 pixels at zoom 1.5 are 20 units.
    dragBy({d.x / zoom, d.y / zoom}, e.mods);
}

// d is the whole offset since the press, not the change since the last step. A move is left to the
// canvas; a handle goes to scaleStep().
void BoxScalingComponent::dragBy(juce::Point<double> d, juce::ModifierKeys mods) {
    PatcherComponent *canvas = getCanvas();
    if (!canvas || grabbed_ == handleNone) return;
    moved_ = true;
    std::vector<atom> a = bs_as_atoms(boxes_);
    if (grabbed_ == handleInside || mode_ == moveBelowRight) {
        // The gesture opens on the first step and not on the press, so a plain click starts none.
        // release() ends it when dragging_ is set.
        if (!dragging_) {
            canvas->beginMoveBoxes(static_cast<long>(a.size()), a.data(), mode_ == moveBelowRight ? "Move" : "Scale",
                                   true);
            dragging_ = true;
            repaint();
        }
        canvas->moveBoxes(d.x, d.y);
    } else {
        scaleStep(d, mods);
    }
    juce::Component::SafePointer<juce::Component> alive(this);
    // Measured again before the values are shown, so they tell what the boxes really reached after
    // rounding.
    updateLayout();
    if (alive) showValues(mods);
    if (alive) updateComponentBounds();
}

// Maps the start rectangle onto a new one and puts each box through the same mapping. The canvas
// must exist; dragBy() checks it.
void BoxScalingComponent::scaleStep(juce::Point<double> d, juce::ModifierKeys mods) {
    PatcherComponent *canvas = getCanvas();
    const double x0 = rectAtMouseDown_.x, y0 = rectAtMouseDown_.y;
    const double w0 = rectAtMouseDown_.width, h0 = rectAtMouseDown_.height;
    double L = x0, T = y0, R = x0 + w0, B = y0 + h0;
    const int k = grabbed_;
    // Each handle moves only the edges it touches. With a start of 100, 100, 200 by 100 and handle
    // 4 dragged by 50, 25, R becomes 350 and B 225, so sx and sy are both 1.25. Handles 1 and 5
    // leave sx at 1.
    if (k == 2 || k == 3 || k == 4) R += d.x;
    if (k == 0 || k == 6 || k == 7) L += d.x;
    if (k == 0 || k == 1 || k == 2) T += d.y;
    if (k == 4 || k == 5 || k == 6) B += d.y;
    if (mods.isShiftDown())
        PatcherComponent::constrainAspectRatio(static_cast<SizingMode>(k), L, T, R, B, rectAtMouseDown_);
    std::vector<atom> a = bs_as_atoms(boxes_);
    if (!dragging_) {
        canvas->beginMoveBoxes(static_cast<long>(a.size()), a.data(), "Scale", true);
        dragging_ = true;
        repaint();
    }
    // A span without width or height has no factor to scale by. The gesture is already open at
    // this point, and release() still ends it.
    if (w0 <= 0 || h0 <= 0) return;
    const double sx = (R - L) / w0, sy = (B - T) / h0;
    const bool command = mods.isCommandDown();
    symbol *which = bs_rect_kind(*canvas);
    object *controller = canvas->controller;
    // Must be paired with the finish call after the loop, so the loop may skip a box but must not
    // return.
    jpatcher_beginbulkupdate(canvas->patcher);
    for (object *o : boxes_) {
        juce::Component *c = canvas->boxComponentFromBox(o);
        if (!c) continue;
        auto *b = reinterpret_cast<t_jbox *>(o);
        t_rect now{};
        jbox_get_rect_for_sym(o, which, &now);
        // Start values are used instead of the present rectangle, so rounding does not add up from
        // step to step. The present one serves only where no start was stored.
        const double startX = bs_read_prop(*c, PatcherComponent::PROP_START_X, now.x);
        const double startY = bs_read_prop(*c, PatcherComponent::PROP_START_Y, now.y);
        const double startW = bs_read_prop(*c, PatcherComponent::PROP_START_WIDTH, now.width);
        const double startH = bs_read_prop(*c, PatcherComponent::PROP_START_HEIGHT, now.height);
        const double startFont = bs_read_prop(*c, PatcherComponent::PROP_START_FONTSIZE, 0);
        const bool growy = jbox_get_growy(b) != 0, growboth = jbox_get_growboth(b) != 0;
        // The command key swaps the two modes: scale then changes only the spacing, and spacing
        // then changes the sizes as well. A box that cannot grow only ever changes its place.
        const bool spacingOnly = jbox_get_nogrow(b) != 0 || (mode_ == scale ? command : !command);
        const bool fontScaled = !spacingOnly && !growy && !growboth;
        if (!fontScaled) {
            // Puts the first font size back when the command key is pressed or let go in the
            // middle of a drag.
            if (startFont > 0) jbox_set_fontsize(b, startFont);
        } else if (startFont <= 0) {
            // The attribute is saved and its size noted before the rectangle is set below. Later
            // steps find a size above 0 and skip this.
            jpatchercontroller_saveattr(controller, 0, 1, &o, bs_sym("fontsize"));
            c->getProperties().set(PatcherComponent::PROP_START_FONTSIZE, jbox_get_fontsize(b));
        }
        // In the example above, a box at 150, 120 goes to 100 + 50 * 1.25 = 162.5 and 100 + 20 *
        // 1.25 = 125.
        juce::Point<double> pos{L + (startX - x0) * sx, T + (startY - y0) * sy};
        t_rect r{pos.x, pos.y, startW, startH};
        if (!spacingOnly) {
            // The width is the distance between the mapped edges: a box 40 wide from 150 ends at
            // 212.5 and becomes 50 wide.
            r.width = L + (startX + startW - x0) * sx - pos.x;
            // A box that grows both ways follows the vertical factor, one with growy is made
            // square, and any other keeps its proportions: 40 by 20 becomes 50 by 25. A start
            // width of 0 leaves the height alone.
            if (growboth)
                r.height = T + (startY + startH - y0) * sy - pos.y;
            else if (growy)
                r.height = r.width;
            else
                r.height = startW > 0 ? startH * r.width / startW : startH;
        }
        // Rounded only now, because the width and height above are taken from the exact position.
        canvas->quantizeCanvasPositionForCurrentZoomFactor(pos);
        r.x = pos.x;
        r.y = pos.y;
        // A box that only changes its place keeps its exact start size, without rounding.
        if (!spacingOnly) {
            juce::Point<double> size{r.width, r.height};
            canvas->quantizeCanvasPositionForCurrentZoomFactor(size);
            r.width = size.x;
            r.height = size.y;
        }
        // Inside the gesture's transaction the first rectangle recorded stays
        // the one undo puts back.
        atom box;
        atom_setobj(&box, o);
        jpatchercontroller_setboxrect(controller, 1, &box, which, &r);
    }
    jpatcher_finishbulkupdate(canvas->patcher);

    // Bends of the cords joining two of the boxes follow the same mapping.
    if (!midpointsRecorded_) {
        // Read once per drag, before the first change to a cord. Each cord gets an entry, even an
        // empty one, so that index i means the same cord in both lists.
        midpoints_.clear();
        for (object *l : cords_) {
            long n = 0;
            atom *av = nullptr;
            std::vector<atom> points;
            if (object_attr_getvalueof(l, bs_sym("midpoints"), &n, &av) == 0 && av) points.assign(av, av + n);
            if (av) sysmem_freeptr(av);
            midpoints_.push_back(std::move(points));
        }
        midpointsRecorded_ = true;
    }
    for (size_t i = 0; i < cords_.size() && i < midpoints_.size(); ++i) {
        const std::vector<atom> &from = midpoints_[i];
        // Fewer than two atoms make no point, so the cord is left as it is.
        if (from.size() < 2) continue;
        // Points are pairs of x and y; an odd atom at the end is dropped, so five atoms give four.
        std::vector<atom> to(from.size() - from.size() % 2);
        for (size_t j = 0; j + 1 < from.size(); j += 2) {
            // Worked out from the recorded points on each step. A bend at 200, 150 goes to 225,
            // 162.5 with the factors used above.
            atom_setfloat(&to[j], L + (atom_getfloat(&from[j]) - x0) * sx);
            atom_setfloat(&to[j + 1], T + (atom_getfloat(&from[j + 1]) - y0) * sy);
        }
        object *l = cords_[i];
        jpatchercontroller_setattr(controller, 1, &l, bs_sym("midpoints"), -1, static_cast<long>(to.size()), to.data());
    }
}

// Measures the boxes as they stand now; without boxes the rectangle is zero. The component's own
// bounds do not change here, so callers set them afterwards.
void BoxScalingComponent::updateLayout() {
    PatcherComponent *canvas = getCanvas();
    if (!canvas) return;
    std::vector<atom> a = bs_as_atoms(boxes_);
    t_rect span{};
    if (!a.empty()) jpatcher_boxspan(canvas->patcher, canvas->view, static_cast<long>(a.size()), a.data(), &span);
    rect_ = span;
    if (!dragging_) valuesText_ = {};
}

void BoxScalingComponent::showValues(juce::ModifierKeys mods) {
    if (!dragging_) return;
    char values[256];
    // A move shows the distance from the rectangle at the press; scaling shows percentages of it,
    // so 250 from a start of 200 reads 125.0%. A start size of 0 shows 0 instead of dividing by
    // it.
    if (grabbed_ == handleInside || mode_ == moveBelowRight)
        std::snprintf(values, sizeof values, "\xce\x94x=%.0f \xce\x94y=%.0f", rect_.x - rectAtMouseDown_.x,
                      rect_.y - rectAtMouseDown_.y);
    else
        std::snprintf(values, sizeof values, "%s=%.1f%% %s=%.1f%%", str_tr("width"),
                      rectAtMouseDown_.width > 0 ? 100.0 * rect_.width / rectAtMouseDown_.width : 0.0,
                      str_tr("height"),
                      rectAtMouseDown_.height > 0 ? 100.0 * rect_.height / rectAtMouseDown_.height : 0.0);
    valuesText_ = juce::String::fromUTF8(values);
    const bool command = mods.isCommandDown();
    const bool moving = grabbed_ == handleInside || mode_ == moveBelowRight;
    // Has to follow the same command key rule as scaleStep(), so that the text names what the drag
    // is doing.
    const bool scaling = (mode_ == scale && !command) || (mode_ != scale && command);
    if (bs_layout_bubbles_on()) {
        const char *action = str_tr(moving ? "move" : scaling ? "scale" : "scale spacing");
        PatcherComponent *canvas = getCanvas();
        auto *bubble = dynamic_cast<app::MyBubbleMessageComponent *>(bubble_.getComponent());
        // One bubble serves the whole drag and is made at the first step that needs it.
        // clearValues() deletes it.
        if (!bubble) {
            bubble = new app::MyBubbleMessageComponent();
            bubble_ = bubble;
            // The bubble appears next to the pointer, so it lets clicks and keys through and does
            // not disturb the drag.
            bubble->setInterceptsMouseClicks(false, false);
            bubble->addToDesktop(juce::ComponentPeer::windowIsTemporary |
                                 juce::ComponentPeer::windowIgnoresMouseClicks |
                                 juce::ComponentPeer::windowIgnoresKeyPresses);
            bubble->setAlwaysOnTop(true);
            bubble->setFadeTimes(0, 0);
        }
        long sx = 0, sy = 0, ex = 0, ey = 0;
        canvas->canvasToScreen(rect_.x, rect_.y, &sx, &sy);
        canvas->canvasToScreen(rect_.x + rect_.width, rect_.y + rect_.height, &ex, &ey);
        // The floor of -20 matches the 10 added on each side below, so the area never gets a
        // negative size: -20 + 20 = 0.
        const int w = std::max(-20, static_cast<int>(ex - sx)), h = std::max(-20, static_cast<int>(ey - sy));
        const juce::Rectangle<int> area = juce::Rectangle<int>(static_cast<int>(sx), static_cast<int>(sy), w, h)
                                              .expanded(10, 10);
        bubble->showAt(area, juce::String::fromUTF8(action) + ": " + valuesText_);
    } else {
        const char *action = str_tr(moving ? "Move Objects" : scaling ? "Scale Objects" : "Scale Object Spacing");
        jclue_writetext(0, nullptr, action, values);
        // Remembered so that clearValues() clears the clue only if this tool wrote it.
        wroteClue_ = true;
    }
}

void BoxScalingComponent::clearValues() {
    // The bubble may already be gone, in which case only the reference is reset.
    if (juce::Component *bubble = bubble_.getComponent()) {
        if (auto *b = dynamic_cast<app::MyBubbleContentComponent *>(bubble)) b->setFadeTimes(0, 0);
        delete bubble;
    }
    bubble_ = nullptr;
    if (wroteClue_) jclue_clear(0, 1);
    wroteClue_ = false;
    valuesText_ = {};
}

void BoxScalingComponent::freeMidpoints() {
    midpoints_.clear();
    midpoints_.shrink_to_fit();
    // Makes the next drag read the bends again, from where this one left them.
    midpointsRecorded_ = false;
}

void BoxScalingComponent::release() {
    // Ending the gesture may delete this tool, so no member is touched afterwards unless it is
    // still alive.
    juce::Component::SafePointer<juce::Component> alive(this);
    // A press without a drag opened no gesture, so there is none to end; the rest of the reset
    // still runs.
    if (dragging_)
        if (PatcherComponent *canvas = getCanvas()) canvas->endMoveBoxes(false);
    if (!alive) return;
    dragging_ = false;
    moved_ = false;
    clearValues();
    freeMidpoints();
    updateLayout();
    updateComponentBounds();
    repaint();
}

void BoxScalingComponent::mouseUp(const juce::MouseEvent &) { release(); }

}  // namespace qor::editor
