// A patcher's OSC exposure of its parameters: the settings, the sender to
// the destination and the (shared) receiver of the local port whose client
// is the patcher's parameter information object.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "kernel/messaging/symbol_by_text.h"
#include "kernel/system/udp_binding.h"
#include "patcher/boxes/attribute_dress.h"
#include "patcher/model/patcher_records.h"
#include "qor/qor_patcherosc.h"

namespace qor::patcher {

// A threshold or quantization setting: at most JPATCHER_OSC_MAXATOMS atoms.
struct osc_atoms {
    // Stays false until read_atoms fills the setting, so a patcher that only went through
    // jpatcher_disableOSC has it false: set_timeatoms then refuses with -1 and set_time forwards
    // nothing.
    bool made = false;  // the patcher has this setting at all
    // Between 0 and JPATCHER_OSC_MAXATOMS, held there by set_atoms; only the first count entries
    // of v mean anything.
    long count = 0;
    atom v[JPATCHER_OSC_MAXATOMS];
};

// One per patcher, made by fresh_settings and deleted by osc_free. In the mode fields 0 means that
// the application's preference decides, so the stored 0 has to be kept and resolved again at each
// use, not replaced by the value it resolves to. The symbols are borrowed, the sender is owned
// here, and the receiver is held through the client added to it.
struct osc_settings {
    t_atom_long sendmode = 0;
    symbol *sendaddr = nullptr;
    t_atom_long sendport = 30337;
    osc_atoms sendthreshold;
    t_atom_long receivemode = 0;
    t_atom_long receiveport = 30338;
    osc_atoms receivethreshold, receivequantize;
    t_atom_long defer = 0;
    char queryenable = 0;
    t_atom_long prefixmode = 0;
    symbol *prefix = nullptr;
    t_atom_long valuemode = 0, useparamprefix = 0, paramenableddefault = 0;
    t_udpsender *sender = nullptr;  // replaced on the main thread under sender_lock
    std::mutex sender_lock;         // the sender while a datagram is handed to it
    // Set together with client in jpatcher_startudpreceiver and cleared together with it in
    // stop_receiver; one without the other could not be taken back from the receiver.
    t_udpreceiver *receiver = nullptr;
    object *client = nullptr;     // the receiver's client this patcher added
    // Filled by jpatcher_getparaminfo on first need. It stays null in a patcher below the hub
    // holder, which borrows the holder's object instead.
    object *paraminfo = nullptr;  // this patcher's own, kept in its obex
    // Set once by osc_stop and not cleared again, not even by fresh_settings.
    bool stopped = false;         // the patcher is going: nothing starts again
    bool exposed = false;         // the settings are the patcher's own (not hidden by its toolbar)
};

namespace {

symbol *empty() { return psyms().empty; }
bool hosted_sequencer() { return (qor_target_flags_get() & 0x08) != 0; }
bool runtime_target() { return (qor_target_flags_get() & 0x04) != 0; }

constexpr const char *kLoopback = "127.0.0.1";
// The same two numbers stand in the member defaults of osc_settings and in the attribute table at
// the end. osc_appendtodictionary leaves out a port equal to its default and osc_init puts the
// default back, so a change in one place alone would alter what a saved patcher means.
constexpr t_atom_long kSendPort = 30337, kReceivePort = 30338;

// Null for an object that is not a patcher and for a patcher whose settings are not made yet or
// are already freed, which is why the callers test it before use.
osc_settings *settings(object *p) { return is_patcher(p) ? as_patcher(p)->osc : nullptr; }

// --- The application's preferences ------------------------------------------------------------

t_atom_long app_long(const char *name) {
    // Without an application object each preference reads as 0, the same as a preference that is
    // set to 0.
    object *app = application_receiver();
    return app ? object_attr_getlong(app, S(name)) : 0;
}
symbol *app_sym(const char *name) {
    object *app = application_receiver();
    symbol *s = app ? object_attr_getsym(app, S(name)) : nullptr;
    return s ? s : empty();
}

bool is_default_marker(long ac, const atom *av) {
    // Only a single symbol atom counts as the marker. A list that merely starts with it is taken
    // as the patcher's own atoms.
    return ac == 1 && av && atom_gettype(av) == ATOM_SYM && atom_getsym(av) == S("<default>");
}

// --- The parameter information object ----------------------------------------------------------

void forward(object *p, const char *name, long ac, atom *av) {
    // jpatcher_getparaminfo may create the object here, and for a patcher below the hub holder it
    // gives the holder's, so the value then lands on the object shared with the holder.
    if (object *info = jpatcher_getparaminfo(p)) object_attr_setvalueof(info, S(name), ac, av);
}

// The stored atoms, or the application's for "<default>", to the same-named
// attribute of the parameter information object.
void forward_atoms(object *p, const char *name, const osc_atoms &a) {
    // The marker itself is never sent on: the information object gets either the patcher's atoms
    // or the application's. The stored atoms stay as they are, so the marker can be resolved again
    // when the application's value changes.
    if (!is_default_marker(a.count, a.v)) {
        forward(p, name, a.count, const_cast<atom *>(a.v));
        return;
    }
    owned_atoms app;
    if (object *receiver = application_receiver()) object_attr_getvalueof(receiver, S(name), &app.ac, &app.av);
    forward(p, name, app.ac, app.av);
}

t_hashtab *oscquery_sources() {
    // The symbol's binding is an untyped pointer that may hold anything, so it is checked to be an
    // object and then to be a hashtab before the cast. The callers take null as "nothing is
    // published".
    void *t = S("###OSCQuery_sources###")->binding;
    return t && kernel::is_object(t) && object_classname(static_cast<object *>(t)) == S("hashtab")
               ? static_cast<t_hashtab *>(t)
               : nullptr;
}
// The table is keyed by the object's address. The result is not a real symbol and must not be read
// as one; storing and removing both go through here so that the keys match.
symbol *as_key(object *o) { return reinterpret_cast<symbol *>(o); }

// --- Sender and receiver -------------------------------------------------------------------------

// A datagram handed over on another thread holds the sender's lock: once
// the sender is taken out under it, none reaches the old one.
void free_sender(osc_settings *o) {
    // The pointer is taken out under the lock and freed after it is released. osc_send holds the
    // lock for its whole use of the sender, so by the time of the free no thread is still inside
    // it, and a waiting one finds null.
    t_udpsender *old = nullptr;
    {
        std::lock_guard<std::mutex> g(o->sender_lock);
        old = std::exchange(o->sender, nullptr);
    }
    if (old) object_free(&old->ob);
}
void start_sender(object *p, osc_settings *o, symbol *host, t_atom_long port) {
    // The old sender goes even when no new one may start: after osc_stop a call here can only
    // remove. Between this and the store below the pointer is null, so osc_send returns false for
    // that moment instead of using a half-replaced sender.
    free_sender(o);
    if (o->stopped) return;
    t_udpsender *sender = udpsender_new(p, host, static_cast<long>(port));
    std::lock_guard<std::mutex> g(o->sender_lock);
    o->sender = sender;
}
void start_app_sender(object *p, osc_settings *o) {
    start_sender(p, o, app_sym("oscsendudpaddr"), app_long("oscsendudpport"));
}

// Removing the client waits for a delivery in progress: once it returns,
// the receiver's thread no longer reaches the client.
void stop_receiver(osc_settings *o) {
    // The pair is cleared first, so a second call finds no receiver and does nothing. osc_free
    // relies on that, as it runs osc_stop again on a patcher that may already be stopped.
    t_udpreceiver *r = o->receiver;
    object *client = o->client;
    o->receiver = nullptr;
    o->client = nullptr;
    if (r) udpreceiver_removeclient(r, client);
}

void set_atoms(osc_atoms &a, long ac, const atom *av) {
    // A negative count becomes 0 and atoms beyond the maximum are dropped without an error. With a
    // count of 0 nothing is copied, so av may be null then.
    a.count = std::clamp<long>(ac, 0, JPATCHER_OSC_MAXATOMS);
    if (a.count > 0) std::memcpy(a.v, av, static_cast<size_t>(a.count) * sizeof(atom));
}

bool long_arg(long ac, atom *av, t_atom_long *out) {
    // A float or symbol is refused and *out keeps its value. The mode setters ignore the result: a
    // call with a bad argument or none simply applies the stored mode again.
    if (ac < 1 || !av || atom_gettype(av) != ATOM_LONG) return false;
    *out = atom_getlong(av);
    return true;
}

constexpr auto answer_long = attr_getlongvalue;
constexpr auto answer_sym = attr_getsymvalue;
t_qor_err answer_atoms(const osc_atoms &a, long *ac, atom **av) {
    // An empty setting answers a count of 0 and leaves *av alone, so the caller must go by the
    // count and not by the pointer.
    if (a.count == 0) {
        *ac = 0;
        return 0;
    }
    char alloc = 0;
    if (atom_alloc_array(a.count, ac, av, &alloc)) return -1;
    std::memcpy(*av, a.v, static_cast<size_t>(a.count) * sizeof(atom));
    *ac = a.count;
    return 0;
}

// The name a "Patcher Name" prefix takes: the global name, the title or
// the name, without its registered file suffix.
symbol *patcher_name_prefix(object *p) {
    t_jpatcher *x = as_patcher(p);
    symbol *name = empty();
    // The first one that is set and not empty wins: a patcher with no global name but with a title
    // takes the title, even if it also has a name.
    for (symbol *s : {x->globalpatchername, x->title, x->name})
        if (s && s != empty()) {
            name = s;
            break;
        }
    std::string text = name->name;
    // The added byte is itself a zero, so c_str() still ends at the same place and the symbol made
    // below does not grow by it.
    text.resize(text.size() + 1);  // room for the terminator the stripping writes
    t_fourcc type = 0;
    if (fileformat_type(text.c_str(), &type)) fileformat_stripsuffix(text.data(), &type, 1);
    return gensym(text.c_str());
}

// --- Setters and getters -------------------------------------------------------------------------

t_qor_err set_sendmode(object *p, object *, long ac, atom *av) {
    osc_settings *o = settings(p);
    if (!o || hosted_sequencer()) return -1;
    long_arg(ac, av, &o->sendmode);
    // The patcher's numbers are not the application's. Here 1 is off, 2 uses the application's
    // destination and 3 the patcher's own, while the application's preference is 0 for off and 1
    // for on. Patcher mode 0 with preference 1 therefore acts like patcher mode 2, and with
    // preference 0 like patcher mode 1.
    switch (o->sendmode) {
    case 0:
        if (app_long("oscsendmode") == 1)
            start_app_sender(p, o);
        else if (app_long("oscsendmode") == 0)
            free_sender(o);
        break;
    case 1: free_sender(o); break;
    case 2: start_app_sender(p, o); break;
    case 3: start_sender(p, o, o->sendaddr, o->sendport); break;
    default: break;
    }
    // Address and port can be edited only in mode 3, the one mode that sends to them.
    const long disabled = o->sendmode == 3 ? 0 : 1;
    object_attr_setdisabled(p, S("oscsendudpaddr"), disabled);
    object_attr_setdisabled(p, S("oscsendudpport"), disabled);
    return 0;
}
t_qor_err get_sendmode(object *p, object *, long *ac, atom **av) {
    osc_settings *o = settings(p);
    return answer_long(o ? o->sendmode : 0, ac, av);
}

// Decides what the address and port getters show. With 9000 stored in sendport and 30337 as the
// application's port, modes 0 and 2 answer 30337 and modes 1 and 3 answer 9000. The stored value
// is kept either way, and osc_appendtodictionary saves it from the field, not from the getter.
bool own_destination(const osc_settings *o) { return o->sendmode == 1 || o->sendmode == 3; }

// After the destination changed: the sender follows it where it is in use.
void restart_sender(object *p, osc_settings *o) {
    // Takes the destination from the fields, so the setters store the new value before they call
    // this. In mode 1, or in mode 0 with the application's sending off, nothing is started and the
    // value just waits for a later mode change.
    if (o->sendmode == 3)
        start_sender(p, o, o->sendaddr, o->sendport);
    else if (o->sendmode == 2 || (o->sendmode == 0 && app_long("oscsendmode") == 1))
        start_app_sender(p, o);
}

// The parameter information object reaches the sender through these, from
// any thread (bound to "jpatcher_osc_sending" and "jpatcher_osc_send"):
// whether there is one, and a datagram of the bytes handed to it.
bool osc_sending(object *p) {
    // The answer can be out of date as soon as the lock is released, so it is only a hint;
    // osc_send looks at the sender again under its own lock.
    osc_settings *o = settings(p);
    if (!o) return false;
    std::lock_guard<std::mutex> g(o->sender_lock);
    return o->sender != nullptr;
}

bool osc_send(object *p, const char *bytes, long length) {
    osc_settings *o = settings(p);
    if (!o || !bytes || length <= 0) return false;
    // Held until the datagram is enqueued, not just while the pointer is read. Released earlier,
    // free_sender on the main thread could free the sender between the test and the enqueue.
    std::lock_guard<std::mutex> g(o->sender_lock);
    if (!o->sender) return false;
    t_udpdatagram *d = udpdatagram_new(length);
    if (!d) return false;
    udpdatagram_copyto(d, bytes, length);
    return udpsender_enqueue_dgram(o->sender, d) == 0;
}

t_qor_err get_sendaddr(object *p, object *, long *ac, atom **av) {
    osc_settings *o = settings(p);
    if (!o) return answer_sym(S(kLoopback), ac, av);
    return answer_sym(own_destination(o) ? o->sendaddr : app_sym("oscsendudpaddr"), ac, av);
}
t_qor_err set_sendaddr(object *p, object *, long ac, atom *av) {
    osc_settings *o = settings(p);
    if (!o || ac < 1 || !av || atom_gettype(av) != ATOM_SYM) return 0;
    o->sendaddr = atom_getsym(av);
    restart_sender(p, o);
    return 0;
}
t_qor_err get_sendport(object *p, object *, long *ac, atom **av) {
    osc_settings *o = settings(p);
    if (!o) return answer_long(kSendPort, ac, av);
    return answer_long(own_destination(o) ? o->sendport : app_long("oscsendudpport"), ac, av);
}
t_qor_err set_sendport(object *p, object *, long ac, atom *av) {
    osc_settings *o = settings(p);
    // long_arg writes straight into the stored port, so it is already new when restart_sender
    // reads it; a refused argument changes nothing and restarts nothing.
    if (!o || !long_arg(ac, av, &o->sendport)) return 0;
    restart_sender(p, o);
    return 0;
}

// The three time settings, by the attribute's name.
osc_atoms *atoms_of(osc_settings *o, symbol *name) {
    // Symbols are unique for their text, so comparing pointers compares names. Null for any other
    // name is part of the contract: osc_application_changed uses it to tell whether a time setting
    // changed.
    if (!o) return nullptr;
    if (name == S("oscsendthreshold")) return &o->sendthreshold;
    if (name == S("oscreceivethreshold")) return &o->receivethreshold;
    if (name == S("oscreceivequantize")) return &o->receivequantize;
    return nullptr;
}
// Needs a real attribute object. The setters that find their field through it cannot be called
// with a null attribute, unlike the mode setters that set_long calls.
symbol *attr_name(object *attr) { return static_cast<symbol *>(object_method(attr, psyms().getname)); }

t_qor_err set_timeatoms(object *p, object *attr, long ac, atom *av) {
    symbol *name = attr_name(attr);
    osc_atoms *a = atoms_of(settings(p), name);
    if (!a || !a->made) return -1;
    // Stored before it is forwarded, because forward_atoms reads the clamped copy and not the
    // caller's list.
    set_atoms(*a, ac, av);
    forward_atoms(p, name->name, *a);
    return 0;
}
t_qor_err get_timeatoms(object *p, object *attr, long *ac, atom **av) {
    osc_atoms *a = atoms_of(settings(p), attr_name(attr));
    if (!a) {
        *ac = 0;
        return 0;
    }
    return answer_atoms(*a, ac, av);
}

t_qor_err set_receivemode(object *p, object *, long ac, atom *av) {
    osc_settings *o = settings(p);
    if (!o) return -1;
    if (hosted_sequencer()) {
        qorlogger_log(nullptr, QORLOG_LEVEL_INFO, "%s:%d: skipping UDP receive\n", "jpatcher_setoscreceivemode",
                      __LINE__);
        return -1;
    }
    long_arg(ac, av, &o->receivemode);
    // Numbered like the send mode: 1 is off, 2 uses the application's port, 3 the patcher's own,
    // and 0 follows the application's 0 or 1. The start does nothing in a patcher that does not
    // hold the hub, so a nested patcher may store any mode without opening a port.
    switch (o->receivemode) {
    case 0:
        if (app_long("oscreceivemode") == 1)
            jpatcher_startudpreceiver(p, static_cast<long>(app_long("oscreceiveudpport")));
        else if (app_long("oscreceivemode") == 0)
            stop_receiver(o);
        break;
    case 1: stop_receiver(o); break;
    case 2: jpatcher_startudpreceiver(p, static_cast<long>(app_long("oscreceiveudpport"))); break;
    case 3: jpatcher_startudpreceiver(p, static_cast<long>(o->receiveport)); break;
    default: break;
    }
    object_attr_setdisabled(p, S("oscreceiveudpport"), o->receivemode == 3 ? 0 : 1);
    return 0;
}
t_qor_err get_receivemode(object *p, object *, long *ac, atom **av) {
    osc_settings *o = settings(p);
    return answer_long(o ? o->receivemode : 0, ac, av);
}
t_qor_err set_receiveport(object *p, object *, long ac, atom *av) {
    osc_settings *o = settings(p);
    if (!o || !long_arg(ac, av, &o->receiveport)) return 0;
    // Also in the modes that follow the application the receiver is started again, but on the
    // application's port: the port just stored is not used until the mode becomes 3.
    if (o->receivemode == 3)
        jpatcher_startudpreceiver(p, static_cast<long>(o->receiveport));
    else if (o->receivemode == 2 || (o->receivemode == 0 && app_long("oscreceivemode") == 1))
        jpatcher_startudpreceiver(p, static_cast<long>(app_long("oscreceiveudpport")));
    return 0;
}
t_qor_err get_receiveport(object *p, object *, long *ac, atom **av) {
    osc_settings *o = settings(p);
    // Answers the patcher's own port in every mode, unlike get_sendport, which shows the
    // application's where that one is in use.
    return answer_long(o ? o->receiveport : kReceivePort, ac, av);
}

t_qor_err set_defer(object *p, object *, long ac, atom *av) {
    osc_settings *o = settings(p);
    if (!o || ac < 1 || !av) return 0;
    o->defer = atom_getlong(av);
    atom v;
    // The stored setting is 0 for the application's, 1 for on and 2 for off, while the information
    // object gets a resolved value: 1 sends 1, 2 sends 0, and 0 sends whatever the application
    // has.
    atom_setlong(&v, o->defer == 1 ? 1 : o->defer == 0 ? app_long("oscdefer") : 0);
    forward(p, "oscdefer", 1, &v);
    return 0;
}
t_qor_err get_defer(object *p, object *, long *ac, atom **av) {
    osc_settings *o = settings(p);
    return answer_long(o ? o->defer : 0, ac, av);
}

// True for a patcher that is its own hub holder. Only such a patcher opens a receiver or enters
// the published sources; those below it share its information object, and would otherwise enter or
// remove it a second time.
bool holds_hub(object *p) { return jpatcher_get_hubholder_ext(p, 0) == p; }

t_qor_err set_queryenable(object *p, object *, long ac, atom *av) {
    osc_settings *o = settings(p);
    if (!o) return -1;
    if (hosted_sequencer()) {
        qorlogger_log(nullptr, QORLOG_LEVEL_INFO, "%s:%d: skipping OSCQuery\n", "jpatcher_setoscqueryenable",
                      __LINE__);
        return -1;
    }
    t_atom_long v = 0;
    if (long_arg(ac, av, &v)) o->queryenable = static_cast<char>(v);
    t_hashtab *sources = oscquery_sources();
    if (!sources || !holds_hub(p)) return 0;
    const bool app_on = app_long("oscqueryenable") != 0;
    // The patcher is published only when it follows the application and the application has the
    // query server on. Both other known cases, switched off here or off in the application, take
    // it out again.
    if (o->queryenable == 0 && app_on) {
        if (object *info = jpatcher_getparaminfo(p)) hashtab_storeflags(sources, as_key(info), info, OWNFLAG_KEEP);
    } else if (o->queryenable == 1 || o->queryenable == 0) {
        // Reads the field and not jpatcher_getparaminfo, which would create an object merely to
        // remove it.
        if (o->paraminfo) hashtab_chuckkey(sources, as_key(o->paraminfo));
    }
    return 0;
}
t_qor_err get_queryenable(object *p, object *, long *ac, atom **av) {
    osc_settings *o = settings(p);
    return answer_long(o ? o->queryenable : 0, ac, av);
}

t_qor_err set_prefixmode(object *p, object *, long ac, atom *av) {
    osc_settings *o = settings(p);
    if (!o) return -1;
    // Made anew on each call, so that applying an unchanged mode again, as osc_prefix_update does,
    // picks up a new title or name.
    symbol *byname = patcher_name_prefix(p);
    long_arg(ac, av, &o->prefixmode);
    switch (o->prefixmode) {
    case 0: {
        // The application's numbers are shifted against the patcher's: its 0 is no prefix, 1 the
        // patcher's name and 2 its own custom text, where the patcher has 1, 2 and 3 for none,
        // name and custom.
        const t_atom_long app = app_long("oscprefixmode");
        if (app == 2)
            o->prefix = app_sym("oscprefix");
        else if (app == 1)
            o->prefix = byname;
        else if (app == 0)
            o->prefix = empty();
        break;
    }
    case 1: o->prefix = empty(); break;
    case 2: o->prefix = byname; break;
    default: break;  // Custom keeps its prefix
    }
    object_attr_setdisabled(p, S("oscprefix"), o->prefixmode == 3 ? 0 : 1);
    return 0;
}
t_qor_err get_prefixmode(object *p, object *, long *ac, atom **av) {
    osc_settings *o = settings(p);
    return answer_long(o ? o->prefixmode : 0, ac, av);
}
t_qor_err set_prefix(object *p, object *, long ac, atom *av) {
    osc_settings *o = settings(p);
    // Stored in any mode, but in modes 0 to 2 the next pass through set_prefixmode can replace it;
    // only mode 3 is sure to keep it.
    if (o && ac >= 1 && av && atom_gettype(av) == ATOM_SYM) o->prefix = atom_getsym(av);
    return 0;
}
t_qor_err get_prefix(object *p, object *, long *ac, atom **av) {
    osc_settings *o = settings(p);
    return answer_sym(o ? o->prefix : empty(), ac, av);
}

// The three stored modes: the value mode takes integers only.
t_atom_long *stored_mode(osc_settings *o, symbol *name) {
    if (!o) return nullptr;
    if (name == S("oscvaluemode")) return &o->valuemode;
    if (name == S("oscuseparamprefix")) return &o->useparamprefix;
    if (name == S("oscparamenableddefault")) return &o->paramenableddefault;
    return nullptr;
}
t_qor_err set_stored(object *p, object *attr, long ac, atom *av) {
    symbol *name = attr_name(attr);
    t_atom_long *v = stored_mode(settings(p), name);
    // These values are just kept: nothing is started or forwarded, so a bad argument is ignored
    // and 0 is still returned.
    if (!v || ac < 1 || !av) return 0;
    if (name == S("oscvaluemode") && atom_gettype(av) != ATOM_LONG) return 0;
    *v = atom_getlong(av);
    return 0;
}
t_qor_err get_stored(object *p, object *attr, long *ac, atom **av) {
    t_atom_long *v = stored_mode(settings(p), attr_name(attr));
    return answer_long(v ? *v : 0, ac, av);
}

// The eleven settings a patcher that does not expose its parameters hides.
constexpr const char *kExposureAttributes[] = {
    "oscsendmode",   "oscsendudpaddr", "oscsendudpport",    "oscreceivemode",
    "oscreceiveudpport", "oscqueryenable", "oscprefixmode", "oscprefix",
    "oscvaluemode",  "oscuseparamprefix", "oscparamenableddefault"};

osc_settings *fresh_settings(object *p) {
    t_jpatcher *x = as_patcher(p);
    // Existing settings are kept, since they may hold a live sender and a mutex that must not be
    // replaced. Only the address and the prefix are reset, which gives both a real symbol in place
    // of the null they start with.
    if (!x->osc) x->osc = new osc_settings;
    osc_settings *o = x->osc;
    o->sendaddr = S(kLoopback);
    o->prefix = empty();
    return o;
}

t_atom_long read_long(t_dictionary *d, const char *key, t_atom_long def) {
    t_atom_long v = def;
    if (d) dictionary_getdeflong(d, S(key), &v, def);
    return v;
}
symbol *read_sym(t_dictionary *d, const char *key, symbol *def) {
    symbol *v = def;
    if (d) dictionary_getdefsym(d, S(key), &v, def);
    return v ? v : def;
}
// The atoms of the key, or "<default>".
void read_atoms(t_dictionary *d, const char *key, osc_atoms &a) {
    long ac = 0;
    atom *av = nullptr;
    a.made = true;
    // A missing dictionary, a missing key and an empty list all end as the "<default>" marker, so
    // after this the setting always has at least one atom.
    if (d && dictionary_getatoms(d, S(key), &ac, &av) == 0 && ac > 0) {
        set_atoms(a, ac, av);
        return;
    }
    a.count = 1;
    atom_setsym(a.v, S("<default>"));
}

void set_long(object *p, t_qor_err (*setter)(object *, object *, long, atom *), t_atom_long v) {
    atom a;
    atom_setlong(&a, v);
    // Passes no attribute, so it suits only setters that ignore that argument. set_stored and
    // set_timeatoms would hand the null to attr_name.
    setter(p, nullptr, 1, &a);
}
void set_time(object *p, const char *name, osc_atoms &a) {
    if (a.made) forward_atoms(p, name, a);
}

}  // namespace

bool osc_allowed(object *p, t_dictionary *d) {
    if (hosted_sequencer()) return false;
    symbol *editor = S("patchereditor");
    symbol *id = nullptr;
    // An id in the dictionary settles the matter alone. The object's attribute is asked only when
    // the dictionary has none, and the runtime's allowance for an empty id applies only to that
    // second answer.
    if (d && dictionary_getsym(d, S("toolbarid"), &id) == 0 && id) return id == editor;
    id = object_attr_getsym(p, S("toolbarid"));
    if (!id) return true;  // no toolbars: the target's default, which exposes
    return id == editor || (runtime_target() && id == empty());
}

void osc_init(object *p, t_dictionary *d) {
    osc_settings *o = fresh_settings(p);
    o->exposed = true;
    o->paraminfo = nullptr;
    // All three are read before the first is forwarded, because forwarding can already create the
    // parameter information object.
    read_atoms(d, "oscsendthreshold", o->sendthreshold);
    read_atoms(d, "oscreceivethreshold", o->receivethreshold);
    read_atoms(d, "oscreceivequantize", o->receivequantize);
    set_time(p, "oscsendthreshold", o->sendthreshold);
    // Address and port come before the mode, because applying mode 3 starts the sender with
    // whatever they hold then. With a saved mode 3 and port 9000, the reverse order would open a
    // sender to 30337, and the plain assignment afterwards would not restart it.
    o->sendaddr = read_sym(d, "oscsendudpaddr", S(kLoopback));
    o->sendport = read_long(d, "oscsendudpport", kSendPort);
    set_long(p, set_sendmode, read_long(d, "oscsendmode", 0));
    set_time(p, "oscreceivethreshold", o->receivethreshold);
    set_time(p, "oscreceivequantize", o->receivequantize);
    set_long(p, set_defer, read_long(d, "oscdefer", 0));
    // The port comes before the mode for the same reason as on the sending side. The thresholds
    // and the defer setting are forwarded earlier still, so they are in place before the receiver
    // can deliver anything.
    o->receiveport = read_long(d, "oscreceiveudpport", kReceivePort);
    set_long(p, set_receivemode, read_long(d, "oscreceivemode", 0));
    set_long(p, set_queryenable, read_long(d, "oscqueryenable", 0));
    // Before the mode, since mode 3 keeps the prefix it finds, while the other modes may overwrite
    // it.
    o->prefix = read_sym(d, "oscprefix", empty());
    set_long(p, set_prefixmode, read_long(d, "oscprefixmode", 0));
    o->valuemode = read_long(d, "oscvaluemode", 0);
    o->useparamprefix = read_long(d, "oscuseparamprefix", 0);
    o->paramenableddefault = read_long(d, "oscparamenableddefault", 0);
}

void osc_prefix_update(object *p) {
    if (osc_settings *o = settings(p)) set_long(p, set_prefixmode, o->prefixmode);
}

void osc_application_changed(object *p, object *attr) {
    osc_settings *o = settings(p);
    // Settings hidden by the toolbar do not follow the application, and a stopped patcher must not
    // start anything again.
    if (!o || !o->exposed || o->stopped || !attr) return;
    symbol *n = attr_name(attr);
    if (!n) return;
    const auto is = [n](std::initializer_list<const char *> names) {
        for (const char *name : names)
            if (n == S(name)) return true;
        return false;
    };
    // Each setting taken again from what the patcher stores, so that a
    // setting that follows the application's takes its new value.
    if (is({"oscsendmode", "oscsendudpaddr", "oscsendudpport"})) set_long(p, set_sendmode, o->sendmode);
    // atoms_of gives null unless one of the three time settings changed. Atoms of the patcher's
    // own are only sent once more; the marker is what now resolves to the new value.
    if (osc_atoms *a = atoms_of(o, n)) set_time(p, n->name, *a);
    if (is({"oscdefer"})) set_long(p, set_defer, o->defer);
    if (is({"oscreceivemode", "oscreceiveudpport"})) set_long(p, set_receivemode, o->receivemode);
    if (is({"oscreceiveallinterfaces"}) && o->receiver)
        qor::kernel::udpreceiver_set_loopback(o->receiver, app_long("oscreceiveallinterfaces") == 0);
    if (is({"oscqueryenable"})) set_long(p, set_queryenable, o->queryenable);
    if (is({"oscprefixmode", "oscprefix"})) set_long(p, set_prefixmode, o->prefixmode);
    // The application's value is what the inspector shows as these settings' default.
    if (is({"oscsendudpaddr", "oscsendudpport", "oscreceiveudpport", "oscprefix"})) {
        // The default is set on the attribute of the patcher's class, not on this one patcher. Its
        // type follows the first atom: a symbol for an address or prefix, otherwise a long for a
        // port.
        owned_atoms value;
        if (object *app = application_receiver())
            if (object_attr_getvalueof(app, n, &value.ac, &value.av) == 0 && value.ac > 0)
                class_attr_addattr_atoms(object_class(p), n->name, "default",
                                         atom_gettype(value.av) == ATOM_SYM ? S("symbol") : S("long"), 0, value.ac,
                                         value.av);
    }
    // The stored value does not change, but a patcher with 0 stored now means something else, so
    // those who listen to the patcher are told.
    if (is({"oscparamenableddefault"})) object_notify(p, psyms().attr_modified, attr);
}

void osc_stop(object *p) {
    osc_settings *o = settings(p);
    if (!o) return;
    // Set before anything is torn down: from here jpatcher_getparaminfo gives null, so
    // jpatcher_startudpreceiver returns early, and start_sender can only free.
    o->stopped = true;
    stop_receiver(o);
    free_sender(o);
    if (object *info = o->paraminfo) {
        // Nothing may find it in the published sources once it goes.
        if (t_hashtab *sources = oscquery_sources()) hashtab_chuckkey(sources, as_key(info));
        // Only the attachment ends here. The object is not freed, because the patcher's obex owns
        // it.
        object_detach_byptr(info, p);
        o->paraminfo = nullptr;
    }
}

void osc_free(object *p) {
    if (!is_patcher(p)) return;
    // Must come before the delete, since the receiver's client and the sender are reached through
    // these settings. With the pointer cleared afterwards, settings() gives null and later calls
    // take their defaults.
    osc_stop(p);
    delete as_patcher(p)->osc;
    as_patcher(p)->osc = nullptr;
}

void osc_appendtodictionary(object *p, t_dictionary *d) {
    osc_settings *o = settings(p);
    if (!o || !d) return;
    auto put_long = [&](const char *key, t_atom_long v, t_atom_long def) {
        // Only what differs from the default is written: a send port of 30337 leaves no key, 9000
        // writes one. osc_init reads a missing key as the same default, so the two lists must
        // agree.
        if (v != def) dictionary_appendlong(d, S(key), v);
    };
    put_long("oscsendmode", o->sendmode, 0);
    if (o->sendaddr && o->sendaddr != S(kLoopback)) dictionary_appendsym(d, S("oscsendudpaddr"), o->sendaddr);
    put_long("oscsendudpport", o->sendport, kSendPort);
    put_long("oscreceivemode", o->receivemode, 0);
    put_long("oscreceiveudpport", o->receiveport, kReceivePort);
    put_long("oscqueryenable", o->queryenable, 0);
    put_long("oscprefixmode", o->prefixmode, 0);
    // A prefix taken from the patcher's name is made again when it is read.
    const bool byname = o->prefixmode == 2 || (o->prefixmode == 0 && app_long("oscprefixmode") == 1);
    if (!byname && o->prefix && o->prefix != empty()) dictionary_appendsym(d, S("oscprefix"), o->prefix);
    put_long("oscvaluemode", o->valuemode, 0);
    put_long("oscuseparamprefix", o->useparamprefix, 0);
    put_long("oscparamenableddefault", o->paramenableddefault, 0);
}

}  // namespace qor::patcher

using namespace qor::patcher;

extern "C" {

void jpatcher_disableOSC(object *p) {
    if (!is_patcher(p)) return;
    // The settings are made all the same, so the getters have something to answer. osc_init is
    // what sets exposed, so without it the patcher also ignores changes of the application's
    // preferences.
    fresh_settings(p);
    for (const char *name : kExposureAttributes) object_attr_setinvisible(p, gensym(name), 1);
}

void jpatcher_init_oscattrs(qorclass *c) {
    // Bound as untyped pointers, so no compiler checks the other side: whoever looks them up must
    // cast back to exactly these signatures, and a changed parameter list has to be changed there
    // too.
    gensym("jpatcher_osc_sending")->binding = reinterpret_cast<void *>(&osc_sending);
    gensym("jpatcher_osc_send")->binding = reinterpret_cast<void *>(&osc_send);
    struct row {
        const char *name, *type, *label;
        std::vector<const char *> enumvals;
        const char *def;
        int order;
        t_qor_err (*get)(object *, object *, long *, atom **);
        t_qor_err (*set)(object *, object *, long, atom *);
    };
    const std::vector<const char *> app_default_off = {"App Default", "Off"};
    // The position in a list of names is the stored value, the one the setters switch on: in
    // "oscsendmode" the fourth name, "UDP With Custom Destination", is 3. Inserting or reordering
    // names would change the meaning of saved patchers.
    const row rows[] = {
        {"oscsendmode", "long", "Send OSC",
         {"App Default", "Off", "UDP With Global Destination", "UDP With Custom Destination"}, "0", 1, get_sendmode,
         set_sendmode},
        {"oscsendudpaddr", "symbol", "Remote UDP Address", {}, kLoopback, 2, get_sendaddr, set_sendaddr},
        {"oscsendudpport", "long", "Remote UDP Port", {}, "30337", 3, get_sendport, set_sendport},
        {"oscsendthreshold", "atom", "Time Threshold For Sending OSC", {}, "<default>", 4, get_timeatoms,
         set_timeatoms},
        {"oscreceivemode", "long", "Receive OSC", {"App Default", "Off", "UDP With Global Port", "UDP With Custom Port"},
         "0", 8, get_receivemode, set_receivemode},
        {"oscreceiveudpport", "long", "Local UDP Port", {}, "30338", 9, get_receiveport, set_receiveport},
        {"oscreceivethreshold", "atom", "Time Threshold For Receiving OSC", {}, nullptr, 10, get_timeatoms,
         set_timeatoms},
        {"oscreceivequantize", "atom", "Time Quantization For Receiving OSC", {}, nullptr, 11, get_timeatoms,
         set_timeatoms},
        {"oscdefer", "long", "Defer OSC In This Patcher", {"App Default", "On", "Off"}, "0", 12, get_defer, set_defer},
        {"oscqueryenable", "char", "Enable OSCQuery Server For This Patcher", app_default_off, "0", 14,
         get_queryenable, set_queryenable},
        {"oscprefixmode", "long", "OSC Address Prefix Type", {"App Default", "None", "Patcher Name", "Custom"}, "0",
         15, get_prefixmode, set_prefixmode},
        {"oscprefix", "symbol", "OSC Address Prefix", {}, nullptr, 16, get_prefix, set_prefix},
        {"oscvaluemode", "long", "OSC Value To Send",
         {"App Default", "Raw Only", "Raw With Suffix", "Normalized Only", "Normalized With Suffix",
          "Raw & Normalized"},
         "0", 17, get_stored, set_stored},
        {"oscuseparamprefix", "long", "Use /param Prefix For Parameters", {"App Default", "Yes", "No"}, "0", 18,
         get_stored, set_stored},
        {"oscparamenableddefault", "long", "OSC Enabled Default", {"App Default", "Enabled", "Disabled"}, "0", 19,
         get_stored, set_stored},
    };
    for (const row &r : rows) {
        class_addattr(c, attribute_new(r.name, gensym(r.type), 0, as_method(r.get), as_method(r.set)));
        attribute_presentation d;
        d.label = r.label;
        d.category = "OSC";
        d.style = r.enumvals.empty() ? nullptr : "enumindex";
        d.enumvals = r.enumvals;
        d.def = r.def;
        d.marks = ATTR_MARK_SELFSAVE;
        dress_attribute(c, r.name, d);
        class_attr_addattr_format(c, r.name, "order", gensym("long"), 0, "l", static_cast<t_atom_long>(r.order));
    }
}

void jpatcher_startudpreceiver(object *p, long port) {
    osc_settings *o = settings(p);
    if (!o || !holds_hub(p)) return;
    // Looked up before the old receiver is given up, so a patcher without an information object
    // keeps what it has. For a stopped patcher this is null, which keeps a receiver from starting
    // during teardown.
    object *info = jpatcher_getparaminfo(p);
    if (!info) return;
    // From here both fields are null, so each early return below leaves the patcher plainly
    // without a receiver.
    stop_receiver(o);
    auto fn = qor::kernel::fn_cast<t_udpclient_fn>(zgetfn(info, gensym("handledgram")));
    if (!fn) return;  // a receiver without a client would never be let go
    // Other machines reach the parameters only when the user opens them.
    t_udpreceiver *r = qor::kernel::udpreceiver_new_bound(port, 1, app_long("oscreceiveallinterfaces") == 0);
    if (!r) return;
    udpreceiver_addclient(r, info, fn);
    o->receiver = r;
    o->client = info;
}

object *jpatcher_getudpsender(object *p) {
    osc_settings *o = settings(p);
    if (!o) return nullptr;
    std::lock_guard<std::mutex> g(o->sender_lock);
    return o->sender ? &o->sender->ob : nullptr;
}

void jpatcher_getoscsendthreshold(object *p, long *ac, atom **av) {
    osc_settings *o = settings(p);
    if (!o || !o->sendthreshold.made || !ac || !av) return;
    // Declared out here and not inside the branch, because from may point into it until the copy
    // at the end.
    owned_atoms app;
    const atom *from = o->sendthreshold.v;
    long n = o->sendthreshold.count;
    if (is_default_marker(n, from)) {
        if (object *receiver = application_receiver())
            object_attr_getvalueof(receiver, gensym("oscsendthreshold"), &app.ac, &app.av);
        from = app.av;
        n = app.ac;
    }
    *ac = 0;
    *av = nullptr;
    // An empty result is a count of 0 with a null pointer; otherwise the caller gets a fresh copy
    // that it owns. The early return at the top is different: it leaves the caller's variables
    // untouched.
    if (n <= 0 || !from) return;
    *av = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(static_cast<size_t>(n) * sizeof(atom))));
    if (!*av) return;
    std::memcpy(*av, from, static_cast<size_t>(n) * sizeof(atom));
    *ac = n;
}

symbol *jpatcher_getoscprefix(object *p) {
    osc_settings *o = settings(p);
    return o && o->prefix ? o->prefix : gensym("");
}
t_atom_long jpatcher_getoscvaluemode(object *p) {
    osc_settings *o = settings(p);
    // The stored value as it is: 0 means the application's default and is not resolved here, and
    // the same holds for the two getters below.
    return o ? o->valuemode : 0;
}
t_atom_long jpatcher_getoscuseparamprefix(object *p) {
    osc_settings *o = settings(p);
    return o ? o->useparamprefix : 0;
}
t_atom_long jpatcher_getoscenableddefault(object *p) {
    osc_settings *o = settings(p);
    return o ? o->paramenableddefault : 0;
}

object *jpatcher_getparaminfo(object *p) {
    osc_settings *o = settings(p);
    // Tested before the kept pointer, so that once osc_stop has begun nobody gets the object any
    // more, even while the field still holds it.
    if (!o || o->stopped) return nullptr;
    if (o->paraminfo) return o->paraminfo;
    object *holder = jpatcher_get_hubholder_ext(p, 0);
    // A patcher below the holder uses the holder's, without keeping it: the
    // holder may go first.
    if (holder && holder != p) return jpatcher_getparaminfo(holder);
    // Without a hub there is nothing to inform about. Nothing is remembered in that case, so a
    // later call tries again.
    if (!object_method(p, gensym("gethub"), nullptr)) return nullptr;
    auto *info = static_cast<object *>(object_new(gensym("nobox"), gensym("paraminfo"), p));
    if (!info) return nullptr;
    // Undone in osc_stop, which needs the kept pointer for it; only the patcher that created the
    // object gets this far and sets that field.
    object_attach_byptr(info, p);
    // The patcher's extension owns it: it goes with the patcher.
    object_obex_store(p, gensym("paraminfo"), info);
    o->paraminfo = info;
    return info;
}

}  // extern "C"
