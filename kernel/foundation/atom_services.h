// What the atom functions need from the layers above them: object classes,
// string objects, message dispatch, object values, message buffers and the
// lexer. Each of these is a single call site, so that the layer that provides
// the real thing only has to fill in its function in atom_services.cpp.
#pragma once

#include "qor/qor_types.h"

namespace qor::kernel {

// The name of the object's class; null when the object has none. The object
// carries the object magic.
symbol *atom_object_classname(object *x);

// Calls fn with the text of a string object, under the string's read lock
// when it has locking on. False (fn not called) when the text cannot be read.
using string_text_fn = void (*)(const char *text, void *ctx);
bool atom_string_read(object *x, string_text_fn fn, void *ctx);

// A new string object holding a copy of text, without a lock; null on failure.
object *atom_string_new(const char *text);

// Frees an object through the object layer.
void atom_object_free(object *x);

// The object's answer to "object_clone"; null when it cannot be cloned.
object *atom_object_clone(object *x);

// The object's value ("getvalueof") and the value of one of its attributes,
// handed out by the out-argument list convention; 0 on success.
long atom_object_value(object *x, long *ac, atom **av);
long atom_object_attr_value(object *x, symbol *attr, long *ac, atom **av);

// The short diagnostic text of one atom (the text layer's atom_string).
const char *atom_diagnostic_text(const atom *a);

// The stored atoms of a message buffer: one type byte per atom (count of
// them) and one 8-byte value per atom that has one. False for an empty or
// unreadable buffer.
struct stored_atoms {
    const unsigned char *types = nullptr;
    const unsigned char *values = nullptr;
    long count = 0;
};
bool atom_binbuf_contents(t_binbuf *b, stored_atoms *out);

// Reads one atom from text at *pos with the lexer currently selected, using
// a token buffer of at least 32,768 bytes; 1 when an atom was read, 0 at the
// end of the text.
short atom_lex(char *token, char **text, long *pos, long len, atom *out, long flags);

}  // namespace qor::kernel
