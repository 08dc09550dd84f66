// What a test's copy of the drawing layer's theme files asks of the
// preferences when the test holds no preferences of its own: no receiver,
// no attributes, no answers.
#include "files/preferences/preferences.h"

namespace qor::files {

object *preferences_receiver() { return nullptr; }
void preferences_set_attrattr(object *, const char *, const char *, long, atom *) {}
void preferences_set_attrattr_long(object *, const char *, t_atom_long) {}
t_qor_err preferences_answer(long, long *ac, atom **) {
    if (ac) *ac = 0;
    return -1;
}

}  // namespace qor::files
