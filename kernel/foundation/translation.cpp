// Translations of user-interface texts through a symbol-to-symbol map (the
// toolkit string of a translated text is in translation.h).
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "qor/qor_hashtab.h"
#include "qor/qor_symbols.h"

namespace {

t_hashtab *g_translation_map = nullptr;

symbol *translate(symbol *s) {
    if (!s || !g_translation_map) return s;
    object *value = nullptr;
    if (hashtab_lookup(g_translation_map, s, &value) == 0 && value) return reinterpret_cast<symbol *>(value);
    return s;
}

// The sequence of argument-consuming conversions of a printf format, such as
// "ld|*|s|". Two formats with equal sequences read the same arguments.
std::string conversions_of(const char *fmt) {
    std::string out;
    for (const char *p = fmt; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        if (!*p) break;
        std::string conv;
        // argument position, flags, width, precision
        while (*p && std::strchr("0123456789$#-+ '.", *p)) conv += *p++;
        while (*p == '*' || (*p && std::strchr("0123456789$.", *p))) {
            if (*p == '*') out += "*|";
            conv += *p++;
        }
        while (*p && std::strchr("hljztLq", *p)) conv += *p++;
        if (!*p) break;
        conv += *p;
        // Only what decides the argument's type matters, not widths or flags.
        size_t dollar = conv.find('$');
        std::string position = dollar == std::string::npos ? "" : conv.substr(0, dollar + 1);
        size_t type_start = conv.find_first_of("hljztLqdiouxXeEfFgGaAcspn");
        out += position + (type_start == std::string::npos ? conv : conv.substr(type_start)) + "|";
    }
    return out;
}

}  // namespace

extern "C" {

void translation_core_map(t_hashtab *map) { g_translation_map = map; }

symbol *symbol_tr(symbol *s) { return translate(s); }

symbol *gensym_tr(const char *text) {
    symbol *s = gensym(text);
    return s ? translate(s) : nullptr;
}

const char *str_tr(const char *text) {
    if (!g_translation_map) return text;
    symbol *s = gensym_tr(text);
    return s ? s->name : text;
}

int sprintf_tr(char *buffer, size_t size, const char *format, ...) {
    if (!buffer || !size || !format) return -1;
    const char *use = format;
    const char *translated = str_tr(format);
    if (translated != format && conversions_of(translated) == conversions_of(format)) use = translated;
    va_list args;
    va_start(args, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int n = std::vsnprintf(buffer, size, use, args);
#pragma GCC diagnostic pop
    va_end(args);
    if (n >= static_cast<int>(size)) n = static_cast<int>(size) - 1;  // what the buffer holds
    return n;
}

}  // extern "C"
