// The entries of a box dictionary that the box's class does not read: kept
// from the dictionary the box was made from and written back when the box is
// saved, so that a user's box loses nothing that a later version of its
// class (or another program) put there.
#pragma once

#include "qor/qor.h"

namespace qor::editor {

// A copy of the entries of d that are neither attributes of the box nor kept
// by the box itself (its text, its line counts, its id); null when there are
// none. Call once the box's attributes are set. The caller frees it.
t_dictionary *kept_entries_take(t_jbox *b, t_dictionary *d);
// Appends the kept entries whose keys the saved dictionary lacks.
void kept_entries_append(t_dictionary *kept, t_dictionary *saved);

// The start of a box that keeps a user's other entries: makes the box with
// the flags, its own object its first inlet, sets its attributes from d,
// takes the entries it does not read into *kept and readies it; inlets and
// outlets of its own are made by before_ready, before its attributes are
// set. On failure the object is freed and false returned.
bool kept_box_start(t_jbox *b, t_dictionary **kept, long flags, long argc, atom *argv, t_dictionary *d,
                    void (*before_ready)(t_jbox *b, t_dictionary *d) = nullptr);
// Frees the box and its kept entries.
void kept_box_free(t_jbox *b, t_dictionary *kept);

}  // namespace qor::editor
