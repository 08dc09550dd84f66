// The object search results controller: see object_search.h. A search field
// hands it the list to refresh ("setview") and the object whose
// notifications it follows ("attach"); that object's "searchtext"
// notification carries the new text.
#include "content/browser/object_search.h"

#include <cstdio>
#include <string>

#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace qor::content::object_search_detail {

// Answers a result list's questions about its rows from one piece of state, the last search text.
// The text arrives as a "searchtext" notification, is stored on the object, and the view is then
// told to refresh; the row text is built from it when the list asks for a row. The object followed
// for notifications is swapped by attach, and is freed together with this controller. Registration
// has to come before creation, because the constructor returns null until the class pointer is
// set.
symbol *qsym(const char *s) { return gensym(s); }

struct t_objectsearch {
    object ob;
    object *attached;  // owned: freed with this object
    long attachstate;
    symbol *key;
    void *reserved1;
    void *reserved2;
    // Borrowed: set by "setview", sent "refresh" on new text, and not freed here.
    object *view;
    void *reserved3;
    // Starts as the empty symbol, and null notification data resets it to that.
    symbol *searchtext;
};

qorclass *g_class = nullptr;

// The placeholder word of each of the first rows; later rows read "quack".
const char *row_word(long row) {
    static const char *const kWords[] = {"bleep", "honk", "whirr"};
    return row >= 0 && row < 3 ? kWords[row] : "quack";
}

void themecolour(const char *name, t_jrgba *out) {
    if (!out) return;
    t_jrgba off{};
    // A nonzero result means the name gave no colour, so opaque black is used. The second colour
    // the call fills in is not read.
    if (jcolor_getcolor(qsym(name), out, &off) != 0) *out = t_jrgba{0, 0, 0, 1};
}

void *objectsearch_new(symbol *, long, atom *) {
    if (!g_class) return nullptr;
    auto *x = static_cast<t_objectsearch *>(object_alloc(g_class));
    if (x) x->searchtext = qsym("");
    return x;
}

void detach(t_objectsearch *x) {
    if (!x->attached) return;
    object_detach_byptr(x, x->attached);
    x->attached = nullptr;
    x->attachstate = 0;
}

void objectsearch_free(t_objectsearch *x) {
    // Taken before detach(), which clears the field. Detaching first also means this object no
    // longer listens when the target is freed.
    object *attached = x->attached;
    detach(x);
    if (attached) object_free(attached);
}

void objectsearch_attach(t_objectsearch *x, object *target) {
    // The old target is let go even when the new one is null, so attaching null simply stops the
    // following.
    detach(x);
    if (!target) return;
    if (object_attach_byptr(x, target) == 0) {
        x->attached = target;
        x->attachstate = 1;
    }
}

void objectsearch_setview(t_objectsearch *x, object *view) { x->view = view; }

t_qor_err objectsearch_notify(t_objectsearch *x, symbol *, symbol *msg, void *sender, void *data) {
    if (msg == qsym("free")) {
        // The target is going away by itself. Clearing the pointer here keeps objectsearch_free
        // from freeing it a second time.
        if (sender == x->attached) {
            object_detach_byptr(x, x->attached);
            x->attached = nullptr;
            x->attachstate = 0;
        }
        // Drops the borrowed pointer, so a later "searchtext" does not send "refresh" to a freed
        // view.
        if (sender == x->view) x->view = nullptr;
    } else if (msg == qsym("searchtext")) {
        // Stored before the refresh, since the rows the view then asks for are built from this
        // field.
        x->searchtext = data ? static_cast<symbol *>(data) : qsym("");
        if (x->view) object_method(x->view, qsym("refresh"));
    }
    return 0;
}

void objectsearch_getrowheight(t_objectsearch *, long *h) {
    if (h) *h = 22;
}

void objectsearch_nothing_row(t_objectsearch *, long) {}

void objectsearch_getitem(t_objectsearch *x, long row, long, const char **name, const char **filename,
                          const char **info, char *) {
    // One buffer for every row: each call overwrites the text of the last.
    static std::string buffer;
    // With the search text "abc", row 0 reads "bleep_abc" and row 2 "whirr_abc". The pointer
    // handed out lasts until the next call, for whichever controller.
    buffer = std::string(row_word(row)) + "_" + (x->searchtext ? x->searchtext->name : "");
    if (name) *name = buffer.c_str();
    if (filename) *filename = "";
    if (info) *info = "";
}

void objectsearch_count(t_objectsearch *, long *n) {
    if (n) *n = 3;
}

void objectsearch_itemcolors(t_objectsearch *, long row, long selected, t_jrgba *bg, t_jrgba *border,
                             t_jrgba *text) {
    themecolour(row % 2 ? "objectsearch_results_darkrowbg" : "objectsearch_results_lightrowbg", bg);
    if (border) {
        // An unselected row gets a fully transparent border instead of no answer, so the caller's
        // colour is always set.
        if (selected)
            themecolour("patcher_box_selection", border);
        else
            *border = t_jrgba{0, 0, 0, 0};
    }
    themecolour("objectsearch_results_textcolor", text);
}

void objectsearch_getdrag(t_objectsearch *, long, object **out) {
    if (out) *out = nullptr;
}

void objectsearch_previewcomponent(t_objectsearch *, long, void **out) {
    if (out) *out = nullptr;
}

void objectsearch_rowfilename(t_objectsearch *, long, const char **out) {
    if (out) *out = "";
}


void register_class() {
    // A second call keeps the first class. The pointer is set last, after the methods are added.
    if (g_class) return;
    qorclass *c = class_new("objectsearch", as_method(objectsearch_new), as_method(objectsearch_free),
                            sizeof(t_objectsearch), nullptr, ARG_ATOMS, 0);
    if (!c) return;
    class_addmethod(c, as_method(objectsearch_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(objectsearch_attach), "attach", ARG_DIRECT, 0);
    class_addmethod(c, as_method(objectsearch_setview), "setview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(objectsearch_getrowheight), "results_getrowheight", ARG_DIRECT, 0);
    class_addmethod(c, as_method(objectsearch_nothing_row), "results_itemdblclick", ARG_DIRECT, 0);
    class_addmethod(c, as_method(objectsearch_getitem), "results_getitem", ARG_DIRECT, 0);
    class_addmethod(c, as_method(objectsearch_count), "results_count", ARG_DIRECT, 0);
    class_addmethod(c, as_method(objectsearch_itemcolors), "results_itemcolors", ARG_DIRECT, 0);
    class_addmethod(c, as_method(objectsearch_nothing_row), "results_itemselected", ARG_DIRECT, 0);
    class_addmethod(c, as_method(objectsearch_getdrag), "results_getdrag", ARG_DIRECT, 0);
    class_addmethod(c, as_method(objectsearch_previewcomponent), "results_previewcomponent", ARG_DIRECT, 0);
    class_addmethod(c, as_method(objectsearch_rowfilename), "results_rowfilename", ARG_DIRECT, 0);
    class_register(qsym("nobox"), c);
    g_class = c;
}

}  // namespace qor::content::object_search_detail

extern "C" void objectsearch_initclass(void) { qor::content::object_search_detail::register_class(); }
