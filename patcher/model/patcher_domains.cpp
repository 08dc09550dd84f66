// Patching domains: per-patcher dependency graphs of domain objects, the
// stock connection test and cord update handler, inlet and outlet arrays,
// and the preparation of a domain's class name space.
#include <algorithm>
#include <vector>

#include "kernel/messaging/inlet_outlet.h"
#include "kernel/messaging/symbol_by_text.h"
#include "patcher/model/patcher_records.h"
#include "qor/qor_patcherdomain.h"

namespace qor::patcher {
namespace {

// The graph of the object's patcher in the domain: registered in the name
// space of the patcher pointer, under the domain name.
symbol *graph_space(object *patcher) { return reinterpret_cast<symbol *>(patcher); }

// When the lookup fails, p keeps its initial null, so callers need only one null test.
object *patcher_of(object *x) {
    object *p = nullptr;
    object_obex_lookup(x, psyms().pound_P, &p);
    return p;
}

// Only looks up and creates nothing. A null answer covers an object without a patcher, a null
// domain and a graph not yet registered; patcherdomain_node_new tells these apart before it makes
// a graph.
t_multigraph *graph_of(object *x, symbol *domain) {
    object *p = patcher_of(x);
    if (!p || !domain) return nullptr;
    return static_cast<t_multigraph *>(object_findregistered(graph_space(p), domain));
}

// The domain questions a domain object answers.
symbol *domain_of(object *x, long outlet, long index) {
    // The first number picks the side: this file passes 1 with an outlet index and 0 with an inlet
    // index. Both numbers are widened to pointer size because they travel as pointer arguments of
    // the message.
    return static_cast<symbol *>(
        object_method(x, S("patcherdomain_getdomain"), reinterpret_cast<void *>(static_cast<intptr_t>(outlet)),
                      reinterpret_cast<void *>(static_cast<intptr_t>(index))));
}
t_multinode *node_of(object *x, symbol *domain, long outlet, long index) {
    // The null tests let callers chain the questions: a source that names no domain leads to null
    // nodes and a null graph, and one test at the end is enough.
    if (!x || !domain) return nullptr;
    return static_cast<t_multinode *>(object_method(x, S("patcherdomain_getmultinode"), domain,
                                                    reinterpret_cast<void *>(static_cast<intptr_t>(outlet)),
                                                    reinterpret_cast<void *>(static_cast<intptr_t>(index))));
}
t_multigraph *domain_graph(object *x, symbol *domain) {
    if (!x || !domain) return nullptr;
    return static_cast<t_multigraph *>(object_method(x, S("patcherdomain_getmultigraph"), domain));
}

// The entries start out null, and callers ask for one slot more than they fill so that the array
// ends in a null.
void **new_array(long entries) {
    return reinterpret_cast<void **>(sysmem_newptrclear(static_cast<long>(entries * static_cast<long>(sizeof(void *)))));
}

// An edge whose cord ends further right comes first; at the same x, the one
// ending lower.
t_atom_long cord_order(void *a, void *b) {
    // Answers 1 only when a must stand before b. For equal end points it answers 0 both ways,
    // which the sort needs for a valid ordering. Example: a cord ending at x 200 precedes one
    // ending at x 120.
    double ax = 0, ay = 0, bx = 0, by = 0;
    jpatchline_get_endpoint(static_cast<t_jpatchline *>(static_cast<t_multiedge *>(a)->data), &ax, &ay);
    jpatchline_get_endpoint(static_cast<t_jpatchline *>(static_cast<t_multiedge *>(b)->data), &bx, &by);
    if (ax != bx) return ax > bx ? 1 : 0;
    return ay > by ? 1 : 0;
}

// Sorts a copy of the pointers, then moves the edges within the node's own list, so the list
// itself is never rebuilt. An outlet out of range or a list with fewer than two edges is left
// alone.
void order_edges(t_multinode *node, long outlet) {
    if (outlet < 0 || outlet >= node->noutputs || !node->outputs) return;
    t_linklist *edges = node->outputs[outlet];
    if (!edges || linklist_getsize(edges) < 2) return;
    std::vector<t_multiedge *> v;
    for (long i = 0; i < linklist_getsize(edges); ++i) v.push_back(static_cast<t_multiedge *>(linklist_getindex(edges, i)));
    // Stable, so edges whose cords end at the same point keep the order they had.
    std::stable_sort(v.begin(), v.end(), [](t_multiedge *a, t_multiedge *b) { return cord_order(a, b) != 0; });
    for (size_t i = 0; i < v.size(); ++i) {
        // Put edge i in place by swapping it forward.
        for (long j = static_cast<long>(i); j < linklist_getsize(edges); ++j)
            if (linklist_getindex(edges, j) == v[i]) {
                // Entries before i are already final, so the search starts at i. Example: A B C
                // with sorted order C A B first swaps C and A, giving C B A, then swaps B and A,
                // giving C A B.
                if (j != static_cast<long>(i)) linklist_swap(edges, static_cast<long>(i), j);
                break;
            }
    }
}

void set_outlet_type(void *o, symbol *type) {
    auto *outlet = static_cast<kernel::t_outlet *>(o);
    if (!outlet) return;
    outlet->type = type;
    kernel::outlet_refresh_mode(outlet);
}

// The type of the outlet at position i: none without types, the first with
// a count of -1, else entry i when there is one.
symbol *type_at(long i, long ntypes, symbol **types) {
    // A count of 0 or an index past the end also gives null. With two types, position 2 has none.
    if (!types) return nullptr;
    if (ntypes == -1) return types[0];
    return i < ntypes ? types[i] : nullptr;
}

// Tells whether the class supplies the leftmost inlet itself. Inlet counts then include one inlet
// that has no proxy, and patcherdomain_inlets_resize subtracts it.
bool has_own_first_inlet(object *x) {
    qorclass *c = x ? object_class(x) : nullptr;
    return c && !c->noinlet;
}

}  // namespace
}  // namespace qor::patcher

using namespace qor::patcher;

extern "C" {

// Makes the node first, then finds or creates the graph it belongs to. The node is returned even
// when no graph could be had, for instance without a patcher; *graph is then null, so a caller
// must test the two separately.
t_multinode *patcherdomain_node_new(object *x, symbol *domain, long ninputs, long noutputs, t_multigraph **graph) {
    t_multinode *node = multinode_new(ninputs, noutputs, x, 1);
    if (!node) {
        if (graph) *graph = nullptr;
        return nullptr;
    }
    t_multigraph *g = graph_of(x, domain);
    object *p = patcher_of(x);
    if (!g && p && domain) {
        g = multigraph_new(p, 1);
        // A refused registration frees the newcomer.
        if (g) g = static_cast<t_multigraph *>(object_register(graph_space(p), domain, g));
    }
    if (g) multigraph_add(g, node);
    if (graph) *graph = g;
    return node;
}

// Takes the node out of its graph before freeing it, so the graph does not keep a pointer to a
// dead node. The node is freed even when no graph is found.
long patcherdomain_node_free(object *x, symbol *domain, t_multinode *node) {
    t_multigraph *g = graph_of(x, domain);
    // The graph goes with its last node; freeing it gives up its name.
    if (g && node && multigraph_remove(g, node) == 0) object_free(&g->ob);
    if (node) object_free(&node->ob);
    return 0;
}

// The source alone names the domain, and the destination must have a node in that same domain. A
// missing node on either side, or the same node on both, refuses the cord.
long patcherdomain_simple_connectionaccept(object *source, object *destination, long outlet, long inlet) {
    symbol *domain = source ? domain_of(source, 1, outlet) : nullptr;
    t_multinode *from = node_of(source, domain, 1, outlet);
    if (!from) return 0;
    t_multinode *to = node_of(destination, domain, 0, inlet);
    // Refused when the destination already feeds the source.
    return to && from != to && !multinode_hasdescendant(to, from) ? 1 : 0;
}

// Only the source end does the work; a call made on any other object returns at once, so one cord
// is not entered twice. Zero means accepted or nothing to do, and a non-zero answer comes only
// from a connection that failed.
long patcherdomain_simple_patchlineupdate(object *x, object *line, long updatetype, object *source, long outlet,
                                          object *destination, long inlet) {
    if (!x || x != source) return 0;
    symbol *domain = domain_of(x, 1, outlet);
    t_multigraph *g = domain_graph(x, domain);
    t_multinode *from = node_of(x, domain, 1, outlet);
    t_multinode *to = node_of(destination, domain, 0, inlet);
    // Every case needs the graph and both nodes. If one is missing the update is passed over and
    // answered with 0, so the cord is not refused for it.
    const bool complete = g && from && to;
    switch (updatetype) {
    case PATCHERDOMAIN_LINE_DISCONNECTED:
        if (complete) multigraph_disconnect(g, from, outlet, to, inlet);
        return 0;
    case PATCHERDOMAIN_LINE_CONNECTED: {
        if (!complete) return 0;
        // A destination node without inputs has no place for the edge, even at inlet 0.
        if (inlet == 0 && to->ninputs == 0) return -1;
        // Finding a loop does not refuse the cord here. The result of multigraph_connect decides,
        // and this flag only selects whether an error is posted with it.
        const bool loops = from == to || multinode_hasdescendant(to, from);
        const long r = multigraph_connect(g, from, outlet, to, inlet, line, 1);
        if (r != 0) {
            if (loops)
                object_error(x, "infinite loop connecting outlet %ld to (%s) inlet %ld", outlet,
                             object_classname(destination)->name, inlet);
            return r;
        }
        // The new edge has to be moved to the place its cord's end point gives it among the
        // outlet's other edges.
        order_edges(from, outlet);
        return 0;
    }
    case PATCHERDOMAIN_LINE_ORDERCHANGED:
        if (complete) order_edges(from, outlet);
        return 0;
    default: return 0;
    }
}

// The count includes the object's own first inlet, so count - 1 proxies are made. With a count of
// 1 or less *inlets stays null, as it does when memory runs out; the return value is 0 either way.
long patcherdomain_makeinlets(object *x, long count, void ***inlets, long *proxyarg) {
    if (!inlets) return 0;
    *inlets = nullptr;
    if (count <= 1) return 0;
    void **a = new_array(count);
    if (!a) return 0;
    // Proxies are made from the highest number down, and proxy n lands in slot n - 1. For a count
    // of 3, proxy 2 goes to a[1], proxy 1 to a[0], and a[2] is the closing null.
    for (long n = count - 1; n >= 1; --n) a[n - 1] = proxy_new(x, n, proxyarg);
    a[count - 1] = nullptr;
    *inlets = a;
    return 0;
}

long patcherdomain_makeoutlets_with_types(object *x, long count, void ***outlets, long ntypes, symbol **types) {
    if (!outlets) return 0;
    *outlets = nullptr;
    if (count < 1) return 0;
    void **a = new_array(count + 1);
    if (!a) return 0;
    // Rightmost first: each new outlet goes to the front.
    for (long j = 0; j < count; ++j) {
        symbol *type = type_at(j, ntypes, types);
        a[count - 1 - j] = outlet_new(x, type ? type->name : nullptr);
    }
    a[count] = nullptr;
    *outlets = a;
    return 0;
}

// One type for every outlet is passed as a count of -1 with a one-entry array. A null type passes
// no array at all, which leaves the outlets untyped.
long patcherdomain_makeoutlets(object *x, long count, void ***outlets, const char *type) {
    symbol *t = type ? gensym(type) : nullptr;
    return patcherdomain_makeoutlets_with_types(x, count, outlets, t ? -1 : 0, t ? &t : nullptr);
}

// Both counts include the object's own first inlet when its class has one. Going from 3 to 5 then
// means from 2 proxies to 4: the old two are carried over, and proxies 3 and 4 fill a[2] and a[3].
long patcherdomain_inlets_resize(object *x, long newcount, void ***inlets, long oldcount) {
    if (!inlets) return 0;
    // A count below zero is none: the array was written before its start.
    newcount = std::max(0L, newcount);
    oldcount = std::max(0L, oldcount);
    if (has_own_first_inlet(x)) {
        newcount = std::max(0L, newcount - 1);
        oldcount = std::max(0L, oldcount - 1);
    }
    void **old = *inlets;
    // Allocated before any proxy is touched, so a failure leaves the old array and its inlets as
    // they were.
    void **a = new_array(newcount + 1);
    if (!a) return 0;
    if (newcount >= oldcount) {
        for (long i = 0; i < oldcount; ++i) a[i] = old ? old[i] : nullptr;
        for (long n = oldcount + 1; n <= newcount; ++n) a[n - 1] = proxy_new(x, n, nullptr);
    } else {
        for (long i = oldcount - 1; i >= newcount; --i)
            if (old && old[i]) proxy_delete(old[i]);
        for (long i = 0; i < newcount; ++i) a[i] = old ? old[i] : nullptr;
    }
    a[newcount] = nullptr;
    // Only the old array goes; the proxies that were kept now belong to the new one.
    if (old) sysmem_freeptr(old);
    *inlets = a;
    return 0;
}

long patcherdomain_outlets_resize_with_types(object *x, long newcount, void ***outlets, long oldcount, long ntypes,
                                             symbol **types) {
    if (!outlets) return 0;
    // An old count below zero is none: outlets went before the array's start.
    oldcount = std::max(0L, oldcount);
    void **old = *outlets;
    // No outlets are represented by a null array, not by an empty one.
    if (newcount < 1) {
        for (long i = oldcount - 1; i >= 0; --i)
            if (old && old[i]) outlet_delete(old[i]);
        if (old) sysmem_freeptr(old);
        *outlets = nullptr;
        return 0;
    }
    void **a = new_array(newcount + 1);
    if (!a) return 0;
    const long kept = std::min(newcount, oldcount);
    for (long i = 0; i < kept; ++i) {
        a[i] = old ? old[i] : nullptr;
        // Kept outlets are retyped too, so a call without types clears the types they had.
        set_outlet_type(a[i], type_at(i, ntypes, types));
    }
    if (newcount > oldcount) {
        for (long i = oldcount; i < newcount; ++i) a[i] = outlet_append(x, nullptr, type_at(i, ntypes, types));
    } else {
        // Surplus outlets are deleted from the last one down, so those that stay keep their
        // positions.
        for (long i = oldcount - 1; i >= newcount; --i)
            if (old && old[i]) outlet_delete(old[i]);
    }
    a[newcount] = nullptr;
    if (old) sysmem_freeptr(old);
    *outlets = a;
    return 0;
}

long patcherdomain_outlets_resize(object *x, long newcount, void ***outlets, long oldcount, const char *type) {
    symbol *t = type ? gensym(type) : nullptr;
    return patcherdomain_outlets_resize_with_types(x, newcount, outlets, oldcount, t ? -1 : 0, t ? &t : nullptr);
}

// Walks to the first null entry, so the array must carry the closing null that the make and resize
// functions write.
long patcherdomain_freeinlets(object *, void **inlets) {
    if (!inlets) return 0;
    for (void **i = inlets; *i; ++i) proxy_delete(*i);
    sysmem_freeptr(inlets);
    return 0;
}

long patcherdomain_freeoutlets(object *, void **outlets) {
    // The outlets go with their object.
    if (outlets) sysmem_freeptr(outlets);
    return 0;
}

qorclass *patcherdomain_namespace_init(symbol *name_space, t_classfactory_fn fn) {
    if (!name_space) return nullptr;
    symbol *registry = gensym("jpatcher_classfactory");
    // The first factory registered for a name space stays; a later call with another function does
    // not replace it.
    if (fn && !object_findregistered(registry, name_space))
        if (object *f = jpatcher_classfactory_new(name_space, fn)) object_register(registry, name_space, f);
    // An existing newobj class shows the space is already prepared, so the box classes are not
    // copied again.
    if (qorclass *c = class_findbyname(name_space, psyms().newobj, nullptr)) return c;
    class_copy(psyms().box, psyms().newobj, name_space, psyms().newobj);
    class_copy(psyms().box, psyms().comment, name_space, psyms().comment);
    return class_findbyname(name_space, psyms().newobj, nullptr);
}

long patcherdomain_class_register(symbol *name_space, qorclass *c) {
    if (!c) return 0;
    // The box flag must be off while class_register runs. It is set afterwards whether or not it
    // was set before.
    c->flags &= ~CLASS_FLAG_BOX;
    class_register(name_space, c);
    c->flags |= CLASS_FLAG_BOX;
    return 0;
}

}  // extern "C"
