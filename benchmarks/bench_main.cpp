// The main of every benchmark program: the kernel is started as the program
// starts it, with diagnostic logging off so it does not weigh on the figures.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "qor/qor.h"
#include "qor/qor_app.h"

int main(int argc, char **argv) {
    setenv("QOR_LOGGING", "disabled", 0);
    qor_early_startup(QOR_TARGET_RUNTIME | QOR_TARGET_ANY_RUNTIME);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    qor_core_deinit();
    return 0;
}
