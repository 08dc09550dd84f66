// Named array values: the input road every array box takes, its atom cache,
// the "array" box that holds one named value and edits it by message, the
// script-side "arraywrap", and the conversion of array values to and from
// text.
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <iterator>
#include <new>
#include <vector>

#include "kernel/containers/named_values.h"
#include "kernel/foundation/atoms.h"
#include "objects/builtin_helpers.h"
#include "objects/values/value_box.h"

using qor::kernel::as_method;

namespace qor::objects::values {

// The table is built once, on first use. gensym interns, so the rest of the code compares these
// symbols by pointer and not by text. The braces fill value_symbols by position: a new symbol has
// to go in at the same place here and in the struct.
const value_symbols &vsyms() {
    static const value_symbols s{
        gensym("array"), gensym("arraywrap"), gensym("string"), gensym("stringwrap"), gensym("dictionary"),
        gensym("atomarray"), gensym("nobox"), gensym("box"), gensym("emptyarray"), gensym("nestedarray"),
        gensym("emptystring"), gensym("emptydict"), gensym("<undefined>"), gensym("atomproc"), gensym("stringproc"),
        gensym("dictproc"), gensym("arrayproc"), gensym("lock"), gensym("dumpout"), gensym("atomcache"),
        gensym("atomcache_setatoms"), gensym("arrayobj_inlets"), gensym("arrayobj_outlets"),
        gensym("arrayobj_incount"), gensym("arrayobj_outcount"), gensym("arrayobj_freefn"),
        gensym("stringobj_inlets"), gensym("stringobj_outlets"), gensym("stringobj_incount"),
        gensym("stringobj_outcount"), gensym("stringobj_freefn"), gensym("size"), gensym("length"), gensym("name"),
        gensym("modified"), gensym("bang"), gensym("get"), gensym(""), gensym("<other-object>"), gensym("<unknown>")};
    return s;
}

// One shared array stands for each empty array an input spells out. It is lent inside atoms by
// set_placeholders and setatoms_through, so a processor must clone it, as store_clones_nolock
// does, and must not free or fill it: later inputs get the same object.
t_atomarray *empty_array_placeholder() {
    static t_atomarray *const a = atomarray_new(0, nullptr);
    return a;
}

t_string *empty_string_placeholder() {
    static t_string *const s = string_new("");
    return s;
}

bool is_class(object *o, symbol *classname) {
    return o && qor::kernel::is_object(o) && object_classname(o) == classname;
}

// Null when the atom holds no string object. The text belongs to the string: callers read it while
// the object lives and do not free it.
const char *string_text(const atom &a) {
    if (!atom_is(a, vsyms().string)) return nullptr;
    return string_getptr(reinterpret_cast<t_string *>(a.value.w_obj));
}

// The mutex is kept among the object's stored entries under "lock", cast to an object pointer
// although it is none. Null means the object has no mutex.
t_systhread_mutex box_mutex(object *x) {
    object *m = nullptr;
    if (object_obex_lookup(x, vsyms().lock, &m) != 0) return nullptr;
    return reinterpret_cast<t_systhread_mutex>(m);
}

// A second call keeps the mutex already there. It is stored with OWNFLAG_KEEP because the pointer
// is not a real object and must not be freed as one; free_box_mutex takes it out and frees it.
// When no mutex can be made, the object goes without and box_mutex answers null.
void make_box_mutex(object *x) {
    if (box_mutex(x)) return;
    t_systhread_mutex m = nullptr;
    if (systhread_mutex_new(&m, 0) != 0 || !m) return;
    object_obex_storeflags(x, vsyms().lock, reinterpret_cast<object *>(m), OWNFLAG_KEEP);
}

// The entry is taken out before the mutex is freed, so that no later box_mutex call finds a dead
// pointer.
void free_box_mutex(object *x) {
    t_systhread_mutex m = box_mutex(x);
    if (!m) return;
    object_obex_chuck(x, vsyms().lock);
    systhread_mutex_free(m);
}

bool through_right_inlet(object *x) { return proxy_getinlet(x) > 0; }

void call_bang(object *x) {
    if (method m = zgetfn(x, vsyms().bang)) qor::kernel::fn_cast<void (*)(object *)>(m)(x);
}

// Hands each token of the text to take, in order. Null text counts as success with no atoms; false
// means there was no memory for the token buffer. The same atom is refilled for each token, so
// take must copy what it keeps.
bool read_plain_atoms(const char *text, void (*take)(atom *a, void *arg), void *arg) {
    if (!text) return true;
    char *buf = sysmem_newptr(QOR_TOKEN_BUFFER);
    if (!buf) return false;
    const long len = static_cast<long>(std::strlen(text));
    char *cursor = const_cast<char *>(text);
    long pos = 0;
    atom word{};
    while (readatom_flags(buf, &cursor, &pos, len, &word, LEX_COMMA_IS_TEXT | LEX_SEMI_IS_TEXT | LEX_LONGTEXT)) {
        string_toatom(&word);
        take(&word, arg);
    }
    sysmem_freeptr(buf);
    return true;
}

// Returns 0 with the value in result, owned by the caller, or the reader's first error code when
// neither the text nor its bracketed form gives exactly one value.
long read_json_value(const char *text, atom *result) {
    t_jsonreader *reader = jsonreader_new();
    if (!reader || !text) return -1;
    long r = jsonreader_parse(reader, text, result);
    if (r != 0) {
        // The reader takes arrays and objects at the top; a value standing
        // alone is read as the one element of an array.
        const size_t n = std::strlen(text);
        // Three extra bytes hold the two brackets and the closing zero: for "42", n is 2 and the
        // block of 5 holds "[42]" and its end.
        if (char *wrapped = sysmem_newptr(static_cast<long>(n + 3))) {
            wrapped[0] = '[';
            std::memcpy(wrapped + 1, text, n);
            wrapped[n + 1] = ']';
            wrapped[n + 2] = 0;
            atom list{};
            if (jsonreader_parse(reader, wrapped, &list) == 0 && atom_is(list, vsyms().atomarray)) {
                auto *a = reinterpret_cast<t_atomarray *>(list.value.w_obj);
                // Only a single element counts as a lone value. "1, 2" becomes "[1, 2]" with two
                // elements, so the error stays and arrayobj_parse goes on to read the text as
                // plain atoms.
                if (a->count == 1) {
                    *result = a->atoms[0];
                    atomarray_clear(a);  // the element is the caller's now
                    r = 0;
                }
                freeobject(list.value.w_obj);
            } else if (list.type == ATOM_OBJ && list.value.w_obj) {
                freeobject(list.value.w_obj);
            }
            sysmem_freeptr(wrapped);
        }
    }
    freeobject(reinterpret_cast<object *>(reader));
    return r;
}

// The first atom picks the message: foo 1 2 goes out as message foo with two arguments, a lone 5
// as an int, a lone 0.5 as a float, and 1 2 or a lone object as a list. The limit is tested first
// because the count is narrowed to a short in the sends.
void send_atoms(object *x, void *outlet, long ac, atom *av, const char *what) {
    if (!outlet || ac <= 0 || !av) return;
    if (ac > kMaxMessageAtoms) {
        object_error(x, "%s: %ld atoms are more than one message carries (%ld)", what, ac, kMaxMessageAtoms);
        return;
    }
    if (av[0].type == ATOM_SYM)
        outlet_anything(outlet, av[0].value.w_sym, static_cast<short>(ac - 1), av + 1);
    else if (ac == 1 && av[0].type == ATOM_LONG)
        outlet_int(outlet, av[0].value.w_long);
    else if (ac == 1 && av[0].type == ATOM_FLOAT)
        outlet_float(outlet, av[0].value.w_float);
    else
        outlet_list(outlet, nullptr, static_cast<short>(ac), av);
}

// Callers here run this after letting go of the value's lock and the box hold. A client may read
// the value back at once, and arrayobj_getattr_size takes the hold again.
void touch_and_notify(object *x, symbol *attribute) {
    object_attr_touch(x, attribute);
    object_notify(x, vsyms().modified, nullptr);
}

t_linklist *record_list(object *x, symbol *key) {
    object *l = nullptr;
    return object_obex_lookup(x, key, &l) == 0 ? reinterpret_cast<t_linklist *>(l) : nullptr;
}

// The count is stored as the pointer itself, not behind it, as arrayobj_setupclass does. A class
// without an entry therefore reads as 0, the same as no class at all.
long class_count(object *x, symbol *key) {
    qorclass *c = object_class(x);
    return c ? static_cast<long>(reinterpret_cast<t_ptr_int>(class_extra_lookup(c, key))) : 0;
}

// Runs the free function the class had before chain_free_function replaced it, if there was one.
// The mutex goes last so that this function can still lock the object.
void free_chained(object *x, symbol *own_key) {
    qorclass *c = object_class(x);
    if (method own = c ? reinterpret_cast<method>(class_extra_lookup(c, own_key)) : nullptr)
        qor::kernel::fn_cast<void (*)(object *)>(own)(x);
    free_box_mutex(x);
}

// Each listed method is added as one that answers through a result atom. Those with the atomex
// flag also get an "atomex" attribute of 1 on their method object; when that object or the
// attribute cannot be had, the method stays registered without it.
void make_wrapper_class(qorclass *c, method atomex_constructor, const returning_method *methods, std::size_t n) {
    c->flags |= kWrapperClassFlag;
    class_setnoinlet(c);
    for (std::size_t i = 0; i < n; ++i) {
        const returning_method &m = methods[i];
        class_addmethod(c, m.fn, m.name, ARG_ATOMSRET, 0);
        if (!m.atomex) continue;
        object *mo = class_getmethod_object(c, gensym(m.name));
        if (object *a = mo ? attribute_new_parse("atomex", gensym("long"), 0, "1") : nullptr) object_addattr(mo, a);
    }
    class_addmethod(c, atomex_constructor, "atomex_constructor", ARG_DIRECT, 0);
}

// The slot is filled only after the class is registered. On failure the class is freed and the
// slot keeps its old value, null at start-up, which is why the class tests below also check the
// slot.
void register_class(qorclass *&slot, qorclass *c, symbol *space) {
    if (!c) return;
    if (class_register(space, c) == 0)
        slot = c;
    else
        class_free(c);
}

// Takes over o in every case: it goes to the caller through rv, or is freed when nobody wants the
// answer. A null o means the work failed and gives ATOM_NONE and -1.
t_qor_err answer_object(atom *rv, object *o) {
    if (!o) {
        if (rv) rv->type = ATOM_NONE;
        return -1;
    }
    if (rv)
        atom_setobj(rv, o);
    else
        freeobject(o);
    return 0;
}

void chain_free_function(qorclass *c, symbol *own_key, method chained) {
    // A second call on the same class must stop here. Otherwise the chained function would be
    // stored as the class's own one, and free_chained would call itself without end.
    if (c->freefun == chained) return;
    class_extra_store(c, own_key, reinterpret_cast<object *>(c->freefun));
    c->freefun = chained;
}

}  // namespace qor::objects::values

using namespace qor::objects::values;

namespace {

// --- The box record ----------------------------------------------------------------------------

struct t_arrayobj {
    // Must stay the first member: as_box and the casts back to object rely on the record and its
    // header sharing one address.
    object ob;
    // Counted reference, shared with whatever else uses the same name. arrayobj_free releases it,
    // and arrayobj_setattr_name may put another array here.
    t_atomarray *value;
    symbol *name;
    void *atoms_outlet;
    // Stays unset in a wrapper, since arrayobj_new returns before making outlets for it, and in a
    // box until its first value is stored. send_array tests it for that reason.
    void *array_outlet;
    void *proxy;
    long inletnum;
};

qorclass *g_array_class = nullptr;
qorclass *g_arraywrap_class = nullptr;
qorclass *g_cache_class = nullptr;

t_arrayobj *as_box(object *x) { return reinterpret_cast<t_arrayobj *>(x); }

// The second test matters before registration: while the slot is null, an object without a class
// would otherwise match it.
bool is_arraywrap(object *x) { return object_class(x) == g_arraywrap_class && g_arraywrap_class; }
bool is_array_box(object *x) { return object_class(x) == g_array_class && g_array_class; }

// --- The atom cache ----------------------------------------------------------------------------

struct t_atomcache {
    object ob;
    // Held for as long as the buffer is lent out, from a successful borrow_from to the matching
    // give_back_to, and not just during the calls.
    t_systhread_mutex mutex;
    // Changed only by the holder of the mutex; read by any borrower giving a
    // list back, to tell the buffer from a list of its own.
    std::atomic<atom *> buffer;
    // Counted in atoms, not bytes. Once the cache is built it is read and changed only with the
    // mutex held.
    t_atom_long capacity;
};

// Lists beyond this many atoms are refused rather than asked of the memory
// allocator (a 16 GB block).
constexpr t_atom_long kMaxListAtoms = t_atom_long{1} << 30;

// The block comes zeroed. The range test runs before the multiplication, so the byte count cannot
// overflow, and a count of 0 or less gives null.
atom *new_block(t_atom_long n) {
    if (n <= 0 || n > kMaxListAtoms) return nullptr;
    return reinterpret_cast<atom *>(sysmem_newptrclear(static_cast<long>(n * static_cast<t_atom_long>(sizeof(atom)))));
}

// A null key or one with a blank name means the default "atomcache" entry. The class is checked
// because other things, such as outlets and the mutex, are stored on objects in the same way and
// must not be read as a cache.
t_atomcache *cache_of(object *x, symbol *key) {
    if (!key || !key->name[0]) key = vsyms().atomcache;
    object *c = nullptr;
    if (object_obex_lookup(x, key, &c) != 0 || !c || object_class(c) != g_cache_class) return nullptr;
    return reinterpret_cast<t_atomcache *>(c);
}

// A scratch list of n atoms: the cache's buffer (locked until given back),
// or, when the cache is busy or missing, a block of its own. Null when
// memory is out.
atom *borrow_from(t_atomcache *c, t_atom_long n) {
    // A successful trylock is left locked on purpose; give_back_to unlocks it. Since the lock is
    // tried and not waited for, a busy cache costs one allocation instead of a stall.
    if (!c || systhread_mutex_trylock(c->mutex) != 0) return new_block(n);
    atom *buffer = c->buffer.load(std::memory_order_relaxed);
    if (c->capacity >= n && buffer) return buffer;
    // An empty cache starts at exactly n; a used one doubles until the list fits. With 10 atoms
    // held and 35 asked for, it goes to 20 and then 40. Past half the limit it jumps straight to
    // n, so that doubling cannot overshoot the limit, and an n above the limit ends in null.
    t_atom_long capacity = c->capacity > 0 ? c->capacity : n;
    while (capacity < n) capacity = capacity > kMaxListAtoms / 2 ? n : capacity * 2;
    atom *grown = capacity > kMaxListAtoms ? nullptr
                  : buffer ? reinterpret_cast<atom *>(sysmem_resizeptrclear(
                                 buffer, static_cast<long>(capacity * static_cast<t_atom_long>(sizeof(atom)))))
                           : new_block(capacity);
    // The caller gets null and gives nothing back, so the mutex has to be let go here or the cache
    // would stay busy for good. The buffer and capacity on record are left as they were.
    if (!grown) {
        systhread_mutex_unlock(c->mutex);
        return nullptr;
    }
    c->buffer.store(grown, std::memory_order_relaxed);
    c->capacity = capacity;
    return grown;
}

atom *borrow(object *x, t_atom_long n, symbol *key) { return borrow_from(cache_of(x, key), n); }

// The pointer alone tells the two kinds of list apart: the cache's buffer is unlocked and kept,
// any other block is freed. A private block cannot equal the buffer, as both are live allocations.
// Null is ignored, so a failed borrow needs no special case.
void give_back_to(t_atomcache *c, atom *av) {
    if (!av) return;
    if (c && av == c->buffer.load(std::memory_order_relaxed))
        systhread_mutex_unlock(c->mutex);
    else
        sysmem_freeptr(av);
}

void give_back(object *x, atom *av, symbol *key) {
    if (av) give_back_to(cache_of(x, key), av);
}

// Counts the leading symbol too: a symbol with 7 arguments still fits on the stack in
// setatoms_through, one with 8 arguments borrows from the cache.
constexpr long kLocalInputAtoms = 8;

// The box's input cache, held for one input: the processor may free the box
// (a box whose input sets off a chain that frees it), so the road borrows its
// list from the cache and gives it back there, never touching the box after
// the processor returns.
class input_cache {
public:
    // The cache object itself is retained, so if the box is freed while its processor runs, the
    // buffer and mutex outlive it until the destructor. When retaining fails the cache is ignored
    // and borrow falls back to a private block.
    input_cache(object *x, symbol *key) : c_(cache_of(x, key)) {
        if (c_ && object_retain(&c_->ob) != 0) c_ = nullptr;
    }
    // A borrowed list must be given back before this runs: the release may be the last one, and
    // then the mutex and buffer go.
    ~input_cache() {
        if (c_) object_release(&c_->ob);
    }
    // A copy would release the one retained reference twice.
    input_cache(const input_cache &) = delete;
    input_cache &operator=(const input_cache &) = delete;
    atom *borrow(t_atom_long n) { return borrow_from(c_, n); }
    void give_back(atom *av) { give_back_to(c_, av); }

private:
    t_atomcache *c_;
};

t_atomcache *atomcache_new() {
    auto *c = static_cast<t_atomcache *>(object_alloc(g_cache_class));
    if (!c) return nullptr;
    // The fields are set before the mutex is tried, because a failure below frees the object and
    // atomcache_free then reads them.
    c->buffer.store(nullptr, std::memory_order_relaxed);
    c->capacity = 0;
    if (systhread_mutex_new(&c->mutex, 0) != 0) {
        c->mutex = nullptr;
        freeobject(&c->ob);
        return nullptr;
    }
    return c;
}

void atomcache_free(t_atomcache *c) {
    // The mutex is null when atomcache_new could not make one and frees the half-built cache.
    if (c->mutex) systhread_mutex_free(c->mutex);
    sysmem_freeptr(c->buffer.load(std::memory_order_relaxed));
    c->buffer.store(nullptr, std::memory_order_relaxed);
}

// Failure is silent: without a cache, borrow_from gives each long input a block of its own.
// arrayobj_acquireatomcache_ext, however, answers null for such an object.
void attach_cache(object *x, symbol *key) {
    if (t_atomcache *c = atomcache_new()) object_obex_store(x, key, &c->ob);
}

// --- The input road ----------------------------------------------------------------------------

using atomproc_fn = void (*)(object *, long, atom *, long);

// Looks up the object's "atomproc" method on each input and falls back to the default processor.
// The lambda captures nothing, so it converts to the same plain function pointer type.
atomproc_fn processor_of(object *x) {
    if (method m = zgetfn(x, vsyms().atomproc)) return qor::kernel::fn_cast<atomproc_fn>(m);
    return [](object *o, long ac, atom *av, long kind) { arrayobj_atomproc_default(o, ac, av, kind); };
}

// A placeholder word may come as a symbol, compared by pointer, or as a string object, compared by
// its text.
bool is_placeholder(const atom &a, symbol *word) {
    if (a.type == ATOM_SYM) return a.value.w_sym == word;
    if (a.type != ATOM_OBJ) return false;
    const char *t = string_text(a);
    return t && std::strcmp(t, word->name) == 0;
}

// Keeps what a script wrapper may be given: numbers, symbols but
// "<undefined>", and objects. The number kept.
long keep_script_atoms(atom *av, long n) {
    long kept = 0;
    for (long i = 0; i < n; ++i) {
        const atom &a = av[i];
        const bool keep = a.type == ATOM_LONG || a.type == ATOM_FLOAT || a.type == ATOM_OBJ ||
                          (a.type == ATOM_SYM && a.value.w_sym != vsyms().undefined);
        // The list is packed in place. kept never runs ahead of i, so only atoms already looked at
        // are overwritten: 1 <undefined> 3 becomes 1 3 and the result is 2.
        if (keep) av[kept++] = a;
    }
    return kept;
}

// Works on the scratch copy made by setatoms_through, so the sender's atoms stay as they were. The
// objects put in are the shared placeholders and are not owned by the list.
void set_placeholders(atom *av, long n) {
    const value_symbols &s = vsyms();
    for (long i = 0; i < n; ++i) {
        if (is_placeholder(av[i], s.emptyarray))
            atom_setobj(av + i, empty_array_placeholder());
        else if (is_placeholder(av[i], s.emptystring))
            atom_setobj(av + i, empty_string_placeholder());
    }
}

// --- Value operations --------------------------------------------------------------------------

// Frees the owned objects of atoms [from, count) of a, whose lock is held.
void free_tail_nolock(t_atomarray *a, t_atom_long from) {
    // Without this flag the array does not own its objects, and they are left alone.
    if (!(a->flags & ATOMARRAY_FLAG_FREECHILDREN)) return;
    for (t_atom_long i = from; i < a->count; ++i) {
        atom &at = a->atoms[i];
        if (at.type == ATOM_OBJ && at.value.w_obj) {
            object *o = at.value.w_obj;
            // The atom is turned into a 0 before the object is freed, so the array never holds a
            // pointer to a dead object.
            atom_setlong(&at, 0);
            freeobject(o);
        }
    }
}

// Frees whatever objects the list holds, without asking for an ownership flag, so the list must
// own them. Pointers are nulled, which makes a second call harmless.
void free_objects(atom *av, long n) {
    for (long i = 0; i < n; ++i)
        if (av[i].type == ATOM_OBJ && av[i].value.w_obj) {
            freeobject(av[i].value.w_obj);
            av[i].value.w_obj = nullptr;
        }
}

// Makes room in a (lock held) for n more atoms; false, after an error on
// the object's behalf, when there is no memory for them.
bool room_for(object *x, t_atomarray *a, long n, const char *what) {
    if (n <= 0) return true;
    // Comparing n with the room left, instead of testing the sum, keeps a huge n from overflowing
    // the addition.
    if (n > kMaxListAtoms - a->count || atomarray_realloc_nolock(a, static_cast<long>(a->count + n), 0, 1) != 0) {
        object_error(x, "%s: out of memory for %lld atoms", what, static_cast<long long>(a->count + n));
        return false;
    }
    return true;
}

// The value of a box or wrapper of this file.
t_atomarray *value_of(object *x) { return as_box(x)->value; }

// Sends the name, not the atoms: the receiver looks the value up itself. Nothing goes out from a
// wrapper or from a box without a name.
void send_array(object *x) {
    t_arrayobj *b = as_box(x);
    if (b->array_outlet && b->name) outlet_array(b->array_outlet, b->name);
}

// --- Index paths -------------------------------------------------------------------------------

// Reads an index path into steps; false when the atom gives none.
bool read_path(const atom &index, std::vector<t_atom_long> &steps) {
    // A number gives one step; a symbol may give several. An infinite or undefined float is
    // refused, and so are other atom types. push_back may throw when memory is out, which the
    // callers catch.
    steps.clear();
    switch (index.type) {
        case ATOM_LONG: steps.push_back(index.value.w_long); return true;
        case ATOM_FLOAT:
            if (!std::isfinite(index.value.w_float)) return false;
            steps.push_back(qor::kernel::saturate_to_long(index.value.w_float));
            return true;
        case ATOM_SYM: break;
        default: return false;
    }
    const char *p = index.value.w_sym ? index.value.w_sym->name : nullptr;
    // Each turn reads one number and jumps to the next bracket: "2[0][-1]" gives 2, 0, -1. Reading
    // ends at the first step that is not a number, and the steps before it count, so "foo" gives
    // no path at all.
    while (p && *p) {
        const char *q = *p == '[' ? p + 1 : p;
        char *end = nullptr;
        errno = 0;
        const long long v = std::strtoll(q, &end, 10);  // saturates beyond the 64-bit range
        if (end == q) break;
        steps.push_back(v);
        p = std::strchr(end, '[');
    }
    return !steps.empty();
}

enum class element_op { get, remove, insert, replace };

struct op_args {
    atom value{};          // insert, replace: the atom to store
    atom result{};         // get: the prepared element; remove: the removed atom
    // Set by a get when the prepared element needs an object to be let go afterwards. The caller
    // releases it once it has finished with result.
    object *release = nullptr;
};

// Negative indexes count from the end: with 5 atoms, -1 becomes 4, while -6 becomes -1 and is
// refused later by the range tests in run_op and fun_atindex.
t_atom_long from_end(t_atom_long i, t_atom_long count) { return i < 0 ? i + count : i; }

// Works on one array, possibly a nested one, with the lock already held by fun_atindex and the
// index already passed through from_end.
long run_op(t_atomarray *a, t_atom_long i, element_op op, op_args &args) {
    switch (op) {
        case element_op::get:
            if (i < 0 || i >= a->count) return -1;
            arrayobj_prep_atom_for_output(a->atoms + i, &args.result, &args.release, 0);
            return 0;
        case element_op::remove:
            if (i < 0 || i >= a->count) return -1;
            // The atom is copied out before its slot goes. Its object, if any, is not freed here:
            // do_delete takes care of it after the locks are gone.
            args.result = a->atoms[i];
            atomarray_deleteindex_nolock(a, static_cast<long>(i), 0);
            return 0;
        case element_op::insert:
            if (i < 0) return -1;
            // Room is made before anything moves, so running out of memory leaves the array
            // unchanged and the new atom with the caller.
            if (atomarray_realloc_nolock(a, static_cast<long>(a->count + 1), 0, 1) != 0) return -2;
            // An index past the end appends: with 3 atoms, 9 becomes 3. A negative index on an
            // empty array is still below 0 after from_end, so it was refused above.
            if (i > a->count) i = a->count;
            if (a->count == 0)
                atomarray_appendatoms_nolock(a, 1, &args.value);
            else
                atomarray_insertatom_atindex_nolock(a, static_cast<long>(i), &args.value);
            return 0;
        case element_op::replace: {
            if (i < 0 || i >= a->count) return -1;
            atom old = a->atoms[i];
            // The new atom is in place before the old object is freed, so the slot never points at
            // a dead object.
            a->atoms[i] = args.value;
            if ((a->flags & ATOMARRAY_FLAG_FREECHILDREN) && old.type == ATOM_OBJ && old.value.w_obj)
                freeobject(old.value.w_obj);
            return 0;
        }
    }
    return -1;
}

// Runs an element operation at an index or index path of the object's value.
// 0 on success, -1 when the index is not valid, -2 when memory ran out.
long fun_atindex(object *x, const atom &index, element_op op, op_args &args) {
    // The path is read before any lock is taken, so a bad index or a lack of memory leaves with
    // nothing to undo.
    std::vector<t_atom_long> steps;
    try {
        if (!read_path(index, steps)) return -1;
    } catch (const std::bad_alloc &) {
        return -2;
    }
    // The hold on the box comes first and the value's lock second, the same order as in
    // do_addatoms and arrayobj_atomproc. A path that took them the other way round could deadlock
    // with these.
    box_hold hold(x);
    t_atomarray *value = value_of(x);
    if (!value) return -1;
    const bool read = op == element_op::get;
    if (read)
        atomarray_rdlock(value);
    else
        atomarray_wrlock(value);
    t_atomarray *at = value;
    long r = 0;
    // Walks all steps but the last; each must land on a nested array. For "1[2]", atom 1 of the
    // value has to be an array, and the operation then runs on its atom 2. Only the outermost
    // array is locked, and that lock covers the whole walk.
    for (std::size_t k = 0; k + 1 < steps.size(); ++k) {
        const t_atom_long i = from_end(steps[k], at->count);
        if (i < 0 || i >= at->count || !atom_is(at->atoms[i], vsyms().atomarray)) {
            r = -1;
            break;
        }
        at = reinterpret_cast<t_atomarray *>(at->atoms[i].value.w_obj);
    }
    // The last step is counted from the end of the array the walk arrived at, not of the outer
    // value.
    if (r == 0) r = run_op(at, from_end(steps.back(), at->count), op, args);
    if (read)
        atomarray_rdunlock(value);
    else
        atomarray_wrunlock(value);
    return r;
}

// --- Box operations shared by the box and the wrapper ------------------------------------------

// The converted copy of a message's arguments (value names and wrapper
// objects become clones owned by the list).
struct converted {
    std::vector<atom> atoms;
    converted(long ac, atom *av) {
        ac = list_count(ac, av);
        atoms.assign(av, av + ac);
        // Conversion writes back into the same storage and returns a new count, which can be
        // smaller than what was sent. Users must test atoms.size() and not rely on the message's
        // own count.
        if (ac > 0) atoms.resize(static_cast<std::size_t>(dictobj_convertatoms2(ac, atoms.data(), atoms.data())));
    }
    // Frees the objects still in the list, which covers failed operations and exceptions alike.
    // Atoms passed to handed_over have become 0 by then and are skipped.
    ~converted() { free_objects(atoms.data(), static_cast<long>(atoms.size())); }
    // The atoms from k on belong to the value now.
    void handed_over(std::size_t from, std::size_t n) {
        for (std::size_t i = from; i < from + n && i < atoms.size(); ++i) atom_setlong(&atoms[i], 0);
    }
};

long do_addatoms(object *x, long ac, atom *av, bool front, const char *what) {
    if (list_count(ac, av) < 1) return -1;
    t_atomarray *value = value_of(x);
    if (!value) return -1;
    try {
        // The arguments are converted before any lock is taken. One of them may name this very
        // value, and it should not be cloned under its own write lock.
        converted list(ac, av);
        const long n = static_cast<long>(list.atoms.size());
        {
            box_hold hold(x);
            atomarray_wrlock(value);
            // With room made first, a shortage leaves the value untouched, and the clones stay
            // with the list, whose destructor frees them.
            const bool ok = room_for(x, value, n, what);
            if (ok) {
                if (front)
                    atomarray_prependatoms_nolock(value, n, list.atoms.data());
                else
                    atomarray_appendatoms_nolock(value, n, list.atoms.data());
                list.handed_over(0, static_cast<std::size_t>(n));
            }
            atomarray_wrunlock(value);
            if (!ok) return -1;
        }
    } catch (const std::bad_alloc &) {
        object_error(x, "%s: out of memory", what);
        return -1;
    }
    touch_and_notify(x, vsyms().size);
    return 0;
}

long do_delete(object *x, long ac, atom *av) {
    if (list_count(ac, av) < 1) return -1;
    op_args args;
    const long r = fun_atindex(x, av[0], element_op::remove, args);
    if (r == -2) object_error(x, "delete: out of memory");
    if (r != 0) return -1;
    // Clients are told first and the removed object is freed last, outside the locks. It is freed
    // only when the value owns its children; otherwise it belongs to someone else.
    touch_and_notify(x, vsyms().size);
    if (args.result.type == ATOM_OBJ && args.result.value.w_obj && (value_of(x)->flags & ATOMARRAY_FLAG_FREECHILDREN))
        freeobject(args.result.value.w_obj);
    return 0;
}

// The first atom is the index and the second the element; further ones are converted but not used,
// and the list frees them. "insert 2 foo bar" puts foo at 2 and drops bar.
long do_store(object *x, long ac, atom *av, element_op op, const char *what) {
    if (list_count(ac, av) < 2) return -1;
    try {
        converted list(ac, av);
        // Tested again because conversion may return fewer atoms than came in.
        if (list.atoms.size() < 2) return -1;
        op_args args;
        args.value = list.atoms[1];
        const long r = fun_atindex(x, list.atoms[0], op, args);
        if (r == -2) object_error(x, "%s: out of memory", what);
        if (r != 0) return -1;
        // Only after success does the element belong to the value. On every earlier return the
        // list still owns it and frees its clone.
        list.handed_over(1, 1);
    } catch (const std::bad_alloc &) {
        object_error(x, "%s: out of memory", what);
        return -1;
    }
    touch_and_notify(x, vsyms().size);
    return 0;
}

// The box keeps the same array object, so the name and anything else sharing the value stay bound
// to it. Clients are told even when there is no value.
void do_clear(object *x) {
    if (t_atomarray *value = value_of(x)) {
        box_hold hold(x);
        atomarray_dispose(value);
    }
    touch_and_notify(x, vsyms().size);
}

// --- Binding a name ----------------------------------------------------------------------------

const value_ops<t_atomarray> &array_ops() {
    // This table lets the generic bind_name work on arrays: find, make, register, name, release. A
    // new value owns its children and uses a lock, which the free and lock steps in this code
    // check by flag. The entries are positional.
    static const value_ops<t_atomarray> ops{
        arrayobj_findregistered_retain,
        [] { return atomarray_newflags(0, nullptr, ATOMARRAY_FLAG_FREECHILDREN | ATOMARRAY_FLAG_USELOCK); },
        arrayobj_register,
        arrayobj_namefromptr,
        arrayobj_release,
        "array",
        vsyms().size};
    return ops;
}

using array_road = input_road<arrayobj_setatoms>;

}  // namespace

extern "C" {

t_qor_err arrayobj_setattr_name(object *x, object *, long ac, atom *av) {
    // Both fields are passed by address because binding may replace the value together with the
    // name, so a pointer from value_of should not be kept across a name change.
    t_arrayobj *b = as_box(x);
    return bind_name(x, &b->value, &b->name, ac, av, array_ops());
}

t_qor_err arrayobj_getattr_size(object *x, object *, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0) return -1;
    long n = 0;
    {
        // The value pointer is read under the hold as well as the size, so that both belong to the
        // same moment. The wrapper's "length" attribute uses this getter too.
        box_hold hold(x);
        if (t_atomarray *v = value_of(x)) n = atomarray_getsize(v);
    }
    atom_setlong(*av, n);
    return 0;
}

// --- Registry ----------------------------------------------------------------------------------

t_atomarray *arrayobj_findregistered_clone(symbol *name) {
    // The retained reference keeps the array alive during the clone even if its box lets it go
    // meanwhile. The caller owns the copy; an unknown name gives null.
    t_atomarray *a = arrayobj_findregistered_retain(name);
    if (!a) return nullptr;
    t_atomarray *copy = atomarray_clone(a);
    arrayobj_release(a);
    return copy;
}

long arrayobj_cloneatoms_reducing(t_atomarray *a, long *ac, atom **av) {
    // The null means that objects made while reducing are not reported. arrayobj_atoms passes a
    // list there instead, since it has to free them after sending.
    return qor::kernel::array_reduce_atoms(a, ac, av, nullptr);
}

// --- The atom cache ----------------------------------------------------------------------------

atom *arrayobj_acquireatomcache_ext(object *x, long count, symbol *key) {
    // Unlike borrow, this refuses when the object has no cache under the key. A list obtained here
    // must be given back with the same key: under another one give_back_to would not recognise the
    // buffer, and would free it instead of unlocking it.
    if (!x || count <= 0 || !cache_of(x, key)) return nullptr;
    return borrow(x, count, key);
}

void arrayobj_releaseatomcache_ext(object *x, atom *av, symbol *key) {
    if (x) give_back(x, av, key);
}

// --- The input road ----------------------------------------------------------------------------

long arrayobj_setatoms(object *x, symbol *s, long ac, atom *av, long kind) {
    if (!x) return -1;
    return qor::objects::values::setatoms_through(x, processor_of(x), s, ac, av, kind);
}

}  // extern "C"

namespace qor::objects::values {

long setatoms_through(object *x, void (*proc)(object *, long, atom *, long), symbol *s, long ac, atom *av,
                      long kind) {
    empty_array_placeholder();
    empty_string_placeholder();
    ac = list_count(ac, av);
    long n = ac + (s ? 1 : 0);
    // An input with no atoms still reaches the processor, with a null list, though the result is
    // -1.
    if (n == 0) {
        proc(x, 0, nullptr, kind);
        return -1;
    }
    // The atoms of an array value go through as they are: words such as "emptyarray" inside it
    // stay plain symbols, and the symbol s is not passed on. Returning here also means no cache is
    // borrowed, so arrayobj_array can hold the same cache during this call.
    if (kind == ARRAYOBJ_KIND_ARRAY) {
        proc(x, ac, av, kind);
        return 0;
    }
    const value_symbols &sy = vsyms();
    // A few atoms (a number, a short list: most inputs) are copied on the
    // stack; longer lists borrow the box's cache.
    atom local[kLocalInputAtoms];
    std::optional<input_cache> cache;
    atom *list = local;
    if (n > kLocalInputAtoms) list = cache.emplace(x, sy.atomcache_setatoms).borrow(n);
    if (!list) {
        object_error(x, "out of memory for a list of %ld atoms", n);
        return -1;
    }
    long k = 0;
    // The message name becomes the first atom: foo with arguments 1 2 has ac 2 and n 3, and the
    // list is foo 1 2.
    if (s) atom_setsym(list + k++, s);
    if (ac > 0) std::memcpy(static_cast<void *>(list + k), av, static_cast<size_t>(ac) * sizeof(atom));
    if (is_arraywrap(x)) n = keep_script_atoms(list, n);
    // A word standing alone is special: "emptyarray" gives no atoms at all, and "nestedarray"
    // gives one atom that is an empty array. In a longer list, "emptyarray 1" gives an empty array
    // followed by 1.
    if (n == 1 && is_placeholder(list[0], sy.emptyarray))
        n = 0;
    else if (n == 1 && is_placeholder(list[0], sy.nestedarray))
        atom_setobj(list, empty_array_placeholder());
    else
        set_placeholders(list, n);
    proc(x, n, n > 0 ? list : nullptr, kind);
    // Goes through the retained cache and not through x, because the processor may have freed the
    // box by now.
    if (cache) cache->give_back(list);
    return 0;
}

}  // namespace qor::objects::values

namespace {

// Replaces the value's atoms (its write lock held) with clones of the list;
// room first, so that no memory means the value as it was.
bool store_clones_nolock(object *x, t_atomarray *value, long n, atom *av) {
    // Only the difference is asked for: a value of 3 atoms taking a list of 5 needs room for 2
    // more. A list that is no longer than the value skips this step.
    if (n > value->count && !room_for(x, value, n - static_cast<long>(value->count), "array")) return false;
    if (atomarray_setatoms_clone_nolock(value, n, av) == 0) return true;
    object_error(x, "array: out of memory for %ld atoms", n);
    return false;
}

// After the value of an array box or wrapper changed: the size touched, the
// clients told, and for a box, when the change came through the left inlet,
// the value announced.
void stored(object *x) {
    touch_and_notify(x, vsyms().size);
    if (is_array_box(x) && !through_right_inlet(x)) send_array(x);
}

// The road of a named value into the box's own processor without the atom
// cache: the value's atoms are cloned straight into the box's value (for an
// array.* box with the default processor, the value of the inlet it came
// through) while the named value's read lock is held. The value's own lock
// is only tried, never waited for (two values sent to each other on two
// threads would otherwise wait for each other); false when it is busy or the
// box has another processor, and the road through the atom cache serves.
bool store_directly(object *x, t_atomarray *named) {
    const method own_processor = zgetfn(x, vsyms().atomproc);
    // Both the box and the wrapper register this processor, so the test covers the two classes of
    // this code; any other object takes the inlet branch.
    const bool array_box = own_processor == as_method(arrayobj_atomproc);
    long inlet = 0;
    t_atomarray *value = nullptr;
    if (array_box) {
        value = value_of(x);
    } else {
        inlet = proxy_getinlet(x);
        if (inlet < 0) inlet = 0;
        // A processor of the box's own may leave the left inlet to the
        // default one (its class says so).
        static symbol *const left_default = gensym(ARRAYOBJ_LEFT_DEFAULT);
        qorclass *c = object_class(x);
        if (own_processor && !(inlet == 0 && c && class_extra_lookup(c, left_default))) return false;
        value = arrayobj_inlet_value(x, inlet);
    }
    // An array sent to itself would need its read lock and its write lock at once. The road
    // through the cache copies the atoms out first and lets go of the read lock before writing.
    if (!value || value == named) return false;
    box_hold hold(x);
    systhread_rwlock own = (value->flags & ATOMARRAY_FLAG_USELOCK) ? value->lock : nullptr;
    atomarray_rdlock(named);
    // A failed try must undo the read lock before leaving, and nothing has been changed yet, so
    // the caller can start over through the cache.
    if (own && systhread_rwlock_trywrlock(own) != 0) {
        atomarray_rdunlock(named);
        return false;
    }
    const bool ok = store_clones_nolock(x, value, static_cast<long>(named->count), named->atoms);
    if (own) systhread_rwlock_wrunlock(own);
    atomarray_rdunlock(named);
    // The hold ends before the steps below, which send messages out: these may come back into this
    // box or set off work that takes the hold on another thread.
    hold.release();
    if (ok && array_box) stored(x);
    if (ok && !array_box && inlet == 0) call_bang(x);
    // True even when the clones did not fit in memory: the error has been reported, and a second
    // try through the cache would only repeat it.
    return true;
}

}  // namespace

extern "C" {

// The atoms of a named value are copied under its read lock, with nested
// values cloned, before the processor sees them: another thread may change
// the value (and move or free its atoms) as soon as the lock is let go.
void arrayobj_array(object *x, symbol *, long ac, atom *av) {
    // Only a single symbol that names a registered array is looked up. Anything else goes to the
    // processor as plain atoms, still marked as an array. The lookup adds a reference, which each
    // path below releases.
    t_atomarray *named =
        list_count(ac, av) == 1 && av[0].type == ATOM_SYM ? arrayobj_findregistered_retain(av[0].value.w_sym) : nullptr;
    if (!named) {
        arrayobj_setatoms(x, nullptr, ac, av, ARRAYOBJ_KIND_ARRAY);
        return;
    }
    if (store_directly(x, named)) {
        arrayobj_release(named);
        return;
    }
    // Declared before the processor runs and kept to the end of the method, so the list can be
    // given back even if the box has been freed.
    input_cache cache(x, vsyms().atomcache_setatoms);
    atom *list = nullptr;
    long n = 0;
    bool nested = false;
    atomarray_rdlock(named);
    n = static_cast<long>(named->count);
    if (n > 0) {
        list = cache.borrow(n);
        if (list) {
            // This copies pointers only, so the loop replaces each nested object with a clone
            // while the read lock still keeps the originals alive.
            std::memcpy(static_cast<void *>(list), named->atoms, static_cast<size_t>(n) * sizeof(atom));
            for (long i = 0; i < n; ++i)
                if (list[i].type == ATOM_OBJ && list[i].value.w_obj) {
                    nested = true;
                    list[i].value.w_obj = static_cast<object *>(object_clone(list[i].value.w_obj));
                }
        }
    }
    // Lock and reference are let go before the processor is called, since it may send messages
    // that lead back to the same named value.
    atomarray_rdunlock(named);
    arrayobj_release(named);
    if (n > 0 && !list) {
        object_error(x, "array: out of memory for %ld atoms", n);
        return;
    }
    arrayobj_setatoms(x, nullptr, n, list, ARRAYOBJ_KIND_ARRAY);
    // The clones belong to this method, so a processor must copy what it wants to keep. They are
    // freed before the list is given back, because afterwards another borrower may overwrite the
    // atoms.
    if (nested) free_objects(list, n);
    cache.give_back(list);
}

// Call this on a class that is set up but not yet registered. The flags are opt-outs: 0 installs
// every input in the table, and each ARRAYOBJ_NO_ bit leaves one out, for a class that handles
// that message itself or not at all.
void arrayobj_setupclass(qorclass *c, long incount, long outcount, long flags) {
    if (!c) return;
    arrayobj_support_init();
    c->flags |= kReferenceClassFlag;
    // A class that takes arrays by name takes them at every inlet: a cord
    // into one of its proxy inlets hands over the name, not a cast that
    // turns nested values into names dying with the send.
    if (!(flags & ARRAYOBJ_NO_ARRAY)) c->flags |= CLASS_FLAG_REFERENCE;
    struct entry {
        long bit;
        method fn;
        const char *name;
        short type;
    };
    const entry inputs[] = {
        {ARRAYOBJ_NO_INT, as_method(array_road::int_in), "int", ARG_LONG},
        {ARRAYOBJ_NO_FLOAT, as_method(array_road::float_in), "float", ARG_FLOAT},
        {ARRAYOBJ_NO_LIST, as_method(array_road::list_in), "list", ARG_ATOMS},
        {ARRAYOBJ_NO_ANYTHING, as_method(array_road::anything_in), "anything", ARG_ATOMS},
        {ARRAYOBJ_NO_DICTIONARY,
         as_method(array_road::named_in<t_dictionary, dictobj_findregistered_retain, dictobj_release,
                                        ARRAYOBJ_KIND_DICTIONARY>),
         "dictionary", ARG_ATOMS},
        {ARRAYOBJ_NO_ARRAY, as_method(arrayobj_array), "array", ARG_ATOMS},
        {ARRAYOBJ_NO_STRING,
         as_method(array_road::named_in<t_string, stringobj_findregistered_retain, stringobj_release,
                                        ARRAYOBJ_KIND_STRING>),
         "string", ARG_ATOMS},
        {ARRAYOBJ_NO_INLETINFO, as_method(stdinletinfo), "inletinfo", ARG_DIRECT},
    };
    for (const entry &e : inputs)
        if (!(flags & e.bit)) class_addmethod(c, e.fn, e.name, e.type, 0);
    const value_symbols &s = vsyms();
    // The number is stored as the pointer value, which class_count reads back. A count of 0 needs
    // no entry, as a missing one reads as 0.
    if (incount > 0) class_extra_store(c, s.arrayobj_incount, reinterpret_cast<object *>(incount));
    if (outcount > 0) class_extra_store(c, s.arrayobj_outcount, reinterpret_cast<object *>(outcount));
    chain_free_function(c, s.arrayobj_freefn, as_method(arrayobj_freeobject));
}

// --- The atom processor of the box and the wrapper ---------------------------------------------

void arrayobj_atomproc(object *x, long ac, atom *av, long) {
    t_atomarray *value = value_of(x);
    if (!value) return;
    bool ok = false;
    {
        box_hold hold(x);
        atomarray_wrlock(value);
        // The atoms are cloned, so the list and its objects remain the sender's. On failure the
        // value keeps its old atoms, and nobody is told of a change.
        ok = store_clones_nolock(x, value, list_count(ac, av), av);
        atomarray_wrunlock(value);
    }
    // Called after the lock and hold are gone, since it notifies clients and may send the array
    // out.
    if (ok) stored(x);
}

// --- Text --------------------------------------------------------------------------------------

t_string *arrayobj_atomarray_stringify(t_atomarray *a) {
    // The caller owns the new string. When the array gives no text, the string reads as an empty
    // array.
    if (!a) return nullptr;
    long size = 0;
    char *text = nullptr;
    atomarray_getvaluetext(a, &size, &text);
    t_string *s = string_new(text ? text : "[ ]");
    sysmem_freeptr(text);
    return s;
}

t_atomarray *arrayobj_parse(void *, void *, const atom *text) {
    // Stands in for a missing atom, or one that is neither a string nor a symbol, so parsing
    // nothing gives an empty array and not an error.
    const char *t = "[]";
    if (text) {
        if (const char *st = string_text(*text))
            t = st;
        else if (text->type == ATOM_SYM && text->value.w_sym)
            t = text->value.w_sym->name;
    }
    atom result{};
    if (read_json_value(t, &result) != 0) {
        // Not JSON: plain atoms.
        t_atomarray *a = atomarray_newflags(0, nullptr, ATOMARRAY_FLAG_FREECHILDREN);
        if (!a) return nullptr;
        read_plain_atoms(t, [](atom *w, void *arg) { atomarray_appendatom(static_cast<t_atomarray *>(arg), w); }, a);
        return a;
    }
    // A lone value becomes the single element of a new array: "5" gives an array holding 5. An
    // array is returned itself, not wrapped again. In both cases the caller owns the result.
    switch (result.type) {
        case ATOM_LONG:
        case ATOM_FLOAT:
        case ATOM_SYM: return atomarray_newflags(1, &result, ATOMARRAY_FLAG_FREECHILDREN);
        case ATOM_OBJ:
            if (is_array(result.value.w_obj)) {
                auto *a = reinterpret_cast<t_atomarray *>(result.value.w_obj);
                // The flag is added to those already set, so that freeing the result later also
                // frees its nested objects.
                atomarray_flags(a, atomarray_getflags(a) | ATOMARRAY_FLAG_FREECHILDREN);
                return a;
            }
            if (is_string(result.value.w_obj) || is_dictionary(result.value.w_obj))
                return atomarray_newflags(1, &result, ATOMARRAY_FLAG_FREECHILDREN);
            freeobject(result.value.w_obj);
            break;
        default: break;
    }
    object_error(nullptr, "could not parse text to arrayobj");
    return nullptr;
}

long arrayobj_parse_impl(object *x, const atom *text, long notify) {
    t_atomarray *value = x ? value_of(x) : nullptr;
    if (!value) return -1;
    // Parsing happens before any lock, so long text does not block other users of the value, and
    // text that cannot be parsed leaves the value as it was.
    t_atomarray *parsed = arrayobj_parse(nullptr, nullptr, text);
    if (!parsed) return -1;
    {
        box_hold hold(x);
        atomarray_wrlock(value);
        // The parsed atoms move into the value: the parsed array lets go of
        // them without freeing their objects.
        const bool ok = atomarray_setatoms_nolock(value, static_cast<long>(parsed->count), parsed->atoms) == 0;
        // Cleared only after the move worked. On failure the parsed array still owns its objects,
        // and freeing it below takes them along.
        if (ok) atomarray_clear(parsed);
        atomarray_wrunlock(value);
        if (!ok) {
            freeobject(&parsed->ob);
            object_error(x, "parse: out of memory");
            return -1;
        }
    }
    freeobject(&parsed->ob);
    if (notify) touch_and_notify(x, vsyms().size);
    return 0;
}

long arrayobj_parse_index(const atom *index, t_atom_long *path, long *n) {
    if (!index || !n) return -1;
    std::vector<t_atom_long> steps;
    try {
        if (!read_path(*index, steps)) return -1;
    } catch (const std::bad_alloc &) {
        return -1;
    }
    // On entry n is the room in path; on return it is the full length, which may be larger.
    // "1[2][3]" with room for 2 writes 1 and 2 and sets n to 3. A null path just asks for the
    // length.
    const long room = path ? *n : 0;
    for (long i = 0; i < room && i < static_cast<long>(steps.size()); ++i) path[i] = steps[static_cast<size_t>(i)];
    *n = static_cast<long>(steps.size());
    return 0;
}

}  // extern "C"

// --- The array box and the script wrapper ------------------------------------------------------

namespace {

void dumpout(object *x, symbol *s, long ac, atom *av) { object_obex_dumpout(x, s, ac, av); }

}  // namespace

extern "C" {

void *arrayobj_new(symbol *s, long ac, atom *av) {
    const value_symbols &sy = vsyms();
    // Both classes share this constructor and the symbol they were made by tells them apart.
    // Anything but "arraywrap" makes a box.
    const bool wrapper = s == sy.arraywrap;
    long plain = 0;
    auto *b = new_value_box<t_arrayobj>(wrapper ? g_arraywrap_class : g_array_class, ac, av, &plain,
                                        arrayobj_setattr_name);
    if (!b) return nullptr;
    object *x = &b->ob;
    // Comes before the first input, so that a long list of starting atoms can already borrow from
    // the cache.
    attach_cache(x, sy.atomcache_setatoms);
    // Runs before the outlets exist, so the starting value is stored without being sent:
    // send_array finds no array outlet yet.
    if (plain > 0) arrayobj_setatoms(x, nullptr, plain, av, ARRAYOBJ_KIND_ANYTHING);
    if (wrapper) return b;
    // Outlets are made from right to left, so dumpout, made first, is the rightmost and the array
    // outlet the leftmost. arrayobj_assist numbers them from the left and has to match.
    object *out = static_cast<object *>(outlet_new(x, nullptr));
    object_obex_store(x, sy.dumpout, out);
    b->atoms_outlet = outlet_new(x, nullptr);
    b->array_outlet = outlet_new(x, "array");
    b->proxy = proxy_new(x, 1, &b->inletnum);
    return b;
}

void arrayobj_free(object *x) {
    t_arrayobj *b = as_box(x);
    // The value is released, not freed, because other users of the name may still hold it. The
    // pointers are cleared so that anything running later in the free chain finds none.
    if (b->value) arrayobj_release(b->value);
    b->value = nullptr;
    if (b->proxy) freeobject(static_cast<object *>(b->proxy));
    b->proxy = nullptr;
}

void arrayobj_bang(object *x) { send_array(x); }

void arrayobj_atoms(object *x) {
    t_atomarray *value = value_of(x);
    if (!value || atomarray_getsize(value) == 0) return;
    long n = 0;
    atom *av = nullptr;
    // Collects the objects made for this one send. They must live until send_atoms returns, as the
    // outgoing atoms may point at them.
    std::vector<object *> made;
    if (qor::kernel::array_reduce_atoms(value, &n, &av, &made) != 0) {
        object_error(x, "atoms: out of memory");
        return;
    }
    send_atoms(x, as_box(x)->atoms_outlet, n, av, "atoms");
    for (object *o : made) freeobject(o);
    sysmem_freeptr(av);
}

void arrayobj_clear(object *x) { do_clear(x); }

void arrayobj_shrink(object *x) {
    if (t_atomarray *value = value_of(x)) atomarray_shrink(value);
}

void arrayobj_reserve(object *x, symbol *, long ac, atom *av) {
    t_atomarray *value = value_of(x);
    if (!value || list_count(ac, av) < 1) return;
    const atom &a = av[0];
    if (a.type == ATOM_FLOAT && !std::isfinite(a.value.w_float)) {
        object_error(x, "reserve: the count is not a number");
        return;
    }
    // A float is converted with saturation, so a huge one lands at the end of the integer range
    // and is refused by the limit below. Any other kind of atom becomes -1 and gets the "0 or
    // more" error.
    const t_atom_long n = a.type == ATOM_LONG    ? a.value.w_long
                          : a.type == ATOM_FLOAT ? qor::kernel::saturate_to_long(a.value.w_float)
                                                 : -1;
    if (n < 0) {
        object_error(x, "reserve: the count must be 0 or more");
        return;
    }
    if (n > kMaxListAtoms) {
        object_error(x, "reserve: %lld atoms are more than an array holds", static_cast<long long>(n));
        return;
    }
    bool ok = true;
    {
        box_hold hold(x);
        atomarray_wrlock(value);
        // Shrinking below the current count drops atoms, so their objects are freed first while
        // they can still be reached: with 5 atoms and a count of 3, those at 3 and 4.
        if (n < value->count) free_tail_nolock(value, n);
        ok = atomarray_realloc_nolock(value, static_cast<long>(n), 0, 1) == 0;
        atomarray_wrunlock(value);
    }
    if (!ok) object_error(x, "reserve: out of memory for %lld atoms", static_cast<long long>(n));
    touch_and_notify(x, vsyms().size);
}

void arrayobj_prepend(object *x, symbol *, long ac, atom *av) { do_addatoms(x, ac, av, true, "prepend"); }
void arrayobj_append(object *x, symbol *, long ac, atom *av) { do_addatoms(x, ac, av, false, "append"); }
void arrayobj_delete(object *x, symbol *, long ac, atom *av) { do_delete(x, ac, av); }
void arrayobj_insert(object *x, symbol *, long ac, atom *av) { do_store(x, ac, av, element_op::insert, "insert"); }
void arrayobj_replace(object *x, symbol *, long ac, atom *av) {
    do_store(x, ac, av, element_op::replace, "replace");
}

void arrayobj_get(object *x, symbol *s, long ac, atom *av) {
    if (list_count(ac, av) < 1) return;
    op_args args;
    const long r = fun_atindex(x, av[0], element_op::get, args);
    atom out[2];
    out[0] = av[0];
    if (r == 0) out[1] = args.result;
    // The answer goes out under the name the message came in with, followed by the index as it was
    // sent. The element follows only when the index is valid, so a receiver can tell a miss by the
    // single argument.
    dumpout(x, s ? s : vsyms().get, r == 0 ? 2 : 1, out);
    // Released after the send, because the element in out may depend on this object.
    if (args.release) object_release(args.release);
}

long arrayobj_getvalueof(object *x, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0) return -1;
    // This is the box's own array, not a copy, and no reference is added. arrayobj_setvalueof
    // clones what it finds in such an atom.
    atom_setobj(*av, value_of(x));
    return 0;
}

long arrayobj_setvalueof(object *x, long ac, atom *av) {
    ac = list_count(ac, av);
    if (ac > 0 && atom_is(av[0], vsyms().atomarray)) {
        t_atomarray *value = value_of(x);
        if (!value) return -1;
        {
            box_hold hold(x);
            atomarray_clone_to_existing(reinterpret_cast<t_atomarray *>(av[0].value.w_obj), value);
            // Sets the flags a box's value needs, owned children and a lock, whatever the clone
            // brought with it.
            atomarray_flags(value, ATOMARRAY_FLAG_FREECHILDREN | ATOMARRAY_FLAG_USELOCK);
        }
        send_array(x);
        return 0;
    }
    long size = 0;
    char *text = nullptr;
    // Atoms other than an array are joined to text and parsed, so a value saved as text can be
    // read back. Only if that fails do the atoms themselves go in as a list; blank text changes
    // nothing.
    if (ac > 0) atom_gettext(ac, av, &size, &text, ATOMTEXT_NOQUOTES | ATOMTEXT_NOESCAPE);
    const bool empty = !text || !text[0];
    if (!empty && value_of(x)) {
        atom t;
        atom_setsym(&t, gensym(text));
        if (arrayobj_parse_impl(x, &t, 0) == 0) {
            sysmem_freeptr(text);
            return 0;
        }
    }
    sysmem_freeptr(text);
    if (!empty) arrayobj_setatoms(x, nullptr, ac, av, ARRAYOBJ_KIND_LIST);
    return 0;
}

void arrayobj_assist(object *, void *, long io, long index, char *s) {
    static const char *const inlets[] = {"messages in", "set array value, messages in"};
    static const char *const outlets[] = {"arrayobj out", "atoms out", "dumpout"};
    if (!s) return;
    const char *t = io == 1 ? (index >= 0 && index < 2 ? inlets[index] : "")
                            : (index >= 0 && index < 3 ? outlets[index] : "");
    std::snprintf(s, 500, "%s", t);
}

// --- Wrapper methods: they answer in the result atom ---------------------------------------------

t_qor_err arraywrap_clear(object *x, symbol *, long, atom *, atom *) {
    do_clear(x);
    return 0;
}

t_qor_err arraywrap_get(object *x, symbol *, long, atom *, atom *rv) {
    t_atomarray *value = value_of(x);
    t_atomarray *copy = value ? atomarray_clone(value) : nullptr;
    // The copy belongs to the script and is not shared under a name, so it owns its children but
    // is not flagged to use a lock.
    if (copy) atomarray_flags(copy, ATOMARRAY_FLAG_FREECHILDREN);
    return answer_object(rv, reinterpret_cast<object *>(copy));
}

t_qor_err arraywrap_set(object *x, symbol *, long ac, atom *av, atom *rv) {
    arrayobj_setatoms(x, nullptr, ac, av, ARRAYOBJ_KIND_LIST);
    if (rv) rv->type = ATOM_NONE;
    return 0;
}

t_qor_err arraywrap_at(object *x, symbol *, long ac, atom *av, atom *rv) {
    t_atomarray *value = value_of(x);
    atom got{};
    bool ok = false;
    // Takes plain numbers only, not paths, and a negative index is refused here instead of
    // counting from the end as in fun_atindex.
    if (value && list_count(ac, av) >= 1 && (av[0].type == ATOM_LONG || av[0].type == ATOM_FLOAT)) {
        const t_atom_long i = qor::objects::atom_int_value(av);
        box_hold hold(x);
        atomarray_rdlock(value);
        if (i >= 0 && i < value->count) {
            got = value->atoms[i];
            // Cloned under the read lock, so the answer stays good if another thread changes the
            // value right after. The clone belongs to whoever gets rv, and is freed below when
            // there is no rv.
            if (got.type == ATOM_OBJ && got.value.w_obj)
                got.value.w_obj = static_cast<object *>(object_clone(got.value.w_obj));
            ok = true;
        }
        atomarray_rdunlock(value);
    }
    if (!ok) {
        if (rv) rv->type = ATOM_NONE;
        return -1;
    }
    if (rv)
        *rv = got;
    else if (got.type == ATOM_OBJ && got.value.w_obj)
        freeobject(got.value.w_obj);
    return 0;
}

t_qor_err arraywrap_prepend(object *x, symbol *, long ac, atom *av, atom *) {
    return do_addatoms(x, ac, av, true, "prepend");
}
t_qor_err arraywrap_append(object *x, symbol *, long ac, atom *av, atom *) {
    return do_addatoms(x, ac, av, false, "append");
}
t_qor_err arraywrap_delete(object *x, symbol *, long ac, atom *av, atom *) { return do_delete(x, ac, av); }
t_qor_err arraywrap_insert(object *x, symbol *, long ac, atom *av, atom *) {
    return do_store(x, ac, av, element_op::insert, "insert");
}
t_qor_err arraywrap_replace(object *x, symbol *, long ac, atom *av, atom *) {
    return do_store(x, ac, av, element_op::replace, "replace");
}

t_qor_err arraywrap_stringify(object *x, symbol *, long, atom *, atom *rv) {
    t_atomarray *value = value_of(x);
    return answer_object(rv, reinterpret_cast<object *>(value ? arrayobj_atomarray_stringify(value) : nullptr));
}

t_qor_err arraywrap_parse(object *x, symbol *, long ac, atom *av, atom *) {
    // Without arguments this empty atom is parsed, which reads as "[]" and so leaves the value
    // with no atoms.
    atom none{};
    return arrayobj_parse_impl(x, list_count(ac, av) > 0 ? av : &none, 1) == 0 ? 0 : -1;
}

t_atomarray *arraywrap_getatomarray(object *x) { return value_of(x); }

long arrayobj_atomex_constructor(object *) { return 1; }

// --- Classes -------------------------------------------------------------------------------------

namespace {

// "size" is read through its getter alone (under the value's lock); its
// field is a placeholder the getter never reads.
void add_name_and_size(qorclass *c) {
    class_addattr(c, attr_offset_new("name", gensym("symbol"), 0, nullptr, as_method(arrayobj_setattr_name),
                                     static_cast<long>(offsetof(t_arrayobj, name))));
    class_addattr(c, attr_offset_new("size", gensym("long"), 0x202, as_method(arrayobj_getattr_size), nullptr,
                                     static_cast<long>(offsetof(t_arrayobj, inletnum))));
}

void add_shared_methods(qorclass *c) {
    // This name is what processor_of and store_directly look up. Without it, inputs would go to
    // the default processor, and store_directly would not take the object for an array box.
    class_addmethod(c, as_method(arrayobj_atomproc), "atomproc", ARG_DIRECT, 0);
    class_addmethod(c, as_method(arrayobj_getvalueof), "getvalueof", ARG_DIRECT, 0);
    class_addmethod(c, as_method(arrayobj_setvalueof), "setvalueof", ARG_DIRECT, 0);
}

qorclass *make_array_class() {
    qorclass *c = class_new("array", as_method(arrayobj_new), as_method(arrayobj_free),
                            static_cast<long>(sizeof(t_arrayobj)), nullptr, ARG_ATOMS, 0);
    if (!c) return nullptr;
    // With no opt-out bits the class gets every standard input. Counts of 0 store no entries.
    arrayobj_setupclass(c, 0, 0, 0);
    const struct {
        method fn;
        const char *name;
        short type;
    } methods[] = {
        {as_method(arrayobj_bang), "bang", ARG_NONE},        {as_method(arrayobj_atoms), "atoms", ARG_NONE},
        {as_method(arrayobj_clear), "clear", ARG_NONE},      {as_method(arrayobj_shrink), "shrink", ARG_NONE},
        {as_method(arrayobj_reserve), "reserve", ARG_ATOMS}, {as_method(arrayobj_prepend), "prepend", ARG_ATOMS},
        {as_method(arrayobj_append), "append", ARG_ATOMS},   {as_method(arrayobj_delete), "delete", ARG_ATOMS},
        {as_method(arrayobj_insert), "insert", ARG_ATOMS},   {as_method(arrayobj_replace), "replace", ARG_ATOMS},
        {as_method(arrayobj_get), "get", ARG_ATOMS},         {as_method(object_obex_dumpout), "dumpout", ARG_DIRECT},
        {as_method(arrayobj_assist), "assist", ARG_DIRECT},
    };
    for (const auto &m : methods) class_addmethod(c, m.fn, m.name, m.type, 0);
    add_shared_methods(c);
    add_name_and_size(c);
    class_attr_addattr_parse(c, "name", "label", gensym("symbol"), 0, "Array Name");
    return c;
}

qorclass *make_arraywrap_class() {
    qorclass *c = class_new("arraywrap", as_method(arrayobj_new), as_method(arrayobj_free),
                            static_cast<long>(sizeof(t_arrayobj)), nullptr, ARG_ATOMS, 0);
    if (!c) return nullptr;
    arrayobj_setupclass(c, 0, 0, 0);
    // The last column is the atomex flag, which make_wrapper_class turns into an attribute on the
    // method.
    const returning_method returning[] = {
        {as_method(arraywrap_clear), "clear", false},     {as_method(arraywrap_get), "get", true},
        {as_method(arraywrap_set), "set", true},          {as_method(arraywrap_at), "at", true},
        {as_method(arraywrap_prepend), "prepend", true},  {as_method(arraywrap_append), "append", true},
        {as_method(arraywrap_delete), "delete", false},   {as_method(arraywrap_insert), "insert", true},
        {as_method(arraywrap_replace), "replace", true},  {as_method(arraywrap_stringify), "stringify", false},
        {as_method(arraywrap_parse), "parse", true},
    };
    make_wrapper_class(c, as_method(arrayobj_atomex_constructor), returning, std::size(returning));
    class_addmethod(c, as_method(arraywrap_getatomarray), "getatomarray", ARG_DIRECT, 0);
    add_shared_methods(c);
    add_name_and_size(c);
    class_addattr(c, attr_offset_new("length", gensym("long"), 0x202, as_method(arrayobj_getattr_size), nullptr,
                                     static_cast<long>(offsetof(t_arrayobj, inletnum))));
    class_attr_addattr_parse(c, "length", "alias", gensym("symbol"), 0, "size");
    return c;
}

}  // namespace

void arrayobj_initclass(void) {
    static bool done = false;
    if (done) return;
    // Set before the work, so a repeated call does nothing even when a class could not be
    // registered. Its slot then stays null, and the tests on g_array_class and g_arraywrap_class
    // answer false.
    done = true;
    const value_symbols &s = vsyms();
    register_class(g_array_class, make_array_class(), s.box);
    register_class(g_arraywrap_class, make_arraywrap_class(), s.nobox);
    register_class(g_cache_class,
                   class_new("arrayobj_atomcache", as_method(atomcache_new), as_method(atomcache_free),
                             static_cast<long>(sizeof(t_atomcache)), nullptr, 0),
                   s.nobox);
    array_internals_init();
}

}  // extern "C"
