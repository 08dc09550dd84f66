// The object maker's own constructors, and the two small value objects that
// only those constructors make: "f" (also "float"), which holds a number,
// and "swap" (also "fswap"), which exchanges two.
#include <cstdio>
#include <cstring>

#include "kernel/foundation/atoms.h"
#include "kernel/model/object_model.h"
#include "kernel/scheduling/scheduler.h"
#include "objects/builtin_classes.h"
#include "objects/midi/midi_classes.h"
#include "objects/builtin_helpers.h"
#include "qor/qor_legacy.h"

namespace {

using qor::kernel::as_method;

using qor::objects::assist_inlet;
using qor::objects::assist_outlet;

// --- f -----------------------------------------------------------------------------------

struct t_real {
    // Kept first so that a t_real pointer also serves as the pointer to its object, which is how
    // outlet_new and inlet4 receive it.
    object ob;
    double value;
    void *outlet;
};

t_messlist *g_real_handle = nullptr;

void real_bang(t_real *x) { outlet_float(x->outlet, x->value); }
void real_int(t_real *x, t_atom_long n) {
    x->value = static_cast<double>(n);
    real_bang(x);
}
void real_float(t_real *x, double f) {
    x->value = f;
    real_bang(x);
}
// Reached by two messages, "in1" from the right inlet and "set", and silent for both: the stored
// number goes out at the next bang.
void real_in1(t_real *x, double f) { x->value = f; }

// send name [number]: the value (updated first when a number is given) as
// "float" to the object bound to the name.
void real_send(t_real *x, symbol *, long argc, atom *argv) {
    // Tested before anything is stored, so a message without a leading symbol leaves the value as
    // it was.
    if (argc < 1 || atom_gettype(argv) != ATOM_SYM) {
        object_error(&x->ob, "missing or incorrect arguments to send");
        return;
    }
    if (argc > 1) {
        // An int passes through single precision here, unlike in real_int: 16777217 is stored as
        // 16777216. An argument that is neither int nor float is ignored, and the old value is
        // sent.
        if (atom_gettype(argv + 1) == ATOM_LONG)
            x->value = static_cast<double>(static_cast<float>(atom_getlong(argv + 1)));
        else if (atom_gettype(argv + 1) == ATOM_FLOAT)
            x->value = atom_getfloat(argv + 1);
    }
    auto *target = static_cast<object *>(atom_getsym(argv)->binding);
    // A name with nothing bound to it ends the message without an error, though a number given
    // with it has already been stored.
    if (!target) return;
    atom a;
    atom_setfloat(&a, x->value);
    typedmess(target, gensym("float"), 1, &a);
}

void real_assist(t_real *, void *, long m, long a, char *dst) {
    if (!dst) return;
    const char *text = m == assist_outlet ? " Value"
                       : a == 0           ? " bang Outputs Value, int Sets and Outputs Value"
                                          : " Set Value Without Output";
    std::snprintf(dst, 500, "%s", text);
}

// The c_addmess calls name no class: they add to the one c_new has just begun, so c_new has to
// come first.
void c_real(void *) {
    c_new(gensym("f"), nullptr, sizeof(t_real), 0, 0);
    c_addmess(as_method(real_bang), gensym("bang"), 0);
    c_addmess(as_method(real_int), gensym("int"), ARG_LONG, 0);
    c_addmess(as_method(real_float), gensym("float"), ARG_FLOAT, 0);
    c_addmess(as_method(real_in1), gensym("in1"), ARG_FLOAT, 0);
    c_addmess(as_method(real_send), gensym("send"), ARG_ATOMS, 0);
    c_addmess(as_method(real_in1), gensym("set"), ARG_FLOAT, 0);
    c_addmess(as_method(real_assist), gensym("assist"), ARG_DIRECT, 0);
    c_addmess(as_method(stdinletinfo), gensym("inletinfo"), ARG_DIRECT, 0);
}

void *real_new(double value) {
    auto *x = static_cast<t_real *>(box_obj_new(&g_real_handle, as_method(c_real)));
    if (!x) return nullptr;
    x->value = value;
    x->outlet = outlet_new(x, "float");
    // The second inlet turns a float into "in1", the name c_real ties to real_in1; the two names
    // have to agree.
    inlet4(x, x, "float", "in1");
    return x;
}

// --- swap --------------------------------------------------------------------------------

struct t_swap {
    object ob;
    // Each side is kept as both a double and an integer, and the setters write the pair together,
    // so swap_bang can pick either form by its flag without converting.
    double fleft;
    t_atom_long ileft;
    double fright;
    t_atom_long iright;
    char floatleft;   // fswap: the left value is a float
    char floatmode;   // made with a float: the right value is a float
    void *right;      // the right outlet
    void *left;
};

t_messlist *g_swap_handle = nullptr;

// The right outlet goes first. With 5 from the left inlet and 3 from the right, 5 leaves by the
// right outlet and then 3 by the left.
void swap_bang(t_swap *x) {
    if (x->floatleft)
        outlet_float(x->right, x->fleft);
    else
        outlet_int(x->right, x->ileft);
    if (x->floatmode)
        outlet_float(x->left, x->fright);
    else
        outlet_int(x->left, x->iright);
}

void swap_int(t_swap *x, t_atom_long n) {
    x->fleft = static_cast<double>(n);
    x->ileft = n;
    swap_bang(x);
}

// In a plain swap 2.7 leaves as 2, because floatleft is off and the integer copy is sent; in an
// fswap it leaves as 2.7.
void swap_float(t_swap *x, double f) {
    x->fleft = f;
    x->ileft = qor::kernel::saturate_to_long(f);  // toward zero
    swap_bang(x);
}

void swap_in1(t_swap *x, t_atom_long n) {
    x->iright = n;
    x->fright = static_cast<double>(n);
}

void swap_ft1(t_swap *x, double f) {
    x->fright = f;
    x->iright = qor::kernel::saturate_to_long(f);
}

void swap_assist(t_swap *, void *, long m, long a, char *dst) {
    if (!dst) return;
    const char *text = m == assist_outlet ? (a == 0 ? " Value From Right Inlet" : " Value From Left Inlet")
                       : a == 0           ? " Sets Value for Right Outlet, Causes Output"
                                          : " Sets Value for Left Outlet";
    std::snprintf(dst, 500, "%s", text);
}

void c_swap(void *) {
    c_new(gensym("swap"), nullptr, sizeof(t_swap), 0, 0);
    c_addmess(as_method(swap_bang), gensym("bang"), 0);
    c_addmess(as_method(swap_int), gensym("int"), ARG_LONG, 0);
    c_addmess(as_method(swap_float), gensym("float"), ARG_FLOAT, 0);
    c_addmess(as_method(swap_in1), gensym("in1"), ARG_LONG, 0);
    c_addmess(as_method(swap_ft1), gensym("ft1"), ARG_FLOAT, 0);
    c_addmess(as_method(swap_assist), gensym("assist"), ARG_DIRECT, 0);
    c_addmess(as_method(stdinletinfo), gensym("inletinfo"), ARG_DIRECT, 0);
}

void *swap_make(long argc, atom *argv, bool floatleft) {
    // Extra arguments bring a warning, not a failure: the object is still made from the first one.
    if (argc >= 2) object_warn(nullptr, "swap: too many arguments");
    auto *x = static_cast<t_swap *>(box_obj_new(&g_swap_handle, as_method(c_swap)));
    if (!x) return nullptr;
    x->fleft = 0;
    x->ileft = 0;
    x->fright = 0;
    x->iright = 0;
    x->floatleft = floatleft ? 1 : 0;
    x->floatmode = 0;
    // The type of the first argument settles the right side: "swap 1.5" sends floats from the left
    // outlet, "swap 2" sends ints, and no argument or a symbol leaves an int 0.
    if (argc > 0 && atom_gettype(argv) == ATOM_FLOAT) {
        x->floatmode = 1;
        swap_ft1(x, atom_getfloat(argv));
    } else if (argc > 0 && atom_gettype(argv) == ATOM_LONG) {
        swap_in1(x, atom_getlong(argv));
    }
    // The inlet's kind follows floatmode, so that its numbers arrive at swap_ft1 or swap_in1,
    // whose names c_swap registers.
    if (x->floatmode)
        floatin(x, 1);
    else
        intin(x, 1);
    // Outlets are added from right to left, so the right one has to be made first.
    x->right = outlet_new(x, nullptr);
    x->left = outlet_new(x, nullptr);
    return x;
}

void *swap_new(symbol *, long argc, atom *argv) { return swap_make(argc, argv, false); }
void *fswap_new(symbol *, long argc, atom *argv) { return swap_make(argc, argv, true); }

// --- The object maker's constructors -------------------------------------------------------

void qnew_register_internals(qorclass *c) {
    // Here a method's name is the word that makes the object, so two names can share one
    // constructor, as "f" and "float" do with real_new.
    class_addmethod(c, as_method(midiseq_new), "seq", ARG_ATOMS, 0);
    class_addmethod(c, as_method(real_new), "f", ARG_DEFFLOAT, 0);
    class_addmethod(c, as_method(real_new), "float", ARG_DEFFLOAT, 0);
    class_addmethod(c, as_method(select_new), "select", ARG_ATOMS, 0);
    class_addmethod(c, as_method(select_new), "sel", ARG_ATOMS, 0);
    c_setclock();
    class_addmethod(c, as_method(qor::kernel::setclock_construct), "setclock", ARG_ATOMS, 0);
    class_addmethod(c, as_method(stripnote_new), "stripnote", 0);
    class_addmethod(c, as_method(fswap_new), "fswap", ARG_ATOMS, 0);
    class_addmethod(c, as_method(swap_new), "swap", ARG_ATOMS, 0);
    class_addmethod(c, as_method(unpack_new), "unpack", ARG_ATOMS, 0);
}

// Filed before the kernel makes the object maker, which runs its hooks then.
const bool g_maker_hook_filed = [] {
    // Runs during static initialization; the constant it fills exists to give this call a place to
    // run.
    register_class_registration_hook("#N", qnew_register_internals);
    return true;
}();

}  // namespace
