// Geometry edits of the controller: box rectangles, moving, aligning,
// distributing and snapping boxes, the stacking order and the bends of
// cords. Positions are recorded as "setboxrect" steps, the stacking order as
// "setzorder" steps and bends as "setattr" steps of `midpoints`.
#include <algorithm>
#include <cmath>
#include <vector>

#include "editor/editing/controller.h"
#include "patcher/model/patcher_records.h"

namespace qor::editing {

namespace {

// Starting value for the minimum and maximum scans. The first box replaces it as long as its
// coordinates lie between -kHuge and kHuge.
constexpr double kHuge = 10000000000.0;

// Builds the seven atoms of a "setboxrect": rectangle name, flags, box, x, y, width, height.
// setboxrect_imp and key_setboxrect read them by position, so the order here and the indices there
// must change together.
std::vector<atom> rect_atoms(symbol *which, long flags, atom box, const t_rect &r) {
    std::vector<atom> a(7);
    atom_setsym(&a[0], which);
    atom_setlong(&a[1], flags);
    a[2] = box;
    atom_setfloat(&a[3], r.x);
    atom_setfloat(&a[4], r.y);
    atom_setfloat(&a[5], r.width);
    atom_setfloat(&a[6], r.height);
    return a;
}

// Goes through setboxrect_imp with flags 1, which saves the old rectangle for undo before it
// writes the new one. The aligning, distributing and grid commands use it between their own begin
// and end.
long set_rect(t_jpatchercontroller *x, t_jbox *b, symbol *which, const t_rect &r) {
    atom box;
    atom_setobj(&box, b);
    std::vector<atom> a = rect_atoms(which, 1, box, r);
    return setboxrect_imp(x, 7, a.data());
}

// A box with its rectangle as it was when gathered. The commands compute from this copy, so moving
// one box does not disturb the figures used for the next.
struct placed {
    t_jbox *box;
    t_rect r;
};

// Atoms that resolve to no box are skipped, so the result can be shorter than ac and callers test
// its size rather than the atom count. Argument order is kept, and a box named twice appears
// twice.
std::vector<placed> boxes_of(t_jpatchercontroller *x, symbol *which, long ac, atom *av) {
    std::vector<placed> out;
    for (long i = 0; i < ac; ++i)
        if (t_jbox *b = resolve_box(x, av + i)) {
            t_rect r{};
            // A box out of the presentation answers its patching rectangle for
            // both; its own presentation rectangle is what comes back.
            if (which == S("presentation_rect") && !b->b_presentation)
                r = b->b_presentation_rect;
            else
                jbox_get_rect_for_sym(&b->b_ob, which, &r);
            out.push_back({b, r});
        }
    return out;
}

long sizeboxes_imp(t_jpatchercontroller *, long, atom *) { return -1; }

// Both values after the rectangle name must be float atoms; integer atoms are refused with -1. The
// patcher does the moving with the same atoms, and no step is recorded here.
long moveboxes_imp(t_jpatchercontroller *x, long ac, atom *av) {
    if (ac < 4 || !is_sym(av) || atom_gettype(av + 1) != ATOM_FLOAT || atom_gettype(av + 2) != ATOM_FLOAT) return -1;
    atom rv;
    object_method_typed(x->patcher, S("moveboxes"), ac, av, &rv);
    return 0;
}

// Lines boxes up in a row or a column, whichever their top left corners already resemble. Corners
// (10, 50) and (200, 60) spread 190 across and 10 down, so this is a row and both boxes get y 50
// from the leftmost one. Equal spreads count as a column.
long alignboxes_imp(t_jpatchercontroller *x, long ac, atom *av) {
    if (ac < 3 || !is_sym(av)) return ac < 3 ? 0 : -1;
    symbol *which = atom_getsym(av);
    std::vector<placed> boxes = boxes_of(x, which, ac - 1, av + 1);
    if (boxes.size() < 2) return 0;
    double minx = kHuge, miny = kHuge, maxx = -kHuge, maxy = -kHuge;
    for (const placed &p : boxes) {
        minx = std::min(minx, p.r.x);
        miny = std::min(miny, p.r.y);
        maxx = std::max(maxx, p.r.x);
        maxy = std::max(maxy, p.r.y);
    }
    begin_command(x, "lineup");
    const bool horizontal = maxy - miny < maxx - minx;
    const placed *ref = nullptr;
    // Exact comparison of doubles works here because minx and miny are copies of a value from this
    // same list. When several boxes share the minimum, the first in argument order becomes the
    // reference.
    for (const placed &p : boxes)
        if (horizontal ? p.r.x == minx : p.r.y == miny) {
            ref = &p;
            break;
        }
    for (const placed &p : boxes) {
        t_rect r = p.r;
        if (horizontal)
            r.y = ref->r.y;
        else
            r.x = ref->r.x;
        set_rect(x, p.box, which, r);
    }
    return end(x);
}

// Aligns to the bounding rectangle of all the boxes, so maxr and maxb are right and bottom edges,
// not corners. For align_center, boxes at x 0 width 100 and x 200 width 50 span 0 to 250 with
// centre 125, and so move to x 75 and x 100.
long alignboxes_specific_imp(t_jpatchercontroller *x, long ac, atom *av) {
    if (ac < 4) return 0;
    if (!is_sym(av) || !is_sym(av + 1)) return -1;
    symbol *which = atom_getsym(av);
    const std::string how = atom_getsym(av + 1)->name;
    std::vector<placed> boxes = boxes_of(x, which, ac - 2, av + 2);
    if (boxes.size() < 2) return 0;
    double minx = kHuge, miny = kHuge, maxr = -kHuge, maxb = -kHuge;
    for (const placed &p : boxes) {
        minx = std::min(minx, p.r.x);
        miny = std::min(miny, p.r.y);
        maxr = std::max(maxr, p.r.x + p.r.width);
        maxb = std::max(maxb, p.r.y + p.r.height);
    }
    begin_submenu(x, "alignmenu", how.c_str());
    for (const placed &p : boxes) {
        t_rect r = p.r;
        if (how == "align_left") r.x = minx;
        else if (how == "align_center") r.x = (minx + maxr) * 0.5 - r.width * 0.5;
        else if (how == "align_right") r.x = maxr - r.width;
        else if (how == "align_top") r.y = miny;
        else if (how == "align_middle") r.y = (miny + maxb) * 0.5 - r.height * 0.5;
        else if (how == "align_bottom") r.y = maxb - r.height;
        set_rect(x, p.box, which, r);
    }
    return end(x);
}

// Evens out the gaps between boxes rather than their centres, which takes at least three boxes.
// With x 0, 50 and 180 and widths of 20, the span is 200 and the boxes fill 60, so each of the two
// gaps is 70 and the boxes land at 0, 90 and 180.
long distribute_imp(t_jpatchercontroller *x, long ac, atom *av) {
    if (ac < 5) return 0;
    if (!is_sym(av) || !is_sym(av + 1)) return -1;
    symbol *which = atom_getsym(av);
    const bool horizontal = atom_getsym(av + 1) == S("distribute_horizontally");
    if (!horizontal && atom_getsym(av + 1) != S("distribute_vertically")) return -1;
    std::vector<placed> boxes = boxes_of(x, which, ac - 2, av + 2);
    const size_t n = boxes.size();
    if (n < 3) return 0;
    double sum = 0, lo = kHuge, hi = -kHuge;
    for (const placed &p : boxes) {
        const double at = horizontal ? p.r.x : p.r.y, extent = horizontal ? p.r.width : p.r.height;
        sum += extent;
        lo = std::min(lo, at);
        hi = std::max(hi, at + extent);
    }
    // The walk below needs the boxes in order of position. The stable sort keeps boxes at the same
    // coordinate in argument order, so the outcome is repeatable.
    std::stable_sort(boxes.begin(), boxes.end(), [horizontal](const placed &a, const placed &b) {
        return horizontal ? a.r.x < b.r.x : a.r.y < b.r.y;
    });
    // Boxes wider in sum than their span would give a negative gap; it is held at 0 and they are
    // packed edge to edge. Three boxes of width 100 at 0, 50 and 100 end at 0, 100 and 200, past
    // the old right edge.
    const double gap = std::max(0.0, (hi - lo - sum) / static_cast<double>(n - 1));
    begin_submenu(x, "distributemenu", atom_getsym(av + 1)->name);
    // The first box stays where it is and the walk starts one gap beyond its far edge, which is
    // why the loop begins at 1.
    double at = (horizontal ? boxes[0].r.x + boxes[0].r.width : boxes[0].r.y + boxes[0].r.height) + gap;
    for (size_t i = 1; i < n; ++i) {
        t_rect r = boxes[i].r;
        (horizontal ? r.x : r.y) = at;
        set_rect(x, boxes[i].box, which, r);
        at += (horizontal ? r.width : r.height) + gap;
    }
    return end(x);
}

// Rounds to the nearest multiple of the grid, halves going away from zero: with grid 10, 23 gives
// 20, 25 gives 30 and -25 gives -30. A grid of zero or less leaves the value alone and avoids the
// division.
double snap(double v, double grid) { return grid > 0 ? std::round(v / grid) * grid : v; }

// Takes the rectangle name, the two grid sizes, a flag for snapping width and height too, then the
// boxes. Nothing happens during replay: the changes go through set_rect and are recorded as
// separate rectangle steps.
long applygrid_imp(t_jpatchercontroller *x, long ac, atom *av) {
    if (replaying(x)) return 0;
    if (ac < 4 || !is_sym(av)) return -1;
    symbol *which = atom_getsym(av);
    const double gx = atom_getfloat(av + 1), gy = atom_getfloat(av + 2);
    const bool size = atom_getlong(av + 3) != 0;
    begin_localized(x, "applygrid");
    for (const placed &p : boxes_of(x, which, ac - 4, av + 4)) {
        t_rect r = p.r;
        r.x = snap(r.x, gx);
        r.y = snap(r.y, gy);
        if (size) {
            r.width = snap(r.width, gx);
            r.height = snap(r.height, gy);
        }
        set_rect(x, p.box, which, r);
    }
    return end(x);
}

// The box directly above b in the stacking order, or null for the topmost.
t_jbox *above(t_jpatchercontroller *x, t_jbox *b) {
    auto *boxes = qor::patcher::as_patcher(x->patcher)->boxes;
    // Membership is tested before asking for the neighbour, so a box that is not in this patcher's
    // list answers null, just as the topmost one does.
    return boxes && boxes->contains(b) ? boxes->next(b) : nullptr;
}

// Takes pairs of a box and the id of the box to lie directly above it; an odd count is refused. It
// records nothing itself, because it is the step that savezorders writes for undo.
long setzorder_imp(t_jpatchercontroller *x, long ac, atom *av) {
    if (ac % 2) return -1;
    if (ac < 2) return 0;
    // Placing one box can break a pair already handled, so passes repeat until one changes
    // nothing. From bottom to top, C B A with the pairs A under B, B under C and C topmost becomes
    // B A C after the first pass and A B C after the second; the third finds nothing to do. The
    // bound on passes stops pairs that contradict each other from looping forever.
    for (long pass = 0; pass <= ac; ++pass) {
        bool changed = false;
        for (long i = 0; i < ac; i += 2) {
            t_jbox *b = resolve_box(x, av + i);
            if (!b) continue;
            symbol *next = atom_getsym(av + i + 1);
            t_jbox *target = next && next != S("") ? jpatcher_getboxfromid(x->patcher, next) : nullptr;
            t_jbox *now = above(x, b);
            if (now == target) continue;
            if (target && target == b) continue;
            jbox_orderbefore(b, target);
            changed = true;
        }
        if (!changed) break;
    }
    return 0;
}

}  // namespace

// Writes down, for each box, its id and the id of the box above it, all in one "setzorder" step.
// It reads the present order, so it must run before the boxes are moved. If no atom resolves to a
// box, no step is added.
long savezorders(t_jpatchercontroller *x, invocation_list *list, long ac, atom *av) {
    std::vector<atom> pairs;
    for (long i = 0; i < ac; ++i) {
        t_jbox *b = resolve_box(x, av + i);
        if (!b) continue;
        t_jbox *up = above(x, b);
        atom a[2];
        atom_setsym(a, jbox_get_id(b));
        atom_setsym(a + 1, up ? jbox_get_id(up) : S(""));
        pairs.insert(pairs.end(), a, a + 2);
    }
    if (!pairs.empty()) add_by_rule(x->transaction, list, step(x, "setzorder", pairs));
    return 0;
}

namespace {

// Shared body of the stacking commands. Undo restores the saved neighbours through "setzorder",
// while redo sends the same selector to the patcher again with monikers in place of the caller's
// atoms. On replay the message goes straight to the patcher and nothing is recorded.
long modifyzorder(t_jpatchercontroller *x, const char *selector, const char *command, symbol *attr, long ac,
                  atom *av) {
    atom rv;
    if (replaying(x)) {
        object_method_typed(x->patcher, S(selector), ac, av, &rv);
        return 0;
    }
    begin_command(x, command);
    savezorders(x, x->transaction->undoinvocations, ac, av);
    std::vector<atom> monikers = owned_copy(x, ac, av);
    std::vector<atom> sent = monikers;
    add_by_rule(x->transaction, x->transaction->doinvocations, step(x, selector, monikers));
    // Including in or excluding from the background changes an attribute as well as the order, so
    // its old value joins the undo list. Redo needs no counterpart, since resending the selector
    // makes the change again.
    if (attr) {
        std::vector<object *> boxes;
        for (long i = 0; i < ac; ++i)
            if (t_jbox *b = resolve_box(x, av + i)) boxes.push_back(&b->b_ob);
        saveattr(x, x->transaction->undoinvocations, static_cast<long>(boxes.size()), boxes.data(), attr);
    }
    object_method_typed(x->patcher, S(selector), static_cast<long>(sent.size()), sent.data(), &rv);
    return end(x);
}

// Selector and command name are template arguments, so each instance has the plain message
// signature that add_atoms_message is given for the other handlers.
template <const char *Selector, const char *Command, bool Background>
long zorder_message(t_jpatchercontroller *x, long ac, atom *av) {
    return modifyzorder(x, Selector, Command, Background ? S("background") : nullptr, ac, av);
}

// Named arrays are needed because a string literal cannot be a template argument, while an array
// with static storage can.
constexpr char kBringtofront[] = "bringtofront", kBfront[] = "bfront", kSendtoback[] = "sendtoback",
               kBack[] = "back", kBringforward[] = "bringforward", kForward[] = "forward",
               kSendbackward[] = "sendbackward", kBackward[] = "backward", kIncludebg[] = "includebg",
               kExcludebg[] = "excludebg";

std::vector<object *> cords_of(t_jpatchercontroller *x, long ac, atom *av) {
    std::vector<object *> out;
    for (long i = 0; i < ac; ++i)
        if (object *l = resolve_cord(x, av + i)) out.push_back(l);
    return out;
}

long alignlines_imp(t_jpatchercontroller *x, long ac, atom *av) {
    return edit_cord_bends(x, ac, av, "lineup", [](t_jpatchline *l) { jpatchline_lineup(l); });
}

long setboxrect_message(t_jpatchercontroller *x, long ac, atom *av) { return setboxrect_imp(x, ac, av); }

}  // namespace

// Identifies a step by its box and rectangle name. Steps for the patching and presentation
// rectangles of one box therefore get different keys and are not taken for each other. False means
// that the step yields no key.
bool key_setboxrect(t_invocation *inv, merge_key *key) {
    auto *x = as_controller(inv->receiver);
    if (!x || inv->argc < 3 || !is_sym(inv->argv)) return false;
    t_jbox *b = resolve_box(x, inv->argv + 2);
    if (!b) return false;
    key->a = b;
    key->b = atom_getsym(inv->argv);
    return true;
}

// Compares the same two things as key_setboxrect, but directly between two steps. The two
// functions must agree on what counts as the same rectangle, so a change to one belongs in the
// other as well.
long match_setboxrect(t_invocation *a, t_invocation *b) {
    if (a->selector != b->selector || a->argc <= 2 || b->argc <= 2) return 0;
    if (!is_sym(a->argv) || !is_sym(b->argv) || atom_getsym(a->argv) != atom_getsym(b->argv)) return 0;
    auto *x = as_controller(a->receiver);
    return x && jpatcher_compareboxatoms(x->patcher, a->argv + 2, b->argv + 2) ? 1 : 0;
}

// Records the rectangles as they are at the moment of the call, so the same function serves undo
// when called before a change and redo when called after it. A null list stands for the undo list
// of the open transaction, and without a transaction the answer is -1.
long dosaveboxrects(t_jpatchercontroller *x, invocation_list *list, symbol *which, long ac, atom *av) {
    if (!list) {
        if (!x->transaction) return -1;
        list = x->transaction->undoinvocations;
    }
    for (const placed &p : boxes_of(x, which, ac, av))
        undoable_command_add_invocation(x->transaction, list, MERGE_NEWER_IN_DO, setboxrect_step(x, p.box, which, p.r),
                                        match_setboxrect, key_setboxrect);
    return 0;
}

// The recorded step refers to the box through its moniker rather than through the pointer. Flags
// are 1, as in set_rect.
t_invocation *setboxrect_step(t_jpatchercontroller *x, t_jbox *b, symbol *which, const t_rect &r) {
    atom m;
    atom_setobj(&m, moniker_of(x, &b->b_ob));
    return step(x, "setboxrect", rect_atoms(which, 1, m, r));
}

// Common end of the rectangle changes made here, both live and replayed. With flags 1 while
// recording it opens a command of its own and saves the old rectangle; flags 2 scales the font
// size along with the box. A box that cannot be resolved is not an error and answers 0.
long setboxrect_imp(t_jpatchercontroller *x, long ac, atom *av) {
    if (ac < 7 || !is_sym(av)) return -1;
    symbol *which = atom_getsym(av);
    const long flags = static_cast<long>(atom_getlong(av + 1));
    t_jbox *b = resolve_box(x, av + 2);
    const bool rec = recording(x);
    bool own = false;
    if (!rec) {
        // When not recording, the box is added to the view's selection, so an undo or redo shows
        // what it touched. This is left out without a view or when log_replay answers true.
        if (b && x->patcherview && !log_replay(x)) add_to_selection(x->patcherview, "selectedboxes", {&b->b_ob});
    } else if (flags == 1) {
        begin_localized(x, "setboxrect");
        own = true;
        // Must come before the rectangle is set below, because it reads the box's current
        // rectangle for undo.
        dosaveboxrects(x, x->transaction->undoinvocations, which, 1, av + 2);
    }
    if (!b) {
        // The command was opened before the box was known to exist, so it has to be closed on this
        // early return too.
        if (own) end(x);
        return 0;
    }
    object_deleteattr(&b->b_ob, S("boxtextinfo"));
    // With flags other than 1 this adds just the redo half to whatever transaction is open. The
    // rectangle for undo then has to be recorded by the caller.
    if (rec && x->transaction) {
        atom m;
        atom_setobj(&m, moniker_of(x, &b->b_ob));
        std::vector<atom> a(av, av + 7);
        a[2] = m;
        // Coordinates are normalised to float atoms, so a step recorded from integer atoms has the
        // same form as one built by rect_atoms.
        for (long i = 3; i < 7; ++i) atom_setfloat(&a[static_cast<size_t>(i)], atom_getfloat(av + i));
        undoable_command_add_invocation(x->transaction, x->transaction->doinvocations, MERGE_NEWER,
                                        step(x, "setboxrect", a), match_setboxrect, key_setboxrect);
    }
    t_rect r{atom_getfloat(av + 3), atom_getfloat(av + 4), atom_getfloat(av + 5), atom_getfloat(av + 6)};
    long result = 0;
    if (flags == 2)
        jbox_setrect_scalefontsize(b, which, &r);
    else
        result = jbox_set_rect_for_sym(&b->b_ob, which, &r);
    if (own) end(x);
    return result;
}

// Boxes without a bfixwidth method are left as they are. With a view the box gets one call and the
// view decides; without one the patching rectangle is fitted first, then the presentation
// rectangle if the box is in the presentation.
void dofixwidth(t_jbox *b, object *view) {
    static symbol *const bfixwidth = S("bfixwidth");
    if (!b || !zgetfn(&b->b_ob, bfixwidth)) return;
    atom a;
    if (view) {
        atom_setobj(&a, view);
        object_method_typed(&b->b_ob, bfixwidth, 1, &a, nullptr);
        return;
    }
    atom_setsym(&a, S("patching_rect"));
    object_method_typed(&b->b_ob, bfixwidth, 1, &a, nullptr);
    if (b->b_presentation) {
        atom_setsym(&a, S("presentation_rect"));
        object_method_typed(&b->b_ob, bfixwidth, 1, &a, nullptr);
    }
}

namespace {

// "fixwidth" (rectangle name or patcher view, boxes...): fits the boxes'
// widths to their texts as one undoable step. A view names the rectangle it
// shows and is handed to each box.
long fixwidth_imp(t_jpatchercontroller *x, long ac, atom *av) {
    if (ac < 2 || !av) return 0;
    object *view = nullptr;
    symbol *which = S("patching_rect");
    if (atom_gettype(av) == ATOM_OBJ) {
        view = atom_getobj(av);
        if (patcherview_get_presentation(view)) which = S("presentation_rect");
    } else if (is_sym(av)) {
        which = atom_getsym(av);
    } else {
        return -1;
    }
    // Without a view a box in the presentation is fitted there too.
    std::vector<atom> shown;
    // Without a view dofixwidth also changes the presentation rectangle of these boxes. They are
    // collected so that both rectangles are saved; otherwise undo would restore the patching width
    // alone.
    if (!view && which == S("patching_rect"))
        for (const placed &p : boxes_of(x, which, ac - 1, av + 1))
            if (p.box->b_presentation) {
                atom a;
                atom_setobj(&a, &p.box->b_ob);
                shown.push_back(a);
            }
    // Runs once before the fitting for undo and once after it for redo. Redo thus sets the widths
    // that were reached and does not measure the texts again.
    auto save = [&](invocation_list *list) {
        dosaveboxrects(x, list, which, ac - 1, av + 1);
        if (!shown.empty()) dosaveboxrects(x, list, S("presentation_rect"), static_cast<long>(shown.size()), shown.data());
    };
    const bool rec = recording(x);
    if (rec) {
        begin_command(x, "fixwidth");
        save(x->transaction->undoinvocations);
    }
    for (const placed &p : boxes_of(x, which, ac - 1, av + 1)) dofixwidth(p.box, view);
    if (rec) {
        save(x->transaction->doinvocations);
        end(x);
    }
    return 0;
}

}  // namespace

// Recorded steps carry these selectors as text. Renaming "setboxrect", "setzorder" or one of the
// stacking commands means changing the places that build the steps as well.
void add_geometry_edits(qorclass *c) {
    add_atoms_message(c, "moveboxes", moveboxes_imp);
    add_atoms_message(c, "sizeboxes", sizeboxes_imp);
    add_atoms_message(c, "setboxrect", setboxrect_message);
    add_atoms_message(c, "fixwidth", fixwidth_imp);
    add_atoms_message(c, "alignboxes", alignboxes_imp);
    add_atoms_message(c, "alignboxes_specific", alignboxes_specific_imp);
    add_atoms_message(c, "distribute", distribute_imp);
    add_atoms_message(c, "setzorder", setzorder_imp);
    add_atoms_message(c, "bringtofront", zorder_message<kBringtofront, kBfront, false>);
    add_atoms_message(c, "sendtoback", zorder_message<kSendtoback, kBack, false>);
    add_atoms_message(c, "bringforward", zorder_message<kBringforward, kForward, false>);
    add_atoms_message(c, "sendbackward", zorder_message<kSendbackward, kBackward, false>);
    add_atoms_message(c, "includebg", zorder_message<kIncludebg, kIncludebg, true>);
    add_atoms_message(c, "excludebg", zorder_message<kExcludebg, kExcludebg, true>);
    add_atoms_message(c, "alignlines", alignlines_imp);
    add_atoms_message(c, "applygrid", applygrid_imp);
}

}  // namespace qor::editing

using namespace qor::editing;

extern "C" {

// The flags are passed on as given, so the caller chooses whether the call records its own undo
// step (1) or scales the font (2).
long jpatchercontroller_setboxrect(object *controller, long flags, atom *box, symbol *which, t_rect *r) {
    auto *x = as_controller(controller);
    if (!x || !box || !which || !r) return -1;
    std::vector<atom> a = rect_atoms(which, flags, *box, *r);
    return setboxrect_imp(x, 7, a.data());
}

// Called repeatedly during a drag, with firststep nonzero on the first call. That call saves the
// bends for undo before they move, and each call saves the bends it leaves for redo. For calls
// with firststep 1, 0, 0 the undo list gets one save, from before the drag, and the redo list is
// written three times.
long jpatchercontroller_movelines(object *controller, long firststep, long count, atom *cords, double dx, double dy) {
    auto *x = as_controller(controller);
    if (!x || count <= 0 || !cords) return -1;
    const bool rec = recording(x);
    // Outside a transaction the bends' undo step would be dropped and the redo
    // step kept alone, an undo entry that changes nothing.
    if (rec && !x->transaction) return -1;
    std::vector<object *> lines = cords_of(x, count, cords);
    if (rec && firststep) {
        begin_localized(x, "movelines");
        saveattr(x, x->transaction->undoinvocations, static_cast<long>(lines.size()), lines.data(), S("midpoints"));
        end(x);
    }
    for (object *l : lines) jpatchline_offsetmidpoints(reinterpret_cast<t_jpatchline *>(l), dx, dy);
    if (rec) {
        begin_localized(x, "movelines");
        saveattr(x, x->transaction->doinvocations, static_cast<long>(lines.size()), lines.data(), S("midpoints"));
        end(x);
    }
    return 0;
}

// The end of a move or resize the canvas made step by step: undo puts back
// the box's rectangle (and font size, when the resize scaled it) from before
// the gesture, redo sets the ones it ended with. The steps stand alone: each
// gesture's box is recorded once, at its end.
long jpatchercontroller_finishmoveorsizebox(object *controller, t_jbox *box, symbol *which, t_rect *old,
                                            double oldfontsize) {
    auto *x = as_controller(controller);
    if (!x || !box || !which || !old || !x->transaction) return -1;
    // The box already has its final size here. This function moves nothing; it reads the end state
    // from the box and takes the start state from the caller.
    const double fontsize = jbox_get_fontsize(box);
    t_rect now{};
    jbox_get_rect_for_sym(&box->b_ob, which, &now);
    t_undoable_command *c = x->transaction;
    auto moniker = [x, box] {
        atom m;
        atom_setobj(&m, moniker_of(x, &box->b_ob));
        return m;
    };
    add_by_rule(c, c->undoinvocations, step(x, "setboxrect", rect_atoms(which, 1, moniker(), *old)));
    // An old size of zero or less tells that there is no font size to restore, and an unchanged
    // size needs no step. A resize from 12 to 18 records 12 for undo and 18 for redo.
    if (oldfontsize > 0 && oldfontsize != fontsize) {
        auto font_step = [x, &moniker](double size) {
            std::vector<atom> a(5);
            atom_setsym(&a[0], S("fontsize"));
            atom_setlong(&a[1], -1);
            atom_setlong(&a[2], 1);
            atom_setfloat(&a[3], size);
            a[4] = moniker();
            return step(x, "setattr", a);
        };
        add_by_rule(c, c->undoinvocations, font_step(oldfontsize));
        add_by_rule(c, c->doinvocations, font_step(fontsize));
    }
    add_by_rule(c, c->doinvocations, step(x, "setboxrect", rect_atoms(which, 1, moniker(), now)));
    return 0;
}

// Follows the same firststep protocol as the movement of whole cords, for one segment of one cord.
// It returns the integer the cord's method answers with, or -1 if the cord is not found or the
// call fails.
long jpatchercontroller_movesegment(object *controller, atom *cord, long firststep, long index, double dx, double dy) {
    auto *x = as_controller(controller);
    object *l = x && cord ? resolve_cord(x, cord) : nullptr;
    if (!l) return -1;
    const bool rec = recording(x);
    // As with the bends of whole cords: a drag's steps need its transaction.
    if (rec && !x->transaction) return -1;
    if (rec && firststep) {
        begin_localized(x, "movelines");
        saveattr(x, x->transaction->undoinvocations, 1, &l, S("midpoints"));
        end(x);
    }
    atom args[3];
    atom_setlong(args, index);
    atom_setfloat(args + 1, dx);
    atom_setfloat(args + 2, dy);
    atom rv;
    // Preset so that a method which succeeds without writing a result still yields -1.
    atom_setlong(&rv, -1);
    const long result =
        object_method_typed(l, S("movesegment"), 3, args, &rv) == 0 ? static_cast<long>(atom_getlong(&rv)) : -1;
    if (rec) {
        begin_localized(x, "movelines");
        saveattr(x, x->transaction->doinvocations, 1, &l, S("midpoints"));
        end(x);
    }
    return result;
}

// A single edit, not a drag, so both halves go into one command. What is recorded is the whole
// list of bends before and after, so neither undo nor redo depends on the segment index.
long jpatchercontroller_removesegment(object *controller, atom *cord, long index) {
    auto *x = as_controller(controller);
    object *l = x && cord ? resolve_cord(x, cord) : nullptr;
    if (!l) return -1;
    if (replaying(x)) {
        jpatchline_removesegment(reinterpret_cast<t_jpatchline *>(l), index);
        return 0;
    }
    begin_localized(x, "removesegment");
    // The two saves must stay on either side of the removal, since each one reads the bends as
    // they are at that moment.
    saveattr(x, x->transaction->undoinvocations, 1, &l, S("midpoints"));
    jpatchline_removesegment(reinterpret_cast<t_jpatchline *>(l), index);
    saveattr(x, x->transaction->doinvocations, 1, &l, S("midpoints"));
    end(x);
    return 0;
}

}  // extern "C"
