// The checks of array values read from text, shared by the fuzz target and
// the corpus replay in tests/objects.
//
// The input is a text (a zero byte ends it). What must hold:
//   - reading it as an array value (JSON, or plain atoms when it is not JSON)
//     never crashes; it either is refused or gives an array that equals its
//     own clone, and whose JSON text reads back as an array of as many
//     elements (for valid UTF-8: other bytes need not survive JSON);
//   - the text taken as the index path of "get", on an array box holding what
//     was read (or a small nested fixture when nothing was), never crashes and
//     answers through the dumpout outlet exactly once: with the index alone
//     when it names no element, with the index and the element when it does;
//   - the path reader gives at least one step whenever it accepts the text.
#pragma once

#include <cstdint>
#include <string>

#include "qor/qor.h"

namespace qor::fuzz {

struct answer_counter {
    object ob;
    long answers;
    long atoms;
};

inline void answer_counted(answer_counter *x, symbol *, long argc, atom *) {
    ++x->answers;
    x->atoms = argc;
}

inline qorclass *answer_counter_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("fuzz_answer_counter", nullptr, nullptr, sizeof(answer_counter), nullptr, 0);
        class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)()>(answer_counted)), "anything", ARG_ATOMS, 0);
        class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)()>(answer_counted)), "list", ARG_ATOMS, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

inline std::string array_text_check(const std::uint8_t *data, std::size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.substr(0, text.find('\0'));
    atom source;
    atom_setsym(&source, gensym(text.c_str()));
    std::string failure;

    t_atomarray *parsed = arrayobj_parse(nullptr, nullptr, &source);
    if (parsed) {
        t_atomarray *clone = atomarray_clone(parsed);
        if (!clone || arrayobj_compare_objects(&parsed->ob, &clone->ob) != 0) failure = "the clone differs";
        if (clone) freeobject(&clone->ob);
        t_string *json = arrayobj_atomarray_stringify(parsed);
        if (!json) {
            failure = "no JSON text";
        } else {
            atom again;
            atom_setobj(&again, json);
            t_atomarray *reread = arrayobj_parse(nullptr, nullptr, &again);
            if (!reread)
                failure = std::string("its JSON text is refused: ") + string_getptr(json);
            else if (charset_isvalidutf8(text.data(), static_cast<long>(text.size()), nullptr) &&
                     atomarray_getsize(reread) != atomarray_getsize(parsed))
                failure = std::string("its JSON text reads back with another size: ") + string_getptr(json);
            if (reread) freeobject(&reread->ob);
            freeobject(&json->ob);
        }
    }

    t_atom_long steps[4];
    long n = 4;
    if (arrayobj_parse_index(&source, steps, &n) == 0 && n < 1) failure = "a path of no steps";

    // One box serves every input; it lives as long as the program.
    static object *box = static_cast<object *>(object_new_typed(gensym("box"), gensym("array"), 0, nullptr));
    static answer_counter *counter = [] {
        auto *c = static_cast<answer_counter *>(object_alloc(answer_counter_class()));
        outlet_add(outlet_nth(box, 2), &c->ob);
        return c;
    }();
    counter->answers = 0;
    counter->atoms = 0;
    if (parsed) {
        atom value;
        atom_setobj(&value, parsed);
        object_method(box, gensym("setvalueof"), reinterpret_cast<void *>(1L), &value);
    } else {
        atom fixture;
        atom_setsym(&fixture, gensym("[1, [2, [3, 4]], \"s\", [[]]]"));
        object_method(box, gensym("setvalueof"), reinterpret_cast<void *>(1L), &fixture);
    }
    object_method_typed(box, gensym("get"), 1, &source, nullptr);
    if (counter->answers != 1 || counter->atoms < 1 || counter->atoms > 2)
        failure = "get answered " + std::to_string(counter->answers) + " times";
    if (parsed) freeobject(&parsed->ob);
    return failure;
}

}  // namespace qor::fuzz
