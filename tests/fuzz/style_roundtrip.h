// The style dictionary round trip, shared by the fuzz target and the corpus
// replay in style_library_test.
//
// The input is JSON text. What must hold:
//   - reading any dictionary as a style never crashes; a style equals itself;
//   - the style is written (W1); W1 read as a style (S2) and written again
//     gives W1 exactly, and S2 equals the style read from that second text.
// The first writing may drop what a style does not keep (attributes named
// with "_dictionary" or "style", empty values, groups named like the
// style's own keys), so the comparisons start from W1.
#pragma once

#include <cstdint>
#include <string>

#include "qor/qor.h"
#include "qor/qor_styles.h"

namespace qor::fuzz {

inline std::string style_text(object *style) {
    t_dictionary *d = dictionary_new();
    style_appendtodictionary(style, d);
    char *text = dictionary_object_stringify(d, DICTIONARY_STRINGIFY_ONELINE);
    std::string out = text ? text : "(no text)";
    if (text) sysmem_freeptr(text);
    object_free(d);
    return out;
}

inline object *style_from_text(const std::string &text) {
    t_dictionary *d = dictionary_fromjson(text.c_str());
    if (!d) return nullptr;
    object *s = style_fromdictionary(d);
    object_free(d);
    return s;
}

// Writes the style, reads what was written, and writes that again: both
// writings must be the same text and the two styles read back equal. The
// writer gives the text and the style read back from it (or none).
template <typename Write>
std::string style_written_twice(object *s1, Write &&write) {
    std::string failure;
    object *s2 = nullptr, *s3 = nullptr;
    const std::string w1 = write(s1, &s2);
    if (!s2) {
        failure = "the written style does not read back: " + w1;
    } else {
        const std::string w2 = write(s2, &s3);
        if (w2 != w1)
            failure = "written twice differently:\n" + w1 + "\n" + w2;
        else if (!s3 || !style_equal(s2, s3))
            failure = "the style read back differs: " + w1;
    }
    if (s3) style_free(s3);
    if (s2) style_free(s2);
    return failure;
}

inline std::string style_roundtrip(const std::uint8_t *data, std::size_t size) {
    const std::string input(reinterpret_cast<const char *>(data), size);
    object *s1 = style_from_text(input);
    if (!s1) return "";
    std::string failure;
    if (!style_equal(s1, s1)) failure = "a style differs from itself";
    if (failure.empty())
        failure = style_written_twice(s1, [](object *style, object **readback) {
            const std::string text = style_text(style);
            *readback = style_from_text(text);
            return text;
        });
    style_free(s1);
    return failure;
}

}  // namespace qor::fuzz
