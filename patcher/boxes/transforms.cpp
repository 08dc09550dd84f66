// Box transforms: named operations a class offers for its boxes, each making
// the box dictionary of a replacement box. Every object box offers two:
// writing the attributes changed while the patch ran into its text, and
// expanding a name declared with "define" into the text it stands for.
// Also the attribute test they rely on: whether an attribute was changed.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "files/paths/path_lists.h"
#include "kernel/model/attributes.h"
#include "patcher/boxes/object_box.h"
#include "patcher/boxes/substitutions.h"
#include "patcher/model/patcher_records.h"
#include "qor/qor_menus.h"

using namespace qor::patcher;

namespace {

// The code gathers the transforms of a box, lists them for a menu and runs the chosen one. gather
// finds them through method attributes, first on the box's object and then on the box;
// jbox_get_transforms turns that list into parallel name and label arrays, and
// jbox_transform_enumerate feeds those to a menu. jbox_make_transform_dictionary runs one by name
// and wraps what it returns. The two standard transforms build new box text from current attribute
// values or from jnewobj_substitute, and object_attr_getdirty decides which attributes count as
// changed.
symbol *S(const char *s) { return gensym(s); }

// The target is either the box's object or the box itself, and label_of needs it to look the
// method up in the right class.
struct candidate {
    symbol *name;
    object *target;
};

// The class's transforms in method order, with the target each runs on;
// those whose enabler says no are left out.
void gather(object *target, std::vector<candidate> &out) {
    qorclass *c = target ? object_class(target) : nullptr;
    if (!c || !c->methodlist) return;
    // Entry 0 is not examined, and a null selector ends the list early.
    for (t_atom_long i = 1; i < c->entrycount; ++i) {
        symbol *sel = c->methodlist[i].selector;
        if (!sel) break;
        object *mo = class_getmethod_object(c, sel);
        // A "transformlabel" attribute on the method object is what makes a method a transform.
        if (!mo || !object_attr_get(mo, S("transformlabel"))) continue;
        if (object_attr_get(mo, S("transformenabler"))) {
            symbol *enabler = object_attr_getsym(mo, S("transformenabler"));
            if (method m = enabler ? zgetfn(target, enabler) : nullptr) {
                // Starts as yes, so a transform stays on offer when its enabler names no existing
                // method or leaves the byte untouched.
                char enabled = 1;
                m(target, sel, &enabled);
                if (!enabled) continue;
            }
        }
        out.push_back({sel, target});
    }
}

std::vector<candidate> transforms_of(t_jbox *b) {
    std::vector<candidate> all;
    object *o = jbox_getobject(b);
    if (!o) return all;
    // A box may answer "hideobjecttransforms" with a nonzero value to leave out its object's
    // transforms. Its own are still gathered below when the object is separate from the box.
    bool hidden = false;
    if (zgetfn(&b->b_ob, S("hideobjecttransforms")))
        hidden = object_method(&b->b_ob, S("hideobjecttransforms")) != nullptr;
    if (!hidden) gather(o, all);
    // When the box is its own object it was already gathered above; a second pass would list its
    // transforms twice.
    if (o != &b->b_ob) gather(&b->b_ob, all);
    return all;
}

symbol *label_of(const candidate &c) {
    object *mo = class_getmethod_object(object_class(c.target), c.name);
    return mo ? object_attr_getsym(mo, S("transformlabel")) : S("");
}

// The text of the box's field, cut to 2047 bytes.
std::string box_text(t_jbox *b) {
    object *tf = b->b_textfield;
    const char *text = nullptr;
    if (tf && zgetfn(tf, S("getptr"))) text = static_cast<const char *>(object_method(tf, S("getptr")));
    if (!text) return {};
    return std::string(text, ::strnlen(text, 2047));
}

std::string atoms_text(long ac, atom *av) {
    long size = 0;
    char *text = nullptr;
    atom_gettext(ac, av, &size, &text, 0);
    std::string out = text ? text : "";
    if (text) sysmem_freeptr(text);
    return out;
}

// --- The defaults that do not count as changes -----------------------------------------

// "transform-defaults.json", read once found: class -> {attribute: value}.
// A search that found no file is not made again until the search path
// changes (a missing file would otherwise mean a search per question).
t_dictionary *transform_defaults() {
    static t_dictionary *defaults = nullptr;
    static bool searched = false;
    static unsigned searched_in = 0;
    // Once read, the dictionary is kept even if the search path changes later.
    if (defaults) return defaults;
    const unsigned now = qor::files::path_search_generation();
    if (searched && searched_in == now) return nullptr;
    searched = true;
    // Recorded before the search, so a file that is found but cannot be read also waits for the
    // next path change.
    searched_in = now;
    char name[] = "transform-defaults.json";
    t_path path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(name, &path, &type, nullptr, 0) == 0) dictionary_read(name, path, &defaults);
    return defaults;
}

// The defaults file writes its values as texts ("0." or "##uniqueid##"): a
// text that reads wholly as a number stands for that number.
atom default_of(const atom *a) {
    atom out = *a;
    if (atom_gettype(a) == ATOM_SYM && atom_getsym(a) && atom_getsym(a)->name[0]) {
        const char *text = atom_getsym(a)->name;
        char *end = nullptr;
        const double v = std::strtod(text, &end);
        if (end && *end == 0) atom_setfloat(&out, v);
    }
    return out;
}

// The order of the arguments matters: given comes from the defaults file and may be a number
// written as text, while b is the attribute's value and is compared as it is. The text "0."
// therefore equals a long 0 or a float 0.0.
bool same_atom(const atom *given, const atom *b) {
    const atom parsed = default_of(given);
    const atom *a = &parsed;
    const bool an = atom_gettype(a) == ATOM_LONG || atom_gettype(a) == ATOM_FLOAT;
    const bool bn = atom_gettype(b) == ATOM_LONG || atom_gettype(b) == ATOM_FLOAT;
    // Integers and floats compare by value, with a small tolerance for rounding between decimal
    // text and stored floats.
    if (an && bn) return std::fabs(atom_getfloat(a) - atom_getfloat(b)) <= 1e-7;
    if (atom_gettype(a) == ATOM_SYM && atom_gettype(b) == ATOM_SYM) {
        // "##uniqueid##" stands for any name the object made up for itself.
        if (atom_getsym(a) == S("##uniqueid##")) return symbol_is_unique(atom_getsym(b)) != 0;
        return atom_getsym(a) == atom_getsym(b);
    }
    return false;
}

// False also when there is no defaults file, no entry for the class or attribute, or a different
// number of values. In those cases the dirty flag alone decides.
bool equals_transform_default(object *x, symbol *name, long ac, atom *av) {
    t_dictionary *all = transform_defaults();
    object *cls = nullptr;
    if (!all || dictionary_getdictionary(all, object_classname(x), &cls) != 0 || !cls) return false;
    long dc = 0;
    atom *dv = nullptr;
    if (dictionary_getatoms(reinterpret_cast<t_dictionary *>(cls), name, &dc, &dv) != 0 || dc != ac) return false;
    for (long i = 0; i < ac; ++i)
        if (!same_atom(dv + i, av + i)) return false;
    return true;
}

}  // namespace

extern "C" {

// Returns 1 for an attribute flagged dirty whose value differs from its transform default. If the
// defaults give "0." and the value is 0, a dirty attribute still yields 0, unless it is frozen: a
// frozen one skips the comparison.
long object_attr_getdirty(object *x, symbol *name) {
    object *attr = x && name ? object_attr_get(x, name) : nullptr;
    if (!attr || !(qor::kernel::attr_flags(attr) & ATTR_DIRTY)) return 0;
    long ac = 0;
    atom *av = nullptr;
    if (object_attr_getvalueof(x, name, &ac, &av) != 0 || ac <= 0 || !av) {
        // The buffer is released even when the call fails or reports no values.
        if (av) sysmem_freeptr(av);
        return 0;
    }
    const bool unchanged = !object_attr_frozen(x, name) && equals_transform_default(x, name, ac, av);
    sysmem_freeptr(av);
    return unchanged ? 0 : 1;
}

// names[i] and labels[i] belong together, and the caller frees both arrays with sysmem_freeptr. A
// box without transforms gives 0 with a zero count and null arrays, so test the count before using
// them.
long jbox_get_transforms(t_jbox *b, long *count, symbol ***names, symbol ***labels) {
    if (count) *count = 0;
    if (names) *names = nullptr;
    if (labels) *labels = nullptr;
    if (!b || !count || !names || !labels) return -1;
    const std::vector<candidate> all = transforms_of(b);
    if (all.empty()) return 0;
    *names = reinterpret_cast<symbol **>(sysmem_newptr(static_cast<long>(all.size() * sizeof(symbol *))));
    *labels = reinterpret_cast<symbol **>(sysmem_newptr(static_cast<long>(all.size() * sizeof(symbol *))));
    // One allocation may have succeeded, so whichever exists is freed and the caller never sees
    // half a result.
    if (!*names || !*labels) {
        if (*names) sysmem_freeptr(*names);
        if (*labels) sysmem_freeptr(*labels);
        *names = *labels = nullptr;
        return -1;
    }
    for (size_t i = 0; i < all.size(); ++i) {
        (*names)[i] = all[i].name;
        (*labels)[i] = label_of(all[i]);
    }
    *count = static_cast<long>(all.size());
    return 0;
}

long jbox_make_transform_dictionary(t_jbox *b, symbol *name, t_dictionary **fragment) {
    if (fragment) *fragment = nullptr;
    object *o = b ? jbox_getobject(b) : nullptr;
    if (!o || !name || !fragment) return -1;
    // The object is asked first, then the box, the same order in which the list was gathered.
    object *target = zgetfn(o, name) ? o : &b->b_ob;
    method m = zgetfn(target, name);
    if (!m) return -1;
    t_dictionary *result = nullptr;
    // A transform reports failure by leaving result null; its return value is not looked at.
    m(target, name, &result);
    if (!result) return -1;
    // Wraps the box dictionary as a patcher fragment: {"boxes": [{"box": {...}}]}.
    t_dictionary *wrapper = dictionary_new();
    dictionary_appenddictionary(wrapper, S("box"), reinterpret_cast<object *>(result));
    t_dictionary *top = dictionary_new();
    atom a;
    atom_setobj(&a, reinterpret_cast<object *>(wrapper));
    dictionary_appendatoms(top, S("boxes"), 1, &a);
    *fragment = top;
    return 0;
}

long jbox_transform_enumerate(t_jbox *b, t_jmenu *menu, t_jcommand *command, t_hashtab **state) {
    // The table from an earlier call is freed first, so *state must be null or a table this
    // function made. It is null afterwards if there are no transforms.
    if (state && *state) {
        object_free(*state);
        *state = nullptr;
    }
    long n = 0;
    symbol **names = nullptr, **labels = nullptr;
    // The return code can be ignored: on failure n stays 0 and both arrays are null, so the early
    // return leaks nothing.
    jbox_get_transforms(b, &n, &names, &labels);
    if (n <= 0) return -1;
    // Maps a label back to its transform name, so the text of a menu item is enough to find what
    // to run.
    t_hashtab *table = hashtab_new(9);
    for (long i = 0; i < n; ++i)
        if (table) hashtab_storeflags(table, labels[i], reinterpret_cast<object *>(names[i]), 1);
    // This struct and the label array last only until the function returns, so the menu must fetch
    // its items during the call. The callback captures nothing, which lets it convert to a plain
    // function pointer.
    struct labels_of {
        long n;
        symbol **labels;
    } data{n, labels};
    const t_jmenu_enumerate_fn item = [](long index, void *d, char *text, void **) -> long {
        auto *l = static_cast<labels_of *>(d);
        if (index < 0 || index >= l->n) return 0;
        // The menu's text buffer must hold at least 256 bytes; longer labels are cut.
        std::snprintf(text, 256, "%s", l->labels[index]->name);
        return 1;
    };
    if (menu) jmenu_enumerate_data(menu, command, 0, item, &data, nullptr);
    // A caller that passes state takes over the table; otherwise it is freed here.
    if (state)
        *state = table;
    else if (table)
        object_free(table);
    sysmem_freeptr(names);
    sysmem_freeptr(labels);
    return 0;
}

// "Changed Attributes to Arguments": the box's text with the attributes the
// text sets, and those changed while the patch ran, written as "@" groups
// with their current values.
void object_transform_changedattrs(t_jbox *b, symbol *, t_dictionary **result) {
    if (result) *result = nullptr;
    object *o = b ? jbox_getobject(b) : nullptr;
    if (!o || !result || !b->b_textfield) return;
    const std::string text = box_text(b);
    long ac = 0;
    atom *av = nullptr;
    atom_setparse(&ac, &av, text.c_str());
    // The "@" groups of the text, in order, each taking the current value.
    std::vector<std::pair<symbol *, std::vector<atom>>> groups;
    long first_at = 0;
    while (first_at < ac && !(atom_gettype(av + first_at) == ATOM_SYM && atom_getsym(av + first_at)->name[0] == '@'))
        ++first_at;
    for (long i = first_at; i < ac; ++i) {
        if (atom_gettype(av + i) == ATOM_SYM && atom_getsym(av + i)->name[0] == '@')
            groups.push_back({S(atom_getsym(av + i)->name + 1), {}});
        else if (!groups.empty())
            groups.back().second.push_back(av[i]);
    }
    if (av) sysmem_freeptr(av);
    // The pointer leads into groups and is invalid after the next push_back or erase, so use it at
    // once.
    const auto find = [&groups](symbol *name) -> std::vector<atom> * {
        for (auto &g : groups)
            if (g.first == name) return &g.second;
        return nullptr;
    };
    // Replaces the group's values in place, or adds a group at the end. If the value cannot be
    // read, is empty or is a single empty symbol, nothing changes and a typed group keeps the
    // values from the text.
    const auto take_value = [&](symbol *name) {
        long vc = 0;
        atom *vv = nullptr;
        if (object_attr_getvalueof(o, name, &vc, &vv) == 0 && vc > 0 && vv &&
            !(vc == 1 && atom_gettype(vv) == ATOM_SYM && atom_getsym(vv)->name[0] == 0)) {
            if (std::vector<atom> *in = find(name))
                in->assign(vv, vv + vc);
            else
                groups.push_back({name, std::vector<atom>(vv, vv + vc)});
        }
        if (vv) sysmem_freeptr(vv);
    };
    const bool three_d = text.rfind("brz.gl.", 0) == 0;
    bool rotation = false;
    long n = 0;
    symbol **names = nullptr;
    object_attr_getnames(o, &n, &names);
    for (long i = 0; i < n; ++i) {
        symbol *name = names[i];
        // Attributes the user cannot set, or that are invisible, are not refreshed; if the text
        // names one, its typed values stay.
        if (!object_attr_usercanset(o, name) || object_attr_attr_getlong(o, name, S("invisible"))) continue;
        if (three_d && (name == S("boundcalc") || name == S("bounds"))) continue;
        // Frozen attributes are written even when they are not dirty.
        if (!find(name) && !object_attr_getdirty(o, name) && !object_attr_frozen(o, name)) continue;
        take_value(name);
        if (three_d && (name == S("rotate") || name == S("rotatexyz") || name == S("quat"))) rotation = true;
    }
    if (names) sysmem_freeptr(names);
    // For these classes a change to any of the three rotation attributes is written as "rotatexyz"
    // alone. If just quat changed, its group is removed and the current rotatexyz is added, so the
    // text does not carry competing rotations.
    if (rotation) {
        for (symbol *gone : {S("rotate"), S("quat")})
            for (auto it = groups.begin(); it != groups.end();)
                it = it->first == gone ? groups.erase(it) : it + 1;
        if (!find(S("rotatexyz"))) take_value(S("rotatexyz"));
    }
    // The part before the first "@" is kept as typed, not rebuilt from atoms. With "foo 7 @color
    // 1", color now 2 and size changed to 3, out starts as "foo 7 " and ends as "foo 7 @color 2
    // @size 3".
    const size_t at = text.find('@');
    std::string out = text.substr(0, at == std::string::npos ? text.size() : at);
    for (auto &g : groups) {
        if (!out.empty() && out.back() != ' ') out += ' ';
        out += std::string("@") + g.first->name + " " +
               atoms_text(static_cast<long>(g.second.size()), g.second.data());
    }
    t_dictionary *r = dictionary_new();
    dictionary_appendsym(r, S("qorclass"), S("newobj"));
    dictionary_appendstring(r, S("text"), out.c_str());
    *result = r;
}

// "Convert Define to Arguments": the text a "define" name stands for.
void jnewobj_transform_convertmfi(t_jbox *b, symbol *, t_dictionary **result) {
    if (result) *result = nullptr;
    if (!b || !result || !b->b_binbuf) return;
    t_atombuf *substituted = nullptr;
    // Marker 0 keeps "@mfi" and the define's name out of the text, which is meant to stand without
    // the define.
    jnewobj_substitute(b, b->b_binbuf, &substituted, 0);
    if (!substituted) return;
    for (t_atom_long i = 0; i < substituted->a_argc; ++i) postatom(substituted->a_argv + i);
    const std::string text = atoms_text(static_cast<long>(substituted->a_argc), substituted->a_argv);
    // Without a substitution the result is the box's own atombuf, and freeing that would destroy
    // the box's text.
    if (substituted != b->b_binbuf) atombuf_free(substituted);
    t_dictionary *r = dictionary_new();
    dictionary_appendsym(r, S("qorclass"), S("newobj"));
    if (!text.empty()) dictionary_appendstring(r, S("text"), text.c_str());
    *result = r;
}

void transform_changedattrs_enable(t_jbox *, symbol *, char *enabled) {
    if (enabled) *enabled = 1;
}

void transform_convertmfi_enable(t_jbox *b, symbol *, char *enabled) {
    // Offered when the first word of the box is a declared name, the same lookup that the
    // transform itself depends on.
    if (enabled) *enabled = jnewobj_cansubstitute(b, nullptr, nullptr) ? 1 : 0;
}

// The enabler names given here must match the methods added below. gather looks them up by name
// and treats a missing one as enabled, so a mismatch would offer the transform on every box.
void jnewobj_addstandardtransforms(qorclass *c) {
    class_addtransform(c, as_method(object_transform_changedattrs), "transform_changedattrs",
                       "transform_changedattrs_enable", str_tr("Changed Attributes to Arguments"), nullptr);
    class_addtransform(c, as_method(jnewobj_transform_convertmfi), "transform_convertmfi",
                       "transform_convertmfi_enable", str_tr("Convert Define to Arguments"), nullptr);
    class_addmethod(c, as_method(transform_changedattrs_enable), "transform_changedattrs_enable", ARG_DIRECT, 0);
    class_addmethod(c, as_method(transform_convertmfi_enable), "transform_convertmfi_enable", ARG_DIRECT, 0);
}

}  // extern "C"

namespace {
// The editor's menus reach the enumeration by name.
const bool g_transforms_bound = [] {
    // Runs during static initialization, so gensym must already work then. The constant exists
    // just to trigger this binding.
    gensym("jbox_transform_enumerate")->binding = reinterpret_cast<void *>(&jbox_transform_enumerate);
    return true;
}();
}  // namespace
