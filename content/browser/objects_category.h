// The "Objects" category of the file browser: the object classes of the
// database by package and tag, the math operators hidden unless asked for,
// and help, reference and "Make a ..." from the context menu.
#pragma once

#include <string>
#include <vector>

#include "qor/qor.h"

namespace qor::content {

// The tags of a tags text: each runs to the next comma; the commas and
// blanks after a tag are skipped, blanks inside and before a comma stay.
std::vector<std::string> objects_split_tags(const char *text);
// The name a package's tag shows under: the tag without a leading package
// name (and the blanks after it), first letter in capitals. The capital is
// written into tag as well, which then is the text stored for the name.
std::string objects_tag_displayname(std::string &tag, const char *package);
// "AND ( column LIKE 'text%' OR column LIKE '%text%' )", or with '%.text%'
// for texts shorter than three characters; empty for an empty text.
std::string browser_search_clause(const char *column, const char *text);
// "Make a %s" or "Make an %s" for a class name.
std::string objects_make_label(const char *name);

}  // namespace qor::content

extern "C" {
void objects_categoryowner_initclass(void);
object *objects_categoryowner_new(symbol *command, symbol *classnamespace);
// "exportobjects" of the application receiver: answers 0.
long qor_exportobjects(object *receiver, symbol *name);
}
