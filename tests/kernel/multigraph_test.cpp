// Dependency multigraphs: nodes and edges, graphs with heads, tails and
// notifications, the traversal, dependency chains and the scheduler, the
// last also with several threads taking nodes at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "listeners.h"
#include "probe_objects.h"
#include "race.h"
#include "qor/qor.h"

namespace {

using qor::test::heard;
using qor::test::make_listener;
using qor::test::make_probe;
using qor::test::messages;
using qor::test::posts_of;
using qor::test::probe;
using qor::test::probes_freed;
using qor::test::run_unless_stuck;

// Packs an id into a data pointer; id_of below undoes it. Such data must be given with
// OWNFLAG_DATA, or the node would try to free a number.
void *P(long id) { return reinterpret_cast<void *>(id); }
// A null node gives -1, which no test uses as an id, so a failed check can print its node without
// crashing.
long id_of(const t_multinode *n) { return n ? reinterpret_cast<long>(n->data) : -1; }

// Frees in the order given; callers name edges before the nodes they join.
void free_all(std::initializer_list<void *> objects) {
    for (void *o : objects) freeobject(static_cast<object *>(o));
}

std::vector<void *> items(t_linklist *l) {
    std::vector<void *> out;
    for (long i = 0; i < linklist_getsize(l); ++i) out.push_back(linklist_getindex(l, i));
    return out;
}

std::vector<long> ids(t_linklist *l) {
    std::vector<long> out;
    for (void *n : items(l)) out.push_back(id_of(static_cast<t_multinode *>(n)));
    return out;
}

// The nodes feeding n, port by port and edge by edge.
std::vector<t_multinode *> sources(const t_multinode *n) {
    std::vector<t_multinode *> out;
    for (long i = 0; i < n->ninputs; ++i)
        for (void *e : items(n->inputs[i])) out.push_back(static_cast<t_multiedge *>(e)->source);
    return out;
}

// A graph of nodes whose data are their ids (plain data, never freed).
struct Graph {
    // The graph owns what is added to it: the destructor frees the graph, and its nodes and edges
    // go with it. A test that removes a node from the graph has to free that node itself.
    t_multigraph *g = multigraph_new(nullptr, 1);
    std::map<long, t_multinode *> nodes;

    ~Graph() {
        if (g) freeobject(&g->ob);
    }
    t_multinode *add(long id, long ninputs = 2, long noutputs = 2) {
        t_multinode *n = multinode_new(ninputs, noutputs, P(id), OWNFLAG_DATA);
        multigraph_add(g, n);
        // The map keeps a bare pointer, so a node that was removed and freed must not be looked up
        // again. Adding an id a second time would replace the entry while the graph holds both
        // nodes.
        return nodes[id] = n;
    }
    // at() throws for an unknown id, where the map's own operator[] would slip in a null node.
    t_multinode *operator[](long id) { return nodes.at(id); }
    long connect(long from, long to, long outlet = 0, long inlet = 0) {
        return multigraph_connect(g, nodes.at(from), outlet, nodes.at(to), inlet, nullptr, 0);
    }
    // Connects without the loop test, which is how the tests build graphs with loops.
    long relaxed(long from, long to, long outlet = 0, long inlet = 0) {
        return multigraph_connect_relaxed(g, nodes.at(from), outlet, nodes.at(to), inlet, nullptr, 0);
    }
    // The dependency chain as ids; {-1} for a null chain.
    std::vector<long> chain(t_multinode **culprit = nullptr) {
        t_multinode *c = nullptr;
        t_linklist *l = multigraph_dependency_chain(g, &c);
        if (culprit) *culprit = c;
        // An empty graph gives an empty vector instead, so the two outcomes can be told apart.
        if (!l) return {-1};
        std::vector<long> out = ids(l);
        // The list is the caller's to free. Its nodes still belong to the graph and stay usable.
        freeobject(reinterpret_cast<object *>(l));
        return out;
    }
};

// The diamond 1 -> 2, 1 -> 3, 2 -> 4, 3 -> 4, its nodes added in the order given.
void diamond(Graph &g, std::initializer_list<long> order = {1, 2, 3, 4}) {
    // 1 reaches 2 through outlet 0 and 3 through outlet 1, and 4 is fed by 2 at inlet 0 and by 3
    // at inlet 1. The traversal tests depend on these ports for the order of their results.
    for (long id : order) g.add(id);
    g.connect(1, 2);
    g.connect(1, 3, 1, 0);
    g.connect(2, 4);
    g.connect(3, 4, 0, 1);
}

// Every node of the order comes after every node feeding it.
void expect_upstream_first(const std::vector<long> &order, Graph &graph) {
    // A node listed twice would keep just its later place, so callers compare the length of the
    // order with the number of nodes first.
    std::map<long, size_t> at;
    for (size_t i = 0; i < order.size(); ++i) at[order[i]] = i;
    for (long id : order)
        for (t_multinode *s : sources(graph[id])) {
            // A failed ASSERT leaves this helper but not the test that called it; a caller that
            // loops has to look at HasFailure itself.
            ASSERT_TRUE(at.count(id_of(s))) << id_of(s) << " feeds " << id << " but is missing";
            EXPECT_LT(at[id_of(s)], at[id]) << id_of(s) << " feeds " << id;
        }
}

// A random acyclic graph: nodes 0..n-1, edges only from lower to higher ids
// between random ports, nodes added in a shuffled order.
void random_dag(Graph &graph, std::mt19937 &rng, long n, long edges) {
    std::vector<long> order(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
    // Shuffled so that a correct order cannot come about merely because nodes were added in id
    // order.
    std::shuffle(order.begin(), order.end(), rng);
    // Each side gets 1 to 3 ports, never 0, so the port draws below always have something to
    // divide by.
    for (long id : order) graph.add(id, 1 + static_cast<long>(rng() % 3), 1 + static_cast<long>(rng() % 3));
    for (long k = 0; k < edges; ++k) {
        long a = static_cast<long>(rng() % static_cast<unsigned>(n));
        long b = static_cast<long>(rng() % static_cast<unsigned>(n));
        if (a == b) continue;
        if (a > b) std::swap(a, b);
        // The strict connect has to accept each of these edges: they all lead to a higher id and
        // so cannot close a loop.
        ASSERT_EQ(graph.connect(a, b, static_cast<long>(rng() % static_cast<unsigned>(graph[a]->noutputs)),
                                static_cast<long>(rng() % static_cast<unsigned>(graph[b]->ninputs))),
                  0);
    }
}

// --- Nodes and edges --------------------------------------------------------------------------

TEST(MultinodeEdges, ConnectCountsAndDisconnectTakesTheEdgeOut) {
    t_multinode *a = multinode_new(1, 2, nullptr, OWNFLAG_DATA);
    // A negative port count is taken as 0, and no array of lists is made for it.
    t_multinode *b = multinode_new(3, -4, nullptr, OWNFLAG_DATA);
    EXPECT_EQ(b->noutputs, 0);
    EXPECT_EQ(b->outputs, nullptr);

    struct Bad {
        t_multinode *from;
        long outlet;
        t_multinode *to;
        long inlet;
    };
    // One fault per case: outlet 2 where a has 0 and 1, a negative outlet, inlet 3 where b has 0
    // to 2, an outlet of b, which has none, and a null node at either end.
    for (const Bad &c : {Bad{a, 2, b, 0}, Bad{a, -1, b, 0}, Bad{a, 0, b, 3}, Bad{b, 0, a, 0}, Bad{nullptr, 0, b, 0},
                         Bad{a, 0, nullptr, 0}}) {
        EXPECT_EQ(multinode_connect(c.from, c.outlet, c.to, c.inlet, nullptr, 0), nullptr);
        EXPECT_EQ(multiedge_new(c.from, c.outlet, c.to, c.inlet, nullptr, 0), nullptr);
    }

    t_multiedge *e1 = multinode_connect(a, 1, b, 2, nullptr, OWNFLAG_DATA);
    t_multiedge *e2 = multinode_connect(a, 1, b, 2, nullptr, OWNFLAG_DATA);  // a second edge, same ports
    ASSERT_TRUE(e1 && e2);
    // Edges are counted one by one, not per pair of nodes, so two edges between the same ports
    // make 2.
    EXPECT_EQ(a->noutgoing, 2);
    EXPECT_EQ(b->nincoming, 2);
    EXPECT_EQ(items(a->outputs[1]), (std::vector<void *>{e1, e2}));
    EXPECT_EQ(items(b->inputs[2]), (std::vector<void *>{e1, e2}));

    EXPECT_EQ(multinode_disconnect(a, 1, b, 1), nullptr);  // no such edge
    EXPECT_EQ(multinode_disconnect(a, 5, b, 2), nullptr);  // out of range
    EXPECT_EQ(multinode_disconnect(a, 1, b, 2), e1);       // the first of the two
    EXPECT_EQ(a->noutgoing, 1);
    EXPECT_EQ(b->nincoming, 1);
    EXPECT_EQ(items(a->outputs[1]), (std::vector<void *>{e2}));
    EXPECT_EQ(items(b->inputs[2]), (std::vector<void *>{e2}));
    // Disconnecting hands the edge back unfreed, and from then on it is the caller's.
    freeobject(&e1->ob);

    // An uncounted edge leaves the counts alone, and disconnecting it through
    // the nodes never takes a count below 0.
    t_multiedge *loose = multiedge_new(b, 0, a, 0, nullptr, 0);
    ASSERT_EQ(loose, nullptr);  // b has no outputs
    loose = multiedge_new(a, 0, b, 0, nullptr, 0);
    // multiedge_new puts the edge into both nodes' lists but leaves the counts to
    // multinode_connect, so this 1 stands for e2 alone.
    EXPECT_EQ(a->noutgoing, 1);
    // Two edges are now taken out against a count of 1. The count must end at 0 and not at -1.
    EXPECT_EQ(multinode_disconnect(a, 0, b, 0), loose);
    EXPECT_EQ(multinode_disconnect(a, 1, b, 2), e2);
    EXPECT_EQ(a->noutgoing, 0);
    EXPECT_EQ(b->nincoming, 0);
    EXPECT_EQ(multinode_disconnect(a, 0, b, 0), nullptr);
    free_all({loose, e2, a, b});
}

TEST(MultinodeEdges, EdgeDisconnectSparesTheExceptedNode) {
    t_multinode *a = multinode_new(0, 1, nullptr, OWNFLAG_DATA);
    t_multinode *b = multinode_new(1, 0, nullptr, OWNFLAG_DATA);
    t_multiedge *e = multinode_connect(a, 0, b, 0, nullptr, 0);
    // The second argument names the node to leave alone: e goes from a's outlet list and stays in
    // b's inlet list.
    multiedge_disconnect(e, b);
    EXPECT_EQ(linklist_getsize(a->outputs[0]), 0);
    EXPECT_EQ(items(b->inputs[0]), (std::vector<void *>{e}));
    // With no node excepted, the remaining end is taken out too. The side already cleared does no
    // harm.
    multiedge_disconnect(e, nullptr);
    EXPECT_EQ(linklist_getsize(b->inputs[0]), 0);
    // multiedge_disconnect works on the lists alone; lowering the counts is what
    // multinode_disconnect does.
    EXPECT_EQ(a->noutgoing, 1);  // counts unchanged
    multiedge_disconnect(nullptr, nullptr);
    free_all({e, a, b});
}

TEST(MultinodeEdges, ResizeKeepsTheListsOfKeptPorts) {
    t_multinode *a = multinode_new(0, 3, nullptr, OWNFLAG_DATA);
    t_multinode *b = multinode_new(3, 0, nullptr, OWNFLAG_DATA);
    t_multiedge *e = multinode_connect(a, 0, b, 1, nullptr, 0);
    // Held to compare by address: a resize must carry over the list itself, not a copy of it.
    t_linklist *kept = b->inputs[1];
    // Drops inlet 2, while the edge sits at inlet 1 and must survive.
    multinode_resizeio(b, 2, -1);
    EXPECT_EQ(b->ninputs, 2);
    EXPECT_EQ(b->inputs[1], kept);
    EXPECT_EQ(items(b->inputs[1]), (std::vector<void *>{e}));
    multinode_resizeio(b, 5, 1);
    EXPECT_EQ(b->inputs[1], kept);
    EXPECT_EQ(b->noutputs, 1);
    // Ports gained by growing have their own empty lists from the start, so code walking the
    // inlets needs no null check.
    for (long i = 0; i < 5; ++i) EXPECT_NE(b->inputs[i], nullptr);
    // e still leaves through outlet 0 when that port goes. The edge object lives on, still held by
    // b's list.
    multinode_resizeio(a, 0, 0);
    EXPECT_EQ(a->outputs, nullptr);
    EXPECT_EQ(a->noutputs, 0);
    multinode_resizeio(nullptr, 1, 1);
    // b has both ports by now but no edge to itself, so the answer is null.
    EXPECT_EQ(multinode_disconnect(b, 0, b, 0), nullptr);
    multiedge_disconnect(e, a);  // a's ports are gone: nothing to touch there
    EXPECT_EQ(linklist_getsize(b->inputs[1]), 0);
    free_all({e, a, b});
}

TEST(MultinodeEdges, DataIsReleasedByFlags) {
    struct Case {
        long flags;
        bool freed;
    };
    for (const Case &c : {Case{0, true}, Case{OWNFLAG_KEEP, false}, Case{OWNFLAG_DATA, false}}) {
        // Empties the record, which may still hold probes freed by the round before or by another
        // test.
        probes_freed().take();
        probe *pn = make_probe(1), *pe = make_probe(2);
        t_multinode *a = multinode_new(0, 1, pn, c.flags);
        t_multinode *b = multinode_new(1, 0, nullptr, 0);
        t_multiedge *e = multinode_connect(a, 0, b, 0, pe, c.flags);
        // The edge goes first, so its probe 2 is recorded ahead of the node's probe 1.
        freeobject(&e->ob);  // the nodes keep no reference the free needs
        freeobject(&a->ob);
        freeobject(&b->ob);
        EXPECT_EQ(probes_freed().take(), (c.freed ? std::vector<long>{2, 1} : std::vector<long>{})) << c.flags;
        // Under these two flags the probes outlive the edge and the node, and the test must free
        // them.
        if (!c.freed) {
            freeobject(&pn->ob);
            freeobject(&pe->ob);
        }
    }
    // A memory block goes back to the allocator (the leak checker sees it otherwise).
    t_multinode *m = multinode_new(1, 1, sysmem_newptr(64), OWNFLAG_MEMORY);
    freeobject(&m->ob);
}

// --- Graphs ----------------------------------------------------------------------------------

TEST(MultigraphEdit, HeadsAndTailsFollowConnections) {
    Graph g;
    g.add(1);
    g.add(2);
    g.add(3);
    EXPECT_EQ(ids(g.g->heads), (std::vector<long>{1, 2, 3}));
    EXPECT_EQ(ids(g.g->tails), (std::vector<long>{1, 2, 3}));
    ASSERT_EQ(g.connect(1, 2), 0);
    // The edge gives 2 an input and 1 an output, so 2 stops being a head and 1 stops being a tail.
    EXPECT_EQ(ids(g.g->heads), (std::vector<long>{1, 3}));
    EXPECT_EQ(ids(g.g->tails), (std::vector<long>{2, 3}));
    ASSERT_EQ(g.connect(1, 2, 1, 1), 0);  // a second edge changes nothing
    ASSERT_EQ(multigraph_disconnect(g.g, g[1], 0, g[2], 0), 0);
    // Node 2 is still fed through inlet 1, so it must not come back as a head yet.
    EXPECT_EQ(ids(g.g->heads), (std::vector<long>{1, 3}));
    ASSERT_EQ(multigraph_disconnect(g.g, g[1], 1, g[2], 1), 0);
    // With its last edge gone 2 is a head again, put at the end of the list and not in its old
    // place: 1, 3, 2.
    EXPECT_EQ(ids(g.g->heads), (std::vector<long>{1, 3, 2}));
    EXPECT_EQ(ids(g.g->tails), (std::vector<long>{2, 3, 1}));
    EXPECT_EQ(linklist_getsize(g.g->edges), 0);
}

TEST(MultigraphEdit, ArgumentsAndMissingEdgesFailQuietly) {
    Graph g;
    g.add(1);
    g.add(2, 1, 1);
    EXPECT_EQ(multigraph_connect(nullptr, g[1], 0, g[2], 0, nullptr, 0), -1);
    EXPECT_EQ(multigraph_connect(g.g, nullptr, 0, g[2], 0, nullptr, 0), -1);
    EXPECT_EQ(multigraph_connect_relaxed(g.g, g[1], 0, nullptr, 0, nullptr, 0), -1);
    EXPECT_EQ(g.connect(1, 2, 0, 1), -1);  // inlet out of range
    EXPECT_EQ(g.connect(1, 2, 2, 0), -1);  // outlet out of range
    // Disconnecting tells two cases apart: a null graph or node is a quiet 0, while an edge that
    // is not there gives -1, as below.
    EXPECT_EQ(multigraph_disconnect(nullptr, g[1], 0, g[2], 0), 0);
    EXPECT_EQ(multigraph_disconnect(g.g, nullptr, 0, g[2], 0), 0);
    EXPECT_EQ(multigraph_disconnect(g.g, g[1], 0, g[2], 0), -1);
    EXPECT_EQ(multigraph_disconnect(g.g, g[1], 9, g[2], 0), -1);
    EXPECT_EQ(linklist_getsize(g.g->edges), 0);
    EXPECT_EQ(multigraph_add(nullptr, g[1]), -1);
    EXPECT_EQ(multigraph_add(g.g, nullptr), -1);
    EXPECT_EQ(multigraph_add(g.g, g[1]), -1);  // added twice, freed twice: refused
    EXPECT_EQ(multigraph_remove(nullptr, g[1]), -1);
    EXPECT_EQ(multigraph_disconnectnode(nullptr, g[1]), 0);
    t_multinode *stranger = multinode_new(1, 1, nullptr, OWNFLAG_DATA);
    EXPECT_EQ(multigraph_remove(g.g, stranger), -1);
    // The refused removal did not take the node over, so it is still the test's to free.
    freeobject(&stranger->ob);
    EXPECT_EQ(linklist_getsize(g.g->nodes), 2);
}

TEST(MultigraphEdit, LoopsAreRefusedUnlessRelaxed) {
    Graph g;
    for (long id : {1, 2, 3}) g.add(id);
    ASSERT_EQ(g.connect(1, 2), 0);
    ASSERT_EQ(g.connect(2, 3), 0);
    EXPECT_EQ(g.connect(2, 1), -1);
    // The new edge would close the ring 1 -> 2 -> 3 -> 1, so the test has to look further than
    // direct neighbours.
    EXPECT_EQ(g.connect(3, 1, 1, 1), -1);
    EXPECT_EQ(g.connect(2, 2, 1, 1), -1);  // to itself
    EXPECT_EQ(linklist_getsize(g.g->edges), 2);
    // 1 -> 3 runs beside 1 -> 2 -> 3 in the same direction, and nothing leads from 3 back to 1.
    EXPECT_EQ(g.connect(1, 3, 1, 1), 0);  // a second way is no loop

    // Now 3 feeds 1 and no node is left without inputs or without outputs, so there is no order to
    // give.
    ASSERT_EQ(g.relaxed(3, 1, 1, 1), 0);
    t_multinode *culprit = nullptr;
    EXPECT_EQ(g.chain(&culprit), std::vector<long>{-1});
    EXPECT_NE(culprit, nullptr);
}

TEST(MultigraphEdit, NotificationsAndRemoval) {
    std::vector<heard> log;
    Graph g;
    auto *client = make_listener(1, &log);
    // Attached before the first edit, so the log holds a message for each node and edge.
    ASSERT_EQ(object_attach_byptr_register(client, g.g, gensym("nobox")), 0);
    t_multinode *a = g.add(1);
    t_multinode *b = g.add(2);
    t_multinode *c = g.add(3);
    ASSERT_EQ(g.connect(1, 2), 0);
    ASSERT_EQ(g.connect(2, 3), 0);
    // Kept only to be compared by address with the data of the first disconnect message.
    void *first_edge = linklist_getindex(g.g->edges, 0);
    EXPECT_EQ(messages(log), (std::vector<std::string>{"add", "add", "add", "connect", "connect"}));
    EXPECT_EQ(log[0].data, a);
    EXPECT_EQ(log[3].data, first_edge);
    EXPECT_EQ(log[0].sender, g.g);
    log.clear();

    // Removing the middle node disconnects both its edges and leaves it whole.
    EXPECT_EQ(multigraph_remove(g.g, b), 2);
    EXPECT_EQ(messages(log), (std::vector<std::string>{"disconnect", "disconnect", "remove"}));
    EXPECT_EQ(log[0].data, first_edge);
    EXPECT_EQ(log[2].data, b);
    EXPECT_EQ(b->nincoming + b->noutgoing, 0);
    EXPECT_EQ(a->noutgoing, 0);
    EXPECT_EQ(c->nincoming, 0);
    EXPECT_EQ(linklist_getsize(g.g->edges), 0);
    // 3 lost its source and joins the heads behind 1; in the same way 1 lost its only edge out and
    // joins the tails behind 3.
    EXPECT_EQ(ids(g.g->heads), (std::vector<long>{1, 3}));
    EXPECT_EQ(ids(g.g->tails), (std::vector<long>{3, 1}));
    // A removed node is no longer the graph's, so freeing the graph would not reach it.
    freeobject(&b->ob);

    EXPECT_EQ(multigraph_remove(g.g, a), 1);
    EXPECT_EQ(multigraph_remove(g.g, c), 0);
    EXPECT_EQ(linklist_getsize(g.g->heads) + linklist_getsize(g.g->tails), 0);
    freeobject(&a->ob);
    freeobject(&c->ob);
    // Detached while both ends are alive, since the graph is freed later, when g goes out of
    // scope.
    object_detach_byptr(client, g.g);
    freeobject(&client->ob);
}

TEST(MultigraphEdit, DisconnectNodeKeepsTheNode) {
    Graph g;
    for (long id : {1, 2, 3}) g.add(id);
    g.connect(1, 2);
    g.connect(2, 3);
    g.connect(1, 3, 1, 1);
    EXPECT_EQ(multigraph_disconnectnode(g.g, g[2]), 0);
    EXPECT_EQ(linklist_getsize(g.g->edges), 1);
    EXPECT_EQ(linklist_getsize(g.g->nodes), 3);
    // Only 1 -> 3 is left. 2 has no edges any more and is both a head and a tail, added at the end
    // of each list.
    EXPECT_EQ(ids(g.g->heads), (std::vector<long>{1, 2}));
    EXPECT_EQ(ids(g.g->tails), (std::vector<long>{3, 2}));
}

TEST(MultigraphEdit, FreeingTheGraphFreesNodesEdgesAndTheirData) {
    probes_freed().take();
    t_multigraph *g = multigraph_new(nullptr, 0);
    // Flags 0 hand the probe to the node, which frees it when it goes. The edges below take theirs
    // on the same terms.
    t_multinode *a = multinode_new(1, 1, make_probe(1), 0);
    t_multinode *b = multinode_new(1, 1, make_probe(2), 0);
    multigraph_add(g, a);
    multigraph_add(g, b);
    ASSERT_EQ(multigraph_connect(g, a, 0, b, 0, make_probe(3), 0), 0);
    ASSERT_EQ(multigraph_connect(g, a, 0, b, 0, make_probe(4), 0), 0);
    // Both edges join the same ports; the one made first, with probe 3, is the one taken.
    ASSERT_EQ(multigraph_disconnect(g, a, 0, b, 0), 0);  // frees the first edge's data
    EXPECT_EQ(probes_freed().take(), std::vector<long>{3});
    freeobject(&g->ob);
    std::vector<long> freed = probes_freed().take();
    // Sorted because the order in which a graph frees its parts is left open.
    std::sort(freed.begin(), freed.end());
    EXPECT_EQ(freed, (std::vector<long>{1, 2, 4}));
}

// --- Traversal ---------------------------------------------------------------------------------

// What fn received, as ids: node ids for nodes and data, source*10+destination for edges.
struct Walk {
    long flags;
    bool edges;
    long stop_at = -1;  // fn answers 1 for this id
    std::vector<long> seen;

    static t_atom_long fn(void *item, void *arg) {
        auto *w = static_cast<Walk *>(arg);
        long id;
        // Edges are asked about first, because the item is then an edge whatever the other flags
        // say. An edge 2 -> 4 is noted as 24, which stays unambiguous only for ids below 10.
        if (w->edges) {
            auto *e = static_cast<t_multiedge *>(item);
            id = id_of(e->source) * 10 + id_of(e->destination);
        } else if (w->flags & MULTINODE_ITER_DATA) {
            id = reinterpret_cast<long>(item);
        } else {
            id = id_of(static_cast<t_multinode *>(item));
        }
        w->seen.push_back(id);
        // Answers 1 at the chosen id and 0 elsewhere. The default of -1 matches nothing, so such a
        // walk never asks to stop.
        return id == w->stop_at;
    }
};

std::vector<long> walk(t_multinode *from, long flags, long stop_at = -1) {
    Walk w{flags, (flags & MULTINODE_ITER_EDGES) != 0, stop_at, {}};
    // The result is 0 even when fn ended the walk early; just the list of seen ids tells how far
    // it got.
    EXPECT_EQ(multinode_iterfun(from, flags, Walk::fn, &w), 0);
    return w.seen;
}

TEST(MultinodeTraversal, FlagsOnADiamond) {
    Graph g;
    diamond(g);
    struct Case {
        long from;
        long flags;
        long stop_at;
        std::vector<long> seen;
    };
    // The walk goes depth first and port by port: from 1 through outlet 0 to 2 and on to 4, then
    // through outlet 1 to 3 and to 4 again. Visit-once drops that second 4. Going upstream from 4
    // follows the inlets in the same way: 2, 1, 3, 1. SELF puts the starting node in front, but
    // adds nothing to a walk over edges.
    const Case cases[] = {
        {1, 0, -1, {2, 4, 3, 4}},  // every path: 4 twice
        {1, MULTINODE_ITER_ONCE, -1, {2, 4, 3}},
        {1, MULTINODE_ITER_NEIGHBOURS, -1, {2, 3}},
        {4, MULTINODE_ITER_UPSTREAM, -1, {2, 1, 3, 1}},
        {4, MULTINODE_ITER_UPSTREAM | MULTINODE_ITER_ONCE, -1, {2, 1, 3}},
        {1, MULTINODE_ITER_EDGES, -1, {12, 24, 13, 34}},
        {1, MULTINODE_ITER_DATA | MULTINODE_ITER_SELF, -1, {1, 2, 4, 3, 4}},
        {1, MULTINODE_ITER_SELF | MULTINODE_ITER_ONCE, -1, {1, 2, 4, 3}},
        {4, MULTINODE_ITER_SELF, -1, {4}},  // no leaving edges: the node alone
        {4, MULTINODE_ITER_SELF | MULTINODE_ITER_EDGES, -1, {}},
        {1, MULTINODE_ITER_STOP, 4, {2, 4}},  // stops at depth, nothing after
        {1, MULTINODE_ITER_STOP | MULTINODE_ITER_SELF, 1, {1}},
        {1, MULTINODE_ITER_STOP, 9, {2, 4, 3, 4}},
        {1, 0, 4, {2, 4, 3, 4}},  // a nonzero answer without 0x10 goes on
    };
    for (const Case &c : cases) EXPECT_EQ(walk(g[c.from], c.flags, c.stop_at), c.seen) << c.from << " " << c.flags;
    // A null start and a null function are both accepted and visit nothing.
    EXPECT_TRUE(walk(nullptr, 0).empty());
    EXPECT_EQ(multinode_iterfun(g[1], 0, nullptr, nullptr), 0);
}

TEST(MultinodeTraversal, LoopsEnd) {
    Graph g;
    for (long id : {1, 2, 3}) g.add(id);
    g.relaxed(1, 2);
    g.relaxed(2, 3);
    g.relaxed(3, 1);
    struct Case {
        long flags;
        std::vector<long> seen;
    };
    // Without SELF the starting node is not yet marked as seen, so it is reported when the loop
    // comes back to it: 2, 3, 1. With SELF it is reported first and not again: 1, 2, 3.
    const Case cases[] = {
        {MULTINODE_ITER_ONCE, {2, 3, 1}},
        {MULTINODE_ITER_ONCE | MULTINODE_ITER_SELF, {1, 2, 3}},
        {MULTINODE_ITER_EDGES | MULTINODE_ITER_ONCE, {12, 23, 31}},
        {0, {2, 3, 1}},  // without visit-once the loop is passed once round
        {MULTINODE_ITER_UPSTREAM, {3, 2, 1}},
    };
    for (const Case &c : cases) EXPECT_EQ(walk(g[1], c.flags), c.seen) << c.flags;

    // Visit-once goes on from a node met again round a loop, as anywhere
    // else: 1's second edge is passed from inside the loop, before 2's.
    Graph h;
    for (long id : {1, 2, 3, 4}) h.add(id);
    h.relaxed(1, 2);
    h.relaxed(1, 3, 1, 0);
    h.relaxed(2, 1);
    h.relaxed(2, 4, 1, 0);
    EXPECT_EQ(walk(h[1], MULTINODE_ITER_EDGES | MULTINODE_ITER_ONCE), (std::vector<long>{12, 21, 13, 24}));
    // Here 1 is still on the path when 21 leads back to it, so the walk turns round there. It
    // finishes 2 with 24 before it takes 1's second edge, 13.
    EXPECT_EQ(walk(h[1], MULTINODE_ITER_EDGES), (std::vector<long>{12, 21, 24, 13}));
}

TEST(MultinodeTraversal, ADisconnectingWalkFunctionIsSafe) {
    // fn frees the edge it receives: the traversal must not read it afterwards.
    Graph g;
    for (long id : {1, 2, 3}) g.add(id);
    g.connect(1, 2);
    g.connect(1, 2, 1, 1);
    g.connect(2, 3);
    struct Ctx {
        t_multigraph *g;
        long calls;
    } ctx{g.g, 0};
    auto fn = [](void *edge, void *arg) -> t_atom_long {
        auto *c = static_cast<Ctx *>(arg);
        auto *e = static_cast<t_multiedge *>(edge);
        ++c->calls;
        // The edge is named by its ends and ports, all read before the call that frees it. The
        // answer of 0 or -1 does not matter, since the walk runs without the stop flag.
        return multigraph_disconnect(c->g, e->source, e->outlet, e->destination, e->inlet);
    };
    multinode_iterfun(g[1], MULTINODE_ITER_EDGES, fn, &ctx);
    // One call per edge, although each edge is gone by the time the walk moves on.
    EXPECT_EQ(ctx.calls, 3);
    EXPECT_EQ(linklist_getsize(g.g->edges), 0);
    // The heads tell the order of the walk. The first 1 -> 2 goes, then 2 -> 3 from below it,
    // which makes 3 a head, and last the second 1 -> 2, which frees 2.
    EXPECT_EQ(ids(g.g->heads), (std::vector<long>{1, 3, 2}));
}

TEST(MultinodeTraversal, HasDescendant) {
    Graph g;
    for (long id : {1, 2, 3, 4}) g.add(id);
    g.connect(1, 2);
    g.connect(2, 3);
    struct Case {
        long from, to, result;
    };
    // A node is not its own descendant merely by being the start: 1 to 1 gives 0, as does 4, which
    // has no edges.
    for (const Case &c : {Case{1, 3, 1}, Case{1, 2, 1}, Case{3, 1, 0}, Case{1, 1, 0}, Case{1, 4, 0}, Case{4, 4, 0}})
        EXPECT_EQ(multinode_hasdescendant(g[c.from], g[c.to]), c.result) << c.from << "->" << c.to;
    EXPECT_EQ(multinode_hasdescendant(nullptr, g[1]), 0);
    EXPECT_EQ(multinode_hasdescendant(g[1], nullptr), 0);
    g.relaxed(3, 1);
    EXPECT_EQ(multinode_hasdescendant(g[1], g[1]), 1);  // through the loop
}

TEST(MultinodeTraversal, DeepChainsNeitherOverflowNorLoseTheLoopTest) {
    const long n = 20000;
    Graph g;
    for (long id = 0; id < n; ++id) g.add(id, 1, 1);
    // Builds one chain from 0 to 19999, so the last node is 19999 steps deep.
    for (long id = 1; id < n; ++id) ASSERT_EQ(g.relaxed(id - 1, id), 0);
    // Far deeper than the traversal may descend: it stops with an error.
    long calls = 0;
    auto count = [](void *, void *arg) -> t_atom_long {
        ++*static_cast<long *>(arg);
        return 0;
    };
    // The walk's own result would not show the error, so the posted text is captured and searched.
    std::string posted = posts_of([&] { multinode_iterfun(g[0], 0, count, &calls); });
    EXPECT_NE(posted.find("multinode_iterfun: graph too deep"), std::string::npos) << posted;
    // It must have gone some way down before giving up, yet not have reached all nodes. The exact
    // limit is left open.
    EXPECT_GT(calls, 100);
    EXPECT_LT(calls, n);
    // The loop test searches the whole depth.
    EXPECT_EQ(multinode_hasdescendant(g[0], g[n - 1]), 1);
    // The edge 19999 -> 0 closes a loop that shows only after following the whole chain. A loop
    // test with the traversal's depth limit would let it through.
    EXPECT_EQ(g.connect(n - 1, 0), -1);
    // And so does the chain.
    std::vector<long> chain = g.chain();
    ASSERT_EQ(chain.size(), static_cast<size_t>(n));
    EXPECT_EQ(chain.front(), 0);
    EXPECT_EQ(chain.back(), n - 1);
}

// --- Dependency chains ------------------------------------------------------------------------

TEST(MultigraphChain, ChainAndDiamond) {
    Graph chain;
    // Added out of order, so that 1, 2, 3 can only come from the edges.
    for (long id : {3, 1, 2}) chain.add(id);
    chain.connect(1, 2);
    chain.connect(2, 3);
    EXPECT_EQ(chain.chain(), (std::vector<long>{1, 2, 3}));

    Graph d;
    diamond(d, {4, 3, 2, 1});
    std::vector<long> order = d.chain();
    // 2 and 3 may come either way round, so just the length and the two ends are fixed.
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order.front(), 1);
    EXPECT_EQ(order.back(), 4);

    // From one node: it and what is upstream of it.
    t_multinode *culprit = d[1];
    t_linklist *l = multinode_dependency_chain(d[2], &culprit);
    EXPECT_EQ(culprit, nullptr);
    EXPECT_EQ(ids(l), (std::vector<long>{1, 2}));
    freeobject(reinterpret_cast<object *>(l));
    EXPECT_EQ(multinode_dependency_chain(nullptr, nullptr), nullptr);
    EXPECT_EQ(multigraph_dependency_chain(nullptr, nullptr), nullptr);
}

TEST(MultigraphChain, RandomGraphsOrderEveryNodeAfterItsSources) {
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        Graph g;
        // Sizes run from 2 to 41 nodes and start over every 40 rounds.
        const long n = 2 + round % 40;
        // Between 0 and 3n draws, so the graphs range from loose nodes, which must appear in the
        // chain too, to dense ones.
        random_dag(g, rng, n, static_cast<long>(rng() % static_cast<unsigned>(3 * n + 1)));
        std::vector<long> order = g.chain();
        ASSERT_EQ(order.size(), static_cast<size_t>(n)) << round;
        expect_upstream_first(order, g);
        if (HasFailure()) return;
    }
}

TEST(MultigraphChain, StackedDiamondsStayLinear) {
    // 60 diamonds on top of each other, their bottom node s feeding the tail
    // directly and through n. The tail's first input numbers the whole stack
    // from s; visiting n then moves s and everything above it. Moving one
    // node per way there would take 2^60 moves.
    Graph g;
    // Diamond i has its top at 3i and its bottom at 3i + 3, which is the top of the next. The
    // first is 0, 1, 2, 3 and the last 177 to 180, so s is 180.
    const long levels = 60, s = 3 * levels, n = 999, tail = 1000;
    g.add(tail);
    g.add(n);
    // The loop below adds the left, right and bottom of each diamond, so the very first top has to
    // be there already.
    g.add(0);
    for (long i = 0; i < levels; ++i) {
        const long top = 3 * i, left = top + 1, right = top + 2, bottom = top + 3;
        g.add(left);
        g.add(right);
        g.add(bottom);
        g.connect(top, left);
        g.connect(top, right, 1, 0);
        g.connect(left, bottom);
        g.connect(right, bottom, 0, 1);
    }
    // The inlets matter: s comes directly to the tail's inlet 0 and is numbered first, and n at
    // inlet 1 then has to push it up.
    g.connect(s, tail, 0, 0);
    g.connect(s, n, 1, 0);
    g.connect(n, tail, 0, 1);
    std::vector<long> order = g.chain();
    // 180 nodes from the loop, plus node 0, n and the tail make 183. None may be lost or listed
    // twice while being moved.
    ASSERT_EQ(order.size(), static_cast<size_t>(3 * levels + 3));
    EXPECT_EQ(order.front(), 0);
    EXPECT_EQ(order.back(), tail);
    expect_upstream_first(order, g);
}

TEST(MultigraphChain, LoopsGiveNoChainAndNameTheCulprit) {
    struct Edge {
        long from, to, outlet, inlet;
    };
    struct Case {
        const char *what;
        std::vector<long> nodes;
        std::vector<Edge> edges;
    };
    // In each case the loop lies upstream of a tail (3, 2 and 14), so it is met while climbing
    // from that tail.
    const Case cases[] = {
        {"two nodes", {1, 2, 3}, {{1, 2, 0, 0}, {2, 1, 0, 0}, {2, 3, 1, 0}}},
        {"to itself", {1, 2}, {{1, 1, 0, 0}, {1, 2, 1, 0}}},
        // A loop upstream of the node being visited, met while shifting.
        {"upstream of a shift", {10, 11, 12, 13, 14},
         {{10, 11, 0, 0}, {11, 10, 0, 0}, {10, 12, 1, 0}, {12, 13, 0, 0}, {13, 14, 0, 0}, {10, 14, 1, 1},
          {11, 14, 1, 1}}},
    };
    for (const Case &c : cases) {
        Graph g;
        for (long id : c.nodes) g.add(id);
        for (const Edge &e : c.edges) ASSERT_EQ(g.relaxed(e.from, e.to, e.outlet, e.inlet), 0) << c.what;
        t_multinode *culprit = nullptr;
        EXPECT_EQ(g.chain(&culprit), std::vector<long>{-1}) << c.what;
        // Which node of the loop is named is left open.
        EXPECT_NE(culprit, nullptr) << c.what;
    }
    // Nodes that reach no tail lie on a loop or feed one: no chain either,
    // and the culprit lies on the loop.
    Graph ring;
    for (long id : {1, 2, 3, 4, 5}) ring.add(id);
    ring.relaxed(1, 2);
    ring.relaxed(2, 3);
    ring.relaxed(3, 2);
    // Makes 5 the one tail. Climbing from it finds 4 and 5, and the other three nodes have to be
    // noticed as missing.
    ring.relaxed(4, 5);
    t_multinode *culprit = nullptr;
    EXPECT_EQ(ring.chain(&culprit), std::vector<long>{-1});
    // 1 feeds the loop without lying on it, so naming it would be wrong.
    EXPECT_TRUE(culprit == ring[2] || culprit == ring[3]) << id_of(culprit);
    Graph empty;
    // No nodes is not an error: the chain is a list of length 0 and not null.
    EXPECT_EQ(empty.chain(), std::vector<long>{});
}

// --- Scheduler ---------------------------------------------------------------------------------

struct SchedulerDeleter {
    // unique_ptr does not call this for null, so s can be used directly. The tests declare the
    // scheduler after its graph, and it is therefore freed first.
    void operator()(t_multigraph_scheduler *s) const { freeobject(&s->ob); }
};
using Scheduler = std::unique_ptr<t_multigraph_scheduler, SchedulerDeleter>;

// Runs one pass on `threads` threads; each node runs on the thread that took
// it. Returns the nodes in the order they were taken.
std::vector<long> run_pass(t_multigraph_scheduler *s, int threads, std::vector<std::string> *events = nullptr) {
    std::mutex m;
    std::vector<long> taken;
    // Set before the threads start, since they use the scheduler from their first step.
    s->active = threads;
    run_unless_stuck(threads, std::chrono::seconds(60), "scheduler pass", [&](int) {
        // A null answer means the pass is over, and it is what ends each thread's loop.
        while (t_multinode *n = multigraph_scheduler_acquire(s)) {
            {
                std::lock_guard<std::mutex> g(m);
                taken.push_back(id_of(n));
                if (events) events->push_back("take " + std::to_string(id_of(n)));
            }
            {
                // Noted before the release. The release may make the next node ready for another
                // thread, whose "take" could otherwise be written ahead of this "give".
                std::lock_guard<std::mutex> g(m);
                if (events) events->push_back("give " + std::to_string(id_of(n)));
            }
            multigraph_scheduler_release(s, n);
        }
    });
    return taken;
}

TEST(MultigraphScheduler, ChainPassWithTwoWorkers) {
    Graph g;
    for (long id : {1, 2, 3}) g.add(id);
    g.connect(1, 2);
    g.connect(2, 3);
    Scheduler s(multigraph_scheduler_new(g.g));
    ASSERT_TRUE(s);
    // Of the three nodes just 1 has no sources, so one node is ready at the start.
    EXPECT_EQ(s->ready, 1);
    for (int pass = 0; pass < 3; ++pass) {
        std::vector<std::string> events;
        // In a chain at most one node is ready at a time, so the order is fixed even with two
        // threads.
        EXPECT_EQ(run_pass(s.get(), 2, &events), (std::vector<long>{1, 2, 3})) << pass;
        EXPECT_EQ(events, (std::vector<std::string>{"take 1", "give 1", "take 2", "give 2", "take 3", "give 3"}));
        EXPECT_EQ(s->ready, -1);
        EXPECT_EQ(multigraph_scheduler_acquire(s.get()), nullptr);  // finished stays finished
        multigraph_scheduler_complete(s.get());
        // Completing brings the scheduler back to its first state, which lets the same one serve
        // all three passes.
        EXPECT_EQ(s->ready, 1);
    }
}

TEST(MultigraphScheduler, ReleaseCountsWhatItMadeReady) {
    Graph g;
    diamond(g);
    Scheduler s(multigraph_scheduler_new(g.g));
    s->active = 1;
    t_multinode *a = multigraph_scheduler_acquire(s.get());
    ASSERT_EQ(id_of(a), 1);
    // 0 means that nothing can be taken right now while the pass goes on; a finished pass shows
    // -1.
    EXPECT_EQ(s->ready, 0);
    EXPECT_EQ(multigraph_scheduler_release(s.get(), a), 2);
    EXPECT_EQ(s->ready, 2);
    // Both middle nodes are taken before either is given back, so two nodes are in work at once.
    t_multinode *b = multigraph_scheduler_acquire(s.get());
    t_multinode *c = multigraph_scheduler_acquire(s.get());
    // 4 has one of its two sources done and is not ready, so this release counts 0. The next one
    // finishes the second source and counts 1.
    EXPECT_EQ(multigraph_scheduler_release(s.get(), b), 0);
    EXPECT_EQ(s->ready, 0);
    EXPECT_EQ(multigraph_scheduler_release(s.get(), c), 1);
    t_multinode *d = multigraph_scheduler_acquire(s.get());
    EXPECT_EQ(id_of(d), 4);
    EXPECT_EQ(multigraph_scheduler_release(s.get(), d), 0);
    // Nothing is ready and nothing is in work after the last release, and that ends the pass.
    EXPECT_EQ(s->ready, -1);
    // The count of finished sources is back at 0 on each node, ready for another pass.
    for (t_multinode *n : {a, b, c, d}) EXPECT_EQ(n->completed, 0);
    EXPECT_EQ(multigraph_scheduler_release(s.get(), nullptr), 0);
    EXPECT_EQ(multigraph_scheduler_release(nullptr, a), 0);
    EXPECT_EQ(multigraph_scheduler_acquire(nullptr), nullptr);
    multigraph_scheduler_complete(nullptr);
}

TEST(MultigraphScheduler, NothingToRunNeverWaits) {
    // An empty graph (an empty chain), a loop with a tail and a ring (no
    // chain): acquire must answer null at once instead of waiting for ever.
    Graph empty;
    Graph looped;
    for (long id : {1, 2, 3}) looped.add(id);
    looped.relaxed(1, 2);
    looped.relaxed(2, 1);
    looped.relaxed(2, 3, 1, 0);
    Graph ring;
    ring.add(1);
    ring.add(2);
    ring.relaxed(1, 2);
    ring.relaxed(2, 1);
    EXPECT_EQ(multigraph_scheduler_new(nullptr), nullptr);
    for (Graph *g : {&empty, &looped, &ring}) {
        // A scheduler is made even where the graph has no dependency chain; it simply has nothing
        // to hand out.
        Scheduler s(multigraph_scheduler_new(g->g));
        ASSERT_TRUE(s);
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_EQ(run_pass(s.get(), 2), std::vector<long>{});
            EXPECT_EQ(s->ready, -1);
            // Completing must not bring such a scheduler to life: the second pass has to end like
            // the first.
            multigraph_scheduler_complete(s.get());
        }
    }
}

TEST(MultigraphScheduler, CompletingAnUnfinishedPassStartsAfresh) {
    Graph g;
    for (long id : {1, 2, 3}) g.add(id);
    g.connect(1, 3);
    g.connect(2, 3, 0, 1);
    Scheduler s(multigraph_scheduler_new(g.g));
    s->active = 1;
    // Either 1 or 2 may come first, and the test works with both.
    t_multinode *first = multigraph_scheduler_acquire(s.get());
    multigraph_scheduler_release(s.get(), first);  // node 3 now has one of its two sources
    multigraph_scheduler_complete(s.get());
    EXPECT_EQ(s->ready, 2);
    // A leftover count of 1 would make 3 ready after just one of its sources in the next pass.
    EXPECT_EQ(g[3]->completed, 0);
    std::vector<long> order = run_pass(s.get(), 1);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order.back(), 3);
    EXPECT_EQ(s->ready, -1);
}

TEST(MultigraphScheduler, ManyWorkersOnARandomGraph) {
    std::mt19937 rng(11);
    Graph g;
    const long n = 400;
    random_dag(g, rng, n, 900);
    Scheduler s(multigraph_scheduler_new(g.g));
    ASSERT_TRUE(s);
    // Made at full length at once, because atomics cannot be moved when a vector grows.
    std::vector<std::atomic<int>> runs(static_cast<size_t>(n));
    std::atomic<long> misordered{0};
    for (int pass = 0; pass < 20; ++pass) {
        for (auto &r : runs) r = 0;
        s->active = 4;
        run_unless_stuck(4, std::chrono::seconds(60), "random graph pass", [&](int) {
            while (t_multinode *node = multigraph_scheduler_acquire(s.get())) {
                // Looks at the sources before the node counts itself: each must stand at exactly
                // 1, neither waiting nor run twice.
                for (t_multinode *src : sources(node))
                    if (runs[static_cast<size_t>(id_of(src))].load() != 1) ++misordered;
                // Counted before the release, which may let another thread start a node fed by
                // this one and read the count.
                ++runs[static_cast<size_t>(id_of(node))];
                multigraph_scheduler_release(s.get(), node);
            }
        });
        // 0 would be a node left out and 2 a node handed to two threads.
        for (long id = 0; id < n; ++id) ASSERT_EQ(runs[static_cast<size_t>(id)].load(), 1) << pass << " " << id;
        EXPECT_EQ(misordered.load(), 0) << pass;
        EXPECT_EQ(s->ready, -1);
        // Called when the pass is over, so that the next of the 20 passes starts with the heads
        // ready again.
        multigraph_scheduler_complete(s.get());
    }
}

}  // namespace
