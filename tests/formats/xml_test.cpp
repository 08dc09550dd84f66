// XML trees: the document model, reading with expat, writing with
// indentation, node values, round trips of real-world files and the replay
// of the fuzz corpus.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "corpus_replay.h"
#include "fuzz/xml_roundtrip.h"
#include "qor/qor.h"
#include "quiet_core_table.h"
#include "test_support.h"

using qor::test::console;
using qor::test::core_table_scope;
using qor::fuzz::xml_parse;
using qor::fuzz::xml_text;

namespace {

// gensym gives one symbol per spelling, so two calls with the same text return the same pointer.
// That is why the tests, and describe below, compare symbols with plain pointer equality instead
// of strcmp.
symbol *S(const char *s) { return gensym(s); }

// A message of the direct-call kind, and an object made by class name; both
// pass eight pointer-sized arguments.
long call(void *x, const char *selector, const void *a = nullptr, const void *b = nullptr) {
    // The result travels as a long. The message test casts the answer of "createelement" back to a
    // node pointer, so long must be as wide as a pointer here. The const_casts only let string
    // literals and symbols pass through the untyped arguments.
    return reinterpret_cast<long>(object_method_imp(x, S(selector), const_cast<void *>(a), const_cast<void *>(b),
                                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
}
void *make(const char *classname, const void *a = nullptr) {
    // Only the first constructor argument is passed on; the rest are null. For "xmltree_text" that
    // argument is the C string that becomes the node's data.
    return object_new_imp(S("nobox"), S(classname), const_cast<void *>(a), nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr);
}

// A fresh document, freed at the end of the scope.
struct doc_holder {
    t_xmltree_document *d = xmltree_document_new();
    // Nodes linked into the tree are left to this call. A test that makes a node and never links
    // it, such as lone or other below, has to free that node itself.
    ~doc_holder() { object_free(d); }
    // The document embeds its node as a member, as text, comment and attribute objects do, so
    // those need "&x->node". An element pointer is accepted wherever a node is wanted.
    t_xmltree_node *node() { return &d->node; }
    // Creating an element does not link it, hence the append. With no parent given it goes under
    // the document itself, so a second call without a parent makes a sibling of the first root.
    t_xmltree_element *element(const char *tag, t_xmltree_node *parent = nullptr) {
        t_xmltree_element *e = xmltree_document_createelement(d, S(tag));
        xmltree_node_appendchild(parent ? parent : node(), e);
        return e;
    }
    // Unlike element, this has no default parent: the caller must name the element that is to hold
    // the text.
    t_xmltree_text *text(const char *t, t_xmltree_node *parent) {
        t_xmltree_text *n = xmltree_document_createtextnode(d, t);
        xmltree_node_appendchild(parent, &n->node);
        return n;
    }
};

// Follows the forward links only and puts a space after each name, the last one too, so three
// children give "a b c ". Tests that change the tree check previoussibling, parent and lastchild
// separately, since a broken back link would not show here.
std::string names_of_children(t_xmltree_node *x) {
    std::string s;
    for (t_xmltree_node *c = x->firstchild; c; c = c->nextsibling) s += c->name->name + std::string(" ");
    return s;
}

// A zero count with a null pointer asks the library to allocate the text, which is then ours to
// free. Passing a count and a buffer instead selects the copying form that the caller-buffer test
// uses. A node without a value gives an empty string.
std::string value_text(t_xmltree_node *x) {
    long n = 0;
    char *t = nullptr;
    xmltree_node_getnodevalasstring(x, &n, &t);
    std::string s = t ? t : "";
    sysmem_freeptr(t);
    return s;
}

// Takes a path object so that the round trip can pass directory entries directly.
std::string file_bytes(const std::filesystem::path &p) { return qor::test::read_file(p.string()); }

// The elements, attributes and text (blank runs as one space) of a tree.
void describe(t_xmltree_node *x, std::string &out) {
    if (x->type == S("text")) {
        std::string t;
        const char *data = reinterpret_cast<t_xmltree_charnode *>(x)->data;
        for (char c : std::string(data ? data : "")) {
            const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
            // A blank is dropped at the very start and after another blank. Together with the
            // trimming after the loop, "\n  a \n b " becomes "a b".
            if (blank && (t.empty() || t.back() == ' ')) continue;
            t += blank ? ' ' : c;
        }
        while (!t.empty() && t.back() == ' ') t.pop_back();
        // Text that was only blanks adds nothing, so the line breaks that a reader turns into text
        // nodes between elements do not count as a difference.
        if (!t.empty()) out += "[" + t + "]";
        return;
    }
    // Comment and CDATA data are taken byte for byte, as the writer does not reformat them.
    if (x->type == S("comment") || x->type == S("cdata")) {
        out += x->type->name + std::string("{") + reinterpret_cast<t_xmltree_charnode *>(x)->data + "}";
        return;
    }
    out += "<" + std::string(x->name->name);
    // An element may have no attribute list at all, so the pointer is tested on each pass before
    // the size is asked for. Attributes are listed in stored order, which makes a changed order a
    // difference.
    for (long i = 0; x->attributes && i < linklist_getsize(x->attributes); ++i) {
        auto *a = static_cast<t_xmltree_node *>(linklist_getindex(x->attributes, i));
        out += " " + std::string(a->name->name) + "=" + value_text(a);
    }
    out += ">";
    for (t_xmltree_node *c = x->firstchild; c; c = c->nextsibling) describe(c, out);
    // The end mark needs no name; it is there so that <a><b></></> and <a></><b></> stay different
    // strings.
    out += "</>";
}

// Starts at the document's children, since the document node is not an element. Encoding,
// declaration and processing instruction are therefore not part of the comparison.
std::string describe(t_xmltree_document *d) {
    std::string s;
    for (t_xmltree_node *c = d->node.firstchild; c; c = c->nextsibling) describe(c, s);
    return s;
}

}  // namespace

// --- Writing ----------------------------------------------------------------------------------

TEST(XmlWrite, TreesWriteInTheCanonicalForm) {
    struct tree_case {
        const char *what;
        // A plain function pointer is enough because the lambdas in the table capture nothing and
        // get all they need from the holder.
        void (*build)(doc_holder &);
        const char *expected;
    };
    // Every expected text ends in a line break, and an element without children closes itself as
    // "<a />". One that has a text child keeps its start and end tags even when that text writes
    // nothing.
    const tree_case cases[] = {
        {"element holding a text", [](doc_holder &h) { h.text("hello", h.element("a")); }, "<a>\n\thello\n</a>\n"},
        {"empty element", [](doc_holder &h) { h.element("a"); }, "<a />\n"},
        {"attribute entities, apostrophe kept",
         [](doc_holder &h) {
             t_xmltree_element *a = h.element("a");
             xmltree_element_setattribute_sym(a, S("t"), S("a<b"));
             // Values are written between double quotes, so an inner double quote must become an
             // entity while the apostrophe can stand as it is.
             xmltree_element_setattribute_sym(a, S("q"), S("\"it's\" & >"));
         },
         "<a t=\"a&lt;b\" q=\"&quot;it's&quot; &amp; &gt;\" />\n"},
        {"tabs and line breaks in an attribute survive a reader",
         [](doc_holder &h) { xmltree_element_setattribute_sym(h.element("a"), S("t"), S("x\ty\nz")); },
         "<a t=\"x&#9;y&#10;z\" />\n"},
        {"nesting indents by one tab a level",
         [](doc_holder &h) {
             // The inner call runs first, so "a" is made under the document and "b" under it. The
             // text then sits three levels down, below a, b and c, and is written after three
             // tabs.
             t_xmltree_element *b = h.element("b", h.element("a"));
             h.text("deep", h.element("c", b));
         },
         "<a>\n\t<b>\n\t\t<c>\n\t\t\tdeep\n\t\t</c>\n\t</b>\n</a>\n"},
        {"text lines lose their blanks, blank lines vanish",
         [](doc_holder &h) { h.text("\n   one  \t\n\n\t  two < 3\r\n   \n", h.element("a")); },
         "<a>\n\tone\n\ttwo &lt; 3\n</a>\n"},
        {"whitespace-only text writes nothing", [](doc_holder &h) { h.text(" \n\t ", h.element("a")); },
         "<a>\n</a>\n"},
        {"comment and CDATA keep their data",
         [](doc_holder &h) {
             t_xmltree_element *a = h.element("a");
             // No entities are used in these two: a reader does not expand them inside a comment
             // or a CDATA section, so escaping "<" here would change the data.
             xmltree_node_appendchild(a, &xmltree_document_createcomment(h.d, " a < b ")->node);
             xmltree_node_appendchild(a, &xmltree_document_createcdatasection(h.d, "x < y & z")->node);
         },
         "<a>\n\t<!-- a < b -->\n\t<![CDATA[x < y & z]]>\n</a>\n"},
        {"an element's own value is not written",
         [](doc_holder &h) { xmltree_node_nodevalue_long(h.element("a"), 5); }, "<a />\n"},
        {"declaration and processing instruction",
         [](doc_holder &h) {
             // The declaration and the instruction are set on the document and never appended as
             // nodes. The writer puts them ahead of the root, each followed by an empty line, with
             // the encoding name in lower case.
             xmltree_document_createheader(h.d, S("UTF-8"));
             xmltree_document_createprocessinginstruction(h.d, S("xml-stylesheet"), S("href=\"s.css\""));
             h.element("a");
         },
         "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n\n<?xml-stylesheet href=\"s.css\"?>\n\n"
         "<a />\n"},
        {"an encoding not known writes no declaration",
         [](doc_holder &h) {
             // Only the declaration is lost for an unknown encoding; the tree is still written.
             xmltree_document_createheader(h.d, S("koi8-r"));
             h.element("a");
         },
         "<a />\n"},
    };
    for (const tree_case &c : cases) {
        // A new document for each case, so nothing built by one case reaches the next.
        doc_holder h;
        c.build(h);
        EXPECT_EQ(xml_text(h.d), c.expected) << c.what;
    }
}

TEST(XmlWrite, OtherEncodingsAreWrittenInThemAndReadBack) {
    doc_holder h;
    // The encoding set here decides the bytes of the whole output, not just the name in the
    // declaration.
    xmltree_document_createheader(h.d, S("iso-8859-1"));
    t_xmltree_element *a = h.element("a");
    // Strings go in as UTF-8 whatever the document's encoding is. The euro sign is U+20AC, which
    // is 8364 in decimal, and the CJK character U+4E00 is 19968; those are the numbers in the
    // references expected below.
    xmltree_element_setattribute_sym(a, S("t"), S("caf\xc3\xa9 \xe2\x82\xac"));  // "café €"
    h.text("\xc3\xa9t\xc3\xa9 \xe4\xb8\x80", a);                            // "été 一"
    const std::string bytes = xml_text(h.d);
    // é is one Latin-1 byte; the euro sign and the CJK character, which
    // Latin-1 cannot hold, are character references.
    EXPECT_EQ(bytes,
              "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"yes\"?>\n\n"
              "<a t=\"caf\xe9 &#8364;\">\n\t\xe9t\xe9 &#19968;\n</a>\n");

    doc_holder back;
    // The length is passed along with the bytes, which are Latin-1 at this point and not valid
    // UTF-8. The parser learns the encoding from the declaration.
    ASSERT_EQ(xmltree_document_parse(back.d, bytes.data(), static_cast<long>(bytes.size()), nullptr), 0);
    EXPECT_EQ(back.d->encoding, S("iso-8859-1"));
    EXPECT_EQ(back.d->header, 1);
    t_xmltree_node *root = back.d->node.firstchild;
    // Reading turns both the single byte and the character reference back into UTF-8, so the tree
    // in memory looks the same as before the write.
    EXPECT_EQ(value_text(&xmltree_element_getattributenode(root, S("t"))->node), "caf\xc3\xa9 \xe2\x82\xac");
    // The text node read back also holds the line breaks and the tab added by the first write. The
    // second write trims them and adds its own, so the bytes do not grow.
    EXPECT_EQ(xml_text(back.d), bytes);

    // UTF-16 text, with the characters that share bytes with line ends.
    doc_holder wide;
    xmltree_document_createheader(wide.d, S("utf-16"));
    // These are U+010D, U+010A and U+4E00. In UTF-16 their low bytes are 0D, 0A and 00, so
    // splitting lines or looking for the end of the text byte by byte would cut inside a
    // character.
    wide.text("\xc4\x8d \xc4\x8a \xe4\xb8\x80", wide.element("w"));  // č Ċ 一
    const std::string wbytes = xml_text(wide.d);
    // High byte first and no byte order mark. The explicit length of 4 is needed because the
    // expected text contains zero bytes, at which a plain C string would end.
    EXPECT_EQ(wbytes.substr(0, 4), std::string("\0<\0?", 4));
    const std::string folder = qor::test::scratch_folder("xml_utf16");
    const std::string file = folder + "/wide.xml";
    // Binary mode keeps the bytes unchanged, and the temporary stream is closed at the end of this
    // statement, so the file is complete before it is read.
    std::ofstream(file, std::ios::binary) << wbytes;
    t_xmltree_document *read = nullptr;
    t_path path = 0;
    char name[QOR_FILENAME_CHARS];
    // Splits the full path into a folder id and a bare name, the two parts that
    // xmltree_document_readfile takes.
    ASSERT_EQ(path_frompathname(file.c_str(), &path, name), 0);
    // With a null document pointer the call makes a new document and hands it over, so this test
    // has to free it.
    ASSERT_EQ(xmltree_document_readfile(name, path, &read), 0);
    // Root element, then its only child. The data includes the line break and tab that the writer
    // put around the text, because reading keeps whitespace.
    auto *text = reinterpret_cast<t_xmltree_charnode *>(read->node.firstchild->firstchild);
    EXPECT_STREQ(text->data, "\n\t\xc4\x8d \xc4\x8a \xe4\xb8\x80\n");
    object_free(read);
}

TEST(XmlWrite, AStartTagLongerThanAnyBufferIsWrittenWhole) {
    doc_holder h;
    t_xmltree_element *a = h.element("a");
    // Three values of this size make one start tag of more than 60000 bytes.
    const std::string big(20000, 'v');
    for (int i = 0; i < 3; ++i)
        xmltree_element_setattribute_sym(a, S(("k" + std::to_string(i)).c_str()), S(big.c_str()));
    const std::string text = xml_text(h.d);
    // The sum is 2 bytes for "<a", three times 6 + 20000 for the attributes and 4 for " />\n",
    // which is 60024. A cut anywhere in the tag would change it.
    EXPECT_EQ(text.size(), std::string("<a").size() + 3 * (std::string(" k0=\"\"").size() + big.size()) + 4);
    doc_holder back;
    ASSERT_EQ(xmltree_document_parse(back.d, text.data(), static_cast<long>(text.size()), nullptr), 0);
    // This getter returns the first word of a value. The value has no blanks, so here the first
    // word is all of it.
    EXPECT_EQ(xmltree_element_getattribute_sym(back.d->node.firstchild, S("k2")), S(big.c_str()));
}

TEST(XmlWrite, ToMemoryToAStringObjectAndToAFile) {
    doc_holder h;
    h.text("hi", h.element("a"));

    char *text = nullptr;
    long length = 0;
    // The call allocates the buffer and reports its length; the caller frees it. Without a flag
    // the length covers the 13 bytes of text alone.
    ASSERT_EQ(xmltree_document_write_tobuffer(h.d, &text, &length, 0), 0);
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(length)), "<a>\n\thi\n</a>\n");
    sysmem_freeptr(text);
    ASSERT_EQ(xmltree_document_write_tobuffer(h.d, &text, &length, XMLTREE_WRITE_NULLTERMINATE), 0);
    // With the flag the terminator is counted as well: 13 bytes of text plus one zero byte at
    // index 13.
    EXPECT_EQ(length, 14);
    EXPECT_EQ(text[13], '\0');
    sysmem_freeptr(text);

    // One node and its subtree at a level, into memory.
    t_handle mem = sysmem_newhandle(0);
    t_filehandle fh = nullptr;
    // The handle starts with size zero, so the file on top of it must be opened with permission to
    // grow.
    ASSERT_EQ(sysfile_openhandle(mem, SYSFILE_WRITE | SYSFILE_GROW, &fh), 0);
    // The last argument is the starting level. At 1, every line of the subtree gets one more tab
    // than in the document's own output.
    EXPECT_EQ(xmltree_node_write(h.d->node.firstchild, fh, 1), 0);
    sysfile_close(fh);
    // Closing the file leaves the handle to us. Its size is the length of the text, and that size
    // has to be used here instead of looking for a terminator.
    EXPECT_EQ(std::string(*mem, static_cast<std::size_t>(sysmem_handlesize(mem))), "\t<a>\n\t\thi\n\t</a>\n");
    sysmem_freehandle(mem);

    long n = 0;
    // Null means that nothing had to be converted and the caller can go on with its own text. An
    // apostrophe is not a reason to convert.
    EXPECT_EQ(xmltree_convert_entities("plain 'text'", &n), nullptr);
    // The count works both ways: it goes in as the number of bytes to read and comes out as the
    // length of the result. "a&b" is 3 bytes, "a&amp;b" is 7.
    n = 3;
    char *converted = xmltree_convert_entities("a&b<c", &n);  // the first three bytes
    ASSERT_NE(converted, nullptr);
    EXPECT_STREQ(converted, "a&amp;b");
    EXPECT_EQ(n, 7);
    sysmem_freeptr(converted);

    // The old content is longer than the new text, so a write that only copied over the start
    // would leave a tail behind.
    t_string *s = string_new("old text that is longer");
    EXPECT_EQ(call(h.d, "write_buffer", s), 0);
    EXPECT_STREQ(string_getptr(s), "<a>\n\thi\n</a>\n");
    object_free(s);

    // A name alone is made in the default folder; a full path name there too.
    const std::string folder = qor::test::scratch_folder("xml_write");
    const std::string file = folder + "/out.xml";
    std::ofstream(file) << std::string(500, 'x');  // a longer old file is cut
    // The target is an old file of 500 bytes while the new text has 13, so the comparison below
    // fails if the file is not shortened.
    EXPECT_EQ(xmltree_document_write(h.d, S(file.c_str())), 0);
    EXPECT_EQ(file_bytes(file), "<a>\n\thi\n</a>\n");
    EXPECT_EQ(h.d->path, 0);

    // Read back by name through the search.
    doc_holder back;
    EXPECT_EQ(call(back.d, "read", S(file.c_str())), 0);
    EXPECT_EQ(xml_text(back.d), "<a>\n\thi\n</a>\n");
    // The document keeps the bare file name, although it was read by its full path.
    EXPECT_EQ(object_attr_getsym(back.d, S("filename")), S("out.xml"));
}

TEST(XmlWrite, DialogsCancelledAndFilesMissing) {
    // The console is declared before the scope that holds its address, so that it is destroyed
    // after it. The other tests that listen keep the same order.
    console heard;
    core_table_scope scope(&heard);
    doc_holder h;
    h.element("a");
    // No dialog is there to answer: as cancelled.
    EXPECT_EQ(xmltree_document_write(h.d, nullptr), 0);
    // A cancelled read returns -1, unlike the cancelled write above, which returns 0. A file that
    // cannot be found gives -1 as well.
    EXPECT_EQ(xmltree_document_read(h.d, nullptr), -1);
    EXPECT_EQ(xmltree_document_read(h.d, S("surely-no-such-file-here.xml")), -1);
    const std::string folder = qor::test::scratch_folder("xml_nowrite");
    // The "missing" folder is not created by this test, so opening the file for writing fails.
    const std::string file = folder + "/missing/out.xml";
    EXPECT_EQ(xmltree_document_write(h.d, S(file.c_str())), -1);
    // Stops the test when nothing was reported, as back() on an empty list is undefined.
    ASSERT_FALSE(heard.lines().empty());
    EXPECT_EQ(heard.lines().back(), "xmltree_document_write: could not open file " + file);
}

// --- Reading ----------------------------------------------------------------------------------

TEST(XmlParse, BuildsTheTreeWithWhitespaceAsText) {
    doc_holder h;
    // One input with all the kinds of content: declaration, processing instruction, document type,
    // both quote styles, an entity, a comment and a CDATA section.
    const std::string in =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<?app go?>\n<!DOCTYPE r>\n"
        "<r x=\"1\" y='2 3'>\n  <e>t&amp;u</e><!--c--><![CDATA[<raw>]]>\n</r>";
    ASSERT_EQ(xmltree_document_parse(h.d, in.data(), static_cast<long>(in.size()), nullptr), 0);
    EXPECT_EQ(h.d->encoding, S("iso-8859-1"));
    EXPECT_EQ(h.d->header, 1);
    // The instruction before the root is kept in fields of the document: a flag, the target and
    // the data.
    EXPECT_EQ(h.d->pi, 1);
    EXPECT_EQ(h.d->pitarget, S("app"));
    EXPECT_EQ(h.d->pidata, S("go"));
    // The root is the first child even though three items come before it in the text, since none
    // of them becomes a child node.
    t_xmltree_node *r = h.d->node.firstchild;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->ownerdocument, h.node());
    // The first "text" is the line break and two spaces before <e>, the last one the line break
    // after the CDATA section.
    EXPECT_EQ(names_of_children(r), "text e comment cdata text ");
    EXPECT_STREQ(reinterpret_cast<t_xmltree_charnode *>(r->firstchild)->data, "\n  ");
    // Pieces delivered one by one end in one text node.
    EXPECT_STREQ(reinterpret_cast<t_xmltree_charnode *>(r->firstchild->nextsibling->firstchild)->data, "t&u");
    // The last child is the closing line break, so the CDATA node is the one before it.
    EXPECT_STREQ(reinterpret_cast<t_xmltree_charnode *>(r->lastchild->previoussibling)->data, "<raw>");
    auto *y = xmltree_element_getattributenode(r, S("y"));
    ASSERT_NE(y, nullptr);
    // An attribute read from text is marked as specified. One set through the element functions
    // has 0 here, as the attribute test shows.
    EXPECT_EQ(y->specified, 1);
    // The value stays as raw text after parsing and is not split into atoms, so "2 3" comes back
    // exactly as it was written.
    EXPECT_EQ(y->node.valuekind, XMLTREE_VALUE_TEXT);
    EXPECT_EQ(value_text(&y->node), "2 3");

    // No declaration: written without one.
    doc_holder plain;
    // The 4 is the length of "<a/>" in bytes.
    ASSERT_EQ(xmltree_document_read_frombuffer(plain.d, "<a/>", 4), 0);
    EXPECT_EQ(plain.d->header, 0);
    EXPECT_EQ(xml_text(plain.d), "<a />\n");
}

TEST(XmlParse, CharacterDataKeepsAtMost4095BytesAPiece) {
    doc_holder h;
    const std::string in = "<a>" + std::string(5000, 'x') + "</a>";
    ASSERT_EQ(xmltree_document_parse(h.d, in.data(), static_cast<long>(in.size()), nullptr), 0);
    auto *t = reinterpret_cast<t_xmltree_charnode *>(h.d->node.firstchild->firstchild);
    // The length counts data bytes without the terminator, so it must agree with strlen.
    EXPECT_EQ(t->length, 4095);
    EXPECT_EQ(std::strlen(t->data), 4095u);

    // A character across the cut is left out whole, so the text stays UTF-8.
    doc_holder u;
    // With 4094 bytes used, the two-byte character would end at 4096. Its first byte alone would
    // still fit, but half a character is not valid UTF-8, so the length stays at 4094.
    const std::string wide = "<a>" + std::string(4094, 'x') + "\xc3\xa9" + "</a>";
    ASSERT_EQ(xmltree_document_parse(u.d, wide.data(), static_cast<long>(wide.size()), nullptr), 0);
    auto *w = reinterpret_cast<t_xmltree_charnode *>(u.d->node.firstchild->firstchild);
    EXPECT_EQ(w->length, 4094);
    EXPECT_TRUE(charset_isvalidutf8(w->data, w->length, nullptr));
}

TEST(XmlParse, MalformedTextIsReportedAndRefused) {
    struct bad_case {
        std::string text;
        std::vector<std::string> lines;
    };
    // Each failure gives two lines: the byte offset with the reason, then the line number with the
    // text from that offset to the line's end. In the first case offset 11 is the "a" of "</a>",
    // just after the slash, hence "a>". In the last, 7 bytes of tags and 300 of text put "&bogus;"
    // at 307.
    const bad_case cases[] = {
        {"<a>\n  <b></a>",
         {"xmltree_document: error reading buffer at byte offset 11 / mismatched tag", "line (2): a>"}},
        {"<a x=1/>\r\n", {"xmltree_document: error reading buffer at byte offset 5 / not well-formed (invalid token)",
                          "line (1): 1/>"}},
        {"", {"xmltree_document: error reading buffer at byte offset 0 / no element found", "line (1): "}},
        {"<a>" + std::string(300, 'z'),
         {"xmltree_document: error reading buffer at byte offset 303 / no element found", "line (1): "}},
        {"<a>\n<b>" + std::string(300, 'z') + "&bogus;</b></a>",
         {"xmltree_document: error reading buffer at byte offset 307 / undefined entity", "line (2): &bogus;</b></a>"}},
    };
    for (const bad_case &c : cases) {
        // The console is new for each case, so the comparison covers all the lines of this parse
        // and no others.
        console heard;
        core_table_scope scope(&heard);
        doc_holder h;
        EXPECT_EQ(xmltree_document_parse(h.d, c.text.data(), static_cast<long>(c.text.size()), nullptr), -1);
        EXPECT_EQ(heard.lines(), c.lines) << c.text.substr(0, 40);
    }

    // The report's line stops after 255 bytes; the nodes built so far stay.
    console heard;
    core_table_scope scope(&heard);
    doc_holder h;
    // The tag <c is never closed, so the error is placed at its start.
    const std::string in = "<a><b/><c " + std::string(400, 'q');
    EXPECT_EQ(xmltree_document_parse(h.d, in.data(), static_cast<long>(in.size()), nullptr), -1);
    ASSERT_EQ(heard.lines().size(), 2u);
    // 3 bytes of "<c " and 252 of "q" make up the 255.
    EXPECT_EQ(heard.lines()[1], "line (1): <c " + std::string(252, 'q'));
    EXPECT_EQ(names_of_children(h.d->node.firstchild), "b ");
}

TEST(XmlParse, FilesAreNamedInReports) {
    const std::string folder = qor::test::scratch_folder("xml_badfile");
    // The offset expected below is 10, not the 12 that counting both bytes of each line end would
    // give. It counts the text after every "\r\n" has become a single "\n": "<a>\n<b>\n</" is 10
    // bytes.
    std::ofstream(folder + "/bad.xml") << "<a>\r\n<b>\r\n</a>";
    console heard;
    core_table_scope scope(&heard);
    doc_holder h;
    EXPECT_EQ(xmltree_document_read(h.d, S((folder + "/bad.xml").c_str())), -1);
    const std::vector<std::string> lines = heard.lines();
    ASSERT_EQ(lines.size(), 2u);
    // The report shows the path between these two pieces. Its exact spelling is left open, so the
    // line is searched in parts.
    EXPECT_NE(lines[0].find("xmltree_document: error reading file "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("bad.xml at byte offset 10 / mismatched tag"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "line (3): a>");
}

TEST(XmlParse, NothingOutsideTheTextIsRead) {
    const std::string folder = qor::test::scratch_folder("xml_entities");
    std::ofstream(folder + "/secret.txt") << "SECRET";
    std::ofstream(folder + "/defs.dtd") << "<!ENTITY leak \"SECRET\">";
    // Four ways to point outside the text: an external entity by URL, one by plain path, an
    // external document type, and a parameter entity that pulls in the same definitions.
    const std::string docs[] = {
        "<!DOCTYPE a [<!ENTITY ext SYSTEM \"file://" + folder + "/secret.txt\">]><a>&ext;</a>",
        "<!DOCTYPE a [<!ENTITY ext SYSTEM \"" + folder + "/secret.txt\">]><a t=\"x\">&ext;</a>",
        "<!DOCTYPE a SYSTEM \"" + folder + "/defs.dtd\"><a>&leak;</a>",
        "<!DOCTYPE a [<!ENTITY % p SYSTEM \"" + folder + "/defs.dtd\"> %p;]><a>&leak;</a>",
    };
    for (const std::string &in : docs) {
        console heard;
        core_table_scope scope(&heard);
        doc_holder h;
        // The return value is left unchecked on purpose. Refusing the text and skipping the
        // reference are both acceptable; what counts is that the content of the other file does
        // not show up in the tree.
        xmltree_document_parse(h.d, in.data(), static_cast<long>(in.size()), nullptr);
        EXPECT_EQ(xml_text(h.d).find("SECRET"), std::string::npos) << in;
    }
    // Entities declared in the text itself are expanded.
    doc_holder h;
    const std::string in = "<!DOCTYPE a [<!ENTITY who \"world\">]><a t=\"&who;\">hello &who;</a>";
    ASSERT_EQ(xmltree_document_parse(h.d, in.data(), static_cast<long>(in.size()), nullptr), 0);
    EXPECT_EQ(xml_text(h.d), "<a t=\"world\">\n\thello world\n</a>\n");
}

TEST(XmlParse, NestingDeeperThanTheLimitIsRefused) {
    // Builds depth start tags followed by as many end tags, so the deepest element sits at exactly
    // that level.
    auto nested = [](int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i) s += "<e>";
        for (int i = 0; i < depth; ++i) s += "</e>";
        return s;
    };
    doc_holder ok;
    // A depth equal to the limit is still accepted; only one more is refused.
    const std::string fits = nested(XMLTREE_MAX_DEPTH);
    EXPECT_EQ(xmltree_document_parse(ok.d, fits.data(), static_cast<long>(fits.size()), nullptr), 0);

    console heard;
    core_table_scope scope(&heard);
    doc_holder h;
    const std::string deep = nested(XMLTREE_MAX_DEPTH + 1);
    EXPECT_EQ(xmltree_document_parse(h.d, deep.data(), static_cast<long>(deep.size()), nullptr), -1);
    ASSERT_FALSE(heard.lines().empty());
    // Each "<e>" is 3 bytes, so the expected offset lies right after the start tag that went one
    // level too deep.
    EXPECT_EQ(heard.lines()[0], "xmltree_document: error reading buffer at byte offset " +
                                    std::to_string(3 * (XMLTREE_MAX_DEPTH + 1)) + " / elements nested too deeply");
}

// --- The document model -----------------------------------------------------------------------

TEST(XmlTree, InsertingReplacingAndRemovingKeepTheLinks) {
    doc_holder h;
    t_xmltree_element *p = h.element("p");
    t_xmltree_element *b = h.element("b", p);
    t_xmltree_element *c = h.element("c", p);
    // Made by the document but not linked yet, so p still holds just "b c " here.
    t_xmltree_element *a = xmltree_document_createelement(h.d, S("a"));
    // A null reference inserts at the front, as does one that is not a child.
    EXPECT_EQ(xmltree_node_insertbefore(p, a, nullptr), 0);
    EXPECT_EQ(names_of_children(p), "a b c ");
    EXPECT_EQ(p->firstchild, a);
    EXPECT_EQ(a->nextsibling, b);
    EXPECT_EQ(b->previoussibling, a);
    EXPECT_EQ(a->parent, p);
    t_xmltree_element *z = xmltree_document_createelement(h.d, S("z"));
    // The document's own node is not a child of p, so z goes to the front and is not refused.
    EXPECT_EQ(xmltree_node_insertbefore(p, z, h.node()), 0);
    EXPECT_EQ(names_of_children(p), "z a b c ");
    t_xmltree_element *bb = xmltree_document_createelement(h.d, S("bb"));
    // An insertion in the middle: b must now point forward to bb and c back to it.
    EXPECT_EQ(xmltree_node_insertbefore(p, bb, c), 0);
    EXPECT_EQ(names_of_children(p), "z a b bb c ");
    EXPECT_EQ(c->previoussibling, bb);

    t_xmltree_element *y = xmltree_document_createelement(h.d, S("y"));
    // Replacing frees the old child, so b must not be used from here on. Its neighbours a and bb
    // have to be linked to y instead.
    EXPECT_EQ(xmltree_node_replacechild(p, y, b), 0);  // b is freed
    EXPECT_EQ(names_of_children(p), "z a y bb c ");
    EXPECT_EQ(a->nextsibling, y);
    EXPECT_EQ(bb->previoussibling, y);
    // Replacing a node by itself has to change nothing; otherwise the node to insert would be the
    // one just freed.
    EXPECT_EQ(xmltree_node_replacechild(p, y, y), 0);
    EXPECT_EQ(names_of_children(p), "z a y bb c ");

    // The three removals cover a middle, a first and a last child, as each of them repairs other
    // links: both neighbours, then firstchild, then lastchild.
    EXPECT_EQ(xmltree_node_removechild(p, y), 0);
    EXPECT_EQ(a->nextsibling, bb);
    EXPECT_EQ(bb->previoussibling, a);
    EXPECT_EQ(xmltree_node_removechild(p, z), 0);
    EXPECT_EQ(p->firstchild, a);
    EXPECT_EQ(a->previoussibling, nullptr);
    EXPECT_EQ(xmltree_node_removechild(p, c), 0);
    EXPECT_EQ(p->lastchild, bb);
    EXPECT_EQ(bb->nextsibling, nullptr);

    // What cannot be done.
    t_xmltree_element *lone = xmltree_document_createelement(h.d, S("lone"));
    EXPECT_EQ(xmltree_node_removechild(p, nullptr), -1);
    EXPECT_EQ(xmltree_node_appendchild(lone, nullptr), -1);
    // lone has no children at all, and that is an error. Compare the call on p below, which does
    // have children: there a reference that is not among them gives 0.
    EXPECT_EQ(xmltree_node_removechild(lone, a), -1);
    EXPECT_EQ(xmltree_node_replacechild(lone, a, bb), -1);
    EXPECT_EQ(xmltree_node_replacechild(p, lone, h.node()), 0);  // not a child: nothing happens
    EXPECT_EQ(xmltree_node_haschildnodes(lone), 0);
    // lone was never linked into the tree, so freeing the document would not reach it.
    object_free(lone);

    EXPECT_EQ(xmltree_node_removeallchildren(p), 0);
    EXPECT_EQ(p->firstchild, nullptr);
    EXPECT_EQ(xmltree_node_haschildnodes(p), 0);
}

TEST(XmlTree, SortingRelinksTheSiblings) {
    doc_holder h;
    t_xmltree_element *p = h.element("p");
    for (const char *n : {"c", "a", "b"}) h.element(n, p);
    // The comparison returns nonzero when x may stand before y. Equal names count as being in
    // order already.
    EXPECT_EQ(xmltree_node_sortchildlist(p, [](void *x, void *y) -> t_atom_long {
                  return std::strcmp(static_cast<t_xmltree_node *>(x)->name->name,
                                     static_cast<t_xmltree_node *>(y)->name->name) <= 0;
              }),
              0);
    // Walks the sibling links, so this fails if the sort only reordered the child list and left
    // the links as they were.
    EXPECT_EQ(names_of_children(p), "a b c ");
    EXPECT_EQ(p->lastchild->name, S("c"));
    // Removing after the sort leaves no link to the freed node.
    xmltree_node_removechild(p, p->firstchild->nextsibling);
    EXPECT_EQ(names_of_children(p), "a c ");
    // With b gone, c must point back to a. The back links have to follow the sorted order for this
    // to hold.
    EXPECT_EQ(p->lastchild->previoussibling, p->firstchild);
    EXPECT_EQ(xmltree_node_sortchildlist(p->firstchild, nullptr), -1);  // no children
}

TEST(XmlTree, OwnersWithoutADocument) {
    t_xmltree_element *top = xmltree_element_new(S("top"), nullptr);
    t_xmltree_element *mid = xmltree_element_new(S("mid"), nullptr);
    t_xmltree_element *leaf = xmltree_element_new(S("leaf"), nullptr);
    EXPECT_EQ(xmltree_node_appendchild(top, mid), 0);
    EXPECT_EQ(mid->ownerdocument, top);  // the parent stands in for a document
    // mid is taken as nobody's document: it has no lock to take.
    EXPECT_EQ(xmltree_node_appendchild(mid, leaf), 0);
    // leaf takes over the owner of its parent and not the parent itself, so the whole tree shares
    // the one owner top.
    EXPECT_EQ(leaf->ownerdocument, top);
    EXPECT_EQ(xmltree_node_insertbefore(mid, xmltree_element_new(S("first"), nullptr), nullptr), 0);
    EXPECT_EQ(names_of_children(mid), "first leaf ");
    // Only top is freed by hand, because the other three nodes hang below it.
    object_free(top);
}

TEST(XmlTree, AttributesOfElements) {
    doc_holder h;
    t_xmltree_element *e = h.element("e");
    atom v;
    atom_setlong(&v, 7);
    // The value is given as a count and an atom array, here a single integer.
    EXPECT_EQ(xmltree_element_setattribute(e, S("a"), 1, &v), 0);
    EXPECT_EQ(xmltree_element_setattribute_sym(e, S("b"), S("x")), 0);
    t_xmltree_attribute *a = xmltree_element_getattributenode(e, S("a"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->node.ownerdocument, h.node());
    // An attribute set from code is not marked as specified, unlike one that came from parsed
    // text.
    EXPECT_EQ(a->specified, 0);

    // A node of a name already there replaces it, at the end.
    t_xmltree_attribute *a2 = xmltree_document_createattribute(h.d, S("a"));
    xmltree_node_setnodevalasstring(&a2->node, "new");
    EXPECT_EQ(xmltree_element_setattributenode(e, a2), 0);
    EXPECT_EQ(linklist_getsize(e->attributes), 2);
    // The list was a, b. The old "a" is taken out and the new node appended, which leaves b, a.
    EXPECT_EQ(linklist_getindex(e->attributes, 1), a2);
    // Setting a node replaces the one of the same name, which in this case is the node itself. It
    // must not be freed on the way.
    EXPECT_EQ(xmltree_element_setattributenode(e, a2), 0);  // the same node again stays whole
    EXPECT_EQ(linklist_getsize(e->attributes), 2);
    EXPECT_EQ(xml_text(h.d), "<e b=\"x\" a=\"new\" />\n");

    long ac = 0;
    atom *av = nullptr;
    // A zero count and a null list ask the call to allocate the atoms, and the caller frees them.
    EXPECT_EQ(xmltree_element_getattribute(e, S("b"), &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_getsym(av), S("x"));
    sysmem_freeptr(av);
    // av still holds the freed pointer here, so only the return value may be looked at after this
    // failure.
    EXPECT_EQ(xmltree_element_getattribute(e, S("none"), &ac, &av), -1);

    std::vector<std::string> seen;
    xmltree_element_attributes_funall(
        e,
        [](void *attr, void *arg) -> t_atom_long {
            // The list passes its items untyped. The second argument is the pointer given to
            // attributes_funall, used to collect the names in list order.
            static_cast<std::vector<std::string> *>(arg)->push_back(static_cast<t_xmltree_node *>(attr)->name->name);
            return 0;
        },
        &seen);
    EXPECT_EQ(seen, (std::vector<std::string>{"b", "a"}));

    t_xmltree_attribute *other = xmltree_document_createattribute(h.d, S("b"));
    EXPECT_EQ(xmltree_element_removeattributenode(e, other), 0);  // removes e's own "b"
    // The attribute was matched by its name, so other itself never belonged to the element and is
    // still ours to free.
    object_free(other);
    EXPECT_EQ(xmltree_element_removeattribute(e, S("a")), 0);
    EXPECT_EQ(xmltree_element_removeattribute(e, S("a")), -1);
    EXPECT_EQ(linklist_getsize(e->attributes), 0);
}

TEST(XmlTree, SearchingByTag) {
    doc_holder h;
    // The items are numbered in document order and sit at different depths: 2 is a child of the
    // root, 3 and 4 lie one level further down.
    const char *in = "<item id='1'><x/><item id='2'><item id='3'/></item><y><item id='4'/></y></item>";
    ASSERT_EQ(xmltree_document_read_frombuffer(h.d, in, static_cast<long>(std::strlen(in))), 0);
    t_xmltree_node *root = h.d->node.firstchild;
    // The list refers to nodes that still belong to the tree, so it is disposed of with
    // linklist_chuck, which leaves its items alone. A null list gives an empty string.
    auto ids = [](t_linklist *l) {
        std::string s;
        for (long i = 0; l && i < linklist_getsize(l); ++i)
            s += std::to_string(
                xmltree_element_getattribute_long(static_cast<t_xmltree_node *>(linklist_getindex(l, i)), S("id")));
        if (l) linklist_chuck(l);
        return s;
    };
    // The search includes the element it starts from, which is why "1" is in the result, and goes
    // depth first.
    EXPECT_EQ(ids(xmltree_element_getelementsbytagname(root, S("item"))), "1234");
    EXPECT_EQ(ids(xmltree_document_getelementsbytagname(h.d, S("item"))), "1234");
    // Only direct children count here, and the starting element does not. That leaves item 2.
    EXPECT_EQ(ids(xmltree_element_getchildrenbytagname(root, S("item"))), "2");
    // No match gives a null pointer and not an empty list, so callers must test for it before
    // asking for a size.
    EXPECT_EQ(xmltree_element_getelementsbytagname(root, S("nothing")), nullptr);
    EXPECT_EQ(xmltree_element_getelementsbytagname(root, nullptr), nullptr);
    void *found = nullptr;
    linklist_findfirst(root->childnodes, &found, xmltree_element_symcompare, S("y"));
    // The child list and the sibling links describe the same children, so the node found in one
    // must be the last in the other.
    EXPECT_EQ(static_cast<t_xmltree_node *>(found), root->lastchild);
}

TEST(XmlTree, CharacterDataEdits) {
    struct edit_case {
        const char *what;
        void (*edit)(t_xmltree_charnode *);
        const char *expected;
    };
    // Offsets and counts are bytes from zero, and values past the end are cut to fit instead of
    // being refused. Replacing 4 bytes at 1 in "hello" removes "ello" and puts "ELP" there, which
    // gives "hELP".
    const edit_case cases[] = {
        {"append", [](t_xmltree_charnode *t) { xmltree_charnode_appenddata(t, "!!"); }, "hello!!"},
        {"insert", [](t_xmltree_charnode *t) { xmltree_charnode_insertdata(t, 2, "--"); }, "he--llo"},
        {"insert past the end appends", [](t_xmltree_charnode *t) { xmltree_charnode_insertdata(t, 99, "!"); },
         "hello!"},
        {"delete", [](t_xmltree_charnode *t) { xmltree_charnode_deletedata(t, 1, 3); }, "ho"},
        {"delete past the end cuts", [](t_xmltree_charnode *t) { xmltree_charnode_deletedata(t, 2, 100); }, "he"},
        {"delete from past the end", [](t_xmltree_charnode *t) { xmltree_charnode_deletedata(t, 9, 2); }, "hello"},
        {"replace", [](t_xmltree_charnode *t) { xmltree_charnode_replacedata(t, 1, 4, "ELP"); }, "hELP"},
    };
    for (const edit_case &c : cases) {
        // Made without a document, so each case frees its own text.
        t_xmltree_text *t = xmltree_text_new("hello", nullptr);
        c.edit(t);
        EXPECT_STREQ(t->data, c.expected) << c.what;
        // The stored length has to follow every edit, because other code can read it in place of
        // calling strlen.
        EXPECT_EQ(t->length, static_cast<long>(std::strlen(c.expected))) << c.what;
        object_free(t);
    }

    t_xmltree_text *t = xmltree_text_new("hello", nullptr);
    struct sub_case {
        long offset, count;
        const char *expected;
    };
    // A count past the end is cut, so 50 bytes from 3 give "lo". An offset past the end or a count
    // of zero gives an empty string, which is still allocated and has to be freed.
    for (const sub_case &c : {sub_case{0, 5, "hello"}, sub_case{1, 2, "el"}, sub_case{3, 50, "lo"},
                              sub_case{9, 2, ""}, sub_case{1, 0, ""}}) {
        char *s = xmltree_charnode_substringdata(t, c.offset, c.count);
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s, c.expected) << c.offset << "," << c.count;
        sysmem_freeptr(s);
    }
    object_free(t);
    t_xmltree_text *empty = xmltree_text_new(nullptr, nullptr);
    // Null is returned only when the node has no data at all, unlike the empty results above.
    EXPECT_EQ(xmltree_charnode_substringdata(empty, 0, 3), nullptr);
    EXPECT_EQ(xmltree_text_splittext(empty, 1), nullptr);
    object_free(empty);
}

TEST(XmlTree, NodesAnswerMessagesAndAttributesByName) {
    auto *d = static_cast<t_xmltree_document *>(make("xmltree_document"));
    ASSERT_NE(d, nullptr);
    // The message returns the new element as a long, and it is not linked until "appendchild" is
    // sent.
    auto *e = reinterpret_cast<t_xmltree_node *>(call(d, "createelement", S("root")));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(call(d, "appendchild", e), 0);
    auto *t = static_cast<t_xmltree_node *>(make("xmltree_text", "words"));
    ASSERT_NE(t, nullptr);
    call(e, "appendchild", t);
    call(t, "appenddata", " more");
    EXPECT_EQ(call(e, "haschildnodes"), 1);

    EXPECT_EQ(object_attr_getsym(e, S("nodename")), S("root"));
    EXPECT_EQ(object_attr_getsym(e, S("tagname")), S("root"));
    EXPECT_EQ(object_attr_getsym(t, S("nodetype")), S("text"));
    // "words" and " more" make 5 + 5 bytes.
    EXPECT_EQ(object_attr_getlong(t, S("length")), 10);
    // The links are available as attributes too: the text's parent is the element, the element's
    // owner is the document.
    EXPECT_EQ(object_attr_getobj(t, S("parentnode")), reinterpret_cast<object *>(e));
    EXPECT_EQ(object_attr_getobj(e, S("ownerdocument")), reinterpret_cast<object *>(d));
    EXPECT_EQ(object_attr_getobj(d, S("firstchild")), reinterpret_cast<object *>(e));

    // "nodevalue" is the value, as atoms.
    object_attr_setparse(e, S("nodevalue"), "1 two 3.5");
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(e, S("nodevalue"), &ac, &av), 0);
    ASSERT_EQ(ac, 3);
    EXPECT_EQ(atom_getlong(av), 1);
    sysmem_freeptr(av);
    // The typed atoms 1, two and 3.5 are joined with single spaces, which gives back the text that
    // was set.
    EXPECT_EQ(value_text(e), "1 two 3.5");

    object_attr_setsym(d, S("filename"), S("x.xml"));
    EXPECT_EQ(d->filename, S("x.xml"));
    object_attr_setlong(d, S("filename"), 3);
    EXPECT_EQ(d->filename, S(""));
    object_free(d);
}

TEST(XmlTree, ListingAndGatheringText) {
    doc_holder h;
    const char *in = "<page v=\"1\"><text>  Hello\n\n \"big\"   world </text><text>TEXT_HERE</text>"
                     "<text/><text>again</text></page>";
    ASSERT_EQ(xmltree_document_read_frombuffer(h.d, in, static_cast<long>(std::strlen(in))), 0);
    {
        // The inner block ends this capture, so that the lines printed later in the test reach a
        // console of their own.
        console heard;
        core_table_scope scope(&heard);
        EXPECT_EQ(call(h.d, "print"), 0);
        // Text nodes are listed by their node name and without their data, so the text inside each
        // <text> element appears as a nested "<text />". The third element is really empty and
        // looks the same at its own level. Each level indents by four spaces.
        EXPECT_EQ(heard.lines(), (std::vector<std::string>{"<page v=\"1\">", "    <text>", "        <text />",
                                                           "    </text>", "    <text>", "        <text />",
                                                           "    </text>", "    <text />", "    <text>",
                                                           "        <text />", "    </text>", "</page>"}));
    }
    t_linklist *texts = xmltree_document_getelementsbytagname(h.d, S("text"));
    ASSERT_NE(texts, nullptr);
    char buf[64];
    // The fields are the buffer, its size and the number of bytes used so far.
    t_xmltree_textaccum acc{buf, sizeof buf, 0};
    buf[0] = '\0';
    // Leading blanks are dropped, blank runs become one space and double quotes become single
    // ones. The first text therefore gives "Hello 'big' world " with a space at its end. TEXT_HERE
    // and the empty element add nothing, and a space goes in before "again", which makes two in a
    // row.
    linklist_funall(texts, xml_textslurp, &acc);
    // The space kept from the end of one text and the one put between texts.
    EXPECT_STREQ(buf, "Hello 'big' world  again");
    EXPECT_EQ(acc.used, static_cast<long>(std::strlen(buf)));
    char small[8];
    t_xmltree_textaccum tight{small, sizeof small, 0};
    // Eight bytes hold seven characters and the terminator, so the text stops after "Hello '".
    linklist_funall(texts, xml_textslurp, &tight);
    EXPECT_STREQ(small, "Hello '");
    // Disposes of the list alone; the elements in it still belong to the document.
    linklist_chuck(texts);

    // A very long value is cut in the listing.
    t_xmltree_element *e = h.element("long");
    xmltree_element_setattribute_sym(e, S("v"), S(std::string(3000, 'w').c_str()));
    console heard;
    core_table_scope scope(&heard);
    xmltree_node_print(e, 0);
    ASSERT_EQ(heard.lines().size(), 1u);
    // The printed line ends at 1023 bytes. The opening "<long v=\"" takes 9 of them, which leaves
    // 1014 for the value, and the closing quote and bracket are lost.
    EXPECT_EQ(heard.lines()[0], "<long v=\"" + std::string(1023 - 9, 'w'));
}

// --- Values -----------------------------------------------------------------------------------

TEST(XmlValues, TextReadAsTypedValues) {
    doc_holder h;
    t_xmltree_element *e = h.element("e");
    // A count of zero creates the attributes without a value. Three are filled below, and "s"
    // stays empty for the check of the defaults.
    for (const char *name : {"n", "f", "w", "s"}) xmltree_element_setattribute(e, S(name), 0, nullptr);
    xmltree_node_setnodevalasstring(&xmltree_element_getattributenode(e, S("n"))->node, "12");
    xmltree_node_setnodevalasstring(&xmltree_element_getattributenode(e, S("f"))->node, "2.5 x");
    xmltree_node_setnodevalasstring(&xmltree_element_getattributenode(e, S("w"))->node, "a b c");

    EXPECT_EQ(xmltree_element_getattribute_long(e, S("n")), 12);
    EXPECT_EQ(xmltree_element_getattribute_float(e, S("n")), 12.0f);
    EXPECT_EQ(xmltree_element_getattribute_sym(e, S("n")), S(""));  // reads as an integer
    // The first word is read and its fraction cut off, so 2.5 gives 2. The "x" after it is
    // ignored.
    EXPECT_EQ(xmltree_element_getattribute_long(e, S("f")), 2);
    EXPECT_EQ(xmltree_element_getattribute_float(e, S("f")), 2.5f);
    EXPECT_EQ(xmltree_element_getattribute_sym(e, S("w")), S("a"));

    symbol *two[2] = {};
    // The return value is the number of values present, 3, although only two were stored. Callers
    // must limit their loop by their own array size and not by this result.
    EXPECT_EQ(xmltree_element_getattribute_sym_array(e, S("w"), 2, two), 3);
    EXPECT_EQ(two[0], S("a"));
    EXPECT_EQ(two[1], S("b"));
    t_atom_long longs[4] = {9, 9, 9, 9};
    EXPECT_EQ(xmltree_element_getattribute_long_array(e, S("n"), 4, longs), 1);
    EXPECT_EQ(longs[0], 12);
    // Entries beyond the values present are not cleared and keep what the caller had in them.
    EXPECT_EQ(longs[1], 9);
    float floats[2] = {};
    EXPECT_EQ(xmltree_element_getattribute_float_array(e, S("f"), 1, floats), 2);
    EXPECT_EQ(floats[0], 2.5f);
    // Without an array to fill, the result is 0 and not the number of values.
    EXPECT_EQ(xmltree_element_getattribute_float_array(e, S("f"), 2, nullptr), 0);

    // No value, no attribute, no element: the defaults.
    EXPECT_EQ(xmltree_element_getattribute_long(e, S("s")), 0);
    EXPECT_EQ(xmltree_element_getattribute_sym(e, S("missing")), S(""));
    // Getters accept a null element and return their default, while the setters below report -1.
    EXPECT_EQ(xmltree_element_getattribute_float(nullptr, S("n")), 0.0f);
    EXPECT_EQ(xmltree_element_getattribute_sym_array(e, S("missing"), 2, two), 0);
    EXPECT_EQ(xmltree_element_setattribute_long(nullptr, S("n"), 1), -1);
    EXPECT_EQ(xmltree_element_setattribute_long_array(e, S("n"), 2, nullptr), -1);

    console heard;
    core_table_scope scope(&heard);
    xmltree_node_setnodevalasstring(e, "abc");
    EXPECT_EQ(xmltree_node_getnodevalue_long(e), 0);
    EXPECT_EQ(xmltree_node_getnodevalue_float(e), 0.0f);
    // Both reads fall back to zero, and each of them reports the text, so the line is heard twice.
    EXPECT_EQ(heard.count("abc: bad number"), 2);
}

TEST(XmlValues, AtomsWrittenAsText) {
    // A real object is needed for the object atom in the table, so this document has to live until
    // all the cases have run.
    t_xmltree_document *doc = xmltree_document_new();
    struct text_case {
        std::vector<atom> atoms;
        const char *expected;
    };
    auto L = [](t_atom_long v) {
        atom a;
        atom_setlong(&a, v);
        return a;
    };
    auto F = [](double v) {
        atom a;
        atom_setfloat(&a, v);
        return a;
    };
    auto Y = [](const char *s) {
        atom a;
        atom_setsym(&a, gensym(s));
        return a;
    };
    // Builds atoms of the kinds that have no setter here. The zeroed value matters for ATOM_SYM,
    // which then carries a null symbol.
    auto K = [](short type) {
        atom a{};
        a.type = type;
        return a;
    };
    atom dollar = K(ATOM_DOLLAR);
    dollar.value.w_long = 2;
    atom dollsym = K(ATOM_DOLLSYM);
    dollsym.value.w_sym = gensym("x");
    atom obj;
    atom_setobj(&obj, doc);
    atom bad = K(ATOM_OBJ);
    // Points at memory that is not an object, to check that the writer notices this and falls back
    // to the word "pointer" where it would otherwise put a class name.
    bad.value.w_obj = reinterpret_cast<object *>(&bad);
    atom nullsym = K(ATOM_SYM);
    // Items are separated by one space, with exceptions: a comma joins the word before it, a
    // dollar symbol takes no space after it, and semicolons and empty atoms vanish. A whole float
    // keeps its point ("1."), so it does not read back as an integer. A null symbol gives an empty
    // word, which leaves the leading space.
    const text_case cases[] = {
        {{L(1), F(2.5), Y("x")}, "1 2.5 x"},
        {{F(1.0)}, "1."},
        {{F(0.25), F(-3.0)}, "0.25 -3."},
        {{Y("a"), K(ATOM_COMMA), Y("b")}, "a, b"},
        {{Y("a"), K(ATOM_SEMI), K(ATOM_NONE), Y("b")}, "a b"},
        {{dollar, dollsym, Y("y")}, "$2 $xy"},
        {{obj, bad}, "xmltree_document pointer"},
        {{nullsym, Y("z")}, " z"},
        {{K(ATOM_COMMA)}, ","},
    };
    for (const text_case &c : cases) {
        t_xmltree_element *e = xmltree_element_new(S("e"), nullptr);
        // The atoms are passed as a count and a pointer, and the const_cast is only there to match
        // the parameter type.
        xmltree_node_nodevalue(e, nullptr, static_cast<long>(c.atoms.size()), const_cast<atom *>(c.atoms.data()));
        EXPECT_EQ(value_text(e), c.expected);
        object_free(e);
    }
    char text[64] = "ab";
    atom comma = K(ATOM_COMMA);
    // The comma overwrites the last character of the text, which is normally the space after the
    // previous item. With "ab" it is the b that goes, so the result is "a, ". No size is passed,
    // so the buffer must have room for the addition.
    xmltree_appendatom(&comma, text);
    EXPECT_STREQ(text, "a, ");
    object_free(doc);
}

TEST(XmlValues, CopiesIntoTheCallersBuffersStayInside) {
    t_xmltree_element *e = xmltree_element_new(S("e"), nullptr);
    xmltree_node_setnodevalasstring(e, "one 2 three");
    atom three[3];
    atom *av = three;
    // A list pointer that is not null means copying, and the count says how many atoms fit. Of the
    // three values, two are copied.
    long ac = 2;
    EXPECT_EQ(xmltree_node_getnodevalue(e, nullptr, &ac, &av), 0);
    EXPECT_EQ(ac, 2);
    EXPECT_EQ(atom_getlong(&three[1]), 2);

    char buf[6];
    char *p = buf;
    // The size includes the terminator: "one 2" needs 5 + 1 bytes, so the 6 fit exactly and the
    // count comes back as 6. With a size of 1 only the terminator is written.
    long n = sizeof buf;
    EXPECT_EQ(xmltree_node_getnodevalasstring(e, &n, &p), 0);
    EXPECT_STREQ(buf, "one 2");
    EXPECT_EQ(n, 6);
    n = 1;
    EXPECT_EQ(xmltree_node_getnodevalasstring(e, &n, &p), 0);
    EXPECT_STREQ(buf, "");

    // Without a value the caller's count and list stay as they were.
    t_xmltree_element *none = xmltree_element_new(S("n"), nullptr);
    ac = 5;
    EXPECT_EQ(xmltree_node_getnodevalue(none, nullptr, &ac, &av), 0);
    // The return value is 0 with or without a value, so a caller who needs to know must look at
    // the count.
    EXPECT_EQ(ac, 5);
    EXPECT_EQ(value_text(none), "");
    object_free(none);

    // Arrays longer than any fixed buffer are kept whole, either way.
    std::vector<t_atom_long> many(5000);
    for (std::size_t i = 0; i < many.size(); ++i) many[i] = static_cast<t_atom_long>(i);
    EXPECT_EQ(xmltree_node_nodevalue_long_array(e, 5000, many.data()), 0);
    // The numbers 0 to 4999 have 18890 digits, and with 4999 spaces between them the text is 23889
    // bytes long.
    const std::string text = value_text(e);
    EXPECT_EQ(xmltree_node_setnodevalasstring(e, text.c_str()), 0);
    std::vector<t_atom_long> back(5000);
    // Here the values come from parsing the text that was just set, so this checks both the
    // writing and the reading of a long list.
    EXPECT_EQ(xmltree_node_getnodevalue_long_array(e, 5000, back.data()), 5000);
    EXPECT_EQ(back, many);
    EXPECT_EQ(xmltree_node_nodevalue_long_array(e, 0, many.data()), 0);
    // Setting an array of no items removes the value that was there, whatever its kind.
    EXPECT_EQ(e->valuekind, XMLTREE_VALUE_NONE);
    symbol *syms[2] = {S("p"), S("q")};
    EXPECT_EQ(xmltree_node_nodevalue_sym_array(e, 2, syms), 0);
    // Like the attribute getters, this returns the first of several values.
    EXPECT_EQ(xmltree_node_getnodevalue_sym(e, nullptr), S("p"));
    float fl[1] = {0.5f};
    EXPECT_EQ(xmltree_node_nodevalue_float_array(e, 1, fl), 0);
    EXPECT_EQ(value_text(e), "0.5");
    EXPECT_EQ(xmltree_node_nodevalue_float(nullptr, 1.0f), -1);
    object_free(e);
}

// --- Round trips ------------------------------------------------------------------------------

TEST(XmlRoundTrip, RealWorldFilesSettleAfterOneWrite) {
    const std::filesystem::path folder = std::filesystem::path(QOR_TEST_SOURCE_DIR) / "data" / "xml";
    std::size_t files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        const std::string original = file_bytes(entry.path());
        t_xmltree_document *first = xml_parse(original);
        ASSERT_NE(first, nullptr) << name;
        // The original is not compared with this text, since the first write may change its
        // layout. From then on another read and write must give the same bytes.
        const std::string w1 = xml_text(first);
        t_xmltree_document *second = xml_parse(w1);
        ASSERT_NE(second, nullptr) << name << "\n" << w1;
        EXPECT_EQ(xml_text(second), w1) << name;
        // Equal bytes alone would not show content lost in the first write, so the tree read from
        // the original is compared too.
        EXPECT_EQ(describe(second), describe(first)) << name;
        // Guards against a description that is nearly empty on both sides and would match for that
        // reason.
        EXPECT_GT(describe(first).size(), 100u) << name;
        object_free(first);
        object_free(second);
        ++files;
    }
    // Without this check the test would pass on a folder that had no files in it.
    EXPECT_GE(files, 2u);
}

TEST(XmlRoundTrip, ThePluginScanCacheReadsAsItWasWritten) {
    const std::filesystem::path file =
        std::filesystem::path(QOR_TEST_SOURCE_DIR) / "data" / "xml" / "VST3_Scanned_64.xml";
    t_xmltree_document *d = nullptr;
    t_path path = 0;
    char name[QOR_FILENAME_CHARS];
    ASSERT_EQ(path_frompathname(file.string().c_str(), &path, name), 0);
    ASSERT_EQ(xmltree_document_readfile(name, path, &d), 0);
    EXPECT_EQ(d->filename, S("VST3_Scanned_64.xml"));
    t_linklist *plugins = xmltree_document_getelementsbytagname(d, S("PLUGIN"));
    ASSERT_NE(plugins, nullptr);
    EXPECT_EQ(linklist_getsize(plugins), 4);
    auto *first = static_cast<t_xmltree_node *>(linklist_getindex(plugins, 0));
    // The whole value is available as text, with its entity expanded, while the symbol getter on
    // the next line stops at the first blank.
    EXPECT_EQ(value_text(&xmltree_element_getattributenode(first, S("manufacturer"))->node), "Ohm & Sons");
    EXPECT_EQ(xmltree_element_getattribute_sym(first, S("manufacturer")), S("Ohm"));  // the first word
    EXPECT_EQ(xmltree_element_getattribute_long(first, S("numOutputs")), 2);
    EXPECT_EQ(xmltree_element_getattribute_long(first, S("isInstrument")), 0);
    // The list only refers to nodes of the document, so it is dropped first and the nodes are
    // freed along with d.
    linklist_chuck(plugins);
    object_free(d);
}

// Runs the fuzz target over the stored "xml" inputs, so they are checked in an ordinary test run
// without a fuzzer.
TEST(XmlRoundTrip, TheFuzzCorpusHolds) { qor::test::replay_corpus("xml", qor::fuzz::xml_roundtrip); }
