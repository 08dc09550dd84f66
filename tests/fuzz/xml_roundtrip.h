// The XML round trip, shared by the fuzz target and the corpus replay in
// xml_test.
//
// The input is the text itself, NULs and all. What must hold:
//   - parsing arbitrary bytes never crashes and never reads past them; the
//     result is 0 or -1, and a document is always freed whole;
//   - a text that parses is written (W1), W1 parses without error, and
//     writing what it gave (W2) gives W1 again;
//   - a piece of character data keeps at most 4,095 bytes, so a line of W1
//     that long, which W1's indentation lengthens, may lose its end when read
//     again: then the comparison is made one pass later (W3 must equal W2).
#pragma once

#include <cstdint>
#include <string>

#include "qor/qor.h"

namespace qor::fuzz {

// The document read from the text, or null when it does not parse.
inline t_xmltree_document *xml_parse(const std::string &text) {
    t_xmltree_document *d = xmltree_document_new();
    const long r = xmltree_document_parse(d, text.data(), static_cast<long>(text.size()), nullptr);
    if (r == 0) return d;
    object_free(d);
    return nullptr;
}

// The document's written text.
inline std::string xml_text(t_xmltree_document *d) {
    char *text = nullptr;
    long length = 0;
    if (xmltree_document_write_tobuffer(d, &text, &length, 0) != 0) return "(write failed)";
    std::string s(text, static_cast<std::size_t>(length));
    sysmem_freeptr(text);
    return s;
}

inline bool xml_has_long_line(const std::string &text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end - start >= 4000) return true;
        start = end + 1;
    }
    return false;
}

// Empty when everything holds, else what went wrong.
inline std::string xml_roundtrip(const std::uint8_t *data, std::size_t size) {
    const std::string whole(reinterpret_cast<const char *>(data), size);
    t_xmltree_document *first = xmltree_document_new();
    const long r = xmltree_document_parse(first, whole.data(), static_cast<long>(whole.size()), nullptr);
    if (r != 0) {
        object_free(first);
        return r == -1 ? std::string() : "parse gave " + std::to_string(r);
    }
    std::string w[4];
    w[1] = xml_text(first);
    object_free(first);
    for (int pass = 2; pass <= 3; ++pass) {
        t_xmltree_document *again = xml_parse(w[pass - 1]);
        if (!again) return "written text does not read back:\n" + w[pass - 1].substr(0, 400);
        w[pass] = xml_text(again);
        object_free(again);
        if (pass == 2 && w[2] != w[1] && xml_has_long_line(w[1])) continue;
        if (w[pass] != w[pass - 1])
            return "writing what was read changed the text:\n" + w[pass - 1].substr(0, 400) + "\nbecame\n" +
                   w[pass].substr(0, 400);
        break;
    }
    return {};
}

}  // namespace qor::fuzz
