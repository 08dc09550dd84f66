// A stand-in for the "comment" box class: an interface box (its own object)
// with a text field and font attributes, made from its box dictionary, that
// records nothing but keeps its text in its text field (the program's, or
// the fixed-metrics one of patcher_standins.h where a test installs it).
// install_comment_standin() registers it in "box" once,
// unless the program has a "comment" class already.
#pragma once

#include "patcher_standins.h"
#include "qor/qor.h"

namespace qor::test {

namespace comment_standin {

inline constexpr long kFlags = JBOX_TEXTFIELD | JBOX_FONTATTR | JBOX_COLOR;

inline void *comment_new(symbol *, long argc, atom *argv);
inline void comment_free(t_jbox *b) { jbox_free(b); }

// A class of text boxes of the name made by make with the creation flags,
// registered in "box"; the program's own class when it has one.
inline qorclass *text_box_class(const char *name, method make, long flags) {
    if (qorclass *there = class_findbyname(gensym("box"), gensym(name), nullptr)) return there;
    qorclass *k = class_new(name, make, as_method(comment_free), sizeof(t_jbox), nullptr, ARG_ATOMS, 0);
    k->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(k, flags);
    class_register(gensym("box"), k);
    return k;
}

inline qorclass *comment_class() {
    static qorclass *c = text_box_class("comment", as_method(comment_new), kFlags);
    return c;
}

inline void *comment_new(symbol *, long argc, atom *argv) { return self_box_new(comment_class(), kFlags, argc, argv); }

}  // namespace comment_standin

inline void install_comment_standin() { comment_standin::comment_class(); }

// The text of a box's text field ("" without one).
inline std::string box_text(t_jbox *b) {
    object *tf = b ? jbox_get_textfield(b) : nullptr;
    const char *text = tf ? static_cast<const char *>(object_method(tf, gensym("getptr"))) : nullptr;
    return text ? text : "";
}

}  // namespace qor::test
