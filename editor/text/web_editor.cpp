// The web-page backend of the text editor ("ced_web_editor", "nobox"): a
// locked patcher holding a browser box ("jweb") that is to run the code
// editor page and a hidden "cedproxy" box that turns the page's messages into
// calls on the backend. The text lives in a registered dictionary under
// "text"; the page's colours in a second one. The backend answers the text
// editor's editor protocol (see jed.h) without a component.
//
// The browser box here is a stand-in that accepts every message, does
// nothing with it and paints a notice: it never loads the page, so the
// backend works on its dictionary alone.
#include <cstddef>
#include <cstring>
#include <string>

#include "kernel/foundation/translation.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

using qor::kernel::as_method;

namespace qor::editor {

namespace {

// Symbols are interned, so equal spellings give the same pointer; that is why this code compares
// them with ==.
symbol *S(const char *s) { return gensym(s); }

// Each class pointer is set last in its initclass function, after registration. It tells that
// function it has already run, and the matching constructor returns null while it is unset.
qorclass *g_web_class = nullptr;
qorclass *g_proxy_class = nullptr;
qorclass *g_jweb_class = nullptr;

// The object header must stay first, because the proxy's owner pointer is cast back to this
// struct. Owner and client are borrowed, and web_free never frees them. The patcher is freed in
// web_free; view, wind, browser and proxy are tied to it and are cleared when it goes. Any of
// these pointers may be null, so each use checks first.
struct t_ced_web_editor {
    object ob;
    object *owner;
    object *client;
    object *wind;
    object *patcher;
    object *view;
    object *browser;
    t_dictionary *editorDictionary;
    symbol *editordictname;
    object *proxy;
    double dummycolor[4];
    t_dictionary *themeDictionary;
    symbol *themeDictionaryName;
    char scratch;
    char visible;
    char dirty;
    void *colourupdate;  // the full colour refresh after a theme change
};

// The owner is null until make_patcher sets it; without one the proxy ignores every message. It is
// borrowed, so the proxy must not free it.
struct t_cedproxy {
    object ob;
    object *owner;
    char savedOnce;
};

// Sends one message to the object inside the browser box, and does nothing without a box, so
// callers need no check of their own. A null arg sends the bare selector rather than a null
// argument.
void to_browser(t_ced_web_editor *x, const char *selector, symbol *arg = nullptr) {
    if (!x->browser) return;
    object *o = jbox_get_object(x->browser);
    if (!o) return;
    if (arg)
        object_method(o, S(selector), arg);
    else
        object_method(o, S(selector));
}

// Never null: a missing dictionary, a missing entry and a null string all give "". The pointer is
// not the caller's to free, and it must be copied before the entry is written again.
const char *stored_text(t_ced_web_editor *x) {
    const char *text = nullptr;
    if (!x->editorDictionary || dictionary_getstring(x->editorDictionary, S("text"), &text) != 0) return "";
    return text ? text : "";
}

void store_text(t_ced_web_editor *x, const std::string &text) {
    if (x->editorDictionary) dictionary_appendstring(x->editorDictionary, S("text"), text.c_str());
}

// Writes one colour as four floats in the order red, green, blue, alpha. The colour starts as
// transparent black, which stays if the lookup writes nothing. The theme dictionary must exist;
// callers check that first.
void theme_entry(t_ced_web_editor *x, const char *key, const char *colour) {
    t_jrgba c{0, 0, 0, 0}, off{};
    jcolor_getcolor(S(colour), &c, &off);
    atom a[4];
    atom_setfloat(a, c.red), atom_setfloat(a + 1, c.green), atom_setfloat(a + 2, c.blue),
        atom_setfloat(a + 3, c.alpha);
    dictionary_appendatoms(x->themeDictionary, S(key), 4, a);
}

// --- Messages ------------------------------------------------------------------------------------------

void web_settext(t_ced_web_editor *x, const char *text, symbol *) {
    // The dictionary is written before the page is told, so a page that reads on "forceupdatetext"
    // finds the new text. Null text is stored as "".
    store_text(x, text ? text : "");
    to_browser(x, "forceupdatetext");
}

void web_gettext(t_ced_web_editor *x, char **out) {
    // Hands the caller a new block, which the caller must release. The terminator is copied too,
    // so "ab" takes 3 bytes. When the allocation fails, *out is null and nothing is copied.
    if (!out) return;
    const char *text = stored_text(x);
    const size_t n = std::strlen(text);
    *out = static_cast<char *>(sysmem_newptr(static_cast<long>(n + 1)));
    if (*out) std::memcpy(*out, text, n + 1);
}

// Adds the text at the end of what is stored: "ab" then "cd" gives "abcd". The old text is first
// copied into a string of its own, so it does not depend on the entry being overwritten.
void web_inserttext(t_ced_web_editor *x, const char *text) {
    store_text(x, std::string(stored_text(x)) + (text ? text : ""));
    to_browser(x, "forceupdatetext");
}

// Without a window the array is left untouched, so callers should fill it with something usable
// beforehand.
void web_getrect(t_ced_web_editor *x, double *r) {
    if (x->wind) object_method(x->wind, S("getrect"), r);
}
void web_setrect(t_ced_web_editor *x, double *r) {
    if (x->wind) object_method(x->wind, S("setrect"), r);
}
void web_vis(t_ced_web_editor *x) {
    if (x->patcher) object_method(x->patcher, S("vis"));
}
void web_invis(t_ced_web_editor *x) {
    if (x->patcher) object_method(x->patcher, S("invis"));
}
void web_wclose(t_ced_web_editor *x) {
    if (x->view) object_method(x->view, S("wclose"));
}

// Setter of the "dirty" attribute: stores the flag, then copies it to client, owner and window, so
// that all of them agree. With no arguments nothing changes.
t_qor_err web_dirty_set(t_ced_web_editor *x, object *, long ac, atom *av) {
    if (ac < 1 || !av) return 0;
    x->dirty = static_cast<char>(atom_getlong(av));
    for (object *o : {x->client, x->owner, x->wind})
        if (o) object_attr_setchar(o, S("dirty"), x->dirty);
    return 0;
}

// Goes through the attribute's setter because writing the field directly would leave the client,
// owner and window with the old state.
void set_dirty(t_ced_web_editor *x, long v) {
    atom a;
    atom_setlong(&a, v);
    web_dirty_set(x, nullptr, 1, &a);
}

void web_setsavepoint(t_ced_web_editor *x) {
    to_browser(x, "eddidsave");
    set_dirty(x, 0);
}

// Passes the name of the registered dictionary, not the text itself.
void web_requesttextupdate(t_ced_web_editor *x) { to_browser(x, "seteditordictname", x->editordictname); }

// A missing owner, a null syntax and an empty one all become "plaintext", so the page always gets
// a named preset.
void web_requestsyntaxupdate(t_ced_web_editor *x) {
    symbol *syntax = x->owner ? object_attr_getsym(x->owner, S("syntax")) : nullptr;
    if (!syntax || !syntax->name[0]) syntax = S("plaintext");
    to_browser(x, "updatesyntaxpreset", syntax);
}

// The client gets the first chance to save. A null answer means it has dealt with the request, and
// the window is then left alone; any other answer, or a client without a "windsave" method, falls
// through to the window's own save.
void web_windsave(t_ced_web_editor *x) {
    if (x->client && zgetfn(x->client, S("windsave")) &&
        object_method(x->client, S("windsave"), x->client, x->wind) == nullptr)
        return;
    if (x->wind) object_method(x->wind, S("save"));
}

void web_windsaveas(t_ced_web_editor *x) {
    if (x->wind) object_method(x->wind, S("saveas"));
}

void web_updatetitle(t_ced_web_editor *x) {
    if (x->view) object_method(x->view, S("updatetitle"));
}

// Refreshes only the "bg" entry before sending the dictionary's name; the other entries keep what
// web_fullcolours last wrote.
void web_updatetheme(t_ced_web_editor *x) {
    if (x->themeDictionary) theme_entry(x, "bg", "jed_background");
    if (x->browser && x->themeDictionary) to_browser(x, "theme", x->themeDictionaryName);
}

// Runs from the colourupdate queue element, not directly from the colour's setter. It rewrites all
// ten entries before the single "theme" message, so the page is told once, after the last of them.
void web_fullcolours(t_ced_web_editor *x) {
    if (!x->themeDictionary) return;
    static const char *const kPairs[][2] = {
        {"bg", "jed_background"},         {"fg", "jed_defaulttext"},     {"delimiter", "jed_js_bracket"},
        {"comment", "jed_js_comment"},    {"identifier", "jed_js_identifier"}, {"highlight", "jed_hilite"},
        {"keyword", "jed_js_keyword"},    {"number", "jed_js_float"},    {"punctuation", "jed_js_punctuation"},
        {"operator", "jed_js_operator"}};
    for (const auto &p : kPairs) theme_entry(x, p[0], p[1]);
    if (x->browser) to_browser(x, "theme", x->themeDictionaryName);
}

// The value passed in is neither read nor stored. The attribute exists to be linked to a theme
// colour in web_new, so that a change of that colour lands here and schedules the full refresh.
t_qor_err web_dummycolor_set(t_ced_web_editor *x, object *, long, atom *) {
    if (x->colourupdate) qelem_set(x->colourupdate);
    return 0;
}

// Any non-zero value shows the patcher, even if it is already marked visible, and is stored as 1.
// Zero hides it only when the flag was set, so repeated zeros do nothing.
t_qor_err web_visible_set(t_ced_web_editor *x, object *, long ac, atom *av) {
    if (ac < 1 || !av) return 0;
    if (atom_getlong(av)) {
        web_vis(x);
        x->visible = 1;
    } else if (x->visible) {
        web_invis(x);
        x->visible = 0;
    }
    return 0;
}

// Shared by the "..._enable" queries registered below: each of those commands is reported as
// unavailable.
long web_answer_no(t_ced_web_editor *, symbol *) { return 0; }
void web_nothing(t_ced_web_editor *) {}

// Only the view's size is used, as the box sits at the patcher's origin: a view at 40, 60 of 800
// by 600 gives the box 0, 0, 800, 600. Called once when the view is made and again whenever the
// view's "rect" changes.
void fit_browser(t_ced_web_editor *x) {
    if (!x->view || !x->browser) return;
    t_rect r{0, 0, 0, 0};
    if (patcherview_get_rect(x->view, &r) != 0) return;
    t_rect fill{0, 0, r.width, r.height};
    jbox_set_patching_rect(reinterpret_cast<t_jbox *>(x->browser), &fill);
}

t_qor_err web_notify(t_ced_web_editor *x, symbol *, symbol *msg, void *sender, void *data) {
    // Either the patcher or the view may go away before the backend does. Losing the patcher
    // invalidates every pointer into it; losing the view alone takes only the window with it, and
    // the patcher and browser stay usable.
    if (msg == S("free")) {
        object_detach_byptr(x, sender);
        if (sender == x->patcher) {
            x->patcher = nullptr;
            x->view = nullptr;
            x->browser = nullptr;
            x->proxy = nullptr;
            x->wind = nullptr;
            // Must come after the pointers are cleared: if closing the owner frees this backend,
            // web_free then finds no patcher and does not free it a second time.
            if (x->owner) object_method(x->owner, S("close"));
        } else if (sender == x->view) {
            x->view = nullptr;
            x->wind = nullptr;
        }
    } else if (msg == S("attr_modified") && sender && sender == x->view && data) {
        auto *attr = static_cast<object *>(data);
        // The data is the attribute that changed. Its name is asked for only when it has a
        // "getname" method; otherwise the name is null and matches nothing.
        symbol *name = zgetfn(attr, S("getname")) ? static_cast<symbol *>(object_method(attr, S("getname"))) : nullptr;
        if (name == S("rect")) fit_browser(x);
    }
    return 0;
}

// --- Making the patcher and its view ---------------------------------------------------------------------

void make_patcher(t_ced_web_editor *x) {
    // Builds the patcher, then the browser box, then the proxy, and may stop after any of them.
    // What was made so far stays in place, and the rest of the backend copes with the null
    // pointers. The text dictionary must already be registered, since its name is sent at the end.
    t_dictionary *d = dictionary_sprintf("@noedit 1 @presentation 0 @toolbarid \"\"");
    if (!d) return;
    atom a;
    atom_setobj(&a, d);
    x->patcher = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 1, &a));
    // The dictionary only carries the creation arguments, so it is released whether or not the
    // patcher was made.
    object_free(d);
    if (!x->patcher) return;
    symbol *title = x->owner ? object_attr_getsym(x->owner, S("title")) : nullptr;
    if (title) object_attr_setsym(x->patcher, S("title"), title);
    t_jrgba bg{0, 0, 0, 0}, off{};
    // If the theme lookup fails, the patcher keeps its own background rather than getting a
    // transparent one.
    if (jcolor_getcolor(S("jed_background"), &bg, &off) == 0) {
        atom c[4];
        atom_setfloat(c, bg.red), atom_setfloat(c + 1, bg.green), atom_setfloat(c + 2, bg.blue),
            atom_setfloat(c + 3, bg.alpha);
        object_attr_setvalueof(x->patcher, S("locked_bgcolor"), 4, c);
    }
    t_rect r{0, 0, 640, 480};
    // The owner's "rect" is used only if the attribute exists and can be read. Otherwise r is set
    // again in full, so that nothing a failed read left in it reaches "defrect".
    if (!(x->owner && object_attr_get(x->owner, S("rect")) && object_attr_get_rect(x->owner, S("rect"), &r) == 0))
        r = t_rect{0, 0, 640, 480};
    atom dr[4];
    atom_setfloat(dr, r.x), atom_setfloat(dr + 1, r.y), atom_setfloat(dr + 2, r.width), atom_setfloat(dr + 3, r.height);
    object_attr_setvalueof(x->patcher, S("defrect"), 4, dr);
    object_attr_setlong(x->patcher, S("locked"), 1);
    object_attr_setlong(x->patcher, S("enablehscroll"), 0);
    object_attr_setlong(x->patcher, S("enablevscroll"), 0);
    object_attr_setlong(x->patcher, S("noedit"), 0);
    // Attaching is what makes web_notify hear of the patcher's end; web_free must undo it before
    // freeing the patcher itself.
    object_attach_byptr_register(x, x->patcher, S("nobox"));
    x->browser = newobject_sprintf(x->patcher,
                                   "@qorclass jweb @scrollbars 0 @mirroractive 1 @yorvinternalcontext 1 "
                                   "@rendermode 1 @hidden 0");
    // A placeholder box for a missing class is no browser box.
    if (x->browser && object_classname(jbox_get_object(x->browser)) != S("jweb")) {
        jpatcher_deleteobj(x->patcher, reinterpret_cast<t_jbox *>(x->browser));
        x->browser = nullptr;
    }
    // Without a browser no proxy is needed either: the text still lives in the dictionary, and
    // to_browser drops its messages.
    if (!x->browser) return;
    object *proxybox =
        newobject_sprintf(x->patcher, "@qorclass newobj @text cedproxy @hidden 1 @patching_position 100 300");
    // The proxy is the object inside the box, while the connection below needs the box itself, so
    // both pointers are used.
    x->proxy = proxybox ? jbox_get_object(proxybox) : nullptr;
    if (x->proxy && object_classname(x->proxy) == S("cedproxy")) {
        // Set before the connection is made, so that the first message to come through already
        // finds its backend. The class name is checked first because the cast is valid only for a
        // real cedproxy.
        reinterpret_cast<t_cedproxy *>(x->proxy)->owner = &x->ob;
        jpatcher_connectobj(x->patcher, reinterpret_cast<t_jbox *>(x->browser), 0, reinterpret_cast<t_jbox *>(proxybox), 0,
                            0, 0, 1);
    } else {
        x->proxy = nullptr;
    }
    web_requesttextupdate(x);
}

// Needs the patcher from make_patcher. The window is asked of the view and is not created here,
// and fit_browser comes last because it needs both view and browser.
void make_view(t_ced_web_editor *x) {
    if (!x->patcher) return;
    x->view = static_cast<object *>(object_new(S("nobox"), S("patcherview"), x->patcher, S(""), nullptr));
    if (!x->view) return;
    object_attach_byptr_register(x, x->view, S("nobox"));
    if (x->owner) object_attr_setobj(x->view, S("owner"), x->owner);
    object_method(x->view, S("getwind"), &x->wind);
    fit_browser(x);
}

// The order matters. The pointers are cleared before anything can return early, the dictionaries
// are registered before make_patcher sends the text's name, and the view follows the patcher it
// shows. A failed patcher or view does not fail the constructor: the object is returned and works
// on its dictionary.
void *web_new(object *owner, object *client) {
    if (!g_web_class) return nullptr;
    auto *x = static_cast<t_ced_web_editor *>(object_alloc(g_web_class));
    if (!x) return nullptr;
    x->owner = owner;
    x->client = client;
    x->wind = x->patcher = x->view = x->browser = x->proxy = nullptr;
    x->scratch = x->visible = x->dirty = 0;
    x->colourupdate = qelem_new(x, as_method(web_fullcolours));
    x->editorDictionary = dictionary_new();
    x->editordictname = nullptr;
    // The name is passed by address for the call to fill in, and the dictionary it returns
    // replaces the one passed, so only the returned pointer may be used from here on.
    x->editorDictionary = dictobj_register(x->editorDictionary, &x->editordictname);
    x->themeDictionary = dictionary_new();
    x->themeDictionaryName = nullptr;
    x->themeDictionary = dictobj_register(x->themeDictionary, &x->themeDictionaryName);
    jcolor_linkcolor(&x->ob, S("jed_background"), S("dummycolor"));
    make_patcher(x);
    make_view(x);
    if (x->patcher) object_method(x->patcher, S("vis"));
    to_browser(x, "readfile", S("ceditor.html"));
    web_updatetheme(x);
    return x;
}

// Takes things down in an order that matters: first the pending colour refresh, then the patcher,
// then the text goes to the client, and last the dictionaries that hold it.
void web_free(t_ced_web_editor *x) {
    if (x->colourupdate) qelem_free(x->colourupdate);
    x->colourupdate = nullptr;
    if (object *p = x->patcher) {
        // Detached before the patcher is freed, so that web_notify does not take this for the user
        // closing the window and send "close" to the owner.
        object_detach_byptr(x, p);
        if (x->view) object_detach_byptr(x, x->view);
        x->patcher = x->view = x->browser = x->proxy = nullptr;
        object_free(p);
    }
    if (x->client) {
        const char *text = stored_text(x);
        // The length passed to the client leaves out the terminator, though the handle holds it:
        // "abc" gives 3 and a handle of 4 bytes.
        const long n = static_cast<long>(std::strlen(text));
        t_handle h = sysmem_newhandle(n + 1);
        if (!h) {
            object_error(&x->ob, "ced_free: error allocating memory");
        } else {
            std::memcpy(*h, text, static_cast<size_t>(n) + 1);
            object_method(x->client, S("edclose"), h, reinterpret_cast<void *>(static_cast<t_ptr_int>(n)), x);
            // The handle is released as soon as "edclose" returns, so the client must copy
            // whatever it wants to keep.
            sysmem_freehandle(h);
        }
        x->client = nullptr;
    }
    for (t_dictionary **d : {&x->editorDictionary, &x->themeDictionary})
        if (*d) {
            // Unregistered before it is freed, so that the name never leads to a freed dictionary.
            dictobj_unregister(*d);
            object_free(*d);
            *d = nullptr;
        }
}

// --- "cedproxy" --------------------------------------------------------------------------------------------

void *cedproxy_new(symbol *, long, atom *) {
    // The arguments are ignored. make_patcher fills in the owner once the box exists.
    if (!g_proxy_class) return nullptr;
    auto *x = static_cast<t_cedproxy *>(object_alloc(g_proxy_class));
    if (!x) return nullptr;
    x->owner = nullptr;
    x->savedOnce = 0;
    return x;
}

void cedproxy_anything(t_cedproxy *x, symbol *s, long, atom *) {
    // Valid because the owner is the address of the backend's first member.
    auto *owner = reinterpret_cast<t_ced_web_editor *>(x->owner);
    if (!owner || !s) return;
    // A freshly loaded page knows nothing yet, so it gets text, syntax and theme. Clearing
    // savedOnce makes the next model change count as the loading of that text.
    if (s == S("onloadend")) {
        web_requesttextupdate(owner);
        web_requestsyntaxupdate(owner);
        web_updatetheme(owner);
        x->savedOnce = 0;
    } else if (s == S("editormodeldidchange")) {
        // The first change after a load is the stored text arriving in the page, not an edit, so
        // it sets the save point and leaves the document unmodified. Later changes do nothing
        // here; "editormodeldirty" and "editormodelclean" report those.
        if (!x->savedOnce) {
            web_setsavepoint(owner);
            x->savedOnce = 1;
        }
    } else if (s == S("editormodeldirty")) {
        set_dirty(owner, 1);
    } else if (s == S("editormodelclean")) {
        set_dirty(owner, 0);
    } else if (s == S("requesttheme")) {
        web_updatetheme(owner);
    }
}

// --- "jweb", the browser box's stand-in ------------------------------------------------------------------

void *jweb_new(symbol *, long argc, atom *argv) {
    // The box can be built only from a dictionary argument. The attributes are applied after
    // jbox_new has set the box up and before jbox_ready declares it finished.
    if (!g_jweb_class || !object_dictionaryarg(argc, argv)) return nullptr;
    auto *x = static_cast<t_jbox *>(object_alloc(g_jweb_class));
    if (!x) return nullptr;
    if (jbox_new(x, 0, argc, argv) != 0) {
        object_free(x);
        return nullptr;
    }
    x->b_firstin = &x->b_ob;
    // make_patcher connects this outlet to the proxy's first inlet, so the box must have one even
    // though nothing here sends through it.
    outlet_new(x, nullptr);
    attr_dictionary_process(x, object_dictionaryarg(argc, argv));
    jbox_ready(x);
    return x;
}

void jweb_free(t_jbox *x) { jbox_free(x); }

void jweb_anything(t_jbox *, symbol *, long, atom *) {}

long jweb_isstub(t_jbox *) { return 1; }

void jweb_paint(t_jbox *x, object *view) {
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g) return;
    t_rect r{};
    // Only the width and height are used: drawing starts at the box's own corner, 0, 0.
    jbox_get_rect_for_view(x, view, &r);
    jgraphics_set_source_rgba(g, 0.93, 0.93, 0.93, 1.);
    jgraphics_rectangle(g, 0, 0, r.width, r.height);
    jgraphics_fill(g);
    jgraphics_set_source_rgba(g, 0.3, 0.3, 0.3, 1.);
    jgraphics_select_font_face(g, "Arial", 0, 0);
    jgraphics_set_font_size(g, 12.);
    jgraphics_move_to(g, 8., 20.);
    jgraphics_show_text(g, str_tr("Web pages are not available in this version."));
}

t_qor_err jweb_notify(t_jbox *x, symbol *s, symbol *msg, void *sender, void *data) {
    return jbox_notify(x, s, msg, sender, data);
}

}  // namespace

}  // namespace qor::editor

using namespace qor::editor;

extern "C" void jweb_initclass(void) {
    // Also gives way to a "jweb" box class that is already registered. g_jweb_class then stays
    // null, and the backend uses the other class, since make_patcher checks only the class name.
    if (g_jweb_class || class_getifloaded(gensym("box"), gensym("jweb"), nullptr)) return;
    qorclass *c = class_new("jweb", as_method(jweb_new), as_method(jweb_free), sizeof(t_jbox), nullptr, ARG_ATOMS, 0);
    if (!c) return;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(jweb_anything), "anything", ARG_ATOMS, 0);
    class_addmethod(c, as_method(jweb_paint), "paint", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jweb_notify), "notify", ARG_DIRECT, 0);
    // Tells the text editor that no page can be shown.
    class_addmethod(c, as_method(jweb_isstub), "isstub", ARG_DIRECT, 0);
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0. 0. 320. 240.");
    class_register(gensym("box"), c);
    g_jweb_class = c;
}

extern "C" void ced_web_editor_initclass(void) {
    if (g_web_class) return;
    // The backend's patcher creates a "jweb" box, so that class has to be registered before any
    // editor is made.
    jweb_initclass();
    // With ARG_DIRECT web_new receives the owner and client as plain pointers, not as atoms.
    qorclass *c = class_new("ced_web_editor", as_method(web_new), as_method(web_free), sizeof(t_ced_web_editor),
                            nullptr, ARG_DIRECT, 0);
    if (!c) return;
    struct entry {
        method fn;
        const char *name;
    };
    const entry direct[] = {
        {as_method(web_settext), "settext"},
        {as_method(web_gettext), "gettext"},
        {as_method(web_inserttext), "inserttext"},
        {as_method(web_getrect), "getrect"},
        {as_method(web_setrect), "setrect"},
        {as_method(web_vis), "vis"},
        {as_method(web_invis), "invis"},
        {as_method(web_wclose), "wclose"},
        {as_method(web_setsavepoint), "setsavepoint"},
        {as_method(web_requesttextupdate), "requesttextupdate"},
        {as_method(web_requestsyntaxupdate), "requestsyntaxupdate"},
        {as_method(web_windsave), "windsave"},
        {as_method(web_windsaveas), "windsaveas"},
        {as_method(web_updatetitle), "updatetitle"},
        {as_method(web_updatetheme), "updatetheme"},
        {as_method(web_notify), "notify"},
    };
    // These are called with plain C arguments, so each function's parameters must match what
    // callers pass; nothing converts or checks them.
    for (const entry &e : direct) class_addmethod(c, e.fn, e.name, ARG_DIRECT, 0);
    for (const char *name : {"undo_enable", "redo_enable", "copy_enable", "paste_enable", "selectall_enable"})
        class_addmethod(c, as_method(web_answer_no), name, ARG_DIRECT, 0);
    // Editor commands that have no effect on this backend. They are still registered, so that a
    // caller can send them without testing for them first.
    for (const char *name : {"normalize", "setnewlinechars", "clearerrors", "addannotation", "reconstructeditor",
                             "updatecolors", "errorstatuschanged", "selectline", "setfont", "scroll", "find",
                             "findnext", "findprev", "finddone", "cut", "copy", "paste", "clear", "selectall",
                             "undo", "redo"})
        class_addmethod(c, as_method(web_nothing), name, ARG_DIRECT, 0);
    class_addattr(c, attr_offset_new("wind", gensym("object"), 514, nullptr, nullptr, offsetof(t_ced_web_editor, wind)));
    class_addattr(c, attr_offset_new("editordictname", gensym("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_ced_web_editor, editordictname)));
    class_addattr(c, attr_offset_array_new("dummycolor", gensym("float64"), 4, 0, nullptr,
                                           as_method(web_dummycolor_set), 0, offsetof(t_ced_web_editor, dummycolor)));
    class_attr_addattr_parse(c, "dummycolor", "paint", gensym("long"), 0, "1");
    class_addattr(c, attr_offset_new("scratch", gensym("char"), 0, nullptr, nullptr, offsetof(t_ced_web_editor, scratch)));
    class_addattr(c, attr_offset_new("visible", gensym("char"), 0, nullptr, as_method(web_visible_set),
                                     offsetof(t_ced_web_editor, visible)));
    // The custom setter makes a change from outside reach client, owner and window, just as
    // set_dirty does.
    class_addattr(c, attr_offset_new("dirty", gensym("char"), 0, nullptr, as_method(web_dirty_set),
                                     offsetof(t_ced_web_editor, dirty)));
    class_register(gensym("nobox"), c);
    g_web_class = c;
}

extern "C" void cedproxy_initclass(void) {
    if (g_proxy_class) return;
    // No free method is given because the proxy owns nothing.
    qorclass *c = class_new("cedproxy", as_method(cedproxy_new), static_cast<method>(nullptr), sizeof(t_cedproxy), nullptr,
                            ARG_ATOMS, 0);
    if (!c) return;
    class_addmethod(c, as_method(cedproxy_anything), "anything", ARG_ATOMS, 0);
    class_addattr(c, attr_offset_new("owner", gensym("object"), 514, nullptr, nullptr, offsetof(t_cedproxy, owner)));
    // Registered as a box class, so that the "newobj" box with the text "cedproxy" in make_patcher
    // can find it. If this has not run by then, the backend simply has no proxy.
    class_register(gensym("box"), c);
    g_proxy_class = c;
}
