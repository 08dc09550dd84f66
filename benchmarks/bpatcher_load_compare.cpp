// Opening a patcher of 50 bpatchers that all show one 200-box file, side by
// side with Pure Data opening the same structure as 50 instances of one
// graph-on-parent abstraction. The shown file is an inlet, a chain of 198
// "+ 0" boxes and an outlet; the outer patcher sends 7 from a loadbang into
// every bpatcher, and every outlet goes to one [print out]; the run counts
// when "out: 7" was printed 50 times. Each run is a whole fresh process
// (`qor outer.qorpat`, and `pd -nogui -noaudio -nomidi -stderr -open
// outer.pd`) on one core, which quits once the loadbangs are done; a
// patcher with the quitting part alone gives each program's start-up and
// shut-down, so that the bpatchers' own share is the difference. The two
// programs take turns, round by round. Headless only: bpatcher_view_compare
// measures the same bpatchers in a view.
//
//     bpatcher_load_compare [rounds] [--cpu N] [--qor path]
//     bpatcher_load_compare --write folder
//
// The second form only writes the files (outer.qorpat, inner.qorpat,
// outer.pd, inner.pd) into the folder.
// Defaults: 7 rounds, the last core, the qor next to this program's folder
// (build/qor). pd is looked for on the PATH and left out when it is not
// installed.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "chain_documents.h"
#include "child_process.h"

namespace {

namespace fs = std::filesystem;

using qor::bench::median;

constexpr int kBpatchers = 50, kInnerBoxes = 200;

std::string io_json(int id, const char *cls, int x, int y) {
    return "\t\t\t{\n\t\t\t\t\"box\": {\n\t\t\t\t\t\"id\": \"obj-" + std::to_string(id) + "\",\n\t\t\t\t\t\"qorclass\": \"" +
           cls + "\",\n\t\t\t\t\t\"patching_rect\": [" + std::to_string(x) + ".0, " + std::to_string(y) +
           ".0, 30.0, 30.0]\n\t\t\t\t}\n\t\t\t}";
}

// The shown file: inlet -> 198 x [+ 0] -> outlet, opened at 120 by 80.
std::string qor_inner() {
    using namespace qor::bench;
    std::vector<std::string> boxes, lines;
    boxes.push_back(io_json(1, "inlet", 20, 10));
    for (int i = 0; i < kInnerBoxes - 2; ++i) boxes.push_back(box_json(i + 2, "+ 0", chain_x(i), chain_y(i), 2, 1));
    boxes.push_back(io_json(kInnerBoxes, "outlet", 20, chain_y(kInnerBoxes) + 40));
    for (int i = 1; i < kInnerBoxes; ++i) lines.push_back(line_json(i, i + 1));
    return patcher_json(boxes, lines, 120, 80);
}

// The quitting part, as the launch comparison's patch: [loadbang] -> [int 1]
// -> [if $i1 then send qor quit], from id on.
void qor_quit(int id, std::vector<std::string> &boxes, std::vector<std::string> &lines) {
    using namespace qor::bench;
    boxes.push_back(box_json(id, "loadbang", 20, 20, 1, 1));
    boxes.push_back(box_json(id + 1, "int 1", 20, 50, 2, 1));
    boxes.push_back(box_json(id + 2, "if $i1 then send qor quit", 20, 80, 1, 1));
    lines.push_back(line_json(id, id + 1));
    lines.push_back(line_json(id + 1, id + 2));
}

// The outer patcher: [loadbang] -> [int 7] -> each of n bpatchers -> [print
// out]; with n 0 only the quitting part.
std::string qor_outer(int n) {
    using namespace qor::bench;
    std::vector<std::string> boxes, lines;
    int id = 1;
    if (n > 0) {
        boxes.push_back(box_json(id++, "loadbang", 200, 20, 1, 1));
        boxes.push_back(box_json(id++, "int 7", 200, 50, 2, 1));
        const int print = id++;
        boxes.push_back(box_json(print, "print out", 200, 900, 1, 0));
        lines.push_back(line_json(1, 2));
        for (int i = 0; i < n; ++i, ++id) {
            boxes.push_back("\t\t\t{\n\t\t\t\t\"box\": {\n\t\t\t\t\t\"id\": \"obj-" + std::to_string(id) +
                            "\",\n\t\t\t\t\t\"qorclass\": \"bpatcher\",\n\t\t\t\t\t\"name\": \"inner.qorpat\",\n"
                            "\t\t\t\t\t\"patching_rect\": [" +
                            std::to_string(20 + (i % 10) * 130) + ".0, " + std::to_string(100 + (i / 10) * 90) +
                            ".0, 120.0, 80.0]\n\t\t\t\t}\n\t\t\t}");
            lines.push_back(line_json(2, id));
            lines.push_back(line_json(id, print));
        }
    }
    qor_quit(id, boxes, lines);
    return patcher_json(boxes, lines);
}

// Pure Data: the abstraction inner.pd (inlet, 198 [+ 0], outlet, drawn on
// its parent at 120 by 80) and the outer patch of n instances.
std::string pd_inner() {
    std::string t = "#N canvas 0 0 800 600 12;\n#X obj 20 10 inlet;\n";
    for (int i = 0; i < kInnerBoxes - 2; ++i)
        t += "#X obj " + std::to_string(qor::bench::chain_x(i)) + " " + std::to_string(qor::bench::chain_y(i)) +
             " + 0;\n";
    t += "#X obj 20 " + std::to_string(qor::bench::chain_y(kInnerBoxes) + 40) + " outlet;\n";
    for (int i = 0; i < kInnerBoxes - 1; ++i)
        t += "#X connect " + std::to_string(i) + " 0 " + std::to_string(i + 1) + " 0;\n";
    t += "#X coords 0 -1 1 1 120 80 1 0 0;\n";
    return t;
}

std::string pd_outer(int n) {
    std::string t = "#N canvas 0 0 1400 1000 12;\n#X obj 10 10 loadbang;\n";
    if (n == 0) return t + "#X msg 10 40 \\; pd quit;\n#X connect 0 0 1 0;\n";
    t += "#X msg 200 40 7;\n#X obj 200 900 print out;\n";
    for (int i = 0; i < n; ++i)
        t += "#X obj " + std::to_string(20 + (i % 10) * 130) + " " + std::to_string(100 + (i / 10) * 90) + " inner;\n";
    t += "#X msg 400 40 \\; pd quit;\n";
    t += "#X connect 0 0 1 0;\n";
    for (int i = 0; i < n; ++i) {
        t += "#X connect 1 0 " + std::to_string(3 + i) + " 0;\n";
        t += "#X connect " + std::to_string(3 + i) + " 0 2 0;\n";
    }
    // The quit after the numbers: a second loadbang output goes later.
    t += "#X connect 0 0 " + std::to_string(3 + n) + " 0;\n";
    return t;
}

struct side {
    std::string name;
    std::vector<std::string> command;  // the file's path follows
    std::string suffix;
    std::string (*outer)(int);
    std::string (*inner)();
    std::string inner_name;
};

struct figures {
    std::vector<double> ms, mb;
    int failures = 0;
};

void write_file(const fs::path &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

std::size_t count_of(const std::string &text, const std::string &part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

}  // namespace

int main(int argc, char **argv) {
    int rounds = 7, cpu = -1;
    std::string write_only;
    const fs::path self = fs::canonical("/proc/self/exe");
    std::string qor = (self.parent_path().parent_path() / "qor").string();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cpu") == 0 && i + 1 < argc)
            cpu = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--qor") == 0 && i + 1 < argc)
            qor = argv[++i];
        else if (std::strcmp(argv[i], "--write") == 0 && i + 1 < argc)
            write_only = argv[++i];
        else
            rounds = std::max(1, std::atoi(argv[i]));
    }
    if (!write_only.empty()) {
        fs::create_directories(write_only);
        write_file(fs::path(write_only) / "outer.qorpat", qor_outer(kBpatchers));
        write_file(fs::path(write_only) / "inner.qorpat", qor_inner());
        write_file(fs::path(write_only) / "outer.pd", pd_outer(kBpatchers));
        write_file(fs::path(write_only) / "inner.pd", pd_inner());
        return 0;
    }
    if (cpu < 0) cpu = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)) - 1;
    if (access(qor.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "bpatcher_load_compare: no program at %s (build the runtime target first)\n", qor.c_str());
        return 2;
    }
    char folder_template[] = "/tmp/qor-bpatcher-compare-XXXXXX";
    if (!mkdtemp(folder_template)) return 2;
    const fs::path folder = folder_template;

    std::vector<side> sides{{"qor", {qor}, ".qorpat", qor_outer, qor_inner, "inner.qorpat"}};
    const bool have_pd = qor::bench::on_path("pd");
    if (have_pd)
        sides.push_back({"pd", {"pd", "-nogui", "-noaudio", "-nomidi", "-stderr", "-open"}, ".pd", pd_outer, pd_inner,
                         "inner.pd"});
    std::map<std::pair<std::string, int>, fs::path> files;
    for (const side &s : sides)
        for (int n : {0, kBpatchers}) {
            const fs::path dir = folder / (s.name + "-" + std::to_string(n));
            fs::create_directories(dir);
            files[{s.name, n}] = dir / ("outer" + s.suffix);
            write_file(files[{s.name, n}], s.outer(n));
            write_file(dir / s.inner_name, s.inner());
        }

    std::map<std::pair<std::string, int>, figures> results;
    auto run_one = [&](const side &s, int n, bool counted) {
        std::vector<std::string> args = s.command;
        args.push_back(files[{s.name, n}].string());
        const qor::bench::run_result r = qor::bench::run_whole(args, {}, cpu, 300000);
        if (!counted) return;
        figures &f = results[{s.name, n}];
        if (!r.ok || (n > 0 && count_of(r.output, "out: 7") != static_cast<std::size_t>(n))) {
            if (++f.failures == 1)
                std::fprintf(stderr, "%s with %d bpatchers failed; its output:\n%.2000s\n", s.name.c_str(), n,
                             r.output.c_str());
            return;
        }
        f.ms.push_back(r.ms);
        f.mb.push_back(r.peak_mb);
    };
    for (const side &s : sides)
        for (int n : {0, kBpatchers}) run_one(s, n, false);
    for (int round = 0; round < rounds; ++round)
        for (int n : {0, kBpatchers})
            for (std::size_t j = 0; j < sides.size(); ++j) run_one(sides[(j + round) % sides.size()], n, true);
    fs::remove_all(folder);

    std::printf("%d bpatchers of one %d-box file opened by a fresh process on core %d, %d rounds in turns\n",
                kBpatchers, kInnerBoxes, cpu, rounds);
    std::printf("%-5s %10s %12s %16s %10s %8s\n", "", "bpatchers", "median ms", "bpatchers' ms", "peak MB", "failed");
    bool failed = false;
    for (const side &s : sides)
        for (int n : {0, kBpatchers}) {
            const figures &f = results[{s.name, n}];
            const double share = n ? median(f.ms) - median(results[{s.name, 0}].ms) : 0;
            std::printf("%-5s %10d %12.1f %16.1f %10.1f %8d\n", s.name.c_str(), n, median(f.ms), share, median(f.mb),
                        f.failures);
            failed |= f.failures != 0;
        }
    if (have_pd) {
        const double q = median(results[{"qor", kBpatchers}].ms) - median(results[{"qor", 0}].ms);
        const double p = median(results[{"pd", kBpatchers}].ms) - median(results[{"pd", 0}].ms);
        std::printf("qor's share over pd's: %.2f (goal: at most 0.5)\n", p > 0 ? q / p : 0);
    } else {
        std::printf("(pd is not installed: scripts/deps.sh tools installs it)\n");
    }
    return failed ? 1 : 0;
}
