// Outside text made into the toolkit's strings: well-formed UTF-8 passes as
// it is, each ill-formed sequence (the toolkit's own reader writes past its
// buffer on some) becomes U+FFFD.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/toolkit_text.h"

namespace {

const std::string R = "\xEF\xBF\xBD";

TEST(ToolkitText, OutsideBytesBecomeWellFormedStrings) {
    const struct {
        std::string bytes;
        std::string text;  // what the string holds, in UTF-8
        int characters;
    } cases[] = {
        {"plain", "plain", 5},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5", 8},
        {"\xC1\x81\xC1\x81", R + R + R + R, 4},     // overlong "A": neither byte can stand
        {"a\xE0\x80\x80z", "a" + R + "z", 3},       // overlong NUL
        {"\xC0\x80", R + R, 2},                     // the other overlong NUL
        {"\xED\xA0\x80", R, 1},                     // a surrogate
        {"\xF4\x90\x80\x80", R, 1},                 // past U+10FFFF
        {"\xF8\x88\x80\x80\x80", R + R + R + R + R, 5},
        {"\x80\xBF" "ok", R + R + "ok", 4},         // stray continuation bytes
        {"ab\xE2\x82", "ab" + R, 3},                // cut at the end
        {"a\xE2\x82z", "a" + R + "z", 3},           // cut before a letter
        {"\xFF\xFE", R + R, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const juce::String s = qor::platform::toolkit_string(c.bytes.c_str());
        EXPECT_EQ(std::string(s.toRawUTF8()), c.text);
        EXPECT_EQ(s.length(), c.characters);
        const juce::String sized = qor::platform::toolkit_string(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(std::string(sized.toRawUTF8()), c.text);
    }
}

TEST(ToolkitText, LengthsAndNulls) {
    EXPECT_TRUE(qor::platform::toolkit_string(nullptr).isEmpty());
    EXPECT_TRUE(qor::platform::toolkit_string(nullptr, 4).isEmpty());
    EXPECT_EQ(std::string(qor::platform::toolkit_string(std::string("ab\0cd", 5)).toRawUTF8()), "ab");
    // A length that cuts a character leaves a replacement, not half of it.
    EXPECT_EQ(std::string(qor::platform::toolkit_string("x\xC3\xA9", 2).toRawUTF8()), "x" + R);
}

// The toolkit's own ways of making a string from UTF-8 bytes repair them the
// same way, so text that skipped the wrapper agrees with text that went
// through it and never overruns the buffer made for it. Each input is laid at
// the very end of its own allocation, so reading past it shows under the
// address checker.
TEST(ToolkitText, ToolkitConstructorsRepairLikeTheWrapper) {
    const std::string cases[] = {
        "\xC0\xAF",                 // overlong "/"
        "a\xE0\x80\xAFz",          // the three-byte overlong "/"
        "\xF0\x80\x80\xAF",       // the four-byte overlong "/"
        "\xC0\x80tail",             // overlong NUL: the old copy ran on past it
        "x\xE0\x80\x80" "0123456789abcdef",
        "ab\xC3",                    // cut two-byte sequence at the end
        "ab\xE2\x82",               // cut three-byte
        "ab\xF0\x9F\x8E",          // cut four-byte
        "a\xC3z",                    // cut sequences in the middle
        "a\xE2\x82z\xF0\x9F\x8Ez",
        "\x80",                      // lone continuation bytes
        "\x80\xBF\xAF" "ok\xBF",
        "\xED\xA0\x80\xED\xBF\xBF",  // surrogates encoded in UTF-8
        "\xED\xA0\xBD\xED\xB8\x80",  // a surrogate pair, each half encoded
        "\xF4\x90\x80\x80",       // past U+10FFFF
        "\xF7\xBF\xBF\xBF",
        "\xF8\x88\x80\x80\x80",  // five- and six-byte forms
        "\xFC\x84\x80\x80\x80\x80",
        "\xFE",
        "\xFF\xFE\xFF",
        "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5 \xF4\x8F\xBF\xBF",  // well formed
        std::string(40, 'a') + "\xC0\xAF" + std::string(40, 'b'),
    };
    for (const auto &bytes : cases) {
        SCOPED_TRACE(juce::String::toHexString(bytes.data(), static_cast<int>(bytes.size())).toStdString());
        const std::string expected = qor::platform::toolkit_string(bytes).toStdString();
        const int characters = qor::platform::toolkit_string(bytes).length();

        auto unsized = std::make_unique<char[]>(bytes.size() + 1);
        std::memcpy(unsized.get(), bytes.data(), bytes.size() + 1);
        auto sized = std::make_unique<char[]>(bytes.size());
        std::memcpy(sized.get(), bytes.data(), bytes.size());
        const char *end = sized.get() + bytes.size();

        const juce::String made[] = {
            juce::String::fromUTF8(unsized.get()),
            juce::String::fromUTF8(sized.get(), static_cast<int>(bytes.size())),
            juce::String(juce::CharPointer_UTF8(unsized.get())),
            juce::String(juce::CharPointer_UTF8(sized.get()), juce::CharPointer_UTF8(end)),
            juce::String(juce::CharPointer_UTF8(unsized.get()), bytes.size() * 2),
            juce::String(bytes),
            juce::String(juce::StringRef(unsized.get())),
        };
        for (std::size_t i = 0; i < std::size(made); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(made[i].toStdString(), expected);
            EXPECT_EQ(made[i].length(), characters);
            EXPECT_EQ(made[i].getNumBytesAsUTF8(), expected.size());
        }
    }
}

TEST(ToolkitText, ToolkitConstructorsStopWhereTheyAreTold) {
    const std::string bytes = "a\xE0\x80\xAF\xC3\xA9z";  // a, U+FFFD, e-acute, z
    const auto taken = [&](std::size_t n) {
        return juce::String(juce::CharPointer_UTF8(bytes.c_str()), n).toStdString();
    };
    EXPECT_EQ(taken(1), "a");
    EXPECT_EQ(taken(2), "a" + R);
    EXPECT_EQ(taken(3), "a" + R + "\xC3\xA9");
    EXPECT_EQ(taken(99), "a" + R + "\xC3\xA9z");
    // A character cut by a byte count leaves a replacement, as the wrapper does.
    EXPECT_EQ(juce::String::fromUTF8(bytes.data(), 5).toStdString(), "a" + R + R);
    // The text ends at its first NUL whichever way it comes.
    const std::string nul("ab\0\xC0\xAF", 5);
    EXPECT_EQ(juce::String::fromUTF8(nul.data(), 5).toStdString(), "ab");
    EXPECT_EQ(juce::String(nul).toStdString(), "ab");
    EXPECT_TRUE(juce::String::fromUTF8(nullptr).isEmpty());
    EXPECT_TRUE(juce::String::fromUTF8("\xC0\xAF", 0).isEmpty());
    // Strings made from repaired text stay whole through the operations that
    // re-read their bytes.
    juce::String joined = juce::String::fromUTF8("\xE2\x82") + juce::String::fromUTF8("\xC0\x80!");
    EXPECT_EQ(joined.toStdString(), R + R + R + "!");
    EXPECT_EQ(joined.substring(1, 3).toStdString(), R + R);
    EXPECT_EQ(juce::String(joined.toUTF16()).toStdString(), joined.toStdString());
}

}  // namespace
