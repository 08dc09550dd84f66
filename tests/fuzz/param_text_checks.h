// What must hold for any text read as a note name, as a value with a unit
// and as a parameter's units format (param_text_fuzz and the corpus replay
// in param_values_test): names and values written back read the same, units
// stay within three letters of the known set, the caller's text is left as
// it was, and a units format never writes past the 256-byte text.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "editor/parameters/object/param_object.h"
#include "editor/parameters/symbols/param_utils.h"

namespace qor::fuzz {

inline std::string param_text_roundtrip(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), strnlen(reinterpret_cast<const char *>(data), size));
    const std::string kept = text;

    // Note names.
    const long note = param_utils_parameter_note2num(text.c_str());
    if (text != kept) return "the note reader changed its text";
    if (note >= 0 && note <= 127) {
        char name[8];
        param_utils_parameter_cnote2str(note, name, sizeof name, 0);
        if (param_utils_parameter_note2num(name) != note)
            return "note " + std::to_string(note) + " written as " + name + " reads otherwise";
    }
    char tiny[3] = {'x', 'x', 'x'};
    param_utils_parameter_cnote2str(note, tiny, 2, 0);
    if (tiny[2] != 'x' || (tiny[1] != '\0' && tiny[0] == '\0')) return "a note name ran past its buffer";

    // Values with units.
    double value = 1234.5;
    char unit[8] = {0, 0, 0, 0, 'x', 'x', 'x', 'x'};
    param_utils_get_value_and_unit(text.c_str(), &value, unit);
    if (text != kept) return "the value reader changed its text";
    if (std::strlen(unit) > 3 || unit[4] != 'x') return "a unit longer than three letters";
    static const char *const units[] = {"", "ST", "HZ", "KHZ", "DB", "S", "MS", "%", "L", "R"};
    bool known = false;
    for (const char *u : units) known = known || std::strcmp(unit, u) == 0;
    if (!known) return std::string("an unknown unit ") + unit;
    if (std::isfinite(value) && std::fabs(value) < 1e15 && (value == 0 || std::fabs(value) >= 1e-4)) {
        char again[64];
        std::snprintf(again, sizeof again, "%.17g %s", value, unit);
        double second = -1;
        char unit2[4] = "";
        param_utils_get_value_and_unit(again, &second, unit2);
        if (second != value || std::strcmp(unit, unit2) != 0)
            return std::string("the value written as \"") + again + "\" reads otherwise";
    }

    // The text as a units format.
    char shown[qor::parameters::kTextSize + 8];
    std::memset(shown, 'x', sizeof shown);
    std::strcpy(shown, "3.50");
    param_units_apply(text.c_str(), 3.5, shown, qor::parameters::kTextSize);
    if (std::memchr(shown, '\0', qor::parameters::kTextSize) == nullptr) return "units ran past the text";
    for (std::size_t i = qor::parameters::kTextSize; i < sizeof shown; ++i)
        if (shown[i] != 'x') return "units wrote past the text";
    if (text.find('%') == std::string::npos) {
        const std::string expected = ("3.50 " + text).substr(0, qor::parameters::kTextSize - 1);
        if (expected != shown) return "plain units are not appended as they stand";
    }
    return "";
}

}  // namespace qor::fuzz
