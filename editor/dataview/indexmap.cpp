#include "editor/dataview/indexmap.h"

#include <algorithm>
#include <cassert>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "editor/dataview/indexmap_sort.h"
#include "kernel/foundation/threads.h"
#include "kernel/model/object_model.h"
#include "qor/qor_threads.h"

namespace qor::editor::dataview {

constexpr t_atom_long kIndexmapStep = 100;

struct indexmap_entry {
    t_atom_long position;
    void *row;
    bool marked;
};

// The map's lock: changes are short and nearly always uncontended (another
// thread only asks for a redraw now and then), so a spin lock, where a mutex
// cost a lock and an unlock of the system library's for every row added.
using map_lock = qor::kernel::spin_lock;

// Entries live in a pool that a clear empties; freed ones are reused.
struct indexmap_state {
    map_lock lock;
    std::vector<indexmap_entry *> entries;  // display order
    std::unordered_map<void *, indexmap_entry *> lookup;
    std::deque<indexmap_entry> pool;
    std::vector<indexmap_entry *> spare;
    t_atom_long capacity = kIndexmapStep;
    indexmap_state() { entries.reserve(kIndexmapStep); }
    void drop() {
        entries.clear();
        lookup.clear();
        spare.clear();
        pool.clear();
    }
    indexmap_entry *make(t_atom_long position, void *row) {
        indexmap_entry *e;
        if (!spare.empty()) {
            e = spare.back();
            spare.pop_back();
        } else {
            e = &pool.emplace_back();
        }
        *e = {position, row, false};
        return e;
    }
    void release(indexmap_entry *e) { spare.push_back(e); }
};

namespace {

qorclass *g_indexmap_class = nullptr;

inline void assert_main_thread() {
#ifndef NDEBUG
    assert(systhread_ismainthread());
#endif
}

void renumber(indexmap_state &s, size_t from) {
    for (size_t i = from; i < s.entries.size(); ++i) s.entries[i]->position = static_cast<t_atom_long>(i);
}

void *new_instance() {
    if (!g_indexmap_class) indexmap_initclass();
    auto *x = static_cast<t_indexmap *>(object_alloc(g_indexmap_class));
    return x;
}

}  // namespace

struct t_indexmap {
    object ob;
    indexmap_state *s;
};

namespace {
void free_instance(t_indexmap *x) {
    delete x->s;
    x->s = nullptr;
}
}  // namespace

void indexmap_initclass() {
    if (g_indexmap_class) return;
    g_indexmap_class = class_new("indexmap", nullptr, qor::kernel::as_method(free_instance), sizeof(t_indexmap), nullptr,
                        0);
}

t_indexmap *indexmap_new() {
    auto *x = static_cast<t_indexmap *>(new_instance());
    if (x) x->s = new indexmap_state;
    return x;
}

void indexmap_clear(t_indexmap *x) {
    std::lock_guard<map_lock> g(x->s->lock);
    x->s->drop();
    x->s->entries.shrink_to_fit();
    x->s->entries.reserve(kIndexmapStep);
    x->s->capacity = kIndexmapStep;
}

void indexmap_append(t_indexmap *x, void *row) {
    indexmap_state &s = *x->s;
    std::lock_guard<map_lock> g(s.lock);
    const auto count = static_cast<t_atom_long>(s.entries.size());
    if (count >= s.capacity) s.capacity += kIndexmapStep;
    indexmap_entry *e = s.make(count, row);
    s.lookup[row] = e;
    s.entries.push_back(e);
}

void indexmap_append_multi(t_indexmap *x, t_atom_long n, void *const *rows) {
    if (n <= 0 || !rows) return;
    indexmap_state &s = *x->s;
    std::lock_guard<map_lock> g(s.lock);
    // Room for all of them at once: no rehash or regrowth on the way. (Room
    // is made only when they do not fit, so that calls adding a few rows each
    // still grow geometrically.)
    const size_t wanted = s.entries.size() + static_cast<size_t>(n);
    if (wanted > s.entries.capacity()) s.entries.reserve(std::max(wanted, 2 * s.entries.capacity()));
    if (static_cast<float>(wanted) > static_cast<float>(s.lookup.bucket_count()) * s.lookup.max_load_factor())
        s.lookup.reserve(std::max(wanted, 2 * s.lookup.size()));
    for (t_atom_long i = 0; i < n; ++i) {
        if (!rows[i]) continue;
        const auto count = static_cast<t_atom_long>(s.entries.size());
        if (count >= s.capacity) s.capacity += kIndexmapStep;
        indexmap_entry *e = s.make(count, rows[i]);
        s.lookup[rows[i]] = e;
        s.entries.push_back(e);
    }
}

void indexmap_insert(t_indexmap *x, t_atom_long position, void *row) {
    indexmap_state &s = *x->s;
    std::lock_guard<map_lock> g(s.lock);
    const auto count = static_cast<t_atom_long>(s.entries.size());
    if (position < 0) position = 0;
    if (position > count) position = count;
    if (count + 1 >= s.capacity) s.capacity += kIndexmapStep;
    indexmap_entry *e = s.make(position, row);
    s.lookup[row] = e;
    s.entries.insert(s.entries.begin() + position, e);
    renumber(s, static_cast<size_t>(position));
}

t_atom_long indexmap_delete(t_indexmap *x, void *row) {
    indexmap_state &s = *x->s;
    std::lock_guard<map_lock> g(s.lock);
    auto it = s.lookup.find(row);
    if (it == s.lookup.end()) return -1;
    indexmap_entry *e = it->second;
    s.lookup.erase(it);
    const auto at = static_cast<size_t>(e->position);
    s.entries.erase(s.entries.begin() + static_cast<std::ptrdiff_t>(at));
    renumber(s, at);
    s.release(e);
    return 0;
}

void indexmap_delete_multi(t_indexmap *x, t_atom_long n, void **rows) {
    if (n <= 0 || !rows) return;
    indexmap_state &s = *x->s;
    std::lock_guard<map_lock> g(s.lock);
    bool any = false;
    for (t_atom_long i = 0; i < n; ++i) {
        auto it = s.lookup.find(rows[i]);
        if (it == s.lookup.end()) continue;
        it->second->marked = true;
        any = true;
    }
    if (!any) return;
    size_t out = 0;
    for (size_t i = 0; i < s.entries.size(); ++i) {
        indexmap_entry *e = s.entries[i];
        if (e->marked) {
            s.lookup.erase(e->row);
            s.release(e);
            continue;
        }
        e->position = static_cast<t_atom_long>(out);
        s.entries[out++] = e;
    }
    s.entries.resize(out);
}

void *indexmap_datafromindex(t_indexmap *x, t_atom_long position) {
    assert_main_thread();
    const indexmap_state &s = *x->s;
    if (position < 0 || position >= static_cast<t_atom_long>(s.entries.size())) return nullptr;
    return s.entries[static_cast<size_t>(position)]->row;
}

long indexmap_indexfromdata(t_indexmap *x, void *row, t_atom_long *position) {
    assert_main_thread();
    const indexmap_state &s = *x->s;
    auto it = s.lookup.find(row);
    if (it == s.lookup.end()) return 1;
    if (position) *position = it->second->position;
    return 0;
}

t_atom_long indexmap_getsize(t_indexmap *x) {
    assert_main_thread();
    return static_cast<t_atom_long>(x->s->entries.size());
}

t_atom_long indexmap_getcapacity(t_indexmap *x) { return x->s->capacity; }

void indexmap_sort(t_indexmap *x, indexmap_cmp cmp) {
    indexmap_state &s = *x->s;
    std::lock_guard<map_lock> g(s.lock);
    if (s.entries.size() < 2) return;
    merge_sort(s.entries, [cmp](const indexmap_entry *a, const indexmap_entry *b) { return cmp(a->row, b->row) != 0; });
    renumber(s, 0);
}

}  // namespace qor::editor::dataview
