// String objects: one NUL-terminated text in a memory block that grows by
// the appended length plus 512 bytes, optionally guarded by a read-write
// lock.
//
// A string may be without text (a null block); reading then gives null or the
// empty text, and appending starts a new block. Texts handed to the changing
// functions may point into the string's own block: they are read before the
// block is overwritten or released.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "kernel/containers/value_objects.h"
#include "kernel/model/object_model.h"
#include "qor/qor_atoms.h"
#include "qor/qor_atomtext.h"
#include "qor/qor_class.h"
#include "qor/qor_core.h"
#include "qor/qor_dispatch.h"
#include "qor/qor_memory.h"
#include "qor/qor_object.h"
#include "qor/qor_string.h"
#include "qor/qor_symbols.h"
#include "qor/qor_utils.h"

using qor::kernel::as_method;
using qor::kernel::rwlock_hold;

namespace {

using str = _string;

constexpr long kAppendSlack = 512;  // extra bytes of each growth

qorclass *g_class = nullptr;
bool g_registered = false;

systhread_rwlock lock_of(const str *s) { return (s->flags & STRING_FLAG_USELOCK) ? s->lock : nullptr; }
rwlock_hold reading(const str *s) { return rwlock_hold(lock_of(s), false); }
rwlock_hold writing(const str *s) { return rwlock_hold(lock_of(s), true); }

// A new block of size bytes holding the n bytes of t and a terminator.
char *new_text(const char *t, size_t n, size_t size) {
    char *block = sysmem_newptr(static_cast<long>(size));
    if (!block) return nullptr;
    if (n) std::memcpy(block, t, n);
    block[n] = 0;
    return block;
}

// A short text made with the string lives right behind its fields, in the
// object's own block, and is never freed on its own.
constexpr size_t kInlineText = 256;

char *inline_text(str *s) { return reinterpret_cast<char *>(s) + sizeof(str); }

void release_text(str *s) {
    if (s->text != inline_text(s)) sysmem_freeptr(s->text);
}

// Replaces the block (the old one is freed).
void adopt(str *s, char *block, long length, long capacity) {
    if (s->text != block) release_text(s);
    s->text = block;
    s->length = block ? length : 0;
    s->capacity = block ? capacity : 0;
}

// How many bytes of t an append of n takes: all of it for a negative n,
// else at most n. A t inside the string's own block is read no further than
// the block's end.
size_t source_length(const str *s, const char *t, long n) {
    size_t limit = n < 0 ? SIZE_MAX : static_cast<size_t>(n);
    if (s->text && t >= s->text && t < s->text + s->capacity) {
        const auto room = static_cast<size_t>(s->text + s->capacity - t);
        if (room < limit) limit = room;
    }
    return limit == SIZE_MAX ? std::strlen(t) : strnlen(t, limit);
}

void clear_nolock(str *s) {
    if (s->text) {
        s->text[0] = 0;
        s->length = 0;
    }
}

void append_nolock(str *s, const char *t, long n) {
    if (!s || !t) return;
    const size_t m = source_length(s, t, n);
    const long length = s->text ? s->length : 0;
    const long capacity = s->text ? s->capacity : 0;
    if (static_cast<size_t>(length) + m >= static_cast<size_t>(capacity)) {
        if (m > static_cast<size_t>(LONG_MAX - kAppendSlack - capacity)) return;
        const long grown = capacity + static_cast<long>(m) + kAppendSlack;
        char *block = sysmem_newptr(grown);
        if (!block) return;
        if (length) std::memcpy(block, s->text, static_cast<size_t>(length));
        std::memcpy(block + length, t, m);  // t may lie in the old block, still alive here
        block[length + static_cast<long>(m)] = 0;
        adopt(s, block, length + static_cast<long>(m), grown);
        return;
    }
    std::memmove(s->text + length, t, m);
    s->length = length + static_cast<long>(m);
    s->text[s->length] = 0;
}

void replace_nolock(str *s, const char *t, long n) {
    if (!s) return;
    if (t && s->text && t >= s->text && t < s->text + s->capacity) {
        // A part of the string's own text: move it to the front.
        const size_t m = source_length(s, t, n);
        std::memmove(s->text, t, m);
        s->text[m] = 0;
        s->length = static_cast<long>(m);
        return;
    }
    clear_nolock(s);
    append_nolock(s, t, n);
}

void reserve_nolock(str *s, long size) {
    if (!s || s->capacity >= size) return;
    char *block = s->text ? new_text(s->text, static_cast<size_t>(s->length), static_cast<size_t>(size))
                          : new_text("", 0, static_cast<size_t>(size));
    if (block) adopt(s, block, s->text ? s->length : 0, size);
}

}  // namespace

extern "C" {

// --- Creation --------------------------------------------------------------------------------

t_string *string_new_fromcstring(const char *s, long len) {
    if (!g_class) string_initclass();
    // A length reads no further than the text's terminator.
    const size_t n = !s ? 0 : len > 0 ? strnlen(s, static_cast<size_t>(len)) : std::strlen(s);
    const bool inside = s && n < kInlineText && g_class && g_class->size == static_cast<t_atom_long>(sizeof(str));
    auto *x = static_cast<str *>(qor::kernel::object_alloc_extra(g_class, inside ? static_cast<long>(n + 1) : 0));
    if (!x) return nullptr;
    x->text = nullptr;
    x->capacity = x->length = x->flags = 0;
    x->lock = nullptr;
    if (inside) {
        x->text = inline_text(x);
        if (n) std::memcpy(x->text, s, n);
        x->text[n] = 0;
        x->length = static_cast<long>(n);
        x->capacity = static_cast<long>(n + 1);
    } else if (s) {
        if (char *block = new_text(s, n, n + 1)) adopt(x, block, static_cast<long>(n), static_cast<long>(n + 1));
    }
    return x;
}

t_string *string_new(const char *s) { return string_new_fromcstring(s, 0); }

t_string *string_new_lock(const char *s) {
    str *x = string_new_fromcstring(s, 0);
    if (!x) return nullptr;
    x->flags |= STRING_FLAG_USELOCK;
    systhread_rwlock_new(&x->lock, SYSTHREAD_RWLOCK_NORMAL);
    return x;
}

void string_free(t_string *s) {
    if (!s) return;
    release_text(s);
    s->text = nullptr;
    s->length = s->capacity = 0;
    if (s->lock) {
        systhread_rwlock_free(s->lock);
        s->lock = nullptr;
    }
}

// --- Reading ---------------------------------------------------------------------------------

const char *string_getptr(t_string *s) {
    if (!s) return nullptr;
    auto hold = reading(s);
    return s->text;
}

char *string_copycstr(t_string *s) {
    if (!s) return nullptr;
    auto hold = reading(s);
    return s->text ? new_text(s->text, static_cast<size_t>(s->length), static_cast<size_t>(s->length) + 1)
                   : new_text("", 0, 1);
}

long string_getvalueof(t_string *s, long *ac, atom **av) {
    if (!s) return QOR_ERR_GENERIC;
    auto hold = reading(s);
    atom_setparse_flags(ac, av, s->text, 0);
    return QOR_ERR_NONE;
}

long string_getvaluetext(t_string *s, long *textsize, char **text) {
    if (!s || !textsize || !text) return QOR_ERR_GENERIC;
    auto hold = reading(s);
    const char *t = s->text ? s->text : "";
    const size_t length = s->text ? static_cast<size_t>(s->length) : 0;
    if (*textsize && *text) {
        if (*textsize < 0) return QOR_ERR_GENERIC;
        const size_t n = std::min(length, static_cast<size_t>(*textsize) - 1);
        std::memcpy(*text, t, n);
        (*text)[n] = 0;
        return QOR_ERR_NONE;
    }
    *text = new_text(t, length, length + 1);
    *textsize = *text ? static_cast<long>(length + 1) : 0;
    return QOR_ERR_NONE;
}

long string_serializeblob(t_string *s, char ***blob) {
    if (!s || !blob) return QOR_ERR_GENERIC;
    auto hold = reading(s);
    const long length = s->text ? s->length : 0;
    t_handle h = sysmem_newhandle(length + 1);
    if (!h || !*h) return QOR_ERR_GENERIC;
    if (length) std::memcpy(*h, s->text, static_cast<size_t>(length));
    (*h)[length] = 0;
    *blob = h;
    return QOR_ERR_NONE;
}

// --- Changing --------------------------------------------------------------------------------

void string_reserve_nolock(t_string *s, long size) { reserve_nolock(s, size); }

void string_reserve(t_string *s, long size) {
    if (!s) return;
    auto hold = writing(s);
    reserve_nolock(s, size);
}

void string_append_len_nolock(t_string *s, const char *t, long n) { append_nolock(s, t, n); }
void string_append_nolock(t_string *s, const char *t) { append_nolock(s, t, -1); }

void string_append_len(t_string *s, const char *t, long n) {
    if (!s) return;
    auto hold = writing(s);
    append_nolock(s, t, n);
}

void string_append(t_string *s, const char *t) { string_append_len(s, t, -1); }

void string_replace_nolock(t_string *s, const char *t) { replace_nolock(s, t, -1); }

void string_replace_len(t_string *s, const char *t, long n) {
    if (!s) return;
    auto hold = writing(s);
    replace_nolock(s, t, n);
}

void string_replace(t_string *s, const char *t) { string_replace_len(s, t, -1); }

void string_clear_nolock(t_string *s) {
    if (s) clear_nolock(s);
}

void string_clear(t_string *s) {
    if (!s) return;
    auto hold = writing(s);
    clear_nolock(s);
}

void string_chop(t_string *s, long n) {
    if (!s || n < 0) return;
    auto hold = writing(s);
    if (!s->text) return;
    const long length = s->length - n < 1 ? 0 : s->length - n;
    s->text[length] = 0;
    s->length = length;
}

void string_substitute(t_string *s, const char *find, const char *replacement, long ignorecase) {
    if (!s || !find) return;
    auto hold = writing(s);
    if (!s->text) return;
    char *result = stringutils_substitute(s->text, find, replacement, ignorecase);
    if (!result) return;
    clear_nolock(s);
    append_nolock(s, result, -1);
    sysmem_freeptr(result);
}

long string_setvalueof(t_string *s, long ac, atom *av) {
    if (!s) return QOR_ERR_GENERIC;
    // Written before the lock is taken: the writer asks object atoms for
    // their text, and one of them may be this string.
    long size = 0;
    char *text = nullptr;
    const long result = atom_gettext(ac, av, &size, &text, 0);
    if (!text) return result != QOR_ERR_NONE ? result : long{QOR_ERR_OUT_OF_MEM};  // the old text stays
    auto hold = writing(s);
    const auto length = static_cast<long>(std::strlen(text));
    adopt(s, text, length, length + 1);
    return result;
}

long string_setvaluetext(t_string *s, const char *t) {
    if (!s) return QOR_ERR_GENERIC;
    auto hold = writing(s);
    const size_t n = t ? std::strlen(t) : 0;
    char *block = t ? new_text(t, n, n + 1) : nullptr;  // copied before the old block goes
    adopt(s, block, static_cast<long>(n), static_cast<long>(n + 1));
    return QOR_ERR_NONE;
}

long string_setptr(t_string *s, char *t) {
    if (!s) return QOR_ERR_GENERIC;
    auto hold = writing(s);
    const auto length = t ? static_cast<long>(std::strlen(t)) : 0;
    adopt(s, t, length, length + 1);
    return s->length;
}

long string_deserializeblob(t_string *s, long size, const char *t) {
    if (!s) return QOR_ERR_GENERIC;
    auto hold = writing(s);
    char *block = nullptr;
    size_t n = 0;
    if (size > 0) {
        n = t ? strnlen(t, static_cast<size_t>(size) - 1) : 0;
        block = new_text(t, n, static_cast<size_t>(size));
    }
    adopt(s, block, static_cast<long>(n), size);
    return block ? QOR_ERR_NONE : QOR_ERR_GENERIC;
}

// --- Copies and conversions ------------------------------------------------------------------

t_string *string_clone(t_string *s) {
    if (!qor::kernel::is_object(s)) return nullptr;
    auto hold = reading(s);
    qorclass *c = qor::kernel::class_of_valid(&s->ob);
    if (!c || c->size < static_cast<t_atom_long>(sizeof(str))) return nullptr;
    auto *copy = static_cast<str *>(object_alloc(c));
    if (!copy) return nullptr;
    // The instance is copied as it is (a subclass's fields too), except the
    // extension; the text and the lock are the copy's own.
    qor::kernel::copy_instance_bytes(c, &copy->ob, &s->ob);
    copy->text = nullptr;
    copy->length = copy->capacity = 0;
    copy->lock = nullptr;
    if (s->text) {
        char *block = new_text(s->text, static_cast<size_t>(s->length), static_cast<size_t>(s->length) + 1);
        if (!block) {
            freeobject(&copy->ob);
            return nullptr;
        }
        adopt(copy, block, s->length, s->length + 1);
    }
    if (copy->flags & STRING_FLAG_USELOCK) systhread_rwlock_new(&copy->lock, SYSTHREAD_RWLOCK_NORMAL);
    qor::kernel::clone_instance_attributes(&s->ob, &copy->ob);
    return copy;
}

long string_clone_to_existing(t_string *src, t_string *dst) {
    if (!src || !dst || src == dst) return QOR_ERR_GENERIC;
    auto from = reading(src);
    if (!src->text) return QOR_ERR_GENERIC;
    auto to = writing(dst);
    replace_nolock(dst, src->text, src->length);
    return QOR_ERR_NONE;
}

void string_toatom(atom *a) {
    static symbol *const classname = gensym("string");
    static symbol *const getptr = gensym("getptr");
    if (!a || a->type != ATOM_OBJ || !qor::kernel::is_object(a->value.w_obj)) return;
    object *o = a->value.w_obj;
    if (object_classname(o) != classname) return;
    auto *text = static_cast<const char *>(
        object_method_imp(o, getptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    atom_setsym(a, gensym(text ? text : ""));
    freeobject(o);
}

// --- The lock --------------------------------------------------------------------------------

systhread_rwlock string_rdlock(t_string *s) {
    systhread_rwlock lock = s ? lock_of(s) : nullptr;
    if (lock) systhread_rwlock_rdlock(lock);
    return lock;
}

void string_rdunlock(t_string *s) {
    if (systhread_rwlock lock = s ? lock_of(s) : nullptr) systhread_rwlock_rdunlock(lock);
}

systhread_rwlock string_wrlock(t_string *s) {
    systhread_rwlock lock = s ? lock_of(s) : nullptr;
    if (lock) systhread_rwlock_wrlock(lock);
    return lock;
}

void string_wrunlock(t_string *s) {
    if (systhread_rwlock lock = s ? lock_of(s) : nullptr) systhread_rwlock_wrunlock(lock);
}

// --- The class -------------------------------------------------------------------------------

long string_initclass(void) {
    if (!g_class) {
        qorclass *c = class_new("string", as_method(string_new), as_method(string_free), sizeof(str), nullptr,
                                ARG_DIRECT, 0);
        if (!c) return QOR_ERR_NONE;
        struct entry {
            const char *name;
            method fn;
        };
        const entry methods[] = {
            {"getptr", as_method(string_getptr)},
            {"reserve", as_method(string_reserve)},
            {"append", as_method(string_append)},
            {"clear", as_method(string_clear)},
            {"replace", as_method(string_replace)},
            {"substitute", as_method(string_substitute)},
            {"chop", as_method(string_chop)},
            {"getvalueof", as_method(string_getvalueof)},
            {"setvalueof", as_method(string_setvalueof)},
            {"getvaluetext", as_method(string_getvaluetext)},
            {"setvaluetext", as_method(string_setvaluetext)},
            {"object_clone", as_method(string_clone)},
            {"setptr", as_method(string_setptr)},
            {"serializeblob", as_method(string_serializeblob)},
            {"deserializeblob", as_method(string_deserializeblob)},
            {"clone_to_existing", as_method(string_clone_to_existing)},
        };
        for (const entry &m : methods) class_addmethod(c, m.fn, m.name, ARG_DIRECT, 0);
        g_class = c;
    }
    // Made before the name spaces exist (an early string_new), the class is
    // registered when start-up gets here.
    if (!g_registered) g_registered = class_register(gensym("nobox"), g_class) == 0;
    return QOR_ERR_NONE;
}

}  // extern "C"
