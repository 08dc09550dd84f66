// Parallel tasks: what one execution of N trivial workers costs, against a
// plain loop calling the same worker function N times.
#include <benchmark/benchmark.h>

#include <atomic>

#include "qor/qor.h"

namespace {

void trivial(t_sysparallel_worker *w) {
    static_cast<std::atomic<long> *>(w->data)->fetch_add(1, std::memory_order_relaxed);
}

// The argument is the number of workers; the task has a pool of its own.
void BM_ParallelExecute(benchmark::State &state) {
    std::atomic<long> sum{0};
    t_sysparallel_task *task = sysparallel_task_new(&sum, trivial, static_cast<long>(state.range(0)));
    task->priority = SYSPARALLEL_PRIORITY_PRIVATE_POOL;
    sysparallel_task_execute(task);  // starts the pooled threads
    for (auto _ : state) benchmark::DoNotOptimize(sysparallel_task_execute(task));
    freeobject(&task->ob);
}
BENCHMARK(BM_ParallelExecute)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();

void BM_ParallelPlainLoop(benchmark::State &state) {
    std::atomic<long> sum{0};
    t_sysparallel_task *task = sysparallel_task_new(&sum, trivial, static_cast<long>(state.range(0)));
    for (auto _ : state)
        for (long i = 0; i < task->nworkers; ++i) task->workers[i]->workerproc(task->workers[i]);
    benchmark::DoNotOptimize(sum.load());
    freeobject(&task->ob);
}
BENCHMARK(BM_ParallelPlainLoop)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();

}  // namespace
