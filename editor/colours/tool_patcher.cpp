/*
 * Builds a locked patcher from a dictionary, and boxes inside it from formatted box text. A failed
 * step answers null, and tool_box accepts a null patcher, so callers can pass results on
 * unchecked.
 */
#include "editor/colours/tool_patcher.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace qor::editor::colours {

object *tool_patcher_new(t_dictionary *d) {
    if (!d) return nullptr;
    atom a;
    atom_setobj(&a, reinterpret_cast<object *>(d));
    auto *patcher = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
    if (!patcher) return nullptr;
    object_attr_setlong(patcher, gensym("locked"), 1);
    object_attr_setlong(patcher, gensym("enablehscroll"), 0);
    object_attr_setlong(patcher, gensym("enablevscroll"), 0);
    return patcher;
}

object *tool_box(object *patcher, const char *fmt, ...) {
    if (!patcher) return nullptr;
    char name[64] = "";
    // Reads the class from the unfilled format, so its name must be written there literally and
    // not as a "%s".
    if (std::sscanf(fmt, "@qorclass %63s", name) != 1 || !class_findbyname(gensym("box"), gensym(name), nullptr))
        return nullptr;
    char text[2048];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    // The text is already formatted; passing it through "%s" keeps percent signs in it from being
    // read again.
    return newobject_sprintf(patcher, "%s", text);
}

std::string tool_quoted(const char *text) {
    std::vector<char> buffer;
    if (text)
        while (*text) buffer.push_back(*text++);
    buffer.push_back('\0');
    return quotestring(buffer.data());
}

}  // namespace qor::editor::colours
