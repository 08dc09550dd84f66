// Byte tests shared by the JSON reader and writer.
#pragma once

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qor::formats {

// What the reader makes of a string value written without escapes: most
// texts are text, but ";" and "," alone stand for the separators, "$" and a
// digit from 1 to 9 alone for a numbered placeholder, and "$", a digit from 1
// to 9 and anything not such a digit for a symbol placeholder ("$12" and "$0"
// are text).
enum class json_plain_text { text, semicolon, comma, dollar, dollsym };

inline json_plain_text json_plain_text_kind(const char *t, std::size_t n) {
    if (n == 1 && t[0] == ';') return json_plain_text::semicolon;
    if (n == 1 && t[0] == ',') return json_plain_text::comma;
    if (n >= 2 && t[0] == '$' && t[1] >= '1' && t[1] <= '9') {
        if (n == 2) return json_plain_text::dollar;
        if (!(t[2] >= '1' && t[2] <= '9')) return json_plain_text::dollsym;
    }
    return json_plain_text::text;
}

// Whether a text value must be written with its first character escaped so
// that it reads back as text: the texts above, and "$" alone.
inline bool json_text_needs_guard(const char *t, std::size_t n) {
    return (n == 1 && t[0] == '$') || json_plain_text_kind(t, n) != json_plain_text::text;
}

#if defined(__SSE2__)
// One bit for each of the sixteen bytes that ends a plain run of string
// text: a control byte (below 0x20), the double quote or the backslash.
inline unsigned json_string_stops(__m128i v) {
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1f)), v);
    const __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
    const __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(control, _mm_or_si128(quote, backslash))));
}
#endif

}  // namespace qor::formats
