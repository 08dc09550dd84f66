// The three view channels of a patcher and the bookkeeping done while a box
// notification passes.
#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "kernel/model/attributes.h"
#include "kernel/model/obex.h"
#include "kernel/model/object_model.h"
#include "patcher/editing/editor_services.h"
#include "patcher/model/patcher_notices.h"
#include "patcher/model/patcher_records.h"
#include "patcher/model/patcher_tree.h"
#include "qor/qor_patcherstyles.h"

namespace qor::patcher {

const patcher_symbols &psyms() {
    static const patcher_symbols s = [] {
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

// --- Live objects ------------------------------------------------------------------------------

struct live_table {
    std::mutex lock;
    flat_map<const void *, uint64_t> serials;
    uint64_t next = 1;
};

live_table &live() {
    static live_table t;
    return t;
}

}  // namespace

void live_add(const void *x) {
    if (!x) return;
    live_table &t = live();
    std::lock_guard<std::mutex> g(t.lock);
    t.serials.put({x, t.next++});
}

void live_remove(const void *x) {
    live_table &t = live();
    std::lock_guard<std::mutex> g(t.lock);
    t.serials.erase(x);
}

uint64_t live_next_serial() {
    live_table &t = live();
    std::lock_guard<std::mutex> g(t.lock);
    return t.next;
}

uint64_t live_serial(const void *x) {
    live_table &t = live();
    std::lock_guard<std::mutex> g(t.lock);
    const auto *at = t.serials.find(x);
    return at ? at->value : 0;
}

namespace {

// Sends one typed message with (selector, changed object) to every view.
// A view that an earlier view's handler freed or unlinked hears no more of
// it: the message went to freed memory (or to whatever was made there).
void tell_views(object *p, symbol *channel, symbol *s, object *changed) {
    atom a[2];
    atom_setsym(a, s);
    atom_setobj(a + 1, changed);
    t_jpatcher_typedcall call{channel, 2, a};
    const std::vector<object *> views = views_of(p);
    const uint64_t serial = views.size() > 1 ? live_serial(p) : 0;
    for (size_t i = 0; i < views.size(); ++i) {
        if (i > 0) {
            if (live_serial(p) != serial) return;  // the patcher went with its views
            const std::vector<object *> *now = as_patcher(p)->views;
            if (!now || std::find(now->begin(), now->end(), views[i]) == now->end()) continue;
        }
        jpatcher_call_object_method_typed(views[i], &call);
    }
}

// A notification queued from another thread carries, after (selector,
// object), the serials under which the object and the patcher were alive.
// At delivery a notification whose object is gone is dropped, except "free",
// which is passed on as the object's identity alone: nothing reads it.
enum class delivery { gone, alive, identity };

delivery check_delivery(object *p, short argc, atom *argv) {
    if (argc < 2) return delivery::gone;
    if (argc < 4) return delivery::alive;  // raised on the main thread
    const auto patcher = static_cast<uint64_t>(atom_getlong(argv + 3));
    if (!patcher || live_serial(p) != patcher) return delivery::gone;
    const auto changed = static_cast<uint64_t>(atom_getlong(argv + 2));
    if (changed && live_serial(atom_getobj(argv + 1)) == changed) return delivery::alive;
    return atom_getsym(argv) == psyms().free ? delivery::identity : delivery::gone;
}

// A notification's atoms: the selector, then the changed object.
bool notification_atoms(short argc, const atom *argv) {
    return argc >= 2 && argv && atom_gettype(argv) == ATOM_SYM && atom_gettype(argv + 1) == ATOM_OBJ &&
           atom_getobj(argv + 1);
}

void patchernotify_deferred(object *p, symbol *, short argc, atom *argv) {
    if (check_delivery(p, argc, argv) == delivery::gone) return;
    tell_views(p, psyms().patchernotify, atom_getsym(argv), atom_getobj(argv + 1));
}

// Names are looked up by every script command: the table grows with them,
// so that a lookup stays a short search. Counting the names walks the slots,
// so they are counted once per slot count of stores.
void grow_names(t_jpatcher *x) {
    if (++x->namestores < x->nameslots) return;
    x->namestores = 0;
    const long names = static_cast<long>(hashtab_getsize(x->nametable));
    if (names > 2 * x->nameslots && hashtab_setslotcount(x->nametable, 4 * names + 1) == 0)
        x->nameslots = 4 * names + 1;
}

void drop_name(object *p, symbol *name) {
    object_notify(p, psyms().varname_unset, name);
    t_jpatcher *x = as_patcher(p);
    hashtab_chuckkey(x->nametable, name);
    // A freed index may lie below any hint.
    if (x->namehints) x->namehints->clear();
}

// Removes the box's name from the table, telling the patcher's listeners.
void unset_name(object *p, t_jbox *b) {
    t_jpatcher *x = as_patcher(p);
    symbol *name = b->b_name;
    if (!name || name == psyms().empty || !x->nametable) return;
    object *held = nullptr;
    if (hashtab_lookup(x->nametable, name, &held) == 0) drop_name(p, name);
}

// The same for a box already freed: its names are found by its identity.
void unset_names_of_identity(object *p, object *box) {
    t_jpatcher *x = as_patcher(p);
    if (!x->nametable) return;
    long n = 0;
    symbol **keys = nullptr;
    hashtab_getkeys(x->nametable, &n, &keys);
    std::vector<symbol *> names;
    for (long i = 0; i < n; ++i) {
        object *held = nullptr;
        if (hashtab_lookup(x->nametable, keys[i], &held) == 0 && held == box) names.push_back(keys[i]);
    }
    if (keys) sysmem_freeptr(keys);
    for (symbol *name : names) drop_name(p, name);
}

// Whether a name set now would be announced: while the patcher is being
// made, inside a loading event context, never; otherwise once it has had its
// loadbang.
bool announce_name(t_jpatcher *x) {
    if (x->constructing && !(x->controlflags & 0x20)) {
        if (eventcontext_insideclass(EVENTCONTEXT_CLASS_LOADING)) x->controlflags |= 0x10;
        x->controlflags |= 0x20;
    }
    if (x->controlflags & 0x10) return false;
    return x->loadbangserial != 0;
}

// The announcement runs after pending events, when the patcher is still the
// one that named the box.
void varname_set_deferred(object *p, symbol *name, short argc, atom *argv) {
    if (argc < 1 || live_serial(p) != static_cast<uint64_t>(atom_getlong(argv))) return;
    jpatcher_varname_set(p, name);
}

void queue_varname_set(object *p, symbol *name) {
    atom a;
    atom_setlong(&a, static_cast<t_atom_long>(live_serial(p)));
    defer_low(p, as_method(varname_set_deferred), name, 1, &a);
}

void update_lines_of_moved_box(t_jpatcher *x, t_jbox *b) {
    for (t_jpatchline *l : cords_of(&x->ob, b)) jpatchline_updateifconnected_func(l, b);
}

// A freed box leaves the new-object log: only its identity is compared.
void forget_new_object(t_jpatcher *x, object *box) {
    if (x->newobjectlog) std::erase(*x->newobjectlog, box);
}

void doboxnotify(object *p, short argc, atom *argv) {
    if (!notification_atoms(argc, argv)) return;
    const delivery d = check_delivery(p, argc, argv);
    if (d == delivery::gone || !is_patcher(p)) return;
    const patcher_symbols &k = psyms();
    symbol *s = atom_getsym(argv);
    object *box = atom_getobj(argv + 1);
    t_jpatcher *x = as_patcher(p);
    if (s == k.free) forget_new_object(x, box);
    if (d == delivery::identity) {
        unset_names_of_identity(p, box);
    } else {
        auto *b = reinterpret_cast<t_jbox *>(box);
        if (s == k.varname_unset || s == k.free) {
            unset_name(p, b);
        } else if (s == k.varname_set && b->b_name && b->b_name != k.empty && x->nametable) {
            hashtab_chuckkey(x->nametable, b->b_name);
            hashtab_store(x->nametable, b->b_name, box);
            grow_names(x);
            if (announce_name(x)) queue_varname_set(p, b->b_name);
        }
    }
    tell_views(p, k.boxnotify, s, box);
    if (!x->lines) return;
    if (s == k.free) {
        for (t_jpatchline *l : cords_of(p, reinterpret_cast<t_jbox *>(box))) object_free(l);
    } else if (s == k.patching_rect && d == delivery::alive) {
        auto *b = reinterpret_cast<t_jbox *>(box);
        if (x->bulkupdate)
            b->b_temp |= x->tempmark;
        else
            update_lines_of_moved_box(x, b);
    }
}

void channel(object *p, method fn, symbol *s, object *changed) {
    if (!is_patcher(p)) return;
    atom a[4];
    atom_setsym(a, s);
    atom_setobj(a + 1, changed);
    if (systhread_ismainthread()) {
        defer(p, fn, nullptr, 2, a);
        return;
    }
    atom_setlong(a + 2, static_cast<t_atom_long>(live_serial(changed)));
    atom_setlong(a + 3, static_cast<t_atom_long>(live_serial(p)));
    defer(p, fn, nullptr, 4, a);
}

// --- The patcher's notify method ---------------------------------------------------------------

// The tinges made when boxes began to move, ended when the move ends.
void *&held_tinges() {
    static void *held = nullptr;
    return held;
}

bool is_view_of(object *p, object *v) {
    const std::vector<object *> views = views_of(p);
    return std::find(views.begin(), views.end(), v) != views.end();
}

void check_tinge(object *p, object *sender, bool hold) {
    const std::vector<object *> views = views_of(p);
    const long skip = static_cast<long>(std::find(views.begin(), views.end(), sender) - views.begin());
    void *made = jpatcher_checktinge(p, sender, static_cast<long>(views.size()), skip, hold ? 1 : 0);
    if (!hold) return;
    jpatcher_fadetinges(held_tinges());  // a move that never ended
    held_tinges() = made;
}

}  // namespace

void jpatcher_dopatchernotify(object *p, symbol *s) {
    channel(p, as_method(patchernotify_deferred), s, p);
}

// A changed object default: the patcher and each of its boxes follow it
// (an object whose own or whose patcher's defaults override it is left).
void follow_defaults(object *p, symbol *msg, object *sender, void *data) {
    std::vector<object *> objects{p};
    for (t_jbox *b : boxes_of(p))
        if (object *o = jbox_get_object(&b->b_ob)) objects.push_back(o);
    const editor_services &services = editor_services_get();
    for (object *o : objects) {
        if (msg == gensym("defaultvaluechanged"))
            jpatcher_box_updatedefaultvalue(static_cast<t_defaults_record *>(data), o);
        else if (services.defaults_update_transaction_object_apply)
            services.defaults_update_transaction_object_apply(sender, o);
    }
}

namespace {

// The names the patcher's notify method sorts news by, looked up once,
// together; in `taken`, the list of them, which is all it acts on.
struct notice_names {
    symbol *defaultvaluechanged = gensym("defaultvaluechanged"),
           *defaultupdatetransaction = gensym("defaultupdatetransaction"),
           *param_valuechanged = gensym("param_valuechanged"), *startdrag = gensym("startdrag"),
           *enddrag = gensym("enddrag"), *startmoveboxes = gensym("startmoveboxes"),
           *endmoveboxes = gensym("endmoveboxes"), *patcherattrchange = gensym("patcherattrchange"),
           *attr_modified = gensym("attr_modified");
    qor::kernel::notice_list taken{9,
                                   {attr_modified, param_valuechanged, defaultvaluechanged, defaultupdatetransaction,
                                    patcherattrchange, startdrag, enddrag, startmoveboxes, endmoveboxes}};
};

const notice_names &notice_k() {
    static const notice_names k;
    return k;
}

}  // namespace

void patcher_attach_takes(object *p, object *server) {
    if (is_patcher(p)) qor::kernel::object_attach_takes(p, server, &notice_k().taken);
}

t_qor_err jpatcher_notify_imp(object *p, symbol *, symbol *msg, void *sender, void *data) {
    // Every notification of the patcher's objects passes here: news it does
    // nothing with (the values of its parameters among them) stops first.
    const notice_names &k = notice_k();
    if (!k.taken.has(msg)) return 0;
    if (!is_patcher(p)) return 0;
    t_jpatcher *x = as_patcher(p);
    auto *S = static_cast<object *>(sender);
    symbol *const attr_modified = k.attr_modified;
    if (msg == k.defaultvaluechanged || msg == k.defaultupdatetransaction) {
        follow_defaults(p, msg, S, data);
        return 0;
    }
    if (S == p) {
        if (msg == k.patcherattrchange && data) {
            symbol *name = qor::kernel::attr_name(static_cast<object *>(data));
            if (name && object_attr_isstyleattr(p, name)) jpatcher_style_attrchanged(p, name);
            if (name == gensym("enabletransparentbgwithtitlebar")) jpatcher_patchernotify(p, gensym("bgcolor"));
        } else if (msg == attr_modified && data) {
            symbol *name = qor::kernel::attr_name(static_cast<object *>(data));
            if (name == psyms().title)
                if (object *first = jpatcher_getfirstview(p)) object_method(first, gensym("commandupdate"));
            // A prefix taken from the patcher's name follows the name.
            static symbol *const name_attr = gensym("name"), *const is_mpe = gensym("is_mpe");
            if (name == psyms().title || name == name_attr) osc_prefix_update(p);
            if (name == is_mpe)
                object_attr_setdisabled(p, gensym("external_mpe_tuning_enabled"), object_attr_getlong(p, is_mpe) ? 0 : 1);
        }
        return 0;
    }
    if (msg == attr_modified && S && S == application_receiver()) {
        osc_application_changed(p, static_cast<object *>(data));
        return 0;
    }
    if (msg == k.param_valuechanged) {
        // A visible value changed: the current snapshot no longer matches.
        if (reinterpret_cast<intptr_t>(data) == 1)
            if (auto changed = qor::kernel::bound_function<void (*)(object *)>("jpatcher_snapshot_valuechanged"))
                changed(p);
        return 0;
    }
    // What is left concerns the patcher's views only (the selection tinges
    // of a patcher shown more than once).
    const bool modified = msg == attr_modified && data;
    if (!modified && msg != k.startdrag && msg != k.enddrag && msg != k.startmoveboxes && msg != k.endmoveboxes) return 0;
    if (!is_view_of(p, S) || views_of(p).size() < 2) return 0;
    if (modified) {
        static symbol *const selectedboxes = gensym("selectedboxes");
        if (qor::kernel::attr_name(static_cast<object *>(data)) == selectedboxes && !x->selectiondrag)
            check_tinge(p, S, false);
    } else if (msg == k.startdrag) {
        x->selectiondrag = 1;
    } else if (msg == k.enddrag) {
        x->selectiondrag = 0;
        check_tinge(p, S, false);
    } else if (msg == k.startmoveboxes) {
        check_tinge(p, S, true);
    } else if (msg == k.endmoveboxes) {
        void *held = held_tinges();
        held_tinges() = nullptr;
        jpatcher_fadetinges(held);
    }
    return 0;
}

}  // namespace qor::patcher

using namespace qor::patcher;

extern "C" {

void jpatcher_patchernotify(object *p, symbol *s) {
    jpatcher_dopatchernotify(p, s);
    // A patcher renamed or retitled: the tab that shows it takes the new name.
    object *tab = nullptr;
    if (s == psyms().title && is_patcher(p) && object_obex_lookup(p, gensym("##tabrecord##"), &tab) == 0 && tab)
        object_method(tab, gensym("updatename"));
}

void jpatcher_boxnotify(object *p, t_jbox *b, symbol *s) {
    if (b && b->b_patcher && qor::patcher::is_patcher(b->b_patcher))
        __atomic_fetch_add(&qor::patcher::as_patcher(b->b_patcher)->boxserial, 1, __ATOMIC_RELAXED);
    if (b) channel(p, as_method(jpatcher_doboxnotify), s, &b->b_ob);
}

void jpatcher_linenotify(object *p, t_jpatchline *l, symbol *s) {
    if (l) channel(p, as_method(jpatcher_dolinenotify), s, &l->ob);
}

void jpatcher_doboxnotify(object *p, symbol *, short argc, atom *argv) { doboxnotify(p, argc, argv); }

void jpatcher_dolinenotify(object *p, symbol *, short argc, atom *argv) {
    if (!notification_atoms(argc, argv) || check_delivery(p, argc, argv) == delivery::gone) return;
    tell_views(p, psyms().linenotify, atom_getsym(argv), atom_getobj(argv + 1));
}

void jpatcher_viewnotify(object *p, object *, symbol *s) {
    if (!is_patcher(p) || s != psyms().locked || (qor_target_flags_get() & 0x04)) return;
    std::vector<object *> views = views_of(p);
    bool all = !views.empty();
    for (object *v : views)
        if (!patcherview_get_locked(v)) all = false;
    as_patcher(p)->locked = all ? 1 : 0;
}

void jpatcher_call_object_method_typed(object *o, t_jpatcher_typedcall *call) {
    if (!o || !call || !call->s) return;
    atom result;
    object_method_typed(o, call->s, call->argc, call->argv, &result);
}

void jpatcher_box_settemp(object *p, t_jbox *b, long flag) {
    if (!is_patcher(p) || !b) return;
    if (flag)
        b->b_temp |= as_patcher(p)->tempmark;
    else
        b->b_temp &= ~as_patcher(p)->tempmark;
}

}  // extern "C"

namespace {

// A view tinged with the other view's selection, and the tinge it answered.
using tinge_list = std::vector<std::pair<object *, object *>>;

}  // namespace

extern "C" {

void *jpatcher_checktinge(object *p, object *view, long viewcount, long skip, long collect) {
    if (!is_patcher(p) || !view) return nullptr;
    const std::vector<object *> views = views_of(p);
    const long presentation = object_attr_getlong(view, psyms().presentation);
    std::vector<object *> tinged;
    for (long i = 0, n = std::min(viewcount, static_cast<long>(views.size())); i < n; ++i) {
        object *v = views[static_cast<size_t>(i)];
        if (i == skip || object_attr_getlong(v, psyms().locked)) continue;
        if (object_attr_getlong(v, psyms().presentation) == presentation) continue;
        tinged.push_back(v);
    }
    if (tinged.empty()) return nullptr;
    long ac = 0;
    atom *av = nullptr;
    object_attr_getvalueof(view, gensym("selectedboxes"), &ac, &av);
    auto *made = collect ? new tinge_list : nullptr;
    // A view's "tinge" is a direct call: count, boxes, per-box data, scroll,
    // animate and keep; a kept tinge comes back as the answer.
    for (object *v : tinged) {
        auto *tinge = static_cast<object *>(object_method(v, gensym("tinge"), ac, av, nullptr, 0L, 0L, collect));
        if (made) made->emplace_back(v, tinge);
    }
    if (av) sysmem_freeptr(av);
    return made;
}

void jpatcher_fadetinges(void *tinges) {
    auto *list = static_cast<tinge_list *>(tinges);
    if (!list) return;
    for (auto &[view, tinge] : *list) object_method(view, gensym("fadetinge"), tinge);
    delete list;
}

}  // extern "C"
