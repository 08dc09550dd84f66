// Inlets: the forwarding objects behind an object's second and further
// inlets, their chain (whose first entry carries the owner's extension
// table), typed and untyped delivery, the acceptance test that typed outlets
// consult, and the list of connections that arrive at each inlet.
#include <atomic>

#include "kernel/foundation/atoms.h"
#include "kernel/messaging/inlet_outlet.h"
#include "kernel/model/object_model.h"
#include "qor/qor_class.h"
#include "qor/qor_core.h"
#include "qor/qor_dispatch.h"
#include "qor/qor_inlet.h"
#include "qor/qor_legacy.h"
#include "qor/qor_obex.h"
#include "qor/qor_object.h"
#include "qor/qor_outlet.h"
#include "qor/qor_symbols.h"

namespace qor::kernel {
namespace {

// A field added to io_symbols needs a line here too. The table starts zeroed, so a forgotten
// symbol stays null, and a test such as i->type == s.list would then match every untyped inlet,
// whose type is null as well.
io_symbols make_symbols() {
    io_symbols s{};
    s.empty_marker = gensym("<empty>");
    s.array = gensym("array");
    s.emptyarray = gensym("emptyarray");
    s.emptystring = gensym("emptystring");
    s.fixfix = gensym("fixfix");
    s.freelinesconnectedto = gensym("freelinesconnectedto");
    s.qorapplication = gensym("qorapplication");
    s.outlet_root = gensym("outlet_root");
    s.stack = gensym("stack");
    s.tracing = gensym("tracing");
    s.bang = gensym("bang");
    s.int_ = gensym("int");
    s.float_ = gensym("float");
    s.list = gensym("list");
    s.anything = gensym("anything");
    s.checkin = gensym("checkin");
    s.userconnect = gensym("userconnect");
    s.monitor = gensym("monitor");
    s.setdata = gensym("setdata");
    s.obex_container = gensym("obex_container");
    s.string = gensym("string");
    s.errordismissed = gensym("errordismissed");
    s.pound_P = gensym("#P");
    s.pound_B = gensym("#B");
    s.inletinfo = gensym("inletinfo");
    return s;
}

t_inlet *as_inlet(void *x) { return static_cast<t_inlet *>(x); }

// Answers the empty symbol for a null owner, so that callers can print ->name without a test of
// their own.
symbol *owner_name(object *owner) { return owner ? object_classname(owner) : gensym(""); }

// The free function of the extension container, which frees the table an
// entry carries and unlinks the entry from its owner's chain: the same work
// an inlet's free function does.
method layout_free() {
    // Runs once: a container made without an owner gives up its class's free function and is freed
    // again. The answer is kept for good, even a null one, in which case inlet_free skips its last
    // step.
    static const method m = [] {
        object *k = obex_container_new(nullptr);
        qorclass *c = k ? object_class(k) : nullptr;
        method f = c ? c->freefun : nullptr;
        if (k) freeobject(k);
        return f;
    }();
    return m;
}

// Fills in the receiver, type and method but neither the owner nor the link, which are left to
// c_inlet_new.
t_inlet *make_inlet(void *who, symbol *type, symbol *sel) {
    qorclass *c = inlet_class();
    auto *i = c ? static_cast<t_inlet *>(object_alloc(c)) : nullptr;
    if (!i) return nullptr;
    i->who = who;
    i->type = type;
    // The method is resolved once, here, so a typed inlet calls it without a look-up for each
    // message. Without a selector fn is nullfn; untyped delivery does not read fn but searches the
    // receiver each time.
    i->fn = sel ? getfn(static_cast<object *>(who), sel) : as_method(nullfn);
    return i;
}

t_inlet *first_of(object *owner) { return static_cast<t_inlet *>(owner->inlet); }

using long_fn = void *(*)(void *, t_atom_long);
using double_fn = void *(*)(void *, double);
using bang_fn = void *(*)(void *);
using fixfix_fn = void *(*)(void *, t_atom_long, t_atom_long);
using list_fn = void *(*)(void *, symbol *, long, atom *);

// Untyped delivery of a message through the receiver's lookup with fallback.
void forward_message(t_inlet *i, symbol *s, short n, atom *argv) {
    auto *who = static_cast<object *>(i->who);
    if (!who) return;
    t_messlist *e = typedmess_lookup_quiet(who, s, 0);
    if (!e) {
        object_error(who, "doesn't understand \"%s\"", s->name);
        return;
    }
    typedmess_fun(who, e, s, n, argv);
}

}  // namespace

io_symbols g_iosyms{};
bool g_iosyms_ready = false;

void iosyms_init() {
    // Interning is idempotent, so a race between two first callers is harmless.
    g_iosyms = make_symbols();
    std::atomic_thread_fence(std::memory_order_release);
    // The flag goes up last: iosyms() tests it alone, so raising it before the table is filled
    // would hand out null symbols.
    g_iosyms_ready = true;
}

qorclass *inlet_class() {
    // The class is built at the first call by c_setup, c_inlet and c_install, in that order, and
    // then read back from the selector slot of the message list's first entry. It is null when the
    // install yields no list, which is why the makers test it before allocating.
    static qorclass *const c = [] {
        t_messlist *list = nullptr;
        c_setup(nullptr, nullptr, 0, nullptr);
        c_inlet();
        c_install(&list);
        return list ? reinterpret_cast<qorclass *>(list[0].selector) : nullptr;
    }();
    return c;
}

bool is_inlet(const void *p) { return is_object(p) && class_of_valid(static_cast<const object *>(p)) == inlet_class(); }

bool is_container(const void *p) {
    // A container sits in the same chain and is handled through the same layout as an inlet, so
    // only its class name tells the two apart. Inlets are ruled out first by comparing class
    // pointers.
    return is_object(p) && !is_inlet(p) && object_classname(const_cast<void *>(p)) == iosyms().obex_container;
}

void inlet_deliver_long(t_inlet *i, t_atom_long n) {
    const io_symbols &s = iosyms();
    // Each cast must match the argument the method takes, since integers and doubles are passed
    // differently. A 3 sent to a "float" inlet therefore calls a double_fn with 3.0. An untyped
    // inlet without a receiver drops the number, and a type other than int or float is an error
    // reported on the owner.
    if (i->type == s.int_)
        fn_cast<long_fn>(i->fn)(i->who, n);
    else if (i->type == s.float_)
        fn_cast<double_fn>(i->fn)(i->who, static_cast<double>(n));
    else if (!i->type) {
        if (i->who) fn_cast<long_fn>(getfn(static_cast<object *>(i->who), s.int_))(i->who, n);
    } else
        object_error(i->owner, "inlet: int: wrong message or type %s", i->type->name);
}

void inlet_deliver_float(t_inlet *i, double f) {
    const io_symbols &s = iosyms();
    if (i->type == s.float_)
        fn_cast<double_fn>(i->fn)(i->who, f);
    else if (i->type == s.int_)
        fn_cast<long_fn>(i->fn)(i->who, saturate_to_long(f));
    else if (!i->type) {
        if (i->who) fn_cast<double_fn>(getfn(static_cast<object *>(i->who), s.float_))(i->who, f);
    } else
        object_error(i->owner, "inlet: float: wrong message or type %s", i->type->name);
}

}  // namespace qor::kernel

using namespace qor::kernel;

extern "C" {

// --- Making, finding and freeing ------------------------------------------------------------------

void *c_inlet_new(object *owner, void *who, symbol *type, symbol *sel) {
    // The new inlet goes to the head of the chain, so an owner makes its inlets from the last to
    // the first: making A and then B leaves B, A, and inlet_nth answers B for 1 and A for 2. A
    // null owner gives an inlet that is on no chain.
    t_inlet *i = make_inlet(who, type, sel);
    if (!i) return nullptr;
    i->owner = owner;
    if (owner) {
        t_inlet *f = first_of(owner);
        // The chain's first entry carries the extension table, so it moves to the inlet about to
        // become first. Clearing the old pointer leaves the table with one holder; otherwise
        // freeing the container below would free a table still in use.
        if (f && f->extension) {
            i->extension = f->extension;
            f->extension = nullptr;
        }
        // A container is only there to hold the table while the owner has no inlets, so it goes
        // once a real one exists. The head is read again because the container has taken itself
        // off the chain.
        if (f && is_container(f)) {
            freeobject(reinterpret_cast<object *>(f));  // unlinks itself
            f = first_of(owner);
        }
        i->next = f;
        owner->inlet = i;
    }
    return i;
}

// Adds at the tail, so inlets are made from first to last, the reverse of c_inlet_new. The owner
// must not be null. Allocation comes first, so that a failure leaves the chain and the table as
// they were.
void *inlet_append(object *owner, void *who, symbol *type, symbol *sel) {
    qorclass *c = inlet_class();
    auto *i = c ? static_cast<t_inlet *>(object_alloc(c)) : nullptr;
    if (!i) return nullptr;
    t_inlet *f = first_of(owner);
    if (f && is_container(f)) {
        i->extension = f->extension;
        f->extension = nullptr;
        if (f->next)
            object_error(nullptr, "%s: inlet obex_container should be only inlet, but is not",
                         owner_name(owner)->name);
        // Emptying the chain by hand makes the walk below stop at owner->inlet itself, so the new
        // inlet lands first, where the table it has just taken over belongs.
        owner->inlet = nullptr;
        f->owner = nullptr;  // already unlinked
        freeobject(reinterpret_cast<object *>(f));
    }
    i->who = who;
    i->type = type;
    i->fn = sel ? getfn(static_cast<object *>(who), sel) : as_method(nullfn);
    i->owner = owner;
    // The walk follows the links rather than the inlets, so an empty chain needs no case of its
    // own: the link to fill is then owner->inlet.
    auto **link = reinterpret_cast<t_inlet **>(&owner->inlet);
    while (*link) link = &(*link)->next;
    *link = i;
    return i;
}

// Cuts the chain behind previous so that inlet_append finds its tail there, then joins the rest on
// again. With A, B, C and previous A, the chain is cut to A, grows to A, D and ends as A, D, B, C.
// The previous inlet must be on this owner's chain; null means the head.
void *inlet_insert_after(object *owner, void *who, symbol *type, symbol *sel, void *previous) {
    if (!previous) return c_inlet_new(owner, who, type, sel);
    t_inlet *p = as_inlet(previous);
    t_inlet *rest = p->next;
    p->next = nullptr;
    auto *i = static_cast<t_inlet *>(inlet_append(owner, who, type, sel));
    // If the append failed, the cut has to be undone, or the inlets behind previous would be lost
    // to the owner.
    if (i)
        i->next = rest;
    else
        p->next = rest;
    return i;
}

long inlet_count(object *x) {
    qorclass *c = checked_class_of(x);
    // The object itself is its leftmost inlet and counts as 1 unless its class sets noinlet. With
    // two inlets on the chain the answer is 3, and a lone container adds nothing.
    long n = (c && c->noinlet) ? 0 : 1;
    t_inlet *f = first_of(x);
    if (!f || is_container(f)) return n;
    for (; f; f = f->next) ++n;
    return n;
}

void *inlet_nth(object *x, long index) {
    if (!x) return nullptr;
    t_inlet *f = first_of(x);
    if (f && is_container(f)) return nullptr;
    if (index == 0) return x;
    // The object is inlet 0, so the chain's first entry is 1: index 3 takes two steps. An index
    // past the end runs f to null, while a negative one takes no step and is refused by the test
    // below.
    for (long k = 1; f && k < index; ++k) f = f->next;
    return index > 0 ? f : nullptr;
}

// Only the receiver changes. The method in fn was found for the earlier one, so a typed inlet
// needs a new receiver that the same method fits; an untyped inlet looks its method up at each
// message.
void inlet_to(void *inlet, void *who) { as_inlet(inlet)->who = who; }

void inlet_chain(void *inlet) {
    t_inlet *i = as_inlet(inlet);
    // When the inlet forwards straight into an outlet, the outlet remembers which inlet feeds it,
    // so that a walk can go back across the boundary. Any other receiver is left alone.
    if (is_outlet(i->who)) static_cast<t_outlet *>(i->who)->chained_inlet = i;
}

// Works in three steps: check that the owner really has this inlet on its chain, disconnect the
// outlets that still send here, then run the container's free function to free the table and
// unlink the entry.
void inlet_free(void *inlet) {
    t_inlet *i = as_inlet(inlet);
    object *owner = i->owner;
    if (owner) {
        if (!is_object(owner)) {
            post_bad_object(owner);
            bug("inlet: %s: didn't find it", "");
            i->owner = nullptr;
        } else {
            t_inlet *f = first_of(owner);
            while (f && f != i) f = f->next;
            if (!f) {
                bug("inlet: %s: didn't find it", owner_name(owner)->name);
                // With the owner cleared, the free function at the end does not try to unlink an
                // entry from a chain it is not on.
                i->owner = nullptr;
            }
        }
    }
    // Outlets still connected here must not keep a freed receiver.
    while (auto *src = static_cast<t_dll *>(i->sources)) {
        outlet_rm(reinterpret_cast<void *>(src->fn), reinterpret_cast<object *>(i));
        // Disconnecting normally takes the entry off the list through inlet_notify. If it is still
        // at the head it is removed by hand, since the loop would otherwise meet the same entry
        // forever.
        if (i->sources == src) {
            i->sources = src->next;
            freeobject(&src->ob);
        }
    }
    if (method m = layout_free()) fn_cast<void (*)(t_inlet *)>(m)(i);
}

// Removes one inlet from an owner that lives on: its patch cords go first, then the owner's table
// is handed to another entry, and only then is the inlet freed, because freeing it frees any table
// it still carries.
void inlet_delete(void *inlet) {
    t_inlet *i = as_inlet(inlet);
    object *owner = i->owner;
    if (owner) {
        object *patcher = nullptr, *box = nullptr;
        object_obex_lookup(owner, iosyms().pound_P, &patcher);
        object_obex_lookup(owner, iosyms().pound_B, &box);
        // Both the patcher and the box are needed to name the cords to free; an owner whose table
        // lacks either gets no call.
        if (patcher && box)
            object_method(patcher, iosyms().freelinesconnectedto, box, nullptr, i, nullptr, nullptr, nullptr,
                          nullptr, nullptr);
    }
    if (i->extension && owner) {
        if (i->next) {
            i->next->extension = i->extension;
            i->extension = nullptr;
        } else if (auto *k = reinterpret_cast<t_inlet *>(obex_container_new(owner))) {
            k->extension = i->extension;
            i->extension = nullptr;
            // The container has to follow the inlet so that it becomes the chain's first entry,
            // the place where the table is looked for, once the inlet is unlinked.
            i->next = k;
        }
        // Without a container the table stays with the inlet and goes with it
        // rather than being left behind unowned.
    }
    freeobject(reinterpret_cast<object *>(i));
}

// --- Delivery --------------------------------------------------------------------------------------

void inlet_bang(void *inlet) {
    t_inlet *i = as_inlet(inlet);
    const io_symbols &s = iosyms();
    // A bang is not converted: a typed inlet takes it only when its type is "bang", and other
    // types report an error on the owner.
    if (i->type == s.bang)
        fn_cast<bang_fn>(i->fn)(i->who);
    else if (!i->type) {
        if (i->who) fn_cast<bang_fn>(getfn(static_cast<object *>(i->who), s.bang))(i->who);
    } else
        object_error(i->owner, "inlet: bang: wrong message %s", i->type->name);
}

void inlet_int(void *inlet, t_atom_long n) { inlet_deliver_long(as_inlet(inlet), n); }

void inlet_float(void *inlet, double f) { inlet_deliver_float(as_inlet(inlet), f); }

void inlet_fixfix(void *inlet, t_atom_long a, t_atom_long b) {
    t_inlet *i = as_inlet(inlet);
    const io_symbols &s = iosyms();
    if (i->type == s.fixfix)
        fn_cast<fixfix_fn>(i->fn)(i->who, a, b);
    else if (!i->type) {
        if (i->who) fn_cast<fixfix_fn>(getfn(static_cast<object *>(i->who), s.fixfix))(i->who, a, b);
    } else
        object_error(i->owner, "inlet: fixfix: wrong message or type %s", i->type->name);
}

void inlet_list(void *inlet, symbol *, short n, atom *argv) {
    t_inlet *i = as_inlet(inlet);
    const io_symbols &s = iosyms();
    // The selector passed in is ignored, and the receiver is told "list" whatever the caller
    // named.
    if (i->type == s.list)
        fn_cast<list_fn>(i->fn)(i->who, s.list, n, argv);
    else if (!i->type)
        forward_message(i, s.list, n, argv);
    else
        object_error(i->owner, "inlet: list: wrong message or type");
}

void inlet_anything(void *inlet, symbol *sel, short n, atom *argv) {
    t_inlet *i = as_inlet(inlet);
    if (!sel) return;
    // The type is compared with the selector itself, so an inlet typed "foo" takes foo messages
    // and refuses the rest. An untyped inlet passes any selector on.
    if (i->type == sel)
        fn_cast<list_fn>(i->fn)(i->who, sel, n, argv);
    else if (!i->type)
        forward_message(i, sel, n, argv);
    else
        object_error(i->owner, "inlet: wrong message or type");
}

// Answers 0 to accept a connection of type t and non-zero to refuse it. An int outlet is accepted
// by a float inlet, because delivery converts between the two, but the same outlet with
// OUTLET_EXACT set gets 1.
long inlet_checkin(void *inlet, void *outlet, symbol *t) {
    t_inlet *i = as_inlet(inlet);
    auto *x = static_cast<t_outlet *>(outlet);
    const io_symbols &s = iosyms();
    bool exact = x && (x->flags & OUTLET_EXACT);
    if (i->type) {
        if (exact) return i->type == t ? 0 : 1;
        if (i->type == t) return 0;
        if (t == s.int_ && i->type == s.float_) return 0;
        if (t == s.float_ && i->type == s.int_) return 0;
        if (t == s.list && (i->type == s.int_ || i->type == s.float_)) return 0;
        return 1;
    }
    auto *who = static_cast<object *>(i->who);
    if (who && !is_object(who)) {
        bug("zgetfn (%s): corrupt object", s.checkin->name);
        return 1;
    }
    // An untyped inlet leaves the choice to its receiver: a "checkin" method there decides, and
    // its answer is passed on unchanged.
    if (who && zgetfn(who, s.checkin))
        return reinterpret_cast<t_ptr_int>(object_method(who, s.checkin, x, t, nullptr, nullptr, nullptr, nullptr,
                                                         nullptr, nullptr));
    // With no opinion from the receiver, an ordinary outlet is accepted. An exact one is accepted
    // only if the inlet's owner has a method named after t.
    if (!exact) return 0;
    if (!i->owner) return 1;
    if (!is_object(i->owner)) {
        bug("zgetfn (%s): corrupt object", t ? t->name : "");
        return 0;
    }
    return zgetfn(i->owner, t) ? 0 : 1;
}

// One entry serves both directions: a non-null connection adds a source, a null one removes the
// source that stands for the outlet.
void inlet_notify(void *inlet, void *outlet, void *connection) {
    t_inlet *i = as_inlet(inlet);
    if (connection) {
        if (!is_outlet(outlet)) {
            object_error(nullptr, "inlet: can only be connected to outlets");
            return;
        }
        // A duplicate is reported but still added.
        for (auto *src = static_cast<t_dll *>(i->sources); src; src = src->next)
            if (reinterpret_cast<void *>(src->fn) == outlet) bug("inlet_notify: already in table");
        t_dll *e = dll_new();
        if (!e) return;
        e->receiver = static_cast<object *>(connection);
        e->fn = reinterpret_cast<method>(outlet);
        e->next = static_cast<t_dll *>(i->sources);
        if (e->next) e->next->prev = e;
        i->sources = e;
        return;
    }
    // New entries go in at the head, so this removes the outlet's newest entry and stops; an
    // outlet listed twice keeps its older one.
    for (auto *src = static_cast<t_dll *>(i->sources); src; src = src->next) {
        if (reinterpret_cast<void *>(src->fn) != outlet) continue;
        if (i->sources == src) i->sources = src->next;
        freeobject(&src->ob);
        return;
    }
    bug("disconnect: not in inlet");
    ::post("inlet:");
    for (auto *src = static_cast<t_dll *>(i->sources); src; src = src->next) {
        ::post(" ");
        ::post("%s", owner_name(reinterpret_cast<t_outlet *>(src->fn)->owner)->name);
    }
}

void stdinletinfo(object *, void *, long index, char *cold) {
    // Inlet 0 is the hot one. For it nothing is written, so *cold keeps the value the caller put
    // there.
    if (cold && index != 0) *cold = 1;
}

// --- Inlet makers -----------------------------------------------------------------------------------

void *inlet_new(void *owner, const char *selector) {
    // One name serves as both the accepted type and the method called on the owner. A null
    // selector makes an untyped inlet.
    symbol *s = selector ? gensym(selector) : nullptr;
    return c_inlet_new(static_cast<object *>(owner), owner, s, s);
}

// Here the accepted type (in) and the method called (out) are named apart: with "int" and "in1",
// an integer arriving calls the target's in1 method.
void *inlet4(void *owner, void *target, const char *in, const char *out) {
    return c_inlet_new(static_cast<object *>(owner), target, in ? gensym(in) : nullptr, out ? gensym(out) : nullptr);
}

namespace {
// The number becomes a single digit in the method's name, hence the range 1 to 9. intin(owner, 3)
// makes an inlet of type int that calls the owner's "in3".
void *numbered_inlet(void *owner, short n, const char *prefix, symbol *type) {
    if (n < 1 || n > 9) {
        ::post("- external object error:");
        ::post("inlet %ld out of range", static_cast<long>(n));
        return nullptr;
    }
    // The names "in1" to "in9" and "ft1" to "ft9", made once: every box of an
    // operator asks for one.
    static symbol *const names[2][9] = {
        {gensym("in1"), gensym("in2"), gensym("in3"), gensym("in4"), gensym("in5"), gensym("in6"), gensym("in7"),
         gensym("in8"), gensym("in9")},
        {gensym("ft1"), gensym("ft2"), gensym("ft3"), gensym("ft4"), gensym("ft5"), gensym("ft6"), gensym("ft7"),
         gensym("ft8"), gensym("ft9")}};
    symbol *name = nullptr;
    if (prefix[0] == 'i' && prefix[1] == 'n' && !prefix[2]) {
        name = names[0][n - 1];
    } else if (prefix[0] == 'f' && prefix[1] == 't' && !prefix[2]) {
        name = names[1][n - 1];
    } else {
        // Other prefixes must have two characters, as both are copied: "xy" with n 4 gives "xy4",
        // interned at each call.
        const char text[4] = {prefix[0], prefix[1], static_cast<char>('0' + n), 0};
        name = gensym(text);
    }
    return c_inlet_new(static_cast<object *>(owner), owner, type, name);
}
}  // namespace

void *intin(void *owner, short n) { return numbered_inlet(owner, n, "in", iosyms().int_); }

void *floatin(void *owner, short n) { return numbered_inlet(owner, n, "ft", iosyms().float_); }

}  // extern "C"

extern "C" void inletoutlet_init(void) {
    // The symbols of the inlet and outlet code; the per-thread send record
    // needs no key of its own.
    qor::kernel::iosyms();
}
