/*
 * Shows the rows of a console in a patcher box and takes messages back into that console, under
 * two classes that share one record and most methods. Each box owns a model that filters the
 * console's rows and a component that draws them; the console reports changes by notification,
 * which update the model first and the component after it. The component belongs to the patcher
 * view and can vanish at any time, so it is reached through a JUCE SafePointer, and each use has
 * to allow for null. The console is either the box's own or the program's shared one, and the
 * model must never outlive it.
 */
#include "editor/console/viewer_box.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/console/qorwindow.h"
#include "editor/console/list_view.h"
#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"
#include "platform/desktop.h"
#include "qor/qor_atomtext.h"
#include "qor/qor_collectives.h"
#include "qor/qor_colors.h"
#include "qor/qor_dialogs.h"
#include "qor/qor_jgraphics.h"
#include "qor/qor_popupmenu.h"

using qor::kernel::as_method;

namespace qor::editor::console {

namespace {

qorclass *g_viewer_class = nullptr;
qorclass *g_messageview_class = nullptr;

using SafeComponent = juce::Component::SafePointer<EventViewerComponent>;

constexpr t_fourcc kTextType = 0x54455854;  // 'TEXT'

// Ties an attribute name to its field and its theme colour. The one table drives the attributes in
// add_common and the loading and linking in vb_build, so a new colour needs one more line here.
struct colour_field {
    const char *attr;
    t_jrgba t_qorviewerbox::*field;
    const char *theme;  // taken at creation and linked; null for none
};

// In the order of the record.
const colour_field kColours[] = {
    {"bgcolor", &t_qorviewerbox::bgcolor, "inspector_background"},
    {"stripe2", &t_qorviewerbox::stripe2, "refbar_stripe2"},
    {"errorbg1", &t_qorviewerbox::errorbg1, "qorwindow_errorbackground"},
    {"errorbg2", &t_qorviewerbox::errorbg2, "qorwindow_errorbackground2"},
    {"warntext", &t_qorviewerbox::warntext, "qorwindow_warningtext"},
    {"bugtext", &t_qorviewerbox::bugtext, "qorwindow_bugtext"},
    {"warnbg1", &t_qorviewerbox::warnbg1, "qorwindow_warningbackground1"},
    {"warnbg2", &t_qorviewerbox::warnbg2, "qorwindow_warningbackground2"},
    {"selectionbg", &t_qorviewerbox::selectionbg, "qorwindow_selection_background"},
    {"posttext", &t_qorviewerbox::posttext, "qorwindow_posttext"},
    {"postobject", &t_qorviewerbox::postobject, "qorwindow_postobject"},
    {"hilitetext", &t_qorviewerbox::hilitetext, "qorwindow_postobject_hilite"},
    {"errortext", &t_qorviewerbox::errortext, "qorwindow_errortext"},
};

// The console is kept as a plain object and cast where its rows are needed; the result is null
// when the box has no console.
t_qorwindow *console_of(t_qorviewerbox *x) { return reinterpret_cast<t_qorwindow *>(x->console); }

// A missing or empty name gives Arial and a size of zero or less gives 12, so a font always
// results.
juce::Font make_font(symbol *name, double size) {
    const juce::String family = name && name->name[0] ? juce::String::fromUTF8(name->name) : juce::String("Arial");
    return juce::Font(family, static_cast<float>(size > 0 ? size : 12.0), juce::Font::plain);
}

t_jrgba theme_colour(const char *name) {
    // Opaque black stands if the lookup leaves the colours unset.
    t_jrgba on{0, 0, 0, 1}, off{0, 0, 0, 1};
    jcolor_getcolor(S(name), &on, &off);
    return on;
}

// The post type of the visible row at the index; past the rows, 0.
int type_at(t_qorviewerbox *x, t_atom_long index) {
    // The index comes from the list and may be stale, so a missing model or row counts as an
    // ordinary row and not as an error.
    const t_postrow *row = x->model ? x->model->rowAt(static_cast<int>(index)) : nullptr;
    return row ? row->type : 0;
}

// The console allocates the text; it is copied and freed here. No rows give an empty string, which
// callers take to mean that there is nothing to copy or save.
std::string text_of(const std::vector<t_postrow *> &rows) {
    if (rows.empty()) return {};
    char *text = qorwindow_gettext(const_cast<t_postrow **>(rows.data()), static_cast<long>(rows.size()));
    std::string s = text ? text : "";
    if (text) sysmem_freeptr(text);
    return s;
}

void put_on_clipboard(const std::string &text) {
    // An empty text leaves the clipboard's present content alone.
    if (!text.empty()) systemclip_puttext(text.c_str(), static_cast<long>(text.size()));
}

std::string selected_text(t_qorviewerbox *x) {
    std::vector<t_postrow *> rows;
    qorviewerbox_makeselectedarray(x, rows);
    return text_of(rows);
}

// --- Methods -----------------------------------------------------------------------------------

void vb_background(t_qorviewerbox *x, t_atom_long index, t_jrgba *out) {
    if (!out) return;
    const bool odd = (index % 2) != 0;
    switch (type_at(x, index)) {
        case 1: *out = odd ? x->errorbg2 : x->errorbg1; break;
        case 2:
        case 3: *out = odd ? x->warnbg2 : x->warnbg1; break;
        default: *out = odd ? x->stripe2 : x->bgcolor; break;
    }
}

// The text colour of ordinary rows (a message view's "textcolor" lives there).
void vb_textcolor(t_qorviewerbox *x, t_atom_long index, t_jrgba *out) {
    if (!out) return;
    switch (type_at(x, index)) {
        case 1: *out = x->errortext; break;
        case 2: *out = x->warntext; break;
        case 3: *out = x->bugtext; break;
        default: *out = x->posttext; break;
    }
}

// Either result may be null when the caller wants just one. The highlight is the same for every
// type, while the name follows the type.
void vb_name_textcolor(t_qorviewerbox *x, t_atom_long index, t_jrgba *name, t_jrgba *hilite) {
    if (name) {
        switch (type_at(x, index)) {
            case 1: *name = x->errortext; break;
            case 2: *name = x->warntext; break;
            case 3: *name = x->bugtext; break;
            default: *name = x->postobject; break;
        }
    }
    if (hilite) *hilite = x->hilitetext;
}

void vb_rowdoubleclicked(t_qorviewerbox *x, t_atom_long index) {
    if (t_postrow *row = x->model ? x->model->rowAt(static_cast<int>(index)) : nullptr) postrow_reveal(row);
}

// Parses the row's text and sends it out again as a message: "1 2 3" goes out as a list, and "foo
// 1 2" as foo with the arguments 1 and 2. A first atom of another type sends nothing.
void mv_rowdoubleclicked(t_messageview *x, t_atom_long index) {
    t_postrow *row = x->v.model ? x->v.model->rowAt(static_cast<int>(index)) : nullptr;
    if (!row || !row->text) return;
    long ac = 0;
    atom *av = nullptr;
    if (atom_setparse(&ac, &av, row->text) != 0 || ac <= 0 || !av) {
        // The parse may have allocated atoms even when it gives nothing to send.
        if (av) sysmem_freeptr(av);
        return;
    }
    // The outlet calls take a short count, so a longer text is cut at 32767 atoms.
    const short n = static_cast<short>(std::min<long>(ac, 32767));
    if (av[0].type == ATOM_LONG || av[0].type == ATOM_FLOAT)
        outlet_list(x->outlet, nullptr, n, av);
    else if (av[0].type == ATOM_SYM)
        outlet_anything(x->outlet, av[0].value.w_sym, static_cast<short>(n - 1), av + 1);
    sysmem_freeptr(av);
}

// Commands such as copy depend on the selection, so the controller is told to check them again.
void vb_selectionchanged(t_qorviewerbox *x) {
    if (x->controller) object_method(x->controller, S("refreshcommands"));
}

void vb_focus(t_qorviewerbox *x, char on) {
    x->focused = on;
    jbox_redraw(&x->box);
}
void vb_focusgained(t_qorviewerbox *x) { vb_focus(x, 1); }
void vb_focuslost(t_qorviewerbox *x) { vb_focus(x, 0); }

// Marks an object in the front patcher and unmarks the one before, so at most one is remembered as
// tinged. A null object just removes the mark. Without a controller, a root view or a current tab
// nothing changes, not even the remembered object.
void vb_tinge(t_qorviewerbox *x, object *o) {
    if (!x->controller || o == x->tinged) return;
    object *root = nullptr;
    object_method(x->controller, S("rootpatcherview"), &root);
    if (!root) return;
    object *view = nullptr;
    object_method(x->controller, S("currenttabpatcherview"), &view);
    if (!view) return;
    object *patcher = nullptr;
    object_method(view, S("getpatcher"), &patcher);
    // The old mark fades before the new one is set, because its handle is about to be overwritten.
    if (x->tinged) object_method(view, S("fadetinge"), x->tingehandle, reinterpret_cast<void *>(-1));
    x->tinged = nullptr;
    x->tingehandle = nullptr;
    // Objects in another patcher than the one in the current tab are not marked; the box then
    // remembers none.
    if (o && object_patcher(o) == patcher) {
        atom a;
        atom_setobj(&a, o);
        x->tingehandle = object_method(view, S("tinge"), reinterpret_cast<void *>(1), &a, nullptr, nullptr, nullptr,
                                       reinterpret_cast<void *>(1));
        x->tinged = o;
    }
}

// An empty list is skipped, since its last row would be -1.
void vb_scrolltoend(t_qorviewerbox *x) {
    EventViewerComponent *c = viewerbox_component(x);
    if (!c) return;
    juce::IrregularListBox &list = c->getListBox();
    if (list.getNumRows() > 0) list.scrollToEnsureRowIsOnscreen(list.getNumRows() - 1);
}

// Asks the console to clear itself and leaves the model alone: the console's "clear" notification
// comes back to vb_notify, which updates the rows.
void vb_clear(t_qorviewerbox *x) {
    if (x->console) object_method(x->console, S("clear"));
}

void vb_contextmenu(t_qorviewerbox *x, t_postrow *row, t_atom_long sx, t_atom_long sy) {
    if (!x->showcontextmenu) return;
    // Taken before the menu opens, because the selected rows may be gone by the time an item is
    // chosen.
    const std::string text = selected_text(x);
    const std::vector<viewer_menu_item> items = viewerbox_menu_items(x, row, text);
    if (items.empty()) return;
    t_jpopupmenu *menu = jpopupmenu_create();
    if (!menu) return;
    jpopupmenu_setstandardstyle(menu, 1, 0, 0);
    for (const viewer_menu_item &item : items) jpopupmenu_additem(menu, item.id, item.text.c_str(), nullptr, 0, 0, nullptr);
    // The rectangle ends at the click: for sy of 200 it covers 190 to 200, so a menu placed below
    // it opens at the mouse.
    const t_rect at{static_cast<double>(sx), static_cast<double>(sy - 10), 10, 10};
    const int chosen = jpopupmenu_popup_belowrect(menu, at, 0);
    jpopupmenu_destroy(menu);
    if (chosen <= 0) return;
    // The patch runs on while the menu is open: the row may have left the
    // console meanwhile (cleared, deleted, or the oldest rows dropped), and
    // then only the text taken before is still at hand.
    const bool shown = row && x->model &&
                       std::find(x->model->visibleRows().begin(), x->model->visibleRows().end(), row) !=
                           x->model->visibleRows().end();
    // The row is compared by address and never followed, as it may be freed. Here the copy item is
    // found by its text, because its id is 10 in a menu for a live sender and 6 otherwise.
    if (row && !shown) {
        for (const viewer_menu_item &item : items)
            if (item.id == chosen && item.text == "Copy Selected Text") put_on_clipboard(text);
        return;
    }
    viewerbox_menu_choose(x, row, text, chosen);
}

// Answers whether the row passes the model's present filters; without a model the answer is 0.
void vb_performfilter(t_qorviewerbox *x, t_postrow *row, long *out) {
    if (out) *out = x->model && x->model->performFilter(row) ? 1 : 0;
}

// Has the signature defer_low calls, so vb_patcherview_vis can put a refresh in the queue.
void refresh_later(t_qorviewerbox *x, symbol *, long, atom *) { qorviewerbox_refresh(x); }

void vb_newpatcherview(t_qorviewerbox *x, object *view) {
    if (!view || !x->model) return;
    // Each view gets its own component over the box's one model. Only the newest is remembered, so
    // refreshes, scrolling and the selection go to that one.
    auto *c = new EventViewerComponent(x->model);
    // Deletes the pointer holder and not the component it names.
    delete static_cast<SafeComponent *>(x->component);
    x->component = new SafeComponent(c);
    // Cast to the base class first: the pointer travels untyped through the message, and the
    // address of the base may differ from that of the derived class.
    object_method(view, S("setcontainedcomponent"), x, static_cast<juce::Component *>(c));
    // A fresh view takes over the controller's present settings.
    if (x->controller) {
        qorviewerbox_showonlyerrors(x, object_attr_getlong(x->controller, S("showonlyerrors")));
        x->model->setShowTimes(object_attr_getlong(x->controller, S("showtimestamps")) != 0);
    }
}

void vb_patcherview_vis(t_qorviewerbox *x, object *) { defer_low(x, as_method(refresh_later), nullptr, 0, nullptr); }

// Nothing to release: the SafePointer turns null by itself when the component is destroyed.
void vb_freepatcherview(t_qorviewerbox *, object *) {}

// Shows the model's rows again, reading the line counts of the rows from
// `firstChanged` on.
void refresh_from(t_qorviewerbox *x, int firstChanged) {
    // Without a component the model still holds the right rows, and the next view shows them.
    EventViewerComponent *c = viewerbox_component(x);
    if (!c || !x->model) return;
    c->forgetRowUnderMouse();
    // The model has to settle its last row before the list reads line counts from it.
    x->model->recalculateLastRow();
    c->getListBox().updateContentFrom(firstChanged);
    c->followVisibleRowWidth();
    c->getListBox().repaintRow(x->model->getNumRows() - 1);
}

void vb_notify_add(t_qorviewerbox *x) {
    t_qorwindow *c = console_of(x);
    if (!x->model || !c || !c->rows) return;
    const size_t n = c->rows->size();
    // The rows shown before keep their lines, but for the last, which is
    // measured again: the list reads the line counts from there on only.
    int firstChanged = std::max(0, x->model->getNumRows() - 1);
    if (x->model->seenCount > n) {
        // The store lost rows without a word: see it all again.
        x->model->updateData();
        firstChanged = 0;
    } else {
        // seenCount counts the console rows already looked at, passed by the filter or not. With
        // 100 seen and 103 stored, rows 100 to 102 are tested and those that pass are added, so
        // one post does not filter the whole console again.
        for (size_t i = x->model->seenCount; i < n; ++i) {
            t_postrow *row = (*c->rows)[i];
            if (x->model->performFilter(row)) x->model->add(row);
        }
    }
    x->model->seenCount = n;
    refresh_from(x, firstChanged);
    // A controller's "now" setting decides when there is one; a box without a controller uses its
    // own autoscroll attribute.
    const bool scroll = x->controller ? object_attr_getlong(x->controller, S("now")) != 0 : x->autoscroll != 0;
    if (scroll) vb_scrolltoend(x);
}

// Takes messages from two senders: the console, about its rows, its font and its end, and the box
// itself, about changed font attributes. Anything else goes on to jbox_notify.
t_qor_err vb_notify(t_qorviewerbox *x, symbol *s, symbol *msg, void *sender, void *data) {
    if (sender && sender == x->console) {
        if (msg == S("add")) {
            vb_notify_add(x);
        } else if (msg == S("clear") || msg == S("invalidate")) {
            if (x->model) {
                // Pointers to rows the console no longer holds are dropped first; the visible rows
                // are then built again from what is left.
                x->model->forgetRowsNotIn(console_of(x));
                x->model->updateData();
            }
            // An "invalidate" keeps the selection; a "clear" leaves no rows that it could refer
            // to.
            if (msg == S("clear"))
                if (EventViewerComponent *c = viewerbox_component(x)) c->getListBox().deselectAllRows();
            qorviewerbox_refresh(x);
        } else if (msg == S("free")) {
            // The console goes first (the program's end): the list lets go of it.
            if (EventViewerComponent *c = viewerbox_component(x)) c->forgetModel();
            delete x->model;
            x->model = nullptr;
            x->console = nullptr;
        } else if (msg == S("font")) {
            // The data is two atoms, the font name and then the size.
            auto *av = static_cast<atom *>(data);
            if (av) qorviewerbox_setfont(x, atom_getsym(av), atom_getfloat(av + 1));
        }
        return QOR_ERR_NONE;
    }
    if (sender == x && msg == S("attr_modified") && data) {
        auto *name = static_cast<symbol *>(object_method(data, S("getname")));
        if (name == S("fontname") || name == S("fontsize")) {
            qorviewerbox_setfont(x, jbox_get_fontname(&x->box), jbox_get_fontsize(&x->box));
            return QOR_ERR_NONE;
        }
    }
    // Changed attributes other than the font come here as well, so the box's usual handling
    // applies to them.
    return jbox_notify(&x->box, s, msg, sender, data);
}

// --- Input into the box's console ----------------------------------------------------------------

void post_input(t_qorviewerbox *x, const std::string &text) {
    if (x->console) qor::app::qorwindow_poststring(console_of(x), nullptr, 0, 7, text.c_str());
}

// No atoms or a failed conversion give an empty string. The text allocated by the conversion is
// freed after it is copied.
std::string atoms_text(long ac, atom *av) {
    if (ac <= 0 || !av) return {};
    long size = 0;
    char *text = nullptr;
    if (atom_gettext(ac, av, &size, &text, 0) != 0 || !text) return {};
    std::string s = text;
    sysmem_freeptr(text);
    return s;
}

void vb_bang(t_qorviewerbox *x) { post_input(x, "bang"); }
void vb_int(t_qorviewerbox *x, t_atom_long n) {
    atom a;
    atom_setlong(&a, n);
    post_input(x, atoms_text(1, &a));
}
void vb_float(t_qorviewerbox *x, double f) {
    atom a;
    atom_setfloat(&a, f);
    post_input(x, atoms_text(1, &a));
}
void vb_list(t_qorviewerbox *x, symbol *, long ac, atom *av) { post_input(x, atoms_text(ac, av)); }
// Puts the selector before the arguments: foo with 1 and 2 is posted as "foo 1 2", and foo alone
// without a trailing space.
void vb_anything(t_qorviewerbox *x, symbol *s, long ac, atom *av) {
    std::string text = s ? s->name : "";
    if (ac > 0) text += " " + atoms_text(ac, av);
    post_input(x, text);
}

// --- The message view's own methods -----------------------------------------------------------

void mv_assist(t_messageview *, void *, long io, long index, char *out) {
    if (!out) return;
    if (io == 1 && index == 0)
        std::strcpy(out, "message input");
    else if (io == 2 && index == 0)
        std::strcpy(out, "message output when double clicked");
}

// The array is static and must not be freed by the caller. Its positions are the item numbers that
// mv_itemchosen tests.
void mv_enumerate(t_messageview *, void *, long *count, char ***items) {
    static const char *kItems[] = {"Clear Contents", "Export to Text File..."};
    if (count) *count = 2;
    if (items) *items = const_cast<char **>(kItems);
}

void mv_itemchosen(t_messageview *x, void *, long item) {
    if (item == 0) {
        vb_clear(&x->v);
        jbox_redraw(&x->v.box);
    } else if (item == 1) {
        char name[QOR_FILENAME_CHARS] = "messages.txt";
        t_path folder = 0;
        t_fourcc type = kTextType;
        const t_fourcc types[] = {kTextType};
        // Any result but 0 from the dialog, such as a cancel, saves nothing.
        if (saveasdialog_extended(name, &folder, &type, types, 1) == 0) qorviewerbox_savetotext(&x->v, name, folder);
    }
}

// --- Life --------------------------------------------------------------------------------------

void vb_setup_fields(t_qorviewerbox *x) {
    x->model = nullptr;
    x->component = nullptr;
    x->console = nullptr;
    x->controller = nullptr;
    x->tinged = nullptr;
    x->tingehandle = nullptr;
    x->focused = 0;
}

// The common creation of both classes; false when no box was made.
bool vb_build(t_qorviewerbox *x, long argc, atom *argv, t_dictionary *d) {
    // The steps build on each other: empty fields, the box, defaults, the dictionary's attributes,
    // then the console and font that depend on those attributes, and the model last.
    vb_setup_fields(x);
    if (jbox_new(&x->box, 322, argc, argv) != 0) return false;
    x->box.b_firstin = &x->box.b_ob;
    x->fontname = S("Arial");
    x->fontsize = 12;
    // Set before the dictionary is read, so a saved attribute overrides the zero.
    x->globalqorwindow = x->autoscroll = x->showcontextmenu = 0;
    // The symbol's binding serves as a switch: messageview_new sets it during its own creation,
    // and then the theme colours are neither loaded nor linked.
    symbol *nolink = S("##QORVIEWERBOX_NOLINK##");
    if (nolink->binding) {
        attr_dictionary_process(x, d);
    } else {
        // The highlighted name starts in the toolbar's "on" colour.
        for (const colour_field &f : kColours)
            x->*f.field = theme_colour(&x->hilitetext == &(x->*f.field) ? "toolbar_enabled_on" : f.theme);
        // Between loading and linking: a colour in the dictionary replaces the theme's, and the
        // links are made after both.
        attr_dictionary_process(x, d);
        for (const colour_field &f : kColours) jcolor_linkcolor(&x->box.b_ob, S(f.theme), S(f.attr));
    }
    // Reset again because "focused" is an attribute and the dictionary may have set it; a new box
    // has neither focus nor a controller.
    x->focused = 0;
    x->tinged = nullptr;
    x->controller = nullptr;
    // Can be decided only now that the dictionary has been read. The shared console is borrowed
    // from a symbol's binding and may be null, while a new one belongs to this box.
    if (x->globalqorwindow) {
        x->console = static_cast<object *>(S("__qorwindow__")->binding);
    } else {
        x->console = qorwindow_new();
    }
    symbol *fname = jbox_get_fontname(&x->box);
    const double fsize = jbox_get_fontsize(&x->box);
    // The box's own font replaces the defaults above only where it has a usable name or size.
    if (fname && fname->name[0]) x->fontname = fname;
    if (fsize > 0) x->fontsize = fsize;
    x->model = new QorWindowEventViewerModel(console_of(x), &x->box.b_ob, make_font(x->fontname, x->fontsize));
    // From here on the console's notifications reach vb_notify. The model then reads the rows that
    // are already there, which matters for a shared console.
    if (x->console) object_attach_byptr_register(x, x->console, S("nobox"));
    x->model->updateData();
    return true;
}

// Also runs for a box whose creation failed, so each part is tested. The component lets go of the
// model before the model is deleted, and the model goes before the console whose rows it points
// to.
void vb_free(t_qorviewerbox *x) {
    if (EventViewerComponent *c = viewerbox_component(x)) c->forgetModel();
    delete static_cast<SafeComponent *>(x->component);
    x->component = nullptr;
    delete x->model;
    x->model = nullptr;
    jbox_free(&x->box);
    if (x->console) {
        // Detached first, so the console's "free" does not come back to this half-freed box. A
        // shared console is left running.
        object_detach_byptr(x, x->console);
        if (!x->globalqorwindow) object_free(x->console);
    }
    x->console = nullptr;
}

void *qorviewerbox_new(symbol *, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !g_viewer_class) return nullptr;
    auto *x = static_cast<t_qorviewerbox *>(object_alloc(g_viewer_class));
    if (!x) return nullptr;
    if (!vb_build(x, argc, argv, d)) {
        // Freeing the object runs vb_free, which cleans up whatever part was built.
        object_free(x);
        return nullptr;
    }
    jbox_ready(&x->box);
    return x;
}

// Differs from qorviewerbox_new in leaving the theme out, adding an outlet and always switching
// the context menu on.
void *messageview_new(symbol *, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !g_messageview_class) return nullptr;
    auto *x = static_cast<t_messageview *>(object_alloc(g_messageview_class));
    if (!x) return nullptr;
    symbol *nolink = S("##QORVIEWERBOX_NOLINK##");
    // The old binding is kept and put back before the result is tested. If it stayed set after a
    // failure, every later viewer box would lose its theme colours.
    void *before = nolink->binding;
    nolink->binding = reinterpret_cast<object *>(d);
    const bool made = vb_build(&x->v, argc, argv, d);
    nolink->binding = static_cast<object *>(before);
    if (!made) {
        object_free(x);
        return nullptr;
    }
    // Of all the colours, just these two follow the theme in a message view; the rest come from
    // its attributes.
    jcolor_linkcolor(&x->v.box.b_ob, S("qorwindow_selection_background"), S("selectionbg"));
    jcolor_linkcolor(&x->v.box.b_ob, S("qorwindow_postobject_hilite"), S("hilitetext"));
    x->outlet = outlet_new(x, nullptr);
    // Set after the dictionary was read, so a saved value cannot turn the menu off.
    x->v.showcontextmenu = 1;
    jbox_ready(&x->v.box);
    return x;
}

// The contained component draws the rows, so the box's own paint is left empty.
void paint_nothing(object *, object *) {}

// Treats the colour as four doubles at the given offset, each clipped to 0 to 1, and has the box
// painted again when it changes.
void add_colour_attr(qorclass *c, const char *name, long offset) {
    object *attr = attr_offset_array_new(name, S("float64"), 4, 0, nullptr, nullptr, 0, offset);
    attr_addfilterset_clip(attr, 0, 1, 1, 1);
    class_addattr(c, attr);
    class_attr_addattr_parse(c, name, "style", S("symbol"), 0, "rgba");
    class_attr_addattr_parse(c, name, "paint", S("long"), 0, "1");
}

void add_char_attr(qorclass *c, const char *name, long offset) {
    class_addattr(c, attr_offset_new(name, S("char"), 0, nullptr, nullptr, offset));
}

template <class T>
void add_common(qorclass *c) {
    // The offsets below are those of t_qorviewerbox, yet both classes use them. The record v
    // therefore has to stay at the very start of t_messageview.
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0x140000);
    class_attr_addattr_parse(c, "patching_rect", "default", S("float64"), 0, "0. 0. 200. 200.");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    add_char_attr(c, "showcontextmenu", offsetof(t_qorviewerbox, showcontextmenu));
    add_char_attr(c, "globalqorwindow", offsetof(t_qorviewerbox, globalqorwindow));
    for (const colour_field &f : kColours) {
        // offsetof cannot take a member pointer from the table, so the offset is measured as the
        // distance between a field and the start of a sample record.
        const t_qorviewerbox probe{};
        const long offset = static_cast<long>(reinterpret_cast<const char *>(&(probe.*f.field)) -
                                              reinterpret_cast<const char *>(&probe));
        add_colour_attr(c, f.attr, offset);
    }
    add_char_attr(c, "focused", offsetof(t_qorviewerbox, focused));
    add_char_attr(c, "autoscroll", offsetof(t_qorviewerbox, autoscroll));
#pragma GCC diagnostic pop
    class_attr_addattr_parse(c, "autoscroll", "style", S("symbol"), 0, "onoff");
    class_attr_addattr_format(c, "autoscroll", "label", S("symbol"), 0, "s", S("Automatic Scrolling"));
    class_attr_addattr_parse(c, "autoscroll", "default", S("atom"), 0, "1");
    class_attr_addattr_parse(c, "autoscroll", "save", S("long"), 0, "1");
    class_attr_addattr_parse(c, "autoscroll", "paint", S("long"), 0, "1");

    class_addmethod(c, as_method(vb_newpatcherview), "newpatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(vb_patcherview_vis), "patcherview_vis", ARG_DIRECT, 0);
    class_addmethod(c, as_method(vb_freepatcherview), "freepatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(vb_selectionchanged), "selectionchanged", ARG_DIRECT, 0);
    class_addmethod(c, as_method(vb_background), "background", ARG_DIRECT, 0);
    class_addmethod(c, as_method(vb_textcolor), "textcolor", ARG_DIRECT, 0);
    class_addmethod(c, as_method(vb_name_textcolor), "name_textcolor", ARG_DIRECT, 0);
    class_addmethod(c, as_method(vb_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(qorviewerbox_showonlyerrors), "showonlyerrors", ARG_DIRECT, 0);
    class_addmethod(c, as_method(qorviewerbox_classfilter), "classfilter", ARG_DIRECT, 0);
    class_addmethod(c, as_method(qorviewerbox_patcherfilter), "patcherfilter", ARG_DIRECT, 0);
    class_addmethod(c, as_method(qorviewerbox_textfilter), "textfilter", ARG_DIRECT, 0);
    class_addmethod(c, as_method(vb_contextmenu), "contextmenu", ARG_DIRECT, 0);
    class_addmethod(c, as_method(vb_tinge), "tinge", ARG_DIRECT, 0);
    class_addmethod(c, as_method(vb_performfilter), "performfilter", ARG_DIRECT, 0);
    class_addmethod(c, as_method(vb_focusgained), "focusgained", ARG_DIRECT, 0);
    class_addmethod(c, as_method(vb_focuslost), "focuslost", ARG_DIRECT, 0);
    // The methods registered without ARG_DIRECT here are ordinary messages to the object; the
    // direct ones take the argument types of their C functions, which callers have to match
    // exactly.
    class_addmethod(c, as_method(vb_scrolltoend), "scrolltoend", 0);
    class_addmethod(c, as_method(vb_clear), "clear", 0);
    class_addmethod(c, as_method(vb_bang), "bang", 0);
    class_addmethod(c, as_method(vb_int), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(vb_float), "float", ARG_FLOAT, 0);
    class_addmethod(c, as_method(vb_list), "list", ARG_ATOMS, 0);
    class_addmethod(c, as_method(vb_anything), "anything", ARG_ATOMS, 0);
    class_addmethod(c, as_method(paint_nothing), "paint", ARG_DIRECT, 0);
    (void)sizeof(T);
}

}  // namespace

// --- The direct calls --------------------------------------------------------------------------

EventViewerComponent *viewerbox_component(t_qorviewerbox *x) {
    // Null for a missing box, before the first view, and again once the component has been
    // destroyed. Callers must test the result each time and not keep it.
    auto *safe = static_cast<SafeComponent *>(x ? x->component : nullptr);
    return safe ? safe->getComponent() : nullptr;
}

void qorviewerbox_textfilter(t_qorviewerbox *x, const char *text) {
    if (x->model) x->model->setTextFilter(text);
}

// Class names are kept as symbols in a list of object pointers, so the entries are not objects and
// must not be sent messages. An empty name with reset set just clears the list. The visible rows
// are not filtered again here.
void qorviewerbox_classfilter(t_qorviewerbox *x, symbol *cls, long reset) {
    if (!x->model) return;
    if (reset) x->model->classList.clear();
    if (cls && cls != S("")) x->model->classList.push_back(reinterpret_cast<object *>(cls));
}

// Changes either the single current patcher or the list. With current set, add chooses between
// putting the patcher in and clearing the field, whichever patcher it held. A reset empties the
// list and leaves the current patcher alone; with a null patcher that is all that happens.
void qorviewerbox_patcherfilter(t_qorviewerbox *x, object *patcher, long add, long current, long reset) {
    if (!x->model) return;
    if (reset) x->model->patcherList.clear();
    if (!patcher) return;
    if (current) {
        x->model->currentPatcher = add ? patcher : nullptr;
    } else if (add) {
        x->model->patcherList.push_back(patcher);
    } else {
        auto &list = x->model->patcherList;
        auto it = std::find(list.begin(), list.end(), patcher);
        // Takes out the first match alone. Adding does not look for repeats, so a patcher added
        // twice needs two removals.
        if (it != list.end()) list.erase(it);
    }
}

// Empties the four lists. The current patcher and the text and type filters stay in force.
void qorviewerbox_clearfilterlist(t_qorviewerbox *x) {
    if (!x->model) return;
    x->model->patcherList.clear();
    x->model->classList.clear();
    x->model->objectList.clear();
    x->model->deviceList.clear();
}

void qorviewerbox_showonlyerrors(t_qorviewerbox *x, long flag) {
    // The model filters on type 1 or, with -1, on no type. The list is refreshed only when the
    // model reports back from the call that it should be.
    if (x->model && x->model->setTypeFilter(flag ? 1 : -1)) qorviewerbox_refresh(x);
}

void qorviewerbox_refresh(t_qorviewerbox *x) { refresh_from(x, 0); }

// An empty name or a size of zero or less keeps the present one, so either can be changed alone.
// The choice is stored even when there is no model.
void qorviewerbox_setfont(t_qorviewerbox *x, symbol *name, double size) {
    if (name && name->name[0]) x->fontname = name;
    if (size > 0) x->fontsize = size;
    if (!x->model) return;
    x->model->setFont(make_font(x->fontname, x->fontsize));
    if (EventViewerComponent *c = viewerbox_component(x)) {
        // One and a half times the font's height, cut to whole pixels: a height of 13 gives 19.5
        // and so 19. The list needs the new height before the refresh measures the rows.
        c->getListBox().setLineHeight(static_cast<int>(1.5f * x->model->getFont().getHeight()));
        qorviewerbox_refresh(x);
        c->repaint();
    }
}

// With several rows selected the topmost one decides.
void qorviewerbox_reveal(t_qorviewerbox *x) {
    std::vector<t_postrow *> rows;
    qorviewerbox_makeselectedarray(x, rows);
    if (!rows.empty()) postrow_reveal(rows.front());
}

// Gives the selected rows from top to bottom. The pointers belong to the console and are good only
// until its rows change, so they should be used at once.
void qorviewerbox_makeselectedarray(t_qorviewerbox *x, std::vector<t_postrow *> &out) {
    out.clear();
    EventViewerComponent *c = viewerbox_component(x);
    if (!c || !x->model) return;
    const juce::SparseSet<int> selected = c->getListBox().getSelectedRows();
    for (int i = 0; i < selected.getNumRanges(); ++i) {
        const juce::Range<int> r = selected.getRange(i);
        // Ranges leave out their end: with rows 2, 3, 4 and 7 selected they are 2 to 5 and 7 to 8.
        // A selected index beyond the model's rows is skipped.
        for (int row = r.getStart(); row < r.getEnd(); ++row)
            if (t_postrow *p = x->model->rowAt(row)) out.push_back(p);
    }
}

// Collects from the visible rows, so output hidden by a filter is neither copied nor deleted by
// the menu.
void qorviewerbox_selectbyreferent(t_qorviewerbox *x, object *referent, std::vector<t_postrow *> &out) {
    out.clear();
    if (!x->model) return;
    for (t_postrow *row : x->model->visibleRows()) {
        // A dead sender counts as null, since its old address might by now belong to a new object
        // and match it wrongly. Asking for null therefore gives the rows without a living sender.
        object *alive = postrow_alive(row) ? row->referent : nullptr;
        if (alive == referent) out.push_back(row);
    }
}

// Compares the device alone; unlike the search by referent, it does not ask whether the sender is
// still alive.
void qorviewerbox_selectbydevice(t_qorviewerbox *x, object *device, std::vector<t_postrow *> &out) {
    out.clear();
    if (!x->model) return;
    for (t_postrow *row : x->model->visibleRows())
        if (row->device == device) out.push_back(row);
}

void qorviewerbox_copyfromrows(t_qorviewerbox *, const std::vector<t_postrow *> &rows) {
    put_on_clipboard(text_of(rows));
}

// Saves the visible rows, so a filter also limits the file. Returns 0 when written and also when
// there was nothing to write, in which case no file is made; -1 means failure.
long qorviewerbox_savetotext(t_qorviewerbox *x, const char *filename, t_path folder) {
    if (!x->model || !filename) return -1;
    const std::string text = text_of(x->model->visibleRows());
    if (text.empty()) return 0;
    char full[QOR_PATH_CHARS] = "";
    if (path_toabsolutesystempath(folder, filename, full) != 0) return -1;
    // The text goes to a new file beside the old one, which it replaces only
    // once written whole.
    std::string temp = std::string(full) + ".XXXXXX";
    // Replaces the X characters in temp with the name it created. The file is in the target's own
    // folder, so the rename stays within one file system.
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        object_error(&x->box.b_ob, "cannot write %s: %s", full, std::strerror(errno));
        return -1;
    }
    // mkstemp makes a file that only its owner can read; this gives it the usual rights of a saved
    // document.
    fchmod(fd, 0644);
    size_t written = 0;
    bool ok = true;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        // A signal that interrupts the call before anything is written is no failure, and the same
        // piece is tried again. A short write just advances the count, and the loop sends the
        // rest.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        written += static_cast<size_t>(n);
    }
    // Kept now, because the close and unlink calls that follow can overwrite errno.
    const int err = ok ? 0 : errno;
    // The data is flushed before the rename, so the final name is not given to a file whose
    // content has yet to reach the disk.
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && std::rename(temp.c_str(), full) != 0) ok = false;
    if (!ok) {
        ::unlink(temp.c_str());
        object_error(&x->box.b_ob, "cannot write %s: %s", full, std::strerror(err ? err : errno));
        return -1;
    }
    return 0;
}

// Builds the items for the clicked row; the ids are those viewerbox_menu_choose acts on. With a
// live sender, version 11, no host and no selection the ids are 1 to 5; in version 10 item 2 is
// missing.
std::vector<viewer_menu_item> viewerbox_menu_items(t_qorviewerbox *, t_postrow *row, const std::string &selected) {
    std::vector<viewer_menu_item> items;
    if (row && postrow_alive(row)) {
        long major = 0;
        const bool above10 = tarv_major_version(&major) == 0 && major > 10;
        const bool hosted = (qor_target_flags_get() & QOR_TARGET_QTX) != 0;
        items.push_back({1, "Show This Object"});
        if (above10) items.push_back({2, "Select This Object"});
        items.push_back({3, "Filter By This Object"});
        items.push_back({4, "Copy All Output By This Object"});
        items.push_back({5, "Delete All Output By This Object"});
        if (above10 && hosted && row->device) {
            items.push_back({6, "Show This Qor for Tarv Device"});
            items.push_back({7, "Filter By This Qor for Tarv Device"});
            items.push_back({8, "Copy All Output By This Qor for Tarv Device"});
            items.push_back({9, "Delete All Output By This Qor for Tarv Device"});
        }
        if (!selected.empty()) items.push_back({10, "Copy Selected Text"});
    } else if (!selected.empty()) {
        // Id 6 means copying here but showing the device in the longer menu. The two never meet in
        // one menu, and the sender being alive tells them apart.
        items.push_back({6, "Copy Selected Text"});
    }
    return items;
}

// Carries out a menu id for the row. The sender is checked again, as it may have gone since the
// menu was built, and that check also settles which of the two numberings applies.
void viewerbox_menu_choose(t_qorviewerbox *x, t_postrow *row, const std::string &selected, long id) {
    const bool alive = row && postrow_alive(row);
    if (!alive) {
        if (id == 6) put_on_clipboard(selected);
        return;
    }
    const bool hosted = (qor_target_flags_get() & QOR_TARGET_QTX) != 0;
    std::vector<t_postrow *> rows;
    switch (id) {
        case 1: postrow_reveal(row); break;
        case 2:
            // Selecting is left out when hosted, even though the menu offers it.
            if (!hosted) postrow_select(row);
            break;
        case 3:
            if (x->controller) object_method(x->controller, S("filterbyobject"), row->referent);
            break;
        case 4:
            qorviewerbox_selectbyreferent(x, row->referent, rows);
            qorviewerbox_copyfromrows(x, rows);
            break;
        case 5:
            qorviewerbox_selectbyreferent(x, row->referent, rows);
            // The console deletes the rows, not the model. The pointers collected here may not be
            // used after the call.
            if (!rows.empty()) qorwindow_delete(x->console, rows.data(), static_cast<long>(rows.size()));
            break;
        case 6:
            if (hosted && row->device) object_method(row->device, S("revealdevice"));
            break;
        case 7:
            if (hosted && x->controller) object_method(x->controller, S("filterbydevice"), row->device);
            break;
        case 8:
            if (!hosted) break;
            qorviewerbox_selectbydevice(x, row->device, rows);
            qorviewerbox_copyfromrows(x, rows);
            break;
        case 9:
            if (!hosted) break;
            qorviewerbox_selectbydevice(x, row->device, rows);
            if (!rows.empty()) qorwindow_delete(x->console, rows.data(), static_cast<long>(rows.size()));
            break;
        case 10: put_on_clipboard(selected); break;
        default: break;
    }
}

}  // namespace qor::editor::console

using namespace qor::editor::console;

// Registers both classes. Each has its own guard and sets its global last, so a repeated call
// skips a class that is ready and tries again one that failed.
extern "C" void qorviewerbox_initclass(void) {
    if (!g_viewer_class) {
        qorclass *c = class_new("qorviewerbox", as_method(qorviewerbox_new), as_method(vb_free),
                                sizeof(t_qorviewerbox), nullptr, ARG_ATOMS, 0);
        if (c) {
            add_common<t_qorviewerbox>(c);
            // The one method the two classes answer differently: here a double click reveals the
            // sender, while in a message view it sends the row's text out.
            class_addmethod(c, as_method(vb_rowdoubleclicked), "rowdoubleclicked", ARG_DIRECT, 0);
            class_register(S("box"), c);
            g_viewer_class = c;
        }
    }
    if (!g_messageview_class) {
        qorclass *c = class_new("messageview", as_method(messageview_new), as_method(vb_free),
                                sizeof(t_messageview), nullptr, ARG_ATOMS, 0);
        if (c) {
            add_common<t_messageview>(c);
            class_addmethod(c, as_method(mv_rowdoubleclicked), "rowdoubleclicked", ARG_DIRECT, 0);
            // "append" runs the same function as "list", so both post their atoms as one row.
            class_addmethod(c, as_method(vb_list), "append", ARG_ATOMS, 0);
            class_addmethod(c, as_method(mv_assist), "assist", ARG_DIRECT, 0);
            class_addmethod(c, as_method(mv_enumerate), "objectspecific_enumerate", ARG_DIRECT, 0);
            class_addmethod(c, as_method(mv_itemchosen), "objectspecific_itemchosen", ARG_DIRECT, 0);
            // Colours under the labels the inspector shows; the message
            // view's text colour is the ordinary rows' text colour.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
            add_colour_attr(c, "textcolor", offsetof(t_qorviewerbox, posttext));
#pragma GCC diagnostic pop
            // Gives a colour its label in the inspector. Visible ones are saved with the box; the
            // others are hidden and get no save flag here.
            struct label {
                const char *attr, *text;
                bool visible;
            };
            const label labels[] = {{"bgcolor", "Background Color", true},
                                    {"stripe2", "Background Color 2", true},
                                    {"textcolor", "Text Color", true},
                                    {"errorbg1", "Error Background Color", false},
                                    {"errorbg2", "Error Background Stripe Color", false},
                                    {"errortext", "Error Text Color", false},
                                    {"warntext", "Warning Text Color", false},
                                    {"warnbg1", "Warning Background Color", false},
                                    {"warnbg2", "Warning Background Stripe Color", false},
                                    {"bugtext", "Bug Text Color", false},
                                    {"postobject", "Object Text Color", false},
                                    {"hilitetext", "Selection Text Color", false},
                                    {"selectionbg", "Selection Background Color", false}};
            for (const label &l : labels) {
                class_attr_addattr_format(c, l.attr, "label", S("symbol"), 0, "s", S(l.text));
                class_attr_addattr_format(c, l.attr, "category", S("symbol"), 0, "s", S("Color"));
                if (l.visible) {
                    class_attr_addattr_parse(c, l.attr, "save", S("long"), 0, "1");
                } else {
                    class_attr_addattr_parse(c, l.attr, "invisible", S("long"), 0, "1");
                }
            }
            class_attr_addattr_parse(c, "bgcolor", "preview", S("symbol"), 0, "rect_fill");
            class_attr_addattr_parse(c, "stripe2", "preview", S("symbol"), 0, "rect_fill");
            class_attr_addattr_parse(c, "stripe2", "stylemap", S("symbol"), 0, "elementcolor");
            class_attr_addattr_parse(c, "textcolor", "preview", S("symbol"), 0, "text_letter");
            class_attr_addattr_parse(c, "textcolor", "stylemap", S("symbol"), 0, "textcolor_inverse");
            // "posttext" and "textcolor" are two names for one field. Hiding the first keeps the
            // colour from appearing twice in the inspector.
            for (const char *hidden : {"posttext", "showcontextmenu", "globalqorwindow", "focused"})
                class_attr_addattr_parse(c, hidden, "invisible", S("long"), 0, "1");
            class_register(S("box"), c);
            g_messageview_class = c;
        }
    }
}
