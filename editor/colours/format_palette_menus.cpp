// The format palette's menus: the style menu (define, redefine, revert,
// rename, clear, copy to the library, the library's, the patcher's and the
// factory's styles), the font name menu with the recent and favourite fonts,
// and the font size menu; and whether a new style may be defined.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "editor/colours/format_palette.h"
#include "editor/inspector/inspector.h"
#include "graphics/style_menus.h"

namespace qor::editor::colours {

namespace {

symbol *fm_sym(const char *s) { return gensym(s); }

std::vector<object *> fm_members_of(t_objectlist *targets) {
    std::vector<object *> out;
    long n = 0;
    atom *av = nullptr;
    if (targets) objectlist_toatoms(targets, &n, &av);
    for (long i = 0; i < n; ++i)
        if (object *o = atom_getobj(av + i)) out.push_back(o);
    if (av) sysmem_freeptr(av);
    return out;
}

std::vector<symbol *> fm_sorted_names(long n, symbol **names) {
    std::vector<symbol *> out(names, names + (names ? n : 0));
    if (names) sysmem_freeptr(names);
    std::sort(out.begin(), out.end(), [](symbol *a, symbol *b) { return std::strcmp(a->name, b->name) < 0; });
    return out;
}

bool fm_in_table(t_hashtab *table, symbol *name) {
    object *found = nullptr;
    return table && hashtab_lookup(table, name, &found) == 0 && found;
}

std::string fm_formatted(const char *format, const char *value) {
    char text[1024];
    std::snprintf(text, sizeof text, str_tr(format), value);
    return text;
}

palette_menu_row fm_row(long id, const std::string &text, bool checked = false, bool disabled = false) {
    palette_menu_row r;
    r.id = id;
    r.text = text;
    r.checked = checked;
    r.disabled = disabled;
    return r;
}

palette_menu_row fm_of_kind(palette_menu_row::kind_t kind, const std::string &text = {}) {
    palette_menu_row r;
    r.kind = kind;
    r.text = text;
    return r;
}

// A style's title in the menu: its name, and what it is based on.
std::string fm_style_title(object *context, symbol *name) {
    object *st = style_lookup(context, name);
    symbol *parent = st ? style_getparentname(st) : nullptr;
    if (!parent || !*parent->name) return name->name;
    char text[1024];
    std::snprintf(text, sizeof text, "%s (%s %s)", name->name, str_tr("based on"), parent->name);
    return text;
}

}  // namespace

bool formatpalette_ismultiselection(t_objectlist *targets) {
    return targets && objectlist_count(targets) > 1 && !objectlist_sameclass(targets);
}

bool formatpalette_definestyle_enable(t_objectlist *targets) {
    const std::vector<object *> all = fm_members_of(targets);
    if (all.empty()) return false;
    if (all.size() == 1) return true;
    if (std::none_of(all.begin(), all.end(), [](object *o) { return object_hasstyle(o) != 0; })) return false;
    std::map<symbol *, std::vector<object *>> byclass;
    for (object *o : all) byclass[object_classname(o)].push_back(o);
    for (auto &[name, group] : byclass)
        if (group.size() > 1 && !object_style_identical(static_cast<long>(group.size()), group.data())) return false;
    return true;
}

palette_menu formatpalette_stylemenu(t_objectlist *targets, bool option) {
    palette_menu m;
    object *first = targets ? objectlist_firstwithattr(targets, fm_sym("style"), 1) : nullptr;
    if (!first) return m;
    symbol *name = object_attr_getsym(first, fm_sym("style"));
    if (!name) name = fm_sym("");
    const bool empty = !*name->name;
    const bool factory = !empty && (fm_in_table(style_getfactorytab(0), name) || fm_in_table(style_getfactorytab(1), name));
    const bool found = !empty && style_lookup(first, name) != nullptr;
    const bool allinherited = empty || object_attr_allinherited(first) != 0;
    const bool define = formatpalette_definestyle_enable(targets);

    m.push_back(fm_row(1, str_tr("Define New Style"), false, !define));
    if (!empty && !allinherited && !factory && found)
        m.push_back(fm_row(2, fm_formatted("Redefine %s", name->name), false, !define));
    else
        m.push_back(fm_row(2, str_tr("Redefine"), false, true));
    if (!empty && !allinherited)
        m.push_back(fm_row(3, fm_formatted("Revert to %s", name->name)));
    else
        m.push_back(fm_row(3, str_tr("Revert"), false, true));
    m.push_back(fm_row(4, str_tr("Rename"), false, factory || !found || empty));
    m.push_back(fm_row(5, str_tr("Clear Style"), false, empty));
    m.push_back(fm_of_kind(palette_menu_row::separator));
    const bool copy = !empty && found && !factory && allinherited;
    m.push_back(fm_row(6, copy ? fm_formatted("Copy %s to Library", name->name) : str_tr("Copy to Library"), false, !copy));

    long n = 0;
    symbol **names = nullptr;
    style_getnames(nullptr, &n, &names);
    const std::vector<symbol *> library = fm_sorted_names(n, names);
    if (library.empty()) {
        m.push_back(fm_row(7, str_tr("Library"), false, true));
    } else {
        m.push_back(fm_of_kind(palette_menu_row::submenu_begin, str_tr("Library")));
        for (size_t k = 0; k < library.size(); ++k) {
            palette_menu_row r = fm_row(3000 + static_cast<long>(k), fm_style_title(nullptr, library[k]));
            r.kind = palette_menu_row::deletable;
            r.data = library[k];
            m.push_back(r);
        }
        m.push_back(fm_of_kind(palette_menu_row::submenu_end));
    }

    n = 0;
    names = nullptr;
    style_getnames(first, &n, &names);
    const std::vector<symbol *> local = fm_sorted_names(n, names);
    if (!local.empty()) {
        m.push_back(fm_of_kind(palette_menu_row::separator));
        m.push_back(fm_row(8, str_tr("Remove Unused Styles")));
        m.push_back(fm_of_kind(palette_menu_row::separator));
        for (size_t k = 0; k < local.size(); ++k) {
            palette_menu_row r = fm_row(9 + static_cast<long>(k), fm_style_title(first, local[k]), local[k] == name);
            r.kind = palette_menu_row::deletable;
            r.data = local[k];
            m.push_back(r);
        }
    }

    n = 0;
    names = nullptr;
    style_getfactorynames(&n, &names);
    const std::vector<symbol *> factories = fm_sorted_names(n, names);
    if (!factories.empty()) {
        m.push_back(fm_of_kind(palette_menu_row::separator));
        m.push_back(fm_row(8000, str_tr("Factory Styles"), false, true));
        for (size_t k = 0; k < factories.size(); ++k)
            m.push_back(fm_row(1000 + static_cast<long>(k), factories[k]->name, factories[k] == name));
    }
    if (option) {
        n = 0;
        names = nullptr;
        style_getfactorygreenroomnames(&n, &names);
        const std::vector<symbol *> greenroom = fm_sorted_names(n, names);
        if (!greenroom.empty()) {
            m.push_back(fm_of_kind(palette_menu_row::separator));
            m.push_back(fm_row(9000, str_tr("Factory Greenroom Styles"), false, true));
            for (size_t k = 0; k < greenroom.size(); ++k)
                m.push_back(fm_row(2000 + static_cast<long>(k), greenroom[k]->name, greenroom[k] == name));
        }
    }
    return m;
}

palette_menu formatpalette_fontnamemenu(t_objectlist *targets, const std::vector<symbol *> &recent_in,
                                        const std::vector<symbol *> &favorites_in) {
    palette_menu m;
    object *first = targets ? objectlist_firstwithattr(targets, fm_sym("fontname"), 1) : nullptr;
    if (!first) return m;
    symbol *current = object_attr_getsym(first, fm_sym("fontname"));
    auto sorted = [](std::vector<symbol *> v) {
        std::sort(v.begin(), v.end(), [](symbol *a, symbol *b) { return std::strcmp(a->name, b->name) < 0; });
        return v;
    };
    const std::vector<symbol *> recent = sorted(recent_in), favorites = sorted(favorites_in);
    m.push_back(fm_row(1, str_tr("Show Fonts")));
    if (!recent.empty()) {
        m.push_back(fm_of_kind(palette_menu_row::separator));
        m.push_back(fm_of_kind(palette_menu_row::header, fm_formatted("%s:", str_tr("Recently Used"))));
        for (size_t k = 0; k < recent.size(); ++k)
            m.push_back(fm_row(2 + static_cast<long>(k), recent[k]->name, recent[k] == current));
    }
    if (!favorites.empty()) {
        m.push_back(fm_of_kind(palette_menu_row::separator));
        m.push_back(fm_of_kind(palette_menu_row::header, fm_formatted("%s:", str_tr("Favorites"))));
        for (size_t k = 0; k < favorites.size(); ++k) m.push_back(fm_row(1000 + static_cast<long>(k), favorites[k]->name));
        if (std::find(favorites.begin(), favorites.end(), current) != favorites.end()) return m;
        m.push_back(fm_of_kind(palette_menu_row::separator));
    }
    m.push_back(fm_row(2000, fm_formatted("Add %s to Favorites", current ? current->name : "")));
    return m;
}

palette_menu formatpalette_fontsizemenu(t_objectlist *targets) {
    palette_menu m;
    object *first = targets ? objectlist_firstwithattr(targets, fm_sym("fontsize"), 1) : nullptr;
    if (!first) return m;
    const double current = object_attr_getfloat(first, fm_sym("fontsize"));
    long n = 0;
    atom *sizes = nullptr;
    qor::editor::inspector::object_attr_getenumvals(first, fm_sym("fontsize"), &n, &sizes);
    for (long i = 0; sizes && i < n; ++i) {
        char text[64];
        const double v = atom_getfloat(sizes + i);
        if (atom_gettype(sizes + i) == ATOM_SYM) std::snprintf(text, sizeof text, "%s", atom_getsym(sizes + i)->name);
        else if (v == static_cast<long>(v)) std::snprintf(text, sizeof text, "%ld", static_cast<long>(v));
        else std::snprintf(text, sizeof text, "%g", v);
        m.push_back(fm_row(i + 1, text, v == current));
    }
    if (sizes) sysmem_freeptr(sizes);
    return m;
}

bool formatpalette_renamestyle(t_objectlist *targets, symbol *newname) {
    if (!targets || !newname || !*newname->name) return false;
    object *first = objectlist_firstwithattr(targets, fm_sym("style"), 1);
    if (!first) return false;
    symbol *old = object_attr_getsym(first, fm_sym("style"));
    if (!old || !*old->name || style_rename(first, old, newname, 1) != 0) return false;
    symbol *now = object_attr_getsym(first, fm_sym("style"));
    long n = 0;
    atom *objs = nullptr;
    objectlist_toatoms(targets, &n, &objs);
    for (long i = 0; i < n; ++i) {
        object *o = atom_getobj(objs + i);
        if (o && o != first && object_attr_get(o, fm_sym("style"))) object_attr_setsym(o, fm_sym("style"), now);
    }
    if (objs) sysmem_freeptr(objs);
    return true;
}

}  // namespace qor::editor::colours
