// Kernel-internal small utilities beside the exported ones (qor/qor_utils.h):
// the xoshiro256 generators, parsed versions, Base64 text, characters and
// short texts, SQL pattern escaping and the sanitizer options.
#pragma once

#include <cstdint>

#include "qor/qor_utils.h"

extern "C" {

/* --- xoshiro256 generators: four words of state owned by the caller ------- */

// Fills the state from seed by splitmix64 (each word made from the one
// before); a seed of 0 takes the steady clock's time in nanoseconds. Answers
// the seed used.
unsigned long random_xoshiro256_seed(unsigned long seed, uint64_t *state);
// The next number in [0, 1), from the top 53 bits of s0 + s3.
double random_xoshiro256_nextdouble_unipolar(uint64_t *state);
// The next non-negative 60-bit integer.
long random_xoshiro256_nextint(uint64_t *state);

/* --- Versions ---------------------------------------------------------------- */

// A parsed version. metadata (after "+") and prerelease (after the first "-")
// are kernel blocks or null; semver_free releases them.
typedef struct _semver {
    int32_t major;
    int32_t minor;
    int32_t patch;
    char *metadata;
    char *prerelease;
} t_semver;

// 1 when s is shorter than 256 bytes and holds only letters, digits, "+", "-"
// and "."; else 0.
int semver_is_valid(const char *s);
// 0 when s parses; -1 otherwise (v then keeps what the caller had set).
// Fields the text does not give keep the caller's values.
int semver_parse(const char *s, t_semver *v);
// Reads up to four dot-separated decimal numbers (at most 50 digits each,
// within 0 .. 2^31 - 1) into major, minor and patch, dropping the fourth.
// 0, or -1 on a bad component; a null text gives 0.
int semver_parse_version(const char *s, t_semver *v);
// 1, 0 or -1 as a is greater than, equal to or less than b.
int semver_compare(t_semver a, t_semver b);
int semver_compare_prerelease(t_semver a, t_semver b);
// 1 when a >= b, else 0.
int semver_gte(t_semver a, t_semver b);
void semver_free(t_semver *v);
// versioncmp with flags: with bit 0 set a release (a without prerelease)
// counts as newer than any prerelease of b. Prereleases with different names
// (other than "alpha" and "beta") make a the newer.
long versioncmp_flags(const char *a, const char *b, long flags);

/* --- Floats ------------------------------------------------------------------- */

// Posts the floating-point limits and a table of comparisons with their
// verdicts; the number of failed comparisons.
long fuzzy_floatcmp_runtests(void);

/* --- Base64 (standard alphabet, "=" padding) ------------------------------- */

// Encode len bytes into a new kernel block (*out, freed with sysmem_freeptr)
// holding the text and a NUL; *outlen is the text length plus one.
// b64_encode cuts the text into lines of 64 characters, each ended by "\n"
// (the last too); b64_encode_nonl writes one line without a line feed.
// 0; -2 for a bad argument, -4 when the block cannot be made (*out null).
long b64_encode(const void *data, int len, char **out, int *outlen);
long b64_encode_nonl(const void *data, int len, char **out, int *outlen);
// Decode len bytes of text (broken into lines, or on one line for _nonl) into
// a new zeroed kernel block of len bytes (*out) and the decoded byte count
// (*outlen). 0; -1 when the text is not Base64 (also when non-empty text
// decodes to nothing); -2 for a bad argument; -4 when len is 0 or the block
// cannot be made. On every failure *out is null.
long b64_unencode(const char *text, int len, char **out, int *outlen);
long b64_unencode_nonl(const char *text, int len, char **out, int *outlen);

/* --- Characters and short texts -------------------------------------------- */

// A copy of s in a new kernel block; null for null, or when the block cannot
// be made. freestring frees such a copy (null is ignored).
char *newstr(const char *s);
void freestring(char *s);
// ASCII case; every other byte comes back unchanged (as a signed char).
int char_tolower(int c);
int char_toupper(int c);
// Upper-cases the ASCII letters of s in place.
void upper_string(char *s);
// While s begins with "[", removes its first and last characters in place.
void debracket(char *s);
// The four bytes of code, most significant first, and a NUL, in a buffer
// of the calling thread that the next call reuses.
char *OSTypeString(unsigned long code);

/* --- SQL patterns ---------------------------------------------------------- */

// A copy of s (a new kernel block) with every "_" and "%" in square brackets.
char *sqlstring_escape(const char *s);
// A copy of s with every "%" after a backslash and every "_" in brackets.
char *sqlstring_escape_backslash(const char *s);

/* --- Start-up ----------------------------------------------------------- */

// Logs the sanitizer options the program asks for.
void yorv_enable_asan_options(void);
}

namespace qor::kernel {

// The code of a four-character literal: fourcc("TEXT") is 0x54455854.
constexpr t_fourcc fourcc(const char (&code)[5]) {
    return (t_fourcc(static_cast<unsigned char>(code[0])) << 24) |
           (t_fourcc(static_cast<unsigned char>(code[1])) << 16) |
           (t_fourcc(static_cast<unsigned char>(code[2])) << 8) | t_fourcc(static_cast<unsigned char>(code[3]));
}

// The first n bytes of s and a NUL in a new kernel block; null (after the
// memory layer's message) when it cannot be made.
char *text_copy(const char *s, uint64_t n);

// Binds "##b64_encode##", "##b64_encode_nonl##", "##b64_unencode##" and
// "##b64_unencode_nonl##" to the Base64 functions. Idempotent.
void b64_bind_symbols();

}  // namespace qor::kernel
