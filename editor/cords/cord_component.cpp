/*
 * Draws a patch cord, answers hit tests against it, and puts a draggable handle at both ends while
 * it is selected. The cord object keeps the geometry: the cord component asks it by message for
 * bounds, path, hit segment and painting, and converts between canvas units and pixels through the
 * zoom controller. Selecting a cord creates its handles, which read the cord's corner points and
 * stored path to place themselves. Handles pass mouse events on to the canvas, which they share
 * with the cord through handleUnderMouse. A handle can change owner in mid-drag, so its cord_ must
 * match the list that holds it.
 */
#include "editor/cords/cord_component.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "editor/canvas/patcher_component.h"
#include "editor/cords/cord_badges.h"
#include "editor/cords/watchpoint_display.h"
#include "graphics/jgraphics_internal.h"
#include "kernel/messaging/symbol_by_text.h"

namespace qor::editor {

namespace {

// Outlet end: dark green on light green; inlet end: dark red on red.
const juce::Colour kOutletOutline(static_cast<juce::uint8>(0), 100, 0);
// The translucent fill is the resting state; PatchlineHandleComponent::paint makes it opaque under
// the mouse.
const juce::Colour kOutletFill = juce::Colour(static_cast<juce::uint8>(144), 238, 144).withAlpha(0.3f);
const juce::Colour kInletOutline(static_cast<juce::uint8>(139), 0, 0);
const juce::Colour kInletFill = juce::Colour(static_cast<juce::uint8>(255), 0, 0).withAlpha(0.3f);

// The handle's bounds are 12 units square, which leaves 3 units round this disc.
constexpr float kHandleDiameter = 6.0f;
// The stroke of a cord, for its glow: the nominal width less one.
constexpr float kCordStrokeWidth = 2.0f;

// The cord's corner points (x, y pairs, canvas units), as "allpoints" gives them.
std::vector<double> all_points(object *cord) {
    // The attribute getter allocates the atoms, so they are freed here once copied. A null cord or
    // a failed query gives an empty vector, which callers treat as a cord without points.
    long ac = 0;
    atom *av = nullptr;
    std::vector<double> v;
    if (!cord || object_attr_getvalueof(cord, S("allpoints"), &ac, &av) != 0) return v;
    v.reserve(static_cast<size_t>(ac));
    for (long i = 0; i < ac; ++i) v.push_back(atom_getfloat(av + i));
    if (av) sysmem_freeptr(av);
    return v;
}

// The path the cord keeps, as stored: null when none is built.
t_jpath *stored_path(t_jpatchline *l) { return l && l->view ? static_cast<t_jpath *>(l->view->path) : nullptr; }

}  // namespace

// At zoom 1 the side is 4 pixels, at zoom 2 it is 7; at zoom 0.1 the product 0.35 rounds to 0 and
// is raised to 1, since an empty rectangle would never hit.
int cord_hit_size(double zoom) { return std::max(1, juce::roundToInt(zoom * 3.5)); }

// Weighs the channels by perceived brightness and ignores alpha. Pure green gives 0.587 and so a
// black glow, pure red 0.299 and so a white one; exactly 0.5 counts as dark.
juce::Colour cord_glow_colour(const double bg[4]) {
    const double luminance = 0.299 * bg[0] + 0.587 * bg[1] + 0.114 * bg[2];
    return luminance > 0.5 ? juce::Colours::black : juce::Colours::white;
}

// --- The cord component ------------------------------------------------------------------------------

PatchlineComponent::PatchlineComponent(PatcherComponent *canvas, object *cord)
    : SelectableComponent(canvas), canvas_(canvas), cord_(cord) {
    getProperties().set("PatchlineComponent", true);
    getProperties().set("selected", false);
    setInterceptsMouseClicks(false, false);
    updateBadge();
}

PatchlineComponent::~PatchlineComponent() {
    // The display belongs to the desktop: it goes first, while its cord is whole.
    delete watchpointDisplay_.getComponent();
    if (canvas_) {
        // The map may already hold another component for the same cord, so the entry is erased
        // only if it points to this one.
        auto it = canvas_->cordComponentMap.find(cord_);
        if (it != canvas_->cordComponentMap.end() && it->second == this) canvas_->cordComponentMap.erase(it);
    }
    watchpointDisplay_ = nullptr;
    // Badges, label and handles are destroyed here in the body, while the other members still
    // exist: a handle's destructor may send events to the canvas.
    temporaryBadge_.reset();
    badge_.reset();
    messageAnimation_.reset();
    while (!handles_.empty()) handles_.pop_back();
}

symbol *PatchlineComponent::getType() const { return S("patchline"); }

juce::Rectangle<double> PatchlineComponent::getTargetBoundsCanvasRelative() const {
    t_rect r{0, 0, 0, 0};
    object_method(cord_, S("getbounds"), &r);
    return {r.x, r.y, r.width, r.height};
}

// Compares squared lengths, which saves the root. For (0,0), (0,30), (40,30) the squares are 900
// and 1600, so the second segment wins. A segment of no length never beats the initial 0, so a
// cord whose points all coincide also gives zeros, not its position.
void PatchlineComponent::getLongestSegmentCanvasRelative(double &x1, double &y1, double &x2, double &y2) const {
    x1 = y1 = x2 = y2 = 0;
    const std::vector<double> p = all_points(cord_);
    const size_t n = p.size() / 2;
    double best = 0;
    for (size_t k = 0; n >= 2 && k + 1 < n; ++k) {
        const double dx = p[2 * k + 2] - p[2 * k], dy = p[2 * k + 3] - p[2 * k + 1];
        const double d = dx * dx + dy * dy;
        if (d > best) {
            best = d;
            x1 = p[2 * k], y1 = p[2 * k + 1], x2 = p[2 * k + 2], y2 = p[2 * k + 3];
        }
    }
}

void PatchlineComponent::paint(juce::Graphics &g) { paint(g, controller_.getTransform()); }

void PatchlineComponent::paint(juce::Graphics &g, const juce::AffineTransform &transform) {
    markPainted();
    const juce::Point<int> offset = controller_.getWorldOffset();
    // Takes canvas units to this component's own pixels: scaled by the transform, moved by the
    // world offset, then less the component's position. With a transform that doubles, offset
    // (10,10) and position (100,40), the point (50,20) lands at (10,10).
    const juce::AffineTransform placed =
        transform.translated(static_cast<float>(offset.x - getX()), static_cast<float>(offset.y - getY()));
    // The glow goes down first so that the cord is painted over it.
    if (mouseOver_) {
        if (auto *path = static_cast<t_jpath *>(object_method(cord_, S("getpath")))) {
            juce::Path stroked;
            juce::PathStrokeType(kCordStrokeWidth, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded)
                .createStrokedPath(stroked, path->path);
            double bg[4] = {1, 1, 1, 1};
            object_attr_getdouble_array(canvas_->patcher, S("editing_bgcolor"), 4, bg);
            // The root of the determinant is the transform's scale, so the glow grows with the
            // zoom: radius 2 at scale 1, 4 at scale 2, never below 1.
            const int radius = std::max(1, juce::roundToInt(std::sqrt(std::abs(transform.getDeterminant())) * 2.0f));
            // The path was stroked in canvas units, so transforming the outline afterwards scales
            // the stroke width too.
            stroked.applyTransform(placed);
            juce::DropShadow(cord_glow_colour(bg), radius, {0, 0}).drawForPath(g, stroked);
        }
    }
    const juce::Rectangle<double> bounds = getTargetBoundsCanvasRelative();
    t_jgraphics *context = qor::graphics::jgraphics_create_internal(g, placed, bounds.getWidth(), bounds.getHeight());
    // Leaves before the view is given a context, so there is nothing to take back.
    if (!context) return;
    patcherview_set_jgraphics(canvas_->view, context);
    // While boxes are being moved, a selected cord is painted as unselected.
    const long selected = isSelected() && !canvas_->isMovingBoxes ? 1 : 0;
    object_method(cord_, S("paint"), canvas_->view, selected, static_cast<long>(mouseOver_ ? 1 : 0));
    // The context draws into g, which is good for this call alone, so the view must let go of it
    // before it is destroyed.
    patcherview_set_jgraphics(canvas_->view, nullptr);
    jgraphics_destroy(context);
}

// Tests a small square round the mouse rather than a point, so that a thin cord can be caught. The
// component's position is added because intersects() expects the parent's pixels.
bool PatchlineComponent::hitTest(int x, int y) {
    const int size = cord_hit_size(controller_.getZoomFactor());
    return intersects({x + getX() - size / 2, y + getY() - size / 2, size, size});
}

// Goes from cheap to exact: bounding boxes first, then the cord's own "hittest" on its segments.
bool PatchlineComponent::intersects(const juce::Rectangle<int> &rect, int *segment) const {
    const juce::Rectangle<int> bounds = getBounds();
    if (rect.isEmpty() || bounds.isEmpty() || !rect.intersects(bounds)) return false;
    // A cord wholly inside the rectangle counts without being asked, so *segment keeps whatever
    // the caller put there.
    if (rect.contains(bounds)) return true;
    // "hittest" takes canvas units. Both corners are converted and subtracted, so 8 pixels at zoom
    // 2 become a width of 4.
    const juce::Point<double> a = controller_.contentToCanvas(rect.getTopLeft().toDouble());
    const juce::Point<double> b = controller_.contentToCanvas(rect.getBottomRight().toDouble());
    atom args[4];
    atom_setfloat(args, a.x);
    atom_setfloat(args + 1, a.y);
    atom_setfloat(args + 2, b.x - a.x);
    atom_setfloat(args + 3, b.y - a.y);
    atom rv;
    atom_setlong(&rv, -1);
    if (object_method_typed(cord_, S("hittest"), 4, args, &rv) != 0) return false;
    // -1 means that no segment is crossed; it is written to *segment as well.
    const long index = static_cast<long>(atom_getlong(&rv));
    if (segment) *segment = static_cast<int>(index);
    return index != -1;
}

// New bounds mean the cord's ends may have moved, so the handles follow. Hidden ones are skipped,
// as visibilityChanged() lays them out when they show again.
void PatchlineComponent::resized() {
    for (auto &h : handles_) {
        if (!h->isShowing()) continue;
        h->layout();
        h->updateComponentBounds();
    }
}

void PatchlineComponent::selectionStatusChanged(bool selected) {
    if (selected) {
        // Counts coordinates, not points: a cord of three points gives 6, so the inlet handle gets
        // index 6 / 2 - 1 = 2. Without points the index is -1, and layout() leaves that handle
        // without a centre.
        const long count = static_cast<long>(all_points(cord_).size());
        handles_.push_back(std::make_unique<PatchlineHandleComponent>(canvas_, this, 0));
        handles_.push_back(std::make_unique<PatchlineHandleComponent>(canvas_, this, static_cast<int>(count / 2 - 1)));
        return;
    }
    // A handle under the mouse (or being dragged) outlives the deselection.
    std::unique_ptr<PatchlineHandleComponent> kept;
    if (auto *under = dynamic_cast<PatchlineHandleComponent *>(canvas_->handleUnderMouse.getComponent())) {
        auto it = std::find_if(handles_.begin(), handles_.end(), [&](const auto &h) { return h.get() == under; });
        if (it != handles_.end()) {
            kept = std::move(*it);
            handles_.erase(it);
        }
    }
    while (!handles_.empty()) handles_.pop_back();
    if (kept) handles_.push_back(std::move(kept));
}

// Moves ownership from one cord's list to the other's, so the handle object survives the drag even
// if its former cord component goes.
void PatchlineComponent::movePatchlineHandleComponentToThisLine(PatchlineHandleComponent *handle) {
    PatchlineComponent *from = handle ? handle->cord_ : nullptr;
    if (!from || from == this) return;
    auto &list = from->handles_;
    auto it = std::find_if(list.begin(), list.end(), [handle](const auto &h) { return h.get() == handle; });
    if (it == list.end()) return;
    std::unique_ptr<PatchlineHandleComponent> moved = std::move(*it);
    list.erase(it);
    if (list.size() < list.capacity() / 2) list.shrink_to_fit();
    // The end index and the present placing stay as they were; the next layout() reads this cord's
    // points and path.
    moved->cord_ = this;
    handles_.push_back(std::move(moved));
}

void PatchlineComponent::setMouseIsOver(bool on) {
    mouseOver_ = on;
    updateBadge();
    // Checking temporaryBadge_ first lets repeated calls with the same state neither rebuild nor
    // delete the badge twice.
    if (cord_carries_multichannel_signal(getLine())) {
        if (on && !temporaryBadge_)
            showTemporaryBadge();
        else if (!on && temporaryBadge_)
            deleteTemporaryBadge();
    }
    repaint();
}

std::string PatchlineComponent::getProbeValues(PatchlineComponent *c) {
    if (!c) return {};
    symbol *selector = nullptr;
    long count = 0;
    atom *atoms = nullptr;  // ours to free
    // A non-null answer means the data was cut, which adds the closing dots.
    const bool more = object_method(c->cord_, S("eventprobe_getdata"), &selector, &count, &atoms) != nullptr;
    // Frees the atoms on every way out, including the early return without a selector.
    struct release {
        atom *a;
        ~release() {
            if (a) sysmem_freeptr(a);
        }
    } released{atoms};
    if (!selector) return str_tr("no data");
    std::string text;
    // These three selectors are implied by their atoms: an int message 5 reads "5", while a
    // message "set" with 5 reads "set 5".
    if (selector != S("int") && selector != S("float") && selector != S("list")) {
        std::vector<char> quoted(std::strlen(selector->name) + 8);
        quotestring_copy(selector->name, quoted.data(), 0, 0);
        text += quoted.data();
        if (count > 0) text += ' ';
    }
    if (count > 0 && atoms) {
        long size = 0;
        char *written = nullptr;
        if (atom_gettext(count, atoms, &size, &written, ATOMTEXT_PRECISION2) == 0 && written) {
            text += written;
            sysmem_freeptr(written);
        }
    }
    if (more) text += " ...";
    return text;
}

// --- The end handles ----------------------------------------------------------------------------------

PatchlineHandleComponent::PatchlineHandleComponent(PatcherComponent *canvas, PatchlineComponent *cord, int endIndex)
    : ZoomableComponent(*canvas->zoomController), canvas_(canvas), cord_(cord), endIndex_(endIndex) {
    setMouseClickGrabsKeyboardFocus(false);
    setWantsKeyboardFocus(false);
    outline_ = endIndex == 0 ? kOutletOutline : kInletOutline;
    fill_ = endIndex == 0 ? kOutletFill : kInletFill;
    // Added without being shown, so that the next line alone decides visibility; handles stay
    // hidden while cords are being rerouted.
    if (juce::Component *layer = canvas->getHideWhenDraggingLayer()) layer->addChildComponent(this);
    setVisible(!canvas->reroutingCords);
    // Needed besides visibilityChanged(), which does nothing for a handle that isn't showing.
    layout();
    updateComponentBounds();
}

PatchlineHandleComponent::~PatchlineHandleComponent() {
    // The canvas keeps no press or hover that leads to a handle gone.
    if ((mouseDown_ || mouseOver_) && canvas_) {
        juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::Point<float> centre = getLocalBounds().getCentre().toFloat();
        const juce::Time now = juce::Time::getCurrentTime();
        // Built in the handle's own coordinates and then converted for the canvas, which works
        // because the base component is still intact here. A pressed handle passes on its real
        // press time.
        const juce::MouseEvent e(source, centre, juce::ModifierKeys::getCurrentModifiers(),
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, this, this, now, centre,
                                 mouseDown_ ? juce::Time(pressTime_) : now, 1, false);
        const juce::MouseEvent relative = e.getEventRelativeTo(canvas_);
        if (mouseDown_) canvas_->mouseUp(relative);
        if (mouseOver_) canvas_->mouseExit(relative);
    }
    path_.reset();
}

// Clears the centre and the disc first, so each early return leaves a handle with empty bounds
// that neither paints nor takes the mouse. The path is used as stored; it isn't built here.
void PatchlineHandleComponent::layout() {
    centre_.reset();
    path_.reset();
    t_jpatchline *l = cord_ ? cord_->getLine() : nullptr;
    const long points = static_cast<long>(all_points(reinterpret_cast<object *>(l)).size() / 2);
    t_jpath *path = stored_path(l);
    if (!l || points < 2 || endIndex_ >= points || !path) return;
    const double length = jgraphics_path_getlength(path);
    auto at = [&](double distance) {
        double x = 0, y = 0;
        jgraphics_path_getpointalongpath(path, distance, &x, &y);
        return juce::Point<double>(x, y);
    };
    juce::Point<double> p, q;
    const bool outletEnd = endIndex_ == 0;
    // On a long cord the handle sits on a 6-unit stretch that starts 3.6 units in from its end.
    if (length >= 17.4) {
        p = at(outletEnd ? 3.6 : length - 9.6);
        q = at(outletEnd ? 9.6 : length - 3.6);
    } else {
        // On shorter cords the two stretches meet in the middle: length 16 gives d = 2, with the
        // outlet on 2 to 8 and the inlet on 8 to 14. Below 12, d is negative: length 8 gives -2,
        // which puts the centres 1 unit below the start and 1 above the end. At -3, reached at
        // length 6, they sit on the end points themselves.
        const double d = std::max(-3.0, (length - 12.0) * 0.5);
        if (d >= 0) {
            p = at(outletEnd ? d : length - d - 6.0);
            q = at(outletEnd ? d + 6.0 : length - d);
        } else if (outletEnd) {
            // Too short to sit on: stacked above the start and below the end.
            const juce::Point<double> s = at(0);
            p = {s.x, s.y + d};
            q = {s.x, s.y + d + 6.0};
        } else {
            const juce::Point<double> e = at(length);
            q = {e.x, e.y - d};
            p = {e.x, e.y - d - 6.0};
        }
    }
    segment_[0] = static_cast<float>(p.x), segment_[1] = static_cast<float>(p.y);
    segment_[2] = static_cast<float>(q.x), segment_[3] = static_cast<float>(q.y);
    // Guards the division below: when both points coincide the centre is simply p, otherwise it
    // lies 3 units from p towards q.
    const double distance = p.getDistanceFrom(q);
    if (distance == 0 || distance < std::numeric_limits<float>::min())
        centre_ = p.toFloat();
    else
        centre_ = (p + (q - p) * (3.0 / distance)).toFloat();
}

// Without a centre the path stays empty, which is why callers test centre_ as well as path_.
void PatchlineHandleComponent::updatePath() {
    if (!path_) path_ = std::make_unique<juce::Path>();
    if (!centre_) return;
    path_->clear();
    path_->addEllipse(centre_->x - kHandleDiameter / 2, centre_->y - kHandleDiameter / 2, kHandleDiameter,
                      kHandleDiameter);
}

juce::Rectangle<double> PatchlineHandleComponent::getTargetBoundsCanvasRelative() const {
    if (!centre_) return {0, 0, 0, 0};
    // The 6 units taken off here must match those in paint(), which shifts the disc by the same
    // corner.
    return {centre_->x - 6.0, centre_->y - 6.0, 12.0, 12.0};
}

bool PatchlineHandleComponent::hitTest(int x, int y) {
    if (!path_) updatePath();
    if (!path_ || !centre_) return false;
    juce::Component *content = controller_.getContent();
    const juce::Point<float> local(static_cast<float>(x), static_cast<float>(y));
    const juce::Point<float> inContent = content ? content->getLocalPoint(this, local) : local;
    const juce::Point<float> p = controller_.contentToCanvas(inContent.toDouble()).toFloat();
    // Draws a line from the mouse to the centre: if it crosses the disc's outline, the mouse is
    // outside. With radius 3, a point 2 units away hits and one 4 away misses.
    return !path_->intersectsLine({p, *centre_});
}

void PatchlineHandleComponent::paint(juce::Graphics &g) { paint(g, controller_.getTransform()); }

void PatchlineHandleComponent::paint(juce::Graphics &g, const juce::AffineTransform &transform) {
    // A pressed handle isn't drawn.
    if (mouseDown_) return;
    if (!path_) updatePath();
    if (!path_ || !centre_) return;
    const double zoom = controller_.getZoomFactor();
    // Shifts by the whole-pixel corner of the bounds: centre 20.5 at zoom 1.5 gives 14.5 * 1.5 =
    // 21.75, cut to 21.
    const juce::AffineTransform placed =
        transform.translated(-std::trunc(static_cast<float>((centre_->x - 6.0) * zoom)),
                             -std::trunc(static_cast<float>((centre_->y - 6.0) * zoom)));
    g.setColour(mouseOver_ ? fill_.withAlpha(1.0f) : fill_);
    g.fillPath(*path_, placed);
    g.setColour(outline_);
    g.strokePath(*path_, juce::PathStrokeType(1.0f), placed);
}

void PatchlineHandleComponent::visibilityChanged() {
    if (!isShowing()) return;
    layout();
    updateComponentBounds();
}

// Called on entering and on moving, so pressing or releasing Alt over a still mouse shows at the
// next move.
void PatchlineHandleComponent::updateMouseCursor() {
    setMouseCursor(juce::ModifierKeys::getCurrentModifiers().isAltDown() ? juce::MouseCursor::CopyingCursor
                                                                         : juce::MouseCursor::NormalCursor);
}

void PatchlineHandleComponent::mouseEnter(const juce::MouseEvent &) {
    mouseOver_ = true;
    updateMouseCursor();
    // selectionStatusChanged() looks here for the handle that must outlive a deselection.
    canvas_->handleUnderMouse = this;
}

void PatchlineHandleComponent::mouseExit(const juce::MouseEvent &) {
    canvas_->handleUnderMouse = nullptr;
    mouseOver_ = false;
}

void PatchlineHandleComponent::mouseMove(const juce::MouseEvent &e) {
    updateMouseCursor();
    canvas_->mouseMove(e.getEventRelativeTo(canvas_));
}

void PatchlineHandleComponent::mouseDown(const juce::MouseEvent &e) {
    // Set before the canvas hears of the press, so that if the handle is destroyed later in the
    // drag, its destructor sends the matching release.
    mouseDown_ = true;
    pressTime_ = e.eventTime.toMilliseconds();
    canvas_->mouseDown(e.getEventRelativeTo(canvas_));
}

void PatchlineHandleComponent::mouseDrag(const juce::MouseEvent &e) { canvas_->mouseDrag(e.getEventRelativeTo(canvas_)); }

void PatchlineHandleComponent::mouseUp(const juce::MouseEvent &e) {
    canvas_->mouseUp(e.getEventRelativeTo(canvas_));
    // Cleared after the canvas has dealt with the release; until then paint() draws nothing.
    mouseDown_ = false;
}

}  // namespace qor::editor
