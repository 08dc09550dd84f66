// Revealing objects in their patchers. Views are reached only by messages
// ("getnthview", "getholder", "openassoc", "showtab", "vis", "tinge",
// "inspector" and the "selectedboxes" attribute), so any view class serves.
#include "app/console/reveal.h"

#include <algorithm>
#include <vector>

#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace {

using qor::kernel::is_object;

// The atoms of one "tinge" hold this many objects; more are not highlighted.
constexpr long kMostShown = 256;

struct reveal_symbols {
    symbol *pound_P = gensym("#P"), *pound_B = gensym("#B"), *newobj = gensym("newobj");
    symbol *bpatcher = gensym("bpatcher"), *bpatcher_holder = gensym("bpatcher_holder");
    symbol *numviews = gensym("numviews"), *getnthview = gensym("getnthview"), *getholder = gensym("getholder");
    symbol *getassoc = gensym("getassoc"), *openassoc = gensym("openassoc");
    symbol *nobox = gensym("nobox"), *patcherview = gensym("patcherview");
    symbol *vis = gensym("vis"), *showtab = gensym("showtab"), *tinge = gensym("tinge");
    symbol *inspector = gensym("inspector"), *selectedboxes = gensym("selectedboxes");
};

const reveal_symbols &rsyms() {
    static const reveal_symbols s;
    return s;
}

bool answers(object *x, symbol *selector) { return is_object(x) && zgetfn(x, selector) != nullptr; }

object *obex_entry(object *x, symbol *key) {
    object *found = nullptr;
    if (!is_object(x) || object_obex_lookup(x, key, &found) != 0) return nullptr;
    return found;
}

// The patcher that holds x: its "#P", or for an object box or a user-interface
// box, the "#P" of the object in the box.
object *patcher_of(object *x) {
    const reveal_symbols &s = rsyms();
    if (object *p = obex_entry(x, s.pound_P)) return p;
    if (!is_object(x)) return nullptr;
    qorclass *c = object_class(x);
    const bool box = object_classname(x) == s.newobj || (c && (c->flags & CLASS_FLAG_UIOBJECT));
    if (!box) return nullptr;
    object *inner = jbox_getobject(reinterpret_cast<t_jbox *>(x));
    return inner && inner != x ? obex_entry(inner, s.pound_P) : nullptr;
}

object *assoc_of(object *patcher) {
    object *assoc = nullptr;
    if (answers(patcher, rsyms().getassoc)) object_method(patcher, rsyms().getassoc, &assoc);
    return assoc;
}

object *open_assoc(object *assoc, object *patcher) {
    return static_cast<object *>(object_method(assoc, rsyms().openassoc, patcher));
}

// For a patcher inside a box-embedded patcher: the first of its views that
// has a window of its own (a holder that is not a bpatcher's); else the view
// its owner opens, or a new one; else the first embedded view.
object *window_view_of_embedded(object *p) {
    const reveal_symbols &s = rsyms();
    object *embedded = nullptr;
    const long n = object_attr_getlong(p, s.numviews);
    for (long i = 0; i < n; ++i) {
        auto *view = static_cast<object *>(object_method(p, s.getnthview, i));
        if (!view) continue;
        object *holder = nullptr;
        object_method(view, s.getholder, &holder);
        if (holder && object_classname(holder) != s.bpatcher_holder) return view;
        if (!embedded) embedded = view;
    }
    object *assoc = assoc_of(p);
    object *view = answers(assoc, s.openassoc) ? open_assoc(assoc, p) : nullptr;
    if (!view) {
        atom a;
        atom_setobj(&a, p);
        view = static_cast<object *>(object_new_typed(s.nobox, s.patcherview, 1, &a));
    }
    return view ? view : embedded;
}

// Reveals with the window opened, except in the host-sequencer edition,
// which only uses views that are already there.
long vis_for_edition() { return (qor_target_flags_get() & QOR_TARGET_QTX) ? 0 : 1; }

void show(long count, object **objects, atom *text, long vis) {
    if (count < 1 || !objects) return;
    object *view = object_reveal(objects[0], vis);
    if (!view) return;
    const long n = std::min(count, kMostShown);
    std::vector<atom> atoms(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i) atom_setobj(&atoms[static_cast<size_t>(i)], objects[i]);
    object_method(view, rsyms().tinge, n, atoms.data(), text, 1L, 1L);
}

}  // namespace

extern "C" {

object *object_reveal(object *x, long vis) {
    const reveal_symbols &s = rsyms();
    object *p = patcher_of(x);
    if (!p) return nullptr;
    if (!vis) return jpatcher_get_firstview(p);
    object *view = jpatcher_containedwithin(p, s.bpatcher, 0) ? window_view_of_embedded(p)
                                                               : jpatcher_get_firstview(p);
    // An owner that opens its patchers itself (a subpatcher's window, say) decides.
    object *assoc = assoc_of(p);
    if (answers(assoc, s.openassoc)) {
        if (object *opened = open_assoc(assoc, p)) return opened;
        view = nullptr;
    }
    if (view) {
        // A view that is not a tab of its window is brought forward itself.
        const long tab = answers(view, s.showtab) ? reinterpret_cast<long>(object_method(view, s.showtab)) : -1;
        if (tab != 0) object_method(view, s.vis);
        return view;
    }
    object_method(p, s.vis);
    return jpatcher_get_firstview(p);
}

void object_show(long count, object **objects, atom *text) { show(count, objects, text, vis_for_edition()); }

void object_show_ifvisible(long count, object **objects, atom *text) { show(count, objects, text, 0); }

void object_select(void *, object **objects) {
    if (!objects) return;
    object *view = object_reveal(objects[0], vis_for_edition());
    object *box = view ? obex_entry(objects[0], rsyms().pound_B) : nullptr;
    if (!box) return;
    patcherview_set_locked(view, 0);
    atom a;
    atom_setobj(&a, box);
    object_attr_setvalueof(view, rsyms().selectedboxes, 1, &a);
}

void *object_inspect(long count, object **objects) {
    if (count < 1 || !objects) return nullptr;
    object *view = object_reveal(objects[0], 1);
    if (!view) return nullptr;
    std::vector<atom> boxes;
    for (long i = 0; i < count; ++i)
        if (object *box = obex_entry(objects[i], rsyms().pound_B)) {
            boxes.emplace_back();
            atom_setobj(&boxes.back(), box);
        }
    object_method_typed(view, rsyms().inspector, static_cast<long>(boxes.size()), boxes.data(), nullptr);
    return nullptr;
}

}  // extern "C"
