// The expression language's checks, shared by the fuzz target and the corpus
// replay in expr_test.
//
// The input is an expression text (a zero byte ends it). What must hold:
//   - parsing it never crashes, whatever the text, and either fails or gives
//     an expression whose kinds are 0 to 4;
//   - evaluating what parsed, with fixed inputs (3 for an integer inlet, 2.5
//     for a float inlet, the name of a three-element table for a symbol
//     inlet), never crashes and either fails or gives an integer, a float, a
//     symbol or nothing; evaluating it again with other inputs holds too.
#pragma once

#include <cstdint>
#include <string>

#include "qor/qor.h"
#include "table_fixture.h"

namespace qor::fuzz {

inline std::string expr_check(const std::uint8_t *data, std::size_t size) {
    static qor::test::bound_table table("fz_t", {10, -20, 30});
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.substr(0, text.find('\0'));
    atom source;
    atom_setsym(&source, gensym(text.c_str()));
    atom kinds[9] = {};
    object *e = expr_new(1, &source, kinds);
    if (!e) return "";
    std::string failure;
    atom inputs[2][9];
    for (int i = 0; i < 9; ++i) {
        const short kind = kinds[i].type;
        if (kind < 0 || kind > 4) failure = "kind " + std::to_string(kind) + " for inlet " + std::to_string(i + 1);
        switch (kind) {
            case 2:
                atom_setfloat(&inputs[0][i], 2.5);
                atom_setfloat(&inputs[1][i], -1e300);
                break;
            case 3:
                atom_setsym(&inputs[0][i], table.name);
                atom_setsym(&inputs[1][i], gensym("fz_nothing"));
                break;
            default:
                atom_setlong(&inputs[0][i], 3);
                atom_setlong(&inputs[1][i], INT64_MIN);
                break;
        }
    }
    for (auto &in : inputs) {
        atom result;
        atom_setlong(&result, 0);
        if (expr_eval(e, 9, in, &result) == 1 && result.type != ATOM_LONG && result.type != ATOM_FLOAT &&
            result.type != ATOM_SYM && result.type != ATOM_NONE)
            failure = "result of type " + std::to_string(result.type);
    }
    object_free(e);
    return failure;
}

}  // namespace qor::fuzz
