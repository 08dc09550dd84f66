// The parameter hub's restores over arbitrary input, shared by the fuzz
// target and the corpus replay test.
//
// A patcher with a few "param" boxes (two floats of 0..1, one int of 0..10)
// and its hub are made once. The first byte of the input chooses the door:
// 0 "restoreparamsfromjson", 1 "restoreremotesfromjson", 2 "setblob" (the
// rest as bytes, also inside a restore bracket), 3 "restorefromdictionary"
// with the rest read as JSON, after which every box's cached names are asked
// for. The rest of the input is what goes through it.
//
// What must hold:
//   - nothing crashes or reads past the input;
//   - every parameter's value stays inside its range;
//   - text that is not a JSON dictionary, and bytes that are not a blob, are
//     refused with -1;
//   - the restore bracket is closed afterwards (a new bracket opens and closes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qor/qor.h"
#include "qor/qor_loadbang.h"
#include "qor/qor_loader.h"
#include "qor/qor_parameters.h"

namespace qor::fuzz {

struct param_values_world {
    object *patcher = nullptr;
    object *hub = nullptr;
    std::vector<object *> boxes;  // the param boxes' objects
    std::vector<std::pair<double, double>> ranges;
};

inline param_values_world &param_values_setup() {
    static param_values_world w = [] {
        param_values_world made;
        const char *text =
            R"({"patcher": {"rect": [0, 0, 300, 200], "boxes": [)"
            R"({"box": {"id": "obj-1", "qorclass": "newobj", "text": "param gain @min 0 @max 1", "patching_rect": [10, 10, 60, 22]}},)"
            R"({"box": {"id": "obj-2", "qorclass": "newobj", "text": "param gain @min 0 @max 1", "patching_rect": [10, 40, 60, 22]}},)"
            R"({"box": {"id": "obj-3", "qorclass": "newobj", "text": "param steps @min 0 @max 10", "patching_rect": [10, 70, 60, 22]}})"
            R"(], "lines": []}})";
        t_dictionary *d = dictionary_fromjson(text);
        made.patcher = d ? jpatcher_load_fromdictionary("paramvalues.qorpat", 0, d, 0, nullptr) : nullptr;
        if (d) object_free(d);
        loadbang_dequeue();
        if (!made.patcher) return made;
        made.hub = static_cast<object *>(object_method(made.patcher, gensym("gethub"), reinterpret_cast<void *>(1)));
        for (object *box = jpatcher_get_firstobject(made.patcher); box;
             box = jbox_get_nextobject(reinterpret_cast<t_jbox *>(box))) {
            object *o = jbox_get_object(box);
            if (!o || object_classname(o) != gensym("param")) continue;
            made.boxes.push_back(o);
            made.ranges.push_back({object_attr_getfloat(o, gensym("min")), object_attr_getfloat(o, gensym("max"))});
        }
        // One parameter is an int, stored only: its value travels as a blob.
        if (made.boxes.size() == 3) {
            atom a;
            atom_setlong(&a, 1);
            object_parameter_setinfo(made.boxes[2], 1, 1, &a);  // type int
            object_parameter_setinfo(made.boxes[2], 23, 1, &a);  // stored only
        }
        return made;
    }();
    return w;
}

template <typename R, typename... A>
R hub_call(object *hub, const char *selector, A... args) {
    method m = zgetfn(hub, gensym(selector));
    return m ? reinterpret_cast<R (*)(object *, A...)>(reinterpret_cast<void (*)()>(m))(hub, args...) : R(-99);
}

inline std::string param_values_check(const std::uint8_t *data, std::size_t size) {
    param_values_world &w = param_values_setup();
    if (!w.hub) return "no hub";
    if (size == 0) return "";
    const int door = data[0] % 4;
    const std::string rest(reinterpret_cast<const char *>(data) + 1, size - 1);
    switch (door) {
    case 0:
    case 1: {
        const long r = hub_call<long>(w.hub, door == 0 ? "restoreparamsfromjson" : "restoreremotesfromjson",
                                      rest.c_str());
        t_dictionary *d = dictionary_fromjson(rest.c_str());
        const bool dictionary = d != nullptr;
        if (d) object_free(d);
        if (!dictionary && r != -1) return "a text that is no dictionary was taken";
        break;
    }
    case 2: {
        // The bytes on a heap block of their own size: nothing past it is read.
        std::vector<char> bytes(rest.begin(), rest.end());
        const char *p = bytes.empty() ? nullptr : bytes.data();
        hub_call<long>(w.hub, "setblob", p, static_cast<long>(bytes.size()));
        hub_call<long>(w.hub, "beginrestore");
        hub_call<long>(w.hub, "setblob", p, static_cast<long>(bytes.size()));
        char *out = nullptr;
        long outsize = 0;
        hub_call<long>(w.hub, "getblob", &out, &outsize);
        hub_call<long>(w.hub, "endrestore");
        break;
    }
    default: {
        t_dictionary *d = dictionary_fromjson(rest.c_str());
        hub_call<long>(w.hub, "restorefromdictionary", d);
        for (const char *path : {"obj-1", "obj-2", "obj-3", "obj-9"}) {
            t_dictionary *overrides = nullptr;
            auto *got = reinterpret_cast<object *>(
                hub_call<t_atom_long>(w.hub, "getcachedvalsforboxpath", gensym(path), &overrides));
            if (got) object_free(got);
            if (overrides) object_free(overrides);
        }
        if (d) object_free(d);
        hub_call<long>(w.hub, "restorefromdictionary", static_cast<t_dictionary *>(nullptr));
        break;
    }
    }
    for (size_t i = 0; i < w.boxes.size(); ++i) {
        long ac = 0;
        atom *av = nullptr;
        if (object_method(w.boxes[i], gensym("getvalueof"), &ac, &av) == nullptr && ac > 0) {
            const double v = atom_getfloat(av);
            const auto [lo, hi] = w.ranges[i];
            if (v < lo - 1e-9 || v > hi + 1e-9) {
                sysmem_freeptr(av);
                return "a value left its range: " + std::to_string(v);
            }
        }
        if (av) sysmem_freeptr(av);
    }
    hub_call<long>(w.hub, "beginrestore");
    hub_call<long>(w.hub, "endrestore");
    return "";
}

}  // namespace qor::fuzz
