// Gradient fills: fill attributes and their companions, the fill record read
// from a fill dictionary, an object's own fills, and the flat entries fills
// are saved as.
//
// Every read and write of an object's fills holds the object's attribute
// lock and then the style lock (graphics/styles.cpp), in that order; readers
// that resolve a fill through another holder take only the style lock, so
// no thread waits for an attribute lock while it holds the style lock.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "app/pending_services.h"
#include "graphics/styles_internal.h"
#include "kernel/model/attribute_epoch.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_styles.h"
#include "kernel/model/attributes.h"

using namespace qor::graphics;
using qor::kernel::as_method;
using qor::kernel::is_object;

namespace {

// Holds an object's attribute lock and the style lock.
class fill_lock {
public:
    // Members are initialised in the order they are declared, so the attribute lock is taken
    // before the style lock. Moving style_ above locked_ would reverse the lock order. With a null
    // x or a failed attribute lock, the style lock is still taken.
    explicit fill_lock(object *x) : x_(x), locked_(x && object_attr_lock(x) == 0), style_(style_mutex()) {}
    // The body runs before style_ is destroyed, so the attribute lock is released first. It is
    // released only if the constructor got it.
    ~fill_lock() {
        if (locked_) object_attr_unlock(x_);
    }
    fill_lock(const fill_lock &) = delete;
    fill_lock &operator=(const fill_lock &) = delete;

private:
    object *x_;
    bool locked_;
    // Recursive because methods that hold a fill_lock call others that take one:
    // object_style_fill_setvalueof calls object_style_setfillcoloronly, for example.
    std::lock_guard<std::recursive_mutex> style_;
};

// Lookups pass create as false, so reading a fill never makes a table. Null means the object has
// no record, or has no table and none was asked for.
t_hashtab *fills_table(object *x, bool create) {
    inheritab_record *r = inheritab_of(x);
    if (!r) return nullptr;
    if (!r->fills && create) r->fills = hashtab_new(0);
    return r->fills;
}

// Makes d the object's own fill under attrname, replacing an older one.
void store_own_fill(object *x, symbol *attrname, t_dictionary *d) {
    // Takes ownership of d in every case: it goes into the table, or is freed when there is no
    // table to hold it. A caller must not use d afterwards without looking it up again.
    qor::kernel::attribute_values_changed();
    t_hashtab *t = fills_table(x, true);
    if (!t) {
        object_free(obj(d));
        return;
    }
    hashtab_store(t, attrname, obj(d));
}

// Always writes c. A missing entry gives opaque black, and a short list is filled up from it: a
// single 0.2 becomes (0.2, 0, 0, 1).
void colour_from(t_dictionary *d, symbol *key, t_jrgba *c) {
    *c = t_jrgba{0, 0, 0, 1};
    long ac = 0;
    atom *av = nullptr;
    if (!d || dictionary_getatoms(d, key, &ac, &av) != 0) return;
    double v[4] = {0, 0, 0, 1};
    for (long i = 0; i < 4 && i < ac; ++i) v[i] = atom_getfloat(av + i);
    *c = t_jrgba{v[0], v[1], v[2], v[3]};
}

void put_colour(t_dictionary *d, symbol *key, const t_jrgba &c) {
    atom av[4];
    jrgba_to_atoms(&c, av);
    dictionary_appendatoms(d, key, 4, av);
}

// The fill an attribute of x resolves to (owned by its holder), or null.
t_dictionary *resolved_fill(object *x, symbol *attrname) {
    long ac = 0;
    atom *av = nullptr;
    t_dictionary *d = nullptr;
    if (object_attr_getvalueof(x, attrname, &ac, &av) == 0) d = single_dictionary(ac, av);
    // Only the atom array is freed. The dictionary it named is borrowed from its holder, so
    // callers must keep the lock for as long as they use it.
    if (av) sysmem_freeptr(av);
    return d;
}

double clamp_component(const atom *a) {
    if (atom_gettype(a) != ATOM_LONG && atom_gettype(a) != ATOM_FLOAT) return 0;
    const double v = atom_getfloat(a);
    // Written as a negated test so that a NaN, for which every comparison is false, also becomes
    // 0. Atoms that are not numbers give 0 as well, and 1.7 gives 1.
    if (!(v > 0)) return 0;
    if (!(v < 1)) return 1;
    return v;
}

symbol *fill_name_of_dictionary_attr(symbol *name) {
    std::string n = name ? name->name : "";
    const std::string suffix = "_dictionary";
    // Turns "bgfillcolor_dictionary" into "bgfillcolor". A name without the suffix, or one that is
    // nothing but the suffix, stays whole.
    if (n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
        n.resize(n.size() - suffix.size());
    return gensym(n.c_str());
}

// Second half of object_attr_setfilldictionary. The dictionary in av is the clone made there, and
// this function owns it; the table gets a further clone because store_own_fill takes over what it
// is given.
void setfilldictionary_defer(object *x, symbol *attrname, short ac, atom *av) {
    t_dictionary *given = single_dictionary(ac, av);
    if (!given) return;
    symbol *fill = fill_name_of_dictionary_attr(attrname);
    {
        fill_lock hold(x);
        store_own_fill(x, fill, dictionary_clone(given));
        inheritab_setflag(x, fill, 1, 1, 0);
    }
    // Called after the inner block has ended, so neither of the locks taken there is still held by
    // it.
    object_attr_touch(x, fill);
    object_free(obj(given));
}

// One extra attribute made for each fill: suffix is joined to the fill's name, key is the entry it
// reads and writes in the fill dictionary, and size is its number of values. For bgfillcolor the
// "_pt1" row gives bgfillcolor_pt1, two values under "pt1".
struct companion {
    const char *suffix;
    const char *key;
    const char *type;
    long size;
};
const companion kCompanions[] = {
    {"_type", "type", "symbol", 1},          {"_color", "color", "float64", 4},
    {"_color1", "color1", "float64", 4},     {"_color2", "color2", "float64", 4},
    {"_angle", "angle", "float32", 1},       {"_proportion", "proportion", "float32", 1},
    {"_autogradient", "autogradient", "float32", 1}, {"_pt1", "pt1", "float64", 2},
    {"_pt2", "pt2", "float64", 2},
};

// The tolerance holds only between two floats: 0.3765 matches 0.376471. Any other pair of types is
// left to same_atoms.
bool floats_close(const atom *a, const atom *b) {
    if (atom_gettype(a) == ATOM_FLOAT && atom_gettype(b) == ATOM_FLOAT)
        return std::fabs(atom_getfloat(a) - atom_getfloat(b)) < 0.001;
    return same_atoms(1, a, 1, b);
}

// All four components must be there: a colour saved without alpha fails at the fourth, even if the
// rest match. Atoms past the fourth are ignored.
bool colour_entry_is(t_dictionary *d, const char *key, const double want[4]) {
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_getatoms(d, gensym(key), &ac, &av) != 0 || ac < 1) return false;
    for (long i = 0; i < 4; ++i) {
        if (i >= ac) return false;
        atom w;
        atom_setfloat(&w, want[i]);
        if (!floats_close(av + i, &w)) return false;
    }
    return true;
}

}  // namespace

namespace qor::graphics {

// Finds only a fill stored on x itself, never an inherited one; resolved_fill is the one that
// follows inheritance. The pointer is borrowed from the table and dies when the fill is replaced,
// so hold the style lock while using it.
t_dictionary *own_fill(object *x, symbol *attrname) {
    t_hashtab *t = fills_table(x, false);
    object *found = nullptr;
    if (!t || hashtab_lookup(t, attrname, &found) != 0 || !found) return nullptr;
    return reinterpret_cast<t_dictionary *>(found);
}

}  // namespace qor::graphics

extern "C" {

void class_attr_setfill(qorclass *c, const char *attrname, long flags) {
    if (!c || !attrname) return;
    const style_symbols &s = ssyms();
    if (object *attr = qor::kernel::class_attr_find(c, gensym(attrname))) {
        // An attribute that was saved in the ordinary way has that switched off, since fill_jsave
        // writes the fill as flat entries instead.
        if (attr_attr_long(attr, s.save)) class_attr_addattr_parse(c, attrname, "save", s.long_, 0, "0");
        class_attr_addattr_parse(c, attrname, "selfsave", s.long_, 0, "1");
    }
    // This mark is what object_attr_getfill reads, and through it how fill_jsave picks out the
    // fills among an object's attributes.
    class_attr_addattr_parse(c, attrname, "fill", s.long_, 0, "1");
    const std::string dictname = std::string(attrname) + "_dictionary";
    // A class that already has the dictionary attribute keeps it and only gets new accessors;
    // otherwise the attribute is added.
    if (object *d = class_attr_get(c, gensym(dictname.c_str()))) {
        style_override_custom_accessor(c, dictname.c_str(), "set");
        attr_install(d, true, as_method(object_attr_getfilldictionary));
        attr_install(d, false, as_method(object_attr_setfilldictionary));
    } else {
        class_addattr(c, attribute_new(dictname.c_str(), s.object_, 0, as_method(object_attr_getfilldictionary),
                                       as_method(object_attr_setfilldictionary)));
    }
    class_attr_addattr_parse(c, dictname.c_str(), "invisible", s.long_, 0, "1");
    class_attr_addattr_parse(c, dictname.c_str(), "paint", s.long_, 0, "1");
    if (flags & 1) {
        // The earlier save method must be looked up before fill_jsave takes its name. The other
        // way round, fill_jsave would find itself under jsave_internal and call itself without
        // end.
        if (method old = class_method(c, s.jsave)) class_addmethod(c, old, "jsave_internal", ARG_DIRECT, 0);
        class_addmethod(c, as_method(fill_jsave), "jsave", ARG_DIRECT, 0);
    }
    // Gives a class with a bgfillcolor but no bgcolor a hidden bgcolor that is worked out from the
    // fill and stores nothing of its own.
    if (!std::strcmp(attrname, "bgfillcolor") && !qor::kernel::class_attr_find(c, s.bgcolor)) {
        class_addattr(c, attribute_new("bgcolor", s.atom_, 0, as_method(fill_attr_getbgcolor),
                                       as_method(fill_attr_setbgcolor)));
        class_attr_addattr_parse(c, "bgcolor", "invisible", s.long_, 0, "1");
    }
    for (const companion &k : kCompanions) {
        const std::string name = std::string(attrname) + k.suffix;
        // Single values become plain attributes and longer ones arrays, but all share one getter
        // and one setter.
        object *attr = k.size == 1 ? attribute_new(name.c_str(), gensym(k.type), 0, as_method(fill_dictattr_getter),
                                                   as_method(fill_dictattr_setter))
                                   : attr_offset_array_new(name.c_str(), gensym(k.type), k.size, 0,
                                                           as_method(fill_dictattr_getter),
                                                           as_method(fill_dictattr_setter), 0, 0);
        class_addattr(c, attr);
        class_attr_addattr_parse(c, name.c_str(), "invisible", s.long_, 0, "1");
        class_attr_addattr_parse(c, name.c_str(), "paint", s.long_, 0, "1");
        // The shared accessors know their fill and entry only through these two values; without
        // them both return -1.
        class_attr_addattr_parse(c, name.c_str(), "fill_dictattrname", s.symbol_, 0, attrname);
        class_attr_addattr_parse(c, name.c_str(), "fill_dictentryname", s.symbol_, 0, k.key);
        if (k.size == 4) class_attr_addattr_parse(c, name.c_str(), "style", s.symbol_, 0, "rgba");
    }
}

long object_attr_getfill(object *x, symbol *attrname) {
    object *attr = is_object(x) ? object_attr_get(x, attrname) : nullptr;
    return attr ? static_cast<long>(attr_attr_long(attr, ssyms().fill)) : 0;
}

// Negated because y grows downwards, then shifted by a full turn so the result lies from 0 up to
// but not including 360. From (0.5, 0.05) to (0.5, 0.95), atan2 gives 90 degrees, and -90 + 360 is
// 270. Two equal points give 0.
double fillspec_anglefrompoints(double *angle, double x1, double y1, double x2, double y2) {
    double a = std::fmod(std::atan2(y2 - y1, x2 - x1) * (-180.0 / M_PI) + 360.0, 360.0);
    if (angle) *angle = a;
    return a;
}

// The reverse of fillspec_anglefrompoints for points around the centre of a unit square. An angle
// of 270 gives pt1 (0.5, 0.05) and pt2 (0.5, 0.95). Either pointer may be null if only one point
// is wanted.
void fillspec_pointsfromangle(double *pt1, double *pt2, double angle) {
    const double a = -angle * M_PI / 180.0;
    if (pt1) {
        pt1[0] = 0.5 - 0.45 * std::cos(a);
        pt1[1] = 0.5 - 0.45 * std::sin(a);
    }
    if (pt2) {
        pt2[0] = 0.5 + 0.45 * std::cos(a);
        pt2[1] = 0.5 + 0.45 * std::sin(a);
    }
}

void fillspec_fromdictionary(t_dictionary *d, t_fillspec *spec) {
    if (!spec) return;
    const style_symbols &s = ssyms();
    // Without a dictionary only haspoints and the colours are written. The other fields keep what
    // the caller had, so callers should start from a zeroed record.
    if (!d) {
        spec->haspoints = 0;
        spec->color = spec->color1 = spec->color2 = t_jrgba{0, 0, 0, 1};
        return;
    }
    symbol *type = s.color;
    atom t;
    if (dictionary_getatom(d, s.type, &t) == 0 && atom_gettype(&t) == ATOM_SYM) type = atom_getsym(&t);
    // Only a symbol other than color makes a gradient. A missing type, or one that is not a
    // symbol, counts as a flat colour, which fill_attr_setbgcolor relies on.
    spec->gradient = type != s.color ? 1 : 0;
    colour_from(d, s.color, &spec->color);
    colour_from(d, s.color1, &spec->color1);
    colour_from(d, s.color2, &spec->color2);
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_getatoms(d, s.pt1, &ac, &av) == 0) {
        spec->pt1x = ac > 0 ? atom_getfloat(av) : 0;
        spec->pt1y = ac > 1 ? atom_getfloat(av + 1) : 0;
        long bc = 0;
        atom *bv = nullptr;
        if (dictionary_getatoms(d, s.pt2, &bc, &bv) == 0 && bc > 0) {
            spec->pt2x = atom_getfloat(bv);
            spec->pt2y = bc > 1 ? atom_getfloat(bv + 1) : 0;
            // When both points are given they win: the angle is worked out from them and any
            // stored angle is ignored.
            fillspec_anglefrompoints(&spec->angle, spec->pt1x, spec->pt1y, spec->pt2x, spec->pt2y);
            spec->haspoints = 1;
        }
    } else {
        // Without points the angle leads, 270 by default, and the points are derived from it so
        // that both describe the same line. haspoints stays 0 to record that the points were not
        // given, which fillspec_setdictionary needs to know.
        spec->haspoints = 0;
        dictionary_getdeffloat(d, s.angle, &spec->angle, 270.0);
        double p1[2], p2[2];
        fillspec_pointsfromangle(p1, p2, spec->angle);
        spec->pt1x = p1[0];
        spec->pt1y = p1[1];
        spec->pt2x = p2[0];
        spec->pt2y = p2[1];
    }
    dictionary_getdeffloat(d, s.autogradient, &spec->autogradient, 0.0);
    dictionary_getdeffloat(d, s.proportion, &spec->proportion, 0.5);
}

void fillspec_setdictionary(const t_fillspec *spec, t_dictionary *d) {
    if (!spec || !d) return;
    const style_symbols &s = ssyms();
    dictionary_appendsym(d, s.type, spec->gradient ? s.gradient : s.color);
    put_colour(d, s.color, spec->color);
    put_colour(d, s.color1, spec->color1);
    put_colour(d, s.color2, spec->color2);
    dictionary_appendfloat(d, s.angle, spec->angle);
    dictionary_appendfloat(d, s.proportion, spec->proportion);
    dictionary_appendfloat(d, s.autogradient, spec->autogradient);
    // Points go out only if they were given. Derived ones would be read back as given points, and
    // from then on they would overrule the angle.
    if (spec->haspoints) {
        atom p[2];
        atom_setfloat(p, spec->pt1x);
        atom_setfloat(p + 1, spec->pt1y);
        dictionary_appendatoms(d, s.pt1, 2, p);
        atom_setfloat(p, spec->pt2x);
        atom_setfloat(p + 1, spec->pt2y);
        dictionary_appendatoms(d, s.pt2, 2, p);
    }
}

// The record is filled while the lock is held and keeps no pointer to the dictionary, so the
// caller may use it after the lock is gone. On -1, spec is untouched.
long object_attr_getfillspec(object *x, symbol *attrname, t_fillspec *spec) {
    if (!is_object(x) || !attrname || !spec) return -1;
    fill_lock hold(x);
    t_dictionary *d = resolved_fill(x, attrname);
    if (!d) return -1;
    fillspec_fromdictionary(d, spec);
    return 0;
}

void object_attr_getfillcolor_atposition(object *x, symbol *attrname, t_jrgba *color, double position) {
    if (!color) return;
    t_fillspec spec{};
    if (object_attr_getfillspec(x, attrname, &spec) != 0) {
        *color = t_jrgba{0, 0, 0, 0};
        return;
    }
    fillspec_getfillcolor_atposition(&spec, position, color);
}

long object_style_fill_getvalueof(object *x, symbol *attrname, long *ac, atom **av) {
    std::lock_guard<std::recursive_mutex> hold(style_mutex());
    t_dictionary *d = own_fill(x, attrname);
    if (!d) {
        qorlogger_log(nullptr, QORLOG_LEVEL_INFO, "no fill dictionary");
        return -1;
    }
    atom a;
    // The atom refers to the stored dictionary itself, not a clone, so whoever changes it changes
    // the object's fill.
    atom_setobj(&a, obj(d));
    return put_atoms(1, &a, ac, av);
}

// Edits the object's own fill in place and switches it to a flat colour; its gradient colours,
// angle and proportion stay in the dictionary. It does not mark the fill as set on the object:
// object_style_fill_setvalueof does that after calling it.
void object_style_setfillcoloronly(object *x, symbol *attrname, long ac, atom *av) {
    qor::kernel::attribute_values_changed();
    if (!is_object(x) || !attrname) return;
    fill_lock hold(x);
    t_dictionary *d = own_fill(x, attrname);
    if (!d) {
        d = fill_defaultgradient();
        store_own_fill(x, attrname, d);
        // Looked up again because store_own_fill frees d when the object has no table for it.
        d = own_fill(x, attrname);
        if (!d) return;
    }
    double c[4] = {0, 0, 0, 1};
    // Components not given keep their defaults and the others are clamped: the two values 0.5 and
    // 2 become (0.5, 1, 0, 1).
    for (long i = 0; i < 4 && i < ac; ++i) c[i] = clamp_component(av + i);
    dictionary_appendsym(d, ssyms().type, ssyms().color);
    put_colour(d, ssyms().color, t_jrgba{c[0], c[1], c[2], c[3]});
}

void object_style_fill_setvalueof(object *x, symbol *attrname, long ac, atom *av) {
    qor::kernel::attribute_values_changed();
    if (!is_object(x) || !attrname || ac <= 0 || !av) return;
    fill_lock hold(x);
    bool local = true;
    // Three forms are accepted: two atoms whose second is the name of a registered dictionary or
    // array, a single dictionary, or plain colour components. The named form must be tested first,
    // or its symbols would be taken as components and clamped to 0.
    if (ac == 2 && atom_gettype(av + 1) == ATOM_SYM) {
        symbol *name = atom_getsym(av + 1);
        if (t_dictionary *named = dictobj_findregistered_retain(name)) {
            // Cloned because the table owns what it stores, while the named dictionary belongs to
            // others and is released right after.
            store_own_fill(x, attrname, dictionary_clone(named));
            dictobj_release(named);
        } else if (object *array = static_cast<object *>(object_findregistered(gensym("array"), name))) {
            long cac = 0;
            atom *cav = nullptr;
            object_getvalueof(array, &cac, &cav);
            if (cac > 0) object_style_setfillcoloronly(x, attrname, cac, cav);
            // The array's values arrive in memory this function must free, even when there were
            // none to use.
            if (cav) sysmem_freeptr(cav);
        } else {
            object_error(x, "set fill: no dictionary or array associated with %s", name->name);
            local = false;  // nothing was set: the attribute keeps what it inherits
        }
    } else if (t_dictionary *d = single_dictionary(ac, av)) {
        store_own_fill(x, attrname, dictionary_clone(d));
    } else {
        object_style_setfillcoloronly(x, attrname, ac, av);
    }
    if (local) inheritab_setflag(x, attrname, 1, 1, 0);
}

// Changes one entry of the fill and leaves the others. If nothing resolves for the attribute,
// there is no dictionary to change and the call has no effect.
void object_style_setfillattribute(object *x, symbol *attrname, symbol *key, long ac, atom *av) {
    qor::kernel::attribute_values_changed();
    if (!is_object(x) || !attrname || !key || ac <= 0 || !av) return;
    fill_lock hold(x);
    t_dictionary *d = resolved_fill(x, attrname);
    if (!d) return;
    // An inherited dictionary belongs to another holder, and editing it would change every object
    // that shares it. So the edit is made on a clone, which then becomes the object's own fill; a
    // fill that is already its own is edited in place.
    t_dictionary *work = object_attr_getinherited(x, attrname) ? dictionary_clone(d) : d;
    if (ac == 1) {
        switch (atom_gettype(av)) {
        case ATOM_SYM: dictionary_appendsym(work, key, atom_getsym(av)); break;
        case ATOM_LONG: dictionary_appendlong(work, key, atom_getlong(av)); break;
        case ATOM_FLOAT: dictionary_appendfloat(work, key, atom_getfloat(av)); break;
        default: break;
        }
    } else {
        dictionary_appendatoms(work, key, ac, av);
    }
    atom a;
    atom_setobj(&a, obj(work));
    if (work != d) {
        object_style_fill_setvalueof(x, attrname, 1, &a);
        // object_style_fill_setvalueof stores a clone of its own, so the working one must be freed
        // here.
        object_free(obj(work));
    } else {
        inheritab_setflag(x, attrname, 1, 1, 0);
    }
}

t_qor_err fill_dictattr_getter(object *x, object *attr, long *ac, atom **av) {
    const style_symbols &s = ssyms();
    symbol *fill = attr_attr_sym(attr, s.fill_dictattrname), *key = attr_attr_sym(attr, s.fill_dictentryname);
    if (!fill || !key || !ac || !av) return -1;
    fill_lock hold(x);
    t_dictionary *d = resolved_fill(x, fill);
    long eac = 0;
    atom *eav = nullptr;
    // An entry the fill lacks is an error and not an empty value: reading _pt1 of a fill that has
    // only an angle returns -1.
    if (!d || dictionary_getatoms(d, key, &eac, &eav) != 0) return -1;
    // eav points into the dictionary, so it is passed on while the lock is still held.
    return put_atoms(eac, eav, ac, av);
}

t_qor_err fill_dictattr_setter(object *x, object *attr, long ac, atom *av) {
    const style_symbols &s = ssyms();
    symbol *fill = attr_attr_sym(attr, s.fill_dictattrname), *key = attr_attr_sym(attr, s.fill_dictentryname);
    if (!fill || !key) return -1;
    object_style_setfillattribute(x, fill, key, ac, av);
    return 0;
}

t_qor_err object_attr_getfilldictionary(object *x, object *attr, long *ac, atom **av) {
    symbol *fill = fill_name_of_dictionary_attr(attr_name_of(attr));
    long vac = 0;
    atom *vav = nullptr;
    t_qor_err r = -1;
    if (object_attr_getvalueof(x, fill, &vac, &vav) == 0 && single_dictionary(vac, vav)) r = put_atoms(1, vav, ac, av);
    // Frees the array only after put_atoms has read from it; the dictionary itself is not freed.
    if (vav) sysmem_freeptr(vav);
    if (r) qorlogger_log(nullptr, QORLOG_LEVEL_INFO, "couldn't get a fill dictionary");
    return r;
}

t_qor_err object_attr_setfilldictionary(object *x, object *attr, long ac, atom *av) {
    t_dictionary *d = single_dictionary(ac, av);
    symbol *name = attr_name_of(attr);
    if (!d || !name) return -1;
    atom copy;
    // The change is made later by setfilldictionary_defer, when the caller's dictionary may be
    // gone, so a clone travels with the call and is freed there.
    atom_setobj(&copy, obj(dictionary_clone(d)));
    defer(x, as_method(setfilldictionary_defer), name, 1, &copy);
    return 0;
}

// A gradient has no single colour, so the one halfway along stands for it. Without a fill the
// result is an empty list, not an error.
t_qor_err fill_attr_getbgcolor(object *x, object *, long *ac, atom **av) {
    t_fillspec spec{};
    if (object_attr_getfillspec(x, ssyms().bgfillcolor, &spec) != 0) return put_atoms(0, nullptr, ac, av);
    t_jrgba c{};
    fillspec_getfillcolor_atposition(&spec, 0.5, &c);
    atom out[4];
    jrgba_to_atoms(&c, out);
    return put_atoms(4, out, ac, av);
}

t_qor_err fill_attr_setbgcolor(object *x, object *, long ac, atom *av) {
    atom zero;
    // A number in place of the type symbol makes fillspec_fromdictionary read the fill as a flat
    // colour. With the type switched, the colour written next is the one that shows.
    atom_setlong(&zero, 0);
    object_style_setfillattribute(x, ssyms().bgfillcolor, ssyms().type, 1, &zero);
    object_style_setfillattribute(x, ssyms().bgfillcolor, ssyms().color, ac, av);
    return 0;
}

// Writes each entry as fill name, underscore, key: color1 of bgfillcolor is saved as
// bgfillcolor_color1. Empty entries and dynamiccolor are left out.
void fill_appendtodictionary(t_dictionary *fill, symbol *attrname, t_dictionary *d) {
    if (!fill || !attrname || !d) return;
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(fill, &n, &keys);
    for (long i = 0; i < n; ++i) {
        if (keys[i] == ssyms().dynamiccolor) continue;
        long ac = 0;
        atom *av = nullptr;
        if (dictionary_getatoms(fill, keys[i], &ac, &av) != 0 || ac < 1) continue;
        char flat[512];
        // fill_fromdictionary builds its names with the same format and buffer size, so even a
        // name cut at 511 characters is found again. Change both together.
        std::snprintf(flat, sizeof flat, "%s_%s", attrname->name, keys[i]->name);
        if (ac == 1)
            dictionary_appendatom(d, gensym(flat), av);
        else
            dictionary_appendatoms(d, gensym(flat), ac, av);
    }
    if (keys) dictionary_freekeys(fill, n, keys);
}

void fill_jsave(object *x, t_dictionary *d) {
    if (!is_object(x) || !d) return;
    // Runs the save method that class_attr_setfill set aside, so the class's own data is written
    // before the fills and outside the lock taken below.
    if (method internal = object_getmethod(x, ssyms().jsave_internal))
        reinterpret_cast<void *(*)(object *, t_dictionary *)>(internal)(x, d);
    long n = 0;
    symbol **names = nullptr;
    object_attr_getnames(x, &n, &names);
    std::vector<symbol *> fills;
    for (long i = 0; i < n; ++i)
        if (object_attr_getfill(x, names[i])) fills.push_back(names[i]);
    if (names) sysmem_freeptr(names);
    // Sorted by name so that the saved order does not depend on the order in which the class lists
    // its attributes.
    std::sort(fills.begin(), fills.end(), [](symbol *a, symbol *b) { return std::strcmp(a->name, b->name) < 0; });
    for (symbol *f : fills) {
        // A fill still at its default writes nothing, so on loading there are no entries to turn
        // it into a fill of the object's own.
        if (object_attr_style_isdefault(x, f)) continue;
        // Taken afresh for each fill and released at the end of each turn, so the locks are not
        // held across the whole save.
        fill_lock hold(x);
        if (t_dictionary *fill = resolved_fill(x, f)) fill_appendtodictionary(fill, f, d);
    }
}

// Works on the flat names used for saving, not on a fill dictionary. Everything must match: a
// gradient, both colours within 0.001 a component, an angle of exactly 270 and a proportion within
// 0.01 of 0.39. So 0.385 passes and 0.41 does not.
long fill_isqor7default(t_dictionary *d) {
    if (!d) return 0;
    symbol *type = nullptr;
    if (dictionary_getsym(d, gensym("bgfillcolor_type"), &type) != 0 || type != ssyms().gradient) return 0;
    static const double c1[4] = {0.376471, 0.384314, 0.4, 1.0}, c2[4] = {0.290196, 0.309804, 0.301961, 1.0};
    if (!colour_entry_is(d, "bgfillcolor_color1", c1) || !colour_entry_is(d, "bgfillcolor_color2", c2)) return 0;
    double angle = 0, proportion = 0;
    if (dictionary_getfloat(d, gensym("bgfillcolor_angle"), &angle) != 0 || angle != 270.0) return 0;
    if (dictionary_getfloat(d, gensym("bgfillcolor_proportion"), &proportion) != 0 ||
        std::fabs(proportion - 0.39) > 0.01)
        return 0;
    return 1;
}

void fill_fromdictionary(object *x, symbol *attrname, t_dictionary *d, long legacytest) {
    if (!is_object(x) || !attrname || !d) return;
    // If the dictionary names a template and its background is just the stock gradient, nothing is
    // loaded. Loading it would make it the object's own fill and hide what the object inherits.
    if (legacytest && attrname == ssyms().bgfillcolor) {
        symbol *tmpl = nullptr;
        if (dictionary_getsym(d, ssyms().subpatcher_template, &tmpl) == 0 && tmpl && tmpl != ssyms().empty &&
            fill_isqor7default(d))
            return;
    }
    fill_lock hold(x);
    t_dictionary *current = resolved_fill(x, attrname);
    if (!current) return;
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(current, &n, &keys);
    // Copied because the first write to an inherited fill gives the object a new dictionary of its
    // own. The loop therefore uses neither current nor its key list again. These keys also decide
    // which flat entries are looked up in d.
    std::vector<symbol *> all(keys, keys + n);
    if (keys) dictionary_freekeys(current, n, keys);
    for (symbol *k : all) {
        char flat[512];
        std::snprintf(flat, sizeof flat, "%s_%s", attrname->name, k->name);
        long ac = 0;
        atom *av = nullptr;
        if (dictionary_getatoms(d, gensym(flat), &ac, &av) != 0) continue;
        // av points into d, so the setter is handed a copy and not the dictionary's own atoms.
        std::vector<atom> copy(av, av + ac);
        object_style_setfillattribute(x, attrname, k, ac, copy.data());
        inheritab_setflag(x, attrname, 1, 1, 0);
    }
}

}  // extern "C"
