// The file browser's Audio category over a file index of 10,000 sound files,
// half of them with a stored duration: the base scan, a query with the
// duration range on, and a typed character (the query again with a longer
// text, every row through the category's filter) to the refreshed result
// list. Beside it, the same statements straight through SQLite on a copy of
// the same rows, the duration test done in a plain loop over the rows. With
// the copy of the category the browser tests build; no window is involved
// (the category hands its rows to the browser, which is a catcher here).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "audio_index_rows.h"
#include "content/browser/categories/audio_category.h"
#include "content/database/browser_model.h"
#include "content/database/file_index.h"
#include "displaced_class.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace {

using qor::kernel::as_method;
using namespace qor::content;

using namespace qor::bench;

constexpr int kFiles = kAudioFiles;

std::vector<index_row> rows() {
    std::vector<index_row> out;
    out.reserve(kFiles);
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = audio_file_name(i);
        index_row r{{"_filename", name}, {"_name", name},    {"_path", audio_folder(i)},
                    {"_kind", "audiofile"}, {"_status", ""}, {"_package", ""},
                    {"_factory", audio_factory(i) ? "1" : "0"}};
        if (audio_has_duration(i)) r.push_back({"_meta", audio_meta(i)});
        out.push_back(std::move(r));
    }
    return out;
}

// The browser's side of the query model: takes the rows as the browser does
// and keeps their count.
struct t_catcher {
    object ob;
    long rows;
};
void catcher_rows(t_catcher *x, const result_rows_ptr *rows) { x->rows = rows && *rows ? (*rows)->size() : -1; }
qorclass *catcher_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("bench149_catcher", nullptr, nullptr, sizeof(t_catcher), nullptr, 0, 0);
        class_addmethod(k, as_method(catcher_rows), "displayrows", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

struct fixture {
    object *owner = nullptr;
    t_catcher *catcher = nullptr;
    std::vector<index_row> all;
    sqlite3 *direct = nullptr;
    fixture() {
        qor::test::displace_class("nobox", "audio_categoryowner");
        qor::test::displace_class("box", "bbbang");
        audio_categoryowner_initclass();
        all = rows();
        file_index_build({}, {}, all);
        catcher = static_cast<t_catcher *>(object_alloc(catcher_class()));
        atom a[2];
        atom_setsym(a, gensym("browser_audio"));
        atom_setsym(a + 1, gensym("box"));
        owner = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("audio_categoryowner"), 2, a));
        // The direct road's own copy of the rows.
        direct = audio_direct_index();
        same_statements();
    }
    // The direct road runs the category's statements, blanks aside: a
    // comparison with any other would say nothing.
    void same_statements() {
        using query_fn = void (*)(object *, symbol *, t_dictionary *, const char **);
        auto category_query = qor::kernel::fn_cast<query_fn>(zgetfn(owner, gensym("query")));
        const auto squeezed = [](std::string t) {
            std::string out;
            for (char c : t)
                if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
            while (!out.empty() && out.back() == ' ') out.pop_back();
            return out;
        };
        for (const char *text : {"", "kic", "kick"}) {
            const char *sql = nullptr;
            if (category_query) category_query(owner, gensym(text), nullptr, &sql);
            if (sql && squeezed(sql) == squeezed(audio_statement(text))) continue;
            std::fprintf(stderr, "the direct road's statement for \"%s\" is not the category's:\n  %s\n  %s\n", text,
                         sql ? sql : "(none)", audio_statement(text).c_str());
            std::exit(1);
        }
    }
    void use_duration(bool on) {
        preferences_setchar("audiobrowser_useduration", on ? 1 : 0);
        audio_category_restart();
        object_free(owner);
        atom a[2];
        atom_setsym(a, gensym("browser_audio"));
        atom_setsym(a + 1, gensym("box"));
        owner = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("audio_categoryowner"), 2, a));
        object_method(browsermodel_get(), gensym("basequery"), owner);
    }
    long query(const char *text) {
        t_dictionary *q = dictionary_new();
        dictionary_appendsym(q, gensym("text"), gensym(text));
        t_dictionary *extra = dictionary_new();
        dictionary_appendlong(extra, gensym("label"), 0);
        dictionary_appenddictionary(q, gensym("extra"), reinterpret_cast<object *>(extra));
        object_method(browsermodel_get(), gensym("query"), &catcher->ob, owner, q);
        object_free(reinterpret_cast<object *>(q));
        // The rows this query replaced go as the program's queue would take
        // them, right after; counted here.
        sysqelem_dequeue();
        return catcher->rows;
    }
};

fixture &f() {
    static fixture *x = new fixture;
    return *x;
}

// The duration of a stored metadata text, read as a plain loop would.
bool plain_duration(const unsigned char *meta, double *ms) {
    if (!meta) return false;
    const char *at = std::strstr(reinterpret_cast<const char *>(meta), "\"duration\"");
    if (!at) return false;
    at = std::strchr(at, ':');
    if (!at) return false;
    *ms = std::strtod(at + 1, nullptr);
    return true;
}

// Rows kept by the direct road: the statement, then the range test in a loop
// (200 ms to 2 s, the range the category starts with).
long direct_query(const char *like) {
    const std::string sql = audio_statement(like ? like : "", "_filename, _name, _package, _path, _meta");
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(f().direct, sql.c_str(), -1, &s, nullptr);
    long kept = 0;
    const double low = audio_duration_scale(25), high = audio_duration_scale(75);
    while (sqlite3_step(s) == SQLITE_ROW) {
        double ms = 0;
        if (!plain_duration(sqlite3_column_text(s, 4), &ms)) continue;
        if (ms >= low && ms < high) ++kept;
    }
    sqlite3_finalize(s);
    return kept;
}

// The query model keeps the rows of the statements it ran last for as long as
// the index stays the same: a category opened again, or a text typed back,
// is handed them without SQLite. The "Again" rows measure that road; the
// others read the index afresh, as the first opening and a new text do (the
// index made again before each, outside the timing, or a text none of the
// last eight statements had).
void index_made_again(benchmark::State &state) {
    state.PauseTiming();
    file_index_build({}, {}, f().all);
    state.ResumeTiming();
}

void base_scan() {
    object_method(f().owner, gensym("finalize"), reinterpret_cast<void *>(0));
    object_method(browsermodel_get(), gensym("basequery"), f().owner);
}

void BM_AudioBaseScan(benchmark::State &state) {
    f().use_duration(false);
    for (auto _ : state) {
        index_made_again(state);
        base_scan();
    }
}

void BM_AudioBaseScanAgain(benchmark::State &state) {
    f().use_duration(false);
    for (auto _ : state) base_scan();
}

// The direct road reads the four columns of every row, as the category is
// handed them, and keeps each duration by its file's name, as the category
// must to filter by duration later.
void BM_DirectBaseScan(benchmark::State &state) {
    std::vector<std::pair<std::string, double>> durations;
    for (auto _ : state) {
        durations.clear();
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(f().direct,
                           "SELECT _filename, _path, _meta, _package FROM _things WHERE _status = '' AND _kind IS "
                           "'audiofile'",
                           -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) {
            const unsigned char *columns[4];
            for (int c = 0; c < 4; ++c) columns[c] = sqlite3_column_text(s, c);
            double ms = 0;
            if (plain_duration(columns[2], &ms)) durations.emplace_back(reinterpret_cast<const char *>(columns[0]), ms);
            benchmark::DoNotOptimize(columns);
        }
        sqlite3_finalize(s);
        benchmark::DoNotOptimize(durations.data());
    }
    state.counters["durations"] = static_cast<double>(durations.size());
}

void BM_AudioQueryWithDuration(benchmark::State &state) {
    f().use_duration(true);
    long rows = 0;
    for (auto _ : state) {
        // As the category is opened on a new index: its base scan, then the
        // query.
        state.PauseTiming();
        file_index_build({}, {}, f().all);
        base_scan();
        state.ResumeTiming();
        rows = f().query("");
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_DirectQueryWithDuration(benchmark::State &state) {
    long rows = 0;
    for (auto _ : state) rows = direct_query("");
    state.counters["rows"] = static_cast<double>(rows);
}

// A typed character: a word's last letter after the others ("kick" after
// "kic"), the query again and its rows through the filter to the result list.
// The ten words in turn give twenty texts, more than the query model keeps.
std::string typed_text(unsigned step) {
    const std::string word = kAudioWords[(step / 2) % 10];
    return step % 2 ? word : word.substr(0, word.size() - 1);
}

void BM_AudioTypedCharacter(benchmark::State &state) {
    f().use_duration(true);
    unsigned step = 0;
    long rows = 0;
    for (auto _ : state) rows = f().query(typed_text(step++).c_str());
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_DirectTypedCharacter(benchmark::State &state) {
    unsigned step = 0;
    long rows = 0;
    for (auto _ : state) rows = direct_query(typed_text(step++).c_str());
    state.counters["rows"] = static_cast<double>(rows);
}

// "kick" and "kic" in turn: each text's rows are kept from the time before.
void BM_AudioTypedCharacterAgain(benchmark::State &state) {
    f().use_duration(true);
    bool longer = true;
    long rows = 0;
    for (auto _ : state) {
        rows = f().query(longer ? "kick" : "kic");
        longer = !longer;
    }
    state.counters["rows"] = static_cast<double>(rows);
}

BENCHMARK(BM_AudioBaseScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AudioBaseScanAgain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectBaseScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AudioQueryWithDuration)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectQueryWithDuration)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AudioTypedCharacter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectTypedCharacter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AudioTypedCharacterAgain)->Unit(benchmark::kMillisecond);

}  // namespace
