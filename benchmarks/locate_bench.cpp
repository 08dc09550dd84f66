// Finding files by name: building the search path's fast cache over 20,000
// files in 500 folders, and a search by name answered from the cache.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fresh_process.h"
#include "qor/qor.h"

using qor::bench::clock_ms;

namespace {

constexpr int kFolders = 500;
constexpr int kFilesPerFolder = 40;

// The tree, made once per machine: root/fNNN/nameNNN_MMM.txt.
const std::string &tree() {
    static const std::string root = [] {
        std::string r = std::filesystem::temp_directory_path().string() + "/qor_locate_bench";
        if (!std::filesystem::exists(r + "/done")) {
            std::filesystem::remove_all(r);
            for (int f = 0; f < kFolders; ++f) {
                std::string folder = r + "/f" + std::to_string(f);
                std::filesystem::create_directories(folder);
                for (int k = 0; k < kFilesPerFolder; ++k)
                    std::ofstream(folder + "/name" + std::to_string(f) + "_" + std::to_string(k) + ".txt") << "x";
            }
            std::ofstream(r + "/done") << "1";
        }
        return r;
    }();
    return root;
}

// The tree on the search path (its folders added with the root).
t_path add_tree() {
    t_path root = 0;
    char name[QOR_PATH_CHARS];
    if (path_frompathname(tree().c_str(), &root, name) != 0) return 0;
    path_addpath(root, 1, 0);
    return root;
}

void BM_BuildCacheWarm(benchmark::State &state) {
    t_path root = add_tree();
    for (auto _ : state) path_buildcache();
    path_freecache();
    path_removepath(root);
    state.counters["files"] = kFolders * kFilesPerFolder;
}
BENCHMARK(BM_BuildCacheWarm)->Unit(benchmark::kMillisecond);

void BM_LocateThroughCache(benchmark::State &state) {
    t_path root = add_tree();
    path_buildcache();
    std::vector<std::string> names;
    for (int i = 0; i < 1000; ++i) {
        int f = (i * 7919) % kFolders, k = i % kFilesPerFolder;
        names.push_back("name" + std::to_string(f) + "_" + std::to_string(k) + (state.range(0) ? "" : ".txt"));
    }
    const t_fourcc text = 0x54455854;  // 'TEXT'
    char buffer[QOR_PATH_CHARS];
    std::size_t i = 0;
    for (auto _ : state) {
        std::strcpy(buffer, names[i].c_str());
        t_path path = 0;
        t_fourcc type = 0;
        short r = state.range(1) ? static_cast<short>(pathcache_fast_locatefile(path_getcache(), buffer, &path, &type,
                                                                                state.range(0) ? &text : nullptr,
                                                                                state.range(0) ? 1 : 0))
                                 : locatefile_extended(buffer, &path, &type, state.range(0) ? &text : nullptr,
                                                       state.range(0) ? 1 : 0);
        if (r != 0) {
            state.SkipWithError("a file was not found");
            break;
        }
        i = (i + 1) % names.size();
    }
    path_freecache();
    path_removepath(root);
}
// First argument 0: by full name; 1: by base name with the type list
// {'TEXT'}. Second argument 0: the whole search (locatefile_extended, with
// the default folder tried first); 1: the cache's lookup alone.
BENCHMARK(BM_LocateThroughCache)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMicrosecond);

// In the child: adds the tree and builds the cache once; prints the
// build's wall and CPU milliseconds.
int cold_child() {
    t_path root = add_tree();
    const double wall0 = clock_ms(CLOCK_MONOTONIC), cpu0 = clock_ms(CLOCK_PROCESS_CPUTIME_ID);
    path_buildcache();
    std::printf("%.3f %.3f\n", clock_ms(CLOCK_MONOTONIC) - wall0, clock_ms(CLOCK_PROCESS_CPUTIME_ID) - cpu0);
    benchmark::DoNotOptimize(root);
    return 0;
}

bool run_cold_child(double &wall, double &cpu) {
    std::string reply;
    return qor::bench::child_output({"locate_bench", "--child", "cold"}, reply) &&
           std::sscanf(reply.c_str(), "%lf %lf", &wall, &cpu) == 2;
}

// The first build of the cache in a fresh process (the folders are already
// in the system's caches; the path table and the symbols are not).
void BM_BuildCacheFreshProcess(benchmark::State &state) {
    tree();
    std::vector<double> walls, cpus;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            double wall = 0, cpu = 0;
            if (!run_cold_child(wall, cpu)) {
                state.SkipWithError("a child process failed");
                return;
            }
            walls.push_back(wall);
            cpus.push_back(cpu);
        }
    }
    std::sort(walls.begin(), walls.end());
    std::sort(cpus.begin(), cpus.end());
    if (!walls.empty()) {
        state.counters["median_wall_ms"] = walls[walls.size() / 2];
        state.counters["median_cpu_ms"] = cpus[cpus.size() / 2];
    }
}
BENCHMARK(BM_BuildCacheFreshProcess)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

extern "C" int qor_bench_child(int argc, char **argv) {
    if (argc == 1 && std::strcmp(argv[0], "cold") == 0) return cold_child();
    std::fprintf(stderr, "locate_bench: unknown child task\n");
    return 2;
}
