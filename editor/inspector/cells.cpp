// What the inspector answers its data view for each cell: the texts of the
// three columns (with the changed marker, the frozen value and the read-only
// note), the value and the menu of a value cell, its units, file types,
// colours and text colours, and the editor component a value needs. Arrays
// the data view hands in are filled up to the room it says they have.
#include <cstdio>
#include <cstring>
#include <string>

#include "editor/inspector/inspector.h"
#include "kernel/model/object_model.h"

namespace qor::editor::inspector {

namespace {

// The changed marker: a bullet and a space.
constexpr const char *kChangedMarker = "\xE2\x80\xA2 ";

// One object in the list with this attribute frozen is enough for the whole row to count as
// frozen, even if the first object is not. A missing editor or list counts as not frozen, so
// callers need no check of their own.
bool cell_any_frozen(t_attreditor *e) {
    if (!e || !e->list) return false;
    for (long i = 0, n = objectlist_count(e->list); i < n; ++i)
        if (object_attr_frozen(e->list->members[i], e->name)) return true;
    return false;
}

// The attribute holds one number: 1 an integer, 2 a float, 0 anything else.
int cell_single_number(object *f, symbol *name) {
    // The attribute is asked for its size and type, never for its value, so there is no atom array
    // to free here. The type alone does not decide: a float32 attribute of size 1 gives 2, but one
    // of size 4 gives 0, as does an attribute that reports no type.
    object *attr = f ? object_attr_get(f, name) : nullptr;
    if (!attr) return 0;
    const auto size = reinterpret_cast<intptr_t>(object_method(attr, sym<"getsize">()));
    auto *type = static_cast<symbol *>(object_method(attr, sym<"gettype">()));
    if (size > 1 || !type) return 0;
    if (type == sym<"char">() || type == sym<"long">() || type == sym<"atom_long">()) return 1;
    if (type == sym<"float32">() || type == sym<"float64">() || type == sym<"atom_float">()) return 2;
    return 0;
}

// Copies the frozen text into a string of its own and frees the buffer it came in, so callers have
// nothing to release. When no text comes back the result is empty, which attreditor_celltext takes
// as a sign to leave out the braces.
std::string cell_frozen_text(object *f, symbol *name) {
    long len = 0;
    char *text = nullptr;
    object_attr_gettext_frozen(f, name, 1, &len, &text);
    std::string s = text ? text : "";
    if (text) sysmem_freeptr(text);
    return s;
}

bool cell_value_column(symbol *col) { return col == sym<"value">(); }

// On entry *argc is the room in argv, on return the number of atoms written. With 4 atoms to copy
// and room for 2, two are copied and *argc becomes 2. A negative room counts as zero, and from is
// not read when count is 0, so it may then be null.
void cell_copy_bounded(long count, const atom *from, long *argc, atom *argv) {
    const long room = *argc > 0 ? *argc : 0;
    const long n = count < room ? count : room;
    for (long i = 0; i < n; ++i) argv[i] = from[i];
    *argc = n;
}

}  // namespace

// The texts are built afresh on each call and returned by value. A missing editor, an attribute
// without a name and a column other than the three handled here all give an empty string.
std::string attreditor_celltext(t_jinspector *, t_attreditor *e, symbol *col) {
    if (!e || !e->name) return {};
    object *f = first_of(e);
    // A name that begins with an underscore is not shown; the cell says that it is hidden instead.
    if (col == sym<"attrname">()) return e->name->name[0] == '_' ? str_tr("(hidden)") : e->name->name;
    if (col == sym<"name">()) {
        std::string label = attreditor_label(e)->name;
        std::string text;
        // Frozen comes before the two tests for a changed value, so a frozen row never carries the
        // bullet. The row is frozen if any object is, but the text in braces is the first
        // object's: a label "Size" with the frozen text "12" reads "Size {12}", and stays "Size"
        // if that object has none.
        if (cell_any_frozen(e)) {
            const std::string frozen = f ? cell_frozen_text(f, e->name) : std::string();
            text = frozen.empty() ? label : label + " {" + frozen + "}";
        } else if (objectlist_isstyleattr(e->list, e->name)) {
            // For a style attribute, a value that is inherited does not count as changed, even if
            // it differs from the default. The bullet needs both: not inherited and not the
            // default.
            const bool inherited = objectlist_getinherited(e->list, e->name) != 0;
            text = (!inherited && !objectlist_attr_style_isdefault(e->list, e->name)) ? kChangedMarker + label : label;
        } else {
            text = objectlist_attr_hasdefault_deviating(e->list, e->name) ? kChangedMarker + label : label;
        }
        // Added last, so it follows whatever was chosen above, the bullet or the braces included.
        // It appears only while the preference is on.
        if (preferences_getchar("inspectreadonly") && objectlist_readonly(e->list, e->name))
            text += str_tr(" (read-only)");
        return text;
    }
    // The value text is the first object's, whatever the other objects in the list hold.
    if (cell_value_column(col) && f) {
        long len = 0;
        char *value = nullptr;
        object_attr_gettext(f, e->name, &len, &value);
        std::string s = value ? value : "";
        if (value) sysmem_freeptr(value);
        return s;
    }
    return {};
}

// Chooses the editor component for a row and its option bits from the attribute's editor type.
// Several paths only add bits to *options or leave it alone, for example "rgba" and "onoff", so
// the caller must give it a starting value. It also records the file type that
// attreditor_filetypes works from.
void attreditor_rowcomponent(t_attreditor *e, long *kind, long *options) {
    object *f = first_of(e);
    if (!f || !e->name) {
        *kind = 2;
        return;
    }
    symbol *t = object_attr_geteditortype(f, e->name);
    const std::string type = t ? t->name : "";
    // An attribute the user cannot set gets a reduced choice and returns early, so e->filetype is
    // not touched and the bits of the table below are not applied. An "onoff" keeps its own
    // component here too, and 0x1000 is the same bit that a disabled attribute gets at the end.
    if (!object_attr_usercanset(f, e->name)) {
        if (type == "onoff")
            *kind = 1;
        else if (object_attr_instanceattr(f, e->name))
            *kind = 2;
        else
            *kind = 0;
        *options |= 0x1000;
        return;
    }
    struct row {
        const char *type;
        long kind, options;
    };
    // These types are compared as whole strings, so "text_large" does not catch
    // "text_large_onesymbol" and the order of the rows does not matter. A match replaces *options
    // instead of adding to it.
    static const row table[] = {
        {"enum", 5, 8},           {"enumindex", 5, 9},
        {"fontsize", 2, 2048},    {"text_onesymbol", 2, 1},
        {"text_large", 2, 72},    {"text_large_stringobject", 2, 17480},
        {"text_large_stringobject_editable", 2, 16456},
        {"time", 2, 128},         {"filtertext", 2, 8192},
        {"pitch", 2, 32768},      {"style", 5, 72},
        {"text_large_onesymbol", 2, 73},
        {"scanbutton", 2, 132104}, {"paramconnect", 5, 776},
    };
    bool found = false;
    if (type == "rgba") {
        *kind = 4;
        found = true;
    } else if (type == "onoff") {
        *kind = 1;
        found = true;
    } else if (type == "font") {
        *kind = 5;
        *options = 10;
        // The font options depend on further settings: two are attributes of the attribute itself,
        // the third is an attribute of the object. They add to the starting value 10, so with
        // "clearitem" alone set the result is 10 + 32 = 42.
        if (object_attr_attr_getlong(f, e->name, sym<"nofontpanel">())) *options |= 0x10;
        if (object_attr_attr_getlong(f, e->name, sym<"clearitem">())) *options |= 0x20;
        if (object_attr_getlong(f, sym<"fontpanel_isfixedwidth">())) *options |= 0x80;
        found = true;
    }
    for (const row &r : table) {
        if (found) break;
        if (type == r.type) {
            *kind = r.kind;
            *options = r.options;
            found = true;
        }
    }
    // This test is by substring and must stay ahead of the next one: a type containing "fileclear"
    // also contains "file" and would otherwise get the options 25. Both come after the table, so a
    // type listed there is never taken for a file type.
    if (!found && type.find("fileclear") != std::string::npos) {
        *kind = 2;
        *options = 65545;
        // Kept for attreditor_filetypes, which reports no types while this is empty.
        e->filetype = t;
        found = true;
    } else if (!found && (type.find("file") != std::string::npos || type.find("patcher") != std::string::npos ||
                          type.find("application") != std::string::npos)) {
        *kind = 2;
        *options = 25;
        e->filetype = t;
        found = true;
    }
    if (!found) {
        *kind = 2;
        // An editor type not recognised above falls back on the attribute's storage: one integer
        // gives 512, one float gives 256, and for anything else *options stays as the caller set
        // it.
        const int number = cell_single_number(f, e->name);
        if (number == 1) *options = 512;
        if (number == 2) *options = 256;
    }
    // Comes after the choice of component because several of the branches above assign *options
    // outright and would wipe the bit out.
    if (object_attr_getdisabled(f, e->name)) *options |= 0x1000;
}

// Fills argv with the first object's value and returns 0, or returns -1 when there is no object or
// no array. The atoms fetched here are freed before returning, so the caller gets copies of the
// atoms and never the fetched array.
long attreditor_cellvalue(t_attreditor *e, long *argc, atom *argv) {
    object *f = first_of(e);
    if (!argc) return -1;
    if (!f || !argv) {
        *argc = 0;
        return -1;
    }
    symbol *t = object_attr_geteditortype(f, e->name);
    long ac = 0;
    atom *av = nullptr;
    if (t == sym<"rgba">() && object_attr_getfill(f, e->name)) {
        object_attr_getvalueof(f, e->name, &ac, &av);
        // A fill whose value is a single dictionary needs its dynamic colour too. One symbol is
        // returned as a second atom beside the dictionary; any other answer is stored inside the
        // dictionary under "dynamiccolor", and the dictionary alone is returned.
        if (ac == 1 && av && atom_gettype(av) == ATOM_OBJ && object_classname(atom_getobj(av)) == sym<"dictionary">()) {
            long dc = 0;
            atom *dyn = nullptr;
            object_attr_dynamiccolor_getatomsforinspector(f, e->name, &dc, &dyn);
            if (dc == 1 && dyn && atom_gettype(dyn) == ATOM_SYM) {
                atom two[2] = {av[0], dyn[0]};
                // This path returns early, so it must free both arrays itself. With room for one
                // atom only the dictionary is passed on.
                cell_copy_bounded(2, two, argc, argv);
                sysmem_freeptr(dyn);
                sysmem_freeptr(av);
                return 0;
            }
            if (dc > 0 && dyn)
                dictionary_appendatoms(reinterpret_cast<t_dictionary *>(atom_getobj(av)), sym<"dynamiccolor">(), dc, dyn);
            if (dyn) sysmem_freeptr(dyn);
        }
    } else if (t == sym<"rgba">()) {
        object_attr_dynamiccolor_getatomsforinspector(f, e->name, &ac, &av);
    } else {
        object_attr_getvalueof(f, e->name, &ac, &av);
    }
    // A count without an array is treated as zero, so a failed fetch gives an empty value and
    // still returns 0.
    cell_copy_bounded(av ? ac : 0, av, argc, argv);
    if (av) sysmem_freeptr(av);
    return 0;
}

// Fills argv with the menu's items and optionally reports which are enabled and which is ticked.
// Either optional pointer may be null. The flag array comes from sysmem_newptr and passes to the
// caller, who has to free it.
long attreditor_cellmenu(t_attreditor *e, long *argc, atom *argv, char **enabled, long *ticked) {
    // Both results are reset before any early return: null means that no flags were made, and -1
    // that no item is ticked.
    if (enabled) *enabled = nullptr;
    if (ticked) *ticked = -1;
    object *f = first_of(e);
    if (!argc) return -1;
    if (!f || !argv) {
        *argc = 0;
        return -1;
    }
    long ic = 0;
    atom *items = nullptr;
    object_attr_getenumvals(f, e->name, &ic, &items);
    if (!items) ic = 0;
    cell_copy_bounded(ic, items, argc, argv);
    if (enabled && *argc > 0) {
        long ec = 0;
        atom *ev = nullptr;
        if (object_attr_getenumenabled(f, e->name, &ec, &ev) == 0 && ec > 0 && ev) {
            // One flag per item shown; items past the list's end stay enabled.
            auto *flags = static_cast<char *>(sysmem_newptr(*argc));
            if (flags) {
                for (long i = 0; i < *argc; ++i) flags[i] = i < ec ? static_cast<char>(atom_getlong(ev + i) != 0) : 1;
                *enabled = flags;
            }
        }
        if (ev) sysmem_freeptr(ev);
    }
    if (ticked) {
        long vc = 0;
        atom *vv = nullptr;
        // An "enum" or "fontsize" holds the item's value, so the items are searched for the first
        // equal one. An "enumindex" holds the position itself: a value of 2 ticks the third item
        // without any search.
        if (object_attr_getvalueof(f, e->name, &vc, &vv) == 0 && vc > 0 && vv) {
            symbol *t = object_attr_geteditortype(f, e->name);
            if (t == sym<"enum">() || t == sym<"fontsize">()) {
                for (long i = 0; i < ic; ++i)
                    if (atom_equal(items + i, vv)) {
                        *ticked = i;
                        break;
                    }
            } else if (t == sym<"enumindex">()) {
                *ticked = static_cast<long>(atom_getlong(vv));
            }
        }
        if (vv) sysmem_freeptr(vv);
    }
    // Freed only here because the search for the ticked item still compares against this array.
    if (items) sysmem_freeptr(items);
    return 0;
}

// The order of the tests is the priority: disabled wins over frozen, and frozen over the ordinary
// name colour. Disabled colours every column, the other two only the name. Where no case applies
// *color is left as it came, so the caller's colour stands.
void attreditor_textcolor(t_attreditor *e, symbol *col, t_jrgba *color) {
    object *f = first_of(e);
    if (!color || !f) return;
    if (object_attr_getdisabled(f, e->name))
        jcolor_getcolor(sym<"inspector_disabled_text">(), color, nullptr);
    else if (col == sym<"name">() && cell_any_frozen(e))
        jcolor_getcolor(sym<"iceice">(), color, nullptr);
    else if (col == sym<"name">())
        jcolor_getcolor(sym<"qorwindow_posttext">(), color, nullptr);
}

// Returns 0 on every path; success shows in *count, *types and *flag, which are cleared first. The
// source depends on e->filetype: the object's own method, a single folder code, or the registered
// kinds.
long attreditor_filetypes(t_attreditor *e, long *count, t_atom_long **types, char *flag) {
    if (count) *count = 0;
    if (types) *types = nullptr;
    if (flag) *flag = 0;
    object *f = first_of(e);
    if (!count || !types || !flag || !f || empty(e->filetype)) return 0;
    if (e->filetype == sym<"file">()) {
        // For the plain "file" type the attribute names a message, and the object's method of that
        // name fills in all three results. Without such a name they stay cleared.
        symbol *msg = object_attr_attr_getsym(f, e->name, sym<"filetypemessage">());
        if (!empty(msg)) object_method(f, msg, count, types, flag);
        return 0;
    }
    if (e->filetype == sym<"filefolder">()) {
        auto *t = reinterpret_cast<t_atom_long *>(sysmem_newptr(sizeof(t_atom_long)));
        if (!t) return 0;
        // Packs the four letters into one number, the first in the highest byte: "fold" becomes
        // 0x666F6C64.
        t[0] = static_cast<t_atom_long>(('f' << 24) | ('o' << 16) | ('l' << 8) | 'd');
        *types = t;
        *count = 1;
        *flag = 1;
        return 0;
    }
    long n = 0, pairs = 0;
    t_fourcc *codes = nullptr;
    if (filekind_getfiletypes(e->filetype, &n, &codes, &pairs) != 0 || n <= 0 || !codes) {
        if (codes) sysmem_freeptr(codes);
        return 0;
    }
    // The codes are converted one by one to t_atom_long in a new array, which the caller receives,
    // and the fetched array is freed here. If the allocation fails the results stay cleared.
    auto *t = reinterpret_cast<t_atom_long *>(sysmem_newptr(n * static_cast<long>(sizeof(t_atom_long))));
    if (t) {
        for (long i = 0; i < n; ++i) t[i] = static_cast<t_atom_long>(codes[i]);
        *types = t;
        *count = n;
        *flag = 1;
    }
    sysmem_freeptr(codes);
    return 0;
}

// The reference page's description of a cell's attribute, as its clue. The
// texts handed out are symbols, which outlive the clue window's use of them.
void attreditor_cellclue(t_jinspector *x, t_attreditor *e, symbol *col, const char **title, const char **text,
                         char *lookup, char *second) {
    if (second) *second = 0;
    // Leaves title, text and lookup as the caller set them; only second has been cleared by then.
    if (col == sym<"tool">() || !e || !e->name) return;
    if (lookup) *lookup = 0;
    object *f = first_of(e);
    const char *description = nullptr;
    if (f) {
        object *inner = jbox_get_object(f);
        const bool boxattr = object_attr_jboxattr(f, e->name) != 0;
        // An attribute that belongs to the box is described under "jbox", whatever object sits in
        // the box. Otherwise the class is that of the object inside, or of f itself if it holds
        // none.
        symbol *cls = boxattr ? sym<"jbox">() : object_classname(inner ? inner : f);
        t_dictionary *info = nullptr;
        // A class of a patcher with a name space of its own is looked up
        // there first: a name may mean another class in it.
        if (!boxattr && cls && object_classname(f) != sym<"jpatcher">()) {
            // An object held in a box that does not know its patcher is
            // in the patcher of the boxes inspected.
            object *p = inspectee_patcher(f);
            if (!p && x && x->inspectees) p = inspectee_patcher(objectlist_getfirst(x->inspectees));
            symbol *ns = p ? object_attr_getsym(p, sym<"classnamespace">()) : nullptr;
            using ex_fn = t_dictionary *(*)(symbol *, symbol *);
            if (ns && ns->name[0])
                if (auto ex = qor::kernel::bound_function<ex_fn>("object_refpage_get_class_info_fromclassname_ex"))
                    info = ex(ns, cls);
        }
        // Reached with info still null when there is no name space, when the name space lookup is
        // not bound, or when it found nothing.
        if (!info && cls) info = qorcore_object_refpage_get_class_info_fromclassname(cls);
        object *attrs = nullptr, *entry = nullptr;
        if (!(info && dictionary_getdictionary(info, sym<"attributes">(), &attrs) == 0 && attrs &&
              dictionary_getdictionary(reinterpret_cast<t_dictionary *>(attrs), e->name, &entry) == 0 && entry)) {
            // A break anywhere in the chain of lookups above may leave entry half decided, so it
            // is cleared before the fallback is tried. The fallback is asked about the box for box
            // attributes and about the inner object otherwise.
            entry = nullptr;
            using fallback_fn = t_dictionary *(*)(object *, symbol *, symbol *);
            if (auto fallback = qor::kernel::bound_function<fallback_fn>("object_refpage_get_fallback_dictionary_item"))
                entry = reinterpret_cast<object *>(
                    fallback(boxattr || !inner ? f : inner, sym<"attributes">(), e->name));
        }
        if (entry && object_classname(entry) == sym<"dictionary">()) {
            const char *d = nullptr;
            if (dictionary_getstring(reinterpret_cast<t_dictionary *>(entry), sym<"description">(), &d) == 0 && d && d[0])
                description = S(d)->name;
        }
    }
    if (title) *title = attreditor_label(e)->name;
    if (text) *text = description ? description : gensym_tr("No reference description available")->name;
    // With no description, and if the inspector asks for it, title and text become a search key,
    // the class name and the attribute's raw name, and lookup is set to 1 to tell the caller so.
    if (!description && x && x->cluelookupattr) {
        if (title) *title = x->clueclass ? x->clueclass->name : "";
        if (text) *text = e->name->name;
        if (lookup) *lookup = 1;
    }
}

// Only the three text columns have a clue. For any other column, or a null one, the results are
// left untouched, so the caller must set them beforehand.
void inspector_columnheaderclue(t_jcolumn *col, const char **title, const char **name, char *flag) {
    symbol *c = col ? jcolumn_getname(col) : nullptr;
    const char *which = c == sym<"attrname">() ? "attrnameheader"
                        : c == sym<"name">()   ? "nameheader"
                        : c == sym<"value">()  ? "valueheader"
                                           : nullptr;
    if (!which) return;
    if (title) *title = "inspector";
    if (name) *name = which;
    if (flag) *flag = 1;
}

}  // namespace qor::editor::inspector
