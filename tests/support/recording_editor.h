// A text editor implementation for the tests: a "nobox" class answering the
// editor protocol of the text editor object ("jed"), which keeps the text it
// is given and records every message it receives, one line each
// ("settext hello", "setrect 1 2 3 4", "vis", ...). It is filed under the
// names the text editor object makes its implementation by
// ("jed_juce_editor", and "ced_web_editor" for the web-page editor), so a
// "jed" made while it is installed drives it.
//
// Its window (attribute "wind", made with the editor unless the test says
// otherwise) is a "recording_window" that notes the external-editor road
// ("openexternaleditor", "showinfinder") in the same log.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qor/qor.h"
#include "nobox_names.h"
#include "probe_objects.h"
#include "qor/qor_jfont.h"

namespace qor::test {

struct recording_editor {
    object ob;
    object *jed;
    object *owner;
    object *wind;
    std::string *text;
    double rect[4];
    char has_rect;
};

struct recording_window {
    object ob;
    char fullscreen;
};

struct editor_recording {
    std::vector<std::string> log;          // every message, in order
    std::vector<recording_editor *> made;  // alive
    bool make_window = true;                // new editors get a window
    long enabled = 1;                       // the answer of every "..._enable"
    // The save-as dialog's choice: "windsaveas" saves the jed there.
    std::string saveas_name;
    t_path saveas_path = 0;
    // "windsave" saves the jed under its own name, as its window does.
    bool windsave_saves = false;

    bool heard(const std::string &line) const {
        for (const std::string &l : log)
            if (l == line) return true;
        return false;
    }
    long count(const std::string &line) const {
        long n = 0;
        for (const std::string &l : log) n += l == line;
        return n;
    }
    // The lines that begin with the selector.
    std::vector<std::string> lines(const std::string &selector) const {
        std::vector<std::string> out;
        for (const std::string &l : log)
            if (l == selector || l.rfind(selector + " ", 0) == 0) out.push_back(l);
        return out;
    }
    recording_editor *last() const { return made.empty() ? nullptr : made.back(); }
};

inline editor_recording &editor_record() {
    static editor_recording r;
    return r;
}

namespace recording_editor_impl {

inline void note(const std::string &line) { editor_record().log.push_back(line); }

inline std::string number(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

inline qorclass *window_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("recording_window", as_method(+[]() -> void * { return nullptr; }),
                                nullptr, sizeof(recording_window), nullptr, 0);
        class_addmethod(k, as_method(+[](recording_window *) { note("window openexternaleditor"); }),
                        "openexternaleditor", ARG_DIRECT, 0);
        class_addmethod(k, as_method(+[](recording_window *) { note("window showinfinder"); }),
                        "showinfinder", ARG_DIRECT, 0);
        class_addmethod(k, as_method(+[](recording_window *) -> void * { return (void *)1; }),
                        "externaleditor_enabled", ARG_DIRECT, 0);
        class_addattr(k, attr_offset_new("fullscreen", gensym("char"), 0, nullptr, nullptr,
                                         offsetof(recording_window, fullscreen)));
        return k;
    }();
    return c;
}

inline void editor_free(recording_editor *e) {
    note("free");
    delete e->text;
    if (e->wind) object_free(e->wind);
    std::erase(editor_record().made, e);
}

// Messages that only need noting.
inline void plain(recording_editor *, symbol *) {}

template <int kind>
void *editor_new(object *jed, object *owner);

#define QOR_RECORDED(name) \
    +[](recording_editor *) { note(name); }

// Kind 0 is filed as the toolkit editor, 1 as the web-page editor.
inline qorclass *make_editor_class(const char *name, method maker) {
    {
        qorclass *k = class_new(name, maker, as_method(editor_free), sizeof(recording_editor), nullptr,
                                ARG_DIRECT, 0);
        auto add = [k](auto fn, const char *name) { class_addmethod(k, as_method(fn), name, ARG_DIRECT, 0); };
        add(QOR_RECORDED("vis"), "vis");
        add(QOR_RECORDED("invis"), "invis");
        add(QOR_RECORDED("normalize"), "normalize");
        add(QOR_RECORDED("clearerrors"), "clearerrors");
        add(QOR_RECORDED("reconstructeditor"), "reconstructeditor");
        add(QOR_RECORDED("updatecolors"), "updatecolors");
        add(QOR_RECORDED("errorstatuschanged"), "errorstatuschanged");
        add(QOR_RECORDED("wclose"), "wclose");
        add(QOR_RECORDED("setsavepoint"), "setsavepoint");
        add(+[](recording_editor *e) {
            note("windsave");
            if (!editor_record().windsave_saves) return;
            symbol *name = object_attr_getsym(e->jed, gensym("filename"));
            t_path path = 0;
            object_method(e->jed, gensym("getpath"), &path);
            if (name && name->name[0])
                object_method(e->jed, gensym("saveto"), name->name, reinterpret_cast<void *>(static_cast<t_ptr_int>(path)));
        }, "windsave");
        add(QOR_RECORDED("updatetitle"), "updatetitle");
        add(QOR_RECORDED("find"), "find");
        add(QOR_RECORDED("findnext"), "findnext");
        add(QOR_RECORDED("findprev"), "findprev");
        add(QOR_RECORDED("finddone"), "finddone");
        add(QOR_RECORDED("cut"), "cut");
        add(QOR_RECORDED("copy"), "copy");
        add(QOR_RECORDED("paste"), "paste");
        add(QOR_RECORDED("clear"), "clear");
        add(QOR_RECORDED("selectall"), "selectall");
        add(QOR_RECORDED("undo"), "undo");
        add(QOR_RECORDED("redo"), "redo");
        for (const char *enabler : {"undo_enable", "redo_enable", "copy_enable", "paste_enable", "selectall_enable"})
            add(+[](recording_editor *) -> void * {
                return reinterpret_cast<void *>(static_cast<t_ptr_int>(editor_record().enabled));
            }, enabler);
        add(+[](recording_editor *e) {
            note("windsaveas");
            const editor_recording &r = editor_record();
            if (!r.saveas_name.empty())
                object_method(e->jed, gensym("saveto"), const_cast<char *>(r.saveas_name.c_str()),
                              reinterpret_cast<void *>(static_cast<t_ptr_int>(r.saveas_path)));
        }, "windsaveas");
        add(+[](recording_editor *e, const char *text) {
            *e->text = text ? text : "";
            note(std::string("settext ") + *e->text);
        }, "settext");
        add(+[](recording_editor *e, const char *text) {
            *e->text += text ? text : "";
            note(std::string("inserttext ") + (text ? text : ""));
        }, "inserttext");
        add(+[](recording_editor *e, char **out) {
            if (!out) return;
            *out = static_cast<char *>(sysmem_newptr(static_cast<long>(e->text->size() + 1)));
            if (*out) std::memcpy(*out, e->text->c_str(), e->text->size() + 1);
        }, "gettext");
        add(+[](recording_editor *e, double *r) -> void * {
            if (!e->has_rect || !r) return nullptr;
            std::memcpy(r, e->rect, sizeof e->rect);
            return reinterpret_cast<void *>(1);
        }, "getrect");
        add(+[](recording_editor *e, double *r) {
            std::memcpy(e->rect, r, sizeof e->rect);
            e->has_rect = 1;
            note("setrect " + number(r[0]) + " " + number(r[1]) + " " + number(r[2]) + " " + number(r[3]));
        }, "setrect");
        add(+[](recording_editor *, const char *chars) {
            note(std::string("setnewlinechars ") + (chars ? chars : ""));
        },
            "setnewlinechars");
        add(+[](recording_editor *, t_dictionary *d) {
            const char *msg = nullptr;
            const bool has = d && dictionary_getstring(d, gensym("msg"), &msg) == 0 && msg;
            note(std::string("addannotation ") + (has ? msg : ""));
        }, "addannotation");
        add(+[](recording_editor *, t_ptr_int line) { note("selectline " + std::to_string(line)); }, "selectline");
        add(+[](recording_editor *, t_ptr_int a, t_ptr_int b) {
            note("scroll " + std::to_string(a) + " " + std::to_string(b));
        }, "scroll");
        add(+[](recording_editor *, t_jfont *f) {
            note(std::string("setfont ") + (f ? jfont_get_family(f)->name : "(none)") + " " +
                 number(f ? jfont_get_font_size(f) : 0) + " " + std::to_string(f ? jfont_get_weight(f) : 0) +
                 std::to_string(f ? jfont_get_slant(f) : 0));
        }, "setfont");
        add(+[](recording_editor *, void **out) {
            note("getcomponent");
            if (out) *out = nullptr;
        }, "getcomponent");
        class_addattr(k, attr_offset_new("wind", gensym("object"), 0, nullptr, nullptr,
                                         offsetof(recording_editor, wind)));
        // The program's own class, filed first, gives the name way.
        release_nobox_name(name);
        class_register(gensym("nobox"), k);
        return k;
    }
}

// Filed under both implementation names; the preference "usewebeditor"
// chooses which one a new text editor makes.
inline qorclass *editor_class(int kind) {
    static qorclass *const c[2] = {make_editor_class("jed_juce_editor", as_method(editor_new<0>)),
                                   make_editor_class("ced_web_editor", as_method(editor_new<1>))};
    return c[kind];
}

#undef QOR_RECORDED

template <int kind>
void *editor_new(object *jed, object *owner) {
    auto *e = static_cast<recording_editor *>(object_alloc(editor_class(kind)));
    e->jed = jed;
    e->owner = owner;
    e->text = new std::string;
    e->has_rect = 0;
    e->wind = nullptr;
    if (editor_record().make_window) {
        auto *w = static_cast<recording_window *>(object_alloc(window_class()));
        w->fullscreen = 0;
        e->wind = &w->ob;
    }
    editor_record().made.push_back(e);
    note("new");
    return e;
}

}  // namespace recording_editor_impl

// Files the recording editor (once per process) and empties the record.
inline editor_recording &install_recording_editor() {
    recording_editor_impl::editor_class(0);
    editor_recording &r = editor_record();
    r.log.clear();
    r.make_window = true;
    r.enabled = 1;
    r.saveas_name.clear();
    r.saveas_path = 0;
    r.windsave_saves = false;
    return r;
}

}  // namespace qor::test
