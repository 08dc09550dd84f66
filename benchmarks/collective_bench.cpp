// Collectives against plain files, each timed in a fresh process:
//
// - A patcher of 2,000 abstraction boxes, each a file of its own, opened
//   from a folder and from a collective of the same 2,000 files plus the
//   patcher (loaded at open), in turns; the figure is the median ratio.
// - A collective of 1,000 entries of 100 kB flagged for extraction at open
//   (100 MB) opened, beside GNU tar extracting a tar file of the same files
//   into the same file system, in turns.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "fresh_process.h"
#include "qor/qor.h"
#include "qor/qor_collectives.h"

using qor::bench::clock_ms;
using qor::bench::medians;

namespace {

namespace fs = std::filesystem;

t_fourcc code(const char *text) {
    // Starts at 0, so a text that cannot be converted gives 0 unless the call itself writes
    // something else.
    t_fourcc c = 0;
    fileformat_cstrtofiletype(text, &c);
    return c;
}

// --- Fixtures -----------------------------------------------------------------------------

std::string abstraction_name(int i) {
    // Four digits keep the names the same length: 7 gives "cbabs0007". The top patcher's boxes,
    // the files and the collective's entries all take their names from here and must agree.
    char name[32];
    std::snprintf(name, sizeof name, "cbabs%04d", i);
    return name;
}

// The index goes into the box text, so file 7 holds "+ 7" and no two files are alike.
std::string abstraction_text(int i) {
    return R"({"patcher": {"fileversion": 1, "rect": [0, 0, 200, 100], "boxes": [{"box": {"qorclass": "newobj", "id": "obj-1", "text": "+ )" +
           std::to_string(i) + R"("}}], "lines": []}})";
}

// Ids count from 1 and names from 0: the first box is "obj-1" with the text "cbabs0000". That text
// is the file name without its extension, by which the box finds its abstraction.
std::string top_text(int n) {
    std::string boxes;
    for (int i = 0; i < n; ++i) {
        // The separator goes in front of every box but the first, because JSON allows no trailing
        // comma.
        if (i) boxes += ",\n";
        boxes += R"({"box": {"qorclass": "newobj", "id": "obj-)" + std::to_string(i + 1) + R"(", "text": ")" +
                 abstraction_name(i) + R"("}})";
    }
    return R"({"patcher": {"fileversion": 1, "boxes": [)" + boxes + R"(], "lines": []}})";
}

std::string fresh_folder(const char *what) {
    // The process id keeps runs at the same time apart. Whatever an earlier process with the same
    // id left is removed first, so the folder starts empty.
    const std::string folder = "/tmp/qor_coll_" + std::string(what) + "_" + std::to_string(::getpid());
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// The call also wants a buffer for a file name, which is dropped here. Its result is not checked,
// so a folder it cannot resolve leaves whatever the call put in the path, or 0.
t_path path_of(const std::string &folder) {
    char name[QOR_PATH_CHARS];
    t_path path = 0;
    path_frompathname(folder.c_str(), &path, name);
    return path;
}

// The abstraction patcher as files in a folder and as a collective in another.
struct abstraction_fixture {
    std::string files, collective;
};

abstraction_fixture write_abstractions(int n) {
    abstraction_fixture f{fresh_folder("files"), fresh_folder("coll")};
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before a child opens it.
    std::ofstream(f.files + "/top.qorpat") << top_text(n);
    for (int i = 0; i < n; ++i) std::ofstream(f.files + "/" + abstraction_name(i) + ".qorpat") << abstraction_text(i);
    t_xpcoll *x = nullptr;
    // On failure the folder stays without a collective. The child then cannot open it, and the
    // benchmark ends with an error instead of a figure.
    if (xpcoll_beginwrite("top.qbf", path_of(f.collective), &x) != 0) return f;
    auto add = [&](const std::string &name, const std::string &text, long flags) {
        // The handle has exactly the size of the text, with no terminating zero. It is freed
        // straight after the entry is added, so each entry needs a handle of its own.
        t_handle h = sysmem_newhandle(static_cast<long>(text.size()));
        std::memcpy(*h, text.data(), text.size());
        xpcoll_addhandle(x, h, name.c_str(), code("JSON"), 0, 0, flags, 0);
        sysmem_freehandle(h);
    };
    // Only the top patcher carries flags, to be loaded at open. The abstractions are plain
    // entries, found by name when the boxes that use them are made.
    add("top.qorpat", top_text(n), 0x11);
    for (int i = 0; i < n; ++i) add(abstraction_name(i) + ".qorpat", abstraction_text(i), 0);
    xpcoll_endwrite(x);
    return f;
}

// 1,000 files of 100 kB as a collective flagged for extraction and as a tar file.
struct extraction_fixture {
    std::string folder, collective, tar;
};

extraction_fixture write_extraction(int n, size_t size) {
    extraction_fixture f{fresh_folder("extract"), "", ""};
    const std::string sources = f.folder + "/files";
    fs::create_directories(sources);
    t_xpcoll *x = nullptr;
    // Returning here leaves the tar path empty, which the benchmark checks before its first round.
    if (xpcoll_beginwrite("media.qbf", path_of(f.folder), &x) != 0) return f;
    std::string data(size, '\0');
    for (int i = 0; i < n; ++i) {
        // Byte k of file i is (31k + i) modulo 256: in file 2, byte 9 is 279 + 2 = 281, stored as
        // 25. Neighbouring files therefore differ, and all 256 byte values occur.
        for (size_t k = 0; k < size; ++k) data[k] = static_cast<char>((k * 31 + static_cast<size_t>(i)) & 0xFF);
        char name[32];
        std::snprintf(name, sizeof name, "media%04d.bin", i);
        std::ofstream(sources + "/" + name, std::ios::binary) << data;
        t_handle h = sysmem_newhandle(static_cast<long>(size));
        std::memcpy(*h, data.data(), size);
        // The flag marks the entry for extraction at open, which is the work that the child times.
        xpcoll_addhandle(x, h, name, code("????"), 0, 0, 0x08, 0);
        sysmem_freehandle(h);
    }
    xpcoll_endwrite(x);
    f.collective = f.folder + "/media.qbf";
    f.tar = f.folder + "/media.tar";
    // Packing "." from inside the source folder stores relative paths, so the archive can unpack
    // into any target.
    const std::string command = "tar -cf '" + f.tar + "' -C '" + sources + "' .";
    if (std::system(command.c_str()) != 0) f.tar.clear();
    fs::remove_all(sources);
    return f;
}

// --- The children -------------------------------------------------------------------------

int load_files_child(const char *folder) {
    const double t0 = clock_ms(CLOCK_MONOTONIC);
    object *p = fileload("top.qorpat", path_of(folder));
    const double ms = clock_ms(CLOCK_MONOTONIC) - t0;
    // The check comes after the clock has stopped. A patcher without boxes counts as a failure;
    // nothing is printed then, so the parent gets no time to read.
    if (!p || jpatcher_get_count(p) == 0) return 2;
    std::printf("%.3f\n", ms);
    return 0;
}

// The client is not a real object but the address of the caller's pointer. The callback writes the
// loaded patcher there, and a later call would replace an earlier result.
void keep_loaded(object **out, t_xpcoll *, object *made) { *out = made; }

int load_collective_child(const char *folder) {
    object *p = nullptr;
    const double t0 = clock_ms(CLOCK_MONOTONIC);
    t_xpcoll *x = xpcoll_open("top.qbf", path_of(folder), code("qb@c"), 0, 0, nullptr);
    if (!x) return 2;
    // Has to be set before the load, since this callback is the only way the child gets hold of
    // the patcher.
    xpcoll_setclientcallback(x, reinterpret_cast<object *>(&p), reinterpret_cast<method>(reinterpret_cast<void (*)()>(keep_loaded)));
    xpcoll_load(x, 0, nullptr);
    const double ms = clock_ms(CLOCK_MONOTONIC) - t0;
    if (!p || jpatcher_get_count(p) == 0) return 3;
    std::printf("%.3f\n", ms);
    return 0;
}

int extract_child(const char *full) {
    char name[QOR_PATH_CHARS];
    t_path folder = 0;
    if (path_frompathname(full, &folder, name) != 0) return 2;
    const double t0 = clock_ms(CLOCK_MONOTONIC);
    // Opening alone is timed, because the flagged entries are extracted during it.
    t_xpcoll *x = xpcoll_open(name, folder, code("qb@c"), 0, 0, nullptr);
    const double ms = clock_ms(CLOCK_MONOTONIC) - t0;
    if (!x) return 3;
    // Read before the collective is released, since its temporary folder disappears with it. The
    // release also comes before the return of 4, so a failed check leaves no folder behind.
    const bool extracted = xpcoll_gettemppath_forinstance(reinterpret_cast<object *>(x)) != 0;
    xpcoll_reference(x);
    xpcoll_dereference(x);  // its temporary folder goes with it
    if (!extracted) return 4;
    std::printf("%.3f\n", ms);
    return 0;
}

// Starts this benchmark again as a child and reads the milliseconds it prints. False means that
// the child failed or printed no number, and the time must then not be used.
bool child_ms(const char *what, const std::string &arg, double &ms) {
    std::string reply;
    return qor::bench::child_output({"collective_bench", "--child", what, arg}, reply) &&
           std::sscanf(reply.c_str(), "%lf", &ms) == 1;
}

// The two runs in turns: a first in even rounds, b first in odd ones.
template <typename A, typename B>
bool in_turns(int round, A a, B b) {
    // The && skips the second run when the first fails. Taking turns spreads the effects of going
    // first, such as a warm file cache: of nine rounds, a leads five and b four.
    return (round % 2) ? b() && a() : a() && b();
}

// Runs the rounds of a benchmark; a round that fails ends it with an error.
template <typename Round>
void run_rounds(benchmark::State &state, int rounds, Round round) {
    // The benchmarks ask for one iteration, so the repetition happens in the inner loop and each
    // round is one pair of runs.
    for (auto _ : state)
        for (int r = 0; r < rounds; ++r)
            if (!round(r)) {
                state.SkipWithError("a run failed");
                return;
            }
}

// --- The benchmarks -----------------------------------------------------------------------

void BM_AbstractionsFromCollectiveVsFolder(benchmark::State &state) {
    const abstraction_fixture f = write_abstractions(2000);
    medians m;
    run_rounds(state, 9, [&](int round) {
        double files = 0, coll = 0;
        if (!in_turns(
                round, [&] { return child_ms("files", f.files, files); },
                [&] { return child_ms("collective", f.collective, coll); }))
            return false;
        m.add("folder_ms", files);
        m.add("collective_ms", coll);
        // The ratio pairs two times from the same round, so a slow spell of the machine tends to
        // hit both. 300 ms against 400 ms gives 0.75, and below 1 the collective is faster.
        m.add("ratio_collective_to_folder", coll / files);
        return true;
    });
    fs::remove_all(f.files);
    fs::remove_all(f.collective);
    m.report(state);
}
BENCHMARK(BM_AbstractionsFromCollectiveVsFolder)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ExtractionVsTar(benchmark::State &state) {
    const extraction_fixture f = write_extraction(1000, 100 * 1000);
    t_path temp = 0;
    char native[QOR_PATH_CHARS], unused[QOR_PATH_CHARS];
    // Only the folder of the temporary file is wanted, so its name goes into a buffer that is not
    // read.
    if (f.tar.empty() || !qor::bench::on_path("tar") || path_tempfilename("tmp", unused, &temp) != 0 ||
        path_toabsolutesystempath(temp, "", native) != 0) {
        state.SkipWithError("no tar, or no fixture");
        return;
    }
    // tar unpacks beside the collectives' temporary folders, on the same file system.
    const std::string target = std::string(native) + "/tar_bench_" + std::to_string(::getpid());
    medians m;
    run_rounds(state, 7, [&](int round) {
        double ours = 0, theirs = 0;
        auto run_tar = [&] {
            // Clearing and creating the target stay outside the clock, as does the removal
            // afterwards. The folder must exist, because tar's -C changes into it. The time covers
            // starting tar as well as unpacking.
            fs::remove_all(target);
            fs::create_directories(target);
            const double t0 = clock_ms(CLOCK_MONOTONIC);
            std::string out;
            const bool ok = qor::bench::program_output("tar", {"tar", "-xf", f.tar, "-C", target}, out);
            theirs = clock_ms(CLOCK_MONOTONIC) - t0;
            fs::remove_all(target);
            return ok;
        };
        if (!in_turns(round, [&] { return child_ms("extract", f.collective, ours); }, run_tar)) return false;
        m.add("collective_ms", ours);
        m.add("tar_ms", theirs);
        m.add("ratio_collective_to_tar", ours / theirs);
        return true;
    });
    fs::remove_all(f.folder);
    m.report(state);
}
BENCHMARK(BM_ExtractionVsTar)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// The entry point of a child process. Here argv[0] is the kind of run, not a program name, and
// argv[1] is the folder or file. The kinds must match the strings given to child_ms; any other
// returns 1.
extern "C" int qor_bench_child(int argc, char **argv) {
    if (argc != 2) return 1;
    if (std::strcmp(argv[0], "files") == 0) return load_files_child(argv[1]);
    if (std::strcmp(argv[0], "collective") == 0) return load_collective_child(argv[1]);
    if (std::strcmp(argv[0], "extract") == 0) return extract_child(argv[1]);
    return 1;
}
