// Typed calls from values: a text, a message buffer, another object's value or
// attribute, a format, one number or a C array is turned into a temporary
// atom list and sent as a typed message (object_method_...), handed to a
// known method function (call_method_...), or used to create an object
// (object_new_...).
#include <cstdarg>

#include "kernel/foundation/atom_services.h"
#include "kernel/model/dispatch.h"
#include "kernel/model/object_model.h"
#include "qor/qor_atoms.h"
#include "qor/qor_dispatch.h"
#include "qor/qor_memory.h"
#include "qor/qor_object.h"

using namespace qor::kernel;

namespace {

// Arrays up to this many values are sent from the stack.
constexpr long kStackAtoms = 2048;
// What the call_method forms answer for a null function.
constexpr long kNoFunction = QOR_ERR_INVALID_PTR;

// To fn when given, otherwise through the typed named call.
inline long deliver(method fn, void *x, symbol *s, long ac, atom *av, atom *rv) {
    if (fn) return reinterpret_cast<long>(fn_cast<atoms_rv_fn>(fn)(x, s, ac, av, rv));
    return object_method_typed(x, s, ac, av, rv);
}

// A list that a builder allocates (out-argument convention), handed to use
// and freed afterwards; a builder that fails leaves an empty list, and use
// runs all the same.
template <typename Build, typename Use>
auto with_built_list(Build &&build, Use &&use) {
    long ac = 0;
    atom *av = nullptr;
    if (build(&ac, &av) != 0) {
        sysmem_freeptr(av);
        ac = 0;
        av = nullptr;
    }
    auto result = use(ac, av);
    sysmem_freeptr(av);
    return result;
}

template <typename Build>
long deliver_built(method fn, void *x, symbol *s, atom *rv, Build &&build) {
    return with_built_list(build, [&](long ac, atom *av) { return deliver(fn, x, s, ac, av, rv); });
}

inline long deliver_one(method fn, void *x, symbol *s, atom a, atom *rv) { return deliver(fn, x, s, 1, &a, rv); }

template <typename T>
using array_setter = long (*)(long, atom *, long, const T *);

// One atom per value; a negative count or missing values send no atoms.
template <typename T>
long deliver_array(method fn, void *x, symbol *s, long n, const T *values, atom *rv, array_setter<T> set) {
    atom stack[kStackAtoms];
    const long count = n > 0 && values ? n : 0;
    atom *av = atom_dynamic_start(stack, kStackAtoms, count);
    if (!av) return QOR_ERR_OUT_OF_MEM;
    if (count) set(count, av, count, values);
    const long r = deliver(fn, x, s, count, av, rv);
    atom_dynamic_end(stack, av);
    return r;
}

inline atom long_atom(t_atom_long v) {
    atom a;
    atom_setlong(&a, v);
    return a;
}
inline atom float_atom(double v) {
    atom a;
    atom_setfloat(&a, v);
    return a;
}
inline atom sym_atom(symbol *v) {
    atom a;
    atom_setsym(&a, v);
    return a;
}
inline atom obj_atom(object *v) {
    atom a;
    atom_setobj(&a, v);
    return a;
}

template <typename Build>
void *new_built(symbol *name_space, symbol *classname, Build &&build) {
    return with_built_list(build, [&](long ac, atom *av) {
        return object_new_typed_flags(name_space, classname, ac, av, 0);
    });
}

}  // namespace

extern "C" {

// --- The object_method family -----------------------------------------------------------------

t_qor_err object_method_parse(void *x, symbol *s, const char *text, atom *rv) {
    return deliver_built(nullptr, x, s, rv, [&](long *ac, atom **av) { return atom_setparse_flags(ac, av, text, 0); });
}

t_qor_err object_method_binbuf(void *x, symbol *s, t_binbuf *b, atom *rv) {
    return deliver_built(nullptr, x, s, rv, [&](long *ac, atom **av) { return atom_setbinbuf(ac, av, b); });
}

t_qor_err object_method_attrval(void *x, symbol *s, symbol *attrname, object *other, atom *rv) {
    return deliver_built(nullptr, x, s, rv,
                         [&](long *ac, atom **av) { return atom_object_attr_value(other, attrname, ac, av); });
}

t_qor_err object_method_objval(void *x, symbol *s, object *other, atom *rv) {
    return deliver_built(nullptr, x, s, rv, [&](long *ac, atom **av) { return atom_setobjval(ac, av, other); });
}

t_qor_err object_method_format(void *x, symbol *s, atom *rv, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const long r = deliver_built(nullptr, x, s, rv, [&](long *ac, atom **av) { return atom_setformat_va(ac, av, fmt, args); });
    va_end(args);
    return r;
}

t_qor_err object_method_char(void *x, symbol *s, unsigned char v, atom *rv) {
    return deliver_one(nullptr, x, s, long_atom(v), rv);
}
t_qor_err object_method_long(void *x, symbol *s, t_atom_long v, atom *rv) {
    return deliver_one(nullptr, x, s, long_atom(v), rv);
}
t_qor_err object_method_float(void *x, symbol *s, float v, atom *rv) {
    return deliver_one(nullptr, x, s, float_atom(v), rv);
}
t_qor_err object_method_double(void *x, symbol *s, double v, atom *rv) {
    return deliver_one(nullptr, x, s, float_atom(v), rv);
}
t_qor_err object_method_sym(void *x, symbol *s, symbol *v, atom *rv) {
    return deliver_one(nullptr, x, s, sym_atom(v), rv);
}
t_qor_err object_method_obj(void *x, symbol *s, object *v, atom *rv) {
    return deliver_one(nullptr, x, s, obj_atom(v), rv);
}

t_qor_err object_method_char_array(void *x, symbol *s, long n, unsigned char *v, atom *rv) {
    return deliver_array<unsigned char>(nullptr, x, s, n, v, rv, atom_setchar_array);
}
t_qor_err object_method_long_array(void *x, symbol *s, long n, t_atom_long *v, atom *rv) {
    return deliver_array<t_atom_long>(nullptr, x, s, n, v, rv, atom_setlong_array);
}
t_qor_err object_method_float_array(void *x, symbol *s, long n, float *v, atom *rv) {
    return deliver_array<float>(nullptr, x, s, n, v, rv, atom_setfloat_array);
}
t_qor_err object_method_double_array(void *x, symbol *s, long n, double *v, atom *rv) {
    return deliver_array<double>(nullptr, x, s, n, v, rv, atom_setdouble_array);
}
t_qor_err object_method_sym_array(void *x, symbol *s, long n, symbol **v, atom *rv) {
    return deliver_array<symbol *>(nullptr, x, s, n, v, rv, atom_setsym_array);
}
t_qor_err object_method_obj_array(void *x, symbol *s, long n, object **v, atom *rv) {
    return deliver_array<object *>(nullptr, x, s, n, v, rv, atom_setobj_array);
}

// --- The call_method family: a known function, no lookup ----------------------------------------

t_qor_err call_method_typed(method fn, void *x, symbol *s, long ac, atom *av, atom *rv) {
    if (!fn) return kNoFunction;
    return deliver(fn, x, s, av ? ac : 0, av, rv);
}

t_qor_err call_method_parse(method fn, void *x, symbol *s, const char *text, atom *rv) {
    if (!fn) return kNoFunction;
    return deliver_built(fn, x, s, rv, [&](long *ac, atom **av) { return atom_setparse_flags(ac, av, text, 0); });
}

t_qor_err call_method_binbuf(method fn, void *x, symbol *s, t_binbuf *b, atom *rv) {
    if (!fn) return kNoFunction;
    return deliver_built(fn, x, s, rv, [&](long *ac, atom **av) { return atom_setbinbuf(ac, av, b); });
}

t_qor_err call_method_attrval(method fn, void *x, symbol *s, symbol *attrname, object *other, atom *rv) {
    if (!fn) return kNoFunction;
    return deliver_built(fn, x, s, rv,
                         [&](long *ac, atom **av) { return atom_object_attr_value(other, attrname, ac, av); });
}

t_qor_err call_method_objval(method fn, void *x, symbol *s, object *other, atom *rv) {
    if (!fn) return kNoFunction;
    return deliver_built(fn, x, s, rv, [&](long *ac, atom **av) { return atom_setobjval(ac, av, other); });
}

t_qor_err call_method_format(method fn, void *x, symbol *s, atom *rv, const char *fmt, ...) {
    if (!fn) return kNoFunction;
    va_list args;
    va_start(args, fmt);
    const long r = deliver_built(fn, x, s, rv, [&](long *ac, atom **av) { return atom_setformat_va(ac, av, fmt, args); });
    va_end(args);
    return r;
}

t_qor_err call_method_char(method fn, void *x, symbol *s, unsigned char v, atom *rv) {
    return fn ? deliver_one(fn, x, s, long_atom(v), rv) : kNoFunction;
}
t_qor_err call_method_long(method fn, void *x, symbol *s, t_atom_long v, atom *rv) {
    return fn ? deliver_one(fn, x, s, long_atom(v), rv) : kNoFunction;
}
t_qor_err call_method_float(method fn, void *x, symbol *s, float v, atom *rv) {
    return fn ? deliver_one(fn, x, s, float_atom(v), rv) : kNoFunction;
}
t_qor_err call_method_double(method fn, void *x, symbol *s, double v, atom *rv) {
    return fn ? deliver_one(fn, x, s, float_atom(v), rv) : kNoFunction;
}
t_qor_err call_method_sym(method fn, void *x, symbol *s, symbol *v, atom *rv) {
    return fn ? deliver_one(fn, x, s, sym_atom(v), rv) : kNoFunction;
}
t_qor_err call_method_obj(method fn, void *x, symbol *s, object *v, atom *rv) {
    return fn ? deliver_one(fn, x, s, obj_atom(v), rv) : kNoFunction;
}

t_qor_err call_method_char_array(method fn, void *x, symbol *s, long n, unsigned char *v, atom *rv) {
    return fn ? deliver_array<unsigned char>(fn, x, s, n, v, rv, atom_setchar_array) : kNoFunction;
}
t_qor_err call_method_long_array(method fn, void *x, symbol *s, long n, t_atom_long *v, atom *rv) {
    return fn ? deliver_array<t_atom_long>(fn, x, s, n, v, rv, atom_setlong_array) : kNoFunction;
}
t_qor_err call_method_float_array(method fn, void *x, symbol *s, long n, float *v, atom *rv) {
    return fn ? deliver_array<float>(fn, x, s, n, v, rv, atom_setfloat_array) : kNoFunction;
}
t_qor_err call_method_double_array(method fn, void *x, symbol *s, long n, double *v, atom *rv) {
    return fn ? deliver_array<double>(fn, x, s, n, v, rv, atom_setdouble_array) : kNoFunction;
}
t_qor_err call_method_sym_array(method fn, void *x, symbol *s, long n, symbol **v, atom *rv) {
    return fn ? deliver_array<symbol *>(fn, x, s, n, v, rv, atom_setsym_array) : kNoFunction;
}
t_qor_err call_method_obj_array(method fn, void *x, symbol *s, long n, object **v, atom *rv) {
    return fn ? deliver_array<object *>(fn, x, s, n, v, rv, atom_setobj_array) : kNoFunction;
}

// --- Constructors from values ----------------------------------------------------------------

void *object_new_parse(symbol *name_space, symbol *classname, const char *text) {
    return new_built(name_space, classname, [&](long *ac, atom **av) { return atom_setparse_flags(ac, av, text, 0); });
}

void *object_new_binbuf(symbol *name_space, symbol *classname, t_binbuf *b) {
    return new_built(name_space, classname, [&](long *ac, atom **av) { return atom_setbinbuf(ac, av, b); });
}

void *object_new_attrval(symbol *name_space, symbol *classname, symbol *attrname, object *other) {
    return new_built(name_space, classname,
                     [&](long *ac, atom **av) { return atom_object_attr_value(other, attrname, ac, av); });
}

void *object_new_objval(symbol *name_space, symbol *classname, object *other) {
    return new_built(name_space, classname, [&](long *ac, atom **av) { return atom_setobjval(ac, av, other); });
}

void *object_new_format(symbol *name_space, symbol *classname, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    void *made =
        new_built(name_space, classname, [&](long *ac, atom **av) { return atom_setformat_va(ac, av, fmt, args); });
    va_end(args);
    return made;
}

// --- Small queries -----------------------------------------------------------------------------

long object_isnogood(void *x) { return is_object(x) ? 0 : 1; }

method my_object_getmethod(object *x, symbol *selector) {
    method m = object_getmethod(x, selector);
    if (m == as_method(method_false) || m == as_method(nullfn)) return nullptr;
    return m;
}

}  // extern "C"
