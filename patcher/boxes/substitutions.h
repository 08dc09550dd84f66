// The substitution tables of box text (see substitutions.cpp).
#pragma once

#include "qor/qor.h"

namespace qor::patcher {

// The longest substituted text: a longer result leaves the typed text.
constexpr long kMostSubstitutedAtoms = 1500;

// "definesubstitution" (text flag 1) and "define" (text flag 0): name and the
// replacement atoms.
void substitute_set(symbol *name, long count, atom *av, long text_flag);
// "definetag": the class and its tag words.
void substitute_settag(symbol *cls, long count, atom *av);
// "setdefinepackage": the package and the tag that later declarations carry.
void substitute_setstickypackage(long count, atom *av);
// The text substitution of a first word, or null.
const char *substitute_text(symbol *word);
// The object substitution of a name (owned by the table), or null.
t_dictionary *substitute_object(symbol *word);

}  // namespace qor::patcher

extern "C" {
// 1 when the first word of the box text has an object substitution, giving
// the word and the substitution; else 0 (the word is still given).
long jnewobj_cansubstitute(t_jbox *b, symbol **name, t_dictionary **substitution);
}
