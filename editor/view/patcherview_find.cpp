// The view's find bar: the text typed in the window's bar finds the boxes of
// the patcher (and counts those of its subpatchers) whose class, text or
// scripting name hold it; the view steps through them, selects them all or
// flashes them, and opens a subpatcher with matches. The bar lives in the
// frame of the window's root view; without a frame every operation that
// touches it does nothing. A locked view hands the bar to its find master.
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_content_component.h"
#include "editor/view/patcherview.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_jpatcher_walks.h"
#include "qor/qor_popupmenu.h"

namespace qor::editor {

namespace {

using qor::kernel::as_method;

symbol *fd_sym(const char *s) { return gensym(s); }

// The bar's frame: the window's root view's.
void *fd_frame(patcherview *x) { return patcherview_framecomponent(x); }

const patcherframe_calls &fd_calls() { return patcherframe_table(); }

std::string fd_text(patcherview *x) {
    std::string text;
    void *frame = fd_frame(x);
    if (frame && fd_calls().find_get_text) fd_calls().find_get_text(frame, &text);
    return text;
}

unsigned long fd_flags(patcherview *x) {
    void *frame = fd_frame(x);
    return frame && fd_calls().find_get_flags ? fd_calls().find_get_flags(frame) : 0;
}

void fd_set_result(patcherview *x, int which, const char *text) {
    void *frame = fd_frame(x);
    if (frame && fd_calls().find_set_result) fd_calls().find_set_result(frame, which, text);
}

void fd_set_enablement(patcherview *x, bool on) {
    void *frame = fd_frame(x);
    if (frame && fd_calls().find_set_enablement) fd_calls().find_set_enablement(frame, on);
}

void fd_schedule(patcherview *x) {
    if (x->findqelem) qelem_set(x->findqelem);
}

void fd_free_results(patcherview *x) {
    if (x->findresults) sysmem_freeptr(x->findresults);
    if (x->findsubs) sysmem_freeptr(x->findsubs);
    x->findresults = x->findsubs = nullptr;
    x->findcount = x->findsubcount = 0;
}

// Selects the result at the cursor, scrolls it into view and gives the
// canvas the keys.
void fd_select_at_cursor(patcherview *x) {
    if (x->findcursor < 0 || x->findcursor >= x->findcount || !x->findresults) return;
    object_attr_setvalueof(&x->ob, fd_sym("selectedboxes"), 1, x->findresults + x->findcursor);
    object_method(&x->ob, fd_sym("scrollselectedobjectsintoview"), reinterpret_cast<void *>(1));
    if (!x->canvas) return;
    if (juce::Component *content = x->canvas->contentComponent.get()) {
        if (content->isShowing()) content->grabKeyboardFocus();
    } else {
        x->canvas->grabKeyboardFocus();
    }
}

// --- The messages ---------------------------------------------------------------------------------

void fd_updatefind(patcherview *x) { fd_schedule(x); }

void fd_executefind(patcherview *x, const char *text) {
    patcherview_find(x);
    void *frame = fd_frame(x);
    if (frame && fd_calls().find_set_text) fd_calls().find_set_text(frame, text ? text : "");
    fd_schedule(x);
}

void fd_next(patcherview *x) {
    x->findcursor = x->findcursor + 1 < x->findcount ? x->findcursor + 1 : 0;
    fd_select_at_cursor(x);
}

void fd_prev(patcherview *x) {
    x->findcursor = x->findcursor < 1 ? x->findcount - 1 : x->findcursor - 1;
    fd_select_at_cursor(x);
}

void fd_selectall(patcherview *x) {
    if (x->findcount < 1 || !x->findresults) return;
    object_attr_setvalueof(&x->ob, fd_sym("selectedboxes"), x->findcount, x->findresults);
    object_method(&x->ob, fd_sym("scrollselectedobjectsintoview"), reinterpret_cast<void *>(1));
    if (x->canvas) {
        if (juce::Component *content = x->canvas->contentComponent.get()) {
            if (content->isShowing()) content->grabKeyboardFocus();
        } else {
            x->canvas->grabKeyboardFocus();
        }
    }
}

// Return: a new search, and a flash of each box the last one found.
void fd_returnkey(patcherview *x) {
    fd_schedule(x);
    for (long i = 0; i < x->findcount && x->findresults; ++i)
        patcherview_showboxes(&x->ob, 1, x->findresults + i, nullptr, false, true, true, false);
}

// The bar calls the two label methods directly with the label's bottom-left
// corner on the screen, as two doubles.
void fd_results1clicked(patcherview *, double, double) {}

// The subpatcher the user picks among those with matches: shown (on its tab
// when the window has one for it), unlocked, and searched for the same text.
void fd_results2clicked(patcherview *x, double sx, double sy) {
    if (x->findsubcount < 1 || !x->findsubs) return;
    long chosen = 0;
    if (x->findsubcount > 1) {
        t_jpopupmenu *menu = jpopupmenu_create();
        t_jfont *font = jfont_create(systemfontsym()->name, JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_BOLD, 11.5);
        jpopupmenu_setfont(menu, font);
        jfont_destroy(font);
        const t_jrgba text{61 / 255.0, 53 / 255.0, 53 / 255.0, 1.0};
        const t_jrgba bg{244 / 255.0, 251 / 255.0, 215 / 255.0, 1.0};
        const t_jrgba hilitebg{216 / 255.0, 221 / 255.0, 192 / 255.0, 1.0};
        jpopupmenu_setcolors(menu, text, bg, text, hilitebg);
        jpopupmenu_setheadercolor(menu, t_jrgba{0.5, 0.5, 0.5, 1.0});
        for (long i = 0; i < x->findsubcount; ++i) {
            object *p = jpatcher_frompatcherid(atom_getsym(x->findsubs + 2 * i));
            if (!p) continue;
            const std::string item = patcherview_find_menu_item(p, atom_getlong(x->findsubs + 2 * i + 1));
            jpopupmenu_additem(menu, i + 1, item.c_str(), nullptr, 0, 0, nullptr);
        }
        chosen = patcherview_popupmenu(menu, t_pt{sx, sy}, 1);
        jpopupmenu_destroy(menu);
        if (chosen < 1 || chosen > x->findsubcount) return;
        chosen -= 1;
    }
    object *p = jpatcher_frompatcherid(atom_getsym(x->findsubs + 2 * chosen));
    if (!p) return;
    object *target = jpatcher_get_firstview(p);
    bool onTab = false;
    object *root = patcherview_rootview(x);
    if ((!root || root == &x->ob) && target && x->patcherframe && fd_calls().show_tab_of_view)
        onTab = fd_calls().show_tab_of_view(x->patcherframe, target);
    if (!onTab) {
        object_method(p, fd_sym("vis"));
        target = jpatcher_get_firstview(p);
        if (!target) return;
    }
    const std::string text = fd_text(x);
    if (text.empty()) return;
    patcherview_set_locked(target, 0);
    object_method(target, fd_sym("executefind"), text.c_str());
}

void fd_doneclicked(patcherview *x) {
    x->findvisible = 0;
    if (x->locked) x->findvisible_locked = 0;
    void *frame = fd_frame(x);
    if (frame && fd_calls().find_hide) fd_calls().find_hide(frame);
}

long fd_enableselectall(patcherview *) { return 1; }

long fd_active(patcherview *x) { return x->locked ? x->findvisible_locked : x->findvisible; }

// A new copy of the bar's text; the caller frees it.
void fd_getfindtext(patcherview *x, char **out) {
    if (!out) return;
    const std::string text = fd_text(x);
    *out = static_cast<char *>(sysmem_newptr(static_cast<long>(text.size()) + 1));
    if (*out) std::memcpy(*out, text.c_str(), text.size() + 1);
}

void fd_setfindtext(patcherview *x, const char *text) {
    void *frame = fd_frame(x);
    if (frame && fd_calls().find_set_text) fd_calls().find_set_text(frame, text ? text : "");
}

void fd_getfindflags(patcherview *x, unsigned long *out) {
    if (out) *out = fd_flags(x);
}

void fd_setfindflags(patcherview *x, unsigned long flags) {
    void *frame = fd_frame(x);
    if (frame && fd_calls().find_set_flags) fd_calls().find_set_flags(frame, flags);
}

void fd_setresult1(patcherview *x, const char *text) { fd_set_result(x, 1, text ? text : ""); }
void fd_setresult2(patcherview *x, const char *text) { fd_set_result(x, 2, text ? text : ""); }
void fd_setenablement(patcherview *x, long on) { fd_set_enablement(x, on != 0); }

}  // namespace

// Shows the bar for this view (the find master's, when the view is locked).
void patcherview_find(patcherview *x) {
    object *master = &x->ob;
    if (x->locked) {
        if (!x->findmaster) return;
        juce::Component *component = nullptr;
        object_method(x->findmaster, fd_sym("showfind"), &component);
        if (!component) return;
        master = x->findmaster;
    }
    const long selectall = reinterpret_cast<t_ptr_int>(object_method(master, fd_sym("find_enableselectall")));
    void *frame = fd_frame(x);
    if (!frame) return;
    if (auto show = fd_calls().find_show) show(frame, master, selectall != 0);
    x->findvisible = 1;
    if (x->locked) x->findvisible_locked = 1;
}

// The menus' and toolbar's Find, Find Next and Find Previous.
void *patcherview_find_command(patcherview *x, symbol *, long, atom *, atom *) {
    patcherview_find(x);
    return nullptr;
}

void *patcherview_findstep_command(patcherview *x, symbol *s, long, atom *, atom *) {
    if (x->findcount <= 0) return nullptr;
    if (s == fd_sym("findprev"))
        fd_prev(x);
    else
        fd_next(x);
    return nullptr;
}

long patcherview_find_enable(patcherview *x, symbol *) { return x->patcher && (!x->locked || x->findmaster) ? 1 : 0; }

long patcherview_findstep_enable(patcherview *x, symbol *) { return x->findcount > 0 ? 1 : 0; }

// The deferred search.
void patcherview_findqfn(patcherview *x) {
    if (x->locked || !x->patcher) return;
    const std::string text = fd_text(x);
    const unsigned long flags = fd_flags(x);
    fd_free_results(x);
    jpatcher_find(x->patcher, text.c_str(), static_cast<long>(flags), &x->findcount, &x->findresults, &x->findsubcount,
                  &x->findsubs);
    fd_set_enablement(x, x->findcount > 0);
    char label[256];
    std::snprintf(label, sizeof label, "%ld %s", x->findcount, str_tr(x->findcount == 1 ? "match" : "matches"));
    fd_set_result(x, 1, label);
    if (x->findsubcount == 1)
        std::snprintf(label, sizeof label, str_tr("(%lld in a subpatcher)"),
                      static_cast<long long>(atom_getlong(x->findsubs + 1)));
    else if (x->findsubcount > 1)
        std::snprintf(label, sizeof label, str_tr("(%ld subpatchers have matches)"), x->findsubcount);
    else
        label[0] = 0;
    fd_set_result(x, 2, label);
}

void patcherview_findfree(patcherview *x) { fd_free_results(x); }

std::string patcherview_find_menu_item(object *patcher, t_atom_long count) {
    // The description comes from the file: at most 512 bytes, cut where a
    // character begins, and never read as a format.
    char description[2048] = {};
    jpatcher_getdescription(patcher, description, sizeof description);
    size_t n = std::strlen(description);
    if (n > 512) {
        n = 512;
        while (n > 0 && (static_cast<unsigned char>(description[n]) & 0xC0) == 0x80) --n;
    }
    std::string item(description, n);
    char tail[64];
    std::snprintf(tail, sizeof tail, " (%lld match%s)", static_cast<long long>(count), count == 1 ? "" : "es");
    return item + tail;
}

void patcherview_register_find(qorclass *c) {
    struct row {
        const char *name;
        method m;
    };
    const row rows[] = {
        {"updatefind", as_method(fd_updatefind)},
        {"executefind", as_method(fd_executefind)},
        {"findnextclicked", as_method(fd_next)},
        {"findprevclicked", as_method(fd_prev)},
        {"findselectallclicked", as_method(fd_selectall)},
        {"findtextchanged", as_method(fd_updatefind)},
        {"findreturnkeypressed", as_method(fd_returnkey)},
        {"findresults1clicked", as_method(fd_results1clicked)},
        {"findresults2clicked", as_method(fd_results2clicked)},
        {"finddoneclicked", as_method(fd_doneclicked)},
        {"find_enableselectall", as_method(fd_enableselectall)},
        {"find_active", as_method(fd_active)},
        {"getfindtext", as_method(fd_getfindtext)},
        {"setfindtext", as_method(fd_setfindtext)},
        {"getfindflags", as_method(fd_getfindflags)},
        {"setfindflags", as_method(fd_setfindflags)},
        {"setfindresult1text", as_method(fd_setresult1)},
        {"setfindresult2text", as_method(fd_setresult2)},
        {"setfindenablement", as_method(fd_setenablement)},
    };
    for (const row &r : rows) class_addmethod(c, r.m, r.name, ARG_DIRECT, 0);
}

}  // namespace qor::editor
