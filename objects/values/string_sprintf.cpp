// string.sprintf: a C-style format cut once into pieces, each conversion fed
// from its own string inlet, and the formatted pieces joined.
//
// Patch text never reaches the C formatter as it is. Each conversion is read
// into its flags, width, precision, length and conversion character and
// handed over rebuilt, with an argument of exactly the type that conversion
// reads; a width or precision taken from an argument ("*") is left out, and
// widths, precisions and the texts made are capped.
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "objects/values/string_boxes.h"

using qor::kernel::as_method;
using namespace qor::objects::values;
using qor::objects::assist_text;

namespace {

qorclass *g_sprintf = nullptr;

constexpr long kMaxPieces = 33;
constexpr long kMaxInlets = ARRAYOBJ_MAX_INLETS;
// The widest field or the longest precision a conversion may ask for, the
// longest text one piece may make and the longest whole text.
constexpr long kMaxField = 1L << 20;
constexpr std::size_t kMaxPieceBytes = std::size_t{1} << 24;
constexpr std::size_t kMaxTextBytes = std::size_t{1} << 26;

enum kind : char { k_literal = 0, k_integer = 1, k_float = 2, k_text = 3 };

// A conversion as the formatter will see it.
struct conversion {
    std::string flags;
    long width = -1, precision = -1;
    enum { none, hh, h, l, ll, big_l } length = none;
    char conv = 0;
    std::size_t end = 0;  // where the literal text after it begins
    bool well_formed = false;
};

bool is_flag_or_field(char c) {
    return (c >= '0' && c <= '9') || c == '#' || c == '*' || c == '+' || c == '-' || c == '.';
}

// The kind of a piece by its first characters.
kind kind_of(std::string_view p) {
    if (p.size() < 2 || p[0] != '%') return k_literal;
    std::size_t i = 1;
    while (i < p.size() && is_flag_or_field(p[i])) ++i;
    while (i < p.size()) {
        const char c = p[i];
        if (c == 's') return k_text;
        if (c && std::strchr("gGeEfF", c)) return k_float;
        if (c && std::strchr("opxuXdich", c)) return k_integer;
        if (c == 'l' || c == 'L') {
            if (c == 'l' && i + 1 < p.size() && p[i + 1] == 's') return k_literal;
            ++i;
            continue;
        }
        return k_literal;
    }
    return k_literal;
}

// A number of digits, saturating just past the field cap.
long read_field(std::string_view p, std::size_t &i) {
    long v = 0;
    while (i < p.size() && p[i] >= '0' && p[i] <= '9') {
        if (v <= kMaxField) v = v * 10 + (p[i] - '0');
        ++i;
    }
    return v;
}

// Reads the conversion at the start of a piece: flags, width, precision,
// length and conversion character in the order C gives them.
conversion parse_conversion(std::string_view p) {
    conversion c;
    std::size_t i = 1;
    while (i < p.size() && p[i] && std::strchr("#0+-", p[i])) c.flags += p[i++];
    if (i < p.size() && p[i] == '*') {
        ++i;  // no argument is supplied for it: no width
    } else if (i < p.size() && p[i] >= '1' && p[i] <= '9') {
        c.width = read_field(p, i);
    }
    if (i < p.size() && p[i] == '.') {
        ++i;
        if (i < p.size() && p[i] == '*')
            ++i;  // no precision
        else
            c.precision = read_field(p, i);
    }
    if (i < p.size() && (p[i] == 'h' || p[i] == 'l')) {
        const char m = p[i++];
        const bool twice = i < p.size() && p[i] == m;
        if (twice) ++i;
        c.length = m == 'h' ? (twice ? conversion::hh : conversion::h) : (twice ? conversion::ll : conversion::l);
    } else if (i < p.size() && p[i] == 'L') {
        ++i;
        c.length = conversion::big_l;
    }
    if (i >= p.size()) return c;
    c.conv = p[i];
    c.end = i + 1;
    c.well_formed = true;
    return c;
}

struct piece {
    std::string text;
    kind k;
};

}  // namespace

namespace qor::objects::values::sprintf_format {

// Cuts a format into pieces: the literal text before the first conversion
// (when there is some), then each conversion with the literal text after it.
std::vector<piece> cut(std::string_view f) {
    std::vector<piece> out;
    std::size_t begin = 0;
    auto add = [&](std::size_t end) {
        if (end > begin && static_cast<long>(out.size()) < kMaxPieces) {
            const std::string_view t = f.substr(begin, end - begin);
            out.push_back({std::string(t), kind_of(t)});
        }
        begin = end;
    };
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%' || i + 1 >= f.size()) continue;
        if (f[i + 1] == '%') {
            ++i;
            continue;
        }
        if (i > 0) add(i);
        if (static_cast<long>(out.size()) >= kMaxPieces) return out;
    }
    add(f.size());
    return out;
}

// Literal text after a conversion, as the formatter writes it: a doubled
// percent sign is one.
void append_literal(std::string &out, std::string_view t) {
    for (std::size_t i = 0; i < t.size(); ++i) {
        out += t[i];
        if (t[i] == '%' && i + 1 < t.size() && t[i + 1] == '%') ++i;
    }
}

// Runs the formatter on one rebuilt conversion; false when it fails or the
// result would pass the cap (an error names the reason).
bool run_formatter(std::string &out, const char *spec, ...) {
    va_list ap, again;
    va_start(ap, spec);
    va_copy(again, ap);
    const int need = std::vsnprintf(nullptr, 0, spec, ap);
    va_end(ap);
    bool ok = need >= 0 && static_cast<std::size_t>(need) <= kMaxPieceBytes;
    if (ok) {
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(need) + 1);
        const int made = std::vsnprintf(out.data() + at, static_cast<std::size_t>(need) + 1, spec, again);
        out.resize(made >= 0 && made <= need ? at + static_cast<std::size_t>(made) : at);
    }
    va_end(again);
    return ok;
}

// A decimal integer, saturating at the 64-bit range; 0 for text that is not one.
long long read_integer(const char *t) {
    errno = 0;
    char *end = nullptr;
    const long long v = std::strtoll(t, &end, 10);
    return end == t ? 0 : v;
}

double read_float(const char *t) {
    char *end = nullptr;
    const double v = std::strtod(t, &end);
    return end == t ? 0.0 : v;
}

// Formats one conversion piece with its inlet's text and appends the result;
// an error text (empty when there is none) tells why nothing was appended.
std::string format_piece(std::string &out, const piece &p, const char *value) {
    const conversion c = parse_conversion(p.text);
    if (!c.well_formed) return {};
    if (c.width > kMaxField || c.precision > kMaxField)
        return "a field of more than " + std::to_string(kMaxField) + " characters is refused";
    std::string spec = "%" + c.flags;
    if (c.width >= 0) spec += std::to_string(c.width);
    if (c.precision >= 0) spec += "." + std::to_string(c.precision);
    const std::size_t before = out.size();
    bool ok = true;
    const char cv = c.conv;
    if (p.k == k_text && cv == 's' && c.length != conversion::l) {
        ok = run_formatter(out, (spec + "s").c_str(), value);
    } else if (cv && p.k == k_float && std::strchr("gGeEfF", cv)) {
        ok = run_formatter(out, (spec + cv).c_str(), read_float(value));
    } else if (cv && p.k == k_integer && std::strchr("diouxX", cv)) {
        const long long v = read_integer(value);
        const bool sign = cv == 'd' || cv == 'i';
        long long sv = v;
        unsigned long long uv = static_cast<unsigned long long>(v);
        switch (c.length) {
            case conversion::none:
            case conversion::big_l:
                sv = static_cast<int>(v);
                uv = static_cast<unsigned int>(v);
                break;
            case conversion::h:
                sv = static_cast<short>(v);
                uv = static_cast<unsigned short>(v);
                break;
            case conversion::hh:
                sv = static_cast<signed char>(v);
                uv = static_cast<unsigned char>(v);
                break;
            default: break;
        }
        spec += "ll";
        spec += cv;
        ok = sign ? run_formatter(out, spec.c_str(), sv) : run_formatter(out, spec.c_str(), uv);
    } else if (p.k == k_integer && cv == 'c') {
        const long long v = read_integer(value);
        if (c.length == conversion::l)
            ok = run_formatter(out, (spec + "lc").c_str(), static_cast<wint_t>(v));
        else
            ok = run_formatter(out, (spec + "c").c_str(), static_cast<int>(static_cast<unsigned char>(v)));
    } else if (p.k == k_integer && cv == 'p') {
        const auto v = static_cast<std::uintptr_t>(read_integer(value));
        ok = run_formatter(out, (spec + "p").c_str(), reinterpret_cast<void *>(v));
    } else {
        return {};  // not a conversion of its kind: nothing, as a literal piece
    }
    if (!ok) {
        out.resize(before);
        // A failing formatter (a wide character the locale cannot write) gives nothing.
        return {};
    }
    append_literal(out, std::string_view(p.text).substr(c.end));
    if (out.size() - before > kMaxPieceBytes) {
        out.resize(before);
        return "a piece longer than " + std::to_string(kMaxPieceBytes) + " bytes is refused";
    }
    return {};
}

// The number of string inlets a format's pieces take.
long inlets_for(const std::vector<piece> &pieces) {
    long k = static_cast<long>(pieces.size());
    if (!pieces.empty() && pieces[0].k == k_literal) --k;
    return k < 1 ? 1 : k;
}

// The whole text from the pieces and the inlet texts (one per inlet, in
// order); false with an error text when the text grew past its cap.
bool format_all(const std::vector<piece> &pieces, const std::vector<std::string_view> &values, std::string &out,
                std::string &error) {
    out.clear();
    std::size_t next = 0, i = 0;
    if (!pieces.empty() && pieces[0].k == k_literal) {
        out = pieces[0].text;
        i = 1;
    }
    std::string value;
    for (; i < pieces.size(); ++i) {
        const std::size_t inlet = next++;
        if (pieces[i].k == k_literal) continue;
        value.assign(inlet < values.size() ? values[inlet] : std::string_view());
        std::string e = format_piece(out, pieces[i], value.c_str());
        if (!e.empty() && error.empty()) error = e;
        if (out.size() > kMaxTextBytes) {
            out.clear();
            error = "a text longer than " + std::to_string(kMaxTextBytes) + " bytes is refused";
            return false;
        }
    }
    return true;
}

}  // namespace qor::objects::values::sprintf_format

namespace {

namespace fmt = qor::objects::values::sprintf_format;

struct t_sprintf {
    object ob;
    std::vector<piece> *pieces;
    long inlets;
};

void *sprintf_new(symbol *, long ac, atom *av) {
    std::vector<piece> cut;
    if (list_count(ac, av) > 0) {
        char *t = stringobj_atoms_totext(ac, av);
        if (t) cut = fmt::cut(t);
        sysmem_freeptr(t);
    }
    const long inlets = fmt::inlets_for(cut);
    if (inlets > kMaxInlets) {
        error("string.sprintf: %ld conversions need more than the %ld inlets a box has", inlets, kMaxInlets);
        return nullptr;
    }
    auto *x = static_cast<t_sprintf *>(object_alloc(g_sprintf));
    if (!x) return nullptr;
    x->pieces = new std::vector<piece>(std::move(cut));
    x->inlets = inlets;
    stringobj_setupobject_direct(&x->ob, inlets, 1);
    return x;
}

void sprintf_free(t_sprintf *x) {
    delete x->pieces;
    x->pieces = nullptr;
}

void sprintf_bang(t_sprintf *x) {
    std::string error;
    {
        string_slots s(&x->ob, x->inlets, 1, string_slots::sized);
        bool present = s.out(0) != nullptr;
        std::vector<std::string_view> values;
        for (long i = 0; i < x->inlets && present; ++i) {
            present = s.in(i) != nullptr;
            values.push_back(s.text(i));
        }
        if (present && !x->pieces->empty()) {
            std::string out;
            fmt::format_all(*x->pieces, values, out, error);
            s.set(0, out);
        }
    }
    if (!error.empty()) object_error(&x->ob, "%s", error.c_str());
    send_string_outlet(&x->ob, 0);
}

void sprintf_assist(t_sprintf *, void *, long io, long index, char *s) {
    if (io == qor::objects::assist_outlet)
        assist_text(s, "string out");
    else
        assist_text(s, "string in (argument %ld in format string)", index + 1);
}

}  // namespace

void string_sprintf_init() {
    g_sprintf = string_class("string.sprintf", as_method(sprintf_new), as_method(sprintf_free), sizeof(t_sprintf),
                             {ARG_ATOMS}, 0, 0,
                             {{as_method(sprintf_bang), "bang", ARG_NONE},
                              {as_method(sprintf_assist), "assist", ARG_DIRECT}});
    register_string_class(g_sprintf);
}
