// What the controller does with the boxes an edit made (created, pasted,
// duplicated, replaced): presentation, selection, stacking, placing them
// (at an offset or a point, inside the visible area, clear of other boxes),
// connecting them to the box or cord selected before, their load messages,
// and the steps that undo and redo their creation. Also pasting patcher
// files into a patcher.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/shell/workspace.h"
#include "editor/editing/controller.h"
#include "kernel/foundation/utilities.h"
#include "kernel/model/object_model.h"
#include "patcher/model/patcher_records.h"
#include "qor/qor_desktop.h"
#include "qor/qor_hittest.h"
#include "qor/qor_locate.h"
#include "qor/qor_patcherutils.h"

namespace qor::editing {

namespace {


// When the patcher's offset lies within this distance of the visible area's right or bottom edge,
// or beyond it, placing starts over at kRestartOffset.
constexpr double kVisibleMargin = 50;
constexpr double kRestartOffset = 15;
// Added on all four sides of the tested rectangle, so a 100 by 20 box is tested as 106 by 26.
constexpr double kCollisionMargin = 3;
// Stands in for the height of a new box whose rectangle has none yet.
constexpr double kAssumedHeight = 25;

// False for a null object too, so it can guard an optional message in one test.
bool answers(object *o, const char *message) { return o && zgetfn(o, S(message)); }

// Picks the rectangle that the view shows and edits; without a view it is the patching one.
symbol *rect_attr(object *view) {
    return view && patcherview_get_presentation(view) ? S("presentation_rect") : S("patching_rect");
}

// The rectangle around all the boxes together, cords left out.
t_rect span(t_jpatchercontroller *x, object *view, long n, atom *boxes) {
    t_rect r{};
    jpatcher_boxspan_flags(x->patcher, view, n, boxes, JPATCHER_SPAN_NOLINES, &r);
    return r;
}

// Touching edges do not count as overlap: a box ending at x 100 and one starting at 100 are clear
// of each other. movetoavoidcollision relies on this when it sets the test rectangle exactly at a
// right edge.
bool intersects(const t_rect &a, const t_rect &b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Shifts all the boxes by the same amount through the moveboxes message, whose atoms are the
// rectangle's name, dx, dy and then the boxes. A zero shift sends nothing.
void move_boxes(t_jpatchercontroller *x, symbol *which, double dx, double dy, long n, atom *boxes) {
    if (dx == 0 && dy == 0) return;
    std::vector<atom> a(3);
    atom_setsym(&a[0], which);
    atom_setfloat(&a[1], dx);
    atom_setfloat(&a[2], dy);
    a.insert(a.end(), boxes, boxes + n);
    run(x, "moveboxes", static_cast<long>(a.size()), a.data());
}

t_rect box_rect(t_jbox *b, symbol *which) {
    t_rect r{};
    jbox_get_rect_for_sym(&b->b_ob, which, &r);
    return r;
}

// The x offset of a box's inlet (which 0) or outlet (which 1) n inside it.
double io_x(t_jbox *b, long n, long which) {
    // The middle of the inlet or outlet, measured from the box's left edge; 0 when the placement
    // is not known.
    t_rect r{};
    return jbox_ioplacement(b, nullptr, n, &r, nullptr, which) == 0 ? r.x + r.width * 0.5 : 0;
}

// The library call takes the receiving box first, the reverse of the order here.
bool can_connect(t_jbox *from, long outlet, t_jbox *to, long inlet) {
    return jbox_outletcanconnecttoinlet(to, from, outlet, inlet) == 1;
}

// Answers -1 and leaves the patcher alone when the two ends do not fit.
long connect(t_jpatchercontroller *x, t_jbox *from, long outlet, t_jbox *to, long inlet) {
    if (!can_connect(from, outlet, to, inlet)) return -1;
    return jpatcher_connectobj(x->patcher, from, outlet, to, inlet, 1, 0, 0);
}

// Without the mouse the new box stays where it is, and only the direction of the cord is chosen.
// With the mouse the box is first placed above or below the selected one, lined up with its
// nearest inlet or outlet, and then connected.
void autoconnect_to_box(t_jpatchercontroller *x, object *view, t_jbox *sel, t_jbox *made, bool by_mouse,
                        double px, double py, double gap) {
    const t_rect s = box_rect(sel, S("patching_rect"));
    t_rect r = box_rect(made, S("patching_rect"));
    if (!by_mouse) {
        // The upper box feeds the lower one; at equal heights the selected box is the source.
        if (r.y >= s.y)
            connect(x, sel, 0, made, 0);
        else
            connect(x, made, 0, sel, 0);
        return;
    }
    atom selatom;
    atom_setobj(&selatom, &sel->b_ob);
    t_jbox *found = nullptr;
    long index = 0;
    const double h = r.height > 0 ? r.height : kAssumedHeight;
    // The middle of the selected box divides the cases: for a box at y 100 with height 20, a
    // pointer at 105 is above and one at 110 is below.
    const bool above = py < s.y + s.height * 0.5;
    if (above) {
        // Only the selected box is offered as a candidate, so just the index of its inlet matters.
        jpatcher_nearestinlet(x->patcher, view, 1, &selatom, &found, &index, px, py);
        // With the selected box at y 100, a height of 22 and a gap of 10, the new box goes to y
        // 68.
        r.y = s.y - h - gap;
        // Puts the new box's first outlet straight over the inlet: a selected box at x 200 with
        // the inlet at 50 and the outlet at 5 gives x 245.
        r.x = s.x + io_x(sel, index, 0) - io_x(made, 0, 1);
    } else {
        jpatcher_nearestoutlet(x->patcher, view, 1, &selatom, &found, &index, px, py);
        r.y = s.y + s.height + gap;
        r.x = s.x + io_x(sel, index, 1) - io_x(made, 0, 0);
    }
    double gx = 0, gy = 0;
    jpatcher_get_gridsize(x->patcher, &gx, &gy);
    // With a grid of 15, y 68 becomes 75. Only y is snapped, since snapping x would take the cord
    // out of line.
    if (view && object_attr_getchar(view, S("gridsnap")) && gy > 0) r.y = std::round(r.y / gy) * gy;
    if (view)
        jbox_set_rect_for_view(made, view, &r);
    else
        jbox_set_rect_for_sym(&made->b_ob, S("patching_rect"), &r);
    if (above)
        connect(x, made, 0, sel, index);
    else
        connect(x, sel, index, made, 0);
}

// Splits the cord into two through the new box, keeping its formatting.
void autoconnect_into_cord(t_jpatchercontroller *x, t_jpatchline *l, t_jbox *made) {
    t_jbox *src = jpatchline_get_box1(l), *dst = jpatchline_get_box2(l);
    const long outlet = jpatchline_get_outletnum(l), inlet = jpatchline_get_inletnum(l);
    // Both halves are tested before anything changes, so a new box that fits only one side leaves
    // the cord whole.
    if (!src || !dst || !can_connect(src, outlet, made, 0) || !can_connect(made, 0, dst, inlet)) return;
    // Read before the cord is removed, because both new cords take it; freed once they are made.
    t_dictionary *format = jpatchline_getformatting(l);
    const t_rect s = box_rect(src, S("patching_rect")), d = box_rect(dst, S("patching_rect"));
    t_rect r = box_rect(made, S("patching_rect"));
    // Halfway between the tops of the two ends: 100 and 200 give 150.
    r.y = (s.y + d.y) * 0.5;
    // Lined up under the source's outlet.
    r.x = s.x + io_x(src, outlet, 1) - io_x(made, 0, 0);
    jbox_set_rect_for_sym(&made->b_ob, S("patching_rect"), &r);
    atom cord;
    atom_setobj(&cord, l);
    removelines_imp(x, 1, &cord);
    jpatcher_connectobj_withlineformat(x->patcher, src, outlet, made, 0, format);
    jpatcher_connectobj_withlineformat(x->patcher, made, 0, dst, inlet, format);
    if (format) object_free(format);
    // The atoms are the rectangle's name, the way to distribute, and then the boxes in cord order.
    std::vector<atom> a(5);
    atom_setsym(&a[0], S("patching_rect"));
    atom_setsym(&a[1], S("distribute_vertically"));
    atom_setobj(&a[2], &src->b_ob);
    atom_setobj(&a[3], &made->b_ob);
    atom_setobj(&a[4], &dst->b_ob);
    run(x, "distribute", 5, a.data());
}

}  // namespace

// Connects the first new object to what was selected before, and leaves everything alone unless
// that was one box, or one cord with no box. It reads the patcher's log of new objects, so the log
// must still be open.
long autoconnectnewobjects(t_jpatchercontroller *x, object *view) {
    // Cords selected along with the one box do not matter, while a cord counts only when no box is
    // selected.
    const bool one_box = x->selboxcount == 1 && x->selboxes;
    const bool one_cord = x->selboxcount == 0 && x->sellinecount == 1 && x->sellines;
    if (!one_box && !one_cord) return 0;
    long n = 0;
    atom *made = nullptr;
    if (jpatcher_getnewobjects(x->patcher, &n, &made) != 0 || n <= 0 || !made) {
        if (made) sysmem_freeptr(made);
        return 0;
    }
    auto *box = reinterpret_cast<t_jbox *>(atom_getobj(made));
    // Frees just the array; the box pointer taken from it stays usable.
    sysmem_freeptr(made);
    if (!box) return 0;
    double gx = 0, gy = 0;
    jpatcher_get_gridsize(x->patcher, &gx, &gy);
    // The grid's height, at most 10: a grid of 5 gives 5, while 15 or no grid gives 10.
    const double gap = std::min(gy > 0 ? gy : 10.0, 10.0);
    if (one_box) {
        t_jbox *sel = resolve_box(x, x->selboxes);
        // The new box may itself be the selected one, and must not be connected to itself.
        if (!sel || sel == box) return 0;
        const bool by_mouse = preferences_getchar("autoconnectusesmouseposition") != 0;
        double px = 0, py = 0;
        if (by_mouse && view) {
            int sx = 0, sy = 0;
            jmouse_getposition_global(&sx, &sy);
            // The mouse position is in screen coordinates, while the box rectangles it is compared
            // with are in canvas coordinates.
            patcherview_screen_to_canvas(view, sx, sy, &px, &py);
        } else {
            const t_rect s = box_rect(sel, S("patching_rect"));
            px = s.x;
            py = s.y + s.height + gap;
        }
        autoconnect_to_box(x, view, sel, box, by_mouse && view, px, py, gap);
    } else if (object *cord = resolve_cord(x, x->sellines)) {
        autoconnect_into_cord(x, reinterpret_cast<t_jpatchline *>(cord), box);
    }
    return 0;
}

// Only queues the objects on the controller; no load message is sent here. Nothing is queued when
// the preference is off or while a workspace is being restored.
void queueloadbangs(t_jpatchercontroller *x, long count, atom *objects) {
    if (!preferences_getchar("loadbangonpaste") || qorworkspace_inside_restore(qorworkspace_getglobal(), nullptr))
        return;
    if (!x->loadbangobjects) x->loadbangobjects = new std::vector<object *>;
    static symbol *const box = S("box");
    for (long i = 0; i < count; ++i) {
        object *o = atom_getobj(objects + i);
        if (!o) continue;
        // Attaches the controller to the object, so that it hears the object's notifications while
        // the object waits in the queue.
        object_attach_byptr_register(x, o, box);
        x->loadbangobjects->push_back(o);
    }
}

// Moves the boxes as one block to the right until they clear the other boxes. dx and dy may be
// null; dy is always set to 0 because there is no vertical move. Answers -1 only when there is no
// patcher.
long movetoavoidcollision(t_jpatchercontroller *x, long count, atom *boxes, object *view, double *dx, double *dy) {
    if (!x->patcher) return -1;
    if (dx) *dx = 0;
    if (dy) *dy = 0;
    if (count <= 0 || !boxes) return 0;
    symbol *which = rect_attr(view);
    const t_rect bounds = span(x, view, count, boxes);
    t_rect test{bounds.x - kCollisionMargin, bounds.y - kCollisionMargin, bounds.width + 2 * kCollisionMargin,
                bounds.height + 2 * kCollisionMargin};
    // Taken from the widened rectangle, so the margin cancels out when the shift is worked out.
    const double start = test.x;
    std::vector<atom> others;
    for (t_jbox *b : *qor::patcher::as_patcher(x->patcher)->boxes) {
        atom a;
        atom_setobj(&a, b);
        others.push_back(a);
    }
    long n = static_cast<long>(others.size());
    // Removes the moving boxes from the list, as they would otherwise collide with themselves; n
    // shrinks to what remains.
    if (n > 0) jpatcher_excludeboxes(x->patcher, count, boxes, &n, others.data());
    if (n <= 0) return 0;
    std::vector<t_rect> rects;
    for (long i = 0; i < n; ++i)
        if (atom_gettype(&others[i]) == ATOM_OBJ && atom_getobj(&others[i]))
            rects.push_back(box_rect(reinterpret_cast<t_jbox *>(atom_getobj(&others[i])), which));
    // Each pass moves the test rectangle past what it hit; it only moves
    // right, so it ends once it has passed every box.
    for (size_t pass = 0; pass <= rects.size(); ++pass) {
        // Lower than any real right edge, so the first hit replaces it.
        double right = -1e300;
        bool hit = false;
        for (const t_rect &r : rects)
            if (intersects(test, r)) {
                hit = true;
                right = std::max(right, r.x + r.width);
            }
        if (!hit) break;
        // A box at x 10, 50 wide, is tested from 7 to 63. If it hits boxes ending at 40 and 90 in
        // its row, the test moves to 90; the shift is 83 and the box lands at 93, 3 clear of its
        // neighbour.
        test.x = right;
    }
    const double moved = test.x - start;
    if (moved != 0) {
        move_boxes(x, which, moved, 0, count, boxes);
        if (dx) *dx = moved;
    }
    return 0;
}

// Finishes the boxes in the patcher's log of new objects, so it must run between the begin and end
// of that log, as paste_file does. The order matters: widths before measuring, placing before
// scrolling and connecting, and the undo and redo steps after all of these.
long processnewobjects(t_jpatchercontroller *x, object *view, long flags) {
    const bool rep = replaying(x);
    // A replay scrolls to the boxes even without the flag, except a log replay, which does not
    // scroll at this point.
    bool scroll = !log_replay(x) && (rep || (flags & NEW_SCROLL));
    // Null means that no steps are written, either because the caller asked for that or because no
    // transaction is open.
    t_undoable_command *c = (flags & NEW_NORECORD) ? nullptr : x->transaction;
    object *p = x->patcher;
    long n = 0;
    atom *made = nullptr;
    if (jpatcher_getnewobjects(p, &n, &made) == 0 && n > 0 && made) {
        bool edit_box = false;
        // Typing starts only in a single new box of one of these three classes.
        if (x->autoeditnextbox && n == 1) {
            symbol *cls = object_classname(atom_getobj(made));
            edit_box = cls == S("newobj") || cls == S("message") || cls == S("comment");
        }
        if (view) {
            // Boxes made in a presentation view are put into the presentation; a replay skips
            // this.
            if (!rep && patcherview_get_presentation(view)) {
                std::vector<atom> a(4);
                atom_setsym(&a[0], S("presentation"));
                atom_setlong(&a[1], -1);
                atom_setlong(&a[2], 1);
                atom_setlong(&a[3], 1);
                a.insert(a.end(), made, made + n);
                setattr_imp(x, static_cast<long>(a.size()), a.data());
            }
            // A box about to be opened for typing is selected too: the view
            // shows it selected until its in-box editor takes over.
            if ((flags & NEW_SELECT) && !log_replay(x) && !patcherview_get_locked(view))
                object_attr_setvalueof(view, S("selectedboxes"), n, made);
        }
        if ((flags & NEW_FRONT) && !rep) {
            atom rv;
            object_method_typed(p, S("bringtofront"), n, made, &rv);
        }
        // Done before the boxes are measured below, since their widths decide the span used for
        // placing and collisions.
        if (flags & NEW_FIXWIDTH)
            for (long i = 0; i < n; ++i)
                if (object *b = atom_getobj(made + i)) dofixwidth(reinterpret_cast<t_jbox *>(b), nullptr);
        if ((flags & NEW_PROTOTYPE) && x->prototypename) {
            for (long i = 0; i < n; ++i)
                if (object *b = atom_getobj(made + i)) jbox_set_prototypename(reinterpret_cast<t_jbox *>(b), x->prototypename);
            // The name serves one creation only; left set, it would also mark the next boxes made.
            x->prototypename = nullptr;
        }
        if (flags & NEW_RECENT) {
            // The object database keeps the collections; without it there are none.
            using add_fn = void (*)(symbol *name_space, symbol *collection, object *o);
            if (auto add = qor::kernel::bound_function<add_fn>("objectcollection_addobject")) {
                symbol *ns = object_attr_getsym(p, S("classnamespace"));
                for (long i = 0; i < n; ++i)
                    if (object *b = atom_getobj(made + i))
                        add(ns && *ns->name ? ns : S("box"), S("recent"), jbox_getobject(reinterpret_cast<t_jbox *>(b)));
            }
        }
        const bool keep_visible = (flags & NEW_KEEPVISIBLE) && !log_replay(x);
        if (view && ((flags & (NEW_AVOID | NEW_AT_POINT | NEW_AT_OFFSET)) || scroll || keep_visible)) {
            symbol *which = rect_attr(view);
            // Measured once, before any of the moves below.
            const t_rect bounds = span(x, view, n, made);
            if (keep_visible && answers(view, "getvisiblecanvasrect")) {
                t_rect vis{};
                object_method(view, S("getvisiblecanvasrect"), &vis);
                double ox = 0, oy = 0;
                jpatcher_getoffset(p, &ox, &oy);
                // With the visible area spanning x 0 to 800, an offset of 760 is past 750, so both
                // coordinates restart at 15.
                if (ox > vis.x + vis.width - kVisibleMargin || oy > vis.y + vis.height - kVisibleMargin) {
                    jpatcher_setoffset(p, kRestartOffset, kRestartOffset);
                    ox = oy = kRestartOffset;
                }
                // Boxes that are partly visible stay put. Otherwise the offset is counted from the
                // visible corner: with that corner at x 1000, boxes at 200 and an offset of 30,
                // the shift is 830 and they land at 1030.
                if (!intersects(bounds, vis))
                    move_boxes(x, which, vis.x - bounds.x + ox, vis.y - bounds.y + oy, n, made);
            }
            // Brings the top-left of the whole group to the offset: boxes spanning from (20, 30)
            // with an offset of (100, 50) move by (80, 20).
            if (flags & NEW_AT_OFFSET) {
                double ox = 0, oy = 0;
                jpatcher_getoffset(p, &ox, &oy);
                move_boxes(x, which, ox - bounds.x, oy - bounds.y, n, made);
            }
            // Comes after the moves above because it tests the place the boxes have reached. A
            // sideways shift turns scrolling on, as the boxes may have left the visible area.
            if (flags & NEW_AVOID) {
                double dx = 0;
                movetoavoidcollision(x, n, made, view, &dx, nullptr);
                if (dx != 0) scroll = true;
            }
            // Every box gets the same top-left here, so several boxes end up stacked, and this
            // overrides the moves before it.
            if (flags & NEW_AT_POINT)
                for (long i = 0; i < n; ++i) {
                    auto *b = reinterpret_cast<t_jbox *>(atom_getobj(made + i));
                    if (!b) continue;
                    t_rect r = box_rect(b, which);
                    r.x = x->placementpoint[0];
                    r.y = x->placementpoint[1];
                    jbox_set_rect_for_sym(&b->b_ob, which, &r);
                }
            if (scroll && answers(view, "scrollviewtoshow")) {
                // Measured again, because bounds is out of date once the boxes have moved.
                t_rect r = span(x, view, n, made);
                object_method(view, S("scrollviewtoshow"), &r, reinterpret_cast<void *>(1));
            }
        }
        if (flags & NEW_AUTOCONNECT) autoconnectnewobjects(x, view);
        queueloadbangs(x, n, made);
        if (c) {
            std::vector<atom> names;
            for (long i = 0; i < n; ++i)
                if (object *m = moniker_of(x, atom_getobj(made + i))) {
                    atom a;
                    atom_setobj(&a, m);
                    names.push_back(a);
                }
            // Steps at the front are undone first, so the new boxes are removed before the steps
            // already in the list run.
            c->undoinvocations->push_front(step(x, "removeobjects", names));
            // The boxes are saved after placing and connecting. NEW_AT_OFFSET is cleared from the
            // saved flags so that redo does not move them to the offset again.
            saveboxes(x, c, c->doinvocations, flags & ~NEW_AT_OFFSET, n, made, x->pasted);
        }
        if (view && edit_box) {
            // Notes in the transaction which box is being typed into; without recording there is
            // nowhere to note it.
            if (c) c->typing_box = jbox_get_id(reinterpret_cast<t_jbox *>(atom_getobj(made)));
            object_method_typed(view, S("begineditbox"), 1, made, nullptr);
        }
    }
    if (made) sysmem_freeptr(made);
    // Holds for one call, even one that found no new boxes.
    x->autoeditnextbox = 0;
    return -1;
}

namespace {

// The type picks the reader in paste_file; a type not listed here is read as a binbuf with flag 0.
constexpr t_fourcc kJSON = qor::kernel::fourcc("JSON"), kSnippet = qor::kernel::fourcc("mSnp"),
                   kDevice = qor::kernel::fourcc("tzdv"), kBinary = qor::kernel::fourcc("qorb");

// Pastes what the file holds as one undoable step, its boxes' top-left at
// the patcher's offset; -1 when nothing could be read.
long paste_file(t_jpatchercontroller *x, const char *name, t_path path, t_fourcc type, bool group, double px,
                double py) {
    object *p = x->patcher;
    t_dictionary *whole = nullptr, *patcher = nullptr;
    t_binbuf *legacy = nullptr;
    if (type == kJSON || type == kSnippet) {
        // Nothing has been changed or begun yet, so a failed read can simply return.
        if (dictionary_read(name, path, &whole) != 0 || !whole) return -1;
        object *inner = nullptr;
        // Points inside whole, so only whole is freed at the end. A file without this entry is
        // refused further down.
        patcher = dictionary_getdictionary(whole, S("patcher"), &inner) == 0 && inner
                      ? reinterpret_cast<t_dictionary *>(inner)
                      : nullptr;
    } else if (type == kDevice) {
        if (loader_getpatcherdictionary_fromtzdv(name, path, &whole) != 0 || !whole) return -1;
        object *inner = nullptr;
        // Unlike the case above, a dictionary without this entry is itself taken as the patcher.
        patcher = dictionary_getdictionary(whole, S("patcher"), &inner) == 0 && inner
                      ? reinterpret_cast<t_dictionary *>(inner)
                      : whole;
    } else {
        legacy = binbuf_new();
        if (!legacy || binbuf_read(legacy, name, path, type == kBinary ? 1 : 0) != 0) {
            if (legacy) object_free(legacy);
            return -1;
        }
    }
    if (!patcher && !legacy) {
        if (whole) object_free(whole);
        return -1;
    }
    // Begun only once there is something to paste, so a failed read leaves no empty step.
    begin_localized(x, "paste");
    // The boxes keep their places while they are made; the whole paste then
    // moves to the point.
    double ox = 0, oy = 0;
    jpatcher_getoffset(p, &ox, &oy);
    jpatcher_setoffset(p, 0, 0);
    // Opens the log that processnewobjects and the grouping below read; it is closed after both.
    jpatcher_beginlognewobjects(p);
    if (patcher)
        jpatcher_pastefromdictionary(p, patcher);
    else
        jpatcher_pastefrombinbuf(p, legacy, 0);
    // NEW_AT_OFFSET reads the patcher's offset, so the target point has to be set there first.
    jpatcher_setoffset(p, px, py);
    processnewobjects(x, x->patcherview, NEW_FRONT | NEW_SCROLL | NEW_AT_OFFSET | NEW_SELECT);
    if (group) {
        long n = 0;
        atom *made = nullptr;
        // Done inside the same transaction, before end, so the grouping belongs to the paste; a
        // single box is not grouped.
        if (jpatcher_getnewobjects(p, &n, &made) == 0 && n > 1 && made) jpatchercontroller_jboxgroup_create(&x->ob, n, made);
        if (made) sysmem_freeptr(made);
    }
    jpatcher_endlognewobjects(p);
    // Gives the patcher back the offset it had before the paste.
    jpatcher_setoffset(p, ox, oy);
    end(x);
    if (whole) object_free(whole);
    if (legacy) object_free(legacy);
    return 0;
}

// An empty or null name clears it. processnewobjects uses the name once and then clears it.
void setprototypename(t_jpatchercontroller *x, symbol *name) { x->prototypename = name && *name->name ? name : nullptr; }

// Read by NEW_AT_POINT. Unlike the prototype name it is not cleared after use, so it holds until
// it is set again.
void setplacementpoint(t_jpatchercontroller *x, double px, double py) {
    x->placementpoint[0] = px;
    x->placementpoint[1] = py;
}

}  // namespace

void add_new_object_edits(qorclass *c) {
    using qor::kernel::as_method;
    class_addmethod(c, as_method(setprototypename), "setprototypename", ARG_DIRECT, 0);
    class_addmethod(c, as_method(setplacementpoint), "setplacementpoint", ARG_DIRECT, 0);
}

}  // namespace qor::editing

using namespace qor::editing;

extern "C" {

long jpatchercontroller_processnewobjects(object *controller, object *view, long flags) {
    auto *x = as_controller(controller);
    return x ? processnewobjects(x, view, flags) : -1;
}

long jpatchercontroller_movetoavoidcollision(object *controller, long count, atom *boxes, object *view, double *dx,
                                             double *dy) {
    auto *x = as_controller(controller);
    return x ? movetoavoidcollision(x, count, boxes, view, dx, dy) : -1;
}

// Uses the controller's own view, where processnewobjects passes on the view it was given.
long jpatchercontroller_autoconnectnewobjects(object *controller) {
    auto *x = as_controller(controller);
    return x ? autoconnectnewobjects(x, x->patcherview) : -1;
}

// Answers 0 even when the log holds no new objects; -1 means only that the object is not a
// controller.
long jpatchercontroller_queueloadbangfornewobjects(object *controller) {
    auto *x = as_controller(controller);
    if (!x) return -1;
    long n = 0;
    atom *made = nullptr;
    if (jpatcher_getnewobjects(x->patcher, &n, &made) == 0 && n > 0 && made) queueloadbangs(x, n, made);
    if (made) sysmem_freeptr(made);
    return 0;
}

long jpatchercontroller_dopastefileat(object *controller, const char *name, void *, long group, long exact, short path,
                                      double px, double py) {
    auto *x = as_controller(controller);
    if (!x || !x->patcher || !name || !*name) return -1;
    char found[QOR_PATH_CHARS];
    std::strncpy(found, name, sizeof found - 1);
    // strncpy writes no terminator when the name fills the buffer; a longer name is cut.
    found[sizeof found - 1] = 0;
    t_path where = path;
    t_fourcc type = 0;
    // With exact, the file must be in the given path under this very name. Otherwise it is
    // searched for, and the search fills in both the path and the type.
    if (exact) {
        t_fileinfo info{};
        if (path_fileinfo(found, where, &info) != 0) return -1;
        type = info.type;
    } else {
        t_fourcc types[16];
        short count = 0;
        typelist_make(types, 0x01 | 0x08 | 0x40, &count);
        if (locatefile_extended(found, &where, &type, types, count) != 0) return -1;
    }
    // A file that is there but cannot be read pastes nothing either.
    return paste_file(x, found, where, type, group != 0, px, py);
}

// Pastes ungrouped and finds the file by searching for its name.
long jpatchercontroller_pastefileat(object *controller, const char *name, double px, double py) {
    return jpatchercontroller_dopastefileat(controller, name, nullptr, 0, 0, 0, px, py);
}

long jpatchercontroller_pastefileintoobject(void *, object *target, const char *name) {
    if (!target || !name) return 0;
    long index = 0;
    // Each patcher the object holds takes the file at its top-left.
    std::vector<object *> done;
    // The call moves index on by itself, and the loop ends when it returns null.
    while (object *p = object_subpatcher(target, &index, nullptr)) {
        // A class that answers the same patcher for every index ends here.
        if (std::find(done.begin(), done.end(), p) != done.end()) break;
        done.push_back(p);
        // A patcher without a controller is passed over. Each paste runs on that patcher's own
        // controller, not on the object this function was called with.
        if (object *controller = jpatcher_get_controller(p)) jpatchercontroller_pastefileat(controller, name, 0, 0);
    }
    return 0;
}

}  // extern "C"
