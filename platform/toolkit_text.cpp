// See toolkit_text.h.
#include "platform/toolkit_text.h"

#include <climits>
#include <cstring>

#include "platform/unicode_text.h"

namespace qor::platform {

namespace {

// Bytes without a NUL among them.
juce::String well_formed_string(const char *text, std::size_t length) {
    // The toolkit counts bytes in an int, and a repair may triple them.
    constexpr std::size_t kMost = INT_MAX / 3;
    if (length > kMost) length = kMost;
    if (length == 0) return {};
    if (utf8_well_formed(text, length)) return juce::String::fromUTF8(text, static_cast<int>(length));
    const std::string repaired = utf8_repaired(text, length);
    return juce::String::fromUTF8(repaired.data(), static_cast<int>(repaired.size()));
}

}  // namespace

juce::String toolkit_string(const char *text) {
    return text ? well_formed_string(text, std::strlen(text)) : juce::String();
}

juce::String toolkit_string(const char *text, std::size_t length) {
    if (!text) return {};
    if (const void *nul = std::memchr(text, 0, length))
        length = static_cast<std::size_t>(static_cast<const char *>(nul) - text);
    return well_formed_string(text, length);
}

}  // namespace qor::platform
