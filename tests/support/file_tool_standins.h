// Stand-ins for the file tools of a patcher:
// - a text window filed as "jed" ("nobox") in place of the program's text
//   editor, which records its title, the text inserted into it
//   ("inserttext" with a text and an encoding) and its dirty flag; the
//   windows made stay listed until freed;
// - a choose-folder dialog answering a given folder (or cancelled), which
//   counts how often it was asked; folder_dialog_scope installs it and puts
//   the application's tables back when it ends.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "nobox_names.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "qor/qor_interfaces.hpp"

namespace qor::test {

struct text_window {
    object ob;
    symbol *title;
    char dirty;
    std::string *text;
    std::string *encodings;  // the encoding of every insertion, one per line
};

inline std::vector<object *> &text_windows() {
    static std::vector<object *> made;
    return made;
}

namespace text_window_standin {

inline void window_free(text_window *w) {
    delete w->text;
    delete w->encodings;
    std::erase(text_windows(), &w->ob);
}

inline void window_inserttext(text_window *w, const char *text, symbol *encoding) {
    *w->text += text ? text : "";
    *w->encodings += std::string(encoding ? encoding->name : "(none)") + "\n";
}

// "settext" (text, encoding): the window's text, replaced.
inline void window_settext(text_window *w, const char *text, symbol *encoding) {
    w->text->clear();
    window_inserttext(w, text, encoding);
}

inline void *window_new(symbol *, long, atom *);

inline qorclass *window_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("standin_text_window", as_method(window_new), as_method(window_free), sizeof(text_window), nullptr,
                                ARG_ATOMS, 0);
        class_addattr(k, attr_offset_new("title", gensym("symbol"), 0, nullptr, nullptr, offsetof(text_window, title)));
        class_addattr(k, attr_offset_new("dirty", gensym("char"), 0, nullptr, nullptr, offsetof(text_window, dirty)));
        class_addmethod(k, as_method(window_inserttext), "inserttext", ARG_DIRECT, 0);
        class_addmethod(k, as_method(window_settext), "settext", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        file_under_nobox_name(k, "jed");  // in place of the program's text editor
        return k;
    }();
    return c;
}

inline void *window_new(symbol *, long, atom *) {
    auto *w = static_cast<text_window *>(object_alloc(window_class()));
    w->title = gensym("");
    w->dirty = 1;  // a new window holds unsaved text until told otherwise
    w->text = new std::string;
    w->encodings = new std::string;
    text_windows().push_back(&w->ob);
    return w;
}

}  // namespace text_window_standin

inline void install_text_window() { text_window_standin::window_class(); }

inline text_window *as_text_window(object *o) { return reinterpret_cast<text_window *>(o); }

// Frees every text window still open.
inline void close_text_windows() {
    while (!text_windows().empty()) object_free(text_windows().back());
}

// The choose-folder dialog: answers the folder it was given, or reports a
// cancel when that is 0. Only the folder question is played.
class folder_dialog final : public interface_dialog {
public:
    explicit folder_dialog(t_path answer) : answer_(answer) {}
    short open_dialog(char *, t_path *, t_fourcc *, const t_fourcc *, short) override { return 1; }
    void *saveas_promptset(const char *) override { return nullptr; }
    void saveas_autoextension(bool) override {}
    void saveas_setselectedtype(t_fourcc) override {}
    short saveasdialog_extended(char *, t_path *, t_fourcc *, const t_fourcc *, short) override { return 1; }
    short saveasdialog_extended_filetypelist(char *, t_path *, t_filetype *, t_filetypelist *) override { return 1; }
    short getfolder(t_path *path) override {
        ++asked;
        if (!answer_) return 1;
        if (path) *path = answer_;
        return 0;
    }
    void dialog_setkey(t_fourcc) override {}
    int asked = 0;

private:
    t_path answer_;
};

class folder_dialog_scope {
public:
    explicit folder_dialog_scope(folder_dialog *dialog) { set_dialog_interface(dialog); }
    ~folder_dialog_scope() { register_qorcore_interface(); }
    folder_dialog_scope(const folder_dialog_scope &) = delete;
    folder_dialog_scope &operator=(const folder_dialog_scope &) = delete;
};

}  // namespace qor::test
