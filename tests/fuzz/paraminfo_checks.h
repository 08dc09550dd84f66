// A patcher's parameters over OSC fed arbitrary bytes, shared by the fuzz
// target and the corpus replay test. The first byte chooses the road: even,
// the rest is a datagram handed to the patcher's "paraminfo" as its network
// receiver hands one ("handledgram"), then processed on this thread; odd,
// the rest is read as JSON and loaded as a patcher's saved
// "parameterbanks", which the hub reads when its banks are first asked for.
//
// The patcher holds three parameters: "level" (float, 0 to 10), "mode"
// (enum a, b, c) and "data" (blob), all exposed under "/fz/param". What
// must hold: nothing crashes or reads past the bytes (the datagram lies in
// a block of exactly its size), and the float and enum parameters stay
// within their ranges whatever arrives.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "qor/qor.h"
#include "qor/qor_patcherosc.h"
#include "qor/qor_udp.h"
#include "value_knob.h"

namespace qor::fuzz {

// The patcher's text, with "parameters" holding the banks text when given.
inline std::string paraminfo_patcher_text(const std::string &banks) {
    auto box = [](int id, const std::string &attributes) {
        return R"({"box": {"id": "obj-)" + std::to_string(id) +
               R"(", "qorclass": "newobj", "text": "fuzz.paramknob", "patching_rect": [10, 10, 60, 22],)"
               R"( "saved_object_attributes": {"parameter_enable": 1}, "saved_attribute_attributes": {"valueof": {)" +
               attributes + R"(, "parameter_osc_enabled": 1}}}})";
    };
    std::string text = R"({"patcher": {"rect": [0, 0, 400, 300], "boxes": [)" +
                       box(1, R"("parameter_longname": "level", "parameter_type": 0, "parameter_mmin": 0, "parameter_mmax": 10)") +
                       "," +
                       box(2, R"("parameter_longname": "mode", "parameter_type": 2, "parameter_enum": ["a", "b", "c"])") +
                       "," + box(3, R"("parameter_longname": "data", "parameter_type": 3)") + R"(], "lines": [])";
    if (!banks.empty()) text += R"(, "parameters": {"parameterbanks": )" + banks + "}";
    return text + "}}";
}

inline object *paraminfo_load(const std::string &banks) {
    qor::test::value_knob_class("fuzz.paramknob");
    t_dictionary *d = dictionary_fromjson(paraminfo_patcher_text(banks).c_str());
    if (!d) return nullptr;
    object *p = jpatcher_load_fromdictionary("fuzzed.qorpat", 0, d, 0, nullptr);
    object_free(d);
    loadbang_dequeue();
    if (!p) return nullptr;
    object_attr_setlong(p, gensym("oscuseparamprefix"), 1);
    object_attr_setlong(p, gensym("oscvaluemode"), 3);  // raw and normalized
    object_attr_setsym(p, gensym("oscprefix"), gensym("fz"));
    object_attr_setlong(p, gensym("oscprefixmode"), 3);
    if (object *info = jpatcher_getparaminfo(p)) {
        object_method(info, gensym("init"));
        object_attr_setlong(info, gensym("oscdefer"), 1);
    }
    return p;
}

inline std::string paraminfo_ranges(object *p) {
    using get_fn = long (*)(object *, symbol *, long *, atom **);
    auto get = reinterpret_cast<get_fn>(gensym("parameter_api_getvalue")->binding);
    if (!get) return "";
    std::string failure;
    for (const char *name : {"level", "mode"}) {
        long ac = 0;
        atom *av = nullptr;
        if (get(p, gensym(name), &ac, &av) == 0 && ac >= 1 && av) {
            const double v = atom_getfloat(av);
            const double hi = std::strcmp(name, "level") == 0 ? 10 : 2;
            if (!std::isfinite(v) || v < 0 || v > hi) failure = std::string(name) + " left its range";
        }
        if (av) sysmem_freeptr(av);
    }
    return failure;
}

// The patcher the datagrams go to, made at the first datagram; the test
// that replays the corpus frees it.
inline object *&paraminfo_fuzzed_patcher() {
    static object *patcher = nullptr;
    return patcher;
}

inline std::string paraminfo_check(const std::uint8_t *data, std::size_t size) {
    if (size == 0) return "";
    const bool banks = data[0] & 1;
    ++data;
    --size;
    if (banks) {
        const std::string text(reinterpret_cast<const char *>(data), size);
        t_dictionary *d = dictionary_fromjson(text.c_str());
        if (!d) return "";
        object_free(d);  // only dictionaries go in
        object *p = paraminfo_load(text);
        if (!p) return "";
        object *hub = nullptr;
        if (object_obex_lookup(p, gensym("_parameter_hub"), &hub) == 0 && hub)
            object_method(hub, gensym("getbankcount"));
        object_free(p);
        return "";
    }
    object *&patcher = paraminfo_fuzzed_patcher();
    if (!patcher) patcher = paraminfo_load("");
    object *info = patcher ? jpatcher_getparaminfo(patcher) : nullptr;
    if (!info) return "no patcher";
    using handle_fn = void (*)(object *, t_udpdatagram *);
    auto handle = reinterpret_cast<handle_fn>(reinterpret_cast<void (*)()>(zgetfn(info, gensym("handledgram"))));
    if (!handle) return "no handledgram";
    if (size > 0) {
        t_udpdatagram *d = udpdatagram_new(static_cast<long>(size));
        udpdatagram_copyto(d, reinterpret_cast<const char *>(data), static_cast<long>(size));
        handle(info, d);
        object_free(d);  // its class frees the buffer
    }
    sched_dequeue();
    return paraminfo_ranges(patcher);
}

}  // namespace qor::fuzz
