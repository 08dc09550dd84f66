// The dependency multigraph: nodes with numbered inputs and outputs, edges,
// graphs with their heads and tails, the traversal, dependency chains and the
// scheduler that hands nodes to worker threads.
#include "kernel/containers/multigraph.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "kernel/containers/containers.h"
#include "kernel/model/object_model.h"
#include "qor/qor_class.h"
#include "qor/qor_core.h"
#include "qor/qor_hashtab.h"
#include "qor/qor_linklist.h"
#include "qor/qor_memory.h"
#include "qor/qor_obex.h"
#include "qor/qor_object.h"
#include "qor/qor_symbols.h"
#include "qor/qor_threads.h"

using namespace qor::kernel;

namespace {

// --- Classes and symbols ---------------------------------------------------------------

struct node_classes_t {
    qorclass *node;
    qorclass *edge;
    qorclass *scheduler;
};

qorclass *make_class(const char *name, method mnew, method mfree, long size) {
    qorclass *c = class_new(name, mnew, mfree, size, nullptr, ARG_ATOMS, 0);
    if (c) class_register(gensym("nobox"), c);
    return c;
}

// Nodes, edges and schedulers are made by their own functions only: a creation
// from atoms would hand those a symbol and atoms for nodes and counts.
const node_classes_t &node_classes() {
    static const node_classes_t classes{
        make_class("multinode", nullptr, as_method(multinode_free), sizeof(t_multinode)),
        make_class("multiedge", nullptr, as_method(multiedge_free), sizeof(t_multiedge)),
        make_class("multigraph_scheduler", nullptr, as_method(multigraph_scheduler_free),
                   sizeof(t_multigraph_scheduler)),
    };
    return classes;
}

qorclass *graph_class() {
    static qorclass *const c =
        make_class("graph", as_method(multigraph_new), as_method(multigraph_free), sizeof(t_multigraph));
    return c;
}

struct graph_symbols {
    symbol *add = gensym("add");
    symbol *remove = gensym("remove");
    symbol *connect = gensym("connect");
    symbol *disconnect = gensym("disconnect");
};

const graph_symbols &gsyms() {
    static const graph_symbols s;
    return s;
}

template <typename T>
T *new_instance(qorclass *c) {
    return c ? static_cast<T *>(object_alloc(c)) : nullptr;
}

// --- Nodes, ports and edges ----------------------------------------------------------------

// The release rule of the containers for an item owned by one flag word.
void release_data(t_atom_long flags, void *data) {
    if (!data || (flags & (OWNFLAG_KEEP | OWNFLAG_DATA))) return;
    if (flags & OWNFLAG_MEMORY)
        sysmem_freeptr(data);
    else
        freeobject(static_cast<object *>(data));
}

t_atom_long at_least_zero(t_atom_long n) { return n > 0 ? n : 0; }

// Gives one side of a node `count` ports: the lists of indices below both
// counts are carried over, new indices get new lists, the lists of dropped
// indices are released (their edges are left alone). A side whose array
// cannot be made ends up without ports.
void resize_ports(t_linklist ***lists, t_atom_long *have, t_atom_long count) {
    count = at_least_zero(count);
    if (count == *have) return;
    t_linklist **old = *lists;
    t_linklist **made = nullptr;
    if (count > 0 && static_cast<uint64_t>(count) <= PTRDIFF_MAX / sizeof(t_linklist *))
        made = reinterpret_cast<t_linklist **>(
            sysmem_newptrclear(static_cast<unsigned long>(count) * sizeof(t_linklist *)));
    if (!made) count = 0;
    const t_atom_long kept = old ? (count < *have ? count : *have) : 0;
    for (t_atom_long i = 0; i < count; ++i) made[i] = i < kept ? old[i] : linklist_new();
    if (old) {
        for (t_atom_long i = kept; i < *have; ++i)
            if (old[i]) linklist_chuck(old[i]);
        sysmem_freeptr(old);
    }
    *lists = made;
    *have = count;
}

// The list of port i, or null when i is out of range or the list is missing.
t_linklist *port(t_linklist **lists, t_atom_long count, t_atom_long i) {
    return lists && i >= 0 && i < count ? lists[i] : nullptr;
}

void lower(t_atom_long &count) {
    if (count > 0) --count;
}

void take_edge_out(t_multiedge *e, t_multinode *except) {
    if (t_multinode *s = e->source; s && s != except)
        if (t_linklist *l = port(s->outputs, s->noutputs, e->outlet)) linklist_chuckobject(l, e);
    if (t_multinode *d = e->destination; d && d != except)
        if (t_linklist *l = port(d->inputs, d->ninputs, e->inlet)) linklist_chuckobject(l, e);
}

// --- Graph helpers -------------------------------------------------------------------------

struct counts {
    t_atom_long v[2];
    explicit counts(const t_multinode *n) : v{n->nincoming, n->noutgoing} {}
};

bool holds(t_multigraph *g, t_multinode *n) { return g->nodes && linklist_objptr2index(g->nodes, n) >= 0; }

// Disconnects, through the graph, every edge at the node's ports of one side.
void disconnect_side(t_multigraph *g, t_linklist **lists, t_atom_long count) {
    for (t_atom_long i = 0; i < count; ++i) {
        t_linklist *l = port(lists, count, i);
        if (!l) continue;
        while (void *e = linklist_getindex(l, 0)) {
            // An edge its source does not list cannot be found by its fields:
            // it only leaves this list.
            if (multiedge_disconnect_fun(e, g) != 0) linklist_chuckobject(l, e);
        }
    }
}

void disconnect_all(t_multigraph *g, t_multinode *n) {
    disconnect_side(g, n->inputs, n->ninputs);
    disconnect_side(g, n->outputs, n->noutputs);
}

// A table of nodes keyed by address, holding numbers; it frees nothing and
// tells no one.
t_hashtab *node_table(long slots) {
    t_hashtab *t = hashtab_new(slots);
    if (t) hashtab_flags(t, OWNFLAG_KEEP | OWNFLAG_SILENT);
    return t;
}

symbol *key_of(const void *p) { return static_cast<symbol *>(const_cast<void *>(p)); }

t_atom_long lookup(t_hashtab *t, const void *key) {
    t_atom_long v = 0;
    hashtab_lookuplong(t, key_of(key), &v);
    return v;
}

void store(t_hashtab *t, const void *key, t_atom_long v) { hashtab_storelong(t, key_of(key), v); }

// The nodes at the other end of a node's edges on one side, port by port and
// edge by edge, appended to out.
void neighbours(const t_multinode *n, bool upstream, std::vector<t_multinode *> &out) {
    struct collect {
        static t_atom_long fn(void *e, void *arg) {
            auto *c = static_cast<collect *>(arg);
            auto *edge = static_cast<t_multiedge *>(e);
            if (t_multinode *m = c->upstream ? edge->source : edge->destination) c->out->push_back(m);
            return 0;
        }
        bool upstream;
        std::vector<t_multinode *> *out;
    } c{upstream, &out};
    t_linklist **lists = upstream ? n->inputs : n->outputs;
    const t_atom_long count = upstream ? n->ninputs : n->noutputs;
    for (t_atom_long i = 0; i < count; ++i)
        if (t_linklist *l = port(lists, count, i)) linklist_funall(l, collect::fn, &c);
}

// --- Traversal -------------------------------------------------------------------------------

// How much stack one traversal may use for its descent. Without visit-once a
// traversal is passed every path, and a loop would be followed round for
// ever; the descent path guard below stops loops, this stops a chain deeper
// than the stack can hold.
constexpr uintptr_t kTraversalStack = 256 * 1024;

struct path_step {
    const t_multinode *node;
    const path_step *outer;
};

struct traversal {
    long flags;
    t_linklist_fn fn;
    void *arg;
    t_hashtab *seen = nullptr;       // with visit-once: every item passed
    const path_step *path = nullptr; // the nodes being descended from, innermost first
    uintptr_t stack_start = 0;
    t_atom_long depth = 0;
    t_atom_long cut_at = 0;  // the depth at which the stack ran short
    bool stopped = false;
};

bool on_path(const path_step *p, const t_multinode *n) {
    for (; p; p = p->outer)
        if (p->node == n) return true;
    return false;
}

// With visit-once, whether the item is new (and records it).
bool first_time(traversal &t, void *item) {
    if (!(t.flags & MULTINODE_ITER_ONCE) || !t.seen) return true;
    if (hashtab_hasentry(t.seen, key_of(item))) return false;
    store(t.seen, item, 1);
    return true;
}

void pass(traversal &t, void *item) {
    if (t.fn(item, t.arg) && (t.flags & MULTINODE_ITER_STOP)) t.stopped = true;
}

void descend(traversal &t, const t_multinode *node);

t_atom_long visit_edge(void *e, void *state) {
    auto &t = *static_cast<traversal *>(state);
    auto *edge = static_cast<t_multiedge *>(e);
    // Read before fn runs: fn may disconnect and free the edge.
    t_multinode *next = (t.flags & MULTINODE_ITER_UPSTREAM) ? edge->source : edge->destination;
    void *item = (t.flags & MULTINODE_ITER_EDGES) ? e
                 : (t.flags & MULTINODE_ITER_DATA) ? (next ? next->data : nullptr)
                                                   : static_cast<void *>(next);
    if (!first_time(t, item)) return 0;
    pass(t, item);
    if (!t.stopped && next && !(t.flags & MULTINODE_ITER_NEIGHBOURS)) descend(t, next);
    return t.stopped ? 1 : 0;
}

void descend(traversal &t, const t_multinode *node) {
    const bool up = t.flags & MULTINODE_ITER_UPSTREAM;
    if ((up ? node->nincoming : node->noutgoing) == 0) return;
    // Without visit-once, a node already on the way down closes a loop: its
    // item has been passed once more; going round again would never end.
    // (Visit-once ends by itself: every descent follows a new item.)
    if (!(t.flags & MULTINODE_ITER_ONCE) && on_path(t.path, node)) return;
    if (t.stack_start - reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) > kTraversalStack) {
        t.cut_at = t.depth;
        return;
    }
    const path_step step{node, t.path};
    t.path = &step;
    ++t.depth;
    t_linklist **lists = up ? node->inputs : node->outputs;
    const t_atom_long count = up ? node->ninputs : node->noutputs;
    for (t_atom_long i = 0; i < count && !t.stopped; ++i)
        if (t_linklist *l = port(lists, count, i)) linklist_funall_break(l, visit_edge, &t);
    --t.depth;
    t.path = step.outer;
}

// --- Dependency chains -------------------------------------------------------------------------

// Numbers nodes while walking upstream from its starting points; a node's
// number grows when it moves to the end of the chain, so chain order is
// number order. Reversed, the chain runs upstream first.
struct chain_builder {
    t_hashtab *numbers = nullptr;  // node -> number, from 1
    t_hashtab *marks = nullptr;    // node -> 2 * shift + 0 (being shifted) or 1 (shifted)
    t_linklist *chain = nullptr;
    t_atom_long counter = 1;
    t_atom_long shifts = 0;
    t_multinode *culprit = nullptr;
    std::vector<t_multinode *> children;  // nodes numbered by the visits in progress, not yet visited
    std::vector<t_multinode *> sources;   // scratch: one node's sources
    std::vector<t_multinode *> upstream;  // sources of the nodes a shift stands on
    std::vector<t_multinode *> finished;  // a shift's nodes, in the order it finished them

    explicit chain_builder(long slots) : numbers(node_table(slots)), chain(linklist_new()) {
        if (chain) linklist_flags(chain, OWNFLAG_KEEP);
    }
    ~chain_builder() {
        if (numbers) hashtab_chuck(numbers);
        if (marks) hashtab_chuck(marks);
        if (chain) freeobject(&chain->ob);
    }
    bool ready() const { return numbers && chain; }

    t_atom_long number(const t_multinode *n) const { return lookup(numbers, n); }

    void number_new(t_multinode *n) {
        store(numbers, n, counter++);
        linklist_append(chain, n);
    }

    bool fail(t_multinode *at) {
        culprit = at;
        return false;
    }

    // Moves h and everything numbered upstream of it behind the rest of the
    // chain, each behind every node it feeds, the most recently reached last.
    // target is the node being visited: reaching it means a loop through it.
    //
    // Moving one node at a time and then its sources, a node reached by
    // several ways is moved once per way, which grows exponentially with
    // stacked diamonds. Instead a depth-first walk reaches every node once,
    // taking each node's sources last first (a source that feeds it by
    // several edges counts at its first), and the nodes move in the reverse
    // of the order in which it finishes them: each behind all it feeds, the
    // order of the sources kept where nothing else decides it.
    bool shift(t_multinode *h, t_multinode *target) {
        if (!marks && !(marks = node_table(59))) return fail(target);
        const t_atom_long on_way = 2 * ++shifts, done = on_way + 1;
        struct frame {
            t_multinode *node;
            size_t begin;  // its sources: upstream[begin, next), taken from the back
            size_t next;
        };
        std::vector<frame> way;
        auto enter = [&](t_multinode *n) {
            store(marks, n, on_way);
            const size_t begin = upstream.size();
            neighbours(n, true, upstream);
            const auto first = upstream.begin() + static_cast<std::ptrdiff_t>(begin);
            auto end = first;
            for (auto it = first; it != upstream.end(); ++it)
                if (std::find(first, end, *it) == end) *end++ = *it;
            upstream.erase(end, upstream.end());
            way.push_back({n, begin, upstream.size()});
        };
        finished.clear();
        enter(h);
        while (!way.empty()) {
            frame &f = way.back();
            if (f.next > f.begin) {
                t_multinode *s = upstream[--f.next];
                if (s == target) return fail(target);
                if (!number(s)) continue;
                const t_atom_long mark = lookup(marks, s);
                if (mark == on_way) return fail(s);  // a loop upstream of the target
                if (mark != done) enter(s);
            } else {
                store(marks, f.node, done);
                finished.push_back(f.node);
                upstream.resize(f.begin);
                way.pop_back();
            }
        }
        for (auto it = finished.rbegin(); it != finished.rend(); ++it) {
            linklist_chuckobject(chain, *it);
            linklist_append(chain, *it);
            store(numbers, *it, counter++);
        }
        return true;
    }

    // Numbers n's unnumbered sources (to be visited after all of them) and
    // shifts those numbered before n.
    bool number_sources(t_multinode *n) {
        const t_atom_long mine = number(n);
        sources.clear();
        neighbours(n, true, sources);
        for (t_multinode *s : sources) {
            if (s == n) return fail(n);  // an edge from the node to itself
            const t_atom_long theirs = number(s);
            if (!theirs) {
                number_new(s);
                children.push_back(s);
            } else if (theirs < mine && !shift(s, n)) {
                return false;
            }
        }
        return true;
    }

    // Visits start and, depth first, every node it numbers.
    bool visit(t_multinode *start) {
        if (!number(start)) number_new(start);
        struct frame {
            size_t begin;  // its children: children[begin, end), visited from next
            size_t next;
            size_t end;
        };
        std::vector<frame> stack;
        auto enter = [&](t_multinode *n) {
            const size_t begin = children.size();
            if (!number_sources(n)) return false;
            stack.push_back({begin, begin, children.size()});
            return true;
        };
        if (!enter(start)) return false;
        while (!stack.empty()) {
            frame &f = stack.back();
            if (f.next < f.end) {
                if (!enter(children[f.next++])) return false;
            } else {
                children.resize(f.begin);
                stack.pop_back();
            }
        }
        return true;
    }

    // Every node of the chain must stand before the nodes that feed it; a
    // loop that the numbering did not meet shows here.
    bool check() {
        auto fn = [](void *item, void *arg) -> t_atom_long {
            chain_builder &b = *static_cast<chain_builder *>(arg);
            auto *n = static_cast<t_multinode *>(item);
            const t_atom_long mine = b.number(n);
            b.sources.clear();
            neighbours(n, true, b.sources);
            for (t_multinode *src : b.sources)
                if (b.number(src) <= mine) {
                    b.culprit = n;
                    return 1;
                }
            return 0;
        };
        return linklist_funall_break(chain, fn, this) == 0;
    }

    // Every node of the graph reaches a tail unless it lies on a loop or
    // feeds one; such a node has no number. Following its leaving edges
    // (every one of them leads to another such node) comes round to a node
    // on the loop, which is named.
    bool covers(t_linklist *nodes) {
        void *stray = nullptr;
        auto unnumbered = [](void *n, void *arg) -> t_atom_long {
            return static_cast<chain_builder *>(arg)->number(static_cast<t_multinode *>(n)) == 0;
        };
        linklist_findfirst(nodes, &stray, unnumbered, this);
        if (!stray) return true;
        t_hashtab *passed = node_table(59);
        auto *n = static_cast<t_multinode *>(stray);
        while (n && passed && !hashtab_hasentry(passed, key_of(n))) {
            store(passed, n, 1);
            sources.clear();
            neighbours(n, false, sources);
            n = sources.empty() ? nullptr : sources.front();
        }
        if (passed) hashtab_chuck(passed);
        return fail(n ? n : static_cast<t_multinode *>(stray));
    }

    // The finished chain, upstream first, for the caller; null after a failure.
    t_linklist *result(bool ok) {
        if (!ok || !check()) return nullptr;
        linklist_reverse(chain);
        t_linklist *out = chain;
        chain = nullptr;
        return out;
    }
};

// --- Scheduler -------------------------------------------------------------------------------

using elem = _linklistelem;

bool qualifies(const t_multinode *n) {
    return std::atomic_ref<int32_t>(const_cast<int32_t &>(n->completed)).load(std::memory_order_relaxed) >=
           n->nincoming;
}

bool empty(const t_linklist *l) { return !l || !l->head; }

// The ready count a pass starts with: the nodes ready at once (every node in
// an acyclic graph is pending, so these are its heads); -1, a finished pass,
// when nothing can be handed out.
t_atom_long pass_start(const t_multigraph_scheduler *x) {
    if (empty(x->pending)) return -1;
    t_atom_long ready = 0;
    for (const elem *e = x->pending->head; e; e = e->next)
        if (e->item && qualifies(static_cast<const t_multinode *>(e->item))) ++ready;
    return ready;
}

void count_set(t_linklist *l, t_atom_long n) {
    std::atomic_ref<t_atom_long>(l->count).store(n, std::memory_order_relaxed);
}

// Moves a node of a read-only list to the end of another without allocating.
void relink(t_linklist *from, elem *e, t_linklist *to) {
    linklist_removenode(from, e);
    e->next = nullptr;
    e->prev = to->tail;
    if (to->tail)
        to->tail->next = e;
    else
        to->head = e;
    to->tail = e;
    count_set(to, to->count + 1);
}

void zero_completed(t_linklist *l) {
    if (!l) return;
    for (elem *e = l->head; e; e = e->next)
        if (e->item)
            std::atomic_ref<int32_t>(static_cast<t_multinode *>(e->item)->completed)
                .store(0, std::memory_order_relaxed);
}

// Under the mutex: once nothing is left to hand out the pass is over.
bool finish_when_drained(t_multigraph_scheduler *x) {
    if (x->ready < 0 || !empty(x->pending)) return false;
    x->ready = -1;
    return true;
}

// Leaves the mutex, then wakes every waiting worker when the pass has just
// finished, else one when more nodes are ready than workers are not waiting.
void unlock_and_wake(t_multigraph_scheduler *x, bool finished) {
    const bool wake = x->ready > 0 && x->ready > x->active;
    systhread_mutex_unlock(x->mutex);
    if (finished)
        systhread_cond_broadcast(x->condition);
    else if (wake)
        systhread_cond_signal(x->condition);
}

t_linklist *readonly_list(t_linklist *l) {
    if (l) linklist_readonly(l, 1);
    return l;
}

}  // namespace

// --- Kernel-internal functions ---------------------------------------------------------------

namespace qor::kernel {

void multinode_init() {
    node_classes();
    gsyms();
}

void multigraph_initclass() { graph_class(); }

void multinode_free(t_multinode *node) {
    if (!node) return;
    resize_ports(&node->inputs, &node->ninputs, 0);
    resize_ports(&node->outputs, &node->noutputs, 0);
    release_data(node->flags, node->data);
    node->data = nullptr;
}

void multiedge_free(t_multiedge *edge) {
    if (!edge) return;
    release_data(edge->flags, edge->data);
    edge->data = nullptr;
}

void multigraph_free(t_multigraph *graph) {
    if (!graph) return;
    if (graph->heads) linklist_chuck(graph->heads);
    if (graph->tails) linklist_chuck(graph->tails);
    // The nodes let go of their edges without freeing them; the edges go last.
    if (graph->nodes) freeobject(&graph->nodes->ob);
    if (graph->edges) freeobject(&graph->edges->ob);
    graph->heads = graph->tails = graph->nodes = graph->edges = nullptr;
}

void multigraph_scheduler_free(t_multigraph_scheduler *x) {
    if (!x) return;
    if (x->pending) linklist_chuck(x->pending);
    if (x->done) linklist_chuck(x->done);
    if (x->condition) systhread_cond_free(x->condition);
    if (x->mutex) systhread_mutex_free(x->mutex);
    x->pending = x->done = nullptr;
    x->condition = nullptr;
    x->mutex = nullptr;
}

t_atom_long multinode_edgecmpfn(void *edge, void *key) {
    auto *e = static_cast<t_multiedge *>(edge);
    auto *k = static_cast<multiedge_key *>(key);
    return e && k && e->source == k->source && e->outlet == k->outlet && e->destination == k->destination &&
           e->inlet == k->inlet;
}

t_atom_long multinode_findfn(void *item, void *state) {
    auto *s = static_cast<multinode_search *>(state);
    if (s->test ? s->test(item, s->target) != 0 : item == s->target) {
        s->found = item;
        return 1;
    }
    return 0;
}

t_atom_long multiedge_disconnect_fun(void *edge, void *graph) {
    auto *e = static_cast<t_multiedge *>(edge);
    return multigraph_disconnect(static_cast<t_multigraph *>(graph), e->source, e->outlet, e->destination,
                                 e->inlet);
}

t_atom_long multigraph_updatefast(t_multigraph *graph, t_multinode *node, const t_atom_long before[2]) {
    const t_atom_long now[2] = {node->nincoming, node->noutgoing};
    t_linklist *lists[2] = {graph->heads, graph->tails};
    for (int side = 0; side < 2; ++side) {
        if (before[side] > 0 && now[side] == 0)
            linklist_append(lists[side], node);
        else if (before[side] == 0 && now[side] > 0)
            linklist_chuckobject(lists[side], node);
    }
    return linklist_getsize(graph->heads) + linklist_getsize(graph->tails);
}

t_atom_long multigraph_scheduler_complete_fn(void *edge, void *count) {
    t_multinode *d = static_cast<t_multiedge *>(edge)->destination;
    if (d && std::atomic_ref<int32_t>(d->completed).fetch_add(1) + 1 == d->nincoming)
        ++*static_cast<t_atom_long *>(count);
    return 0;
}

}  // namespace qor::kernel

extern "C" {

// --- Nodes and edges ---------------------------------------------------------------------------

t_multinode *multinode_new(t_atom_long ninputs, t_atom_long noutputs, void *data, t_atom_long flags) {
    auto *x = new_instance<t_multinode>(node_classes().node);
    if (!x) return nullptr;
    x->flags = flags;
    x->data = data;
    resize_ports(&x->inputs, &x->ninputs, ninputs);
    resize_ports(&x->outputs, &x->noutputs, noutputs);
    return x;
}

t_multiedge *multiedge_new(t_multinode *source, t_atom_long outlet, t_multinode *destination, t_atom_long inlet,
                           void *data, t_atom_long flags) {
    if (!source || !destination) return nullptr;
    t_linklist *out = port(source->outputs, source->noutputs, outlet);
    t_linklist *in = port(destination->inputs, destination->ninputs, inlet);
    if (!out || !in) return nullptr;
    auto *e = new_instance<t_multiedge>(node_classes().edge);
    if (!e) return nullptr;
    e->flags = flags;
    e->data = data;
    e->source = source;
    e->outlet = outlet;
    e->destination = destination;
    e->inlet = inlet;
    linklist_append(out, e);
    linklist_append(in, e);
    return e;
}

t_multiedge *multinode_connect(t_multinode *source, t_atom_long outlet, t_multinode *destination,
                               t_atom_long inlet, void *data, t_atom_long flags) {
    t_multiedge *e = multiedge_new(source, outlet, destination, inlet, data, flags);
    if (e) {
        ++source->noutgoing;
        ++destination->nincoming;
    }
    return e;
}

t_multiedge *multinode_disconnect(t_multinode *source, t_atom_long outlet, t_multinode *destination,
                                  t_atom_long inlet) {
    if (!source || !destination) return nullptr;
    t_linklist *out = port(source->outputs, source->noutputs, outlet);
    if (!out) return nullptr;
    multiedge_key key{source, outlet, destination, inlet};
    void *found = nullptr;
    linklist_findfirst(out, &found, multinode_edgecmpfn, &key);
    if (!found) return nullptr;
    auto *e = static_cast<t_multiedge *>(found);
    // Edges made by multiedge_new were never counted: counts stay at 0 or above.
    lower(source->noutgoing);
    lower(destination->nincoming);
    take_edge_out(e, nullptr);
    return e;
}

void multiedge_disconnect(t_multiedge *edge, t_multinode *except) {
    if (edge) take_edge_out(edge, except);
}

void multinode_resizeio(t_multinode *node, t_atom_long ninputs, t_atom_long noutputs) {
    if (!node) return;
    resize_ports(&node->inputs, &node->ninputs, ninputs);
    resize_ports(&node->outputs, &node->noutputs, noutputs);
}

long multinode_iterfun(t_multinode *node, long flags, t_linklist_fn fn, void *arg) {
    if (!node || !fn) return 0;
    traversal t{flags, fn, arg};
    t.stack_start = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (flags & MULTINODE_ITER_ONCE) t.seen = node_table(59);
    if ((flags & MULTINODE_ITER_SELF) && !(flags & MULTINODE_ITER_EDGES)) {
        void *item = (flags & MULTINODE_ITER_DATA) ? node->data : node;
        if (first_time(t, item)) pass(t, item);
    }
    if (!t.stopped) descend(t, node);
    if (t.seen) hashtab_chuck(t.seen);
    if (t.cut_at)
        object_error(nullptr, "multinode_iterfun: graph too deep, traversal stopped beyond %ld levels",
                     static_cast<long>(t.cut_at));
    return 0;
}

long multinode_hasdescendant(t_multinode *node, t_multinode *other) {
    if (!node || !other) return 0;
    // Breadth of a work list rather than depth of the stack: the answer keeps
    // connections from closing loops, so it must hold for graphs of any depth.
    t_hashtab *seen = node_table(59);
    if (!seen) return 1;  // cannot rule it out
    multinode_search search{nullptr, other, nullptr};
    std::vector<t_multinode *> work{node}, next;
    while (!work.empty() && !search.found) {
        t_multinode *n = work.back();
        work.pop_back();
        next.clear();
        neighbours(n, false, next);
        for (t_multinode *d : next) {
            if (hashtab_hasentry(seen, key_of(d))) continue;
            store(seen, d, 1);
            if (multinode_findfn(d, &search)) break;
            work.push_back(d);
        }
    }
    hashtab_chuck(seen);
    return search.found ? 1 : 0;
}

t_linklist *multinode_dependency_chain(t_multinode *node, t_multinode **culprit) {
    if (culprit) *culprit = nullptr;
    if (!node) return nullptr;
    chain_builder b(59);
    if (!b.ready()) return nullptr;
    t_linklist *chain = b.result(b.visit(node));
    if (culprit) *culprit = b.culprit;
    return chain;
}

// --- Graphs -----------------------------------------------------------------------------------

t_multigraph *multigraph_new(void *owner, t_atom_long flags) {
    auto *x = new_instance<t_multigraph>(graph_class());
    if (!x) return nullptr;
    x->flags = flags;
    x->owner = owner;
    x->nodes = linklist_new();
    x->edges = linklist_new();
    x->heads = linklist_new();
    x->tails = linklist_new();
    if (!x->nodes || !x->edges || !x->heads || !x->tails) {
        freeobject(&x->ob);
        return nullptr;
    }
    return x;
}

long multigraph_add(t_multigraph *graph, t_multinode *node) {
    // A node added twice would be freed twice with the graph.
    if (!graph || !node || !graph->nodes || holds(graph, node)) return -1;
    linklist_append(graph->nodes, node);
    if (node->nincoming == 0) linklist_append(graph->heads, node);
    if (node->noutgoing == 0) linklist_append(graph->tails, node);
    object_notify(graph, gsyms().add, node);
    return static_cast<long>(linklist_getsize(graph->nodes));
}

long multigraph_remove(t_multigraph *graph, t_multinode *node) {
    // Another graph's node: its edges are that graph's to free.
    if (!graph || !node || !holds(graph, node)) return -1;
    disconnect_all(graph, node);
    linklist_chuckobject(graph->nodes, node);
    linklist_chuckobject(graph->heads, node);
    linklist_chuckobject(graph->tails, node);
    object_notify(graph, gsyms().remove, node);
    return static_cast<long>(linklist_getsize(graph->nodes));
}

long multigraph_disconnectnode(t_multigraph *graph, t_multinode *node) {
    if (graph && node) disconnect_all(graph, node);
    return 0;
}

long multigraph_connect(t_multigraph *graph, t_multinode *source, t_atom_long outlet, t_multinode *destination,
                        t_atom_long inlet, void *data, t_atom_long flags) {
    if (!graph || !source || !destination) return -1;
    // An edge from a node to itself closes a loop as surely as a longer one.
    if (source == destination || multinode_hasdescendant(destination, source)) return -1;
    return multigraph_connect_relaxed(graph, source, outlet, destination, inlet, data, flags);
}

long multigraph_connect_relaxed(t_multigraph *graph, t_multinode *source, t_atom_long outlet,
                                t_multinode *destination, t_atom_long inlet, void *data, t_atom_long flags) {
    if (!graph || !source || !destination) return -1;
    const counts src(source), dst(destination);
    t_multiedge *e = multinode_connect(source, outlet, destination, inlet, data, flags);
    if (!e) return -1;
    linklist_append(graph->edges, e);
    multigraph_updatefast(graph, source, src.v);
    multigraph_updatefast(graph, destination, dst.v);
    object_notify(graph, gsyms().connect, e);
    return 0;
}

long multigraph_disconnect(t_multigraph *graph, t_multinode *source, t_atom_long outlet,
                           t_multinode *destination, t_atom_long inlet) {
    if (!graph || !source || !destination) return 0;
    const counts src(source), dst(destination);
    t_multiedge *e = multinode_disconnect(source, outlet, destination, inlet);
    if (!e) return -1;
    object_notify(graph, gsyms().disconnect, e);
    linklist_chuckobject(graph->edges, e);
    freeobject(&e->ob);
    multigraph_updatefast(graph, source, src.v);
    multigraph_updatefast(graph, destination, dst.v);
    return 0;
}

t_linklist *multigraph_dependency_chain(t_multigraph *graph, t_multinode **culprit) {
    if (culprit) *culprit = nullptr;
    if (!graph || !graph->tails) return nullptr;
    chain_builder b(linklist_getsize(graph->nodes) <= 200 ? 13 : 57);
    if (!b.ready()) return nullptr;
    auto visit_tail = [](void *tail, void *arg) -> t_atom_long {
        return static_cast<chain_builder *>(arg)->visit(static_cast<t_multinode *>(tail)) ? 0 : 1;
    };
    const bool ok = linklist_funall_break(graph->tails, visit_tail, &b) == 0 && b.covers(graph->nodes);
    t_linklist *chain = b.result(ok);
    if (culprit) *culprit = b.culprit;
    return chain;
}

// --- Scheduler ----------------------------------------------------------------------------------

t_multigraph_scheduler *multigraph_scheduler_new(t_multigraph *graph) {
    if (!graph) return nullptr;
    auto *x = new_instance<t_multigraph_scheduler>(node_classes().scheduler);
    if (!x) return nullptr;
    if (systhread_mutex_new(&x->mutex, SYSTHREAD_MUTEX_NORMAL) != 0 || !x->mutex ||
        systhread_cond_new(&x->condition, 0) != 0 || !x->condition || !(x->done = readonly_list(linklist_new()))) {
        freeobject(&x->ob);
        return nullptr;
    }
    x->graph = graph;
    x->pending = readonly_list(multigraph_dependency_chain(graph, nullptr));
    x->ready = pass_start(x);
    return x;
}

t_multinode *multigraph_scheduler_acquire(t_multigraph_scheduler *x) {
    if (!x) return nullptr;
    systhread_mutex_lock(x->mutex);
    while (x->ready == 0) {
        --x->active;
        systhread_cond_wait(x->condition, x->mutex);
        ++x->active;
    }
    t_multinode *node = nullptr;
    bool finished = false;
    if (x->ready > 0) {
        for (elem *e = x->pending ? x->pending->head : nullptr; e; e = e->next) {
            auto *n = static_cast<t_multinode *>(e->item);
            if (n && qualifies(n)) {
                relink(x->pending, e, x->done);
                --x->ready;
                node = n;
                break;
            }
        }
        // Ready nodes that are not pending (outside the chain, on a loop)
        // can never be handed out.
        if (!node) finished = finish_when_drained(x);
    }
    unlock_and_wake(x, finished);
    return node;
}

long multigraph_scheduler_release(t_multigraph_scheduler *x, t_multinode *node) {
    if (!x || !node) return 0;
    systhread_mutex_lock(x->mutex);
    t_atom_long made = 0;
    if (node->noutputs > 0 && node->outputs && node->noutgoing > 0)
        for (t_atom_long i = 0; i < node->noutputs; ++i)
            if (t_linklist *l = node->outputs[i]) linklist_funall(l, multigraph_scheduler_complete_fn, &made);
    std::atomic_ref<int32_t>(node->completed).store(0, std::memory_order_relaxed);
    if (x->ready >= 0) x->ready += made;
    // Whatever still runs feeds nothing pending.
    unlock_and_wake(x, finish_when_drained(x));
    return static_cast<long>(made);
}

void multigraph_scheduler_complete(t_multigraph_scheduler *x) {
    if (!x) return;
    systhread_mutex_lock(x->mutex);
    if (x->pending) {
        if (!empty(x->pending)) {
            // A pass left unfinished: what it did not hand out goes last, and
            // no count of it may carry over into the next pass.
            zero_completed(x->pending);
            zero_completed(x->done);
            while (elem *e = x->pending->head) relink(x->pending, e, x->done);
        }
        t_linklist *next = x->done;
        x->done = x->pending;
        x->pending = next;
    }
    x->ready = pass_start(x);
    systhread_mutex_unlock(x->mutex);
}

}  // extern "C"
