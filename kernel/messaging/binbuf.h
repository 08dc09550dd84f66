// Kernel-internal side of atom buffers and binbufs: the binbuf record, the
// symbol conversion rule that both share, and the evaluator behind every
// evaluation entry.
#pragma once

#include <string>

#include "qor/qor_binbuf.h"
#include "qor/qor_types.h"

namespace qor::kernel {

// The symbol conversion rule on n atoms, in place: "$1" and "$1..." become
// placeholders, a leading "," or ";" a separator, and backslash escapes are
// removed from every other symbol.
void convert_symbols(long n, atom *av);

// Told, in order, the answer of every message a buffer sends to the object
// maker (the object bound to "#N"): what each such message made, or null.
struct made_observer {
    void (*made)(void *context, object *answer);
    void *context;
};

// Evaluates n atoms, or the binbuf from its first atom, against target with
// the argument vector (argc entries including entry 0) and an evaluation
// stack of cap atoms.
object *evaluate_atoms(long n, const atom *atoms, long argc, const atom *argv, object *target, atom *stack,
                       long cap);
object *evaluate_binbuf(t_binbuf *b, long argc, const atom *argv, object *target, atom *stack, long cap,
                        const made_observer *observer = nullptr);

// binbuf_eval and binbuf_loadeval, telling the observer what the messages to
// the object maker made.
object *binbuf_eval_observed(t_binbuf *b, short argc, atom *argv, object *target, const made_observer &observer);
object *binbuf_loadeval_observed(t_binbuf *b, short argc, atom *argv, object *target,
                                 const made_observer &observer);

// Reads a text (len bytes) with the selected lexer and flags, handing the
// atoms to flush every 4096 atoms and at the end (last set); false when flush
// refused them or no token buffer could be made.
using atoms_sink = bool (*)(void *ctx, atom *atoms, long n, bool last);
bool lex_text(const char *text, long len, long flags, atoms_sink flush, void *ctx);

// A binbuf that carries the object magic and a handle.
bool binbuf_valid(const t_binbuf *b);

// The text form, one atom at a time: a blank between atoms, none before a
// separator and none after a semicolon, which ends with a carriage return.
// as_text holds lexer flags 1 and 2 when the reader takes commas or
// semicolons inside words as text.
struct text_form {
    std::string text;
    bool first = true;
    bool after_semi = false;
    void add(const atom &a, long as_text);
};

}  // namespace qor::kernel
