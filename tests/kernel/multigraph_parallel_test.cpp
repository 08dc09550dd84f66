// The multigraph's parallel iterator: scheduler passes run by the workers of
// a parallel task, every node once and after all nodes feeding it.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <vector>

#include "qor/qor.h"

namespace {

// The id is the data pointer itself, cast back to a number. n must not be null here.
long id_of(const t_multinode *n) { return reinterpret_cast<long>(n->data); }

// A source joined by two edges appears twice, which does no harm to a check that only reads its
// count.
std::vector<t_multinode *> sources(const t_multinode *n) {
    std::vector<t_multinode *> out;
    for (long i = 0; i < n->ninputs; ++i)
        for (long j = 0; j < linklist_getsize(n->inputs[i]); ++j)
            out.push_back(static_cast<t_multiedge *>(linklist_getindex(n->inputs[i], j))->source);
    return out;
}

// A random acyclic graph of n nodes (ids 0..n-1, edges from lower to higher ids).
t_multigraph *random_graph(std::mt19937 &rng, long n, long edges, std::vector<t_multinode *> &nodes) {
    t_multigraph *g = multigraph_new(nullptr, 1);
    for (long id = 0; id < n; ++id) {
        // The data is a number dressed as a pointer, so the flag must keep the node from freeing
        // it.
        nodes.push_back(multinode_new(2, 2, reinterpret_cast<void *>(id), OWNFLAG_DATA));
        multigraph_add(g, nodes.back());
    }
    for (long k = 0; k < edges; ++k) {
        long a = static_cast<long>(rng() % static_cast<unsigned>(n));
        long b = static_cast<long>(rng() % static_cast<unsigned>(n));
        // Dropped draws mean the graph may end up with fewer edges than asked for. Swapping makes
        // a draw of 7 and 3 the edge 3 -> 7, so no loop can arise.
        if (a == b) continue;
        if (a > b) std::swap(a, b);
        multigraph_connect(g, nodes[static_cast<size_t>(a)], static_cast<long>(rng() % 2),
                           nodes[static_cast<size_t>(b)], static_cast<long>(rng() % 2), nullptr, 0);
    }
    return g;
}

// Shared by all workers of a pass. The counts are atomic because nodes run at the same time; the
// set of workers is not, so it has the mutex.
struct Pass {
    std::vector<std::atomic<int>> runs;
    std::atomic<long> misordered{0};
    std::mutex m;
    std::set<t_sysparallel_worker *> workers;

    explicit Pass(long n) : runs(static_cast<size_t>(n)) {}

    static void fn(t_sysparallel_worker *worker, t_multinode *node, void *userdata) {
        auto *p = static_cast<Pass *>(userdata);
        // A source that has not run yet reads 0 and one that ran twice reads 2; both count as
        // misordered.
        for (t_multinode *s : sources(node))
            if (p->runs[static_cast<size_t>(id_of(s))].load() != 1) ++p->misordered;
        // Counted before the callback returns, so that nodes fed by this one find a 1.
        ++p->runs[static_cast<size_t>(id_of(node))];
        std::lock_guard<std::mutex> g(p->m);
        p->workers.insert(worker);
    }
};

TEST(MultigraphParallel, PassesRunEveryNodeOnceInOrder) {
    std::mt19937 rng(5);
    std::vector<t_multinode *> nodes;
    const long n = 300;
    t_multigraph *g = random_graph(rng, n, 700, nodes);
    t_multigraph_scheduler *s = multigraph_scheduler_new(g);
    Pass pass(n);
    t_multigraph_parallel_iterator *it = multigraph_parallel_iterator_new(s, &pass, Pass::fn, 4, 0);
    ASSERT_NE(it, nullptr);
    ASSERT_NE(it->task, nullptr);
    for (int round = 0; round < 10; ++round) {
        // Only the counts are reset; misordered adds up over the rounds and must stay 0
        // throughout.
        for (auto &r : pass.runs) r = 0;
        EXPECT_EQ(multigraph_parallel_iterator_execute(it), 0);
        for (long id = 0; id < n; ++id) ASSERT_EQ(pass.runs[static_cast<size_t>(id)].load(), 1) << round;
        EXPECT_EQ(pass.misordered.load(), 0);
        EXPECT_EQ(s->ready, -1);
        // Without completing, the next execution has nothing to run.
        EXPECT_EQ(multigraph_parallel_iterator_execute(it), 0);
        // A node run again by the second execution would stand at 2.
        for (long id = 0; id < n; ++id) ASSERT_EQ(pass.runs[static_cast<size_t>(id)].load(), 1) << round;
        // Makes the nodes ready again; without it the next round would leave the counts at 0.
        multigraph_scheduler_complete(s);
    }
    EXPECT_FALSE(pass.workers.empty());
    // Freed from user to used: the iterator before its scheduler, the scheduler before its graph.
    multigraph_parallel_iterator_free(it);
    freeobject(&s->ob);
    freeobject(&g->ob);
}

TEST(MultigraphParallel, UserdataSchedulerAndNothingToRun) {
    t_multigraph *g = multigraph_new(nullptr, 1);
    // With no ports and no edges the node is ready at once, so a pass is a single call.
    t_multinode *a = multinode_new(0, 0, reinterpret_cast<void *>(1), OWNFLAG_DATA);
    multigraph_add(g, a);
    t_multigraph_scheduler *s = multigraph_scheduler_new(g);
    // Static, so that the lambda needs no capture and can still turn into a plain function
    // pointer.
    static void *received = nullptr;
    auto fn = [](t_sysparallel_worker *, t_multinode *, void *userdata) { received = userdata; };
    t_multigraph_parallel_iterator *it = multigraph_parallel_iterator_new(s, nullptr, fn, 2, 0);
    EXPECT_EQ(it->userdata, it);  // null userdata: the iterator itself
    EXPECT_EQ(multigraph_parallel_iterator_execute(it), 0);
    EXPECT_EQ(received, it);

    int mine = 0;
    multigraph_parallel_iterator_data(it, &mine);
    // Needed for a second call: in a finished pass nothing would run and received would still hold
    // the iterator.
    multigraph_scheduler_complete(s);
    EXPECT_EQ(multigraph_parallel_iterator_execute(it), 0);
    EXPECT_EQ(received, &mine);

    // An empty graph's scheduler: nothing runs, nothing waits.
    t_multigraph *empty = multigraph_new(nullptr, 1);
    t_multigraph_scheduler *none = multigraph_scheduler_new(empty);
    multigraph_parallel_iterator_scheduler(it, none);
    // Cleared so that a call made for the empty graph would show.
    received = nullptr;
    EXPECT_EQ(multigraph_parallel_iterator_execute(it), 0);
    EXPECT_EQ(received, nullptr);
    // An iterator may be left without a scheduler; executing it then does nothing and still
    // answers 0.
    multigraph_parallel_iterator_scheduler(it, nullptr);
    EXPECT_EQ(multigraph_parallel_iterator_execute(it), 0);

    multigraph_parallel_iterator_free(it);
    multigraph_parallel_iterator_free(nullptr);
    EXPECT_EQ(multigraph_parallel_iterator_execute(nullptr), 0);
    freeobject(&none->ob);
    freeobject(&empty->ob);
    freeobject(&s->ob);
    freeobject(&g->ob);
}

}  // namespace
