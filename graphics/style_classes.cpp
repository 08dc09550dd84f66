// Style attributes on classes: declaring them, the "style" and "parentstyle"
// attributes and style methods every such class gets, style maps and
// aliases, the tests other subsystems ask, choosing a named style and the
// diagnostic dumps.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/pending_services.h"
#include "graphics/styles_internal.h"
#include "kernel/foundation/utilities.h"
#include "kernel/model/attribute_epoch.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_styles.h"
#include "kernel/model/attributes.h"

using namespace qor::graphics;
using qor::kernel::as_method;
using qor::kernel::is_object;

namespace {

object *class_attribute(qorclass *c, const char *name) { return c && name ? class_attr_get(c, gensym(name)) : nullptr; }

void add_pointer_attr(qorclass *c, const char *attrname, const char *which, method m) {
    atom a;
    atom_setobj(&a, reinterpret_cast<object *>(m));
    class_attr_addattr_atoms(c, attrname, which, ssyms().pointer, 0, 1, &a);
}

void add_sym_attr(qorclass *c, const char *attrname, const char *name, symbol *value) {
    atom a;
    atom_setsym(&a, value);
    class_attr_addattr_atoms(c, attrname, name, ssyms().symbol_, 0, 1, &a);
}

bool is_box_object(object *x) {
    qorclass *c = object_class(x);
    return c && class_is_box(c);
}

// An alias holds no value of its own: the name of the real attribute is in its "stylealias"
// attribute, put there by class_attr_style_alias, and the read is passed on to that one.
t_qor_err alias_get(object *x, object *attr, long *ac, atom **av) {
    symbol *target = attr_attr_sym(attr, ssyms().stylealias);
    if (!target) return -1;
    return object_attr_getvalueof(x, target, ac, av);
}

t_qor_err alias_set(object *x, object *attr, long ac, atom *av) {
    const style_symbols &s = ssyms();
    symbol *target = attr_attr_sym(attr, s.stylealias);
    if (!target) return -1;
    // When the alias carries both marks and jpatcher_dictionary_modernui answers non-zero, the
    // value is dropped, yet 0 is returned so that the caller sees no error. If one of the three is
    // missing, the target is set.
    if (attr_attr_long(attr, s.aliaslegacy) && attr_attr_long(attr, s.setlegacyonly) &&
        jpatcher_dictionary_modernui(nullptr))
        return 0;
    return object_attr_setvalueof(x, target, ac, av);
}

void dumpcolors_method(object *x, symbol *filename) { style_dumpcolors(x, filename); }
void dumpstyle_method(object *x) { box_dumpstyle(x); }

// Empty when the attribute has no value or the value cannot be turned into text; style_dump prints
// that as undefined. The atoms and the text are both freed here, on failure too.
std::string value_text(object *x, symbol *name) {
    long ac = 0;
    atom *av = nullptr;
    std::string out;
    if (object_attr_getvalueof(x, name, &ac, &av) == 0 && ac > 0) {
        long size = 0;
        char *text = nullptr;
        if (atom_gettext(ac, av, &size, &text, 0) == 0 && text) out = text;
        if (text) sysmem_freeptr(text);
    }
    if (av) sysmem_freeptr(av);
    return out;
}

}  // namespace

extern "C" {

// Keeps the class's own getter or setter as an extra attribute named by which, so that it is not
// lost when class_attr_setstyle installs the style accessors. It therefore has to run before they
// are installed.
void style_override_custom_accessor(qorclass *c, const char *attrname, const char *which) {
    object *attr = class_attribute(c, attrname);
    if (!attr || !which) return;
    symbol *w = gensym(which);
    // An accessor saved earlier is not overwritten: on a second class_attr_setstyle the current
    // one is already the style accessor.
    if (attr_has_attr(attr, w)) return;
    if (object_method(attr, ssyms().get_filterset)) return;
    const bool getter = w == ssyms().get;
    method now = attr_current(attr, getter);
    if (!now || now == attr_default(attr, getter)) return;
    add_pointer_attr(c, attrname, which, now);
}

void class_attr_setstyle(qorclass *c, const char *attrname) {
    object *attr = class_attribute(c, attrname);
    if (!attr) return;
    const style_symbols &s = ssyms();
    style_override_custom_accessor(c, attrname, "get");
    style_override_custom_accessor(c, attrname, "set");
    attr_install(attr, true, as_method(object_style_getter));
    attr_install(attr, false, as_method(object_style_setter));
    class_attr_addattr_parse(c, attrname, "paint", s.long_, 0, "1");
    if (!attr_has_attr(attr, s.save)) class_attr_addattr_parse(c, attrname, "save", s.long_, 0, "1");
    // The first styled attribute of a class also brings in "style", "parentstyle" and the style
    // methods; later ones find "style" there and skip this.
    if (!qor::kernel::class_attr_find(c, s.style)) class_addstyleattr(c);
    // A colour attribute that states no dynamic colour default gets its own name as one.
    // class_attr_stylemap sets the same attribute to the style name instead.
    if (attr_attr_sym(attr, s.style) == s.rgba && !attr_has_attr(attr, s.dynamiccolor_default)) {
        class_attr_addattr_parse(c, attrname, "dynamiccolor_default", s.symbol_, 0, attrname);
        class_attr_dynamiccolor_init(c, gensym(attrname), 0);
    }
}

// Records the pair in both directions: the attribute's "stylemap" leads to the style name, for
// object_attr_stylemapname, and the table on the class leads from the style name back to the
// attribute, for object_attr_attrname_forstylemap. If "needlecolor" is mapped to "elementcolor",
// the table's key is "elementcolor".
void class_attr_stylemap(qorclass *c, const char *attrname, const char *stylename) {
    qor::kernel::attribute_values_changed();
    object *attr = class_attribute(c, attrname);
    if (!attr || !stylename) return;
    const style_symbols &s = ssyms();
    class_attr_addattr_parse(c, attrname, "stylemap", s.symbol_, 0, stylename);
    auto *table = static_cast<t_hashtab *>(class_extra_lookup(c, s.stylemaptab));
    if (!table) {
        table = hashtab_new(0);
        hashtab_readonly(table, 1);
        class_extra_store(c, s.stylemaptab, obj(table));
    }
    hashtab_storesym(table, gensym(stylename), gensym(attrname));
    if (attr_attr_sym(attr, s.style) == s.rgba) {
        // Has to be read before the next line, which adds the attribute. The init below is run
        // only when there was no default so far, as in class_attr_setstyle.
        const bool had = attr_has_attr(attr, s.dynamiccolor_default);
        class_attr_addattr_parse(c, attrname, "dynamiccolor_default", s.symbol_, 0, stylename);
        if (!had) class_attr_dynamiccolor_init(c, gensym(attrname), 0);
    }
}

// Falls back to the name passed in for a non-object, a class without a table or an unmapped name,
// so the result can be used as an attribute name without a test.
symbol *object_attr_attrname_forstylemap(object *x, symbol *stylename) {
    qorclass *c = is_object(x) ? object_class(x) : nullptr;
    auto *table = c ? static_cast<t_hashtab *>(class_extra_lookup(c, ssyms().stylemaptab)) : nullptr;
    symbol *found = nullptr;
    if (table && hashtab_lookupsym(table, stylename, &found) == 0 && found) return found;
    return stylename;
}

symbol *object_attr_stylemapname(object *x, symbol *attrname) {
    object *attr = is_object(x) ? object_attr_get(x, attrname) : nullptr;
    return attr ? attr_attr_sym(attr, ssyms().stylemap) : nullptr;
}

void class_attr_style_alias(qorclass *c, const char *stylename, const char *aliasname, long legacy) {
    if (!c || !stylename || !aliasname) return;
    const style_symbols &s = ssyms();
    class_addattr(c, attribute_new(aliasname, s.atom_, 0, as_method(alias_get), as_method(alias_set)));
    class_attr_addattr_parse(c, aliasname, "stylealias", s.symbol_, 0, stylename);
    if (legacy) class_attr_addattr_parse(c, aliasname, "aliaslegacy", s.long_, 0, "1");
}

void class_addstyleattr(qorclass *c) {
    if (!c) return;
    const style_symbols &s = ssyms();
    class_addattr(c, attribute_new("style", s.symbol_, 0, as_method(object_style_attr_getnamedstyle),
                                   as_method(object_style_attr_setnamedstyle)));
    class_attr_addattr_parse(c, "style", "style", s.symbol_, 0, "style");
    class_attr_addattr_parse(c, "style", "paint", s.long_, 0, "1");
    add_sym_attr(c, "style", "label", gensym_tr("Style"));
    add_sym_attr(c, "style", "category", gensym_tr("Appearance"));
    class_attr_addattr_parse(c, "style", "save", s.long_, 0, "1");
    class_attr_addattr_parse(c, "style", "default", s.atom_, 0, "\"\"");
    class_addattr(c, attribute_new("parentstyle", s.symbol_, 770, as_method(object_style_attr_getparentstyle),
                                   nullptr));
    add_sym_attr(c, "parentstyle", "category", gensym_tr("Appearance"));
    class_attr_addattr_parse(c, "parentstyle", "paint", s.long_, 0, "1");
    add_sym_attr(c, "parentstyle", "label", gensym("Parent Style"));
    class_addmethod(c, as_method(dumpcolors_method), "dumpcolors", ARG_DEFSYM, 0);
    class_addmethod(c, as_method(dumpstyle_method), "dumpstyle", 0);
    // Patchers and other objects answer the same two messages through different functions, so a
    // caller can send them without knowing which kind it has.
    if (class_nameget(c) == s.jpatcher) {
        class_addmethod(c, as_method(jpatcher_style_attrlookup), "style_attrlookup", ARG_DIRECT, 0);
        class_addmethod(c, as_method(jpatcher_style_getparent), "style_getparent", ARG_DIRECT, 0);
    } else {
        class_addmethod(c, as_method(object_style_attrlookup), "style_attrlookup", ARG_DIRECT, 0);
        class_addmethod(c, as_method(object_style_getparent), "style_getparent", ARG_DIRECT, 0);
    }
}

// Finds what supplies the attribute's value at this level. Bit 1 of the flags marks a value set on
// the object itself, so x is the answer; otherwise it is the chosen style. Null means that neither
// supplies it, and object_style_getparent gives the next level up.
object *object_style_attrlookup(object *x, symbol *attrname) {
    if (!is_object(x)) return nullptr;
    if (inheritab_getflags(x, attrname) & 1) return object_attr_get(x, attrname) ? x : nullptr;
    symbol *name = chosen_style(x);
    if (!name || name == ssyms().empty) return nullptr;
    return style_lookup(x, name);
}

long object_style_getparent(object *x, object *, object **next) {
    object *p = container_of(x);
    if (next) *next = p;
    return p ? 0 : -1;
}

// May be called repeatedly: an object that has its record keeps it. An object whose class lacks
// the "style" attribute gets none.
void object_style_init(object *x) {
    if (!is_object(x) || inheritab_of(x)) return;
    qorclass *c = object_class(x);
    if (!c || !qor::kernel::class_attr_find(c, ssyms().style)) return;
    object *record = static_cast<object *>(object_new(ssyms().nobox, ssyms().inheritab));
    // A stored record belongs to the object; when the store fails nothing holds it, so it has to
    // be freed here.
    if (record && object_obex_store(x, ssyms().inheritab, record) != 0) object_free(record);
}

// Tells whether the record made by object_style_init exists; the object need not have a style
// chosen.
long object_hasstyle(object *x) { return inheritab_of(x) ? 1 : 0; }

// A style attribute is recognised by its current getter, the one class_attr_setstyle installs or
// the fill dictionary's. Installing another getter afterwards makes this answer 0.
long attribute_isstyleattr(object *attr) {
    if (!is_object(attr)) return 0;
    method g = attr_current(attr, true);
    return g == as_method(object_style_getter) || g == as_method(object_attr_getfilldictionary) ? 1 : 0;
}

long object_attr_isstyleattr(object *x, symbol *attrname) {
    const style_symbols &s = ssyms();
    if (!is_object(x) || !attrname || attrname == s.style || attrname == s.parentstyle) return 0;
    return attribute_isstyleattr(object_attr_get(x, attrname));
}

// Also 1 for a value set on the object itself that equals the one it would inherit: 12 over a
// style's 12 gives 1, 12 over 14 gives 0.
long object_attr_style_isdefault(object *x, symbol *attrname) {
    if (object_attr_getinherited(x, attrname)) return 1;
    long lac = 0, iac = 0;
    atom *lav = nullptr, *iav = nullptr;
    object_attr_getvalueof(x, attrname, &lac, &lav);
    // The flag is cleared just long enough to read the inherited value and is set again two lines
    // down. No return may come between, or the object would lose its own setting.
    inheritab_setflag(x, attrname, 1, 0, 0);
    object_attr_getvalueof(x, attrname, &iac, &iav);
    inheritab_setflag(x, attrname, 1, 1, 0);
    const bool same = same_atoms(lac, lav, iac, iav);
    if (lav) sysmem_freeptr(lav);
    if (iav) sysmem_freeptr(iav);
    return same ? 1 : 0;
}

// Objects match when each style attribute of the first object's class is local in all of them or
// inherited in all of them. One that is local must also have a value in the first object.
long object_style_identical(long count, object **objects) {
    if (count < 1 || !objects || !is_object(objects[0])) return 0;
    for (symbol *n : style_attribute_names(object_class(objects[0]))) {
        const bool local = !object_attr_getinherited(objects[0], n);
        for (long i = 1; i < count; ++i)
            if (!object_attr_getinherited(objects[i], n) != local) return 0;
        if (!local) continue;
        long ac = 0;
        atom *av = nullptr;
        object_attr_getvalueof(objects[0], n, &ac, &av);
        if (av) sysmem_freeptr(av);
        if (ac == 0) return 0;
    }
    return 1;
}

// Clearing the flag on each style attribute lets the style's values through in place of the
// object's own settings. Without a chosen style that can be found, nothing is cleared and no
// notice is sent.
void object_updateinherited_forstyle(object *x) {
    symbol *name = chosen_style(x);
    if (!name || name == ssyms().empty || !style_lookup(x, name)) return;
    for (symbol *n : style_attribute_names(object_class(x))) {
        inheritab_setflag(x, n, 1, 0, 1);
        object_notify(x, ssyms().attr_modified, object_attr_get(x, n));
    }
}

void object_attr_style_process(object *x, t_dictionary *d) {
    const style_symbols &s = ssyms();
    if (!is_object(x) || !d || !object_attr_get(x, s.style) || !dictionary_hasentry(d, s.style)) return;
    dictionary_getattribute(d, s.style, s.style, x);
}

t_qor_err object_style_attr_setnamedstyle(object *x, object *, long ac, atom *av) {
    const style_symbols &s = ssyms();
    if (!is_object(x)) return -1;
    // Anything but a symbol counts as no style. Choosing none when none is chosen ends early, but
    // choosing the current style again does not: it drops the object's own settings once more.
    symbol *name = ac > 0 && atom_gettype(av) == ATOM_SYM ? atom_getsym(av) : s.empty;
    symbol *before = chosen_style(x);
    if (name == s.empty && (!before || before == s.empty)) return 0;
    const bool box = is_box_object(x);
    t_jbox_fontchange change{};
    // A style can change the font, so the box's state is taken before the change and its size
    // adjusted afterwards from the same record.
    if (box) jbox_prepareforfontchanges(reinterpret_cast<t_jbox *>(x), &change);
    // The name has to be stored first, because object_updateinherited_forstyle asks chosen_style
    // for it.
    object_obex_storesym(x, s.style, name);
    object_updateinherited_forstyle(x);
    inheritab_setflag(x, s.style, 1, 1, 1);
    object_notify(x, s.attr_modified, object_attr_get(x, s.style));
    if (box) jbox_updatesizeafterfontchanges(reinterpret_cast<t_jbox *>(x), &change);
    // Boxes can take values from the style of the patcher around them, so they are redrawn too,
    // and then the lines.
    if (object_classname(x) == s.jpatcher) {
        for (object *b = jpatcher_get_firstobject(x); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b)))
            jbox_redraw(reinterpret_cast<t_jbox *>(b));
        jpatcher_updatelines(x);
    }
    return 0;
}

t_qor_err object_style_attr_getnamedstyle(object *x, object *, long *ac, atom **av) {
    atom a;
    atom_setsym(&a, chosen_style(x));
    return put_atoms(1, &a, ac, av);
}

// Three outcomes: empty without a chosen style, the parent's name for a style that is found, and
// the chosen name itself for one that is not.
t_qor_err object_style_attr_getparentstyle(object *x, object *, long *ac, atom **av) {
    symbol *name = chosen_style(x);
    symbol *out = ssyms().empty;
    if (name && name != ssyms().empty) {
        object *st = style_lookup(x, name);
        out = st ? style_getparentname(st) : name;
    }
    atom a;
    atom_setsym(&a, out);
    return put_atoms(1, &a, ac, av);
}

// --- Dumps ------------------------------------------------------------------------

void style_dump(object *x) {
    if (!is_object(x)) return;
    const style_symbols &s = ssyms();
    if (is_style(x)) {
        qorlogger_log(nullptr, QORLOG_LEVEL_INFO, "style object %s:\n", style_getname(x)->name);
        symbol *parent = style_getparentname(x);
        if (parent && parent != s.empty) qorlogger_log(nullptr, QORLOG_LEVEL_INFO, " parent style %s\n", parent->name);
        for (symbol *n : style_attribute_names(style_class())) {
            object *group = nullptr;
            if ((inheritab_getflags(x, n) & 1) && dictionary_getdictionary(style_getvalues(x), n, &group) == 0) {
                qorlogger_log(nullptr, QORLOG_LEVEL_INFO, "%s: style value:\n", n->name);
                dictionary_dump(reinterpret_cast<t_dictionary *>(group), 1, 1);
            } else {
                qorlogger_log(nullptr, QORLOG_LEVEL_INFO, " %s: <inherited>\n", n->name);
            }
        }
        return;
    }
    symbol *name = chosen_style(x);
    if (name && name != s.empty) {
        qorlogger_log(nullptr, QORLOG_LEVEL_INFO, "%s (style %s):\n", object_classname(x)->name, name->name);
        if (object *st = style_lookup(x, name)) {
            symbol *parent = style_getparentname(st);
            if (parent && parent != s.empty)
                qorlogger_log(nullptr, QORLOG_LEVEL_INFO, " parent style %s\n", parent->name);
        }
    } else {
        qorlogger_log(nullptr, QORLOG_LEVEL_INFO, "%s (no style in use):\n", object_classname(x)->name);
    }
    for (symbol *n : style_attribute_names(object_class(x))) {
        if (object_attr_getinherited(x, n)) {
            qorlogger_log(nullptr, QORLOG_LEVEL_INFO, " %s: <inherited>\n", n->name);
            continue;
        }
        const std::string text = value_text(x, n);
        if (text.empty())
            qorlogger_log(nullptr, QORLOG_LEVEL_INFO, " %s: <undefined>\n", n->name);
        else
            qorlogger_log(nullptr, QORLOG_LEVEL_INFO, " %s: %s\n", n->name, text.c_str());
    }
}

void box_dumpstyle(object *x) {
    symbol *name = chosen_style(x);
    if (object *st = name && name != ssyms().empty ? style_lookup(x, name) : nullptr) style_dump(st);
}

// Covers the boxes of the whole patcher that holds box, not box alone. Names and labels are
// gathered in the same order and printed one list after the other, so a line such as
// "slider,bgcolor" in the first has its label at the same position in the second.
void style_dumpcolors(object *box, symbol *filename) {
    object *p = container_of(box);
    if (!p) return;
    const style_symbols &s = ssyms();
    std::string names, labels;
    for (object *b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b))) {
        object *o = jbox_get_object(b);
        if (!is_object(o)) continue;
        long n = 0;
        symbol **keys = nullptr;
        object_attr_getnames(o, &n, &keys);
        // The names are copied out so that the key array can be freed at once. Sorting makes the
        // output independent of the order in which the attributes were declared.
        std::vector<symbol *> sorted(keys, keys + n);
        if (keys) sysmem_freeptr(keys);
        std::sort(sorted.begin(), sorted.end(), [](symbol *a, symbol *b2) { return std::strcmp(a->name, b2->name) < 0; });
        for (symbol *k : sorted) {
            object *attr = object_attr_get(o, k);
            if (attr_attr_sym(attr, s.style) != s.rgba) continue;
            symbol *label = attr_attr_sym(attr, s.label);
            names += std::string(object_classname(o)->name) + "," + k->name + "\n";
            labels += std::string(object_classname(o)->name) + "," + (label ? label->name : "") + "\n";
        }
    }
    const std::string all = names + labels;
    if (!filename || filename == s.empty) {
        post("%s", all.c_str());
        return;
    }
    t_filehandle fh = nullptr;
    t_path path = path_getdefault();
    if (short err = path_createsysfile(filename->name, path, qor::kernel::fourcc("TEXT"), &fh); err || !fh) {
        object_error(box, "%s: error %d creating file", filename->name, err ? err : -1);
        return;
    }
    // The file may be there already: what it held past the list goes.
    int64_t size = static_cast<int64_t>(all.size());
    // The steps depend on each other: a failed write skips the cut, but the close runs in either
    // case so that the handle is not leaked. One message covers a failure in any of the three.
    const long written = sysfile_write(fh, &size, all.data());
    const long cut = written ? 0 : sysfile_seteof(fh, size);
    const long closed = sysfile_close(fh);
    if (written || cut || closed) object_error(box, "%s: error writing file", filename->name);
}

}  // extern "C"
