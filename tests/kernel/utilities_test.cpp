// The small utilities: version texts, tolerant float comparison, Base64,
// counted strings and characters, SQL pattern escaping, the xoshiro
// generators and the sanitizer-options line.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kernel/foundation/utilities.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "test_support.h"

namespace {

using qor::test::posts_of;

// --- MD5 digests ---------------------------------------------------------------------

TEST(Md5, DigestsAreLowerCaseHexOfTheBytesGiven) {
    // The bytes are a std::string rather than a char pointer so that a row can hold zero bytes:
    // the last one is built with an explicit length of 2 and must be hashed as two bytes, where
    // strlen would report none.
    struct row {
        std::string bytes;
        const char *digest;
    } rows[] = {
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string("\0\0", 2), "c4103f122d27677c9db144cae1394a66"},  // zero bytes count
    };
    // Each successful call hands back a new digest text that the caller owns, so the pointer
    // starts null on every pass and is released before the next row.
    for (const row &r : rows) {
        char *hash = nullptr;
        ASSERT_EQ(md5_hash(r.bytes.data(), static_cast<long>(r.bytes.size()), &hash), 0) << r.bytes;
        EXPECT_STREQ(hash, r.digest) << r.bytes;
        sysmem_freeptr(hash);
    }
    char *hash = nullptr;
    // Given length 3, "abcdef" must produce the digest of the "abc" row above. Reading on to the
    // terminator would give a different one.
    ASSERT_EQ(md5_hash("abcdef", 3, &hash), 0);  // only the length given
    EXPECT_STREQ(hash, "900150983cd24fb0d6963f7d28e17f72");
    sysmem_freeptr(hash);
}

TEST(Md5, NoBytesNoLengthOrNoOutIsAFailureWithNoText) {
    char *hash = nullptr;
    EXPECT_EQ(md5_hash("abc", 0, &hash), -1);
    EXPECT_EQ(md5_hash("abc", -3, &hash), -1);
    EXPECT_EQ(md5_hash(nullptr, 3, &hash), -1);
    // After three refusals the out pointer is still null, so a caller has nothing to free on
    // failure.
    EXPECT_EQ(hash, nullptr);
    EXPECT_EQ(md5_hash("abc", 3, nullptr), -1);
}

// --- Versions -----------------------------------------------------------------------

TEST(Versions, CompareTable) {
    // The sign runs opposite to semver_compare, which gives -1 when its first argument is lower:
    // here 1.2.0 against 1.10.0 gives 1. A result of 0 does not prove equality, since unreadable
    // text gives it too; versioncanparse tells the two apart.
    struct row {
        const char *a;
        const char *b;
        long flags;
        long expected;  // 1: b is newer, -1: a is newer, 0: equal or unreadable
    } rows[] = {
        {"1.2.0", "1.10.0", 0, 1},
        {"1.10.0", "1.2.0", 0, -1},
        {"1.0", "1.0.0", 0, 0},
        {"1", "1.0.0.0", 0, 0},
        {"1.2.3.4", "1.2.3.9", 0, 0},          // the fourth number is dropped
        {"1.2.3.4.x!", "1.2.3", 0, 0},         // an invalid character anywhere: unreadable
        {"1.2.3.4.x", "1.2.3", 0, 0},          // nothing after a fourth "." is examined
        {"2.0.0", "2.0.0-beta.2", 0, -1},      // a release is newer than its prerelease
        {"2.0.0-beta.2", "2.0.0", 0, 1},
        {"1.0.0-beta.2", "1.0.0-beta.10", 0, 1},  // numeric identifiers by value
        {"1.0.0-beta.10", "1.0.0-beta.2", 0, -1},
        {"1.0.0-alpha", "1.0.0-beta", 0, 1},
        {"1.0.0-alpha", "1.0.0-alpha.1", 0, 1},   // fewer identifiers is lower
        {"1.0.0-beta.2", "1.0.0-beta.2", 0, 0},
        {"1.0.0-rc.1", "1.0.0-rc.2", 0, 1},       // same name: ordered
        {"1.0.0-rc.1", "1.0.0-dev.3", 0, -1},     // different names: a counts as newer
        {"1.0.0-dev.3", "1.0.0-rc.1", 0, -1},
        {"1.0.0-rc.1", "2.0.0-dev.1", 0, 1},      // different versions: the numbers decide
        {"3.0.0-rc.1", "2.0.0-dev.1", 0, -1},
        {"1.0.0+build.5", "1.0.0+build.9", 0, 0},  // metadata does not count
        {"1.0.0", "2.0.0-beta", 1, -1},            // flag 1: a release beats any prerelease
        {"1.0.0", "2.0.0-beta", 0, 1},
        {"1.0.0-beta", "2.0.0-beta", 1, 1},
        {"abc!", "1.0.0", 0, 0},
        {"1.0.0", "abc!", 0, 0},
        {"v1.0", "1.0", 0, 0},
        {"", "1.0", 0, 0},
        {"1..0", "1.0", 0, 0},
        {"1.0.", "1.0", 0, 0},
        {"2147483648", "1", 0, 0},  // beyond a 32-bit number
        {"2147483647", "1", 0, -1},
        {nullptr, "1.0", 0, 0},
    };
    // The last row has a null a, and streaming a null char pointer is undefined, hence the
    // substitute text in the message.
    for (const row &r : rows)
        EXPECT_EQ(versioncmp_flags(r.a, r.b, r.flags), r.expected)
            << (r.a ? r.a : "(null)") << " vs " << r.b << " flags " << r.flags;
    // The form without flags must agree with the flags 0 rows above, including the -1 for two
    // prereleases with different names.
    EXPECT_EQ(versioncmp("1.0.0-beta.2", "1.0.0-beta.10"), 1);
    EXPECT_EQ(versioncmp("1.0", "1.0.0"), 0);
    EXPECT_EQ(versioncmp("1.0.0-rc.1", "1.0.0-dev.3"), -1);
}

TEST(Versions, WhatParses) {
    // The prefix "1.2.3-" is 6 characters, and 249 more make 255, the greatest length accepted.
    // One further letter makes 256, which both versioncanparse and semver_is_valid refuse.
    const std::string longest = "1.2.3-" + std::string(249, 'a');
    ASSERT_EQ(longest.size(), 255u);
    const std::string too_long = longest + "a";
    // Parsing is looser than the semantic versioning standard: a single number is enough, and
    // leading zeros pass, as in "007.1". Trailing blanks and underscores are still refused.
    struct row {
        std::string text;
        long parses;
    } rows[] = {
        {"1.2.3-rc.1+build.5", 1}, {"1", 1}, {"0.0.0", 1}, {"007.1", 1}, {longest, 1},
        {too_long, 0},             {"", 0},  {"1.x", 0},   {"1.2.3 ", 0}, {"1.2_3", 0},
        {"999999999." + std::string(50, '0'), 1},
        {"1." + std::string(51, '0'), 0},  // a component of more than 50 characters
        {"-rc", 0},                        // no number before the prerelease
    };
    for (const row &r : rows) EXPECT_EQ(versioncanparse(r.text.c_str()), r.parses) << r.text;
    EXPECT_EQ(versioncanparse(nullptr), 0);
    EXPECT_EQ(semver_is_valid(longest.c_str()), 1);
    EXPECT_EQ(semver_is_valid(too_long.c_str()), 0);
    EXPECT_EQ(semver_is_valid("1.0-\xc3\xa9"), 0);
}

TEST(Versions, ParseFillsTheRecordAndKeepsWhatTheTextDoesNotGive) {
    // The parse leaves alone what the text does not give, so the record is zeroed first; otherwise
    // stray pointer values could survive into semver_free.
    t_semver v{};
    ASSERT_EQ(semver_parse("1.2.3-rc.1+build.5", &v), 0);
    EXPECT_EQ(v.major, 1);
    EXPECT_EQ(v.minor, 2);
    EXPECT_EQ(v.patch, 3);
    ASSERT_NE(v.prerelease, nullptr);
    ASSERT_NE(v.metadata, nullptr);
    EXPECT_STREQ(v.prerelease, "rc.1");
    EXPECT_STREQ(v.metadata, "build.5");
    // semver_free also resets both texts to null, so the same record can be parsed into again, as
    // w is below.
    semver_free(&v);
    EXPECT_EQ(v.prerelease, nullptr);
    EXPECT_EQ(v.metadata, nullptr);

    // A "-" inside the metadata is the metadata's; the first "-" starts the prerelease.
    t_semver w{7, 8, 9, nullptr, nullptr};
    // Only the major number is given, so 4 replaces 7 while minor 8 and patch 9 stay from the
    // initialiser.
    ASSERT_EQ(semver_parse("4+x-y", &w), 0);
    EXPECT_EQ(w.major, 4);
    EXPECT_EQ(w.minor, 8);
    EXPECT_EQ(w.patch, 9);
    EXPECT_EQ(w.prerelease, nullptr);
    EXPECT_STREQ(w.metadata, "x-y");
    semver_free(&w);
    ASSERT_EQ(semver_parse("1.0-rc-2", &w), 0);
    EXPECT_STREQ(w.prerelease, "rc-2");
    semver_free(&w);

    // A failed parse leaves the record as it was and allocates nothing.
    t_semver u{5, 6, 7, nullptr, nullptr};
    // The bad component is the third one, after 1 and 2 have already been read. Major and minor
    // still being 5 and 6 shows that nothing is stored until the whole text has been accepted.
    EXPECT_EQ(semver_parse("1.2.x-rc+m", &u), -1);
    EXPECT_EQ(u.major, 5);
    EXPECT_EQ(u.minor, 6);
    EXPECT_EQ(u.patch, 7);
    EXPECT_EQ(u.prerelease, nullptr);
    EXPECT_EQ(u.metadata, nullptr);
    EXPECT_EQ(semver_parse("1.0", nullptr), -1);
    // A null text counts as success here and leaves the record alone, whereas semver_parse refuses
    // a null record.
    EXPECT_EQ(semver_parse_version(nullptr, &u), 0);
    semver_free(nullptr);
}

TEST(Versions, PrereleaseOrder) {
    // Each row: a < b, by the identifiers.
    const char *ordered[][2] = {
        {"alpha", "alpha.1"},     {"alpha.1", "alpha.beta"}, {"alpha.beta", "beta"},
        {"beta.2", "beta.11"},    {"beta.11", "rc.1"},        {"1", "a"},
        {"9", "10"},              {"a", "ab"},                {"0099", "100"},
        {"4294967295", "4294967296"},  // beyond 32 bits, still by value
        {"99999999999999999999", "100000000000000000000"},
    };
    // Each pair is checked in both directions, so an answer that ignored the argument order would
    // fail. Comparing as text would put "beta.11" before "beta.2", and the 20-digit pair does not
    // fit in 64 bits, so numeric identifiers cannot simply be converted to an integer.
    for (auto &r : ordered) {
        // The fifth member is the prerelease. These records borrow string literals, with the const
        // cast away only to fit the member's type, so they must not be given to semver_free.
        t_semver a{1, 0, 0, nullptr, const_cast<char *>(r[0])};
        t_semver b{1, 0, 0, nullptr, const_cast<char *>(r[1])};
        EXPECT_EQ(semver_compare_prerelease(a, b), -1) << r[0] << " < " << r[1];
        EXPECT_EQ(semver_compare_prerelease(b, a), 1) << r[1] << " > " << r[0];
        EXPECT_EQ(semver_compare(a, b), -1);
        EXPECT_EQ(semver_gte(a, b), 0);
        EXPECT_EQ(semver_gte(b, a), 1);
        EXPECT_EQ(semver_gte(a, a), 1);
        EXPECT_EQ(semver_compare_prerelease(a, a), 0);
    }
    char rc[] = "rc";
    // A null prerelease marks a release, which ranks above the same numbers with "rc". The record
    // newer has patch 1, so it beats none although it is itself a prerelease.
    t_semver none{1, 0, 0, nullptr, nullptr}, pre{1, 0, 0, nullptr, rc}, newer{1, 0, 1, nullptr, rc};
    EXPECT_EQ(semver_compare_prerelease(none, none), 0);
    EXPECT_EQ(semver_compare_prerelease(pre, none), -1);
    EXPECT_EQ(semver_compare_prerelease(none, pre), 1);
    EXPECT_EQ(semver_compare(newer, none), 1);  // the numbers come first
}

// --- Floats -------------------------------------------------------------------------

TEST(FuzzyFloats, CompareTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Infinity minus infinity is NaN, so equal infinities have to be recognised before any
    // subtraction. NaN equals nothing, itself included, even with a tolerance of 1e9.
    const double inf = std::numeric_limits<double>::infinity();
    // The difference is measured against the larger magnitude: 1 in 1e6 is about 1e-6 and passes
    // 1e-5, while 1 in 1e4 is about 1e-4 and fails. Near zero the scale is the smallest normal
    // double, about 2.2e-308, so 1e-310 counts as equal to 0 at tolerance 1 and 1e-300 does not.
    // DBL_MAX minus -DBL_MAX overflows to infinity and must stay unequal even at tolerance 10.
    struct row {
        double a, b, tolerance;
        long equal;
    } rows[] = {
        {1.0, 1.0000001, 1e-6, 1},
        {1.0, 1.0000001, 1e-8, 0},
        {0.0, 1e-310, 1.0, 1},
        {0.0, 1e-300, 1.0, 0},
        {-3.5, -3.5, 0.0, 1},
        {0.1 + 0.2, 0.3, 0.0, 0},  // a tolerance of 0 is the exact comparison
        {0.1 + 0.2, 0.3, 1e-15, 1},
        {1e6, 1e6 + 1, 1e-5, 1},  // relative to the larger magnitude
        {1e4, 1e4 + 1, 1e-5, 0},
        {100.0, 101.0, 0.01, 1},
        {100.0, 102.0, 0.01, 0},
        {1e-320, -1e-320, 1e-5, 1},  // both subnormal: scaled to the smallest normal
        {DBL_MAX, -DBL_MAX, 10.0, 0},
        {DBL_MAX, DBL_MAX / 2, 1e-5, 0},
        {inf, inf, 1e-5, 1},
        {-inf, inf, 1e-5, 0},
        {inf, DBL_MAX, 1e-5, 0},
        {nan, nan, 1e-5, 0},
        {nan, nan, 0.0, 0},
        {nan, 1.0, 1e9, 0},
        {0.0, nan, 1.0, 0},
        {1.0, 1.5, -1.0, 0},
    };
    for (const row &r : rows)
        EXPECT_EQ(fuzzy_floatcmp(r.a, r.b, r.tolerance), r.equal) << r.a << " vs " << r.b << " e " << r.tolerance;
    // With tolerance 0 each value must still equal itself, zeros, a subnormal and infinity
    // included. NaN is left out because it never does.
    for (double x : {0.0, -0.0, 1e-320, 1.5, -DBL_MAX, inf}) EXPECT_EQ(fuzzy_floatcmp(x, x, 0.0), 1) << x;
}

TEST(FuzzyFloats, SelfTestPassesAndReportsEveryHeadingInOrder) {
    // Starting from -1 means that the 0 expected below can only have come from the call.
    long failed = -1;
    const std::string posted = posts_of([&] { failed = fuzzy_floatcmp_runtests(); });
    EXPECT_EQ(failed, 0);
    // The search position moves forward with each heading found, which is what checks the order.
    // The line feeds on both sides keep "SMALL" from matching inside "SMALL NEG" or "SMALL DIFFS".
    size_t at = 0;
    for (const char *heading : {"VALS", "BIG POS", "BIG NEG", "MID", "MID NEG", "SMALL", "SMALL NEG", "SMALL DIFFS",
                                "ZERO", "EXTREME MAX", "INFINITIES", "NaN", "OPPOSITE", "ULP", "USER"}) {
        at = posted.find("\n" + std::string(heading) + "\n", at);
        ASSERT_NE(at, std::string::npos) << heading << " missing or out of order in\n" << posted;
    }
    // Numbers as %g writes them; the tolerance where one is used.
    EXPECT_NE(posted.find("\nPASSED: 1 == 1 (e = 1e-06)\nPASSED: 1 != 1 (e = 1e-08)\n"), std::string::npos) << posted;
    EXPECT_NE(posted.find("\nPASSED: nan != nan\n"), std::string::npos) << posted;
    // The leading line feed limits this to lines that begin with FAILED. The closing totals line
    // also contains that word, but after a comma, and is checked separately from the last "PASSED:
    // " that follows a blank line.
    EXPECT_EQ(posted.find("\nFAILED: "), std::string::npos) << posted;
    const size_t total = posted.rfind("\n\nPASSED: ");
    ASSERT_NE(total, std::string::npos) << posted;
    EXPECT_NE(posted.find(", FAILED: 0\n", total), std::string::npos) << posted.substr(total);
}

// --- Base64 ----------------------------------------------------------------------

// A kernel block handed out by the Base64 functions, freed at the end of the scope.
struct block {
    char *p = nullptr;
    // A negative n is not a length, so text() gives an empty string until a call has stored a real
    // one.
    int n = -7;
    // The block owns p. Use each block for at most one successful call, since a second would
    // overwrite the pointer and leak the first, and do not copy it, since both copies would free
    // the same memory.
    ~block() { sysmem_freeptr(p); }
    std::string text() const { return p ? std::string(p, n > 0 ? static_cast<size_t>(n) : 0) : "(null)"; }
};

using codec = long (*)(const void *, int, char **, int *);
using decoder = long (*)(const char *, int, char **, int *);

// The checks here are EXPECT rather than ASSERT because ASSERT returns without a value, which a
// function returning a string cannot do. The null case is therefore handled by hand.
std::string encoded(codec f, const std::string &bytes) {
    block b;
    EXPECT_EQ(f(bytes.data(), static_cast<int>(bytes.size()), &b.p, &b.n), 0);
    if (!b.p) return "(null)";
    EXPECT_EQ(b.n, static_cast<int>(std::strlen(b.p)) + 1) << "the out length counts the NUL";
    EXPECT_GE(sysmem_ptrsize(b.p), static_cast<unsigned long>(b.n)) << "a kernel block";
    // The return value copies the text into a std::string before b goes out of scope and frees the
    // kernel memory.
    return b.p;
}

TEST(Base64, EncodesTheStandardVectors) {
    // The last row has the high bit set in every byte, so sign extension would show: ff fe fd
    // splits into the 6-bit groups 63, 63, 59 and 61, which are '/', '/', '7' and '9'.
    struct row {
        const char *bytes;
        const char *text;
    } rows[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
                {"abc", "YWJj"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},  {"foobar", "Zm9vYmFy"},
                {"\xff\xfe\xfd", "//79"}};
    // The two encoders differ only in line feeds: "f" gives "Zg==" without lines and "Zg==" plus a
    // line feed with them. Empty input gives empty text from both, with no lone line feed.
    for (const row &r : rows) {
        EXPECT_EQ(encoded(b64_encode_nonl, r.bytes), r.text) << r.bytes;
        EXPECT_EQ(encoded(b64_encode, r.bytes), *r.text ? std::string(r.text) + "\n" : "") << r.bytes;
    }
    block b;
    ASSERT_EQ(b64_encode_nonl("abc", 3, &b.p, &b.n), 0);
    EXPECT_EQ(b.n, 5);
}

TEST(Base64, LinesAreSixtyFourCharactersEachEndedByALineFeed) {
    // 60 bytes encode to 80 characters, split as 64 and 16 with a line feed after each, 82 in all.
    // 48 bytes fill exactly one line of 64 and must not be followed by an empty one.
    const std::string sixty(60, 'x');
    const std::string text = encoded(b64_encode, sixty);
    ASSERT_EQ(text.size(), 64u + 1 + 16 + 1);
    EXPECT_EQ(text[64], '\n');
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\n'), 64u);
    EXPECT_EQ(encoded(b64_encode, std::string(48, 'y')).size(), 65u);  // exactly one full line
    const std::string one_line = encoded(b64_encode_nonl, std::string(3000, 'z'));
    EXPECT_EQ(one_line.size(), 4000u);
    EXPECT_EQ(one_line.find('\n'), std::string::npos);
}

TEST(Base64, EveryByteRoundTripsInBothForms) {
    std::string bytes;
    // 131 is odd, so 256 consecutive steps visit every byte value once; adding i / 256 shifts the
    // pattern so that successive runs differ.
    for (int i = 0; i < 5000; ++i) bytes.push_back(static_cast<char>((i * 131 + i / 256) & 0xff));
    struct form {
        codec encode;
        decoder decode;
    } forms[] = {{b64_encode, b64_unencode}, {b64_encode_nonl, b64_unencode_nonl}};
    // Sizes 1, 2 and 3 cover each padding case, 47 to 49 lie around one full 64-character line,
    // and 5000 spans many lines and contains every byte value.
    for (size_t size : {size_t{1}, size_t{2}, size_t{3}, size_t{47}, size_t{48}, size_t{49}, size_t{5000}}) {
        const std::string part = bytes.substr(0, size);
        for (const form &f : forms) {
            const std::string text = encoded(f.encode, part);
            block out;
            ASSERT_EQ(f.decode(text.data(), static_cast<int>(text.size()), &out.p, &out.n), 0) << size;
            ASSERT_NE(out.p, nullptr);
            // The decoded length counts only the bytes, unlike the encoders' length, which
            // includes the terminator. The block itself is larger, at least as long as the text,
            // so its size must not be taken for the length.
            EXPECT_EQ(out.n, static_cast<int>(size));
            EXPECT_EQ(out.text(), part) << size;
            EXPECT_GE(sysmem_ptrsize(out.p), text.size()) << "a block of the text's length";
        }
    }
}

TEST(Base64, DecodesOnlyTheLengthGivenAndALastLineWithoutItsLineFeed) {
    block a;
    ASSERT_EQ(b64_unencode_nonl("YWJjZGVm", 4, &a.p, &a.n), 0);
    EXPECT_EQ(a.text(), "abc");
    block b;
    ASSERT_EQ(b64_unencode("YWJj\nZGVm", 9, &b.p, &b.n), 0);
    EXPECT_EQ(b.text(), "abcdef");
}

TEST(Base64, RefusedTextIsAnErrorWithNoBlock) {
    // "YWJj!!!!" has a valid first group and is still refused as a whole: no partly decoded block
    // is handed out.
    struct row {
        const char *text;
        decoder decode;
    } rows[] = {
        {"!!!!", b64_unencode},       {"!!!!", b64_unencode_nonl},  {"YWJj!!!!\n", b64_unencode},
        {"YW!jZA==", b64_unencode_nonl},
        {"\n", b64_unencode},         {"   ", b64_unencode_nonl},  // nothing but blanks: no bytes at all
        {"YWJj\nZGVm\n", b64_unencode_nonl},                         // lines where one line is expected
    };
    for (const row &r : rows) {
        block out;
        const std::string posted = posts_of([&] {
            EXPECT_EQ(r.decode(r.text, static_cast<int>(std::strlen(r.text)), &out.p, &out.n), QOR_ERR_GENERIC)
                << r.text;
        });
        EXPECT_EQ(out.p, nullptr) << r.text;
        EXPECT_NE(posted.find("the text is not Base64"), std::string::npos) << posted;
    }
}

TEST(Base64, EmptyTextAndBadArguments) {
    block out;
    // A length of zero has its own result, QOR_ERR_OUT_OF_MEM, even when text is present. Null
    // pointers and negative lengths give QOR_ERR_INVALID_PTR instead.
    EXPECT_EQ(b64_unencode("", 0, &out.p, &out.n), QOR_ERR_OUT_OF_MEM);
    EXPECT_EQ(out.p, nullptr);
    EXPECT_EQ(b64_unencode_nonl("YWJj", 0, &out.p, &out.n), QOR_ERR_OUT_OF_MEM);
    EXPECT_EQ(out.p, nullptr);
    const std::string posted = posts_of([&] {
        EXPECT_EQ(b64_unencode(nullptr, 4, &out.p, &out.n), QOR_ERR_INVALID_PTR);
        EXPECT_EQ(out.p, nullptr);
        EXPECT_EQ(b64_unencode("YWJj", -1, &out.p, &out.n), QOR_ERR_INVALID_PTR);
        EXPECT_EQ(b64_unencode("YWJj", 4, nullptr, &out.n), QOR_ERR_INVALID_PTR);
        EXPECT_EQ(b64_encode(nullptr, 3, &out.p, &out.n), QOR_ERR_INVALID_PTR);
        EXPECT_EQ(b64_encode_nonl("abc", 3, &out.p, nullptr), QOR_ERR_INVALID_PTR);
        EXPECT_EQ(out.p, nullptr);
    });
    EXPECT_NE(posted.find("b64_unencode: bad arguments"), std::string::npos) << posted;
    EXPECT_NE(posted.find("b64_encode_nonl: bad arguments"), std::string::npos) << posted;
}

TEST(Base64, TheFourFunctionsAreBoundToTheirSymbols) {
    // Binding twice must leave the same four functions in place, so repeated initialisation does
    // no harm.
    qor::kernel::b64_bind_symbols();
    qor::kernel::b64_bind_symbols();
    EXPECT_EQ(gensym("##b64_encode##")->binding, reinterpret_cast<void *>(&b64_encode));
    EXPECT_EQ(gensym("##b64_encode_nonl##")->binding, reinterpret_cast<void *>(&b64_encode_nonl));
    EXPECT_EQ(gensym("##b64_unencode##")->binding, reinterpret_cast<void *>(&b64_unencode));
    EXPECT_EQ(gensym("##b64_unencode_nonl##")->binding, reinterpret_cast<void *>(&b64_unencode_nonl));
    // The symbol holds an untyped pointer, so a caller must cast it back to the function's exact
    // signature before calling.
    auto encode = reinterpret_cast<codec>(gensym("##b64_encode_nonl##")->binding);
    EXPECT_EQ(encoded(encode, "foobar"), "Zm9vYmFy");
}

// --- Counted strings and characters ------------------------------------------------

TEST(CountedStrings, ConvertBothWaysAndInPlace) {
    // Byte 0 holds the length and the text follows without needing a terminator, so 256 bytes hold
    // the longest form, 1 + 255.
    unsigned char counted[256];
    ctopcpy(counted, "hello");
    EXPECT_EQ(counted[0], 5);
    EXPECT_EQ(std::memcmp(counted + 1, "hello", 5), 0);
    char c[256];
    ptoccpy(c, counted);
    EXPECT_STREQ(c, "hello");

    // A text longer than 255 bytes keeps its first 255.
    std::string big(300, 'q');
    std::vector<unsigned char> dst(300, 0xee);
    ctopcpy(dst.data(), big.c_str());
    EXPECT_EQ(dst[0], 255);
    EXPECT_EQ(dst[255], 'q');
    EXPECT_EQ(dst[256], 0xee) << "nothing past the 255 bytes";

    ctopcpy(counted, "");
    EXPECT_EQ(counted[0], 0);
    ptoccpy(c, counted);
    EXPECT_STREQ(c, "");

    // Converting within one buffer, as callers do with dialog texts.
    char buf[16] = "abc";
    // The text moves up by one byte within the same memory, so a plain forward copy would
    // overwrite 'b' with 'a' before reading it. On the way back the count must be read before the
    // first character replaces it.
    ctopcpy(reinterpret_cast<unsigned char *>(buf), buf);
    EXPECT_EQ(buf[0], 3);
    EXPECT_EQ(std::memcmp(buf + 1, "abc", 3), 0);
    ptoccpy(buf, reinterpret_cast<unsigned char *>(buf));
    EXPECT_STREQ(buf, "abc");

    unsigned char from[] = {3, 'x', 'y', 'z', '!'};
    unsigned char to[8];
    std::memset(to, 0xee, sizeof to);
    // The source comes first here, the reverse of ctopcpy and ptoccpy. Only the length byte and
    // the 3 characters it announces are copied, so the '!' after them stays behind.
    pstrcpy(from, to);
    EXPECT_EQ(std::memcmp(to, from, 4), 0);
    EXPECT_EQ(to[4], 0xee);

    ptoccpy(nullptr, from);
    ctopcpy(nullptr, "x");
    pstrcpy(nullptr, to);
}

TEST(Characters, CaseOfAsciiLettersOnly) {
    // The punctuation rows are the characters right next to the letter ranges: '@' and '[' around
    // the capitals, '`' and '{' around the small letters. 0xC4 is 196, which as a signed char is
    // 196 - 256 = -60.
    struct row {
        int c, lower, upper;
    } rows[] = {{'A', 'a', 'A'}, {'z', 'z', 'Z'}, {'M', 'm', 'M'}, {'@', '@', '@'}, {'[', '[', '['},
                {'`', '`', '`'}, {'{', '{', '{'}, {'5', '5', '5'}, {0, 0, 0},
                {0xC4, -60, -60},  // bytes beyond ASCII come back unchanged, as signed chars
                {-28, -28, -28}};
    for (const row &r : rows) {
        EXPECT_EQ(char_tolower(r.c), r.lower) << r.c;
        EXPECT_EQ(char_toupper(r.c), r.upper) << r.c;
    }
    char s[] = "Mix of 9 Cases \xc3\xa4!";
    upper_string(s);
    EXPECT_STREQ(s, "MIX OF 9 CASES \xc3\xa4!");
    upper_string(nullptr);
}

TEST(Characters, DebracketTable) {
    // Only a leading bracket starts the stripping, so "a[b]" stays whole. For each one removed the
    // last character goes too, whatever it is: "[ab" becomes "a".
    struct row {
        const char *in, *out;
    } rows[] = {{"[Main]", "Main"}, {"[[x]]", "x"}, {"[", ""}, {"[]", ""}, {"[[]]", ""},
                {"Main", "Main"},   {"a[b]", "a[b]"}, {"", ""}, {"[ab", "a"}};
    for (const row &r : rows) {
        // debracket edits in place, so it gets a copy of the literal. The string object keeps its
        // old size, which is why the result is read through c_str() up to the new terminator.
        std::string s = r.in;
        debracket(s.data());
        EXPECT_STREQ(s.c_str(), r.out) << r.in;
    }
    debracket(nullptr);
}

TEST(Characters, FourCharacterCodes) {
    EXPECT_STREQ(OSTypeString(0x54455854), "TEXT");
    EXPECT_STREQ(OSTypeString(0x4a534f4e), "JSON");
    EXPECT_STREQ(OSTypeString(0x1234'5445'5854ul), "TEXT") << "only the low 32 bits";
    // The result lives in one shared buffer, so it has to be used or copied before the next call;
    // here first already shows the text of the second code.
    char *first = OSTypeString(0x61626364);
    char *second = OSTypeString(0x77787980);
    EXPECT_EQ(first, second) << "one buffer, reused";
    EXPECT_EQ(std::strlen(OSTypeString(0x41000000)), 1u);
}

TEST(Texts, CopiesAreKernelBlocks) {
    char *s = newstr("a copy");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "a copy");
    EXPECT_EQ(sysmem_ptrsize(s), 7u);
    freestring(s);
    freestring(nullptr);
    EXPECT_EQ(newstr(nullptr), nullptr);
}

TEST(Texts, SqlPatternEscaping) {
    // Both forms put an underscore in brackets; they differ only in the percent sign, "[%]"
    // against a backslash before it. Brackets already in the text pass through unchanged.
    struct row {
        const char *in, *escaped, *backslashed;
    } rows[] = {{"a_b%", "a[_]b[%]", "a[_]b\\%"},
                {"plain", "plain", "plain"},
                {"", "", ""},
                {"%%__", "[%][%][_][_]", "\\%\\%[_][_]"},
                {"[x]", "[x]", "[x]"}};
    for (const row &r : rows) {
        char *e = sqlstring_escape(r.in);
        char *b = sqlstring_escape_backslash(r.in);
        ASSERT_NE(e, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_STREQ(e, r.escaped);
        EXPECT_STREQ(b, r.backslashed);
        // The block is sized for the worst case, in which every character grows to three, plus the
        // terminator: "a_b%" gets 4 * 3 + 1 = 13 bytes.
        EXPECT_EQ(sysmem_ptrsize(e), 3 * std::strlen(r.in) + 1);
        sysmem_freeptr(e);
        sysmem_freeptr(b);
    }
    EXPECT_EQ(sqlstring_escape(nullptr), nullptr);
    EXPECT_EQ(sqlstring_escape_backslash(nullptr), nullptr);
}

// --- xoshiro256 --------------------------------------------------------------------

TEST(Xoshiro, SeedingMakesEachWordFromTheOneBefore) {
    uint64_t s[4];
    random_xoshiro256_seed(1234567, s);
    EXPECT_EQ(s[0], 6457827717110365317ull);  // splitmix64's first output for this seed
    EXPECT_EQ(s[1], 9709514789577493705ull);  // from s[0], not from a running counter
    uint64_t t[4];
    random_xoshiro256_seed(1234567, t);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(random_xoshiro256_nextint(s), random_xoshiro256_nextint(t)) << i;
    random_xoshiro256_seed(1234568, t);
    EXPECT_NE(std::memcmp(s, t, sizeof s), 0);
}

TEST(Xoshiro, StepAndOutputs) {
    uint64_t s[4] = {1, 2, 3, 4};
    EXPECT_EQ(random_xoshiro256_nextint(s), 0);  // (1 + 4) >> 4
    // Traced from 1, 2, 3, 4: the third word becomes 3 ^ 1 = 2, the fourth 4 ^ 2 = 6, the second 2
    // ^ 2 = 0 and the first 1 ^ 6 = 7. Then the old second word shifted left by 17, 262144, is
    // mixed into the third, and 6 is rotated left by 45.
    const uint64_t after[4] = {7, 0, 262146, 211106232532992ull};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s[i], after[i]) << i;
    EXPECT_EQ(random_xoshiro256_nextint(s), 13194139533312);  // (7 + 6 << 45) >> 4

    // The largest output stays below 1 and within 60 bits.
    uint64_t top[4] = {UINT64_MAX, 0, 0, 0};
    // Converting all 64 one bits straight to a double would round up to 2^64 and give exactly 1.0.
    // The expected value, 1 - 2^-53, is the largest double below 1.
    const double d = random_xoshiro256_nextdouble_unipolar(top);
    EXPECT_LT(d, 1.0);
    EXPECT_EQ(d, 1.0 - 0x1.0p-53);
    // The call above advanced top in place, so the integer check needs a fresh state. Dropping 4
    // of 64 bits leaves 60, so the result is never negative as a signed long.
    uint64_t top2[4] = {UINT64_MAX, 0, 0, 0};
    EXPECT_EQ(random_xoshiro256_nextint(top2), (1l << 60) - 1);

    uint64_t r[4];
    // The seed is fixed, so the 100000 draws are the same on every run and the bounds on lowest
    // and highest cannot fail by chance.
    random_xoshiro256_seed(99, r);
    double lowest = 1.0, highest = 0.0;
    for (int i = 0; i < 100000; ++i) {
        const double x = random_xoshiro256_nextdouble_unipolar(r);
        ASSERT_GE(x, 0.0);
        ASSERT_LT(x, 1.0);
        lowest = std::min(lowest, x);
        highest = std::max(highest, x);
    }
    EXPECT_LT(lowest, 0.001);
    EXPECT_GT(highest, 0.999);
}

TEST(Xoshiro, ASeedOfZeroTakesTheClock) {
    uint64_t a[4] = {}, b[4] = {};
    random_xoshiro256_seed(0, a);
    const double start = steadyclock_gettime();
    // The loop waits until the clock has visibly moved, so that the two zero seeds are taken at
    // different readings.
    while (steadyclock_gettime() - start < 0.01) {
    }
    random_xoshiro256_seed(0, b);
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
    // An all-zero state would stay zero for ever, since the step only shifts, rotates and combines
    // the words by exclusive or.
    EXPECT_NE(a[0] | a[1] | a[2] | a[3], 0u);
    EXPECT_EQ(random_xoshiro256_nextint(nullptr), 0);
    EXPECT_EQ(random_xoshiro256_nextdouble_unipolar(nullptr), 0.0);
    random_xoshiro256_seed(5, nullptr);
}

// --- Start-up ------------------------------------------------------------------------

TEST(StartUp, SanitizerOptionsAreLoggedAtTraceLevel) {
    const t_qorlog_level before = logging_get_pref_loglevel();
    logging_set_pref_loglevel(QORLOG_LEVEL_TRACE);
    const std::string line = "asan default options: detect_container_overflow=0";
    // The count is taken only once the log has caught up, here and after each call, so that a line
    // still on its way is not missed. It is compared relative to seen because the log may already
    // contain the same line.
    ASSERT_TRUE(qor::test::log_caught_up());
    const int seen = qor::test::log_count(line);
    yorv_enable_asan_options();
    ASSERT_TRUE(qor::test::log_caught_up());
    EXPECT_EQ(qor::test::log_count(line), seen + 1);
    logging_set_pref_loglevel(QORLOG_LEVEL_INFO);
    yorv_enable_asan_options();
    ASSERT_TRUE(qor::test::log_caught_up());
    EXPECT_EQ(qor::test::log_count(line), seen + 1) << "not above trace";
    // The level is a global preference, so the earlier value is put back for the tests that
    // follow.
    logging_set_pref_loglevel(before);
}

}  // namespace
