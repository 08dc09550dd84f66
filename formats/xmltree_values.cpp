// Values of XML nodes: held as atoms or as text, converted between the two,
// and read or set as symbols, integers and floats, singly or as arrays, for a
// node or for an element's named attribute.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "formats/xmltree.h"
#include "kernel/model/object_model.h"
#include "qor/qor_atoms.h"
#include "qor/qor_atomtext.h"
#include "qor/qor_memory.h"
#include "qor/qor_object.h"

namespace qor::formats::xml {

namespace {

// The lexer's token buffer, one per thread.
char *token_buffer() {
    // Allocated on a thread's first use and kept until the thread ends. The next read on the same
    // thread overwrites what the last one left there.
    thread_local std::unique_ptr<char[]> buf(new char[QOR_TOKEN_BUFFER]);
    return buf.get();
}

// Reads text as message text, at most max atoms (all of them for a negative max).
std::vector<atom> text_atoms(const char *text, long max = -1) {
    std::vector<atom> out;
    if (!text) return out;
    char *cursor = const_cast<char *>(text);
    const long len = static_cast<long>(std::strlen(text));
    long pos = 0;
    char *buf = token_buffer();
    atom a{};
    // The limit is tested before each read, so a max of 0 reads nothing and a max of 1 leaves the
    // rest of a long text unread.
    while ((max < 0 || static_cast<long>(out.size()) < max) && readatom_flags(buf, &cursor, &pos, len, &a, 0))
        out.push_back(a);
    return out;
}

// The value as atoms: the stored ones, or the text read.
std::vector<atom> value_atoms(t_xmltree_node *x, long max = -1) {
    if (x->valuekind == XMLTREE_VALUE_ATOMS && x->v_atoms) {
        // The result is a copy, so the node's value can be replaced while the caller still uses
        // the atoms.
        const long n = max < 0 ? x->v_count : std::min(max, x->v_count);
        return std::vector<atom>(x->v_atoms, x->v_atoms + n);
    }
    if (x->valuekind == XMLTREE_VALUE_TEXT) return text_atoms(x->v_text, max);
    return {};
}

bool first_atom(t_xmltree_node *x, atom &out) {
    // A null node counts as one without a value. The attribute getters rely on this, since
    // attribute_node gives null for a missing attribute.
    if (!x) return false;
    std::vector<atom> v = value_atoms(x, 1);
    if (v.empty()) return false;
    out = v[0];
    return true;
}

template <class T, class Convert>
long get_array(t_xmltree_node *x, long max, T *vals, Convert convert) {
    if (!x || !vals) return 0;
    const std::vector<atom> v = value_atoms(x);
    // A negative max stores nothing, and entries of vals beyond the stored ones are left as they
    // were.
    const long n = std::min(std::max(max, 0L), static_cast<long>(v.size()));
    for (long i = 0; i < n; ++i) vals[i] = convert(&v[static_cast<std::size_t>(i)]);
    // Returns how many atoms the value has, not how many were stored: the value "1 2 3" with a max
    // of 2 fills two entries and returns 3, which tells the caller that one is missing.
    return static_cast<long>(v.size());
}

template <class T, class Set>
long set_array(t_xmltree_node *x, long count, T *vals, Set set) {
    // Tested before the count, so vals must not be null even when the call is meant to clear the
    // value.
    if (!x || !vals) return -1;
    if (count <= 0) {
        node_clear_value(x);
        return 0;
    }
    std::vector<atom> v(static_cast<std::size_t>(count));
    for (long i = 0; i < count; ++i) set(&v[static_cast<std::size_t>(i)], vals[i]);
    // The node makes its own copy of the atoms, so v can go away on return.
    return xmltree_node_nodevalue(x, nullptr, count, v.data());
}

template <class T, class Set>
long set_attribute_array(t_xmltree_element *x, symbol *name, long count, T *vals, Set set) {
    if (!x || !name || !vals) return -1;
    // A negative count is taken as 0; cast directly, it would ask for a huge vector.
    std::vector<atom> v(static_cast<std::size_t>(std::max(count, 0L)));
    for (std::size_t i = 0; i < v.size(); ++i) set(&v[i], vals[i]);
    // Unlike in set_array, a count of 0 is not handled here but passed on with an empty array.
    return xmltree_element_setattribute(x, name, static_cast<long>(v.size()), v.data());
}

t_xmltree_node *attribute_node(t_xmltree_element *x, symbol *name) {
    // Null stands for a missing element, a missing name and an absent attribute alike, so the
    // getters need no checks of their own.
    t_xmltree_attribute *a = x && name ? xmltree_element_getattributenode(x, name) : nullptr;
    return a ? &a->node : nullptr;
}

// These six functions give the templates above one way to read or fill an atom for each value
// type.
symbol *sym_of(const atom *a) { return atom_getsym(a); }
t_atom_long long_of(const atom *a) { return atom_getlong(a); }
float float_of(const atom *a) { return static_cast<float>(atom_getfloat(a)); }
void set_sym(atom *a, symbol *s) { atom_setsym(a, s); }
void set_long(atom *a, t_atom_long v) { atom_setlong(a, v); }
void set_float(atom *a, float v) { atom_setfloat(a, v); }

}  // namespace

void node_clear_value(t_xmltree_node *x) {
    // The setters here store either atoms or text, but both pointers are checked, so the kind need
    // not be known. As everything is reset below, a second call finds nothing to free.
    if (x->v_atoms) sysmem_freeptr(x->v_atoms);
    if (x->v_text) sysmem_freeptr(x->v_text);
    x->v_atoms = nullptr;
    x->v_text = nullptr;
    x->v_count = 0;
    x->valuekind = XMLTREE_VALUE_NONE;
}

void append_atom_text(std::string &out, const atom *a) {
    if (!a) return;
    // Sized for %f: the largest double has 309 digits before the point, which makes 317 characters
    // with sign, point and six decimals.
    char buf[400];
    switch (a->type) {
        case ATOM_LONG:
            std::snprintf(buf, sizeof buf, "%lld ", static_cast<long long>(a->value.w_long));
            out += buf;
            break;
        case ATOM_FLOAT: {
            std::snprintf(buf, sizeof buf, "%f", a->value.w_float);
            std::string f(buf);
            // Trailing zeros go, but the point stays: 1.5 is printed as 1.500000 and becomes 1.5,
            // while 2.0 becomes "2." and so still differs from the integer 2. Text without a
            // point, such as inf, is left alone.
            if (f.find('.') != std::string::npos)
                while (!f.empty() && f.back() == '0') f.pop_back();
            out += f;
            out += ' ';
            break;
        }
        case ATOM_SYM:
            if (a->value.w_sym && a->value.w_sym->name) out += a->value.w_sym->name;
            out += ' ';
            break;
        case ATOM_OBJ:
            // Tested first, so that a class name is asked only of something recognised as an
            // object; another pointer is written as a plain word.
            if (qor::kernel::is_object(a->value.w_obj)) {
                symbol *cls = object_classname(a->value.w_obj);
                out += cls && cls->name ? cls->name : "";
                out += ' ';
            } else {
                out += "pointer ";
            }
            break;
        case ATOM_COMMA:
            // Takes back the blank that the preceding atom left, so the comma follows it directly:
            // the atoms 1, comma and 2 build "1 ", then "1, ", then "1, 2 ".
            if (!out.empty()) out.pop_back();
            out += ", ";
            break;
        case ATOM_DOLLAR:
            std::snprintf(buf, sizeof buf, "$%lld ", static_cast<long long>(a->value.w_long));
            out += buf;
            break;
        case ATOM_DOLLSYM:
            out += '$';
            if (a->value.w_sym && a->value.w_sym->name) out += a->value.w_sym->name;
            break;
        default: break;  // semicolons and empty atoms
    }
}

void append_value_text(std::string &out, t_xmltree_node *x) {
    if (!x) return;
    if (x->valuekind == XMLTREE_VALUE_TEXT) {
        if (x->v_text) out += x->v_text;
    } else if (x->valuekind == XMLTREE_VALUE_ATOMS) {
        // Remembers where this value begins, so that the test below removes only a blank the atoms
        // added and not one that out already ended with.
        const std::size_t start = out.size();
        for (long i = 0; i < x->v_count; ++i) append_atom_text(out, x->v_atoms + i);
        if (out.size() > start && out.back() == ' ') out.pop_back();
    }
}

}  // namespace qor::formats::xml

using namespace qor::formats::xml;

extern "C" {

long xmltree_node_nodevalue(t_xmltree_node *x, object *, long ac, atom *av) {
    if (!x) return -1;
    // The old value is freed before av is copied, so av must not point into this node's own atoms.
    // If the allocation below fails, the node is left without a value.
    node_clear_value(x);
    // No atoms means no value: after the clearing above this is a success, not an error.
    if (ac <= 0 || !av) return 0;
    auto *copy = reinterpret_cast<atom *>(sysmem_newptr(ac * static_cast<long>(sizeof(atom))));
    if (!copy) return -1;
    std::memcpy(copy, av, static_cast<std::size_t>(ac) * sizeof(atom));
    x->v_atoms = copy;
    x->v_count = ac;
    x->valuekind = XMLTREE_VALUE_ATOMS;
    return 0;
}

long xmltree_node_getnodevalue(t_xmltree_node *x, object *, long *ac, atom **av) {
    if (!x || !ac || !av) return -1;
    // A node without a value leaves ac and av untouched, so a caller has to give them known
    // contents beforehand.
    if (x->valuekind == XMLTREE_VALUE_NONE) return 0;
    const std::vector<atom> v = value_atoms(x);
    // A positive count with a buffer means that the caller supplies the memory: at most that many
    // atoms are copied, and the count becomes the number stored. Otherwise a block is allocated,
    // which the caller then owns.
    if (*ac > 0 && *av) {
        const long n = std::min(*ac, static_cast<long>(v.size()));
        if (n) std::memcpy(*av, v.data(), static_cast<std::size_t>(n) * sizeof(atom));
        *ac = n;
        return 0;
    }
    *ac = static_cast<long>(v.size());
    *av = nullptr;
    // Text that yields no atoms gives a null array with a count of 0 and still succeeds.
    if (v.empty()) return 0;
    *av = reinterpret_cast<atom *>(sysmem_newptr(*ac * static_cast<long>(sizeof(atom))));
    if (!*av) {
        *ac = 0;
        return -1;
    }
    std::memcpy(*av, v.data(), v.size() * sizeof(atom));
    return 0;
}

long xmltree_node_setnodevalasstring(t_xmltree_node *x, const char *text) {
    if (!x) return -1;
    const std::size_t n = text ? std::strlen(text) : 0;
    // The copy is made before the old value is cleared, so text may be the node's own string, and
    // a failed allocation leaves the old value in place. Null text is stored as an empty string.
    char *copy = sysmem_newptr(static_cast<long>(n) + 1);
    if (!copy) return -1;
    if (n) std::memcpy(copy, text, n);
    copy[n] = '\0';
    node_clear_value(x);
    x->v_text = copy;
    x->valuekind = XMLTREE_VALUE_TEXT;
    return 0;
}

long xmltree_node_getnodevalasstring(t_xmltree_node *x, long *length, char **text) {
    if (!x || !length || !text) return -1;
    std::string s;
    append_value_text(s, x);
    if (*length > 0 && *text) {
        // In a caller's buffer one byte is kept for the terminator. With a length of 4, "hello" is
        // cut to "hel" and the length stays 4, because the terminator is counted; a length of 1
        // leaves room for the terminator alone.
        const std::size_t n = *length < 2 ? 0 : std::min(s.size(), static_cast<std::size_t>(*length - 1));
        if (n) std::memcpy(*text, s.data(), n);
        (*text)[n] = '\0';
        *length = static_cast<long>(n) + 1;
        return 0;
    }
    *text = sysmem_newptr(static_cast<long>(s.size()) + 1);
    if (!*text) {
        *length = 0;
        return -1;
    }
    std::memcpy(*text, s.c_str(), s.size() + 1);
    *length = static_cast<long>(s.size()) + 1;
    return 0;
}

void xmltree_appendatom(const atom *a, char *text) {
    if (!a || !text) return;
    // No size is passed, so text needs room for its present contents, the atom's text and the
    // terminator.
    std::string s(text);
    append_atom_text(s, a);
    // The whole string is copied back, not just the addition, because a comma atom also changes
    // the end of the earlier text.
    std::memcpy(text, s.c_str(), s.size() + 1);
}

// --- Typed values of a node -------------------------------------------------------------------

symbol *xmltree_node_getnodevalue_sym(t_xmltree_node *x, void *) {
    atom a;
    // Only the first atom counts: for the value "10 20" the single getters see 10. A null node or
    // one without a value gives the empty symbol here, and 0 in the two getters that follow.
    return first_atom(x, a) ? atom_getsym(&a) : syms().empty;
}

t_atom_long xmltree_node_getnodevalue_long(t_xmltree_node *x) {
    atom a;
    return first_atom(x, a) ? atom_getlong(&a) : 0;
}

float xmltree_node_getnodevalue_float(t_xmltree_node *x) {
    atom a;
    return first_atom(x, a) ? static_cast<float>(atom_getfloat(&a)) : 0.0f;
}

// A single value is an array of one. The address of the parameter suffices, since its contents are
// copied into an atom before the call returns.
long xmltree_node_nodevalue_sym(t_xmltree_node *x, symbol *s) { return set_array(x, 1, &s, set_sym); }

long xmltree_node_nodevalue_long(t_xmltree_node *x, t_atom_long v) { return set_array(x, 1, &v, set_long); }

long xmltree_node_nodevalue_float(t_xmltree_node *x, float v) { return set_array(x, 1, &v, set_float); }

long xmltree_node_getnodevalue_sym_array(t_xmltree_node *x, long max, symbol **vals) {
    // Text is read into atoms anew on every call and the node keeps its text, so reading a value
    // as an array does not change how it is held.
    return get_array(x, max, vals, sym_of);
}

long xmltree_node_getnodevalue_long_array(t_xmltree_node *x, long max, t_atom_long *vals) {
    return get_array(x, max, vals, long_of);
}

long xmltree_node_getnodevalue_float_array(t_xmltree_node *x, long max, float *vals) {
    return get_array(x, max, vals, float_of);
}

long xmltree_node_nodevalue_sym_array(t_xmltree_node *x, long count, symbol **vals) {
    // Replaces the whole value, whether it was text or atoms; a count of 0 or less clears it.
    return set_array(x, count, vals, set_sym);
}

long xmltree_node_nodevalue_long_array(t_xmltree_node *x, long count, t_atom_long *vals) {
    return set_array(x, count, vals, set_long);
}

long xmltree_node_nodevalue_float_array(t_xmltree_node *x, long count, float *vals) {
    return set_array(x, count, vals, set_float);
}

// --- Typed values of an element's attribute ---------------------------------------------------

symbol *xmltree_element_getattribute_sym(t_xmltree_element *x, symbol *name) {
    // An absent attribute cannot be told from one without a value: both give the empty symbol, and
    // the long and float forms give 0 for both.
    return xmltree_node_getnodevalue_sym(attribute_node(x, name), nullptr);
}

t_atom_long xmltree_element_getattribute_long(t_xmltree_element *x, symbol *name) {
    return xmltree_node_getnodevalue_long(attribute_node(x, name));
}

float xmltree_element_getattribute_float(t_xmltree_element *x, symbol *name) {
    return xmltree_node_getnodevalue_float(attribute_node(x, name));
}

long xmltree_element_setattribute_sym(t_xmltree_element *x, symbol *name, symbol *v) {
    // Goes through xmltree_element_setattribute with the name rather than through attribute_node,
    // so the attribute need not be looked up here.
    return set_attribute_array(x, name, 1, &v, set_sym);
}

long xmltree_element_setattribute_long(t_xmltree_element *x, symbol *name, t_atom_long v) {
    return set_attribute_array(x, name, 1, &v, set_long);
}

long xmltree_element_setattribute_float(t_xmltree_element *x, symbol *name, float v) {
    return set_attribute_array(x, name, 1, &v, set_float);
}

long xmltree_element_getattribute_sym_array(t_xmltree_element *x, symbol *name, long max, symbol **vals) {
    // Returns the number of atoms in the attribute's value, which may exceed max, and 0 when the
    // attribute is absent.
    return xmltree_node_getnodevalue_sym_array(attribute_node(x, name), max, vals);
}

long xmltree_element_getattribute_long_array(t_xmltree_element *x, symbol *name, long max, t_atom_long *vals) {
    return xmltree_node_getnodevalue_long_array(attribute_node(x, name), max, vals);
}

long xmltree_element_getattribute_float_array(t_xmltree_element *x, symbol *name, long max, float *vals) {
    return xmltree_node_getnodevalue_float_array(attribute_node(x, name), max, vals);
}

long xmltree_element_setattribute_sym_array(t_xmltree_element *x, symbol *name, long count, symbol **vals) {
    // Returns -1 when the element, the name or vals is null, and otherwise the result of
    // xmltree_element_setattribute.
    return set_attribute_array(x, name, count, vals, set_sym);
}

long xmltree_element_setattribute_long_array(t_xmltree_element *x, symbol *name, long count, t_atom_long *vals) {
    return set_attribute_array(x, name, count, vals, set_long);
}

long xmltree_element_setattribute_float_array(t_xmltree_element *x, symbol *name, long count, float *vals) {
    return set_attribute_array(x, name, count, vals, set_float);
}

}  // extern "C"
