// The XML tree's document model: the six node classes, linking children,
// character data, attributes of elements, searching by tag and the
// document's factory functions.
#include "formats/xmltree.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include <strings.h>

#include "kernel/model/object_model.h"
#include "qor/qor_atoms.h"
#include "qor/qor_attr.h"
#include "qor/qor_class.h"
#include "qor/qor_core.h"
#include "qor/qor_linklist.h"
#include "qor/qor_memory.h"
#include "qor/qor_object.h"
#include "qor/qor_symbols.h"
#include "qor/qor_threads.h"

using qor::kernel::as_method;

namespace qor::formats::xml {

// Builds and edits a tree of XML nodes that share one node header. The constructors first run the
// one-time class setup, then allocate an object and fill in its header. Linking calls keep two
// views of the children in step, the child list and the sibling, first and last pointers, so a
// change to the list must be followed by a change to the links. Most of the linking calls hold the
// lock of the node's owner document while they work. Names, types and tags are interned symbols
// and are compared by pointer. The node classes sit in one shared record that the setup fills at
// its end.
const names &syms() {
    // The initialiser is positional and the entries are all symbols, so a swapped pair would still
    // compile. The order here must follow the order of the members of names.
    static const names n = {gensym("nobox"),    gensym("atomarray"), gensym("nodevalue"), gensym("specified"),
                            gensym("document"), gensym("element"),   gensym("attribute"), gensym("text"),
                            gensym("comment"),  gensym("cdata"),     gensym(""),          gensym("utf-8"),
                            gensym("utf-16"),   gensym("iso-8859-1"), gensym("us-ascii")};
    return n;
}

namespace {

// A pointer stays null until xmltree_init has run, and also afterwards if that class could not be
// made. Readers must allow for null.
struct node_classes {
    qorclass *document = nullptr, *element = nullptr, *attribute = nullptr;
    qorclass *text = nullptr, *comment = nullptr, *cdata = nullptr;
};
node_classes g_classes;

// Holds the owner document's lock, when the node has an owner document.
class document_lock {
public:
    // The document is looked up once and kept, so the destructor unlocks the same mutex that was
    // locked here. With no document, or a document without a mutex, both ends do nothing.
    explicit document_lock(t_xmltree_node *x) : doc_(owner_document(x)) {
        if (doc_ && doc_->mutex) systhread_mutex_lock(doc_->mutex);
    }
    ~document_lock() {
        if (doc_ && doc_->mutex) systhread_mutex_unlock(doc_->mutex);
    }
    // A copy would unlock the same mutex a second time.
    document_lock(const document_lock &) = delete;
    document_lock &operator=(const document_lock &) = delete;

private:
    t_xmltree_document *doc_;
};

// A document is its own ownerdocument, so its children get the document. A parent without an owner
// is handed to its children as their owner instead.
t_xmltree_node *owner_of_children(t_xmltree_node *parent) {
    return parent->ownerdocument ? parent->ownerdocument : parent;
}

// Sets every child's siblings, and the parent's first and last child, from
// the order of the child list.
struct relink_walk {
    // The node visited just before, null at the start. After the walk it is the last child.
    t_xmltree_node *prev = nullptr;
    t_xmltree_node *first = nullptr;
};

// Called by linklist_funall for the items in list order. For a list A, B, C the visit to B sets
// B's previous to A, clears B's next and points A's next at B; the visit to C then fills in B's
// next. The last node keeps the null next it was given on its own visit.
t_atom_long relink_one(void *item, void *arg) {
    auto *w = static_cast<relink_walk *>(arg);
    auto *n = static_cast<t_xmltree_node *>(item);
    if (!n) return 0;
    n->previoussibling = w->prev;
    n->nextsibling = nullptr;
    if (w->prev) w->prev->nextsibling = n;
    else w->first = n;
    w->prev = n;
    return 0;
}

// Rebuilds the links from the list alone, so it may run after any change of order or membership. A
// missing or empty list leaves the walk untouched, and first and last child both become null.
void relink(t_xmltree_node *parent) {
    relink_walk w;
    if (parent->childnodes) linklist_funall(parent->childnodes, relink_one, &w);
    parent->firstchild = w.first;
    parent->lastchild = w.prev;
}

// Sets only the upward pointers. The sibling links are left to the caller, through relink or by
// hand as in xmltree_node_appendchild.
void adopt(t_xmltree_node *parent, t_xmltree_node *child) {
    child->parent = parent;
    child->ownerdocument = owner_of_children(parent);
}

// The list is made on first need, so a leaf node has a null childnodes. False means the list could
// not be allocated.
bool make_child_list(t_xmltree_node *x) {
    if (!x->childnodes) x->childnodes = linklist_new();
    return x->childnodes != nullptr;
}

}  // namespace

// The new block is filled before the old one is freed. So text may point into the node's present
// data, and a failed allocation leaves data and length as they were. The block is one byte longer
// than length, for the closing NUL.
void charnode_set_data(t_xmltree_charnode *x, std::string_view text) {
    char *block = sysmem_newptr(static_cast<long>(text.size()) + 1);
    if (!block) return;
    if (!text.empty()) std::memcpy(block, text.data(), text.size());
    block[text.size()] = '\0';
    if (x->data) sysmem_freeptr(x->data);
    x->data = block;
    x->length = static_cast<long>(text.size());
}

// The data never holds a NUL; the length field is believed only up to the first.
std::string_view charnode_data(const t_xmltree_charnode *x) {
    // The view points into the node's own block and ends with the next charnode_set_data. With
    // data "abc", a length of 10 gives "abc" and a length of 2 gives "ab".
    if (!x->data || x->length <= 0) return {};
    return std::string_view(x->data, strnlen(x->data, static_cast<std::size_t>(x->length)));
}

namespace {

// Brings an offset into 0 to the text's size, both included, so it can be used as an insert
// position. For "hello", -3 becomes 0 and 99 becomes 5.
long clamp_offset(const t_xmltree_charnode *x, long offset) {
    return std::clamp(offset, 0L, static_cast<long>(charnode_data(x).size()));
}

// Walks depth first and takes a node before its children, so the matches come out in document
// order. The start node is tested too. The list is made at the first match, so out stays null when
// nothing matches.
void collect_by_tag(t_xmltree_node *x, symbol *tag, t_linklist **out) {
    if (xmltree_element_symcompare(x, tag)) {
        if (!*out) {
            *out = linklist_new();
            if (!*out) return;
            // The nodes found still belong to the child lists of their tree, so the result list
            // must not own them as well.
            linklist_flags(*out, OWNFLAG_KEEP);
        }
        linklist_append(*out, x);
    }
    // Follows the sibling links and not the child list, so it depends on relink having been run
    // after a reordering.
    for (t_xmltree_node *c = x->firstchild; c; c = c->nextsibling) collect_by_tag(c, tag, out);
}

// --- Object attributes ----------------------------------------------------------------------

long document_filename_set(t_xmltree_document *x, object *, long ac, atom *av) {
    // Only a symbol in the first atom counts. No atoms, a number or a null symbol all set the
    // empty symbol, so this setter never stores null.
    x->filename = ac > 0 && av && av[0].type == ATOM_SYM && av[0].value.w_sym ? av[0].value.w_sym : syms().empty;
    return 0;
}

void add_offset_attr(qorclass *c, const char *name, const char *type, std::size_t offset) {
    class_addattr(c, attr_offset_new(name, gensym(type), 0, nullptr, nullptr, static_cast<long>(offset)));
}

// The offsets are taken in t_xmltree_node but are used on documents, attributes and character
// nodes as well, so those structs must begin with their node member. Only nodevalue has accessor
// functions, and its offset of 0 names no field of its own.
void add_node_attrs(qorclass *c) {
    class_addattr(c, attr_offset_new("nodevalue", gensym("atom"), 0, as_method(xmltree_node_getnodevalue),
                                     as_method(xmltree_node_nodevalue), 0));
    add_offset_attr(c, "nodename", "symbol", offsetof(t_xmltree_node, name));
    add_offset_attr(c, "nodetype", "symbol", offsetof(t_xmltree_node, type));
    add_offset_attr(c, "parentnode", "object", offsetof(t_xmltree_node, parent));
    add_offset_attr(c, "childnodes", "object", offsetof(t_xmltree_node, childnodes));
    add_offset_attr(c, "firstchild", "object", offsetof(t_xmltree_node, firstchild));
    add_offset_attr(c, "lastchild", "object", offsetof(t_xmltree_node, lastchild));
    add_offset_attr(c, "previoussibling", "object", offsetof(t_xmltree_node, previoussibling));
    add_offset_attr(c, "nextsibling", "object", offsetof(t_xmltree_node, nextsibling));
    add_offset_attr(c, "attributes", "object", offsetof(t_xmltree_node, attributes));
    add_offset_attr(c, "ownerdocument", "object", offsetof(t_xmltree_node, ownerdocument));
}

// One row of a method table: the message name and the function that answers it.
struct message {
    const char *name;
    method fn;
};

// The functions take C arguments of differing shapes, such as strings and pointers to results, so
// they are all registered as ARG_DIRECT. A changed signature must be followed by whoever sends
// that message.
void add_messages(qorclass *c, std::initializer_list<message> list) {
    for (const message &m : list) class_addmethod(c, m.fn, m.name, ARG_DIRECT, 0);
}

// The size must be that of the struct the class's constructor casts to, since object_alloc is
// given only the class.
qorclass *make_class(const char *name, method mnew, method mfree, std::size_t size) {
    return class_new(name, mnew, mfree, static_cast<long>(size), nullptr, 0);
}

void add_element_interface(qorclass *c) {
    add_messages(c, {{"getattribute", as_method(xmltree_element_getattribute)},
                     {"setattribute", as_method(xmltree_element_setattribute)},
                     {"removeattribute", as_method(xmltree_element_removeattribute)},
                     {"getattributenode", as_method(xmltree_element_getattributenode)},
                     {"setattributenode", as_method(xmltree_element_setattributenode)},
                     {"removeattributenode", as_method(xmltree_element_removeattributenode)},
                     {"getelementsbytagname", as_method(xmltree_element_getelementsbytagname)}});
    // The same field as nodename, under the name used for elements.
    add_offset_attr(c, "tagname", "symbol", offsetof(t_xmltree_node, name));
}

void add_document_interface(qorclass *c) {
    add_messages(c, {{"createelement", as_method(xmltree_document_createelement)},
                     {"createtextnode", as_method(xmltree_document_createtextnode)},
                     {"createcomment", as_method(xmltree_document_createcomment)},
                     {"createcdatasection", as_method(xmltree_document_createcdatasection)},
                     {"createattribute", as_method(xmltree_document_createattribute)},
                     {"createheader", as_method(xmltree_document_createheader)},
                     {"createprocessinginstruction", as_method(xmltree_document_createprocessinginstruction)},
                     {"getelementsbytagname", as_method(xmltree_document_getelementsbytagname)},
                     {"read", as_method(xmltree_document_read)},
                     {"readbuffer", as_method(xmltree_document_read_frombuffer)},
                     {"write", as_method(xmltree_document_write)},
                     {"write_buffer", as_method(xmltree_document_write_buffer)},
                     {"print", as_method(xmltree_document_print)}});
    // Has a setter but no getter of its own. The setter keeps the field a symbol whatever atoms
    // come in.
    class_addattr(c, attr_offset_new("filename", gensym("symbol"), 0, nullptr, as_method(document_filename_set),
                                     static_cast<long>(offsetof(t_xmltree_document, filename))));
}

}  // namespace

// Accepts a pointer of unknown origin: is_object is asked before the class is read. The class is
// then matched by pointer against the registered six.
bool is_node(const void *p) {
    if (!qor::kernel::is_object(p)) return false;
    qorclass *c = object_class(const_cast<void *>(p));
    const node_classes &k = g_classes;
    // The test of c comes first because an unfilled entry in g_classes is null, and a null class
    // would otherwise match it.
    return c && (c == k.document || c == k.element || c == k.attribute || c == k.text || c == k.comment ||
                 c == k.cdata);
}

// Decides by the type symbol, not by the class, so it needs a real node or null. A true result
// means the node can be treated as a t_xmltree_charnode.
bool is_charnode(const t_xmltree_node *x) {
    const names &s = syms();
    return x && (x->type == s.text || x->type == s.comment || x->type == s.cdata);
}

// Null for a null node, and for a node that hangs under no document. The cast back to the document
// relies on node being its first member.
t_xmltree_document *owner_document(t_xmltree_node *x) {
    if (!x) return nullptr;
    t_xmltree_node *o = x->type == syms().document ? x : x->ownerdocument;
    // A node put under a parent that has no document takes that parent as its
    // owner; only a real document is used as one.
    return o && o->type == syms().document ? reinterpret_cast<t_xmltree_document *>(o) : nullptr;
}

// Matches without regard to case and returns the shared symbol, so "UTF-8" gives the same pointer
// as "utf-8" and later code can compare by pointer. An unknown or null name gives null.
symbol *recognised_encoding(const char *name) {
    if (!name) return nullptr;
    const names &s = syms();
    for (symbol *e : {s.utf8, s.utf16, s.latin1, s.ascii})
        if (strcasecmp(name, e->name) == 0) return e;
    return nullptr;
}

}  // namespace qor::formats::xml

using namespace qor::formats::xml;

extern "C" {

// --- Construction and freeing ---------------------------------------------------------------

void xmltree_node_new(t_xmltree_node *x, symbol *name, symbol *type, t_xmltree_node *owner) {
    // Fills the header that every node kind shares. It frees nothing, so it is for a newly
    // allocated object; run on a node in use it would lose the lists and the value.
    if (!x) return;
    x->name = name ? name : syms().empty;
    x->v_count = 0;
    x->v_atoms = nullptr;
    x->v_text = nullptr;
    x->type = type;
    x->parent = x->firstchild = x->lastchild = x->previoussibling = x->nextsibling = nullptr;
    x->childnodes = nullptr;
    x->attributes = nullptr;
    x->ownerdocument = owner;
    x->valuekind = XMLTREE_VALUE_NONE;
}

void xmltree_charnode_new(t_xmltree_charnode *x, symbol *name, symbol *type, const char *text,
                          t_xmltree_node *owner) {
    if (!x) return;
    xmltree_node_new(&x->node, name, type, owner);
    // Both fields must be cleared before charnode_set_data, which frees whatever data points to.
    x->length = 0;
    x->data = nullptr;
    // A null text leaves data null, while an empty one gives a block holding just the NUL.
    if (text) charnode_set_data(x, text);
}

// A class that could not be made gives a null object here, which the constructors pass on.
static void *new_of(qorclass *c) { return c ? object_alloc(c) : nullptr; }

t_xmltree_document *xmltree_document_new(void) {
    xmltree_init();
    auto *x = static_cast<t_xmltree_document *>(new_of(g_classes.document));
    if (!x) return nullptr;
    const names &s = syms();
    // The document is its own owner. That is how owner_of_children hands it on to nodes put
    // directly under it.
    xmltree_node_new(&x->node, s.empty, s.document, &x->node);
    x->filename = s.empty;
    x->path = 0;
    x->cursor = nullptr;
    x->depth = 0;
    x->header = 0;
    x->encoding = s.utf8;
    x->pi = 0;
    x->pitarget = s.empty;
    x->pidata = s.empty;
    x->converter = nullptr;
    // Cleared first, so that if no mutex can be made the field stays null and document_lock skips
    // it. It is recursive so that a thread holding it can enter another locking call without
    // blocking itself.
    x->mutex = nullptr;
    systhread_mutex_new(&x->mutex, SYSTHREAD_MUTEX_RECURSIVE);
    return x;
}

// The node is given an owner but no parent. It is in no child list until it is appended or
// inserted, and until then it belongs to the caller.
t_xmltree_element *xmltree_element_new(symbol *tag, t_xmltree_node *owner) {
    xmltree_init();
    auto *x = static_cast<t_xmltree_element *>(new_of(g_classes.element));
    if (x) xmltree_node_new(x, tag, syms().element, owner);
    return x;
}

t_xmltree_attribute *xmltree_attribute_new(symbol *name, t_xmltree_node *owner) {
    xmltree_init();
    auto *x = static_cast<t_xmltree_attribute *>(new_of(g_classes.attribute));
    if (!x) return nullptr;
    xmltree_node_new(&x->node, name, syms().attribute, owner);
    x->specified = 0;
    return x;
}

// The one symbol serves as both nodename and type, as character nodes have no name of their own.
static t_xmltree_charnode *charnode_make(qorclass *c, symbol *name, const char *text, t_xmltree_node *owner) {
    auto *x = static_cast<t_xmltree_charnode *>(new_of(c));
    if (x) xmltree_charnode_new(x, name, name, text, owner);
    return x;
}

t_xmltree_text *xmltree_text_new(const char *text, t_xmltree_node *owner) {
    xmltree_init();
    return charnode_make(g_classes.text, syms().text, text, owner);
}

t_xmltree_comment *xmltree_comment_new(const char *text, t_xmltree_node *owner) {
    xmltree_init();
    return charnode_make(g_classes.comment, syms().comment, text, owner);
}

t_xmltree_cdata *xmltree_cdata_new(const char *text, t_xmltree_node *owner) {
    xmltree_init();
    return charnode_make(g_classes.cdata, syms().cdata, text, owner);
}

// The child list owns its nodes, so freeing it takes the subtree below with it. The pointers are
// cleared afterwards, so a second call finds no list to free. The node itself is not unlinked from
// its parent here.
void xmltree_node_free(t_xmltree_node *x) {
    if (!x) return;
    if (x->childnodes) object_free(x->childnodes);
    if (x->attributes) object_free(x->attributes);
    x->childnodes = x->attributes = nullptr;
    x->firstchild = x->lastchild = nullptr;
    node_clear_value(x);
}

// Clears the shared header first and then the text block, which only character nodes have.
void xmltree_charnode_free(t_xmltree_charnode *x) {
    if (!x) return;
    xmltree_node_free(&x->node);
    if (x->data) sysmem_freeptr(x->data);
    x->data = nullptr;
    x->length = 0;
}

void xmltree_document_free(t_xmltree_document *x) {
    if (!x) return;
    // The tree goes before the mutex, since the nodes being freed still point at this document.
    xmltree_node_free(&x->node);
    if (x->converter) object_free(x->converter);
    x->converter = nullptr;
    if (x->mutex) systhread_mutex_free(x->mutex);
    x->mutex = nullptr;
}

void xmltree_element_free(t_xmltree_element *x) { xmltree_node_free(x); }
void xmltree_attribute_free(t_xmltree_attribute *x) {
    if (x) xmltree_node_free(&x->node);
}
void xmltree_text_free(t_xmltree_text *x) { xmltree_charnode_free(x); }
void xmltree_comment_free(t_xmltree_comment *x) { xmltree_charnode_free(x); }
void xmltree_cdata_free(t_xmltree_cdata *x) { xmltree_charnode_free(x); }

// --- Children ---------------------------------------------------------------------------------

long xmltree_node_appendchild(t_xmltree_node *x, t_xmltree_node *child) {
    if (!x || !child) return -1;
    // The lock is that of x's document, taken before the list is made or changed. The child's own
    // former document is not involved.
    document_lock lock(x);
    if (!make_child_list(x)) return -1;
    // The new child goes at the end, so only the old last child needs a new link and the full
    // relink walk is avoided. Nothing is linked until linklist_append has succeeded, so a failure
    // leaves the links as they were.
    t_xmltree_node *last = x->lastchild;
    if (linklist_append(x->childnodes, child) < 0) return -1;
    child->previoussibling = last;
    child->nextsibling = nullptr;
    if (last) last->nextsibling = child;
    adopt(x, child);
    if (!x->firstchild) x->firstchild = child;
    x->lastchild = child;
    return 0;
}

long xmltree_node_insertbefore(t_xmltree_node *x, t_xmltree_node *newchild, t_xmltree_node *refchild) {
    if (!x || !newchild) return -1;
    document_lock lock(x);
    if (!make_child_list(x)) return -1;
    t_atom_long at = refchild ? linklist_objptr2index(x->childnodes, refchild) : 0;
    if (at < 0) at = 0;  // not a child: to the front
    if (linklist_insertindex(x->childnodes, newchild, static_cast<long>(at)) < 0) return -1;
    adopt(x, newchild);
    // The insertion may fall between two children, so the neighbours' links change too. The walk
    // resets them all, along with the first and last child.
    relink(x);
    return 0;
}

long xmltree_node_replacechild(t_xmltree_node *x, t_xmltree_node *newchild, t_xmltree_node *oldchild) {
    if (!x || !oldchild || !x->childnodes || !newchild) return -1;
    document_lock lock(x);
    if (newchild == oldchild) return 0;  // freeing the old one would free the new one
    t_atom_long at = linklist_objptr2index(x->childnodes, oldchild);
    if (at < 0) return 0;
    // The new node goes in before the old one is removed, so a failed insertion keeps the old
    // child in place. Replacing B by N in A, B, C: the index is 1, the list becomes A, N, B, C,
    // and removing B by its pointer leaves A, N, C.
    if (linklist_insertindex(x->childnodes, newchild, static_cast<long>(at)) < 0) return -1;
    linklist_deleteobject(x->childnodes, oldchild);
    adopt(x, newchild);
    relink(x);
    return 0;
}

long xmltree_node_removechild(t_xmltree_node *x, t_xmltree_node *child) {
    if (!x || !child || !x->childnodes) return -1;
    document_lock lock(x);
    // This frees the child as well as unlinking it, so the caller must not use it afterwards. The
    // relink that follows is needed because its former neighbours still point at it.
    if (linklist_deleteobject(x->childnodes, child) < 0) return -1;
    relink(x);
    return 0;
}

long xmltree_node_haschildnodes(t_xmltree_node *x) {
    // The size is checked too, because the list stays in place after its last child has been
    // removed.
    return x && x->childnodes && linklist_getsize(x->childnodes) > 0 ? 1 : 0;
}

t_xmltree_node *xmltree_node_clonenode(t_xmltree_node *, long) { return nullptr; }

// Drops the list along with its nodes. The next append or insertion makes a new one through
// make_child_list.
long xmltree_node_removeallchildren(t_xmltree_node *x) {
    if (!x) return -1;
    document_lock lock(x);
    if (x->childnodes) object_free(x->childnodes);
    x->childnodes = nullptr;
    x->firstchild = x->lastchild = nullptr;
    return 0;
}

long xmltree_node_sortchildlist(t_xmltree_node *x, t_linklist_cmpfn cmp) {
    if (!x || !x->childnodes) return -1;
    linklist_sort(x->childnodes, cmp);
    // The sibling links follow the new order, so none is left pointing at a
    // node that a later removal frees.
    relink(x);
    return 0;
}

// --- Character data ---------------------------------------------------------------------------

long xmltree_charnode_appenddata(t_xmltree_charnode *x, const char *text) {
    if (!x || !text) return -1;
    // Works on a copy, so text may point into the node's own data: the old block is freed only
    // once the joined text is complete.
    std::string joined(charnode_data(x));
    joined += text;
    charnode_set_data(x, joined);
    return 0;
}

// An offset outside the text is moved to its nearer end. Inserting "XY" into "hello" at 2 gives
// "heXYllo", and at 99 gives "helloXY".
long xmltree_charnode_insertdata(t_xmltree_charnode *x, long offset, const char *text) {
    if (!x || !text) return -1;
    std::string joined(charnode_data(x));
    joined.insert(static_cast<std::size_t>(clamp_offset(x, offset)), text);
    charnode_set_data(x, joined);
    return 0;
}

// From "hello", offset 1 and count 3 leave "ho". A count of zero or less changes nothing and still
// returns 0.
long xmltree_charnode_deletedata(t_xmltree_charnode *x, long offset, long count) {
    if (!x) return -1;
    if (count <= 0) return 0;
    std::string rest(charnode_data(x));
    const auto at = static_cast<std::size_t>(clamp_offset(x, offset));
    rest.erase(at, static_cast<std::size_t>(count));  // a count past the end cuts at the offset
    charnode_set_data(x, rest);
    return 0;
}

// Cuts first, then inserts at the same offset, which is clamped again to the shortened text. On
// "hello" with offset 1, count 3 and text "EY", the cut leaves "ho" and the result is "hEYo". A
// null text makes it a plain deletion.
long xmltree_charnode_replacedata(t_xmltree_charnode *x, long offset, long count, const char *text) {
    if (!x) return -1;
    xmltree_charnode_deletedata(x, offset, count);
    return text ? xmltree_charnode_insertdata(x, offset, text) : 0;
}

// Returns a new block ending in NUL, which the caller must release with sysmem_freeptr. A node
// without text gives null, while a count of zero or less gives an empty string.
char *xmltree_charnode_substringdata(t_xmltree_charnode *x, long offset, long count) {
    if (!x || !x->data || x->length <= 0) return nullptr;
    const std::string_view data = charnode_data(x);
    const auto at = static_cast<std::size_t>(clamp_offset(x, offset));
    // The subtraction cannot wrap, as at is never past the size. For "hello" with offset 3 and
    // count 10, n is min(10, 2) = 2 and the result is "lo".
    const std::size_t n = count > 0 ? std::min(static_cast<std::size_t>(count), data.size() - at) : 0;
    char *out = sysmem_newptr(static_cast<long>(n) + 1);
    if (!out) return nullptr;
    if (n) std::memcpy(out, data.data() + at, n);
    out[n] = '\0';
    return out;
}

t_xmltree_text *xmltree_text_splittext(t_xmltree_text *, long) { return nullptr; }
t_xmltree_cdata *xmltree_cdata_splittext(t_xmltree_cdata *, long) { return nullptr; }

// --- Elements ---------------------------------------------------------------------------------

t_atom_long xmltree_attr_symcompare(void *attr, void *name) {
    auto *a = static_cast<t_xmltree_node *>(attr);
    return a && name && a->name == static_cast<symbol *>(name) ? 1 : 0;
}

t_atom_long xmltree_element_symcompare(void *node, void *name) { return xmltree_attr_symcompare(node, name); }

t_xmltree_attribute *xmltree_element_getattributenode(t_xmltree_element *x, symbol *name) {
    if (!x || !x->attributes || !name) return nullptr;
    // Stays null when no attribute matches, and that is then the result.
    void *found = nullptr;
    linklist_findfirst(x->attributes, &found, xmltree_attr_symcompare, name);
    return static_cast<t_xmltree_attribute *>(found);
}

// Returns -1 when the element or the attribute is absent, and leaves ac and av untouched.
// Otherwise the result is that of the value getter.
long xmltree_element_getattribute(t_xmltree_element *x, symbol *name, long *ac, atom **av) {
    t_xmltree_attribute *a = xmltree_element_getattributenode(x, name);
    if (!a) return -1;
    return xmltree_node_getnodevalue(&a->node, nullptr, ac, av);
}

// An attribute that exists keeps its place in the list and just gets the new value. A new one is
// linked first and given its value last.
long xmltree_element_setattribute(t_xmltree_element *x, symbol *name, long ac, atom *av) {
    if (!x || !name) return -1;
    t_xmltree_attribute *a = xmltree_element_getattributenode(x, name);
    if (!a) {
        a = xmltree_attribute_new(name, x->ownerdocument);
        if (!a) return -1;
        if (!x->attributes) x->attributes = linklist_new();
        if (!x->attributes || linklist_append(x->attributes, a) < 0) {
            // Not yet in any list, so nothing else would free it.
            object_free(a);
            return -1;
        }
    }
    return xmltree_node_nodevalue(&a->node, nullptr, ac, av);
}

// The lookup also deals with a null element, a missing list and a null name, so the list is known
// to exist below. The attribute is freed, and pointers to it held elsewhere become invalid.
long xmltree_element_removeattribute(t_xmltree_element *x, symbol *name) {
    t_xmltree_attribute *a = xmltree_element_getattributenode(x, name);
    if (!a) return -1;
    linklist_deleteobject(x->attributes, a);
    return 0;
}

// Takes the attribute into the element's list, in place of one with the same name. With id and
// class present, setting another id node frees the old one and gives class, id.
long xmltree_element_setattributenode(t_xmltree_element *x, t_xmltree_attribute *attr) {
    if (!x || !attr) return -1;
    if (!x->attributes) x->attributes = linklist_new();
    if (!x->attributes) return -1;
    if (t_xmltree_attribute *same = xmltree_element_getattributenode(x, attr->node.name)) {
        // The very node set again only moves to the end.
        if (same == attr) linklist_chuckobject(x->attributes, same);
        else linklist_deleteobject(x->attributes, same);
    }
    return linklist_append(x->attributes, attr) < 0 ? -1 : 0;
}

long xmltree_element_removeattributenode(t_xmltree_element *x, t_xmltree_attribute *attr) {
    if (!x || !attr) return -1;
    xmltree_element_removeattribute(x, attr->node.name);
    return 0;
}

// The search starts at x itself and covers the whole subtree. The result is null, not an empty
// list, when nothing matches. Otherwise the caller frees the list, which leaves the nodes in
// place.
t_linklist *xmltree_element_getelementsbytagname(t_xmltree_node *x, symbol *tag) {
    if (!x || !tag) return nullptr;
    t_linklist *found = nullptr;
    collect_by_tag(x, tag, &found);
    return found;
}

// Unlike the search above, looks only at the direct children and never at x itself.
t_linklist *xmltree_element_getchildrenbytagname(t_xmltree_node *x, symbol *tag) {
    if (!x || !tag) return nullptr;
    t_linklist *found = nullptr;
    for (t_xmltree_node *c = x->firstchild; c; c = c->nextsibling) {
        if (!xmltree_element_symcompare(c, tag)) continue;
        if (!found) {
            found = linklist_new();
            if (!found) return nullptr;
            linklist_flags(found, OWNFLAG_KEEP);
        }
        linklist_append(found, c);
    }
    return found;
}

void xmltree_element_attributes_funall(t_xmltree_element *x, t_linklist_fn fn, void *arg) {
    if (!x || !x->attributes || !fn) return;
    linklist_funall(x->attributes, fn, arg);
}

// --- Documents --------------------------------------------------------------------------------

t_xmltree_element *xmltree_document_createelement(t_xmltree_document *x, symbol *tag) {
    return x ? xmltree_element_new(tag, &x->node) : nullptr;
}

t_xmltree_text *xmltree_document_createtextnode(t_xmltree_document *x, const char *text) {
    return x ? xmltree_text_new(text, &x->node) : nullptr;
}

t_xmltree_comment *xmltree_document_createcomment(t_xmltree_document *x, const char *text) {
    return x ? xmltree_comment_new(text, &x->node) : nullptr;
}

t_xmltree_cdata *xmltree_document_createcdatasection(t_xmltree_document *x, const char *text) {
    return x ? xmltree_cdata_new(text, &x->node) : nullptr;
}

t_xmltree_attribute *xmltree_document_createattribute(t_xmltree_document *x, symbol *name) {
    return x ? xmltree_attribute_new(name, &x->node) : nullptr;
}

// The header flag is set only for a recognised encoding. "UTF-16" stores the utf-16 symbol and a
// header of 1; a null or unknown name falls back to utf-8 with a header of 0, which also undoes an
// earlier call.
long xmltree_document_createheader(t_xmltree_document *x, symbol *encoding) {
    if (!x) return -1;
    symbol *e = encoding ? recognised_encoding(encoding->name) : nullptr;
    x->encoding = e ? e : syms().utf8;
    x->header = e ? 1 : 0;
    return 0;
}

// The document has room for a single instruction, so a second call replaces the first.
long xmltree_document_createprocessinginstruction(t_xmltree_document *x, symbol *target, symbol *data) {
    if (!x) return -1;
    x->pi = 1;
    x->pitarget = target ? target : syms().empty;
    x->pidata = data ? data : syms().empty;
    return 0;
}

t_linklist *xmltree_document_getelementsbytagname(t_xmltree_document *x, symbol *tag) {
    return x ? xmltree_element_getelementsbytagname(&x->node, tag) : nullptr;
}

// --- Classes ----------------------------------------------------------------------------------

void xmltree_node_addinterface(qorclass *c) {
    if (!c) return;
    add_messages(c, {{"appendchild", as_method(xmltree_node_appendchild)},
                     {"insertbefore", as_method(xmltree_node_insertbefore)},
                     {"replacechild", as_method(xmltree_node_replacechild)},
                     {"removechild", as_method(xmltree_node_removechild)},
                     {"haschildnodes", as_method(xmltree_node_haschildnodes)},
                     {"clonenode", as_method(xmltree_node_clonenode)},
                     {"removeallchildren", as_method(xmltree_node_removeallchildren)},
                     {"sortchildnodes", as_method(xmltree_node_sortchildlist)},
                     {"setnodevalueasstring", as_method(xmltree_node_setnodevalasstring)},
                     {"getnodevalueasstring", as_method(xmltree_node_getnodevalasstring)},
                     {"setnodevalueasatoms", as_method(xmltree_node_nodevalue)},
                     {"getnodevalueasatoms", as_method(xmltree_node_getnodevalue)}});
    add_node_attrs(c);
}

// Adds the text editing messages on top of the node interface, so a class calls this one and not
// both.
void xmltree_charnode_addinterface(qorclass *c) {
    if (!c) return;
    xmltree_node_addinterface(c);
    add_messages(c, {{"appenddata", as_method(xmltree_charnode_appenddata)},
                     {"insertdata", as_method(xmltree_charnode_insertdata)},
                     {"deletedata", as_method(xmltree_charnode_deletedata)},
                     {"replacedata", as_method(xmltree_charnode_replacedata)},
                     {"substringdata", as_method(xmltree_charnode_substringdata)}});
    add_offset_attr(c, "length", "long", offsetof(t_xmltree_charnode, length));
}

void xmltree_init(void) {
    // The static initialiser runs the setup once, and other threads wait until it has finished.
    // Nothing inside it may call a node constructor, as that would enter xmltree_init again during
    // its own initialisation.
    static const bool done = [] {
    const names &s = syms();
    // Filled locally and copied to g_classes at the end. A class that fails stays null and the
    // others are still set up.
    node_classes k;
    if ((k.document = make_class("xmltree_document", as_method(xmltree_document_new),
                                 as_method(xmltree_document_free), sizeof(t_xmltree_document)))) {
        xmltree_node_addinterface(k.document);
        add_document_interface(k.document);
    }
    // An element has no fields beyond the shared header, hence the size of the plain node.
    if ((k.element = make_class("xmltree_element", as_method(xmltree_element_new), as_method(xmltree_element_free),
                                sizeof(t_xmltree_node)))) {
        xmltree_node_addinterface(k.element);
        add_element_interface(k.element);
    }
    if ((k.attribute = make_class("xmltree_attribute", as_method(xmltree_attribute_new),
                                  as_method(xmltree_attribute_free), sizeof(t_xmltree_attribute)))) {
        xmltree_node_addinterface(k.attribute);
        add_offset_attr(k.attribute, "name", "symbol", offsetof(t_xmltree_node, name));
        add_offset_attr(k.attribute, "specified", "long", offsetof(t_xmltree_attribute, specified));
    }
    if ((k.text = make_class("xmltree_text", as_method(xmltree_text_new), as_method(xmltree_text_free),
                             sizeof(t_xmltree_charnode)))) {
        xmltree_charnode_addinterface(k.text);
        add_messages(k.text, {{"splittext", as_method(xmltree_text_splittext)}});
    }
    if ((k.comment = make_class("xmltree_comment", as_method(xmltree_comment_new), as_method(xmltree_comment_free),
                                sizeof(t_xmltree_charnode))))
        xmltree_charnode_addinterface(k.comment);
    if ((k.cdata = make_class("xmltree_cdata", as_method(xmltree_cdata_new), as_method(xmltree_cdata_free),
                              sizeof(t_xmltree_charnode)))) {
        xmltree_charnode_addinterface(k.cdata);
        add_messages(k.cdata, {{"splittext", as_method(xmltree_cdata_splittext)}});
    }
    // Registration comes after the messages and attributes have been added, so a class is complete
    // when it can be found by name.
    for (qorclass *c : {k.document, k.element, k.attribute, k.text, k.comment, k.cdata})
        if (c) class_register(s.nobox, c);
    g_classes = k;
    return true;
    }();
    (void)done;
}

}  // extern "C"
