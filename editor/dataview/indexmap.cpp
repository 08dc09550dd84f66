#include "editor/dataview/indexmap.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <deque>
#include <mutex>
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

// A row's entry by the row's address: open addressing with linear probing,
// so that adding thousands of rows allocates nothing for each and emptying
// the map frees nothing for each (a search of a large table empties it and
// fills it again at each keystroke).
class indexmap_lookup {
public:
    indexmap_entry *find(void *row) const {
        if (!row) return null_entry;
        if (slots.empty()) return nullptr;
        for (size_t i = home(row);; i = next(i)) {
            if (slots[i].row == row) return slots[i].entry;
            if (!slots[i].row) return nullptr;
        }
    }
    void set(void *row, indexmap_entry *e) {
        if (!row) {
            count += null_entry ? 0 : 1;
            null_entry = e;
            return;
        }
        reserve(count + 1);
        size_t i = home(row);
        while (slots[i].row && slots[i].row != row) i = next(i);
        if (!slots[i].row) ++count;
        slots[i] = {row, e};
    }
    void erase(void *row) {
        if (!row) {
            count -= null_entry ? 1 : 0;
            null_entry = nullptr;
            return;
        }
        if (slots.empty()) return;
        size_t i = home(row);
        while (slots[i].row != row) {
            if (!slots[i].row) return;
            i = next(i);
        }
        // The rows after it in its run move back into the gap when their
        // home is not between the gap and where they are.
        for (size_t j = next(i); slots[j].row; j = next(j)) {
            const size_t k = home(slots[j].row);
            const bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
            if (stays) continue;
            slots[i] = slots[j];
            i = j;
        }
        slots[i] = {};
        --count;
    }
    // Room for n rows without growing on the way.
    void reserve(size_t n) {
        if (n * 4 <= slots.size() * 3) return;
        size_t capacity = 16;
        while (capacity * 3 < n * 4) capacity *= 2;
        std::vector<slot> old(capacity);
        old.swap(slots);
        count = null_entry ? 1 : 0;
        for (const slot &s : old)
            if (s.row) set(s.row, s.entry);
    }
    void clear() {
        std::fill(slots.begin(), slots.end(), slot{});
        null_entry = nullptr;
        count = 0;
    }
    size_t size() const { return count; }

private:
    struct slot {
        void *row = nullptr;
        indexmap_entry *entry = nullptr;
    };
    size_t home(void *row) const {
        auto h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(row));
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdULL;
        h ^= h >> 33;
        return static_cast<size_t>(h) & (slots.size() - 1);
    }
    size_t next(size_t i) const { return (i + 1) & (slots.size() - 1); }
    std::vector<slot> slots;  // a power of two of them, at most three quarters used
    indexmap_entry *null_entry = nullptr;
    size_t count = 0;
};

// Entries live in a pool that a clear empties; freed ones are reused.
struct indexmap_state {
    map_lock lock;
    std::vector<indexmap_entry *> entries;  // display order
    indexmap_lookup lookup;
    // The rows handed over together at the end of the order, from this
    // position on, are not in the lookup yet: they are put there, in the
    // order they came, when a row is first looked for or the map next
    // changes otherwise. A table of thousands of rows handed over is often
    // emptied again (a search) or only shown, whose rows are reached by
    // position, before any row is looked for.
    size_t unlooked = 0;
    bool pending = false;
    // Puts the rows handed over in the lookup (with the map's lock held).
    void index_pending() {
        if (!pending) return;
        lookup.reserve(entries.size());
        for (size_t i = unlooked; i < entries.size(); ++i) lookup.set(entries[i]->row, entries[i]);
        pending = false;
    }
    std::deque<indexmap_entry> pool;
    std::vector<indexmap_entry *> spare;
    t_atom_long capacity = kIndexmapStep;
    indexmap_state() { entries.reserve(kIndexmapStep); }
    void drop() {
        entries.clear();
        lookup.clear();
        pending = false;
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
    s.index_pending();
    const auto count = static_cast<t_atom_long>(s.entries.size());
    if (count >= s.capacity) s.capacity += kIndexmapStep;
    indexmap_entry *e = s.make(count, row);
    s.lookup.set(row, e);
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
    if (!s.pending) {
        s.unlooked = s.entries.size();
        s.pending = true;
    }
    for (t_atom_long i = 0; i < n; ++i) {
        if (!rows[i]) continue;
        const auto count = static_cast<t_atom_long>(s.entries.size());
        if (count >= s.capacity) s.capacity += kIndexmapStep;
        s.entries.push_back(s.make(count, rows[i]));
    }
}

void indexmap_insert(t_indexmap *x, t_atom_long position, void *row) {
    indexmap_state &s = *x->s;
    std::lock_guard<map_lock> g(s.lock);
    s.index_pending();
    const auto count = static_cast<t_atom_long>(s.entries.size());
    if (position < 0) position = 0;
    if (position > count) position = count;
    if (count + 1 >= s.capacity) s.capacity += kIndexmapStep;
    indexmap_entry *e = s.make(position, row);
    s.lookup.set(row, e);
    s.entries.insert(s.entries.begin() + position, e);
    renumber(s, static_cast<size_t>(position));
}

t_atom_long indexmap_delete(t_indexmap *x, void *row) {
    indexmap_state &s = *x->s;
    std::lock_guard<map_lock> g(s.lock);
    s.index_pending();
    indexmap_entry *e = s.lookup.find(row);
    if (!e) return -1;
    s.lookup.erase(row);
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
    s.index_pending();
    bool any = false;
    for (t_atom_long i = 0; i < n; ++i) {
        indexmap_entry *e = s.lookup.find(rows[i]);
        if (!e) continue;
        e->marked = true;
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
    indexmap_state &s = *x->s;
    if (s.pending) {
        std::lock_guard<map_lock> g(s.lock);
        s.index_pending();
    }
    const indexmap_entry *e = s.lookup.find(row);
    if (!e) return 1;
    if (position) *position = e->position;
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
    s.index_pending();  // the rows still to look up are known by their places, which a sort moves
    if (s.entries.size() < 2) return;
    merge_sort(s.entries, [cmp](const indexmap_entry *a, const indexmap_entry *b) { return cmp(a->row, b->row) != 0; });
    renumber(s, 0);
}

}  // namespace qor::editor::dataview
