// Proxies: small objects behind an owner's inlets. Each message a proxy
// receives runs with the proxy's number as the calling thread's current inlet
// (and in the owner's slot, when it has one); nested deliveries see their own
// number and restore the outer one.
#include "kernel/messaging/inlet_outlet.h"
#include "kernel/model/dispatch.h"
#include "kernel/model/object_model.h"
#include "qor/qor_class.h"
#include "qor/qor_core.h"
#include "qor/qor_dispatch.h"
#include "qor/qor_inlet.h"
#include "qor/qor_object.h"
#include "qor/qor_outlet.h"
#include "qor/qor_symbols.h"

namespace qor::kernel {
namespace {

// Creating a proxy caches its owner's methods, and attaching it makes it the `who` of an inlet, so
// deliveries to that inlet reach the proxy. Each delivery goes through as_proxy, which publishes
// the proxy and its number in two thread-locals and then calls the owner. During that call the
// owner can read the number with proxy_getinlet. The send path zeroes it around the owner's own
// sends with the enteroutlet and exitoutlet pair.
struct t_proxy {
    object ob;
    long *slot;
    object *owner;
    long number;
    // Looked up once, in make_proxy, and null where the owner has no such method. A null list_fn
    // falls back to typedmess_long, the other three to an error.
    method int_fn, bang_fn, float_fn, list_fn;
    symbol *anything_map;
    t_inlet *inlet;
};

}  // namespace


namespace {

thread_local t_proxy *t_active_proxy = nullptr;
// Kept apart from the proxy's own number because proxy_enteroutlet_formaster zeroes it while the
// proxy stays active.
thread_local long t_active_number = 0;

using long_fn = void *(*)(void *, t_atom_long);
using double_fn = void *(*)(void *, double);
using bang_fn = void *(*)(void *);
using list_fn = void *(*)(void *, symbol *, long, atom *);

// Runs one delivery with the proxy's number in force.
template <class F>
void as_proxy(t_proxy *p, F &&f) {
    // If proxy 1 is running and its owner's work reaches proxy 2 on the same slot, the slot goes
    // 0, 1, 2, 1, 0. The proxy is read again after f returns, so it must outlive its delivery.
    long saved_slot = p->slot ? *p->slot : 0;
    if (p->slot) *p->slot = p->number;
    t_proxy *outer = t_active_proxy;
    long outer_number = t_active_number;
    t_active_proxy = p;
    t_active_number = p->number;
    f();
    t_active_proxy = outer;
    t_active_number = outer_number;
    if (p->slot) *p->slot = saved_slot;
}

void *proxy_bang(t_proxy *p) {
    as_proxy(p, [&] {
        if (p->bang_fn)
            fn_cast<bang_fn>(p->bang_fn)(p->owner);
        else
            object_error(p->owner, "doesn't understand \"%s\"", "bang");
    });
    return nullptr;
}

void *proxy_int(t_proxy *p, t_atom_long n) {
    as_proxy(p, [&] {
        if (p->int_fn)
            fn_cast<long_fn>(p->int_fn)(p->owner, n);
        else
            object_error(p->owner, "doesn't understand \"%s\"", "int");
    });
    return nullptr;
}

void *proxy_float(t_proxy *p, double f) {
    as_proxy(p, [&] {
        if (p->float_fn)
            fn_cast<double_fn>(p->float_fn)(p->owner, f);
        else
            object_error(p->owner, "doesn't understand \"%s\"", "float");
    });
    return nullptr;
}

void *proxy_list(t_proxy *p, symbol *s, long n, atom *argv) {
    as_proxy(p, [&] {
        if (p->list_fn)
            fn_cast<list_fn>(p->list_fn)(p->owner, s, n, argv);
        else
            typedmess_long(p->owner, iosyms().list, n, argv);
    });
    return nullptr;
}

void *proxy_anything(t_proxy *p, symbol *s, long n, atom *argv) {
    as_proxy(p, [&] {
        // The mapped name only picks the method; the method still receives the original selector
        // s.
        method m = p->anything_map ? zgetfn(p->owner, p->anything_map) : nullptr;
        if (m)
            fn_cast<list_fn>(m)(p->owner, s, n, argv);
        else
            typedmess_long(p->owner, s, n, argv);
    });
    return nullptr;
}

void *proxy_anythingmap(t_proxy *p, symbol *s) {
    p->anything_map = s;
    return nullptr;
}

// Returns 0 when the owner can take t and 1 when it cannot. A list sent to an owner with only an
// int method gives 0, because lists and numbers may be converted, but 1 from an OUTLET_EXACT
// outlet. A bang with neither a bang nor an anything method gives 1.
long proxy_checkin(t_proxy *p, t_outlet *x, symbol *t) {
    const io_symbols &s = iosyms();
    object *o = p->owner;
    if (t && zgetfn(o, t)) return 0;
    if (x && (x->flags & OUTLET_EXACT)) return 1;
    if (zgetfn(o, s.anything)) return 0;
    if (t != s.list && t != s.float_ && t != s.int_) return 1;
    return (zgetfn(o, s.int_) || zgetfn(o, s.float_)) ? 0 : 1;
}

qorclass *proxy_class() {
    // Built on the first call and kept, even when class_new fails: later calls then return the
    // same null, and make_proxy makes nothing.
    static qorclass *const c = [] {
        qorclass *k = class_new("proxy", nullptr, as_method(::proxy_free), sizeof(t_proxy), nullptr, 0);
        if (!k) return k;
        class_addmethod(k, as_method(proxy_bang), "bang", 0);
        class_addmethod(k, as_method(proxy_int), "int", ARG_LONG, 0);
        class_addmethod(k, as_method(proxy_float), "float", ARG_FLOAT, 0);
        class_addmethod(k, as_method(proxy_list), "list", ARG_ATOMS, 0);
        class_addmethod(k, as_method(proxy_anything), "anything", ARG_ATOMS, 0);
        class_addmethod(k, as_method(proxy_anythingmap), "anythingmap", ARG_DIRECT, 0);
        class_addmethod(k, as_method(proxy_checkin), "checkin", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// Whether a proxy of the owner sits in its inlet chain. Proxies follow the
// owner's own inlets, so the walk stops early.
bool has_proxy(object *owner) {
    qorclass *c = proxy_class();
    for (auto *i = static_cast<t_inlet *>(owner->inlet); i; i = i->next)
        if (i->who && is_object(i->who) && class_of_valid(static_cast<object *>(i->who)) == c &&
            static_cast<t_proxy *>(i->who)->owner == owner)
            return true;
    return false;
}

// Leaves the new proxy unattached. Callers hook it to an inlet afterwards, so has_proxy below sees
// only earlier proxies.
t_proxy *make_proxy(void *owner, long number, long *slot) {
    auto *o = static_cast<object *>(owner);
    qorclass *oc = checked_class_of(o);
    qorclass *c = proxy_class();
    auto *p = (oc && c) ? static_cast<t_proxy *>(object_alloc(c)) : nullptr;
    if (!p) return nullptr;
    const io_symbols &s = iosyms();
    p->slot = slot;
    // Outside any delivery the slot reads 0, the same answer proxy_getinlet gives then.
    if (slot) *slot = 0;
    p->owner = o;
    p->number = number;
    p->int_fn = zgetfn(o, s.int_);
    p->bang_fn = zgetfn(o, s.bang);
    p->float_fn = zgetfn(o, s.float_);
    p->list_fn = zgetfn(o, s.list);
    // The class flag and the rare bit are both set before the outlets are refreshed; the full send
    // path needs the two together to do its proxy bookkeeping.
    oc->flags |= CLASS_FLAG_PROXY;
    send_rare_set(SEND_RARE_PROXIES, true);
    // The owner's outlets leave the short path, which skips the proxy
    // bookkeeping. Once the owner has a proxy this was done, and outlets made
    // since took the class's flag when they were made: a box with thousands
    // of proxies walks its outlets once, not once per proxy.
    if (!oc->smallheader && !has_proxy(o))
        for (auto *out = static_cast<t_outlet *>(o->outlet); out; out = out->next) outlet_refresh_mode(out);
    return p;
}

// Whether the active proxy sits in the owner's inlet chain.
bool active_for(object *owner) {
    t_proxy *p = t_active_proxy;
    // The active proxy may belong to another object. If A's proxy 2 is running and A sends to B,
    // B's chain lacks that proxy, so B is told 0.
    if (!p || !owner || !is_object(owner)) return false;
    for (auto *i = static_cast<t_inlet *>(owner->inlet); i; i = i->next)
        if (i->who == p) return true;
    return false;
}

}  // namespace
}  // namespace qor::kernel

using namespace qor::kernel;

extern "C" {

void proxy_initclass(void) { proxy_class(); }

void *proxy_new(void *owner, long number, long *slot) {
    t_proxy *p = make_proxy(owner, number, slot);
    if (p) p->inlet = static_cast<t_inlet *>(inlet4(owner, p, nullptr, nullptr));
    return p;
}

void *proxy_append(void *owner, long number, long *slot) {
    t_proxy *p = make_proxy(owner, number, slot);
    if (p) p->inlet = static_cast<t_inlet *>(inlet_append(static_cast<object *>(owner), p, nullptr, nullptr));
    return p;
}

void *proxy_insert(void *owner, long number, long *slot, void *after) {
    t_proxy *p = make_proxy(owner, number, slot);
    // `after` is a proxy, not an inlet; without one, or if it has no inlet, previous is null.
    void *previous = after ? static_cast<t_proxy *>(after)->inlet : nullptr;
    if (p)
        p->inlet = static_cast<t_inlet *>(
            inlet_insert_after(static_cast<object *>(owner), p, nullptr, nullptr, previous));
    return p;
}

// Takes over an existing inlet instead of making one. With a null inlet the proxy stays unattached
// until proxy_setinletptr.
void *proxy_new_forinlet(void *owner, long number, long *slot, void *inlet) {
    t_proxy *p = make_proxy(owner, number, slot);
    if (p && inlet) {
        p->inlet = static_cast<t_inlet *>(inlet);
        p->inlet->who = p;
    }
    return p;
}

void *proxy_setinletptr(void *proxy, void *inlet) {
    auto *p = static_cast<t_proxy *>(proxy);
    t_inlet *old = p->inlet;
    // The old inlet goes back to the owner before the new one is claimed, so passing the same
    // inlet again still leaves it with the proxy.
    if (old) old->who = p->owner;
    p->inlet = static_cast<t_inlet *>(inlet);
    if (p->inlet) p->inlet->who = p;
    return old;
}

void *proxy_getinletptr(void *proxy) { return static_cast<t_proxy *>(proxy)->inlet; }

void proxy_delete(void *proxy) {
    auto *p = static_cast<t_proxy *>(proxy);
    if (!p) return;
    // The inlet goes too, even one adopted through proxy_new_forinlet. To keep it, detach it first
    // with proxy_setinletptr and null.
    if (p->inlet) inlet_delete(p->inlet);
    p->inlet = nullptr;
    freeobject(&p->ob);
}

void proxy_free(void *) {}

long proxy_getinlet(object *owner) { return active_for(owner) ? t_active_number : 0; }

// With proxy 2 active this returns 2 and sets 0, so a send that loops back into the owner's own
// inlet reads 0. The owner's slot is not touched.
long proxy_enteroutlet_formaster(object *owner) {
    if (!active_for(owner)) return 0;
    long old = t_active_number;
    t_active_number = 0;
    return old;
}

void proxy_exitoutlet_formaster(object *owner, long number) {
    // Compares pointers instead of walking the inlets: the send path calls this after its
    // receivers have run, when the owner may already be freed. A number of 0 means there is
    // nothing to restore.
    if (number && t_active_proxy && t_active_proxy->owner == owner) t_active_number = number;
}

}  // extern "C"
