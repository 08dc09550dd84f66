// Messages by name: the through record of each name, and the send and
// receive boxes on top of it. A name's record delivers at once to the
// receivers it holds itself and to those of the sender's scheduler; the
// receivers of another scheduler get a copy queued for that scheduler's
// clock, at the sender's logical time.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "kernel/messaging/inlet_outlet.h"
#include "kernel/model/object_model.h"
#include "kernel/scheduling/scheduler.h"
#include "objects/builtin_classes.h"
#include "objects/builtin_helpers.h"
#include "objects/through.h"
#include "objects/ui_neighbours.h"
#include "objects/work_stack.h"
#include "qor/qor_jpatcher.h"
#include "qor/qor_jpatcher_tree.h"
#include "qor/qor_patcherutils.h"
#include "qor/qor_reveal.h"

namespace qor::objects {

// A message copied for a later delivery in another scheduler, shared by the
// records that queue it; the last release frees it and runs the completion.
struct sendit_data {
    // Starts at 1 for the delivery that makes the copy; offer adds one for each record that queues
    // it. With two records in other schedulers the count goes 1, 2, 3, then the delivery gives
    // back its own and two later clock calls take it from 2 to 0.
    std::atomic<int32_t> refs{1};
    symbol *s = nullptr;
    long argc = 0;
    atom *argv = nullptr;
    // Called with arg once argv and the struct itself are freed, on whichever thread gives back
    // the last reference.
    sendit_done done = nullptr;
    void *arg = nullptr;
};

}  // namespace qor::objects

namespace {

using qor::kernel::as_method;
using namespace qor::objects;

// Null until the matching initclass has run. They also serve as type tests: is_through and
// list_box compare an object's class with them before casting to the struct.
qorclass *g_through_class = nullptr;
qorclass *g_send_class = nullptr;
qorclass *g_receive_class = nullptr;

// Binding a name, finding its record and the last release are one step each
// under this lock, so a release to zero never races a new reference.
std::mutex &names_lock() {
    static std::mutex m;
    return m;
}

// Every name that has a record (value 1); the class keeps it as "instancetab".
t_hashtab *g_instancetab = nullptr;

struct syms_t {
    symbol *bang, *int_, *float_, *list, *preset, *empty, *pound_S, *pound_P, *plugdevice, *handlesend, *instancetab,
        *nobox, *box, *pound_B;
};

const syms_t &syms() {
    // Filled in by position, so the order here must match the members of syms_t exactly; a name
    // put in the wrong place would still compile. The table is built at the first call, which the
    // language makes a single initialisation even with several threads.
    static const syms_t s{gensym("bang"),   gensym("int"),       gensym("float"),         gensym("list"),
                          gensym("preset"), gensym(""),          gensym("#S"),            gensym("#P"),
                          gensym("##plugdevice##"), gensym("handlesend"), gensym("instancetab"), gensym("nobox"),
                          gensym("box"), gensym("#B")};
    return s;
}

// A name's binding can be an object of another class, so the class is checked before through_new
// casts it. Until the through class exists the answer is false.
bool is_through(void *x) {
    return qor::kernel::is_object(x) && g_through_class &&
           object_class(static_cast<object *>(x)) == g_through_class;
}

void sendit_release(sendit_data *d) {
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // Acquire-release order makes what other threads did with the copy visible before it is freed.
    // Null is accepted.
    if (!d || d->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (d->argv) sysmem_freeptr(d->argv);
    // done and arg are taken out first because the struct is gone when the completion is called.
    sendit_done done = d->done;
    void *arg = d->arg;
    delete d;
    if (done) done(arg);
}

// Returns a copy with one reference, owned by the caller. On a failed allocation the result is
// null and done is not run, so the completion stays the caller's duty. With no atoms argv stays
// null.
sendit_data *sendit_copy(symbol *s, long argc, const atom *argv, sendit_done done, void *arg) {
    auto *d = new (std::nothrow) sendit_data;
    if (!d) return nullptr;
    if (argc > 0) {
        d->argv = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(argc * sizeof(atom))));
        if (!d->argv) {
            delete d;
            return nullptr;
        }
        std::memcpy(d->argv, argv, static_cast<size_t>(argc) * sizeof(atom));
    }
    d->s = s;
    d->argc = argc;
    d->done = done;
    d->arg = arg;
    return d;
}

// The callback of a record's clock, run in the scheduler the record belongs to. It delivers
// everything offer has queued, in the order it was queued.
void through_sendpending(t_through *x) {
    std::vector<sendit_data *> *taken = nullptr;
    critical_enter(x->critical);
    // The whole list is taken over under the critical region and delivered outside it, so a
    // receiver may cause new messages to be queued on this same record. Those go into a fresh list
    // that the next clock call picks up.
    taken = x->pending;
    x->pending = nullptr;
    critical_exit(x->critical);
    if (!taken) return;
    for (sendit_data *d : *taken) {
        through_sendit(x, d->s, d->argc, d->argv);
        sendit_release(d);
    }
    delete taken;
}

// Makes a record with a reference count of 0: the caller must add the first reference itself. A
// null scheduler makes the record that is bound to the name; any other value makes one that
// belongs in that record's perscheduler list.
t_through *through_make(symbol *name, void *scheduler) {
    if (!g_through_class) through_initclass();
    auto *x = g_through_class ? static_cast<t_through *>(object_alloc(g_through_class)) : nullptr;
    if (!x) return nullptr;
    x->outlet = outlet_new(x, nullptr);
    // object_alloc is given only a class and not a C++ type, so the atomics are constructed in
    // place before their first use.
    new (&x->refcount) std::atomic<int32_t>(0);
    new (&x->removals) std::atomic<long>(0);
    x->name = name;
    x->value = nullptr;
    x->valuecount = 0;
    x->scheduler = scheduler;
    // A record made while a patcher is being built is no object of that
    // patcher: its scheduler is only the one given here.
    object_obex_chuck(x, syms().pound_P);
    object_obex_storeflags(x, syms().pound_S, static_cast<object *>(scheduler), OWNFLAG_DATA);
    // The name's own record has no scheduler, so its clock is put in the global one. offer always
    // delivers at once to such a record and does not set that clock.
    x->clock = clock_new_withscheduler(x, as_method(through_sendpending),
                                       scheduler ? scheduler : qor::kernel::global_scheduler());
    x->pending = nullptr;
    critical_new(&x->critical);
    x->lock = nullptr;
    x->perscheduler = nullptr;
    // The record bound to the name has its per-scheduler list from the start,
    // so that a delivery on another thread never sees it being made.
    if (!scheduler) {
        systhread_rwlock_new(&x->lock, 0);
        x->perscheduler = new std::vector<t_through *>;
    }
    return x;
}

void through_free(t_through *x) {
    if (x->clock) {
        // The clock goes first, so that it can't call through_sendpending on a record that is half
        // taken down.
        clock_unset(x->clock);
        object_free(x->clock);
        x->clock = nullptr;
    }
    if (x->value) sysmem_freeptr(x->value);
    x->value = nullptr;
    x->valuecount = 0;
    // A per-scheduler record carries the same name but was not bound to it, so it leaves the
    // binding alone. The name's own record usually arrives with its binding already cleared by
    // through_detach; comparing with x keeps a newer record of the same name bound.
    if (!x->scheduler && x->name) {
        std::lock_guard<std::mutex> g(names_lock());
        if (x->name->binding == x) {
            x->name->binding = nullptr;
            if (g_instancetab) hashtab_chuckkey(g_instancetab, x->name);
        }
    }
    if (x->perscheduler) {
        if (x->lock) systhread_rwlock_wrlock(x->lock);
        delete x->perscheduler;
        x->perscheduler = nullptr;
        if (x->lock) systhread_rwlock_wrunlock(x->lock);
    }
    if (x->lock) systhread_rwlock_free(x->lock);
    x->lock = nullptr;
    if (x->pending) {
        // Messages still queued are dropped undelivered, but their references are given back, so
        // the copy is freed and its completion runs.
        for (sendit_data *d : *x->pending) sendit_release(d);
        delete x->pending;
        x->pending = nullptr;
    }
    if (x->critical) critical_free(x->critical);
    x->critical = nullptr;
}

// The list a scheduler's own clocks run in: a chained scheduler runs in the
// global one's.
void *list_owner(void *scheduler) {
    return qor::kernel::list_owner(static_cast<qor::kernel::t_scheduler *>(scheduler));
}

// Offers one delivery to one record: at once, or queued for its scheduler.
void offer(t_through *t, void *sender, long flags, symbol *s, long argc, atom *argv, sendit_data **copy,
           sendit_done done, void *arg) {
    // Delivery is at once when there is no sending scheduler, when the record belongs to the name
    // itself, or when both schedulers run their clocks in the same list. Everything below is for a
    // record in a different list.
    if (!sender || !t->scheduler || t->scheduler == sender || list_owner(t->scheduler) == list_owner(sender)) {
        through_sendit(t, s, argc, argv);
        return;
    }
    // Flag 1 keeps a message within the sender's own scheduler. send_preset uses it, since its
    // receivers have to answer before the call returns.
    if (flags & 1) return;
    // Made by the first record that needs it and shared by the later ones through the caller's
    // pointer. While it is null the completion still belongs to the caller. If the allocation
    // fails, this record misses the message.
    if (!*copy) *copy = sendit_copy(s, argc, argv, done, arg);
    if (!*copy) return;
    (*copy)->refs.fetch_add(1, std::memory_order_relaxed);
    // The message is in the list before the clock is set, so the clock call that follows finds it.
    // through_sendpending takes the list under the same critical region.
    critical_enter(t->critical);
    if (!t->pending) t->pending = new std::vector<sendit_data *>;
    t->pending->push_back(*copy);
    critical_exit(t->critical);
    double sendertime = 0, theirtime = 0;
    scheduler_gettime(sender, &sendertime);
    scheduler_gettime(t->scheduler, &theirtime);
    // The delay brings the receiving scheduler to the sender's logical time. With the sender at
    // 500 and the receiver at 480 it is 20; with the sender at 480 and the receiver at 500 the
    // difference is -20 and is raised to 0.
    clock_fdelay(t->clock, std::max(0.0, sendertime - theirtime));
}

// --- The through class's own messages: delivered as from the calling thread's scheduler ---

void through_bang(t_through *x) { through_scheduler_sendit(x, scheduler_get(), nullptr, 0, syms().bang, 0, nullptr); }
// The atom lives on this stack frame. That is enough, since a delivery is either finished when the
// call returns or works from the atoms sendit_copy has duplicated. The same holds for
// through_float and for the send methods.
void through_int(t_through *x, t_atom_long n) {
    atom a;
    atom_setlong(&a, n);
    through_scheduler_sendit(x, scheduler_get(), nullptr, 0, syms().int_, 1, &a);
}
void through_float(t_through *x, double f) {
    atom a;
    atom_setfloat(&a, f);
    through_scheduler_sendit(x, scheduler_get(), nullptr, 0, syms().float_, 1, &a);
}
void through_anything(t_through *x, symbol *s, long argc, atom *argv) {
    through_scheduler_sendit(x, scheduler_get(), nullptr, 0, s, argc, argv);
}

// --- send ----------------------------------------------------------------------------

struct t_send {
    // Must stay the first member, as the object functions and the casts in list_box treat a t_send
    // pointer as an object pointer.
    object ob;
    // Holds one reference from through_new, given back in send_free. It is null only while the box
    // is being made or freed.
    t_through *thru;
    // Looked up once when the box is made and passed along with each message as the sender. It is
    // disregarded when the message is sent on the main thread.
    void *scheduler;
    // Null when the box is in no patcher or its patcher has no such device; the handlesend step of
    // a delivery is then left out.
    object *device;
};

void send_deliver(t_send *x, symbol *s, long argc, atom *argv, long flags = 0) {
    if (x->thru)
        through_scheduler_sendit_extended(x->thru, x->scheduler, x->device, flags, s, argc, argv, nullptr, nullptr);
}

void send_bang(t_send *x) { send_deliver(x, syms().bang, 0, nullptr); }
void send_int(t_send *x, t_atom_long n) {
    atom a;
    atom_setlong(&a, n);
    send_deliver(x, syms().int_, 1, &a);
}
void send_float(t_send *x, double f) {
    atom a;
    atom_setfloat(&a, f);
    send_deliver(x, syms().float_, 1, &a);
}
void send_anything(t_send *x, symbol *s, long argc, atom *argv) { send_deliver(x, s, argc, argv); }

// The receivers' objects write their preset lines while this runs; no other
// scheduler's receivers take part. Without a preset buffer to collect into,
// the lines are dropped.
void send_preset(t_send *x) { send_deliver(x, syms().preset, 0, nullptr, 1); }

void send_assist(t_send *x, void *, long m, long, char *dst) {
    if (dst && m == assist_inlet)
        std::snprintf(dst, 500, "Message to Send to receive %s", x->thru ? x->thru->name->name : "");
}

long send_checkin(t_send *, void *outlet, long) { return (outlet && outlet_getexact(outlet)) ? 1 : 0; }
// Stands in for the user-interface messages, so that the class has them before any interface is
// set up. send_ui_initclass and receive_ui_initclass replace the two objectspecific methods, while
// dblclick keeps doing nothing.
void ui_nothing(object *) {}

// Goes from the object to its patcher and from there to the device stored on the patcher. A
// missing link at either step gives null.
object *hosted_device(object *x) {
    object *patcher = nullptr;
    if (object_obex_lookup(x, syms().pound_P, &patcher) != 0 || !patcher) return nullptr;
    object *device = nullptr;
    if (object_obex_lookup(patcher, syms().plugdevice, &device) != 0) return nullptr;
    return device;
}

void *send_new(symbol *name) {
    auto *x = static_cast<t_send *>(object_alloc(g_send_class));
    if (!x) return nullptr;
    x->thru = nullptr;
    x->device = hosted_device(&x->ob);
    x->scheduler = scheduler_fromobject(&x->ob);
    x->thru = through_new(name ? name : syms().empty);
    // through_new fails when the name is already bound to an object that is not a through record.
    // send_free then sees a null thru and has nothing to detach.
    if (!x->thru) {
        object_free(x);
        return nullptr;
    }
    return x;
}

void send_free(t_send *x) {
    if (x->thru) through_detach(x->thru);
    x->thru = nullptr;
}

// --- receive ---------------------------------------------------------------------------

struct t_receive {
    object ob;
    // Belongs to the receive, but is what gets connected to the record: through_add and through_rm
    // are given this outlet as the receiver.
    void *outlet;
    t_through *thru;
    // Selects the record the outlet is attached to. It is null for a receive made without a name,
    // so a later set attaches the outlet to the name's own record, which delivers at once in
    // whatever thread sends.
    void *scheduler;
    char unnamed;
    // Limits a busy attachment to one more try: receive_attach clears it and the deferred call
    // sets it.
    char retried;
};

void receive_attach_later(t_receive *x, symbol *, short, atom *);

void receive_attach(t_receive *x) {
    if (!x->thru) return;
    // A nonzero result means that no per-scheduler record could be made or that the list was in
    // use by another thread. Instead of waiting here, the attachment is tried again from the
    // low-priority queue.
    if (through_add(x->thru, x->scheduler, x->outlet) == 0) return;
    x->retried = 0;
    defer_low(x, as_method(receive_attach_later), nullptr, 0, nullptr);
}

void receive_attach_later(t_receive *x, symbol *, short, atom *) {
    // The receive may have lost its name between the queueing and this call, or an earlier queued
    // call may have used up the retry.
    if (!x->thru || x->retried) return;
    x->retried = 1;
    if (through_add(x->thru, x->scheduler, x->outlet) != 0)
        object_error(&x->ob, "can't connect receive (probably busy)");
}

void receive_unbind(t_receive *x) {
    if (!x->thru) return;
    // The receiver comes off before the reference is given back, because through_detach may free
    // the record that through_rm works on.
    through_rm(x->thru, x->scheduler, x->outlet);
    through_detach(x->thru);
    x->thru = nullptr;
}

void receive_doset(t_receive *x, symbol *, short argc, atom *argv) {
    symbol *name = (argc > 0 && atom_gettype(argv) == ATOM_SYM) ? atom_getsym(argv) : syms().empty;
    if (x->thru) {
        // Setting the present name again changes nothing, so the outlet keeps its place among the
        // receivers.
        if (name == x->thru->name) return;
        if (name == syms().empty) {
            receive_unbind(x);
            return;
        }
    } else if (name == syms().empty) {
        return;
    }
    // The new record is obtained before the old one is let go. If the name belongs to some other
    // object, through_new returns null and the receive stays attached where it was.
    t_through *next = through_new(name);
    if (!next) return;
    receive_unbind(x);
    x->thru = next;
    receive_attach(x);
}

void receive_set(t_receive *x, symbol *s) {
    atom a;
    atom_setsym(&a, s ? s : syms().empty);
    // The change of name runs on the main thread. Called from there it happens before this
    // returns, even in the middle of a delivery to this very receive, which is why through_sendit
    // watches for removals.
    defer(x, as_method(receive_doset), nullptr, 1, &a);
}

symbol *receive_getname(t_receive *x) { return x->thru ? x->thru->name : nullptr; }

void receive_assist(t_receive *x, void *, long m, long, char *dst) {
    if (!dst) return;
    if (m == assist_inlet)
        std::snprintf(dst, 500, "set Changes Receive Source (currently %s)",
                      x->thru ? x->thru->name->name : "not assigned");
    else
        std::snprintf(dst, 500, "Message Received from send %s", x->thru ? x->thru->name->name : "");
}

void *receive_new(symbol *name) {
    const bool named = name && name != syms().empty;
    t_through *thru = nullptr;
    // The name is bound before the object exists, so a name taken by another kind of object makes
    // no receive at all. From here on each failure path has to give the reference back.
    if (named && !(thru = through_new(name))) return nullptr;
    // A class-wide setting that applies to the object allocated next, so it has to be set again
    // right before each object_alloc. A named receive has no inlet; one without a name keeps its
    // inlet to take the set message.
    g_receive_class->noinlet = named ? 1 : 0;
    auto *x = static_cast<t_receive *>(object_alloc(g_receive_class));
    if (!x) {
        if (thru) through_detach(thru);
        return nullptr;
    }
    x->thru = thru;
    x->unnamed = named ? 0 : 1;
    x->retried = 0;
    // Has to exist before receive_attach, which connects it to the record.
    x->outlet = outlet_new(x, nullptr);
    x->scheduler = named ? scheduler_fromobject(&x->ob) : nullptr;
    if (named) receive_attach(x);
    return x;
}

void receive_free(t_receive *x) { receive_unbind(x); }

// --- User-interface methods ------------------------------------------------------------

// The partner box's text ("receive <name>" or "send <name>") in the 512 bytes
// the box text is built in; empty when the name does not fit.
constexpr size_t kPartnerText = 512;

std::string partner_text(const char *partner, t_through *thru) {
    if (!thru || !thru->name || !thru->name->name[0]) return {};
    char text[kPartnerText];
    // snprintf returns the full length without the closing zero. "receive " takes 8 characters, so
    // a name of 503 gives 511 and fits, while 504 gives 512 and is refused instead of cut short.
    const int n = std::snprintf(text, sizeof text, "%s %s", partner, thru->name->name);
    if (n < 0 || static_cast<size_t>(n) >= sizeof text) return {};
    return text;
}

// Offers a single menu entry. When there is nothing to offer, count is 0 and items is left
// untouched, so the caller must look at count first.
void enumerate_partner(const char *format, const char *partner, t_through *thru, long *count, symbol ***items) {
    if (!count || !items) return;
    *count = 0;
    // Uses the same test as create_partner, so an entry is offered only for a text that can be
    // made into a box.
    if (partner_text(partner, thru).empty()) return;
    const char *translated = str_tr(format);
    // The 64 extra bytes leave room for a translated wording longer than the partner's class name.
    // A label that is longer still is cut by snprintf.
    char label[kPartnerText + 64];
    std::snprintf(label, sizeof label, translated, thru->name->name);
    // Handed over to the caller through items; it is not freed here.
    auto **array = reinterpret_cast<symbol **>(sysmem_newptr(sizeof(symbol *)));
    if (!array) return;
    array[0] = gensym(label);
    *items = array;
    *count = 1;
}

// Puts the partner box a little below and to the right of this one in the patcher's first view.
// Without a box, a patcher or a view it does nothing.
void create_partner(object *x, const char *partner, t_through *thru) {
    const std::string text = partner_text(partner, thru);
    if (text.empty()) return;
    object *box = nullptr, *patcher = nullptr;
    if (object_obex_lookup(x, syms().pound_B, &box) != 0 || !box) return;
    if (object_obex_lookup(x, syms().pound_P, &patcher) != 0 || !patcher) return;
    object *view = jpatcher_get_firstview(patcher);
    if (!view) return;
    t_rect r{};
    jbox_get_rect_for_view(reinterpret_cast<t_jbox *>(box), view, &r);
    atom a[3];
    atom_setsym(a, gensym("newobj"));
    atom_setsym(a + 1, gensym("@text"));
    // The whole box text goes in as one symbol, spaces included, so the atom count stays 3
    // whatever the name is.
    atom_setsym(a + 2, gensym(text.c_str()));
    // The view's direct method takes the point as its two coordinates.
    using insertobj_fn = void (*)(object *, long, atom *, double, double);
    // A box at 100, 40 gets its partner at 125, 65. A view without the method is left as it is.
    if (method insert = zgetfn(view, gensym("insertobj")))
        reinterpret_cast<insertobj_fn>(reinterpret_cast<void (*)()>(insert))(view, 3, a, r.x + 25, r.y + 25);
}

void send_enumerate(t_send *x, long *count, symbol ***items) {
    enumerate_partner("Create receive %s", "receive", x->thru, count, items);
}
void send_itemchosen(t_send *x, long) { create_partner(&x->ob, "receive", x->thru); }
void receive_enumerate(t_receive *x, long *count, symbol ***items) {
    enumerate_partner("Create send %s", "send", x->thru, count, items);
}
void receive_itemchosen(t_receive *x, long) { create_partner(&x->ob, "send", x->thru); }

// Lists the boxes of the name's send, receive and value objects in every
// patcher; the chosen one is revealed.
constexpr size_t kMostListed = 256;

// The two vectors run in parallel: labels[i] describes boxes[i], so they must grow together. The
// entries in boxes are the objects inside the boxes and not the boxes themselves.
struct listing {
    t_through *thru;
    std::vector<object *> boxes;
    std::vector<std::string> labels;
};

long list_box(void *data, object *target) {
    auto *l = static_cast<listing *>(data);
    // Returning 1 ends the walk through this patcher. list_patcher still returns 0, so the
    // remaining patchers are visited, but each one stops at its first box.
    if (l->boxes.size() >= kMostListed) return 1;
    auto *b = reinterpret_cast<t_jbox *>(target);
    object *o = jbox_getobject(b);
    if (!o) return 0;
    qorclass *c = object_class(o);
    t_through *thru = nullptr;
    if (c == g_send_class)
        thru = reinterpret_cast<t_send *>(o)->thru;
    else if (c == g_receive_class)
        thru = reinterpret_cast<t_receive *>(o)->thru;
    else
        thru = value_through(o);
    // The wanted record is never null here, so a receive without a name drops out in this
    // comparison too.
    if (thru != l->thru) return 0;
    symbol *title = object_attr_getsym(jbox_get_patcher(b), gensym("fulltitle"));
    char t[256];
    std::snprintf(t, sizeof t, "%s", title ? title->name : "");
    char label[1024];
    std::snprintf(label, sizeof label, "%s %s (%s)", object_classname(o)->name, l->thru->name->name, t);
    l->boxes.push_back(o);
    l->labels.emplace_back(label);
    return 0;
}

long list_patcher(object *patcher, void *data) {
    object_method(patcher, gensym("iterate"), reinterpret_cast<void *>(&list_box), data,
                  reinterpret_cast<void *>(static_cast<intptr_t>(JPATCHER_ITERATE_BOXES)), nullptr);
    return 0;
}

long through_dblclick(t_through *x) {
    ui::popupmenu menu;
    listing l{x, {}, {}};
    patcher_eachdo(list_patcher, &l);
    if (l.boxes.empty()) return 0;
    // Menu items are numbered from 1, so item 1 stands for boxes[0]. A result outside 1 to the
    // number of boxes reveals nothing.
    for (size_t i = 0; i < l.labels.size(); ++i) menu.additem(static_cast<t_atom_long>(i + 1), l.labels[i].c_str(), false);
    const t_atom_long chosen = menu.popup_at_mouse();
    if (chosen >= 1 && chosen <= static_cast<t_atom_long>(l.boxes.size())) {
        object *o = l.boxes[static_cast<size_t>(chosen - 1)];
        object_show(1, &o, nullptr);
    }
    return 0;
}

// Takes a receiver off a record, counting the removals so that a delivery in
// progress notices them.
void disconnect(t_through *t, object *receiver) {
    // Callers check outlet_connected first, so the count goes up only for a connection that was
    // really there.
    outlet_rm(t->outlet, receiver);
    t->removals.fetch_add(1, std::memory_order_relaxed);
}

// Gives back one count of a per-scheduler record: at zero it leaves the
// name's list and is freed. Never called with the list's lock held.
void release_perscheduler(t_through *x, t_through *mine) {
    // fetch_sub returns the old count, so any value but 1 leaves other users and the record stays.
    // Only the last user goes on to take the write lock.
    if (mine->refcount.fetch_sub(1, std::memory_order_seq_cst) != 1) return;
    systhread_rwlock_wrlock(x->lock);
    // A receiver attached in between keeps the record.
    const bool unused = mine->refcount.load(std::memory_order_seq_cst) == 0;
    if (unused) std::erase(*x->perscheduler, mine);
    systhread_rwlock_wrunlock(x->lock);
    // Freed after the record has left the list and the lock is released, so no later walk of the
    // list can find it.
    if (unused) object_free(mine);
}

// One more reference to a record that is in use, for the time a message
// passes through it: a receiver that leaves the name meanwhile may give back
// what was its last reference.
void hold_record(t_through *x) { x->refcount.fetch_add(1, std::memory_order_seq_cst); }
void drop_record(t_through *x) {
    // Only the last reference needs the names' lock (through_detach).
    int32_t n = x->refcount.load(std::memory_order_seq_cst);
    // Lowers the count without the lock as long as another reference remains: from 3 to 2, for
    // example. When another thread changes the count first, the exchange fails and loads the new
    // value into n, and the test runs again.
    while (n > 1)
        if (x->refcount.compare_exchange_weak(n, n - 1, std::memory_order_seq_cst)) return;
    through_detach(x);
}

// One receiver's share of a delivery, as the record's outlet would pass it.
void pass_to(object *r, symbol *s, long argc, atom *argv) {
    const syms_t &k = syms();
    atom a;
    if (s == k.bang) {
        typedmess(r, s, 0, nullptr);
    } else if (s == k.int_) {
        // An int without arguments delivers 0, and a float without arguments 0.0, the same as in
        // the single-receiver branch of through_sendit.
        atom_setlong(&a, argc > 0 ? atom_getlong(argv) : 0);
        typedmess(r, s, 1, &a);
    } else if (s == k.float_) {
        atom_setfloat(&a, argc > 0 ? atom_getfloat(argv) : 0.0);
        typedmess(r, s, 1, &a);
    } else {
        typedmess(r, s, static_cast<short>(argc), argv);
    }
}

}  // namespace

// --- The record's operations ----------------------------------------------------------------

extern "C" {

// Returns the name's record with one more reference, making and binding it at the first use. Each
// successful call must be matched by one through_detach. Null means no name, a failed allocation,
// or a name bound to another kind of object.
t_through *through_new(symbol *name) {
    if (!name) return nullptr;
    // Done before the lock is taken, so that registering the class does not happen while the names
    // are locked.
    if (!g_through_class) through_initclass();
    {
        std::lock_guard<std::mutex> g(names_lock());
        void *bound = name->binding;
        t_through *x = nullptr;
        if (!bound) {
            x = through_make(name, nullptr);
            if (!x) return nullptr;
            name->binding = x;
            if (g_instancetab) hashtab_storelong(g_instancetab, name, 1);
        } else if (is_through(bound)) {
            x = static_cast<t_through *>(bound);
        }
        if (x) {
            // Still under the names' lock. through_detach drops the last reference and clears the
            // binding under that lock, so a record found through the binding can't be on its way
            // out.
            x->refcount.fetch_add(1, std::memory_order_seq_cst);
            return x;
        }
    }
    // Posted outside the lock: a listener of errors may bind a name.
    object_error(nullptr, "%s: already exists", name->name);
    return nullptr;
}

// Returns 0 when the outlet is attached and -1 when the caller may try again. Each successful call
// with a scheduler holds one reference to that scheduler's record, which through_rm gives back.
long through_add(t_through *x, void *scheduler, void *outlet) {
    if (!x) {
        object_error(nullptr, "through_add: peer is NULL!");
        return 0;
    }
    // With no scheduler the outlet goes on the name's own record, and no extra reference is
    // counted for it.
    if (!scheduler) {
        outlet_add(x->outlet, static_cast<object *>(outlet));
        return 0;
    }
    t_through *mine = nullptr;
    if (x->lock) {
        systhread_rwlock_rdlock(x->lock);
        for (t_through *t : *x->perscheduler)
            if (t->scheduler == scheduler) {
                mine = t;
                // Counted under the read lock, so that a detach at zero sees it.
                mine->refcount.fetch_add(1, std::memory_order_seq_cst);
                break;
            }
        systhread_rwlock_rdunlock(x->lock);
    }
    if (!mine) {
        t_through *made = through_make(x->name, scheduler);
        if (!made) return -1;
        // Only tried, not waited for, so a thread that is attaching is never held up by one that
        // is walking the list. The new record was not yet in the list and can be freed directly.
        if (!x->lock || systhread_rwlock_trywrlock(x->lock) != 0) {
            object_free(made);
            return -1;
        }
        // Counted before the record enters the list, so no other thread finds it there with a
        // count of 0.
        made->refcount.fetch_add(1, std::memory_order_seq_cst);
        x->perscheduler->push_back(made);
        systhread_rwlock_wrunlock(x->lock);
        mine = made;
    }
    outlet_add(mine->outlet, static_cast<object *>(outlet));
    return 0;
}

void through_rm(t_through *x, void *scheduler, void *outlet) {
    if (!x) return;
    if (!scheduler) {
        if (outlet_connected(x->outlet, static_cast<object *>(outlet))) disconnect(x, static_cast<object *>(outlet));
        return;
    }
    if (!x->lock) return;
    t_through *mine = nullptr;
    systhread_rwlock_rdlock(x->lock);
    for (t_through *t : *x->perscheduler)
        if (t->scheduler == scheduler) {
            mine = t;
            break;
        }
    // The read lock is let go first because release_perscheduler may need the same lock for
    // writing.
    systhread_rwlock_rdunlock(x->lock);
    if (!mine) return;
    if (outlet_connected(mine->outlet, static_cast<object *>(outlet))) disconnect(mine, static_cast<object *>(outlet));
    release_perscheduler(x, mine);
}

void through_detach(t_through *x) {
    if (!x) return;
    {
        std::lock_guard<std::mutex> g(names_lock());
        // Every step that can take the count to zero passes through here, under the names' lock,
        // and clears the binding in the same step. A through_new that comes later makes a new
        // record instead of reviving this one.
        if (x->refcount.fetch_sub(1, std::memory_order_seq_cst) != 1) return;
        if (x->name && x->name->binding == x) {
            x->name->binding = nullptr;
            if (g_instancetab) hashtab_chuckkey(g_instancetab, x->name);
        }
    }
    // Outside the block on purpose: through_free takes the names' lock again for a name's own
    // record, and a std::mutex can't be locked twice by one thread.
    object_free(x);
}

void through_sendit(t_through *x, symbol *s, long argc, atom *argv) {
    if (!x || !outlet_get(x->outlet)) return;
    // The outlet functions and typedmess take the count as a short, so a longer message is refused
    // before the cast below.
    if (argc > kThroughMaxAtoms) {
        object_error(nullptr, "%s: message of %ld atoms is too long to pass on", x->name ? x->name->name : "through",
                     argc);
        return;
    }
    const syms_t &k = syms();
    const auto n = static_cast<short>(argc);
    if (outlet_hasmultipleconnections(x->outlet)) {
        // What one receiver does with the message may take others off the
        // record (a receive set to another name, at once on the main thread)
        // before their turn: each of those attached when it left gets it
        // while it is still attached, and a connection taken away is never
        // walked.
        work_stack<object *, 16> receivers;
        for (auto *c = static_cast<qor::kernel::t_outlet *>(x->outlet)->connections; c; c = c->next)
            receivers.push_back(c->receiver);
        // While this count stays the same no receiver has left, and the loop skips the search for
        // each connection. If the first of three receivers takes the third off, the count goes
        // from 0 to 1: the second is looked up and still gets the message, the third is passed
        // over.
        const long removals = x->removals.load(std::memory_order_relaxed);
        for (std::size_t i = 0; i < receivers.size(); ++i) {
            object *r = receivers[i];
            if (x->removals.load(std::memory_order_relaxed) != removals && !outlet_connected(x->outlet, r)) continue;
            pass_to(r, s, argc, argv);
        }
        return;
    }
    if (s == k.bang)
        outlet_bang(x->outlet);
    else if (s == k.int_)
        outlet_int(x->outlet, argc > 0 ? atom_getlong(argv) : 0);
    else if (s == k.float_)
        outlet_float(x->outlet, argc > 0 ? atom_getfloat(argv) : 0.0);
    else if (s == k.list)
        outlet_list(x->outlet, nullptr, n, argv);
    else
        outlet_anything(x->outlet, s, n, argv);
}

// Delivers to the name's own record, then to each scheduler's record, then to the device. done
// runs exactly once on each path: directly when nothing was queued, otherwise when the last user
// of the queued copy lets go of it.
void through_scheduler_sendit_extended(t_through *x, void *scheduler, object *device, long flags, symbol *s,
                                       long argc, atom *argv, sendit_done done, void *arg) {
    if (!x || !s) {
        if (done) done(arg);
        return;
    }
    if (argc > kThroughMaxAtoms) {
        object_error(nullptr, "%s: message of %ld atoms is too long to pass on", x->name ? x->name->name : "through",
                     argc);
        if (done) done(arg);
        return;
    }
    // On the main thread there is no sending scheduler, and offer then delivers at once to every
    // record, whichever scheduler it belongs to.
    void *sender = systhread_ismainthread() ? nullptr : scheduler;
    hold_record(x);
    sendit_data *copy = nullptr;
    offer(x, sender, flags, s, argc, argv, &copy, done, arg);
    if (x->lock) {
        // Each per-scheduler record is held while it delivers, outside the
        // list's lock: a receiver that leaves the name meanwhile may free
        // its record or take the lock to write.
        work_stack<t_through *, 8> held;
        systhread_rwlock_rdlock(x->lock);
        for (t_through *t : *x->perscheduler) {
            // Counted while the list is locked for reading, so a record can't leave the list and
            // be freed between here and its turn.
            t->refcount.fetch_add(1, std::memory_order_seq_cst);
            held.push_back(t);
        }
        systhread_rwlock_rdunlock(x->lock);
        for (std::size_t i = 0; i < held.size(); ++i) offer(held[i], sender, flags, s, argc, argv, &copy, done, arg);
        // Given back only after all offers are done. This may free a record whose last receiver
        // left during the delivery.
        for (std::size_t i = 0; i < held.size(); ++i) release_perscheduler(x, held[i]);
    }
    if (device) {
        atom head[2];
        // The device gets the name, the message and then its arguments: an int 5 sent to foo
        // arrives as the three atoms foo, int and 5.
        atom_setsym(head, x->name);
        atom_setsym(head + 1, s);
        std::vector<atom> all(head, head + 2);
        all.insert(all.end(), argv, argv + argc);
        typedmess(device, syms().handlesend, static_cast<short>(all.size()), all.data());
    }
    // Gives back the reference the copy was made with. The records that queued it hold their own,
    // so the completion waits for the slowest of them.
    if (copy)
        sendit_release(copy);
    else if (done)
        done(arg);
    // Comes last, as the lock and the list used above belong to x and this may free it.
    drop_record(x);
}

void through_scheduler_sendit(t_through *x, void *scheduler, object *device, long flags, symbol *s, long argc,
                              atom *argv) {
    through_scheduler_sendit_extended(x, scheduler, device, flags, s, argc, argv, nullptr, nullptr);
}

void through_initclass(void) {
    static std::once_flag once;
    // The body runs a single time. If the class can't be made then, g_through_class stays null and
    // through_make returns null from there on.
    std::call_once(once, [] {
        qorclass *c = class_new("through", nullptr, as_method(through_free), sizeof(t_through), nullptr, 0);
        if (!c) return;
        class_addmethod(c, as_method(through_bang), "bang", 0);
        class_addmethod(c, as_method(through_int), "int", ARG_LONG, 0);
        class_addmethod(c, as_method(through_float), "float", ARG_FLOAT, 0);
        class_addmethod(c, as_method(through_anything), "list", ARG_ATOMS, 0);
        class_addmethod(c, as_method(through_anything), "anything", ARG_ATOMS, 0);
        class_addmethod(c, as_method(through_dblclick), "dblclick", ARG_DIRECT, 0);
        g_instancetab = hashtab_new(0);
        hashtab_flags(g_instancetab, OWNFLAG_DATA);
        class_extra_storeflags(c, syms().instancetab, reinterpret_cast<object *>(g_instancetab), OWNFLAG_DATA);
        class_register(syms().nobox, c);
        g_through_class = c;
    });
}

void send_initclass(void) {
    // Makes repeated calls harmless; a second class would leave existing boxes failing the class
    // test in list_box.
    if (g_send_class) return;
    qorclass *c = class_new("send", as_method(send_new), as_method(send_free), sizeof(t_send), nullptr, ARG_DEFSYM, 0);
    if (!c) return;
    c->flags |= CLASS_FLAG_REFERENCE;
    class_addmethod(c, as_method(send_bang), "bang", 0);
    class_addmethod(c, as_method(send_int), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(send_float), "float", ARG_FLOAT, 0);
    class_addmethod(c, as_method(send_anything), "list", ARG_ATOMS, 0);
    class_addmethod(c, as_method(send_preset), "preset", 0);
    class_addmethod(c, as_method(send_anything), "anything", ARG_ATOMS, 0);
    class_addmethod(c, as_method(send_assist), "assist", ARG_DIRECT, 0);
    class_addmethod(c, as_method(send_checkin), "checkin", ARG_DIRECT, 0);
    class_addmethod(c, as_method(ui_nothing), "dblclick", ARG_DIRECT, 0);
    class_addmethod(c, as_method(ui_nothing), "objectspecific_enumerate", ARG_DIRECT, 0);
    class_addmethod(c, as_method(ui_nothing), "objectspecific_itemchosen", ARG_DIRECT, 0);
    g_send_class = c;
    class_register(syms().box, c);
    class_alias(c, gensym("s"));
}

void receive_initclass(void) {
    if (g_receive_class) return;
    qorclass *c =
        class_new("receive", as_method(receive_new), as_method(receive_free), sizeof(t_receive), nullptr, ARG_DEFSYM, 0);
    if (!c) return;
    c->flags |= CLASS_FLAG_REFERENCE;
    class_addmethod(c, as_method(ui_nothing), "dblclick", ARG_DIRECT, 0);
    class_addmethod(c, as_method(receive_set), "set", ARG_DEFSYM, 0);
    class_addmethod(c, as_method(receive_assist), "assist", ARG_DIRECT, 0);
    class_addmethod(c, as_method(ui_nothing), "objectspecific_enumerate", ARG_DIRECT, 0);
    class_addmethod(c, as_method(ui_nothing), "objectspecific_itemchosen", ARG_DIRECT, 0);
    class_addmethod(c, as_method(receive_getname), "getname", ARG_DIRECT, 0);
    g_receive_class = c;
    class_register(syms().box, c);
    class_alias(c, gensym("r"));
}

void send_ui_initclass(void) {
    // Takes effect only on a class that is already loaded, so send_initclass has to come first.
    // Otherwise the call does nothing.
    if (qorclass *c = class_getifloaded(syms().box, gensym("send"), nullptr)) {
        class_replacemethod(c, as_method(ui_nothing), "dblclick", ARG_DIRECT, 0);
        class_replacemethod(c, as_method(send_enumerate), "objectspecific_enumerate", ARG_DIRECT, 0);
        class_replacemethod(c, as_method(send_itemchosen), "objectspecific_itemchosen", ARG_DIRECT, 0);
    }
}

void receive_ui_initclass(void) {
    // As with send, the class must have been set up by receive_initclass before this call.
    if (qorclass *c = class_getifloaded(syms().box, gensym("receive"), nullptr)) {
        class_replacemethod(c, as_method(ui_nothing), "dblclick", ARG_DIRECT, 0);
        class_replacemethod(c, as_method(receive_enumerate), "objectspecific_enumerate", ARG_DIRECT, 0);
        class_replacemethod(c, as_method(receive_itemchosen), "objectspecific_itemchosen", ARG_DIRECT, 0);
    }
}

void through_ui_initclass(void) {
    if (qorclass *c = class_getifloaded(syms().nobox, gensym("through"), nullptr))
        class_replacemethod(c, as_method(through_dblclick), "dblclick", ARG_DIRECT, 0);
}

}  // extern "C"

namespace qor::objects {

// Replaces the value kept with the name. An argc of 0 or less clears it, and a value that is too
// long leaves the old one in place.
void through_value_store(t_through *x, long argc, const atom *argv) {
    if (!x) return;
    if (argc < 0) argc = 0;
    // What is stored is sent again later, with a 16-bit count.
    if (argc > kThroughMaxAtoms) {
        object_error(nullptr, "value: %ld atoms are too many to store (at most %ld)", argc, kThroughMaxAtoms);
        return;
    }
    critical_enter(x->critical);
    // The buffer is exactly as long as the value. Storing 2 atoms over 3 allocates anew, while 2
    // over 2 copies into the same memory.
    if (x->valuecount != argc) {
        if (x->value) sysmem_freeptr(x->value);
        x->value = argc ? reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(argc * sizeof(atom)))) : nullptr;
        // If the allocation fails the count becomes 0, so the copy below is skipped and a reader
        // gets an empty value instead of following a null pointer.
        x->valuecount = x->value ? argc : 0;
    }
    if (x->valuecount) std::memcpy(x->value, argv, static_cast<size_t>(x->valuecount) * sizeof(atom));
    critical_exit(x->critical);
}

std::vector<atom> through_value_copy(t_through *x) {
    std::vector<atom> out;
    if (!x) return out;
    critical_enter(x->critical);
    // Copied inside the critical region, since through_value_store may free the buffer as soon as
    // it is left. With no value stored the range is empty.
    out.assign(x->value, x->value + x->valuecount);
    critical_exit(x->critical);
    return out;
}

// Holds the name's record and, if there is one, the given scheduler's record. A null result for a
// non-null x still leaves x held, so through_release_scheduler_record must be called in that case
// too, with held null.
t_through *through_hold_scheduler_record(t_through *x, void *scheduler) {
    if (!x) return nullptr;
    hold_record(x);
    // A per-scheduler record has neither lock nor list, so there is nothing to search.
    if (!x->lock) return nullptr;
    t_through *held = nullptr;
    systhread_rwlock_rdlock(x->lock);
    for (t_through *t : *x->perscheduler)
        if (t->scheduler == scheduler) {
            held = t;
            held->refcount.fetch_add(1, std::memory_order_seq_cst);
            break;
        }
    systhread_rwlock_rdunlock(x->lock);
    return held;
}

void through_release_scheduler_record(t_through *x, t_through *held) {
    if (!x) return;
    // The scheduler's record goes first, because releasing it uses the lock and the list of x,
    // which drop_record may free.
    if (held) release_perscheduler(x, held);
    drop_record(x);
}

}  // namespace qor::objects
