// What a user waits for when a patch is run from the command line: the
// program starts, loads the patch, prints the result of a small chain and
// quits, each time in a fresh process. The same chain runs in Pure Data
// ("pd -nogui -noaudio -nomidi -stderr -open", ending with a "; pd quit"
// message) in turns with qor, so that both see the same machine. A second
// measure starts a patch that keeps running, waits for its first row and
// sends SIGTERM: the time from the signal to the end of the process. A third
// figure is the floor under qor's time: qor without arguments, which only
// loads the library and the libraries it uses, prints its usage line and
// exits.
//
//     launch_compare [runs] [path of qor]
//
// Without a path, the qor next to this program's folder (build/qor) is used;
// pd is looked for on the PATH and left out when it is not installed
// (scripts/deps.sh tools installs it).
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

run_result run(const std::vector<std::string> &args, const std::string &until = {}) {
    return qor::bench::run_whole(args, until);
}

struct series {
    std::string name;
    std::vector<std::string> args, running_args;
    std::string expect, ready;
    std::vector<double> times, peaks, term;
    int failures = 0;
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

}  // namespace

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const fs::path self = fs::canonical("/proc/self/exe");
    const std::string qor = argc > 2 ? argv[2] : (self.parent_path().parent_path() / "qor").string();
    if (access(qor.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "launch_compare: no program at %s (build the runtime target first)\n", qor.c_str());
        return 2;
    }
    char folder_template[] = "/tmp/qor-launch-XXXXXX";
    if (!mkdtemp(folder_template)) return 2;
    const fs::path folder = folder_template;

    // The add chain, and a chain that quits: [loadbang] -> [int 1] -> [if $i1 then send qor quit].
    write_file(folder / "add.qorpat",
               patcher({box("obj-1", "loadbang", 1, 20), box("obj-2", "int 5", 1, 50), box("obj-3", "+ 3", 1, 80),
                        box("obj-4", "print out", 0, 110), box("obj-5", "loadbang", 1, 150),
                        box("obj-6", "int 1", 1, 180), box("obj-7", "if $i1 then send qor quit", 1, 210)},
                       {line("obj-1", "obj-2"), line("obj-2", "obj-3"), line("obj-3", "obj-4"), line("obj-5", "obj-6"),
                        line("obj-6", "obj-7")}));
    write_file(folder / "running.qorpat",
               patcher({box("obj-1", "loadbang", 1, 20), box("obj-2", "print ready", 0, 50)}, {line("obj-1", "obj-2")}));
    // The same in Pure Data: the quit message is sent after the chain has printed.
    write_file(folder / "add.pd",
               "#N canvas 0 0 450 300 12;\n#X obj 10 10 loadbang;\n#X obj 10 40 t b b;\n#X obj 10 70 int 5;\n"
               "#X obj 10 100 + 3;\n#X obj 10 130 print out;\n#X msg 120 70 \\; pd quit;\n#X connect 0 0 1 0;\n"
               "#X connect 1 1 2 0;\n#X connect 2 0 3 0;\n#X connect 3 0 4 0;\n#X connect 1 0 5 0;\n");
    write_file(folder / "running.pd",
               "#N canvas 0 0 450 300 12;\n#X obj 10 10 loadbang;\n#X obj 10 40 print ready;\n#X connect 0 0 1 0;\n");

    std::vector<series> sides;
    sides.push_back({"qor", {qor, (folder / "add.qorpat").string()}, {qor, (folder / "running.qorpat").string()},
                     "out: 8", "ready", {}, {}, {}, 0});
    const bool have_pd = on_path("pd");
    if (have_pd) {
        const std::vector<std::string> pd = {"pd", "-nogui", "-noaudio", "-nomidi", "-stderr", "-open"};
        series s{"pd", pd, pd, "out: 8", "ready", {}, {}, {}, 0};
        s.args.push_back((folder / "add.pd").string());
        s.running_args.push_back((folder / "running.pd").string());
        sides.push_back(s);
    }
    // One run of each first, not counted: the file system's caches are warm
    // for both sides alike.
    for (series &s : sides) run(s.args);
    std::vector<double> floor_times;
    for (int i = 0; i < runs; ++i) {
        floor_times.push_back(run({qor}).ms);
        for (series &s : sides) {
            run_result r = run(s.args);
            if (!r.ok || r.output.find(s.expect) == std::string::npos) {
                if (++s.failures == 1) std::fprintf(stderr, "%s failed; its output:\n%s\n", s.name.c_str(), r.output.c_str());
                continue;
            }
            s.times.push_back(r.ms);
            s.peaks.push_back(r.peak_mb);
            run_result t = run(s.running_args, s.ready);
            if (t.ok) s.term.push_back(t.ms);
        }
    }
    fs::remove_all(folder);

    std::printf("launch, load, print and quit of the add chain: %d fresh processes each, in turns\n", runs);
    std::printf("%-5s %12s %12s %14s %18s %8s\n", "", "median ms", "worst ms", "peak memory MB", "SIGTERM to exit ms",
                "failed");
    for (const series &s : sides)
        std::printf("%-5s %12.1f %12.1f %14.1f %18.1f %8d\n", s.name.c_str(), median(s.times), worst(s.times),
                    median(s.peaks), median(s.term), s.failures);
    std::printf("qor's libraries alone (start, load them, print the usage line, exit): median %.1f ms\n",
                median(floor_times));
    if (!have_pd) std::printf("(pd is not installed: scripts/deps.sh tools installs it)\n");
    for (const series &s : sides)
        if (s.failures) return 1;
    return 0;
}
