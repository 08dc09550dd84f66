// The shape every array.* box shares on top of the array box records: how a
// class is declared and registered, how a box is built, how its bang locks,
// borrows a scratch list, writes a result and sends it, and how single
// elements go out. The boxes are grouped in files by what they do; the
// registration function lists them all in their fixed order.
#pragma once

#include <cstring>
#include <initializer_list>
#include <utility>

#include "objects/builtin_helpers.h"
#include "objects/values/value_box.h"

namespace qor::objects::values::family {

using qor::objects::assist_inlet;
using qor::objects::assist_outlet;
using qor::objects::assist_text;
using qor::objects::atom_int_value;

// The most atoms a result computed from numbers in messages may hold; larger
// results are refused with an error and nothing is sent.
constexpr t_atom_long kMaxResultAtoms = t_atom_long{1} << 28;

// --- Classes -----------------------------------------------------------------------------------

enum class args { none, one_long, two_longs, atoms };

struct class_decl {
    const char *name;
    method construct;
    method destruct;  // may be null
    long size;
    args arguments;
    long incount, outcount;  // array inlets and outlets
    method bang;
    long input_mask = 0;  // input methods left out (arrayobj_setupclass)
};

// class_new, arrayobj_setupclass and "bang"; null when the class cannot be
// made. The caller adds the box's own methods and attributes, then calls
// finish.
qorclass *declare(const class_decl &d);
// An attribute of a char or long field, with style, label and default.
void add_attribute(qorclass *c, const char *name, const char *type, long offset, const char *style, const char *label,
                   const char *def);
// "assist" (and "helpname" when given), class_register in "box", then the
// aliases; the slot keeps the class.
void finish(qorclass *&slot, qorclass *c, method assist, method helpname = nullptr,
            std::initializer_list<const char *> aliases = {});

// --- Building a box ------------------------------------------------------------------------------

// The records of the class's array inlets and outlets, the lock and the
// input cache; with scratch, a second cache under "atomcache".
void setup_box(object *x, bool scratch);

// A box whose one setting (an amount, a position, a start) comes from its
// creation argument and then from the plain integer inlet numbered Inlet,
// made before the array inlets so that it stands right of them.
struct t_numbered {
    object ob;
    t_atom_long number;
};
template <qorclass *const *Class, short Inlet, bool Scratch>
void *numbered_new(long n) {
    auto *x = *Class ? static_cast<t_numbered *>(object_alloc(*Class)) : nullptr;
    if (!x) return nullptr;
    intin(&x->ob, Inlet);
    setup_box(&x->ob, Scratch);
    x->number = n;
    return x;
}
inline void numbered_set(t_numbered *x, long n) { x->number = n; }
// Declares and registers such a class; its inlet's message is "in<Inlet>".
void register_numbered(qorclass *&slot, const char *name, method construct, const char *selector, long incount,
                       long outcount, method bang, method assist);

// Which alias a box was created under: the index of name in names, or -1.
long alias_index(symbol *name, std::initializer_list<const char *> names);

// --- Computing ------------------------------------------------------------------------------------

// The box lock and the value locks for the class's counts, held until
// unlock() or the end of the scope.
class locked {
public:
    explicit locked(object *x);
    // For a box whose counts are its own rather than its class's.
    locked(object *x, long incount, long outcount);
    ~locked() { unlock(); }
    locked(const locked &) = delete;
    locked &operator=(const locked &) = delete;
    t_atomarray *in(long i) const { return i >= 0 && i < ARRAYOBJ_MAX_INLETS ? slots_[i] : nullptr; }
    t_atomarray *out(long i) const { return i >= 0 && i < ARRAYOBJ_MAX_OUTLETS ? slots_[8 + i] : nullptr; }
    void unlock();

private:
    object *x_;
    bool held_ = true;
    t_atomarray *slots_[ARRAYOBJ_LOCK_SLOTS] = {};
};

// A scratch list of n atoms from the box's "atomcache" (or a block of its
// own when the cache is busy), given back at the end of the scope.
class scratch {
public:
    scratch(object *x, t_atom_long n);
    ~scratch() { give_back(); }
    scratch(const scratch &) = delete;
    scratch &operator=(const scratch &) = delete;
    atom *data() const { return av_; }
    explicit operator bool() const { return av_ != nullptr; }
    void give_back();

private:
    object *x_;
    atom *av_ = nullptr;
};

// True when n atoms fit a result; otherwise an error on the box's behalf.
bool result_fits(object *x, t_atom_long n, const char *what);

// The outlet value emptied and given room for exactly n atoms, which the
// caller fills and then hands to retain_objects; null (after an error) when
// n is beyond the cap or memory is out. For n 0 the emptied value's storage
// (possibly null) is returned through ok.
atom *result_storage(object *x, t_atomarray *out, t_atom_long n, const char *what, bool *ok);
// Copies n atoms as they are.
inline void copy_atoms(atom *dst, const atom *src, t_atom_long n) {
    if (n > 0) std::memcpy(static_cast<void *>(dst), src, static_cast<size_t>(n) * sizeof(atom));
}
// One more reference for each object atom; true when there was any.
bool retain_objects(const atom *av, t_atom_long n);
// Copies n atoms, taking one more reference for each object atom.
void copy_retaining(atom *dst, const atom *src, t_atom_long n);
// The outlet value set to the atoms, each object atom retained once (the
// outlet value owns one reference per object atom). False after an error.
// A caller that knows the atoms hold no object says so with plain, which
// saves a look at each.
bool set_result(object *x, t_atomarray *out, const atom *av, t_atom_long n, const char *what, bool plain = false);

// Element i of the n atoms of p stretched or shrunk to length atoms by
// linear interpolation between neighbours: an integer (floats truncated
// toward zero) when integer is set, else a float. A length of 1 gives the
// first element, the limit of the rule.
atom interpolate_index(const atom *p, t_atom_long n, t_atom_long length, t_atom_long i, bool integer);

// --- Sending --------------------------------------------------------------------------------------

// "array" with the name of array outlet i's value, from its outlet.
void send_array_outlet(object *x, long i);

// An element prepared for sending (mode 0): numbers and symbols as they are,
// a nested value as its "obj:<space>:<name>" name, retained until release().
struct element {
    atom a{};
    object *held = nullptr;
    bool present = false;
    void prepare(const atom &from);
    void release();
};

// Sends one atom as the message of its type; any other atom as the message
// unknown without arguments.
void send_element(void *outlet, const atom &a, symbol *unknown);

// Sends atoms by their count: one atom as its type, several as a list when
// the first is a number or a message when it is a symbol (else unknown with
// all of them). More atoms than a message carries are refused with an error
// naming the box.
void send_list(object *x, void *outlet, long n, atom *av, symbol *unknown, const char *what);

// One atom as its message: a number or symbol as send_element gives it (any
// other plain atom as the message atom_getsym names), a nested array, string
// or dictionary as the message of its kind with its name (registered under a
// unique one for the send when it has none).
void send_value(void *outlet, const atom &a);

// The help name or assist text into the caller's buffer.
void write_name(char *s, const char *name);

// --- Ordering -------------------------------------------------------------------------------------

// The fixed order of array.sort's simple mode: symbols and strings by their
// text before numbers, numbers by value, any other object equal to all.
bool simple_less(const atom &a, const atom &b);

// The bottom-up merge sort of the kernel's list sort, over positions in an
// array: runs of 1, 2, 4 ... merged pass by pass, the left run's atom taken
// when first(left, right) is true, the right run's otherwise. Needs no strict
// weak order (each comparison only picks one of two atoms, and no index goes
// beyond a run), so ties, not-a-number and objects come out the way the list
// sort leaves them. buf holds n atoms of room.
template <class First>
void merge_sort(atom *a, atom *buf, t_atom_long n, First first) {
    if (n < 2) return;
    atom *from = a, *to = buf;
    for (t_atom_long k = 1;; k *= 2) {
        t_atom_long merges = 0, o = 0;
        for (t_atom_long start = 0; start < n; start += 2 * k) {
            ++merges;
            t_atom_long i = start, iend = start + k < n ? start + k : n;
            t_atom_long j = iend, jend = iend + k < n ? iend + k : n;
            while (i < iend && j < jend) to[o++] = first(from[i], from[j]) ? from[i++] : from[j++];
            while (i < iend) to[o++] = from[i++];
            while (j < jend) to[o++] = from[j++];
        }
        std::swap(from, to);
        if (merges <= 1) break;
    }
    if (from != a) copy_atoms(a, from, n);
}

}  // namespace qor::objects::values::family

// The registration functions of the box groups, called by
// array_internals_init in the family's order.
namespace qor::objects::values {
void register_array_concat();
void register_array_rotate();
void register_array_reverse();
void register_array_length();
void register_array_split();
void register_array_iter();
void register_array_tolist();
void register_array_thin();
void register_array_indexof();
void register_array_compare_change();
void register_array_index();
void register_array_shuffle();
void register_array_subarray();
void register_array_remove();
void register_array_replace();
void register_array_union();
void register_array_indexmap();
void register_array_sort();
void register_array_filter_some();
void register_array_map_reduce();
void register_array_wrap();
void register_array_push();
void register_array_stream();
void register_array_buffer();
void register_array_text();
void register_array_routepass();
void register_array_group();
void register_array_insert();
void register_array_fill();
void register_array_expr();
void register_array_regexp();
void register_array_statistics();
}  // namespace qor::objects::values
