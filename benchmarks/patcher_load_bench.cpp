// Opening and saving large patchers: chain patchers of N object boxes "+ 0",
// each joined to the next, between one entry box and one end box, written by
// a generator and then loaded (read, built, connected, loadbang) by a fresh
// process, as a user opening the file waits for it. A message sent into the
// entry must arrive at the end, or the run fails. Saving the loaded patcher
// back to text is timed in a fresh process too.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "chain_documents.h"
#include "fresh_process.h"
#include "patcher_standins.h"
#include "qor/qor.h"

using qor::bench::clock_ms;
using qor::bench::medians;

namespace {

// --- The entry and the end of the chain ----------------------------------------------------------

struct chain_end {
    object ob;
    void *out;
};

t_atom_long g_arrived = -1;
chain_end *g_entry = nullptr;

void end_int(chain_end *, t_atom_long n) { g_arrived = n; }
void entry_int(chain_end *x, t_atom_long n) { outlet_int(x->out, n); }

qorclass *end_class(bool entry) {
    static qorclass *classes[2] = {};
    qorclass *&c = classes[entry];
    if (!c) {
        c = class_new(entry ? "bench.in" : "bench.out",
                      entry ? qor::test::as_method(+[](symbol *, long, atom *) -> void * {
                          auto *x = static_cast<chain_end *>(object_alloc(end_class(true)));
                          x->out = outlet_new(x, nullptr);
                          g_entry = x;
                          return x;
                      })
                            : qor::test::as_method(+[](symbol *, long, atom *) -> void * {
                                  return object_alloc(end_class(false));
                              }),
                      nullptr, sizeof(chain_end), nullptr, ARG_ATOMS, 0);
        class_addmethod(c, qor::test::as_method(entry ? entry_int : end_int), "int", ARG_LONG, 0);
        class_register(gensym("box"), c);
    }
    return c;
}

// --- The generator -------------------------------------------------------------------------------

// A chain patcher of n "+ 0" boxes between "bench.in" (obj-1) and "bench.out".
std::string chain_patcher(int n) {
    using namespace qor::bench;
    std::vector<std::string> boxes{box_json(1, "bench.in", 20, 20, 0, 1)}, lines;
    for (int i = 0; i < n; ++i) boxes.push_back(box_json(i + 2, "+ 0", chain_x(i), chain_y(i), 2, 1));
    boxes.push_back(box_json(n + 2, "bench.out", 20, chain_y(n) + 30, 1, 0));
    for (int i = 1; i <= n + 1; ++i) lines.push_back(line_json(i, i + 1));
    return patcher_json(boxes, lines);
}

// Each chain file sits alone in a folder of its own, as a user's document in
// its project folder: the file watch that an opened patcher starts then costs
// what it costs there, not what a crowded shared temporary folder costs.
std::string write_chain(int n) {
    const std::string folder = "/tmp/qor_chain_" + std::to_string(n) + "_" + std::to_string(::getpid());
    mkdir(folder.c_str(), 0700);
    const std::string path = folder + "/chain.qorpat";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << chain_patcher(n);
    return path;
}

void discard_chain(const std::string &path) {
    unlink(path.c_str());
    rmdir(path.substr(0, path.rfind('/')).c_str());
}

// --- The children ----------------------------------------------------------------------------------

long max_rss_kb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

object *open_file(const char *full) {
    char name[QOR_PATH_CHARS];
    t_path folder = 0;
    if (path_frompathname(full, &folder, name) != 0) return nullptr;
    return fileload(name, folder);
}

// Prints "<ms> <peak growth kB> <arrived>" for one load.
int load_child(const char *full) {
    qor::test::install_patcher_standins();
    end_class(true);
    end_class(false);
    const long rss0 = max_rss_kb();
    const double t0 = clock_ms(CLOCK_MONOTONIC);
    object *p = open_file(full);
    const double ms = clock_ms(CLOCK_MONOTONIC) - t0;
    if (!p || !g_entry) return 2;
    entry_int(g_entry, 7);
    std::printf("%.3f %ld %lld\n", ms, max_rss_kb() - rss0, static_cast<long long>(g_arrived));
    return 0;
}

// Prints "<ms> <bytes>" for saving a loaded patcher to text.
int save_child(const char *full) {
    qor::test::install_patcher_standins();
    end_class(true);
    end_class(false);
    object *p = open_file(full);
    if (!p) return 2;
    t_handle text = nullptr;
    const double t0 = clock_ms(CLOCK_MONOTONIC);
    object_method(p, gensym("savetohandle"), &text, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    const double ms = clock_ms(CLOCK_MONOTONIC) - t0;
    if (!text) return 3;
    std::printf("%.3f %ld\n", ms, sysmem_handlesize(text));
    return 0;
}

struct load_figures {
    double ms = 0, kb = 0;
    long long arrived = -1;
};

bool run_load(const std::string &path, load_figures &out) {
    std::string reply;
    return qor::bench::child_output({"patcher_load_bench", "--child", "load", path}, reply) &&
           std::sscanf(reply.c_str(), "%lf %lf %lld", &out.ms, &out.kb, &out.arrived) == 3;
}

bool run_save(const std::string &path, double &ms, double &bytes) {
    std::string reply;
    setenv("QOR_BENCH_TARGET_FLAGS", "1", 1);  // the editor saves; the runtime does not
    const bool ok = qor::bench::child_output({"patcher_load_bench", "--child", "save", path}, reply) &&
                    std::sscanf(reply.c_str(), "%lf %lf", &ms, &bytes) == 2;
    unsetenv("QOR_BENCH_TARGET_FLAGS");
    return ok;
}

// --- The benchmarks ----------------------------------------------------------------------------------

// Each size loaded by fresh processes: the medians of the children's times and
// of their peak memory growth.
void BM_PatcherLoadCold(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    const std::string path = write_chain(n);
    medians m;
    for (auto _ : state) {
        for (int round = 0; round < 7; ++round) {
            load_figures f;
            if (!run_load(path, f)) {
                state.SkipWithError("a child process failed");
                break;
            }
            if (f.arrived != 7) {
                state.SkipWithError("the message did not reach the end of the chain");
                break;
            }
            m.add("load_ms", f.ms);
            m.add("peak_MB", f.kb / 1024.0);
        }
    }
    discard_chain(path);
    m.report(state);
}
BENCHMARK(BM_PatcherLoadCold)->Arg(2000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Growth with size, side by side: each round loads 2,000 and 20,000 boxes in
// fresh processes one after the other (in turns), and reports the median of
// the rounds' ratios (10 means linear).
void BM_PatcherLoadGrowth(benchmark::State &state) {
    const std::string small = write_chain(2000), large = write_chain(20000);
    medians m;
    for (auto _ : state) {
        for (int round = 0; round < 8; ++round) {
            load_figures a, b;
            const bool ok = (round % 2) ? run_load(large, b) && run_load(small, a)
                                        : run_load(small, a) && run_load(large, b);
            if (!ok) {
                state.SkipWithError("a child process failed");
                break;
            }
            m.add("ratio_20000_to_2000", b.ms / a.ms);
        }
    }
    discard_chain(small);
    discard_chain(large);
    m.report(state);
}
BENCHMARK(BM_PatcherLoadGrowth)->Unit(benchmark::kMillisecond)->Iterations(1);

// Saving the loaded chain back to text, in fresh processes.
void BM_PatcherSaveCold(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    const std::string path = write_chain(n);
    medians m;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            double ms = 0, bytes = 0;
            if (!run_save(path, ms, bytes)) {
                state.SkipWithError("a child process failed");
                break;
            }
            m.add("save_ms", ms);
            m.add("MB", bytes / 1e6);
        }
    }
    discard_chain(path);
    m.report(state);
}
BENCHMARK(BM_PatcherSaveCold)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

extern "C" int qor_bench_child(int argc, char **argv) {
    if (argc == 2 && std::strcmp(argv[0], "load") == 0) return load_child(argv[1]);
    if (argc == 2 && std::strcmp(argv[0], "save") == 0) return save_child(argv[1]);
    std::fprintf(stderr, "patcher_load_bench: unknown child task\n");
    return 2;
}
