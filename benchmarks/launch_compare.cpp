// What a user waits for when a patch is run from the command line, each time
// in a fresh process, side by side with Pure Data on the same patches, every
// process pinned to one processor and the programs started in turns, so that
// both see the same machine:
//
// - a patch that only quits: [loadbang] -> [int 1] -> [if $i1 then send qor
//   quit], against Pure Data's "pd -nogui -batch" on a patch whose loadbang
//   sends "; pd quit";
// - the add chain: [loadbang] -> [int 5] -> [+ 3] -> [print out] prints
//   "out: 8" and a second chain quits, against the same chain in Pure Data
//   ("pd -nogui -noaudio -nomidi -stderr -open", ending with "; pd quit");
// - the floor under qor's times: qor without arguments, which only loads the
//   library and the libraries it uses, prints its usage line and exits;
// - a patch that keeps running, from SIGTERM to the end of the process.
//
//     launch_compare [runs] [path of qor] [--cpu N]
//
// Without a path, the qor next to this program's folder (build/qor) is used;
// without --cpu, the last processor this program may run on. pd is looked
// for on the PATH and left out when it is not installed (scripts/deps.sh
// tools installs it).
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"

namespace {

namespace fs = std::filesystem;

using qor::bench::median;
using qor::bench::on_path;
using qor::bench::run_result;

// Runs the command whole; `status_ok` is the exit status a finished run must give.
run_result run(const std::vector<std::string> &args, const std::string &until = {}, int status_ok = 0) {
    return qor::bench::run_whole(args, until, -1, 30000, status_ok);
}

// One measured kind of run of one program.
struct series {
    std::string name;
    std::vector<std::string> args;
    std::string expect;    // text the output must hold, or nothing
    std::string until;     // for a patch that keeps running: the text after which it is signalled
    int status_ok = 0;
    std::vector<double> times, peaks;
    int failures = 0;

    void measure() {
        run_result r = run(args, until, status_ok);
        if (!r.ok || (!expect.empty() && r.output.find(expect) == std::string::npos)) {
            if (++failures == 1) std::fprintf(stderr, "%s failed; its output:\n%s\n", name.c_str(), r.output.c_str());
            return;
        }
        times.push_back(r.ms);
        peaks.push_back(r.peak_mb);
    }
};

double worst(const std::vector<double> &v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

void write_file(const fs::path &path, const std::string &text) { std::ofstream(path) << text; }

std::string box(const char *id, const char *text, int outlets, int y) {
    return std::string(R"({"box": {"id": ")") + id + R"(", "qorclass": "newobj", "text": ")" + text +
           R"(", "numinlets": 2, "numoutlets": )" + std::to_string(outlets) + R"(, "patching_rect": [20.0, )" +
           std::to_string(y) + R"(.0, 100.0, 22.0]}})";
}
std::string line(const char *from, const char *to) {
    return std::string(R"({"patchline": {"source": [")") + from + R"(", 0], "destination": [")" + to + R"(", 0]}})";
}
std::string patcher(const std::vector<std::string> &boxes, const std::vector<std::string> &lines) {
    std::string text = R"({"patcher": {"fileversion": 1, "rect": [100.0, 100.0, 400.0, 300.0], "boxes": [)";
    for (std::size_t i = 0; i < boxes.size(); ++i) text += (i ? ", " : "") + boxes[i];
    text += R"(], "lines": [)";
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? ", " : "") + lines[i];
    return text + "]}}\n";
}

// The processor to pin to: the one asked for, else the last this program may use.
}  // namespace

int main(int argc, char **argv) {
    const qor::bench::compare_args options = qor::bench::parse_compare_args(argc, argv, 20);
    const int runs = options.runs;
    const std::string &qor = options.qor;
    if (access(qor.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "launch_compare: no program at %s (build the runtime target first)\n", qor.c_str());
        return 2;
    }
    // This program and so every process it starts run on the one processor.
    const int cpu = qor::bench::chosen_cpu(options.asked_cpu);
    if (!qor::bench::run_on_cpu(cpu)) {
        std::fprintf(stderr, "launch_compare: cannot run on processor %d\n", cpu);
        return 2;
    }
    char folder_template[] = "/tmp/qor-launch-XXXXXX";
    if (!mkdtemp(folder_template)) return 2;
    const fs::path folder = folder_template;

    // The patch that only quits, and the add chain with a chain that quits.
    write_file(folder / "quit.qorpat",
               patcher({box("obj-1", "loadbang", 1, 20), box("obj-2", "int 1", 1, 50),
                        box("obj-3", "if $i1 then send qor quit", 1, 80)},
                       {line("obj-1", "obj-2"), line("obj-2", "obj-3")}));
    write_file(folder / "add.qorpat",
               patcher({box("obj-1", "loadbang", 1, 20), box("obj-2", "int 5", 1, 50), box("obj-3", "+ 3", 1, 80),
                        box("obj-4", "print out", 0, 110), box("obj-5", "loadbang", 1, 150),
                        box("obj-6", "int 1", 1, 180), box("obj-7", "if $i1 then send qor quit", 1, 210)},
                       {line("obj-1", "obj-2"), line("obj-2", "obj-3"), line("obj-3", "obj-4"), line("obj-5", "obj-6"),
                        line("obj-6", "obj-7")}));
    write_file(folder / "running.qorpat",
               patcher({box("obj-1", "loadbang", 1, 20), box("obj-2", "print ready", 0, 50)}, {line("obj-1", "obj-2")}));
    // The same in Pure Data: the quit message is sent after the chain has printed.
    write_file(folder / "quit.pd",
               "#N canvas 0 0 450 300 12;\n#X obj 10 10 loadbang;\n#X msg 10 40 \\; pd quit;\n#X connect 0 0 1 0;\n");
    write_file(folder / "add.pd",
               "#N canvas 0 0 450 300 12;\n#X obj 10 10 loadbang;\n#X obj 10 40 t b b;\n#X obj 10 70 int 5;\n"
               "#X obj 10 100 + 3;\n#X obj 10 130 print out;\n#X msg 120 70 \\; pd quit;\n#X connect 0 0 1 0;\n"
               "#X connect 1 1 2 0;\n#X connect 2 0 3 0;\n#X connect 3 0 4 0;\n#X connect 1 0 5 0;\n");
    write_file(folder / "running.pd",
               "#N canvas 0 0 450 300 12;\n#X obj 10 10 loadbang;\n#X obj 10 40 print ready;\n#X connect 0 0 1 0;\n");

    const bool have_pd = on_path("pd");
    const std::string f = folder.string();
    const std::vector<std::string> pd_open = {"pd", "-nogui", "-noaudio", "-nomidi", "-stderr", "-open"};
    auto with = [](std::vector<std::string> args, const std::string &file) {
        args.push_back(file);
        return args;
    };
    series qor_quit{"qor quit", {qor, f + "/quit.qorpat"}, "", "", 0, {}, {}, 0};
    series pd_quit{"pd quit", {"pd", "-nogui", "-batch", "-open", f + "/quit.pd"}, "", "", 0, {}, {}, 0};
    series qor_add{"qor add chain", {qor, f + "/add.qorpat"}, "out: 8", "", 0, {}, {}, 0};
    series pd_add{"pd add chain", with(pd_open, f + "/add.pd"), "out: 8", "", 0, {}, {}, 0};
    series qor_floor{"qor usage line", {qor}, "usage:", "", 2, {}, {}, 0};
    series qor_term{"qor SIGTERM", {qor, f + "/running.qorpat"}, "", "ready", 0, {}, {}, 0};
    series pd_term{"pd SIGTERM", with(pd_open, f + "/running.pd"), "", "ready", 0, {}, {}, 0};
    std::vector<series *> order = {&qor_quit, &qor_add, &qor_floor, &qor_term};
    if (have_pd) order = {&qor_quit, &pd_quit, &qor_add, &pd_add, &qor_floor, &qor_term, &pd_term};

    // One run of each first, not counted: the file system's caches are warm
    // for both sides alike.
    for (series *s : order) run(s->args, s->until, s->status_ok);
    for (int i = 0; i < runs; ++i)
        for (series *s : order) s->measure();
    fs::remove_all(folder);

    std::printf("fresh processes on processor %d, %d of each in turns\n", cpu, runs);
    std::printf("%-16s %10s %10s %15s %7s\n", "", "median ms", "worst ms", "peak memory MB", "failed");
    for (const series *s : order) {
        if (!s->until.empty()) continue;
        std::printf("%-16s %10.1f %10.1f %15.1f %7d\n", s->name.c_str(), median(s->times), worst(s->times),
                    median(s->peaks), s->failures);
    }
    std::printf("SIGTERM to the end of a running patch: qor %.1f ms", median(qor_term.times));
    if (have_pd) std::printf(", pd %.1f ms", median(pd_term.times));
    std::printf("\n");
    if (have_pd && median(pd_quit.times) > 0 && median(pd_add.times) > 0)
        std::printf("qor / pd, medians: quitting patch %.2f, add chain %.2f\n",
                    median(qor_quit.times) / median(pd_quit.times), median(qor_add.times) / median(pd_add.times));
    else if (!have_pd)
        std::printf("(pd is not installed: scripts/deps.sh tools installs it)\n");
    for (const series *s : order)
        if (s->failures) return 1;
    return 0;
}
