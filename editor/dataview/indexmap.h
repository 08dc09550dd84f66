// The row order of one data-view section: rows (opaque, non-null pointers)
// in display order, answering position to row and row to position in
// constant time. Changes take the map's lock; the three readers take none
// and run on the main thread only.
#pragma once

#include "qor/qor.h"

namespace qor::editor::dataview {

struct t_indexmap;

void indexmap_initclass();
t_indexmap *indexmap_new();
void indexmap_clear(t_indexmap *x);
void indexmap_append(t_indexmap *x, void *row);
// Appends the rows in order, skipping null ones, under one lock.
void indexmap_append_multi(t_indexmap *x, t_atom_long n, void *const *rows);
// position is clamped to 0 .. count.
void indexmap_insert(t_indexmap *x, t_atom_long position, void *row);
// 0 when the row went, -1 when the map does not hold it.
t_atom_long indexmap_delete(t_indexmap *x, void *row);
// Removes every listed row the map holds, keeping the others' order.
void indexmap_delete_multi(t_indexmap *x, t_atom_long n, void **rows);
// The row at the position, or null out of range.
void *indexmap_datafromindex(t_indexmap *x, t_atom_long position);
// 0 and the position when found; otherwise non-zero and *position untouched.
long indexmap_indexfromdata(t_indexmap *x, void *row, t_atom_long *position);
t_atom_long indexmap_getsize(t_indexmap *x);
// The capacity in rows, grown in steps of 100 and reset to 100 by a clear.
t_atom_long indexmap_getcapacity(t_indexmap *x);
// Merge sort: cmp(a, b) non-zero puts a (the earlier run's) first, 0 puts b.
// The comparison runs under the map's lock and must not change the map.
using indexmap_cmp = long (*)(void *a, void *b);
void indexmap_sort(t_indexmap *x, indexmap_cmp cmp);

}  // namespace qor::editor::dataview
