// What must hold for any bytes read as the inspector's recent-attributes file
// or as the state it keeps on an object: the lists stay within their
// capacities and hold only names, they write and read back unchanged, and a
// state restores and reads back without harm.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/inspector/inspector.h"
#include "qor/qor.h"

namespace qor::fuzz {

inline std::string inspector_recent_lists_hold(symbol *const *classes, size_t count) {
    using namespace qor::editor::inspector;
    const std::vector<symbol *> box = inspector_recent_box();
    if (box.size() > kRecentBoxCapacity) return "too many recent box attributes";
    for (symbol *s : box)
        if (!s || !s->name[0]) return "a recent box attribute that is no name";
    for (size_t i = 0; i < count; ++i) {
        const std::vector<symbol *> l = inspector_recent_class(classes[i]);
        if (l.size() > kRecentClassCapacity) return std::string("too many recent attributes of ") + classes[i]->name;
        for (symbol *s : l)
            if (!s || !s->name[0]) return std::string("a recent attribute of ") + classes[i]->name + " that is no name";
    }
    return "";
}

// The bytes as the recent file; with an inspector on one object, also as the
// state kept on that object.
inline std::string inspector_recent_roundtrip(const std::uint8_t *data, std::size_t size,
                                              qor::editor::inspector::t_jinspector *x = nullptr) {
    using namespace qor::editor::inspector;
    const std::string text(reinterpret_cast<const char *>(data), size);
    t_dictionary *d = dictionary_fromjson(text.c_str());
    inspector_clear_recent();
    if (!d) return "";
    inspector_recent_fromdictionary(d);
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(d, &n, &keys);
    std::string failure = inspector_recent_lists_hold(keys, static_cast<size_t>(n));
    if (failure.empty()) {
        std::vector<std::vector<symbol *>> before;
        before.push_back(inspector_recent_box());
        for (long i = 0; i < n; ++i) before.push_back(inspector_recent_class(keys[i]));
        t_dictionary *written = inspector_recent_todictionary();
        inspector_clear_recent();
        inspector_recent_fromdictionary(written);
        object_free(written);
        std::vector<std::vector<symbol *>> after;
        after.push_back(inspector_recent_box());
        for (long i = 0; i < n; ++i) after.push_back(inspector_recent_class(keys[i]));
        if (before != after) failure = "the recent lists read back differently";
    }
    if (keys) dictionary_freekeys(d, n, keys);
    if (failure.empty() && x) {
        inspector_restorestate(x, d);
        t_dictionary *state = inspector_getstate(x);
        symbol *filter = nullptr;
        if (state && dictionary_getsym(state, gensym("filtertext"), &filter) != 0) failure = "a state without search text";
        if (state) object_free(state);
    }
    object_free(d);
    inspector_clear_recent();
    return failure;
}

}  // namespace qor::fuzz
