// The interface definition file: one JSON object whose "interface" holds the
// commands, menus, the menu bar, controls, command groups, toolbars and
// toolbar groups, read in that order because later records name earlier
// ones. Name lists and a few fields have variants for other editions of the
// program; the first one present wins.
#include <string>
#include <vector>

#include "app/interface/interface_state.h"
#include "kernel/foundation/utilities.h"
#include "kernel/messaging/symbol_by_text.h"
#include "qor/qor.h"

namespace {

using namespace qor::app::ui;
using qor::kernel::fourcc;

// A symbol field: a JSON string (a symbol or a string object), else null.
symbol *field(t_dictionary *d, const char *key) {
    atom a;
    if (dictionary_getatom(d, S(key), &a) != 0) return nullptr;
    return name_of(a);
}

symbol *field_or(t_dictionary *d, const char *key, const char *deflt) {
    symbol *s = field(d, key);
    return s ? s : S(deflt);
}

// The plain key, and only when it is absent the key with "_mac".
const char *variant_key(t_dictionary *d, const std::string &key, std::string &buffer) {
    if (dictionary_hasentry(d, S(key.c_str()))) return key.c_str();
    buffer = key + "_mac";
    return buffer.c_str();
}

symbol *variant_field(t_dictionary *d, const char *key) {
    std::string buffer;
    return field(d, variant_key(d, key, buffer));
}

symbol *translated(symbol *s) { return s ? symbol_tr(s) : nullptr; }

t_atom_long integer(t_dictionary *d, const char *key, t_atom_long deflt) {
    atom a;
    if (dictionary_getatom(d, S(key), &a) != 0) return deflt;
    if (atom_gettype(&a) == ATOM_LONG) return atom_getlong(&a);
    if (atom_gettype(&a) == ATOM_FLOAT) return static_cast<t_atom_long>(atom_getfloat(&a));
    return deflt;
}

double real(t_dictionary *d, const char *key, double deflt) {
    atom a;
    if (dictionary_getatom(d, S(key), &a) != 0) return deflt;
    if (atom_gettype(&a) == ATOM_LONG || atom_gettype(&a) == ATOM_FLOAT) return atom_getfloat(&a);
    return deflt;
}

t_atom_long navkey(t_dictionary *d) {
    symbol *s = field(d, "navkey");
    return s ? static_cast<unsigned char>(s->name[0]) : 0;
}

// The array under the key, or null.
t_atomarray *array_of(t_dictionary *d, const char *key) {
    object *a = nullptr;
    if (dictionary_getatomarray(d, S(key), &a) != 0 || !a || object_classname(a) != S("atomarray")) return nullptr;
    return reinterpret_cast<t_atomarray *>(a);
}

// The dictionaries of an array, in order.
std::vector<t_dictionary *> records(t_dictionary *d, const char *key) {
    std::vector<t_dictionary *> out;
    t_atomarray *a = array_of(d, key);
    long ac = 0;
    atom *av = nullptr;
    if (!a || atomarray_getatoms(a, &ac, &av) != 0) return out;
    for (long i = 0; i < ac; ++i)
        if (atom_gettype(av + i) == ATOM_OBJ && atom_getobj(av + i) &&
            object_classname(atom_getobj(av + i)) == S("dictionary"))
            out.push_back(reinterpret_cast<t_dictionary *>(atom_getobj(av + i)));
    return out;
}

// A name list with string objects turned into symbols; other atoms as they are.
std::vector<atom> name_list(t_dictionary *d, const char *key) {
    std::vector<atom> out;
    t_atomarray *a = nullptr;
    if (jmenu_platform_getatomarray(d, S(key), &a) != 0 || !a) return out;
    long ac = 0;
    atom *av = nullptr;
    if (atomarray_getatoms(a, &ac, &av) != 0) return out;
    out.assign(av, av + ac);
    for (atom &entry : out)
        if (atom_gettype(&entry) == ATOM_OBJ)
            if (symbol *s = name_of(entry)) atom_setsym(&entry, s);
    return out;
}

void build(t_dictionary *interface) {
    for (t_dictionary *r : records(interface, "commands")) jcommand_fromdictionary(r);
    for (t_dictionary *r : records(interface, "menus")) jmenu_fromdictionary(r);
    object *bar = nullptr;
    if (dictionary_getdictionary(interface, S("menubar"), &bar) == 0 && bar &&
        object_classname(bar) == S("dictionary"))
        if (t_jmenubar *made = jmenubar_fromdictionary(reinterpret_cast<t_dictionary *>(bar), nullptr,
                                                       S("menus_runtime")))
            jmenubar_free(made);
    for (t_dictionary *r : records(interface, "controls")) jcontrol_fromdictionary(r);
    for (t_dictionary *r : records(interface, "commandgroups")) jcommandgroup_fromdictionary(r);
    for (t_dictionary *r : records(interface, "toolbars")) jtoolbar_fromdictionary(r);
    for (t_dictionary *r : records(interface, "toolbargroups")) jtoolbargroup_fromdictionary(r);
}

}  // namespace

extern "C" {

long jmenu_platform_getatomarray(t_dictionary *d, symbol *key, t_atomarray **out) {
    if (!d || !key) return -1;
    const std::string k = key->name;
    long err = -1;
    for (const std::string &variant : {k + "_runtime", k + "_runtime_mac", k, k + "_mac"}) {
        object *a = nullptr;
        err = dictionary_getatomarray(d, S(variant.c_str()), &a);
        if (err == 0 && a) {
            if (out) *out = reinterpret_cast<t_atomarray *>(a);
            return 0;
        }
        if (err == 0) err = -1;
    }
    return err;
}

t_jcommand *jcommand_fromdictionary(t_dictionary *d) {
    if (!d) return nullptr;
    symbol *message = field(d, "message");
    if (!message) return nullptr;
    std::vector<atom> attributes;
    if (t_atomarray *a = array_of(d, "attributes")) {
        long ac = 0;
        atom *av = nullptr;
        if (atomarray_getatoms(a, &ac, &av) == 0) attributes.assign(av, av + ac);
    }
    std::string buffer;
    const t_atom_long flags = integer(d, variant_key(d, "flags", buffer), 0);
    symbol *label = translated(variant_field(d, "label"));
    symbol *invlabel = translated(variant_field(d, "invlabel"));
    return jcommand_new(message, label, field_or(d, "target", "qor"), field(d, "enumtarget"), field(d, "enummsg"),
                        field(d, "invmsg"), invlabel, variant_field(d, "shortcut"), flags, navkey(d), field(d, "icon"),
                        field(d, "downicon"), translated(field(d, "caption")), translated(field(d, "downcaption")),
                        field(d, "cluename"), field(d, "color"), array_of(d, "topics"),
                        static_cast<long>(attributes.size()), attributes.data());
}

t_jmenu *jmenu_fromdictionary(t_dictionary *d) {
    if (!d) return nullptr;
    std::vector<atom> names = name_list(d, "commands");
    return jmenu_new(field_or(d, "id", ""), translated(variant_field(d, "label")), field_or(d, "enabler", ""),
                     field(d, "icon"), field(d, "downicon"), translated(field(d, "caption")),
                     translated(field(d, "downcaption")), field(d, "defaultcommand"), navkey(d),
                     integer(d, "flags", 0), static_cast<long>(names.size()), names.data());
}

t_jmenubar *jmenubar_fromdictionary(t_dictionary *d, symbol *id, symbol *key) {
    if (!d || !key) return nullptr;
    std::vector<atom> names = name_list(d, key->name);
    return jmenubar_new(id ? id : field_or(d, "id", ""), 0, static_cast<long>(names.size()), names.data());
}

t_jcontrol *jcontrol_fromdictionary(t_dictionary *d) {
    if (!d) return nullptr;
    symbol *id = field(d, "id");
    symbol *classname = field(d, "classname");
    if (!id || !classname) return nullptr;
    return jcontrol_new(id, translated(variant_field(d, "label")), classname, field_or(d, "updatemessage", "update"),
                        field_or(d, "target", "owner"), integer(d, "length", 100), real(d, "initial", 0),
                        real(d, "min", 0), real(d, "max", 1), integer(d, "minlength", 100), field_or(d, "enabler", ""),
                        field(d, "color"), integer(d, "flags", 0), field_or(d, "extra", ""), array_of(d, "topics"));
}

t_jtoolbar *jtoolbar_fromdictionary(t_dictionary *d) {
    if (!d) return nullptr;
    std::vector<atom> names = name_list(d, "commands");
    if (names.empty()) return nullptr;
    t_jtoolbar *x = jtoolbar_new(field_or(d, "id", ""), static_cast<long>(names.size()), names.data());
    if (x && dictionary_hasentry(d, S("flags"))) x->flags = integer(d, "flags", 0);
    return x;
}

t_jtoolbargroup *jtoolbargroup_fromdictionary(t_dictionary *d) {
    symbol *id = d ? field(d, "id") : nullptr;
    if (!id) return nullptr;
    return jtoolbargroup_new(id, field(d, "toolbar"), field(d, "toptoolbar"), field(d, "lefttoolbar"),
                             field(d, "righttoolbar"));
}

long jmenu_interface_fromdictionary(t_dictionary *interface) {
    if (interface) {
        ensure_classes();
        build(interface);
    }
    return 0;
}

long jmenu_interface_fromjsonfile(const char *name, t_path path) {
    t_dictionary *top = nullptr;
    const long err = dictionary_read(name, path, &top);
    if (err != 0 || !top) return err;
    object *interface = nullptr;
    if (dictionary_getdictionary(top, S("interface"), &interface) == 0 && interface &&
        object_classname(interface) == S("dictionary")) {
        auto *d = reinterpret_cast<t_dictionary *>(interface);
        jmenu_interface_fromdictionary(d);
        dictionary_chuckentry(top, S("interface"));
        if (ui().interface) object_free(ui().interface);
        ui().interface = d;
    }
    object_free(top);
    return 0;
}

long jmenu_interface_fromfile(const char *name, t_path path) {
    // The type is told from the text itself when no suffix names it.
    t_fileinfo info{};
    if (!name || path_extendedfileinfo(name, path, &info, nullptr, 0, 1) != 0) return -1;
    if (info.type != fourcc("TEXT") && info.type != fourcc("JSON")) return 0;
    return jmenu_interface_fromjsonfile(name, path);
}

t_dictionary *jmenu_interface_getdictionary(void) { return ui().interface; }

}  // extern "C"
