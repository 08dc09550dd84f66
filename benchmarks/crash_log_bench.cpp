// The crash-recovery log: after a paste of 1,000 boxes and 200 small edits
// (box moves) into a saved patcher, each further edit rewrites the log of the
// whole history since the save ("updatelogfile", what the log qelem runs:
// the dictionary built, its JSON text, a new file flushed to the disk and
// renamed over the old one). Beside it, in the same run, nlohmann-json
// serialises the same data (parsed from the log, untimed) and writes it the
// same way. Then a restore: a saved patcher of 2,000 boxes reopened from its
// document and 200 logged edits replayed onto it.
//
//   crash_log_bench [--benchmark_filter=...]
//
// The program runs as the editor (the edit controller keeps no log in the
// runtime targets).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "qor/qor.h"
#include "qor/qor_controller.h"

namespace {

const bool g_editor = [] {
    setenv("QOR_BENCH_TARGET_FLAGS", "1", 0);
    return true;
}();

atom box_atom(long i, double x, double y) {
    t_dictionary *d = dictionary_new();
    t_dictionary *box = dictionary_new();
    dictionary_appendsym(box, gensym("qorclass"), gensym("newobj"));
    dictionary_appendstring(box, gensym("text"), ("+ " + std::to_string(i)).c_str());
    atom r[4];
    atom_setfloat(r, x), atom_setfloat(r + 1, y), atom_setfloat(r + 2, 40), atom_setfloat(r + 3, 22);
    dictionary_appendatoms(box, gensym("patching_rect"), 4, r);
    dictionary_appenddictionary(d, gensym("box"), reinterpret_cast<object *>(box));
    atom a;
    atom_setobj(&a, d);
    return a;
}

// A saved patcher of n boxes (made without recording), its controller clean.
object *saved_patcher(long n) {
    object *p = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    object *c = jpatcher_get_controller(p);
    std::vector<atom> boxes;
    for (long i = 0; i < n; ++i) boxes.push_back(box_atom(i, 10 + (i % 40) * 50, 10 + (i / 40) * 30));
    jpatchercontroller_newobjects(c, 0x200, static_cast<long>(boxes.size()), boxes.data());
    for (atom &a : boxes) object_free(atom_getobj(&a));
    object_attr_setlong(p, gensym("dirty"), 0);
    return p;
}

void paste_boxes(object *c, long n) {
    std::vector<atom> boxes;
    for (long i = 0; i < n; ++i) boxes.push_back(box_atom(i, 10 + (i % 40) * 50, 900 + (i / 40) * 30));
    jpatchercontroller_newobjects(c, 0, static_cast<long>(boxes.size()), boxes.data());
    for (atom &a : boxes) object_free(atom_getobj(&a));
}

void move_box(object *p, object *c, long i) {
    const long n = jpatcher_get_count(p);
    atom a;
    atom_setobj(&a, jpatcher_getnthobject(p, i % n));
    t_rect r{5.0 + i % 97, 7.0 + i % 89, 40, 22};
    jpatchercontroller_setboxrect(c, 1, &a, gensym("patching_rect"), &r);
}

std::string log_path(object *c) {
    const char *name = static_cast<symbol *>(object_method(c, gensym("getlogfilename")))->name;
    const char *home = std::getenv("XDG_DATA_HOME");
    std::error_code ec;
    if (home && *name)
        for (auto it = std::filesystem::recursive_directory_iterator(home, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->path().filename() == name) return it->path();
    return {};
}

// The same whole-file write as the log's: a new file, flushed, renamed.
void write_whole(const std::string &path, const std::string &text) {
    const std::string staging = path + ".anchor";
    const int fd = ::open(staging.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return;
    if (::write(fd, text.data(), text.size()) < 0) std::perror("write");
    ::fsync(fd);
    ::close(fd);
    std::rename(staging.c_str(), (path + ".anchor.json").c_str());
}

struct edited_patcher {
    object *p = nullptr, *c = nullptr;
    long next = 0;
    edited_patcher() {
        p = saved_patcher(0);
        c = jpatcher_get_controller(p);
        paste_boxes(c, 1000);
        for (long i = 0; i < 200; ++i) move_box(p, c, i);
        next = 200;
        object_method(c, gensym("updatelogfile"));
    }
    ~edited_patcher() { object_free(p); }
};

void BM_LogWritePerEdit(benchmark::State &state) {
    edited_patcher e;
    for (auto _ : state) {
        state.PauseTiming();
        move_box(e.p, e.c, e.next++);
        state.ResumeTiming();
        object_method(e.c, gensym("updatelogfile"));
    }
    state.counters["log_bytes"] = static_cast<double>(std::filesystem::file_size(log_path(e.c)));
}
BENCHMARK(BM_LogWritePerEdit)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_NlohmannSameData(benchmark::State &state) {
    edited_patcher e;
    const std::string path = log_path(e.c);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const nlohmann::json j = nlohmann::json::parse(text.str());
    for (auto _ : state) {
        const std::string out = j.dump();
        write_whole(path, out);
    }
    std::filesystem::remove(path + ".anchor.json");
}
BENCHMARK(BM_NlohmannSameData)->Unit(benchmark::kMillisecond)->Iterations(50);

// A burst of edits in one event writes once: the qelem is set by each and
// runs once when the queue is served.
void BM_BurstOfEditsWritesOnce(benchmark::State &state) {
    edited_patcher e;
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) move_box(e.p, e.c, e.next++);
        sched_dequeue();
        sysqelem_dequeue();
    }
}
BENCHMARK(BM_BurstOfEditsWritesOnce)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_Restore2000BoxesWith200Edits(benchmark::State &state) {
    object *p = saved_patcher(2000);
    object *c = jpatcher_get_controller(p);
    t_dictionary *saved = dictionary_new();
    jpatcher_appendtodictionary(p, saved);
    for (long i = 0; i < 200; ++i) move_box(p, c, i * 7);
    object_method(c, gensym("updatelogfile"));
    symbol *name = static_cast<symbol *>(object_method(c, gensym("getlogfilename")));
    object *inner = nullptr;
    dictionary_getdictionary(saved, gensym("patcher"), &inner);
    for (auto _ : state) {
        object *q = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        jpatcher_fromdictionary(q, reinterpret_cast<t_dictionary *>(inner));
        object *qc = jpatcher_get_controller(q);
        object_attr_setlong(q, gensym("dirty"), 0);
        object_method(qc, gensym("setlogfilename"), name);
        object_method(qc, gensym("loadfromlogfile"));
        state.PauseTiming();
        if (jpatchercontroller_canundo(qc) != 1) state.SkipWithError("the log was not replayed");
        object_method(qc, gensym("setlogfilename"), gensym(""));  // the log stays the first patcher's
        object_free(q);
        state.ResumeTiming();
    }
    object_free(saved);
    object_free(p);
}
BENCHMARK(BM_Restore2000BoxesWith200Edits)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
