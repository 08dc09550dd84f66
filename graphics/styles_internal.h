// What the style, style-class and fill files share: the records of styles
// and inheritance, the symbols, and small helpers over attribute objects.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "kernel/foundation/atoms.h"
#include "qor/qor.h"
#include "qor/qor_styles.h"

namespace qor::graphics {

// Opaque containers (dictionaries, hash tables) are objects.
inline object *obj(void *p) { return static_cast<object *>(p); }

struct style_record {
    object ob;
    long multi;
    symbol *name;
    symbol *parent;
    symbol *classname;
    object *owner;
    t_dictionary *values;
    char librarydirty;
    char mark;
};

struct inheritab_record {
    object ob;
    t_hashtab *flags;  // attribute name -> flag bits
    t_hashtab *fills;  // attribute name -> the object's own fill dictionary
};

struct style_symbols {
    symbol *empty, *style, *parentstyle, *inheritab, *default_, *global, *stylemap, *stylemaptab, *fill, *get, *set,
        *paint, *save, *rgba, *dynamiccolor_default, *defaultattr, *setdefaultattr, *style_attrlookup,
        *style_getparent, *jpatcher, *pound_P, *styletab, *styleoverride, *type, *color, *color1, *color2, *angle,
        *proportion, *autogradient, *pt1, *pt2, *gradient, *dynamiccolor, *name, *multi, *classname, *nobox,
        *fill_dictattrname, *fill_dictentryname, *bgfillcolor, *bgcolor, *selfsave, *invisible, *stylealias,
        *aliaslegacy, *setlegacyonly, *label, *category, *undocumented, *getmethod, *setmethod, *get_default,
        *set_default, *get_filterset, *getname, *long_, *float64, *float32, *symbol_, *atom_, *object_, *pointer,
        *char_, *jsave, *jsave_internal, *subpatcher_template, *fontname, *fontsize, *fontface,
        *textjustification, *centerjust, *attr_modified;
};
const style_symbols &ssyms();

// The style class and its records.
qorclass *style_class();
bool is_style(object *x);
inline style_record *as_style(object *x) { return is_style(x) ? reinterpret_cast<style_record *>(x) : nullptr; }
inheritab_record *inheritab_of(object *x);

// The library, factory and hidden factory tables.
t_hashtab *library_table();
t_hashtab *factory_table(bool hidden);

// An attribute object's name; an attribute-attribute of it as a symbol or a
// long (null / 0 when it has none).
symbol *attr_name_of(object *attr);
symbol *attr_attr_sym(object *attr, symbol *name);
t_atom_long attr_attr_long(object *attr, symbol *name);
bool attr_has_attr(object *attr, symbol *name);
method attr_attr_pointer(object *attr, symbol *name);
// The accessor in place, and the class's default one.
method attr_current(object *attr, bool getter);
method attr_default(object *attr, bool getter);
void attr_install(object *attr, bool getter, method m);
t_qor_err call_getter(method m, object *x, object *attr, long *ac, atom **av);
t_qor_err call_setter(method m, object *x, object *attr, long ac, atom *av);

// The style name an object has chosen ("" for none); for a style, its parent.
symbol *chosen_style(object *x);

// The style attribute names of a class, sorted.
std::vector<symbol *> style_attribute_names(qorclass *c);

// Atom lists: the out-argument rule of the attribute getters; comparisons.
t_qor_err put_atoms(long n, const atom *src, long *ac, atom **av);
using qor::kernel::same_atoms;

// No atom of the list is an object.
bool plain_atoms(long ac, const atom *av);

// A single dictionary atom, or null.
t_dictionary *single_dictionary(long ac, const atom *av);

// Walking parent chains: a holder is taken at most once and at most
// STYLE_CHAIN_LIMIT holders are taken.
class chain_guard {
public:
    bool take(const void *holder);
private:
    std::vector<const void *> seen_;
};

// The preview of row i of the default colour table ("" for none).
const char *default_colour_preview(long i);

// The global style's record.
style_record *global_record();

// The lock of the style records: inheritance flags and own fills.
std::recursive_mutex &style_mutex();

// Reads a fill attribute's own dictionary under the object's attribute lock.
t_dictionary *own_fill(object *x, symbol *attrname);

// The patcher of a box, or null.
object *container_of(object *x);

}  // namespace qor::graphics
