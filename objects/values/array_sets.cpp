// Set-like array boxes: array.thin drops repeated elements; array.union
// (aliases array.unique and array.sect) gives the union, the difference or
// the intersection of two arrays, without repeats and in first-seen order.
//
// Elements are prepared as for sending (a nested value becomes its
// "obj:<space>:<name>" name) and compared as the atom comparison does: the
// same type and value, floats within the fuzzy tolerance. Comparing each
// element with every kept one would take n squared steps; instead exact
// kinds are hashed, and a float is compared only with the kept floats that
// lie within its tolerance (found through buckets of nearby values), which
// gives the same results in about n steps.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "objects/values/array_family.h"

using qor::kernel::as_method;
using namespace qor::objects::values;
using namespace qor::objects::values::family;

namespace {

constexpr double kTolerance = 0.000001;

uint64_t bits_of(const atom &a) {
    uint64_t b = 0;
    static_assert(sizeof a.value == sizeof b);
    std::memcpy(&b, &a.value, sizeof b);
    return b;
}

uint64_t mix(uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// An open-addressing table from (key, tag) to a value. Slots carry the
// generation that filled them, so emptying it for the next computation is
// one increment and the table's room is kept from one bang to the next.
class table {
public:
    void begin(size_t expected) {
        if (++generation_ == 0) {  // wrapped: every slot must look empty again
            std::fill(slots_.begin(), slots_.end(), slot{});
            generation_ = 1;
        }
        size_ = 0;
        size_t want = 16;
        while (want < expected * 2) want *= 2;
        if (slots_.size() < want) {
            slots_.assign(want, slot{});
            generation_ = 1;
        }
        mask_ = slots_.size() - 1;
    }
    // The value stored under (key, tag), or null.
    int64_t *find(uint64_t key, uint32_t tag) {
        for (size_t i = mix(key ^ tag) & mask_;; i = (i + 1) & mask_) {
            slot &s = slots_[i];
            if (s.generation != generation_) return nullptr;
            if (s.key == key && s.tag == tag) return &s.value;
        }
    }
    // Stores value under (key, tag) unless something is stored there; true
    // when it was stored.
    bool insert(uint64_t key, uint32_t tag, int64_t value) {
        if ((size_ + 1) * 2 > slots_.size()) grow();
        for (size_t i = mix(key ^ tag) & mask_;; i = (i + 1) & mask_) {
            slot &s = slots_[i];
            if (s.generation != generation_) {
                s = slot{key, value, tag, generation_};
                ++size_;
                return true;
            }
            if (s.key == key && s.tag == tag) return false;
        }
    }

private:
    struct slot {
        uint64_t key = 0;
        int64_t value = 0;
        uint32_t tag = 0;
        uint32_t generation = 0;
    };
    void grow() {
        std::vector<slot> old;
        old.swap(slots_);
        const uint32_t g = generation_;
        slots_.assign(std::max<size_t>(old.size() * 2, 16), slot{});
        mask_ = slots_.size() - 1;
        generation_ = 1;
        size_ = 0;
        for (const slot &s : old)
            if (s.generation == g) insert(s.key, s.tag, s.value);
    }
    std::vector<slot> slots_;
    size_t mask_ = 0, size_ = 0;
    uint32_t generation_ = 0;
};

// The bucket of a float: its magnitude's bits without the low 34 (a bucket
// is wider than twice the tolerance at every size), signed as the float.
// The order of buckets follows the order of values.
int64_t bucket_of(double f) {
    uint64_t b = 0;
    std::memcpy(&b, &f, sizeof b);
    const auto k = static_cast<int64_t>((b & 0x7fffffffffffffffULL) >> 34);
    return (b >> 63) ? -k : k;
}

// Every float that equals f lies within this distance of it.
double reach(double f) { return 1.00001 * kTolerance * std::max(std::fabs(f), DBL_MIN); }

bool fuzzy_equal(double a, double b) { return fuzzy_floatcmp(a, b, kTolerance) != 0; }

// The atoms kept so far, for adding without repeats.
class kept_set {
public:
    void begin(size_t expected) {
        // The tables grow with what is kept, and keep their room.
        exact_.begin(expected / 8);
        buckets_.begin(expected / 8);
        floats_.clear();
        next_.clear();
    }
    // True when a (a prepared atom) equals no kept atom; it is kept then.
    bool add(const atom &a) {
        if (a.type != ATOM_FLOAT || std::isnan(a.value.w_float))
            return exact_.insert(bits_of(a), static_cast<uint32_t>(a.type), 0);
        const double f = a.value.w_float;
        const double r = reach(f);
        for (int64_t k = bucket_of(f - r), last = bucket_of(f + r); k <= last; ++k)
            if (int64_t *head = buckets_.find(static_cast<uint64_t>(k), 0))
                for (int64_t i = *head; i >= 0; i = next_[static_cast<size_t>(i)])
                    if (fuzzy_equal(floats_[static_cast<size_t>(i)], f)) return false;
        const auto index = static_cast<int64_t>(floats_.size());
        floats_.push_back(f);
        const uint64_t k = static_cast<uint64_t>(bucket_of(f));
        if (int64_t *head = buckets_.find(k, 0)) {
            next_.push_back(*head);
            *head = index;
        } else {
            next_.push_back(-1);
            buckets_.insert(k, 0, index);
        }
        return true;
    }

private:
    table exact_, buckets_;
    std::vector<double> floats_;
    std::vector<int64_t> next_;
};

// The right input of array.unique and array.sect, asked whether a prepared
// atom equals any of its elements (taken as they are).
class member_index {
public:
    void build(const t_atomarray *b) {
        exact_.begin(static_cast<size_t>(b->count));
        floats_.clear();
        texts_.clear();
        const value_symbols &s = vsyms();
        for (t_atom_long i = 0; i < b->count; ++i) {
            const atom &e = b->atoms[i];
            if (e.type == ATOM_FLOAT && !std::isnan(e.value.w_float)) {
                floats_.push_back(e.value.w_float);
                continue;
            }
            exact_.insert(bits_of(e), static_cast<uint32_t>(e.type), 0);
            if (e.type != ATOM_OBJ || !e.value.w_obj) continue;
            // What a symbol matches in a value: the placeholder word of an
            // empty value, the text of a string.
            object *o = e.value.w_obj;
            if (is_array(o) && atomarray_getsize(reinterpret_cast<t_atomarray *>(o)) == 0)
                add_word(s.emptyarray);
            else if (is_dictionary(o) && dictionary_getentrycount(reinterpret_cast<t_dictionary *>(o)) == 0)
                add_word(s.emptydict);
            else if (is_string(o))
                add_text(reinterpret_cast<t_string *>(o));
        }
        std::sort(floats_.begin(), floats_.end());
    }
    bool contains(const atom &a) {
        if (a.type == ATOM_FLOAT && !std::isnan(a.value.w_float)) {
            // The floats equal to f form one run around it: the nearest
            // neighbour on either side decides.
            const double f = a.value.w_float;
            auto it = std::lower_bound(floats_.begin(), floats_.end(), f);
            if (it != floats_.end() && fuzzy_equal(*it, f)) return true;
            return it != floats_.begin() && fuzzy_equal(*(it - 1), f);
        }
        if (exact_.find(bits_of(a), static_cast<uint32_t>(a.type))) return true;
        return a.type == ATOM_SYM && a.value.w_sym && !texts_.empty() && texts_.count(a.value.w_sym->name) > 0;
    }

private:
    void add_word(symbol *word) {
        atom w;
        atom_setsym(&w, word);
        exact_.insert(bits_of(w), ATOM_SYM, 0);
    }
    void add_text(t_string *str) {
        string_rdlock(str);
        const std::string t = str->text ? str->text : "";
        string_rdunlock(str);
        if (t.empty()) add_word(vsyms().emptystring);
        texts_.insert(t);
    }
    table exact_;
    std::vector<double> floats_;
    std::unordered_set<std::string> texts_;
};

// What a set-like box keeps between computations: its tables (reused), and
// the references that keep the names of nested values in its result valid.
struct set_state {
    kept_set kept;
    member_index members;
    std::vector<object *> held, previous;

    // Prepares a and adds it to the result without repeats (and, when
    // member is given, only when member says so); true when it was added.
    bool add(const atom &a, atom *result, t_atom_long &count, int member) {
        atom p{};
        object *o = nullptr;
        arrayobj_prep_atom_for_output(&a, &p, &o, 0);
        bool take = member < 0 || members.contains(p) == (member == 1);
        take = take && kept.add(p);
        if (take) {
            result[count++] = p;
            if (o) held.push_back(o);
        } else if (o) {
            object_release(o);
        }
        return take;
    }
    // After the result is set: the references of the result before go.
    void settle() {
        for (object *o : previous) object_release(o);
        previous.clear();
        previous.swap(held);
    }
    void drop_all() {
        for (object *o : held) object_release(o);
        for (object *o : previous) object_release(o);
        held.clear();
        previous.clear();
    }
};

enum mode : long { union_mode = 0, unique_mode = 1, sect_mode = 2 };

struct t_setbox {
    object ob;
    set_state *state;
    long mode;
};
qorclass *g_thin = nullptr;
qorclass *g_union = nullptr;

t_setbox *setbox_new(qorclass *c) {
    auto *x = c ? static_cast<t_setbox *>(object_alloc(c)) : nullptr;
    if (!x) return nullptr;
    setup_box(&x->ob, true);
    x->state = new (std::nothrow) set_state;
    return x;
}

void setbox_free(t_setbox *x) {
    if (!x->state) return;
    x->state->drop_all();
    delete x->state;
    x->state = nullptr;
}

// The computation of both boxes: a is thinned (thin, union with b), or
// kept where it is (sect) or is not (unique) in b.
void compute(t_setbox *x, const char *what, bool thin) {
    {
        locked l(&x->ob);
        t_atomarray *a = l.in(0), *b = thin ? a : l.in(1), *out = l.out(0);
        if (a && b && out && x->state) {
            set_state &st = *x->state;
            const bool both = !thin && x->mode == union_mode;
            const t_atom_long n = a->count + (both ? b->count : 0);
            if (!result_fits(&x->ob, n, what)) return;
            scratch list(&x->ob, n);
            if (n > 0 && !list) {
                object_error(&x->ob, "%s: out of memory for %lld atoms", what, static_cast<long long>(n));
                return;
            }
            try {
                st.kept.begin(static_cast<size_t>(n));
                const int member = thin || x->mode == union_mode ? -1 : x->mode == sect_mode ? 1 : 0;
                if (member >= 0) st.members.build(b);
                t_atom_long count = 0;
                for (t_atom_long i = 0; i < a->count; ++i) st.add(a->atoms[i], list.data(), count, member);
                if (both)
                    for (t_atom_long i = 0; i < b->count; ++i) st.add(b->atoms[i], list.data(), count, -1);
                set_result(&x->ob, out, list.data(), count, what);
                st.settle();
            } catch (const std::bad_alloc &) {
                st.settle();
                object_error(&x->ob, "%s: out of memory", what);
            }
        }
    }
    send_array_outlet(&x->ob, 0);
}

// --- array.thin --------------------------------------------------------------------------------------

void *thin_new() { return setbox_new(g_thin); }
void thin_bang(t_setbox *x) { compute(x, "array.thin", true); }
void thin_assist(t_setbox *, void *, long io, long, char *s) {
    write_name(s, io == assist_inlet ? "array in" : "thinned array out");
}

// --- array.union, array.unique, array.sect ---------------------------------------------------------------

void *union_new(symbol *s, long, atom *) {
    t_setbox *x = setbox_new(g_union);
    if (!x) return nullptr;
    const long alias = alias_index(s, {"array.unique", "array.sect"});
    x->mode = alias == 0 ? unique_mode : alias == 1 ? sect_mode : union_mode;
    return x;
}

const char *union_name(const t_setbox *x) {
    return x->mode == unique_mode ? "array.unique" : x->mode == sect_mode ? "array.sect" : "array.union";
}

void union_bang(t_setbox *x) { compute(x, union_name(x), false); }
void union_assist(t_setbox *, void *, long io, long, char *s) {
    write_name(s, io == assist_inlet ? "array in" : "array out");
}
void union_helpname(t_setbox *x, char *s) { write_name(s, union_name(x)); }

}  // namespace

namespace qor::objects::values {

void register_array_thin() {
    qorclass *c = declare({"array.thin", as_method(thin_new), as_method(setbox_free), sizeof(t_setbox), args::none, 1,
                           1, as_method(thin_bang)});
    finish(g_thin, c, as_method(thin_assist));
}

void register_array_union() {
    qorclass *c = declare({"array.union", as_method(union_new), as_method(setbox_free), sizeof(t_setbox), args::atoms,
                           2, 1, as_method(union_bang)});
    finish(g_union, c, as_method(union_assist), as_method(union_helpname), {"array.unique", "array.sect"});
}

}  // namespace qor::objects::values
