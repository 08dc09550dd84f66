// Clues: the clue bar of the active window and the floating clue window.
#include <algorithm>
#include <cstdio>
#include <string>

#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"
#include "patcher/model/patcher_records.h"
#include "qor/qor_clue.h"

namespace qor::patcher {
namespace {

// When this is true no clue class or window is made: showing, writing and shutting down return at
// once, and jclue_clear takes another route.
bool hosted() { return (qor_target_flags_get() & QOR_TARGET_HOSTED) != 0; }

// The clue window's object. jclue_show keeps the only one in s_jclue_instance and makes it on
// first use.
struct t_jclue {
    object ob;
    object *patcher;     // owned
    // Both boxes live in the patcher and go with it, so they are only forgotten here, not freed.
    t_jbox *textbox;
    t_jbox *headlinebox;
    object *view;        // the patcher's first view, once listened to
    t_atom_long embedded;
    // Set only once the attachment to the view has succeeded, so that jclue_listen does not attach
    // twice and stop_listening knows whether to detach.
    char listening;
    char usertext;
};

qorclass *s_jclue_class = nullptr;
t_jclue *s_jclue_instance = nullptr;
// Filled once by read_clues. While it is null, every clue lookup fails.
t_dictionary *s_jclue_dictionary = nullptr;
// Where the next clue window opens. The preference sets it, and hiding the window stores the last
// place in it.
t_rect s_jclue_defrect{200, 200, 140, 300};
char s_jclue_startup = 0;
// The last text written is kept even when there is no window, so that jclue_show can fill a new
// one with it.
std::string s_jclue_lastheadline, s_jclue_lasttext;
long s_jclue_isusertext = 0;
t_jrgba s_jclue_system_bgcolor{0.9803921568627451, 1.0, 0.807843137254902, 1.0};
t_jrgba s_jclue_user_bgcolor{1.0, 0.8901960784313725, 0.6549019607843137, 1.0};
t_jrgba s_jclue_textcolor{0, 0, 0, 1};
t_hashtab *s_jclue_trackinfotab = nullptr;
bool s_quittask_installed = false;

void set_color(object *x, symbol *name, const t_jrgba &c) {
    atom a[4];
    atom_setfloat(a, c.red);
    atom_setfloat(a + 1, c.green);
    atom_setfloat(a + 2, c.blue);
    atom_setfloat(a + 3, c.alpha);
    object_attr_setvalueof(x, name, 4, a);
}

// The view of the application's active window, when the window is active.
object *active_view() {
    object *app = application_receiver();
    object *window = app ? object_attr_getobj(app, S("activewindow")) : nullptr;
    // The attribute may hold a pointer to something that is no longer an object, so it is checked
    // before any message is sent.
    if (!window || !kernel::is_object(window) || !object_attr_getlong(window, S("active"))) return nullptr;
    auto *view = static_cast<object *>(object_method(window, S("getassoc")));
    return view && kernel::is_object(view) ? view : nullptr;
}

// Gives an empty string, not null, for a missing box, text field or text, since the getters pass
// the result straight to gensym.
const char *box_text(t_jbox *b) {
    object *tf = b ? jbox_get_textfield(b) : nullptr;
    const char *text = tf ? static_cast<const char *>(object_method(tf, S("getptr"))) : nullptr;
    return text ? text : "";
}

// Stacks the headline over the text across the full width of the view. Does nothing until
// jclue_listen has stored the view.
void layout(t_jclue *x) {
    if (!x->view || !x->headlinebox || !x->textbox) return;
    double r[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(x->view, psyms().rect, 4, r);
    t_rect head{0, 0, r[2], 18};
    jbox_set_rect_for_view(x->headlinebox, x->view, &head);
    // Read back because the box may settle on another height than the 18 asked for. A headline
    // that ends up 30 high puts the text at 32.
    jbox_get_rect_for_view(x->headlinebox, x->view, &head);
    t_rect text{head.x, head.y + head.height + 2, head.width, r[3]};
    jbox_set_rect_for_view(x->textbox, x->view, &text);
}

// Also forgets the view, so that a later jclue_listen starts from the beginning.
void stop_listening(t_jclue *x) {
    if (x->listening && x->view) object_detach_byptr(x, x->view);
    x->listening = 0;
    x->view = nullptr;
}

// The order matters. The view is let go while the patcher is still there, and the patcher is
// cleared and detached before it is freed; otherwise its free notice would reach jclue_notify and
// free this object a second time.
void jclue_free(t_jclue *x) {
    stop_listening(x);
    if (object *p = x->patcher) {
        x->patcher = nullptr;
        object_detach_byptr(x, p);
        object_free(p);
    }
    x->headlinebox = x->textbox = nullptr;
    if (s_jclue_instance == x) s_jclue_instance = nullptr;
}

// Runs deferred from jclue_show, after the patcher has been told to show itself. If there is no
// view yet, listening stays 0 and the next jclue_show tries again.
void jclue_listen(t_jclue *x, symbol *, short, atom *) {
    if (x->listening || !x->patcher) return;
    x->view = jpatcher_get_firstview(x->patcher);
    if (x->view && object_attach_byptr_register(x, x->view, psyms().nobox) == 0) x->listening = 1;
}

// Hears from two senders: the patcher, whose end also ends this object, and its view, whose
// rectangle and visibility drive the layout and the saved window state.
t_qor_err jclue_notify(t_jclue *x, symbol *, symbol *msg, void *sender, void *data) {
    if (msg == psyms().free && sender == x->patcher) {
        // The patcher goes by itself: the clue object goes with it.
        x->patcher = nullptr;
        object_detach_byptr(x, sender);
        // The patcher is already cleared, so jclue_free will not free it again. x is gone after
        // this call, hence the return straight away.
        object_free(&x->ob);
        return 0;
    }
    if (msg == psyms().attr_modified && sender == x->view && data) {
        auto *name = static_cast<symbol *>(object_method(data, psyms().getname));
        if (name == psyms().rect) {
            layout(x);
        } else if (name == S("visible")) {
            if (object_attr_getlong(x->view, S("visible"))) {
                s_jclue_startup = 1;
            } else {
                // Hiding stores the rectangle while the view can still be asked for it, so a
                // window made later opens in the same place.
                double r[4] = {0, 0, 0, 0};
                object_attr_getdouble_array(x->view, psyms().rect, 4, r);
                s_jclue_defrect = t_rect{r[0], r[1], r[2], r[3]};
                // Closing the application is not the user hiding the window.
                object *app = application_receiver();
                if (!app || !object_attr_getlong(app, S("quitting"))) s_jclue_startup = 0;
            }
        }
    }
    return 0;
}

// Boxes that exist already need the font set again; make_textbox gives it to new ones.
void jclue_updatelookandfeel(t_jclue *x) {
    for (t_jbox *b : {x->headlinebox, x->textbox})
        if (b) object_attr_setsym(b, S("fontname"), systemfontsym());
}

long jclue_updatecommand(t_jclue *x, symbol *command, long *enabled) {
    if (enabled) *enabled = 1;
    return object_commandenabled(&x->ob, command);
}

void jclue_boxmouseleave(t_jclue *) { jclue_clear(8, 0); }

// Nothing fills the tracking table yet, so nothing is shown.
void jclue_boxmouseenter(t_jclue *, t_jbox *box, object *patcher) {
    object *entry = nullptr;
    // The table is keyed by the patcher's address. The cast only satisfies the key type, so the
    // key must not be used as a symbol.
    if (!s_jclue_trackinfotab || hashtab_lookup(s_jclue_trackinfotab, reinterpret_cast<symbol *>(patcher), &entry) != 0 ||
        !entry)
        return;
    object *target = object_attr_getobj(entry, S("target"));
    symbol *name = object_attr_getsym(entry, S("name"));
    const char *head = nullptr, *text = nullptr;
    if (target && name && jclue_getmessage(name->name, object_attr_getsym(box, S("varname"))->name, &head, &text) == 0)
        object_method(target, S("boxannotation"), box, head, text);
}

// Reads what the box shows now, not the remembered headline, so it is empty without a box.
t_qor_err get_headline(t_jclue *x, object *, long *ac, atom **av) {
    return attr_getsymvalue(gensym(box_text(x->headlinebox)), ac, av);
}
t_qor_err get_text(t_jclue *x, object *, long *ac, atom **av) {
    return attr_getsymvalue(gensym(box_text(x->textbox)), ac, av);
}
// Setter for the headline and text attributes, which makes them read-only from outside;
// jclue_writetext is the way to change them.
t_qor_err refuse(object *, object *, long, atom *) { return -1; }

t_qor_err get_rect(object *, object *, long *ac, atom **av) {
    // The stored rectangle answers only when there is no live view, so saving the preference with
    // the window open records where it stands now.
    t_rect r = s_jclue_defrect;
    if (s_jclue_instance && s_jclue_instance->patcher)
        if (object *view = jpatcher_get_firstview(s_jclue_instance->patcher)) {
            double v[4] = {0, 0, 0, 0};
            object_attr_getdouble_array(view, psyms().rect, 4, v);
            r = t_rect{v[0], v[1], v[2], v[3]};
        }
    return attr_getrect(r, ac, av);
}
t_qor_err set_rect(object *, object *, long ac, atom *av) {
    if (ac < 4 || !av) return 0;
    // Neither side goes below 50: 10 20 30 300 is stored as 10 20 50 300. A window already open
    // does not move, since only jclue_new reads this.
    s_jclue_defrect = t_rect{atom_getfloat(av), atom_getfloat(av + 1), std::max(50.0, atom_getfloat(av + 2)),
                             std::max(50.0, atom_getfloat(av + 3))};
    return 0;
}

// The format must take four doubles (x, y, width, height) and then the font name as a string, in
// that order, because the arguments are passed unchecked.
t_jbox *make_textbox(object *p, const char *fmt, double y, double w, double h) {
    auto *b = reinterpret_cast<t_jbox *>(newobject_sprintf(p, fmt, 0.0, y, w, h, systemfontsym()->name));
    if (b) set_color(&b->b_ob, S("textcolor"), s_jclue_textcolor);
    return b;
}

// Builds the object and its patcher but leaves storing the instance to the caller. Returns null
// when hosted, because jclue_initclass then makes no class.
t_jclue *jclue_new() {
    if (!s_jclue_class) jclue_initclass();
    if (!s_jclue_class) return nullptr;
    auto *x = static_cast<t_jclue *>(object_alloc(s_jclue_class));
    if (!x) return nullptr;
    x->patcher = nullptr;
    x->textbox = x->headlinebox = nullptr;
    x->view = nullptr;
    x->embedded = 0;
    x->listening = x->usertext = 0;
    const t_rect &r = s_jclue_defrect;
    const t_jrgba &c = s_jclue_system_bgcolor;
    char text[1024];
    std::snprintf(text, sizeof text,
                  "@defrect %.6f %.6f %.6f %.6f @title %s @bgcolor %.6f %.6f %.6f %.6f @presentation 0 @noedit 1 "
                  "@toolbarid \"\"",
                  r.x, r.y, r.width, r.height, gensym_tr("Clue")->name, c.red, c.green, c.blue, c.alpha);
    // The attribute text is parsed into atoms, the atoms fill a dictionary, and the dictionary is
    // the patcher's single argument.
    t_dictionary *d = dictionary_new();
    owned_atoms args;
    atom_setparse(&args.ac, &args.av, text);
    attr_args_dictionary(d, static_cast<short>(args.ac), args.av);
    atom a;
    atom_setobj(&a, d);
    x->patcher = static_cast<object *>(object_new_typed(psyms().nobox, psyms().jpatcher, 1, &a));
    // The dictionary is freed here whether or not the patcher was made.
    object_free(d);
    if (!x->patcher) {
        // Runs jclue_free, which is why all fields were set before anything could fail.
        object_free(&x->ob);
        return nullptr;
    }
    object_attr_setlong(x->patcher, psyms().locked, 1);
    object_attr_setlong(x->patcher, S("enablehscroll"), 0);
    object_attr_setlong(x->patcher, S("enablevscroll"), 0);
    // Makes jclue_notify hear when the patcher is freed by someone else.
    object_attach_byptr(x, x->patcher);
    // A floating window, where the window layer is there to make one.
    if (zgetfn(x->patcher, S("window"))) {
        atom flags[2];
        atom_setsym(flags, S("flags"));
        atom_setsym(flags + 1, S("float"));
        typedmess(x->patcher, S("window"), 2, flags);
        atom exec;
        atom_setsym(&exec, S("exec"));
        typedmess(x->patcher, S("window"), 1, &exec);
    }
    object_method(x->patcher, S("noedit"));
    t_rect pr{0, 0, 0, 0};
    jpatcher_getrect_imp(x->patcher, &pr, 0);
    x->headlinebox = make_textbox(x->patcher,
                                  "@qorclass comment @patching_rect %.6f %.6f %.6f %.6f @fontname %s \t\t@fontsize 12.76 "
                                  "@fontface 1 @bgcolor 1. 1. 1. 0.",
                                  0, pr.width, 18);
    // The text starts 2 below the headline: for a patcher 140 by 300 it lies at 0 20 and is 140 by
    // 282. Once a view is listened to, layout replaces both rectangles.
    x->textbox = make_textbox(x->patcher,
                              "@qorclass comment @patching_rect %.6f %.6f %.6f %.6f @fontname %s \t\t@fontsize 12.76 "
                              "@bgcolor 1. 1. 1. 0.",
                              20, pr.width, pr.height - 18);
    return x;
}

// Looks up name, then subname inside it. A missing level gives null. The entry belongs to the clue
// dictionary, so callers only read it.
t_dictionary *clue_entry(const char *name, const char *subname) {
    object *first = nullptr, *second = nullptr;
    if (!s_jclue_dictionary || !name || !subname) return nullptr;
    if (dictionary_getdictionary(s_jclue_dictionary, S(name), &first) != 0 || !first) return nullptr;
    if (dictionary_getdictionary(reinterpret_cast<t_dictionary *>(first), S(subname), &second) != 0 || !second)
        return nullptr;
    return reinterpret_cast<t_dictionary *>(second);
}

// A missing folder or file leaves the dictionary null and reports nothing; clues are then simply
// not found.
void read_clues() {
    if (s_jclue_dictionary) return;
    t_path folder = 0;
    if (path_sysnameinpath("interfaces", &folder) != 0) return;
    t_dictionary *d = nullptr;
    if (dictionary_read("qorclues.json", folder, &d) == 0) s_jclue_dictionary = d;
}

void shutdown_task(void *) { jclue_shutdown(); }

}  // namespace
}  // namespace qor::patcher

using namespace qor::patcher;

extern "C" {

void jclue_initclass(void) {
    // Comes before the hosted test and has its own flag, so the task is installed once however
    // often this is called.
    if (!s_quittask_installed) {
        s_quittask_installed = true;
        quittask_install(as_method(shutdown_task), nullptr);
    }
    if (hosted() || s_jclue_class) return;
    // There is no constructor: jclue_new allocates the object itself, so making one by class name
    // is not the way in.
    qorclass *c = class_new("jclue", nullptr, as_method(jclue_free), sizeof(t_jclue), nullptr, 0);
    class_addmethod(c, as_method(jclue_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jclue_updatelookandfeel), "updatelookandfeel", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jclue_updatecommand), "updatecommand", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jclue_boxmouseenter), "boxmouseenter", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jclue_boxmouseleave), "boxmouseleave", ARG_DIRECT, 0);
    class_addattr(c, attribute_new("headline", gensym("symbol"), 0x202, as_method(get_headline), as_method(refuse)));
    class_addattr(c, attribute_new("text", gensym("symbol"), 0x202, as_method(get_text), as_method(refuse)));
    class_register(psyms().nobox, c);
    // Set before the clues are read and the preferences defined, so a repeated call returns early
    // and does none of that twice.
    s_jclue_class = c;
    s_jclue_lastheadline.clear();
    s_jclue_lasttext.clear();
    read_clues();
    preferences_define("cluewindow_rect", "atom", "Clue Window Location", "rect", "Clue", 0, as_method(get_rect),
                       as_method(set_rect), 0);
    preferences_defineoption("cluewindow_startup", "Clue Window at Startup", "Clue", &s_jclue_startup, nullptr, 0);
    // The colour function is looked up by name at run time. If it is not there, the colours set at
    // the top of the file stay.
    if (auto getcolor = qor::kernel::bound_function<t_jcolor_getcolor>("jcolor_getcolor")) {
        getcolor(gensym("clue_system_background"), &s_jclue_system_bgcolor, 0);
        getcolor(gensym("clue_user_background"), &s_jclue_user_bgcolor, 0);
        getcolor(gensym("clue_text"), &s_jclue_textcolor, 0);
    }
}

// Makes the window if needed, shows it without keeping it in front of the window that was active,
// and fills it with the last text.
void jclue_show(void *, void *, void *) {
    if (hosted()) return;
    if (!s_jclue_instance) s_jclue_instance = jclue_new();
    t_jclue *x = s_jclue_instance;
    if (!x || !x->patcher) return;
    object *app = application_receiver();
    // Read before the clue window is shown, since showing it may change which window is active;
    // that window is brought back to the front below.
    object *active = app ? object_attr_getobj(app, gensym("activewindow")) : nullptr;
    object_method(x->patcher, gensym("vis"));
    // Sent once for each clue object, however often the window is hidden and shown.
    if (!x->embedded) {
        jpatcher_patchernotify(x->patcher, gensym("imbed"));
        x->embedded = 1;
    }
    if (active && qor::kernel::is_object(active)) object_method(active, gensym("bringtofront"));
    if (object *view = jpatcher_get_firstview(x->patcher)) {
        object_attr_setobj(view, gensym("owner"), &x->ob);
        object_attr_setlong(view, gensym("listwindow"), 0);
    }
    if (!x->listening) defer_low(x, as_method(jclue_listen), nullptr, 0, nullptr);
    // Copies, because jclue_writetext assigns to these same two strings while it holds the
    // pointers it was given.
    const std::string head = s_jclue_lastheadline, text = s_jclue_lasttext;
    jclue_writetext(s_jclue_isusertext, nullptr, head.c_str(), text.c_str());
    s_jclue_startup = 1;
}

// Sends the text to the active window's view, remembers it, and updates the clue window if there
// is one. A negative kind keeps the previous one: after kind 1, a call with -1 still uses the user
// background.
void jclue_writetext(long kind, object *source, const char *headline, const char *text) {
    if (hosted()) return;
    // Two empty strings are not sent to the view, but they do go on to blank the clue window and
    // the remembered text.
    if (headline && text && (*headline || *text))
        if (object *view = active_view())
            object_method(view, gensym("writeinfo"), reinterpret_cast<void *>(static_cast<intptr_t>(kind)), source,
                          headline, text);
    const std::string head = headline ? headline : "", body = text ? text : "";
    s_jclue_lastheadline = head;
    s_jclue_lasttext = body;
    if (kind >= 0) s_jclue_isusertext = kind;
    t_jclue *x = s_jclue_instance;
    if (!x || !x->patcher) return;
    const bool user = s_jclue_isusertext != 0;
    set_color(x->patcher, gensym("bgcolor"), user ? s_jclue_user_bgcolor : s_jclue_system_bgcolor);
    x->usertext = user ? 1 : 0;
    if (x->headlinebox) jbox_settext(x->headlinebox, head.c_str());
    if (x->textbox) jbox_settext(x->textbox, body.c_str());
    // The text was changed through the boxes, not through the attributes, so listeners have to be
    // told here.
    for (const char *name : {"headline", "text"})
        object_notify(x, psyms().attr_modified, object_attr_get(x, gensym(name)));
    // Places the text box again in case the new headline changed the height of its box.
    if (x->view) layout(x);
}

// An unknown name leaves the present clue as it is.
void jclue_writemessage(const char *name, const char *subname) {
    const char *head = nullptr, *text = nullptr;
    if (jclue_getmessage(name, subname, &head, &text) == 0) jclue_writetext(0, nullptr, head, text);
}

// Without an entry the result is -1 and the outputs are not touched. An entry that lacks one of
// the strings gives an empty one for it, so after a 0 neither output is null.
long jclue_getmessage(const char *name, const char *subname, const char **headline, const char **text) {
    t_dictionary *entry = clue_entry(name, subname);
    if (!entry) return -1;
    const char *h = nullptr, *t = nullptr;
    dictionary_getstring(entry, gensym("head"), &h);
    dictionary_getstring(entry, gensym("text"), &t);
    if (headline) *headline = h ? h : "";
    if (text) *text = t ? t : "";
    return 0;
}

void jclue_clear(long code, long value) {
    if (hosted()) {
        if (auto clear = qor::kernel::bound_function<t_tarvinfo_clear>("object_parameter_tarvinfo_clear")) clear();
        return;
    }
    // Only the view is told; the clue window and the remembered text keep what they have. The
    // numbers travel as pointer-sized values because object_method takes untyped arguments.
    if (object *view = active_view())
        object_method(view, gensym("clearinfo"), reinterpret_cast<void *>(static_cast<intptr_t>(code)),
                      reinterpret_cast<void *>(static_cast<intptr_t>(value)));
}

void jclue_shutdown(void) {
    if (hosted()) return;
    if (t_jclue *x = s_jclue_instance) {
        // Cleared before the free, so code that runs during it finds no instance to write to.
        s_jclue_instance = nullptr;
        object_free(&x->ob);
    }
}

}  // extern "C"
