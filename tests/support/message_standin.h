// A stand-in for the "message" box class (the program keeps only a
// placeholder of it so far): an interface box that is its own object, with
// a text field edited in an unlocked patcher and ended by Return, font
// attributes and one outlet, made from its box dictionary.
// install_message_standin() registers it in "box" once, unless the program
// has a "message" class already.
#pragma once

#include "comment_standin.h"
#include "qor/qor.h"

namespace qor::test {

namespace message_standin {

inline void *message_new(symbol *, long argc, atom *argv);

inline qorclass *message_class() {
    static qorclass *c =
        comment_standin::text_box_class("message", as_method(message_new), comment_standin::kFlags);
    return c;
}

inline void *message_new(symbol *, long argc, atom *argv) {
    t_jbox *b = self_box_new(message_class(), comment_standin::kFlags, argc, argv);
    if (!b) return nullptr;
    outlet_new(b, nullptr);
    // Edited in an unlocked patcher as an object box is; Return ends the typing.
    if (object *tf = jbox_get_textfield(b)) {
        object_attr_setchar(tf, gensym("editwhenunlocked"), 1);
        textfield_set_wantsreturn(tf, 0);
    }
    return b;
}

}  // namespace message_standin

inline void install_message_standin() { message_standin::message_class(); }

}  // namespace qor::test
