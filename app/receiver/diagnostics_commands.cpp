// The receiver's diagnostics and support commands: the symbol count, the
// search paths, the installed externals, the version, class properties, the
// support information that the About window copies, a few self-checks and
// the memory benchmark. Beside them: the "onecopy" box class and the
// debugger query.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/interface/about_window.h"
#include "app/packages.h"
#include "app/pending_services.h"
#include "app/receiver/receiver.h"
#include "files/paths/path_lists.h"
#include "files/paths/standard_folders.h"
#include "platform/desktop.h"
#include "kernel/foundation/utilities.h"
#include "kernel/foundation/version.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "qor/qor_sysinfo.h"

namespace {

using qor::app::doc_mark;
using qor::app::receiver_addmethod;
using qor::app::receiver_bound_object;
using qor::kernel::as_method;
using qor::kernel::is_object;


void qor_size(object *) { post("%lld symbols in memory", static_cast<long long>(symtab_total())); }

void qor_goto(object *, long month, long day, long year) {
    t_datetime date{};
    date.year = static_cast<int32_t>(year);
    date.month = static_cast<int32_t>(month);
    date.day = static_cast<int32_t>(day);
    post("%llx", static_cast<unsigned long long>(systime_datetoseconds(&date)));
}

void qor_paths(object *) {
    using qor::files::path_list;
    post("-- startup paths:");
    path_printnamed("qor-startup");
    post("-- search paths:");
    path_printlist(qor::files::path_list_head(path_list::search));
    post("-- help paths:");
    path_printlist(qor::files::path_list_head(path_list::help));
    // Actions have no folders of their own in this version.
    post("-- action paths:");
    post("-- current default paths:");
    path_printlist(qor::files::path_list_head(path_list::defaults));
}

void qor_externs(object *) {
    post("%s", gensym_tr("Installed external objects")->name);
    long count = 0;
    symbol **names = nullptr;
    if (class_namespace_getclassnames(gensym("box"), &count, &names) != 0 || !names) return;
    for (long i = 0; i < count; ++i) {
        qorclass *c = class_findbyname(gensym("box"), names[i], nullptr);
        const short path = c ? class_getpath(c) : 0;
        if (!path) continue;
        char line[QOR_PATH_CHARS];
        if (path > 0) {
            std::snprintf(line, sizeof line, "%s (%s)", names[i]->name, gensym_tr("installed from a collective")->name);
        } else {
            char folder[QOR_PATH_CHARS] = {};
            if (path_toabsolutesystempath(path, "", folder) != 0) continue;
            const std::size_t n = std::strlen(folder);
            std::snprintf(line, sizeof line, "%s%s%s", folder, n && folder[n - 1] == '/' ? "" : "/", names[i]->name);
        }
        post(" %s", line);
    }
    sysmem_freeptr(names);
}

void qor_printversion(object *) { post("%s", QOR_VERSION_TEXT); }
void qor_getversion(object *, symbol *reply) { qor::app::receiver_reply_long(reply, qor::kernel::kVersionCode); }

void qor_printproperty(object *, symbol *classname, symbol *property) {
    qorclass *c = classname ? class_findbyname(gensym("box"), classname, nullptr) : nullptr;
    symbol *value = c && property ? class_getproperty(c, property) : nullptr;
    if (value) post("property %s of %s is %s", property->name, classname->name, value->name);
}

void qor_testfloats(object *, symbol *s, long argc, atom *argv) {
    double f[5] = {0, 0, 0, 0, 0};
    for (long i = 0; i < argc && i < 5; ++i) f[i] = atom_getfloat(argv + i);
    const long n = s == gensym("test2floats") ? 2 : s == gensym("test3floats") ? 3 : s == gensym("test4floats") ? 4 : 5;
    std::string text;
    char one[64];
    for (long i = 0; i < n; ++i) {
        std::snprintf(one, sizeof one, "%sf%ld=%f", i ? ", " : "", i + 1, f[i]);
        text += one;
    }
    post("%s", text.c_str());
}

void qor_testdialog(object *, symbol *message, symbol *text) {
    char *edited = nullptr;
    const long result = jdialog_showtext(message ? message->name : "", text ? text->name : "", 0, &edited);
    post("result is %ld", result);
    // The text stays the prompt's own until its next confirmed prompt.
    if (edited) post("and text is %s", edited);
}

// --- Externals that did not come with the application ------------------------------------

void report_folder(t_path folder, int depth) {
    if (!folder || depth > 32) return;
    void *walk = path_openfolder(folder);
    if (!walk) return;
    t_fourcc externals[16];
    short count = 0;
    typelist_make(externals, 2, &count);
    char name[QOR_FILENAME_CHARS];
    t_fourcc type = 0;
    while (path_foldernextfile(walk, &type, name, 0)) {
        if (type == qor::kernel::fourcc("fold")) {
            char inner[QOR_PATH_CHARS];
            std::snprintf(inner, sizeof inner, "%s", name);
            t_path found = 0;
            if (nameinpath(inner, &found) == 0) report_folder(found, depth + 1);
            continue;
        }
        if (!std::count(externals, externals + count, type)) continue;
        symbol *factory = classfilename_getproperty(gensym(name), gensym("yorvfactoryexternal"));
        if (factory != gensym("yes")) post("%s: non-factory external\n", name);
    }
    path_closefolder(walk);
}

void qor_reportnonfactoryexternals(object *) { report_folder(path_getsupportpath(), 0); }

// --- Support information ------------------------------------------------------------------

t_dictionary *supportinfo() {
    void *b = gensym("#qor:supportinfo")->binding;
    return b && is_object(b) && object_classname(b) == gensym("dictionary") ? static_cast<t_dictionary *>(b) : nullptr;
}

// Lives as long as the program; found by name, held here too (volatile: a
// holder that is never read would be optimised away, and the leak checker
// does not look through the symbol table's blocks).
t_dictionary *volatile g_supportinfo = nullptr;

void make_supportinfo() {
    if (supportinfo()) return;
    t_dictionary *d = dictionary_new();
    if (!d) return;
    g_supportinfo = d;
    dictionary_appendstring(d, gensym("version"), qor_version_text());
    dictionary_appendstring(d, gensym("platform"), "mac");
    dictionary_appendstring(d, gensym("arch"), "x64");
    dictionary_appendstring(d, gensym("osversion"), sysinfo_getosversionstring());
    gensym("#qor:supportinfo")->binding = d;
}

// The package list of the moment (empty when there is none).
void refresh_packages(t_dictionary *d) {
    t_dictionary *packages = qor::app::packages_cloneinfo();
    dictionary_appenddictionary(d, gensym("packages"),
                                reinterpret_cast<object *>(packages ? packages : dictionary_new()));
}

// The clipboard is the main thread's.
void copy_supportinfo(object *, symbol *, short, atom *) {
    t_dictionary *d = supportinfo();
    if (!d) return;
    refresh_packages(d);
    t_jsonwriter *writer = jsonwriter_new();
    t_handle text = nullptr;
    if (jsonwriter_writedictionary(writer, d) == 0 && jsonwriter_getoutput(writer, &text) == 0 && text && *text)
        systemclip_puttext_open(*text, static_cast<int>(std::strlen(*text)));
    jsonwriter_detachoutput(writer, 1);
    object_free(writer);
    if (text) sysmem_freehandle(text);
}

void qor_copysupportinfotoclipboard(object *x) { defer(x, as_method(copy_supportinfo), nullptr, 0, nullptr); }

void qor_getsupportinfo(object *, symbol *reply) {
    t_dictionary *d = supportinfo();
    object *to = receiver_bound_object(reply);
    if (!d || !to) return;
    refresh_packages(d);
    symbol *name = dictobj_namefromptr(d);
    if (!name) {
        t_dictionary *registered = dictobj_register(d, &name);
        if (registered != d || !name) return;
    }
    atom a;
    atom_setsym(&a, name);
    typedmess(to, gensym("dictionary"), 1, &a);
}

// --- Developer checks ---------------------------------------------------------------------

void qor_mempagealign(object *, long on) { sysmem_setmempagealign(on != 0 ? 1 : 0); }
void qor_mempagetest(object *) { post("mempagetest: page-aligned blocks are the allocator's own here"); }
void qor_postobjectcasts(object *, long on) { outlet_postobjectcasts(on != 0 ? 1 : 0); }
char qor_runfuzzyfloatcmptests(object *) { return static_cast<char>(fuzzy_floatcmp_runtests()); }
// A developer stop: with no debugger to stop in, the program goes on.
void qor_crash(object *, symbol *s, long, atom *) { post("%s: no debugger attached, going on", s->name); }

// --- The memory benchmark -----------------------------------------------------------------

struct bench_record {
    long size;
    double alloc_ms, free_ms;
};

constexpr long kBenchBlocks = 10240;

long random_below(long n) { return n > 0 ? static_cast<long>(static_cast<unsigned long>(rerand()) % n) : 0; }

void bench_rounds() {
    const char *thread = systhread_ismainthread() ? "main" : systhread_istimerthread() ? "timer" : "unknown";
    const char *poll = systhread_ismainthread() && sched_isinpoll() ? " (isinpoll)" : "";
    std::vector<bench_record> records(kBenchBlocks);
    const char *announce[] = {"entering getbytes iteration in %s thread%s\n",
                              "entering 1. > getbytes iteration in %s thread%s\n",
                              "entering 2. > getbytes iteration in %s thread%s\n",
                              "entering 3. > getbytes iteration in %s thread%s\n"};
    for (int round = 0; round < 4; ++round) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        cpost(announce[round], thread, poll);
#pragma GCC diagnostic pop
        std::fill(records.begin(), records.end(), bench_record{0, 0, 0});
        for (bench_record &r : records) {
            switch (round) {
                case 0: r.size = random_below(32735); break;
                case 1: r.size = 32736 + random_below(65470 - 32736 + 1); break;
                case 2: r.size = (1L << 20) + random_below(1L << 20); break;
                default: r.size = (20L << 20) + 1 + random_below(1L << 20); break;
            }
            using clock = std::chrono::steady_clock;
            const auto t0 = clock::now();
            void *p = sysmem_newptr(std::max(1L, r.size));
            const auto t1 = clock::now();
            sysmem_freeptr(p);
            const auto t2 = clock::now();
            r.alloc_ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
            r.free_ms = std::chrono::duration<double, std::milli>(t2 - t1).count();
        }
        const bench_record *max_alloc = &records[0], *max_free = &records[0];
        double alloc_sum = 0, free_sum = 0, size_sum = 0;
        for (const bench_record &r : records) {
            if (r.alloc_ms > max_alloc->alloc_ms) max_alloc = &r;
            if (r.free_ms > max_free->free_ms) max_free = &r;
            alloc_sum += r.alloc_ms;
            free_sum += r.free_ms;
            size_sum += static_cast<double>(r.size);
        }
        const double n = kBenchBlocks;
        if (round == 0)
            cpost("in %s thread%s; size < SYSMEM_MAX_GETBYTES\n \t\t  max alloc time: %.3f ms for %ld bytes; avg alloc "
                  "time: %.3f ms (%lu bytes)\n \t\t  max delloc time: %.3f ms for %ld bytes; avg dealloc time: %.3f ms\n",
                  thread, poll, max_alloc->alloc_ms, max_alloc->size, alloc_sum / n,
                  static_cast<unsigned long>(size_sum / n), max_free->free_ms, max_free->size, free_sum / n);
        else
            cpost("in %s thread%s; size > SYSMEM_MAX_GETBYTES\n \t\t  max alloc time: %.3f ms for %ld bytes; avg alloc "
                  "time: %.3f ms (%.4f MB)\n \t\t  max delloc time: %.3f ms for %ld bytes; avg dealloc time: %.3f ms\n",
                  thread, poll, max_alloc->alloc_ms, max_alloc->size, alloc_sum / n, size_sum / n / (1024.0 * 1024.0),
                  max_free->free_ms, max_free->size, free_sum / n);
    }
}

// The scheduler's round: its clock frees itself when the round is done.
struct bench_clock {
    void *clock;
};
void bench_tick(bench_clock *b) {
    bench_rounds();
    // The clock is freed after its tick returns; the record rides in the
    // selector, since the receiver of a deferred call must be an object.
    defer_low(nullptr, as_method(+[](void *, symbol *record, short, atom *) {
                  auto *done = reinterpret_cast<bench_clock *>(record);
                  object_free(done->clock);
                  delete done;
              }),
              reinterpret_cast<symbol *>(b), 0, nullptr);
}

void qor_membench(object *receiver) {
    rand_setseed(0);
    rerand();
    cpost("membench: overdrive is %s\n", object_attr_getlong(receiver, gensym("overdrive")) ? "on" : "off");
    auto *b = new bench_clock{nullptr};
    b->clock = clock_new(b, as_method(bench_tick));
    if (b->clock)
        clock_delay(b->clock, 0);
    else
        delete b;
    bench_rounds();
}

// --- onecopy ------------------------------------------------------------------------------

qorclass *g_onecopy_class = nullptr;

}  // namespace

extern "C" {

void *onecopy_new(void) {
    onecopy_init();
    return g_onecopy_class ? object_alloc(g_onecopy_class) : nullptr;
}

void onecopy_init(void) {
    if (g_onecopy_class) return;
    qorclass *c = class_new("onecopy", as_method(onecopy_new), as_method(+[](object *) {}), sizeof(object), nullptr, 0);
    if (!c) return;
    class_register(gensym("box"), c);
    g_onecopy_class = c;
}

long qor_debug_is_debugger_attached(void) { return 0; }

}  // extern "C"

namespace qor::app {

void diagnostics_commands_add(qorclass *c) {
    const doc_mark doc = doc_mark::documented, undoc = doc_mark::undocumented, none = doc_mark::unmarked;
    make_supportinfo();
    receiver_addmethod(c, doc, as_method(qor_size), "size");
    receiver_addmethod(c, undoc, as_method(qor_goto), "goto", ARG_LONG, ARG_LONG, ARG_LONG);
    receiver_addmethod(c, doc, as_method(qor_paths), "paths");
    receiver_addmethod(c, doc, as_method(qor_externs), "externs");
    receiver_addmethod(c, undoc, as_method(qor_printversion), "printversion");
    receiver_addmethod(c, doc, as_method(qor_getversion), "getversion", ARG_SYM);
    receiver_addmethod(c, undoc, as_method(qor_printproperty), "printproperty", ARG_SYM, ARG_SYM);
    for (const char *test : {"test2floats", "test3floats", "test4floats", "test5floats"})
        receiver_addmethod(c, undoc, as_method(qor_testfloats), test, ARG_ATOMS);
    receiver_addmethod(c, undoc, as_method(qor_testdialog), "testdialog", ARG_DEFSYM, ARG_DEFSYM);
    receiver_addmethod(c, undoc, as_method(qor_reportnonfactoryexternals), "reportnonfactoryexternals");
    receiver_addmethod(c, undoc, as_method(qor_copysupportinfotoclipboard), "copysupportinfotoclipboard");
    receiver_addmethod(c, doc, as_method(qor_getsupportinfo), "getsupportinfo", ARG_SYM);
    receiver_addmethod(c, undoc, as_method(qor_mempagealign), "mempagealign", ARG_DEFLONG);
    receiver_addmethod(c, undoc, as_method(qor_mempagetest), "mempagetest");
    receiver_addmethod(c, undoc, as_method(qor_membench), "membench");
    receiver_addmethod(c, none, as_method(qor_postobjectcasts), "postobjectcasts", ARG_DEFLONG);
    receiver_addmethod(c, none, as_method(qor_runfuzzyfloatcmptests), "runfuzzyfloatcmptests", ARG_DIRECT);
    receiver_addmethod(c, undoc, as_method(qor_crash), "crash", ARG_ATOMS);
    receiver_addmethod(c, undoc, as_method(qor_crash), "debugbreak", ARG_ATOMS);
}

}  // namespace qor::app
