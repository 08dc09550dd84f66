// Short texts and characters: counted strings, ASCII case, menu-label
// brackets, four-character codes, SQL pattern escaping, and the sanitizer
// options logged at start-up.
#include <cstdlib>
#include <cstring>

#include "kernel/foundation/utilities.h"
#include "qor/qor_logging.h"
#include "qor/qor_memory.h"

namespace qor::kernel {

char *text_copy(const char *s, uint64_t n) {
    // sysmem_newptr reports a block it cannot make.
    char *copy = sysmem_newptr(static_cast<long>(n + 1));
    if (!copy) return nullptr;
    if (n) std::memcpy(copy, s, n);
    copy[n] = '\0';
    return copy;
}

}  // namespace qor::kernel

namespace {

// A new block of 3 x length + 1 bytes holding s with every "_" written as
// "[_]" and every "%" as percent (a text of at most three characters).
char *sql_escaped(const char *s, const char *percent) {
    if (!s) return nullptr;
    size_t n = std::strlen(s);
    char *out = sysmem_newptr(static_cast<long>(3 * n + 1));
    if (!out) return nullptr;
    char *w = out;
    for (const char *r = s; *r; ++r) {
        const char *with = *r == '_' ? "[_]" : *r == '%' ? percent : nullptr;
        if (with) {
            size_t k = std::strlen(with);
            std::memcpy(w, with, k);
            w += k;
        } else {
            *w++ = *r;
        }
    }
    *w = '\0';
    return out;
}

}  // namespace

extern "C" {

// --- Counted strings (each may work in place: dst may be src) --------------

void ptoccpy(char *dst, const unsigned char *src) {
    if (!dst || !src) return;
    size_t n = src[0];
    std::memmove(dst, src + 1, n);
    dst[n] = '\0';
}

void ctopcpy(unsigned char *dst, const char *src) {
    if (!dst) return;
    size_t n = src ? strnlen(src, 255) : 0;
    if (n) std::memmove(dst + 1, src, n);
    dst[0] = static_cast<unsigned char>(n);
}

void pstrcpy(const unsigned char *src, unsigned char *dst) {
    if (!src || !dst) return;
    std::memmove(dst, src, size_t{src[0]} + 1);
}

// --- Copies of texts -----------------------------------------------------------

char *newstr(const char *s) {
    if (!s) return nullptr;
    // Null when the block cannot be made (the memory layer has logged why).
    return qor::kernel::text_copy(s, std::strlen(s));
}

void freestring(char *s) { sysmem_freeptr(s); }

// --- Characters ------------------------------------------------------------------

int char_tolower(int c) {
    signed char ch = static_cast<signed char>(c);
    return ch >= 'A' && ch <= 'Z' ? ch + ('a' - 'A') : ch;
}

int char_toupper(int c) {
    signed char ch = static_cast<signed char>(c);
    return ch >= 'a' && ch <= 'z' ? ch - ('a' - 'A') : ch;
}

void upper_string(char *s) {
    if (!s) return;
    for (; *s; ++s) *s = static_cast<char>(char_toupper(*s));
}

void debracket(char *s) {
    if (!s) return;
    while (s[0] == '[') {
        size_t n = std::strlen(s);
        if (n < 2) {
            s[0] = '\0';
            break;
        }
        std::memmove(s, s + 1, n - 2);
        s[n - 2] = '\0';
    }
}

char *OSTypeString(unsigned long code) {
    thread_local char text[5];
    for (int i = 0; i < 4; ++i) text[i] = static_cast<char>((code >> (24 - 8 * i)) & 0xff);
    text[4] = '\0';
    return text;
}

// --- SQL patterns ------------------------------------------------------------------

char *sqlstring_escape(const char *s) { return sql_escaped(s, "[%]"); }

char *sqlstring_escape_backslash(const char *s) { return sql_escaped(s, "\\%"); }

// --- Start-up ------------------------------------------------------------------------

void yorv_enable_asan_options(void) {
    qorlogger_log(nullptr, QORLOG_LEVEL_TRACE, "asan default options: %s", "detect_container_overflow=0");
}

}  // extern "C"
