// Scripting a chain of N boxes, side by side with Pure Data: in a fresh
// process, "script newdefault" makes N object boxes "+ 1", "script connect"
// joins each to the next and "script delete" removes them all. Pure Data does
// the same to a subpatch with its canvas messages "obj", "connect" and
// "clear", from a message box run at load ("pd -nogui -noaudio -batch").
//
//   script_chain_compare [N ...]      (default 5000 20000)
//
// For each N it prints the time qor spends in the script messages (and in
// each of the three kinds), the whole qor process and the whole pd process
// (pd's includes its start, which is a few milliseconds). pd is left out when it is not on the PATH.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "child_process.h"
#include "qor/qor.h"
#include "qor/qor_app.h"

namespace {

using clock_type = std::chrono::steady_clock;
using qor::test::L;
using qor::test::S;

double seconds_since(clock_type::time_point t) {
    return std::chrono::duration<double>(clock_type::now() - t).count();
}

void script(object *p, std::vector<atom> a) {
    object_method_typed(p, gensym("script"), static_cast<long>(a.size()), a.data(), nullptr);
}

// The child: starts the kernel, scripts the chain and prints the seconds the
// script messages took.
int run_chain(long n) {
    qor_early_startup(QOR_TARGET_RUNTIME | QOR_TARGET_ANY_RUNTIME);
    qor_startup();
    object *p = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    const auto start = clock_type::now();
    for (long i = 0; i < n; ++i)
        script(p, {S("newdefault"), S("b" + std::to_string(i)), L(i % 100 * 10), L(i / 100 * 30), S("+"), L(1)});
    const double making = seconds_since(start);
    for (long i = 0; i + 1 < n; ++i)
        script(p, {S("connect"), S("b" + std::to_string(i)), L(0), S("b" + std::to_string(i + 1)), L(0)});
    const double joining = seconds_since(start) - making;
    const long made = jpatcher_get_count(p);
    for (long i = 0; i < n; ++i) script(p, {S("delete"), S("b" + std::to_string(i))});
    sched_dequeue();  // the boxes taken out are freed
    const double took = seconds_since(start);
    const long left = jpatcher_get_count(p);
    object_free(p);
    std::printf("%.4f %ld %ld %.4f %.4f\n", took, made, left, making, joining);
    std::fflush(stdout);
    _exit(0);  // the shut-down is not what is measured
}

// Runs a program, its standard output into out; the wall seconds, or -1.
double timed_run(const char *program, const std::vector<std::string> &args, std::string *out) {
    std::string text;
    const auto start = clock_type::now();
    const bool ok = qor::bench::program_output(program, args, text);
    const double took = seconds_since(start);
    if (out) *out = text;
    return ok ? took : -1;
}

std::string pd_patch(long n) {
    std::string s = "#N canvas 0 0 400 300 12;\n#N canvas 0 0 400 300 chain 0;\n#X restore 10 10 pd chain;\n"
                    "#X obj 10 40 loadbang;\n#X msg 10 70";
    for (long i = 0; i < n; ++i)
        s += " \\; pd-chain obj " + std::to_string(i % 100 * 10) + " " + std::to_string(i / 100 * 30) + " + 1";
    for (long i = 0; i + 1 < n; ++i) s += " \\; pd-chain connect " + std::to_string(i) + " 0 " + std::to_string(i + 1) + " 0";
    s += " \\; pd-chain clear \\; pd quit;\n#X connect 1 0 2 0;\n";
    return s;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::string(argv[1]) == "--child") return run_chain(std::atol(argv[2]));
    std::vector<long> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atol(argv[i]));
    if (sizes.empty()) sizes = {5000, 20000};
    const bool have_pd = qor::bench::on_path("pd");
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qor_script_chain";
    std::filesystem::create_directories(folder);
    std::printf("%8s %14s %14s %14s\n", "N", "qor script s", "qor process s", "pd process s");
    for (long n : sizes) {
        std::string reply;
        const double qor_process = timed_run("/proc/self/exe", {"script_chain_compare", "--child", std::to_string(n)}, &reply);
        double qor_script = -1, making = -1, joining = -1;
        long made = 0, left = -1;
        std::sscanf(reply.c_str(), "%lf %ld %ld %lf %lf", &qor_script, &made, &left, &making, &joining);
        if (made != n || left != 0) std::fprintf(stderr, "qor made %ld boxes and left %ld\n", made, left);
        double pd = -1;
        if (have_pd) {
            const std::filesystem::path file = folder / ("chain" + std::to_string(n) + ".pd");
            std::ofstream(file) << pd_patch(n);
            pd = timed_run("pd", {"pd", "-nogui", "-noaudio", "-nomidi", "-batch", "-open", file.string()}, nullptr);
        }
        std::printf("%8ld %14.3f %14.3f %14.3f   (newdefault %.3f, connect %.3f, delete %.3f)\n", n, qor_script,
                    qor_process, pd, making, joining, qor_script - making - joining);
    }
    if (!have_pd) std::printf("(pd is not installed: scripts/deps.sh tools installs it)\n");
    return 0;
}
