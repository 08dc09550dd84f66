// Small tests and conversions on path name texts.
#include <cctype>
#include <cstring>

#include "files/paths/path_names.h"
#include "qor/qor_core.h"
#include "qor/qor_pathnames.h"

namespace qor::files {
namespace {

// Judges, splits and rewrites path names purely as text: nothing here looks at the disk, so a
// result never shows that an item exists. No state is kept between calls, and callers supply the
// output buffers. The splitting and escaping functions empty their outputs before reading the
// input, so input and output must not share a buffer, and a null input leaves empty results.
// Removing dot components is the one edit made in place. The two limits are one less than the
// buffer sizes, leaving room for the terminating null.
constexpr std::size_t kPathMax = QOR_PATH_CHARS - 1;
constexpr std::size_t kNameMax = QOR_FILENAME_CHARS - 1;

}  // namespace

// The length test means an accepted name fits a QOR_FILENAME_CHARS buffer. A null caller makes
// this a silent test; otherwise a refusal is also posted.
bool path_name_is_single(const char *name, const char *caller) {
    bool single = name && *name && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
                  !std::strpbrk(name, "/:\\") && std::strlen(name) <= kNameMax;
    if (!single && caller)
        object_error(nullptr, "%s: %s%s%s is not a single name", caller, name ? "\"" : "",
                     name ? name : "(null)", name ? "\"" : "");
    return single;
}

}  // namespace qor::files

using qor::files::copy_cut;
using qor::files::is_path_separator;
using qor::files::kNameMax;
using qor::files::kPathMax;

extern "C" {

// With '/' as separator, "/a/b/" gives folder "/a" and name "b", while "/a" gives an empty folder
// and name "a".
void path_splitnames(const char *pathname, char *folder, char *name) {
    if (folder) folder[0] = 0;
    if (name) name[0] = 0;
    if (!pathname || !folder || !name) return;
    std::size_t length = std::strlen(pathname);
    std::size_t last = length;  // the last separator before the final character
    for (std::size_t i = 0; i + 1 < length; ++i)
        if (is_path_separator(pathname[i])) last = i;
    // Without an inner separator the whole text counts as the folder and the name stays empty;
    // path_lastname treats such a text as the name instead.
    if (last == length) {
        if (length && is_path_separator(pathname[length - 1])) --length;
        copy_cut(folder, pathname, length, kPathMax);
        return;
    }
    std::size_t end = length;
    if (end > last + 1 && is_path_separator(pathname[end - 1])) --end;
    copy_cut(name, pathname + last + 1, end - last - 1, kNameMax);
    copy_cut(folder, pathname, last, kPathMax);
}

// One trailing separator is ignored, so "a/b/" gives "b"; a lone "/" gives an empty name.
void path_lastname(const char *pathname, char *name) {
    if (!name) return;
    name[0] = 0;
    if (!pathname || !*pathname) return;
    std::size_t length = std::strlen(pathname);
    std::size_t end = is_path_separator(pathname[length - 1]) ? length - 1 : length;
    std::size_t start = end;
    while (start > 0 && !is_path_separator(pathname[start - 1])) --start;
    copy_cut(name, pathname + start, end - start, kNameMax);
}

// The first slash or colon decides, and a colon is judged together with the character after it:
// "Startup:/a" gives 3, "a:b" gives 2, and a text with neither gives -1.
short path_getstyle(const char *pathname) {
    if (!pathname) return -1;
    for (const char *p = pathname; *p; ++p) {
        if (*p == '/') return 3;
        if (*p == ':') return p[1] == '/' ? 3 : p[1] == '\\' ? 4 : 2;
    }
    return -1;
}

char path_getseparator(const char *pathname) {
    if (!pathname) return 0;
    for (const char *p = pathname; *p; ++p) {
        if (*p == '/' || *p == '\\') return *p;
        if (*p == ':') return p[1] == '/' ? '/' : ':';
    }
    return 0;
}

void path_normalize(char *pathname, char separator) {
    if (!pathname || !separator) return;
    std::size_t length = std::strlen(pathname);
    if (length > kPathMax) length = kPathMax;

    // Only a text with a "." or ".." component changes.
    auto dots_end = [&](std::size_t i) {  // the end of "." or ".." at i, or 0
        if (i < length && pathname[i] == '.') {
            if (i + 1 < length && pathname[i + 1] == '.') return i + 2;
            return i + 1;
        }
        return std::size_t{0};
    };
    // A pass that only looks comes first, so a text without dot components keeps its doubled and
    // trailing separators; the rebuild below drops both.
    bool has_dots = false;
    std::size_t last_start = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (pathname[i] != separator) continue;
        last_start = i + 1;
        std::size_t end = dots_end(i + 1);
        if (end && end < length && pathname[end] == separator) has_dots = true;
    }
    // The last component has no separator after it, so it is tested apart. Requiring end >
    // last_start keeps an empty text, where both are 0, from counting as dots.
    if (std::size_t end = dots_end(last_start); end == length && end > last_start) has_dots = true;
    if (!has_dots) return;

    struct component {
        std::size_t start, length;
    };
    // Each component takes at least one character and needs a separator before the next, so half
    // the buffer size is enough entries.
    component kept[QOR_PATH_CHARS / 2 + 1];
    std::size_t count = 0;
    bool first = true;
    for (std::size_t start = 0; start < length;) {
        std::size_t end = start;
        while (end < length && pathname[end] != separator) ++end;
        if (end > start) {
            // The first component is kept whatever it is, since it may be a volume:
            // "Startup:/a/../b" becomes "Startup:/b".
            if (first) {
                kept[count++] = {start, end - start};
                first = false;
            } else if (end - start == 1 && pathname[start] == '.') {
                // dropped
            } else if (end - start == 2 && pathname[start] == '.' && pathname[start + 1] == '.') {
                if (count < 2) break;  // never above the first component: the rest goes
                --count;
            } else {
                kept[count++] = {start, end - start};
            }
        }
        start = end + 1;
    }

    // Built apart because the kept entries are offsets into pathname, which must stay unchanged
    // until all are copied.
    char out[QOR_PATH_CHARS];
    std::size_t n = 0;
    auto put = [&](const char *text, std::size_t size) {
        if (size > kPathMax - n) size = kPathMax - n;
        std::memcpy(out + n, text, size);
        n += size;
    };
    if (pathname[0] == separator) put(&separator, 1);
    for (std::size_t i = 0; i < count; ++i) {
        if (i) put(&separator, 1);
        put(pathname + kept[i].start, kept[i].length);
    }
    // A lone component keeps a separator behind it, so "Startup:/a/.." becomes "Startup:/" and not
    // "Startup:".
    if (count == 1) put(&separator, 1);
    copy_cut(pathname, out, n, kPathMax);
}

// Replaces the three separator characters with five-character numeric references, so "a/b" becomes
// "a&#47;b"; path_desanitizeplugname turns them back. The out buffer needs QOR_PATH_CHARS bytes.
void path_sanitizeplugname(const char *name, char *out) {
    if (!out) return;
    out[0] = 0;
    if (!name) return;
    std::size_t n = 0;
    for (const char *p = name; *p; ++p) {
        const char *escape = *p == '/' ? "&#47;" : *p == ':' ? "&#58;" : *p == '\\' ? "&#92;" : nullptr;
        std::size_t size = escape ? 5 : 1;
        if (n + size > kPathMax) {  // cut, never inside an escape or a character
            // A byte of the form 10xxxxxx continues a UTF-8 character whose start is already in
            // out, so its written bytes are taken back, down to and including the lead byte.
            if ((static_cast<unsigned char>(*p) & 0xC0) == 0x80) {
                while (n > 0 && (static_cast<unsigned char>(out[n - 1]) & 0xC0) == 0x80) --n;
                if (n > 0 && (static_cast<unsigned char>(out[n - 1]) & 0xC0) == 0xC0) --n;
            }
            break;
        }
        if (escape)
            std::memcpy(out + n, escape, size);
        else
            out[n] = *p;
        n += size;
    }
    out[n] = 0;
}

void path_desanitizeplugname(const char *text, char *out) {
    if (!out) return;
    out[0] = 0;
    if (!text) return;
    std::size_t n = 0;
    for (const char *p = text; *p && n < kPathMax;) {
        if (p[0] == '&' && p[1] == '#' && std::isdigit(static_cast<unsigned char>(p[2]))) {
            unsigned code = 0;
            const char *d = p + 2;
            // Masking at each digit keeps a long number from overflowing; only the low byte is
            // used afterwards.
            for (; std::isdigit(static_cast<unsigned char>(*d)); ++d) code = (code * 10 + unsigned(*d - '0')) & 0xFFFF;
            // A zero byte would end the text early, so such a reference is not decoded and its
            // characters are copied as they stand.
            if ((code & 0xFF) != 0) {
                out[n++] = static_cast<char>(code & 0xFF);
                const char *semicolon = std::strchr(d, ';');
                p = semicolon ? semicolon + 1 : d + std::strlen(d);
                continue;
            }
        }
        out[n++] = *p++;
    }
    out[n] = 0;
}

// On a match, length is the offset at which the rest of the text begins, past one separator:
// "/A/b" with prefix "/a" gives 3. The match need not end at a component, so "/abc" also matches,
// with length 2. A text shorter than the prefix fails at its terminating null, before anything
// beyond it is read.
short path_startswith_case(const char *text, const char *prefix, long *length) {
    if (length) *length = 0;
    if (!text || !prefix) return 0;
    std::size_t n = 0;
    for (; prefix[n]; ++n)
        if (std::tolower(static_cast<unsigned char>(text[n])) != std::tolower(static_cast<unsigned char>(prefix[n])))
            return 0;
    if (length) *length = static_cast<long>(n + (is_path_separator(text[n]) ? 1 : 0));
    return 1;
}

}  // extern "C"
