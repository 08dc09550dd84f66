// Unicode text services over ICU.
#include "platform/unicode_text.h"

#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

namespace qor::platform {

namespace {

// Eight bytes below 0x80.
inline bool ascii8(const unsigned char *p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    // The mask keeps the top bit of each byte, so the order of bytes in the word does not matter.
    // The memcpy allows p to be unaligned.
    return (w & 0x8080808080808080ull) == 0;
}

}  // namespace

// Gives 1 to 4 for a well-formed sequence at p and 0 otherwise. p[0] is read before left is looked
// at, so callers must pass left of at least 1.
std::size_t utf8_sequence_length(const unsigned char *p, std::size_t left) {
    const unsigned char c = p[0];
    std::size_t n;
    // These bounds apply to the second byte alone; later bytes may be anything from 0x80 to 0xBF.
    // E0 80 80 fails because 0x80 is below the raised lo of 0xA0.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;  // no overlong forms
        if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        // F0 8F BF BF would spell U+FFFF, which fits in three bytes.
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    // Must come before p[1] is read: a sequence cut off by the end of the text counts as
    // ill-formed.
    if (left < n) return 0;
    if (p[1] < lo || p[1] > hi) return 0;
    for (std::size_t i = 2; i < n; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    return n;
}

bool utf8_well_formed(const char *text, std::size_t length) {
    if (!text) return length == 0;
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    std::size_t i = 0;
    while (i < length) {
        while (i + 8 <= length && ascii8(p + i)) i += 8;
        // The eight-byte steps can land exactly on length (16 ASCII bytes give i = 16), and the
        // call below needs at least one byte left.
        if (i >= length) break;
        const std::size_t n = utf8_sequence_length(p + i, length - i);
        if (!n) return false;
        i += n;
    }
    return true;
}

std::string utf8_repaired(const char *text, std::size_t length) {
    static const char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    if (!text) return out;
    // Only a first estimate: a lone FF grows from one byte to three.
    out.reserve(length);
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    std::size_t i = 0;
    while (i < length) {
        const std::size_t n = utf8_sequence_length(p + i, length - i);
        if (n) {
            out.append(text + i, n);
            i += n;
            continue;
        }
        out += kReplacement;
        std::size_t skip = 1;
        const unsigned char c = p[i];
        const std::size_t want = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        // A possible lead byte takes the continuation bytes that follow it into the same
        // replacement: E2 82 41 gives one U+FFFD, then "A". Other bytes are replaced singly, so C0
        // 80 gives two.
        if (c >= 0xC2 && c <= 0xF4)
            while (skip < want && i + skip < length && p[i + skip] >= 0x80 && p[i + skip] <= 0xBF) ++skip;
        i += skip;
    }
    return out;
}

// Ill-formed input fails rather than being repaired, and out changes only on success.
bool utf8_to_utf16(const char *s, std::size_t n, std::u16string &out) {
    if (!s || n > static_cast<std::size_t>(INT32_MAX)) return false;
    try {
        UErrorCode err = U_ZERO_ERROR;
        int32_t need = 0;
        u_strFromUTF8(nullptr, 0, &need, s, static_cast<int32_t>(n), &err);
        // The first call only measures; with no buffer, an overflow status is the normal answer.
        if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return false;
        std::u16string result(static_cast<std::size_t>(need), u'\0');
        // ICU calls do nothing when handed a failed status, so the overflow must be cleared first.
        err = U_ZERO_ERROR;
        u_strFromUTF8(result.data(), need, nullptr, s, static_cast<int32_t>(n), &err);
        if (U_FAILURE(err)) return false;
        out.swap(result);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

// Works in the same two passes as utf8_to_utf16; an unpaired surrogate makes it fail.
bool utf16_to_utf8(const char16_t *u, std::size_t n, std::string &out) {
    if (!u || n > static_cast<std::size_t>(INT32_MAX)) return false;
    try {
        UErrorCode err = U_ZERO_ERROR;
        int32_t need = 0;
        u_strToUTF8(nullptr, 0, &need, u, static_cast<int32_t>(n), &err);
        if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return false;
        std::string result(static_cast<std::size_t>(need), '\0');
        err = U_ZERO_ERROR;
        u_strToUTF8(result.data(), need, nullptr, u, static_cast<int32_t>(n), &err);
        if (U_FAILURE(err)) return false;
        out.swap(result);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

bool compose_nfc(std::u16string &text) {
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    UErrorCode err = U_ZERO_ERROR;
    const UNormalizer2 *nfc = unorm2_getNFCInstance(&err);
    if (U_FAILURE(err) || !nfc) return false;
    const auto len = static_cast<int32_t>(text.size());
    // Text already in NFC returns without allocating. If the check itself fails, normalizing is
    // still tried with a fresh status.
    if (unorm2_isNormalized(nfc, text.data(), len, &err) && U_SUCCESS(err)) return true;
    try {
        err = U_ZERO_ERROR;
        int32_t need = unorm2_normalize(nfc, text.data(), len, nullptr, 0, &err);
        if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return false;
        // ICU needs separate source and destination buffers, and text stays intact on failure. "e"
        // plus U+0301 gives need = 1.
        std::u16string result(static_cast<std::size_t>(need), u'\0');
        err = U_ZERO_ERROR;
        unorm2_normalize(nfc, text.data(), len, result.data(), need, &err);
        if (U_FAILURE(err)) return false;
        text.swap(result);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

}  // namespace qor::platform
