// The checks of what other programs can drop, shared by the fuzz target and
// drag_records_test.
//
// The input: the dropped text, then (after a zero byte) a description a drop
// target is handed. What must hold:
//   - dropped text becomes a drag of one item whose text form resolves back
//     to the drag: a colour for text beginning "color:", else a web address
//     (role "object" for "object:" text) holding the whole text;
//   - the same text again keeps the same item;
//   - a description resolves only when it is exactly the drag's text form,
//     and nothing it names is ever read (ASan sees any read).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "qor/qor.h"
#include "qor/qor_drag.h"

namespace qor::fuzz {

inline std::string drop_text_check(const std::uint8_t *data, std::size_t size) {
    const char *bytes = reinterpret_cast<const char *>(data);
    const std::size_t cut = std::find(bytes, bytes + size, '\0') - bytes;
    const std::string text(bytes, cut);
    // The description as a target reads it: a C text, up to its first zero.
    std::string description;
    if (cut < size) {
        const char *from = bytes + cut + 1;
        description.assign(from, std::find(from, bytes + size, '\0'));
    }

    const std::string form = jdrag_text_tostring(text.c_str());
    t_jdrag *drag = jdrag_fromstring(form.c_str());
    if (!drag) return "the drag's own text form does not resolve";
    if (jdrag_itemcount(drag) != 1) return "a dropped text made " + std::to_string(jdrag_itemcount(drag)) + " items";
    object *item = jdrag_getobject(drag, 0);
    symbol *role = object_attr_getsym(item, gensym("dragrole"));
    const bool colour = text.rfind("color:", 0) == 0;
    const bool named = text.rfind("object:", 0) == 0;
    const char *expected = colour ? "color" : named ? "object" : "url";
    if (!role || std::strcmp(role->name, expected) != 0)
        return std::string("role ") + (role ? role->name : "(none)") + " for a " + expected + " drop";
    if (!colour) {
        auto *url = reinterpret_cast<t_string *>(object_attr_getobj(item, gensym("url")));
        if (!url || text != string_getptr(url)) return "the address item does not hold the whole text";
    }
    jdrag_text_tostring(text.c_str());
    if (jdrag_getobject(drag, 0) != item) return "the same text made a new item";

    t_jdrag *named_drag = jdrag_fromstring(description.c_str());
    const bool exact = description == form;
    if (named_drag && !exact) return "a description that is not the drag's text resolved";
    if (exact && named_drag != drag) return "the drag's text form did not resolve";
    return "";
}

}  // namespace qor::fuzz
