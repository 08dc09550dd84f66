// The XML tree's text form: reading with expat, writing with indentation to a
// file or to memory, the console listing and the gathering of text for
// search indexing.
#include <expat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "formats/xmltree.h"
#include "kernel/foundation/text_fit.h"
#include "qor/qor_charset.h"
#include "qor/qor_core.h"
#include "qor/qor_interfaces.h"
#include "qor/qor_linklist.h"
#include "qor/qor_locate.h"
#include "qor/qor_memory.h"
#include "qor/qor_object.h"
#include "qor/qor_path.h"
#include "qor/qor_pathnames.h"
#include "qor/qor_string.h"
#include "qor/qor_symbols.h"
#include "qor/qor_sysfile.h"

namespace qor::formats::xml {

namespace {

// Turns XML text into a node tree, and the tree back into text, a console listing or a flat run of
// words. In reading, expat calls the on_ handlers, which share one parse_state and build the tree
// at the document's cursor; an opened element or CDATA section becomes the cursor, and closing it
// moves the cursor back to the parent. In writing, render appends UTF-8 to one string, which
// document_bytes converts as a whole. document_bytes makes the document's converter and frees it
// before returning, whereas the node-level writers use whatever converter the document holds when
// they are called.
constexpr t_fourcc kText = 0x54455854;  // 'TEXT'
// What remains of each piece of character data the parser delivers.
constexpr std::size_t kPieceMax = 4095;
// Bytes shown of the text at which a parse failed.
constexpr std::size_t kReportLineMax = 255;
constexpr std::size_t kListingValueMax = 1023;
// Applies to the finished line, so several long attribute values are still cut to 1023 bytes
// together.
constexpr std::size_t kListingLineMax = 1023;
// The highest Unicode code point. As a limit it means that no character needs a reference for the
// encoding's sake.
constexpr unsigned kAnyChar = 0x10FFFF;

// --- Parsing ----------------------------------------------------------------------------------

struct parse_state {
    // Borrowed from the caller. Its cursor and depth hold the parser's place in the tree.
    t_xmltree_document *doc = nullptr;
    // Kept so that on_start can stop the parse and report_failure can ask for the position and the
    // error code.
    XML_Parser parser = nullptr;
    // Set before the parser is stopped. Expat itself would only report an aborted parse, so
    // report_failure looks here first.
    bool too_deep = false;
    // Character data gathered for one node, stored when anything else comes
    // (appending piece by piece would copy the node's data each time).
    t_xmltree_charnode *pending = nullptr;
    // The whole text of the pending node, including what it had stored before, because a flush
    // replaces the node's data.
    std::string pending_text;
};

// The handlers for elements, CDATA sections, comments and instructions call this first, so that
// gathered text is stored before the tree or the cursor changes. With nothing pending it does
// nothing.
void flush(parse_state &s) {
    if (!s.pending) return;
    charnode_set_data(s.pending, s.pending_text);
    s.pending = nullptr;
    s.pending_text.clear();
}

// The user data is the parse_state in the stack frame of xmltree_document_parse, which outlives
// every handler call.
parse_state &state_of(void *ud) { return *static_cast<parse_state *>(ud); }

// Takes over the node: if the tree refuses it, nothing else owns it, so it is freed here.
void append_to_cursor(parse_state &s, t_xmltree_node *n) {
    if (xmltree_node_appendchild(s.doc->cursor, n) != 0) object_free(n);
}

void on_declaration(void *ud, const XML_Char *, const XML_Char *encoding, int) {
    t_xmltree_document *doc = state_of(ud).doc;
    symbol *e = recognised_encoding(encoding);
    // An encoding outside the four is recorded as UTF-8 with the header off, so a later write
    // leaves out the XML declaration.
    doc->encoding = e ? e : syms().utf8;
    doc->header = e ? 1 : 0;
}

void on_start(void *ud, const XML_Char *name, const XML_Char **atts) {
    parse_state &s = state_of(ud);
    flush(s);
    t_xmltree_document *doc = s.doc;
    // Tested before anything is created: once XMLTREE_MAX_DEPTH levels are open, the next start
    // tag ends the parse. Writing and listing recurse once per level, so this also limits how deep
    // they go in a parsed tree.
    if (doc->depth >= XMLTREE_MAX_DEPTH) {
        s.too_deep = true;
        // XML_FALSE makes the stop final rather than a pause. XML_Parse then returns an error,
        // which leads to report_failure.
        XML_StopParser(s.parser, XML_FALSE);
        return;
    }
    t_xmltree_element *el = xmltree_element_new(gensym(name), &doc->node);
    if (!el) return;
    // Expat passes names and values in turn, ended by a null: for id="7" the array is id, 7, null,
    // which gives one pass.
    for (const XML_Char **a = atts; a && a[0] && a[1]; a += 2) {
        t_xmltree_attribute *attr = xmltree_attribute_new(gensym(a[0]), &doc->node);
        if (!attr) continue;
        xmltree_node_setnodevalasstring(&attr->node, a[1]);
        attr->specified = 1;
        xmltree_element_setattributenode(el, attr);
    }
    // The attributes are complete before the element is linked. Until this call succeeds the
    // element has no owner, hence the free on refusal.
    if (xmltree_node_appendchild(doc->cursor, el) != 0) {
        object_free(el);
        return;
    }
    doc->cursor = el;
    ++doc->depth;
}

// Shared by the ends of elements and CDATA sections. The flush comes first, so that the closed
// node has its text before the cursor leaves it.
void close_cursor(parse_state &s) {
    flush(s);
    t_xmltree_document *doc = s.doc;
    --doc->depth;
    // The document node is the top: the cursor does not climb above it.
    if (doc->cursor && doc->cursor != &doc->node && doc->cursor->parent) doc->cursor = doc->cursor->parent;
}

void on_end(void *ud, const XML_Char *) { close_cursor(state_of(ud)); }

void on_cdata_start(void *ud) {
    parse_state &s = state_of(ud);
    flush(s);
    // Starts without data; on_characters finds the node through the cursor and fills it.
    t_xmltree_cdata *c = xmltree_cdata_new(nullptr, &s.doc->node);
    if (!c) return;
    if (xmltree_node_appendchild(s.doc->cursor, &c->node) != 0) {
        object_free(c);
        return;
    }
    // The section becomes the cursor so that on_characters can tell its text from ordinary text.
    s.doc->cursor = &c->node;
    ++s.doc->depth;
}

void on_cdata_end(void *ud) { close_cursor(state_of(ud)); }

// Expat may deliver one run of text in several calls, for instance around an entity or a line end.
// The pieces are joined in pending_text and reach the node in one flush.
void on_characters(void *ud, const XML_Char *text, int len) {
    parse_state &s = state_of(ud);
    if (len <= 0) return;
    // Cut whole characters only, so what remains is still UTF-8.
    const std::size_t n = qor::kernel::utf8_cut_length(text, static_cast<std::size_t>(len), kPieceMax);
    t_xmltree_node *cursor = s.doc->cursor;
    t_xmltree_charnode *target = nullptr;
    // Inside a CDATA section the cursor is itself the target. Elsewhere text continues the last
    // child if that is a text node, so that neighbouring pieces share one node.
    if (cursor->type == syms().cdata) {
        target = reinterpret_cast<t_xmltree_charnode *>(cursor);
    } else if (cursor->lastchild && cursor->lastchild->type == syms().text) {
        target = reinterpret_cast<t_xmltree_charnode *>(cursor->lastchild);
    } else {
        // Linked at once, while still empty, so that the next piece finds it as the last child.
        target = xmltree_text_new(nullptr, &s.doc->node);
        if (!target) return;
        if (xmltree_node_appendchild(cursor, &target->node) != 0) {
            object_free(target);
            return;
        }
    }
    // Pieces for the node already being gathered go straight to the append.
    if (s.pending != target) {
        flush(s);
        s.pending = target;
        // The target may have been flushed before. With text a, an instruction and text b, the
        // instruction adds no node, so the last child is still the text a. Loading its data first
        // gives ab; without that the next flush would leave only b.
        s.pending_text = charnode_data(target);
    }
    s.pending_text.append(text, n);
}

void on_comment(void *ud, const XML_Char *data) {
    parse_state &s = state_of(ud);
    // Text before the comment is stored now. Text after it finds a comment as the last child and
    // so starts a new node.
    flush(s);
    if (t_xmltree_comment *c = xmltree_comment_new(data ? data : "", &s.doc->node)) append_to_cursor(s, &c->node);
}

void on_instruction(void *ud, const XML_Char *target, const XML_Char *data) {
    parse_state &s = state_of(ud);
    flush(s);
    // An instruction is kept in the document's fields, not as a node: a later one replaces an
    // earlier one, and its place in the text is not recorded.
    s.doc->pi = 1;
    s.doc->pitarget = gensym(target ? target : "");
    s.doc->pidata = gensym(data ? data : "");
}

// Document type declarations and everything else are left out.
void on_other(void *, const XML_Char *, int) {}

// Posts two lines: the reason with its byte offset, then the line number with the text found
// there. It must run before XML_ParserFree, since the position and the error code come from the
// parser.
void report_failure(parse_state &s, const char *text, long length, const char *path) {
    XML_Index at = XML_GetCurrentByteIndex(s.parser);
    // Expat gives -1 when it has no position. Holding the offset between 0 and length keeps the
    // count and the substring below inside the text.
    if (at < 0) at = 0;
    if (at > length) at = length;
    const char *why = s.too_deep ? "elements nested too deeply" : XML_ErrorString(XML_GetErrorCode(s.parser));
    if (!why) why = "unknown error";
    if (path)
        object_error(nullptr, "xmltree_document: error reading file %s at byte offset %d / %s", path,
                     static_cast<int>(at), why);
    else
        object_error(nullptr, "xmltree_document: error reading buffer at byte offset %d / %s", static_cast<int>(at),
                     why);
    const std::string_view whole(text, static_cast<std::size_t>(length));
    const int line = 1 + static_cast<int>(std::count(whole.begin(), whole.begin() + at, '\n'));
    // The text is shown from the offset onward, not from the start of its line.
    const std::string_view rest = whole.substr(static_cast<std::size_t>(at));
    // The explicit length 3 makes the zero byte one of the characters to stop at; the literal
    // alone would end before it.
    std::size_t end = rest.find_first_of(std::string_view("\r\n\0", 3));
    if (end == std::string_view::npos) end = rest.size();
    end = qor::kernel::utf8_cut_length(rest.data(), end, kReportLineMax);
    const std::string shown(rest.substr(0, end));
    object_error(nullptr, "line (%d): %s", line, shown.c_str());
}

// --- Writing ----------------------------------------------------------------------------------

void tabs(std::string &out, long level) {
    // Cast to an unsigned size, a negative level would become a huge count.
    if (level > 0) out.append(static_cast<std::size_t>(level), '\t');
}

bool is_blank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
// Vertical tab and form feed are trimmed only at the end of a line; at its start they count as
// text.
bool is_trailing_blank(char c) { return is_blank(c) || c == '\v' || c == '\f'; }

// Puts each line of the data on a line of its own, trimmed and indented. At level 1, data of two
// blanks, "one", a blank, two line feeds and "two" gives a tab and "one", then a tab and "two".
// Data made only of blanks writes nothing.
void render_text(std::string &out, std::string_view data, long level, unsigned max_char) {
    std::size_t i = 0;
    while (i < data.size() && is_blank(data[i])) ++i;
    // Here i stands on a character that is not blank, so end moves past it and each pass advances.
    // The skip at the bottom runs across line breaks as well, which is why empty lines vanish.
    while (i < data.size()) {
        std::size_t end = i;
        while (end < data.size() && data[end] != '\n' && data[end] != '\r') ++end;
        std::size_t last = end;
        while (last > i && is_trailing_blank(data[last - 1])) --last;
        tabs(out, level);
        // Line breaks are already cut away, so the false matters only for tabs inside the line,
        // which stay as they are.
        append_entities(out, data.data() + i, last - i, false, max_char);
        out += '\n';
        i = end;
        while (i < data.size() && is_blank(data[i])) ++i;
    }
}

// linklist_funall hands its callback a single pointer, so this bundles the output, the level of
// the visited nodes and the highest character the encoding can hold.
struct render_walk {
    std::string *out;
    long level;
    unsigned max_char;
};

// Declared ahead because render and render_child call each other.
void render(std::string &out, t_xmltree_node *x, long level, unsigned max_char);

t_atom_long render_attribute(void *item, void *arg) {
    auto *w = static_cast<render_walk *>(arg);
    auto *a = static_cast<t_xmltree_node *>(item);
    if (!a) return 0;
    std::string value;
    // A value held as atoms becomes text first, so the entities apply to both kinds of value.
    append_value_text(value, a);
    *w->out += ' ';
    *w->out += a->name ? a->name->name : "";
    *w->out += "=\"";
    append_entities(*w->out, value.data(), value.size(), true, w->max_char);
    *w->out += '"';
    return 0;
}

t_atom_long render_child(void *item, void *arg) {
    auto *w = static_cast<render_walk *>(arg);
    if (item) render(*w->out, static_cast<t_xmltree_node *>(item), w->level, w->max_char);
    return 0;
}

// Writes one node and everything below it. Text, comment and CDATA nodes are recognised by type; a
// node of another type is written as an element.
void render(std::string &out, t_xmltree_node *x, long level, unsigned max_char) {
    const names &s = syms();
    if (x->type == s.text) {
        render_text(out, charnode_data(reinterpret_cast<t_xmltree_charnode *>(x)), level, max_char);
        return;
    }
    if (x->type == s.comment || x->type == s.cdata) {
        const bool comment = x->type == s.comment;
        tabs(out, level);
        // The data goes out without entities, which XML does not recognise inside comments and
        // CDATA sections. Its line breaks and blanks are kept too, unlike those of a text node.
        out += comment ? "<!--" : "<![CDATA[";
        out += charnode_data(reinterpret_cast<t_xmltree_charnode *>(x));
        out += comment ? "-->\n" : "]]>\n";
        return;
    }
    // The start tag is built whole, however long its attributes are.
    const char *tag = x->name ? x->name->name : "";
    tabs(out, level);
    out += '<';
    out += tag;
    render_walk attrs{&out, level, max_char};
    if (x->attributes) linklist_funall(x->attributes, render_attribute, &attrs);
    // The child list is walked below on the strength of this test.
    if (!xmltree_node_haschildnodes(x)) {
        out += " />\n";
        return;
    }
    out += ">\n";
    // Text children are indented like elements: an element a holding "hi" at level 0 takes three
    // lines, with a tab before "hi".
    render_walk children{&out, level + 1, max_char};
    linklist_funall(x->childnodes, render_child, &children);
    tabs(out, level);
    out += "</";
    out += tag;
    out += ">\n";
}

// Latin-1 holds code points up to 255 and ASCII up to 127. The Unicode encodings hold them all.
unsigned max_char_of(symbol *encoding) {
    if (encoding == syms().latin1) return 0xFF;
    if (encoding == syms().ascii) return 0x7F;
    return kAnyChar;
}

// The document's text in its recorded encoding.
long document_bytes(t_xmltree_document *x, std::string &bytes) {
    const names &s = syms();
    // A converter still on the document may belong to another encoding, so it is dropped before
    // the choice is made anew.
    if (x->converter) object_free(x->converter);
    x->converter = nullptr;
    symbol *encoding = x->encoding ? x->encoding : s.utf8;
    // Rendering produces UTF-8, so only another encoding needs a converter.
    if (encoding != s.utf8) x->converter = charset_converter_new(s.utf8, encoding);
    std::string text;
    if (x->header) {
        text += "<?xml version=\"1.0\" encoding=\"";
        text += encoding->name;
        text += "\" standalone=\"yes\"?>\n\n";
    }
    if (x->pi) {
        text += "<?";
        text += x->pitarget ? x->pitarget->name : "";
        text += ' ';
        text += x->pidata ? x->pidata->name : "";
        text += "?>\n\n";
    }
    // Without a converter the text stays UTF-8, and no character has to be replaced. The document
    // node is not written itself; its children start at level 0.
    render_walk top{&text, 0, x->converter ? max_char_of(encoding) : kAnyChar};
    if (x->node.childnodes) linklist_funall(x->node.childnodes, render_child, &top);
    long result = 0;
    // Converting the whole text in one call means that no character is split between two calls.
    if (x->converter && !text.empty()) {
        char *converted = nullptr;
        long n = 0;
        result = charset_converter_convert(x->converter, text.data(), static_cast<long>(text.size()), &converted, &n);
        // The converted block is freed just below, so its contents are copied. If the conversion
        // fails, bytes keeps what it held.
        if (result == 0 && converted) bytes.assign(converted, static_cast<std::size_t>(n));
        if (converted) sysmem_freeptr(converted);
    } else {
        bytes = std::move(text);
    }
    if (x->converter) object_free(x->converter);
    x->converter = nullptr;
    return result;
}

// sysfile_write puts the number of bytes written into count, so a short write is an error even
// when the call itself reports none. Empty text succeeds without a write.
long write_bytes(t_filehandle file, std::string_view bytes) {
    int64_t count = static_cast<int64_t>(bytes.size());
    if (count && sysfile_write(file, &count, bytes.data()) != 0) return -1;
    if (count != static_cast<int64_t>(bytes.size())) return -1;
    return 0;
}

// --- Console listing --------------------------------------------------------------------------

std::string cut(const std::string &text, std::size_t max) {
    // max counts bytes. The result can be a little shorter, so that no UTF-8 character is split.
    return text.substr(0, qor::kernel::utf8_cut_length(text.data(), text.size(), max));
}

// The line is an argument to %s, not the format, because names and values may contain percent
// signs.
void post_line(const std::string &line) { post("%s", cut(line, kListingLineMax).c_str()); }

// line is the start tag being built and is used only for attributes; walks over children pass null
// there.
struct print_walk {
    std::string *line;
    long level;
};

t_atom_long print_attribute(void *item, void *arg) {
    auto *w = static_cast<print_walk *>(arg);
    auto *a = static_cast<t_xmltree_node *>(item);
    if (!a) return 0;
    std::string value;
    append_value_text(value, a);
    *w->line += ' ';
    *w->line += a->name ? a->name->name : "";
    *w->line += "=\"";
    *w->line += cut(value, kListingValueMax);
    *w->line += '"';
    return 0;
}

t_atom_long print_child(void *item, void *arg) {
    auto *w = static_cast<print_walk *>(arg);
    // Recurses through the public function, which starts the next walk over children one level
    // deeper.
    if (item) xmltree_node_print(static_cast<t_xmltree_node *>(item), w->level);
    return 0;
}

// The range 9 to 13 covers tab, line feed, vertical tab, form feed and carriage return.
bool is_slurp_blank(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }

}  // namespace

void append_entities(std::string &out, const char *text, std::size_t length, bool attribute, unsigned max_char) {
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A continue in this switch belongs to the for loop and ends the work on this byte; a
        // break goes on to the encoding check below.
        switch (c) {
            case '"': out += "&quot;"; continue;
            case '&': out += "&amp;"; continue;
            case '<': out += "&lt;"; continue;
            case '>': out += "&gt;"; continue;
            case '\t':
            case '\n':
            case '\r':
                if (attribute) {
                    out += "&#" + std::to_string(c) + ';';
                    continue;
                }
                break;
            default: break;
        }
        // ASCII bytes fit every target, and without a limit the bytes of longer characters can
        // pass one by one, with no decoding.
        if (c < 0x80 || max_char >= kAnyChar) {
            out += static_cast<char>(c);
            continue;
        }
        // A character the target encoding may not hold.
        const std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        // The lead byte gives the length and the top bits, and each further byte adds six bits.
        // For é, the bytes C3 A9, 0x03 moves up to 0xC0 and 0x29 is added: 0xE9, or 233. For ASCII
        // it becomes character reference 233; for Latin-1 both bytes stay for the converter.
        unsigned cp = n == 4 ? c & 0x07 : n == 3 ? c & 0x0F : n == 2 ? c & 0x1F : c;
        // False for a stray continuation byte and for a character cut off by the end of the text.
        bool whole = n > 1 && i + n <= length;
        for (std::size_t k = 1; whole && k < n; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) whole = false;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Of a broken sequence just one byte is copied, and the scan resumes at the next, so that
        // a complete character right after it is still recognised.
        if (!whole || cp <= max_char) {
            out.append(text + i, whole ? n : 1);
        } else {
            out += "&#" + std::to_string(cp) + ';';
        }
        // Skips the bytes already handled; the loop's own step accounts for the remaining one.
        if (whole) i += n - 1;
    }
}

}  // namespace qor::formats::xml

using namespace qor::formats::xml;

extern "C" {

// --- Reading ----------------------------------------------------------------------------------

long xmltree_document_parse(t_xmltree_document *x, const char *text, long length, const char *path) {
    // Appends to whatever the document already holds; the reading functions here empty it
    // beforehand. After an error the nodes built so far stay in the tree.
    if (!x) return -1;
    // Null text counts as empty, which expat reports as an error because it finds no element.
    if (!text || length < 0) length = 0;
    x->cursor = &x->node;
    x->depth = 0;
    XML_Parser p = XML_ParserCreate(nullptr);
    if (!p) {
        object_error(nullptr, "xmltree_document: could not allocate memory for parser");
        return -4;
    }
    // What the parser hands over is UTF-8 whatever the document's encoding:
    // it is taken as it comes.
    if (x->converter) object_free(x->converter);
    x->converter = nullptr;
    parse_state s;
    s.doc = x;
    s.parser = p;
    XML_SetUserData(p, &s);
    // Nothing outside the text is ever read: no external entity is fetched,
    // no parameter entity expanded.
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetXmlDeclHandler(p, on_declaration);
    XML_SetElementHandler(p, on_start, on_end);
    XML_SetCharacterDataHandler(p, on_characters);
    XML_SetCommentHandler(p, on_comment);
    XML_SetCdataSectionHandler(p, on_cdata_start, on_cdata_end);
    XML_SetProcessingInstructionHandler(p, on_instruction);
    // The Expand form lets internal entities still arrive as character data; the plain default
    // handler would turn their expansion off.
    XML_SetDefaultHandlerExpand(p, on_other);
    XML_Status status = XML_STATUS_OK;
    const char *at = text ? text : "";
    long left = length;
    do {
        // XML_Parse takes an int length, so longer text goes in pieces of at most 1073741823
        // bytes: 3000000000 bytes make two full pieces and one of 852516354.
        const int chunk = static_cast<int>(std::min<long>(left, INT_MAX / 2));
        left -= chunk;
        // The last piece is marked final, which is when expat reports unclosed elements. The loop
        // tests at its end so that empty text gets this call as well.
        status = XML_Parse(p, at, chunk, left == 0);
        at += chunk;
    } while (status == XML_STATUS_OK && left > 0);
    // Stores the text gathered when a parse breaks off in the middle of an element; after a
    // complete parse the last end tag has done so already.
    flush(s);
    long result = 0;
    if (status != XML_STATUS_OK) {
        report_failure(s, text ? text : "", length, path);
        result = -1;
    }
    XML_ParserFree(p);
    // The cursor has a meaning only during a parse; left set, it could outlive the node it points
    // to.
    x->cursor = nullptr;
    return result;
}

long xmltree_document_read_frombuffer(t_xmltree_document *x, const char *text, long length) {
    if (!x) return -1;
    // The parser only appends, so the old content has to go first.
    xmltree_node_removeallchildren(&x->node);
    return xmltree_document_parse(x, text, length, nullptr);
}

// A null *holder receives a new document, which stays there for the caller even if reading then
// fails; an existing one is refilled.
long xmltree_document_readfile(const char *filename, t_path path, t_xmltree_document **holder) {
    if (!filename || !holder) return -1;
    t_filehandle f = nullptr;
    if (path_opensysfile(filename, path, &f, 1) != 0 || !f) return -1;
    if (!*holder) *holder = xmltree_document_new();
    t_xmltree_document *x = *holder;
    if (!x) {
        sysfile_close(f);
        return -1;
    }
    x->filename = gensym(filename);
    x->path = path;
    // A file that cannot be opened leaves the old content alone. From here on it is gone, even if
    // the read fails.
    xmltree_node_removeallchildren(&x->node);
    t_handle h = sysmem_newhandle(0);
    if (!h) {
        sysfile_close(f);
        object_error(nullptr, "xmltree_document: could not allocate buffer for reading file");
        return -1;
    }
    // Line ends become line feeds, but not in UTF-16 text, where those bytes
    // are halves of characters (the parser takes every line end anyway).
    unsigned char head[2] = {0, 0};
    int64_t got = 2;
    sysfile_read(f, &got, head);
    // The two bytes looked at must be read again as part of the text.
    sysfile_setpos(f, SYSFILE_FROMSTART, 0);
    // FE FF and FF FE are the UTF-16 byte order marks. Without a mark, a leading "<" is 3C 00 or
    // 00 3C, so a zero in either place also means wide text. Requiring got to be 2 keeps the
    // initial zeros of head from counting in a shorter file.
    const bool wide = got == 2 && ((head[0] == 0xFE && head[1] == 0xFF) || (head[0] == 0xFF && head[1] == 0xFE) ||
                                   head[0] == 0 || head[1] == 0);
    const long flags = wide ? TEXT_ENCODING_USE_FILE : TEXT_ENCODING_USE_FILE | TEXT_LB_UNIX;
    long result = sysfile_readtextfile_low(f, h, 0, flags);
    sysfile_close(f);
    if (result == 0) {
        char full[QOR_PATH_CHARS];
        // The full path serves only the error report; the bare name stands in when no path can be
        // built.
        if (path_topathname(path, filename, full) != 0) snprintf(full, sizeof full, "%s", filename);
        // The handle started out empty, so its block and size are taken only after the file has
        // been read into it.
        result = xmltree_document_parse(x, *h, sysmem_handlesize(h), full);
    }
    sysmem_freehandle(h);
    return result;
}

long xmltree_document_read(t_xmltree_document *x, symbol *filename) {
    if (!x) return -1;
    char name[QOR_PATH_CHARS] = "";
    t_path path = 0;
    t_fourcc type = 0;
    // Without a name the user is asked for a file, and -1 comes back if the dialog yields none.
    if (filename && filename->name && *filename->name) {
        qor::kernel::copy_cut(name, filename->name, std::strlen(filename->name), sizeof name - 1);
        if (locatefile_extended(name, &path, &type, nullptr, 0) != 0) return -1;
    } else if (interface_open_dialog(name, &path, &type, nullptr, 0) != 0) {
        return -1;
    }
    // x is not null here, so this document is refilled and no new one is made.
    return xmltree_document_readfile(name, path, &x);
}

// --- Writing ----------------------------------------------------------------------------------

char *xmltree_convert_entities(const char *text, long *len) {
    if (!text) return nullptr;
    // Without a positive length, text must end in a zero byte.
    const std::size_t n = len && *len > 0 ? static_cast<std::size_t>(*len) : std::strlen(text);
    const std::string_view in(text, n);
    // Null tells the caller to go on using its own text, and it also comes back when memory runs
    // out. A block that is returned belongs to the caller.
    if (in.find_first_of("\"&<>") == std::string_view::npos) return nullptr;
    std::string out;
    append_entities(out, text, n, false, kAnyChar);
    char *block = sysmem_newptr(static_cast<long>(out.size()) + 1);
    if (!block) return nullptr;
    std::memcpy(block, out.c_str(), out.size() + 1);
    // The terminator is not counted: "a<b" goes from 3 to 6 bytes.
    if (len) *len = static_cast<long>(out.size());
    return block;
}

long xmltree_node_encode_and_write(t_xmltree_node *x, t_filehandle file, long *len, const char *text) {
    if (!file || !len || !text || *len < 0) return -1;
    t_xmltree_document *doc = owner_document(x);
    // Without a converter the text is written as it is, and len receives the number of bytes
    // written.
    if (!doc || !doc->converter) {
        int64_t count = *len;
        const long err = count ? sysfile_write(file, &count, text) : 0;
        *len = static_cast<long>(count);
        return err;
    }
    if (*len == 0) return 0;
    char *converted = nullptr;
    long n = 0;
    if (charset_converter_convert(doc->converter, const_cast<char *>(text), *len, &converted, &n) != 0) {
        if (converted) sysmem_freeptr(converted);
        return -1;
    }
    const long err = write_bytes(file, std::string_view(converted ? converted : "", static_cast<std::size_t>(n)));
    // len now counts converted bytes: é takes two in UTF-8 but one in Latin-1. After a failure it
    // keeps the length of the text.
    if (err == 0) *len = n;
    if (converted) sysmem_freeptr(converted);
    return err;
}

long xmltree_node_write(t_xmltree_node *x, t_filehandle file, long level) {
    if (!x || !file) return -1;
    t_xmltree_document *doc = owner_document(x);
    std::string text;
    // The limit depends on the same converter that xmltree_node_encode_and_write looks for, so
    // characters are replaced only when the text is going to be converted.
    render(text, x, level, doc && doc->converter ? max_char_of(doc->encoding) : kAnyChar);
    long n = static_cast<long>(text.size());
    return xmltree_node_encode_and_write(x, file, &n, text.c_str());
}

long xmltree_document_write(t_xmltree_document *x, symbol *filename) {
    if (!x) return -1;
    char name[QOR_PATH_CHARS] = "untitled.xml";
    t_path path = 0;
    t_fourcc type = kText;
    if (filename && filename->name && *filename->name) {
        qor::kernel::copy_cut(name, filename->name, std::strlen(filename->name), QOR_FILENAME_CHARS - 1);
    } else if (interface_saveasdialog_extended(name, &path, &type, &kText, 1) != 0) {
        return 0;
    }
    t_filehandle f = nullptr;
    if (path_createsysfile(name, path, kText, &f) != 0 || !f) {
        object_error(nullptr, "xmltree_document_write: could not open file %s", name);
        return -1;
    }
    x->filename = gensym(name);
    x->path = path;
    std::string bytes;
    long result = document_bytes(x, bytes);
    if (result == 0) result = write_bytes(f, bytes);
    if (result == 0) {
        int64_t end = 0;
        sysfile_getpos(f, &end);
        // Ends the file where the new text ends, so that nothing longer remains behind it.
        result = sysfile_seteof(f, end);
    }
    sysfile_close(f);
    return result;
}

long xmltree_document_write_tobuffer(t_xmltree_document *x, char **text, long *length, long flags) {
    if (!x || !text || !length) return -1;
    std::string bytes;
    if (document_bytes(x, bytes) != 0) return -1;
    // The terminator becomes part of the bytes and is counted in length; without the flag the
    // block has none.
    if (flags & XMLTREE_WRITE_NULLTERMINATE) bytes += '\0';
    // At least one byte is requested, so that an empty result still yields a block. The caller
    // owns it.
    char *block = sysmem_newptr(static_cast<long>(std::max<std::size_t>(bytes.size(), 1)));
    if (!block) return -1;
    if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
    *text = block;
    *length = static_cast<long>(bytes.size());
    return 0;
}

long xmltree_document_write_buffer(t_xmltree_document *x, object *string) {
    // The class is checked by name because the cast below relies on it.
    if (!x || !string || object_classname(string) != gensym("string")) return -1;
    std::string bytes;
    const long result = document_bytes(x, bytes);
    if (result != 0) return result;
    // The length is passed along because UTF-16 text contains zero bytes.
    string_replace_len(reinterpret_cast<t_string *>(string), bytes.data(), static_cast<long>(bytes.size()));
    return 0;
}

// --- Console listing and text gathering -------------------------------------------------------

void xmltree_node_print(t_xmltree_node *x, long level) {
    if (!x) return;
    // Four blanks per level; a negative level counts as 0.
    const std::string indent(static_cast<std::size_t>(std::max(level, 0L)) * 4, ' ');
    const char *name = x->name ? x->name->name : "";
    std::string line = indent + "<" + name;
    print_walk attrs{&line, level};
    if (x->attributes) linklist_funall(x->attributes, print_attribute, &attrs);
    if (!xmltree_node_haschildnodes(x)) {
        // A node without children takes one line. The data of text, comment and CDATA nodes is not
        // listed, only their names.
        post_line(line + " />");
        return;
    }
    post_line(line + ">");
    print_walk children{nullptr, level + 1};
    linklist_funall(x->childnodes, print_child, &children);
    post_line(indent + "</" + name + ">");
}

long xmltree_document_print(t_xmltree_document *x) {
    if (!x) return -1;
    print_walk top{nullptr, 0};
    if (x->node.childnodes) linklist_funall(x->node.childnodes, print_child, &top);
    return 0;
}

t_atom_long xml_textslurp(void *node, void *accum) {
    auto *x = static_cast<t_xmltree_node *>(node);
    auto *acc = static_cast<t_xmltree_textaccum *>(accum);
    // Other node types are passed over and leave the accumulator untouched, as does a buffer
    // without room.
    if (!x || !acc || !acc->text || acc->size <= 0 || x->name != syms().text || x->type != syms().text) return 0;
    const std::string_view data = charnode_data(reinterpret_cast<t_xmltree_charnode *>(x));
    if (data.empty() || data.find("TEXT_HERE") != std::string_view::npos) return 0;
    std::size_t i = 0;
    while (i < data.size() && is_slurp_blank(static_cast<unsigned char>(data[i]))) ++i;
    if (i == data.size()) return 0;
    // Brings used into the range 0 to size - 1, so that the terminator below always has a place.
    long used = std::clamp(acc->used, 0L, acc->size - 1);
    // A blank separates this text from that of earlier nodes. With size 8 and "ab" stored, adding
    // "c", two blanks, "d", a blank and "e" gives "ab c d " and used 7: the e no longer fits,
    // since the last byte is kept for the terminator.
    if (used > 0 && used + 1 < acc->size) acc->text[used++] = ' ';
    bool in_run = false;
    for (; i < data.size() && used + 1 < acc->size; ++i) {
        const char c = data[i];
        // Only the first blank of a run is stored, so line breaks and indentation shrink to one
        // blank.
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (in_run) continue;
            in_run = true;
            acc->text[used++] = ' ';
            continue;
        }
        in_run = false;
        acc->text[used++] = c == '"' ? '\'' : c;
    }
    acc->text[used] = '\0';
    acc->used = used;
    return 0;
}

}  // extern "C"
