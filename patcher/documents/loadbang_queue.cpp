// The loadbang queue and the passes that deliver it: every patcher queues
// itself when its construction ends; when the outermost load or suspension
// is over, each head of the queue gets loadbang for its whole tree, deepest
// patchers first. Also a patcher's own "loadbang" message in its three
// phases, freebang and closebang, and the loading event contexts.
// Everything here runs on the main thread.
#include <type_traits>
#include <vector>

#include "kernel/model/object_model.h"
#include "kernel/messaging/symbol_by_text.h"
#include "patcher/documents/loadbang_queue.h"
#include "kernel/model/dispatch.h"
#include "kernel/model/obex.h"
#include "patcher/model/patcher_records.h"
#include "patcher/model/patcher_tree.h"

namespace qor::patcher {

namespace {

object *g_head = nullptr;          // the patcher queued last
long g_suspended = 0;              // depth of suspensions not yet resumed
bool g_delivering = false;         // the queue is being delivered
long g_disabled = 0;               // "loadbang" objects stay silent
long g_nodisable = 0;              // holding command and shift does not silence them
t_atom_long g_serial = 1;          // the current pass; a patcher takes part in a pass once

// Walks the patcher's tree, every subpatcher before the patcher that holds
// it, the patcher itself last.
template <typename F>
void postorder(object *p, F &&fn) {
    using visit = std::remove_reference_t<F>;
    long result = 0;
    jpatcher_traverse_flags(
        p,
        [](object *q, void *data) -> long {
            (*static_cast<visit *>(data))(q);
            return 0;
        },
        &fn, &result, JPATCHER_TRAVERSE_POSTORDER);
}

void send_init_to_knobwire(object *p) {
    object *knobwire = nullptr;
    if (object_obex_lookup(p, psyms().knobwire, &knobwire) == 0 && knobwire && zgetfn(knobwire, S("init")))
        object_method(knobwire, S("init"));
}

// One patcher's share of a pass: its parameters, its parameter connections,
// then loadbang to each patcher of its tree.
void deliver_tree(object *p, bool unqueue) {
    jpatcher_loadbang_parameter(p);
    send_init_to_knobwire(p);
    postorder(p, [unqueue](object *q) {
        if (unqueue) loadbang_deleteobject(q);
        object_method(q, _sym_loadbang);
    });
}

bool holds_subpatcher(object *o) {
    long index = 0;
    return o && object_subpatcher(o, &index, nullptr) != nullptr;
}

// 0 "preset", 2 the objects that must come last, 1 the rest.
long phase_of(object *o) {
    static symbol *const preset = S("preset"), *const loadbang = S("loadbang"), *const loadmess = S("loadmess"),
                         *const patcherargs = S("patcherargs");
    symbol *name = o ? object_classname(o) : nullptr;
    if (name == preset) return 0;
    if (name == loadbang || name == loadmess || name == patcherargs) return 2;
    return 1;
}

// The box when it answers the message, else its object; null for neither.
object *answering(t_jbox *b, symbol *s) {
    if (zgetfn(&b->b_ob, s)) return &b->b_ob;
    object *o = b->b_firstin;
    return (o && o != &b->b_ob && zgetfn(o, s)) ? o : nullptr;
}

// The boxes of a patcher with the serials they are alive under, so that a
// box freed by an earlier box's loadbang is passed over.
struct box_snapshot {
    t_jbox *box;
    uint64_t serial;
};
std::vector<box_snapshot> snapshot(object *p) {
    std::vector<box_snapshot> out;
    if (!is_patcher(p) || !as_patcher(p)->boxes) return out;
    const box_list &boxes = *as_patcher(p)->boxes;
    out.reserve(boxes.size());
    for (t_jbox *b : boxes) out.push_back({b, live_serial(b)});
    return out;
}
bool still_alive(const box_snapshot &s) { return s.serial && live_serial(s.box) == s.serial; }

void each_box(object *p, const std::vector<box_snapshot> &boxes, long phase) {
    for (const box_snapshot &s : boxes)
        if (is_patcher(p) && still_alive(s)) jpatcher_loadbangfun(s.box, phase);
}

// The patcher's "loadbang" message: once per pass.
void jpatcher_loadbang(object *p) {
    if (!is_patcher(p)) return;
    t_jpatcher *x = as_patcher(p);
    if (x->loadbangserial == g_serial) return;
    x->loadbangserial = g_serial;
    const std::vector<box_snapshot> boxes = snapshot(p);
    object_notify(p, S("loadbang_start"), nullptr);
    object_notify(p, S("loadbang_pattr"), nullptr);
    each_box(p, boxes, 0);
    object_notify(p, S("loadbang_internal"), nullptr);
    each_box(p, boxes, 1);
    object_notify(p, S("loadbang_loadbang"), nullptr);
    each_box(p, boxes, 2);
    object_notify(p, S("loadbang_end"), nullptr);
    if (!is_patcher(p)) return;
    // The current snapshot, when the patcher has one, takes the patcher over.
    if (auto restore = qor::kernel::bound_function<long (*)(object *)>("jpatcher_snapshot_initial_restore"))
        if (restore(p)) return;
    // No snapshot takes the patcher over: its boxes hear that the restore is done.
    object_notify(p, S("aftersnapshotrestore"), nullptr);
    static symbol *const after = S("aftersnapshotrestore");
    for (const box_snapshot &s : boxes)
        if (still_alive(s))
            if (object *target = answering(s.box, after)) object_method(target, after);
}

void *jpatcher_getnextloadbang(object *p) { return is_patcher(p) ? as_patcher(p)->nextloadbang : nullptr; }
void jpatcher_setnextloadbang(object *p, object *next) {
    if (!is_patcher(p)) return;
    as_patcher(p)->nextloadbang = next;
    if (is_patcher(next)) as_patcher(next)->prevloadbang = p;
}

// A subpatcher met on the walk is not sent "closebang" itself: the walk
// goes down into it anyway, and its own "closebang" would walk it again,
// doubling the work at every level of nesting.
long closebang_unless_walked(void *data, object *x) {
    return is_patcher(x) ? 0 : jpatcher_closebangfun(data, x);
}

void jpatcher_closebang(object *p) {
    t_jpatcher_iterate r{closebang_unless_walked, nullptr,
                         JPATCHER_ITERATE_DESCEND | JPATCHER_ITERATE_SKIPEMPTY};
    jpatcher_iterate(p, &r);
}

}  // namespace

void jpatcher_register_loadbang(qorclass *c) {
    class_addmethod(c, as_method(jpatcher_loadbang), "loadbang", ARG_NONE, 0);
    class_addmethod(c, as_method(jpatcher_closebang), "closebang", ARG_NONE, 0);
    class_addmethod(c, as_method(jpatcher_getnextloadbang), "getnextloadbang", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpatcher_setnextloadbang), "setnextloadbang", ARG_DIRECT, 0);
}

namespace {

// Whether a patcher above this one is being freed already.
bool ancestor_freeing(object *p) {
    object *at = p;
    for (int depth = 0; depth < 4096; ++depth) {
        object *parent = jpatcher_getparentpatcher(at);
        if (!is_patcher(parent) || parent == at) return false;
        if (as_patcher(parent)->freeing) return true;
        at = parent;
    }
    return false;
}

}  // namespace

}  // namespace qor::patcher

using namespace qor::patcher;

extern "C" {

long loadbang_suspend(void) {
    if (g_suspended++ == 0) loadbang_clearqueue();
    return g_suspended;
}

void loadbang_resume(void) {
    if (g_suspended <= 0) {
        // A resume without its suspension: nothing was held back.
        g_suspended = 0;
        return;
    }
    if (--g_suspended == 0 && !loader_inload()) loadbang_dequeue();
}

long loadbang_suspendcount(void) { return g_suspended; }

void loadbang_queueobject(object *p) {
    if (!is_patcher(p)) return;
    // Queued twice, the list would run in a circle.
    if (as_patcher(p)->loadbangqueued) loadbang_deleteobject(p);
    t_jpatcher *x = as_patcher(p);
    x->nextloadbang = g_head;
    x->prevloadbang = nullptr;
    x->loadbangqueued = 1;
    if (is_patcher(g_head)) as_patcher(g_head)->prevloadbang = p;
    g_head = p;
}

void loadbang_deleteobject(object *p) {
    if (!is_patcher(p) || !as_patcher(p)->loadbangqueued) return;
    t_jpatcher *x = as_patcher(p);
    // The patcher before this one: its back link when that still holds (the
    // queue is unwound from its far end while a loaded tree gets its loadbang,
    // so walking from the head each time would cost the square of the
    // patchers), else found by a walk, as links set from outside may have
    // moved it. A patcher whose record is gone is never read.
    object *before = nullptr;
    if (g_head != p) {
        object *back = x->prevloadbang;
        if (back && live_serial(back) && is_patcher(back) && as_patcher(back)->nextloadbang == p) {
            before = back;
        } else {
            for (object *at = g_head; at; at = as_patcher(at)->nextloadbang)
                if (as_patcher(at)->nextloadbang == p) {
                    before = at;
                    break;
                }
        }
    }
    if (g_head == p)
        g_head = x->nextloadbang;
    else if (before)
        as_patcher(before)->nextloadbang = x->nextloadbang;
    if ((g_head == x->nextloadbang || before) && is_patcher(x->nextloadbang))
        as_patcher(x->nextloadbang)->prevloadbang = before;
    x->nextloadbang = nullptr;
    x->prevloadbang = nullptr;
    x->loadbangqueued = 0;
}

void loadbang_clearqueue(void) {
    if (g_delivering) return;
    if (qor::kernel::kernel_debug()) post("loadbang_clearqueue");
    while (g_head) loadbang_deleteobject(g_head);
}

object *loadbang_queuehead(void) { return g_head; }

void loadbang_dequeue(void) {
    if (g_delivering) return;
    g_delivering = true;
    ++g_serial;
    while (object *head = g_head) {
        eventcontext_begin(EVENTCONTEXT_CLASS_LOADING, EVENTCONTEXT_VARIANT_LOADBANG, 0, head);
        deliver_tree(head, true);
        eventcontext_end_checked();
        // A head the walk did not reach still leaves the queue.
        if (g_head == head) loadbang_deleteobject(head);
    }
    g_delivering = false;
}

void loadbang_patcher(object *p) {
    if (interface_CmdKeyDown() && interface_ShiftKeyDown() && !g_nodisable) {
        g_disabled = 1;
        jpatcher_error_obtrusive(p, nullptr, str_tr("loadbang inhibited (due to cmd and shift keys down)"), nullptr,
                                 nullptr, gensym(str_tr("loadbang_disable_noshow")));
    }
    if (p) {
        ++g_serial;
        deliver_tree(p, false);
    }
    g_disabled = 0;
}

long loadbang_disabled(void) { return g_disabled; }
void noloadbangdisable_set(long flag) { g_nodisable = flag ? 1 : 0; }
long noloadbangdisable_get(void) { return g_nodisable; }

void jpatcher_loadbang_parameter(object *p) {
    if (!is_patcher(p)) return;
    postorder(p, [](object *q) { object_notify(q, S("loadbang_parameter"), nullptr); });
    // A plug-in host sets its device's parameters up itself.
    if (object *holder = jpatcher_get_hubholder_ext(p, 0)) {
        object *device = nullptr;
        if (object_obex_lookup(holder, S("##plugdevice##"), &device) == 0 && device) {
            symbol *name = object_classname(device);
            if (name == S("qortilde_plugdevice") || name == S("tarvowner") || name == S("qtx_device")) return;
        }
    }
    if (!jpatcher_in_toplevel_load(p)) return;
    object *top = jpatcher_gettoppatcher(p);
    if (!is_patcher(top) || !zgetfn(top, S("gethub"))) return;
    auto *hub = static_cast<object *>(object_method(top, S("gethub"), nullptr));
    if (hub && hub->magic == QOR_MAGIC && zgetfn(hub, S("has_gathered")) && !object_method(hub, S("has_gathered")))
        object_method(hub, S("quicksetup"));
}

void *jpatcher_loadbangfun(t_jbox *b, long phase) {
    if (!b) return nullptr;
    object *o = b->b_firstin;
    if (holds_subpatcher(o)) return nullptr;  // the walk reaches its patchers itself
    if (phase_of(o ? o : &b->b_ob) != phase) return nullptr;
    object *target = answering(b, _sym_loadbang);
    return target ? object_method(target, _sym_loadbang) : nullptr;
}

void jpatcher_freebang(object *p) {
    if (!is_patcher(p) || ancestor_freeing(p)) return;
    postorder(p, [](object *q) {
        for (t_jbox *b : boxes_of(q)) {
            object *o = b->b_firstin;
            if (o && zgetfn(o, _sym_freebang)) object_method(o, _sym_freebang);
        }
    });
}

long jpatcher_closebangfun(void *, object *x) {
    if (x && zgetfn(x, _sym_closebang)) object_method(x, _sym_closebang, _sym_closebang);
    return 0;
}

long jpatcher_in_toplevel_load(object *p) {
    object *top = jpatcher_gettoppatcher(p);
    if (!is_patcher(top)) return 0;
    for (t_eventcontext *c = eventcontext_get(); c; c = c->previous) {
        if (c->kind != EVENTCONTEXT_CLASS_LOADING) continue;
        auto *o = static_cast<object *>(c->object);
        if (is_patcher(o) && jpatcher_gettoppatcher(o) == top) return 1;
    }
    return 0;
}

long jpatcher_loading_eventcontext(void) { return eventcontext_insideclass(EVENTCONTEXT_CLASS_LOADING) ? 1 : 0; }

}  // extern "C"
