// Box classes with style attributes for the style tests: "st.swatch" (its
// own "bgcolor", a "textcolor" mapped onto "textcolor_inverse", a colour
// "tint" mapped onto the fill "bgfillcolor", an "accentcolor" with a custom
// getter and setter, the fill "bgfillcolor" saved by its class, and a
// legacy alias "oldbg"), "st.other" (a second class with the same
// "bgcolor"), and "st.loner", an object outside any patcher.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_styles.h"

namespace qor::test {

struct style_swatch {
    t_jbox box;
    double bgcolor[4];
    double textcolor[4];
    double tint[4];
    double accent[4];
    double fill[4];
    long accent_sets;
};

inline t_qor_err swatch_accent_get(style_swatch *x, object *, long *ac, atom **av) {
    char alloc = 0;
    atom_alloc_array(4, ac, av, &alloc);
    for (long i = 0; i < 4 && i < *ac; ++i) atom_setfloat(*av + i, x->accent[i]);
    return 0;
}

inline t_qor_err swatch_accent_set(style_swatch *x, object *, long ac, atom *av) {
    ++x->accent_sets;
    for (long i = 0; i < 4 && i < ac; ++i) x->accent[i] = atom_getfloat(av + i);
    return 0;
}

inline void *style_swatch_new(symbol *s, long argc, atom *argv) {
    auto *x = static_cast<style_swatch *>(object_alloc(class_findbyname(gensym("box"), s, nullptr)));
    if (jbox_new(&x->box, 0, argc, argv) != 0) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    x->accent_sets = 0;
    jbox_ready(&x->box);
    return x;
}

inline void style_swatch_free(style_swatch *x) { jbox_free(&x->box); }

inline void add_colour(qorclass *c, const char *name, std::size_t offset) {
    class_addattr(c, attr_offset_array_new(name, gensym("float64"), 4, 0, nullptr, nullptr, 0, static_cast<long>(offset)));
    class_attr_addattr_parse(c, name, "style", gensym("symbol"), 0, "rgba");
}

inline qorclass *make_style_class(const char *name, bool full) {
    qorclass *c = class_new(name, as_method(style_swatch_new), as_method(style_swatch_free),
                            sizeof(style_swatch), nullptr, ARG_ATOMS, 0);
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    add_colour(c, "bgcolor", offsetof(style_swatch, bgcolor));
    class_attr_setstyle(c, "bgcolor");
    if (full) {
        add_colour(c, "textcolor", offsetof(style_swatch, textcolor));
        class_attr_setstyle(c, "textcolor");
        class_attr_stylemap(c, "textcolor", "textcolor_inverse");
        add_colour(c, "tint", offsetof(style_swatch, tint));
        class_attr_setstyle(c, "tint");
        class_attr_stylemap(c, "tint", "bgfillcolor");
        class_addattr(c, attr_offset_array_new("accentcolor", gensym("float64"), 4, 0,
                                               as_method(swatch_accent_get),
                                               as_method(swatch_accent_set), 0,
                                               offsetof(style_swatch, accent)));
        class_attr_setstyle(c, "accentcolor");
        add_colour(c, "bgfillcolor", offsetof(style_swatch, fill));
        class_attr_setstyle(c, "bgfillcolor");
        class_attr_setfill(c, "bgfillcolor", 1);
        class_attr_style_alias(c, "bgcolor", "oldbg", 1);
        class_attr_addattr_parse(c, "oldbg", "setlegacyonly", gensym("long"), 0, "1");
    }
    class_register(gensym("box"), c);
    return c;
}

// An object of a "nobox" class with a style "bgcolor", in no patcher.
struct style_loner {
    object ob;
    double bgcolor[4];
};

inline qorclass *loner_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("st.loner", nullptr, nullptr, sizeof(style_loner), nullptr, 0);
        add_colour(k, "bgcolor", offsetof(style_loner, bgcolor));
        class_attr_setstyle(k, "bgcolor");
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

inline void install_style_classes() {
    static bool done = [] {
        install_patcher_standins();
        make_style_class("st.swatch", true);
        make_style_class("st.other", false);
        loner_class();
        return true;
    }();
    (void)done;
}

inline t_jbox *style_box(object *patcher, const char *classname = "st.swatch") {
    return make_box_from_json(patcher, classname,
                              std::string("{\"qorclass\": \"") + classname +
                                  "\", \"patching_rect\": [10., 10., 40., 40.]}");
}

// An attribute's value as doubles; empty when it yields none.
inline std::vector<double> values_of(void *x, const char *name) {
    long ac = 0;
    atom *av = nullptr;
    std::vector<double> out;
    if (object_attr_getvalueof(x, gensym(name), &ac, &av) == 0)
        for (long i = 0; i < ac; ++i) out.push_back(atom_getfloat(av + i));
    if (av) sysmem_freeptr(av);
    return out;
}

inline std::vector<double> rgba(double r, double g, double b, double a = 1) { return {r, g, b, a}; }

// A dictionary entry's numbers as doubles (a fill's colour, a saved colour).
inline std::vector<double> entry_of(t_dictionary *d, const char *key) {
    long ac = 0;
    atom *av = nullptr;
    std::vector<double> out;
    if (d && dictionary_getatoms(d, gensym(key), &ac, &av) == 0)
        for (long i = 0; i < ac; ++i) out.push_back(atom_getfloat(av + i));
    return out;
}

// The names of the styles of x's table, sorted.
inline std::vector<std::string> names_of(object *x) {
    long n = 0;
    symbol **names = nullptr;
    style_getnames(x, &n, &names);
    std::vector<std::string> out;
    for (long i = 0; i < n; ++i) out.push_back(names[i]->name);
    if (names) sysmem_freeptr(names);
    return out;
}

inline std::vector<atom> colour(double r, double g, double b, double a = 1) {
    std::vector<atom> out(4);
    atom_setfloat(&out[0], r);
    atom_setfloat(&out[1], g);
    atom_setfloat(&out[2], b);
    atom_setfloat(&out[3], a);
    return out;
}

inline void set_colour(void *x, const char *name, std::vector<atom> c) {
    object_attr_setvalueof(x, gensym(name), static_cast<long>(c.size()), c.data());
}

// A style holding one value for the default group (or a class group).
inline object *style_with(const char *name, const char *attr, std::vector<atom> value, const char *cls = nullptr) {
    object *s = style_new(gensym(name));
    if (cls) style_setmulti(s, 1);
    style_setvalueof(s, gensym(attr), gensym(cls ? cls : "default"), static_cast<long>(value.size()), value.data());
    inheritab_setflag(s, gensym(attr), 1, 1, 0);
    return s;
}

}  // namespace qor::test
