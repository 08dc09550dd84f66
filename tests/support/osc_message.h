// OSC messages made by hand for tests and benchmarks: an address with one
// float argument.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace qor::test {

inline std::string osc_float_message(const std::string &address, float value) {
    std::string m = address;
    m.push_back('\0');
    while (m.size() % 4) m.push_back('\0');
    m += std::string(",f\0\0", 4);
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    for (int s = 24; s >= 0; s -= 8) m.push_back(static_cast<char>((bits >> s) & 0xFF));
    return m;
}

}  // namespace qor::test
