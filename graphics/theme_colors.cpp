// Colour records and the named theme colours: the id and label tables, the
// reader of one colour or theme entry, the listeners that keep attributes
// linked to a colour name, the theme and syntax colour set lists and the
// categorised labels the colour tools show.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/model/attribute_epoch.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_colors.h"
#include "graphics/theme_internal.h"

namespace {

using qor::kernel::as_method;

qorclass *s_jcolor_class = nullptr;
qorclass *s_jcolorlistener_class = nullptr;
t_hashtab *s_jcolor_id2color = nullptr;     // id -> record, owned
t_hashtab *s_jcolor_label2color = nullptr;  // label -> record, not owned

struct theme_entry {
    symbol *name;
    t_path path;
    symbol *filename;
};
std::vector<theme_entry> s_jcolor_themes, s_jcolor_syntaxcolorsets;

constexpr double kByteScale = 0.00392156862745098;  // 1/255

symbol *sym_color_modified() {
    static symbol *const s = gensym("color_modified");
    return s;
}

symbol *sym_listener_key() {
    static symbol *const s = gensym("colorlistener");
    return s;
}

const char *interned(const char *text) { return text ? gensym(text)->name : nullptr; }

const char *category_name(const char *category) {
    if (!category) return nullptr;
    if (!std::strcmp(category, "Qor Window")) return "Qor Console";
    if (!std::strcmp(category, "Tarv")) return "Tarv Theme Colors";
    return category;
}

void set_attr_colour(object *owner, symbol *attrname, const t_jrgba &c) {
    atom av[4];
    jrgba_to_atoms(&c, av);
    object_attr_setvalueof(owner, attrname, 4, av);
}

void notify_modified(symbol *id) {
    qor::kernel::attribute_values_changed();
    if (s_jcolor_id2color) object_notify(s_jcolor_id2color, sym_color_modified(), id);
}

// --- Listener ------------------------------------------------------------------

struct t_jcolorlistener {
    object ob;
    object *owner;
    t_hashtab *links;  // id -> (attribute name -> 1)
};

t_hashtab *new_table() {
    t_hashtab *t = hashtab_new(3);
    if (t) hashtab_readonly(t, 1);
    return t;
}

void *jcolorlistener_new(object *owner) {
    jcolorlistener_initclass();
    auto *x = static_cast<t_jcolorlistener *>(object_alloc(s_jcolorlistener_class));
    if (!x) return nullptr;
    x->owner = owner;
    x->links = new_table();
    if (s_jcolor_id2color) object_attach_byptr_register(x, s_jcolor_id2color, gensym("nobox"));
    return x;
}

// The listener goes with its owner (from the owner's extension): it stops
// hearing the colours before the owner's memory is gone.
void jcolorlistener_free(t_jcolorlistener *x) {
    if (s_jcolor_id2color) object_detach_byptr(x, s_jcolor_id2color);
    x->owner = nullptr;
    if (x->links) freeobject(reinterpret_cast<object *>(x->links));  // frees the inner tables it owns
    x->links = nullptr;
}

t_hashtab *links_for(t_jcolorlistener *x, symbol *id, bool make) {
    object *inner = nullptr;
    if (x->links && hashtab_lookup(x->links, id, &inner) == 0 && inner) return reinterpret_cast<t_hashtab *>(inner);
    if (!make || !x->links) return nullptr;
    t_hashtab *t = new_table();
    if (t) hashtab_store(x->links, id, reinterpret_cast<object *>(t));
    return t;
}

t_qor_err jcolorlistener_notify(t_jcolorlistener *x, symbol *, symbol *msg, void *, void *data) {
    if (msg != sym_color_modified() || !data || !x->owner) return 0;
    symbol *id = static_cast<symbol *>(data);
    t_hashtab *attrs = links_for(x, id, false);
    if (!attrs || hashtab_getsize(attrs) <= 0) return 0;
    t_jrgba c{0, 0, 0, 0};
    if (t_jcolor *colour = jcolor_lookup(id)) c = colour->oncolor;
    long n = 0;
    symbol **names = nullptr;
    hashtab_getkeys(attrs, &n, &names);
    for (long i = 0; i < n; ++i) set_attr_colour(x->owner, names[i], c);
    if (names) sysmem_freeptr(names);
    return 0;
}

t_jcolorlistener *listener_of(object *owner, bool make) {
    object *found = nullptr;
    if (object_obex_lookup(owner, sym_listener_key(), &found) == 0 && found)
        return reinterpret_cast<t_jcolorlistener *>(found);
    if (!make) return nullptr;
    auto *x = static_cast<t_jcolorlistener *>(jcolorlistener_new(owner));
    if (!x) return nullptr;
    if (object_obex_store(owner, sym_listener_key(), &x->ob) != 0) {
        freeobject(&x->ob);
        return nullptr;
    }
    return x;
}

// --- Records -------------------------------------------------------------------

void jcolor_free(t_jcolor *) {}

// An entry's colour: 3 or 4 numbers, integers read as bytes.
void entry_colour(t_dictionary *d, symbol *key, t_jrgba *c) {
    *c = t_jrgba{0, 0, 0, 1};
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_getatoms(d, key, &ac, &av) != 0 || ac < 3 || !av) return;
    double v[4] = {0, 0, 0, 1};
    for (long i = 0; i < std::min(ac, 4L); ++i) {
        if (av[i].type == ATOM_LONG)
            v[i] = static_cast<double>(av[i].value.w_long) * kByteScale;
        else if (av[i].type == ATOM_FLOAT)
            v[i] = av[i].value.w_float;
        else
            v[i] = 0;
    }
    jrgba_set(c, v[0], v[1], v[2], v[3]);
}

const char *entry_text(t_dictionary *d, const char *key) {
    symbol *s = nullptr;
    if (dictionary_getsym(d, gensym(key), &s) == 0 && s) return s->name;
    const char *text = nullptr;
    if (dictionary_getstring(d, gensym(key), &text) == 0 && text) return gensym(text)->name;
    return nullptr;
}

bool taken(const t_jcolor *c, bool essential_only) {
    if (!c->category || !c->label || !*c->label) return false;
    if (essential_only) {
        static const char *const kEssential[] = {"Qor Theme Colors", "Patching", "Toolbar", "Tarv Theme Colors",
                                                 "Qor Console"};
        const bool listed = std::any_of(std::begin(kEssential), std::end(kEssential),
                                        [&](const char *k) { return !std::strcmp(k, c->category); });
        return listed && c->visibility && !std::strcmp(c->visibility, "essential");
    }
    if (!std::strcmp(c->category, "Unused")) return false;
    return !(c->visibility && !std::strcmp(c->visibility, "hidden"));
}

// Byte order, equal keys keeping theirs, "Qor Theme Colors" last.
void sort_keys(std::vector<symbol *> &keys) {
    static symbol *const last = gensym("Qor Theme Colors");
    std::stable_sort(keys.begin(), keys.end(), [](symbol *a, symbol *b) {
        if ((a == last) != (b == last)) return b == last;
        return std::strcmp(a->name, b->name) < 0;
    });
}

std::string joined(const std::vector<theme_entry> &list) {
    std::string text;
    for (const theme_entry &e : list) {
        if (!text.empty()) text += ' ';
        text += e.name ? e.name->name : "";
    }
    return text;
}

char *new_text(const std::string &text) {
    char *block = static_cast<char *>(sysmem_newptr(static_cast<long>(text.size() + 1)));
    if (block) std::memcpy(block, text.c_str(), text.size() + 1);
    return block;
}

}  // namespace

namespace qor::graphics {

bool colour_numbers(long ac, const atom *av) {
    if (ac < 3 || ac > 4 || !av) return false;
    return std::all_of(av, av + ac, [](const atom &a) { return a.type == ATOM_LONG || a.type == ATOM_FLOAT; });
}

bool theme_list_find(bool syntax, symbol *name, t_path *path, symbol **filename) {
    for (const theme_entry &e : syntax ? s_jcolor_syntaxcolorsets : s_jcolor_themes) {
        if (!jcolor_comparethemename(e.name, name)) continue;
        if (path) *path = e.path;
        if (filename) *filename = e.filename;
        return true;
    }
    return false;
}

}  // namespace qor::graphics

extern "C" {

// --- Colour records ---------------------------------------------------------------

void jrgba_set(t_jrgba *c, double r, double g, double b, double a) {
    if (c) *c = t_jrgba{r, g, b, a};
}

void jrgba_copy(t_jrgba *dst, const t_jrgba *src) {
    if (dst && src) *dst = *src;
}

long jrgba_compare(const t_jrgba *a, const t_jrgba *b) {
    if (!a || !b) return 0;
    return a->red == b->red && a->green == b->green && a->blue == b->blue && a->alpha == b->alpha;
}

void jrgba_to_atoms(const t_jrgba *c, atom *atoms) {
    if (!c || !atoms) return;
    atom_setfloat(atoms, c->red);
    atom_setfloat(atoms + 1, c->green);
    atom_setfloat(atoms + 2, c->blue);
    atom_setfloat(atoms + 3, c->alpha);
}

void jrgbatoatoms(const t_jrgba *c, atom *atoms) { jrgba_to_atoms(c, atoms); }

long atoms_to_jrgba(long argc, const atom *argv, t_jrgba *c) {
    if (argc < 3 || !argv) return -1;
    if (!c) return 0;
    c->red = atom_getfloat(argv);
    c->green = atom_getfloat(argv + 1);
    c->blue = atom_getfloat(argv + 2);
    c->alpha = argc >= 4 ? atom_getfloat(argv + 3) : 1.0;
    return 0;
}

long jrgba_attr_set(t_jrgba *c, long argc, const atom *argv) {
    if (argc < 4 || !argv) return -1;
    return atoms_to_jrgba(4, argv, c);
}

// --- Named colours ------------------------------------------------------------------

void jcolor_initclass(void) {
    if (s_jcolor_class) return;
    qorclass *c = class_new("jcolor", nullptr, as_method(jcolor_free), sizeof(t_jcolor), nullptr, 0);
    if (!c) return;
    class_register(gensym("nobox"), c);
    s_jcolor_class = c;
    s_jcolor_id2color = hashtab_new(0);
    s_jcolor_label2color = hashtab_new(0);
    gensym("jcolor_id2color")->binding = s_jcolor_id2color;
    gensym("jcolor_getcolor")->binding = reinterpret_cast<object *>(jcolor_getcolor);
}

void jcolorlistener_initclass(void) {
    if (s_jcolorlistener_class) return;
    qorclass *c = class_new("jcolorlistener", nullptr, as_method(jcolorlistener_free), sizeof(t_jcolorlistener),
                            nullptr, 0);
    if (!c) return;
    class_addmethod(c, as_method(jcolorlistener_notify), "notify", ARG_DIRECT, 0);
    class_register(gensym("nobox"), c);
    s_jcolorlistener_class = c;
}

t_jcolor *jcolor_new(symbol *id, const t_jrgba *oncolor, const t_jrgba *offcolor, long flags, const char *label,
                     const char *category, const char *visibility) {
    jcolor_initclass();
    if (!id || !s_jcolor_class || !s_jcolor_id2color) return nullptr;
    auto *x = static_cast<t_jcolor *>(object_alloc(s_jcolor_class));
    if (!x) return nullptr;
    x->id = id;
    x->oncolor = oncolor ? *oncolor : t_jrgba{0, 0, 0, 1};
    x->offcolor = offcolor ? *offcolor : t_jrgba{0, 0, 0, 0};
    x->flags = flags;
    x->label = interned(label);
    x->category = interned(category_name(category));
    x->visibility = interned(visibility);
    // The record replaced goes: its label must not point at it any more.
    if (t_jcolor *old = jcolor_lookup(id); old && old->label) {
        object *entry = nullptr;
        symbol *oldlabel = gensym(old->label);
        if (hashtab_lookup(s_jcolor_label2color, oldlabel, &entry) == 0 && entry == &old->ob)
            hashtab_chuckkey(s_jcolor_label2color, oldlabel);
    }
    hashtab_store(s_jcolor_id2color, id, &x->ob);
    if (x->label) hashtab_storeflags(s_jcolor_label2color, gensym(x->label), &x->ob, OWNFLAG_KEEP);
    return x;
}

t_jcolor *jcolor_newnotify(symbol *id, const t_jrgba *oncolor, const t_jrgba *offcolor, long flags,
                           const char *label, const char *category, const char *visibility) {
    t_jcolor *x = jcolor_new(id, oncolor, offcolor, flags, label, category, visibility);
    if (x) notify_modified(id);
    return x;
}

t_jcolor *jcolor_lookup(symbol *id) {
    object *found = nullptr;
    if (!s_jcolor_id2color || !id || hashtab_lookup(s_jcolor_id2color, id, &found) != 0) return nullptr;
    return reinterpret_cast<t_jcolor *>(found);
}

t_jcolor *jcolor_lookup_label(symbol *label) {
    object *found = nullptr;
    if (!s_jcolor_label2color || !label || hashtab_lookup(s_jcolor_label2color, label, &found) != 0)
        return nullptr;
    return reinterpret_cast<t_jcolor *>(found);
}

long jcolor_getcolor(symbol *id, t_jrgba *on, t_jrgba *off) {
    t_jcolor *x = jcolor_lookup(id);
    if (!x) return -1;
    if (on) *on = x->oncolor;
    if (off && !(x->flags & JCOLOR_FLAG_NO_OFFCOLOR)) *off = x->offcolor;
    return 0;
}

long jcolor_setcolor(symbol *id, const t_jrgba *on, const t_jrgba *off) {
    t_jcolor *x = jcolor_lookup(id);
    if (!x) return -1;
    if (on) x->oncolor = *on;
    if (off && !(x->flags & JCOLOR_FLAG_NO_OFFCOLOR)) x->offcolor = *off;
    notify_modified(id);
    return 0;
}

void jcolor_getnames(long *count, symbol ***ids) {
    if (count) *count = 0;
    if (ids) *ids = nullptr;
    if (s_jcolor_id2color && count && ids) hashtab_getkeys(s_jcolor_id2color, count, ids);
}

void jcolor_linkcolor_fromdynamic(object *owner, symbol *id, symbol *attrname) {
    if (!owner || !id || !attrname) return;
    jcolor_initclass();
    t_jcolorlistener *x = listener_of(owner, true);
    if (!x) return;
    if (t_hashtab *attrs = links_for(x, id, true)) hashtab_storelong(attrs, attrname, 1);
    t_jrgba c{0, 0, 0, 0};
    if (t_jcolor *colour = jcolor_lookup(id)) c = colour->oncolor;
    set_attr_colour(owner, attrname, c);
}

void jcolor_linkcolor(object *owner, symbol *id, symbol *attrname) {
    jcolor_linkcolor_fromdynamic(owner, id, attrname);
}

void jcolor_unlinkcolor_fromdynamic(object *owner, symbol *id, symbol *attrname) {
    if (!owner || !id || !attrname) return;
    t_jcolorlistener *x = listener_of(owner, false);
    if (!x) return;
    if (t_hashtab *attrs = links_for(x, id, false)) hashtab_chuckkey(attrs, attrname);
}

void jcolor_fromdictionary(t_dictionary *d, long replace) {
    if (!d) return;
    symbol *id = nullptr;
    if (dictionary_getsym(d, gensym("id"), &id) != 0 || !id || !*id->name) return;
    t_jrgba on, off{0, 0, 0, 0};
    entry_colour(d, gensym("oncolor"), &on);
    t_atom_long flags = 0;
    dictionary_getlong(d, gensym("flags"), &flags);
    if (dictionary_hasentry(d, gensym("offcolor")))
        entry_colour(d, gensym("offcolor"), &off);
    else
        flags |= JCOLOR_FLAG_NO_OFFCOLOR;
    t_jcolor *existing = replace ? nullptr : jcolor_lookup(id);
    if (existing) {
        existing->oncolor = on;
        if (!(existing->flags & JCOLOR_FLAG_NO_OFFCOLOR)) existing->offcolor = off;
        // Theme updates announce themselves twice: once for the change and
        // once more as the theme's own.
        notify_modified(id);
        notify_modified(id);
        return;
    }
    const char *visibility = entry_text(d, "visibility");
    if (!replace && !visibility) visibility = "hidden";
    jcolor_newnotify(id, &on, &off, static_cast<long>(flags), entry_text(d, "label"), entry_text(d, "category"),
                     visibility);
}

// --- Theme and syntax colour set lists ---------------------------------------------

void jcolor_theme_add(symbol *name, t_path path, symbol *filename) {
    if (name) s_jcolor_themes.push_back({name, path, filename});
}

void jcolor_syntaxcolorset_add(symbol *name, t_path path, symbol *filename) {
    if (name) s_jcolor_syntaxcolorsets.push_back({name, path, filename});
}

void jcolor_theme_getenumstring(char **text) {
    if (!text) return;
    *text = s_jcolor_themes.empty() ? nullptr : new_text(joined(s_jcolor_themes));
}

void jcolor_syntaxcolorset_getenumstring(char **text) {
    if (!text) return;
    *text = s_jcolor_syntaxcolorsets.empty() ? nullptr
                                             : new_text("\"Theme Default\" " + joined(s_jcolor_syntaxcolorsets));
}

long jcolor_comparethemename(symbol *a, symbol *b) { return a == b; }

long jcolor_getnamedtheme(symbol *name, symbol **filename) {
    if (filename) *filename = nullptr;
    for (std::size_t i = 0; i < s_jcolor_themes.size(); ++i) {
        if (jcolor_comparethemename(s_jcolor_themes[i].name, name)) {
            if (filename) *filename = s_jcolor_themes[i].filename;
            return static_cast<long>(i);
        }
    }
    return -1;
}

// --- Categorised labels ----------------------------------------------------------------

t_dictionary *jcolor_get_categorized_labels(long essential_only) {
    long n = 0;
    symbol **ids = nullptr;
    jcolor_getnames(&n, &ids);
    if (n <= 0) {
        if (ids) sysmem_freeptr(ids);
        return nullptr;
    }
    // category -> [(label, id)] in table order
    std::vector<std::pair<symbol *, std::vector<std::pair<symbol *, symbol *>>>> groups;
    for (long i = 0; i < n; ++i) {
        t_jcolor *c = jcolor_lookup(ids[i]);
        if (!c || !taken(c, essential_only != 0)) continue;
        symbol *category = gensym(c->category);
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto &g) { return g.first == category; });
        if (it == groups.end()) it = groups.insert(groups.end(), {category, {}});
        it->second.emplace_back(gensym(c->label), c->id);
    }
    sysmem_freeptr(ids);
    std::vector<symbol *> categories;
    for (const auto &g : groups) categories.push_back(g.first);
    sort_keys(categories);
    t_dictionary *result = dictionary_new();
    for (symbol *category : categories) {
        const auto &g = *std::find_if(groups.begin(), groups.end(), [&](const auto &e) { return e.first == category; });
        std::vector<symbol *> labels;
        for (const auto &[label, id] : g.second) labels.push_back(label);
        sort_keys(labels);
        t_dictionary *sub = dictionary_new();
        for (symbol *label : labels) {
            auto at = std::find_if(g.second.begin(), g.second.end(), [&](const auto &e) { return e.first == label; });
            dictionary_appendstring(sub, label, at->second->name);
        }
        dictionary_appenddictionary(result, category, reinterpret_cast<object *>(sub));
    }
    return result;
}

}  // extern "C"
