// Kernel-internal side of the dependency multigraph: the class set-up that
// start-up calls, the class destructors and the walk functions.
#pragma once

#include "qor/qor_multigraph.h"

namespace qor::kernel {

// Makes the classes "multinode", "multiedge" and "multigraph_scheduler" and
// the symbol "add"; later calls do nothing.
void multinode_init();
// Makes the class "graph"; later calls do nothing.
void multigraph_initclass();

void multinode_free(t_multinode *node);
void multiedge_free(t_multiedge *edge);
void multigraph_free(t_multigraph *graph);
void multigraph_scheduler_free(t_multigraph_scheduler *scheduler);

// The key of multinode_edgecmpfn: the four fields an edge must match.
struct multiedge_key {
    t_multinode *source;
    t_atom_long outlet;
    t_multinode *destination;
    t_atom_long inlet;
};
// 1 when the edge's four fields equal the key's, else 0.
t_atom_long multinode_edgecmpfn(void *edge, void *key);

// The state of a search: with a test, the first item for which test(item,
// target) is nonzero; without one, the item equal to target.
struct multinode_search {
    t_linklist_fn test;
    void *target;
    void *found;
};
// Walk function of the searches: stores a match in found and answers 1 (stop).
t_atom_long multinode_findfn(void *item, void *search);

// Walk function: multigraph_disconnect of the edge's four fields in the graph.
t_atom_long multiedge_disconnect_fun(void *edge, void *graph);

// Keeps heads and tails right after the node's counts changed; before holds
// its nincoming and noutgoing from before the change. The number of heads
// and tails together.
t_atom_long multigraph_updatefast(t_multigraph *graph, t_multinode *node, const t_atom_long before[2]);

// Walk function of a release: one more completed source for the edge's
// destination; counts (in *count) a destination that thereby has them all.
t_atom_long multigraph_scheduler_complete_fn(void *edge, void *count);

}  // namespace qor::kernel
