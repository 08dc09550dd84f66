// The dispatcher of the console's command line: one typed line becomes a
// message to the object its first word names (a registered command target,
// a named box of the active patcher or the object bound to the word), and a
// value read back can go to a result receiver.
#pragma once

#include "qor/qor.h"

namespace qor::app {

// The most executions one line may nest through "<" redirects.
constexpr int kMostReplRedirects = 16;

// A message carries at most this many atoms (its count is 16 bits).
constexpr long kMostReplAtoms = 32767;

// Sends a message from the command line: one with more atoms than a message
// can carry is refused with an error on the console, not sent with a count
// that wrapped. Whether it was sent.
bool repl_send(object *to, symbol *selector, long argc, atom *argv);

// The process-wide table of command targets (word -> object), made on first
// use and bound to "##repler_globaltargets##". Main thread.
t_hashtab *repl_globaltargets();

// The "repl" protocol: a target with a method of that name gets every line
// addressed to it through a direct call of this form.
using repl_method = void (*)(object *target, symbol *word, object *patcher, object *box, object *dispatcher,
                             const char *text, long argc, atom *argv, object *receiver, symbol *selector,
                             object *extra);

}  // namespace qor::app

extern "C" {

// Registers the class "genericrepl", makes its one instance and binds it to
// "##genericrepl##". Once; main thread.
void genericrepl_initclass(void);

}  // extern "C"
