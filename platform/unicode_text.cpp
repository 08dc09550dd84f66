// Unicode text services over ICU.
#include "platform/unicode_text.h"

#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <climits>
#include <new>

namespace qor::platform {

bool utf8_to_utf16(const char *s, std::size_t n, std::u16string &out) {
    if (!s || n > static_cast<std::size_t>(INT32_MAX)) return false;
    try {
        UErrorCode err = U_ZERO_ERROR;
        int32_t need = 0;
        u_strFromUTF8(nullptr, 0, &need, s, static_cast<int32_t>(n), &err);
        if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return false;
        std::u16string result(static_cast<std::size_t>(need), u'\0');
        err = U_ZERO_ERROR;
        u_strFromUTF8(result.data(), need, nullptr, s, static_cast<int32_t>(n), &err);
        if (U_FAILURE(err)) return false;
        out.swap(result);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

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
    if (unorm2_isNormalized(nfc, text.data(), len, &err) && U_SUCCESS(err)) return true;
    try {
        err = U_ZERO_ERROR;
        int32_t need = unorm2_normalize(nfc, text.data(), len, nullptr, 0, &err);
        if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return false;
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
