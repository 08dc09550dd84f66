// The texts the editor benchmarks open: about a megabyte of script.
#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace qor::bench {

// About a megabyte of script: functions with loops, calls, strings, numbers
// and comments, each named apart.
inline juce::String javascript_text() {
    std::string out;
    out.reserve(1100000);
    for (int i = 0; out.size() < 1000000; ++i) {
        const std::string n = std::to_string(i);
        out += "// Sums the weighted values of block " + n + "\n"
               "function block_" + n + "(values, weight) {\n"
               "\tlet total = 0x1F + " + n + ".5e-3;\n"
               "\tfor (let k = 0; k < values.length; k++) {\n"
               "\t\tif (values[k] !== null && weight >= 2) { total += values[k] * weight; }\n"
               "\t\telse { post(\"skipped \" + k, 'block " + n + "'); }\n"
               "\t}\n"
               "\treturn total / 1_000.25;\n"
               "}\n\n";
    }
    return juce::String::fromUTF8(out.data(), static_cast<int>(out.size()));
}

}  // namespace qor::bench
