// The string.* family: its registration in order, and the pieces of class
// and box set-up every member uses.
#include <cstring>

#include "objects/values/string_boxes.h"

namespace qor::objects::values {

// Gives the string boxes their common set-up: string_class makes a class with its string inlets
// and outlets, register_string_class publishes it with its aliases, and this function gives a new
// box the counts its class was declared with. The remaining helpers turn creation words into inlet
// texts and send results. string_internals_init runs each row's init function once.
void setup_string_box(object *x) {
    const value_symbols &s = vsyms();
    stringobj_setupobject_direct(x, class_count(x, s.stringobj_incount), class_count(x, s.stringobj_outcount));
}

// What goes out is the name of the outlet's string, so the string must be filled before this call.
void send_string_outlet(object *x, long i) {
    auto *r = record_at<outlet_record<t_string>>(x, vsyms().stringobj_outlets, i);
    if (r && r->outlet && r->name) outlet_string(r->outlet, r->name);
}

// The caller frees the returned text with sysmem_freeptr.
char *args_text(long ac, atom *av) {
    ac = list_count(ac, av);
    // The emptystring words are swapped in a copy, which leaves the caller's atoms untouched.
    std::vector<atom> list(av, av + ac);
    for (atom &a : list)
        if (a.type == ATOM_SYM && a.value.w_sym == vsyms().emptystring) atom_setobj(&a, empty_string_placeholder());
    return stringobj_atoms_totext(ac, list.data());
}

// A null text empties the inlet's string; an inlet without a string is skipped.
void set_inlet_text(object *x, long i, const char *text) {
    if (t_string *s = stringobj_inlet_value(x, i)) string_replace(s, text ? text : "");
}

long plain_args(long ac, atom *av) {
    ac = list_count(ac, av);
    // The count is passed as a short, so it is capped: 40000 would otherwise turn into -25536.
    return ac > 0 ? attr_args_offset(static_cast<short>(ac > 32767 ? 32767 : ac), av) : 0;
}

qorclass *string_class(const char *name, method ctor, method freefn, long size, std::initializer_list<short> args,
                       long inlets, long outlets, std::initializer_list<box_method> methods, long without) {
    short types[4] = {0, 0, 0, 0};
    std::size_t k = 0;
    for (short t : args)
        if (k < 3) types[k++] = t;
    qorclass *c = class_new(name, ctor, freefn, size, nullptr, types[0], types[1], types[2], 0);
    if (!c) return nullptr;
    stringobj_setupclass(c, inlets, outlets, STRINGOBJ_DICTIONARY_UNSUPPORTED | STRINGOBJ_ARRAY_UNSUPPORTED | without);
    for (const box_method &m : methods) class_addmethod(c, m.fn, m.name, m.type, 0);
    return c;
}

// Accepts the null that string_class returns on failure, and frees a class that cannot be
// registered.
void register_string_class(qorclass *c, std::initializer_list<const char *> aliases) {
    if (!c) return;
    if (class_register(vsyms().box, c) != 0) {
        class_free(c);
        return;
    }
    for (const char *a : aliases) class_alias(c, gensym(a));
}

void add_onoff_attr(qorclass *c, const char *name, long offset, const char *label) {
    class_addattr(c, attr_offset_new(name, gensym("char"), 0, nullptr, nullptr, offset));
    class_attr_addattr_parse(c, name, "style", gensym("symbol"), 0, "onoff");
    class_attr_addattr_parse(c, name, "label", gensym("symbol"), 0, label);
}

// The index of the typed name, such as 2 for string.trimend in kTrimNames. A null or unknown name
// gives 0, the main name.
long variant_of(symbol *s, name_list names) {
    long i = 0;
    for (const char *n : names) {
        if (s && std::strcmp(s->name, n) == 0) return i;
        ++i;
    }
    return 0;
}

}  // namespace qor::objects::values

extern "C" void string_internals_init(void) {
    static bool done = false;
    if (done) return;
    // Set before the rows run, so a nested call returns at once.
    done = true;
    gensym("emptystring");
    // One row of the family at a time, in this order.
    string_concat_init();
    string_rotate_init();
    string_reverse_init();
    string_length_init();
    string_split_init();
    string_iter_init();
    string_tosymbol_init();
    string_toarray_init();
    string_indexof_init();
    string_compare_init();  // string.compare, then string.change
    string_index_init();
    string_replace_init();
    string_substring_init();
    string_remove_init();
    string_startswith_init();
    string_trim_init();
    string_toupper_init();
    string_frombytes_init();
    string_prepend_init();
    string_withpass_init();
    string_regexp_init();
    string_sprintf_init();
    array_join_init();
}
