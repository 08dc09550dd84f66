// The objects that bring the loading moments into a patch: "loadbang"
// bangs when its patcher has been loaded (or on a double-click), and the
// legacy "opened" reports the files the application opened.
#include <cstring>

#include "files/kinds/filetypes_internal.h"
#include "kernel/model/dispatch.h"
#include "objects/builtin_helpers.h"
#include "qor/qor.h"

namespace {

using qor::objects::as_method;
using qor::objects::assist_text;

// --- loadbang ----------------------------------------------------------------------------------

struct t_loadbang {
    object ob;
    void *out;
};

qorclass *g_loadbang_class = nullptr;

void *loadbang_new(symbol *, long, atom *) {
    auto *x = static_cast<t_loadbang *>(object_alloc(g_loadbang_class));
    if (!x) return nullptr;
    x->out = outlet_new(x, "bang");
    return x;
}

// The bang at loading time obeys the global switch; loadbang_bang, behind "bang" and "dblclick",
// does not, so a patch can still be started by hand.
void loadbang_loadbang(t_loadbang *x) {
    if (!loadbang_disabled()) outlet_bang(x->out);
}

void loadbang_bang(t_loadbang *x) { outlet_bang(x->out); }

void loadbang_assist(t_loadbang *, void *, long, long a, char *s) {
    if (a == 0) assist_text(s, " Outputs bang When Patcher Window is Loaded");
}

// --- opened ------------------------------------------------------------------------------------

struct t_opened {
    object ob;
    void *out[3];  // pathname, file name, type
    void *qelem;
    t_fourcc type;  // to match; the wildcard "----" matches every file
    symbol *open;   // a file to open when a file matches, or the empty symbol
    // What opened_output sends: the last file opened_exec recorded, and empty symbols until then.
    // A later file overwrites an earlier one.
    symbol *pathname, *filename, *filetype;
    t_opened *next;  // the list of every "opened" object, newest first
};

qorclass *g_opened_class = nullptr;
t_opened *g_opened = nullptr;

constexpr t_fourcc kWildcard = 0x2D2D2D2D;  // "----"

symbol *text_of(t_fourcc code) {
    char text[5];
    fileformat_typetostring(code, text);
    return gensym(text);
}

// Its own record, right to left.
void opened_output(t_opened *x) {
    atom a;
    atom_setsym(&a, x->filetype);
    outlet_anything(x->out[2], _sym_symbol, 1, &a);
    atom_setsym(&a, x->filename);
    outlet_anything(x->out[1], _sym_symbol, 1, &a);
    // The pathname leaves last, by the leftmost outlet, so whatever it sets off already has the
    // type and the file name.
    atom_setsym(&a, x->pathname);
    outlet_anything(x->out[0], _sym_symbol, 1, &a);
}


void opened_assist(t_opened *, void *, long m, long a, char *s) {
    if (m == qor::objects::assist_inlet) {
        assist_text(s, " bang Reports Opened Filename and Type");
        return;
    }
    static const char *const outlets[] = {" Pathname", " Filename", " Four-character Type Code"};
    if (a >= 0 && a < 3) assist_text(s, "%s", outlets[a]);
}

void opened_free(t_opened *x) {
    // Walks the links rather than the objects, so removing the head and removing a later one are
    // the same assignment, and g_opened needs no case of its own.
    for (t_opened **at = &g_opened; *at; at = &(*at)->next) {
        if (*at == x) {
            *at = x->next;
            break;
        }
    }
    // The qelem was made with x as its argument, so it goes before the object does.
    if (x->qelem) qelem_free(x->qelem);
    x->qelem = nullptr;
}

// Made at first use by opened_new. The global is set after the methods are in, and a failure
// leaves it null so that the next call tries again.
qorclass *opened_class() {
    if (!g_opened_class) {
        qorclass *c = class_new("opened", as_method(opened_new), as_method(opened_free), sizeof(t_opened), nullptr,
                                ARG_DEFSYM, ARG_DEFSYM, 0);
        if (!c) return nullptr;
        class_addmethod(c, as_method(opened_output), "bang", 0);
        class_addmethod(c, as_method(opened_assist), "assist", ARG_DIRECT, 0);
        g_opened_class = c;
    }
    return g_opened_class;
}

// Records the file and, when the object names one to open, opens it.
void opened_exec(t_opened *x, const char *filename, t_path path, t_fourcc type) {
    char full[QOR_PATH_CHARS] = "";
    // When no absolute path can be made, the bare file name stands in as the pathname.
    if (path_toabsolutesystempath(path, filename, full) != 0) strncpy_zero(full, filename, sizeof full);
    // Recorded before the search below, so the report stands even when the file to open is not
    // found.
    x->filename = gensym(filename);
    x->pathname = gensym(full);
    x->filetype = text_of(type);
    if (!x->open || !x->open->name[0]) return;
    char name[QOR_PATH_CHARS];
    // The search and fileload get this writable copy, not the symbol's own text, which other
    // holders of the symbol share.
    strncpy_zero(name, x->open->name, sizeof name);
    const t_fourcc types[2] = {qor::files::fourcc("qorb"), qor::files::fourcc("TEXT")};
    t_path found = 0;
    t_fourcc foundtype = 0;
    if (locatefile_extended(name, &found, &foundtype, types, 2) != 0) {
        object_error(&x->ob, "can't open %s", x->open->name);
        return;
    }
    if (object *made = fileload(name, found)) object_method(made, gensym("front"));
}

}  // namespace

extern "C" {

void loadbang_initclass(void) {
    if (g_loadbang_class) return;
    qorclass *c = class_new("loadbang", as_method(loadbang_new), nullptr, sizeof(t_loadbang), nullptr, ARG_ATOMS, 0);
    if (!c) return;
    class_addmethod(c, as_method(loadbang_loadbang), "loadbang", 0);
    class_addmethod(c, as_method(loadbang_bang), "dblclick", ARG_DIRECT, 0);
    class_addmethod(c, as_method(loadbang_assist), "assist", ARG_DIRECT, 0);
    class_addmethod(c, as_method(loadbang_bang), "bang", 0);
    qor::objects::register_box_class(g_loadbang_class, c);
}

void *opened_new(symbol *type, symbol *file) {
    qorclass *c = opened_class();
    auto *x = c ? static_cast<t_opened *>(object_alloc(c)) : nullptr;
    if (!x) return nullptr;
    x->type = kWildcard;
    if (type && type->name[0]) fileformat_symtofiletype(type, &x->type);
    x->open = file ? file : gensym("");
    x->pathname = x->filename = x->filetype = gensym("");
    x->out[2] = outlet_new(x, nullptr);
    x->out[1] = outlet_new(x, nullptr);
    x->out[0] = outlet_new(x, nullptr);
    x->qelem = qelem_new(x, as_method(opened_output));
    // Linked in at the end, once the outlets and the qelem exist, because opened_load uses the
    // objects it finds in the list.
    x->next = g_opened;
    g_opened = x;
    return x;
}

// Returns 1 when at least one object took the file, and 0 for a null name or when the objects all
// wait for another type.
long opened_load(const char *filename, t_path path, t_fourcc type) {
    if (!filename) return 0;
    // The application listens even when no patch does.
    if (!g_opened) opened_new(gensym(""), gensym(""));
    long matched = 0;
    // An object added while opened_exec loads a patch goes in at the head, behind this walk, and
    // does not get this file.
    for (t_opened *x = g_opened; x; x = x->next) {
        if (x->type != type && x->type != kWildcard) continue;
        opened_exec(x, filename, path, type);
        // Set after opened_exec has filled the record, since opened_output reads the record and is
        // not handed the file itself.
        qelem_set(x->qelem);
        matched = 1;
    }
    return matched;
}

}  // extern "C"
