// Small text utilities: the MD5 digest as hexadecimal text and substring
// substitution over UTF-8 with Unicode case folding.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "kernel/foundation/crypto_library.h"
#include "qor/qor_memory.h"
#include "qor/qor_utils.h"

namespace {

// The next character of s (n bytes) at i, advancing i past it; with fold,
// its simple case folding. A byte that does not begin a well-formed UTF-8
// sequence is one character of its own, standing for itself only.
int64_t next_char(const char *s, int64_t &i, int64_t n, bool fold) {
    const int64_t start = i;
    UChar32 c = 0;
    U8_NEXT(s, i, n, c);
    if (c < 0) {
        i = start + 1;
        return -1 - static_cast<int64_t>(static_cast<unsigned char>(s[start]));
    }
    return fold ? u_foldCase(c, U_FOLD_CASE_DEFAULT) : c;
}

// The length of the text at text[at] that matches find ignoring case, or -1.
int64_t match_folded(const char *text, int64_t at, int64_t n, std::string_view find) {
    int64_t i = at;
    int64_t j = 0;
    const auto m = static_cast<int64_t>(find.size());
    while (j < m) {
        if (i >= n) return -1;
        if (next_char(text, i, n, true) != next_char(find.data(), j, m, true)) return -1;
    }
    return i - at;
}

char *new_cleared_text(const std::string &s) {
    char *block = sysmem_newptrclear(s.size() + 1);
    if (block && !s.empty()) std::memcpy(block, s.data(), s.size());
    return block;
}

}  // namespace

extern "C" {

long md5_hash(const char *bytes, long length, char **hash) {
    if (!bytes || length <= 0 || !hash) return -1;
    const qor::kernel::crypto_library *c = qor::kernel::crypto();
    if (!c) return -1;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (c->EVP_Digest(bytes, static_cast<size_t>(length), digest, &size, c->EVP_md5(), nullptr) != 1 || size != 16)
        return -1;
    char *text = sysmem_newptr(33);
    if (!text) return -1;
    static const char hex[] = "0123456789abcdef";
    for (unsigned int k = 0; k < size; ++k) {
        text[2 * k] = hex[digest[k] >> 4];
        text[2 * k + 1] = hex[digest[k] & 0x0F];
    }
    text[32] = 0;
    *hash = text;
    return 0;
}

char *stringutils_substitute(const char *text, const char *find, const char *replacement, long ignorecase) {
    if (!text) return nullptr;
    const std::string_view source(text);
    const std::string_view what(find ? find : "");
    const std::string_view with(replacement ? replacement : "");
    try {
        std::string out;
        out.reserve(source.size());
        if (what.empty()) {
            out.assign(source);
        } else if (!ignorecase) {
            size_t at = 0;
            for (size_t hit; (hit = source.find(what, at)) != std::string_view::npos; at = hit + what.size()) {
                out.append(source.substr(at, hit - at));
                out.append(with);
            }
            out.append(source.substr(at));
        } else {
            const auto n = static_cast<int64_t>(source.size());
            for (int64_t i = 0; i < n;) {
                const int64_t matched = match_folded(text, i, n, what);
                if (matched > 0) {
                    out.append(with);
                    i += matched;
                    continue;
                }
                const int64_t start = i;
                next_char(text, i, n, false);
                out.append(source.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
            }
        }
        return new_cleared_text(out);
    } catch (...) {
        return nullptr;
    }
}

}  // extern "C"
