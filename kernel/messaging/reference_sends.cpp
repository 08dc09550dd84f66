// Two sends that serve each connection their own way, on the skeleton of the
// send path: reference sends, which pass an array or string object by name
// (a receiver that cannot take the reference gets a cast of the value), and
// grabbed messages, which deliver a message to an object while its outlets
// send through another object's outlets.
#include <atomic>
#include <vector>

#include "kernel/containers/named_values.h"
#include "kernel/messaging/inlet_outlet.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

using namespace qor::kernel;

namespace {

// The outlet fields saved while a target's outlets are substituted.
constexpr int kMaxSubstituted = 60;

std::atomic<char> g_postobjectcasts{0};

struct ref_symbols {
    symbol *array, *string, *list, *emptyarray, *emptystring, *outlet_class, *outlet_attr, *object_;
};
const ref_symbols &rsyms() {
    static const ref_symbols s{gensym("array"),       gensym("string"), gensym("list"),  gensym("emptyarray"),
                               gensym("emptystring"), gensym("outlet"), gensym("outlet"), gensym("object")};
    return s;
}

bool has_reference_flag(object *x) {
    qorclass *c = is_object(x) ? class_of_valid(x) : nullptr;
    return c && (c->flags & CLASS_FLAG_REFERENCE);
}

// Whether a receiver may fall back to its generic method: an inlet answers
// for its owner's class.
bool falls_back(object *r) {
    if (is_inlet(r)) return has_reference_flag(reinterpret_cast<t_inlet *>(r)->owner);
    return has_reference_flag(r);
}

// One reference send: the reference itself and the cast made for the first
// receiver that cannot take it.
struct reference_send {
    symbol *s;
    symbol *name;
    atom name_atom;

    enum class cast_kind { unmade, list, message, nothing, unconverted } kind = cast_kind::unmade;
    long count = 0;
    atom *atoms = nullptr;         // the converted atoms (owned), or null
    atom empty;                    // "emptyarray" or "emptystring"
    atom *cast = nullptr;          // what a list or message delivers
    long cast_count = 0;
    std::vector<object *> made;    // registered clones of nested values, freed after the send
    symbol *single = nullptr;      // "obj:<space>:<name>", made once when needed

    void make_cast(object *r) {
        const ref_symbols &rs = rsyms();
        bool is_array = s == rs.array;
        if (g_postobjectcasts.load(std::memory_order_relaxed))
            object_warn(r, "casting %s object to %s", s->name, is_array ? "list" : "symbol");
        char found = 0;
        long result = is_array ? array_toatoms(name, &count, &atoms, &found, &made)
                               : string_toatoms(name, &count, &atoms, &found);
        if (result == 0 && count > 0 && atoms) {
            cast = atoms;
            cast_count = count;
            short t = atoms[0].type;
            if (is_array && (t == ATOM_LONG || t == ATOM_FLOAT))
                kind = cast_kind::list;
            else if (t == ATOM_SYM)
                kind = cast_kind::message;
            else
                kind = cast_kind::nothing;
        } else if (found) {
            atom_setsym(&empty, is_array ? rs.emptyarray : rs.emptystring);
            cast = &empty;
            cast_count = 1;
            kind = cast_kind::message;
        } else {
            kind = cast_kind::unconverted;
        }
    }

    void call(t_dll *c, t_messlist *e, symbol *sel, long n, atom *argv) {
        send_monitor_copy(c, sel, n, argv);
        if (send_debug_target(c)) typedmess_fun(c->receiver, e, sel, n, argv);
    }

    void deliver(t_dll *c) {
        object *r = c->receiver;
        if (!is_object(r)) return;
        if (t_messlist *e = typedmess_lookup_quiet(r, s, falls_back(r) ? 0 : 1)) {
            call(c, e, s, 1, &name_atom);
            return;
        }
        if (kind == cast_kind::unmade) make_cast(r);
        switch (kind) {
            case cast_kind::list:
                if (t_messlist *e = typedmess_lookup_quiet(r, rsyms().list, 0))
                    call(c, e, rsyms().list, cast_count, cast);
                break;
            case cast_kind::message:
                if (t_messlist *e = typedmess_lookup_quiet(r, s, 0))
                    call(c, e, atom_getsym(cast), cast_count - 1, cast + 1);
                break;
            case cast_kind::unconverted:
                if (object_findregistered(s, name)) {
                    if (!single) single = reg_object_singlesym(s, name);
                    if (!single) break;
                    if (t_messlist *e = typedmess_lookup_quiet(r, single, 0)) call(c, e, single, 0, nullptr);
                } else if (t_messlist *e = typedmess_lookup_quiet(r, s, 0)) {
                    call(c, e, s, 1, &name_atom);
                }
                break;
            default:
                break;
        }
    }

    // Only what this send made is freed: the registered clones of nested
    // values and the atom block. Symbols that were elements of the array
    // itself are left alone, even when they name registered objects.
    void release() {
        for (object *o : made) freeobject(o);
        made.clear();
        if (atoms) sysmem_freeptr(atoms);
        atoms = nullptr;
    }
};

void deliver_reference(t_dll *c, void *context) { static_cast<reference_send *>(context)->deliver(c); }

// --- Grabbed messages ---------------------------------------------------------------------

struct grab {
    void *x;
    void *y;
    symbol *s;
    short argc;
    atom *argv;
};

// The outlet an object of the patcher's "outlet" box class stands for, or null.
t_outlet *outlet_box_target(object *owner) {
    qorclass *c = class_of_valid(owner);
    if (!c || c->smallheader || object_classname(owner) != rsyms().outlet_class) return nullptr;
    long ac = 0;
    atom *av = nullptr;
    t_outlet *found = nullptr;
    if (object_attr_getvalueof_imp(owner, rsyms().outlet_attr, &ac, &av, 0) == 0 && ac >= 1 && av &&
        av[0].type == ATOM_OBJ && is_outlet(av[0].value.w_obj))
        found = reinterpret_cast<t_outlet *>(av[0].value.w_obj);
    if (av) sysmem_freeptr(av);
    return found;
}

void deliver_grab(t_dll *c, void *context) {
    auto *g = static_cast<grab *>(context);
    object *target = c->receiver;
    if (is_inlet(target)) {
        object *owner = reinterpret_cast<t_inlet *>(target)->owner;
        if (!is_object(owner)) {
            object_error(nullptr, "grab: can only connect to leftmost inlet");
            return;
        }
        if (t_outlet *o = outlet_box_target(owner)) {
            // Each connection of the outlet the box stands for is served as
            // one of the grab's own: the debugger hears of it, and a stack
            // overflow stops the grab before the next.
            for (t_dll *d = o->connections; d;) {
                if (!connection_live(d)) {
                    d = d->next;
                    continue;
                }
                if (!send_debug_target(d)) return;
                t_dll *next = d->next;
                if (connection_live(d)) substmess(d->receiver, g->x, g->y, g->s, g->argc, g->argv);
                if (send_stopped(static_cast<t_outlet *>(g->x))) return;
                d = next;
            }
            return;
        }
        target = owner;
    }
    if (send_debug_target(c)) substmess(target, g->x, g->y, g->s, g->argc, g->argv);
}

void deliver_fan(t_dll *c, void *context) {
    auto *g = static_cast<grab *>(context);
    outlet_substmess(c->receiver, g->y, g->s, g->argc, g->argv);
}

}  // namespace

extern "C" {

// --- Reference sends ------------------------------------------------------------------------

void *outlet_object(void *x, symbol *s, symbol *name) {
    // Held by the debugger as the message "object" naming the selector and the value.
    atom held[2];
    atom_setsym(held, s);
    atom_setsym(held + 1, name);
    if (send_hold(static_cast<t_outlet *>(x), rsyms().object_, 2, held)) return reinterpret_cast<void *>(1);
    return real_outlet_object(x, s, name);
}

void *outlet_array(void *x, symbol *name) { return outlet_object(x, rsyms().array, name); }

void *outlet_string(void *x, symbol *name) { return outlet_object(x, rsyms().string, name); }

void *real_outlet_object(void *x, symbol *s, symbol *name) {
    const ref_symbols &rs = rsyms();
    if ((s != rs.array && s != rs.string) || !name) return nullptr;
    auto *o = static_cast<t_outlet *>(x);
    reference_send send{};
    send.s = s;
    send.name = name;
    atom_setsym(&send.name_atom, name);
    send_record_cache(o, s, 1, &send.name_atom);
    void *result = send_each(o, s, 1, &send.name_atom, deliver_reference, &send);
    send.release();
    return result;
}

char outlet_postobjectcasts(char on) { return g_postobjectcasts.exchange(on ? 1 : 0); }

// --- Grabbed messages -----------------------------------------------------------------------

void *outlet_substmess(void *x, void *y, symbol *s, short argc, atom *argv) {
    if (!s) return nullptr;
    grab g{x, y, s, argc, argv};
    return send_each(static_cast<t_outlet *>(x), s, argc, argv, deliver_grab, &g);
}

void *outlet_fanmess(void *x, void *y, symbol *s, short argc, atom *argv) {
    if (!s) return nullptr;
    grab g{x, y, s, argc, argv};
    return send_each(static_cast<t_outlet *>(x), s, argc, argv, deliver_fan, &g);
}

void substmess(object *target, void *x, void *y, symbol *s, short argc, atom *argv) {
    if (!is_object(target) || !s) return;
    qorclass *c = class_of_valid(target);
    t_dll *saved_connections[kMaxSubstituted];
    symbol *saved_types[kMaxSubstituted];
    int substituted = 0;
    // Objects with the small header have no outlets to substitute.
    if (c && !c->smallheader) {
        auto *own = static_cast<t_outlet *>(target->outlet);
        auto *sub = static_cast<t_outlet *>(y);
        while (own && sub && substituted < kMaxSubstituted) {
            saved_connections[substituted] = own->connections;
            saved_types[substituted] = own->type;
            own->connections = sub->connections;
            own->type = sub->type;
            outlet_refresh_mode(own);
            ++substituted;
            if (!sub->next || sub->next == x) break;
            own = own->next;
            sub = sub->next;
        }
    }
    if (t_messlist *e = typedmess_lookup_quiet(target, s, 0))
        typedmess_fun(target, e, s, argc, argv);
    else
        object_error(target, "doesn't understand \"%s\"", s->name);
    auto *own = substituted ? static_cast<t_outlet *>(target->outlet) : nullptr;
    for (int i = 0; i < substituted && own; ++i, own = own->next) {
        own->connections = saved_connections[i];
        own->type = saved_types[i];
        outlet_refresh_mode(own);
    }
}

}  // extern "C"
