// Headless stand-ins for the window classes that controllers make by name:
// the window patcher ("jpatcher", with its first view), a viewer box that
// keeps the rows and the selection of its data view, the text editor ("jed")
// and the "workspace". Each records what it was sent, so a test reads what a
// controller asked of its window. Registered once per test program; the
// window patcher and the text editor take the places of the real "jpatcher"
// and "jed" classes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "probe_objects.h"
#include "nobox_names.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "qor/qor_interfaces.hpp"

namespace qor::test {

// --- The viewer: rows and selection --------------------------------------------------------------

struct standin_viewer {
    object ob;
    object *owner;
    std::vector<long> *rows;       // in display order
    std::vector<long> *selection;  // in selection order
    std::vector<std::string> *log;  // "addrow 5", "enablerow 5 1", "deleterow 7", "redrawrow all", ...
    t_dictionary *made_from;       // the box dictionary it was made from, when made by a patcher
};

inline void *as_arg(long v) { return reinterpret_cast<void *>(static_cast<t_ptr_int>(v)); }
inline long from_arg(void *v) { return static_cast<long>(reinterpret_cast<t_ptr_int>(v)); }

inline void viewer_note(standin_viewer *v, const std::string &what) { v->log->push_back(what); }

inline void viewer_addrow(standin_viewer *v, void *row) {
    v->rows->push_back(from_arg(row));
    viewer_note(v, "addrow " + std::to_string(from_arg(row)));
}
inline void viewer_deleterow(standin_viewer *v, void *row) {
    std::erase(*v->rows, from_arg(row));
    std::erase(*v->selection, from_arg(row));
    viewer_note(v, "deleterow " + std::to_string(from_arg(row)));
}
inline void viewer_redrawrow(standin_viewer *v, void *row) {
    viewer_note(v, row ? "redrawrow " + std::to_string(from_arg(row)) : std::string("redrawrow all"));
}
inline void viewer_enablerow(standin_viewer *v, void *row, long flag) {
    viewer_note(v, "enablerow " + std::to_string(from_arg(row)) + " " + std::to_string(flag));
}
inline void viewer_enablecell(standin_viewer *v, symbol *column, void *row, long flag) {
    viewer_note(v, std::string("enablecell ") + (column ? column->name : "?") + " " +
                       std::to_string(from_arg(row)) + " " + std::to_string(flag));
}
inline void viewer_showrow(standin_viewer *v, void *row) { viewer_note(v, "showrow " + std::to_string(from_arg(row))); }
inline long viewer_getnumrows(standin_viewer *v) { return static_cast<long>(v->rows->size()); }
inline long viewer_selectedrowcount(standin_viewer *v) { return static_cast<long>(v->selection->size()); }
// A new null-ended array of the selected rows, freed with sysmem_freeptr; null when none.
inline void **viewer_getselectedrows(standin_viewer *v) {
    if (v->selection->empty()) return nullptr;
    auto **rows = reinterpret_cast<void **>(sysmem_newptrclear((v->selection->size() + 1) * sizeof(void *)));
    for (size_t i = 0; i < v->selection->size(); ++i) rows[i] = as_arg((*v->selection)[i]);
    return rows;
}
inline void viewer_makedataview(standin_viewer *v) { viewer_note(v, "makedataview"); }

inline void viewer_free(standin_viewer *v) {
    delete v->rows;
    delete v->selection;
    delete v->log;
    if (v->made_from) object_free(v->made_from);
}

inline qorclass *standin_viewer_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_fpviewer", nullptr, as_method(viewer_free), sizeof(standin_viewer), nullptr, 0);
        class_addattr(k, attr_offset_new("owner", gensym("object"), 0, nullptr, nullptr,
                                         offsetof(standin_viewer, owner)));
        class_addmethod(k, as_method(viewer_addrow), "addrow", ARG_DIRECT, 0);
        class_addmethod(k, as_method(viewer_deleterow), "deleterow", ARG_DIRECT, 0);
        class_addmethod(k, as_method(viewer_redrawrow), "redrawrow", ARG_DIRECT, 0);
        class_addmethod(k, as_method(viewer_enablerow), "enablerow", ARG_DIRECT, 0);
        class_addmethod(k, as_method(viewer_enablecell), "enablecell", ARG_DIRECT, 0);
        class_addmethod(k, as_method(viewer_showrow), "showrow", ARG_DIRECT, 0);
        class_addmethod(k, as_method(viewer_getnumrows), "getnumrows", ARG_DIRECT, 0);
        class_addmethod(k, as_method(viewer_selectedrowcount), "selectedrowcount", ARG_DIRECT, 0);
        class_addmethod(k, as_method(viewer_getselectedrows), "getselectedrows", ARG_DIRECT, 0);
        class_addmethod(k, as_method(viewer_makedataview), "makedataview", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

inline standin_viewer *make_standin_viewer() {
    auto *v = static_cast<standin_viewer *>(object_alloc(standin_viewer_class()));
    v->owner = nullptr;
    v->rows = new std::vector<long>;
    v->selection = new std::vector<long>;
    v->log = new std::vector<std::string>;
    v->made_from = nullptr;
    return v;
}

// --- The window patcher and its first view -------------------------------------------------------

struct standin_view {
    object ob;
    object *owner;
    long commandupdates;
};

inline void view_commandupdate(standin_view *v) { ++v->commandupdates; }

inline qorclass *standin_view_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_patcherview", nullptr, nullptr, sizeof(standin_view), nullptr, 0);
        class_addattr(k, attr_offset_new("owner", gensym("object"), 0, nullptr, nullptr,
                                         offsetof(standin_view, owner)));
        class_addmethod(k, as_method(view_commandupdate), "commandupdate", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

struct standin_patcher {
    object ob;
    t_dictionary *args;  // a clone of the dictionary it was made with
    char locked, enablehscroll, enablevscroll;
    double rect[4];
    object *firstview;
    standin_viewer *viewer;  // the box made last by "newobject"
    long shown;
};

// What the stand-in classes were made and asked for, shared by a test program.
struct window_record {
    bool refuse_patcher = false;  // "jpatcher" made with this set answers null
    bool refuse_box = false;      // "newobject" fails
    double rect[4] = {200., 100., 585., 380.};
    std::vector<standin_patcher *> patchers;  // alive
    long patchers_made = 0;
    std::vector<std::string> editors;  // "title|encoding|text" of each "jed"
    std::vector<object *> open_editors;  // freed by close_editors, as a closed window would be
    std::vector<std::string> reveals;  // "folder name" of each "revealinfinder" to a workspace
};

inline window_record &windows() {
    static window_record r;
    return r;
}

inline void patcher_free(standin_patcher *p) {
    std::erase(windows().patchers, p);
    if (p->viewer) object_free(p->viewer);
    if (p->firstview) object_free(p->firstview);
    if (p->args) object_free(p->args);
}

inline void patcher_vis(standin_patcher *p) { ++p->shown; }

// The patcher's "newobject": a box dictionary {"box": {...}} in, the box out.
inline long patcher_newobject(standin_patcher *p, symbol *, long argc, atom *argv, atom *rv) {
    if (windows().refuse_box || argc < 1 || argv[0].type != ATOM_OBJ) return -1;
    auto *wrapper = reinterpret_cast<t_dictionary *>(atom_getobj(argv));
    object *box = nullptr;
    if (dictionary_getdictionary(wrapper, gensym("box"), &box) != 0 || !box) return -1;
    standin_viewer *v = make_standin_viewer();
    v->made_from = dictionary_clone(reinterpret_cast<t_dictionary *>(box));
    if (p->viewer) object_free(p->viewer);
    p->viewer = v;
    atom_setobj(rv, v);
    return 0;
}

inline void *patcher_new(symbol *, long argc, atom *argv);

inline qorclass *standin_patcher_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("jpatcher", as_method(patcher_new), as_method(patcher_free), sizeof(standin_patcher),
                                nullptr, ARG_ATOMS, 0);
        class_addattr(k, attr_offset_new("locked", gensym("char"), 0, nullptr, nullptr,
                                         offsetof(standin_patcher, locked)));
        class_addattr(k, attr_offset_new("enablehscroll", gensym("char"), 0, nullptr, nullptr,
                                         offsetof(standin_patcher, enablehscroll)));
        class_addattr(k, attr_offset_new("enablevscroll", gensym("char"), 0, nullptr, nullptr,
                                         offsetof(standin_patcher, enablevscroll)));
        class_addattr(k, attr_offset_array_new("rect", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                               offsetof(standin_patcher, rect)));
        class_addattr(k, attr_offset_new("firstview", gensym("object"), 0, nullptr, nullptr,
                                         offsetof(standin_patcher, firstview)));
        class_addmethod(k, as_method(patcher_vis), "vis", ARG_DIRECT, 0);
        class_addmethod(k, as_method(patcher_newobject), "newobject", ARG_ATOMSRET, 0);
        // Takes the name from the patcher layer's own class, which start-up registered.
        hashtab_chuckkey(class_namespace_fromsym(gensym("nobox")), gensym("jpatcher"));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

inline void *patcher_new(symbol *, long argc, atom *argv) {
    if (windows().refuse_patcher) return nullptr;
    auto *p = static_cast<standin_patcher *>(object_alloc(standin_patcher_class()));
    p->args = nullptr;
    if (argc >= 1 && argv[0].type == ATOM_OBJ)
        p->args = dictionary_clone(reinterpret_cast<t_dictionary *>(atom_getobj(argv)));
    p->locked = p->enablehscroll = p->enablevscroll = -1;
    std::copy(std::begin(windows().rect), std::end(windows().rect), p->rect);
    auto *view = static_cast<standin_view *>(object_alloc(standin_view_class()));
    view->owner = nullptr;
    view->commandupdates = 0;
    p->firstview = &view->ob;
    p->viewer = nullptr;
    p->shown = 0;
    windows().patchers.push_back(p);
    ++windows().patchers_made;
    return p;
}

// --- The text editor and the workspace -----------------------------------------------------------

struct standin_editor {
    object ob;
    symbol *title;
    std::string *text;
    std::string *encoding;
    object *owner;                  // the object it was made for, or null
    std::vector<std::string> *log;  // "settext", "filename <name> <path>", "openwindow", "wclose", ...
    char scratch, visible, dirty;
    object *wind;
};

inline void editor_settext(standin_editor *e, const char *text, symbol *encoding) {
    *e->text = text ? text : "";
    *e->encoding = encoding ? encoding->name : "";
    e->log->push_back("settext");
}

inline void editor_filename(standin_editor *e, const char *name, void *path) {
    e->log->push_back(std::string("filename ") + (name ? name : "") + " " + std::to_string(from_arg(path)));
}
inline void editor_openwindow(standin_editor *e) { e->log->push_back("openwindow"); }
inline void editor_wclose(standin_editor *e) { e->log->push_back("wclose"); }
// A copy of the text, freed by the caller with sysmem_freeptr.
inline void editor_gettext(standin_editor *e, char **text) {
    *text = sysmem_newptr(static_cast<long>(e->text->size() + 1));
    std::memcpy(*text, e->text->c_str(), e->text->size() + 1);
}

// Each editor is recorded when its title is set (the last step of showing it).
inline t_qor_err editor_settitle(standin_editor *e, void *, long argc, atom *argv) {
    e->title = argc > 0 ? atom_getsym(argv) : nullptr;
    windows().editors.push_back(std::string(e->title ? e->title->name : "") + "|" + *e->encoding + "|" + *e->text);
    return 0;
}

inline void editor_free(standin_editor *e) {
    delete e->text;
    delete e->encoding;
    delete e->log;
    std::erase(windows().open_editors, &e->ob);
}

inline void *editor_new(object *owner, t_atom_long flags);

inline qorclass *standin_editor_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("standin_editor", as_method(editor_new), as_method(editor_free), sizeof(standin_editor), nullptr,
                                ARG_DIRECT, 0);
        class_addattr(k, attr_offset_new("title", gensym("symbol"), 0, nullptr, as_method(editor_settitle),
                                         offsetof(standin_editor, title)));
        class_addmethod(k, as_method(editor_settext), "settext", ARG_DIRECT, 0);
        class_addmethod(k, as_method(editor_filename), "filename", ARG_DIRECT, 0);
        class_addmethod(k, as_method(editor_openwindow), "openwindow", ARG_DIRECT, 0);
        class_addmethod(k, as_method(editor_wclose), "wclose", ARG_DIRECT, 0);
        class_addmethod(k, as_method(editor_gettext), "gettext", ARG_DIRECT, 0);
        class_addattr(k, attr_offset_new("scratch", gensym("char"), 0, nullptr, nullptr,
                                         offsetof(standin_editor, scratch)));
        class_addattr(k, attr_offset_new("visible", gensym("char"), 0, nullptr, nullptr,
                                         offsetof(standin_editor, visible)));
        class_addattr(k, attr_offset_new("dirty", gensym("char"), 0, nullptr, nullptr,
                                         offsetof(standin_editor, dirty)));
        class_addattr(k, attr_offset_new("wind", gensym("object"), 0, nullptr, nullptr,
                                         offsetof(standin_editor, wind)));
        class_register(gensym("nobox"), k);
        file_under_nobox_name(k, "jed");  // in place of the program's text editor
        return k;
    }();
    return c;
}

// Made as the text editor is: the owner (or null) and flags, as a direct call.
inline void *editor_new(object *owner, t_atom_long) {
    auto *e = static_cast<standin_editor *>(object_alloc(standin_editor_class()));
    e->title = nullptr;
    e->text = new std::string;
    e->encoding = new std::string;
    e->owner = owner;
    e->log = new std::vector<std::string>;
    e->scratch = e->visible = e->dirty = 0;
    e->wind = nullptr;
    windows().open_editors.push_back(&e->ob);
    return e;
}

inline void close_editors() {
    while (!windows().open_editors.empty()) object_free(windows().open_editors.back());
}

struct standin_workspace {
    object ob;
};

inline void workspace_reveal(standin_workspace *, void *folder, const char *name) {
    windows().reveals.push_back(std::to_string(from_arg(folder)) + " " + (name ? name : ""));
}

inline void *workspace_new(symbol *, long, atom *);

inline qorclass *standin_workspace_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("workspace", as_method(workspace_new), nullptr, sizeof(standin_workspace), nullptr,
                                ARG_ATOMS, 0);
        class_addmethod(k, as_method(workspace_reveal), "revealinfinder", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

inline void *workspace_new(symbol *, long, atom *) { return object_alloc(standin_workspace_class()); }

// --- Alerts ----------------------------------------------------------------------------------------

// The window layer's alerts: each is recorded as "message|explanation|button1|button2|button3" and
// answered with the button number the test chose. Installed for a scope; the application's own
// tables come back afterwards.
class standin_alerts final : public interface_wind {
public:
    long answer = 1;
    std::vector<std::string> shown;

    standin_alerts() { set_wind_interface(this); }
    ~standin_alerts() { register_qorcore_interface(); }
    standin_alerts(const standin_alerts &) = delete;
    standin_alerts &operator=(const standin_alerts &) = delete;

    long wind_advise_explain(object *, const char *message, const char *explanation, const char *button1,
                             const char *button2, const char *button3) override {
        auto text = [](const char *t) { return std::string(t ? t : ""); };
        shown.push_back(text(message) + "|" + text(explanation) + "|" + text(button1) + "|" + text(button2) + "|" +
                        text(button3));
        return answer;
    }
    void wind_clean(object *) override {}
    void *wind_allclean() override { return nullptr; }
    void wind_quit() override {}
};

// Registers every stand-in class (once).
inline void install_window_standins() {
    standin_viewer_class();
    standin_view_class();
    standin_patcher_class();
    standin_editor_class();
    standin_workspace_class();
}

}  // namespace qor::test
