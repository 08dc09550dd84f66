// Console rows: making them on the posting thread, their texts, and the
// process-wide table of the objects rows refer to.
#pragma once

#include <string>

#include "qor/qor.h"

namespace qor::app {

// The name a post of x is shown under: its answer to "postname", else the
// class name of its box; the empty symbol without a valid object. "jpatcher"
// reads "patcher".
symbol *post_name(object *x);

// A new row about the referent (null for none) with a copy of the text
// without its trailing line ends, made valid UTF-8.
t_postrow *postrow_new(object *referent, long type, long flags, const char *text, t_atom_long badge,
                       object *loop);
void postrow_free(t_postrow *row);
// The link of a row made by postrow_new, for the queue's use.
t_postrow *&postrow_next(t_postrow *row);
// The first row's text becomes "first second" (or the second's alone when
// the first's is empty).
void postrow_appendtext(t_postrow *row, const t_postrow *other);
// The row's referent while it is alive, else null.
object *postrow_referent(const t_postrow *row);

// --- The referents table ------------------------------------------------------------
// The serial under which the object is alive (attaching the console to it
// first when it is not in the table); 0 when it cannot be attached.
t_ptr_uint referent_enter(object *x, object *console);
// The serial of an alive object, 0 for one that is not.
t_ptr_uint referent_serial(object *x);
// The object has been freed (or the console forgets it).
void referent_forget(object *x);
// Detaches the console from every object in the table and empties it.
void referents_release(object *console);

}  // namespace qor::app
