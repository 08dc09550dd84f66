// The registration of the array.* box family, in its fixed order, and the
// pieces of the box shape that every box of the family uses.
#include "objects/values/array_family.h"

#include <cstring>

using qor::kernel::as_method;
using namespace qor::objects::values;

namespace qor::objects::values::family {

// Provides what the array boxes have in common: making and registering their classes, locking,
// borrowing scratch atoms, storing results, sending them, and ordering atoms. A class goes from
// declare through optional attributes to finish, and a null class may be passed along that chain
// because the later steps ignore it. A bang typically takes a locked object, writes through
// result_storage or set_result, lets the lock go and then calls send_array_outlet. Throughout, an
// outlet value owns one reference for each object atom it holds. The init function at the end runs
// the registration of the whole family once.
qorclass *declare(const class_decl &d) {
    qorclass *c = nullptr;
    switch (d.arguments) {
        case args::none:
            c = class_new(d.name, d.construct, d.destruct, d.size, nullptr, 0);
            break;
        case args::one_long:
            c = class_new(d.name, d.construct, d.destruct, d.size, nullptr, ARG_DEFLONG, 0);
            break;
        case args::two_longs:
            c = class_new(d.name, d.construct, d.destruct, d.size, nullptr, ARG_DEFLONG, ARG_DEFLONG, 0);
            break;
        case args::atoms:
            c = class_new(d.name, d.construct, d.destruct, d.size, nullptr, ARG_ATOMS, 0);
            break;
    }
    if (!c) return nullptr;
    arrayobj_setupclass(c, d.incount, d.outcount, d.input_mask);
    class_addmethod(c, d.bang, "bang", 0);
    return c;
}

void add_attribute(qorclass *c, const char *name, const char *type, long offset, const char *style, const char *label,
                   const char *def) {
    if (!c) return;
    class_addattr(c, attr_offset_new(name, gensym(type), 0, nullptr, nullptr, offset));
    if (style) class_attr_addattr_parse(c, name, "style", gensym("symbol"), 0, style);
    // Built from a ready symbol, so a label such as "Fill Mode" stays one atom; parsing the text
    // would split it at the space.
    if (label) class_attr_addattr_format(c, name, "label", gensym("symbol"), 0, "s", gensym(label));
    if (def) class_attr_addattr_parse(c, name, "default", gensym(type), 0, def);
}

void finish(qorclass *&slot, qorclass *c, method assist, method helpname, std::initializer_list<const char *> aliases) {
    if (!c) return;
    class_addmethod(c, assist, "assist", ARG_DIRECT, 0);
    if (helpname) class_addmethod(c, helpname, "helpname", ARG_DIRECT, 0);
    // A class that cannot be registered is freed and the slot left as it was, normally null, which
    // the constructors test before allocating.
    if (class_register(vsyms().box, c) != 0) {
        class_free(c);
        return;
    }
    slot = c;
    // An alias creates boxes of the same class; a constructor that must tell the names apart can
    // use alias_index on the symbol it is given.
    for (const char *a : aliases) class_alias(c, gensym(a));
}

// The selector has to be the message of the box's integer inlet, since that is how numbered_set
// receives a new number.
void register_numbered(qorclass *&slot, const char *name, method construct, const char *selector, long incount,
                       long outcount, method bang, method assist) {
    qorclass *c = declare({name, construct, nullptr, sizeof(t_numbered), args::one_long, incount, outcount, bang});
    if (c) class_addmethod(c, as_method(numbered_set), selector, ARG_DEFLONG, 0);
    finish(slot, c, assist);
}

void setup_box(object *x, bool scratch) {
    const value_symbols &s = vsyms();
    arrayobj_setupobject_direct(x, class_count(x, s.arrayobj_incount), class_count(x, s.arrayobj_outcount));
    if (!scratch) return;
    // Stored under the same symbol that the scratch class passes when it acquires and releases,
    // which is how the two find each other.
    if (auto *cache = static_cast<object *>(object_new_typed(s.nobox, gensym("arrayobj_atomcache"), 0, nullptr)))
        object_obex_store(x, s.atomcache, cache);
}

// Compares interned symbols by pointer. Looking up array.random in a list of just that name gives
// 0, and array.fill gives -1.
long alias_index(symbol *name, std::initializer_list<const char *> names) {
    long i = 0;
    for (const char *n : names) {
        if (name == gensym(n)) return i;
        ++i;
    }
    return -1;
}

locked::locked(object *x) : x_(x) {
    const value_symbols &s = vsyms();
    arrayobj_lock_direct(x, slots_, class_count(x, s.arrayobj_incount), class_count(x, s.arrayobj_outcount));
}

// The counts must be the ones the box was set up with, as array.expr does with its inlets field
// and one outlet.
locked::locked(object *x, long incount, long outcount) : x_(x) {
    arrayobj_lock_direct(x, slots_, incount, outcount);
}

void locked::unlock() {
    // Makes an early unlock and the destructor's later one count as a single release. Pointers
    // taken from in() and out() must not be used afterwards.
    if (!held_) return;
    held_ = false;
    arrayobj_unlock(x_, slots_);
}

scratch::scratch(object *x, t_atom_long n) : x_(x) {
    // Any other n leaves the pointer null, so callers test the object before using data(). The
    // upper limit, 2^29 atoms, also keeps the cast to long lossless where long has 32 bits.
    if (n > 0 && n <= kMaxResultAtoms * 2)
        av_ = arrayobj_acquireatomcache_ext(x, static_cast<long>(n), vsyms().atomcache);
}

void scratch::give_back() {
    if (av_) arrayobj_releaseatomcache_ext(x_, av_, vsyms().atomcache);
    // Cleared so that the destructor does not return the block a second time after an early
    // give_back.
    av_ = nullptr;
}

bool result_fits(object *x, t_atom_long n, const char *what) {
    // Accepts 0 to 2^28 inclusive. A negative n is refused with the same message, so the later
    // casts to long and size_t get a value they can hold.
    if (n >= 0 && n <= kMaxResultAtoms) return true;
    object_error(x, "%s: a result of %lld atoms is more than the %lld an array box makes", what,
                 static_cast<long long>(n), static_cast<long long>(kMaxResultAtoms));
    return false;
}

namespace {

bool holds_objects(const atom *av, t_atom_long n) {
    for (t_atom_long i = 0; i < n; ++i)
        if (av[i].type == ATOM_OBJ) return true;
    return false;
}

// The constant false result lets set_result write success or this call as one expression.
bool out_of_memory(object *x, t_atom_long n, const char *what) {
    object_error(x, "%s: out of memory for %lld atoms", what, static_cast<long long>(n));
    return false;
}

}  // namespace

atom *result_storage(object *x, t_atomarray *out, t_atom_long n, const char *what, bool *ok) {
    *ok = false;
    if (!out || !result_fits(x, n, what)) return nullptr;
    // Objects of the value before are let go; plain atoms are simply
    // overwritten by the caller (what lies beyond the new count is cleared).
    if (holds_objects(out->atoms, out->count)) atomarray_dispose_nolock(out);
    // A failure here may come after the old objects were released, so the previous value is not
    // kept.
    if (atomarray_realloc_nolock(out, static_cast<long>(n), 1, 1) != 0) {
        out_of_memory(x, n, what);
        return nullptr;
    }
    *ok = true;
    return out->atoms;
}

// Atoms that have the object type but a null pointer are passed over. An object that occurs three
// times gains three references, one for each atom that will later release it.
bool retain_objects(const atom *av, t_atom_long n) {
    bool any = false;
    for (t_atom_long i = 0; i < n; ++i)
        if (av[i].type == ATOM_OBJ && av[i].value.w_obj) {
            object_retain(av[i].value.w_obj);
            any = true;
        }
    return any;
}

// Nothing is released in dst first, so it must not hold atoms that still own references.
void copy_retaining(atom *dst, const atom *src, t_atom_long n) {
    for (t_atom_long i = 0; i < n; ++i) {
        dst[i] = src[i];
        if (src[i].type == ATOM_OBJ && src[i].value.w_obj) object_retain(src[i].value.w_obj);
    }
}

// Takes one of two paths. Lists without objects are handed to atomarray_setatoms_nolock in one
// call; lists with objects, and empty ones, go through result_storage.
bool set_result(object *x, t_atomarray *out, const atom *av, t_atom_long n, const char *what, bool plain) {
    if (!out || !result_fits(x, n, what)) return false;
    // Plain atoms: one copy, the objects of the value before released by it.
    if (n > 0 && (plain || !holds_objects(av, n)))
        return atomarray_setatoms_nolock(out, static_cast<long>(n), const_cast<atom *>(av)) == 0 ||
               out_of_memory(x, n, what);
    bool ok = false;
    // Releases or moves the old storage before the copy, so on this path av must not point into
    // out's own atoms.
    atom *dst = result_storage(x, out, n, what, &ok);
    if (!ok) return false;
    if (n > 0) {
        std::memcpy(static_cast<void *>(dst), av, static_cast<size_t>(n) * sizeof(atom));
        // Works on the finished copy, adding the references that the outlet value now owns.
        retain_objects(dst, n);
    }
    return true;
}

void send_array_outlet(object *x, long i) {
    auto *r = record_at<outlet_record<t_atomarray>>(x, vsyms().arrayobj_outlets, i);
    // Sends nothing when the outlet has no record or no name. The boxes call this after their
    // locks have ended, because whatever is connected may come back to the same box.
    if (r && r->outlet && r->name) outlet_array(r->outlet, r->name);
}

void element::prepare(const atom &from) {
    // Lets go of an earlier value first, so one element can be prepared again and again without
    // losing a reference.
    release();
    present = true;
    if (from.type != ATOM_OBJ) {  // a number or symbol goes out as it is
        a = from;
        return;
    }
    // Fills held with the object to be released later, so release must follow once the atom has
    // been sent.
    arrayobj_prep_atom_for_output(&from, &a, &held, 0);
}

void element::release() {
    if (held) object_release(held);
    held = nullptr;
    present = false;
}

void send_element(void *outlet, const atom &a, symbol *unknown) {
    if (!outlet) return;
    switch (a.type) {
        case ATOM_LONG:
            outlet_int(outlet, a.value.w_long);
            break;
        case ATOM_FLOAT:
            outlet_float(outlet, a.value.w_float);
            break;
        case ATOM_SYM:
            // A null symbol cannot serve as a message name, so it falls through and goes out as
            // unknown.
            if (a.value.w_sym) {
                outlet_anything(outlet, a.value.w_sym, 0, nullptr);
                break;
            }
            [[fallthrough]];
        default:
            outlet_anything(outlet, unknown, 0, nullptr);
            break;
    }
}

void send_list(object *x, void *outlet, long n, atom *av, symbol *unknown, const char *what) {
    if (!outlet || n <= 0 || !av) return;
    if (n == 1) {
        send_element(outlet, av[0], unknown);
        return;
    }
    // Tested before the casts to short below, where too large a count would wrap.
    if (n > kMaxMessageAtoms) {
        object_error(x, "%s: %ld atoms are more than one message carries (%ld); nothing was sent", what, n,
                     kMaxMessageAtoms);
        return;
    }
    // The first atom decides the form: 1 foo 2 goes out as a list of three, while foo 1 2 becomes
    // the message foo with two arguments.
    if (av[0].type == ATOM_LONG || av[0].type == ATOM_FLOAT)
        outlet_list(outlet, nullptr, static_cast<short>(n), av);
    else if (av[0].type == ATOM_SYM && av[0].value.w_sym)
        outlet_anything(outlet, av[0].value.w_sym, static_cast<short>(n - 1), av + 1);
    else
        outlet_anything(outlet, unknown, static_cast<short>(n), av);
}

void send_value(void *outlet, const atom &a) {
    object *o = a.type == ATOM_OBJ ? a.value.w_obj : nullptr;
    // Plain atoms end here, and so does an object atom whose pointer is null.
    if (!o) {
        send_element(outlet, a, atom_getsym(&a));
        return;
    }
    const value_symbols &s = vsyms();
    symbol *space = is_array(o) ? s.array : is_string(o) ? s.string : is_dictionary(o) ? s.dictionary : nullptr;
    // Objects of other classes are not sent by name; their class name goes out alone as a message.
    if (!space) {
        outlet_anything(outlet, object_classname(o), 0, nullptr);
        return;
    }
    symbol *found_space = nullptr, *name = nullptr;
    bool mine = false;
    // A name the object already has is reused, and then it is not unregistered afterwards.
    if (object_findregisteredbyptr(&found_space, &name, o) != 0 || !name) {
        name = symbol_unique();
        // If registration returns anything but this object, the name would not lead to it, so
        // nothing is sent.
        mine = object_register(space, name, o) == o;
        if (!mine) return;
    }
    atom n;
    atom_setsym(&n, name);
    if (space == s.array)
        outlet_array(outlet, name);
    else if (space == s.string)
        outlet_string(outlet, name);
    else
        outlet_anything(outlet, s.dictionary, 1, &n);
    // A name made for this send ends with it, so a receiver has to look the object up while
    // handling the message.
    if (mine) object_unregister(o);
}

void write_name(char *s, const char *name) { assist_text(s, "%s", name); }

namespace {

bool is_number(const atom &a) { return a.type == ATOM_LONG || a.type == ATOM_FLOAT; }

double number_of(const atom &a) { return a.type == ATOM_LONG ? static_cast<double>(a.value.w_long) : a.value.w_float; }

// The text a symbol or string element sorts by, or null for anything else.
const char *sort_text(const atom &a) {
    // A null symbol counts as empty text and thus sorts ahead of other text.
    if (a.type == ATOM_SYM) return a.value.w_sym ? a.value.w_sym->name : "";
    return a.type == ATOM_OBJ ? string_text(a) : nullptr;
}

}  // namespace

// Any other object is less than nothing and nothing is less than it, while text still precedes
// numbers. That is no strict weak order, so this belongs with merge_sort and not with std::sort.
bool simple_less(const atom &a, const atom &b) {
    if (is_number(a)) {
        if (!is_number(b)) return false;
        // Integers skip the conversion to double, which merges neighbours beyond 2^53.
        if (a.type == ATOM_LONG && b.type == ATOM_LONG) return a.value.w_long < b.value.w_long;
        return number_of(a) < number_of(b);
    }
    const char *ta = sort_text(a);
    if (!ta) return false;
    // Text comes before every number: foo is less than 3, and 3 is not less than foo.
    if (is_number(b)) return true;
    const char *tb = sort_text(b);
    return tb && std::strcmp(ta, tb) < 0;
}

}  // namespace qor::objects::values::family

extern "C" void array_internals_init(void) {
    static bool done = false;
    // A repeated call does nothing, so the classes are declared once.
    if (done) return;
    done = true;
    for (const char *word : {"emptystring", "emptyarray", "emptydict", "<empty>"}) gensym(word);
    // The family's order; the later rows are registered at their places by
    // their own functions.
    register_array_concat();
    register_array_rotate();
    register_array_reverse();
    register_array_length();
    register_array_split();
    register_array_iter();
    register_array_tolist();
    register_array_thin();
    register_array_indexof();
    register_array_compare_change();
    register_array_index();
    register_array_shuffle();
    register_array_subarray();
    register_array_remove();
    register_array_replace();
    register_array_union();
    register_array_indexmap();
    register_array_sort();
    register_array_filter_some();
    register_array_map_reduce();
    register_array_wrap();
    register_array_push();
    register_array_stream();
    register_array_buffer();  // array.tobuffer, array.frombuffer
    register_array_text();    // array.flatten, array.deserialize
    register_array_routepass();
    register_array_group();
    register_array_insert();
    register_array_fill();
    register_array_expr();
    register_array_regexp();
    // The statistics boxes close the list.
    register_array_statistics();
}
