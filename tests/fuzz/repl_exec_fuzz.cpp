// libFuzzer target: arbitrary bytes executed as a console command line
// (see repl_exec_checks.h for what must hold).
#include <cstdio>
#include <cstdlib>

#include "repl_exec_checks.h"
#include "silent_kernel.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::use_scratch_home("repl_exec_fuzz");
    qor::fuzz::start_silent_kernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::repl_exec_check(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "command line: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
