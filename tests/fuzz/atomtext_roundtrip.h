// The atom-text round trip, shared by the fuzz target and the corpus replay
// test.
//
// The first byte of the input chooses how the rest is read: bits 0, 1, 2 and
// 4 are lexer flags (comma and semicolon as text, line breaks kept, quotes
// kept), bit 7 selects the older lexer, bit 5 keeps the float zeros and bit 6
// quotes every symbol when writing. The rest is the text.
//
// What must hold:
//   - reading arbitrary bytes never reads past them, never fails;
//   - the atoms read (A), written with numeric texts quoted (T1) and read
//     again with the current lexer (B), are the same atoms, except that a
//     float comes back as the nearest value of its written text, or as the
//     symbol of that text when the text is no number ("1.000000e+20", "inf");
//   - writing B and reading it again gives B exactly;
//   - in line mode (writer flag 0x100) the line breaks that end a symbol are
//     written bare after it, with no blank after them: A written so and read
//     with line breaks kept (lexer flag 4) gives A again, floats as above,
//     whenever every line break of a symbol of A stands in the run that ends
//     it, after at least one other character. A line break inside a word
//     starts a new word there, and a word of line breaks alone joins the
//     atoms around it, as line mode means them to.
// Texts are read up to their first NUL for the comparisons; the whole input,
// NULs included, only has to be read safely.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "qor/qor.h"

namespace qor::fuzz {

inline std::string describe(const atom &a) {
    char buf[96];
    switch (a.type) {
        case ATOM_LONG: std::snprintf(buf, sizeof buf, "L%ld", static_cast<long>(a.value.w_long)); return buf;
        case ATOM_FLOAT: std::snprintf(buf, sizeof buf, "F%.17g", a.value.w_float); return buf;
        case ATOM_SYM:
        case ATOM_DOLLSYM: {
            std::string s = a.type == ATOM_SYM ? "S:" : "D:";
            std::string text = a.value.w_sym ? a.value.w_sym->name : "(null)";
            if (text.size() > 60) text = text.substr(0, 60) + "...(" + std::to_string(text.size()) + ")";
            return s + text;
        }
        default: std::snprintf(buf, sizeof buf, "T%d:%ld", a.type, static_cast<long>(a.value.w_long)); return buf;
    }
}

inline std::vector<atom> read_all(const char *text, long len, long flags, bool old) {
    std::vector<atom> out;
    std::vector<char> token(QOR_TOKEN_BUFFER);
    char *t = const_cast<char *>(text);
    long pos = 0;
    atom a{};
    for (;;) {
        const long before = pos;
        const short r = old ? readatom_old(token.data(), &t, &pos, len, &a)
                            : readatom_new_flags(token.data(), &t, &pos, len, &a, flags);
        if (!r) break;
        if (pos <= before || pos > len) {
            atom bad{};
            bad.type = -1;  // a lexer that does not move on: reported by the caller
            out.push_back(bad);
            break;
        }
        out.push_back(a);
        a = atom{};
    }
    return out;
}

inline bool write_all(const std::vector<atom> &v, long flags, std::string &out) {
    long size = 0;
    char *text = nullptr;
    if (atom_gettext(static_cast<long>(v.size()), const_cast<atom *>(v.data()), &size, &text, flags) != 0 || !text)
        return false;
    out.assign(text);
    sysmem_freeptr(text);
    return true;
}

inline bool same_atom(const atom &a, const atom &b) {
    if (a.type != b.type) return false;
    switch (a.type) {
        case ATOM_FLOAT:
            return (std::isnan(a.value.w_float) && std::isnan(b.value.w_float)) ||
                   std::memcmp(&a.value.w_float, &b.value.w_float, sizeof(double)) == 0;
        case ATOM_SEMI:
        case ATOM_COMMA: return true;
        default: return a.value.w_long == b.value.w_long;
    }
}

// A float read back from its written text: within the text's precision, or
// the symbol of a text that is no number.
inline bool float_came_back(const atom &a, const atom &b, long flags) {
    std::string own;
    if (!write_all({a}, flags, own)) return false;
    if (b.type == ATOM_SYM) return b.value.w_sym && own == b.value.w_sym->name;
    if (b.type != ATOM_FLOAT) return false;
    const double x = a.value.w_float, y = b.value.w_float;
    if (std::isnan(x) || std::isinf(x)) return false;  // those are written as words
    const double tolerance = 5.000001e-7 * (std::fabs(x) > 1.0 ? std::fabs(x) : 1.0);
    return std::fabs(x - y) <= tolerance;
}

inline std::string compare(const std::vector<atom> &a, const std::vector<atom> &b, long flags, bool exact,
                           const std::string &text) {
    if (a.size() != b.size())
        return "count " + std::to_string(a.size()) + " became " + std::to_string(b.size()) + " through: " +
               text.substr(0, 300);
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].type < 0 || b[i].type < 0) return "the lexer did not move on";
        const bool ok = exact || a[i].type != ATOM_FLOAT ? same_atom(a[i], b[i]) : float_came_back(a[i], b[i], flags);
        if (!ok)
            return "atom " + std::to_string(i) + " " + describe(a[i]) + " became " + describe(b[i]) +
                   " through: " + text.substr(0, 300);
    }
    return {};
}

// True when the line breaks of every symbol end it and follow some other
// character: the atoms that line mode writes as they came.
inline bool breaks_only_end_words(const std::vector<atom> &v) {
    for (const atom &a : v) {
        if ((a.type != ATOM_SYM && a.type != ATOM_DOLLSYM) || !a.value.w_sym) continue;
        const std::string_view s = a.value.w_sym->name;
        const std::size_t word = s.find_last_not_of("\r\n");
        if (word == std::string_view::npos ? !s.empty() : s.find_first_of("\r\n") < word) return false;
    }
    return true;
}

// Empty when everything holds, else what went wrong.
inline std::string atomtext_roundtrip(const std::uint8_t *data, std::size_t size) {
    if (size == 0) return {};
    const unsigned mode = data[0];
    const long lex_flags = static_cast<long>(mode & (LEX_COMMA_IS_TEXT | LEX_SEMI_IS_TEXT | LEX_KEEP_LINEBREAKS |
                                                     LEX_KEEP_QUOTES));
    const bool old = mode & 0x80;
    long write_flags = ATOMTEXT_QUOTENUMERIC;
    if (mode & 0x20) write_flags |= ATOMTEXT_KEEPZEROS;
    if (mode & 0x40) write_flags |= ATOMTEXT_QUOTEALL;

    // The whole input, NULs and all, in a block of exactly its size.
    const long len = static_cast<long>(size - 1);
    std::vector<char> whole(data + 1, data + size);
    std::vector<atom> all = read_all(whole.data(), len, lex_flags, old);
    for (const atom &a : all)
        if (a.type < 0) return "the lexer did not move on";

    // The comparisons: the text up to its first NUL.
    const std::string text =
        whole.empty() ? std::string() : std::string(whole.data(), strnlen(whole.data(), whole.size()));
    const std::vector<atom> A = read_all(text.c_str(), static_cast<long>(text.size()), lex_flags, old);
    std::string T1, T2;
    if (!write_all(A, write_flags, T1)) return "the writer failed";
    const std::vector<atom> B = read_all(T1.c_str(), static_cast<long>(T1.size()), 0, false);
    if (std::string e = compare(A, B, write_flags, false, T1); !e.empty()) return e;
    if (!write_all(B, write_flags, T2)) return "the writer failed";
    const std::vector<atom> C = read_all(T2.c_str(), static_cast<long>(T2.size()), 0, false);
    if (std::string e = compare(B, C, write_flags, true, T2); !e.empty()) return "second pass: " + e;
    if (breaks_only_end_words(A)) {
        const long line_flags = write_flags | ATOMTEXT_LINEMODE;
        std::string TL;
        if (!write_all(A, line_flags, TL)) return "the writer failed";
        const std::vector<atom> BL = read_all(TL.c_str(), static_cast<long>(TL.size()), LEX_KEEP_LINEBREAKS, false);
        if (std::string e = compare(A, BL, line_flags, false, TL); !e.empty()) return "line mode: " + e;
    }

    // The list readers agree with the lexer they select.
    const long saved = cmdlex_setoldreadatom(old ? 1 : 0);
    const long count = text_toatomcount(const_cast<char *>(text.c_str()));
    cmdlex_setoldreadatom(saved);
    if (lex_flags == 0 && count != static_cast<long>(A.size())) return "text_toatomcount disagrees with the lexer";

    // The diagnostic and plain texts of what was read stay within their buffers.
    char small[64];
    small[0] = 0;
    for (const atom &a : A) {
        atom_string(&a);
        appendatom_bounded(&a, small, sizeof small);
    }
    if (std::strlen(small) >= sizeof small) return "appendatom_bounded overran its buffer";
    if (atoms_totext_bounded(small, sizeof small, static_cast<long>(A.size()), A.data()) >= static_cast<long>(sizeof small))
        return "atoms_totext_bounded overran its buffer";

    // Text tests over the same bytes: they must stay within them.
    long ascii = 0;
    charset_isvalidutf8(whole.data(), len, &ascii);
    charset_whichencoding(whole.data(), len, &ascii);
    char *c = const_cast<char *>(text.c_str());
    long bytes = 0;
    const long chars = charset_utf8_count(c, &bytes);
    if (bytes > static_cast<long>(text.size()) || chars > bytes) return "charset_utf8_count went past the text";
    charset_utf8_offset(c, chars, &bytes);
    if (bytes > static_cast<long>(text.size())) return "charset_utf8_offset went past the text";
    return {};
}

}  // namespace qor::fuzz
