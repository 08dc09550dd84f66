// The keyboard source's reading of a typed key text (the Mappings window's
// Source cells): the engine's key and character names, a key with modifiers
// as the engine's key events name it, else the text's first character.
#include <cstdio>
#include <cstring>
#include <vector>

#include "editor/parameters/mapping/parameter_map.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace {

symbol *key_source_name(const char *prefix, long number, const char *kind) {
    char out[160];
    std::snprintf(out, sizeof out, "%s%ld.%s.key", prefix, number, kind);
    return gensym(out);
}

}  // namespace

extern "C" symbol *parameter_map_source_key_setreadablename(object *, symbol *text) {
    if (!text) return nullptr;
    const long code = parameter_map_source_keycode_fromreadablesym(text);
    if (code != 0xffff) return key_source_name("0.modifiers.", code, "code");
    const long c = parameter_map_source_key_fromreadablesym(text);
    if (c != 0xffff) return key_source_name("", c, "char");
    // A key with modifiers ("Cmd+Shift+A"): named by its code as the
    // engine's key events name it.
    if (std::strchr(text->name, '+') && text->name[1])
        if (symbol *named = qor::parameters::mapping::key_from_readable(text->name);
            named && std::strstr(named->name, ".modifiers."))
            return named;
    // The first UTF-16 unit of the text.
    const auto *u = reinterpret_cast<const unsigned char *>(text->name);
    long unit = -1;
    if (u[0] == 0) return nullptr;
    if (u[0] < 0x80) unit = u[0];
    else if ((u[0] & 0xe0) == 0xc0 && u[1]) unit = ((u[0] & 0x1f) << 6) | (u[1] & 0x3f);
    else if ((u[0] & 0xf0) == 0xe0 && u[1] && u[2]) unit = ((u[0] & 0x0f) << 12) | ((u[1] & 0x3f) << 6) | (u[2] & 0x3f);
    else if ((u[0] & 0xf8) == 0xf0 && u[1] && u[2] && u[3])
        unit = 0xd800 + (((((u[0] & 0x07) << 18) | ((u[1] & 0x3f) << 12) | ((u[2] & 0x3f) << 6) | (u[3] & 0x3f)) -
                          0x10000) >> 10);
    if (unit < 0 || unit > 0xfffe) return nullptr;
    return key_source_name("", unit, "char");
}

namespace {

void key_text_classhook(qorclass *c) {
    class_addmethod(c, as_method(parameter_map_source_key_setreadablename), "setreadablename", ARG_DIRECT, 0);
}

const bool g_key_hook_filed = [] {
    gensym("parameter_map_source_key_classhook")->binding = reinterpret_cast<void *>(&key_text_classhook);
    return true;
}();
}  // namespace
