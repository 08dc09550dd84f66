// Small pieces shared by the built-in classes: method casts, float
// truncation without undefined behaviour, help texts and the "send name"
// form of several objects.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "kernel/foundation/atoms.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace qor::objects {

using qor::kernel::as_method;

// Floats truncated toward zero; values outside the 64-bit range saturate and
// not-a-number gives 0.
inline t_atom_long trunc_long(double f) { return qor::kernel::saturate_to_long(f); }

// The integer value of an atom: a float truncated as above, a symbol 0.
inline t_atom_long atom_int_value(const atom *a) {
    if (!a) return 0;
    if (a->type == ATOM_LONG) return a->value.w_long;
    if (a->type == ATOM_FLOAT) return trunc_long(a->value.w_float);
    return 0;
}

enum { assist_inlet = 1, assist_outlet = 2 };
constexpr int kAssistSize = 500;

// Writes a help text into the caller's buffer.
inline void assist_text(char *s, const char *fmt, ...) QOR_PRINTF(2, 3);
inline void assist_text(char *s, const char *fmt, ...) {
    if (!s) return;
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(s, kAssistSize, fmt, args);
    va_end(args);
}

// The object a "send name ..." message addresses: null (after the usual
// complaint) when the first atom is missing or not a symbol, null when
// nothing is bound to the name.
inline object *send_target(object *x, long argc, const atom *argv) {
    if (argc < 1 || !argv || argv[0].type != ATOM_SYM || !argv[0].value.w_sym) {
        object_error(x, "missing or incorrect arguments to send");
        return nullptr;
    }
    auto *bound = static_cast<object *>(argv[0].value.w_sym->binding);
    return bound && !object_isnogood(bound) ? bound : nullptr;
}

// Registers a class in "box", with an alias when it has one; the class
// variable stays null when the name is taken.
inline void register_box_class(qorclass *&slot, qorclass *c, const char *alias = nullptr) {
    if (!c) return;
    if (class_register(gensym("box"), c) != 0) {
        class_free(c);
        return;
    }
    slot = c;
    if (alias) class_alias(c, gensym(alias));
}

}  // namespace qor::objects
