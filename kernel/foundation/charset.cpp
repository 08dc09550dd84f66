// Character sets and UTF-8: converters between named encodings (ICU), the
// encoding guess for bytes read from files, UTF-8 validity and walking, URL
// encoding, and UTF-16 conversion with composition to NFC.
#include "kernel/foundation/charset.h"

#include <unicode/ucnv.h>
#include <unicode/uclean.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "kernel/model/object_model.h"
#include "platform/unicode_text.h"
#include "qor/qor_charset.h"
#include "qor/qor_class.h"
#include "qor/qor_core.h"
#include "qor/qor_dispatch.h"
#include "qor/qor_memory.h"
#include "qor/qor_object.h"
#include "qor/qor_symbols.h"

// Converts text between named encodings by way of UTF-16: ICU reads the source into 16-bit units,
// then writes those units in the target encoding. charset_convert does this through a converter
// object of a class that charset_init registers and ensure_init brings up on demand, while the
// MacRoman helpers go through convert_through and two converters kept for the whole process. The
// remaining functions work on bytes directly: the encoding guess starts from the UTF-8 validity
// test, the walkers step by lead byte, and URL encoding writes into the caller's buffer. Converted
// text comes back in sysmem blocks that the caller must free.
static_assert(sizeof(t_charset_converter) == 64);

namespace {

// A source of this name gets no converter: its text is taken as 16-bit units directly. Both
// "utf-16" and "utf-16be" map to it, "utf-16le" does not.
constexpr const char *kUtf16Name = "UTF-16BE";

// symbol_text is what callers name an encoding by, converter_name is what ucnv_open receives.
// Several symbols may share one converter name.
struct encoding_name {
    const char *symbol_text;
    const char *converter_name;
};

// ICU knows the Windows ANSI code page as "windows-1252"; it has no
// "MS-ANSI" alias.
constexpr encoding_name kEncodings[] = {
    {"utf-8", "UTF-8"},           {"utf-16", "UTF-16BE"},        {"utf-16be", "UTF-16BE"},
    {"utf-16le", "UTF-16LE"},     {"iso-8859-1", "ISO-8859-1"},  {"us-ascii", "US-ASCII"},
    {"macroman", "MACINTOSH"},    {"ms-ansi", "windows-1252"},   {"shift_jis", "SHIFT_JIS"},
};

// names[i] is the symbol of kEncodings[i]. Both arrays take their size from the table, so a new
// row there needs no change here, but the order must stay the same for converter_name to find the
// right entry.
struct charset_symbols {
    symbol *names[std::size(kEncodings)];
    symbol *binary, *convert, *charset_converter, *nobox;
    charset_symbols() {
        for (std::size_t i = 0; i < std::size(kEncodings); ++i) names[i] = gensym(kEncodings[i].symbol_text);
        binary = gensym("binary");
        convert = gensym("convert");
        charset_converter = gensym("charset_converter");
        nobox = gensym("nobox");
    }
};

// Built on the first call rather than at program load, so gensym is not called during static
// initialisation. Later calls return the same set.
const charset_symbols &syms() {
    static const charset_symbols s;
    return s;
}

// Gives the stored symbol for a name in the table and falls back to gensym for other text, so the
// result is a symbol either way.
symbol *encoding_symbol(const char *text) {
    const charset_symbols &s = syms();
    for (std::size_t i = 0; i < std::size(kEncodings); ++i)
        if (std::strcmp(kEncodings[i].symbol_text, text) == 0) return s.names[i];
    return gensym(text);
}

// The converter name of an encoding symbol; null for a name outside the table.
const char *converter_name(symbol *s) {
    if (!s) return nullptr;
    const charset_symbols &syms_ = syms();
    // Comparing pointers is enough, since gensym gives one symbol per text.
    for (std::size_t i = 0; i < std::size(kEncodings); ++i)
        if (syms_.names[i] == s) return kEncodings[i].converter_name;
    return nullptr;
}

// Set only once the class has been registered. While it is null, charset_converter_new returns
// null.
qorclass *g_converter_class = nullptr;
std::once_flag g_init_once;

// Threads arriving together wait here until the first has finished, so none goes on before the
// class is set up. If charset_init has already run, its own flag makes this call do nothing.
void ensure_init() { std::call_once(g_init_once, [] { charset_init(); }); }

// The process-wide converters, made on first need.
UConverter *open_converter(const char *name) {
    UErrorCode err = U_ZERO_ERROR;
    UConverter *c = ucnv_open(name, &err);
    if (U_FAILURE(err)) {
        if (c) ucnv_close(c);
        return nullptr;
    }
    return c;
}

// Opened once and never closed. A failed opening is remembered as null too, and convert_through
// then returns null on every call. The same holds for utf8_converter.
UConverter *macroman_converter() {
    static UConverter *c = open_converter("MACINTOSH");
    return c;
}

UConverter *utf8_converter() {
    static UConverter *c = open_converter("UTF-8");
    return c;
}

// Converts len bytes through `from` into UTF-16 and then through `to` into a
// new block (NUL-terminated, length in *outlen). Null on failure.
char *convert_through(UConverter *from, UConverter *to, const char *src, long len, long *outlen) {
    try {
        // The limit keeps the 32-bit sizes below from overflowing: at the largest len, 536870911,
        // the unit buffer is 1073741823 units, and three UTF-8 bytes per unit plus the NUL come to
        // 1610612734.
        if (!from || !to || !src || len < 0 || len > INT32_MAX / 4) return nullptr;
        UErrorCode err = U_ZERO_ERROR;
        std::u16string units(static_cast<std::size_t>(len) * 2 + 1, u'\0');
        // ucnv_toUChars and ucnv_fromUChars reset the converter before they start, so a shared
        // converter carries nothing over from an earlier text.
        int32_t n = ucnv_toUChars(from, units.data(), static_cast<int32_t>(units.size()), src, static_cast<int32_t>(len), &err);
        if (U_FAILURE(err)) return nullptr;
        // Room for the widest output of the target encoding per unit, plus one byte for the NUL,
        // so no second attempt with a larger block is needed.
        const int32_t cap = n * ucnv_getMaxCharSize(to) + 1;
        char *out = sysmem_newptr(cap);
        if (!out) return nullptr;
        err = U_ZERO_ERROR;
        int32_t written = ucnv_fromUChars(to, out, cap, units.data(), n, &err);
        if (U_FAILURE(err)) {
            sysmem_freeptr(out);
            return nullptr;
        }
        out[written < cap ? written : cap - 1] = 0;
        // A NUL that was counted in len is converted like any other character and counted here as
        // well; the NUL added above is not.
        if (outlen) *outlen = written;
        return out;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

using qor::kernel::utf8_lead_length;
constexpr auto lead_length = utf8_lead_length;

// The bytes of the character at p, or 0 when it is cut by the NUL (or p is
// at a continuation byte or the NUL).
inline long whole_char_length(const unsigned char *p) {
    if (!*p) return 0;
    const long n = lead_length(*p);
    // Only a NUL is looked for, not whether the bytes are continuation bytes. Stopping at the
    // first one keeps the scan from reading beyond the end of the text.
    for (long k = 1; k < n; ++k)
        if (!p[k]) return 0;
    return n;
}

// Continuation bytes needed after a valid lead byte; -1 for a byte that
// cannot start a character.
inline int continuation_count(unsigned char c) {
    // C0 and C1 could only begin two-byte spellings of ASCII, and F5 and above would lie past
    // U+10FFFF, so both groups fall through to -1, as do the continuation bytes 80 to BF.
    if (c < 0x80) return 0;
    if (c >= 0xC2 && c <= 0xDF) return 1;
    if (c >= 0xE0 && c <= 0xEF) return 2;
    if (c >= 0xF0 && c <= 0xF4) return 3;
    return -1;
}

constexpr uint64_t kHighBits = 0x8080808080808080ull;
constexpr uint64_t kLowBits = 0x0101010101010101ull;

// Eight bytes of ASCII without a NUL among them.
inline bool plain_ascii8(const unsigned char *p) {
    uint64_t w;
    // Copied rather than read through a cast pointer, because p may have any alignment.
    std::memcpy(&w, p, sizeof w);
    // The term with kLowBits raises a high bit when some byte is zero, and w itself brings in the
    // high bits of non-ASCII bytes. A borrow can mark a wrong byte only above a real zero, so the
    // yes or no for the whole word stays exact.
    return ((w | ((w - kLowBits) & ~w)) & kHighBits) == 0;
}

// The UTF-8 validity rule. With a length, a NUL is valid only as the last
// byte; with a negative length the text ends at its NUL, examined up to
// 2^31 - 1 bytes.
short validate_utf8(const unsigned char *s, long len, long *ascii) {
    const bool bounded = len >= 0;
    const long limit = bounded ? len : static_cast<long>(INT32_MAX);
    bool high = false;
    short valid = 1;
    long i = 0;
    for (;;) {
        // Whole words only within a known length: a C text may end anywhere.
        if (bounded)
            while (i + 8 <= limit && plain_ascii8(s + i)) i += 8;
        if (i >= limit) break;
        const unsigned char c = s[i];
        if (c == 0) {
            // With a length of 3, "ab" and its NUL is valid, while 'a', NUL, 'b' is not. Either
            // way the scan ends here.
            if (bounded && i != len - 1) valid = 0;
            break;
        }
        const int more = continuation_count(c);
        // Noted before the byte is judged, so an invalid high byte also clears the ASCII answer.
        // After a failure that answer covers only the bytes seen so far.
        if (c >= 0x80) high = true;
        if (more < 0) {
            valid = 0;
            break;
        }
        bool ok = true;
        // The limit is tested before the byte is read, so a character cut by the given length is
        // invalid. In a text without a length the NUL fails the mask test, and nothing behind it
        // is read.
        for (int k = 1; k <= more && ok; ++k)
            ok = i + k < limit && (s[i + k] & 0xC0) == 0x80;
        if (!ok) {
            valid = 0;
            break;
        }
        i += more + 1;
    }
    if (ascii) *ascii = high ? 0 : 1;
    return valid;
}

// Kept by URL encoding: letters, digits and ! $ & * + , - . / ; = ? @ _ `.
struct url_table {
    bool keep[256] = {};
    constexpr url_table() {
        for (int c = 'a'; c <= 'z'; ++c) keep[c] = true;
        for (int c = 'A'; c <= 'Z'; ++c) keep[c] = true;
        for (int c = '0'; c <= '9'; ++c) keep[c] = true;
        for (unsigned char c : "!$&*+,-./;=?@_`") keep[c] = true;
        // The loop over the string literal also visits its terminating NUL, which would otherwise
        // stay marked as kept.
        keep[0] = false;
    }
};
constexpr url_table kUrl;

// A new block holding the units and a terminating 0 unit.
unsigned short *units_block(const char16_t *u, std::size_t n) {
    auto *out = reinterpret_cast<unsigned short *>(sysmem_newptr(static_cast<long>((n + 1) * sizeof(unsigned short))));
    if (!out) return nullptr;
    if (n) std::memcpy(out, u, n * sizeof(unsigned short));
    out[n] = 0;
    return out;
}

// The length decides what is copied, so NULs inside the text survive. The block has n + 1 bytes,
// and the caller owns it.
char *text_block(const char *s, std::size_t n) {
    char *out = sysmem_newptr(static_cast<long>(n + 1));
    if (!out) return nullptr;
    std::memcpy(out, s, n);
    out[n] = 0;
    return out;
}

}  // namespace

namespace qor::kernel {

char *charset_macromantoutf8(const char *src, long len, long *outlen) {
    return convert_through(macroman_converter(), utf8_converter(), src, len, outlen);
}

}  // namespace qor::kernel

extern "C" {

// --- Converters -------------------------------------------------------------------------------

long charset_init(void) {
    static bool done = false;
    if (done) return 0;
    // Set before the work, so a failed registration is not tried again.
    done = true;
    syms();
    UErrorCode err = U_ZERO_ERROR;
    u_init(&err);
    qorclass *c = class_new("charset_converter", qor::kernel::as_method(charset_converter_new),
                            qor::kernel::as_method(charset_converter_free),
                            static_cast<long>(sizeof(t_charset_converter)), nullptr, ARG_DIRECT, 0);
    if (c) {
        class_addmethod(c, qor::kernel::as_method(charset_converter_convert), "convert", ARG_DIRECT, 0);
        // On failure the class is freed and g_converter_class stays null, so no object is made
        // from a class that was never registered.
        if (class_register(syms().nobox, c) == 0)
            g_converter_class = c;
        else
            class_free(c);
    }
    return 0;
}

t_charset_converter *charset_converter_new(symbol *source, symbol *target) {
    ensure_init();
    if (!g_converter_class) return nullptr;
    auto *x = static_cast<t_charset_converter *>(object_alloc(g_converter_class));
    if (!x) return nullptr;
    const char *from = converter_name(source);
    const char *to = converter_name(target);
    if (!from || !to) {
        object_error(nullptr, "charset: could not create new converter (bad or no character set supplied)");
        // object_free runs charset_converter_free, which closes only converters that are set. This
        // and the failure path below therefore depend on unset converter fields being null.
        object_free(x);
        return nullptr;
    }
    x->source_name = from;
    x->target_name = to;
    UErrorCode err = U_ZERO_ERROR;
    x->target_converter = ucnv_open(to, &err);
    // The source is opened only after the target succeeded, so err still holds the first failure.
    // A null source_converter later tells charset_converter_convert to take the text as 16-bit
    // units.
    if (U_SUCCESS(err) && std::strcmp(from, kUtf16Name) != 0) x->source_converter = ucnv_open(from, &err);
    if (U_FAILURE(err)) {
        object_error(nullptr, "charset: could not create new converter (error initializing converter)");
        object_free(x);
        return nullptr;
    }
    return x;
}

void charset_converter_free(t_charset_converter *c) {
    if (!c) return;
    if (c->target_converter) ucnv_close(static_cast<UConverter *>(c->target_converter));
    if (c->source_converter) ucnv_close(static_cast<UConverter *>(c->source_converter));
    // Cleared so that a second call finds nothing left to close.
    c->target_converter = c->source_converter = nullptr;
}

// Returns 0, -1 for bad arguments or a failed conversion, or -4 when memory runs out. out and
// outlen are written only on success, and the length leaves out the terminating NUL. A zero srclen
// counts as a bad argument.
long charset_converter_convert(t_charset_converter *c, char *src, long srclen, char **out, long *outlen) {
    try {
        if (!c || !src || !srclen || !out || !outlen) return -1;
        if (!c->source_name || !c->target_name || !c->target_converter) return -1;
        // The sizes below are ICU's 32-bit lengths.
        if (srclen < 0 || srclen > INT32_MAX / 4 - 1) return -1;
        auto *target = static_cast<UConverter *>(c->target_converter);

        std::u16string units;
        const char16_t *from = nullptr;
        int32_t count = 0;
        UErrorCode err = U_ZERO_ERROR;
        if (auto *source = static_cast<UConverter *>(c->source_converter)) {
            units.resize(static_cast<std::size_t>(srclen) * 2 + 1);
            count = ucnv_toUChars(source, units.data(), static_cast<int32_t>(units.size()), src,
                                  static_cast<int32_t>(srclen), &err);
            // On overflow ICU returns the full length it needs, so one retry with that many units
            // and one for the terminator is enough.
            if (err == U_BUFFER_OVERFLOW_ERROR) {
                units.resize(static_cast<std::size_t>(count) + 1);
                err = U_ZERO_ERROR;
                count = ucnv_toUChars(source, units.data(), static_cast<int32_t>(units.size()), src,
                                      static_cast<int32_t>(srclen), &err);
            }
            if (U_FAILURE(err)) {
                object_error(nullptr, "charset: error %d converting source to Unicode", static_cast<int>(err));
                return -1;
            }
            from = units.data();
        } else {
            // UTF-16 text in the machine's byte order, used as it is (copied
            // when it does not sit on a 16-bit boundary).
            count = static_cast<int32_t>(srclen);
            // On this path srclen counts 16-bit units, not bytes: a srclen of 5 reads 10 bytes
            // from src.
            if (reinterpret_cast<uintptr_t>(src) % alignof(char16_t)) {
                units.resize(static_cast<std::size_t>(count));
                std::memcpy(units.data(), src, static_cast<std::size_t>(count) * sizeof(char16_t));
                from = units.data();
            } else {
                from = reinterpret_cast<const char16_t *>(src);
            }
        }

        // Four bytes per counted element plus the NUL. The largest srclen let through, 536870910,
        // gives 2147483641, which still fits in 32 bits.
        int32_t cap = static_cast<int32_t>(srclen) * 4 + 1;
        char *block = sysmem_newptr(cap);
        if (!block) {
            object_error(nullptr, "charset: memory error allocating temporary character buffer");
            return -4;
        }
        err = U_ZERO_ERROR;
        int32_t written = ucnv_fromUChars(target, block, cap, from, count, &err);
        // The test against INT32_MAX keeps written + 1 from overflowing. The old block is freed
        // first because its contents are not needed: the conversion starts again from the units.
        if (err == U_BUFFER_OVERFLOW_ERROR && written < INT32_MAX) {
            sysmem_freeptr(block);
            cap = written + 1;
            block = sysmem_newptr(cap);
            if (!block) {
                object_error(nullptr, "charset: memory error allocating temporary character buffer");
                return -4;
            }
            err = U_ZERO_ERROR;
            written = ucnv_fromUChars(target, block, cap, from, count, &err);
        }
        if (U_FAILURE(err)) {
            object_error(nullptr, "charset: error %d converting character encodings", static_cast<int>(err));
            sysmem_freeptr(block);
            return -1;
        }
        *out = block;
        *outlen = written;
        return 0;
    } catch (const std::bad_alloc &) {
        return -4;
    }
}

long charset_convert(symbol *source, char *src, long srclen, symbol *target, char **out, long *outlen) {
    if (!outlen) return -1;
    *outlen = 0;
    // With both outputs cleared before the other checks, an early failure leaves a null block and
    // a length of 0 instead of stale values.
    if (out) *out = nullptr;
    if (!source || !src || !target || !out) return -1;
    ensure_init();
    const charset_symbols &s = syms();
    if (!class_findbyname(s.nobox, s.charset_converter, nullptr)) return -1;
    void *conv = object_new(s.nobox, s.charset_converter, source, target, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr);
    if (!conv) return -1;
    // Arguments and result travel as pointer-sized values, so srclen is cast on the way in and the
    // error code, -1 or -4, on the way out.
    const long err = reinterpret_cast<long>(object_method(conv, s.convert, src, reinterpret_cast<void *>(srclen), out,
                                                          outlen, nullptr, nullptr, nullptr, nullptr));
    object_free(conv);
    if (err) {
        *out = nullptr;
        *outlen = 0;
        return err;
    }
    if (!*out) return -1;
    // The result always ends with a NUL byte, counted in the length.
    if (*outlen == 0 || (*out)[*outlen - 1] != 0) {
        // "abc" given with a length of 3 into UTF-8 comes back without a counted NUL, so the block
        // grows to 4 bytes and the length becomes 4. Given with a length of 4, NUL included, it is
        // left as it is.
        char *ended = sysmem_resizeptr(*out, static_cast<unsigned long>(*outlen + 1));
        if (!ended) {
            sysmem_freeptr(*out);
            *out = nullptr;
            *outlen = 0;
            return -4;
        }
        ended[*outlen] = 0;
        *out = ended;
        *outlen += 1;
    }
    return 0;
}

char *charset_utf8tomacroman(char *src, long len, long *outlen) {
    if (!src) return nullptr;
    // A negative length means the text ends at its NUL, which is then converted and counted too:
    // "é" is 3 bytes in with its NUL, and the length reported is 2.
    if (len < 0) len = static_cast<long>(std::strlen(src)) + 1;
    return convert_through(utf8_converter(), macroman_converter(), src, len, outlen);
}

symbol *charset_macromantoutf8_sym(symbol *s) {
    if (!s || !s->name) return s;
    // A name that is already valid UTF-8, plain ASCII included, keeps its symbol, so converting a
    // symbol twice does not garble it. If the conversion fails, the original symbol is returned.
    if (charset_isvalidutf8(const_cast<char *>(s->name), -1, nullptr)) return s;
    long n = 0;
    char *text = qor::kernel::charset_macromantoutf8(s->name, static_cast<long>(std::strlen(s->name)) + 1, &n);
    if (!text) return s;
    symbol *r = gensym(text);
    sysmem_freeptr(text);
    return r;
}

// --- Encoding guess and UTF-8 tests ---------------------------------------------------------------

short charset_isvalidutf8(char *s, long len, long *ascii) {
    // A null text is not valid, yet it is reported as ASCII.
    if (!s) {
        if (ascii) *ascii = 1;
        return 0;
    }
    return validate_utf8(reinterpret_cast<const unsigned char *>(s), len, ascii);
}

symbol *charset_whichencoding(char *s, long len, long *ascii) {
    const charset_symbols &names = syms();
    // Validity comes first, so plain ASCII is reported as utf-8. The byte order marks below cannot
    // be hidden by this test, since FE and FF never start a UTF-8 character.
    if (charset_isvalidutf8(s, len, ascii)) return encoding_symbol("utf-8");
    if (!s || len <= 0) return encoding_symbol("macroman");
    const auto *b = reinterpret_cast<const unsigned char *>(s);
    if (len >= 2) {
        if (b[0] == 0xFE && b[1] == 0xFF) return encoding_symbol("utf-16be");
        if (b[0] == 0xFF && b[1] == 0xFE) return encoding_symbol("utf-16le");
    }
    // Pairs of bytes from the start, leaving the last tenth (at least ten
    // bytes of a text over forty) unexamined. A pair needs both its bytes.
    long limit = static_cast<long>(static_cast<double>(len) * 0.1);
    // For 50 bytes a tenth is 5, raised to 10, so the loop stops at offset 40. For 200 bytes the
    // limit is 20 and it stops at 180.
    if (len > 40 && limit < 10) limit = 10;
    bool low_zero = false, high_zero = false;
    long i = 0;
    while (len - i > limit && len - i >= 2) {
        const bool z0 = b[i] == 0, z1 = b[i + 1] == 0;
        // Two zeros in one pair mean binary data. So do zeros seen in the first place of some
        // pairs and the second place of others, since UTF-16 text in one byte order keeps the zero
        // halves of its ASCII characters on one side.
        if (z0 && z1) return names.binary;
        if (!z0 && z1) low_zero = true;
        if (z0 && !z1) high_zero = true;
        if (low_zero && high_zero) return names.binary;
        i += 2;
    }
    const long rest = len - i;
    if (rest > 0 && std::memchr(b, 0, static_cast<std::size_t>(rest))) return names.binary;
    return encoding_symbol("macroman");
}

short charset_isspace(unsigned c) { return (c == ' ' || (c >= 9 && c <= 13)) ? 1 : 0; }

// --- Walking UTF-8 ----------------------------------------------------------------------------------

long charset_utf8_count(char *s, long *bytes) {
    long count = 0, i = 0;
    if (s) {
        const auto *p = reinterpret_cast<const unsigned char *>(s);
        // Ends at the NUL, at a character cut by it, or at a byte that cannot lead, and counts
        // only what came before. "aé" gives 2 characters and 3 bytes.
        while (const long n = whole_char_length(p + i)) {
            i += n;
            ++count;
        }
    }
    if (bytes) *bytes = i;
    return count;
}

long charset_utf8_char_bytelength(char *s) {
    if (!s) return 0;
    const auto *p = reinterpret_cast<const unsigned char *>(s);
    const long n = lead_length(*p);
    if (!*p || !n) return 0;
    // A character cut by the NUL ends at the NUL.
    long k = 1;
    while (k < n && p[k]) ++k;
    return k;
}

// Moves n characters forward, or back when n is negative, and returns the new place, with its
// distance from s in bytes. Going forward it stops at the NUL if the text is shorter; at a byte
// that cannot lead it returns null, with bytes telling where.
char *charset_utf8_offset(char *s, long n, long *bytes) {
    if (bytes) *bytes = 0;
    if (!s) return nullptr;
    auto *p = reinterpret_cast<unsigned char *>(s);
    if (n >= 0) {
        for (long k = 0; k < n && *p; ++k) {
            if (!lead_length(*p)) {
                if (bytes) *bytes = reinterpret_cast<char *>(p) - s;
                return nullptr;
            }
            const long len = whole_char_length(p);
            if (!len) {  // cut by the NUL: stop there
                while (*p) ++p;
                break;
            }
            p += len;
        }
    } else {
        // Subtracting as unsigned gives the magnitude even for the most negative n, which has no
        // positive counterpart. Nothing marks the start of the text here: the caller must have at
        // least that many characters before s. Stepping back over one "é" sets bytes to -2.
        for (unsigned long k = 0, back = 0ul - static_cast<unsigned long>(n); k < back; ++k) {
            --p;
            while ((*p & 0xC0) == 0x80) --p;
        }
    }
    if (bytes) *bytes = reinterpret_cast<char *>(p) - s;
    return reinterpret_cast<char *>(p);
}

long charset_copyutf8range(char *src, char *dst, long n, long dstsize) {
    if (!src || !dst || dstsize <= 0) return 0;
    const auto *p = reinterpret_cast<const unsigned char *>(src);
    long used = 0, count = 0;
    while (count < n) {
        // The extra 1 reserves the NUL. With dstsize 4, "aéé" copies "a" and one "é", 3 bytes in
        // all, and returns 2: a character goes in whole or not at all.
        const long len = whole_char_length(p + used);
        if (!len || used + len + 1 > dstsize) break;
        std::memcpy(dst + used, p + used, static_cast<std::size_t>(len));
        used += len;
        ++count;
    }
    dst[used] = 0;
    return count;
}

long charset_urlencode(char *src, char *dst) {
    if (!src || !dst) return -1;
    // SIZE_MAX switches the bound off, so dst must have room for the worst case, three bytes per
    // source byte and a NUL.
    charset_urlencode_bounded(src, dst, SIZE_MAX);
    return 0;
}

long charset_urlencode_bounded(const char *src, char *dst, size_t size) {
    if (!src || !dst || !size) return -1;
    static const char hex[] = "0123456789ABCDEF";
    size_t n = 0, whole = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(src); *p; ++p) {
        const size_t k = kUrl.keep[*p] ? 1 : 3;
        // whole and n part at the first character that does not fit, and from then on nothing more
        // is written, so the result is an unbroken prefix without half an escape. "a b" with size
        // 4 writes "a", because %20 would leave no room for the NUL, and 'b' is then skipped
        // although it would fit.
        if (whole == n && n + k < size) {
            if (k == 1) {
                dst[n++] = static_cast<char>(*p);
            } else {
                dst[n++] = '%';
                dst[n++] = hex[*p >> 4];
                dst[n++] = hex[*p & 15];
            }
        }
        whole += k;
    }
    dst[n] = 0;
    // The length the full encoding needs without its NUL, whether or not it fitted: 5 for "a b". A
    // result of size or more means the text was cut.
    return static_cast<long>(whole);
}

// --- UTF-16 and normalisation ------------------------------------------------------------------------

unsigned short *UTF8ToUnicode(char *s, long *len) {
    try {
        if (len) *len = 0;
        std::u16string units;
        if (s) {
            const std::size_t n = std::strlen(s);
            if (!qor::platform::utf8_to_utf16(s, n, units)) {
                object_error(nullptr, "Attempting to convert non UTF-8 characters");
                // Once the text is refused, all its bytes from 80 up become '*', those of
                // well-formed characters too, so a three-byte character turns into three stars.
                // What is left is ASCII.
                std::string starred(s, n);
                for (char &c : starred)
                    if (static_cast<unsigned char>(c) >= 0x80) c = '*';
                if (!qor::platform::utf8_to_utf16(starred.data(), starred.size(), units)) return units_block(u"", 0);
            }
        } else {
            object_error(nullptr, "Attempting to convert non UTF-8 characters");
        }
        // A null s also arrives here, with no units, and gives an empty block rather than null.
        // The length leaves out the terminating 0 unit.
        unsigned short *out = units_block(units.data(), units.size());
        if (out && len) *len = static_cast<long>(units.size());
        return out;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

char *UnicodeToUTF8(unsigned short *u, long n, long *len) {
    try {
        if (!u || n < 0) return nullptr;
        // A count of 0 means the text ends at its 0 unit, so an empty text must still have one.
        if (n == 0)
            while (u[n]) ++n;
        bool ascii = true;
        for (long i = 0; i < n && ascii; ++i) ascii = u[i] < 128;
        // ASCII is already in composed form and takes one byte per unit, so both the composition
        // and the encoder can be skipped.
        if (ascii) {
            char *out = sysmem_newptr(n + 1);
            if (!out) return nullptr;
            for (long i = 0; i < n; ++i) out[i] = static_cast<char>(u[i]);
            out[n] = 0;
            if (len) *len = n;
            return out;
        }
        std::u16string units(reinterpret_cast<const char16_t *>(u), static_cast<std::size_t>(n));
        std::string text;
        // Composing comes before encoding: 'e' followed by U+0301 becomes U+00E9 and leaves as the
        // two bytes C3 A9. On failure len is not written.
        if (!qor::platform::compose_nfc(units) || !qor::platform::utf16_to_utf8(units.data(), units.size(), text))
            return nullptr;
        char *out = text_block(text.data(), text.size());
        if (out && len) *len = static_cast<long>(text.size());
        return out;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

unsigned short *charset_utf8tounicode(char *s, long *len) { return UTF8ToUnicode(s, len); }

char *charset_unicodetoutf8(unsigned short *u, long n, long *len) { return UnicodeToUTF8(u, n, len); }

// Returns 1 with a new composed block, which the caller must free, or 0 with out untouched: there
// was nothing to convert, the text was not UTF-8, or memory ran out. Text with high bytes gets a
// new block even when it was composed already.
short qorstring_conform(char *s, long len, char **out, long *outsize) {
    try {
        if (!s || !out || len <= 0) return 0;
        const std::size_t scan = strnlen(s, static_cast<std::size_t>(len));
        bool high = false;
        for (std::size_t i = 0; i < scan && !high; ++i) high = static_cast<unsigned char>(s[i]) >= 0x80;
        if (!high) return 0;
        std::u16string units;
        std::string text;
        if (!qor::platform::utf8_to_utf16(s, std::strlen(s), units) || !qor::platform::compose_nfc(units) ||
            !qor::platform::utf16_to_utf8(units.data(), units.size(), text))
            return 0;
        char *block = text_block(text.data(), text.size());
        if (!block) return 0;
        *out = block;
        // The NUL is counted here, unlike in the length from UnicodeToUTF8: "é" gives 3.
        if (outsize) *outsize = static_cast<long>(text.size() + 1);
        return 1;
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

}  // extern "C"
