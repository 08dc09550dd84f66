// Helpers shared by the test programs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Skips the test in a ThreadSanitizer build, saying why (use inside a test
// body: it returns from it).
#if defined(QOR_SANITIZE_THREAD)
#define QOR_SKIP_UNDER_TSAN(why) GTEST_SKIP() << "not under ThreadSanitizer: " << (why)
#else
#define QOR_SKIP_UNDER_TSAN(why) (void)0
#endif

namespace qor::test {

struct run_result {
    int exit_code = -1;
    std::string out;  // standard output and standard error, interleaved
};

// Runs a program with arguments and extra environment entries ("NAME=value"),
// waiting at most timeout_s seconds.
run_result run_program(const std::string &program, const std::vector<std::string> &args,
                       const std::vector<std::string> &env = {}, int timeout_s = 60);

// The qor program built beside the tests.
std::string qor_program();

// The folder of the fixture externals built beside the tests.
std::string test_externals_dir();

// Whether this process runs under AddressSanitizer or ThreadSanitizer (their
// allocators stand in for the system's and every step is slower). Asked at
// run time: the tests' own code is compiled alike with and without them.
bool under_sanitizer();

// Whether a sweep over many cases takes its case number i: every case in a
// normal build; under the sanitizers, which look for memory misused on the
// roads a case takes rather than for what it does and run each several
// times slower, every third one (0, 3, 6, ...), unless QOR_SWEEP_ALL is set.
bool sweep_takes(size_t i);

// A fresh, empty folder for this test program to write in.
std::string scratch_folder(const std::string &name);
// Removes every scratch folder this process made; a test program's main
// calls it when all its tests passed (a failure keeps them to look at).
void remove_scratch_folders();

// A folder in the build folder for what a test keeps for people to look at
// (screenshots); made when missing, never emptied.
std::string artefact_folder(const std::string &name);

// The whole text of a file, or empty when it cannot be read.
std::string read_file(const std::string &path);
// The text of the interface definition the program ships
// (resources/interfaces/qorinterface.json).
std::string shipped_interface_definition();

// How often the text appears in the program's log files.
int log_count(const std::string &text);

// Logs a unique marker and waits (at most about 2 s) until the log files hold
// it, so that everything logged before the call has been written. False when
// the marker never arrived.
bool log_caught_up();

}  // namespace qor::test
