// Message dispatch: finding the entry that handles a selector for an object,
// checking and converting a message's atoms into the entry's typed arguments,
// and making the call; the named calls built on it; references to registered
// objects used as selectors.
//
// The common path (a typed message to a method of a registered class) reads
// the class through the object's method list, scans the list or asks the
// method table by the selector's address, converts into a stack buffer and
// calls through a thunk chosen by the arguments' signature. It allocates
// nothing and takes no lock.
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "kernel/foundation/atoms.h"
#include "kernel/messaging/inlet_outlet.h"
#include "kernel/model/dispatch.h"
#include "kernel/model/obex.h"
#include "kernel/model/attribute_epoch.h"
#include "kernel/model/object_model.h"
#include "qor/qor_atoms.h"
#include "qor/qor_class.h"
#include "qor/qor_core.h"
#include "qor/qor_dispatch.h"
#include "qor/qor_hashtab.h"
#include "qor/qor_interfaces.h"
#include "qor/qor_obex.h"
#include "qor/qor_object.h"
#include "qor/qor_registration.h"
#include "qor/qor_symbols.h"

using namespace qor::kernel;

namespace {

// Arguments a converted message can have: seven type codes, plus the cell that
// marks where extra arguments begin.
constexpr int kMaxCells = 8;
// Argument counts funcall can place: any mix of integers and doubles up to
// this many, integers alone up to kMaxCells.
constexpr long kMixedArgs = 4;
// A selector text "obj:<name space>:<name>" names a registered object; each
// part must fit this.
constexpr size_t kRefPartMax = 2048;

using call8 = void *(*)(void *, void *, void *, void *, void *, void *, void *, void *, void *);
using call2 = void *(*)(void *, void *);
using atoms_fn = void *(*)(void *, symbol *, long, atom *);
using ctor_atoms_fn = void *(*)(symbol *, long, atom *);

inline int type_code(const t_messlist *e, int i) { return static_cast<unsigned char>(e->argtypes[i]); }

inline const char *text_of(const symbol *s) { return s && s->name ? s->name : ""; }

inline bool is_atoms_type(int code) { return code == ARG_ATOMS || (code >= 65 && code <= 68); }

// A method list scanned from the given entry to the end marker.
inline t_messlist *scan(t_messlist *e, symbol *selector) {
    if (!e) return nullptr;
    for (; e->selector; ++e)
        if (e->selector == selector) return e;
    return nullptr;
}

// The class's entry for the selector: by its method table or its list.
inline t_messlist *class_entry(qorclass *c, symbol *selector) {
    return class_searches_table(c) ? class_fastmess(c, selector) : scan(c->methodlist + 1, selector);
}

// The entry for the selector among the object's methods: its own first when
// its class lets instances have some, then its class's. A method list without
// the class entry is scanned as it stands.
inline t_messlist *find_method(object *x, qorclass *c, symbol *selector) {
    if (!c) return scan(static_cast<t_messlist *>(x->messlist), selector);
    if (c->flags & CLASS_FLAG_OBJECT_METHOD)
        if (object *mo = own_method_object(x, selector)) return method_object_getmesslist(mo);
    return class_entry(c, selector);
}

// The "anything" entry of the object's class.
inline t_messlist *anything_entry(object *x, qorclass *c) {
    symbol *anything = dsyms().anything;
    return c ? class_entry(c, anything) : scan(static_cast<t_messlist *>(x->messlist), anything);
}

inline bool is_reference_text(const symbol *s) {
    const char *t = s->name;
    return t && t[0] == 'o' && t[1] == 'b' && t[2] == 'j' && t[3] == ':';
}

// Where errors of a message to x are reported: an inlet or an outlet reports
// for its owner (a message sent to an outlet, as a box's message text does,
// is the box's).
object *reporter(object *x) {
    if (!is_object(x)) return nullptr;
    qorclass *c = class_of_valid(x);
    if (c && c->name == dsyms().inlet) return reinterpret_cast<t_inlet_layout *>(x)->owner;
    if (qor::kernel::is_outlet(x)) return reinterpret_cast<qor::kernel::t_outlet *>(x)->owner;
    return x;
}

// --- Lookup -----------------------------------------------------------------------------

inline t_messlist *lookup_quiet(object *x, symbol *selector, long noanything);

// The entry that a registered object named by the selector is delivered to:
// by its kind ("dictionary", "array", "string") or its class name.
t_messlist *lookup_reference(object *x, qorclass *c, symbol *selector) {
    symbol *ns = nullptr, *name = nullptr;
    object *target = nullptr;
    if (reg_object_singlesym_split_resolve(selector, &ns, &name, &target) != 0) return nullptr;
    symbol *classname = object_classname(target);
    if (!classname || classname == syms().empty) return nullptr;
    const dispatch_symbols &d = dsyms();
    symbol *tries[2] = {classname, nullptr};
    if (classname == d.dictionary) {
        tries[0] = d.dictionary;
    } else if (classname == d.atomarray) {
        tries[0] = d.array;
        tries[1] = classname;
    } else if (classname == d.string) {
        tries[0] = d.string;
    }
    t_messlist *anything = anything_entry(x, c);
    for (symbol *s : tries) {
        if (!s) break;
        t_messlist *e = typedmess_lookup(x, s, 0);
        if (e && e != anything) return e;
    }
    return nullptr;
}

// What a selector that the object's methods lack reaches: an attribute's
// getter or setter message, a registered object's kind, or "anything".
t_messlist *lookup_fallback(object *x, qorclass *c, symbol *selector, long noanything) {
    if (c && !(c->flags & (CLASS_FLAG_NOATTRIBUTES | CLASS_FLAG_NOATTRIBUTES_2))) {
        object *attr = nullptr;
        bool getter = false;
        if (attr_message_method(x, selector, &attr, &getter)) {
            if (attr_user_may(attr, getter)) return getter ? attr_getdump_entry() : attr_setvalueof_entry();
            noanything = 0;
        }
    }
    if (noanything) return nullptr;
    if (is_reference_text(selector))
        if (t_messlist *e = lookup_reference(x, c, selector)) return e;
    return anything_entry(x, c);
}

inline t_messlist *lookup_quiet(object *x, symbol *selector, long noanything) {
    if (!is_object(x) || !x->messlist) {
        bug("typedmess: %s: corrupt object", text_of(selector));
        return nullptr;
    }
    if (!selector) return nullptr;
    qorclass *c = class_of_valid(x);
    if (c && (c->flags & CLASS_FLAG_OBJECT_METHOD)) {
        if (object *mo = object_getmethod_object(x, selector)) {
            t_messlist *e = method_object_getmesslist(mo);
            if (e && type_code(e, 0) == ARG_DIRECT) return object_typedwrapper_get(x, selector);
            if (e) return e;
        }
    } else if (t_messlist *e = c ? class_entry(c, selector) : scan(static_cast<t_messlist *>(x->messlist), selector)) {
        if (type_code(e, 0) == ARG_DIRECT && c)
            if (t_messlist *w = class_typed_wrapper(c, selector)) return w;
        return e;
    }
    return lookup_fallback(x, c, selector, noanything);
}

// --- Conversion ---------------------------------------------------------------------------

using atom_value = decltype(atom::value);

inline void set_cell(atom *cells, int i, short kind, const atom_value &v) {
    if (!cells) return;
    cells[i].type = kind;
    cells[i].value = v;
}

inline long convert(const t_messlist *e, long argc, const atom *argv, int *count, atom *cells) {
    if (!argv || argc < 0) argc = 0;
    int i = 0;
    for (; i < argc; ++i) {
        const int code = i < kMaxCells ? type_code(e, i) : ARG_NONE;
        if (code == ARG_NONE) {
            if (count) *count = i;
            if (cells) cells[i].type = ATOM_NONE;
            return -2;
        }
        const atom &a = argv[i];
        atom_value v{};
        switch (code) {
            case ARG_LONG:
            case ARG_DEFLONG:
                if (a.type == ATOM_LONG)
                    v.w_long = a.value.w_long;
                else if (a.type == ATOM_FLOAT)
                    v.w_long = truncate_to_long(a.value.w_float);
                else if (a.type == ATOM_SYM && a.value.w_sym && text_of(a.value.w_sym)[0] == '#')
                    v.w_long = 0;
                else
                    return -1;
                set_cell(cells, i, ATOM_LONG, v);
                break;
            case ARG_FLOAT:
            case ARG_DEFFLOAT:
                if (a.type == ATOM_FLOAT)
                    v.w_float = a.value.w_float;
                else if (a.type == ATOM_LONG)
                    v.w_float = static_cast<double>(a.value.w_long);
                else if (a.type == ATOM_SYM && a.value.w_sym && text_of(a.value.w_sym)[0] == '#')
                    v.w_float = 0.0;
                else
                    return -1;
                set_cell(cells, i, ATOM_FLOAT, v);
                break;
            case ARG_SYM:
            case ARG_DEFSYM:
                if (a.type != ATOM_SYM || !a.value.w_sym) return -1;
                v.w_sym = a.value.w_sym;
                set_cell(cells, i, ATOM_SYM, v);
                break;
            case ARG_OBJ:
                if (a.type == ATOM_OBJ) {
                    v.w_obj = a.value.w_obj;
                } else if (a.type == ATOM_SYM && a.value.w_sym) {
                    void *bound = a.value.w_sym->binding;
                    if (!bound) {
                        object_error(nullptr, "%s: no such object", text_of(a.value.w_sym));
                        return -1;
                    }
                    if (!is_object(bound)) {
                        bug("%s: garbage object", text_of(a.value.w_sym));
                        return -1;
                    }
                    v.w_obj = static_cast<object *>(bound);
                } else {
                    return -1;
                }
                set_cell(cells, i, ATOM_OBJ, v);
                break;
            default:
                bug("unknown message argument type");
                return -1;
        }
    }
    // The declared arguments the message did not give: optional ones take
    // their defaults, a required one is missing.
    for (; i < kMaxCells; ++i) {
        const int code = type_code(e, i);
        atom_value v{};
        switch (code) {
            case ARG_NONE:
                if (count) *count = i;
                return 0;
            case ARG_DEFLONG:
                set_cell(cells, i, ATOM_LONG, v);
                break;
            case ARG_DEFFLOAT:
                set_cell(cells, i, ATOM_FLOAT, v);
                break;
            case ARG_DEFSYM:
                v.w_sym = syms().empty;
                set_cell(cells, i, ATOM_SYM, v);
                break;
            default:
                return -3;
        }
    }
    if (count) *count = i;
    return 0;
}

// --- The call -------------------------------------------------------------------------------
//
// A converted argument list is placed by its signature: one thunk per mix of
// integer-class words and doubles, declared with exactly those parameter
// types, so the compiler puts each argument where the C calling convention
// wants it.

using thunk_fn = void *(*)(method, void *, const atom *);

template <unsigned IsDouble>
struct arg_type {
    using type = void *;
};
template <>
struct arg_type<1> {
    using type = double;
};

template <unsigned IsDouble>
inline typename arg_type<IsDouble>::type cell_value(const atom &a) {
    if constexpr (IsDouble) {
        return a.value.w_float;
    } else {
        void *w;
        std::memcpy(&w, &a.value, sizeof w);
        return w;
    }
}

template <bool Receiver, unsigned Mask, size_t... I>
void *call_cells(method f, [[maybe_unused]] void *receiver, [[maybe_unused]] const atom *cells,
                 std::index_sequence<I...>) {
    if constexpr (Receiver) {
        using F = void *(*)(void *, typename arg_type<(Mask >> I) & 1u>::type...);
        return fn_cast<F>(f)(receiver, cell_value<(Mask >> I) & 1u>(cells[I])...);
    } else if constexpr (sizeof...(I) == 0) {
        using F = void *(*)(void *);
        return fn_cast<F>(f)(nullptr);
    } else {
        using F = void *(*)(typename arg_type<(Mask >> I) & 1u>::type...);
        return fn_cast<F>(f)(cell_value<(Mask >> I) & 1u>(cells[I])...);
    }
}

template <bool Receiver, unsigned N, unsigned Mask>
void *thunk(method f, void *receiver, const atom *cells) {
    return call_cells<Receiver, Mask>(f, receiver, cells, std::make_index_sequence<N>{});
}

// Thunks by index: for n arguments up to kMixedArgs, (2^n - 1) + the mask of
// doubles (bit i for argument i); then integers alone for 5 to 8 arguments.
constexpr size_t kThunkCount = (size_t{1} << (kMixedArgs + 1)) - 1 + (kMaxCells - kMixedArgs);
using thunk_table = std::array<thunk_fn, kThunkCount>;

template <bool Receiver, unsigned N, size_t... Mask>
constexpr void fill_thunks(thunk_table &t, std::index_sequence<Mask...>) {
    ((t[(size_t{1} << N) - 1 + Mask] = &thunk<Receiver, N, static_cast<unsigned>(Mask)>), ...);
}

template <bool Receiver, size_t... N>
constexpr void fill_integer_thunks(thunk_table &t, std::index_sequence<N...>) {
    ((t[(size_t{1} << (kMixedArgs + 1)) - 1 + N] = &thunk<Receiver, kMixedArgs + 1 + N, 0>), ...);
}

template <bool Receiver>
constexpr thunk_table make_thunks() {
    thunk_table t{};
    fill_thunks<Receiver, 0>(t, std::make_index_sequence<1>{});
    fill_thunks<Receiver, 1>(t, std::make_index_sequence<2>{});
    fill_thunks<Receiver, 2>(t, std::make_index_sequence<4>{});
    fill_thunks<Receiver, 3>(t, std::make_index_sequence<8>{});
    fill_thunks<Receiver, 4>(t, std::make_index_sequence<16>{});
    fill_integer_thunks<Receiver>(t, std::make_index_sequence<kMaxCells - kMixedArgs>{});
    return t;
}

constexpr thunk_table kPlainThunks = make_thunks<false>();
constexpr thunk_table kReceiverThunks = make_thunks<true>();

void *call_with_cells(const thunk_table &thunks, method f, void *receiver, symbol *selector, long count,
                      const atom *cells) {
    if (!f) return nullptr;
    if (count <= 0 || !cells) return thunks[0](f, receiver, cells);
    unsigned doubles = 0;
    for (long i = 0; i < count && i < kMaxCells; ++i)
        if (cells[i].type == ATOM_FLOAT) doubles |= 1u << i;
    size_t index;
    if (count <= kMixedArgs)
        index = (size_t{1} << count) - 1 + doubles;
    else if (count <= kMaxCells && doubles == 0)
        index = (size_t{1} << (kMixedArgs + 1)) - 1 + static_cast<size_t>(count - kMixedArgs - 1);
    else {
        // The signature as it is reported: 2 for a double, 1 for any other
        // kind, argument i in bits 4i and up.
        unsigned long long signature = 0;
        for (long i = 0; i < count && i < 16; ++i)
            signature += static_cast<unsigned long long>(cells[i].type == ATOM_FLOAT ? 2 : 1) << (4 * i);
        object_error(nullptr, "%s: %llu: unknown argument combination", text_of(selector), signature);
        return nullptr;
    }
    return thunks[index](f, receiver, cells);
}

// --- Typed dispatch -------------------------------------------------------------------------

// Dispatches to the entry, the selector as given. Constructor calls (the qnew
// object as receiver) get no receiver and record what they made.
inline void *dispatch(object *x, t_messlist *entry, symbol *selector, long argc, atom *argv) {
    object *qnew = qnew_object();
    const bool construct = x && x == qnew;
    if (type_code(entry, 0) == ARG_ATOMS) {
        if (!construct) return fn_cast<atoms_fn>(entry->fun)(x, selector, argc, argv);
        void *made = fn_cast<ctor_atoms_fn>(entry->fun)(selector, argc, argv);
        set_newest_object(static_cast<object *>(made));
        return made;
    }
    atom cells[kMaxCells];
    int count = 0;
    const long r = convert(entry, argc, argv, &count, cells);
    if (r == -1 || r == -3) {
        const bool missing = r == -3;
        if (construct) {
            // The object box reads these to tell the user why nothing was made.
            const dispatch_symbols &d = dsyms();
            object_obex_storeflags(x, missing ? d.missingarguments : d.badarguments,
                                   reinterpret_cast<object *>(selector), OWNFLAG_DATA);
        } else {
            object_error(reporter(x),
                         missing ? "missing arguments for message \"%s\"" : "bad arguments for message \"%s\"",
                         text_of(selector));
        }
        return nullptr;
    }
    if (r != 0 && r != -2) return nullptr;
    if (!construct) {
        if (r == -2) object_warn(reporter(x), "extra arguments for message \"%s\"", text_of(selector));
        return call_with_cells(kReceiverThunks, entry->fun, x, selector, count, cells);
    }
    // A constructor is called first and warned about afterwards, on what it made.
    void *made = call_with_cells(kPlainThunks, entry->fun, nullptr, selector, count, cells);
    set_newest_object(static_cast<object *>(made));
    if (r == -2) {
        if (made)
            object_warn(static_cast<object *>(made), "extra arguments creating object");
        else
            object_warn(x, "extra arguments for message \"%s\"", text_of(selector));
    }
    return made;
}

// A selector naming a registered object: the message goes to the entry under
// the entry's own selector, carrying the reference (dictionaries, arrays and
// strings) or, when it has no atoms, the registered name.
void *dispatch_reference(object *x, t_messlist *entry, symbol *selector, long argc, atom *argv, bool *handled) {
    symbol *ns = nullptr, *name = nullptr;
    object *target = nullptr;
    *handled = false;
    if (reg_object_singlesym_split_resolve(selector, &ns, &name, &target) != 0) return nullptr;
    *handled = true;
    const dispatch_symbols &d = dsyms();
    atom stack[2];
    if (ns == d.dictionary || ns == d.array || ns == d.string) {
        atom *list = atom_dynamic_start(stack, 2, argc + 1);
        if (!list) return nullptr;
        atom_setsym(list, selector);
        if (argc > 0) std::memcpy(list + 1, argv, static_cast<size_t>(argc) * sizeof(atom));
        void *r = dispatch(x, entry, entry->selector, argc + 1, list);
        atom_dynamic_end(stack, list);
        return r;
    }
    if (argc > 0) return dispatch(x, entry, entry->selector, argc, argv);
    atom_setsym(stack, name);
    return dispatch(x, entry, entry->selector, 1, stack);
}

void *typedmess_fun_imp(object *x, t_messlist *entry, symbol *selector, long argc, atom *argv) {
    if (!entry || !entry->fun) return nullptr;
    if (!argv || argc < 0) argc = 0;
    if (selector && is_reference_text(selector) && is_object(x) && x->messlist &&
        entry != anything_entry(x, class_of_valid(x))) {
        bool handled;
        void *r = dispatch_reference(x, entry, selector, argc, argv, &handled);
        if (handled) return r;
    }
    return dispatch(x, entry, selector, argc, argv);
}

// The typed named call of an entry: atom-list entries get the returned-value
// atom, typed ones their converted atoms.
long typed_call(object *x, t_messlist *e, symbol *selector, long argc, atom *argv, atom *rv) {
    if (!e->fun) return -1;
    const int code = type_code(e, 0);
    if (is_atoms_type(code)) {
        fn_cast<atoms_rv_fn>(e->fun)(x, selector, argc, argv, rv);
        return 0;
    }
    if (code == ARG_DIRECT) return -1;
    if (code == ARG_ATOMSRET) {
        if (!rv) return -1;
        return reinterpret_cast<long>(fn_cast<atoms_rv_fn>(e->fun)(x, selector, argc, argv, rv));
    }
    typedmess_fun_imp(x, e, selector, argc, argv);
    return 0;
}

inline void clear_rv(atom *rv) {
    if (!rv) return;
    rv->type = ATOM_NONE;
    rv->value.w_long = 0;
}

// --- Named calls ------------------------------------------------------------------------------

// The object that the object's "decorator" method returns for the selector;
// *has tells whether it has such a method at all.
object *decorated(object *x, qorclass *c, symbol *selector, bool *has) {
    t_messlist *e = find_method(x, c, dsyms().decorator);
    *has = e && e->fun && e->fun != as_method(method_false);
    if (!*has) return nullptr;
    auto *d = static_cast<object *>(fn_cast<call2>(e->fun)(x, selector));
    return is_object(d) && d != x ? d : nullptr;
}

// The entry object_mess answers for a valid object.
inline t_messlist *mess_of(object *x, qorclass *c, symbol *selector) {
    if (selector == dsyms().free) return free_entry();
    return find_method(x, c, selector);
}

// The function behind a selector for the getfn family; null when none.
method function_of(object *x, symbol *selector) {
    if (selector == dsyms().free) return as_method(object_free);
    t_messlist *e = find_method(x, class_of_valid(x), selector);
    return e ? e->fun : nullptr;
}

}  // namespace

namespace qor::kernel {

const dispatch_symbols &dsyms() {
    static const dispatch_symbols s{gensym("decorator"),  gensym("methods"),    gensym("typedwrapper"),
                                    gensym("missingarguments"), gensym("badarguments"), gensym("attr_modified"),
                                    gensym("inlet"),      gensym("dictionary"), gensym("array"),
                                    gensym("string"),     gensym("atomarray"),  gensym("anything"),
                                    gensym("list"),       gensym("free"),       gensym("getvalueof"),
                                    gensym("new")};
    return s;
}

method class_function(object *x, qorclass *c, symbol *selector) {
    t_messlist *e = find_method(x, c, selector);
    return e ? e->fun : nullptr;
}

object *own_method_object(object *x, symbol *selector) {
    object *table = nullptr;
    if (object_obex_lookup(x, dsyms().methods, &table) != 0 || !is_object(table)) return nullptr;
    object *mo = nullptr;
    hashtab_lookup(reinterpret_cast<t_hashtab *>(table), selector, &mo);
    return mo;
}

}  // namespace qor::kernel

extern "C" {

// --- Lookup -----------------------------------------------------------------------------------

t_messlist *typedmess_lookup_quiet(object *x, symbol *selector, long noanything) {
    return lookup_quiet(x, selector, noanything);
}

t_messlist *typedmess_lookup(object *x, symbol *selector, long noanything) {
    t_messlist *e = lookup_quiet(x, selector, noanything);
    if (!e && is_object(x)) object_error(x, "doesn't understand \"%s\"", text_of(selector));
    return e;
}

t_messlist *object_mess(object *x, symbol *selector) {
    if (!x) return nonmethod_entry();
    if (!is_object(x)) {
        post_bad_object(x);
        return nonmethod_entry();
    }
    if (!x->messlist) return nonmethod_entry();
    return mess_of(x, class_of_valid(x), selector);
}

// --- Typed dispatch -----------------------------------------------------------------------------

void *typedmess(object *x, symbol *selector, short argc, atom *argv) {
    return qor::kernel::typedmess_long(x, selector, argc, argv);
}

void *typedmess_fun(object *x, t_messlist *entry, symbol *selector, long argc, atom *argv) {
    return typedmess_fun_imp(x, entry, selector, argc, argv);
}

long typedmess_checkandconverttypes(t_messlist *entry, int argc, atom *argv, int *count, atom *cells) {
    if (!entry) return -1;
    return convert(entry, argc, argv, count, cells);
}

void *funcall(method fun, symbol *selector, long count, atom *cells) {
    return call_with_cells(kPlainThunks, fun, nullptr, selector, count, cells);
}

void *ob_funcall(method fun, void *x, symbol *selector, long count, atom *cells) {
    return call_with_cells(kReceiverThunks, fun, x, selector, count, cells);
}

// --- The getfn family ------------------------------------------------------------------------------

void *nullfn(void *, ...) { return nullptr; }

method getfn(object *x, symbol *selector) {
    if (!is_object(x) || !x->messlist) {
        bug("getfn (%s): corrupt object", text_of(selector));
        return as_method(nullfn);
    }
    if (method f = function_of(x, selector)) return f;
    object_error(x, "doesn't understand \"%s\"", text_of(selector));
    return as_method(nullfn);
}

method egetfn(object *x, symbol *selector) {
    if (!is_object(x) || !x->messlist) {
        bug("egetfn (%s): corrupt object", text_of(selector));
        return as_method(nullfn);
    }
    method f = function_of(x, selector);
    return f ? f : as_method(nullfn);
}

method zgetfn(object *x, symbol *selector) {
    if (!is_object(x) || !x->messlist) {
        bug("zgetfn (%s): corrupt object", text_of(selector));
        return as_method(nullfn);
    }
    return function_of(x, selector);
}

method object_getmethod(object *x, symbol *selector) {
    auto no = as_method(method_false);
    if (!x) return no;
    if (!is_object(x) || !x->messlist) {
        bug("zgetfn (%s): corrupt object", text_of(selector));
        return as_method(nullfn);
    }
    qorclass *c = class_of_valid(x);
    if (!c) {
        if (selector == dsyms().free) return as_method(freeobject);
        return function_of(x, selector);
    }
    if (t_messlist *e = mess_of(x, c, selector))
        if (e->fun && e->fun != no) return e->fun;
    object *attr = nullptr;
    bool getter = false;
    if (method m = attr_message_method(x, selector, &attr, &getter)) return m;
    bool has = false;
    if (object *d = decorated(x, c, selector, &has)) return egetfn(d, selector);
    return no;
}

// --- Named calls ---------------------------------------------------------------------------------

void *object_method_imp(void *x, symbol *selector, void *a1, void *a2, void *a3, void *a4, void *a5, void *a6,
                        void *a7, void *a8) {
    if (!selector) {
        object_warn(nullptr, "trying to call NULL method");
        return nullptr;
    }
    auto *o = static_cast<object *>(x);
    for (;;) {
        if (!is_object(o) || !o->messlist) {
            object_warn(nullptr, "method %s called on invalid object", text_of(selector));
            return nullptr;
        }
        qorclass *c = class_of_valid(o);
        if (c) {
            if (t_messlist *e = mess_of(o, c, selector))
                return e->fun ? fn_cast<call8>(e->fun)(o, a1, a2, a3, a4, a5, a6, a7, a8) : nullptr;
            object *attr = nullptr;
            bool getter = false;
            if (method m = attr_message_method(o, selector, &attr, &getter)) {
                void *r = fn_cast<call8>(m)(o, attr, a1, a2, a3, a4, a5, a6, nullptr);
                if (!getter) {
                    attribute_values_changed();
                    object_notify(o, dsyms().attr_modified, attr);
                }
                return r;
            }
            bool has = false;
            if (object *d = decorated(o, c, selector, &has))
                return object_method_imp(d, selector, a1, a2, a3, a4, a5, a6, a7, a8);
            if (selector == dsyms().getvalueof && a1 && a2)
                return reinterpret_cast<void *>(
                    object_getvalueof_default(o, static_cast<long *>(a1), static_cast<atom **>(a2)));
            return nullptr;
        }
        if (selector == dsyms().free) {
            freeobject(o);
            return nullptr;
        }
        if (t_messlist *e = scan(static_cast<t_messlist *>(o->messlist), selector))
            if (e->fun) return fn_cast<call8>(e->fun)(o, a1, a2, a3, a4, a5, a6, a7, a8);
        // An object box answers for the object it holds.
        if (!qorcore_isnewex(o)) return nullptr;
        object *inner = qorcore_jbox_get_object(o);
        if (!inner || inner == o) return nullptr;
        o = inner;
    }
}

// The C form, for callers in C; C++ callers use the padding form of the header.
QOR_API void *object_method(void *x, symbol *selector, ...);
void *object_method(void *x, symbol *selector, ...) {
    va_list ap;
    va_start(ap, selector);
    void *a[8];
    for (void *&p : a) p = va_arg(ap, void *);
    va_end(ap);
    return object_method_imp(x, selector, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
}

t_qor_err object_method_typed(void *x, symbol *selector, long argc, atom *argv, atom *rv) {
    if (!argv || argc < 0) argc = 0;
    if (!selector) {
        if (argc > 0 && argv[0].type == ATOM_SYM && argv[0].value.w_sym) {
            selector = argv[0].value.w_sym;
            ++argv;
            --argc;
        } else if (argc > 0) {
            selector = dsyms().list;
        } else {
            clear_rv(rv);
            object_warn(nullptr, "trying to call NULL method");
            return -1;
        }
    }
    auto *o = static_cast<object *>(x);
    if (!is_object(o) || !o->messlist) {
        clear_rv(rv);
        object_warn(nullptr, "method %s called on invalid object", text_of(selector));
        return -1;
    }
    t_messlist *e = lookup_quiet(o, selector, 0);
    if (!e) object_error(o, "doesn't understand \"%s\"", text_of(selector));
    clear_rv(rv);
    if (!e) return -1;
    return typed_call(o, e, selector, argc, argv, rv);
}

t_qor_err object_method_typedfun(void *x, t_messlist *entry, symbol *selector, long argc, atom *argv, atom *rv) {
    clear_rv(rv);
    if (!entry) return -1;
    if (!argv || argc < 0) argc = 0;
    return typed_call(static_cast<object *>(x), entry, selector, argc, argv, rv);
}

// --- Direct calls ---------------------------------------------------------------------------------

method object_method_direct_getmethod(object *x, symbol *selector) {
    auto none = as_method(nullfn);
    if (!selector) {
        object_warn(nullptr, "trying to call NULL method");
        return none;
    }
    if (!is_object(x) || !x->messlist) {
        object_warn(nullptr, "method %s called on invalid object", text_of(selector));
        return none;
    }
    qorclass *c = class_of_valid(x);
    if (!c) return egetfn(x, selector);
    if (t_messlist *e = mess_of(x, c, selector)) return e->fun ? e->fun : none;
    object *attr = nullptr;
    bool getter = false;
    if (attr_message_method(x, selector, &attr, &getter)) {
        object_warn(x, "not allowed to get attr method %s with object_method_get", text_of(selector));
        return none;
    }
    bool has = false;
    object *d = decorated(x, c, selector, &has);
    if (has) return d ? egetfn(d, selector) : none;
    if (selector == dsyms().getvalueof)
        object_warn(x, "not allowed to get getvalueof method %s with object_method_get", text_of(selector));
    return none;
}

object *object_method_direct_getobject(object *x, symbol *selector) {
    if (!selector || !is_object(x) || !x->messlist) return x;
    qorclass *c = class_of_valid(x);
    if (!c || mess_of(x, c, selector)) return x;
    object *attr = nullptr;
    bool getter = false;
    if (attr_message_method(x, selector, &attr, &getter)) return x;
    bool has = false;
    object *d = decorated(x, c, selector, &has);
    return has ? d : x;
}

// --- References to registered objects ------------------------------------------------------------

symbol *reg_object_singlesym(symbol *name_space, symbol *name) {
    if (!name_space || !name || !object_findregistered(name_space, name)) return nullptr;
    char text[kRefPartMax];
    std::snprintf(text, sizeof text, "obj:%s:%s", text_of(name_space), text_of(name));
    return gensym(text);
}

long reg_object_singlesym_split_resolve(symbol *s, symbol **name_space, symbol **name, object **o) {
    if (!s || !name_space || !name) return -1;
    *name_space = nullptr;
    *name = nullptr;
    if (o) *o = nullptr;
    const char *text = text_of(s);
    if (std::strncmp(text, "obj:", 4) != 0) return -1;
    const char *ns_begin = text + 4;
    const char *colon = std::strchr(ns_begin, ':');
    if (!colon) return -1;
    const size_t ns_len = static_cast<size_t>(colon - ns_begin);
    const size_t name_len = std::strlen(colon + 1);
    if (ns_len >= kRefPartMax || name_len >= kRefPartMax) return -1;
    char part[kRefPartMax];
    std::memcpy(part, ns_begin, ns_len);
    part[ns_len] = 0;
    symbol *ns = gensym(part);
    symbol *n = gensym(colon + 1);
    auto *found = static_cast<object *>(object_findregistered(ns, n));
    if (!found) return -1;
    *name_space = ns;
    *name = n;
    if (o) *o = found;
    return 0;
}

}  // extern "C"

namespace qor::kernel {

void *typedmess_long(object *x, symbol *selector, long argc, atom *argv) {
    t_messlist *e = lookup_quiet(x, selector, 0);
    if (!e) {
        if (is_object(x)) object_error(x, "doesn't understand \"%s\"", text_of(selector));
        return nullptr;
    }
    return typedmess_fun_imp(x, e, selector, argc, argv);
}

}  // namespace qor::kernel
