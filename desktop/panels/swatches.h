// The application's 56 colour swatches: one palette shared by every colour
// selector that shows swatches, read from the Settings folder on first use
// and written back at shut-down when it changed.
//
// The swatches file is JSON: {"swatches": [{"color": [r, g, b, a]}, ...]},
// 56 entries in palette order, each component 0..1.
#pragma once

#include "qor/qor_types.h"

namespace qor::desktop {

constexpr int kSwatchCount = 56;

// Loads the named file into the palette: 0, or -1 when it cannot be read as
// a dictionary, has no "swatches" entry or that entry holds no items. Only
// the first 56 entries count; an entry that is not a dictionary with at
// least four "color" values leaves its swatch as it was.
long swatches_read(const char *filename, t_path folder);
// Writes the 56 swatches (with alpha) to the named file, replacing it whole
// only once the new text is complete: 0, or the writer's error.
long swatches_write(const char *filename, t_path folder);
// Writes "swatches.qorswatches" to the Settings folder when the palette
// changed this run; the writer's error, else 0.
long swatches_shutdown();

// The palette, loaded from the Settings folder the first time (also when
// that fails: the load is tried once a run).
void swatches_ensure_loaded();
t_jrgba swatches_get(int index);
// Stores a swatch and marks the palette changed.
void swatches_set(int index, const t_jrgba &colour);
// Marks the palette changed (a file was loaded through a selector).
void swatches_mark_dirty();
bool swatches_dirty();

// Test support: back to the default table, not loaded, not changed.
void swatches_reset();

}  // namespace qor::desktop
