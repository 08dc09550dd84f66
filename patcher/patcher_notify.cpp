// The three view channels of a patcher and the bookkeeping done while a box
// notification passes.
#include <algorithm>

#include "patcher/patcher_records.h"

namespace qor::patcher {

// Carries changes of a patcher, its boxes and its cords to the patcher's views. The public notify
// functions pass a selector and the changed object to channel, which defers a handler that tells
// the views; the box handler also updates the name table and the attached cords.
// jpatcher_viewnotify runs the other way, from the views back to the patcher's locked flag. The
// symbols compared along the way come from psyms, which fills its table once, on the first call,
// and shares it from then on.
const patcher_symbols &psyms() {
    static const patcher_symbols s = [] {
        // The braces zero the whole table, so a symbol field added to the struct but not assigned
        // below stays null.
        patcher_symbols k{};
        k.jpatcher = gensym("jpatcher");
        k.jpatchline = gensym("jpatchline");
        k.nobox = gensym("nobox");
        k.box = gensym("box");
        k.pound_P = gensym("#P");
        k.pound_B = gensym("#B");
        k.nextobexprototype = gensym("##nextobexprototype##");
        k.patchernotify = gensym("patchernotify");
        k.boxnotify = gensym("boxnotify");
        k.linenotify = gensym("linenotify");
        k.free = gensym("free");
        k.newobject = gensym("newobject");
        k.linechanged = gensym("linechanged");
        k.hidden = gensym("hidden");
        k.color = gensym("color");
        k.lineconnected = gensym("lineconnected");
        k.linedisconnected = gensym("linedisconnected");
        k.patching_rect = gensym("patching_rect");
        k.presentation_rect = gensym("presentation_rect");
        k.attr_modified = gensym("attr_modified");
        k.varname_set = gensym("varname_set");
        k.varname_unset = gensym("varname_unset");
        k.getholder = gensym("getholder");
        k.getsaverect = gensym("getsaverect");
        k.rect = gensym("rect");
        k.viewownswindow = gensym("viewownswindow");
        k.locked = gensym("locked");
        k.completeconnection = gensym("completeconnection");
        k.initpaintmethod = gensym("initpaintmethod");
        k.cancelanimations = gensym("cancelanimations");
        k.eventprobe_stop = gensym("eventprobe_stop");
        k.endprobe = gensym("endprobe");
        k.addwiretap = gensym("addwiretap");
        k.getchannels = gensym("getchannels");
        k.velk = gensym("velk");
        k.dictionary = gensym("dictionary");
        k.empty = gensym("");
        k.newobj = gensym("newobj");
        k.message = gensym("message");
        k.comment = gensym("comment");
        k.inletoutlet = gensym("inletoutlet");
        k.zorder = gensym("zorder");
        k.textchanged = gensym("textchanged");
        k.getname = gensym("getname");
        k.patchlineupdate = gensym("patchlineupdate");
        k.source = gensym("source");
        k.destination = gensym("destination");
        k.midpoints = gensym("midpoints");
        k.disabled = gensym("disabled");
        k.order = gensym("order");
        k.watchpoint_id = gensym("watchpoint_id");
        k.watchpoint_flags = gensym("watchpoint_flags");
        k.patchlinecolor = gensym("patchlinecolor");
        k.straighten = gensym("straighten");
        k.jboxattr = gensym("jboxattr");
        k.linkview = gensym("linkview");
        k.unlinkview = gensym("unlinkview");
        k.title = gensym("title");
        k.background = gensym("background");
        k.ignoreclick = gensym("ignoreclick");
        k.annotation = gensym("annotation");
        k.opaque = gensym("opaque");
        k.useimagebuffer = gensym("useimagebuffer");
        k.showcaption = gensym("showcaption");
        k.hidecaption = gensym("hidecaption");
        k.grabfocus = gensym("grabfocus");
        k.pendingoutletcalls = gensym("pendingoutletcalls");
        k.showannotation = gensym("showannotation");
        k.clearannotation = gensym("clearannotation");
        k.redraw = gensym("redraw");
        k.viewvisibility = gensym("viewvisibility");
        k.viewvisibilitychanged = gensym("viewvisibilitychanged");
        k.freecontainedview = gensym("freecontainedview");
        k.rebuildcontainedview = gensym("rebuildcontainedview");
        // gensym gives one symbol per string, so this equals getname. The same holds for
        // textfield_class and textfield, and for rect_key and rect.
        k.getname_attr = gensym("getname");
        k.paint = gensym("paint");
        k.text = gensym("text");
        k.qorclass = gensym("qorclass");
        k.textfield = gensym("textfield");
        k.id = gensym("id");
        k.presentation = gensym("presentation");
        k.jpatchercontroller = gensym("jpatchercontroller");
        k.textfield_class = gensym("textfield");
        k.knobwire = gensym("knobwire");
        k.defrect = gensym("defrect");
        k.patcherview = gensym("patcherview");
        k.wind = gensym("wind");
        k.imprint = gensym("imprint");
        k.nextline = gensym("nextline");
        k.isolateaudio = gensym("isolateaudio");
        k.startprogress = gensym("startprogress");
        k.stopprogress = gensym("stopprogress");
        k.probechannels = gensym("probechannels");
        k.frozen_text = gensym("frozen_text");
        k.getvalueof = gensym("getvalueof");
        k.rect_key = gensym("rect");
        k.jbox = gensym("jbox");
        k.pound_N = gensym("#N");
        k.newest_box = gensym("g_qor_newest_box");
        k.plugin = gensym("plugin");
        k.unplug = gensym("unplug");
        k.jbogus = gensym("jbogus");
        return k;
    }();
    return s;
}

namespace {

// Sends one typed message with (selector, changed object) to every view.
void tell_views(object *p, symbol *channel, symbol *s, object *changed) {
    atom a[2];
    atom_setsym(a, s);
    atom_setobj(a + 1, changed);
    // The null result pointer means that whatever a view replies is dropped.
    for (object *v : views_of(p)) object_method_typed(v, channel, 2, a, nullptr);
}

// Deferred handlers: on the main thread they run at once, from other
// threads they are queued with the atoms copied.
void patchernotify_deferred(object *p, symbol *, short argc, atom *argv) {
    // Both atoms are read below, so a shorter message is ignored.
    if (argc < 2) return;
    tell_views(p, psyms().patchernotify, atom_getsym(argv), atom_getobj(argv + 1));
}

void linenotify_deferred(object *p, symbol *, short argc, atom *argv) {
    if (argc < 2) return;
    tell_views(p, psyms().linenotify, atom_getsym(argv), atom_getobj(argv + 1));
}

void unset_name(object *p, t_jbox *b) {
    t_jpatcher *x = as_patcher(p);
    symbol *name = b->b_name;
    if (!name || name == psyms().empty || !x->nametable) return;
    object *held = nullptr;
    // A name that is no longer in the table ends here without a message. A box that sends
    // varname_unset and later free therefore has its name announced as unset only once.
    if (hashtab_lookup(x->nametable, name, &held) != 0) return;
    // Sent before the key is removed, so a listener can still look the name up in the table while
    // it handles the message.
    object_notify(p, psyms().varname_unset, name);
    hashtab_chuckkey(x->nametable, name);
}

void boxnotify_deferred(object *p, symbol *, short argc, atom *argv) {
    if (argc < 2 || !is_patcher(p)) return;
    const patcher_symbols &k = psyms();
    symbol *s = atom_getsym(argv);
    auto *b = reinterpret_cast<t_jbox *>(atom_getobj(argv + 1));
    t_jpatcher *x = as_patcher(p);
    // A freed box gives up its name just as one whose name is unset, so the table keeps no entry
    // under it.
    if (s == k.varname_unset || s == k.free) {
        unset_name(p, b);
    } else if (s == k.varname_set && b->b_name && b->b_name != k.empty && x->nametable) {
        // The old entry goes first, so the box that took the name last is the one the table holds.
        hashtab_chuckkey(x->nametable, b->b_name);
        hashtab_store(x->nametable, b->b_name, &b->b_ob);
    }
    // The views hear about the box before its cords are freed or updated below.
    tell_views(p, k.boxnotify, s, &b->b_ob);
    if (!x->lines) return;
    if (s == k.free) {
        // The cords are gathered before any is freed, so one that leaves the patcher's list on the
        // way out cannot upset the loop. A cord with both ends on this box is gathered only once.
        std::vector<t_jpatchline *> attached;
        for (t_jpatchline *l : *x->lines)
            if (l->box1 == b || l->box2 == b) attached.push_back(l);
        for (t_jpatchline *l : attached) object_free(l);
    } else if (s == k.patching_rect) {
        // Walks a copy, because the calls below may change the patcher's own list.
        for (t_jpatchline *l : std::vector<t_jpatchline *>(*x->lines)) {
            if (l->box1 != b && l->box2 != b) continue;
            // A cord that is not connected yet skips the inlet and outlet updates but is still
            // straightened and announced.
            if (l->connected) {
                jpatchline_updateinletnum(l, 0);
                jpatchline_updateoutletnum(l, 0);
                // Only a move of the receiving box leads to a new sort of the cords at the sending
                // outlet. If only the sender moved, their order is left alone.
                if (l->box2 == b && l->outlet) {
                    jbox_sort_outlet(l->box1, l->outlet);
                    jpatchline_patchlineupdate(l, 2);
                }
            }
            object_method_typed(l, k.straighten, 0, nullptr, nullptr);
            jpatchline_notifychanged(l);
        }
    }
}

// Tests the patcher at once, before anything is queued. The selector travels in the first atom, so
// the symbol argument given to defer is null and the handlers leave theirs unnamed.
void channel(object *p, method fn, symbol *s, object *changed) {
    if (!is_patcher(p)) return;
    atom a[2];
    atom_setsym(a, s);
    atom_setobj(a + 1, changed);
    defer(p, fn, nullptr, 2, a);
}

}  // namespace

// The changed object is the patcher itself, so views receive it as the second atom.
void jpatcher_dopatchernotify(object *p, symbol *s) {
    channel(p, as_method(patchernotify_deferred), s, p);
}

}  // namespace qor::patcher

using namespace qor::patcher;

extern "C" {

void jpatcher_patchernotify(object *p, symbol *s) { jpatcher_dopatchernotify(p, s); }

void jpatcher_boxnotify(object *p, t_jbox *b, symbol *s) {
    // Passes the address of b_ob, which boxnotify_deferred casts straight back to a t_jbox. That
    // works only while b_ob is the first member of the box.
    if (b) channel(p, as_method(boxnotify_deferred), s, &b->b_ob);
}

void jpatcher_linenotify(object *p, t_jpatchline *l, symbol *s) {
    if (l) channel(p, as_method(linenotify_deferred), s, &l->ob);
}

void jpatcher_viewnotify(object *p, object *, symbol *s) {
    // Only the locked selector matters here. With target bit 0x04 set, views cannot change the
    // patcher's flag, just as set_locked ignores requests then.
    if (!is_patcher(p) || s != psyms().locked || (qor_target_flags_get() & 0x04)) return;
    std::vector<object *> views = views_of(p);
    // Starts as false when there are no views, so such a patcher ends up unlocked. Otherwise the
    // views must agree: two locked and one unlocked give 0.
    bool all = !views.empty();
    for (object *v : views)
        if (!object_attr_getlong(v, psyms().locked)) all = false;
    // Writes the field directly, because going through set_locked would push the combined value
    // back onto the views and unlock those that are still locked.
    as_patcher(p)->locked = all ? 1 : 0;
}

}  // extern "C"
