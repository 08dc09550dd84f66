/* Dependency multigraphs: nodes with numbered inputs and outputs joined by
   edges from an output of one node to an input of another (several edges may
   share an output or an input).

   A graph owns the nodes added to it and the edges made through it, keeps its
   heads (nodes without arriving edges) and tails (nodes without leaving
   edges), and notifies its clients with "add", "remove", "connect" and
   "disconnect". On top of it sit a traversal, a dependency chain (an order in
   which every node follows the nodes feeding it) and a scheduler that hands
   nodes to worker threads as soon as everything feeding them has completed.

   A graph is changed by one thread at a time; the scheduler is the part that
   several threads use at once. Indices of inputs and outputs run from 0 to
   the count - 1; a null or out-of-range argument makes an operation fail
   quietly with the result stated below. */
#ifndef QOR_MULTIGRAPH_H
#define QOR_MULTIGRAPH_H

#include "qor_linklist.h"
#include "qor_parallel.h"
#include "qor_threads.h"
#include "qor_types.h"

QOR_BEGIN_C

typedef struct _multinode t_multinode;
typedef struct _multiedge t_multiedge;
typedef struct _multigraph t_multigraph;
typedef struct _multigraph_scheduler t_multigraph_scheduler;
typedef struct _multigraph_parallel_iterator t_multigraph_parallel_iterator;

/* A node (class "multinode"). Its data is released by its flags when it is
   freed, as a linked list releases its items (qor_linklist.h). */
struct _multinode {
    object ob;
    t_atom_long flags;
    void *data;
    t_atom_long ninputs;
    t_linklist **inputs;      /* input i's list holds the edges arriving at input i */
    t_atom_long nincoming;    /* edges arriving at the node, all inputs together */
    t_atom_long noutputs;
    t_linklist **outputs;     /* output i's list holds the edges leaving output i */
    t_atom_long noutgoing;    /* edges leaving the node */
    int32_t completed;        /* arriving edges whose source completed in this pass (atomic) */
};

/* An edge (class "multiedge"). */
struct _multiedge {
    object ob;
    t_atom_long flags;
    void *data;
    t_multinode *source;
    t_atom_long outlet;
    t_multinode *destination;
    t_atom_long inlet;
};

/* A graph (class "graph"). */
struct _multigraph {
    object ob;
    t_atom_long flags;
    void *owner;
    t_linklist *nodes;        /* every node, in order of addition; owns them */
    t_linklist *edges;        /* every edge made through the graph; owns them */
    t_linklist *heads;        /* nodes without arriving edges */
    t_linklist *tails;        /* nodes without leaving edges */
};

/* A scheduler (class "multigraph_scheduler") for passes over a graph as it was
   when the scheduler was made. */
struct _multigraph_scheduler {
    object ob;
    t_systhread_mutex mutex;  /* guards the fields below */
    t_systhread_cond condition;
    t_multigraph *graph;
    t_linklist *pending;      /* nodes not yet handed out in this pass; null when the graph has a loop */
    t_linklist *done;         /* nodes handed out in this pass, in hand-out order */
    t_atom_long active;       /* workers not waiting */
    t_atom_long ready;        /* nodes ready and not yet handed out; -1 once the pass is finished */
};

/* What a parallel pass calls for every node, on the worker that took it. */
typedef void (*t_multigraph_parallel_fn)(t_sysparallel_worker *worker, t_multinode *node, void *userdata);

/* A parallel iterator: a memory block, not an object. */
struct _multigraph_parallel_iterator {
    t_sysparallel_task *task;
    t_multigraph_scheduler *scheduler;
    void *userdata;
    t_multigraph_parallel_fn function;
};

/* Options of multinode_iterfun; they combine. */
enum {
    MULTINODE_ITER_UPSTREAM = 0x01,  /* through the inputs to each edge's source; else downstream */
    MULTINODE_ITER_EDGES = 0x02,     /* fn receives the edge */
    MULTINODE_ITER_DATA = 0x04,      /* fn receives the neighbour's data (without 0x02); else the neighbour */
    MULTINODE_ITER_ONCE = 0x08,      /* every item is passed to fn once */
    MULTINODE_ITER_STOP = 0x10,      /* the first nonzero result of fn ends the traversal */
    MULTINODE_ITER_NEIGHBOURS = 0x20,/* direct neighbours only */
    MULTINODE_ITER_SELF = 0x40       /* fn first receives the start node (its data with 0x04); not with 0x02 */
};

/* Nodes and edges. */
QOR_API t_multinode *multinode_new(t_atom_long ninputs, t_atom_long noutputs, void *data, t_atom_long flags);
/* A new edge counted in both nodes; null when a node is null or an index is out of range. */
QOR_API t_multiedge *multinode_connect(t_multinode *source, t_atom_long outlet, t_multinode *destination,
                                       t_atom_long inlet, void *data, t_atom_long flags);
/* The same without counting it in the nodes. */
QOR_API t_multiedge *multiedge_new(t_multinode *source, t_atom_long outlet, t_multinode *destination,
                                   t_atom_long inlet, void *data, t_atom_long flags);
/* Takes the first such edge out of both nodes and returns it (the caller frees it); null when none. */
QOR_API t_multiedge *multinode_disconnect(t_multinode *source, t_atom_long outlet, t_multinode *destination,
                                          t_atom_long inlet);
/* Takes the edge out of its nodes' lists, except those of the node `except`; counts unchanged. */
QOR_API void multiedge_disconnect(t_multiedge *edge, t_multinode *except);
/* New input and output counts; the lists of dropped indices are released, their edges left alone. */
QOR_API void multinode_resizeio(t_multinode *node, t_atom_long ninputs, t_atom_long noutputs);
/* The traversal: fn(item, arg) for every item reached, by the MULTINODE_ITER_ options. Returns 0. */
QOR_API long multinode_iterfun(t_multinode *node, long flags, t_linklist_fn fn, void *arg);
/* 1 when other can be reached from node by following outputs (node itself only through a loop). */
QOR_API long multinode_hasdescendant(t_multinode *node, t_multinode *other);
/* The node and everything upstream of it, each node after every node feeding it (a list the caller
   frees; it keeps its items); null, with *culprit the node where it closes, when they hold a loop. */
QOR_API t_linklist *multinode_dependency_chain(t_multinode *node, t_multinode **culprit);

/* Graphs. */
QOR_API t_multigraph *multigraph_new(void *owner, t_atom_long flags);
/* Adds a node not in the graph yet: the number of nodes, or -1 when refused. */
QOR_API long multigraph_add(t_multigraph *graph, t_multinode *node);
/* Disconnects and takes out one of the graph's nodes, without freeing it: the number of nodes left,
   or -1 when the node is not the graph's. */
QOR_API long multigraph_remove(t_multigraph *graph, t_multinode *node);
QOR_API long multigraph_disconnectnode(t_multigraph *graph, t_multinode *node);
/* 0, or -1 when an argument is null or out of range, or when the edge would close a loop. */
QOR_API long multigraph_connect(t_multigraph *graph, t_multinode *source, t_atom_long outlet,
                                t_multinode *destination, t_atom_long inlet, void *data, t_atom_long flags);
/* The same without the loop test. */
QOR_API long multigraph_connect_relaxed(t_multigraph *graph, t_multinode *source, t_atom_long outlet,
                                        t_multinode *destination, t_atom_long inlet, void *data,
                                        t_atom_long flags);
/* Disconnects and frees the first such edge: 0, -1 when there is none (0 for null arguments). */
QOR_API long multigraph_disconnect(t_multigraph *graph, t_multinode *source, t_atom_long outlet,
                                   t_multinode *destination, t_atom_long inlet);
/* Every node, each after every node feeding it (an empty list for an empty graph); null, with
   *culprit a node on the loop, when the graph holds a loop. */
QOR_API t_linklist *multigraph_dependency_chain(t_multigraph *graph, t_multinode **culprit);

/* Scheduling passes. A worker takes nodes with acquire (it blocks until one is ready; null once
   the pass is finished) and gives each back with release once it has run. complete prepares the
   next pass. The worker count is the scheduler's `active`, which the parallel iterator sets. */
QOR_API t_multigraph_scheduler *multigraph_scheduler_new(t_multigraph *graph);
QOR_API t_multinode *multigraph_scheduler_acquire(t_multigraph_scheduler *scheduler);
/* The number of nodes the release made ready. */
QOR_API long multigraph_scheduler_release(t_multigraph_scheduler *scheduler, t_multinode *node);
QOR_API void multigraph_scheduler_complete(t_multigraph_scheduler *scheduler);

/* Parallel passes on a parallel task (qor_parallel.h): workers <= 0 means one per hardware
   thread; userdata null means the iterator itself. */
QOR_API t_multigraph_parallel_iterator *multigraph_parallel_iterator_new(t_multigraph_scheduler *scheduler,
                                                                         void *userdata,
                                                                         t_multigraph_parallel_fn fn,
                                                                         long workers, char priority);
QOR_API void multigraph_parallel_iterator_workerproc(t_sysparallel_worker *worker);
/* Runs one pass and returns when it has run: the task's result, 0 when there was nothing to run. */
QOR_API long multigraph_parallel_iterator_execute(t_multigraph_parallel_iterator *iterator);
QOR_API void multigraph_parallel_iterator_scheduler(t_multigraph_parallel_iterator *iterator,
                                                    t_multigraph_scheduler *scheduler);
QOR_API void multigraph_parallel_iterator_data(t_multigraph_parallel_iterator *iterator, void *userdata);
QOR_API void multigraph_parallel_iterator_free(t_multigraph_parallel_iterator *iterator);

QOR_END_C

#endif
