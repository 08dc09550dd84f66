// Byte tests shared by the JSON reader and writer.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

namespace qor::formats {

// One bit for each of the sixteen bytes that ends a plain run of string
// text: a control byte (below 0x20), the double quote or the backslash.
inline unsigned json_string_stops(__m128i v) {
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1f)), v);
    const __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
    const __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(control, _mm_or_si128(quote, backslash))));
}

}  // namespace qor::formats
#endif
