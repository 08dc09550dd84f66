// Scripting a chain of N boxes, side by side with Pure Data: in a fresh
// process, "script newdefault" makes N object boxes "+ 1", "script connect"
// joins each to the next and "script delete" removes them all. Pure Data does
// the same to a subpatch with its canvas messages "obj", "connect" and
// "clear", from a message box run at load ("pd -nogui -noaudio -batch").
//
//   script_chain_compare [N ...]      (default 5000 20000)
//
// For each N it prints the time qor spends in the script messages, the
// whole qor process and the whole pd process (pd's includes its start, which
// is a few milliseconds). pd is left out when it is not on the PATH.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qor/qor.h"
#include "qor/qor_app.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point t) {
    return std::chrono::duration<double>(clock_type::now() - t).count();
}

void script(object *p, std::vector<atom> a) {
    object_method_typed(p, gensym("script"), static_cast<long>(a.size()), a.data(), nullptr);
}
atom sym(const std::string &s) {
    atom a;
    atom_setsym(&a, gensym(s.c_str()));
    return a;
}
atom num(long n) {
    atom a;
    atom_setlong(&a, n);
    return a;
}

// The child: starts the kernel, scripts the chain and prints the seconds the
// script messages took.
int run_chain(long n) {
    qor_early_startup(QOR_TARGET_RUNTIME | QOR_TARGET_ANY_RUNTIME);
    qor_startup();
    object *p = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    const auto start = clock_type::now();
    for (long i = 0; i < n; ++i)
        script(p, {sym("newdefault"), sym("b" + std::to_string(i)), num(i % 100 * 10), num(i / 100 * 30), sym("+"),
                   num(1)});
    for (long i = 0; i + 1 < n; ++i)
        script(p, {sym("connect"), sym("b" + std::to_string(i)), num(0), sym("b" + std::to_string(i + 1)), num(0)});
    const long made = jpatcher_get_count(p);
    for (long i = 0; i < n; ++i) script(p, {sym("delete"), sym("b" + std::to_string(i))});
    sched_dequeue();  // the boxes taken out are freed
    const double took = seconds_since(start);
    const long left = jpatcher_get_count(p);
    object_free(p);
    std::printf("%.4f %ld %ld\n", took, made, left);
    std::fflush(stdout);
    _exit(0);  // the shut-down is not what is measured
}

bool on_path(const char *name) {
    const char *path = std::getenv("PATH");
    if (!path) return false;
    std::string all = path;
    size_t at = 0;
    while (at <= all.size()) {
        const size_t end = all.find(':', at);
        const std::string dir = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (access((std::filesystem::path(dir) / name).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return false;
}

// Runs a command, its standard output into out; the wall seconds, or -1.
double timed_run(const std::vector<std::string> &args, std::string *out) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const auto start = clock_type::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        std::vector<char *> argv;
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    char buf[256];
    ssize_t got;
    std::string text;
    while ((got = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(got));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const double took = seconds_since(start);
    if (out) *out = text;
    return (WIFEXITED(status) && WEXITSTATUS(status) == 0) ? took : -1;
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
    const bool have_pd = on_path("pd");
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qor_script_chain";
    std::filesystem::create_directories(folder);
    std::printf("%8s %14s %14s %14s\n", "N", "qor script s", "qor process s", "pd process s");
    for (long n : sizes) {
        std::string reply;
        const double qor_process = timed_run({"/proc/self/exe", "--child", std::to_string(n)}, &reply);
        double qor_script = -1;
        long made = 0, left = -1;
        std::sscanf(reply.c_str(), "%lf %ld %ld", &qor_script, &made, &left);
        if (made != n || left != 0) std::fprintf(stderr, "qor made %ld boxes and left %ld\n", made, left);
        double pd = -1;
        if (have_pd) {
            const std::filesystem::path file = folder / ("chain" + std::to_string(n) + ".pd");
            std::ofstream(file) << pd_patch(n);
            pd = timed_run({"pd", "-nogui", "-noaudio", "-nomidi", "-batch", "-open", file.string()}, nullptr);
        }
        std::printf("%8ld %14.3f %14.3f %14.3f\n", n, qor_script, qor_process, pd);
    }
    if (!have_pd) std::printf("(pd is not installed: scripts/deps.sh tools installs it)\n");
    return 0;
}
