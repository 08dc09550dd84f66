// "dictwrap": the dictionary as scripts see it. The same object as the "dict"
// box without inlets or outlets; its messages hand their result back in the
// return atom instead of sending it.
#include <cstring>
#include <initializer_list>

#include "formats/dict_box.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace qor::formats {
namespace {

struct wrap_symbols {
    symbol *nobox, *dictwrap, *arraywrap, *stringwrap, *getpedantic, *dictionary, *atomarray, *string;
};

const wrap_symbols &wsyms() {
    static const wrap_symbols s{gensym("nobox"),      gensym("dictwrap"),    gensym("arraywrap"),
                                gensym("stringwrap"), gensym("getpedantic"), gensym("dictionary"),
                                gensym("atomarray"),  gensym("string")};
    return s;
}

// The type and null tests come before the class lookup, so an atom of another type may be passed.
// Class names are interned symbols, which makes comparing pointers enough.
bool is_a(const atom &a, symbol *cls) {
    return a.type == ATOM_OBJ && a.value.w_obj && object_classname(a.value.w_obj) == cls;
}

// 1 and 0.5 count as true; 0, a symbol or a missing argument as false.
bool nonzero_number(long argc, const atom *argv) {
    return argc > 0 && (argv[0].type == ATOM_LONG || argv[0].type == ATOM_FLOAT) && atom_getfloat(argv) != 0.;
}

// A new wrapper of the class holding a copy of the value; the clone given is
// freed either way.
object *new_wrapper(symbol *cls, object *clone) {
    // A null clone is accepted, so callers can pass on the result of a clone call without testing
    // it.
    if (!clone) return nullptr;
    auto *w = static_cast<object *>(object_new_typed(wsyms().nobox, cls, 0, nullptr));
    if (w) {
        atom a, rv{};
        atom_setobj(&a, clone);
        if (cls == wsyms().arraywrap)
            object_method(w, gensym("setvalueof"), reinterpret_cast<void *>(1L), &a);
        else
            object_method_typed(w, gensym("set"), 1, &a, &rv);
    }
    object_free(clone);
    return w;
}

// The message's arguments: a single atom array stands for its atoms.
void take_apart(long *argc, atom **argv) {
    // *argv then points at atoms that still belong to the array, so nothing is freed here and the
    // array must outlive their use. One array of a, 1, 2 becomes three arguments; an array among
    // two arguments is left whole.
    if (*argc == 1 && is_a((*argv)[0], wsyms().atomarray)) {
        long n = 0;
        atom *av = nullptr;
        atomarray_getatoms(reinterpret_cast<t_atomarray *>((*argv)[0].value.w_obj), &n, &av);
        *argc = n;
        *argv = av;
    }
}

using key_op = long (*)(t_dictobj *, long, atom *);

// -1 only without a dictionary; "parse" also answers whether it parsed.
t_qor_err with_args(t_dictobj *x, long argc, atom *argv, key_op op) {
    if (!x->dictionary) return -1;
    take_apart(&argc, &argv);
    const long r = op(x, argc, argv);
    // The -1 of the other operations, meaning that nothing was done, is dropped: a failed
    // "setparse" still answers 0.
    return op == dict_parse && r != 0 ? -1 : 0;
}

// These two fit dict_set, which takes an extra flag, to the key_op signature. The flag is the sole
// difference between "set" and "replace".
long set_op(t_dictobj *x, long argc, atom *argv) { return dict_set(x, argc, argv, false); }
long replace_op(t_dictobj *x, long argc, atom *argv) { return dict_set(x, argc, argv, true); }

t_qor_err wrap_set(t_dictobj *x, symbol *, long argc, atom *argv, atom *) { return with_args(x, argc, argv, set_op); }
t_qor_err wrap_replace(t_dictobj *x, symbol *, long argc, atom *argv, atom *) {
    return with_args(x, argc, argv, replace_op);
}
t_qor_err wrap_append(t_dictobj *x, symbol *, long argc, atom *argv, atom *) {
    return with_args(x, argc, argv, dict_append);
}
t_qor_err wrap_parse(t_dictobj *x, symbol *, long argc, atom *argv, atom *) {
    return with_args(x, argc, argv, dict_parse);
}
t_qor_err wrap_setparse(t_dictobj *x, symbol *, long argc, atom *argv, atom *) {
    return with_args(x, argc, argv, dict_setparse);
}

t_qor_err wrap_clear(t_dictobj *x, symbol *, long, atom *, atom *) {
    dict_clear(x);
    return 0;
}

t_qor_err wrap_remove(t_dictobj *x, symbol *, long argc, atom *argv, atom *) {
    // The result is dropped, so removing nothing is no error for the script.
    dict_remove(x, argc, argv);
    return 0;
}

t_qor_err wrap_clone(t_dictobj *x, symbol *, long argc, atom *argv, atom *) {
    if (argc > 0) dict_clone_from(x, atom_getsym(argv), true);
    return 0;
}

t_qor_err wrap_get(t_dictobj *x, symbol *s, long argc, atom *argv, atom *rv) {
    if (argc < 1 || !x->dictionary) return -1;
    // The function is registered under two selectors, and s says which message was sent.
    const long pedantic = s == wsyms().getpedantic;
    t_dictionary *d2 = nullptr;
    symbol *key = nullptr;
    long index = -1;
    {
        // The silent setting lives outside the object, so it is changed just for the key parse and
        // put back before the failure test. Returning earlier would leave this object's quiet
        // choice in force for others.
        const long saved = dictobj_silent_get();
        dictobj_silent_set(x->quiet);
        const long r = dictobj_key_parse(&x->ob, x->dictionary, argv, 0, &d2, &key, &index);
        dictobj_silent_set(saved);
        if (r != 0) return -1;
    }
    object *arr = nullptr;
    // Arrays are fetched as objects first, because dictionary_getatoms_ext would take them apart:
    // an array holding just 5 would arrive as the single atom 5 and be answered as a number, while
    // as an object it is answered as an array of one.
    if (dictionary_getatomarray(d2, key, &arr) == 0 && arr) {
        atom one;
        if (index < 0) {
            atom_setobj(&one, arr);
        } else if (atomarray_getindex(reinterpret_cast<t_atomarray *>(arr), index, &one) != 0) {
            return -1;
        }
        return dictwrap_atoms_rval(1, &one, pedantic, rv);
    }
    long ac = 0;
    atom *av = nullptr;
    // Convert is 0 because converting would turn a string object into a symbol inside the
    // dictionary itself, and dictwrap_atoms_rval would no longer see a string.
    if (dictionary_getatoms_ext(d2, key, 0, &ac, &av) != 0 || ac == 0) return -1;
    if (index < 0) return dictwrap_atoms_rval(ac, av, pedantic, rv);
    // Arrays were dealt with above, so ac is 1 here: index 0 gives the value and index 1 fails.
    if (index >= ac) return -1;
    return dictwrap_atoms_rval(1, av + index, pedantic, rv);
}

t_qor_err wrap_getkeys(t_dictobj *x, symbol *, long argc, atom *argv, atom *rv) {
    long n = 0;
    symbol **keys = nullptr;
    if (dict_getkeys(x, nonzero_number(argc, argv), &n, &keys) != 0) return -1;
    t_atomarray *arr = atomarray_new(0, nullptr);
    // The test of arr sits in the loop condition so that, when the array could not be made,
    // control still reaches the release of the keys.
    for (long i = 0; arr && i < n; ++i) {
        atom a;
        atom_setsym(&a, keys[i]);
        atomarray_appendatom(arr, &a);
    }
    dictionary_freekeys(x->dictionary, n, keys);
    if (!arr) return -1;
    atom_setobj(rv, arr);
    return 0;
}

t_qor_err wrap_contains(t_dictobj *x, symbol *, long argc, atom *argv, atom *rv) {
    atom_setlong(rv, argc > 0 ? dict_contains(x, argv) : 0);
    return 0;
}

t_qor_err wrap_getnames(t_dictobj *, symbol *, long argc, atom *argv, atom *rv) {
    long n = 0;
    symbol **names = nullptr;
    // The result is not tested: if n is still 0 and names null, the script gets an empty array.
    dict_getnames(nonzero_number(argc, argv), &n, &names);
    t_atomarray *arr = atomarray_new(0, nullptr);
    for (long i = 0; arr && i < n; ++i) {
        atom a;
        atom_setsym(&a, names[i]);
        atomarray_appendatom(arr, &a);
    }
    if (names) sysmem_freeptr(names);
    if (!arr) return -1;
    atom_setobj(rv, arr);
    return 0;
}

t_qor_err wrap_getsize(t_dictobj *x, symbol *, long argc, atom *argv, atom *rv) {
    atom key;
    atom_setsym(&key, argc > 0 ? atom_getsym(argv) : gensym(""));
    const long size = dict_getsize(x, &key);
    // A key that does not resolve gives -1, which becomes 0 here, so this message does not tell it
    // from an empty value.
    atom_setlong(rv, size < 0 ? 0 : size);
    return 0;
}

t_qor_err wrap_gettype(t_dictobj *x, symbol *, long argc, atom *argv, atom *rv) {
    symbol *type = nullptr;
    // The answer is a symbol when the key has a type and the number 0 otherwise; the call succeeds
    // in both cases.
    if (argc > 0 && dict_gettype(x, argv, &type) == 0)
        atom_setsym(rv, type);
    else
        atom_setlong(rv, 0);
    return 0;
}

t_qor_err stringify(t_dictobj *x, long style, atom *rv) {
    if (!x->dictionary) return -1;
    char *text = dictionary_object_stringify(x->dictionary, style);
    if (!text) return -1;
    t_string *s = string_new(text);
    // Freed before the test of s, so that the failing path releases the text as well.
    sysmem_freeptr(text);
    if (!s) return -1;
    atom_setobj(rv, s);
    return 0;
}

t_qor_err wrap_stringify(t_dictobj *x, symbol *, long, atom *, atom *rv) { return stringify(x, 0, rv); }
t_qor_err wrap_stringify_compressed(t_dictobj *x, symbol *, long, atom *, atom *rv) {
    return stringify(x, DICTIONARY_STRINGIFY_COMPRESSED, rv);
}
t_qor_err wrap_stringify_unformatted(t_dictobj *x, symbol *, long, atom *, atom *rv) {
    return stringify(x, DICTIONARY_STRINGIFY_ONELINE, rv);
}

t_qor_err wrap_import(t_dictobj *x, symbol *s, long argc, atom *argv, atom *) {
    // Three messages lead here, and s is passed on because it alone tells them apart. Away from
    // the main thread the work is deferred, so 0 may be returned before the file is read.
    dict_import(x, s, argc, argv);
    return 0;
}

t_qor_err wrap_export(t_dictobj *x, symbol *s, long argc, atom *argv, atom *) {
    dict_export(x, s, argc, argv);
    return 0;
}

t_qor_err wrap_writeagain(t_dictobj *x, symbol *, long, atom *, atom *) {
    dict_writeagain(x);
    return 0;
}

t_qor_err wrap_pull_from_coll(t_dictobj *x, symbol *, long argc, atom *argv, atom *) {
    if (argc > 0) dict_pull_from_coll(x, atom_getsym(argv));
    return 0;
}

t_qor_err wrap_push_to_coll(t_dictobj *x, symbol *, long argc, atom *argv, atom *) {
    if (argc > 0) dict_push_to_coll(x, atom_getsym(argv));
    return 0;
}

t_qor_err wrap_getvaluetext(t_dictobj *x, long *len, char **text) {
    if (!x->dictionary) return -1;
    return dictionary_getvaluetext(x->dictionary, len, text);
}

}  // namespace

void dictwrap_addmethods(qorclass *c) {
    const struct {
        method fn;
        const char *name;
    } methods[] = {
        {as_method(wrap_clear), "clear"},
        {as_method(wrap_remove), "remove"},
        {as_method(wrap_clone), "clone"},
        {as_method(wrap_get), "get"},
        {as_method(wrap_get), "getpedantic"},
        {as_method(wrap_set), "set"},
        {as_method(wrap_replace), "replace"},
        {as_method(wrap_append), "append"},
        {as_method(wrap_parse), "parse"},
        {as_method(wrap_setparse), "setparse"},
        {as_method(wrap_getkeys), "getkeys"},
        {as_method(wrap_contains), "contains"},
        {as_method(wrap_getnames), "getnames"},
        {as_method(wrap_getsize), "getsize"},
        {as_method(wrap_gettype), "gettype"},
        {as_method(wrap_stringify), "stringify"},
        {as_method(wrap_stringify_compressed), "stringify_compressed"},
        {as_method(wrap_stringify_unformatted), "stringify_unformatted"},
        {as_method(wrap_import), "import_json"},
        {as_method(wrap_import), "import_yaml"},
        {as_method(wrap_import), "readany"},
        {as_method(wrap_export), "export_json"},
        {as_method(wrap_export), "export_yaml"},
        {as_method(wrap_writeagain), "writeagain"},
        {as_method(wrap_pull_from_coll), "pull_from_coll"},
        {as_method(wrap_push_to_coll), "push_to_coll"},
    };
    // The functions in the table share one signature: object, selector, count, atoms and return
    // atom. Where a function is listed under several names, the selector it receives is what
    // separates them.
    for (const auto &m : methods) class_addmethod(c, m.fn, m.name, ARG_ATOMSRET, 0);
    // Called directly with typed arguments and without a return atom, so it cannot join the table.
    class_addmethod(c, as_method(wrap_getvaluetext), "getvaluetext", ARG_DIRECT, 0);
    // These are the five messages that go through with_args. Their method objects are looked up by
    // selector, so this must follow the loop that adds them.
    for (const char *sel : {"set", "replace", "append", "parse", "setparse"}) {
        object *mo = class_getmethod_object(c, gensym(sel));
        if (object *a = mo ? attribute_new_parse("atomex", gensym("long"), 0, "1") : nullptr) object_addattr(mo, a);
    }
}

}  // namespace qor::formats

extern "C" {

// Turns a dictionary value into what the script receives. It returns -1 just for a null rv or a
// negative count; when a result object cannot be made it returns 0 and leaves rv as the caller set
// it.
long dictwrap_atoms_rval(long argc, atom *argv, long pedantic, atom *rv) {
    if (!rv || argc < 0) return -1;
    const auto &s = qor::formats::wsyms();
    // Zero atoms give an empty array and two or more an array of them; a single atom is answered
    // by its type below.
    if (argc != 1) {
        t_atomarray *arr = atomarray_new(argc, argv);
        if (arr) atom_setobj(rv, arr);
        return 0;
    }
    const atom &a = argv[0];
    if (qor::formats::is_a(a, s.dictionary)) {
        auto *w = static_cast<t_dictobj *>(object_new_typed(s.nobox, s.dictwrap, 0, nullptr));
        if (!w) return 0;
        // The script gets a wrapper with a copy, so changing it does not alter the nested
        // dictionary it came from.
        dictionary_clone_to_existing(reinterpret_cast<t_dictionary *>(a.value.w_obj), w->dictionary, 0);
        atom_setobj(rv, w);
        return 0;
    }
    if (qor::formats::is_a(a, s.atomarray)) {
        auto *arr = reinterpret_cast<t_atomarray *>(a.value.w_obj);
        long n = 0;
        atom *av = nullptr;
        atomarray_getatoms(arr, &n, &av);
        const atom *first_object = nullptr;
        for (long i = 0; i < n && !first_object; ++i)
            if (av[i].type == ATOM_OBJ) first_object = av + i;
        // The first object in the array decides. The array 1 2 has none and becomes a plain atom
        // array. A string followed by 3 does too, unless pedantic is set, when it is wrapped. A
        // dictionary followed by 3 is wrapped in both modes.
        if (!first_object || (!pedantic && qor::formats::is_a(*first_object, s.string))) {
            if (t_atomarray *copy = atomarray_new(n, av)) atom_setobj(rv, copy);
            return 0;
        }
        // Cloned because new_wrapper frees what it is given, while arr still belongs to its
        // holder.
        if (object *w = qor::formats::new_wrapper(s.arraywrap, reinterpret_cast<object *>(atomarray_clone(arr)))) atom_setobj(rv, w);
        return 0;
    }
    if (qor::formats::is_a(a, s.string)) {
        auto *str = reinterpret_cast<t_string *>(a.value.w_obj);
        if (pedantic) {
            if (object *w = qor::formats::new_wrapper(s.stringwrap, reinterpret_cast<object *>(string_clone(str)))) atom_setobj(rv, w);
        } else if (t_string *copy = string_new(string_getptr(str))) {
            atom_setobj(rv, copy);
        }
        return 0;
    }
    *rv = a;
    return 0;
}

}  // extern "C"
