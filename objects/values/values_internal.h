// What the array and string value boxes share inside the library: the
// symbols they use, the placeholder values, and small helpers.
#pragma once

#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_arrayobj.h"

namespace qor::objects::values {

struct value_symbols {
    symbol *array, *arraywrap, *string, *stringwrap, *dictionary, *atomarray, *nobox, *box;
    symbol *emptyarray, *nestedarray, *emptystring, *emptydict, *undefined;
    symbol *atomproc, *stringproc, *dictproc, *arrayproc, *lock, *dumpout, *atomcache, *atomcache_setatoms;
    symbol *arrayobj_inlets, *arrayobj_outlets, *arrayobj_incount, *arrayobj_outcount, *arrayobj_freefn;
    symbol *stringobj_inlets, *stringobj_outlets, *stringobj_incount, *stringobj_outcount, *stringobj_freefn;
    symbol *size, *length, *name, *modified, *bang, *get, *empty, *other_object, *unknown;
};
const value_symbols &vsyms();

// The class flag that lets the dispatcher hand an "obj:<space>:<name>"
// selector to the class's "array", "string" or "dictionary" method.
constexpr long kReferenceClassFlag = 0x1000;
// The flag of the script-side wrapper classes.
constexpr long kWrapperClassFlag = 0x2;
// The most atoms one message through an outlet carries (16-bit count).
constexpr long kMaxMessageAtoms = 32767;

// The shared empty values, made on first use and never freed.
t_atomarray *empty_array_placeholder();
t_string *empty_string_placeholder();

bool is_class(object *o, symbol *classname);
inline bool is_array(object *o) { return is_class(o, vsyms().atomarray); }
inline bool is_string(object *o) { return is_class(o, vsyms().string); }
inline bool is_dictionary(object *o) { return is_class(o, vsyms().dictionary); }
inline bool atom_is(const atom &a, symbol *classname) {
    return a.type == ATOM_OBJ && is_class(a.value.w_obj, classname);
}

// The text of a string object atom, or null.
const char *string_text(const atom &a);

// The object's lock stored under "lock" in its extension table, or null.
t_systhread_mutex box_mutex(object *x);
void make_box_mutex(object *x);
void free_box_mutex(object *x);

// The box's mutex held for a scope, when the box has one.
class box_hold {
public:
    explicit box_hold(object *x) : m_(box_mutex(x)) {
        if (m_) systhread_mutex_lock(m_);
    }
    ~box_hold() { release(); }
    void release() {
        if (m_) systhread_mutex_unlock(m_);
        m_ = nullptr;
    }
    box_hold(const box_hold &) = delete;
    box_hold &operator=(const box_hold &) = delete;

private:
    t_systhread_mutex m_;
};

// True when the message being delivered came through a proxy inlet other
// than the left one.
bool through_right_inlet(object *x);

// The input road of a value box with the processor given: the atoms (and a
// selector) made a list, placeholders read, and the processor called with
// it; what arrayobj_setatoms does with the box's own processor.
long setatoms_through(object *x, void (*proc)(object *, long, atom *, long), symbol *s, long ac, atom *av,
                      long kind);

// Calls the box's "bang" when it has one that does something.
void call_bang(object *x);

// "modified" to the object's clients, after touching the attribute.
void touch_and_notify(object *x, symbol *attribute);

// Reads text as plain atoms, one after another, with semicolons and commas
// as ordinary characters and words of any length; each read atom goes to
// the function. False when memory ran out.
bool read_plain_atoms(const char *text, void (*take)(atom *a, void *arg), void *arg);

// Reads text as one JSON value, also a number, string, true, false or null
// standing alone: 0 and the value (which the caller owns), or -1 when the
// text is not JSON.
long read_json_value(const char *text, atom *result);

// Sends atoms as one message out of an outlet: a first symbol as the
// selector, a single integer as "int", a single float as "float", otherwise
// a list; nothing for none. A list longer than one message carries is
// refused with an error on behalf of x.
void send_atoms(object *x, void *outlet, long ac, atom *av, const char *what);

// Number of atoms in a caller's list: a negative or null list counts none.
inline long list_count(long ac, const atom *av) { return ac > 0 && av ? ac : 0; }

}  // namespace qor::objects::values
