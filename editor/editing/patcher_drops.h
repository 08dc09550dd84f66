// The drop actions a patcher offers for a drag, and the helpers its action
// methods share.
#pragma once

#include <cstddef>
#include <string>

#include "qor/qor.h"
#include "qor/qor_drag.h"

namespace qor::editor::drops {

// One entry of an action table: the method, its description (with at most
// one "%s"), and the argument the method gets, or none. A table ends with an
// entry without a method.
struct table_entry {
    const char *method;
    const char *description;
    const char *argument;
};

// Descriptions, names and argument texts are held within this many bytes.
constexpr std::size_t kTextRoom = 2048;
// A class name taken from an item's text.
constexpr std::size_t kClassNameRoom = 255;

symbol *dsym(const char *s);
// The item's plain or quoted name text.
std::string item_text(t_jdrag *drag, long index, bool quoted);
// The name as one argument of a box's text; "" for an empty name.
std::string argument_text(const std::string &name);
// The text up to its first blank, at most 255 bytes.
std::string class_of_text(const std::string &text);
// The text cut at a character boundary to fit room bytes with its end.
std::string fit_text(std::string text, std::size_t room);
// The localised description with "%s" replaced by the name.
std::string format_description(const char *description, const std::string &name);
// The patcher's class name space ("box" when it names none).
symbol *namespace_of(object *patcher);

}  // namespace qor::editor::drops

extern "C" {
void jpatcher_dragadd(object *patcher, t_jdrag *drag, const qor::editor::drops::table_entry *table, const char *text);
void jpatcher_dragadd_doiterate(object *patcher, t_jdrag *drag, const qor::editor::drops::table_entry *table,
                                const char *text, long iterate);
long jpatcher_acceptsdrag(object *p, t_jdrag *drag, object *view);
long jpatcher_couldacceptdrag(object *p, t_jdrag *drag);
void jpatcher_register_drag(qorclass *c);
void jpatcher_register_drop_actions(qorclass *c);
// Builds the text of all dragged items after the prefix; the caller frees it
// with sysmem_freeptr.
char *jpatcher_drag_format_args(t_jdrag *drag, const char *prefix);
void jpatcher_drag_patcher_insertindex(object *p, t_jdrag *drag, long index, object *view);
}
