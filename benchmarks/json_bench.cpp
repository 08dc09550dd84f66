// JSON documents: our reader (text to dictionary) and writer (dictionary to
// text) against nlohmann-json parsing and dumping the same text, on
// patcher-shaped documents of about 5 to 50 MB: read again and again in one
// process (warm), and read once by a fresh process (cold), as a user opening a
// patcher waits for it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fresh_process.h"
#include "qor/qor.h"

using qor::bench::clock_ms;
using qor::bench::medians;

namespace {

// Both sides make texts of many megabytes. The system allocator would map each
// of them afresh and give it back when freed, and the page faults of every new
// mapping (which depend on what else the process freed before) would be timed
// as well; kept in the heap instead, the buffers are reused alike for both.
// Only the warm cases ask for this: a fresh process reads with the defaults.
void keep_heap() {
    static const bool kept = [] {
        mallopt(M_MMAP_THRESHOLD, 1 << 30);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        return true;
    }();
    (void)kept;
}

symbol *K(const char *s) { return gensym(s); }

void append_numbers(t_dictionary *d, const char *key, std::initializer_list<double> values) {
    std::vector<atom> av;
    for (double v : values) {
        atom a{};
        atom_setfloat(&a, v);
        av.push_back(a);
    }
    dictionary_appendatoms(d, K(key), static_cast<long>(av.size()), av.data());
}

t_dictionary *make_patcher(int boxes, int depth, int &serial);

t_dictionary *make_box(int i, int depth, int &serial) {
    t_dictionary *box = dictionary_new();
    static const char *const classes[] = {"newobj", "message", "number", "flonum", "toggle", "button", "comment"};
    static const char *const texts[] = {"route a b c", "pack 0 0. sym", "metro 250", "+ 1", "; qor dsp start",
                                        "line 0. 10", "prepend set", "zl.group 16"};
    const std::string id = "obj-" + std::to_string(++serial);
    dictionary_appendsym(box, K("id"), K(id.c_str()));
    dictionary_appendsym(box, K("maxclass"), K(classes[i % 7]));
    dictionary_appendlong(box, K("numinlets"), 1 + i % 3);
    dictionary_appendlong(box, K("numoutlets"), 1 + i % 2);
    atom types[2];
    atom_setsym(&types[0], K(""));
    atom_setsym(&types[1], K("bang"));
    dictionary_appendatoms(box, K("outlettype"), 1 + i % 2, types);
    append_numbers(box, "patching_rect", {15.0 + i % 40 * 17.5, 30.0 + i / 40 * 24.0, 50.0 + i % 5 * 10.0, 22.0});
    dictionary_appendfloat(box, K("fontsize"), 12.0);
    dictionary_appendsym(box, K("fontname"), K("Arial"));
    dictionary_appendstring(box, K("text"), texts[i % 8]);
    if (i % 11 == 0) {
        append_numbers(box, "bgcolor", {0.2, 0.2, 0.2, 1.0});
        dictionary_appendlong(box, K("parameter_enable"), 0);
    }
    if (depth > 0 && i % 97 == 5) {
        dictionary_appenddictionary(box, K("patcher"), reinterpret_cast<object *>(make_patcher(60, depth - 1, serial)));
    }
    t_dictionary *holder = dictionary_new();
    dictionary_appenddictionary(holder, K("box"), reinterpret_cast<object *>(box));
    return holder;
}

t_dictionary *make_patcher(int boxes, int depth, int &serial) {
    t_dictionary *p = dictionary_new();
    dictionary_appendlong(p, K("fileversion"), 1);
    t_dictionary *version = dictionary_new();
    dictionary_appendlong(version, K("major"), 9);
    dictionary_appendlong(version, K("minor"), 0);
    dictionary_appendsym(version, K("architecture"), K("x64"));
    dictionary_appenddictionary(p, K("appversion"), reinterpret_cast<object *>(version));
    append_numbers(p, "rect", {34.0, 87.0, 1200.0, 780.0});
    dictionary_appendlong(p, K("bglocked"), 0);
    dictionary_appendfloat(p, K("default_fontsize"), 12.0);
    dictionary_appendsym(p, K("default_fontname"), K("Arial"));
    dictionary_appendlong(p, K("gridonopen"), 1);
    append_numbers(p, "gridsize", {15.0, 15.0});
    const int first = serial + 1;
    std::vector<atom> box_atoms;
    for (int i = 0; i < boxes; ++i) {
        atom a{};
        atom_setobj(&a, make_box(i, depth, serial));
        box_atoms.push_back(a);
    }
    t_atomarray *arr = atomarray_newflags(static_cast<long>(box_atoms.size()), box_atoms.data(), ATOMARRAY_FLAG_FREECHILDREN);
    dictionary_appendatomarray(p, K("boxes"), reinterpret_cast<object *>(arr));
    std::vector<atom> line_atoms;
    for (int i = 0; i + 1 < boxes; ++i) {
        t_dictionary *line = dictionary_new();
        atom src[2], dst[2];
        const std::string s = "obj-" + std::to_string(first + i), t = "obj-" + std::to_string(first + i + 1);
        atom_setsym(&src[0], K(s.c_str()));
        atom_setlong(&src[1], i % 2);
        atom_setsym(&dst[0], K(t.c_str()));
        atom_setlong(&dst[1], 0);
        dictionary_appendatoms(line, K("source"), 2, src);
        dictionary_appendatoms(line, K("destination"), 2, dst);
        if (i % 9 == 0) dictionary_appendlong(line, K("hidden"), 1);
        t_dictionary *holder = dictionary_new();
        dictionary_appenddictionary(holder, K("patchline"), reinterpret_cast<object *>(line));
        atom a{};
        atom_setobj(&a, holder);
        line_atoms.push_back(a);
    }
    t_atomarray *lines =
        atomarray_newflags(static_cast<long>(line_atoms.size()), line_atoms.data(), ATOMARRAY_FLAG_FREECHILDREN);
    dictionary_appendatomarray(p, K("lines"), reinterpret_cast<object *>(lines));
    return p;
}

// The writer's text in its output handle, as a caller takes it; the size of
// the text (the handle holds the text and its terminator), and the text
// itself when asked for.
std::size_t write_only(t_dictionary *d, std::string *text = nullptr) {
    t_jsonwriter *w = jsonwriter_new();
    jsonwriter_writedictionary(w, d);
    t_handle h = nullptr;
    jsonwriter_getoutput(w, &h);
    benchmark::DoNotOptimize(*h);
    const std::size_t bytes = static_cast<std::size_t>(sysmem_handlesize(h)) - 1;
    if (text) text->assign(*h, bytes);
    object_free(w);
    return bytes;
}

// A patcher-shaped document of about `megabytes` MB of JSON text (one in
// every 97 boxes holds a subpatcher of 60 boxes), made once per size.
const std::string &document(int megabytes = 10) {
    static std::map<int, std::string> made;
    std::string &text = made[megabytes];
    if (text.empty()) {
        keep_heap();
        int serial = 0;
        t_dictionary *top = dictionary_new();
        dictionary_appenddictionary(top, K("patcher"),
                                    reinterpret_cast<object *>(make_patcher(megabytes * 800, 1, serial)));
        write_only(top, &text);
        object_free(top);
    }
    return text;
}

t_dictionary *read_text(const std::string &text) {
    t_jsonreader *r = jsonreader_new();
    atom a{};
    if (jsonreader_parse_len(r, text.data(), static_cast<t_atom_long>(text.size()), &a) != 0) {
        char buf[256];
        jsonreader_errorstring(r, text.c_str(), buf);
        std::fprintf(stderr, "%s\n", buf);
        std::abort();
    }
    object_free(r);
    return reinterpret_cast<t_dictionary *>(a.value.w_obj);
}

void BM_JsonReadQor(benchmark::State &state) {
    const std::string &text = document();
    for (auto _ : state) {
        t_dictionary *d = read_text(text);
        benchmark::DoNotOptimize(d);
        object_free(d);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_JsonReadQor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The parse alone: freeing the dictionary is left out of the timing.
void BM_JsonReadQorParseOnly(benchmark::State &state) {
    const std::string &text = document();
    for (auto _ : state) {
        t_dictionary *d = read_text(text);
        benchmark::DoNotOptimize(d);
        state.PauseTiming();
        object_free(d);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonReadQorParseOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_JsonReadNlohmann(benchmark::State &state) {
    const std::string &text = document();
    for (auto _ : state) {
        nlohmann::json j = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(j);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonReadNlohmann)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The parse alone: destroying the json value is left out of the timing, as
// freeing the dictionary is in BM_JsonReadQorParseOnly.
void BM_JsonReadNlohmannParseOnly(benchmark::State &state) {
    const std::string &text = document();
    for (auto _ : state) {
        auto *j = new nlohmann::json(nlohmann::json::parse(text));
        benchmark::DoNotOptimize(j);
        state.PauseTiming();
        delete j;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonReadNlohmannParseOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_JsonWriteQor(benchmark::State &state) {
    const std::string &text = document();
    t_dictionary *d = read_text(text);
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = write_only(d);
    }
    if (bytes != text.size()) state.SkipWithError("the written text differs in size from the document");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    object_free(d);
}
BENCHMARK(BM_JsonWriteQor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_JsonWriteNlohmann(benchmark::State &state) {
    const std::string &text = document();
    const nlohmann::json j = nlohmann::json::parse(text);
    for (auto _ : state) {
        std::string out = j.dump(4);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonWriteNlohmann)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Milliseconds on one of the system's clocks.

// The calling thread's CPU time that f takes.
template <typename F>
double timed(F &&f) {
    const double start = clock_ms(CLOCK_THREAD_CPUTIME_ID);
    f();
    return clock_ms(CLOCK_THREAD_CPUTIME_ID) - start;
}

// Our reader and writer against nlohmann-json, round by round: each round
// times the six cases (and the freeing of what our parse made) one after the
// other, and the counters are the medians of the rounds' ratios
// (nlohmann-json's time over ours, above 1 when ours is faster) and times. On
// a shared machine whose speed drifts during a run, cases timed side by side
// compare better than separate runs of each.
void BM_JsonSideBySide(benchmark::State &state) {
    const int megabytes = static_cast<int>(state.range(0));
    const std::string &text = document(megabytes);
    t_dictionary *written = read_text(text);
    const nlohmann::json dumped = nlohmann::json::parse(text);
    medians m;
    const int rounds = std::max(5, 150 / megabytes);
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            const double qor_read = timed([&] { object_free(read_text(text)); });
            const double nl_read = timed([&] { nlohmann::json j = nlohmann::json::parse(text); benchmark::DoNotOptimize(j); });
            t_dictionary *d = nullptr;
            const double qor_parse = timed([&] { d = read_text(text); });
            m.add("free_ms", timed([&] { object_free(d); }));
            nlohmann::json *j = nullptr;
            const double nl_parse = timed([&] { j = new nlohmann::json(nlohmann::json::parse(text)); });
            delete j;
            const double qor_write = timed([&] { benchmark::DoNotOptimize(write_only(written)); });
            const double nl_write = timed([&] { benchmark::DoNotOptimize(dumped.dump(4)); });
            m.add("read+free", nl_read / qor_read);
            m.add("parse", nl_parse / qor_parse);
            m.add("write", nl_write / qor_write);
            m.add("parse_ms", qor_parse);
            m.add("nlohmann_parse_ms", nl_parse);
            m.add("write_ms", qor_write);
            m.add("nlohmann_write_ms", nl_write);
        }
    }
    m.report(state);
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
    object_free(written);
}
BENCHMARK(BM_JsonSideBySide)->Arg(5)->Arg(10)->Arg(20)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(1);

// The cold read: a fresh process reads a patcher file into a dictionary (our
// side) or a json value (nlohmann-json's), as a user opening a large patcher
// waits for it: the file's text read into memory and parsed, with whatever
// page faults and first-use costs the process meets. Each round starts one
// child for each side, in turns, and the counters are the medians of the
// children's own figures and of the rounds' ratios. A third child parses the
// same text from a buffer of its own rather than a kernel block.
struct cold_figures {
    double wall_ms = 0, cpu_ms = 0;
    long faults = 0;
};

long minor_faults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt + u.ru_majflt;
}

// The whole file in memory: in a kernel block on our side (where the kernel
// puts a document's text), in a std::string on nlohmann-json's.
template <typename Alloc>
char *slurp(const char *path, std::size_t &size, Alloc &&alloc) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    const off_t end = lseek(fd, 0, SEEK_END);
    char *text = end >= 0 && lseek(fd, 0, SEEK_SET) == 0 ? alloc(static_cast<std::size_t>(end)) : nullptr;
    std::size_t done = 0;
    while (text && done < static_cast<std::size_t>(end)) {
        const ssize_t n = read(fd, text + done, static_cast<std::size_t>(end) - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    size = done;
    return text && done == static_cast<std::size_t>(end) ? text : nullptr;
}

// One side of the cold read, in the child: prints "<wall ms> <cpu ms> <faults>".
int cold_child(const char *side, const char *path) {
    const double wall0 = clock_ms(CLOCK_MONOTONIC), cpu0 = clock_ms(CLOCK_PROCESS_CPUTIME_ID);
    const long faults0 = minor_faults();
    std::size_t size = 0;
    if (std::strcmp(side, "qor") == 0) {
        const char *text = slurp(path, size, [](std::size_t n) { return sysmem_newptr(static_cast<long>(n)); });
        t_jsonreader *r = jsonreader_new();
        atom a{};
        if (!text || jsonreader_parse_len(r, text, static_cast<t_atom_long>(size), &a) != 0) return 2;
        benchmark::DoNotOptimize(a.value.w_obj);
    } else if (std::strcmp(side, "qor_caller") == 0) {
        // The text in the caller's own memory, not a kernel block.
        std::string text;
        if (!slurp(path, size, [&](std::size_t n) { text.resize(n); return text.data(); })) return 2;
        t_jsonreader *r = jsonreader_new();
        atom a{};
        if (jsonreader_parse_len(r, text.data(), static_cast<t_atom_long>(size), &a) != 0) return 2;
        benchmark::DoNotOptimize(a.value.w_obj);
    } else {
        std::string text;
        if (!slurp(path, size, [&](std::size_t n) { text.resize(n); return text.data(); })) return 2;
        auto *j = new nlohmann::json(nlohmann::json::parse(text));
        benchmark::DoNotOptimize(j);
    }
    std::printf("%.3f %.3f %ld\n", clock_ms(CLOCK_MONOTONIC) - wall0, clock_ms(CLOCK_PROCESS_CPUTIME_ID) - cpu0,
                minor_faults() - faults0);
    return 0;
}

bool run_cold_child(const char *side, const std::string &path, cold_figures &out) {
    std::string reply;
    return qor::bench::child_output({"json_bench", "--child", "cold", side, path}, reply) &&
           std::sscanf(reply.c_str(), "%lf %lf %ld", &out.wall_ms, &out.cpu_ms, &out.faults) == 3;
}

void BM_JsonColdRead(benchmark::State &state) {
    const std::string &text = document(static_cast<int>(state.range(0)));
    char path[] = "/tmp/qor_json_bench_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        state.SkipWithError("cannot write the document to a temporary file");
        if (fd >= 0) close(fd);
        return;
    }
    close(fd);
    medians m;
    for (auto _ : state) {
        for (int round = 0; round < 12; ++round) {
            cold_figures q, n;
            // Turns: which side starts first changes each round.
            const bool ok = (round % 2) ? run_cold_child("nlohmann", path, n) && run_cold_child("qor", path, q)
                                        : run_cold_child("qor", path, q) && run_cold_child("nlohmann", path, n);
            if (!ok) {
                state.SkipWithError("a child process failed");
                break;
            }
            m.add("ratio", n.wall_ms / q.wall_ms);
            m.add("qor_ms", q.wall_ms);
            m.add("nlohmann_ms", n.wall_ms);
            m.add("qor_cpu_ms", q.cpu_ms);
            m.add("nlohmann_cpu_ms", n.cpu_ms);
            m.add("qor_faults", static_cast<double>(q.faults));
            m.add("nlohmann_faults", static_cast<double>(n.faults));
            // The same text parsed from the caller's buffer.
            cold_figures c;
            if (!run_cold_child("qor_caller", path, c)) {
                state.SkipWithError("a child process failed");
                break;
            }
            m.add("qor_caller_ms", c.wall_ms);
            m.add("qor_caller_faults", static_cast<double>(c.faults));
        }
    }
    unlink(path);
    m.report(state);
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_JsonColdRead)->Arg(19)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

extern "C" int qor_bench_child(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[0], "cold") == 0) return cold_child(argv[1], argv[2]);
    std::fprintf(stderr, "json_bench: unknown child task\n");
    return 2;
}
