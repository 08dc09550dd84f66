// Sorting a data view's sections by a column, and finding a row by typing
// the start of its text in the search column.
//
// Type-ahead: when the walk over the cache chooses no entry (the typed text
// sorts before the first entry or after the last, sharing no first letter),
// the row is the first entry's when the typed first character sorts before
// the last visited entry's first character, else the last entry's: the row
// nearest to where the text would sort in. An empty cache finds nothing.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "editor/dataview/dataview_records.h"
#include "kernel/messaging/symbol_by_text.h"

using namespace qor::editor::dataview;

namespace {

// The one sort record; its address goes to the client with "sortdata".
using t_sortrecord = t_dv_sortrecord;
t_sortrecord g_record{};
bool g_sorting = false;

// The client's two methods, looked up once per sort: a comparison runs for
// every pair the merge meets.
using call8 = void *(*)(object *, void *, void *, void *, void *, void *, void *, void *, void *);
call8 g_getvalue = nullptr;
call8 g_gettext = nullptr;

double value_of(void *r) {
    atom v;
    atom_setfloat(&v, 0);
    long n = 1;
    if (g_getvalue && g_record.column)
        g_getvalue(g_record.client, g_record.column->name, r, &n, &v, nullptr, nullptr, nullptr, nullptr);
    // A row the client gives no value for sorts as 0.
    return n > 0 ? atom_getfloat(&v) : 0;
}

void text_of(void *r, char *text, long size) {
    text[0] = 0;
    if (g_gettext && g_record.column)
        g_gettext(g_record.client, g_record.column->name, r, text, reinterpret_cast<void *>(size), nullptr, nullptr,
                  nullptr, nullptr);
    text[size - 1] = 0;
}

long numeric_cmp(void *a, void *b) {
    const double x = value_of(a), y = value_of(b);
    return g_record.fwd ? (y > x) : !(y > x);
}

long textual_cmp(void *a, void *b) {
    char ta[512], tb[512];
    text_of(a, ta, sizeof ta);
    text_of(b, tb, sizeof tb);
    const int c = strcasecmp(ta, tb);
    return g_record.fwd ? (c <= 0) : (c >= 0);
}

void upper(char *out, const char *in, size_t most) {
    size_t i = 0;
    for (; i < most && in[i]; ++i) {
        const auto ch = static_cast<unsigned char>(in[i]);
        out[i] = (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : static_cast<char>(ch);
    }
    out[i] = 0;
}

// The cache is sorted by name, case-insensitively, equal names keeping their
// order. Upper-cased names compare as strcasecmp compares them when both are
// lowered, byte by byte and unsigned (bytes after the end are 0); each name's
// lowered first eight bytes, read big-endian, settle most comparisons in one
// integer comparison.
struct sort_key {
    uint64_t prefix;
    uint32_t index;
};

unsigned char lowered(char c) {
    const auto ch = static_cast<unsigned char>(c);
    return (ch >= 'A' && ch <= 'Z') ? static_cast<unsigned char>(ch - 'A' + 'a') : ch;
}

uint64_t lowered_prefix(const char *name) {
    uint64_t prefix = 0;
    for (size_t i = 0; i < 8; ++i) prefix = (prefix << 8) | lowered(name[i]);
    return prefix;
}

// The order of two names whose first eight bytes are equal, by the rest.
int compare_rest(const char *a, const char *b) {
    for (size_t i = 8; i < sizeof(cache_entry::name); ++i) {
        const unsigned char x = lowered(a[i]), y = lowered(b[i]);
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
    return 0;
}

// A stable sort of the keys by prefix: least significant byte first, a pass
// per byte in which the keys differ.
void sort_by_prefix(std::vector<sort_key> &keys, std::vector<sort_key> &spare) {
    const size_t n = keys.size();
    if (n < 2) return;
    size_t counts[8][256] = {};
    for (const sort_key &k : keys)
        for (int b = 0; b < 8; ++b) ++counts[b][(k.prefix >> (8 * b)) & 0xff];
    spare.resize(n);
    for (int b = 0; b < 8; ++b) {
        size_t *count = counts[b];
        if (count[(keys[0].prefix >> (8 * b)) & 0xff] == n) continue;  // one value: nothing to move
        size_t at = 0;
        for (int v = 0; v < 256; ++v) {
            const size_t c = count[v];
            count[v] = at;
            at += c;
        }
        for (const sort_key &k : keys) spare[count[(k.prefix >> (8 * b)) & 0xff]++] = k;
        keys.swap(spare);
    }
}

// The order of two cached names, case-insensitively, byte by byte.
int compare_names(const char *a, const char *b) {
    const uint64_t x = lowered_prefix(a), y = lowered_prefix(b);
    if (x != y) return x < y ? -1 : 1;
    return compare_rest(a, b);
}

void build_cache(t_jdataview *dv) {
    dv_state &d = st(dv);
    symbol *name = d.searchcolumn ? d.searchcolumn->name : nullptr;
    // The client's method is looked up once: the cache asks it for every row.
    const call8 gettext = (name && d.client)
                              ? reinterpret_cast<call8>(reinterpret_cast<void (*)()>(zgetfn(d.client, S("getcelltext"))))
                              : nullptr;
    constexpr size_t kName = sizeof(cache_entry::name);
    std::vector<cache_entry> &entries = d.typeahead;
    entries.clear();
    char text[512];
    for (t_jdv_section *s : d.sections) {
        if (!s->open) continue;
        const t_atom_long n = indexmap_getsize(s->rows);
        for (t_atom_long i = 0; i < n; ++i) {
            void *row = indexmap_datafromindex(s->rows, i);
            text[0] = 0;
            if (gettext && row)
                gettext(d.client, name, row, text, reinterpret_cast<void *>(static_cast<intptr_t>(sizeof text)), nullptr,
                        nullptr, nullptr, nullptr);
            text[sizeof text - 1] = 0;
            cache_entry &e = entries.emplace_back();
            std::memset(e.name, 0, kName);
            upper(e.name, text, 31);
            e.row = row;
        }
    }
    d.typeahead_built = true;
    d.typeahead_sorted = false;
}

// Sorts the cache by name, case-insensitively, equal names keeping their
// order.
void sort_cache(std::vector<cache_entry> &entries) {
    // Scratch kept by the (main) thread between sorts.
    thread_local std::vector<sort_key> keys, spare;
    thread_local std::vector<cache_entry> sorted;
    const size_t n = entries.size();
    keys.resize(n);
    for (size_t i = 0; i < n; ++i) keys[i] = {lowered_prefix(entries[i].name), static_cast<uint32_t>(i)};
    sort_by_prefix(keys, spare);
    // Names sharing their first eight bytes: by the rest, equal ones keeping
    // their order (the radix sort kept it).
    for (size_t from = 0; from < n;) {
        size_t to = from + 1;
        while (to < n && keys[to].prefix == keys[from].prefix) ++to;
        if (to - from > 1)
            std::stable_sort(keys.begin() + static_cast<std::ptrdiff_t>(from), keys.begin() + static_cast<std::ptrdiff_t>(to),
                             [&entries](const sort_key &a, const sort_key &b) {
                                 return compare_rest(entries[a.index].name, entries[b.index].name) < 0;
                             });
        from = to;
    }
    sorted.clear();
    sorted.reserve(n);
    for (const sort_key &k : keys) sorted.push_back(entries[k.index]);
    entries.swap(sorted);
}

// The entry a walk over the sorted cache would choose when some name starts
// with the typed text's first character: of the names sharing the longest
// start with the text, the one sorting first (the earliest row among equal
// names). Found in one pass over the cache in row order, so the cache need
// not be sorted; null when no name shares the first character.
const cache_entry *longest_start(const std::vector<cache_entry> &cache, const char *t, size_t len) {
    const cache_entry *best = nullptr;
    size_t bestlen = 0;
    for (const cache_entry &e : cache) {
        if (e.name[0] != t[0]) continue;
        size_t i = 1;
        while (i < len && e.name[i] == t[i]) ++i;
        if (i > bestlen) {
            best = &e;
            bestlen = i;
        } else if (i == bestlen && compare_names(e.name, best->name) < 0) {
            best = &e;
        }
    }
    return best;
}

void *search(const std::vector<cache_entry> &cache, const char *typed) {
    if (cache.empty()) return nullptr;
    char t[64];
    upper(t, typed, 63);
    const size_t len = std::strlen(t);
    if (!len) return nullptr;
    long best = -1;
    size_t bestlen = 0;
    char prev = 0, last_visited = 0;
    const char first = t[0];
    for (size_t n = 0; n < cache.size(); ++n) {
        const char *name = cache[n].name;
        last_visited = name[0];
        bool stop = false;
        for (size_t i = 0; i < len; ++i) {
            if (name[i] != t[i]) {
                if (i < bestlen && best >= 0 && best != static_cast<long>(n)) stop = true;
                break;
            }
            if (i >= bestlen) {
                best = static_cast<long>(n);
                bestlen = i + 1;
            }
        }
        if (stop) break;
        if (n > 0 && best < 0 && static_cast<unsigned char>(name[0]) >= static_cast<unsigned char>(first) &&
            static_cast<unsigned char>(prev) <= static_cast<unsigned char>(first)) {
            best = static_cast<long>(n);
            bestlen = 0;
        }
        prev = name[0];
    }
    if (best >= 0) return cache[static_cast<size_t>(best)].row;
    return static_cast<unsigned char>(first) < static_cast<unsigned char>(last_visited) ? cache.front().row
                                                                                        : cache.back().row;
}

}  // namespace

namespace qor::editor::dataview {

void drop_typeahead(t_jdataview *dv) {
    st(dv).typeahead.clear();
    st(dv).typeahead_built = false;
}

void sort_forget_column(t_jcolumn *col) {
    if (g_record.column == col) g_record.column = nullptr;
}

}  // namespace qor::editor::dataview

long jdataview_keynavigate(t_jdataview *dv, const char *text) {
    dv_state &d = st(dv);
    if (!d.searchcolumn) return 0;
    if (!text || !*text) {
        drop_typeahead(dv);
        return 0;
    }
    if (!d.typeahead_built) build_cache(dv);
    char t[64];
    upper(t, text, 63);
    auto find = [&]() -> void * {
        if (const cache_entry *e = t[0] ? longest_start(d.typeahead, t, std::strlen(t)) : nullptr) return e->row;
        // No name shares the first character: the walk over the sorted cache decides.
        if (!d.typeahead_sorted) sort_cache(d.typeahead);
        d.typeahead_sorted = true;
        return search(d.typeahead, text);
    };
    void *row = find();
    // The cache lives while the user types: a row deleted meanwhile is
    // dropped from it rather than selected (and handed to the client) after
    // it has left the data view.
    if (row && !locate_row(dv, row, nullptr, nullptr)) {
        std::erase_if(d.typeahead, [dv](const cache_entry &e) { return !locate_row(dv, e.row, nullptr, nullptr); });
        row = find();
    }
    if (!row) return 0;
    t_celldesc desc{0, -1, nullptr, d.columncount};
    desc.row = jdataview_row2id(dv, row, &desc.section);
    if (d.columncount >= 2) desc.column = d.searchcolumn->id;
    for (view_of_dataview *v : std::vector<view_of_dataview *>(d.views)) v->scroll_to_cell(desc);
    jdataview_selectcell(dv, d.searchcolumn->name, row);
    return 0;
}

const char *typeahead_key(t_typeahead *t, const char *key, double now_ms, bool *reset) {
    if (reset) *reset = false;
    if (now_ms - t->last_ms > 1000) {
        t->text[0] = 0;
        if (reset) *reset = true;
    }
    if (!key || !key[0] || std::isspace(static_cast<unsigned char>(key[0]))) return "";
    const size_t len = std::strlen(t->text);
    if (len < sizeof t->text - 1) {
        t->text[len] = key[0];
        t->text[len + 1] = 0;
    }
    t->last_ms = now_ms;
    return t->text;
}

extern "C" {

void jdataview_sortcolumn(t_jdataview *dv, symbol *colname, long fwd) {
    t_jcolumn *col = colname ? jdataview_getnamedcolumn(dv, colname) : nullptr;
    if (!col) return;
    col->sortdirection = fwd ? 1 : 0;
    if (!st(dv).views.empty())
        jdataview_notify(dv, S("sortcolumn"), col);
    else
        st(dv).pendingsort = col;
}

void jdataview_resort(t_jdataview *dv) { jdataview_notify(dv, S("resort"), nullptr); }

long jdataview_getsortcolumn(t_jdataview *dv) {
    return st(dv).views.empty() ? 0 : st(dv).views.front()->sort_column_id();
}

void jdataview_sort(t_jdataview *dv, symbol *colname, long fwd) {
    t_jcolumn *col = colname ? jdataview_getnamedcolumn(dv, colname) : nullptr;
    if (!col || !col->sortable) return;
    // There is one sort record: a sort started from a comparison is refused.
    if (g_sorting) {
        object_error(&dv->ob, "jdataview: a sort cannot start while another runs");
        return;
    }
    g_sorting = true;
    dv_state &d = st(dv);
    g_record = {col, static_cast<char>(fwd ? 1 : 0), d.client, dv};
    g_getvalue = d.client ? reinterpret_cast<call8>(reinterpret_cast<void (*)()>(zgetfn(d.client, S("getcellvalue"))))
                          : nullptr;
    g_gettext = d.client ? reinterpret_cast<call8>(reinterpret_cast<void (*)()>(zgetfn(d.client, S("getcelltext"))))
                         : nullptr;
    for (t_jdv_section *s : d.sections) {
        if (col->customsort) {
            method m = d.client ? zgetfn(d.client, col->customsort) : nullptr;
            if (!m) continue;
            dv_send(d.client, S("sortdata"), colname, &g_record);
            if (!col->overridesort) indexmap_sort(s->rows, reinterpret_cast<indexmap_cmp>(reinterpret_cast<void (*)()>(m)));
            dv_send(d.client, S("sortdata"), colname, nullptr);
        } else {
            indexmap_sort(s->rows, col->numeric ? numeric_cmp : textual_cmp);
        }
    }
    col->sortdirection = fwd ? 1 : 0;
    g_record.column = nullptr;
    g_sorting = false;
}

}  // extern "C"
