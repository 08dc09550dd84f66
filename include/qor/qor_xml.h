/* XML trees: a small document model for reading, building and writing XML.

   Every node is an object of one of six "nobox" classes ("xmltree_document",
   "xmltree_element", "xmltree_attribute", "xmltree_text", "xmltree_comment",
   "xmltree_cdata"), so nodes answer messages named like the functions below
   as well as the direct calls. A node owns its child list and its attribute
   list: freeing a node frees its subtree. Nodes made by a document's create
   functions belong to nobody until they are inserted.

   Reading uses expat; external entities are never fetched. Writing indents
   with one tab per level and drops the whitespace between elements, so a
   parsed file is written in a canonical form.

   Values: every node may hold a value, as atoms or as text (attributes read
   from a file hold text). The getters convert between the two forms: text is
   read as message text (numbers become numbers), atoms are written with
   xmltree_appendatom. Texts and atom lists handed out are new blocks that the
   caller frees with sysmem_freeptr. */
#ifndef QOR_XML_H
#define QOR_XML_H

#include "qor_charset.h"
#include "qor_linklist.h"
#include "qor_threads.h"
#include "qor_types.h"

QOR_BEGIN_C

/* Value kinds of a node. */
enum { XMLTREE_VALUE_NONE = 0, XMLTREE_VALUE_ATOMS = 1, XMLTREE_VALUE_TEXT = 2 };

/* xmltree_document_write_tobuffer: end the text with a NUL that the length counts. */
#define XMLTREE_WRITE_NULLTERMINATE 0x200

/* Elements may nest this deep in a document read from text; deeper is an error. */
#define XMLTREE_MAX_DEPTH 1024

struct _xmltree_document;

/* The fields every node begins with. */
typedef struct _xmltree_node {
    object ob;
    symbol *name;                 /* tag, attribute name, "text", "comment", "cdata"; "" for a document */
    long v_count;                 /* value atoms (kind 1) */
    atom *v_atoms;
    char *v_text;                 /* value text (kind 2) */
    symbol *type;                 /* "document", "element", "attribute", "text", "comment", "cdata" */
    struct _xmltree_node *parent;
    t_linklist *childnodes;       /* made on the first insertion; owns the children */
    struct _xmltree_node *firstchild;
    struct _xmltree_node *lastchild;
    struct _xmltree_node *previoussibling;
    struct _xmltree_node *nextsibling;
    t_linklist *attributes;       /* elements: made on first use; owns the attributes */
    struct _xmltree_node *ownerdocument;
    char valuekind;               /* XMLTREE_VALUE_* */
} t_xmltree_node;

typedef t_xmltree_node t_xmltree_element;

typedef struct _xmltree_document {
    t_xmltree_node node;
    symbol *filename;             /* "" until read or written */
    t_path path;
    t_xmltree_node *cursor;       /* the node being filled while parsing */
    long depth;
    char header;                  /* write the XML declaration */
    symbol *encoding;             /* "utf-8", "utf-16", "iso-8859-1" or "us-ascii" */
    char pi;                      /* write the processing instruction */
    symbol *pitarget;
    symbol *pidata;
    t_charset_converter *converter; /* while writing another encoding than UTF-8 */
    t_systhread_mutex mutex;      /* recursive; guards the child lists */
} t_xmltree_document;

typedef struct _xmltree_attribute {
    t_xmltree_node node;
    long specified;               /* 1 for attributes read from a file */
} t_xmltree_attribute;

/* Text, comment and CDATA nodes. */
typedef struct _xmltree_charnode {
    t_xmltree_node node;
    long length;                  /* bytes of data, without the NUL */
    char *data;                   /* NUL-terminated, or null */
} t_xmltree_charnode;

typedef t_xmltree_charnode t_xmltree_text;
typedef t_xmltree_charnode t_xmltree_comment;
typedef t_xmltree_charnode t_xmltree_cdata;

/* The gathering buffer of xml_textslurp: size bytes at text, used of them
   taken (the text stays NUL-terminated). */
typedef struct _xmltree_textaccum {
    char *text;
    long size;
    long used;
} t_xmltree_textaccum;

/* Makes the symbols and registers the classes; run once at start-up. */
QOR_API void xmltree_init(void);

/* Construction (object_new in "nobox" with the class name calls these). */
QOR_API t_xmltree_document *xmltree_document_new(void);
QOR_API t_xmltree_element *xmltree_element_new(symbol *tag, t_xmltree_node *owner);
QOR_API t_xmltree_attribute *xmltree_attribute_new(symbol *name, t_xmltree_node *owner);
QOR_API t_xmltree_text *xmltree_text_new(const char *text, t_xmltree_node *owner);
QOR_API t_xmltree_comment *xmltree_comment_new(const char *text, t_xmltree_node *owner);
QOR_API t_xmltree_cdata *xmltree_cdata_new(const char *text, t_xmltree_node *owner);
/* The shared parts of the constructors and destructors. */
QOR_API void xmltree_node_new(t_xmltree_node *x, symbol *name, symbol *type, t_xmltree_node *owner);
QOR_API void xmltree_charnode_new(t_xmltree_charnode *x, symbol *name, symbol *type, const char *text,
                                  t_xmltree_node *owner);
QOR_API void xmltree_node_free(t_xmltree_node *x);
QOR_API void xmltree_charnode_free(t_xmltree_charnode *x);
QOR_API void xmltree_document_free(t_xmltree_document *x);
QOR_API void xmltree_element_free(t_xmltree_element *x);
QOR_API void xmltree_attribute_free(t_xmltree_attribute *x);
QOR_API void xmltree_text_free(t_xmltree_text *x);
QOR_API void xmltree_comment_free(t_xmltree_comment *x);
QOR_API void xmltree_cdata_free(t_xmltree_cdata *x);
/* Adds the node messages (and for character nodes the data messages) to a class. */
QOR_API void xmltree_node_addinterface(qorclass *c);
QOR_API void xmltree_charnode_addinterface(qorclass *c);

/* Children. Insertions take the owner document's lock. */
QOR_API long xmltree_node_appendchild(t_xmltree_node *x, t_xmltree_node *child);
/* A null reference, or one that is not a child, inserts at the front. */
QOR_API long xmltree_node_insertbefore(t_xmltree_node *x, t_xmltree_node *newchild, t_xmltree_node *refchild);
/* The old child is freed; 0 also when it is not a child. */
QOR_API long xmltree_node_replacechild(t_xmltree_node *x, t_xmltree_node *newchild, t_xmltree_node *oldchild);
/* The child is freed. */
QOR_API long xmltree_node_removechild(t_xmltree_node *x, t_xmltree_node *child);
QOR_API long xmltree_node_haschildnodes(t_xmltree_node *x);
/* Copies nothing: always null. */
QOR_API t_xmltree_node *xmltree_node_clonenode(t_xmltree_node *x, long deep);
QOR_API long xmltree_node_removeallchildren(t_xmltree_node *x);
QOR_API long xmltree_node_sortchildlist(t_xmltree_node *x, t_linklist_cmpfn cmp);

/* Character data. Offsets and counts are in bytes. */
QOR_API long xmltree_charnode_appenddata(t_xmltree_charnode *x, const char *text);
QOR_API long xmltree_charnode_insertdata(t_xmltree_charnode *x, long offset, const char *text);
QOR_API long xmltree_charnode_deletedata(t_xmltree_charnode *x, long offset, long count);
QOR_API long xmltree_charnode_replacedata(t_xmltree_charnode *x, long offset, long count, const char *text);
/* A new block of at most count bytes from offset; null without data. */
QOR_API char *xmltree_charnode_substringdata(t_xmltree_charnode *x, long offset, long count);
/* Split nothing: always null. */
QOR_API t_xmltree_text *xmltree_text_splittext(t_xmltree_text *x, long offset);
QOR_API t_xmltree_cdata *xmltree_cdata_splittext(t_xmltree_cdata *x, long offset);

/* Elements and their attributes. */
QOR_API long xmltree_element_getattribute(t_xmltree_element *x, symbol *name, long *ac, atom **av);
QOR_API long xmltree_element_setattribute(t_xmltree_element *x, symbol *name, long ac, atom *av);
QOR_API long xmltree_element_removeattribute(t_xmltree_element *x, symbol *name);
QOR_API t_xmltree_attribute *xmltree_element_getattributenode(t_xmltree_element *x, symbol *name);
/* Adds at the end, freeing an attribute of the same name. */
QOR_API long xmltree_element_setattributenode(t_xmltree_element *x, t_xmltree_attribute *attr);
QOR_API long xmltree_element_removeattributenode(t_xmltree_element *x, t_xmltree_attribute *attr);
/* The node and its descendants named tag, in document order, in a list that
   does not own them (free it with linklist_chuck); null when none is. */
QOR_API t_linklist *xmltree_element_getelementsbytagname(t_xmltree_node *x, symbol *tag);
/* The same among the direct children only. */
QOR_API t_linklist *xmltree_element_getchildrenbytagname(t_xmltree_node *x, symbol *tag);
QOR_API void xmltree_element_attributes_funall(t_xmltree_element *x, t_linklist_fn fn, void *arg);
/* linklist_findfirst tests: true when the node's name is the symbol. */
QOR_API t_atom_long xmltree_attr_symcompare(void *attr, void *name);
QOR_API t_atom_long xmltree_element_symcompare(void *node, void *name);

/* Documents. */
QOR_API t_xmltree_element *xmltree_document_createelement(t_xmltree_document *x, symbol *tag);
QOR_API t_xmltree_text *xmltree_document_createtextnode(t_xmltree_document *x, const char *text);
QOR_API t_xmltree_comment *xmltree_document_createcomment(t_xmltree_document *x, const char *text);
QOR_API t_xmltree_cdata *xmltree_document_createcdatasection(t_xmltree_document *x, const char *text);
QOR_API t_xmltree_attribute *xmltree_document_createattribute(t_xmltree_document *x, symbol *name);
/* "utf-8", "utf-16", "iso-8859-1" or "us-ascii" sets the declaration to be
   written; anything else records "utf-8" and writes none. */
QOR_API long xmltree_document_createheader(t_xmltree_document *x, symbol *encoding);
QOR_API long xmltree_document_createprocessinginstruction(t_xmltree_document *x, symbol *target, symbol *data);
QOR_API t_linklist *xmltree_document_getelementsbytagname(t_xmltree_document *x, symbol *tag);

/* Reading. The file is found along the search path (or chosen in the open
   dialog without a name); -1 when it cannot be found or read. */
QOR_API long xmltree_document_read(t_xmltree_document *x, symbol *filename);
/* Reads into *holder's document, or into a new one stored there. */
QOR_API long xmltree_document_readfile(const char *filename, t_path path, t_xmltree_document **holder);
QOR_API long xmltree_document_read_frombuffer(t_xmltree_document *x, const char *text, long length);
/* 0, -1 for malformed XML (reported on the console), -4 without a parser.
   The path, when given, names the text in the report. */
QOR_API long xmltree_document_parse(t_xmltree_document *x, const char *text, long length, const char *path);

/* Writing. Without a name the save dialog asks (cancelling gives 0); a name
   alone is made in the default folder. */
QOR_API long xmltree_document_write(t_xmltree_document *x, symbol *filename);
/* The written text replaces the string object's text. */
QOR_API long xmltree_document_write_buffer(t_xmltree_document *x, object *string);
QOR_API long xmltree_document_write_tobuffer(t_xmltree_document *x, char **text, long *length, long flags);
QOR_API long xmltree_node_write(t_xmltree_node *x, t_filehandle file, long level);
/* Writes len bytes, through the owner document's converter when it has one;
   *len becomes the number of bytes written. */
QOR_API long xmltree_node_encode_and_write(t_xmltree_node *x, t_filehandle file, long *len, const char *text);
/* Null when the text needs no entity; else a new block with "&quot;",
   "&amp;", "&lt;" and "&gt;" in place, its length in *len. */
QOR_API char *xmltree_convert_entities(const char *text, long *len);

/* The console listing. */
QOR_API long xmltree_document_print(t_xmltree_document *x);
QOR_API void xmltree_node_print(t_xmltree_node *x, long level);
/* A linklist_funall callback: adds a text node's words to the accumulator. */
QOR_API t_atom_long xml_textslurp(void *node, void *accum);

/* Values as atoms and as text. */
QOR_API long xmltree_node_nodevalue(t_xmltree_node *x, object *attr, long ac, atom *av);
QOR_API long xmltree_node_getnodevalue(t_xmltree_node *x, object *attr, long *ac, atom **av);
QOR_API long xmltree_node_setnodevalasstring(t_xmltree_node *x, const char *text);
QOR_API long xmltree_node_getnodevalasstring(t_xmltree_node *x, long *length, char **text);
/* Appends one atom's text and (mostly) a blank to text, which must have room. */
QOR_API void xmltree_appendatom(const atom *a, char *text);

/* Typed values of a node. */
QOR_API symbol *xmltree_node_getnodevalue_sym(t_xmltree_node *x, void *unused);
QOR_API long xmltree_node_nodevalue_sym(t_xmltree_node *x, symbol *s);
QOR_API t_atom_long xmltree_node_getnodevalue_long(t_xmltree_node *x);
QOR_API long xmltree_node_nodevalue_long(t_xmltree_node *x, t_atom_long v);
QOR_API float xmltree_node_getnodevalue_float(t_xmltree_node *x);
QOR_API long xmltree_node_nodevalue_float(t_xmltree_node *x, float v);
/* The getters fill at most max values and return the count in the value. */
QOR_API long xmltree_node_getnodevalue_sym_array(t_xmltree_node *x, long max, symbol **vals);
QOR_API long xmltree_node_getnodevalue_long_array(t_xmltree_node *x, long max, t_atom_long *vals);
QOR_API long xmltree_node_getnodevalue_float_array(t_xmltree_node *x, long max, float *vals);
QOR_API long xmltree_node_nodevalue_sym_array(t_xmltree_node *x, long count, symbol **vals);
QOR_API long xmltree_node_nodevalue_long_array(t_xmltree_node *x, long count, t_atom_long *vals);
QOR_API long xmltree_node_nodevalue_float_array(t_xmltree_node *x, long count, float *vals);

/* Typed values of an element's named attribute. */
QOR_API symbol *xmltree_element_getattribute_sym(t_xmltree_element *x, symbol *name);
QOR_API t_atom_long xmltree_element_getattribute_long(t_xmltree_element *x, symbol *name);
QOR_API float xmltree_element_getattribute_float(t_xmltree_element *x, symbol *name);
QOR_API long xmltree_element_setattribute_sym(t_xmltree_element *x, symbol *name, symbol *v);
QOR_API long xmltree_element_setattribute_long(t_xmltree_element *x, symbol *name, t_atom_long v);
QOR_API long xmltree_element_setattribute_float(t_xmltree_element *x, symbol *name, float v);
QOR_API long xmltree_element_getattribute_sym_array(t_xmltree_element *x, symbol *name, long max, symbol **vals);
QOR_API long xmltree_element_getattribute_long_array(t_xmltree_element *x, symbol *name, long max,
                                                     t_atom_long *vals);
QOR_API long xmltree_element_getattribute_float_array(t_xmltree_element *x, symbol *name, long max, float *vals);
QOR_API long xmltree_element_setattribute_sym_array(t_xmltree_element *x, symbol *name, long count, symbol **vals);
QOR_API long xmltree_element_setattribute_long_array(t_xmltree_element *x, symbol *name, long count,
                                                     t_atom_long *vals);
QOR_API long xmltree_element_setattribute_float_array(t_xmltree_element *x, symbol *name, long count,
                                                      float *vals);

QOR_END_C

#endif
