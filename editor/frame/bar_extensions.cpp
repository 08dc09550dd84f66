/*
 * Hosts the boxes of a patcher file inside another window and ties them to a toolbar command. A
 * caller makes the empty patcher first, loads a file into it and makes views of it; a later load
 * replaces the boxes and keeps the patcher. The functions hold no state of their own: it lives in
 * the patchers, views, commands and toolbars passed in or looked up by symbol. The list of
 * attribute names is a count and a pointer held by the caller, begun by initattrs, replaced by
 * setattrs, released by freeattrs, and shaped as the load expects it.
 */
#include "editor/frame/bar_extensions.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/foundation/utilities.h"
#include "qor/qor_boxcreation.h"
#include "qor/qor_colors.h"
#include "qor/qor_filetypes.h"
#include "qor/qor_locate.h"
#include "qor/qor_menus.h"

namespace {

symbol *bsym(const char *s) { return gensym(s); }

// The label as one atom of atom text: quoted, with quotes and backslashes
// escaped, so that a label with spaces or semicolons stays one word.
std::string barext_quoted(const char *text) {
    // The label a"b comes out as "a\"b". A null label gives two quotes with nothing between them,
    // which still stand as one atom.
    std::string out = "\"";
    for (const char *c = text ? text : ""; *c; ++c) {
        if (*c == '"' || *c == '\\') out += '\\';
        out += *c;
    }
    return out + "\"";
}

// The table of a patcher's bar extensions, or null.
t_hashtab *barext_table(object *patcher) {
    object *table = nullptr;
    if (!patcher || object_obex_lookup(patcher, bsym("__browserextensions__"), &table) != 0) return nullptr;
    return reinterpret_cast<t_hashtab *>(table);
}

// The boxes are gathered first and removed with one message, because removing them during the walk
// would change the list that jbox_get_nextobject follows.
void barext_remove_boxes(object *patcher) {
    std::vector<atom> boxes;
    for (object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b))) {
        atom a;
        atom_setobj(&a, b);
        boxes.push_back(a);
    }
    if (!boxes.empty())
        object_method_typed(patcher, bsym("remove"), static_cast<long>(boxes.size()), boxes.data(), nullptr);
}

void barext_refresh_first_view(object *patcher) {
    if (object *view = jpatcher_get_firstview(patcher)) object_method(view, bsym("refreshtoolbars"));
}

object *barext_make_view(object *patcher) {
    atom a[2];
    atom_setobj(a, patcher);
    atom_setsym(a + 1, bsym(""));
    return static_cast<object *>(object_new_typed(bsym("nobox"), bsym("patcherview"), 2, a));
}

}  // namespace

extern "C" {

object *barextension_makepatcher(object *owner, const t_rect *r) {
    if (!r) return nullptr;
    char text[256];
    std::snprintf(text, sizeof text, "@defrect %.6f %.6f %.6f %.6f @presentation 0 @noedit 1 @toolbarid \"\"", r->x,
                  r->y, r->width, r->height);
    t_dictionary *d = dictionary_sprintf("%s", text);
    if (!d) return nullptr;
    atom a;
    atom_setobj(&a, d);
    auto *patcher = static_cast<object *>(object_new_typed(bsym("nobox"), bsym("jpatcher"), 1, &a));
    // The dictionary only feeds the constructor, so it is freed before the result is tested and
    // neither outcome leaks it.
    object_free(d);
    if (!patcher) return nullptr;
    object_attr_setlong(patcher, bsym("enablehscroll"), 1);
    object_attr_setlong(patcher, bsym("enablevscroll"), 1);
    jcolor_linkcolor(patcher, bsym("formatpalette_background"), bsym("locked_bgcolor"));
    if (owner) object_attach_byptr_register(owner, patcher, bsym("nobox"));
    return patcher;
}

long barextension_load(object *patcher, const char *name, long attrcount, symbol **attrs, long scrollbars) {
    if (!patcher || !name) return -1;
    char found[QOR_PATH_CHARS];
    // The search works on a copy in a writable buffer, and dictionary_read then opens whatever
    // name the search left there.
    std::snprintf(found, sizeof found, "%s", name);
    t_path path = 0;
    t_fourcc type = 0;
    // Only a patcher document along the search path: the name comes from a
    // document, and nothing else it could name is ever read here.
    t_fourcc types[16];
    short count = 0;
    typelist_make(types, 0x01, &count);
    t_dictionary *d = nullptr;
    object *contents = nullptr;
    // The tests stop at the first failure: an empty name or one with a slash never reaches the
    // search, and a file of another type is not read.
    if (*name == '\0' || std::strchr(name, '/') || locatefile_extended(found, &path, &type, types, count) != 0 ||
        type != qor::kernel::fourcc("JSON") || dictionary_read(found, path, &d) != 0 || !d || dictionary_getdictionary(d, bsym("patcher"), &contents) != 0 ||
        !contents) {
        // The read can succeed and the "patcher" entry still be missing, so there may be a
        // dictionary to free here.
        if (d) object_free(d);
        object_error(nullptr, "can't find %s", name);
        return -1;
    }
    // No later step returns a failure, so this is the first point where the old boxes may go.
    barext_remove_boxes(patcher);
    jpatcher_pastefromdictionary(patcher, d);
    auto *file = reinterpret_cast<t_dictionary *>(contents);
    for (long i = 0; i < attrcount && attrs; ++i) {
        long ac = 0;
        atom *av = nullptr;
        // An attribute the file does not carry is passed over, and the patcher keeps the value it
        // has.
        if (!attrs[i] || dictionary_getatoms(file, attrs[i], &ac, &av) != 0) continue;
        symbol *target = attrs[i] == bsym("bgcolor") ? bsym("locked_bgcolor") : attrs[i];
        object_attr_setvalueof(patcher, target, ac, av);
    }
    // Stays 0 when the file lacks the entry, so presentation mode left on by an earlier file is
    // switched off.
    t_atom_long presentation = 0;
    dictionary_getlong(file, bsym("openinpresentation"), &presentation);
    object_attr_setlong(patcher, bsym("presentation"), presentation ? 1 : 0);
    object_attr_setlong(patcher, bsym("enablehscroll"), scrollbars);
    object_attr_setlong(patcher, bsym("enablevscroll"), scrollbars);
    // contents is a part of d, so d has to outlive the last read from file.
    object_free(d);
    // Sent last, so that boxes acting on it find the attributes already set.
    object_method(patcher, bsym("loadbang"));
    return 0;
}

object *barextension_createpatcherview(object *owner, object *patcher) {
    object *view = barext_make_view(patcher);
    if (!view) return nullptr;
    object_attr_setobj(view, bsym("owner"), owner);
    if (owner) object_attach_byptr_register(owner, view, bsym("nobox"));
    return view;
}

object *barextension_makeretainedpatcherview(object *patcher) { return barext_make_view(patcher); }

// Command, toolbar entry and inclusion are settled separately. A second box with the same command
// makes neither of the first two again, yet its patcher is still told to include the command. The
// icon is looked up before all of them, so a missing one leaves nothing half made.
long barextension_maketoolbaritem(object *owner, object *patcher, symbol *command, symbol *icon, symbol *label,
                                  symbol *toolbar, symbol *before, const char *colorname, long spaceafter) {
    if (!command) return 0;
    char found[QOR_PATH_CHARS];
    std::snprintf(found, sizeof found, "%s", icon ? icon->name : "");
    t_path path = 0;
    t_fourcc type = 0;
    if (!icon || !*icon->name || locatefile_extended(found, &path, &type, nullptr, 0) != 0) {
        object_error(owner, "%s: can't find toolbar icon %s", command->name, icon ? icon->name : "");
        return 0;
    }
    if (!jcommand_lookup(command)) {
        const std::string text = label ? barext_quoted(label->name) : std::string("\"\"");
        t_dictionary *d = dictionary_sprintf("@message %s @label %s @target owner @icon %s @caption %s",
                                             command->name, text.c_str(), icon->name, text.c_str());
        if (d) {
            // Added to the dictionary directly and not through the text above, so the colour name
            // needs no quoting.
            if (colorname && *colorname) dictionary_appendsym(d, bsym("color"), bsym(colorname));
            jcommand_fromdictionary(d);
            object_free(d);
        }
    }
    long spacer = 0;
    if (t_jtoolbar *bar = toolbar ? jtoolbar_lookup(toolbar) : nullptr) {
        long at = -1;
        bool present = false;
        // at keeps the first entry equal to before. It stays -1 when there is none, which sends
        // the command to the end without a spacer.
        for (long i = 0, n = jtoolbar_getitemcount(bar); i < n; ++i) {
            symbol *name = nullptr;
            jtoolbaritem_getname(jtoolbar_getitem(bar, i), &name);
            if (name == command) present = true;
            if (at < 0 && before && name == before) at = i;
        }
        if (!present) {
            if (at < 0) {
                jtoolbar_appendcommand(bar, command);
            } else {
                if (spaceafter) {
                    // Both insertions use the same index, and the later one pushes the earlier to
                    // the right. With entries A B and before naming B, at is 1: first A, spacer,
                    // B, then A, command, spacer, B.
                    jtoolbar_insertcommand(bar, bsym(" "), at);
                    spacer = 1;
                }
                jtoolbar_insertcommand(bar, command, at);
            }
            for (const char *group : {"default_excluded", "velkpatcher_hidden", "treskeditor_hidden",
                                      "readonlypatcher_hidden"})
                jcommandgroup_append(bsym(group), command);
        }
    }
    if (patcher) {
        object_method(patcher, bsym("includetoolbaritem"), command);
        barext_refresh_first_view(patcher);
    }
    return spacer;
}

// Undoes only this patcher's inclusion. The command and its toolbar entry stay, since other
// patchers may include the same command.
void barextension_deletefromtoolbar(object *patcher, symbol *, symbol *command) {
    if (!patcher || !command) return;
    object_method(patcher, bsym("excludetoolbaritem"), command);
    barext_refresh_first_view(patcher);
}

void barextension_delete(object *patcher, symbol *key, object *box, object *hosted) {
    if (t_hashtab *table = barext_table(patcher); table && key) {
        object *stored = nullptr;
        // Another box may have taken over the key in the meantime, and its entry must survive the
        // deletion of this one.
        if (hashtab_lookup(table, key, &stored) == 0 && stored == box) hashtab_chuckkey(table, key);
    }
    if (hosted) barext_remove_boxes(hosted);
}

void barextension_setopen(object *patcher, object *view, symbol *command, long open) {
    if (!command) return;
    t_atom_long state = 0;
    jmenu_command_getstate(command, &state);
    // The command toggles, so sending it when the state already matches would flip it the wrong
    // way. Both sides are compared as truth values: a state of 1 and an open of -1 agree.
    if ((state != 0) == (open != 0)) return;
    object *target = view ? view : (patcher ? jpatcher_get_firstview(patcher) : nullptr);
    if (!target) return;
    // A command added at run time has no method of its own: the view runs it
    // by name.
    if (zgetfn(target, command)) {
        object_method(target, command);
    } else {
        atom name, rv;
        atom_setsym(&name, command);
        object_method_typed(target, bsym("command"), 1, &name, &rv);
    }
}

// Has to run before the first setattrs, which frees the pointer it finds beside a nonzero count.
void barextension_initattrs(long *count, symbol ***names) {
    if (count) *count = 0;
    if (names) *names = nullptr;
}

void barextension_setattrs(long ac, atom *av, long *count, symbol ***names) {
    if (!count || !names) return;
    if (*count && *names) sysmem_freeptr(*names);
    *names = nullptr;
    *count = ac > 0 && av ? ac : 0;
    if (!*count) return;
    *names = reinterpret_cast<symbol **>(sysmem_newptrclear(static_cast<t_ptr_size>(sizeof(symbol *) * ac)));
    // The old list is gone by now, so a failed allocation leaves an empty list and not a count
    // without storage.
    if (!*names) {
        *count = 0;
        return;
    }
    // An atom that is not a symbol still takes a slot, filled with the empty symbol, so the count
    // stays equal to ac: bgcolor 3 fontsize gives three entries.
    for (long i = 0; i < ac; ++i) (*names)[i] = atom_gettype(av + i) == ATOM_SYM ? atom_getsym(av + i) : bsym("");
}

// Gives the caller a newly allocated array to free. The count is raised only after the atoms are
// filled in, so a failed allocation reads as zero atoms.
void barextension_getattrs(long count, symbol **names, long *ac, atom **av) {
    if (!ac || !av) return;
    *ac = 0;
    *av = nullptr;
    if (count <= 0 || !names) return;
    *av = reinterpret_cast<atom *>(sysmem_newptr(static_cast<t_ptr_size>(sizeof(atom) * count)));
    if (!*av) return;
    for (long i = 0; i < count; ++i) atom_setsym(*av + i, names[i]);
    *ac = count;
}

// The pair comes by value, so the holder's variables still show the old list; run initattrs on
// them before using them again.
void barextension_freeattrs(long count, symbol **names) {
    if (count && names) sysmem_freeptr(names);
}

}  // extern "C"
