// Named string values: the input road of every string box, the "string" box
// that holds one named string, the records and lock that string boxes share,
// the script-side "stringwrap", and the character search.
#include <cstring>
#include <iterator>
#include <vector>

#include "objects/values/string_boxes.h"

using qor::kernel::as_method;
using namespace qor::objects::values;

namespace {

// Turns whatever reaches a string box into text and stores it in a value that other boxes find by
// name. Input passes through stringobj_setatoms, then the class's atomproc or its default, then
// the class's stringproc or its default, so a class can take over at either step. The string box
// and the wrapper share the t_stringobj layout and hold one bound value, while other classes can
// keep their values in inlet and outlet records. The class globals are filled by
// stringobj_initclass and stringobj_support_init, which have to run before a box or record is
// made.
struct t_stringobj {
    // Has to stay the first member, because as_box casts an object pointer straight to
    // t_stringobj.
    object ob;
    // The box holds one reference to this value. bind_name swaps it together with name, and
    // stringobj_free gives it back.
    t_string *value;
    symbol *name;
    // The outlets and the proxy are made for the string box alone; stringobj_new returns before
    // them for a wrapper.
    void *atoms_outlet;
    void *string_outlet;
    void *proxy;
    long inletnum;
};

using t_stringobj_inlet = inlet_record<t_string>;
using t_stringobj_outlet = outlet_record<t_string>;

qorclass *g_string_class = nullptr;
qorclass *g_stringwrap_class = nullptr;
qorclass *g_inlet_class = nullptr;
qorclass *g_outlet_class = nullptr;

t_stringobj *as_box(object *x) { return reinterpret_cast<t_stringobj *>(x); }
// Guards the cast in as_box, since other classes' objects also run through the functions here. The
// null test on the class matters while the globals are still null: without it, an object with no
// class would match them.
bool is_value_box(object *x) {
    qorclass *c = object_class(x);
    return c && (c == g_string_class || c == g_stringwrap_class);
}
t_string *value_of(object *x) { return is_value_box(x) ? as_box(x)->value : nullptr; }

// Sends the name, not the text, so the receiver looks the value up in the registry. The class test
// keeps a wrapper silent, and the outlet test keeps a box silent while its constructor is still
// running.
void send_string(object *x) {
    t_stringobj *b = as_box(x);
    if (object_class(x) == g_string_class && b->string_outlet && b->name) outlet_string(b->string_outlet, b->name);
}

t_string *new_value() { return string_new_lock(""); }

const value_ops<t_string> &string_ops() {
    // The entries follow the field order of value_ops. bind_name works through them to reuse a
    // registered value or to create and register a new one.
    static const value_ops<t_string> ops{stringobj_findregistered_retain, new_value, stringobj_register,
                                         stringobj_namefromptr, stringobj_release, "string", vsyms().length};
    return ops;
}

const value_locks<t_string> &string_locks() {
    // Lambdas without captures convert to the plain function pointers that value_locks stores, so
    // the table needs no state of its own.
    static const value_locks<t_string> locks{
        stringobj_inlet_value,
        stringobj_outlet_value,
        [](t_string *s) { string_rdlock(s); },
        [](t_string *s) { string_rdunlock(s); },
        [](t_string *s) { string_wrlock(s); },
        [](t_string *s) { string_wrunlock(s); },
        vsyms().stringobj_incount,
        vsyms().stringobj_outcount};
    return locks;
}

using stringproc_fn = void (*)(object *, const char *);
using atomproc_fn = void (*)(object *, long, atom *, long);

// The second fork of the input road: a class with a stringproc receives the finished text, any
// other class gets it written to the value of the inlet it came through.
void set_text(object *x, const char *text) {
    if (method m = zgetfn(x, vsyms().stringproc))
        qor::kernel::fn_cast<stringproc_fn>(m)(x, text);
    else
        stringobj_stringproc_default(x, text);
}

// Adds the plain text of atoms in front of or after the value's text.
long add_text(object *x, long ac, atom *av, bool front) {
    t_string *value = value_of(x);
    // The script wrapper returns this result to its caller, so -1 stands for "no value or nothing
    // to add" as well as for lack of memory.
    if (!value || list_count(ac, av) < 1) return -1;
    char *text = stringobj_atoms_totext(ac, av);
    if (!text) {
        object_error(x, "out of memory");
        return -1;
    }
    // Atoms that come out as empty text count as success but leave the value alone, so listeners
    // are not told of a change that did not happen.
    if (!text[0]) {
        sysmem_freeptr(text);
        return 0;
    }
    // Held from reading the old text to storing the new one, so no other writer can change the
    // text in between. The calls inside are therefore the nolock variants.
    string_wrlock(value);
    if (front) {
        const char *old = value->text;
        const size_t a = std::strlen(text), b = old ? std::strlen(old) : 0;
        // Room for both texts and the closing zero: "ab" in front of "cd" gives a = 2, b = 2 and 5
        // bytes. No separator is put between them. The old text belongs to the value, so it is
        // copied out before the replacement.
        char *joined = sysmem_newptr(static_cast<long>(a + b + 1));
        if (joined) {
            std::memcpy(joined, text, a);
            if (b) std::memcpy(joined + a, old, b);
            joined[a + b] = 0;
            string_replace_nolock(value, joined);
            sysmem_freeptr(joined);
        }
    } else {
        string_append_nolock(value, text);
    }
    string_wrunlock(value);
    sysmem_freeptr(text);
    // Comes after the unlock because a listener may ask for the length, and
    // stringobj_getattr_length takes the read lock on this same value.
    touch_and_notify(x, vsyms().length);
    return 0;
}

void clear_text(object *x) {
    if (t_string *value = value_of(x)) string_clear(value);
    touch_and_notify(x, vsyms().length);
}

}  // namespace

extern "C" {

// --- Registry ----------------------------------------------------------------------------------

t_string *stringobj_findregistered_clone(symbol *name) {
    // The reference taken here keeps the value alive while it is cloned, even if its box goes away
    // meanwhile. The caller owns the copy and has to free it; an unknown name gives null.
    t_string *s = stringobj_findregistered_retain(name);
    if (!s) return nullptr;
    t_string *copy = string_clone(s);
    stringobj_release(s);
    return copy;
}

// --- Text of atoms -----------------------------------------------------------------------------

char *stringobj_atoms_totext(long ac, atom *av) {
    long size = 0;
    char *text = nullptr;
    // An empty list skips the conversion and ends as a one-byte empty string. Null is returned
    // only when even that byte cannot be allocated, so callers treat null as out of memory. The
    // caller frees the text with sysmem_freeptr.
    if (list_count(ac, av) > 0)
        atom_gettext(ac, av, &size, &text, ATOMTEXT_NOQUOTES | ATOMTEXT_NOESCAPE | ATOMTEXT_LINEMODE);
    if (!text) {
        text = sysmem_newptr(1);
        if (text) text[0] = 0;
    }
    return text;
}

// --- The input road ----------------------------------------------------------------------------

long stringobj_setatoms(object *x, symbol *s, long ac, atom *av, long kind) {
    ac = list_count(ac, av);
    // An empty list without a selector carries no input and is refused, so it does not clear the
    // value. A selector alone is enough to go on.
    if (!x || (ac == 0 && !s)) return -1;
    const value_symbols &sy = vsyms();
    std::vector<atom> list;
    try {
        // Reserves for every argument plus a possible selector, so the insertions below cannot
        // reallocate and this is the one place where the list can run out of memory.
        list.reserve(static_cast<size_t>(ac) + 1);
    } catch (const std::bad_alloc &) {
        object_error(x, "out of memory for a list of %ld atoms", ac);
        return -1;
    }
    // The selector becomes the first atom: "foo 1 2" arrives as s = foo with ac = 2 and goes on as
    // a list of three atoms.
    if (s) {
        atom a;
        atom_setsym(&a, s);
        list.push_back(a);
    }
    list.insert(list.end(), av, av + ac);
    for (atom &a : list) {
        const char *t = string_text(a);
        // The word is recognised both as a symbol, by pointer, and as a string object, by its
        // text. The replacement is made in the copied list, so the caller's atoms keep their
        // contents.
        if ((a.type == ATOM_SYM && a.value.w_sym == sy.emptystring) || (t && std::strcmp(t, "emptystring") == 0))
            atom_setobj(&a, empty_string_placeholder());
    }
    // The first fork of the input road. A class's atomproc sees the atoms and the kind of input;
    // the default drops the kind and reduces the atoms to text. The list lives only until this
    // function returns.
    if (method m = zgetfn(x, sy.atomproc))
        qor::kernel::fn_cast<atomproc_fn>(m)(x, static_cast<long>(list.size()), list.data(), kind);
    else
        stringobj_atomproc_default(x, static_cast<long>(list.size()), list.data(), kind);
    return 0;
}

// Owns the text for the length of the call, so a stringproc that wants to keep it has to make its
// own copy.
void stringobj_atomproc_default(object *x, long ac, atom *av, long) {
    char *text = stringobj_atoms_totext(ac, av);
    if (!text) {
        object_error(x, "out of memory");
        return;
    }
    set_text(x, text);
    sysmem_freeptr(text);
}

// The end of the road for the string box and the wrapper: the bound value is changed in place, so
// its name and everyone holding it stay valid. A null text is stored as an empty string.
void stringobj_stringproc(object *x, const char *text) {
    t_string *value = value_of(x);
    if (!value) return;
    string_replace(value, text ? text : "");
    touch_and_notify(x, vsyms().length);
    // Input at the right inlet only sets the value; the left inlet sets it and sends it on.
    if (!through_right_inlet(x)) send_string(x);
}

// The end of the road for classes without a stringproc, which keep one value for each inlet in
// their records.
void stringobj_stringproc_default(object *x, const char *text) {
    long i = proxy_getinlet(x);
    // A negative inlet number is taken as the leftmost inlet.
    if (i < 0) i = 0;
    t_string *value = stringobj_inlet_value(x, i);
    if (!value) return;
    // The same mutex that stringobj_lock_direct takes first, so a box that has locked its values
    // does not see an inlet change under it. It is released before the bang, which therefore runs
    // outside this lock.
    t_systhread_mutex m = box_mutex(x);
    if (m) systhread_mutex_lock(m);
    string_replace(value, text ? text : "");
    if (m) systhread_mutex_unlock(m);
    // Only the leftmost inlet triggers work. With "a" sent to inlet 1 and then "b" to inlet 0, the
    // box is banged once, with both values in place.
    if (i == 0) call_bang(x);
}

void stringobj_method_unsupported(object *x, symbol *s, long, atom *) {
    object_warn(x, "doesn't understand '%s'", s ? s->name : "");
}

// "dictionary" and "array" reach a class's "dictproc" or "arrayproc" with the
// named value, retained for the call.
void stringobj_dictionary(object *x, symbol *, long ac, atom *av) {
    method m = zgetfn(x, vsyms().dictproc);
    // Takes exactly one symbol, the name. Anything else, or a class without a dictproc, is ignored
    // without a message.
    if (!m || list_count(ac, av) != 1 || av[0].type != ATOM_SYM) return;
    if (t_dictionary *d = dictobj_findregistered_retain(av[0].value.w_sym)) {
        qor::kernel::fn_cast<void (*)(object *, t_dictionary *)>(m)(x, d);
        dictobj_release(d);
    }
}

void stringobj_array(object *x, symbol *, long ac, atom *av) {
    method m = zgetfn(x, vsyms().arrayproc);
    if (!m || list_count(ac, av) != 1 || av[0].type != ATOM_SYM) return;
    if (t_atomarray *a = arrayobj_findregistered_retain(av[0].value.w_sym)) {
        qor::kernel::fn_cast<void (*)(object *, t_atomarray *)>(m)(x, a);
        arrayobj_release(a);
    }
}

using string_road = qor::objects::values::input_road<stringobj_setatoms>;

// A named string arrives as a copy taken under its read lock: the box that
// owns it may be writing its next result on another thread meanwhile.
static long free_snapshot(t_string *s) {
    // The snapshot is a private clone that was never registered by this road, so it is freed
    // directly instead of being released. The long result is there to fit the Release parameter of
    // named_in.
    freeobject(reinterpret_cast<object *>(s));
    return 0;
}

void stringobj_setupclass(qorclass *c, long incount, long outcount, long flags) {
    if (!c) return;
    // Makes the record classes ready before any object of this class can ask for inlet or outlet
    // records.
    stringobj_support_init();
    c->flags |= kReferenceClassFlag;
    // A class that takes strings by name takes them at every inlet: a cord
    // into one of its proxy inlets hands over the name, not the text cast
    // to one symbol (cut to a symbol's length).
    if (!(flags & ARRAYOBJ_NO_STRING)) c->flags |= CLASS_FLAG_REFERENCE;
    // Each row pairs an input method with the flag bit by which a class opts out of it, for
    // instance to install its own.
    const struct {
        long bit;
        method fn;
        const char *name;
        short type;
    } inputs[] = {
        {ARRAYOBJ_NO_INT, as_method(string_road::int_in), "int", ARG_LONG},
        {ARRAYOBJ_NO_FLOAT, as_method(string_road::float_in), "float", ARG_FLOAT},
        {ARRAYOBJ_NO_LIST, as_method(string_road::list_in), "list", ARG_ATOMS},
        {ARRAYOBJ_NO_ANYTHING, as_method(string_road::anything_in), "anything", ARG_ATOMS},
        {ARRAYOBJ_NO_STRING,
         as_method(string_road::named_in<t_string, stringobj_findregistered_clone, free_snapshot,
                                         ARRAYOBJ_KIND_STRING>),
         "string", ARG_ATOMS},
        {ARRAYOBJ_NO_INLETINFO, as_method(stdinletinfo), "inletinfo", ARG_DIRECT},
    };
    for (const auto &e : inputs)
        if (!(flags & e.bit)) class_addmethod(c, e.fn, e.name, e.type, 0);
    const struct {
        long bit, unsupported;
        method fn;
        const char *name;
    } values[] = {
        {ARRAYOBJ_NO_DICTIONARY, STRINGOBJ_DICTIONARY_UNSUPPORTED, as_method(stringobj_dictionary), "dictionary"},
        {ARRAYOBJ_NO_ARRAY, STRINGOBJ_ARRAY_UNSUPPORTED, as_method(stringobj_array), "array"},
    };
    for (const auto &v : values) {
        // The unsupported bit wins over the plain opt-out bit: the message is then answered with a
        // warning. The opt-out bit alone leaves the message without a method from here.
        if (flags & v.unsupported) {
            class_addmethod(c, as_method(stringobj_method_unsupported), v.name, ARG_ATOMS, 0);
            object *mo = class_getmethod_object(c, gensym(v.name));
            if (object *a = mo ? attribute_new_parse("undocumented", gensym("long"), 0, "1") : nullptr)
                object_addattr(mo, a);
        } else if (!(flags & v.bit)) {
            class_addmethod(c, v.fn, v.name, ARG_ATOMS, 0);
        }
    }
    const value_symbols &s = vsyms();
    // The count itself is stored in the pointer-sized slot; it is not an object and must not be
    // used as one. A count of zero or less leaves no entry.
    if (incount > 0) class_extra_store(c, s.stringobj_incount, reinterpret_cast<object *>(incount));
    if (outcount > 0) class_extra_store(c, s.stringobj_outcount, reinterpret_cast<object *>(outcount));
    // Moves the free function already on the class aside, so the class has to be created with its
    // own before this call. stringobj_freeobject later runs that one first and then disposes of
    // the box's mutex.
    chain_free_function(c, s.stringobj_freefn, as_method(stringobj_freeobject));
}

void stringobj_freeobject(object *x) { free_chained(x, vsyms().stringobj_freefn); }

// --- Records of string boxes -------------------------------------------------------------------

t_stringobj_inlet *stringobj_inlet_new(object *owner, long index) {
    // The new value passes to the record, which frees it; if the record cannot be allocated,
    // inlet_record_new frees the value itself.
    return inlet_record_new(g_inlet_class, owner, index, new_value());
}

void stringobj_inlet_free(t_stringobj_inlet *r) { inlet_record_free(r); }

t_stringobj_outlet *stringobj_outlet_new(object *owner, long index) {
    // Unlike an inlet's value, this one is registered under a unique name so that it can be sent
    // by name. It is therefore given back through stringobj_release.
    return outlet_record_new(g_outlet_class, owner, index, new_value(), stringobj_register, "string");
}

void stringobj_outlet_free(t_stringobj_outlet *r) { outlet_record_free(r, stringobj_release); }

void stringobj_support_init(void) {
    static bool done = false;
    if (done) return;
    // Set before the work starts, so a later call returns at once; this function is reached from
    // every class setup and every object setup.
    done = true;
    const value_symbols &s = vsyms();
    g_inlet_class = class_new("stringobj_inlet", as_method(stringobj_inlet_new), as_method(stringobj_inlet_free),
                              static_cast<long>(sizeof(t_stringobj_inlet)), nullptr, ARG_DIRECT, 0);
    g_outlet_class = class_new("stringobj_outlet", as_method(stringobj_outlet_new), as_method(stringobj_outlet_free),
                               static_cast<long>(sizeof(t_stringobj_outlet)), nullptr, ARG_DIRECT, 0);
    if (g_inlet_class) class_register(s.nobox, g_inlet_class);
    if (g_outlet_class) class_register(s.nobox, g_outlet_class);
}

void stringobj_setupobject_direct(object *x, long incount, long outcount) {
    if (!x) return;
    stringobj_support_init();
    const value_symbols &s = vsyms();
    // Clamped to the number of inlets that the lock and unlock loops cover; a record beyond it
    // would never be locked.
    store_records(x, s.stringobj_inlets, incount > ARRAYOBJ_MAX_INLETS ? ARRAYOBJ_MAX_INLETS : incount,
                  stringobj_inlet_new);
    store_records(x, s.stringobj_outlets, outcount > ARRAYOBJ_MAX_OUTLETS ? ARRAYOBJ_MAX_OUTLETS : outcount,
                  stringobj_outlet_new);
    make_box_mutex(x);
}

t_string *stringobj_inlet_value(object *x, long i) {
    auto *r = record_at<t_stringobj_inlet>(x, vsyms().stringobj_inlets, i);
    return r ? r->value : nullptr;
}

t_string *stringobj_outlet_value(object *x, long i, symbol **name) {
    auto *r = record_at<t_stringobj_outlet>(x, vsyms().stringobj_outlets, i);
    // The name is written even when there is no such record, so the caller gets null instead of a
    // leftover pointer.
    if (name) *name = r ? r->name : nullptr;
    return r ? r->value : nullptr;
}

// The slots array needs room for ARRAYOBJ_LOCK_SLOTS entries, because each of them is written.
// With null slots only the box's mutex is taken.
void stringobj_lock_direct(object *x, t_string **slots, long incount, long outcount) {
    string_locks().lock(x, slots, incount, outcount);
}

// Needs the same array that the lock call filled, since its non-null entries are what gets
// unlocked.
void stringobj_unlock(object *x, t_string **slots) { string_locks().unlock(x, slots); }

// --- Character search --------------------------------------------------------------------------

long stringobj_indexof_impl(const char *text, const char *pattern, long start) {
    namespace tx = qor::objects::values::text;
    // An empty pattern counts as not found, not as a match at the start.
    if (!text || !pattern || !pattern[0]) return -1;
    if (start < 0) start = 0;
    const std::string_view t(text);
    std::size_t at = 0;
    // Turns start, counted in characters, into a byte offset by stepping through the text, as a
    // character may take several bytes. A start at or past the end, and so any search in an empty
    // text, gives -1.
    for (long k = 0; k < start && at < t.size(); ++k) at += tx::searcher::step(t, at);
    if (at >= t.size()) return -1;
    std::size_t skipped = 0;
    // The result is a position from the start of the whole text: in "abcabc", looking for "c" from
    // 3 skips two characters and gives 3 + 2 = 5.
    return tx::searcher(pattern).find(tx::walk(t), at, &skipped) == tx::npos ? -1
                                                                             : start + static_cast<long>(skipped);
}

// --- The string box ----------------------------------------------------------------------------

t_qor_err stringobj_setattr_name(object *x, object *, long ac, atom *av) {
    t_stringobj *b = as_box(x);
    // Goes through bind_name because the value has to change along with the name. A refused name
    // returns -1 and leaves a bound box as it was.
    return bind_name(x, &b->value, &b->name, ac, av, string_ops());
}

t_qor_err stringobj_getattr_length(object *x, object *, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0) return -1;
    long n = 0;
    if (t_string *v = value_of(x)) {
        // The read lock keeps the text from being replaced while it is counted. The count is in
        // UTF-8 characters, so "é" counts as 1 although it takes two bytes.
        string_rdlock(v);
        n = v->text ? charset_utf8_count(v->text, nullptr) : 0;
        string_rdunlock(v);
    }
    atom_setlong(*av, n);
    return 0;
}

void *stringobj_new(symbol *s, long ac, atom *av) {
    const value_symbols &sy = vsyms();
    // Both classes share this constructor and are told apart by the symbol they are created with.
    const bool wrapper = s == sy.stringwrap;
    long plain = 0;
    auto *b = new_value_box<t_stringobj>(wrapper ? g_stringwrap_class : g_string_class, ac, av, &plain,
                                         stringobj_setattr_name);
    if (!b) return nullptr;
    object *x = &b->ob;
    // Runs before the outlets exist, so the initial text is stored without being sent.
    if (plain > 0) stringobj_setatoms(x, nullptr, plain, av, ARRAYOBJ_KIND_LIST);
    if (wrapper) return b;
    // Outlets are made from right to left: dumpout, then atoms, then the string outlet as the
    // leftmost. stringobj_assist numbers them from the left, so the two orders have to change
    // together.
    object_obex_store(x, sy.dumpout, static_cast<object *>(outlet_new(x, nullptr)));
    b->atoms_outlet = outlet_new(x, nullptr);
    b->string_outlet = outlet_new(x, "string");
    b->proxy = proxy_new(x, 1, &b->inletnum);
    return b;
}

// Gives back the box's reference and clears the pointers, so neither is used again. The mutex is
// left to the chained free function, which runs after this one.
void stringobj_free(object *x) {
    t_stringobj *b = as_box(x);
    if (b->value) stringobj_release(b->value);
    b->value = nullptr;
    if (b->proxy) freeobject(static_cast<object *>(b->proxy));
    b->proxy = nullptr;
}

void stringobj_bang(object *x) { send_string(x); }

void stringobj_atoms(object *x) {
    t_string *value = value_of(x);
    if (!value) return;
    // Works on a copy of the text, so the value is not locked while the text is parsed or while
    // the atoms are sent to other boxes.
    char *text = string_copycstr(value);
    std::vector<atom> list;
    const bool ok = read_plain_atoms(
        text, [](atom *a, void *arg) { static_cast<std::vector<atom> *>(arg)->push_back(*a); }, &list);
    sysmem_freeptr(text);
    if (!ok) {
        object_error(x, "atoms: out of memory");
        return;
    }
    send_atoms(x, as_box(x)->atoms_outlet, static_cast<long>(list.size()), list.data(), "atoms");
}

void stringobj_clear(object *x) { clear_text(x); }
void stringobj_prepend(object *x, symbol *, long ac, atom *av) { add_text(x, ac, av, true); }
void stringobj_append(object *x, symbol *, long ac, atom *av) { add_text(x, ac, av, false); }

long stringobj_getvalueof(object *x, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0) return -1;
    // Hands out the box's own value, where stringwrap_get answers with a clone.
    atom_setobj(*av, value_of(x));
    return 0;
}

long stringobj_setvalueof(object *x, long ac, atom *av) {
    if (list_count(ac, av) > 0 && atom_is(av[0], vsyms().string)) {
        t_string *value = value_of(x);
        if (!value) return -1;
        // Copies the contents into the bound value instead of taking over the given object, so the
        // box keeps its name and its registration.
        string_clone_to_existing(reinterpret_cast<t_string *>(av[0].value.w_obj), value);
        send_string(x);
        return 0;
    }
    // Anything but a string object takes the normal input road, so numbers and lists are turned
    // into text as if they had arrived at an inlet.
    stringobj_setatoms(x, nullptr, ac, av, ARRAYOBJ_KIND_LIST);
    return 0;
}

long stringobj_gettext(object *x, long *size, char **text) {
    t_string *value = value_of(x);
    if (!value || !size || !text) return -1;
    return string_getvaluetext(value, size, text);
}

long stringobj_settext(object *x, const char *text) {
    t_string *value = value_of(x);
    return value ? string_setvaluetext(value, text) : -1;
}

void stringobj_assist(object *, void *, long io, long index, char *s) {
    static const char *const inlets[] = {"messages in", "set string value, messages in"};
    static const char *const outlets[] = {"string out", "atoms out", "dumpout"};
    if (!s) return;
    // An index outside the table gives an empty text, so the buffer is filled in every case.
    const char *t = io == 1 ? (index >= 0 && index < 2 ? inlets[index] : "")
                            : (index >= 0 && index < 3 ? outlets[index] : "");
    std::snprintf(s, 500, "%s", t);
}

// --- The wrapper's returning methods ---------------------------------------------------------------

t_qor_err stringwrap_get(object *x, symbol *, long, atom *, atom *rv) {
    t_string *value = value_of(x);
    // The caller gets an independent copy, so later changes to the wrapper's value do not show in
    // it. Without a value the answer is a failure.
    return answer_object(rv, reinterpret_cast<object *>(value ? string_clone(value) : nullptr));
}

t_qor_err stringwrap_set(object *x, symbol *, long ac, atom *av, atom *) {
    if (list_count(ac, av) < 1 || !value_of(x)) return -1;
    // Ends in stringobj_stringproc, which stores the text and notifies; send_string then does
    // nothing because the object is not a string box.
    stringobj_setatoms(x, nullptr, ac, av, ARRAYOBJ_KIND_LIST);
    return 0;
}

t_qor_err stringwrap_clear(object *x, symbol *, long, atom *, atom *) {
    clear_text(x);
    return 0;
}

t_qor_err stringwrap_prepend(object *x, symbol *, long ac, atom *av, atom *) { return add_text(x, ac, av, true); }
t_qor_err stringwrap_append(object *x, symbol *, long ac, atom *av, atom *) { return add_text(x, ac, av, false); }

t_qor_err stringwrap_stringify(object *x, symbol *, long, atom *, atom *rv) {
    t_string *value = value_of(x);
    if (!value) return answer_object(rv, nullptr);
    // Stays empty, and is still returned, when the text cannot be written as JSON.
    t_string *result = string_new("");
    if (t_jsonwriter *w = jsonwriter_new()) {
        atom a;
        atom_setobj(&a, value);
        t_handle out = nullptr;
        if (jsonwriter_writeatom(w, &a) == 0 && jsonwriter_getoutput(w, &out) == 0 && out && *out) {
            const char *t = *out;
            size_t n = std::strlen(t);
            // Drops the outer quotes but keeps the escapes: a value of hi is written as "hi" with
            // n = 4, and the 2 characters from t + 1 are kept. The length test stops a lone quote
            // from being taken for both ends.
            if (n >= 2 && t[0] == '"' && t[n - 1] == '"') string_replace_len(result, t + 1, static_cast<long>(n - 2));
        }
        freeobject(reinterpret_cast<object *>(w));
    }
    return answer_object(rv, reinterpret_cast<object *>(result));
}

t_qor_err stringwrap_parse(object *x, symbol *, long ac, atom *av, atom *) {
    t_string *value = value_of(x);
    if (!value) return -1;
    // An empty JSON string, so a call without arguments parses to empty text.
    const char *t = "\"\"";
    if (list_count(ac, av) > 0) {
        if (const char *st = string_text(av[0]))
            t = st;
        else if (av[0].type == ATOM_SYM && av[0].value.w_sym)
            t = av[0].value.w_sym->name;
    }
    atom result{};
    if (read_json_value(t, &result) != 0) {
        // Text that is not valid JSON is stored as it stands, so parsing never loses the input.
        string_replace(value, t);
    } else if (result.type == ATOM_OBJ) {
        // A decoded string is stored without quotes and escapes. Any other object has no text of
        // its own, so the source text is kept. The parsed object is freed only after its text has
        // been copied into the value.
        if (const char *decoded = string_text(result))
            string_replace(value, decoded);
        else
            string_replace(value, t);
        if (result.value.w_obj) freeobject(result.value.w_obj);
    } else if (result.type == ATOM_NONE) {
        string_replace(value, t);
    } else {
        // A plain atom such as a number is stored as its text, so 12 becomes "12".
        char *plain = stringobj_atoms_totext(1, &result);
        string_replace(value, plain ? plain : "");
        sysmem_freeptr(plain);
    }
    touch_and_notify(x, vsyms().length);
    return 0;
}

long stringobj_atomex_constructor(object *) { return 1; }

}  // extern "C"

namespace {

// "length" is read through its getter alone; its field is a placeholder.
void add_name_and_length(qorclass *c) {
    // Setting the name needs the setter: writing the field alone would leave the old value bound
    // under the new name.
    class_addattr(c, attr_offset_new("name", gensym("symbol"), 0, nullptr, as_method(stringobj_setattr_name),
                                     static_cast<long>(offsetof(t_stringobj, name))));
    class_addattr(c, attr_offset_new("length", gensym("long"), 0x202, as_method(stringobj_getattr_length), nullptr,
                                     static_cast<long>(offsetof(t_stringobj, inletnum))));
}

qorclass *make_string_class() {
    qorclass *c = class_new("string", as_method(stringobj_new), as_method(stringobj_free),
                            static_cast<long>(sizeof(t_stringobj)), nullptr, ARG_ATOMS, 0);
    if (!c) return nullptr;
    // Both counts are zero because the box's single value sits in t_stringobj and not in records.
    // This has to follow class_new, which supplies the free function that gets chained.
    stringobj_setupclass(c, 0, 0, STRINGOBJ_DICTIONARY_UNSUPPORTED | STRINGOBJ_ARRAY_UNSUPPORTED);
    const struct {
        method fn;
        const char *name;
        short type;
    } methods[] = {
        {as_method(stringobj_bang), "bang", ARG_NONE},
        {as_method(stringobj_atoms), "atoms", ARG_NONE},
        {as_method(stringobj_clear), "clear", ARG_NONE},
        {as_method(stringobj_prepend), "prepend", ARG_ATOMS},
        {as_method(stringobj_append), "append", ARG_ATOMS},
        {as_method(stringobj_getvalueof), "getvalueof", ARG_DIRECT},
        {as_method(stringobj_setvalueof), "setvalueof", ARG_DIRECT},
        {as_method(stringobj_stringproc), "stringproc", ARG_DIRECT},
        {as_method(object_obex_dumpout), "dumpout", ARG_DIRECT},
        {as_method(stringobj_assist), "assist", ARG_DIRECT},
        {as_method(stringobj_gettext), "gettext", ARG_DIRECT},
        {as_method(stringobj_settext), "settext", ARG_DIRECT},
    };
    for (const auto &m : methods) class_addmethod(c, m.fn, m.name, m.type, 0);
    add_name_and_length(c);
    return c;
}

qorclass *make_stringwrap_class() {
    qorclass *c = class_new("stringwrap", as_method(stringobj_new), as_method(stringobj_free),
                            static_cast<long>(sizeof(t_stringobj)), nullptr, ARG_ATOMS, 0);
    if (!c) return nullptr;
    stringobj_setupclass(c, 0, 0, STRINGOBJ_DICTIONARY_UNSUPPORTED | STRINGOBJ_ARRAY_UNSUPPORTED);
    const returning_method returning[] = {
        {as_method(stringwrap_get), "get", true},           {as_method(stringwrap_set), "set", true},
        {as_method(stringwrap_clear), "clear", false},      {as_method(stringwrap_prepend), "prepend", true},
        {as_method(stringwrap_append), "append", true},     {as_method(stringwrap_stringify), "stringify", false},
        {as_method(stringwrap_parse), "parse", true},
    };
    make_wrapper_class(c, as_method(stringobj_atomex_constructor), returning, std::size(returning));
    // Without this entry, set_text would fall back to the default, which looks for an inlet record
    // that a wrapper does not have.
    class_addmethod(c, as_method(stringobj_stringproc), "stringproc", ARG_DIRECT, 0);
    add_name_and_length(c);
    return c;
}

}  // namespace

extern "C" void stringobj_initclass(void) {
    static bool done = false;
    if (done) return;
    done = true;
    const value_symbols &s = vsyms();
    // The string class goes into the space of boxes and the wrapper into the other one. The
    // globals filled here are what value_of and the constructor compare and allocate with.
    register_class(g_string_class, make_string_class(), s.box);
    register_class(g_stringwrap_class, make_stringwrap_class(), s.nobox);
    string_internals_init();
}
