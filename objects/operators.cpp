// The two-operand operator boxes: arithmetic, comparison, logic, bitwise and
// shifts. Each operator has an integer class and, for most, a float class of
// the same name; one constructor picks the class from the type of the first
// argument. The left inlet computes at once, the right one only stores.
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "objects/builtin_classes.h"
#include "objects/ops_common.h"

using namespace qor::ops;

namespace {

// Builds one integer class for each operator and a float class for some, and computes their
// results. obj2_init fills one g_ops row per operator; binop_new finds the row by the typed name
// and allocates from one of its classes. The handlers are templates over the operator, so each
// class gets its own versions, and these pass the stored operands to fix_result or flt_out. The
// right operand is kept ready for use, as a reciprocal for float division, so the constructor and
// the right-inlet methods must prepare it in the same way.
struct t_binop {
    object ob;
    void *out;
    t_atom_long left;
    t_atom_long right;
};

struct t_fbinop {
    object ob;
    void *out;
    double left;
    double right;  // the reciprocal of the right operand for "/"
};

// The base record must stay first, because the float handlers receive a t_fbinop pointer and
// fuzzy_equal casts it to this type. The atom keeps the attribute as it was given, a number or a
// symbol, and epsilon is the number used in comparisons.
struct t_fbinop_fuzzy {
    t_fbinop f;
    atom fuzzy;
    double epsilon;
};

// The values index g_ops, from add at 0 to shl at 16, so a new operator also needs a larger array.
enum class op { add, sub, mul, div, mod, gt, ge, lt, le, eq, ne, land, band, lor, bor, shr, shl };

// Per operator: its classes once registered.
struct op_classes {
    qorclass *fix = nullptr;
    qorclass *flt = nullptr;
    // Picks the outlet type in binop_new.
    bool float_out = false;
    op code;
};

op_classes g_ops[17];

// Compares symbol pointers, not text. A row is found only through its integer class, so a float
// class alone could not be created.
op_classes *classes_of(symbol *name) {
    for (auto &o : g_ops)
        if (o.fix && o.fix->name == name) return &o;
    return nullptr;
}

// --- Integer results ---------------------------------------------------------------------------

template <op O>
t_atom_long fix_result(t_atom_long l, t_atom_long r) {
    if constexpr (O == op::add) return wrap_add(l, r);
    if constexpr (O == op::sub) return wrap_sub(l, r);
    if constexpr (O == op::mul) return wrap_mul(l, r);
    if constexpr (O == op::div) return safe_div(l, r);
    if constexpr (O == op::mod) return safe_mod(l, r);
    if constexpr (O == op::gt) return l > r;
    if constexpr (O == op::ge) return l >= r;
    if constexpr (O == op::lt) return l < r;
    if constexpr (O == op::le) return l <= r;
    if constexpr (O == op::eq) return l == r;
    if constexpr (O == op::ne) return l != r;
    if constexpr (O == op::land) return l != 0 && r != 0;
    if constexpr (O == op::band) return l & r;
    if constexpr (O == op::lor) return l != 0 || r != 0;
    if constexpr (O == op::bor) return l | r;
    // Only the low six bits of the shift count are used: 65 shifts by 1 and -1 by 63.
    if constexpr (O == op::shr) return l >> (r & 63);
    // Shifting the unsigned form lets bits move into or past the sign: 1 shifted by 63 gives the
    // most negative integer.
    if constexpr (O == op::shl) return static_cast<t_atom_long>(static_cast<std::uint64_t>(l) << (r & 63));
    return 0;
}

template <op O>
void fix_bang(t_binop *x) {
    outlet_int(x->out, fix_result<O>(x->left, x->right));
}
template <op O>
void fix_int(t_binop *x, t_atom_long n) {
    x->left = n;
    outlet_int(x->out, fix_result<O>(n, x->right));
}
template <op O>
void fix_float(t_binop *x, double f) {
    // The converted integer is what gets stored on the left, so a later bang repeats the
    // calculation with it and not with the float.
    fix_int<O>(x, trunc_long(f));
}
// Changes the left operand without output; the next bang uses it.
void fix_set(t_binop *x, t_atom_long n) { x->left = n; }
void fix_in1(t_binop *x, t_atom_long n) { x->right = n; }
// "/" and "%" never divide by 0: a 0 on the right stands for 1.
void fix_in1_nonzero(t_binop *x, t_atom_long n) { x->right = n ? n : 1; }

// --- Float results -----------------------------------------------------------------------------

bool fuzzy_equal(const t_fbinop *x, double l) {
    // The cast holds only for objects of the >=, <=, == and != classes, which are allocated at the
    // larger size. flt_out calls this function for those four alone.
    const auto *z = reinterpret_cast<const t_fbinop_fuzzy *>(x);
    if (z->epsilon != 0.0) return fuzzy_floatcmp(l, x->right, z->epsilon) != 0;  // a NaN tolerance is not zero
    return l == x->right;
}

// exact: an int input or a bang, compared without the tolerance.
template <op O>
void flt_out(t_fbinop *x, bool exact) {
    const double l = x->left, r = x->right;
    if constexpr (O == op::add) outlet_float(x->out, l + r);
    if constexpr (O == op::sub) outlet_float(x->out, l - r);
    if constexpr (O == op::mul) outlet_float(x->out, l * r);
    // Multiplies because the right field already holds the reciprocal: for 10 / 4 it holds 0.25
    // and the result is 2.5. The last bit can differ from a direct division.
    if constexpr (O == op::div) outlet_float(x->out, l * r);
    // fmod takes the sign of the left operand: -7 with 3 gives -1.
    if constexpr (O == op::mod) outlet_float(x->out, std::fmod(l, r));
    if constexpr (O == op::gt) outlet_int(x->out, l > r);
    if constexpr (O == op::lt) outlet_int(x->out, l < r);
    if constexpr (O == op::eq) outlet_int(x->out, exact ? l == r : fuzzy_equal(x, l));
    if constexpr (O == op::ne) outlet_int(x->out, exact ? l != r : !fuzzy_equal(x, l));
    // A float slightly below the right operand passes when the tolerance accepts it. A bang
    // afterwards compares the same stored value exactly and can answer 0.
    if constexpr (O == op::ge) outlet_int(x->out, l >= r || (!exact && fuzzy_equal(x, l)));
    if constexpr (O == op::le) outlet_int(x->out, l <= r || (!exact && fuzzy_equal(x, l)));
}

template <op O>
void flt_bang(t_fbinop *x) {
    flt_out<O>(x, true);
}
template <op O>
void flt_int(t_fbinop *x, t_atom_long n) {
    // Integers beyond 2 to the 53rd may be rounded here: 9007199254740993 becomes
    // 9007199254740992.
    x->left = static_cast<double>(n);
    flt_out<O>(x, true);
}
template <op O>
void flt_float(t_fbinop *x, double f) {
    x->left = f;
    flt_out<O>(x, false);
}
void flt_set(t_fbinop *x, double f) { x->left = f; }
void flt_ft1(t_fbinop *x, double f) { x->right = f; }
// The reciprocal is kept, so that 0 makes later divisions infinite.
void flt_ft1_div(t_fbinop *x, double f) { x->right = 1.0 / f; }

t_qor_err fbinop_fuzzy_set(t_fbinop_fuzzy *x, void *, long ac, atom *av) {
    return fuzzy_set(&x->fuzzy, &x->epsilon, ac, av);
}

// --- Shared methods ----------------------------------------------------------------------------

void binop_assist(object *x, void *, long m, long a, char *s) {
    if (!s) return;
    if (m == assist_outlet)
        std::snprintf(s, kAssistMax, "Result = Left %s Right", object_classname(x)->name);
    else if (a == 0)
        std::snprintf(s, kAssistMax, "Set Left Operand, Trigger the Calculation");
    else if (a == 1)
        std::snprintf(s, kAssistMax, "Set Right Operand");
    else
        s[0] = 0;
}

void binop_opname(object *x, char *s) {
    if (s) std::strcpy(s, object_classname(x)->name);
}

// The type of the first argument decides the class: a float selects the float one, while an
// integer, a symbol or no argument selects the integer one. So "+ 1" works on integers and "+ 1."
// on floats. A symbol counts as 0 on the right.
void *binop_new(symbol *s, long argc, atom *argv) {
    op_classes *k = classes_of(s);
    if (!k) return nullptr;
    atom first;
    if (argc > 0 && argv)
        first = argv[0];
    else
        atom_setlong(&first, 0);
    if (first.type == ATOM_FLOAT) {
        // The logic, bitwise and shift operators have no float class, so an argument such as "&
        // 1." is refused with an error.
        if (!k->flt) {
            object_error(box_being_made(), "int only");
            return nullptr;
        }
        auto *x = static_cast<t_fbinop *>(object_alloc(k->flt));
        if (!x) return nullptr;
        x->left = 0;
        x->right = first.value.w_float;
        floatin(x, 1);
        x->out = outlet_new(x, k->float_out ? "float" : "int");
        // Must match flt_ft1_div, since flt_out multiplies: "/ 4." stores 0.25 and "/ 0." stores
        // infinity.
        if (k->code == op::div) x->right = 1.0 / x->right;
        if (k->code == op::mod && x->right == 0.0) x->right = 1.0;
        // Only these four classes have room for the tolerance fields. They are set to exact
        // comparison before the attributes are applied, so a given "fuzzy" value is not
        // overwritten.
        if (k->code == op::ge || k->code == op::le || k->code == op::eq || k->code == op::ne) {
            auto *z = reinterpret_cast<t_fbinop_fuzzy *>(x);
            atom_setfloat(&z->fuzzy, 0);
            z->epsilon = 0;
            if (argc > 1) attr_args_process(x, static_cast<short>(argc), argv);
        }
        return x;
    }
    auto *x = static_cast<t_binop *>(object_alloc(k->fix));
    if (!x) return nullptr;
    x->left = 0;
    x->right = first.type == ATOM_LONG ? first.value.w_long : 0;
    intin(x, 1);
    x->out = outlet_new(x, "int");
    // The same substitution as in fix_in1_nonzero, for an operand that comes from the box's
    // arguments.
    if ((k->code == op::div || k->code == op::mod) && x->right == 0) x->right = 1;
    return x;
}

void add_common(qorclass *c) {
    class_addmethod(c, as_method(binop_assist), "assist", ARG_DIRECT, 0);
    class_addmethod(c, as_method(stdinletinfo), "inletinfo", ARG_DIRECT, 0);
    class_addmethod(c, as_method(binop_opname), "opname", ARG_DIRECT, 0);
}

// Ties the class to its file name, so that "+" is entered under "plus".
void register_box(qorclass *c, const char *file) {
    c->filename = gensym(file);
    class_register(gensym("box"), c);
    nametab_add(c->name, c->filename, gensym(""), nullptr);
}

template <op O>
void mkfix(const char *name, const char *file) {
    qorclass *c = class_new(name, as_method(binop_new), nullptr, sizeof(t_binop), nullptr, ARG_ATOMS, 0);
    if (!c) return;
    class_addmethod(c, as_method(fix_int<O>), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(fix_bang<O>), "bang", 0);
    class_addmethod(c, as_method(fix_set), "set", ARG_LONG, 0);
    class_addmethod(c, as_method(fix_float<O>), "float", ARG_FLOAT, 0);
    class_addmethod(c, as_method(fix_in1), "in1", ARG_LONG, 0);
    add_common(c);
    // Uses the same message name as the plain fix_in1 added above, so it must come later. Even
    // with a stored 0, safe_div and safe_mod would calculate with 1.
    if constexpr (O == op::div || O == op::mod) class_addmethod(c, as_method(fix_in1_nonzero), "in1", ARG_LONG, 0);
    auto &k = g_ops[static_cast<int>(O)];
    k.fix = c;
    // Only this function sets the operator code, and binop_new reads it for float objects too, so
    // every operator needs its integer class.
    k.code = O;
    register_box(c, file);
}

template <op O>
qorclass *mkflt_setup(const char *name, long size) {
    qorclass *c = class_new(name, as_method(binop_new), nullptr, size, nullptr, ARG_ATOMS, 0);
    if (!c) return nullptr;
    class_addmethod(c, as_method(flt_int<O>), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(flt_bang<O>), "bang", 0);
    class_addmethod(c, as_method(flt_set), "set", ARG_FLOAT, 0);
    class_addmethod(c, as_method(flt_float<O>), "float", ARG_FLOAT, 0);
    // Division stores the reciprocal that flt_out expects; the others store the operand itself.
    class_addmethod(c, as_method(O == op::div ? flt_ft1_div : flt_ft1), "ft1", ARG_FLOAT, 0);
    add_common(c);
    auto &k = g_ops[static_cast<int>(O)];
    k.flt = c;
    k.float_out = O == op::add || O == op::sub || O == op::mul || O == op::div;
    return c;
}

template <op O>
void mkflt(const char *name, const char *file) {
    if (qorclass *c = mkflt_setup<O>(name, sizeof(t_fbinop))) register_box(c, file);
}

template <op O>
void mkflt_fuzzy(const char *name, const char *file) {
    qorclass *c = mkflt_setup<O>(name, sizeof(t_fbinop_fuzzy));
    if (!c) return;
    // The offset is that of the atom in the larger record, while the setter also updates epsilon,
    // which the comparisons read.
    add_fuzzy_attr(c, as_method(fbinop_fuzzy_set), offsetof(t_fbinop_fuzzy, fuzzy));
    register_box(c, file);
}

}  // namespace

namespace qor::ops {

void add_fuzzy_attr(qorclass *c, method setter, long offset) {
    // The attribute has the type "atom" because its value may be a number or the symbol "epsilon".
    // The default of 0 means exact comparison.
    class_addattr(c, attr_offset_new("fuzzy", gensym("atom"), 0, nullptr, setter, offset));
    class_attr_addattr_parse(c, "fuzzy", "default", gensym("atom"), 0, "0.");
    attr_text(c, "fuzzy", "label", "Fuzzy floating-point comparison epsilon");
}

}  // namespace qor::ops

extern "C" void obj2_init(void) {
    // A second call returns at once, so the classes are not created twice.
    static bool done = false;
    if (done) return;
    done = true;
    mkfix<op::add>("+", "plus");
    mkfix<op::sub>("-", "minus");
    mkfix<op::mul>("*", "times");
    mkfix<op::div>("/", "div");
    mkfix<op::gt>(">", "greaterthan");
    mkfix<op::ge>(">=", "greaterthaneq");
    mkfix<op::lt>("<", "lessthan");
    mkfix<op::le>("<=", "lessthaneq");
    mkfix<op::eq>("==", "equals");
    mkfix<op::ne>("!=", "notequals");
    mkfix<op::land>("&&", "logand");
    mkfix<op::band>("&", "bitand");
    mkfix<op::lor>("||", "logor");
    mkfix<op::bor>("|", "bitor");
    mkfix<op::mod>("%", "modulo");
    mkfix<op::shr>(">>", "shiftright");
    mkfix<op::shl>("<<", "shiftleft");
    // The second pass adds float classes to 11 of the 17 rows filled above.
    mkflt<op::add>("+", "plus");
    mkflt<op::sub>("-", "minus");
    mkflt<op::mul>("*", "times");
    mkflt<op::div>("/", "div");
    mkflt<op::gt>(">", "greaterthan");
    mkflt<op::lt>("<", "lessthan");
    mkflt<op::mod>("%", "modulo");
    // These four use the larger record, since equality is part of their result and can take a
    // tolerance.
    mkflt_fuzzy<op::ge>(">=", "greaterthaneq");
    mkflt_fuzzy<op::le>("<=", "lessthaneq");
    mkflt_fuzzy<op::eq>("==", "equals");
    mkflt_fuzzy<op::ne>("!=", "notequals");
}
