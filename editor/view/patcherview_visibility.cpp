// The view shown, hidden, activated and closed: the window holder's close
// protocol asks the view whether it may close, what to do about unsaved
// changes and finally closes it; saving goes through the view to its owner
// or its patcher.
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>

#include "app/shell/shell.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_content_component.h"
#include "editor/view/patcherview.h"
#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"
#include "patcher/model/patcher_records.h"

namespace qor::editor {

using qor::kernel::as_method;

namespace {

bool in_editor_target() { return (qor_target_flags_get() & 0x21) != 0; }

// The patcher's count of visible views, read from other threads.
void count_visible(object *patcher, int step) {
    if (!jpatcher_is_patcher(patcher)) return;
    qor::patcher::visible_views_add(qor::patcher::as_patcher(patcher), step);
}

object *console_object() { return static_cast<object *>(gensym("__qorwindow__")->binding); }

void send_each_box(patcherview *x, symbol *selector) {
    for (object *b = jpatcher_get_firstobject(x->patcher); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b)))
        if (zgetfn(b, selector)) object_method(b, selector, x);
}

void send_if_understood(object *o, const char *selector) {
    if (o && zgetfn(o, S(selector))) object_method(o, S(selector));
}

void notify_attr(patcherview *x, const char *name) {
    if (object *attr = object_attr_get(x, S(name))) object_notify(x, S("attr_modified"), attr);
}

long numviews(patcherview *x) { return static_cast<long>(object_attr_getlong(x->patcher, S("numviews"))); }

object *assoc_of(object *patcher) {
    object *assoc = nullptr;
    if (zgetfn(patcher, S("getassoc"))) object_method(patcher, S("getassoc"), &assoc);
    return assoc;
}

// --- Messages ------------------------------------------------------------------------------------------

void msg_vis(patcherview *x) { patcherview_dovisible(x, 1); }
void msg_makevisible(patcherview *x) { patcherview_dovisible(x, 0); }
void msg_invis(patcherview *x) { patcherview_invis(x); }

// A window left off every display comes back onto one; its holder knows
// where the displays are.
void msg_moveifoffdisplay(patcherview *x) {
    if (x->holder) object_method(x->holder, S("moveifoffdisplay"));
}

long active_iterfun(void *state, object *target) {
    if (target && object_classname(target) == S("active")) {
        if (method m = zgetfn(target, S("int")))
            qor::kernel::fn_cast<void (*)(object *, t_atom_long)>(m)(target, reinterpret_cast<intptr_t>(state));
    }
    return 0;
}

void msg_activate(patcherview *x, long state) {
    const char s = state ? 1 : 0;
    if (s == (x->active ? 1 : 0)) return;
    if (s) {
        object_notify(x->patcher, S("activetab"), x);
        if (x->holder) {
            object *previous = object_attr_getobj(x->holder, S("commandtarget"));
            if (previous && previous != &x->ob && is_patcherview(previous)) object_method(previous, S("activate"), 0);
            object_attr_setobj(x->holder, S("commandtarget"), &x->ob);
        }
    }
    object_attr_setchar(x, S("active"), s);
    // A cord being drawn does not survive the view losing the window's focus.
    if (!s && x->canvas && (!x->canvas->pendingCords.empty() || x->canvas->reroutingCords))
        x->canvas->abandonPendingLine(true);
    // The frame's toolbars paint the active view's commands (the window
    // repaints itself when its own activity changes); the rest of the frame
    // does not follow the view.
    if (x->patcherframe) {
        if (auto toolbars = patcherframe_table().repaint_toolbars)
            toolbars(x->patcherframe);
        else
            static_cast<juce::Component *>(x->patcherframe)->repaint();
    } else if (x->canvas) {
        x->canvas->repaint();
    }
    // The window's open find bar now searches this view (a tab shown, a
    // window brought to the front).
    // The browser's pop-up beside the view goes when the view loses the
    // window's focus while the program stays in front.
    if (!s && juce::Process::isForegroundProcess()) patcherview_hideslideouts(x, 0);
    if (s) {
        void *frame = patcherview_framecomponent(x);
        if (auto open = patcherframe_table().find_is_open; frame && open && open(frame)) {
            patcherview_find(x);
            if (x->findqelem) qelem_set(x->findqelem);
        }
    }
    if (x->skipactivatereport) {
        x->skipactivatereport = 0;
    } else if (!x->closing) {
        t_jpatcher_iterate it{active_iterfun, reinterpret_cast<void *>(static_cast<intptr_t>(s)), 2};
        jpatcher_iterate(x->patcher, &it);
    }
    // A view shown in the open drawer of its window: the window's menus and
    // toolbars follow it.
    object *root = patcherview_rootview(x);
    if (root != &x->ob && is_patcherview(root)) {
        void *frame = as_view(root)->patcherframe;
        if (auto drawer = patcherframe_table().drawer_tab; frame && drawer && drawer(frame))
            patcherview_commandupdate(x);
    }
}

long msg_okclose(patcherview *x, char *prompt, short *answer) {
    long result = 0;
    if (x->owner && zgetfn(x->owner, S("okclose")))
        result = reinterpret_cast<intptr_t>(object_method(x->owner, S("okclose"), prompt, answer));
    if (!result) result = object_attr_getlong(x->patcher, S("numwindowviews")) >= 2 ? 3 : 0;
    if (answer) *answer = static_cast<short>(result);
    return result;
}

long msg_forbidclose(patcherview *x) {
    if (x->canvas) x->canvas->endEditBox();
    if (numviews(x) >= 2) return 0;
    return jpatcher_forbidclose(x->patcher);
}

void msg_close_canceled(patcherview *x) { jpatcher_close_canceled(x->patcher); }

void msg_close(patcherview *x) {
    const long n = numviews(x);
    x->closing = 1;
    object *patcher = x->patcher;
    // Only a patcher that nothing else holds goes with its last view: a
    // subpatcher belongs to its box, an abstraction to its object.
    if (n == 1 && !jpatcher_get_box(patcher) && !assoc_of(patcher)) {
        patcherview_invis(x);
        object_free(patcher);  // frees this view through its "free" notification
    } else {
        patcherview_invis(x);
        object_free(x);
    }
}

void msg_hidewindow(patcherview *x) {
    if (!x->visible) return;
    if (numviews(x) < 2)
        patcherview_invis(x);
    else
        object_free(x);
}

long msg_refcountoverride(patcherview *x) {
    if (!x || !x->patcher) return 0;
    if (!object_attr_getlong(x->patcher, S("editedabstraction"))) return 0;
    return jpatcher_is_patcher(x->patcher) && qor::patcher::as_patcher(x->patcher)->vol < 0 ? 1 : 0;
}

// The save question for each unsaved tab of the window's patcher.
void msg_dirtyinteraction(patcherview *x, object *asking, long *out) {
    long result = 1;
    object *tabs = nullptr;
    auto finish = [&] {
        if (out) *out = result;
    };
    if (object_obex_lookup(x->patcher, S("##_tabcontroller_##"), &tabs) != 0 || !tabs) return finish();
    const long n = reinterpret_cast<intptr_t>(object_method(tabs, S("dirtytabcount")));
    if (n <= 0) return finish();
    if (object_attr_getchar(x->patcher, S("dirty"))) {
        symbol *name = object_attr_getsym(x->patcher, S("filename"));
        char prompt[1024];
        sprintf_tr(prompt, sizeof prompt, "Save changes to %s before closing?", name ? name->name : "");
        const short answer = wind_advise(asking, "%s", prompt);
        if (answer == 3) {
            object_method(x, S("close_canceled"));
            result = -1;
            return finish();
        }
        if (answer == 2) object_attr_setchar(x->patcher, S("dirty"), 0);
        if (answer == 1 && object_method(asking, S("save"))) {
            result = -1;
            return finish();
        }
    }
    result = 0;
    long clean = 0;
    for (long j = 0; j < n && clean < n; ++j) {
        auto *tab = static_cast<object *>(object_method(tabs, S("getnthdirtytab"), reinterpret_cast<void *>(j - clean)));
        if (!tab) continue;
        symbol *name = object_attr_getsym(tab, S("filename"));
        char prompt[1024];
        sprintf_tr(prompt, sizeof prompt, "Save changes to tab %s before closing?", name ? name->name : "");
        const short answer = wind_advise(asking, "%s", prompt);
        if (answer == 1) {
            x->savingtab = tab;
            const bool failed = object_method(asking, S("save")) != nullptr;
            x->savingtab = nullptr;
            if (failed) {
                result = -1;
                break;
            }
        } else if (answer == 2) {
            object_attr_setchar(tab, S("dirty"), 0);
            ++clean;
        } else if (answer == 3) {
            object_method(x, S("close_canceled"));
            result = -1;
            break;
        }
    }
    finish();
}

// Saving: the owner saves when it can, else the patcher being saved.
long msg_rawsave(patcherview *x, long *handled) {
    if (!x || !x->owner) return -1;
    method m = zgetfn(x->owner, S("rawsave"));
    if (!m) return -1;
    if (handled) *handled = 1;
    return qor::kernel::fn_cast<long (*)(object *, long *)>(m)(x->owner, handled);
}

// Called as the window list calls a window's owner: an object slot (unused)
// before the name, the folder and the type.
void *msg_saveto(patcherview *x, object *, char *name, void *path, void *type) {
    if (!in_editor_target()) return nullptr;
    // A box being typed into keeps its text: the edit ends before anything is written.
    if (x->canvas) x->canvas->endEditBox();
    if (x->owner && zgetfn(x->owner, S("saveto"))) return object_method(x->owner, S("saveto"), nullptr, name, path, type);
    object *target = x->savingtab ? x->savingtab : x->patcher;
    patcherview_update_unpinned_toolbars(x);
    return object_method(target, S("saveto"), x, name, path, type);
}

}  // namespace

object *patcherview_rootview(patcherview *x) {
    object *assoc = x->holder ? object_attr_getobj(x->holder, S("assoc")) : nullptr;
    return assoc ? assoc : &x->ob;
}

void patcherview_dovisible(patcherview *x, long front) {
    if (x->closing) return;
    if (!x->visible) {
        x->visible = 1;
        count_visible(x->patcher, 1);
    }
    // A program without its interface shows nothing: its boxes keep the
    // rectangles they were loaded with, and no text is measured for them.
    if (!qor::app::runs_without_interface()) jpatcher_update_boxes_before_vis(x->patcher);
    jpatcher_redrawpendingnow(x->patcher);
    juce::Component *focus = nullptr;
    if (x->holder) {
        object_method(x->holder, S("vis"), reinterpret_cast<void *>(static_cast<intptr_t>(front)));
        if (front && zgetfn(x->holder, S("getdefaultfocuscomponent")))
            object_method(x->holder, S("getdefaultfocuscomponent"), &focus);
    }
    // The clue bar of an editor window, when the preference or the patcher
    // asks for it.
    if (x->patcherframe && x->toolbarid == S("patchereditor") &&
        (preferences_getchar("showcluebar") || object_attr_getchar(x->patcher, S("cluebar"))))
        if (auto clue = patcherframe_table().set_cluebar_visible) clue(x->patcherframe, true);
    send_each_box(x, S("patcherview_vis"));
    if (x->canvas) x->canvas->doUpdateBounds(true, true);
    // The window's message bar shows what the patcher has to say.
    if (x->patcherframe)
        if (auto errors = patcherframe_table().show_obtrusive_errors) errors(x->patcherframe);
    if (front && x->holder) {
        if (focus && focus->isShowing()) {
            focus->grabKeyboardFocus();
        } else {
            if (!zgetfn(x->holder, S("focusonvis")) || !object_method(x->holder, S("focusonvis"))) return;
            if (x->canvas && x->canvas->isShowing()) x->canvas->grabKeyboardFocus();
        }
    }
    notify_attr(x, "visible");
    if (object *console = console_object()) object_attach_byptr(x, console);
    send_if_understood(x->patcher, "notifyqorworkspacechange");
    patcherview_commandupdate(x);
}

void patcherview_invis(patcherview *x) {
    if (!x->visible) return;
    if (x->owner && zgetfn(x->owner, S("patcherview_invis"))) object_method(x->owner, S("patcherview_invis"), x);
    if (!x->rebuildingwindow && !(x->holder && object_classname(x->holder) == S("tarvwind")))
        send_if_understood(x->patcher, "closebang");
    x->visible = 0;
    count_visible(x->patcher, -1);
    send_each_box(x, S("patcherview_will_invis"));
    if (juce::Component *c = patcherview_measured_component(x); c && c->isShowing()) {
        t_rect shown{};
        if (patcherview_get_rect(&x->ob, &shown) == 0) {
            x->hiddenrect = shown;
            x->hashiddenrect = 1;
        }
    }
    if (x->holder && x->ownsholder == 1) {
        // Hiding never moves the window.
        juce::Component *top = x->canvas && object_classname(x->holder) != S("tarvwind")
                                   ? x->canvas->getTopLevelComponent()
                                   : nullptr;
        const juce::Rectangle<int> before = top ? top->getBounds() : juce::Rectangle<int>();
        object_method(x->holder, S("invis"), reinterpret_cast<void *>(static_cast<intptr_t>(x->closing)));
        if (top && top->getBounds() != before) top->setBounds(before);
    }
    send_each_box(x, S("patcherview_invis"));
    notify_attr(x, "visible");
    if (x->tempwindows) x->tempwindows->clear();
    if (object *console = console_object()) object_detach_byptr(x, console);
    patcherview_update_unpinned_toolbars(x);
    send_if_understood(x->patcher, "notifyqorworkspacechange");
}

void patcherview_update_unpinned_toolbars(patcherview *x) {
    if (!x || !jpatcher_is_patcher(x->patcher)) return;
    long bits = 0;
    if (auto unpinned = patcherframe_table().unpinned_toolbars; unpinned && x->patcherframe) {
        bits = unpinned(x->patcherframe);
    } else {
        // Without a frame the toolbars are as the patcher's attributes would
        // make them: pinned or unpinned when set (2 unpins), else as last saved.
        const char last = object_attr_getchar(x->patcher, S("toolbars_unpinned_last_save"));
        const struct {
            const char *attribute;
            long bit;
        } bars[] = {{"lefttoolbarpinned", 1}, {"toptoolbarpinned", 2}, {"righttoolbarpinned", 4},
                    {"bottomtoolbarpinned", 8}};
        for (const auto &bar : bars) {
            const char pinned = object_attr_getchar(x->patcher, S(bar.attribute));
            if (pinned ? pinned == 2 : (last & bar.bit) != 0) bits |= bar.bit;
        }
    }
    if (object_attr_getchar(x->patcher, S("toolbars_unpinned_last_save")) != static_cast<char>(bits))
        object_attr_setchar(x->patcher, S("toolbars_unpinned_last_save"), static_cast<char>(bits));
}

void patcherview_register_visibility(qorclass *c) {
    auto direct = [c](const char *name, method m) { class_addmethod(c, m, name, ARG_DIRECT, 0); };
    direct("vis", as_method(msg_vis));
    direct("makefrontmost", as_method(msg_vis));
    direct("makevisible", as_method(msg_makevisible));
    direct("invis", as_method(msg_invis));
    direct("moveifoffdisplay", as_method(msg_moveifoffdisplay));
    direct("activate", as_method(msg_activate));
    direct("okclose", as_method(msg_okclose));
    direct("forbidclose", as_method(msg_forbidclose));
    direct("close_canceled", as_method(msg_close_canceled));
    direct("close", as_method(msg_close));
    direct("hidewindow", as_method(msg_hidewindow));
    direct("refcountoverride", as_method(msg_refcountoverride));
    direct("dirtyinteraction", as_method(msg_dirtyinteraction));
    direct("rawsave", as_method(msg_rawsave));
    direct("saveto", as_method(msg_saveto));
}

}  // namespace qor::editor
