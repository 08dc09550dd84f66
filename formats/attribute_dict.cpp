// Attribute dictionaries: the saved attributes of an object arrive as a
// dictionary keyed by attribute name. Applying one, checking its keys,
// turning "@name value..." arguments into entries, and the per-object
// "enumenabled" lists, which are kept in a dictionary too.
#include <cstring>

#include "formats/dictionary.h"
#include "kernel/model/attributes.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace {

using namespace qor::kernel;

// Moves attribute values between dictionaries and objects by running a callback over the entries,
// with the object as the callback's argument. attr_args_dictionary builds a dictionary from
// arguments, attr_dictionary_process applies one, and attr_dictionary_check only reports keys that
// can't be set. Applying and checking share one lookup, so they agree on which attributes count.
// The enumenabled lists sit apart, in a dictionary stored on the object itself and made at the
// first set.
struct dict_symbols {
    symbol *style, *atomarray, *pound_P, *parameter_prototype, *enumenabled;
};

const dict_symbols &dsyms_attr() {
    // Made on the first call, not at load time. The values are positional and must follow the
    // order of the fields.
    static const dict_symbols s{gensym("style"), gensym("atomarray"), gensym("#P"),
                                gensym("##parameter_prototype##"), gensym("enumenabled")};
    return s;
}

// The attribute that key names on x, when a dictionary may set it.
object *settable_from_dictionary(object *x, symbol *key) {
    object *attr = object_attr_get(x, key);
    // A jbox attribute counts as absent: process_entry passes over it silently, while check_entry
    // reports it as invalid.
    if (!attr || (attr_flags(attr) & ATTR_IS_JBOXATTR)) return nullptr;
    return attr;
}

void process_entry(t_dictionary_entry *e, void *arg) {
    auto *x = static_cast<object *>(arg);
    symbol *key = dictionary_entry_getkey(e);
    // parameter_enable is held back here because object_attr_parameter_process applies it after
    // the other entries.
    if (!key || key == dsyms_attr().style || key == asyms().parameter_enable) return;
    object *attr = settable_from_dictionary(x, key);
    if (!attr) return;
    if (t_atomarray *arr = dictionary_entry_getatomarray(e)) {
        // An attribute marked "atomarray" takes the array whole, as one object atom. For an array
        // of three numbers the setter then gets a count of 1 instead of 3.
        if (object_attr_attr_getlong(x, key, dsyms_attr().atomarray)) {
            atom one;
            atom_setobj(&one, reinterpret_cast<object *>(arr));
            object_attr_setvalueof_imp(x, key, 1, &one, 0);
            return;
        }
        long ac = 0;
        atom *av = nullptr;
        dictionary_entry_getvalues_ext(e, 1, &ac, &av);  // strings become symbols in the array itself
        object_attr_setvalueof_imp(x, key, ac, av, 0);
        return;
    }
    atom v;
    dictionary_entry_getvalue(e, &v);
    if (v.type == ATOM_SYM) {
        // The setter is handed the empty symbol in place of a null one.
        if (!v.value.w_sym) v.value.w_sym = asyms().empty;
    } else if (v.type == ATOM_OBJ && !(dictionary_entry_getflags(e) & DICTIONARY_FLAG_MEMORY) && atomisstring(&v)) {
        // A string object reaches the setter as a symbol, unless the entry carries the memory
        // flag; then the object itself is passed.
        atom_setsym(&v, gensym(string_getptr(reinterpret_cast<t_string *>(v.value.w_obj))));
    }
    object_attr_setvalueof_imp(x, key, 1, &v, 0);
}

void check_entry(t_dictionary_entry *e, void *arg) {
    auto *x = static_cast<object *>(arg);
    symbol *key = dictionary_entry_getkey(e);
    if (!key || key == dsyms_attr().pound_P || key == dsyms_attr().parameter_prototype) return;
    if (!settable_from_dictionary(x, key)) object_error(x, "invalid attribute %s", key->name);
}

bool is_arg_name(const atom &a) {
    // A lone "@" is an ordinary value, since a name needs at least one character after it.
    return a.type == ATOM_SYM && a.value.w_sym && a.value.w_sym->name[0] == '@' && a.value.w_sym->name[1];
}

t_dictionary *enumenabled_of(object *x) {
    object *d = nullptr;
    if (!x || object_obex_lookup(x, dsyms_attr().enumenabled, &d) != 0) return nullptr;
    return reinterpret_cast<t_dictionary *>(d);
}

}  // namespace

extern "C" {

void attr_args_dictionary(t_dictionary *d, short ac, atom *av) {
    if (!d || !av || ac <= 0) return;
    long i = 0;
    while (i < ac && !is_arg_name(av[i])) ++i;
    // With 3 @size 10 20 @mode 1, the leading 3 is skipped, size gets the range 2 to 4 (two atoms)
    // and mode the range 5 to 6 (one atom). A name with no values after it adds no entry.
    while (i < ac) {
        symbol *name = gensym(av[i].value.w_sym->name + 1);
        long start = i + 1, end = start;
        while (end < ac && !is_arg_name(av[end])) ++end;
        // Objects among the values stay the caller's: the entries refer to them.
        if (end - start == 1)
            dictionary_appendatom_flags(d, name, &av[start], DICTIONARY_FLAG_REFERENCE);
        else if (end - start > 1)
            dictionary_appendatoms_flags(d, name, end - start, av + start, DICTIONARY_FLAG_REFERENCE);
        // end is either ac or the index of the next name, so av[i] is again a name when the loop
        // reads it.
        i = end;
    }
}

void attr_dictionary_process(void *xp, t_dictionary *d) {
    auto *x = static_cast<object *>(xp);
    if (!d || !is_object(x)) return;
    // The entries go first; the steps below rely on the attributes already being set, and
    // parameter_enable comes after the rest.
    dictionary_funall(d, process_entry, x);
    qorcore_object_dynamiccolor_postprocess(x, d);
    object_attr_parameter_process(x, d);
    object_attr_cleanall(x);
}

void attr_dictionary_check(void *xp, t_dictionary *d) {
    auto *x = static_cast<object *>(xp);
    if (!d || !is_object(x)) return;
    dictionary_funall(d, check_entry, x);
}

void object_attr_parameter_process(void *x, t_dictionary *d) {
    symbol *key = asyms().parameter_enable;
    // Does nothing unless the object has the attribute and the dictionary has an entry for it.
    if (!d || !x || !object_attr_get(x, key) || !dictionary_hasentry(d, key)) return;
    dictionary_getattribute(d, key, key, static_cast<object *>(x));
}

t_qor_err object_attr_setenumenabled(void *xp, symbol *name, long ac, atom *av) {
    auto *x = static_cast<object *>(xp);
    if (!is_object(x) || !name) return -2;
    t_dictionary *d = enumenabled_of(x);
    if (!d) {
        d = dictionary_new_hashsize(0);
        if (!d) return -1;
        // Once stored, the dictionary stays with the object and later calls find it there. If
        // storing fails nothing else holds it, so it is freed here.
        if (object_obex_store(x, dsyms_attr().enumenabled, reinterpret_cast<object *>(d)) != 0) {
            freeobject(reinterpret_cast<object *>(d));
            return -1;
        }
    }
    return dictionary_appendatoms_flags(d, name, ac, av, 0);
}

t_qor_err object_attr_getenumenabled(void *x, symbol *name, long *ac, atom **av) {
    t_dictionary *d = is_object(x) ? enumenabled_of(static_cast<object *>(x)) : nullptr;
    // Reading never makes the dictionary: an object with no list set yet gives -1, just as a
    // pointer that is no object does.
    if (!d) return -1;
    return dictionary_copyatoms_ext(d, name, 1, ac, av);
}

}  // extern "C"
