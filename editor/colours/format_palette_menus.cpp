// The format palette's menus as the style layer and the targets fill them:
// the style menu's facts (the first target's style, the library's, the
// patcher's and the factory's styles), the font size menu, and renaming the
// targets' style.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "editor/colours/format_palette.h"
#include "editor/inspector/inspector.h"
#include "graphics/style_menus.h"

namespace qor::editor::colours {

namespace {

symbol *fm_sym(const char *s) { return gensym(s); }

// Takes over the array and frees it; the caller must not use the pointer again. A null array gives
// an empty list.
std::vector<symbol *> fm_sorted_names(long n, symbol **names) {
    std::vector<symbol *> out(names, names + (names ? n : 0));
    if (names) sysmem_freeptr(names);
    std::sort(out.begin(), out.end(), [](symbol *a, symbol *b) { return std::strcmp(a->name, b->name) < 0; });
    return out;
}

// hashtab_lookup returns 0 when it finds the key; a missing table or a null entry counts as not
// found.
bool fm_in_table(t_hashtab *table, symbol *name) {
    object *found = nullptr;
    return table && hashtab_lookup(table, name, &found) == 0 && found;
}

// A style's title in the menu: its name, and what it is based on.
std::string fm_style_title(object *context, symbol *name) {
    // The context decides where the style is looked up: null for the library's styles, the first
    // target for the local ones. A style that is not found or has no parent shows its bare name.
    object *st = style_lookup(context, name);
    symbol *parent = st ? style_getparentname(st) : nullptr;
    if (!parent || !*parent->name) return name->name;
    char text[1024];
    std::snprintf(text, sizeof text, "%s (%s %s)", name->name, str_tr("based on"), parent->name);
    return text;
}

}  // namespace

// Only gathers facts; which rows appear and which are enabled is decided in
// formatpalette_stylemenu_rows.
palette_menu formatpalette_stylemenu(t_objectlist *targets, bool option) {
    object *first = targets ? objectlist_firstwithattr(targets, fm_sym("style"), 1) : nullptr;
    if (!first) return {};
    style_menu_facts f;
    f.name = object_attr_getsym(first, fm_sym("style"));
    if (!f.name) f.name = fm_sym("");
    const bool empty = !*f.name->name;
    // A name in either of the two factory tables counts as a factory style, which greys Rename and
    // Copy in the menu.
    f.factory = !empty && (fm_in_table(style_getfactorytab(0), f.name) || fm_in_table(style_getfactorytab(1), f.name));
    f.found = !empty && style_lookup(first, f.name) != nullptr;
    f.allinherited = empty || object_attr_allinherited(first) != 0;
    // Asks about all the targets, while the other facts come from the first one with a style.
    f.define = formatpalette_definestyle_enable(targets);
    long n = 0;
    symbol **names = nullptr;
    style_getnames(nullptr, &n, &names);
    for (symbol *s : fm_sorted_names(n, names)) f.library.push_back({s, fm_style_title(nullptr, s)});
    // Count and pointer are reset before each query: the last array is freed by now, and a query
    // that sets nothing then gives an empty list.
    n = 0;
    names = nullptr;
    style_getnames(first, &n, &names);
    for (symbol *s : fm_sorted_names(n, names)) f.local.push_back({s, fm_style_title(first, s)});
    n = 0;
    names = nullptr;
    style_getfactorynames(&n, &names);
    f.factories = fm_sorted_names(n, names);
    // The greenroom names are fetched only when the menu will show them.
    if (option) {
        n = 0;
        names = nullptr;
        style_getfactorygreenroomnames(&n, &names);
        f.greenroom = fm_sorted_names(n, names);
    }
    return formatpalette_stylemenu_rows(f, option);
}

palette_menu formatpalette_fontsizemenu(t_objectlist *targets) {
    palette_menu m;
    object *first = targets ? objectlist_firstwithattr(targets, fm_sym("fontsize"), 1) : nullptr;
    if (!first) return m;
    const double current = object_attr_getfloat(first, fm_sym("fontsize"));
    long n = 0;
    atom *sizes = nullptr;
    qor::editor::inspector::object_attr_getenumvals(first, fm_sym("fontsize"), &n, &sizes);
    // The list may hold symbols as well as numbers: a symbol shows its name, 14.0 shows as "14"
    // and 10.5 as "10.5".
    for (long i = 0; sizes && i < n; ++i) {
        char text[64];
        const double v = atom_getfloat(sizes + i);
        if (atom_gettype(sizes + i) == ATOM_SYM) std::snprintf(text, sizeof text, "%s", atom_getsym(sizes + i)->name);
        else if (v == static_cast<long>(v)) std::snprintf(text, sizeof text, "%ld", static_cast<long>(v));
        else std::snprintf(text, sizeof text, "%g", v);
        palette_menu_row r;
        // Ids start at 1, so id - 1 is the index in the enumerated sizes.
        r.id = i + 1;
        r.text = text;
        // An exact comparison: a current size that is not among the values listed leaves no row
        // ticked.
        r.checked = v == current;
        m.push_back(r);
    }
    if (sizes) sysmem_freeptr(sizes);
    return m;
}

bool formatpalette_renamestyle(t_objectlist *targets, symbol *newname) {
    if (!targets || !newname || !*newname->name) return false;
    object *first = objectlist_firstwithattr(targets, fm_sym("style"), 1);
    if (!first) return false;
    symbol *old = object_attr_getsym(first, fm_sym("style"));
    // The rename must succeed (return 0) before any other target is touched, so a failure leaves
    // them as they were.
    if (!old || !*old->name || style_rename(first, old, newname, 1) != 0) return false;
    // Read back from the first target, so the others receive the name the rename left there and
    // not newname as it was passed.
    symbol *now = object_attr_getsym(first, fm_sym("style"));
    long n = 0;
    atom *objs = nullptr;
    objectlist_toatoms(targets, &n, &objs);
    for (long i = 0; i < n; ++i) {
        object *o = atom_getobj(objs + i);
        // The first target is skipped, as it was the one renamed through, and so are targets
        // without a "style" attribute. The others get the name whatever style they had before.
        if (o && o != first && object_attr_get(o, fm_sym("style"))) object_attr_setsym(o, fm_sym("style"), now);
    }
    if (objs) sysmem_freeptr(objs);
    return true;
}

}  // namespace qor::editor::colours
