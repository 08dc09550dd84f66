// Kernel-side JSON reader operations that are not part of the exported interface.
#pragma once

#include "qor/qor_json.h"

namespace qor::formats {

// Called while the reader's next parse goes on with a position in the text
// before which the reader will read nothing more, so that the caller may let
// go of the memory in front of it. Only texts of several lines are released
// this way; the hook is used by the next parse alone.
using json_release_fn = void (*)(void *context, t_atom_long upto);
void jsonreader_setrelease(t_jsonreader *x, json_release_fn fn, void *context);

// Called while the reader's next parse goes on, for every object completed
// as an element of an array that is the value of a key and lies in no other
// array: keys names the keys from the outermost one to the array's own, index
// is the element's place in the array. The hook may put another value in the
// element's place (freeing the object it took). Only the first eight keys are
// named; nkeys counts them all.
using json_element_fn = void (*)(void *context, symbol *const *keys, int nkeys, t_atom_long index, atom *value);
void jsonreader_setelementhook(t_jsonreader *x, json_element_fn fn, void *context);

}  // namespace qor::formats

namespace qor::formats {

// The dictionary the reader would make of the writer's text of d, made from
// d without the text: the same entries in the same order, texts as string
// objects, numbers as they are. Only for dictionaries whose every value
// comes back that way (plain ASCII texts, finite numbers, separators,
// dictionaries and arrays of them, owned): null for any other, which is to
// be read from its text.
t_dictionary *json_reread(t_dictionary *d);
// As json_reread, except for the array reached through the count keys given
// (a key of d, then a key of the dictionary it holds, and so on): when every
// element is a dictionary, the new array holds d's own, lent as they are
// (for a d that json_settle found fit). The result is to be freed before d
// changes or goes.
t_dictionary *json_reread_lending(t_dictionary *d, symbol *const *keys, int count);
// Makes a dictionary that has been written fit to be read back by
// json_reread, or answers false: an entry holding an object of another
// class (written as the class's name) then holds that name.
bool json_settle(t_dictionary *d);

}  // namespace qor::formats
