// Snapping of moved and sized boxes onto the edges and centres of other
// boxes, onto straight vertical cords and onto the grid, with the alignment
// guides along what snapped. Runs after every move or size step of the
// canvas; a keyboard move snaps nothing (distance 0) but still shows the
// guides of edges that already line up.
#include "editor/canvas/snapping_guides.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "editor/boxes/box_component.h"
#include "qor/qor.h"
#include "qor/qor_hittest.h"
#include "qor/qor_jpaths.h"

namespace qor::editor {

namespace {

// Works out how far the reference box must shift to line up, then gives the same offsets to all
// boxes passed in. snapBoxes holds the reference's edges in L, T, R and B: other boxes and cords
// are tried first, across and then down, and the grid takes an axis that stayed free. The edges
// then become four offsets, which place the guides and, for a mouse gesture, change the boxes. The
// guides live in two slots of the listener, emptied when a new pass begins and faded out by a
// one-shot timer.
symbol *snap_sym(const char *s) { return gensym(s); }

// The rectangle starts zeroed, so a box that yields none for this view reads as an empty one at
// the origin.
t_rect snap_rect_for_view(t_jbox *b, object *view) {
    t_rect r{};
    jbox_get_rect_for_view(b, view, &r);
    return r;
}

}  // namespace

// --- Guides -------------------------------------------------------------------------------------------

AlignmentGuideComponent::AlignmentGuideComponent(ZoomController &zoom, double ax, double ay, double bx, double by)
    : ZoomableComponent(zoom), x1(ax), y1(ay), x2(bx), y2(by) {
    setInterceptsMouseClicks(false, false);
}

// The ends may come in either order, and each side is at least 1 so that a straight line still has
// an area to fill: (10, 80) to (10, 20) gives x 10, y 20, width 1, height 60.
juce::Rectangle<double> AlignmentGuideComponent::getTargetBoundsCanvasRelative() const {
    return {std::min(x1, x2), std::min(y1, y2), std::max(std::abs(x1 - x2), 1.0), std::max(std::abs(y1 - y2), 1.0)};
}

void AlignmentGuideComponent::paint(juce::Graphics &g) {
    markPainted();
    // Zero is fully transparent, so nothing shows if the lookup leaves the value alone.
    uint32_t argb = 0;
    jcolor_getjucecolor(snap_sym("alignmentguide"), &argb);
    g.fillAll(juce::Colour(argb));
}

long snap_flags_for_sizing_mode(int mode) {
    // Modes run clockwise from the top left corner: 0 moves left and top, 3 the right edge, 7 the
    // left edge. A mode outside 0 to 7 moves no edge.
    static const long flags[] = {SnapLeft | SnapTop,    SnapTop,    SnapTop | SnapRight,   SnapRight,
                                 SnapRight | SnapBottom, SnapBottom, SnapBottom | SnapLeft, SnapLeft};
    return mode >= 0 && mode < 8 ? flags[mode] : 0;
}

std::vector<atom> moving_box_atoms(const PatcherComponent *canvas) {
    std::vector<atom> boxes;
    boxes.reserve(canvas->movingBoxes.size());
    // Components that are not boxes are passed over, so the result can be shorter than
    // movingBoxes. The atoms hold plain object pointers and keep no box alive.
    for (juce::Component *c : canvas->movingBoxes)
        if (auto *b = dynamic_cast<BoxComponent *>(c)) {
            atom a;
            atom_setobj(&a, &b->getBox()->b_ob);
            boxes.push_back(a);
        }
    return boxes;
}

void SizingPatcherComponentListener::deleteGuides() {
    verticalGuide.reset();
    horizontalGuide.reset();
}

void SizingPatcherComponentListener::fadeOutGuides() {
    auto &animator = juce::Desktop::getInstance().getAnimator();
    // fadeOut animates a snapshot of the component, which is why the guides themselves can be
    // deleted right after the loop. A fade time of 0 drops them at once.
    for (auto *guide : {verticalGuide.get(), horizontalGuide.get()})
        if (guide && guide->isShowing() && PatcherComponent::s_boxfadetime > 0)
            animator.fadeOut(guide, PatcherComponent::s_boxfadetime);
    deleteGuides();
}

void SizingPatcherComponentListener::setGuide(std::unique_ptr<AlignmentGuideComponent> &slot, double ax, double ay,
                                              double bx, double by) {
    auto guide = std::make_unique<AlignmentGuideComponent>(*canvas->zoomController, ax, ay, bx, by);
    // The layer shows the guide but does not own it; the slot does. Moving the new guide in at the
    // end destroys the one that was there, which also takes it off the layer.
    canvas->getToolsLayer()->addAndMakeVisible(guide.get());
    guide->updateComponentBounds();
    slot = std::move(guide);
}

void SizingPatcherComponentListener::timerCallback() {
    // JUCE timers repeat until stopped, and one fade is enough.
    stopTimer();
    fadeOutGuides();
}

// --- Snapping ------------------------------------------------------------------------------------------

void SizingPatcherComponentListener::snapBoxes(PatcherComponent *c, std::vector<atom> &boxes, t_jbox *reference,
                                               long flags) {
    if (boxes.empty() || !reference) return;
    // With distance 0 a coordinate has to match already, so a keyboard move finds aligned edges
    // without being pulled to them.
    const double distance = mouseDriven ? 3.0 : 0.0;
    bool grid = false, objects = false;
    c->getEffectiveSnapSettings(grid, objects);
    // The old guides go before the settings are looked at, so that switching off both kinds of
    // snapping leaves no stale guide behind.
    deleteGuides();
    if (!grid && !objects) return;

    object *p = c->patcher, *view = c->view;
    const bool presentation = c->getPresentation();
    const bool move = (flags & SnapMove) != 0;
    const double margin = static_cast<double>(PatcherComponent::s_boxsnapmargin);
    const t_rect start = snap_rect_for_view(reference, view);
    const double x0 = start.x, y0 = start.y, w0 = start.width, h0 = start.height;
    double L = x0, T = y0, R = x0 + w0, B = y0 + h0;
    // The centres belong to the starting rectangle. A snapped centre is compared with them to get
    // a shift.
    const double cx = x0 + w0 / 2, cy = y0 + h0 / 2;
    t_jbox *xBox = nullptr, *yBox = nullptr;
    double snapX = 0, snapY = 0;
    // The moved boxes are excluded from the search, otherwise the reference would line up with
    // itself or with a box that travels along.
    const long excludeCount = static_cast<long>(boxes.size());
    atom *excluded = boxes.data();

    // One coordinate snapped among a list of boxes (all of them when the list
    // is empty); the other coordinate of the point is the reference's corner.
    auto snap_x = [&](double &x, long type, std::vector<atom> *among) {
        // The second coordinate is a throwaway copy: whatever the call does to it, T keeps its
        // value. Only x carries the snapped position back, and the returned box tells whether
        // there was a match.
        double y = T;
        return jpatcher_snappointtoobject(p, view, &x, &y, among ? static_cast<long>(among->size()) : 0,
                                          among ? among->data() : nullptr, distance, excludeCount, excluded, type);
    };
    auto snap_y = [&](double &y, long type, std::vector<atom> *among) {
        // The across pass has run by now, so L may already hold a snapped left edge here.
        double x = L;
        return jpatcher_snappointtoobject(p, view, &x, &y, among ? static_cast<long>(among->size()) : 0,
                                          among ? among->data() : nullptr, distance, excludeCount, excluded, type);
    };

    // The boxes around the reference (its rectangle grown by 10), found once;
    // the moved boxes are not their own neighbours.
    bool nearFound = false;
    std::vector<atom> near;
    auto near_boxes = [&]() -> std::vector<atom> & {
        // Both axes share one search. It uses the starting rectangle, so the result does not
        // depend on what the first axis snapped to.
        if (nearFound) return near;
        nearFound = true;
        std::vector<object *> moved;
        moved.reserve(boxes.size());
        for (const atom &a : boxes) moved.push_back(atom_getobj(&a));
        // binary_search below needs the pointers in order; sorting them once keeps the walk over a
        // large patcher cheap.
        std::sort(moved.begin(), moved.end());
        for (object *o = jpatcher_get_firstobject(p); o; o = jbox_get_nextobject(reinterpret_cast<t_jbox *>(o))) {
            if (std::binary_search(moved.begin(), moved.end(), o)) continue;
            atom a;
            atom_setobj(&a, o);
            near.push_back(a);
        }
        t_rect around{x0 - 10, y0 - 10, w0 + 20, h0 + 20};
        long n = static_cast<long>(near.size());
        // The filter gets the count by address and works on the array itself; the list is then cut
        // to the count that comes back.
        if (n > 0) jpatcher_rectintersectsboxrect(p, &around, snap_sym(presentation ? "presentation_rect" : "patching_rect"),
                                                  &n, near.data());
        near.resize(static_cast<size_t>(n));
        return near;
    };

    // The cord to line up with, in patching only.
    long cordIndex = -1, destination = 0;
    double ownX = 0, ownY = 0, otherX = 0, otherY = 0;
    if (objects && !presentation)
        jpatcher_snapobjecttoconnection(p, reference, excludeCount, excluded, (flags & SnapRight) ? 3 : 1, move ? 1 : 0,
                                        distance, &cordIndex, &ownX, &ownY, &destination, &otherX, &otherY);
    const bool cordFound = cordIndex >= 0;

    if (objects) {
        // Across.
        if (cordFound) {
            // How far the reference's end of the cord must go sideways to stand straight over or
            // under the other end.
            const double delta = otherX - ownX;
            if (move) {
                L += delta;
            } else {
                // The cord ends at an inlet if the reference is its destination, at an outlet
                // otherwise, so the matching count is taken.
                const long n = destination ? jbox_numinlets(reference) : jbox_numoutlets(reference);
                // Inlets and outlets are spread evenly, so sizing moves each by a share of the
                // edge's travel. With 3 outlets (last = 2), outlet 1 moves half as far as the
                // right edge: a delta of 4 needs R to move 4 * 2 / 1 = 8. Outlet 0 stays put when
                // the right edge moves, and the last one when the left edge moves, hence the tests
                // that also keep the divisor from being zero.
                const double i = static_cast<double>(cordIndex), last = static_cast<double>(n - 1);
                // The dragged edge moves so that the inlet or outlet lines up.
                if ((flags & SnapRight) && i > 0)
                    R += delta * last / i;
                else if (!(flags & SnapRight) && last - i > 0)
                    L += delta * last / (last - i);
            }
        } else {
            bool done = false;
            if (flags & SnapLeft) {
                // The centre has priority over the left edge, and the first match ends the search
                // on this axis. In a move from x 100 with width 60, a centre pulled from 130 to
                // 132 puts L at 102.
                double centre = cx, left = L;
                if (t_jbox *b = snap_x(centre, 6, nullptr)) {
                    xBox = b;
                    snapX = centre;
                    L += centre - cx;
                    done = true;
                } else if (t_jbox *b2 = snap_x(left, 1, nullptr)) {
                    xBox = b2;
                    snapX = left;
                    L = left;
                    done = true;
                }
            }
            if (!done) {
                // Lining up equal edges is tried before placing boxes side by side, so a
                // neighbour's gap counts only when no edge or centre matched.
                double right = R;
                if (t_jbox *b = snap_x(right, 3, nullptr)) {
                    xBox = b;
                    snapX = right;
                    if (move)
                        L += right - R;
                    else
                        R = right;
                } else {
                    std::vector<atom> &around = near_boxes();
                    bool found = false;
                    // snap_x reads an empty list as all boxes, so this try is left out when there
                    // are no neighbours.
                    if (!around.empty()) {
                        // Side by side: the left edge is tried with the type the right edge used
                        // above, and the box is kept margin units to the right of the line found.
                        double left = L;
                        if (t_jbox *b2 = snap_x(left, 3, &around)) {
                            xBox = b2;
                            snapX = left;
                            L = left + margin;
                            found = true;
                        }
                    }
                    if (!found) {
                        // The mirrored case, with the right edge kept margin units short of the
                        // line. Moving with R at 160, a line at 162 and a margin of 5 shifts L by
                        // 162 - 160 - 5 = -3. Without neighbours this one searches all boxes.
                        double edge = R;
                        if (t_jbox *b3 = snap_x(edge, 1, around.empty() ? nullptr : &around)) {
                            xBox = b3;
                            snapX = edge;
                            if (move)
                                L += edge - R - margin;
                            else
                                R = edge - margin;
                        }
                    }
                }
            }
        }

        // Down.
        bool done = false;
        // Same order as across: centre, top, bottom, then the gaps to neighbours. Cords play no
        // part here, so a cord across and a box down can both snap in one pass.
        if (flags & SnapTop) {
            double centre = cy, top = T;
            if (t_jbox *b = snap_y(centre, 5, nullptr)) {
                yBox = b;
                snapY = centre;
                T += centre - cy;
                done = true;
            } else if (t_jbox *b2 = snap_y(top, 2, nullptr)) {
                yBox = b2;
                snapY = top;
                T = top;
                done = true;
            }
        }
        if (!done) {
            double bottom = B;
            if (t_jbox *b = snap_y(bottom, 4, nullptr)) {
                yBox = b;
                snapY = bottom;
                if (move)
                    T += bottom - B;
                else
                    B = bottom;
            } else {
                std::vector<atom> &around = near_boxes();
                bool found = false;
                if (!around.empty()) {
                    double top = T;
                    if (t_jbox *b2 = snap_y(top, 4, &around)) {
                        yBox = b2;
                        snapY = top;
                        T = top + margin;
                        found = true;
                    }
                }
                if (!found) {
                    double edge = B;
                    if (t_jbox *b3 = snap_y(edge, 2, around.empty() ? nullptr : &around)) {
                        yBox = b3;
                        snapY = edge;
                        if (move)
                            T += edge - B - margin;
                        else
                            B = edge - margin;
                    }
                }
            }
        }
    }

    // The grid, on each axis that no box took.
    if (grid) {
        // A cord blocks the grid across even though it sets no xBox; otherwise the grid would pull
        // the box off the cord again.
        if (!cordFound && !xBox) {
            jpatcher_snappointtogrid(p, &L, nullptr);
            jpatcher_snappointtogrid(p, &R, nullptr);
        }
        if (!yBox) {
            jpatcher_snappointtogrid(p, nullptr, &T);
            jpatcher_snappointtogrid(p, nullptr, &B);
        }
    }

    // An edge the gesture does not move gives 0, whatever its variable holds by now. In a move the
    // right and bottom follow the left and top, so the size stays as it was.
    const double dL = (flags & SnapLeft) ? L - x0 : 0, dT = (flags & SnapTop) ? T - y0 : 0;
    const double dR = move ? dL : (flags & SnapRight) ? R - (x0 + w0) : 0;
    const double dB = move ? dT : (flags & SnapBottom) ? B - (y0 + h0) : 0;

    // Guides.
    if (cordFound) {
        const double x = otherX + 4;
        const double apart = std::abs(ownY - otherY);
        // The guide stops short of both ends of the cord by e, at most 4. Ends 10 apart give e = 2
        // and leave 6 units of line; from 14 on, e is 4, and below 6 it is 0.
        const double e = apart < 14 ? std::max(0.0, (apart - 6) / 2) : 4.0;
        const double from = destination ? otherY + e : ownY + dT + e;
        const double to = destination ? ownY + dT - e : otherY - e;
        // The line is drawn from the upper end to the lower one; a cord that runs upwards gets
        // none.
        if (to > from) setGuide(verticalGuide, x, from, x, to);
    }
    // snapX is the line that was matched. After a side-by-side snap the guide therefore stands at
    // the neighbour's edge, a margin away from the moved box.
    if (xBox) {
        const t_rect r = snap_rect_for_view(xBox, view);
        setGuide(verticalGuide, snapX, std::min(r.y, y0 + dT), snapX, std::max(r.y + r.height, y0 + dT + h0 + dB));
    }
    if (yBox) {
        const t_rect r = snap_rect_for_view(yBox, view);
        setGuide(horizontalGuide, std::min(r.x, x0 + dL), snapY, std::max(r.x + r.width, x0 + dL + w0 + dR), snapY);
    }

    // Moving the boxes onto what snapped: only the mouse's gestures.
    if (!mouseDriven || std::abs(dL) + std::abs(dT) + std::abs(dR) + std::abs(dB) <= 0.5) return;
    // The growth is the difference of the edge offsets: a left edge pulled by -4 with the right
    // one still gives dw = 4.
    const double dw = move ? 0 : dR - dL, dh = move ? 0 : dB - dT;
    const bool widthLeads = std::abs(dw) > std::abs(dh);
    const bool integers = object_attr_getlong(p, snap_sym("integercoordinates")) != 0;
    symbol *which = snap_sym(presentation ? "presentation_rect" : "patching_rect");
    for (const atom &a : boxes) {
        auto *b = reinterpret_cast<t_jbox *>(atom_getobj(&a));
        // Each box starts from its own current rectangle and gets the reference's offsets, so the
        // boxes keep their places relative to each other in a move.
        t_rect r = snap_rect_for_view(b, view);
        r.x += dL;
        r.y += dT;
        // Such a box is shifted but keeps its size, so this branch is empty on purpose.
        if (jbox_get_nogrow(b)) {
        } else if (jbox_get_growboth(b)) {
            r.width += dw;
            r.height += dh;
        } else if (jbox_get_growy(b)) {
            // The ratio needs two positive sides. The axis with the larger change leads and the
            // other follows: 80 by 40 with dw = 10 becomes 90 by 45.
            if (r.width > 0 && r.height > 0) {
                const double ratio = r.width / r.height;
                if (widthLeads) {
                    r.width += dw;
                    r.height = r.width / ratio;
                } else {
                    r.height += dh;
                    r.width = r.height * ratio;
                }
            }
        } else {
            // Other boxes take the width alone; a change of height is dropped.
            r.width += dw;
        }
        // Rounding comes after all changes, so that the stored rectangle is whole.
        if (integers) jgraphics_rectangle_round(&r);
        // A starting font size recorded on the component means that the text scales with the box.
        // A property that was never set reads as 0 and takes the plain path.
        auto *component = c->boxComponentFromBox(&b->b_ob);
        if (component &&
            static_cast<double>(component->getProperties()[PatcherComponent::PROP_START_FONTSIZE]) > 0)
            jbox_setrect_scalefontsize(b, which, &r);
        else
            jbox_set_rect_for_sym(&b->b_ob, which, &r);
    }
}

}  // namespace qor::editor
