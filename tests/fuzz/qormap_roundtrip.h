// What must hold for any bytes read as a mappings file: the set read into a
// patcher with three parameters and written again reads back into another
// patcher as the same set; and for any text read as a typed MIDI source,
// a name it gives reads back as text that gives the same name. "" when it
// holds, else what failed. The mapping layer is reached by the bindings of
// its names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "qor/qor.h"
#include "qor/qor_json.h"

namespace qor::fuzz {

inline std::string qormap_json(t_dictionary *d) {
    t_jsonwriter *w = jsonwriter_new();
    jsonwriter_writedictionary(w, d);
    t_handle h = nullptr;
    jsonwriter_getoutput(w, &h);
    std::string s = h && *h ? *h : "";
    object_free(reinterpret_cast<object *>(w));
    return s;
}

inline std::string qormap_roundtrip(const std::uint8_t *data, std::size_t size) {
    using from_fn = long (*)(object *, t_dictionary *, long);
    using append_fn = long (*)(object *, t_dictionary *);
    using readable_fn = symbol *(*)(symbol *, symbol *);
    auto bound = [](const char *name) { return gensym(name)->binding; };
    auto from = reinterpret_cast<from_fn>(bound("parameter_map_fromdictionary_direct"));
    auto append = reinterpret_cast<append_fn>(bound("parameter_map_appendtodictionary"));
    auto readable = reinterpret_cast<readable_fn>(bound("parameter_map_readablesrcname_fromsrcname"));
    if (!from || !append || !readable) return "the mapping layer is not bound";
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::string failure;

    // The typed MIDI source names.
    if (text.size() < 256 && text.find('\0') == std::string::npos) {
        static qorclass *midi = class_findbyname(gensym("nobox"), gensym("parameter_map_source_midi"), nullptr);
        static object *source = midi ? static_cast<object *>(object_alloc(midi)) : nullptr;
        if (source) {
            auto *name = static_cast<symbol *>(object_method(source, gensym("setreadablename"), gensym(text.c_str())));
            if (name) {
                symbol *back = readable(gensym("midi"), name);
                auto *again = static_cast<symbol *>(object_method(source, gensym("setreadablename"), back));
                if (again != name) failure = "\"" + text + "\" gives " + name->name + ", read as " + back->name;
            }
        }
    }

    t_dictionary *d = dictionary_fromjson(text.c_str());
    if (!d) return failure;
    auto written = [&](t_dictionary *in) {
        object *patcher = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        std::string out = "(no patcher)";
        if (patcher) {
            from(patcher, in, 0);
            t_dictionary *saved = dictionary_new();
            append(patcher, saved);
            out = qormap_json(saved);
            object_free(saved);
            object_free(patcher);
        }
        return out;
    };
    const std::string first = written(d);
    object_free(d);
    t_dictionary *again = dictionary_fromjson(first.c_str());
    const std::string second = again ? written(again) : "(unreadable)";
    if (again) object_free(again);
    if (first != second && failure.empty()) failure = "written " + first + " read back as " + second;
    return failure;
}

}  // namespace qor::fuzz
