// string.sprintf: a C-style format cut once into pieces, each conversion fed
// from its own string inlet, and the formatted pieces joined.
//
// Patch text never reaches the C formatter as it is. Each conversion is read
// into its flags, width, precision, length and conversion character and
// handed over rebuilt, with an argument of exactly the type that conversion
// reads; a width or precision taken from an argument ("*") is left out, and
// widths, precisions and the texts made are capped.
#include <charconv>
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
    enum length_kind { none, hh, h, l, ll, big_l } length = none;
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

// How a conversion takes its value, once read.
enum class takes : char { nothing, sint, uint, character, wide_character, pointer, real, text };

// A piece as cut from the format and prepared once: the literal text, or the
// rebuilt conversion (with the length it is handed over with) and the
// literal text after it as the formatter would write it.
struct piece {
    std::string text;
    kind k = k_literal;
    std::string spec;
    takes how = takes::nothing;
    conversion::length_kind narrow = conversion::none;
    std::string tail;
    std::string refused;  // the error when the conversion is refused
    // Without flags and width (and, but for floats, precision), the value is
    // written here directly, as the formatter would write it.
    bool direct = false;
    char conv = 0;
    int precision = 6;
};

// Literal text after a conversion, as the formatter writes it: a doubled
// percent sign is one.
std::string literal_after(std::string_view t) {
    std::string out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        out += t[i];
        if (t[i] == '%' && i + 1 < t.size() && t[i + 1] == '%') ++i;
    }
    return out;
}

// Reads a conversion piece and decides what goes to the formatter.
void prepare(piece &p) {
    if (p.k == k_literal) return;
    const conversion c = parse_conversion(p.text);
    if (!c.well_formed) return;
    if (c.width > kMaxField || c.precision > kMaxField) {
        p.refused = "a field of more than " + std::to_string(kMaxField) + " characters is refused";
        return;
    }
    std::string spec = "%" + c.flags;
    if (c.width >= 0) spec += std::to_string(c.width);
    if (c.precision >= 0) spec += "." + std::to_string(c.precision);
    const char cv = c.conv;
    auto one_of = [cv](const char *set) { return cv && std::strchr(set, cv); };
    if (p.k == k_text && cv == 's' && c.length != conversion::l) {
        p.how = takes::text;
        spec += 's';
    } else if (p.k == k_float && one_of("gGeEfF")) {
        p.how = takes::real;
        spec += cv;
    } else if (p.k == k_integer && one_of("diouxX")) {
        p.how = one_of("di") ? takes::sint : takes::uint;
        p.narrow = c.length;
        spec += "ll";
        spec += cv;
    } else if (p.k == k_integer && cv == 'c') {
        p.how = c.length == conversion::l ? takes::wide_character : takes::character;
        spec += c.length == conversion::l ? "lc" : "c";
    } else if (p.k == k_integer && cv == 'p') {
        p.how = takes::pointer;
        spec += 'p';
    } else {
        return;  // not a conversion of its kind: nothing, as a literal piece
    }
    p.spec = spec;
    p.conv = cv;
    p.direct = c.flags.empty() && c.width < 0 &&
               (p.how == takes::real ? c.precision <= 40 : c.precision < 0 && p.how != takes::wide_character &&
                                                                   p.how != takes::pointer);
    if (c.precision >= 0) p.precision = static_cast<int>(c.precision);
    p.tail = literal_after(std::string_view(p.text).substr(c.end));
}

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
            piece p;
            p.text = std::string(t);
            p.k = kind_of(t);
            prepare(p);
            out.push_back(std::move(p));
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

// Runs the formatter on one rebuilt conversion and appends what it made:
// into a buffer of 1024 bytes first, then into one of the measured size.
// False when the formatter fails or the result would pass the cap.
bool run_formatter(std::string &out, const char *spec, ...) {
    thread_local char first[1024];
    va_list ap, again;
    va_start(ap, spec);
    va_copy(again, ap);
    const int need = std::vsnprintf(first, sizeof first, spec, ap);
    va_end(ap);
    bool ok = need >= 0 && static_cast<std::size_t>(need) <= kMaxPieceBytes;
    if (ok && static_cast<std::size_t>(need) < sizeof first) {
        out.append(first, static_cast<std::size_t>(need));
    } else if (ok) {
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(need) + 1);
        const int made = std::vsnprintf(out.data() + at, static_cast<std::size_t>(need) + 1, spec, again);
        out.resize(made >= 0 && made <= need ? at + static_cast<std::size_t>(made) : at);
    }
    va_end(again);
    return ok;
}

// A decimal integer, saturating at the 64-bit range; 0 for text that is not
// one (white space and a plus sign may lead).
long long read_integer(const char *t) {
    while (*t == ' ' || (*t >= '\t' && *t <= '\r')) ++t;
    if (*t == '+') ++t;
    const char *end = t + std::strlen(t);
    long long v = 0;
    const auto r = std::from_chars(t, end, v, 10);
    if (r.ec == std::errc::result_out_of_range) return *t == '-' ? LLONG_MIN : LLONG_MAX;
    return r.ec == std::errc() ? v : 0;
}

// A decimal floating-point number; 0.0 for text that is not one.
double read_float(const char *t) {
    while (*t == ' ' || (*t >= '\t' && *t <= '\r')) ++t;
    if (*t == '+') ++t;
    const char *end = t + std::strlen(t);
    double v = 0;
    const auto r = std::from_chars(t, end, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) return std::strtod(t, nullptr);  // beyond the range: infinity or 0
    return r.ec == std::errc() ? v : 0.0;
}

// Writes a value the way the formatter writes it for a conversion without
// flags and width; false when it does not fit the buffer.
template <class T>
bool write_number(std::string &out, T v, int base, bool upper) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, base);
    if (r.ec != std::errc()) return false;
    if (upper)
        for (char *c = buf; c < r.ptr; ++c)
            if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
    out.append(buf, r.ptr);
    return true;
}

bool write_real(std::string &out, double v, char conv, int precision) {
    char buf[400];
    const std::chars_format f = conv == 'f' || conv == 'F'   ? std::chars_format::fixed
                                : conv == 'e' || conv == 'E' ? std::chars_format::scientific
                                                             : std::chars_format::general;
    const auto r = std::to_chars(buf, buf + sizeof buf, v, f, precision);
    if (r.ec != std::errc()) return false;
    if (conv >= 'A' && conv <= 'Z')
        for (char *c = buf; c < r.ptr; ++c)
            if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
    out.append(buf, r.ptr);
    return true;
}

// The value written directly; false to leave it to the formatter.
bool write_direct(std::string &out, const piece &p, const char *value) {
    switch (p.how) {
        case takes::text: out += value; return true;
        case takes::real: return write_real(out, read_float(value), p.conv, p.precision);
        case takes::character: out += static_cast<char>(read_integer(value)); return true;
        case takes::sint:
        case takes::uint: {
            const long long v = read_integer(value);
            const int base = p.conv == 'x' || p.conv == 'X' ? 16 : p.conv == 'o' ? 8 : 10;
            switch (p.narrow) {
                case conversion::none:
                case conversion::big_l:
                    return p.how == takes::sint ? write_number(out, static_cast<int>(v), base, false)
                                                : write_number(out, static_cast<unsigned int>(v), base, p.conv == 'X');
                case conversion::h:
                    return p.how == takes::sint ? write_number(out, static_cast<short>(v), base, false)
                                                : write_number(out, static_cast<unsigned short>(v), base, p.conv == 'X');
                case conversion::hh:
                    return p.how == takes::sint
                               ? write_number(out, static_cast<int>(static_cast<signed char>(v)), base, false)
                               : write_number(out, static_cast<unsigned>(static_cast<unsigned char>(v)), base,
                                              p.conv == 'X');
                default:
                    return p.how == takes::sint
                               ? write_number(out, v, base, false)
                               : write_number(out, static_cast<unsigned long long>(v), base, p.conv == 'X');
            }
        }
        default: return false;
    }
}

// Formats one conversion piece with its inlet's text and appends the result;
// an error text (empty when there is none) tells why nothing was appended.
std::string format_piece(std::string &out, const piece &p, const char *value) {
    if (!p.refused.empty()) return p.refused;
    if (p.how == takes::nothing) return {};
    const std::size_t before = out.size();
    if (p.direct && write_direct(out, p, value)) {
        out += p.tail;
        if (out.size() - before <= kMaxPieceBytes) return {};
        out.resize(before);
        return "a piece longer than " + std::to_string(kMaxPieceBytes) + " bytes is refused";
    }
    out.resize(before);
    const char *spec = p.spec.c_str();
    bool ok = true;
    switch (p.how) {
        case takes::text: ok = run_formatter(out, spec, value); break;
        case takes::real: ok = run_formatter(out, spec, read_float(value)); break;
        case takes::sint:
        case takes::uint: {
            const long long v = read_integer(value);
            long long sv = v;
            unsigned long long uv = static_cast<unsigned long long>(v);
            switch (p.narrow) {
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
            ok = p.how == takes::sint ? run_formatter(out, spec, sv) : run_formatter(out, spec, uv);
            break;
        }
        case takes::character:
            ok = run_formatter(out, spec, static_cast<int>(static_cast<unsigned char>(read_integer(value))));
            break;
        case takes::wide_character: ok = run_formatter(out, spec, static_cast<wint_t>(read_integer(value))); break;
        case takes::pointer:
            ok = run_formatter(out, spec, reinterpret_cast<void *>(static_cast<std::uintptr_t>(read_integer(value))));
            break;
        case takes::nothing: break;
    }
    if (!ok) {
        // A failing formatter (a wide character the locale cannot write) gives nothing.
        out.resize(before);
        return {};
    }
    out += p.tail;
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
// order, each ending in a zero byte); false with an error text when the
// text grew past its cap.
bool format_all(const std::vector<piece> &pieces, const std::vector<const char *> &values, std::string &out,
                std::string &error) {
    out.clear();
    std::size_t next = 0, i = 0;
    if (!pieces.empty() && pieces[0].k == k_literal) {
        out = pieces[0].text;
        i = 1;
    }
    for (; i < pieces.size(); ++i) {
        const std::size_t inlet = next++;
        if (pieces[i].k == k_literal) continue;
        std::string e = format_piece(out, pieces[i], inlet < values.size() ? values[inlet] : "");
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
    // The box's lock, its inlet and outlet strings and its outlet, which
    // stay the same for its life: found once instead of at every message.
    t_systhread_mutex lock;
    t_string *in[kMaxInlets];
    t_string *out;
    void *outlet;
    symbol *out_name;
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
    x->lock = box_mutex(&x->ob);
    for (long i = 0; i < kMaxInlets; ++i) x->in[i] = i < inlets ? stringobj_inlet_value(&x->ob, i) : nullptr;
    x->out = stringobj_outlet_value(&x->ob, 0, &x->out_name);
    auto *r = record_at<outlet_record<t_string>>(&x->ob, vsyms().stringobj_outlets, 0);
    x->outlet = r ? r->outlet : nullptr;
    return x;
}

void sprintf_free(t_sprintf *x) {
    delete x->pieces;
    x->pieces = nullptr;
}

void sprintf_bang(t_sprintf *x) {
    std::string error;
    // The box lock, then the inlet strings read and the outlet string
    // written, in the order of every string box.
    if (x->lock) systhread_mutex_lock(x->lock);
    bool present = x->out != nullptr;
    for (long i = 0; i < x->inlets; ++i) {
        if (x->in[i])
            string_rdlock(x->in[i]);
        else
            present = false;
    }
    if (x->out) string_wrlock(x->out);
    if (present && !x->pieces->empty()) {
        thread_local std::vector<const char *> values;
        thread_local std::string out;
        values.clear();
        for (long i = 0; i < x->inlets; ++i) {
            const char *t = string_getptr(x->in[i]);
            values.push_back(t ? t : "");
        }
        fmt::format_all(*x->pieces, values, out, error);
        string_clear_nolock(x->out);
        if (!out.empty()) string_append_len_nolock(x->out, out.data(), static_cast<long>(out.size()));
        // A very long text is not kept for the next computation.
        if (out.capacity() > (std::size_t{1} << 20)) std::string().swap(out);
    }
    if (x->lock) systhread_mutex_unlock(x->lock);
    for (long i = 0; i < x->inlets; ++i)
        if (x->in[i]) string_rdunlock(x->in[i]);
    if (x->out) string_wrunlock(x->out);
    if (!error.empty()) object_error(&x->ob, "%s", error.c_str());
    if (x->outlet && x->out_name) outlet_string(x->outlet, x->out_name);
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
