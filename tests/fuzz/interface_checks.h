// The interface definition reader and the shortcut parser over arbitrary
// bytes, shared by the fuzz target and the corpus replay test.
//
// The input is read as JSON; an object is built as an interface (its
// "interface" entry when it has one, else itself), and the whole text, up to
// its first NUL, is parsed as a shortcut.
//
// What must hold:
//   - nothing crashes, whatever the records name (dangling and duplicate
//     names, wrong JSON types, menus that list themselves);
//   - a parsed shortcut is kind 0, 1 or 2; a function key has key 16 and a
//     non-zero function number; modifiers stay within shift, option, control;
//   - every menu the input defines shows one platform entry per item, each
//     item at its own position, and updating it (submenus included) ends.
#pragma once

#include <cstdint>
#include <string>

#include "qor/qor.h"
#include "qor/qor_menus.h"

namespace qor::fuzz {

inline std::string interface_check(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    t_jshortcut s;
    jmenu_parseshortcut(gensym(text.c_str()), &s);
    if (s.kind < 0 || s.kind > 2) return "shortcut kind " + std::to_string(s.kind);
    if (s.kind == 2 && (s.key != 16 || s.function == 0)) return "function key without its number";
    if (s.modifiers & ~7) return "shortcut modifiers " + std::to_string(s.modifiers);

    t_jsonreader *r = jsonreader_new();
    atom value{};
    const long parsed = jsonreader_parse_len(r, text.data(), static_cast<t_atom_long>(size), &value);
    object_free(r);
    if (parsed != 0 || atom_gettype(&value) != ATOM_OBJ) return "";
    object *top = atom_getobj(&value);
    if (!top || object_classname(top) != gensym("dictionary")) {
        if (top) object_free(top);
        return "";
    }
    auto *d = reinterpret_cast<t_dictionary *>(top);
    object *inner = nullptr;
    t_dictionary *interface = d;
    if (dictionary_getdictionary(d, gensym("interface"), &inner) == 0 && inner &&
        object_classname(inner) == gensym("dictionary"))
        interface = reinterpret_cast<t_dictionary *>(inner);
    // Enumeration targets are called by the names the records give, with
    // the menu and the command: the application's receiver, whose direct
    // methods take other arguments, stays out of reach of made-up records.
    symbol *receiver = gensym("qor");
    void *bound = receiver->binding;
    receiver->binding = nullptr;
    jmenu_interface_fromdictionary(interface);

    std::string failure;
    object *menus = nullptr;
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_getatomarray(interface, gensym("menus"), &menus) == 0 && menus &&
        object_classname(menus) == gensym("atomarray"))
        atomarray_getatoms(reinterpret_cast<t_atomarray *>(menus), &ac, &av);
    for (long i = 0; i < ac && failure.empty(); ++i) {
        if (atom_gettype(av + i) != ATOM_OBJ || object_classname(atom_getobj(av + i)) != gensym("dictionary")) continue;
        symbol *id = nullptr;
        if (dictionary_getsym(reinterpret_cast<t_dictionary *>(atom_getobj(av + i)), gensym("id"), &id) != 0) continue;
        t_jmenu *m = jmenu_lookup(id);
        if (!m) continue;
        if (jm_itemcount(m->platform) != jmenu_getitemcount(m))
            failure = std::string("menu ") + id->name + ": platform entries differ from its items";
        for (long k = 0; k < jmenu_getitemcount(m) && failure.empty(); ++k) {
            t_jmenuitem *item = jmenu_getitem(m, k);
            if (item->kind != JMENUITEM_SEPARATOR && item->position != k + 1)
                failure = std::string("menu ") + id->name + ": an item out of its position";
        }
        jmenu_update(m, nullptr);
    }
    receiver->binding = bound;
    object_free(top);
    return failure;
}

}  // namespace qor::fuzz
