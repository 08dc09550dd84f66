// Outside text made into the toolkit's strings: well-formed UTF-8 passes as
// it is, each ill-formed sequence (the toolkit's own reader writes past its
// buffer on some) becomes U+FFFD.
#include <gtest/gtest.h>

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

}  // namespace
