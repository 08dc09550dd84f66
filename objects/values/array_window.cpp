// Array boxes that cut a flow of elements into arrays of a fixed size:
// array.stream (alias array.tuplewise) keeps a sliding window and sends it
// after every element once it is full; array.group collects consecutive
// groups and carries an incomplete one over to the next input.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "objects/values/array_family.h"

using qor::kernel::as_method;
using namespace qor::objects::values;
using namespace qor::objects::values::family;

namespace {

// --- array.stream, array.tuplewise ---------------------------------------------------------------------

struct t_stream {
    object ob;
    t_atom_long length;  // its magnitude is the window size, its sign the direction
    bool tuplewise;
    t_atom_long windows;  // sent since the last clear (tuplewise)
    void *proxy;
    long inletnum;
    void *number_outlet;
};
qorclass *g_stream = nullptr;

// The window size: the magnitude of the length, without overflow.
std::uint64_t window_size(const t_stream *x) {
    return x->length < 0 ? 0 - static_cast<std::uint64_t>(x->length) : static_cast<std::uint64_t>(x->length);
}

void *stream_new(symbol *s, long ac, atom *av) {
    auto *x = g_stream ? static_cast<t_stream *>(object_alloc(g_stream)) : nullptr;
    if (!x) return nullptr;
    x->number_outlet = outlet_new(&x->ob, nullptr);
    setup_box(&x->ob, false);
    x->proxy = proxy_new(&x->ob, 1, &x->inletnum);
    x->tuplewise = alias_index(s, {"array.tuplewise"}) == 0;
    if (list_count(ac, av) > 0) x->length = atom_int_value(av);
    return x;
}

void stream_free(t_stream *x) {
    if (x->proxy) freeobject(static_cast<object *>(x->proxy));
    x->proxy = nullptr;
}

void stream_clear(t_stream *x) {
    {
        locked l(&x->ob);
        if (t_atomarray *window = l.out(0)) atomarray_dispose_nolock(window);
        if (x->tuplewise) x->windows = 0;
    }
    if (!x->tuplewise) outlet_int(x->number_outlet, 0);
}

// The number outlet, then the window when it is full.
void stream_report(t_stream *x, bool full) {
    if (!x->tuplewise)
        outlet_int(x->number_outlet, full ? 1 : 0);
    else if (full)
        outlet_int(x->number_outlet, x->windows++);
    if (full) send_array_outlet(&x->ob, 0);
}

void stream_bang(t_stream *x) {
    for (bool first = true;; first = false) {
        bool full = false;
        {
            locked l(&x->ob);
            t_atomarray *in = l.in(0), *window = l.out(0);
            if (!in || !window) return;
            const std::uint64_t m = window_size(x);
            if (in->count == 0) {
                if (!first) return;
                full = static_cast<std::uint64_t>(window->count) >= m;
                l.unlock();
                stream_report(x, full);
                return;
            }
            // The element leaves the input without being freed: the window
            // takes its reference over; elements pushed out are released.
            atom e = in->atoms[0];
            atomarray_deleteindex_nolock(in, 0, 0);
            if (x->length >= 0) {
                atomarray_appendatoms_nolock(window, 1, &e);
                while (static_cast<std::uint64_t>(window->count) > m) atomarray_deleteindex_nolock(window, 0, 1);
            } else {
                atomarray_insertatom_atindex_nolock(window, 0, &e);
                while (static_cast<std::uint64_t>(window->count) > m)
                    atomarray_deleteindex_nolock(window, static_cast<long>(window->count) - 1, 1);
            }
            full = static_cast<std::uint64_t>(window->count) >= m;
        }
        stream_report(x, full);
    }
}

// A number at the length inlet sets the length and clears; at the left inlet
// it is a one-element input.
void stream_number(t_stream *x, atom a, long kind) {
    if (proxy_getinlet(&x->ob) == 1) {
        x->length = atom_int_value(&a);
        stream_clear(x);
    } else {
        arrayobj_setatoms(&x->ob, nullptr, 1, &a, kind);
    }
}

void stream_int(t_stream *x, t_atom_long n) {
    atom a;
    atom_setlong(&a, n);
    stream_number(x, a, ARRAYOBJ_KIND_INT);
}

void stream_float(t_stream *x, double f) {
    atom a;
    atom_setfloat(&a, f);
    stream_number(x, a, ARRAYOBJ_KIND_FLOAT);
}

void stream_assist(t_stream *x, void *, long io, long i, char *s) {
    if (io == assist_inlet)
        write_name(s, i == 0 ? "array in" : "length in");
    else if (i == 0)
        write_name(s, "streamed array out");
    else if (x->tuplewise)
        write_name(s, "0-based output index since the last clear message was received");
    else
        assist_text(s, "1 if %llu elements are defined", static_cast<unsigned long long>(window_size(x)));
}

void stream_helpname(t_stream *x, char *s) { write_name(s, x->tuplewise ? "array.tuplewise" : "array.stream"); }

// --- array.group -------------------------------------------------------------------------------------------

struct t_group {
    object ob;
    t_atom_long size;
};
qorclass *g_group = nullptr;

void *group_new(long n) {
    auto *x = g_group ? static_cast<t_group *>(object_alloc(g_group)) : nullptr;
    if (!x) return nullptr;
    intin(&x->ob, 1);
    setup_box(&x->ob, false);
    x->size = std::max<long>(n, 0);
    return x;
}

void group_in1(t_group *x, long n) { x->size = std::max<long>(n, 0); }

void group_clear(t_group *x) {
    locked l(&x->ob);
    if (t_atomarray *in = l.in(0)) atomarray_dispose_nolock(in);
    if (t_atomarray *acc = l.out(0)) atomarray_dispose_nolock(acc);
}

using group = std::vector<atom>;

void release_group(group &g) {
    for (atom &a : g)
        if (a.type == ATOM_OBJ && a.value.w_obj) object_release(a.value.w_obj);
    g.clear();
}

// The accumulator's atoms with their references, leaving it empty.
group take_all(t_atomarray *acc) {
    group g(acc->atoms, acc->atoms + acc->count);
    retain_objects(g.data(), static_cast<t_atom_long>(g.size()));
    atomarray_dispose_nolock(acc);
    return g;
}

// Makes the accumulator the group and sends it.
void send_group(t_group *x, group &g) {
    {
        locked l(&x->ob);
        if (!set_result(&x->ob, l.out(0), g.data(), static_cast<t_atom_long>(g.size()), "array.group")) return;
    }
    send_array_outlet(&x->ob, 0);
}

void group_bang(t_group *x) {
    std::vector<group> done;
    group rest;
    {
        locked l(&x->ob);
        t_atomarray *in = l.in(0), *acc = l.out(0);
        if (!in || !acc) return;
        if (in->count == 0) {
            // A bang without input flushes the incomplete group.
            l.unlock();
            send_array_outlet(&x->ob, 0);
            locked again(&x->ob);
            if (t_atomarray *a = again.out(0)) atomarray_dispose_nolock(a);
            return;
        }
        const t_atom_long n = x->size;
        if (n == 0) {
            retain_objects(in->atoms, in->count);
            atomarray_appendatoms_nolock(acc, static_cast<long>(in->count), in->atoms);
            atomarray_dispose_nolock(in);
            return;
        }
        t_atom_long at = 0;
        while (at < in->count) {
            // An accumulator already as long as the size (the size was
            // lowered since) completes at once rather than never.
            if (acc->count >= n) {
                done.push_back(take_all(acc));
                continue;
            }
            const t_atom_long k = std::min(in->count - at, n - acc->count);
            retain_objects(in->atoms + at, k);
            atomarray_appendatoms_nolock(acc, static_cast<long>(k), in->atoms + at);
            at += k;
            if (acc->count == n) done.push_back(take_all(acc));
        }
        if (acc->count > 0) rest = take_all(acc);
    }
    for (group &g : done) {
        send_group(x, g);
        release_group(g);
    }
    {
        locked l(&x->ob);
        if (t_atomarray *acc = l.out(0))
            set_result(&x->ob, acc, rest.data(), static_cast<t_atom_long>(rest.size()), "array.group");
        if (t_atomarray *in = l.in(0)) atomarray_dispose_nolock(in);
    }
    release_group(rest);
}

void group_assist(t_group *x, void *, long io, long i, char *s) {
    if (io != assist_inlet)
        write_name(s, "grouped array");
    else if (i == 0)
        write_name(s, "array in");
    else
        assist_text(s, "number of elements to group (currently %lld)", static_cast<long long>(x->size));
}

}  // namespace

namespace qor::objects::values {

void register_array_stream() {
    qorclass *c = declare({"array.stream", as_method(stream_new), as_method(stream_free), sizeof(t_stream),
                           args::atoms, 1, 1, as_method(stream_bang), ARRAYOBJ_NO_INT | ARRAYOBJ_NO_FLOAT});
    if (c) {
        class_addmethod(c, as_method(stream_clear), "clear", 0);
        class_addmethod(c, as_method(stream_int), "int", ARG_LONG, 0);
        class_addmethod(c, as_method(stream_float), "float", ARG_FLOAT, 0);
    }
    finish(g_stream, c, as_method(stream_assist), as_method(stream_helpname), {"array.tuplewise"});
}

void register_array_group() {
    qorclass *c = declare({"array.group", as_method(group_new), nullptr, sizeof(t_group), args::one_long, 1, 1,
                           as_method(group_bang)});
    if (c) {
        class_addmethod(c, as_method(group_clear), "clear", 0);
        class_addmethod(c, as_method(group_in1), "in1", ARG_DEFLONG, 0);
    }
    finish(g_group, c, as_method(group_assist));
}

}  // namespace qor::objects::values
