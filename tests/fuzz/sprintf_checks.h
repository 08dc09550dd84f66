// The checks of string.sprintf over any format and any inlet texts, shared
// by the fuzz target and the tests in tests/objects.
//
// The input: the format, then the inlet texts, separated by zero bytes
// (the last text goes to the left inlet, which computes). What must hold:
//   - a format needing more than eight inlets makes no box, any other one
//     a box with an inlet per conversion (at least one);
//   - the computation sends exactly one string, no longer than the cap of
//     the whole text, and the same string when it computes again;
//   - nothing reads an argument the box did not pass (ASan and UBSan see
//     the formatter's reads).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qor/qor.h"
#include "string_walk_roundtrip.h"

namespace qor::fuzz {

inline std::string sprintf_check(const std::uint8_t *data, std::size_t size) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < size && i < 65536; ++i) {
        if (data[i] == 0)
            parts.emplace_back();
        else
            parts.back() += static_cast<char>(data[i]);
    }
    const std::string format = parts[0];
    std::vector<walk_entry> log;
    atom arg;
    atom_setsym(&arg, gensym(format.c_str()));
    auto *x = static_cast<object *>(
        object_new_typed(gensym("box"), gensym("string.sprintf"), format.empty() ? 0 : 1, format.empty() ? nullptr : &arg));
    if (!x) {
        // Refused: only for more conversions than inlets (or no class).
        std::size_t conversions = 0;
        for (std::size_t i = 0; i + 1 < format.size(); ++i)
            if (format[i] == '%') {
                if (format[i + 1] == '%')
                    ++i;
                else
                    ++conversions;
            }
        return conversions > 8 ? "" : "no box for a format of " + std::to_string(conversions) + " conversions";
    }
    auto *r = static_cast<walk_recorder *>(object_alloc(walk_recorder_class()));
    r->log = &log;
    r->outlet = 0;
    outlet_add(outlet_nth(x, 0), &r->ob);
    const long inlets = inlet_count(x);
    std::string failure;
    if (inlets < 1 || inlets > 8) failure = "a box of " + std::to_string(inlets) + " inlets";
    std::vector<t_string *> values;
    for (long k = inlets - 1; k >= 0 && failure.empty(); --k) {
        const std::size_t part = static_cast<std::size_t>(k) + 1;
        symbol *name = nullptr;
        t_string *s = stringobj_register(string_new_lock(part < parts.size() ? parts[part].c_str() : ""), &name);
        values.push_back(s);
        atom a;
        atom_setsym(&a, name);
        object_method_typed(k ? static_cast<object *>(inlet_nth(x, k)) : x, gensym("string"), 1, &a, nullptr);
    }
    if (failure.empty()) {
        object_method_typed(x, gensym("bang"), 0, nullptr, nullptr);
        if (log.size() != 2 || log[0].kind != 's' || log[1].kind != 's')
            failure = "expected one string per computation, got " + std::to_string(log.size()) + " outputs";
        else if (log[0].text != log[1].text)
            failure = "two computations differ";
        else if (log[0].text.size() > (std::size_t{1} << 26))
            failure = "a text of " + std::to_string(log[0].text.size()) + " bytes";
    }
    for (t_string *s : values) stringobj_release(s);
    freeobject(x);
    freeobject(&r->ob);
    return failure;
}

}  // namespace qor::fuzz
