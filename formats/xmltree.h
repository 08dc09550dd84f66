// Shared inside the XML tree's sources: its symbols, node tests, and the text
// forms that the writer and the value functions both build.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "qor/qor_xml.h"

namespace qor::formats::xml {

struct names {
    symbol *nobox, *atomarray, *nodevalue, *specified, *document, *element, *attribute, *text, *comment, *cdata;
    symbol *empty, *utf8, *utf16, *latin1, *ascii;
};
// Interned on first use.
const names &syms();

// True for a valid object of one of the six node classes.
bool is_node(const void *p);
// True for a text, comment or CDATA node.
bool is_charnode(const t_xmltree_node *x);
// The node's owner when that is a document (a document is its own); else null.
t_xmltree_document *owner_document(t_xmltree_node *x);
// One of the four encodings a document can record, matched without regard to
// case; null for any other name.
symbol *recognised_encoding(const char *name);

// A character node's data, and replacing it with a new block.
std::string_view charnode_data(const t_xmltree_charnode *x);
void charnode_set_data(t_xmltree_charnode *x, std::string_view text);

// Frees a node's value, leaving it without one.
void node_clear_value(t_xmltree_node *x);

// Appends a node's value as text (empty without one).
void append_value_text(std::string &out, t_xmltree_node *x);
// Appends one atom's text as xmltree_appendatom does.
void append_atom_text(std::string &out, const atom *a);

// Appends text with the four entities in place. In an attribute value tabs
// and line breaks become character references too (a reader would turn them
// into blanks); characters above max_char become character references, so
// that they survive an encoding that cannot hold them.
void append_entities(std::string &out, const char *text, std::size_t length, bool attribute, unsigned max_char);

}  // namespace qor::formats::xml
