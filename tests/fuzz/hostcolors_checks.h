// The host's colour messages over arbitrary input, shared by the fuzz target
// and the corpus replay test.
//
// The input is read as JSON; a dictionary is handed to the colour
// singleton's "colors_changed". What must hold: nothing crashes, and every
// host colour answered afterwards, by index and by its "tarv_" theme colour,
// is four finite numbers in 0..1. The colours are reset to the table after
// each input.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "qor/qor.h"
#include "qor/qor_parameters.h"

namespace qor::fuzz {

inline std::string hostcolors_check(const std::uint8_t *data, std::size_t size) {
    auto *global = static_cast<object *>(gensym("param_global_instance")->binding);
    if (!global) return "no colour singleton";
    if (!zgetfn(global, gensym("colors_changed"))) return "no colors_changed";
    const std::string text(reinterpret_cast<const char *>(data), size);
    if (t_dictionary *d = dictionary_fromjson(text.c_str())) {
        object_method(global, gensym("colors_changed"), d);
        object_free(d);
    }
    auto bad = [](const t_jrgba &c) {
        for (double v : {c.red, c.green, c.blue, c.alpha})
            if (!std::isfinite(v) || v < 0 || v > 1) return true;
        return false;
    };
    std::string failure;
    for (int i = 0; i < tarv_default_color_count() && failure.empty(); ++i) {
        if (bad(tarv_default_color_rgba(i))) failure = std::string("host colour ") + tarv_default_color_string(i);
        t_jrgba theme = {0, 0, 0, 1};
        if (jcolor_getcolor(gensym(tarv_default_dynamic_color_string(i)), &theme, nullptr) == 0 && bad(theme))
            failure = std::string("theme colour ") + tarv_default_dynamic_color_string(i);
    }
    param_global_initializecolors();
    return failure;
}

}  // namespace qor::fuzz
