// Deleting a chain of N corded [+ 1] boxes through the edit controller, then
// undoing and redoing the deletion, side by side with Pure Data: in a fresh
// process each, qor loads the chain from its document and times
// "removeobjects" on every box, undo and redo; pd opens a canvas holding a
// chain of [f] and times "selectall" with "cut", "undo" and "redo" with its
// [realtime] object ("pd -nogui -batch").
//
// Then copy, cut, paste and duplicate of the whole chain, each with its undo
// and redo (copy has none), each in a fresh process: qor through the
// controller's copyboxes, cutboxes, paste (after an untimed copy) and
// duplicateboxes, with the clipboard held in memory (the desktop's transfer
// to other programs is not part of the edit); pd with "selectall" and
// "copy", "cut", "paste" (after an untimed "selectall" and "copy") and
// "duplicate". The fonts are read (untimed) before every row's edit, as a
// shown editor has read them.
//
//   edit_chain_compare [--nolog] [N ...]      (default 1000 2000 10000)
//
// Times are milliseconds of the steps with what the main loop runs right
// after them (the crash-recovery log written, the boxes taken out freed);
// with --nolog crash recovery is switched off ("crashrecovery" "Never"), so
// that no log is written.
// pd is left out when it is not on the PATH.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "chain_documents.h"
#include "clipboard_standin.h"
#include "patcher_file.h"
#include "child_process.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "qor/qor_controller.h"

namespace {

using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point t) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - t).count();
}

long cords_of(object *p) {
    long n = 0;
    for (auto *l = reinterpret_cast<t_jpatchline *>(jpatcher_get_firstline(p)); l; l = jpatchline_get_nextline(l)) ++n;
    return n;
}

// Every box of the patcher, front to back, walking its box list once.
std::vector<atom> boxes_of(object *p) {
    std::vector<atom> boxes;
    for (t_jbox *b = reinterpret_cast<t_jbox *>(jpatcher_get_firstobject(p)); b;
         b = reinterpret_cast<t_jbox *>(jbox_get_nextobject(b))) {
        atom a;
        atom_setobj(&a, b);
        boxes.push_back(a);
    }
    return boxes;
}

// The child's start: the kernel up and the chain loaded (null when it does
// not load).
bool g_nolog = false;

object *start_and_load(const std::string &file) {
    qor_early_startup(QOR_TARGET_RUNTIME | QOR_TARGET_ANY_RUNTIME);
    qor_startup();
    if (g_nolog && preferences_setsym("crashrecovery", gensym("Never")) != 0)
        std::fprintf(stderr, "crash recovery could not be switched off\n");
    return qor::bench::read_patcher_file(file);
}

// Describing a box measures its text: the first measure of the process
// reads the installed fonts (about 0.2 s), which a shown editor has done
// long before. It is done here, untimed, with one box's description.
void read_fonts(object *p, std::vector<atom> &boxes) {
    if (boxes.empty()) return;
    t_dictionary *warm = dictionary_new();
    jpatcher_appendboxestodictionary(p, warm, 1, boxes.data());
    object_free(warm);
}

// The chain's three timed steps, each in a function of its own so that a
// profiler can count what is timed: valgrind --tool=callgrind
// --toggle-collect='*chain_delete*' (or '*chain_undo*', '*chain_redo*').
// (The empty statement at the end of each keeps its last call from becoming
// a jump, which would end the count early.)
[[gnu::noinline]] void chain_delete(object *c, std::vector<atom> &boxes) {
    jpatchercontroller_removeobjects(c, static_cast<long>(boxes.size()), boxes.data());
    sched_dequeue();  // the boxes taken out are freed
    asm volatile("" ::: "memory");
}

[[gnu::noinline]] void chain_undo(object *c) {
    jpatchercontroller_undo(c);
    asm volatile("" ::: "memory");
}

[[gnu::noinline]] void chain_redo(object *c) {
    jpatchercontroller_redo(c);
    sched_dequeue();
    asm volatile("" ::: "memory");
}

// The child: loads the chain, deletes it, undoes and redoes, and prints the
// three times with the box and cord counts after undo.
int run_chain(long n, const std::string &file) {
    object *p = start_and_load(file);
    if (!p) return 1;
    object *c = jpatcher_get_controller(p);
    std::vector<atom> boxes = boxes_of(p);
    read_fonts(p, boxes);
    auto start = clock_type::now();
    chain_delete(c, boxes);
    const double cut = ms_since(start);
    const long left = jpatcher_get_count(p);
    start = clock_type::now();
    chain_undo(c);
    const double undo = ms_since(start);
    const long back = jpatcher_get_count(p), cords = cords_of(p);
    start = clock_type::now();
    chain_redo(c);
    const double redo = ms_since(start);
    std::printf("%.3f %.3f %.3f %ld %ld %ld %ld\n", cut, undo, redo, left, back, cords, jpatcher_get_count(p));
    std::fflush(stdout);
    _exit(0);  // the shut-down is not what is measured
}

// The steps the copy and paste rows time, each with what the main loop runs
// right after it (the crash-recovery log written, the boxes taken out
// freed), in functions of their own, so that a profiler can count what is
// timed: valgrind --tool=callgrind --toggle-collect='*clip_edit*' (or
// '*clip_undo*', '*clip_redo*').
[[gnu::noinline]] void clip_edit(const std::string &op, object *c, std::vector<atom> &boxes) {
    const long n = static_cast<long>(boxes.size());
    if (op == "copy")
        jpatchercontroller_copyboxes(c, n, boxes.data(), 0);
    else if (op == "cut")
        jpatchercontroller_cutboxes(c, n, boxes.data());
    else if (op == "paste")
        jpatchercontroller_paste(c);
    else
        jpatchercontroller_duplicateboxes(c, n, boxes.data());
    sched_dequeue();
}

[[gnu::noinline]] void clip_undo(object *c) {
    jpatchercontroller_undo(c);
    sched_dequeue();
}

[[gnu::noinline]] void clip_redo(object *c) {
    jpatchercontroller_redo(c);
    sched_dequeue();
}

// The child of the copy and paste rows: loads the chain, times the edit on
// every box, its undo and its redo, and prints them with the box counts
// after each.
int run_clip(const std::string &op, const std::string &file) {
    object *p = start_and_load(file);
    qor::test::clipboard_standin_scope clipboard;
    if (!p) return 1;
    object *c = jpatcher_get_controller(p);
    std::vector<atom> boxes = boxes_of(p);
    const long n = static_cast<long>(boxes.size());
    read_fonts(p, boxes);
    if (op == "paste") jpatchercontroller_copyboxes(c, n, boxes.data(), 0);
    auto start = clock_type::now();
    clip_edit(op, c, boxes);
    const double edit = ms_since(start);
    const long after = jpatcher_get_count(p), after_cords = cords_of(p);
    double undo = -1, redo = -1;
    long undone = -1, redone = -1;
    if (op != "copy") {
        start = clock_type::now();
        clip_undo(c);
        undo = ms_since(start);
        undone = jpatcher_get_count(p);
        start = clock_type::now();
        clip_redo(c);
        redo = ms_since(start);
        redone = jpatcher_get_count(p);
    }
    std::printf("%.3f %.3f %.3f %ld %ld %ld %ld\n", edit, undo, redo, after, after_cords, undone, redone);
    std::fflush(stdout);
    _exit(0);
}

std::string qor_document(long n) {
    std::vector<std::string> boxes, lines;
    for (int i = 0; i < n; ++i)
        boxes.push_back(qor::bench::box_json(i + 1, "+ 1", qor::bench::chain_x(i), qor::bench::chain_y(i), 2, 1));
    for (int i = 1; i < n; ++i) lines.push_back(qor::bench::line_json(i, i + 1));
    return qor::bench::patcher_json(boxes, lines);
}

// A subpatch "chain" of N corded [f], and a trigger that times, with
// [realtime], the edit (selectall and cut unless another is given), then
// undo, then redo, printing each; setup runs untimed once the canvas is
// being edited.
std::string pd_patch(long n, const std::string &edit = "selectall \\; pd-chain cut",
                     const std::string &setup = "") {
    std::string s = "#N canvas 0 0 400 300 12;\n#N canvas 0 0 400 300 chain 0;\n";
    for (long i = 0; i < n; ++i)
        s += "#X obj " + std::to_string(i % 40 * 60) + " " + std::to_string(i / 40 * 30) + " f;\n";
    for (long i = 0; i + 1 < n; ++i) s += "#X connect " + std::to_string(i) + " 0 " + std::to_string(i + 1) + " 0;\n";
    s += "#X restore 10 10 pd chain;\n";
    // Objects of the main canvas: 0 the subpatch, then these.
    s += "#X obj 10 40 loadbang;\n"                                    // 1
         "#X obj 10 70 t b b b b b b b b b b b;\n"                      // 2
         "#X obj 10 100 realtime;\n"                                    // 3
         "#X obj 10 130 print cut;\n"                                   // 4
         "#X msg 100 40 \\; pd-chain " + edit + ";\n"                    // 5
         "#X obj 10 160 realtime;\n"                                    // 6
         "#X obj 10 190 print undo;\n"                                  // 7
         "#X msg 100 70 \\; pd-chain undo;\n"                           // 8
         "#X obj 10 220 realtime;\n"                                    // 9
         "#X obj 10 250 print redo;\n"                                  // 10
         "#X msg 100 100 \\; pd-chain redo;\n"                          // 11
         "#X msg 100 130 \\; pd quit;\n"                                // 12
         "#X msg 100 160 \\; pd-chain vis 1 \\; pd-chain editmode 1" + setup + ";\n"; // 13
    // The trigger fires right to left: the canvas gets an editor (pd cuts
    // only in a canvas being edited); reset, cut, read; reset, undo, read;
    // reset, redo, read; quit.
    s += "#X connect 1 0 2 0;\n#X connect 2 10 13 0;\n"
         "#X connect 2 9 3 0;\n#X connect 2 8 5 0;\n#X connect 2 7 3 1;\n#X connect 3 0 4 0;\n"
         "#X connect 2 6 6 0;\n#X connect 2 5 8 0;\n#X connect 2 4 6 1;\n#X connect 6 0 7 0;\n"
         "#X connect 2 3 9 0;\n#X connect 2 2 11 0;\n#X connect 2 1 9 1;\n#X connect 9 0 10 0;\n"
         "#X connect 2 0 12 0;\n";
    return s;
}

double pd_value(const std::string &out, const char *label) {
    const std::string key = std::string(label) + ": ";
    const size_t at = out.find(key);
    return at == std::string::npos ? -1 : std::atof(out.c_str() + at + key.size());
}

}  // namespace

int main(int argc, char **argv) {
    if (argc > 1 && std::string(argv[1]) == "--nolog") {
        g_nolog = true;
        --argc;
        ++argv;
    }
    if (argc == 4 && std::string(argv[1]) == "--child") return run_chain(std::atol(argv[2]), argv[3]);
    if (argc == 4 && std::string(argv[1]) == "--clip") return run_clip(argv[2], argv[3]);
    std::vector<long> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atol(argv[i]));
    // The children run as this program was asked to.
    const std::vector<std::string> self =
        g_nolog ? std::vector<std::string>{"edit_chain_compare", "--nolog"} : std::vector<std::string>{"edit_chain_compare"};
    const auto child = [&self](std::initializer_list<std::string> rest) {
        std::vector<std::string> args = self;
        args.insert(args.end(), rest);
        return args;
    };
    if (sizes.empty()) sizes = {1000, 2000, 10000};
    const bool have_pd = qor::bench::on_path("pd");
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qor_edit_chain";
    std::filesystem::create_directories(folder);
    std::printf("%8s %12s %12s %12s %12s %12s %12s\n", "N", "qor cut ms", "qor undo ms", "qor redo ms", "pd cut ms",
                "pd undo ms", "pd redo ms");
    for (long n : sizes) {
        const std::filesystem::path doc = folder / ("chain" + std::to_string(n) + ".qorpat");
        std::ofstream(doc) << qor_document(n);
        std::string reply;
        qor::bench::program_output("/proc/self/exe", child({"--child", std::to_string(n), doc.string()}), reply);
        double cut = -1, undo = -1, redo = -1;
        long left = -1, back = -1, cords = -1, gone = -1;
        std::sscanf(reply.c_str(), "%lf %lf %lf %ld %ld %ld %ld", &cut, &undo, &redo, &left, &back, &cords, &gone);
        if (left != 0 || back != n || cords != n - 1 || gone != 0)
            std::fprintf(stderr, "qor: %ld left after the cut, %ld boxes and %ld cords after undo, %ld after redo\n",
                         left, back, cords, gone);
        double pcut = -1, pundo = -1, predo = -1;
        if (have_pd) {
            const std::filesystem::path file = folder / ("chain" + std::to_string(n) + ".pd");
            std::ofstream(file) << pd_patch(n);
            std::string out;
            // pd prints to its standard error.
            qor::bench::program_output("sh", {"sh", "-c", "pd -nogui -noaudio -nomidi -batch -stderr -open '" +
                                                              file.string() + "' 2>&1"},
                                       out);
            pcut = pd_value(out, "cut");
            pundo = pd_value(out, "undo");
            predo = pd_value(out, "redo");
        }
        std::printf("%8ld %12.2f %12.2f %12.2f %12.2f %12.2f %12.2f\n", n, cut, undo, redo, pcut, pundo, predo);
    }
    std::printf("\n%8s %10s %12s %12s %12s %12s %12s %12s\n", "N", "edit", "qor ms", "qor undo ms", "qor redo ms",
                "pd ms", "pd undo ms", "pd redo ms");
    struct clip_op {
        const char *name, *pd_edit, *pd_setup;
        long boxes_after;  // times N
    };
    const clip_op ops[] = {{"copy", "selectall \\; pd-chain copy", "", 1},
                           {"cut", "selectall \\; pd-chain cut", "", 0},
                           {"paste", "paste", " \\; pd-chain selectall \\; pd-chain copy", 2},
                           {"duplicate", "selectall \\; pd-chain duplicate", "", 2}};
    for (long n : sizes) {
        const std::filesystem::path doc = folder / ("chain" + std::to_string(n) + ".qorpat");
        for (const clip_op &op : ops) {
            std::string reply;
            qor::bench::program_output("/proc/self/exe", child({"--clip", op.name, doc.string()}), reply);
            double edit = -1, undo = -1, redo = -1;
            long after = -1, cords = -1, undone = -1, redone = -1;
            std::sscanf(reply.c_str(), "%lf %lf %lf %ld %ld %ld %ld", &edit, &undo, &redo, &after, &cords, &undone,
                        &redone);
            const bool copy = std::string(op.name) == "copy";
            if (after != op.boxes_after * n || (!copy && (undone != n || redone != after)))
                std::fprintf(stderr, "qor %s: %ld boxes after it, %ld after undo, %ld after redo\n", op.name, after,
                             undone, redone);
            double pedit = -1, pundo = -1, predo = -1;
            if (have_pd) {
                const std::filesystem::path file = folder / ("chain" + std::to_string(n) + "_" + op.name + ".pd");
                std::ofstream(file) << pd_patch(n, op.pd_edit, op.pd_setup);
                std::string out;
                qor::bench::program_output("sh", {"sh", "-c", "pd -nogui -noaudio -nomidi -batch -stderr -open '" +
                                                                  file.string() + "' 2>&1"},
                                           out);
                pedit = pd_value(out, "cut");
                pundo = copy ? -1 : pd_value(out, "undo");
                predo = copy ? -1 : pd_value(out, "redo");
            }
            std::printf("%8ld %10s %12.2f %12.2f %12.2f %12.2f %12.2f %12.2f\n", n, op.name, edit, undo, redo, pedit,
                        pundo, predo);
            std::fflush(stdout);
        }
    }
    if (!have_pd) std::printf("(pd is not installed: scripts/deps.sh tools installs it)\n");
    return 0;
}
