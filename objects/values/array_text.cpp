// Array boxes that change an array's structure or form: array.flatten
// (nested arrays spliced in, fully, one level or interleaved),
// array.deserialize (alias array.parse: text read as an array) and
// array.join (an array joined into one string).
#include <string>
#include <vector>

#include "objects/values/array_family.h"
#include "objects/values/string_boxes.h"

using qor::kernel::as_method;
using namespace qor::objects::values;
using namespace qor::objects::values::family;

namespace {

qorclass *g_flatten = nullptr, *g_deserialize = nullptr, *g_join = nullptr;

// Returns the array inside an atom, or null for anything else. No reference is added, so the
// pointer is good only as long as the atom's owner keeps it.
t_atomarray *nested(const atom &a) {
    return a.type == ATOM_OBJ && is_array(a.value.w_obj) ? reinterpret_cast<t_atomarray *>(a.value.w_obj) : nullptr;
}

// The text of one element: numbers in the kernel's atom text, symbols as
// they are, a string by its characters, a nested array by its value text.
std::string element_text(const atom &a) {
    if (a.type == ATOM_OBJ) {
        // Strings are tried before arrays. An object that is neither gives empty text.
        if (const char *t = string_text(a)) return t;
        if (t_atomarray *arr = nested(a)) {
            long size = 0;
            char *t = nullptr;
            std::string r;
            if (atomarray_getvaluetext(arr, &size, &t) == 0 && t) r = t;
            // The text buffer belongs to the caller and is freed whenever one came back, even if
            // the call reported an error.
            if (t) sysmem_freeptr(t);
            return r;
        }
        return {};
    }
    if (a.type == ATOM_SYM) return a.value.w_sym ? a.value.w_sym->name : "";
    // The conversion wants a pointer to a changeable atom, so it gets a copy.
    atom copy = a;
    char *t = stringobj_atoms_totext(1, &copy);
    std::string r = t ? t : "";
    sysmem_freeptr(t);
    return r;
}

// --- array.flatten ---------------------------------------------------------------------------------

struct t_flatten {
    object ob;
    // 0 splices in all levels, 1 only the first, and any other value interleaves.
    t_atom_long mode;
};

// Nesting deeper than this is kept whole (arrays may be nested without end).
constexpr int kMaxDepth = 256;

void *flatten_new(symbol *, long ac, atom *av) {
    auto *x = g_flatten ? static_cast<t_flatten *>(object_alloc(g_flatten)) : nullptr;
    if (!x) return nullptr;
    setup_box(&x->ob, false);
    // The default is set before the attribute arguments are read, so that an argument can override
    // it.
    x->mode = 0;
    ac = list_count(ac, av);
    attr_args_process(x, static_cast<short>(ac > 32767 ? 32767 : ac), av);
    return x;
}

// Appends the elements depth first and returns false once the result is full. For 1 [2 [3]] mode 0
// gives 1 2 3, while mode 1 gives 1 2 [3].
bool sequential(std::vector<atom> &out, t_atomarray *a, int depth, t_atom_long mode) {
    for (t_atom_long i = 0; i < a->count; ++i) {
        const atom &e = a->atoms[i];
        t_atomarray *inner = nested(e);
        // An element is kept as it is when it is no array, when mode 1 is already inside a nested
        // array, or when the depth limit is reached, which also bounds the recursion.
        if ((depth > 0 && mode != 0) || !inner || depth >= kMaxDepth) {
            if (static_cast<t_atom_long>(out.size()) >= kMaxResultAtoms) return false;
            out.push_back(e);
        } else if (!sequential(out, inner, depth + 1, mode)) {
            return false;
        }
    }
    return true;
}

// Takes the first element of each nested array, then the second, and so on, with 0 standing in
// where a shorter one has run out: [1 2 3] [10 20] gives 1 10 2 20 3 0. Elements that are not
// arrays add nothing.
void interleave(std::vector<atom> &out, t_atomarray *a) {
    t_atom_long longest = 0;
    for (t_atom_long i = 0; i < a->count; ++i)
        if (t_atomarray *inner = nested(a->atoms[i])) longest = std::max(longest, inner->count);
    for (t_atom_long j = 0; j < longest; ++j)
        for (t_atom_long i = 0; i < a->count; ++i)
            if (t_atomarray *inner = nested(a->atoms[i])) {
                // Stops one atom over the limit, so that set_result is handed a result that is too
                // large instead of one cut short.
                if (static_cast<t_atom_long>(out.size()) > kMaxResultAtoms) return;
                atom zero;
                atom_setlong(&zero, 0);
                out.push_back(j < inner->count ? inner->atoms[j] : zero);
            }
}

void flatten_bang(t_flatten *x) {
    {
        locked l(&x->ob);
        t_atomarray *in = l.in(0), *out = l.out(0);
        if (!in || !out) return;
        // Holds bare copies of atoms without references of their own, so it must be handed to
        // set_result while the lock still protects the input.
        std::vector<atom> result;
        bool ok = true;
        if (x->mode == 0 || x->mode == 1)
            ok = sequential(result, in, 0, x->mode);
        else
            interleave(result, in);
        // A sequential run that overflowed stopped at the limit itself. Refilling the result to
        // one atom more brings it to the same size as an overflowing interleave, so set_result
        // deals with both alike.
        if (!ok) result.assign(static_cast<std::size_t>(kMaxResultAtoms) + 1, atom{});
        set_result(&x->ob, out, result.data(), static_cast<t_atom_long>(result.size()), "array.flatten");
    }
    send_array_outlet(&x->ob, 0);
}

void flatten_assist(t_flatten *, void *, long io, long, char *s) {
    write_name(s, io == assist_inlet ? "array in" : "flattened array out");
}

// --- array.deserialize -----------------------------------------------------------------------------

struct t_deserialize {
    object ob;
};

void *deserialize_new(symbol *, long, atom *) {
    auto *x = g_deserialize ? static_cast<t_deserialize *>(object_alloc(g_deserialize)) : nullptr;
    if (!x) return nullptr;
    setup_box(&x->ob, false);
    return x;
}

// The atoms joined by single spaces, each by its element text.
std::string joined_text(long ac, const atom *av) {
    std::string t;
    for (long i = 0; i < ac; ++i) {
        // The space keeps neighbouring atoms apart: 1 and 2 become "1 2", not "12".
        if (i) t += ' ';
        t += element_text(av[i]);
    }
    return t;
}

// Parses on arrival, so the inlet holds an array by the time deserialize_bang copies it to the
// outlet. All atoms are joined first because one array's text may be spread over several of them.
void deserialize_atomproc(t_deserialize *x, long ac, atom *av, long kind) {
    const std::string text = joined_text(list_count(ac, av), av);
    // Empty text and text that cannot be parsed both store an empty array, so no earlier value is
    // left behind.
    if (text.empty()) {
        arrayobj_atomproc_default_impl(&x->ob, 0, nullptr, kind, 0);
        return;
    }
    t_string *s = string_new(text.c_str());
    atom a;
    atom_setobj(&a, s);
    t_atomarray *parsed = s ? arrayobj_parse(nullptr, nullptr, &a) : nullptr;
    // The string object only carries the text into the parser and is freed on either outcome.
    if (s) freeobject(&s->ob);
    if (!parsed) {
        arrayobj_atomproc_default_impl(&x->ob, 0, nullptr, kind, 0);
        return;
    }
    // The parsed values pass to the inlet: the container lets go of them.
    const long n = static_cast<long>(parsed->count);
    // The atoms must be copied before the clear, which empties the container. From here until they
    // are stored, this function alone is responsible for their objects.
    std::vector<atom> atoms(parsed->atoms, parsed->atoms + n);
    atomarray_clear(parsed);
    freeobject(&parsed->ob);
    // With no inlet to take the values, their objects would have no owner, so they are freed here.
    if (proxy_getinlet(&x->ob) > 0 || !arrayobj_inlet_value(&x->ob, 0)) {
        for (const atom &e : atoms)
            if (e.type == ATOM_OBJ && e.value.w_obj) freeobject(e.value.w_obj);
        return;
    }
    arrayobj_atomproc_default_impl(&x->ob, n, atoms.data(), kind, 0);
}

void deserialize_bang(t_deserialize *x) {
    {
        locked l(&x->ob);
        t_atomarray *in = l.in(0), *out = l.out(0);
        if (!in || !out) return;
        set_result(&x->ob, out, in->atoms, in->count, "array.deserialize");
    }
    send_array_outlet(&x->ob, 0);
}

void deserialize_assist(t_deserialize *, void *, long io, long, char *s) {
    write_name(s, io == assist_inlet ? "string/list in" : "array out");
}

// --- array.join ------------------------------------------------------------------------------------

struct t_join {
    // The box itself is a string box, whose inlet values are strings. The elements of the left
    // inlet are therefore kept here, under a mutex of their own.
    object ob;
    t_atomarray *elements;  // owns its objects
    t_systhread_mutex elements_lock;
};

void *join_new() {
    auto *x = g_join ? static_cast<t_join *>(object_alloc(g_join)) : nullptr;
    if (!x) return nullptr;
    setup_string_box(&x->ob);
    x->elements = atomarray_newflags(0, nullptr, ATOMARRAY_FLAG_FREECHILDREN);
    // A plain mutex must not be locked twice by one thread, so join_store and join_arrayproc
    // unlock it before they call join_bang.
    systhread_mutex_new(&x->elements_lock, 0);
    return x;
}

void join_free(t_join *x) {
    // Either part may be missing if its creation failed.
    if (x->elements) freeobject(&x->elements->ob);
    if (x->elements_lock) systhread_mutex_free(x->elements_lock);
}

// Builds the string from the stored elements and the separator, then sends it after both scopes
// have ended. Elements a, b and c with "-" give a-b-c.
void join_bang(t_join *x) {
    {
        string_slots s(&x->ob, 2, 1);
        if (!s.out(0)) return;
        // This is a view and not a copy, so it must be used while s is in scope.
        const std::string_view sep = s.text(1);
        std::string out;
        systhread_mutex_lock(x->elements_lock);
        const t_atom_long n = x->elements ? x->elements->count : 0;
        for (t_atom_long i = 0; i < n; ++i) {
            const std::string t = element_text(x->elements->atoms[i]);
            if (t.empty()) continue;
            out += t;
            if (i + 1 < n) out += sep;
        }
        systhread_mutex_unlock(x->elements_lock);
        s.set(0, out);
    }
    send_string_outlet(&x->ob, 0);
}

// Clones the atoms, so the stored elements do not depend on the sender's. The result goes out at
// once, even after a reported failure.
void join_store(t_join *x, long ac, atom *av) {
    systhread_mutex_lock(x->elements_lock);
    if (atomarray_setatoms_clone(x->elements, list_count(ac, av), av) != 0)
        object_error(&x->ob, "out of memory for %ld atoms", ac);
    systhread_mutex_unlock(x->elements_lock);
    join_bang(x);
}

void join_atomproc(t_join *x, long ac, atom *av, long kind) {
    // The right inlet sets the separator and sends nothing; a value in the left inlet is stored
    // and joined straight away.
    if (proxy_getinlet(&x->ob) > 0) {
        stringobj_atomproc_default(&x->ob, ac, av, kind);
        return;
    }
    join_store(x, ac, av);
}

// The way in for a whole array object. An array sent to the right inlet is ignored.
void join_arrayproc(t_join *x, t_atomarray *a) {
    if (proxy_getinlet(&x->ob) > 0 || !a) return;
    long n = 0;
    atom *av = nullptr;
    // The clone is made before elements_lock is taken, so the mutex is held only for the store. If
    // cloning fails, the stored elements become empty.
    if (atomarray_cloneatoms(a, &n, &av) != 0) {
        n = 0;
        av = nullptr;
    }
    systhread_mutex_lock(x->elements_lock);
    if (atomarray_setatoms(x->elements, n, av) != 0) object_error(&x->ob, "out of memory for %ld atoms", n);
    systhread_mutex_unlock(x->elements_lock);
    // Only the atom buffer is freed. The cloned objects were handed to elements, which frees them
    // later.
    if (av) sysmem_freeptr(av);
    join_bang(x);
}

// Clears the separator only; the stored elements stay and nothing is sent.
void join_clear(t_join *x) {
    box_hold hold(&x->ob);
    if (t_string *sep = stringobj_inlet_value(&x->ob, 1)) string_clear(sep);
}

void join_assist(t_join *, void *, long io, long index, char *s) {
    if (io == assist_outlet)
        write_name(s, "string out");
    else
        write_name(s, index == 0 ? "array in" : "separator string in");
}

}  // namespace

namespace qor::objects::values {

void register_array_text() {
    qorclass *c = declare({"array.flatten", as_method(flatten_new), nullptr, sizeof(t_flatten), args::atoms, 1, 1,
                           as_method(flatten_bang)});
    add_attribute(c, "mode", "long", offsetof(t_flatten, mode), "enumindex", "Flatten Mode", "0");
    if (c)
        class_attr_addattr_parse(c, "mode", "enumvals", gensym("atom"), 0,
                                 "\"Recursive Sequential\" \"Simple Sequential\"");
    finish(g_flatten, c, as_method(flatten_assist));

    c = declare({"array.deserialize", as_method(deserialize_new), nullptr, sizeof(t_deserialize), args::atoms, 1, 1,
                 as_method(deserialize_bang)});
    if (c) class_addmethod(c, as_method(deserialize_atomproc), "atomproc", ARG_DIRECT, 0);
    // The alias needs no handling in deserialize_new, which ignores the name it was created under.
    finish(g_deserialize, c, as_method(deserialize_assist), nullptr, {"array.parse"});
}

}  // namespace qor::objects::values

// array.join is set up as a string class, apart from the array boxes above. g_join is assigned
// last, and until then join_new returns null.
void array_join_init() {
    qorclass *c = class_new("array.join", as_method(join_new), as_method(join_free), sizeof(t_join), nullptr, 0);
    if (!c) return;
    // The two inlets and one outlet must agree with the counts join_bang passes to string_slots.
    stringobj_setupclass(c, 2, 1, STRINGOBJ_DICTIONARY_UNSUPPORTED);
    class_addmethod(c, as_method(join_bang), "bang", 0);
    class_addmethod(c, as_method(join_atomproc), "atomproc", ARG_DIRECT, 0);
    class_addmethod(c, as_method(join_arrayproc), "arrayproc", ARG_DIRECT, 0);
    class_addmethod(c, as_method(join_assist), "assist", ARG_DIRECT, 0);
    class_addmethod(c, as_method(join_clear), "clear", 0);
    register_string_class(c);
    g_join = c;
}
