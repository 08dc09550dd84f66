// Cord insertion and box extraction. A single box without cords, dragged
// with Shift so that the middle of its first inlet lies on a cord that could
// run through it, is offered for insertion: the cord and the box light up,
// and the release replaces the cord by two, source -> box -> destination,
// keeping the cord's colour and sharing its bends at the segment hit. A box
// in the middle of a chain (cords only into its first inlet and out of its
// first outlet) can be taken out: each source is joined to each destination.
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "editor/boxes/box_component.h"
#include "editor/canvas/patcher_component.h"
#include "editor/cords/cord_component.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "qor/qor_hittest.h"
#include "qor/qor_styles.h"

namespace qor::editor {

namespace {

symbol *insertion_sym(const char *s) { return gensym(s); }

// An attribute's atoms, freed with the holder.
struct insertion_atoms {
    long count = 0;
    atom *atoms = nullptr;
    insertion_atoms() = default;
    insertion_atoms(const insertion_atoms &) = delete;
    insertion_atoms &operator=(const insertion_atoms &) = delete;
    insertion_atoms(insertion_atoms &&o) noexcept : count(o.count), atoms(o.atoms) {
        o.count = 0;
        o.atoms = nullptr;
    }
    ~insertion_atoms() {
        if (atoms) sysmem_freeptr(atoms);
    }
    std::vector<atom> copy(long from = 0, long to = -1) const {
        if (to < 0 || to > count) to = count;
        if (!atoms || from >= to) return {};
        return std::vector<atom>(atoms + from, atoms + to);
    }
};

insertion_atoms insertion_read_attr(t_jpatchline *l, const char *name) {
    insertion_atoms a;
    if (object_attr_getvalueof(&l->ob, insertion_sym(name), &a.count, &a.atoms) != 0) {
        if (a.atoms) sysmem_freeptr(a.atoms);
        a.atoms = nullptr;
        a.count = 0;
    }
    return a;
}

// What a cord looks like: its colour, whether that colour is inherited, its bends.
struct insertion_look {
    bool hasColour = false;
    double rgba[4] = {0, 0, 0, 1};
    long inherited = 1;
    std::vector<atom> midpoints;
};

insertion_look insertion_look_of(t_jpatchline *l) {
    insertion_look look;
    insertion_atoms colour = insertion_read_attr(l, "patchlinecolor");
    if (colour.count >= 3) {
        look.hasColour = true;
        for (long i = 0; i < 4 && i < colour.count; ++i) look.rgba[i] = atom_getfloat(colour.atoms + i);
    }
    look.inherited = object_attr_getinherited(&l->ob, insertion_sym("patchlinecolor"));
    look.midpoints = insertion_read_attr(l, "midpoints").copy();
    return look;
}

// The controller's attribute setter marks the value as set or inherited after
// setting it, and marking a cord's colour as set puts the inherited colour
// back; so the change is recorded in the open transaction around a plain set
// (which marks a colour other than the inherited one as set by itself).
void insertion_give_colour(object *controller, t_jpatchline *l, const insertion_look &look) {
    if (!l || !look.hasColour) return;
    object *o = &l->ob;
    symbol *name = insertion_sym("patchlinecolor");
    atom rgba[4];
    for (int i = 0; i < 4; ++i) atom_setfloat(rgba + i, look.rgba[i]);
    const bool recorded = jpatchercontroller_saveattr(controller, 0, 1, &o, name) == 0;
    object_attr_setvalueof(o, name, 4, rgba);
    if (object_attr_getinherited(o, name) != look.inherited) object_attr_setinherited(o, name, look.inherited, 1);
    if (recorded) jpatchercontroller_saveattr(controller, 1, 1, &o, name);
}

void insertion_give_midpoints(object *controller, t_jpatchline *l, std::vector<atom> points) {
    if (!l || points.empty()) return;
    object *o = &l->ob;
    jpatchercontroller_setattr(controller, 1, &o, insertion_sym("midpoints"), 0, static_cast<long>(points.size()),
                               points.data());
}

// The cords into and out of a box, in the patcher's cord order; whether a
// cord runs from the box back into itself.
bool insertion_cords_of(object *patcher, t_jbox *box, std::vector<t_jpatchline *> &in,
                        std::vector<t_jpatchline *> &out) {
    bool loops = false;
    for (object *o = jpatcher_get_firstline(patcher); o;) {
        auto *l = reinterpret_cast<t_jpatchline *>(o);
        // A cord from the box back into itself counts as neither.
        const bool into = jpatchline_get_box2(l) == box, outof = jpatchline_get_box1(l) == box;
        if (into && outof)
            loops = true;
        else if (into)
            in.push_back(l);
        else if (outof)
            out.push_back(l);
        o = reinterpret_cast<object *>(jpatchline_get_nextline(l));
    }
    return loops;
}

}  // namespace

// --- Cords lit up for an insertion ---------------------------------------------------------------

void PatchlineComponent::hiliteConnectedInletAndOutlet(bool on) {
    t_jpatchline *l = getLine();
    t_jbox *source = jpatchline_get_box1(l), *destination = jpatchline_get_box2(l);
    if (auto *c = dynamic_cast<BoxComponent *>(source ? canvas_->boxComponentFromBox(&source->b_ob) : nullptr))
        c->setHilitedInletOutlet(on ? static_cast<int>(jpatchline_get_outletnum(l)) : -1, true);
    if (auto *c =
            dynamic_cast<BoxComponent *>(destination ? canvas_->boxComponentFromBox(&destination->b_ob) : nullptr))
        c->setHilitedInletOutlet(on ? static_cast<int>(jpatchline_get_inletnum(l)) : -1, false);
}

// --- Insertion -------------------------------------------------------------------------------------

BoxComponent *PatcherComponent::singleSelectedBoxComponent() const {
    if (selectedBoxes.getNumSelected() != 1) return nullptr;
    return dynamic_cast<BoxComponent *>(selectedBoxes.getSelectedItem(0));
}

void PatcherComponent::handleDragBoxOverLineHitTest() {
    clearDragBoxOverLineState();
    BoxComponent *bc = singleSelectedBoxComponent();
    if (!bc) return;
    t_jbox *box = bc->getBox();
    if (!juce::ModifierKeys::currentModifiers.isShiftDown() || getPresentation()) return;
    if (jbox_numinlets(box) < 1 || jbox_numoutlets(box) < 1) return;
    long into = 0, outof = 0;
    jpatcher_getboxconnectioncounts(patcher, box, &into, &outof);
    if (into != 0 || outof != 0) return;

    t_rect r{}, io{};
    if (jbox_get_rect_for_view(box, view, &r) != 0) return;
    if (jbox_ioplacement(box, view, 0, &io, nullptr, 0) != 0) return;
    const double px = r.x + io.x + io.width * 0.5, py = r.y + io.y + io.height * 0.5;

    t_jpatchline *cord = nullptr;
    long segment = -1;
    jpatcher_hittest_line(patcher, view, &cord, &segment, px, py);
    if (!cord) return;
    t_jbox *source = jpatchline_get_box1(cord), *destination = jpatchline_get_box2(cord);
    if (!source || !destination) return;
    if (!jbox_outletcanconnecttoinlet(box, source, jpatchline_get_outletnum(cord), 0)) return;
    if (!jbox_outletcanconnecttoinlet(destination, box, 0, jpatchline_get_inletnum(cord))) return;
    auto *cc = dynamic_cast<PatchlineComponent *>(cordComponentFromCord(&cord->ob));
    if (!cc) return;

    dragOverCord = cc;
    dragOverCordSegment = segment;
    cc->hiliteConnectedInletAndOutlet(true);
    cc->setMouseIsOver(true);
    bc->setHilitedInletOutlet(0, false);
    bc->setHilitedInletOutlet(0, true);
}

void PatcherComponent::clearDragBoxOverLineState() {
    auto *cc = dynamic_cast<PatchlineComponent *>(dragOverCord.getComponent());
    const bool wasSet = cc != nullptr;
    dragOverCord = nullptr;
    if (!wasSet) return;
    if (BoxComponent *bc = singleSelectedBoxComponent()) {
        bc->setHilitedInletOutlet(-1, false);
        bc->setHilitedInletOutlet(-1, true);
    }
    cc->hiliteConnectedInletAndOutlet(false);
    cc->setMouseIsOver(false);
}

void PatcherComponent::handleDragBoxOverLineMouseUp() {
    auto *cc = dynamic_cast<PatchlineComponent *>(dragOverCord.getComponent());
    if (!cc) return;
    BoxComponent *bc = singleSelectedBoxComponent();
    t_jpatchline *cord = cc->getLine();
    t_jbox *source = jpatchline_get_box1(cord), *destination = jpatchline_get_box2(cord);
    const long outlet = jpatchline_get_outletnum(cord), inlet = jpatchline_get_inletnum(cord);
    const long segment = dragOverCordSegment;
    clearDragBoxOverLineState();
    if (!bc || !source || !destination || !controller) return;
    t_jbox *box = bc->getBox();

    const insertion_look look = insertion_look_of(cord);
    atom gone;
    atom_setobj(&gone, &cord->ob);
    jpatchercontroller_removelines(controller, 1, &gone);
    jpatchercontroller_connectobjects(controller, &source->b_ob, outlet, &box->b_ob, 0, nullptr);
    jpatchercontroller_connectobjects(controller, &box->b_ob, 0, &destination->b_ob, inlet, nullptr);
    t_jpatchline *upstream = jpatcher_getpatchline(patcher, source, outlet, box, 0);
    t_jpatchline *downstream = jpatcher_getpatchline(patcher, box, 0, destination, inlet);
    insertion_give_colour(controller, upstream, look);
    insertion_give_colour(controller, downstream, look);

    // The bends before the segment hit stay upstream, the rest go downstream.
    if (!look.midpoints.empty()) {
        const long total = static_cast<long>(look.midpoints.size());
        const long split = std::clamp<long>(segment < 0 ? 0 : segment * 2, 0, total);
        if (split > 0)
            insertion_give_midpoints(controller, upstream,
                                     std::vector<atom>(look.midpoints.begin(), look.midpoints.begin() + split));
        if (split < total)
            insertion_give_midpoints(controller, downstream,
                                     std::vector<atom>(look.midpoints.begin() + split, look.midpoints.end()));
    }
}

// --- Extraction ------------------------------------------------------------------------------------

bool canBoxBeExtracted(object *patcher, object *boxobject) {
    auto *box = reinterpret_cast<t_jbox *>(boxobject);
    if (!patcher || !box) return false;
    if (jbox_numinlets(box) < 1 || jbox_numoutlets(box) < 1) return false;
    std::vector<t_jpatchline *> in, out;
    if (insertion_cords_of(patcher, box, in, out)) return false;
    if (in.empty() || out.empty()) return false;
    for (t_jpatchline *l : in)
        if (jpatchline_get_inletnum(l) != 0 || !jpatchline_get_box1(l)) return false;
    for (t_jpatchline *l : out)
        if (jpatchline_get_outletnum(l) != 0 || !jpatchline_get_box2(l)) return false;
    for (t_jpatchline *a : in)
        for (t_jpatchline *b : out)
            if (!jbox_outletcanconnecttoinlet(jpatchline_get_box2(b), jpatchline_get_box1(a),
                                              jpatchline_get_outletnum(a), jpatchline_get_inletnum(b)))
                return false;
    return true;
}

void extractBox(object *patcher, object *boxobject) {
    auto *box = reinterpret_cast<t_jbox *>(boxobject);
    object *controller = patcher ? jpatcher_get_controller(patcher) : nullptr;
    if (!controller || !box) return;
    std::vector<t_jpatchline *> in, out;
    if (insertion_cords_of(patcher, box, in, out)) return;

    struct upstream {
        t_jbox *source;
        long outlet;
        insertion_look look;
    };
    std::vector<upstream> sources;
    for (t_jpatchline *l : in)
        sources.push_back({jpatchline_get_box1(l), jpatchline_get_outletnum(l), insertion_look_of(l)});
    struct downstream {
        t_jbox *destination;
        long inlet;
        std::vector<atom> midpoints;
    };
    std::vector<downstream> destinations;
    for (t_jpatchline *l : out)
        destinations.push_back(
            {jpatchline_get_box2(l), jpatchline_get_inletnum(l), insertion_read_attr(l, "midpoints").copy()});

    for (const upstream &s : sources) {
        for (const downstream &d : destinations) {
            if (!s.source || !d.destination) continue;
            jpatchercontroller_connectobjects(controller, &s.source->b_ob, s.outlet, &d.destination->b_ob, d.inlet,
                                              nullptr);
            t_jpatchline *made = jpatcher_getpatchline(patcher, s.source, s.outlet, d.destination, d.inlet);
            if (!made) continue;
            insertion_give_colour(controller, made, s.look);
            std::vector<atom> points = s.look.midpoints;
            points.insert(points.end(), d.midpoints.begin(), d.midpoints.end());
            insertion_give_midpoints(controller, made, points);
        }
    }

    // The old cords go last, the incoming ones first.
    std::vector<atom> gone;
    for (t_jpatchline *l : in) {
        atom a;
        atom_setobj(&a, &l->ob);
        gone.push_back(a);
    }
    if (!gone.empty()) jpatchercontroller_removelines(controller, static_cast<long>(gone.size()), gone.data());
    gone.clear();
    for (t_jpatchline *l : out) {
        atom a;
        atom_setobj(&a, &l->ob);
        gone.push_back(a);
    }
    if (!gone.empty()) jpatchercontroller_removelines(controller, static_cast<long>(gone.size()), gone.data());
}

}  // namespace qor::editor
