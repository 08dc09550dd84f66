// The calls of the regular-expression boxes to "qorpcre".
#include "objects/values/regexp_calls.h"

#include "qor/qor_regex.h"

using qor::kernel::fn_cast;

namespace qor::objects::values {

regexp_calls::regexp_calls(bool binary) {
    qorpcre_init();
    re_ = static_cast<object *>(object_new_typed(vsyms().nobox, gensym("qorpcre"), 0, nullptr));
    if (!re_) return;
    if (binary) object_attr_setlong(re_, gensym("binary"), 1);
    set_ = zgetfn(re_, gensym("set"));
    subst_ = zgetfn(re_, gensym("set_substitution_string"));
    subst_buffer_ = zgetfn(re_, gensym("set_substitution_strbuffer"));
    string_ = zgetfn(re_, gensym("execute_string_offsets"));
    array_ = zgetfn(re_, gensym("execute_array_offsets"));
    groups_ = zgetfn(re_, gensym("get_capturegroup_atoms"));
    if (!set_ || !subst_ || !subst_buffer_ || !string_ || !array_ || !groups_) {
        freeobject(re_);
        re_ = nullptr;
    }
}

regexp_calls::~regexp_calls() {
    if (re_) freeobject(re_);
}

void regexp_calls::set(const char *pattern) const {
    if (re_) fn_cast<void (*)(object *, const char *)>(set_)(re_, pattern);
}

void regexp_calls::set_substitution(const char *text) const {
    if (re_) fn_cast<void (*)(object *, const char *)>(subst_)(re_, text);
}

void regexp_calls::set_substitution(const char *bytes, long length) const {
    if (re_) fn_cast<void (*)(object *, const char *, long)>(subst_buffer_)(re_, bytes, length);
}

long regexp_calls::execute_string(const char *text, t_atomarray **results, t_string **substituted,
                                  t_atomarray **offsets) const {
    *results = nullptr;
    *substituted = nullptr;
    *offsets = nullptr;
    if (!re_) return -1;
    return fn_cast<long (*)(object *, const char *, t_atomarray **, t_string **, t_atomarray **)>(string_)(
        re_, text, results, substituted, offsets);
}

long regexp_calls::execute_array(const char *bytes, long length, t_atomarray **results, t_atomarray **substituted,
                                 t_atomarray **offsets) const {
    *results = nullptr;
    *substituted = nullptr;
    *offsets = nullptr;
    if (!re_) return -1;
    return fn_cast<long (*)(object *, const char *, long, t_atomarray **, t_atomarray **, t_atomarray **)>(array_)(
        re_, bytes, length, results, substituted, offsets);
}

bool regexp_calls::groups(atom *a, long *count, atom **atoms) const {
    *count = 0;
    *atoms = nullptr;
    return re_ && fn_cast<long (*)(object *, atom *, long *, atom **)>(groups_)(re_, a, count, atoms) == 0;
}

t_atomarray *registered_array(symbol **name) {
    *name = symbol_unique();
    t_atomarray *a = atomarray_newflags(0, nullptr, ATOMARRAY_FLAG_FREECHILDREN | ATOMARRAY_FLAG_USELOCK);
    return a ? arrayobj_register(a, name) : nullptr;
}


}  // namespace qor::objects::values
