// Version texts: "major[.minor[.patch[.build]]][-prerelease][+metadata]",
// parsed into numbers and compared, prereleases identifier by identifier.
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "kernel/foundation/utilities.h"
#include "qor/qor_memory.h"

namespace {

constexpr size_t kLongestText = 255;      // a valid text is shorter than 256 bytes
constexpr size_t kLongestComponent = 50;  // digits of one version number
constexpr int kComponents = 4;            // major, minor, patch and a dropped fourth

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A run of bytes inside a text: one component or identifier.
struct run {
    const char *p;
    size_t n;
};

// The run from p up to the next separator or the end.
run run_at(const char *p, char separator) {
    const char *end = std::strchr(p, separator);
    return {p, end ? static_cast<size_t>(end - p) : std::strlen(p)};
}

bool is_numeric(run r) {
    if (r.n == 0) return false;
    for (size_t i = 0; i < r.n; ++i)
        if (!is_digit(r.p[i])) return false;
    return true;
}

int sign(long v) { return (v > 0) - (v < 0); }

// Two numeric runs by value, however many digits they have.
int compare_numbers(run a, run b) {
    while (a.n > 1 && a.p[0] == '0') ++a.p, --a.n;
    while (b.n > 1 && b.p[0] == '0') ++b.p, --b.n;
    if (a.n != b.n) return a.n < b.n ? -1 : 1;
    return sign(std::memcmp(a.p, b.p, a.n));
}

// Byte-wise, a run lower than a longer one it begins.
int compare_bytes(run a, run b) {
    int c = std::memcmp(a.p, b.p, a.n < b.n ? a.n : b.n);
    if (c != 0) return sign(c);
    return a.n == b.n ? 0 : (a.n < b.n ? -1 : 1);
}

int compare_identifiers(run a, run b) {
    bool na = is_numeric(a), nb = is_numeric(b);
    if (na && nb) return compare_numbers(a, b);
    if (na != nb) return na ? -1 : 1;  // a number is lower than a name
    return compare_bytes(a, b);
}

// A version number of one to 50 digits within 0 .. 2^31 - 1.
bool read_component(run r, int32_t *out) {
    if (r.n > kLongestComponent || !is_numeric(r)) return false;
    int64_t value = 0;
    for (size_t i = 0; i < r.n; ++i) {
        value = value * 10 + (r.p[i] - '0');
        if (value > INT32_MAX) return false;
    }
    *out = static_cast<int32_t>(value);
    return true;
}

// "alpha" or "beta", alone or followed by "." and more.
bool is_alpha_or_beta(const char *s) {
    for (const char *name : {"alpha", "beta"}) {
        size_t n = std::strlen(name);
        if (std::strncmp(s, name, n) == 0 && (s[n] == '\0' || s[n] == '.')) return true;
    }
    return false;
}

int compare_numbers_only(const t_semver &a, const t_semver &b) {
    if (a.major != b.major) return a.major > b.major ? 1 : -1;
    if (a.minor != b.minor) return a.minor > b.minor ? 1 : -1;
    if (a.patch != b.patch) return a.patch > b.patch ? 1 : -1;
    return 0;
}

// 1 when b is the newer version, -1 when a is, 0 when they are equal.
long compare_parsed(const t_semver &a, const t_semver &b, long flags) {
    if (!a.prerelease) {
        if ((flags & 1) && b.prerelease) return -1;  // a release is newer than any prerelease
    } else if (b.prerelease && !(is_alpha_or_beta(a.prerelease) && is_alpha_or_beta(b.prerelease)) &&
               compare_numbers_only(a, b) == 0) {
        // Prereleases of different names ("rc" against "dev") of the same
        // numbers do not order: a counts as the newer. Only the numbers
        // decide between different versions.
        const char *last_dot = std::strrchr(a.prerelease, '.');
        size_t n = last_dot ? static_cast<size_t>(last_dot - a.prerelease) : std::strlen(a.prerelease);
        if (std::strncmp(a.prerelease, b.prerelease, n) != 0) return -1;
    }
    return -semver_compare(a, b);
}

}  // namespace

extern "C" {

int semver_is_valid(const char *s) {
    if (!s) return 0;
    size_t n = 0;
    for (; s[n]; ++n) {
        char c = s[n];
        if (n >= kLongestText) return 0;
        if (!is_letter(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return 0;
    }
    return 1;
}

int semver_parse_version(const char *s, t_semver *v) {
    if (!s) return 0;
    if (!v) return -1;
    int32_t *fields[kComponents - 1] = {&v->major, &v->minor, &v->patch};
    int32_t read[kComponents] = {};
    int count = 0;
    for (const char *p = s; count < kComponents; ++count) {
        run r = run_at(p, '.');
        if (!read_component(r, &read[count])) return -1;
        if (r.p[r.n] == '\0') {
            ++count;
            break;
        }
        p = r.p + r.n + 1;
    }
    // Nothing is stored unless every component read.
    for (int i = 0; i < count && i < kComponents - 1; ++i) *fields[i] = read[i];
    return 0;
}

int semver_parse(const char *s, t_semver *v) {
    if (!v || !semver_is_valid(s)) return -1;
    char text[kLongestText + 1];
    std::strcpy(text, s);
    char *metadata = nullptr;
    char *prerelease = nullptr;
    if (char *plus = std::strchr(text, '+')) {
        *plus = '\0';
        if (!(metadata = qor::kernel::text_copy(plus + 1, std::strlen(plus + 1)))) return -1;
    }
    if (char *dash = std::strchr(text, '-')) {
        *dash = '\0';
        if (!(prerelease = qor::kernel::text_copy(dash + 1, std::strlen(dash + 1)))) {
            sysmem_freeptr(metadata);
            return -1;
        }
    }
    if (semver_parse_version(text, v) != 0) {
        sysmem_freeptr(metadata);
        sysmem_freeptr(prerelease);
        return -1;
    }
    if (metadata) v->metadata = metadata;
    if (prerelease) v->prerelease = prerelease;
    return 0;
}

int semver_compare_prerelease(t_semver a, t_semver b) {
    if (!a.prerelease || !b.prerelease) {
        if (a.prerelease) return -1;  // a prerelease comes before its release
        return b.prerelease ? 1 : 0;
    }
    const char *pa = a.prerelease;
    const char *pb = b.prerelease;
    for (;;) {
        run ra = run_at(pa, '.');
        run rb = run_at(pb, '.');
        if (int c = compare_identifiers(ra, rb)) return c;
        bool a_ends = ra.p[ra.n] == '\0';
        bool b_ends = rb.p[rb.n] == '\0';
        if (a_ends || b_ends) return a_ends == b_ends ? 0 : (a_ends ? -1 : 1);
        pa = ra.p + ra.n + 1;
        pb = rb.p + rb.n + 1;
    }
}

int semver_compare(t_semver a, t_semver b) {
    if (int c = compare_numbers_only(a, b)) return c;
    return semver_compare_prerelease(a, b);
}

int semver_gte(t_semver a, t_semver b) { return semver_compare(a, b) >= 0 ? 1 : 0; }

void semver_free(t_semver *v) {
    if (!v) return;
    sysmem_freeptr(v->metadata);
    sysmem_freeptr(v->prerelease);
    v->metadata = nullptr;
    v->prerelease = nullptr;
}

long versioncmp_flags(const char *a, const char *b, long flags) {
    t_semver va{};
    t_semver vb{};
    long result = 0;
    if (semver_parse(a, &va) == 0 && semver_parse(b, &vb) == 0) result = compare_parsed(va, vb, flags);
    semver_free(&va);
    semver_free(&vb);
    return result;
}

long versioncmp(const char *a, const char *b) { return versioncmp_flags(a, b, 0); }

long versioncanparse(const char *s) {
    t_semver v{};
    long ok = semver_parse(s, &v) == 0 ? 1 : 0;
    semver_free(&v);
    return ok;
}

}  // extern "C"
