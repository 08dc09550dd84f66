// Character sets: converters by name, the encoding guess, UTF-8 validity and
// walking, URL encoding, UTF-16 conversion and composition to NFC.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "probe_objects.h"
#include "qor/qor.h"

namespace {

// Returns what reached standard error while call ran. Posts are served before the capture starts,
// so that ones left by earlier code do not land in it, and again before it ends, so that the posts
// of call do. The test framework allows one capture of standard error at a time, so call must not
// start another.
std::string posts_of(const std::function<void()> &call) {
    qor::test::serve_posts();
    testing::internal::CaptureStderr();
    call();
    qor::test::serve_posts();
    return testing::internal::GetCapturedStderr();
}

// The length is passed in so that zero bytes inside the result survive; a string built from the
// pointer alone would stop at the first one. n must not be negative, since the cast would turn -1
// into a huge size.
std::string bytes(const char *s, long n) { return std::string(s, static_cast<size_t>(n)); }

// ---------------------------------------------------------------------------
// Converters.

TEST(Converters, ConvertBetweenNamedEncodings) {
    // Expected results spell out their length because they hold zero bytes. For example "A" in
    // big-endian UTF-16 is 00 41, which ends in 41, so one zero byte follows and the length is 3.
    // In little-endian order "A" and é are 41 00 E9 00, which already end in zero, so the length
    // stays 4.
    struct conv_case {
        const char *from, *to;
        std::string in, out;
    } cases[] = {
        {"macroman", "utf-8", "\x8e", std::string("\xC3\xA9\0", 3)},
        {"utf-8", "macroman", "caf\xC3\xA9", std::string("caf\x8e\0", 5)},
        {"iso-8859-1", "utf-8", "\xE9t\xE9", std::string("\xC3\xA9t\xC3\xA9\0", 6)},
        {"ms-ansi", "utf-8", "\x80", std::string("\xE2\x82\xAC\0", 4)},
        {"shift_jis", "utf-8", "\x82\xA0", std::string("\xE3\x81\x82\0", 4)},
        {"us-ascii", "utf-8", "abc", std::string("abc\0", 4)},
        // A result that already ends with a zero byte gets no other.
        {"utf-8", "utf-16le", "A\xC3\xA9", std::string("A\0\xE9\0", 4)},
        {"utf-8", "utf-16be", "A", std::string("\0A\0", 3)},
    };
    for (const conv_case &c : cases) {
        char *out = nullptr;
        long outlen = -1;
        ASSERT_EQ(charset_convert(gensym(c.from), const_cast<char *>(c.in.data()), static_cast<long>(c.in.size()),
                                  gensym(c.to), &out, &outlen),
                  0)
            << c.from << " -> " << c.to;
        // A fatal check, because bytes() below would otherwise build a string from a null pointer.
        ASSERT_NE(out, nullptr);
        // The result always ends with a NUL byte, counted in the length.
        EXPECT_EQ(bytes(out, outlen), c.out) << c.from << " -> " << c.to;
        // The result belongs to the caller, so each turn releases its own block before out goes
        // out of scope.
        sysmem_freeptr(out);
    }
}

// The length given for a UTF-16 source counts 16-bit units, so three units go in as 3 and not as
// 6. The name kept is UTF-16BE although the units are plain unsigned short values, so it does not
// tell the byte order of the input. No source converter is held for such a source.
TEST(Converters, Utf16SourceIsTakenAsUnitsInTheMachinesOrder) {
    const unsigned short units[] = {0x61, 0xE9, 0x3042};
    t_charset_converter *c = charset_converter_new(gensym("utf-16"), gensym("utf-8"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->source_converter, nullptr);
    EXPECT_STREQ(c->source_name, "UTF-16BE");
    EXPECT_STREQ(c->target_name, "UTF-8");
    char *out = nullptr;
    long outlen = 0;
    ASSERT_EQ(charset_converter_convert(c, reinterpret_cast<char *>(const_cast<unsigned short *>(units)), 3, &out,
                                        &outlen),
              0);
    EXPECT_EQ(bytes(out, outlen), "a\xC3\xA9\xE3\x81\x82");
    // Released here because the second conversion overwrites out. The converter itself is kept and
    // used again.
    sysmem_freeptr(out);
    // Units that do not sit on a 16-bit boundary are read all the same.
    std::vector<char> odd(1 + sizeof units);
    // The vector's storage begins on an even address, so one byte further on is an odd one. The
    // units are copied in as bytes, since storing through an unsigned short pointer there would be
    // undefined.
    std::memcpy(odd.data() + 1, units, sizeof units);
    ASSERT_EQ(charset_converter_convert(c, odd.data() + 1, 3, &out, &outlen), 0);
    EXPECT_EQ(bytes(out, outlen), "a\xC3\xA9\xE3\x81\x82");
    sysmem_freeptr(out);
    object_free(c);
}

TEST(Converters, BadNamesAndArguments) {
    const std::string expected = "error: charset: could not create new converter (bad or no character set supplied)\n";
    // Starts as a non-null dummy that is not dereferenced, so a null afterwards must have come
    // from the call. An unknown name and a null name are both answered with null and the same
    // message.
    t_charset_converter *c = reinterpret_cast<t_charset_converter *>(1);
    EXPECT_EQ(posts_of([&] { c = charset_converter_new(gensym("latin9"), gensym("utf-8")); }), expected);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(posts_of([&] { c = charset_converter_new(gensym("utf-8"), nullptr); }), expected);
    EXPECT_EQ(c, nullptr);

    char text[] = "abc";
    // Both outputs start with values a failed call has to replace: the failure below must leave a
    // null pointer and a length of zero.
    char *out = reinterpret_cast<char *>(1);
    long outlen = 7;
    std::string posted = posts_of([&] {
        EXPECT_EQ(charset_convert(gensym("latin9"), text, 3, gensym("utf-8"), &out, &outlen), -1);
    });
    EXPECT_EQ(posted, expected);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(outlen, 0);
    // The names are good here, so the arguments alone cause the failure: no text, no place for the
    // length, and a length of zero.
    EXPECT_EQ(charset_convert(gensym("utf-8"), nullptr, 3, gensym("utf-8"), &out, &outlen), -1);
    EXPECT_EQ(charset_convert(gensym("utf-8"), text, 3, gensym("utf-8"), &out, nullptr), -1);
    EXPECT_EQ(charset_convert(gensym("utf-8"), text, 0, gensym("utf-8"), &out, &outlen), -1);

    c = charset_converter_new(gensym("utf-8"), gensym("macroman"));
    ASSERT_NE(c, nullptr);
    // With a working converter, a null result pointer and a negative length are each refused with
    // -1; the last call shows the same answer for a null converter.
    EXPECT_EQ(charset_converter_convert(c, text, 3, nullptr, &outlen), -1);
    EXPECT_EQ(charset_converter_convert(c, text, -3, &out, &outlen), -1);
    EXPECT_EQ(charset_converter_convert(nullptr, text, 3, &out, &outlen), -1);
    object_free(c);
}

// A length of -1 means up to and including the NUL, so "café" gives four characters and a zero
// byte, 5 in all. An explicit length converts just those bytes: the 2 bytes of é become one, and n
// is 1 with no NUL counted.
TEST(Converters, MacRomanHelpers) {
    long n = 0;
    char *mac = charset_utf8tomacroman(const_cast<char *>("caf\xC3\xA9"), -1, &n);
    ASSERT_NE(mac, nullptr);
    EXPECT_EQ(bytes(mac, n), std::string("caf\x8e\0", 5));  // the NUL converted too
    sysmem_freeptr(mac);
    mac = charset_utf8tomacroman(const_cast<char *>("\xC3\xA9x"), 2, &n);
    ASSERT_NE(mac, nullptr);
    EXPECT_EQ(bytes(mac, n), "\x8e");
    sysmem_freeptr(mac);

    // gensym returns one symbol per text, so comparing pointers compares names. A name that is
    // already valid UTF-8 comes back as the same symbol. The byte 8E has no lead byte before it,
    // so that name is not UTF-8 and gets converted from MacRoman.
    symbol *ok = gensym("caf\xC3\xA9");
    EXPECT_EQ(charset_macromantoutf8_sym(ok), ok);
    EXPECT_EQ(charset_macromantoutf8_sym(gensym("caf\x8e")), ok);
    EXPECT_EQ(charset_macromantoutf8_sym(nullptr), nullptr);
}

// ---------------------------------------------------------------------------
// The encoding guess and the UTF-8 tests.

TEST(EncodingGuess, AnswersByTheBytes) {
    // The lengths -1 and -5 are passed on as they are, and both let the text run to its NUL. With
    // length 0 nothing is looked at, so even A9 counts as plain UTF-8. In these rows ascii
    // describes the bytes before the first NUL, which is why "a", NUL and a later A9 still give 1.
    struct guess_case {
        std::string text;
        long len;  // -2: the text's size
        const char *answer;
        long ascii;
    } cases[] = {
        {"plain ascii", -2, "utf-8", 1},
        {"caf\xC3\xA9", -2, "utf-8", 0},
        {"caf\xC3\xA9", -1, "utf-8", 0},
        {std::string("\xFF\xFE" "A\0", 4), -2, "utf-16le", 0},
        {std::string("\xFE\xFF\0A", 4), -2, "utf-16be", 0},
        {"A\xA9" "BC", -2, "macroman", 0},
        {std::string(50, '\0'), -2, "binary", 1},
        {std::string("a\0\0b\xA9\0", 6), -2, "binary", 1},         // zeros after and before a byte
        {std::string("\0a\0b\xA9\0", 6), -2, "binary", 1},
        {std::string("a\0b\0c\0\xA9\0", 8), -2, "macroman", 1},   // zeros on one side only
        {std::string("\xA9\0", 2) + std::string(18, 'x'), -2, "binary", 0},  // a NUL among the first R bytes
        {"\xA9", -2, "macroman", 0},
        {"\xA9", 0, "utf-8", 1},
        {"\xA9", -5, "macroman", 0},
    };
    for (const guess_case &c : cases) {
        std::vector<char> block(c.text.begin(), c.text.end());  // exactly the bytes, for the sanitizers
        // Gives the rows with a negative length a NUL to stop at. It lies outside the lengths
        // counted from the text's size.
        block.push_back('\0');
        const long len = c.len == -2 ? static_cast<long>(c.text.size()) : c.len;
        // Neither of the two possible answers, so a call that left ascii unset would fail the
        // check below.
        long ascii = -1;
        symbol *s = charset_whichencoding(block.data(), len, &ascii);
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s->name, c.answer) << testing::PrintToString(c.text) << " len " << len;
        EXPECT_EQ(ascii, c.ascii) << testing::PrintToString(c.text);
    }
    EXPECT_STREQ(charset_whichencoding(nullptr, 4, nullptr)->name, "macroman");
}

TEST(EncodingGuess, OddLengthsAreScannedWithinTheText) {
    // Five bytes and no limit: the pair scan must not take a byte past the end.
    std::vector<char> block = {'\xA9', 'a', '\xA9', 'b', '\xA9'};
    // Pairs start at bytes 0, 2 and 4, and the last has no partner. The block has no NUL either,
    // so the length 5 is all that ends the scan. The null third argument shows that the ascii
    // answer may be left out.
    EXPECT_STREQ(charset_whichencoding(block.data(), 5, nullptr)->name, "macroman");
}

TEST(Utf8Validity, TheRule) {
    // A NUL may be the last byte counted but not stand before it: "a", NUL, "b" is invalid at
    // length 3 and valid at length 2. ascii is set for invalid text too. The two long rows place
    // their non-ASCII bytes after 36 and 34 plain ones, so a scan that takes several bytes at once
    // must still notice them.
    struct v_case {
        std::string text;
        long len;  // -2: the text's size
        short valid;
        long ascii;
    } cases[] = {
        {std::string("a\0b", 3), 3, 0, 1},
        {std::string("a\0b", 3), 2, 1, 1},
        {std::string("a\0b", 3), -1, 1, 1},
        {"\xC3\xA9", -2, 1, 0},
        {"\xE2\x82\xAC", -2, 1, 0},
        {"\xF0\x9F\x98\x80", -2, 1, 0},
        {"\xC3", -2, 0, 0},           // cut by the end
        {"\xE2\x82", -2, 0, 0},
        {"\xC3\xA9", 1, 0, 0},        // cut by the length
        {"\xC0\x80", -2, 0, 0},       // never a lead byte
        {"\xC1\xBF", -2, 0, 0},
        {"\xF5\x80\x80\x80", -2, 0, 0},
        {"\x80", -2, 0, 0},
        {"\xC3" "a", -2, 0, 0},
        {"abcdefghijklmnopqrstuvwxyz0123456789\xC3\xA9", -2, 1, 0},
        {"abcdefghijklmnopqrstuvwxyz01234567\xFF", -2, 0, 0},
        {"", 0, 1, 1},
    };
    for (const v_case &c : cases) {
        std::vector<char> block(c.text.begin(), c.text.end());
        // Also keeps the block from being empty. An empty vector may return a null pointer, and
        // null is answered with 0 while empty text is answered with 1.
        block.push_back('\0');
        const long len = c.len == -2 ? static_cast<long>(c.text.size()) : c.len;
        long ascii = -1;
        EXPECT_EQ(charset_isvalidutf8(block.data(), len, &ascii), c.valid) << testing::PrintToString(c.text) << " " << len;
        EXPECT_EQ(ascii, c.ascii) << testing::PrintToString(c.text);
    }
    EXPECT_EQ(charset_isvalidutf8(nullptr, 3, nullptr), 0);
}

TEST(Utf8Validity, SpaceIsTheBlankAndNineToThirteen) {
    // The loop runs past 255 because the argument is a character code, not a byte. Codes such as
    // 133 and 160, which other definitions count as space, must give 0.
    for (unsigned c = 0; c < 300; ++c) {
        const short expected = (c == 32 || (c >= 9 && c <= 13)) ? 1 : 0;
        EXPECT_EQ(charset_isspace(c), expected) << c;
    }
}

// ---------------------------------------------------------------------------
// Walking UTF-8.

TEST(Utf8Walking, CountLengthAndOffset) {
    // Layout: "a" at 0, é at 1 and 2, the NUL at 3. The count returns characters, 2, and stores
    // bytes, 3.
    char ae[] = "a\xC3\xA9";
    long n = -1;
    EXPECT_EQ(charset_utf8_count(ae, &n), 2);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(charset_utf8_char_bytelength(ae), 1);
    EXPECT_EQ(charset_utf8_char_bytelength(ae + 1), 2);
    EXPECT_EQ(charset_utf8_char_bytelength(ae + 2), 0);  // a continuation byte
    EXPECT_EQ(charset_utf8_char_bytelength(ae + 3), 0);  // the NUL
    EXPECT_EQ(charset_utf8_char_bytelength(nullptr), 0);

    // Offsets are in characters and n receives the signed distance in bytes: one character back
    // from the NUL crosses both bytes of é, so n is -2. A start inside a character gives null.
    EXPECT_EQ(charset_utf8_offset(ae + 3, -1, &n), ae + 1);
    EXPECT_EQ(n, -2);
    EXPECT_EQ(charset_utf8_offset(ae, 2, &n), ae + 3);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(charset_utf8_offset(ae, 10, &n), ae + 3);  // stops at the NUL
    EXPECT_EQ(charset_utf8_offset(ae + 2, 1, &n), nullptr);
    EXPECT_EQ(charset_utf8_offset(nullptr, 1, &n), nullptr);

    // Counting stops at a continuation byte where a character should start.
    char stray[] = "ab\x80" "cd";
    EXPECT_EQ(charset_utf8_count(stray, &n), 2);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(charset_utf8_count(nullptr, &n), 0);
    // The lead bytes F8 to FF count as one byte.
    char high[] = "\xF8\xFF";
    EXPECT_EQ(charset_utf8_count(high, &n), 2);
}

TEST(Utf8Walking, TextEndingInsideACharacterStopsAtTheNul) {
    // Each block holds exactly the bytes shown: nothing past the NUL may be read.
    std::vector<char> cut = {'a', '\xE2', '\x82', '\0'};
    long n = -1;
    EXPECT_EQ(charset_utf8_count(cut.data(), &n), 1);
    EXPECT_EQ(n, 1);
    // E2 announces three bytes but one more precedes the NUL, so the length reported is the 2
    // present. The offset steps over this fragment to the NUL, whereas the count and the copy
    // leave it out.
    EXPECT_EQ(charset_utf8_char_bytelength(cut.data() + 1), 2);
    EXPECT_EQ(charset_utf8_offset(cut.data(), 5, &n), cut.data() + 3);
    EXPECT_EQ(n, 3);
    char dst[8];
    EXPECT_EQ(charset_copyutf8range(cut.data(), dst, 5, sizeof dst), 1);
    EXPECT_STREQ(dst, "a");
    std::vector<char> lone = {'\xF0', '\0'};
    EXPECT_EQ(charset_utf8_count(lone.data(), &n), 0);
    EXPECT_EQ(charset_utf8_char_bytelength(lone.data()), 1);
}

TEST(Utf8Walking, CopyWholeCharactersThatFit) {
    // n limits the characters and size the bytes of dst, its NUL included. "a" and é need 1 + 2 +
    // 1 = 4 bytes, so with size 3 only "a" is copied, and the byte left over is not filled with
    // half a character.
    struct copy_case {
        const char *src;
        long n, size;
        long copied;
        const char *dst;
    } cases[] = {
        {"a\xC3\xA9", 2, 3, 1, "a"},
        {"a\xC3\xA9", 2, 4, 2, "a\xC3\xA9"},
        {"a\xC3\xA9", 1, 4, 1, "a"},
        {"abc", 0, 4, 0, ""},
        {"abc", 5, 1, 0, ""},
        {"\xE3\x81\x82z", 9, 16, 2, "\xE3\x81\x82z"},
    };
    for (const copy_case &c : cases) {
        char dst[16];
        // The filler holds no zero, so the end that the string comparison finds must have been
        // written by the call.
        std::memset(dst, 'X', sizeof dst);
        EXPECT_EQ(charset_copyutf8range(const_cast<char *>(c.src), dst, c.n, c.size), c.copied) << c.src;
        EXPECT_STREQ(dst, c.dst) << c.src;
    }
    char dst[4] = "XYZ";
    // A size of 0 has no room even for the NUL, so dst is left as it was.
    EXPECT_EQ(charset_copyutf8range(const_cast<char *>("abc"), dst, 3, 0), 0);
    EXPECT_STREQ(dst, "XYZ");
    EXPECT_EQ(charset_copyutf8range(nullptr, dst, 3, 4), 0);
}

// ---------------------------------------------------------------------------
// URL encoding.

TEST(UrlEncoding, KeepsTheUrlCharactersAndEncodesTheRest) {
    // Encoding goes byte by byte with capital hex digits, so é becomes %C3%A9. A blank becomes
    // %20, while a plus sign is kept as it is.
    struct url_case {
        const char *src, *dst;
    } cases[] = {
        {"a b/c~", "a%20b/c%7E"},
        {"!$&*+,-./;=?@_`", "!$&*+,-./;=?@_`"},
        {"\"#%'():<>[\\]^{|}", "%22%23%25%27%28%29%3A%3C%3E%5B%5C%5D%5E%7B%7C%7D"},
        {"\t\x7F\xC3\xA9", "%09%7F%C3%A9"},
        {"", ""},
    };
    for (const url_case &c : cases) {
        // This form takes no size, so the caller must provide for the worst case: three characters
        // for each byte, and the NUL.
        std::vector<char> dst(3 * std::strlen(c.src) + 1, 'X');
        EXPECT_EQ(charset_urlencode(const_cast<char *>(c.src), dst.data()), 0);
        EXPECT_STREQ(dst.data(), c.dst) << c.src;
    }
    char dst[4];
    EXPECT_EQ(charset_urlencode(nullptr, dst), -1);
    EXPECT_EQ(charset_urlencode(dst, nullptr), -1);
}

TEST(UrlEncoding, BoundedFormNeverSplitsAnEncodedByte) {
    const std::string src = "ab cd";  // "ab%20cd": 7 characters
    // The return value is the full length, 7, whatever fits. Size 5 leaves room for 4 characters:
    // "ab" takes 2 and %20 would need 3 more, so output stops there. The later "c" would fit but
    // is not written, so dst holds a beginning of the full text.
    struct bound_case {
        size_t size;
        const char *dst;
    } cases[] = {{8, "ab%20cd"}, {7, "ab%20c"}, {5, "ab"}, {3, "ab"}, {1, ""}};
    for (const bound_case &c : cases) {
        // Four guard bytes follow the size passed in; the first of them must still be Z
        // afterwards.
        std::vector<char> dst(c.size + 4, 'Z');
        EXPECT_EQ(charset_urlencode_bounded(src.c_str(), dst.data(), c.size), 7) << c.size;
        EXPECT_STREQ(dst.data(), c.dst) << c.size;
        EXPECT_EQ(dst[c.size], 'Z') << c.size;
    }
    // Input far longer than any fixed buffer.
    const std::string longer(100000, ' ');
    std::vector<char> dst(1024);
    EXPECT_EQ(charset_urlencode_bounded(longer.c_str(), dst.data(), dst.size()), 300000);
    // 1023 characters fit beside the NUL, and 1023 = 3 * 341, so whole codes fill the buffer
    // exactly.
    EXPECT_EQ(std::strlen(dst.data()), 1023u - 1023u % 3);
    char one[1];
    // Size 0 is an error rather than a request for the length, as there is no room for the NUL.
    EXPECT_EQ(charset_urlencode_bounded("x", one, 0), -1);
}

// ---------------------------------------------------------------------------
// UTF-16 and NFC.

TEST(Utf16, Utf8ToUnicode) {
    long n = -1;
    // n counts 16-bit units without the closing zero. The last character, U+1F600, needs two: less
    // 0x10000 it is 0xF600, whose upper ten bits, 0x3D, give D83D and whose lower ten, 0x200, give
    // DE00.
    unsigned short *u = charset_utf8tounicode(const_cast<char *>("a\xC3\xA9\xF0\x9F\x98\x80"), &n);
    ASSERT_NE(u, nullptr);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(u[0], 'a');
    EXPECT_EQ(u[1], 0xE9);
    EXPECT_EQ(u[2], 0xD83D);
    EXPECT_EQ(u[3], 0xDE00);
    EXPECT_EQ(u[4], 0);
    sysmem_freeptr(u);

    const std::string expected = "error: Attempting to convert non UTF-8 characters\n";
    // An invalid byte does not fail the call: it is replaced by an asterisk, the rest is
    // converted, and an error is posted.
    EXPECT_EQ(posts_of([&] { u = UTF8ToUnicode(const_cast<char *>("a\xFF" "b"), &n); }), expected);
    ASSERT_NE(u, nullptr);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(u[1], '*');
    EXPECT_EQ(u[3], 0);
    sysmem_freeptr(u);
    // Null text yields an allocated empty string, not null, so the caller has a block to release
    // here too.
    EXPECT_EQ(posts_of([&] { u = UTF8ToUnicode(nullptr, &n); }), expected);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(u[0], 0);
    sysmem_freeptr(u);
}

TEST(Utf16, UnicodeToUtf8ComposesToNfc) {
    long n = -1;
    const unsigned short ascii[] = {'a', 'b', 'c', 0};
    // Length 0 means up to the zero unit; a positive length stops earlier, as the call with 2
    // shows. n leaves out the NUL.
    char *s = charset_unicodetoutf8(const_cast<unsigned short *>(ascii), 0, &n);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "abc");
    EXPECT_EQ(n, 3);
    sysmem_freeptr(s);
    s = UnicodeToUTF8(const_cast<unsigned short *>(ascii), 2, &n);
    EXPECT_STREQ(s, "ab");
    EXPECT_EQ(n, 2);
    sysmem_freeptr(s);

    // e and a combining acute accent become one precomposed character; the
    // length is the text's, as in the plain case.
    const unsigned short decomposed[] = {'e', 0x301, 'x', 0};
    s = UnicodeToUTF8(const_cast<unsigned short *>(decomposed), 0, &n);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "\xC3\xA9x");
    EXPECT_EQ(n, 3);
    sysmem_freeptr(s);

    const unsigned short lone_surrogate[] = {'a', 0xD800, 0};
    // A surrogate without its partner makes the whole conversion fail with null; nothing is
    // substituted, unlike in the other direction.
    EXPECT_EQ(UnicodeToUTF8(const_cast<unsigned short *>(lone_surrogate), 0, &n), nullptr);
    EXPECT_EQ(UnicodeToUTF8(nullptr, 0, &n), nullptr);
}

TEST(Utf16, ConformMakesAnNfcCopyOfNonAsciiText) {
    char *out = nullptr;
    long size = 0;
    char decomposed[] = "e\xCC\x81t\xC3\xA9";
    // The return value says whether a copy was made. The 6 bytes of input shrink to 5 once e and
    // its accent are composed, and size is 6 because it counts the NUL, which UnicodeToUTF8 does
    // not.
    ASSERT_EQ(qorstring_conform(decomposed, static_cast<long>(std::strlen(decomposed)), &out, &size), 1);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(size, 6);
    sysmem_freeptr(out);

    out = reinterpret_cast<char *>(1);
    char plain[] = "plain";
    // ASCII text needs no copy, so the call returns 0 and leaves out untouched; a caller must test
    // the result before using or releasing out.
    EXPECT_EQ(qorstring_conform(plain, 5, &out, &size), 0);
    EXPECT_EQ(out, reinterpret_cast<char *>(1));
    // Only the first len bytes are looked at for non-ASCII, never past the NUL.
    char late[] = "ab\xC3\xA9";
    EXPECT_EQ(qorstring_conform(late, 2, &out, &size), 0);
    EXPECT_EQ(qorstring_conform(late, 100, &out, &size), 1);
    sysmem_freeptr(out);
    char invalid[] = "a\xFF";
    out = nullptr;
    // Text that is not valid UTF-8 gets no copy either, so 0 does not mean that the text is
    // already composed.
    EXPECT_EQ(qorstring_conform(invalid, 2, &out, &size), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(qorstring_conform(late, 4, nullptr, &size), 0);
}

}  // namespace
