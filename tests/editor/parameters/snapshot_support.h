// What the snapshot tests share: atoms, client messages to a patcher, the
// main thread's queues, and patchers of "param" boxes.
#pragma once

#include <string>
#include <vector>

#include "qor/qor.h"
#include "qor/qor_loadbang.h"
#include "qor/qor_loader.h"

namespace snaptest {

inline atom A(int n) {
    atom a;
    atom_setlong(&a, n);
    return a;
}
inline atom A(const char *s) {
    atom a;
    atom_setsym(&a, gensym(s));
    return a;
}

// A client message of the patcher, with atoms.
inline void send(object *p, const char *selector, std::vector<atom> args = {}) {
    object_method_typed(p, gensym(selector), static_cast<long>(args.size()), args.data(), nullptr);
}

// The native path of the snapshot's file; empty when it has none.
inline std::string file_at(object *p, long i) {
    symbol *name = nullptr;
    t_path folder = 0;
    if (object_method(p, gensym("getfileinfo"), reinterpret_cast<void *>(i), &name, &folder) != nullptr) return {};
    char out[QOR_PATH_CHARS];
    return name && path_toabsolutesystempath(folder, name->name, out) == 0 ? out : "";
}

// The main thread's queues, where the hub tells its patcher of changed
// values and a restore marks its snapshot valid.
inline void serve_queues() {
    for (int i = 0; i < 4; ++i) {
        sched_dequeue();
        sysqelem_dequeue();
    }
}

// A patcher (no file) of "param" boxes obj-1, obj-2, ... given by their
// texts, loaded and past its loadbang.
inline object *param_patcher(const char *name, const std::vector<std::string> &texts) {
    std::string boxes;
    for (size_t i = 0; i < texts.size(); ++i)
        boxes += (i ? "," : "") + std::string(R"({"box": {"id": "obj-)") + std::to_string(i + 1) +
                 R"(", "qorclass": "newobj", "text": ")" + texts[i] + R"(", "patching_rect": [10, 10, 60, 22]}})";
    t_dictionary *d = dictionary_fromjson(
        (R"({"patcher": {"rect": [0, 0, 300, 200], "boxes": [)" + boxes + R"(], "lines": []}})").c_str());
    object *p = d ? jpatcher_load_fromdictionary(name, 0, d, 0, nullptr) : nullptr;
    if (d) object_free(d);
    loadbang_dequeue();
    return p;
}

}  // namespace snaptest
