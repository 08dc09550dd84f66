// The main of every benchmark program: the kernel is started as the program
// starts it, with diagnostic logging off so it does not weigh on the figures.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qor/qor.h"
#include "qor/qor_app.h"

// A benchmark program that times something in a fresh process defines this:
// it starts itself again with "--child" and its own arguments after it, and
// the child runs this instead of the benchmarks (with the kernel started).
extern "C" int qor_bench_child(int argc, char **argv) __attribute__((weak));

int main(int argc, char **argv) {
    setenv("QOR_LOGGING", "disabled", 0);
    // QOR_BENCH_TARGET_FLAGS starts the program as another target (the
    // editor, which saves patchers) than the runtime application.
    const char *flags = std::getenv("QOR_BENCH_TARGET_FLAGS");
    qor_early_startup(flags ? static_cast<int>(std::strtol(flags, nullptr, 0))
                            : QOR_TARGET_RUNTIME | QOR_TARGET_ANY_RUNTIME);
    qor_startup();
    if (qor_bench_child && argc > 1 && std::strcmp(argv[1], "--child") == 0) {
        const int status = qor_bench_child(argc - 2, argv + 2);
        std::fflush(stdout);
        std::_Exit(status);  // a fresh process's read is timed, not its clean-up
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    qor_shutdown();
    return 0;
}
