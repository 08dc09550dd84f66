// Dictionaries registered by name in the "dictionary" name space, so that
// they can travel between objects as the two-atom message "dictionary" <name>,
// and the key paths ("a::b::c", "list[2]") through nested dictionaries.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/containers/named_values.h"
#include "kernel/foundation/text_fit.h"
#include "qor/qor.h"

using qor::kernel::value_kind;
using qor::kernel::value_find_retained;
using qor::kernel::value_register;

namespace {

std::atomic<long> g_silent{0};

constexpr std::size_t key_path_room = 2048;  // a key path is cut to one byte less

bool is_of_class(const atom *a, const char *cls) {
    return a && a->type == ATOM_OBJ && a->value.w_obj && object_classname(a->value.w_obj) == gensym(cls);
}

// How an index text ("12]", "0x1f]") reads: strtol's reading in the given
// base (0: decimal, "0x" hexadecimal or leading-zero octal), which must
// begin with a number (after blanks and a sign) and fit a long.
enum class index_read { none, value, too_large };

index_read read_index(const char *text, int base, long *value) {
    errno = 0;
    char *end = nullptr;
    const long v = std::strtol(text, &end, base);
    if (end == text) return index_read::none;
    if (errno == ERANGE) return index_read::too_large;
    *value = v;
    return index_read::value;
}

void report(object *x, const char *fmt, const char *text) QOR_PRINTF(2, 0);
void report(object *x, const char *fmt, const char *text) {
    if (g_silent.load(std::memory_order_relaxed)) return;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    object_error(x, fmt, text);
#pragma GCC diagnostic pop
}

// One walked segment of a key path: the dictionary it leads to from current,
// or null. A segment is the key of a nested dictionary, or "name[i]" for the
// dictionary at index i of the value under name. With create, a segment
// that leads nowhere gets a new empty dictionary under its whole text.
t_dictionary *step(object *x, t_dictionary *current, char *segment, bool create, bool *failed) {
    symbol *seg = gensym(segment);
    object *next = nullptr;
    if (dictionary_getdictionary(current, seg, &next) == 0 && next) return reinterpret_cast<t_dictionary *>(next);
    const std::size_t len = std::strlen(segment);
    char *open = std::strrchr(segment, '[');
    if (open && len && segment[len - 1] == ']') {
        long index = -1;
        if (read_index(open + 1, 10, &index) == index_read::too_large) {
            report(x, "index out of range in %s, cannot access values", segment);
            *failed = true;
            return nullptr;
        }
        long ac = 0;
        atom *av = nullptr;
        // Only a dictionary at the index leads on: anything else there (or
        // nothing, past the end) is no dictionary to walk into.
        if (index >= 0 && dictionary_get_ex(current, seg, &ac, &av, nullptr) == 0 && ac == 1 &&
            is_of_class(av, "dictionary"))
            return reinterpret_cast<t_dictionary *>(av->value.w_obj);
    }
    if (create) {
        t_dictionary *made = dictionary_new();
        if (made && dictionary_appenddictionary(current, seg, reinterpret_cast<object *>(made)) == 0) return made;
        if (made) object_free(made);
    } else {
        report(x, "no dictionary named %s, cannot access values", segment);
    }
    *failed = true;
    return nullptr;
}

}  // namespace

extern "C" {

// --- Names and references ----------------------------------------------------------------------

t_dictionary *dictobj_register(t_dictionary *d, symbol **name) {
    return reinterpret_cast<t_dictionary *>(value_register(value_kind::dictionary, reinterpret_cast<object *>(d), name));
}

long dictobj_unregister(t_dictionary *d) { return object_unregister(d); }

symbol *dictobj_namefromptr(void *x) {
    symbol *ns = nullptr, *name = nullptr;
    return object_findregisteredbyptr(&ns, &name, x) == 0 ? name : nullptr;
}

// Only a dictionary is handed out: another object registered in the space is
// not one, whatever its name.
t_dictionary *dictobj_findregistered_retain(symbol *name) {
    return reinterpret_cast<t_dictionary *>(value_find_retained(value_kind::dictionary, name));
}

long dictobj_release(t_dictionary *d) { return d ? object_release(reinterpret_cast<object *>(d)) : long{QOR_ERR_INVALID_PTR}; }

t_dictionary *dictobj_findregistered_clone(symbol *name) {
    t_dictionary *d = dictobj_findregistered_retain(name);
    if (!d) return nullptr;
    auto *clone = static_cast<t_dictionary *>(object_clone(reinterpret_cast<object *>(d)));
    dictobj_release(d);
    return clone;
}

// --- Key paths -----------------------------------------------------------------------------------

long dictobj_silent_get(void) { return g_silent.load(std::memory_order_relaxed); }

void dictobj_silent_set(long on) { g_silent.store(on ? 1 : 0, std::memory_order_relaxed); }

symbol *dictobj_atom_to_key(const atom *a) {
    if (!a) return nullptr;
    switch (a->type) {
        case ATOM_SYM:
            return a->value.w_sym;
        case ATOM_LONG: {
            char text[32];
            std::snprintf(text, sizeof text, "%lld", static_cast<long long>(a->value.w_long));
            return gensym(text);
        }
        case ATOM_OBJ:
            if (is_of_class(a, "string")) {
                char *text = string_copycstr(reinterpret_cast<t_string *>(a->value.w_obj));
                symbol *s = gensym(text ? text : "");
                if (text) sysmem_freeptr(text);
                return s;
            }
            return nullptr;
        default:
            return nullptr;
    }
}

long dictobj_key_parse(object *x, t_dictionary *d, const atom *akey, long create, t_dictionary **d2, symbol **key,
                       long *index) {
    symbol *whole = dictobj_atom_to_key(akey);
    if (!whole || !d || !d2 || !key) return -1;
    t_dictionary *current = d;
    std::string last = whole->name;
    if (std::strstr(whole->name, "::")) {
        char text[key_path_room];
        const std::size_t n = std::strlen(whole->name);
        qor::kernel::copy_cut(text, whole->name, n, key_path_room - 1);
        char *segment = text;
        for (char *sep; (sep = std::strstr(segment, "::")); segment = sep + 2) {
            *sep = '\0';
            bool failed = false;
            current = step(x, current, segment, create != 0, &failed);
            if (failed) return -1;
        }
        last = segment;
    }
    long found_index = index ? *index : -1;
    if (index && !last.empty() && last.back() == ']') {
        const std::size_t open = last.find('[');
        if (open != std::string::npos) {
            if (read_index(last.c_str() + open + 1, 0, &found_index) == index_read::too_large) {
                report(x, "index out of range in %s, cannot access values", last.c_str());
                return -1;
            }
            last.resize(open);
        }
    }
    *d2 = current;
    *key = gensym(last.c_str());
    if (index) *index = found_index;
    return 0;
}

// --- Type names ----------------------------------------------------------------------------------

symbol *dictobj_atomtotype(const atom *a) {
    if (!a) return gensym("");
    switch (a->type) {
        case ATOM_NONE:
            return gensym("null");
        case ATOM_LONG:
            return gensym("int");
        case ATOM_FLOAT:
            return gensym("float");
        case ATOM_SYM:
            return gensym("symbol");
        case ATOM_OBJ: {
            symbol *cls = object_classname(a->value.w_obj);
            return cls == gensym("atomarray") ? gensym("array") : cls;
        }
        default:
            return gensym("");
    }
}

}  // extern "C"
