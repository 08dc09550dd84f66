// What the sources on names, order, walks and the patcher tree share.
#pragma once

#include <string>
#include <vector>

#include "patcher/model/patcher_records.h"

namespace qor::patcher {

// The patcher a box sits in, or null.
inline t_jpatcher *patcher_of_box(t_jbox *b) {
    return (b && is_patcher(b->b_patcher)) ? as_patcher(b->b_patcher) : nullptr;
}

// The boxes of a patcher in list order (a copy: callbacks may change the list).
std::vector<t_jbox *> boxes_of(object *p);

// The subpatchers the object reports, in order, given the data as argument.
std::vector<object *> subpatchers_of(object *o, void *data = nullptr);

// Copies text into a buffer of the given size; false (and nothing copied
// beyond the buffer) when it does not fit whole.
bool copy_bounded(char *out, size_t size, const char *text);

// The text of an atom buffer (conversion flags as for parsing). Inline: the
// editor's box sources are also compiled into programs of their own.
inline std::string atombuf_text(t_atombuf *buf, long flags) {
    char **h = sysmem_newhandle(0);
    if (!h) return {};
    long len = 0;
    std::string out;
    if (atombuf_totext_flags(buf, h, &len, flags) == 0 && *h && len > 0) out.assign(*h, static_cast<size_t>(len));
    sysmem_freehandle(h);
    return out;
}

// The text a box's atoms are saved as (a text box's commas and semicolons as
// text), empty when it holds none.
inline std::string box_saved_text(t_jbox *b) {
    return b && b->b_binbuf ? atombuf_text(b->b_binbuf, b->b_textbox ? 3 : 0) : std::string();
}

// Appends text for the inside of a double-quoted attribute value: a
// backslash there escapes the character after it, so the text's double
// quotes and its own backslashes are escaped, and the value reads back as
// the text written (a\ b, \$1 as typed). The text stops before the string
// would reach `most` characters, never inside an escape.
inline void append_quoted_text(std::string &out, const char *text, std::size_t most = std::string::npos) {
    for (const char *t = text; t && *t && out.size() < most; ++t) {
        if (*t == '"' || *t == '\\') {
            if (out.size() + 1 >= most) break;
            out += '\\';
        }
        out += *t;
    }
}

// Reads a box's text into its atoms with the lexer flags given (3 for a text
// box: commas and semicolons are text) and says on the console what the text
// leaves unfinished: a double quote never closed, a backslash at its end that
// escapes nothing.
void box_read_text(t_jbox *b, const char *text, long len, long flags);

// A named box leaving its patcher or its name: the name notifier hears it later.
void box_names_leaving(t_jbox *b);

// Attribute setters of the box class that live beside their behaviour.
t_qor_err jbox_attrsetpresentation(object *x, object *attr, long ac, atom *av);
t_qor_err jbox_attrsetfontname(object *x, object *attr, long ac, atom *av);
t_qor_err jbox_attrsetfontface(object *x, object *attr, long ac, atom *av);
t_qor_err jbox_attrsetfontsize(object *x, object *attr, long ac, atom *av);
t_qor_err jbox_attrsettextjustification(object *x, object *attr, long ac, atom *av);
t_qor_err jbox_attrgetjspainterfile(object *x, object *attr, long *ac, atom **av);
t_qor_err jbox_attrsetjspainterfile(object *x, object *attr, long ac, atom *av);

// "jpatcher_varname_unset" queued at low priority for a name.
void queue_varname_unset(object *p, symbol *name);

// noedit set on (or cleared from) a patcher and every patcher below it.
void noedit_tree(object *p, bool on);
// The patcher's direct messages "noedit" and "allowedit" (with the symbol please).
void jpatcher_noedit_message(object *p);
void jpatcher_allowedit_message(object *p, symbol *s);

// The patcher an object made now goes into: the one bound to "#P", else
// that of the box being made ("#B"); null when neither names one.
object *creating_patcher();

// The device attribute record kept with an object under "##qtxattrs##":
// the one it has (null when none), or a fresh one in place of any it had.
t_qtxattrs *device_record_of(object *o);
t_qtxattrs *device_record_new(object *o);

}  // namespace qor::patcher
