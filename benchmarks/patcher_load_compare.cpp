// Opening a large patcher from the command line, side by side with Pure
// Data: a chain of N "+ 0" object boxes, each joined to the next, started by
// a loadbang with 7 and ending in a print, written for both programs (Pure
// Data's with a [pipe 0] every 900 boxes, see pd_chain). Each
// run is a whole fresh process (`qor chain.qorpat`, and `pd -nogui -noaudio
// -nomidi -stderr -open chain.pd`) on one core, which prints "out: 7" once
// the number has passed every box and then quits; a run that does not print
// it fails. The two programs and the sizes take turns, round by round. Each
// program also opens a patch with the quitting part alone, whose time is
// what the process costs without the chain (its start-up and shut-down), so
// that the chain's own share is the difference.
//
//     patcher_load_compare [rounds] [sizes...] [--cpu N] [--qor path]
//     patcher_load_compare --write folder [sizes...]
//
// The second form only writes the files (chain-N.qorpat, chain-N.pd) into the
// folder, for looking at one side with a profiler or strace.
// Defaults: 7 rounds, sizes 2000 and 20000, the last core, the qor next to
// this program's folder (build/qor). pd is looked for on the PATH and left
// out when it is not installed (scripts/deps.sh tools installs it). Prints
// the medians of the wall times and peak memory (the children's maximum
// resident size), pd's time over qor's, and the growth from the smallest to
// the largest size.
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

// The qor patcher: [loadbang] -> [int 7] -> n x [+ 0] -> [print out], then
// [loadbang] -> [int 1] -> [if $i1 then send qor quit], as the launch
// comparison's patch; with n 0 only the quitting part.
std::string qor_chain(int n) {
    using namespace qor::bench;
    std::vector<std::string> boxes, lines;
    int id = 1;
    if (n > 0) {
        boxes.push_back(box_json(id++, "loadbang", 200, 20, 1, 1));
        boxes.push_back(box_json(id++, "int 7", 200, 50, 2, 1));
        for (int i = 0; i < n; ++i) boxes.push_back(box_json(id++, "+ 0", chain_x(i), chain_y(i) + 60, 2, 1));
        boxes.push_back(box_json(id++, "print out", 20, chain_y(n) + 90, 1, 0));
        for (int i = 1; i < id - 1; ++i) lines.push_back(line_json(i, i + 1));
    }
    boxes.push_back(box_json(id, "loadbang", 20, 20, 1, 1));
    boxes.push_back(box_json(id + 1, "int 1", 20, 50, 2, 1));
    boxes.push_back(box_json(id + 2, "if $i1 then send qor quit", 20, 80, 1, 1));
    lines.push_back(line_json(id, id + 1));
    lines.push_back(line_json(id + 1, id + 2));
    return patcher_json(boxes, lines);
}

// The same in Pure Data: [loadbang] -> [7( -> n x [+ 0] -> [t b f], whose
// right outlet prints and whose left then quits. Pure Data stops a message
// that has passed 1,000 outlets in one go ("stack overflow"), so its chain
// hands the number on through a [pipe 0] after every 900 boxes (22 for
// 20,000 boxes). With n 0: [loadbang] -> [; pd quit(.
std::string pd_chain(int n) {
    using qor::bench::chain_x;
    using qor::bench::chain_y;
    std::string t = "#N canvas 0 0 1200 800 12;\n#X obj 10 10 loadbang;\n";
    if (n == 0) return t + "#X msg 10 40 \\; pd quit;\n#X connect 0 0 1 0;\n";
    t += "#X msg 200 40 7;\n";
    int objects = 2;  // the loadbang and the message
    for (int i = 0; i < n; ++i) {
        t += "#X obj " + std::to_string(chain_x(i)) + " " + std::to_string(chain_y(i) + 60) + " + 0;\n";
        ++objects;
        if (i % 900 == 899 && i + 1 < n) {
            t += "#X obj " + std::to_string(chain_x(i) + 30) + " " + std::to_string(chain_y(i) + 60) + " pipe 0;\n";
            ++objects;
        }
    }
    const int trigger = objects;
    t += "#X obj 10 " + std::to_string(chain_y(n) + 90) + " t b f;\n#X obj 10 " + std::to_string(chain_y(n) + 120) +
         " print out;\n#X msg 120 " + std::to_string(chain_y(n) + 120) + " \\; pd quit;\n";
    for (int i = 0; i < trigger; ++i) t += "#X connect " + std::to_string(i) + " 0 " + std::to_string(i + 1) + " 0;\n";
    t += "#X connect " + std::to_string(trigger) + " 1 " + std::to_string(trigger + 1) + " 0;\n";
    t += "#X connect " + std::to_string(trigger) + " 0 " + std::to_string(trigger + 2) + " 0;\n";
    return t;
}

struct side {
    std::string name;
    std::vector<std::string> command;  // the file's path follows
    std::string suffix;
    std::string (*document)(int);
};

struct figures {
    std::vector<double> ms, mb;
    int failures = 0;
};

void write_file(const fs::path &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

}  // namespace

int main(int argc, char **argv) {
    int rounds = 7, cpu = -1;
    std::vector<int> sizes;
    std::string write_only;
    const fs::path self = fs::canonical("/proc/self/exe");
    std::string qor = (self.parent_path().parent_path() / "qor").string();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cpu") == 0 && i + 1 < argc) {
            cpu = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--qor") == 0 && i + 1 < argc) {
            qor = argv[++i];
        } else if (std::strcmp(argv[i], "--write") == 0 && i + 1 < argc) {
            write_only = argv[++i];
        } else if (i == 1 && write_only.empty()) {
            rounds = std::max(1, std::atoi(argv[i]));
        } else {
            sizes.push_back(std::max(0, std::atoi(argv[i])));
        }
    }
    if (sizes.empty()) sizes = {2000, 20000};
    if (!write_only.empty()) {
        fs::create_directories(write_only);
        for (int n : sizes) {
            write_file(fs::path(write_only) / ("chain-" + std::to_string(n) + ".qorpat"), qor_chain(n));
            write_file(fs::path(write_only) / ("chain-" + std::to_string(n) + ".pd"), pd_chain(n));
        }
        return 0;
    }
    std::erase(sizes, 0);  // the quitting part alone is measured anyway
    if (sizes.empty()) sizes = {2000, 20000};
    if (cpu < 0) cpu = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)) - 1;
    if (access(qor.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "patcher_load_compare: no program at %s (build the runtime target first)\n", qor.c_str());
        return 2;
    }
    char folder_template[] = "/tmp/qor-load-compare-XXXXXX";
    if (!mkdtemp(folder_template)) return 2;
    const fs::path folder = folder_template;

    std::vector<side> sides{{"qor", {qor}, ".qorpat", qor_chain}};
    const bool have_pd = qor::bench::on_path("pd");
    if (have_pd) sides.push_back({"pd", {"pd", "-nogui", "-noaudio", "-nomidi", "-stderr", "-open"}, ".pd", pd_chain});

    // Size 0: the quitting part alone. Each file alone in a folder of its own.
    std::vector<int> all{0};
    all.insert(all.end(), sizes.begin(), sizes.end());
    std::map<std::pair<std::string, int>, fs::path> files;
    for (const side &s : sides)
        for (int n : all) {
            const fs::path dir = folder / (s.name + "-" + std::to_string(n));
            fs::create_directories(dir);
            files[{s.name, n}] = dir / ("chain" + s.suffix);
            write_file(files[{s.name, n}], s.document(n));
        }

    std::map<std::pair<std::string, int>, figures> results;
    auto run_one = [&](const side &s, int n, bool counted) {
        std::vector<std::string> args = s.command;
        args.push_back(files[{s.name, n}].string());
        const qor::bench::run_result r = qor::bench::run_whole(args, {}, cpu, 300000);
        if (!counted) return;
        figures &f = results[{s.name, n}];
        if (!r.ok || (n > 0 && r.output.find("out: 7") == std::string::npos)) {
            if (++f.failures == 1)
                std::fprintf(stderr, "%s with %d boxes failed; its output:\n%.2000s\n", s.name.c_str(), n,
                             r.output.c_str());
            return;
        }
        f.ms.push_back(r.ms);
        f.mb.push_back(r.peak_mb);
    };
    // One uncounted run of each file first: the file system's caches are warm
    // for both sides alike.
    for (const side &s : sides)
        for (int n : all) run_one(s, n, false);
    for (int round = 0; round < rounds; ++round) {
        // Turns: which program goes first changes each round, and so does the
        // order of the sizes.
        for (std::size_t k = 0; k < all.size(); ++k) {
            const int n = all[round % 2 ? all.size() - 1 - k : k];
            for (std::size_t j = 0; j < sides.size(); ++j) run_one(sides[(j + round) % sides.size()], n, true);
        }
    }
    fs::remove_all(folder);

    double load[3] = {};
    if (FILE *f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) load[0] = load[1] = load[2] = 0;
        std::fclose(f);
    }
    std::printf("a chain of N \"+ 0\" boxes opened by a fresh process on core %d, %d rounds in turns "
                "(load average before the end: %.2f %.2f %.2f)\n",
                cpu, rounds, load[0], load[1], load[2]);
    std::printf("%-5s %8s %12s %14s %12s %8s\n", "", "N", "median ms", "the chain ms", "peak MB", "failed");
    bool failed = false;
    for (const side &s : sides)
        for (int n : all) {
            const figures &f = results[{s.name, n}];
            const double chain = n ? median(f.ms) - median(results[{s.name, 0}].ms) : 0;
            std::printf("%-5s %8d %12.1f %14.1f %12.1f %8d\n", s.name.c_str(), n, median(f.ms), chain, median(f.mb),
                        f.failures);
            failed |= f.failures != 0;
        }
    const int small = sizes.front(), large = sizes.back();
    for (const side &s : sides) {
        if (large == small) break;
        const double a = median(results[{s.name, small}].ms), b = median(results[{s.name, large}].ms);
        const double floor = median(results[{s.name, 0}].ms);
        std::printf("%s: %d boxes over %d: %.2f (the chain's share alone: %.2f)\n", s.name.c_str(), large, small,
                    a > 0 ? b / a : 0, a - floor > 0 ? (b - floor) / (a - floor) : 0);
    }
    if (have_pd) {
        for (int n : sizes) {
            const double q = median(results[{"qor", n}].ms), p = median(results[{"pd", n}].ms);
            const double qc = q - median(results[{"qor", 0}].ms), pc = p - median(results[{"pd", 0}].ms);
            std::printf("%d boxes: pd's time over qor's %.1f (the chains' shares alone: %.1f)\n", n, q > 0 ? p / q : 0,
                        qc > 0 ? pc / qc : 0);
        }
    } else {
        std::printf("(pd is not installed: scripts/deps.sh tools installs it)\n");
    }
    return failed ? 1 : 0;
}
