// The patcher tree upward and downward, the views, and lookups of boxes and cords.
#include <algorithm>
#include <cstring>
#include <string>

#include "kernel/messaging/symbol_by_text.h"
#include "patcher/boxes/object_box.h"
#include "patcher/editing/editor_services.h"
#include "patcher/model/patcher_tree.h"

using namespace qor::patcher;

namespace {

constexpr int kMaxDepth = 4096;  // a tree deeper than this is taken for a loop

// Symbols are unique per text, so comparing the pointers is enough to recognise the empty name.
bool has_file(object *p) {
    return is_patcher(p) && as_patcher(p)->filename && as_patcher(p)->filename != psyms().empty;
}

// Gives null for a null patcher, a missing key or a failed lookup, so results can be compared or
// passed on without a separate error test.
object *stored(object *p, symbol *key) {
    object *o = nullptr;
    if (p && object_obex_lookup(p, key, &o) == 0) return o;
    return nullptr;
}
object *stored(object *p, const char *key) { return stored(p, S(key)); }

object *owner_of(object *p) { return is_patcher(p) ? as_patcher(p)->owner : nullptr; }

bool filterparams_on(object *o) { return o && object_attr_getlong(o, S("filterparams")) != 0; }

// One step of the hub-holder walk: may it go from p to its parent?
bool may_climb(object *p, object *parent, long stopatowner) {
    // With stopatowner, any owner on p ends the climb. Without it, the climb ends only at an owner
    // that the parent does not share and that has filterparams on; an owner common to both
    // patchers is no border.
    if (!parent) return false;
    if (stopatowner) return owner_of(p) == nullptr;
    object *owner = owner_of(p);
    return !(owner && owner != owner_of(parent) && filterparams_on(owner));
}

// The objects of a list as a new array of object atoms: the list's items,
// each seen as an object.
template <class List, class AsObject>
long atoms_of_objects(const List &items, AsObject as_object, long *count, atom **out) {
    *count = 0;
    *out = nullptr;
    // An empty list is a success with a null array and a count of 0, while -1 is kept for failed
    // memory. Otherwise the new array is handed to the caller, and nothing here holds on to it.
    if (items.empty()) return 0;
    const size_t size = items.size();
    *out = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(size * sizeof(atom))));
    if (!*out) return -1;
    long n = 0;
    for (const auto &item : items) {
        // The array was sized before the walk, so the loop must not write past that size whatever
        // the iteration yields. The count reported is the number actually written.
        if (static_cast<size_t>(n) == size) break;
        atom_setobj(*out + n++, as_object(item));
    }
    *count = n;
    return 0;
}
long atoms_of_objects(const std::vector<object *> &items, long *count, atom **out) {
    return atoms_of_objects(items, [](object *o) { return o; }, count, out);
}

bool host_sequencer_edition() { return (qor_target_flags_get() & 0x08) != 0; }

// A typed method's answer when it is a symbol, else null.
symbol *symbol_answer(object *o, const char *selector) {
    atom rv;
    // Starts the answer as a null symbol, so a method that succeeds without writing one still
    // yields null.
    atom_setsym(&rv, nullptr);
    if (!o || object_method_typed(o, S(selector), 0, nullptr, &rv) != 0) return nullptr;
    return atom_gettype(&rv) == ATOM_SYM ? atom_getsym(&rv) : nullptr;
}

// A patcher of a device file or of a plug-in keeps the volume and the file
// name it was loaded from in its extension.
bool plugin_volume(object *p, short *vol, symbol **name) {
    object *device = stored(jpatcher_get_hubholder_ext(p, 0), "##plugdevice##");
    const bool devicefile = jpatcher_getfiletype(p) == S("tzdv");
    if (!devicefile && !(device && object_classname(device) == S("qortilde_plugdevice"))) return false;
    t_atom_long v = 0;
    object_obex_lookuplong(p, S("###pluginvol###"), &v);
    *name = nullptr;
    object_obex_lookupsym(p, S("###pluginfilename###"), name);
    *vol = static_cast<short>(v);
    // A stored volume of 0 counts as none. The caller may use *vol and *name only when this
    // answers true, and even then *name can be null.
    return *vol != 0;
}

symbol *full_path(short vol, const char *name) {
    char full[4096];
    if (path_toabsolutesystempath(vol, name ? name : "", full) != 0) return nullptr;
    return S(full);
}

void redraw_deferred(object *p, symbol *, short, atom *) { jpatcher_patchernotify(p, psyms().redraw); }

// Shaped as a traversal function. It passes on the 0 that jpatcher_noedit_fun returns, so the walk
// is not cut short.
long set_noedit(object *p, void *) { return jpatcher_noedit_fun(p); }
long clear_noedit(object *p, void *) { return jpatcher_allowedit_fun(p); }

}  // namespace

extern "C" {

// Tries three sources in order: the box that holds the patcher, the owner, then the patcher it was
// created from. The upward walks in this file rest on this answer.
object *jpatcher_getparentpatcher(object *p) {
    if (!is_patcher(p)) return nullptr;
    t_jpatcher *x = as_patcher(p);
    if (x->box) {
        object *parent = nullptr;
        // The box's stored patcher comes first; its patcher attribute is asked only when that
        // entry is missing or null.
        if (object_obex_lookup(x->box, psyms().pound_P, &parent) == 0 && parent) return parent;
        if (object *boxpatcher = object_attr_getobj(x->box, S("patcher"))) return boxpatcher;
    }
    // An owner that has this method gives the final answer. If it leaves parent null, the patcher
    // counts as having no parent, and creation_parent is not consulted.
    if (x->owner && zgetfn(x->owner, S("parentpatcher"))) {
        object *parent = nullptr;
        object_method(x->owner, S("parentpatcher"), &parent);
        return parent;
    }
    // The patcher it was made in may be gone before it: ask the registry of
    // live objects rather than read it (a box or cord made since at its
    // address is alive too, so what lives there must still be a patcher).
    if (x->creation_parent && live_serial(x->creation_parent) && is_patcher(x->creation_parent))
        return x->creation_parent;
    return nullptr;
}

object *jpatcher_get_parentpatcher(object *p) { return jpatcher_getparentpatcher(p); }

object *jpatcher_get_box(object *p) { return is_patcher(p) ? as_patcher(p)->box : nullptr; }

// Something that is not a patcher is returned unchanged, so callers get back what they passed,
// null included. The walk also ends at a patcher that names itself as parent.
object *jpatcher_gettoppatcher(object *p) {
    if (!is_patcher(p)) return p;
    object *top = p;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        object *parent = jpatcher_getparentpatcher(top);
        if (!is_patcher(parent) || parent == top) break;
        top = parent;
    }
    return top;
}

// When neither the patcher nor anything above it has a file name, the top patcher stands in.
object *jpatcher_gettopfilepatcher(object *p) {
    if (!is_patcher(p)) return p;
    object *filed = nearest_patcher(p, has_file);
    return filed ? filed : jpatcher_gettoppatcher(p);
}

// Looks at the box around p itself before climbing, so directonly means just that first box. A
// patcher without a box does not end the search, since it may still have a parent through its
// owner.
long jpatcher_containedwithin(object *p, symbol *classname, long directonly) {
    object *at = p;
    for (int depth = 0; depth < kMaxDepth && is_patcher(at); ++depth) {
        object *box = jpatcher_get_box_loadsafe(at);
        if (box && object_classname(box) == classname) return 1;
        if (directonly) return 0;
        object *parent = jpatcher_getparentpatcher(at);
        if (parent == at) break;
        at = parent;
    }
    return 0;
}

// Climbs in two stages, both held back by may_climb. If no stored device is met, the result is the
// last patcher that could be reached, not null.
object *jpatcher_get_hubholder_ext(object *p, long stopatowner) {
    if (!is_patcher(p)) return nullptr;
    // Asked at every parameter's registration: the name is made once.
    static symbol *const key = S("##plugdevice##");
    object *at = p;
    // Up to the first patcher that stores a plug-in device.
    for (int depth = 0; depth < kMaxDepth && !stored(at, key); ++depth) {
        object *parent = jpatcher_getparentpatcher(at);
        if (!is_patcher(parent) || !may_climb(at, parent, stopatowner)) return at;
        at = parent;
    }
    // Then to the outermost patcher of that device.
    object *device = stored(at, key);
    // Continues only while the parent stores the very same device object. Example: if A holds B, B
    // holds C, B and C store device D and A stores none, the walk from C ends at B.
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        object *parent = jpatcher_getparentpatcher(at);
        if (!is_patcher(parent) || stored(parent, key) != device || !may_climb(at, parent, stopatowner)) break;
        at = parent;
    }
    return at;
}

object *jpatcher_gettabcontroller(object *p) { return stored(jpatcher_gettoppatcher(p), "##_tabcontroller_##"); }

long jpatcher_enabletracing(object *p, long on) {
    long result = 0;
    // A lambda passed as a plain function pointer cannot capture, so the value travels through the
    // data argument. The struct may live on the stack because it is used only during the
    // traversal.
    struct arg {
        long on;
    } a{on};
    jpatcher_traverse_flags(
        p,
        [](object *patcher, void *data) -> long {
            jpatcher_subenabletracing(patcher, static_cast<arg *>(data)->on);
            return 0;
        },
        &a, &result, 0);
    return result;
}

void jpatcher_updatealltitles(object *p) {
    long result = 0;
    jpatcher_traverse_flags(
        p,
        [](object *patcher, void *) -> long {
            for (object *v : views_of(patcher)) object_method(v, S("updatetitle"));
            return 0;
        },
        nullptr, &result, 0);
}

void *jpatcher_getnextobexprototype(void) { return psyms().nextobexprototype->binding; }

// The symbol's binding is the one slot for this table. The old value is returned so that a caller
// can put it back when done.
void *jpatcher_setnextobexprototype(void *table) {
    void *previous = psyms().nextobexprototype->binding;
    psyms().nextobexprototype->binding = table;
    return previous;
}

// Never answers null: a path that cannot be built falls back to the bare file name, and a patcher
// without one gives the empty symbol. A caller must therefore not take the result for a full path.
symbol *jpatcher_getfilepath(object *p) {
    if (!is_patcher(p)) return psyms().empty;
    t_jpatcher *x = as_patcher(p);
    const char *name = x->filename ? x->filename->name : "";
    symbol *found = nullptr;
    if (x->vol < 0 && *name) {
        found = full_path(x->vol, name);
    } else if (x->vol > 0) {
        short vol = 0;
        symbol *file = nullptr;
        // In this edition the device's own answer goes first; the stored volume and file name are
        // tried only when it gives no symbol.
        if (host_sequencer_edition()) found = symbol_answer(stored(p, "##plugdevice##"), "getpath");
        if (!found && plugin_volume(p, &vol, &file)) found = full_path(vol, file ? file->name : name);
        // A patcher read from a collective has no path of its own on disk
        // until the collectives can answer for their files.
    }
    if (found) return found;
    return *name ? x->filename : psyms().empty;
}

// Finds the folder by building a path with an empty file name. Unlike jpatcher_getfilepath it has
// no fallback to a name, so an unknown folder gives the empty symbol.
symbol *jpatcher_getpathname(object *p) {
    if (!is_patcher(p)) return psyms().empty;
    t_jpatcher *x = as_patcher(p);
    symbol *found = nullptr;
    if (x->vol < 0) {
        found = full_path(x->vol, "");
    } else if (x->vol > 0) {
        short vol = 0;
        symbol *file = nullptr;
        if (host_sequencer_edition()) {
            t_atom_long devicevol = 0;
            // The device is asked only until it has answered once; the number is then stored on
            // the patcher and later calls read it from there. An answer of 0 is stored too, and
            // leads on to plugin_volume.
            if (object_obex_lookuplong(p, S("devicevol"), &devicevol) != 0) {
                atom rv;
                atom_setlong(&rv, 0);
                object *device = stored(p, "##plugdevice##");
                if (device && object_method_typed(device, S("getvol"), 0, nullptr, &rv) == 0 &&
                    atom_gettype(&rv) == ATOM_LONG) {
                    devicevol = atom_getlong(&rv);
                    object_obex_storelong(p, S("devicevol"), devicevol);
                }
            }
            if (devicevol) found = full_path(static_cast<short>(devicevol), "");
        }
        if (!found && plugin_volume(p, &vol, &file)) found = full_path(vol, "");
    }
    return found ? found : psyms().empty;
}

// Applies the record only to an object of exactly its class that has the attribute, and only if
// that attribute carries a defaultname of its own. The setter is an editor service and may be
// absent, in which case nothing happens.
void jpatcher_box_updatedefaultvalue(t_defaults_record *r, object *o) {
    if (!r || !o || object_classname(o) != r->classname) return;
    if (!object_attr_get(o, r->attrname) || !object_attr_attr_get(o, r->attrname, gensym("defaultname"))) return;
    if (auto set = editor_services_get().defaults_setdefaultvalue) set(o, r);
}

void jpatcher_update_boxes_before_vis(object *p) {
    const syntax_colour_scope colours(p);
    for (t_jbox *b : boxes_of(p)) {
        if (!(b->b_state & JBOX_STATE_DEFERTEXT)) continue;
        // Cleared before the layout is applied, so a box is handled once and a later call passes
        // over it.
        b->b_state &= ~JBOX_STATE_DEFERTEXT;
        box_textlayout layout;
        if (jbox_take_textlayout(b, &layout)) jbox_apply_textlayout(b, layout);
        // Comes after the text layout, so the rectangles are checked against the text the box now
        // has.
        jbox_validaterects(b);
    }
}

long jpatcher_getboxes(object *p, long *count, atom **boxes) {
    if (!count || !boxes) return -1;
    // Straight from the patcher's list: a patcher of thousands of boxes is
    // asked for them often (the file browser's List asks at each filter).
    if (!is_patcher(p) || !as_patcher(p)->boxes) {
        *count = 0;
        *boxes = nullptr;
        return 0;
    }
    return atoms_of_objects(*as_patcher(p)->boxes, [](t_jbox *b) { return &b->b_ob; }, count, boxes);
}

// A non-zero outletside selects cords leaving outlet index of b, zero those arriving at inlet
// index. Null out pointers give -1, while an object that is not a patcher gives an empty result
// and 0.
long jpatcher_getconnectedlines(object *p, t_jbox *b, long index, long outletside, long *count, atom **lines) {
    if (!count || !lines) return -1;
    std::vector<object *> items;
    if (is_patcher(p) && as_patcher(p)->lines)
        for (t_jpatchline *l : cords_of(p, b)) {
            // The box must be compared along with the number, since outlet 0 of one box and inlet
            // 0 of another share it. For index 0 on the inlet side, a cord leaving b at outlet 0
            // is not counted.
            if (outletside ? (l->box1 == b && l->outletnum == index) : (l->box2 == b && l->inletnum == index))
                items.push_back(&l->ob);
        }
    return atoms_of_objects(items, count, lines);
}

void jpatcher_forceboxname(object *p, t_jbox *b, symbol *name) {
    if (!is_patcher(p) || !b || !name) return;
    t_jbox *holder = jpatcher_getnamedbox(p, name);
    // The present holder loses the name first, so two boxes do not carry it at once. When b
    // already holds it, nothing is cleared.
    if (holder && holder != b) object_attr_setsym(holder, S("varname"), psyms().empty);
    object_attr_setsym(b, S("varname"), name);
}

void jpatcher_redraw(object *p) {
    if (is_patcher(p)) defer(p, as_method(redraw_deferred), nullptr, 0, nullptr);
}

void jpatcher_redrawqfn(object *p) {
    for (t_jbox *b : boxes_of(p)) jbox_boxnotifyredrawifspooled(b);
}

// Flag 1 accepts only visible views, 2 only views with a frame, and 4 goes on to the parents when
// this patcher has no match. Flags 5 thus give the nearest visible view here or above.
object *jpatcher_getview(object *p, long flags) {
    object *at = p;
    for (int depth = 0; depth < kMaxDepth && is_patcher(at); ++depth) {
        for (object *v : views_of(at)) {
            if ((flags & 1) && !object_attr_getlong(v, S("visible"))) continue;
            if (flags & 2) {
                void *frame = nullptr;
                // A view that lacks this method is treated as having no frame.
                if (zgetfn(v, S("getframecomponent_nosearch"))) frame = object_method(v, S("getframecomponent_nosearch"));
                if (!frame) continue;
            }
            return v;
        }
        if (!(flags & 4)) return nullptr;
        object *parent = jpatcher_getparentpatcher(at);
        if (parent == at) break;
        at = parent;
    }
    return nullptr;
}

long jpatcher_canbevisible(object *p) {
    if (!is_patcher(p)) return 0;
    object *first = jpatcher_getfirstview(p);
    // Without a view, having a parent decides. With a view and showrootpatcherontab set, the
    // answer is 1.
    if (!first || as_patcher(p)->showrootpatcherontab)
        return (first || jpatcher_getparentpatcher(p)) ? 1 : 0;
    object *root = zgetfn(first, S("rootpatcherview")) ? static_cast<object *>(object_method(first, S("rootpatcherview")))
                                                       : nullptr;
    // The answer is 0 only when the first view is its own root. A view that cannot name a root
    // leaves root null, which differs from first and gives 1.
    return root != first ? 1 : 0;
}

// Adds to whatever the caller's counter holds, so the caller must set it to zero before the first
// box.
void jpatcher_countfgboxes(t_jbox *b, long *counter) {
    if (b && counter && !b->b_background) ++*counter;
}

void jpatcher_countbgboxes(t_jbox *b, long *counter) {
    if (b && counter && b->b_background) ++*counter;
}

long jpatcher_setabstraction_fun(object *p, long flag) {
    // Any non-zero flag is stored as 1.
    if (is_patcher(p)) as_patcher(p)->abstraction = flag ? 1 : 0;
    return 0;
}

long jpatcher_noedit_fun(object *p) {
    if (is_patcher(p)) as_patcher(p)->noedit = 1;
    return 0;
}

long jpatcher_allowedit_fun(object *p) {
    if (is_patcher(p)) as_patcher(p)->noedit = 0;
    return 0;
}

}  // extern "C"

namespace qor::patcher {

// Tests p itself before its parents and returns the first patcher accepted. Null means that none
// was, so callers supply their own fallback.
object *nearest_patcher(object *p, bool (*accept)(object *)) {
    object *at = p;
    for (int depth = 0; is_patcher(at) && depth < kMaxDepth; ++depth) {
        if (accept(at)) return at;
        object *parent = jpatcher_getparentpatcher(at);
        if (parent == at) break;
        at = parent;
    }
    return nullptr;
}

// Prefers the patcher bound to pound_P, and otherwise takes the patcher of the box bound to
// pound_B.
object *creating_patcher() {
    auto *p = static_cast<object *>(psyms().pound_P->binding);
    if (is_patcher(p)) return p;
    auto *box = static_cast<object *>(psyms().pound_B->binding);
    // The order matters: the pointer must be non-null before magic is read, and the cast to a box
    // below relies on is_box having agreed.
    if (!box || box->magic != QOR_MAGIC || !is_box(box)) return nullptr;
    object *in = reinterpret_cast<t_jbox *>(box)->b_patcher;
    return is_patcher(in) ? in : nullptr;
}

// noedit on a patcher and every patcher below it.
void noedit_tree(object *p, bool on) {
    long result = 0;
    jpatcher_traverse_flags(p, on ? set_noedit : clear_noedit, nullptr, &result, 0);
}

}  // namespace qor::patcher

namespace qor::patcher {

namespace {

// "imbed" (box B): the patcher now sits in B.
void jpatcher_imbed(object *p, t_jbox *b) {
    if (!is_patcher(p) || !b) return;
    t_jpatcher *x = as_patcher(p);
    // A patcher goes into a second box only when it may be modified.
    if (x->box && !x->allowmod) {
        object_error(p, "patcher: already in a box");
        return;
    }
    // Set before the inner boxes and listeners are told, because jpatcher_getparentpatcher goes
    // through this field and they may ask for the parent.
    x->box = &b->b_ob;
    static symbol *const imbed = S("imbed");
    for (t_jbox *inner : boxes_of(p))
        if (method m = zgetfn(&inner->b_ob, imbed)) m(&inner->b_ob, b);
    jpatcher_patchernotify(p, imbed);
    object_notify(p, imbed, nullptr);
    if (object *q = b->b_patcher; is_patcher(q)) {
        // The host's flags only fill in those still zero and never clear one. With noedit 1 on the
        // host and 0 here the patcher gets 1; with 0 on the host and 1 here it keeps 1.
        if (!x->noedit) x->noedit = as_patcher(q)->noedit;
        if (!x->abstraction) x->abstraction = as_patcher(q)->abstraction;
        if (!x->allowmod) x->allowmod = as_patcher(q)->allowmod;
    }
    if (b->b_binbuf && b->b_binbuf->a_argc > 0)
        jpatcher_process_patcherattr_args(p, b->b_binbuf->a_argc, b->b_binbuf->a_argv);
    // A subpatcher read with "showontab" set joins its host's tabs now.
    static symbol *const tabimbedded = S("tabimbedded");
    if (method m = zgetfn(p, tabimbedded)) m(p);
}

// "subpatcher" (index): the patcher itself for index 0.
void *jpatcher_subpatcher(object *p, long index, void *) { return index == 0 ? p : nullptr; }

// "traverse" (function, data, out result): the function on the patcher, then
// on the patchers below it, depth first, until it answers non-zero.
void *jpatcher_traverse_message(object *p, t_jpatcher_traverse_fn fn, void *data, long *result) {
    jpatcher_traverse_flags(p, fn, data, result, 0);
    return nullptr;
}

// "traverseunique" (function, data, visited table, out result): as
// "traverse", but a patcher already in the table is not visited again, so a
// walk that shares the table meets each patcher once.
void *jpatcher_traverseunique(object *p, t_jpatcher_traverse_fn fn, void *data, t_hashtab *visited, long *result) {
    // Written first, so an early return, including the one for a patcher already visited, tells
    // the caller to go on.
    if (result) *result = 0;
    if (!is_patcher(p) || !fn || !visited) return nullptr;
    // The table is keyed by symbols, so the address is written out as decimal text: a patcher at
    // address 4096 has the key 4096.
    symbol *key = gensym(std::to_string(reinterpret_cast<uintptr_t>(p)).c_str());
    object *seen = nullptr;
    if (hashtab_lookup(visited, key, &seen) == 0) return nullptr;
    long stop = fn(p, data);
    // The patcher is entered before its boxes are walked, so a path leading back to it ends at the
    // lookup above. It is entered even when fn asked to stop.
    hashtab_storeflags(visited, key, p, 1);
    if (!stop) {
        // Carries the same table down to the patchers inside the boxes.
        t_jpatcher_traverse r{fn, data, 0, visited};
        for (t_jbox *b : boxes_of(p)) {
            if (jpatcher_traverse_iterfun(b, &r)) {
                stop = 1;
                break;
            }
        }
    }
    // A stop asked for by fn on this patcher is passed on with its own value; one from further
    // down is reported as 1.
    if (result) *result = stop;
    return nullptr;
}

}  // namespace

// Names must match exactly, and an unknown one gives null. The methods differ in their arguments,
// so the caller has to use each with the signature its message stands for.
method hierarchy_method(const char *name) {
    if (std::strcmp(name, "imbed") == 0) return as_method(jpatcher_imbed);
    if (std::strcmp(name, "subpatcher") == 0) return as_method(jpatcher_subpatcher);
    if (std::strcmp(name, "traverse") == 0) return as_method(jpatcher_traverse_message);
    if (std::strcmp(name, "traverseunique") == 0) return as_method(jpatcher_traverseunique);
    return nullptr;
}

void jpatcher_noedit_message(object *p) { noedit_tree(p, true); }

void jpatcher_allowedit_message(object *p, symbol *s) {
    // Unlocking takes effect only with the word please; any other symbol, or none, leaves the
    // whole tree as it is.
    if (s == gensym("please")) noedit_tree(p, false);
}

}  // namespace qor::patcher

extern "C" {

// Matches on both objects and the outlet but not on the inlet, so two cords from outlet 0 to
// inlets 0 and 1 of the same object both answer 1.
long jpatcher_linefromobjects_cb(t_jpatchline *l, t_jpatcher_linequery *q) {
    if (!l || !q) return 0;
    return (l->box1 && l->box2 && jbox_getobject(l->box1) == q->obj1 && jbox_getobject(l->box2) == q->obj2 &&
            l->outletnum == q->outlet)
               ? 1
               : 0;
}

void jpatcher_updatetallnewobj(t_jbox *b, object *p) {
    if (!b || object_classname(&b->b_ob) != psyms().newobj) return;
    object_method(&b->b_ob, S("updatetextmargins"), p);
    // Copied after the margins are updated, so the rectangle set again below is the current one.
    // The copy also keeps the values steady while jbox_setrect works on the box.
    const t_rect r = b->b_patching_rect;
    jbox_setrect(b, psyms().patching_rect, r.x, r.y, r.width, r.height);
    // The box's cords are told after the rectangle is set, so that they can follow it.
    if (is_patcher(p) && as_patcher(p)->lines)
        for (t_jpatchline *l : cords_of(p, b)) jpatchline_notifychanged(l);
    jbox_redraw(b);
}

void jpatcher_notifyview_fun(object *view, symbol *message) {
    if (view && message) object_notify(view, message, nullptr);
}

void jpatcher_dosetviewzoomfactor(object *view, double factor) { patcherview_set_zoomfactor(view, factor); }

void jpatcher_clearifunlocked(object *view, long *flag) {
    // The flag is only ever cleared. A caller that starts it at 1 and passes over several views
    // finds it still set only if none of them was unlocked.
    if (view && flag && !patcherview_get_locked(view)) *flag = 0;
}

}  // extern "C"
