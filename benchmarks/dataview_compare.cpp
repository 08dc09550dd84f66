// The data view model with 100,000 rows in one section, headless, beside a
// std::vector with a std::unordered_map index doing the same work: adding
// rows one by one and at once, deleting 10,000 scattered rows, a numeric and
// a textual sort (both asking the same client for values and texts by
// message), row-to-position lookups at 1,000 and 100,000 rows, and
// type-ahead of a three-letter text.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <unordered_map>
#include <vector>

#include "editor/dataview/dataview.h"
#include "editor/dataview/indexmap_sort.h"
#include "qor/qor.h"
#include "qor/qor_dataview.h"

namespace {

// Row numbers run from 1 to kRows and are cast to void * to serve as the row pointers themselves.
// Starting at 1 keeps every row pointer non-null, and no code here dereferences one.
constexpr long kRows = 100000;

// Rows are 1 .. n; the client answers from tables.
struct tables {
    // Both tables have kRows + 1 entries so that a row number indexes them directly; entry 0 is
    // unused.
    std::vector<double> values;
    std::vector<std::string> texts;
    tables() {
        values.resize(kRows + 1);
        texts.resize(kRows + 1);
        unsigned x = 12345;
        for (long r = 1; r <= kRows; ++r) {
            // Unsigned arithmetic wraps, so the fixed seed gives the same tables on every run. Row
            // 1 gets x = 3554416254, hence the value 405592 and the text "wan02031". The values
            // are whole numbers below 1,000,003 and may repeat between rows.
            x = x * 1103515245u + 12345u;
            values[static_cast<size_t>(r)] = static_cast<double>(x % 1000003u);
            char t[16];
            std::snprintf(t, sizeof t, "%c%c%c%05u", 'a' + (x >> 8) % 26, 'a' + (x >> 13) % 26,
                          'a' + (x >> 18) % 26, (x >> 3) % 100000u);
            texts[static_cast<size_t>(r)] = t;
        }
    }
};
// Built on the first call and kept until the program ends, so the data view and the plain store
// are answered from identical data.
tables &data() {
    static tables t;
    return t;
}

// Carries only the object header, since the answers come from the shared tables; one instance can
// therefore serve every model.
struct bench_client {
    object ob;
};
// Copies the row's stored text, cut to the room given, as a client keeping
// its texts does (formatting each answer with snprintf costs the client
// about 2,000 instructions a row, twenty times the data view's own part).
void c_text(bench_client *, symbol *, void *row, char *text, long size) {
    // Without this check a size of 0 would wrap to a huge count in the subtraction below, and the
    // whole text would be copied into a buffer with no room.
    if (size <= 0) return;
    const std::string &t = data().texts[reinterpret_cast<size_t>(row)];
    // One byte is held back for the terminator: with a size of 4, "wan02031" is answered as "wan".
    const size_t n = std::min(t.size(), static_cast<size_t>(size) - 1);
    std::memcpy(text, t.data(), n);
    text[n] = '\0';
}
// Answers with a single float atom, whichever column is named, so the caller must supply room for
// at least one atom.
void c_value(bench_client *, symbol *, void *row, long *argc, atom *argv) {
    atom_setfloat(argv, data().values[reinterpret_cast<size_t>(row)]);
    *argc = 1;
}
// The class is registered and its one object allocated on the first call; later calls return the
// same object. Models borrow it and must not free it.
object *client() {
    static object *c = [] {
        // The cast drops each function's signature, so the compiler cannot check the senders.
        // Every getcelltext or getcellvalue message has to pass arguments that match c_text or
        // c_value in number, order and width.
        auto M = [](auto f) { return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f)); };
        qorclass *k = class_new("dvbench.client", nullptr, nullptr, sizeof(bench_client), nullptr, 0);
        class_addmethod(k, M(c_text), "getcelltext", ARG_DIRECT, 0);
        class_addmethod(k, M(c_value), "getcellvalue", ARG_DIRECT, 0);
        return static_cast<object *>(object_alloc(k));
    }();
    return c;
}

std::vector<void *> rows(long n) {
    std::vector<void *> v;
    for (long r = 1; r <= n; ++r) v.push_back(reinterpret_cast<void *>(r));
    return v;
}

// A data view with the two columns the sorts name, "value" and "text", owned for the life of the
// struct. Where a benchmark declares one inside its loop, making and freeing the view are part of
// the measured time, as they are for the plain store.
struct model {
    t_jdataview *dv = jdataview_new();
    model() {
        jdataview_setclient(dv, client());
        jcolumn_setnumeric(jdataview_addcolumn(dv, gensym("value"), nullptr), 1);
        jdataview_setsearchcolumn(dv, jdataview_addcolumn(dv, gensym("text"), nullptr));
    }
    ~model() { object_free(dv); }
};

// The side-by-side store: rows in a vector, positions in a hash map.
struct plain {
    // The two members must agree: index[order[i]] == i. Anything that reorders or removes rows has
    // to call reindex before positions are looked up again.
    std::vector<void *> order;
    std::unordered_map<void *, size_t> index;
    // The position is taken before the push, so it is the slot the row is about to fill. The row
    // must be new: a repeated one would stand twice in order while index kept only the later
    // position.
    void add(void *r) {
        index[r] = order.size();
        order.push_back(r);
    }
    void reindex(size_t from = 0) {
        for (size_t i = from; i < order.size(); ++i) index[order[i]] = i;
    }
};

// The same client answers, by the same messages, for the plain store's sorts.
long ask_value(void *r) {
    atom a;
    long n = 1;
    object_method(client(), gensym("getcellvalue"), gensym("value"), r, &n, &a, nullptr, nullptr, nullptr, nullptr);
    // The stored values are whole numbers, so the cast to long loses nothing.
    return static_cast<long>(atom_getfloat(&a));
}

void BM_AddOneByOne_DataView(benchmark::State &s) {
    const auto v = rows(kRows);
    for (auto _ : s) {
        model m;
        for (void *r : v) jdataview_addrow(m.dv, r);
        benchmark::DoNotOptimize(jdataview_getnumrows(m.dv));
    }
}
void BM_AddOneByOne_Vector(benchmark::State &s) {
    const auto v = rows(kRows);
    for (auto _ : s) {
        plain p;
        for (void *r : v) p.add(r);
        benchmark::DoNotOptimize(p.order.size());
    }
}
void BM_AddAtOnce_DataView(benchmark::State &s) {
    auto v = rows(kRows);
    for (auto _ : s) {
        model m;
        jdataview_addrows(m.dv, kRows, v.data());
        benchmark::DoNotOptimize(jdataview_getnumrows(m.dv));
    }
}
void BM_AddAtOnce_Vector(benchmark::State &s) {
    const auto v = rows(kRows);
    for (auto _ : s) {
        plain p;
        // Reserving both containers spares the loop regrowth and rehashing, the counterpart of
        // handing the data view its row count up front.
        p.order.reserve(v.size());
        p.index.reserve(v.size());
        for (void *r : v) p.add(r);
        benchmark::DoNotOptimize(p.order.size());
    }
}

std::vector<void *> scattered() {
    std::vector<void *> gone;
    // Takes rows 7, 17, 27 up to 99997, which is exactly 10,000, so both limits are reached
    // together.
    for (long r = 7; r <= kRows && gone.size() < 10000; r += 10) gone.push_back(reinterpret_cast<void *>(r));
    return gone;
}

void BM_Delete10000Scattered_DataView(benchmark::State &s) {
    auto v = rows(kRows);
    auto gone = scattered();
    std::unique_ptr<model> m;
    for (auto _ : s) {
        s.PauseTiming();
        // The new model is built before the assignment frees the previous one, and both happen
        // while the clock is stopped; only the deletion is timed.
        m = std::make_unique<model>();
        jdataview_addrows(m->dv, kRows, v.data());
        s.ResumeTiming();
        jdataview_deleterows(m->dv, static_cast<t_atom_long>(gone.size()), gone.data());
        benchmark::DoNotOptimize(jdataview_getnumrows(m->dv));
    }
}
void BM_Delete10000Scattered_Vector(benchmark::State &s) {
    const auto v = rows(kRows);
    auto gone = scattered();
    std::unique_ptr<plain> p;
    for (auto _ : s) {
        s.PauseTiming();
        p = std::make_unique<plain>();
        for (void *r : v) p->add(r);
        s.ResumeTiming();
        // The index is emptied of the deleted rows first because erase_if then uses membership in
        // it as the test, dropping them from order in a single pass. Survivors have shifted by
        // then (row 8 moves from position 7 to 6), so reindex must follow.
        for (void *r : gone) p->index.erase(r);
        std::erase_if(p->order, [&](void *r) { return !p->index.count(r); });
        p->reindex();
        benchmark::DoNotOptimize(p->order.size());
    }
}

template <bool Numeric>
void sort_dataview(benchmark::State &s) {
    auto v = rows(kRows);
    model m;
    jdataview_addrows(m.dv, kRows, v.data());
    long fwd = 1;
    for (auto _ : s) {
        jdataview_sort(m.dv, gensym(Numeric ? "value" : "text"), fwd);
        // Flipping the direction each round keeps the sort from being handed rows already in the
        // order it asks for.
        fwd = !fwd;
    }
}
template <bool Numeric>
void sort_vector(benchmark::State &s) {
    plain p;
    for (void *r : rows(kRows)) p.add(r);
    bool fwd = true;
    for (auto _ : s) {
        if (Numeric) {
            qor::editor::dataview::merge_sort(p.order, [&](void *a, void *b) {
                const long x = ask_value(a), y = ask_value(b);
                // Two rows of equal value give false going forward and true going backward, while
                // the text test below gives true for ties both ways. A test that is true for ties
                // is not a strict ordering, so these lambdas cannot be passed to std::sort as they
                // stand.
                return fwd ? (y > x) : !(y > x);
            });
        } else {
            qor::editor::dataview::merge_sort(p.order, [&](void *a, void *b) {
                // The buffer size and the 512L sent with each message must stay equal, as c_text
                // trusts the size it is given.
                char ta[512], tb[512];
                object_method(client(), gensym("getcelltext"), gensym("text"), a, ta, reinterpret_cast<void *>(512L),
                              nullptr, nullptr, nullptr, nullptr);
                object_method(client(), gensym("getcelltext"), gensym("text"), b, tb, reinterpret_cast<void *>(512L),
                              nullptr, nullptr, nullptr, nullptr);
                const int c = strcasecmp(ta, tb);
                return fwd ? (c <= 0) : (c >= 0);
            });
        }
        // Sorting moves only order, so the positions are rebuilt inside the timed loop to leave
        // the store ready for lookups.
        p.reindex();
        fwd = !fwd;
    }
}
void BM_SortNumeric_DataView(benchmark::State &s) { sort_dataview<true>(s); }
void BM_SortNumeric_Vector(benchmark::State &s) { sort_vector<true>(s); }
void BM_SortText_DataView(benchmark::State &s) { sort_dataview<false>(s); }
void BM_SortText_Vector(benchmark::State &s) { sort_vector<false>(s); }

void BM_RowToPosition_DataView(benchmark::State &s) {
    const long n = s.range(0);
    auto v = rows(n);
    model m;
    jdataview_addrows(m.dv, n, v.data());
    long r = 1;
    for (auto _ : s) {
        benchmark::DoNotOptimize(jdataview_row2id(m.dv, reinterpret_cast<void *>(r), nullptr));
        // Cycles through 1 .. n: with n = 1000, 999 leads to 1000 and 1000 back to 1.
        r = r % n + 1;
    }
}
void BM_RowToPosition_Vector(benchmark::State &s) {
    const long n = s.range(0);
    plain p;
    for (void *r : rows(n)) p.add(r);
    long r = 1;
    for (auto _ : s) {
        // The result of find is used without comparing it with end(), which holds only because r
        // never leaves the rows added above.
        benchmark::DoNotOptimize(p.index.find(reinterpret_cast<void *>(r))->second);
        r = r % n + 1;
    }
}

// The first key builds the cache of the search column's texts; the keys
// typed after it search the cache.
void BM_TypeAheadFirstKey_DataView(benchmark::State &s) {
    auto v = rows(kRows);
    model m;
    jdataview_addrows(m.dv, kRows, v.data());
    for (auto _ : s) {
        jdataview_keynavigate(m.dv, "");
        jdataview_keynavigate(m.dv, "kqz");
    }
}
void BM_TypeAheadNextKeys_DataView(benchmark::State &s) {
    auto v = rows(kRows);
    model m;
    jdataview_addrows(m.dv, kRows, v.data());
    // Sent before the loop so that building the cache stays out of the measured time.
    jdataview_keynavigate(m.dv, "k");
    for (auto _ : s) jdataview_keynavigate(m.dv, "kqz");
}

// The same first key in a plain store: every row's text asked of the client
// by message, the texts sorted case-insensitively (equal ones keeping their
// order) and the first text that starts with the typed one found.
void BM_TypeAheadFirstKey_Vector(benchmark::State &s) {
    plain p;
    for (void *r : rows(kRows)) p.add(r);
    struct entry {
        std::string text;
        void *row;
    };
    std::vector<entry> cache;
    for (auto _ : s) {
        // Clearing keeps the vector's capacity, so the entry array is allocated in the first round
        // only; the texts are fetched and sorted anew each round.
        cache.clear();
        cache.reserve(p.order.size());
        char t[512];
        for (void *r : p.order) {
            object_method(client(), gensym("getcelltext"), gensym("text"), r, t, reinterpret_cast<void *>(512L),
                          nullptr, nullptr, nullptr, nullptr);
            cache.push_back({t, r});
        }
        std::stable_sort(cache.begin(), cache.end(),
                         [](const entry &a, const entry &b) { return strcasecmp(a.text.c_str(), b.text.c_str()) < 0; });
        // Finds the first text not below "kqz". A longer text such as "kqz00012" compares above
        // its own prefix, so the first match, if there is one, is where the search lands. With no
        // match it lands on the next greater text or on end(), and nothing dereferences it.
        auto found = std::lower_bound(cache.begin(), cache.end(), "kqz", [](const entry &e, const char *typed) {
            return strcasecmp(e.text.c_str(), typed) < 0;
        });
        benchmark::DoNotOptimize(found);
    }
}

// The floor of the first key: the client answering every row's text once,
// called directly as the cache calls it.
void BM_TypeAheadClientFloor(benchmark::State &s) {
    using gettext_fn = void (*)(object *, symbol *, void *, char *, long);
    // The function is looked up once, outside the loop, so message dispatch is not counted. The
    // type it is cast back to must list the same arguments as c_text.
    auto fn = reinterpret_cast<gettext_fn>(reinterpret_cast<void (*)()>(zgetfn(client(), gensym("getcelltext"))));
    symbol *col = gensym("text");
    char t[512];
    for (auto _ : s) {
        for (long r = 1; r <= kRows; ++r) fn(client(), col, reinterpret_cast<void *>(r), t, sizeof t);
        benchmark::DoNotOptimize(t);
    }
}

}  // namespace

BENCHMARK(BM_AddOneByOne_DataView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddOneByOne_Vector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddAtOnce_DataView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddAtOnce_Vector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Delete10000Scattered_DataView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Delete10000Scattered_Vector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortNumeric_DataView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortNumeric_Vector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortText_DataView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortText_Vector)->Unit(benchmark::kMillisecond);
// Each argument reaches the benchmark as range(0), the number of rows. One iteration is a single
// lookup, so the library's default unit of nanoseconds is kept.
BENCHMARK(BM_RowToPosition_DataView)->Arg(1000)->Arg(100000);
BENCHMARK(BM_RowToPosition_Vector)->Arg(1000)->Arg(100000);
BENCHMARK(BM_TypeAheadFirstKey_DataView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeAheadFirstKey_Vector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeAheadClientFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeAheadNextKeys_DataView)->Unit(benchmark::kMicrosecond);
