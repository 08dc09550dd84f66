// The saved form of a box: the box dictionary a patcher document holds for
// it, which attributes go in and which stay out as defaults, values kept in
// their unreplaced "#" form, instance attributes, and the attribute-attributes
// an object changed at run time (written here, re-applied when the box is
// ready). The same helpers serve objects that are not boxes.
#include <cstring>
#include <string>
#include <vector>

#include "formats/dictionary.h"
#include "kernel/foundation/atoms.h"
#include "patcher/model/patcher_records.h"
#include "patcher/model/patcher_tree.h"
#include "qor/qor_dynamiccolors.h"

using namespace qor::patcher;

namespace {

// Turns a box into its saved dictionary and keeps the state needed to read that dictionary back.
// Writing starts in jbox_appendtodictionary, which adds the fixed entries and lets
// jbox_appendattributes choose among class, instance and placeholder attributes. Reading runs in
// steps: jbox_readsavedstate parks names and dictionaries in the box's obex, and later calls apply
// them and remove them from there. Frozen attributes link the two sides, since their kept value is
// written in place of the current one. A describing_scope shares attribute facts between the boxes
// handled during its life.
struct saving_symbols {
    symbol *save, *instanceattr, *bogus, *frozen, *autofrozen, *freezevalue, *default_, *defaultname, *attr_attr_save,
        *legacydefault, *legacyexception, *legacydefaults, *saved_attribute_attributes, *instance_attributes,
        *frozen_box_attributes, *frozen_pendingattrs, *replaced_args, *valueof, *realclass, *hint, *annotation,
        *varname, *prototypename, *text, *frozen_text, *linecount, *presentation_linecount, *patching_rect,
        *presentation_rect, *jspainterfile, *jsave, *dontsave, *attributes, *char_, *long_, *atom, *object_,
        *invisible, *dictionary, *string, *legacydefault_attributes;
};

const saving_symbols &ssy() {
    // The initialisers are matched to the members by position alone. All members have the same
    // type, so a name added in one list but not at the same place in the other compiles and
    // silently shifts the symbols after it.
    static const saving_symbols s{
        gensym("save"), gensym("instanceattr"), gensym("bogus"), gensym("frozen"), gensym("autofrozen"),
        gensym("freezevalue"), gensym("default"), gensym("defaultname"), gensym("attr_attr_save"),
        gensym("legacydefault"), gensym("legacyexception"), gensym("legacydefaults"),
        gensym("saved_attribute_attributes"), gensym("instance_attributes"), gensym("frozen_box_attributes"),
        gensym("frozen_pendingattrs"), gensym("replaced_args"), gensym("valueof"), gensym("realclass"),
        gensym("hint"), gensym("annotation"), gensym("varname"), gensym("prototypename"), gensym("text"),
        gensym("frozen_text"), gensym("linecount"), gensym("presentation_linecount"), gensym("patching_rect"),
        gensym("presentation_rect"), gensym("jspainterfile"), gensym("jsave"), gensym("dontsave"),
        gensym("attributes"), gensym("char"), gensym("long"), gensym("atom"), gensym("object"),
        gensym("invisible"), gensym("dictionary"), gensym("string"), gensym("legacydefault_attributes")};
    return s;
}

// Names of an object's attributes or of a hashtab's keys, owned.
struct names {
    long n = 0;
    symbol **v = nullptr;
    names() = default;
    names(const names &) = delete;
    names &operator=(const names &) = delete;
    ~names() {
        if (v) sysmem_freeptr(v);
    }
    symbol **begin() const { return v; }
    symbol **end() const { return v + n; }
};

// The result still belongs to d; callers must not free it. A missing key, a null dictionary and an
// entry that is no dictionary all give null.
t_dictionary *subdictionary(t_dictionary *d, symbol *key) {
    object *o = nullptr;
    if (!d || dictionary_getdictionary(d, key, &o) != 0 || !o) return nullptr;
    return reinterpret_cast<t_dictionary *>(o);
}

// The object's own (instance) attribute table, or none.
t_hashtab *instance_table(object *x) {
    object *t = nullptr;
    if (object_obex_lookup(x, ssy().attributes, &t) != 0) return nullptr;
    return reinterpret_cast<t_hashtab *>(t);
}

// The instance attribute names in symbol order, so that a document is the
// same from one save to the next.
void instance_names(object *x, names &out) {
    t_hashtab *t = instance_table(x);
    if (!t) return;
    hashtab_getkeys(t, &out.n, &out.v);
    symbolarray_sort(out.n, out.v);
}

// The class's attribute names in symbol order too: the class table's own
// order follows the names' addresses, which differ from one run of the
// program to the next, and a box saved again unchanged must write the same
// bytes.
void class_names_in_order(qorclass *c, names &out) {
    if (class_attr_getnames(c, &out.n, &out.v) == 0 && out.v) symbolarray_sort(out.n, out.v);
}

object *instance_attr(object *x, symbol *name) {
    object *a = nullptr;
    t_hashtab *t = instance_table(x);
    if (!t || hashtab_lookup(t, name, &a) != 0) return nullptr;
    return a;
}

// Attributes are objects with attributes of their own, and the flag is one of those. A missing
// attribute or a missing flag counts as 0, so callers can pass the result of a failed lookup.
long attr_flag(object *attr, symbol *name) { return attr && object_attr_get(attr, name) ? object_attr_getlong(attr, name) != 0 : 0; }

// Points to the innermost scope of this thread. Scopes form a stack through outer_, so they must
// end in the reverse of the order in which they began.
thread_local qor::patcher::describing_scope *t_describing = nullptr;

}  // namespace

// What saving asks of an attribute, read once. has_default is true only when the default exists
// and its atoms could be read.
struct qor::patcher::describing_scope::marks {
    bool frozen = false, autofrozen = false, save = false, defaultname = false, has_default = false;
    t_atom_long attr_attr_save = 0;
    owned_atoms def;
};

qor::patcher::describing_scope::describing_scope() : outer_(t_describing) { t_describing = this; }

qor::patcher::describing_scope::~describing_scope() {
    t_describing = outer_;
    // The marks handed out by of() die here, so no caller may hold them beyond the scope.
    for (auto &kept : read_) delete kept.second;
}

// Returns the marks kept for an attribute, reading them on first request. Null means that no scope
// is open or no attribute was given, and callers then read the flags directly. Flags changed on an
// attribute after its first request are not seen until the scope ends.
const qor::patcher::describing_scope::marks *qor::patcher::describing_scope::of(object *attr) {
    describing_scope *scope = t_describing;
    if (!scope || !attr) return nullptr;
    // The entry is added with a null value before the flags are read, so a nested request for the
    // same attribute gets null and takes the direct way instead of recursing.
    auto [at, fresh] = scope->read_.try_emplace(attr, nullptr);
    if (!fresh) return at->second;
    const saving_symbols &s = ssy();
    auto *m = new marks;
    m->frozen = object_attr_getlong(attr, s.frozen) != 0;
    m->autofrozen = object_attr_getlong(attr, s.autofrozen) != 0;
    m->save = object_attr_getlong(attr, s.save) != 0;
    m->attr_attr_save = object_attr_getlong(attr, s.attr_attr_save);
    m->defaultname = object_attr_get(attr, s.defaultname) != nullptr;
    m->has_default = object_attr_get(attr, s.default_) &&
                     object_attr_getvalueof(attr, s.default_, &m->def.ac, &m->def.av) == 0;
    at->second = m;
    return m;
}

// Keeps the sorted names per class, so that a document with many boxes of one class sorts them
// once. An empty list is kept too if the class gives no names; null is returned just when there is
// no scope or no class.
const std::vector<symbol *> *qor::patcher::describing_scope::class_names(qorclass *c) {
    describing_scope *scope = t_describing;
    if (!scope || !c) return nullptr;
    auto [at, fresh] = scope->names_.try_emplace(c);
    if (fresh) {
        names read;
        class_names_in_order(c, read);
        if (read.v) at->second.assign(read.begin(), read.end());
    }
    return &at->second;
}

namespace {

// --- Writing the attributes -----------------------------------------------------------------------

enum class pass { klass, instance, placeholder };

// Carries one writing pass: the target dictionary, the rule for choosing attributes, whether
// defaults are written too (imprint), and the names to be listed as frozen.
struct append_context {
    t_jbox *box;
    t_dictionary *d;
    pass which;
    bool found_instance;
    char imprint;
    std::vector<symbol *> frozen_names;
};

// Decides for one name whether it is written and in which form. An instance attribute needs its
// instanceattr flag and a placeholder one its bogus flag, while a class attribute needs to be
// frozen or marked save. A frozen attribute skips the default test, so it is written even when its
// value equals the default.
void append_attribute(symbol *name, append_context &cx) {
    const saving_symbols &s = ssy();
    object *x = &cx.box->b_ob;
    long frozen = 0, autofrozen = 0;
    if (cx.which == pass::instance) {
        object *a = instance_attr(x, name);
        if (!attr_flag(a, s.instanceattr)) return;
        cx.found_instance = true;
        frozen = attr_flag(a, s.frozen);
        autofrozen = attr_flag(a, s.autofrozen);
    } else if (cx.which == pass::placeholder) {
        if (!attr_flag(instance_attr(x, name), s.bogus)) return;
    } else {
        // The attribute is found once for the attribute-attributes read from
        // it (every box asks this of each attribute of its class).
        object *a = object_attr_get(x, name);
        if (!a) return;
        if (const describing_scope::marks *m = describing_scope::of(a)) {
            frozen = m->frozen;
            autofrozen = frozen && m->autofrozen;
            if (!frozen && !m->save) return;
        } else {
            frozen = object_attr_getlong(a, s.frozen) != 0;
            if (frozen)
                autofrozen = object_attr_getlong(a, s.autofrozen) != 0;
            else if (!object_attr_getlong(a, s.save))
                return;
        }
    }
    if (frozen) {
        dictionary_appendattribute_frozen(cx.d, name, name, 1, x);
        // Names frozen by "#" arguments stay out of the list. Their unreplaced value is in the
        // document, and jbox_replaceargs_keepfrozen freezes them again when it is read; listing
        // them would make jbox_freezepending freeze the filled-in value.
        if (!autofrozen) cx.frozen_names.push_back(name);
        return;
    }
    // Theme colours are left to the colour layer's own default rule.
    if (!cx.imprint && object_isdefaultattribute(x, name)) return;
    dictionary_appendattribute(cx.d, name, name, x);
}

// Applies one attribute's saved attribute-attributes (attribute-attribute
// name -> atoms). The attribute gets a copy of its own first, so that a
// document never changes what the class gives every other instance.
void apply_attr_attributes(object *x, symbol *attrname, t_dictionary *values) {
    if (!object_attr_get(x, attrname)) return;
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(values, &n, &keys);
    for (long i = 0; i < n; ++i) {
        if (!object_attr_attr_get(x, attrname, keys[i])) continue;  // not one this attribute has
        // Done inside the loop, after a known key has been found, so an attribute with nothing to
        // apply keeps sharing the class's one.
        if (object_attr_enforcelocal(x, attrname) != 0) break;
        // The attribute is looked up again here because enforcelocal may have put a local copy in
        // place of the class's attribute.
        dictionary_getattribute(values, keys[i], keys[i], object_attr_get(x, attrname));
    }
    if (keys) dictionary_freekeys(values, n, keys);
}

// A text field's line count when laid out in the given width.
long line_count(t_jbox *b, double width) {
    double w = width, h = 0, minw = 0, minh = 0;
    long lines = 0;
    // A failed layout gives 0 lines, which the callers treat like a single line and do not write.
    if (interface_textfield_getlayoutinfo(b->b_textfield, 0, &w, &h, &lines, &minw, &minh) != 0) return 0;
    return lines;
}

std::string textfield_text(t_jbox *b) {
    if (!b->b_textfield || !zgetfn(b->b_textfield, gensym("gettextptr"))) return {};
    char *text = nullptr;
    long size = 0;
    object_method(b->b_textfield, gensym("gettextptr"), &text, &size);
    return text ? std::string(text) : std::string();
}

void append_text_block(t_dictionary *d, symbol *key, const char *text) {
    if (text && *text) dictionary_appendsym(d, key, gensym(text));
}

}  // namespace

extern "C" {

// --- Defaults ---------------------------------------------------------------------------------------

long object_isdefaultattribute(void *x, symbol *name) {
    // Each doubtful case answers 0, meaning "not default", so a value that cannot be compared is
    // written rather than lost. The one early 1 is for an inherited style value.
    if (!x || !name) return 0;
    object *attr = object_attr_get(x, name);
    if (!attr) return 0;
    const saving_symbols &s = ssy();
    // A style attribute the object inherits is not its own value.
    if (object_attr_isstyleattr(static_cast<object *>(x), name) && object_attr_getinherited(static_cast<object *>(x), name))
        return 1;
    // The object-defaults comparison belongs to the defaults registry;
    // without it such an attribute never counts as default.
    owned_atoms read, cur;
    const owned_atoms *def = &read;
    if (const qor::patcher::describing_scope::marks *m = qor::patcher::describing_scope::of(attr)) {
        // An attribute with a defaultname takes its default from elsewhere, so the plain default
        // stored with it is not used for the comparison.
        if (m->defaultname || !m->has_default) return 0;
        def = &m->def;
    } else {
        if (object_attr_get(attr, s.defaultname)) return 0;
        if (!object_attr_get(attr, s.default_) || object_attr_getvalueof(attr, s.default_, &read.ac, &read.av) != 0)
            return 0;
    }
    if (object_attr_getvalueof(x, name, &cur.ac, &cur.av) != 0) return 0;
    // The number of atoms has to agree before the values are compared: a current "1 2" against a
    // default of "1 2 3" is not default, although the first two match.
    if (cur.ac != def->ac) return 0;
    for (long i = 0; i < cur.ac; ++i)
        if (!atom_equal(cur.av + i, def->av + i)) return 0;
    return 1;
}

long jbox_isdefaultattribute(t_jbox *b, symbol *name) { return object_isdefaultattribute(b, name); }

// Strips from d what would be restored by itself. A plain entry goes when x holds the default for
// that attribute. A dictionary entry named after an attribute is taken as that attribute's own
// attributes: the default ones are deleted inside it, and the entry follows when nothing is left.
long object_removedefaultattributes(void *x, t_dictionary *d) {
    if (!x || !d) return -1;
    long n = 0;
    symbol **keys = nullptr;
    // The keys are collected before the loop, so entries can be deleted while it runs.
    dictionary_getkeys_ordered(d, &n, &keys);
    for (long i = 0; i < n; ++i) {
        symbol *k = keys[i];
        t_dictionary *sub = dictionary_entryisdictionary(d, k) ? subdictionary(d, k) : nullptr;
        if (sub && object_attr_get(x, k)) {
            object *attr = object_attr_get(x, k);
            long m = 0;
            symbol **subkeys = nullptr;
            dictionary_getkeys_ordered(sub, &m, &subkeys);
            for (long j = 0; j < m; ++j)
                if (object_attr_get(attr, subkeys[j]) && object_isdefaultattribute(attr, subkeys[j]))
                    dictionary_deleteentry(sub, subkeys[j]);
            // The keys are released while sub still exists, since deleting its entry from d on the
            // next line can free it.
            if (subkeys) dictionary_freekeys(sub, m, subkeys);
            if (dictionary_getentrycount(sub) == 0) dictionary_deleteentry(d, k);
        } else if (!sub && object_isdefaultattribute(x, k)) {
            dictionary_deleteentry(d, k);
        }
    }
    if (keys) dictionary_freekeys(d, n, keys);
    return 0;
}

// --- Saved attribute-attributes ---------------------------------------------------------------------

long object_appendobjectattributes(void *x, t_dictionary *d, symbol *flagname, long frozen, symbol *key) {
    // Writes the attributes of x that carry the given flag into a dictionary of their own under
    // key. x may itself be an attribute, which is how object_append_saved_attr_attributes uses it.
    // Nothing is added to d when no attribute is flagged or when those flagged are all at their
    // defaults.
    if (!x || !d || !flagname || !key) return 0;
    names all;
    if (object_attr_getnames(x, &all.n, &all.v) != 0 || all.n == 0) return 0;
    symbolarray_sort(all.n, all.v);
    std::vector<symbol *> flagged;
    for (symbol *name : all)
        if (object_attr_attr_getlong(x, name, flagname)) flagged.push_back(name);
    if (flagged.empty()) return 0;
    t_dictionary *sub = new_writing_dictionary();
    if (!sub) return -1;
    // In name order, so the entries are already ordered by key.
    for (symbol *name : flagged) dictionary_appendattribute_frozen(sub, name, name, frozen, static_cast<object *>(x));
    object_removedefaultattributes(x, sub);
    if (dictionary_getentrycount(sub) == 0) {
        // The dictionary has not been handed to d yet, so it has to be freed here.
        object_free(sub);
        return 0;
    }
    return dictionary_appenddictionary(d, key, reinterpret_cast<object *>(sub));
}

// Builds two levels: attribute name, then the attribute-attributes changed on it. An attribute
// takes part when its attr_attr_save is set, and within it those marked save are written.
// apply_saved_attr_attributes reads the same two levels back.
long object_append_saved_attr_attributes(void *x, t_dictionary *d) {
    if (!x || !d) return -1;
    const saving_symbols &s = ssy();
    names all;
    if (object_attr_getnames(x, &all.n, &all.v) != 0 || all.n == 0) return 0;
    // Most objects have none or few to write: only the marked names are put
    // in order (the order sorting all of them would give them).
    std::vector<symbol *> marked;
    for (symbol *name : all) {
        object *attr = object_attr_get(x, name);
        const qor::patcher::describing_scope::marks *m = qor::patcher::describing_scope::of(attr);
        if (m ? m->attr_attr_save != 0 : attr && object_attr_getlong(attr, s.attr_attr_save) != 0)
            marked.push_back(name);
    }
    if (marked.empty()) return 0;
    symbolarray_sort(static_cast<long>(marked.size()), marked.data());
    t_dictionary *saved = nullptr;
    for (symbol *name : marked) {
        if (!saved) {
            saved = new_writing_dictionary();
            if (!saved) return -1;
        }
        object_appendobjectattributes(object_attr_get(x, name), saved, s.save, 0, name);
    }
    if (!saved) return 0;
    // This second pass works from x, so the inner dictionaries are checked against the attributes
    // x has now and empty ones are removed with their keys.
    object_removedefaultattributes(x, saved);
    if (dictionary_getentrycount(saved) == 0) {
        object_free(saved);
        return 0;
    }
    return dictionary_appenddictionary(d, s.saved_attribute_attributes, reinterpret_cast<object *>(saved));
}

long object_process_saved_attr_attributes(void *x, t_dictionary *d) {
    t_dictionary *saved = subdictionary(d, ssy().saved_attribute_attributes);
    if (!x || !saved) return 0;
    apply_saved_attr_attributes(static_cast<object *>(x), saved);
    return 1;
}

// Keeps a copy in the box's obex, because the attributes it speaks of may not be ready while the
// box is being made. jbox_process_saved_attr_attributes applies it later. Returns 0 when there is
// nothing to keep and -1 when the copy cannot be made.
long jbox_cache_saved_attr_attributes(t_jbox *b, t_dictionary *d) {
    const saving_symbols &s = ssy();
    t_dictionary *saved = b ? subdictionary(d, s.saved_attribute_attributes) : nullptr;
    if (!saved) return 0;
    t_dictionary *copy = dictionary_clone(saved);
    if (!copy) return -1;
    // The "#" arguments are filled in on the copy, so the dictionary passed in keeps its
    // placeholders.
    if (t_dictionary *valueof = subdictionary(copy, s.valueof)) replace_patcher_arguments(b->b_patcher, valueof, 0);
    object *old = nullptr;
    if (object_obex_lookup(b, s.saved_attribute_attributes, &old) == 0 && old) {
        // An earlier copy is taken out of the obex before it is freed; otherwise the box would
        // hold a dead pointer under this key until the new one is stored.
        object_obex_chuck(b, s.saved_attribute_attributes);
        object_free(old);
    }
    object_obex_store(b, s.saved_attribute_attributes, reinterpret_cast<object *>(copy));
    return 0;
}

long jbox_process_saved_attr_attributes(t_jbox *b) {
    const saving_symbols &s = ssy();
    object *cached = nullptr;
    if (!b || object_obex_lookup(b, s.saved_attribute_attributes, &cached) != 0 || !cached) return 0;
    // Taken out first, so the saved state is applied once: a second call, or one made while it is
    // being applied, finds nothing and returns 0.
    object_obex_chuck(b, s.saved_attribute_attributes);
    apply_saved_attr_attributes(&b->b_ob, reinterpret_cast<t_dictionary *>(cached));
    object_free(cached);
    return 1;
}

// --- Instance attributes ---------------------------------------------------------------------------

long jbox_getinstanceattributes(t_jbox *b, t_dictionary *d) {
    const saving_symbols &s = ssy();
    t_dictionary *inst = b ? subdictionary(d, s.instance_attributes) : nullptr;
    if (!inst) return 0;
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(inst, &n, &keys);
    for (long i = 0; i < n; ++i) {
        long ac = 0;
        atom *av = nullptr;
        if (dictionary_getatoms(inst, keys[i], &ac, &av) != 0) continue;
        object *attr = attribute_new_atoms(keys[i]->name, s.atom, 0x300, ac, av);
        if (!attr) continue;
        if (object_addattr(b, attr) != 0) {
            // The box did not take the attribute, so it is still ours to free.
            object_free(attr);
            continue;
        }
        atom one;
        atom_setlong(&one, 1);
        // This mark is what the instance pass of append_attribute looks for. Without it the
        // attribute would work in this session but be missing from the next save.
        object_addattr(attr, attribute_new_atoms("instanceattr", s.long_, 0, 1, &one));
    }
    if (keys) dictionary_freekeys(inst, n, keys);
    return 0;
}

// --- Legacy defaults -------------------------------------------------------------------------------

long jbox_processlegacydefaults(t_jbox *b, t_dictionary *d, long flags) {
    if (!b || !d) return 0;
    const saving_symbols &s = ssy();
    // The class's table: attribute name -> the key its legacy default is
    // written under. Without one there is nothing to write, whatever the
    // dictionary holds (most classes have none: their boxes skip the scan,
    // and the document's version is not even asked).
    auto *table = reinterpret_cast<t_dictionary *>(class_extra_lookup(object_class(b), s.legacydefaults));
    if (!table || object_classname(table) != s.dictionary) return 0;
    if (jpatcher_dictionary_modernui(nullptr)) return 0;
    // The class listed its attributes with a legacy default that counts
    // when it was registered (none: no list).
    bool found = false;
    long n = 0;
    symbol **keys = nullptr;
    if (!(flags & 1)) {
        auto *counted = reinterpret_cast<t_hashtab *>(class_extra_lookup(object_class(b), s.legacydefault_attributes));
        if (counted) dictionary_getkeys_ordered(d, &n, &keys);
        t_atom_long listed = 0;
        // If the class has no such list, the keys were not fetched and n is still 0, so this loop
        // does not run with a null table.
        for (long i = 0; i < n && !found; ++i) found = hashtab_lookuplong(counted, keys[i], &listed) == 0;
        if (keys) dictionary_freekeys(d, n, keys);
    }
    if (!(flags & 1) && !found) return 0;
    dictionary_getkeys_ordered(table, &n, &keys);
    for (long i = 0; i < n; ++i) {
        symbol *key = nullptr;
        // An entry d already has is the document's own value and wins over the legacy default.
        if (dictionary_getsym(table, keys[i], &key) != 0 || !key || dictionary_hasentry(d, key)) continue;
        owned_atoms v;
        if (object_attr_attr_getvalueof(b, keys[i], s.legacydefault, &v.ac, &v.av) == 0 && v.ac > 0)
            dictionary_appendatoms(d, key, v.ac, v.av);
    }
    if (keys) dictionary_freekeys(table, n, keys);
    return 0;
}

// --- Writing a box ----------------------------------------------------------------------------------

// The editor keeps how a box shows its contained patcher in the box's view
// data; a box without one writes nothing here.
long jbox_append_boxview_attributes(t_jbox *b, t_dictionary *d) {
    if (!b || !d || !jbox_get_jboxview(b)) return 0;
    return interface_jboxview_dictionary_appendattributes(&b->b_ob, d);
}

// Runs the passes in a fixed order: class attributes into d, instance attributes into a dictionary
// of their own, then placeholder attributes into d for a bogus box. The list of frozen names comes
// after them, because each pass may add to it.
long jbox_appendattributes(t_jbox *b, t_dictionary *d) {
    if (!b || !d) return -1;
    const saving_symbols &s = ssy();
    append_context cx{b, d, pass::klass, false, jpatcher_get_imprint(b->b_patcher), {}};
    if (const std::vector<symbol *> *kept = describing_scope::class_names(object_class(b))) {
        for (symbol *name : *kept) append_attribute(name, cx);
    } else {
        names klass;
        class_names_in_order(object_class(b), klass);
        for (symbol *name : klass) append_attribute(name, cx);
    }
    names inst;
    instance_names(&b->b_ob, inst);
    bool any_instance = false;
    // Checked beforehand so that a box without instance attributes does not create a dictionary
    // only to throw it away.
    for (symbol *name : inst) any_instance = any_instance || attr_flag(instance_attr(&b->b_ob, name), s.instanceattr);
    if (any_instance) {
        t_dictionary *sub = new_writing_dictionary();
        if (sub) {
            append_context icx{b, sub, pass::instance, false, cx.imprint, {}};
            for (symbol *name : inst) append_attribute(name, icx);
            // The two passes use separate contexts, so the names are joined here; one frozen list
            // then covers class and instance attributes.
            cx.frozen_names.insert(cx.frozen_names.end(), icx.frozen_names.begin(), icx.frozen_names.end());
            if (dictionary_getentrycount(sub) > 0)
                dictionary_appenddictionary(d, s.instance_attributes, reinterpret_cast<object *>(sub));
            else
                object_free(sub);
        }
    }
    if (b->b_bogus) {
        cx.which = pass::placeholder;
        for (symbol *name : inst) append_attribute(name, cx);
    }
    if (!cx.frozen_names.empty()) {
        std::vector<atom> v(cx.frozen_names.size());
        for (size_t i = 0; i < v.size(); ++i) atom_setsym(&v[i], cx.frozen_names[i]);
        dictionary_appendatoms(d, s.frozen_box_attributes, static_cast<long>(v.size()), v.data());
    }
    // The class pass leaves valueof out when it equals the default. Here it is written all the
    // same if it is marked save, unless it is already in d.
    if (object_attr_get(b, s.valueof) && object_attr_attr_getlong(b, s.valueof, s.save) &&
        !dictionary_hasentry(d, s.valueof))
        dictionary_appendattribute(d, s.valueof, s.valueof, &b->b_ob);
    object_append_saved_attr_attributes(b, d);
    return 0;
}

// Writes the complete saved form of a box. Empty texts and names are left out, so a missing key
// means "none". The object's own jsave comes last and receives the finished dictionary, to which
// it can add or in which it can change entries.
long jbox_appendtodictionary(t_jbox *b, t_dictionary *d) {
    if (!b || !d) return 0;
    const saving_symbols &s = ssy();
    object *self = &b->b_ob;
    symbol *classname = nullptr;
    // A box that stands for another class names it in realclass. That name is saved instead of the
    // box's own class, so the document keeps asking for the class it was written with.
    if (object_attr_get(b, s.realclass)) {
        classname = object_attr_getsym(b, s.realclass);
        if (classname && !*classname->name) classname = nullptr;
    }
    dictionary_appendsym(d, psyms().qorclass, classname ? classname : object_classname(self));
    append_text_block(d, s.hint, b->b_hint);
    append_text_block(d, s.annotation, b->b_annotation);
    if (b->b_name && b->b_name != psyms().empty) dictionary_appendsym(d, s.varname, b->b_name);
    if (b->b_prototypename && b->b_prototypename != psyms().empty)
        dictionary_appendsym(d, s.prototypename, b->b_prototypename);
    jbox_append_boxview_attributes(b, d);
    if (b->b_binbuf) {
        // The text before its "#" arguments were filled in is saved if the patcher asks for it.
        // Otherwise the box's current text is written, with the arguments already in place.
        object *frozen = object_attr_get(b, s.frozen_text) ? object_attr_getobj(b, s.frozen_text) : nullptr;
        if (frozen && object_classname(frozen) == s.string && is_patcher(b->b_patcher) && as_patcher(b->b_patcher)->save_frozen_text) {
            const char *text = string_getptr(reinterpret_cast<t_string *>(frozen));
            dictionary_appendstring(d, s.text, text ? text : "");
        } else {
            const std::string text = box_saved_text(b);
            if (!text.empty()) dictionary_appendstring(d, s.text, text.c_str());
        }
    }
    // A text field marked dontsave leaves out both its text and its line counts.
    if (b->b_textfield &&
        !(object_attr_get(b->b_textfield, s.dontsave) && object_attr_getlong(b->b_textfield, s.dontsave))) {
        // With a b_binbuf the text has been written above; reading the field as well would replace
        // the frozen form.
        if (!b->b_binbuf) {
            const std::string text = textfield_text(b);
            if (!text.empty()) dictionary_appendstring(d, s.text, text.c_str());
        }
        // A count below 2 is not written, so a missing linecount covers one line as well as a
        // failed layout.
        if (const long lines = line_count(b, b->b_patching_rect.width); lines >= 2)
            dictionary_appendlong(d, s.linecount, lines);
        // Leaving presentation sets this rectangle to zero, and laying out text in no width would
        // give a meaningless count.
        if (b->b_presentation_rect.width > 0 && b->b_presentation_rect.height > 0)
            if (const long lines = line_count(b, b->b_presentation_rect.width); lines >= 2)
                dictionary_appendlong(d, s.presentation_linecount, lines);
    }
    append_rect(d, s.patching_rect, b->b_patching_rect);
    if (b->b_presentation) append_rect(d, s.presentation_rect, b->b_presentation_rect);
    jbox_appendattributes(b, d);
    if (symbol *painter = object_attr_get(b, s.jspainterfile) ? object_attr_getsym(b, s.jspainterfile) : nullptr;
        painter && *painter->name)
        dictionary_appendsym(d, s.jspainterfile, painter);
    if (zgetfn(self, s.jsave)) object_method(self, s.jsave, d);
    return 0;
}

}  // extern "C"

namespace qor::patcher {

void apply_saved_attr_attributes(object *x, t_dictionary *saved) {
    // Theme-colour attributes get their own attributes first, so that a saved
    // binding can be set.
    dynamiccolor_process_saved_attr_attributes(x, saved);
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(saved, &n, &keys);
    for (long i = 0; i < n; ++i)
        if (t_dictionary *sub = subdictionary(saved, keys[i])) apply_attr_attributes(x, keys[i], sub);
    if (keys) dictionary_freekeys(saved, n, keys);
}

// Returns true only with at least one argument in out. On failure the count is reset to 0, so a
// caller that ignores the result sees an empty list.
bool patcher_arguments(object *p, owned_atoms &out) {
    static symbol *const name = gensym("arguments");
    if (is_patcher(p) && object_attr_get(p, name) && object_attr_getvalueof(p, name, &out.ac, &out.av) == 0 &&
        out.ac > 0 && out.av)
        return true;
    out.ac = 0;
    return false;
}

// Fills the placeholders of the entries in d itself, so callers that need the original form pass a
// copy. The result says that the patcher has arguments, not that an entry was changed.
bool replace_patcher_arguments(object *p, t_dictionary *d, char keepunmatched) {
    owned_atoms args;
    if (!d || !patcher_arguments(p, args)) return false;
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(d, &n, &keys);
    for (long i = 0; i < n; ++i) {
        long pc = 0;
        atom *pv = nullptr;
        dictionary_replaceargs(d, keys[i], args.ac, args.av, '#', keepunmatched, &pc, &pv);
        // The atoms handed back are not needed here but belong to the caller, so they are freed
        // for each key.
        if (pv) sysmem_freeptr(pv);
    }
    if (keys) dictionary_freekeys(d, n, keys);
    return true;
}

// --- Frozen attributes, saved attribute-attributes and "#" arguments while a box is made -------------

void jbox_readsavedstate(t_jbox *b, t_dictionary *d) {
    if (!b || !d) return;
    const saving_symbols &s = ssy();
    jbox_getinstanceattributes(b, d);
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_getatoms(d, s.frozen_box_attributes, &ac, &av) == 0 && ac > 0) {
        object *list = nullptr;
        // A list left by an earlier call is extended rather than replaced, so names from both
        // calls are frozen.
        if (object_obex_lookup(b, s.frozen_pendingattrs, &list) != 0 || !list) {
            list = reinterpret_cast<object *>(atomarray_new(0, nullptr));
            if (list) object_obex_store(b, s.frozen_pendingattrs, list);
        }
        for (long i = 0; list && i < ac; ++i) {
            atom name;
            if (atom_gettype(av + i) == ATOM_SYM) {
                name = av[i];
            } else if (atom_gettype(av + i) == ATOM_OBJ && object_classname(atom_getobj(av + i)) == s.string) {
                atom_setsym(&name, gensym(string_getptr(reinterpret_cast<t_string *>(atom_getobj(av + i)))));
            } else {
                continue;
            }
            atomarray_appendatom(reinterpret_cast<t_atomarray *>(list), &name);
        }
    }
    jbox_cache_saved_attr_attributes(b, d);
    interface_jboxview_cachejboxviewattributes(&b->b_ob, d);
}

// Turns the stored names into frozen attributes. The value each attribute has at this moment
// becomes its freezevalue, so this must run after the document's values have been set. Names the
// box has no attribute for are passed over.
void jbox_freezepending(t_jbox *b) {
    const saving_symbols &s = ssy();
    object *list = nullptr;
    if (!b || object_obex_lookup(b, s.frozen_pendingattrs, &list) != 0 || !list) return;
    object_obex_chuck(b, s.frozen_pendingattrs);
    long ac = 0;
    atom *av = nullptr;
    atomarray_getatoms(reinterpret_cast<t_atomarray *>(list), &ac, &av);
    for (long i = 0; i < ac; ++i) {
        symbol *name = atom_getsym(av + i);
        if (!object_attr_get(b, name)) continue;
        atom one;
        atom_setlong(&one, 1);
        object_attr_addattr_atoms(b, name, s.frozen, s.char_, 0, 1, &one);
        owned_atoms v;
        if (object_attr_getvalueof(b, name, &v.ac, &v.av) == 0 && v.ac > 0)
            object_attr_addattr_atoms(b, name, s.freezevalue, s.atom, 0, v.ac, v.av);
    }
    // The atoms read above lie inside the list, so it can be freed only after the loop.
    object_free(list);
}

// Fills "#" arguments into the box's text and entries while keeping the form that was typed. With
// the argument 440, an entry "#1" reaches the box as 440, while "#1" is kept as the attribute's
// freezevalue and is what the next save writes. The text is treated separately, because its typed
// form goes into the frozen_text attribute.
void jbox_replaceargs_keepfrozen(t_jbox *b, t_dictionary *d, bool text_in_buffer, bool has_textfield) {
    if (!b || !d) return;
    const saving_symbols &s = ssy();
    // The box text as typed, before its "#" arguments were filled in (a text
    // without a placeholder keeps its text as it is).
    const bool text_placeholder = text_in_buffer && b->b_binbuf &&
                                  qor::kernel::atoms_may_take_argument(b->b_binbuf->a_argc, b->b_binbuf->a_argv, '#');
    // In a patcher without arguments no placeholder is filled: asking it
    // costs less than walking the box's entries (most patchers have none).
    static symbol *const arguments = gensym("arguments");
    if (!is_patcher(b->b_patcher) || !object_attr_get(b->b_patcher, arguments)) return;
    // The keys whose values may hold a placeholder, found in one walk: most
    // boxes have none, and then the arguments' values are not even read.
    std::vector<symbol *> keys;
    dictionary_walk(
        d,
        [](t_dictionary_entry *e, void *out) {
            if (dictionary_entry_getflags(e) & DICTIONARY_FLAG_MEMORY) return;  // a block, no atoms
            // A number or a symbol is its own one atom; only an object (an
            // array, a text) is asked for the atoms it holds.
            atom one;
            dictionary_entry_getvalue(e, &one);
            bool may = false;
            if (atom_gettype(&one) != ATOM_OBJ) {
                may = qor::kernel::atom_may_take_argument(one, '#');
            } else {
                long ac = 0;
                atom *av = nullptr;
                dictionary_entry_getvalues_ext(e, 0, &ac, &av);
                may = qor::kernel::atoms_may_take_argument(ac, av, '#');
            }
            if (may) static_cast<std::vector<symbol *> *>(out)->push_back(dictionary_entry_getkey(e));
        },
        &keys);
    // Leaves before the arguments are read when neither text nor entries hold a placeholder.
    if (!text_placeholder && keys.empty()) return;
    owned_atoms args;
    if (!patcher_arguments(b->b_patcher, args)) return;
    if (text_placeholder) {
        // Must be read before the next line, which replaces the placeholders in the buffer itself.
        const std::string before = box_saved_text(b);
        if (atombuf_replacepoundargs(b->b_binbuf, args.ac, args.av)) {
            const char *typed = nullptr;
            dictionary_getstring(d, s.text, &typed);
            // Read and written as the box's own text is (a text box's commas
            // and semicolons as text), so that the frozen text reads back as
            // the atoms typed: in the plain form "a;b" came back as "a;" and
            // "b", and "x,y" as "x," and "y".
            const long flags = b->b_textbox ? 3 : 0;
            t_atombuf *plain = atombuf_new(0, nullptr);
            // Parsing takes a pointer to a writable buffer, so it works on a copy and not on the
            // text held by the dictionary.
            std::string copy = typed ? typed : before;
            char *buf = copy.data();
            atombuf_text_flags(&plain, &buf, static_cast<long>(copy.size()), flags);
            const std::string frozen = plain ? atombuf_text(plain, flags) : before;
            if (plain) atombuf_free(plain);
            if (object_attr_get(b, s.frozen_text)) object_attr_setinvisible(b, s.frozen_text, 1);
            object *holder = reinterpret_cast<object *>(string_new(frozen.c_str()));
            if (holder) {
                object *attr = attribute_new_obj("frozen_text", s.object_, 0x300, holder);
                if (!attr || object_addattr(b, attr) != 0) {
                    // If the attribute was not added, both it and the string are still owned here.
                    // Once added, the string stays with the box until jbox_freesavedstate frees
                    // it.
                    if (attr) object_free(attr);
                    object_free(holder);
                }
            }
        }
    }
    t_dictionary *replaced = nullptr;
    for (symbol *k : keys) {
        // The text was dealt with above when it is in the buffer, and a text field's text is left
        // with its placeholders here.
        if (k == s.text && (has_textfield || text_in_buffer)) continue;
        if (k == s.replaced_args || k == psyms().pound_P || dictionary_entryisdictionary(d, k)) continue;
        long pc = 0;
        atom *pv = nullptr;
        if (!dictionary_replaceargs(d, k, args.ac, args.av, '#', 0, &pc, &pv)) continue;
        // Made at the first replaced entry, so a box without one gets no replaced_args. The
        // dictionary belongs to d from then on, while it is still being filled.
        if (!replaced) {
            replaced = dictionary_new();
            if (replaced) dictionary_appenddictionary(d, s.replaced_args, reinterpret_cast<object *>(replaced));
        }
        if (replaced) dictionary_appendatoms(replaced, k, pc, pv);
        // Entries that are no attributes have nothing to freeze; their original form remains in
        // replaced_args alone.
        if (object_attr_get(b, k)) {
            atom one;
            atom_setlong(&one, 1);
            object_attr_addattr_atoms(b, k, s.frozen, s.char_, 0, 1, &one);
            // Marks the freezing as caused by an argument, which keeps the name out of
            // frozen_box_attributes when the box is saved.
            object_attr_addattr_atoms(b, k, s.autofrozen, s.char_, 0, 1, &one);
            object_attr_addattr_atoms(b, k, s.freezevalue, s.atom, 0, pc, pv);
        }
        if (pv) sysmem_freeptr(pv);
    }
}

// Releases what is left if the box goes away before its saved state was applied; entries already
// used have been removed from the obex and are not found here.
void jbox_freesavedstate(t_jbox *b) {
    const saving_symbols &s = ssy();
    for (symbol *key : {s.frozen_pendingattrs, s.saved_attribute_attributes}) {
        object *o = nullptr;
        if (object_obex_lookup(b, key, &o) == 0 && o) {
            object_obex_chuck(b, key);
            object_free(o);
        }
    }
    if (object *text = object_attr_getobj(b, s.frozen_text)) {
        // The attribute is cleared before the string is freed, so it never points to freed memory.
        object_attr_setobj(b, s.frozen_text, nullptr);
        object_free(text);
    }
}

}  // namespace qor::patcher
