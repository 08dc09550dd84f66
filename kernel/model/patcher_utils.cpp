// Patcher walks and box questions for code outside the patcher layer.
#include <cstdlib>
#include <vector>

#include "kernel/model/object_model.h"
#include "qor/qor.h"

using namespace qor::kernel;

namespace {

// psyms() fills these by position, so a member added or moved here needs the same change in its
// initialiser list. Otherwise names end up under the wrong members.
struct patcher_symbols {
    symbol *getvnewobj, *getparent, *traverseunique, *subpatcher, *bpatcher, *newobj, *understands, *pound_P,
        *pound_D, *arguments, *toppatcher, *firstview, *dictionary;
};

// The local static is filled once, on the first call, even when several threads arrive together.
// After that a name test is a pointer comparison.
const patcher_symbols &psyms() {
    static const patcher_symbols s{gensym("getvnewobj"), gensym("getparent"),   gensym("traverseunique"),
                                   gensym("subpatcher"), gensym("bpatcher"),    gensym("newobj"),
                                   gensym("understands"), gensym("#P"),         gensym("#D"),
                                   gensym("arguments"),  gensym("toppatcher"), gensym("firstview"),
                                   gensym("dictionary")};
    return s;
}

constexpr long kVisitedSlots = 59;

// Made once. If linklist_new fails, the null is kept and not tried again, which is why each user
// of the list tests it.
t_linklist *toplevel_list() {
    static t_linklist *list = [] {
        t_linklist *l = linklist_new();
        if (l) linklist_flags(l, OWNFLAG_KEEP);  // the patchers are the patcher layer's
        return l;
    }();
    return list;
}

// The object a patcher answers through an out argument, or null.
object *ask_object(object *patcher, symbol *selector) {
    // Starts as null, so a method that writes nothing reads as "no such object".
    object *answer = nullptr;
    object_method_imp(patcher, selector, &answer, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return answer;
}

// The top-level patchers as they are now; the walk checks each again before
// it uses it, as a callback may free or open patchers.
std::vector<object *> toplevel_snapshot(t_linklist *list) {
    std::vector<object *> out;
    const t_atom_long n = linklist_getsize(list);
    for (t_atom_long i = 0; i < n; ++i)
        if (void *p = linklist_getindex(list, static_cast<long>(i))) out.push_back(static_cast<object *>(p));
    return out;
}

}  // namespace

extern "C" {

// Makes both statics ahead of use. The other functions would also make them on demand.
void patcherutils_init(void) {
    psyms();
    toplevel_list();
}

void patcherutils_addtoplevelpatcher(object *patcher) {
    if (t_linklist *list = toplevel_list(); list && patcher) linklist_append(list, patcher);
}

void patcherutils_removetoplevelpatcher(object *patcher) {
    if (t_linklist *list = toplevel_list(); list && patcher) linklist_chuckobject(list, patcher);
}

// Works as an iterator: start with *index at 0 and call until null comes back. A call that reaches
// the method raises *index by one, so with 0 the method is asked for subpatcher 0 and the caller
// holds 1. The early returns leave the index alone.
object *object_subpatcher(object *x, long *index, void *arg) {
    if (!index || !is_object(x)) return nullptr;
    qorclass *c = class_of_valid(x);
    t_messlist *e = c ? class_fastmess(c, psyms().subpatcher) : nullptr;
    if (!e || !e->fun) return nullptr;
    const long n = (*index)++;
    // The method's declared argument type picks the calling convention: a typed method gets the
    // number in an atom and answers in one, any other takes number and arg directly. The cast
    // keeps a type code above 127 from comparing as negative.
    if (static_cast<unsigned char>(e->argtypes[0]) == ARG_ATOMSRET) {
        atom a, rv;
        atom_setlong(&a, n);
        // Preset to a long, so a method that leaves the answer unset fails the ATOM_OBJ test below
        // and yields null.
        atom_setlong(&rv, 0);
        using typed_fn = t_qor_err (*)(object *, symbol *, long, atom *, atom *);
        fn_cast<typed_fn>(e->fun)(x, psyms().subpatcher, 1, &a, &rv);
        return rv.type == ATOM_OBJ ? rv.value.w_obj : nullptr;
    }
    using direct_fn = void *(*)(object *, long, void *);
    return static_cast<object *>(fn_cast<direct_fn>(e->fun)(x, n, arg));
}

long patcher_eachdo(t_patcher_eachfn fn, void *arg) {
    const patcher_symbols &s = psyms();
    t_linklist *list = toplevel_list();
    if (!list) return 0;
    // One table serves the whole walk and goes to every traverseunique call, so a patcher reached
    // by two routes can be recognised.
    t_hashtab *visited = hashtab_new(kVisitedSlots);
    if (!visited) return 0;
    hashtab_flags(visited, OWNFLAG_KEEP);
    for (object *top : toplevel_snapshot(list)) {
        // The address is looked up in the list before is_object examines it, as a callback may
        // have freed the patcher since the snapshot.
        if (linklist_objptr2index(list, top) < 0 || !is_object(top)) continue;  // gone meanwhile
        for (long index = 0;;) {
            object *sub = object_subpatcher(top, &index, nullptr);
            if (!sub) break;
            // A patcher in a box or inside another patcher is walked from there.
            if (sub == top && (ask_object(top, s.getvnewobj) || ask_object(top, s.getparent))) continue;
            long stop = 0;
            object_method_imp(sub, s.traverseunique, reinterpret_cast<void *>(fn), arg, visited, &stop, nullptr, nullptr,
                              nullptr, nullptr);
            if (stop) break;
        }
    }
    // The table goes, but the patchers noted in it belong to others and stay.
    hashtab_chuck(visited);
    return 0;
}

long isbpatcher(object *x) { return x && object_classname(x) == psyms().bpatcher ? 1 : 0; }

// Asks the object in a "newobj" box whether it understands a message: -1 for yes, 0 for no or for
// any failure. The answer may be a long, a float or a symbol with a number in it. A float 0.5 is
// cut to 0 and means no; the symbol "12abc" reads as 12 and means yes; "abc" gives a warning and
// no.
long newex_knows(object *box, symbol *selector) {
    if (!box || !selector || object_classname(box) != psyms().newobj) return 0;
    atom a, rv;
    atom_setsym(&a, selector);
    atom_setlong(&rv, 0);
    if (object_method_typed(box, psyms().understands, 1, &a, &rv) != 0) return 0;
    t_atom_long n = 0;
    switch (rv.type) {
        case ATOM_LONG: n = rv.value.w_long; break;
        case ATOM_FLOAT: n = static_cast<t_atom_long>(rv.value.w_float); break;
        case ATOM_SYM: {
            const char *text = rv.value.w_sym ? rv.value.w_sym->name : "";
            char *end = nullptr;
            n = std::strtoll(text, &end, 10);
            if (end == text) {
                warn("%s: bad number", text);
                n = 0;
            }
            break;
        }
        default: break;
    }
    return n ? -1 : 0;
}

// Rewrites argv in place from the "arguments" attribute of the patcher stored under "#P" in the
// object. It returns -1 without an object or patcher. A null argv is accepted and changes nothing.
long object_replaceargs(object *x, long argc, atom *argv, char marker, char makesym) {
    object *patcher = nullptr;
    if (!x || object_obex_lookup(x, psyms().pound_P, &patcher) != 0 || !patcher) return -1;
    long ac = 0;
    atom *av = nullptr;
    // Starting from a zero count and a null pointer, the call hands back an array that this
    // function owns, freed once the last argument is done.
    object_attr_getvalueof(patcher, psyms().arguments, &ac, &av);
    for (long i = 0; argv && i < argc; ++i) atom_replacearg(argv + i, ac, av, marker, makesym, 0);
    if (av) sysmem_freeptr(av);
    return 0;
}

long is_loading_patcher_or_in_ui_command(void) {
    const patcher_symbols &s = psyms();
    auto *d = static_cast<object *>(s.pound_D->binding);
    // A symbol's binding can point to anything, so the class is checked before the pointer is used
    // as a dictionary.
    if (!d || !is_object(d) || object_classname(d) != s.dictionary) return 0;
    atom a;
    if (dictionary_getatom(reinterpret_cast<t_dictionary *>(d), s.pound_P, &a) != 0 || a.type != ATOM_OBJ ||
        !a.value.w_obj)
        return 0;
    object *top = object_attr_getobj(a.value.w_obj, s.toppatcher);
    if (!top || !object_attr_getobj(top, s.firstview)) return 1;  // no view yet: still loading
    // Follows the contexts outwards through previous, so an enclosing UI command or load counts
    // too, not just the innermost context.
    for (t_eventcontext *c = eventcontext_get(); c; c = c->previous) {
        if (c->kind == EVENTCONTEXT_CLASS_UI && c->variant == EVENTCONTEXT_VARIANT_COMMAND) return 1;
        if (c->kind == EVENTCONTEXT_CLASS_LOADING) return 1;
    }
    return 0;
}

// Reports success with no atoms, so a reader of the attribute sees an empty value rather than an
// error. The atom pointer is left as it was.
t_qor_err object_attr_obsolete_getter(object *, object *, long *argc, atom **) {
    if (argc) *argc = 0;
    return 0;
}

t_qor_err object_attr_obsolete_setter(object *, object *, long, atom *) { return 0; }

void object_method_obsolete(object *, symbol *, long, atom *) {}

}  // extern "C"
