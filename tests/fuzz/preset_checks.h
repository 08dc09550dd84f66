// What must hold for any bytes given to a preset box as saved slots: read as
// a ".qorpresets" file into all slots and into one, handed to the box's
// "preset_data" setter as the atoms of a JSON document's "preset_data", and
// read as a legacy patcher's slot atoms and converted. Nothing crashes, and
// the slots a box writes read back into a new box that writes the same.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "patcher_standins.h"
#include "qor/qor.h"

namespace qor::fuzz {

inline std::string preset_saved(object *box) {
    t_dictionary *d = dictionary_new();
    object_method(box, gensym("jsave"), d);
    std::string s;
    t_jsonwriter *w = jsonwriter_new();
    t_handle text = nullptr;
    if (jsonwriter_writedictionary(w, d) == 0 && jsonwriter_getoutput(w, &text) == 0 && text) s = *text;
    object_free(reinterpret_cast<object *>(w));
    object_free(d);
    return s;
}

inline void preset_say(object *box, const std::string &text) {
    long ac = 0;
    atom *av = nullptr;
    if (atom_setparse(&ac, &av, text.c_str()) == 0 && ac > 0 && av[0].type == ATOM_SYM)
        object_method_typed(box, av[0].value.w_sym, ac - 1, av + 1, nullptr);
    if (av) sysmem_freeptr(av);
}

// Writes what the box saves into a new box of the same patcher and compares.
inline std::string preset_roundtrip(object *p, object *box) {
    const std::string first = preset_saved(box);
    t_jbox *again = qor::test::make_box_from_json(p, "preset", first.empty() ? "{}" : first);
    if (!again) return "the written slots were refused";
    const std::string second = preset_saved(&again->b_ob);
    jpatcher_deleteobj(p, again);
    return first == second ? "" : "read back differently:\n" + first + "\n" + second;
}

inline std::string preset_replay(const std::uint8_t *data, std::size_t size) {
    qor::test::install_patcher_standins();
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    object *p = qor::test::make_patcher();
    if (!p) return "no patcher";
    qor::test::make_newobj(p, "pt.pass", 10, 10);
    t_jbox *b = qor::test::make_box_from_json(p, "preset", "{}");
    if (!b) {
        object_free(p);
        return "no preset box";
    }
    object *box = &b->b_ob;
    std::string failure;

    // As a preset file, into all slots and into slot 3.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("preset_fuzz_" + std::to_string(::getpid()) + ".qorpresets");
    std::ofstream(file, std::ios::binary) << bytes;
    preset_say(box, "read " + file.string());
    preset_say(box, "read 3 " + file.string());
    std::filesystem::remove(file);
    for (int n = 0; n <= 4; ++n) preset_say(box, "int " + std::to_string(n));
    preset_say(box, "float 1.5");
    preset_say(box, "recallmulti 1.25 2.75 3.5");
    failure = preset_roundtrip(p, box);

    // As the atoms of "preset_data".
    if (failure.empty())
        if (t_dictionary *d = dictionary_fromjson(bytes.c_str())) {
            long ac = 0;
            atom *av = nullptr;
            if (dictionary_getatoms(d, gensym("preset_data"), &ac, &av) == 0)
                object_attr_setvalueof(box, gensym("preset_data"), ac, av);
            object_free(d);
            failure = preset_roundtrip(p, box);
        }

    // As the slot atoms of a legacy patcher.
    if (failure.empty())
        if (auto *maker = static_cast<object *>(gensym("#N")->binding)) {
            auto *holder = static_cast<object *>(typedmess(maker, gensym("vpreset"), 0, nullptr));
            long ac = 0;
            atom *av = nullptr;
            if (holder && atom_setparse(&ac, &av, ("1 0 " + bytes).c_str()) == 0 && ac > 0 && ac < 30000)
                typedmess(holder, gensym("append"), static_cast<short>(ac), av);
            if (av) sysmem_freeptr(av);
            if (t_jbox *legacy = qor::test::make_box_from_json(p, "preset", "{}")) {
                object_method(&legacy->b_ob, gensym("loadbang"));
                preset_say(&legacy->b_ob, "int 1");
                failure = preset_roundtrip(p, &legacy->b_ob);
            } else if (holder) {
                object_free(holder);
            }
        }
    object_free(p);
    return failure;
}

}  // namespace qor::fuzz
