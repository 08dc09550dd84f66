// The patcher's own style attributes and the styles of patcher documents:
// declaring the patcher's style attributes, its colours in the patcher
// dictionary, merging the styles a loaded or pasted document brings,
// per-box differences of a style whose name was taken, renames, removing
// styles that nothing uses, and telling boxes that a patcher style changed.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "graphics/styles_internal.h"
#include "kernel/model/object_model.h"
#include "patcher/model/patcher_records.h"
#include "qor/qor.h"
#include "qor/qor_dynamiccolors.h"
#include "qor/qor_patcherstyles.h"
#include "qor/qor_styles.h"

using namespace qor::graphics;
using qor::kernel::is_object;

namespace {

struct patcher_style_symbols {
    symbol *default_bgcolor, *locked_bgcolor, *editing_bgcolor, *patchlinecolor, *darkcolor, *lightcolor,
        *fontchanged, *preview;
};

// The symbols are looked up on the first call rather than during static initialisation, and then
// kept for the life of the process, so attribute names can be compared by pointer.
const patcher_style_symbols &psy() {
    static const patcher_style_symbols s{gensym("default_bgcolor"), gensym("locked_bgcolor"),
                                         gensym("editing_bgcolor"), gensym("patchlinecolor"),
                                         gensym("darkcolor"),       gensym("lightcolor"),
                                         gensym("fontchanged"),     gensym("preview")};
    return s;
}

bool is_patcher_object(object *x) { return is_object(x) && object_classname(x) == ssyms().jpatcher; }

// The key of a patcher colour in the patcher dictionary.
symbol *dictionary_key(symbol *attrname) {
    // The names shift by one: the attribute bgcolor is filed under default_bgcolor, and
    // locked_bgcolor is filed under bgcolor. An entry called bgcolor in the dictionary therefore
    // sets the patcher's locked_bgcolor. Writing and reading both go through this mapping, so a
    // change here alters how saved documents are read.
    const style_symbols &s = ssyms();
    if (attrname == s.bgcolor) return psy().default_bgcolor;
    if (attrname == psy().locked_bgcolor) return s.bgcolor;
    return attrname;
}

// Process-wide: the renames of each patcher and the patchers inside a paste.
std::map<object *, std::map<symbol *, symbol *>> &renames() {
    // Keyed by the patcher's address. An entry stays until style_clearrename erases it.
    static std::map<object *, std::map<symbol *, symbol *>> m;
    return m;
}
std::set<object *> &pasting() {
    static std::set<object *> s;
    return s;
}

// The styles of a table, each once.
std::vector<object *> styles_of(t_hashtab *table) {
    std::vector<object *> out;
    if (!table) return out;
    long n = 0;
    symbol **keys = nullptr;
    hashtab_getkeys(table, &n, &keys);
    for (long i = 0; i < n; ++i) {
        object *st = nullptr;
        // Lookup returns 0 on success. Entries that are not styles are left out, so callers can
        // use the result without checking again.
        if (hashtab_lookup(table, keys[i], &st) == 0 && is_style(st)) out.push_back(st);
    }
    if (keys) sysmem_freeptr(keys);
    return out;
}

// The table a patcher's styles are in: its own, else the library.
t_hashtab *table_of(object *patcher) { return is_object(patcher) ? style_gethashtab(patcher, 0) : library_table(); }

// The objects of a patcher's boxes, and the boxes themselves where they differ.
std::vector<object *> box_objects(object *patcher) {
    std::vector<object *> out;
    for (object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b))) {
        out.push_back(b);
        object *o = jbox_get_object(b);
        // A box that is its own object is listed once; otherwise the box comes first and its
        // object follows.
        if (is_object(o) && o != b) out.push_back(o);
    }
    return out;
}

using qor::patcher::owned_atoms;

// Declared ahead because the two comparisons call each other: a fill's entries are compared as
// values, and a value may itself be a dictionary.
bool same_values(long ac, const atom *av, long bc, const atom *bv);

// Two fill dictionaries with the same entries, their numbers compared as values.
bool same_dictionaries(t_dictionary *a, t_dictionary *b) {
    if (a == b) return true;
    // With equal entry counts, finding each key of a in b proves that the key sets match, so b's
    // keys need no walk of their own. Two null pointers already counted as equal above; one null
    // makes the pair different.
    if (!a || !b || dictionary_getentrycount(a) != dictionary_getentrycount(b)) return false;
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys(a, &n, &keys);
    bool same = true;
    for (long i = 0; i < n && same; ++i) {
        long ac = 0, bc = 0;
        atom *av = nullptr, *bv = nullptr;
        if (!dictionary_hasentry(b, keys[i]) || dictionary_getatoms(a, keys[i], &ac, &av) != 0 ||
            dictionary_getatoms(b, keys[i], &bc, &bv) != 0)
            same = false;
        else
            same = same_values(ac, av, bc, bv);
    }
    if (keys) dictionary_freekeys(a, n, keys);
    return same;
}

// Floats differ at 0.001 or more; a fill is compared by its entries; other
// atoms by atom equality.
bool same_values(long ac, const atom *av, long bc, const atom *bv) {
    if (ac != bc) return false;
    for (long i = 0; i < ac; ++i) {
        const atom *x = av + i, *y = bv + i;
        // The tolerance applies only when both atoms are floats: 0.5 and 0.5004 are equal, 0.5 and
        // 0.502 are not. A long against a float goes on to atom_equal.
        if (atom_gettype(x) == ATOM_FLOAT && atom_gettype(y) == ATOM_FLOAT) {
            if (std::fabs(atom_getfloat(x) - atom_getfloat(y)) >= 0.001) return false;
            continue;
        }
        t_dictionary *dx = single_dictionary(1, x), *dy = single_dictionary(1, y);
        // If only one side is a dictionary, the other pointer is null and same_dictionaries
        // reports a difference.
        if (dx || dy) {
            if (!same_dictionaries(dx, dy)) return false;
            continue;
        }
        if (!atom_equal(x, y)) return false;
    }
    return true;
}

// Takes a ready symbol instead of text to parse, so a label with spaces, such as "Object
// Background Gradient", stays one atom.
void add_sym(qorclass *c, const char *attrname, const char *which, symbol *value) {
    atom a;
    atom_setsym(&a, value);
    class_attr_addattr_atoms(c, attrname, which, ssyms().symbol_, 0, 1, &a);
}

// What the patcher uses: its own style and each box's, with their parents,
// as far as the table holds them.
std::set<symbol *> used_names(object *patcher, t_hashtab *table) {
    std::set<symbol *> used;
    std::vector<object *> holders = box_objects(patcher);
    holders.insert(holders.begin(), patcher);
    for (object *h : holders) {
        // A fresh guard for each holder: two boxes may share a parent style, and only a repeat
        // within one chain is a loop.
        chain_guard guard;
        symbol *name = chosen_style(h);
        while (name && name != ssyms().empty) {
            object *st = nullptr;
            // The table is keyed by the hashed name when there is a patcher, but the set collects
            // plain names, which is what style_removeunused compares against.
            symbol *key = is_object(patcher) ? style_hash(patcher, name) : name;
            // The walk ends at the first name the table does not hold, so parents beyond such a
            // gap are not counted as used.
            if (hashtab_lookup(table, key, &st) != 0 || !is_style(st) || !guard.take(st)) break;
            used.insert(name);
            name = style_getparentname(st);
        }
    }
    return used;
}

}  // namespace

extern "C" {

// The attributes must already be declared on the class when this runs, because any that
// class_attr_get does not find is skipped without a message.
void jpatcher_class_style_init(qorclass *c) {
    if (!c) return;
    const style_symbols &s = ssyms();
    const patcher_style_symbols &k = psy();
    symbol *color = gensym_tr("Color");
    for (long i = 0; i < style_defaultcolor_count(); ++i) {
        symbol *name = nullptr;
        const char *label = nullptr;
        // darkcolor and lightcolor are left to the loop further down, which makes them styled but
        // invisible and gives them no label or category.
        if (!style_defaultcolor_row(i, &name, &label, nullptr) || name == k.darkcolor || name == k.lightcolor) continue;
        if (!class_attr_get(c, name)) continue;
        class_attr_addattr_parse(c, name->name, "style", s.symbol_, 0, "rgba");
        add_sym(c, name->name, "label", gensym_tr(label));
        add_sym(c, name->name, "category", color);
        const char *preview = default_colour_preview(i);
        if (preview && *preview) add_sym(c, name->name, "preview", gensym(preview));
        // The backgrounds and the cords follow the host's theme colours.
        const char *theme = name == k.locked_bgcolor || name == k.editing_bgcolor ? "tarv_surface_bg"
                            : name == k.patchlinecolor                            ? "tarv_focus_frame"
                                                                                  : nullptr;
        if (theme) class_attr_addattr_parse(c, name->name, "dynamiccolor_default", s.symbol_, 0, theme);
        class_attr_setstyle(c, name->name);
        if (theme) class_attr_dynamiccolor_init(c, name, 2);
    }
    // The gradient is handled apart from the plain colours because it must also be registered as a
    // fill.
    if (class_attr_get(c, s.bgfillcolor)) {
        class_attr_addattr_parse(c, "bgfillcolor", "style", s.symbol_, 0, "rgba");
        add_sym(c, "bgfillcolor", "label", gensym_tr("Object Background Gradient"));
        add_sym(c, "bgfillcolor", "category", color);
        add_sym(c, "bgfillcolor", "preview", gensym("rect_fill"));
        class_attr_setstyle(c, "bgfillcolor");
        class_attr_setfill(c, "bgfillcolor", 0);
    }
    for (symbol *name : {k.darkcolor, k.lightcolor}) {
        if (!class_attr_get(c, name)) continue;
        class_attr_setstyle(c, name->name);
        class_attr_addattr_parse(c, name->name, "invisible", s.long_, 0, "1");
    }
    for (symbol *name : {s.textjustification, s.fontname, s.fontface, s.fontsize})
        if (class_attr_get(c, name)) class_attr_setstyle(c, name->name);
}

void jpatcher_stylecolors_appendtodictionary(object *patcher, t_dictionary *d) {
    if (!is_object(patcher) || !d) return;
    for (long i = 0; i < style_defaultcolor_count(); ++i) {
        symbol *name = nullptr;
        if (!style_defaultcolor_row(i, &name, nullptr, nullptr) || !object_attr_get(patcher, name)) continue;
        // A colour that is inherited or still equals its dynamic default is not written. Saving it
        // would turn it into the patcher's own value on the next load, and it would stop following
        // the style or theme.
        if (object_attr_getinherited(patcher, name) || object_attr_dynamiccolor_equalsdefault(patcher, name)) continue;
        owned_atoms v;
        if (object_attr_getvalueof(patcher, name, &v.ac, &v.av) != 0 || v.ac < 3 || !plain_atoms(v.ac, v.av)) continue;
        atom out[4];
        // Four components are always written. A value of 0.2 0.3 0.4 gets an alpha of 1.0, and
        // anything past the fourth atom is dropped.
        for (long j = 0; j < 4; ++j) atom_setfloat(out + j, j < v.ac ? atom_getfloat(v.av + j) : 1.0);
        dictionary_appendatoms(d, dictionary_key(name), 4, out);
    }
    symbol *fill = ssyms().bgfillcolor;
    if (!object_attr_get(patcher, fill) || object_attr_getinherited(patcher, fill)) return;
    // own_fill hands out a dictionary that is not freed here, so the lock is held from fetching it
    // until it has been written out.
    object_attr_lock(patcher);
    if (t_dictionary *own = own_fill(patcher, fill)) fill_appendtodictionary(own, fill, d);
    object_attr_unlock(patcher);
}

void jpatcher_stylecolors_fromdictionary(object *patcher, t_dictionary *d) {
    if (!is_object(patcher) || !d) return;
    for (long i = 0; i < style_defaultcolor_count(); ++i) {
        symbol *name = nullptr;
        if (!style_defaultcolor_row(i, &name, nullptr, nullptr) || !object_attr_get(patcher, name)) continue;
        symbol *key = dictionary_key(name);
        long ac = 0;
        atom *av = nullptr;
        // A missing entry leaves the attribute as it is; nothing is reset to a default.
        if (!dictionary_hasentry(d, key)) continue;
        // Only a colour is taken: the document may come from anywhere.
        bool numbers = dictionary_getatoms(d, key, &ac, &av) == 0 && ac >= 3 && ac <= 4;
        // One atom that is neither float nor long rejects the whole colour.
        for (long j = 0; numbers && j < ac; ++j)
            if (atom_gettype(av + j) != ATOM_FLOAT && atom_gettype(av + j) != ATOM_LONG) numbers = false;
        // A bad colour is reported and skipped, and the remaining colours still load.
        if (!numbers) {
            object_error(patcher, "patcher colour %s: not a colour", key->name);
            continue;
        }
        dictionary_getattribute(d, key, name, patcher);
    }
    if (object_attr_get(patcher, ssyms().bgfillcolor)) fill_fromdictionary(patcher, ssyms().bgfillcolor, d, 1);
}

// A style already known under the name wins, and the incoming one is freed. The conflict flag is
// only ever raised, never cleared, so the caller must set it to 0 first and can then collect the
// result of several merges in it.
void style_mergetopatcher(object *patcher, t_dictionary *style, long *conflict) {
    object *made = style_fromdictionary(style);
    if (!made) return;
    symbol *name = style_getname(made);
    object *found = style_lookup(patcher, name);
    // The library is asked as well, so a style whose name the library already has is not stored in
    // the patcher again.
    if (!found && patcher) found = style_lookup(nullptr, name);
    if (found) {
        if (conflict && !style_equal(found, made)) *conflict = 1;
        style_free(made);
        return;
    }
    // From here the table holds the style, so it is not freed in this function.
    style_store(patcher, name, made);
}

// Finds what the incoming style would change on x by letting x wear it under a temporary name.
// Each attribute is read once with that style and once with the style called name, so parents and
// defaults are resolved by the normal attribute lookup. Where the two differ, the incoming value
// becomes x's own.
void style_applydifferences(object *patcher, object *x, symbol *name, t_dictionary *style) {
    const style_symbols &s = ssyms();
    if (!is_object(x) || !name || !style) return;
    object *incoming = style_fromdictionary(style);
    if (!incoming) return;
    object *context = patcher ? patcher : style_context(x);
    // A unique name keeps the incoming style from replacing the one in the table that already has
    // its name.
    symbol *temporary = symbol_unique();
    style_store(context, temporary, incoming);
    struct difference {
        symbol *attr;
        std::vector<atom> value;
        t_dictionary *fill;  // owned: the incoming fill outlives the style
    };
    std::vector<difference> differences;
    for (symbol *a : style_attribute_names(object_class(x))) {
        owned_atoms theirs, ours;
        object_obex_storesym(x, s.style, temporary);
        object_attr_getvalueof(x, a, &theirs.ac, &theirs.av);
        object_obex_storesym(x, s.style, name);
        object_attr_getvalueof(x, a, &ours.ac, &ours.av);
        if (same_values(theirs.ac, theirs.av, ours.ac, ours.av) || theirs.ac <= 0) continue;
        difference d{a, std::vector<atom>(theirs.av, theirs.av + theirs.ac), nullptr};
        if (t_dictionary *fill = single_dictionary(theirs.ac, theirs.av)) {
            // The value read points at a fill that may go with the incoming style, which is freed
            // before the differences are applied. The clone replaces it in the copied atoms.
            d.fill = dictionary_clone(fill);
            atom_setobj(&d.value[0], obj(d.fill));
        } else if (!plain_atoms(theirs.ac, theirs.av)) {
            continue;
        }
        differences.push_back(std::move(d));
    }
    // Needed even though the loop ends on this name: with no style attributes the loop never runs.
    // x must not refer to the temporary style once that is removed.
    object_obex_storesym(x, s.style, name);
    style_remove(context, temporary, 0);
    style_free(incoming);
    // Values are set only after all comparisons are done, so no attribute is read while x is
    // partly changed.
    for (difference &d : differences) {
        object_attr_setvalueof(x, d.attr, static_cast<long>(d.value.size()), d.value.data());
        inheritab_setflag(x, d.attr, 1, 1, 0);
        if (d.fill) object_free(d.fill);
    }
}

void style_addrename(object *patcher, symbol *oldname, symbol *newname) {
    if (!oldname || !newname) return;
    // A second rename of the same old name replaces the first.
    renames()[patcher][oldname] = newname;
}

// Uses find, so asking creates no entry. The answer is a single step: with a renamed to b and b to
// c, asking for a gives b. Null means there is no rename.
symbol *style_getrename(object *patcher, symbol *oldname) {
    auto t = renames().find(patcher);
    if (t == renames().end()) return nullptr;
    auto r = t->second.find(oldname);
    return r == t->second.end() ? nullptr : r->second;
}

void style_clearrename(object *patcher) { renames().erase(patcher); }

void style_setmark_cb(object *style, long mark) { style_setmark(style, static_cast<char>(mark)); }

// Marks the styles present before a paste so that jpatcher_postpastestyles can tell them from
// newcomers. If the table holds A and B and the paste adds C and D, with only C used by a box,
// then D is removed while A and B stay even if unused.
void jpatcher_prepastestyles(object *patcher) {
    if (!is_patcher_object(patcher)) return;
    // Being in the set is not counted: a second call before the paste ends adds nothing, and the
    // first jpatcher_postpastestyles ends it.
    pasting().insert(patcher);
    for (object *st : styles_of(table_of(patcher))) style_setmark_cb(st, 1);
}

void jpatcher_postpastestyles(object *patcher) {
    if (!is_patcher_object(patcher)) return;
    // This must run before the marks are cleared, or unused styles from before the paste would be
    // removed too.
    style_removeunused(patcher, 1);
    for (object *st : styles_of(table_of(patcher))) style_setmark_cb(st, 0);
    pasting().erase(patcher);
}

long jpatcher_ispastingstyles(object *patcher) { return pasting().count(patcher) ? 1 : 0; }

// With onlyunmarked set, marked styles are spared; with 0, any style that nothing uses is removed.
// A null patcher means the library's table, where plain names are the keys.
void style_removeunused(object *patcher, long onlyunmarked) {
    t_hashtab *table = table_of(patcher);
    if (!table) return;
    long n = 0;
    symbol **names = nullptr;
    style_getnames(patcher, &n, &names);
    const auto removable = [&](symbol *name) {
        symbol *key = is_object(patcher) ? style_hash(patcher, name) : name;
        object *st = nullptr;
        return hashtab_lookup(table, key, &st) == 0 && is_style(st) && !(onlyunmarked && style_getmark(st));
    };
    // Which styles the boxes use is asked of every box: only when there is
    // a style that could go (after a paste, most often there is none).
    if (std::none_of(names, names + n, removable)) {
        if (names) sysmem_freeptr(names);
        return;
    }
    const std::set<symbol *> used = used_names(patcher, table);
    bool removed = false;
    for (long i = 0; i < n; ++i) {
        // The set includes the parents of used styles, so a style that no box names directly
        // survives while a used one inherits from it.
        if (used.count(names[i])) continue;
        symbol *key = is_object(patcher) ? style_hash(patcher, names[i]) : names[i];
        object *st = nullptr;
        if (hashtab_lookup(table, key, &st) != 0 || !is_style(st)) continue;
        if (onlyunmarked && style_getmark(st)) continue;
        // Taken out of the table first, then freed, so the table never holds a pointer to a freed
        // style.
        style_remove(patcher, names[i], 0);
        style_free(st);
        removed = true;
    }
    if (names) sysmem_freeptr(names);
    // The document becomes dirty only if a style really went.
    if (removed && is_patcher_object(patcher)) jpatcher_set_dirty(patcher, 1);
}

void jpatcher_redraw_cb(object *box) {
    if (!is_object(box)) return;
    // The cached layer is dropped first, otherwise the redraw could paint the old colours from it.
    qorpatcher_jbox_invalidate_layer(box, nullptr, nullptr);
    jbox_redraw(reinterpret_cast<t_jbox *>(box));
}

// Redraws the box if name is its style or any ancestor of it. When a box uses a style whose parent
// is base, a change to base redraws that box too.
void jpatcher_redraw_style_cb(object *box, symbol *name) {
    if (!is_object(box) || !name) return;
    object *o = jbox_get_object(box);
    if (!is_object(o)) o = box;
    chain_guard guard;
    symbol *at = chosen_style(o);
    while (at && at != ssyms().empty) {
        // Compared before the lookup, so a box naming the style directly is redrawn even if the
        // style can no longer be found.
        if (at == name) {
            jpatcher_redraw_cb(box);
            return;
        }
        object *st = style_lookup(o, at);
        if (!st || !guard.take(st)) return;
        at = style_getparentname(st);
    }
}

void jpatcher_style_attrchanged(object *patcher, symbol *attrname) {
    if (!is_patcher_object(patcher) || !attrname) return;
    const style_symbols &s = ssyms();
    const bool font = attrname == s.textjustification || attrname == s.fontface || attrname == s.fontsize ||
                      attrname == s.fontname;
    for (object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b))) {
        // The message goes only to boxes that have the method, and only for the four text
        // attributes; the redraw below happens for any attribute.
        if (font && zgetfn(b, psy().fontchanged)) object_method(b, psy().fontchanged, attrname);
        jbox_redraw(reinterpret_cast<t_jbox *>(b));
    }
}

}  // extern "C"
