// "paraminfo": the OSC face of the parameters of a patcher that holds a
// parameter hub. Each exposed parameter has an address (the patcher's
// prefix, "/param" unless the name is a custom one, then the name); values
// are kept as ready-made bundles rebuilt lazily after a change; incoming
// packets set parameters through address patterns; datagrams in both
// directions are thinned to the latest one per threshold interval.
//
// Threads: datagrams arrive on the receiver's network thread and are only
// queued there (under the queue's lock). Processing runs on the main thread
// (defer on) or on the scheduler. The tables, caches and the most recent
// name are guarded by the object's lock; parameters are read and set
// outside it. Incoming datagrams are processed under the run lock, outgoing
// ones under the send lock; the holder and the hub are forgotten under them,
// so that processing in progress on the scheduler ends before they go, and
// none later reads them. The two are apart because a value set from a
// packet takes the hub's mutex under the run lock, while a value handed over
// under the hub's mutex leaves as a datagram: order run lock, hub mutex,
// send lock. The hub is kept and forgotten on the main thread and read whole
// on any: the questions a server may ask on a thread of its own hold the run
// lock, and values leave from the hub's own notifications, while it lives.
#include "editor/parameters/osc/paraminfo.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "editor/parameters/hub/param_hub.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_accessors.h"
#include "qor/qor_osc.h"
#include "qor/qor_parameters.h"
#include "qor/qor_patcherosc.h"
#include "qor/qor_preferences.h"
#include "qor/qor_string.h"
#include "qor/qor_udp.h"

using qor::kernel::as_method;
using qor::kernel::bound_function;

namespace qor::parameters {

// One direction's datagrams: only the latest is kept until the next tick.
struct dgram_queue {
    // Guards the datagram, the two flags, the tick time and the drop count. The atomics below are
    // also stored without it, by the attribute setters.
    std::mutex lock;
    std::vector<char> latest;
    // Set by enqueue and cleared by take_latest. A tick that finds it false processes nothing, so
    // a surplus tick from the clock or the qelem has no effect.
    bool pending = false;
    bool armed = false;       // a delayed tick is scheduled
    // The start value lies so far in the past that the first datagram passes the threshold test
    // and goes on at once.
    double last_tick = -1e18;  // systime of the last tick (ms)
    long dropped = 0;          // datagrams replaced before they were processed
    // In milliseconds. At 0 each datagram starts a tick of its own without waiting.
    std::atomic<double> threshold{0};
    // The grid, in milliseconds, to which delayed ticks are moved up. 0 leaves the delay as it is.
    std::atomic<double> quantize{0};
    // Set by the "oscdefer" attribute for the incoming queue alone. The outgoing queue keeps its
    // 0, so its ticks run process directly.
    std::atomic<char> defer{0};
    void *qelem = nullptr;  // processing on the main thread
    void *clock = nullptr;  // ticks and processing on the scheduler
    // The settings as they were given, unit included, for time_get to hand back. The two atomics
    // above hold what threshold_ms made of them.
    std::vector<atom> threshold_atoms, quantize_atoms;
};

}  // namespace qor::parameters

using qor::parameters::dgram_queue;

namespace {

symbol *S(const char *s) { return gensym(s); }

constexpr long kBundleCapacity = 8192;
// Eight bytes of "#bundle" with its terminator and eight bytes of time tag. Code below tests sizes
// against it: a bundle no longer than this carries no message.
constexpr long kHeader = 16;


// A packet buffer: a bundle header followed by messages.
using bytes = std::vector<char>;

void bundle_header(bytes &b) {
    // Whatever the buffer held is dropped. The time tag is a big-endian 64-bit number in bytes 8
    // to 15, so setting its last byte gives it the value 1.
    b.assign(kHeader, 0);
    osc_util_writeOSCBundleHeader(b.data(), nullptr);
    // Time tag 1: "immediately".
    b[15] = 1;
}

}  // namespace

// The record comes from object_alloc, which runs no C++ constructors. The locks and containers are
// therefore held by pointer, made in paraminfo_new and deleted in paraminfo_free.
struct t_paraminfo {
    object ob;
    // Null when no patcher was given and again after stop has run, so every use tests it.
    object *holder;
    // Read and written through known_hub and set_known_hub, because other threads read it while
    // the main thread changes it.
    object *hub;
    // Made by provider_of on the first description and freed with this object.
    object *provider;
    // Keeps "init", "loadbang_start" and "parameter_hub_added" from flagging all names again once
    // that was done. Changes of the patcher's OSC settings flag them regardless of it.
    char all_flagged;
    char loaded;
    std::mutex *lock;
    std::recursive_mutex *run;  // held while incoming datagrams are processed
    std::mutex *sending;        // held while outgoing ones are
    char stopped;               // the holder went: nothing is processed any more (under both)
    std::set<symbol *> *update;                 // names whose cached values must be rebuilt
    std::map<symbol *, bytes> *cached;          // name -> bundle of its value messages
    // The order here is the order of the messages in the joined bundle. Names of parameters that
    // are not exposed may be in it too, so readers ask exposed for each name.
    std::vector<symbol *> *tracked;             // every parameter this object knows, in order
    bytes *values_cache;
    char values_valid;
    bytes *description_cache;
    char description_valid;
    // The name whose bundle a change sends out. flag sets it, and forget clears it when that name
    // goes.
    symbol *most_recent;
    dgram_queue *in;
    dgram_queue *out;
};

namespace {

// Stays null until the class is registered, and also when another class already holds the name.
qorclass *g_class = nullptr;

// Passing on: a notification passed on is not passed on again while it is
// delivered. The flag is kept per thread.
thread_local bool t_passing_on = false;

// --- The hub and the holder -----------------------------------------------------------------------

object *known_hub(t_paraminfo *x) { return std::atomic_ref<object *>(x->hub).load(std::memory_order_acquire); }
// The release store pairs with the acquire load in known_hub, so a thread that sees the pointer
// also sees what was written before it was stored.
void set_known_hub(t_paraminfo *x, object *hub) {
    std::atomic_ref<object *>(x->hub).store(hub, std::memory_order_release);
}

// Answers the kept hub, or looks it up in the holder's table. Off the main thread a hub that was
// found is used for this call but not kept, so the next call looks it up again. Null means that
// there is no holder or no hub yet.
object *hub_of(t_paraminfo *x) {
    if (object *known = known_hub(x)) return known;
    if (!x->holder) return nullptr;
    object *hub = nullptr;
    if (object_obex_lookup(x->holder, S("_parameter_hub"), &hub) != 0 || !hub) return nullptr;
    // Kept (and listened to) only on the main thread, where it is forgotten.
    if (systhread_ismainthread()) {
        // Stored before attaching: notify drops messages from a sender that is not the known hub.
        set_known_hub(x, hub);
        object_attach_byptr(x, hub);
    }
    return hub;
}

// Goes through the hub's own method. The result is null without a hub or without that method, and
// exposed takes a null parameter as not exposed.
t_param_object *param_of(t_paraminfo *x, symbol *name) {
    object *hub = hub_of(x);
    method m = hub ? zgetfn(hub, S("api_param_object_fromparamname")) : nullptr;
    return m ? qor::kernel::fn_cast<t_param_object *(*)(object *, symbol *)>(m)(hub, name) : nullptr;
}

std::vector<symbol *> hub_names(t_paraminfo *x) {
    std::vector<symbol *> out;
    object *hub = hub_of(x);
    method m = hub ? zgetfn(hub, S("api_getparamnames")) : nullptr;
    if (!m) return out;
    // A hub that offers this method is asked to gather before its names are read, unless it says
    // that it has gathered already. A hub without "has_gathered" is asked to each time.
    if (method gather = zgetfn(hub, S("gatherandswap"))) {
        method has = zgetfn(hub, S("has_gathered"));
        if (!has || !qor::kernel::fn_cast<long (*)(object *)>(has)(hub))
            qor::kernel::fn_cast<long (*)(object *)>(gather)(hub);
    }
    auto *names = qor::kernel::fn_cast<t_atomarray *(*)(object *, long)>(m)(hub, 255);
    if (!names) return out;
    long ac = 0;
    atom *av = nullptr;
    atomarray_getatoms(names, &ac, &av);
    for (long i = 0; i < ac; ++i)
        if (atom_gettype(av + i) == ATOM_SYM) out.push_back(atom_getsym(av + i));
    // The array was made for this call, so it is freed here. The symbols copied out of it are
    // interned and outlive it.
    object_free(names);
    return out;
}

// 1 exposed, 0 not.
bool exposed(t_paraminfo *x, t_param_object *p) {
    // The decision goes from the nearest setting outwards. A bogus parameter is out whatever its
    // settings say. Then the parameter's own value counts: 1 is on, and any other value except 0
    // is off. With 0 the patcher decides: 2 is off, 0 asks the preference, the rest is on. So
    // parameter 0, patcher 0 and preference 1 give an exposed parameter.
    if (!p || param_object_bogus(p) != qor::parameters::bogus_alive) return false;
    if (p->osc_enabled == 1) return true;
    if (p->osc_enabled != 0) return false;
    const t_atom_long holder = x->holder ? jpatcher_getoscenableddefault(x->holder) : 0;
    if (holder == 2) return false;
    if (holder == 0) return preferences_getlong("oscparamenableddefault") != 0;
    return true;
}

// Parameter and patcher store the mode plus one, since their 0 means "ask the next level": a
// stored 3 is mode 2. The preference holds the mode itself and is held to 0 to 4. As update_values
// writes them, mode 0 is the value at the plain address, 1 the value at "/raw", 2 the normalized
// value at the plain address, 3 the same at "/normalized", and 4 both suffixed forms.
long value_mode(t_paraminfo *x, t_param_object *p) {
    if (p && p->osc_valuemode != 0) return static_cast<long>(p->osc_valuemode - 1);
    const t_atom_long holder = x->holder ? jpatcher_getoscvaluemode(x->holder) : 0;
    if (holder != 0) return static_cast<long>(holder - 1);
    return static_cast<long>(std::clamp<t_atom_long>(preferences_getlong("oscvaluemode"), 0, 4));
}

// The name "<default>" counts as no custom name, and so does a null parameter, which lets
// address_of work for a name that no parameter answers to.
bool custom_name(t_param_object *p) { return p && p->osc_name && p->osc_name != S("") && p->osc_name != S("<default>"); }

// A custom name goes without "/param" whatever the settings say. Otherwise 1 on the patcher turns
// the prefix on, 0 asks the preference, and other values turn it off.
bool use_param_prefix(t_paraminfo *x, t_param_object *p) {
    if (custom_name(p)) return false;
    const t_atom_long holder = x->holder ? jpatcher_getoscuseparamprefix(x->holder) : 0;
    return holder == 1 || (holder == 0 && preferences_getlong("oscuseparamprefix") != 0);
}

// One piece of an address: a leading "/" when asked, brackets escaped and
// a final "/" dropped.
void append_piece(std::string &out, const char *piece, bool slash_first) {
    // "a[1]/" with slash_first becomes "/a%5B1%5D". Brackets form character classes in OSC address
    // patterns, so a literal one would not match itself.
    std::string s;
    if (slash_first && piece[0] != '/') s += '/';
    for (const char *c = piece; *c; ++c) {
        if (*c == '[')
            s += "%5B";
        else if (*c == ']')
            s += "%5D";
        else
            s += *c;
    }
    // The slash is dropped so that the next piece, which brings its own, does not double it. The
    // piece "/" alone adds nothing.
    if (!s.empty() && s.back() == '/') s.pop_back();
    out += s;
}

symbol *osc_name(t_param_object *p, symbol *name) { return custom_name(p) ? p->osc_name : name; }

// With the prefix "synth", the parameter prefix on and the name "cut[1]" the result is
// "/synth/param/cut%5B1%5D". Settings are read afresh at each call, while the cached bundles hold
// finished addresses, so notify has to flag the names when one of these settings changes.
std::string address_of(t_paraminfo *x, t_param_object *p, symbol *name) {
    std::string a;
    symbol *prefix = x->holder ? jpatcher_getoscprefix(x->holder) : S("");
    if (prefix && prefix != S("")) append_piece(a, prefix->name, true);
    if (use_param_prefix(x, p)) append_piece(a, "/param", false);
    append_piece(a, osc_name(p, name)->name, true);
    return a;
}

// --- Flagging and caches --------------------------------------------------------------------------

void invalidate(t_paraminfo *x) {
    // Called with the object's lock held. This drops the two joined bundles but not the bundles
    // per name, of which update_values rebuilds just those that are flagged.
    x->values_valid = 0;
    x->description_valid = 0;
}

// Called with the object's lock held. The search keeps a name from being listed twice, which would
// send its messages twice in the joined bundle.
void track(t_paraminfo *x, symbol *name) {
    if (std::find(x->tracked->begin(), x->tracked->end(), name) == x->tracked->end()) x->tracked->push_back(name);
}

// Marks one name for rebuilding and makes it the most recent. The joined bundles stay marked as
// valid, so the notification handlers call invalidate as well. It takes the object's lock, which
// is not recursive, so a caller must not hold that lock.
void flag(t_paraminfo *x, symbol *name) {
    if (!name) return;
    std::lock_guard<std::mutex> g(*x->lock);
    x->update->insert(name);
    track(x, name);
    x->most_recent = name;
}

void flag_all(t_paraminfo *x) {
    // The names come from the hub before any lock is taken, and flag locks for each name. The last
    // name in the hub's list ends up as the most recent one.
    for (symbol *name : hub_names(x)) flag(x, name);
    x->all_flagged = 1;
}

// The name leaves the tables together, under one lock, so no bundle remains for a name that is no
// longer tracked. The joined bundles are left to the caller to invalidate.
void forget(t_paraminfo *x, symbol *name) {
    if (!name) return;
    std::lock_guard<std::mutex> g(*x->lock);
    x->update->erase(name);
    x->cached->erase(name);
    std::erase(*x->tracked, name);
    if (x->most_recent == name) x->most_recent = nullptr;
}

// The parameter leaves the name: forgotten, unless another parameter
// answers to it (a parameter renamed onto a name that another holds is
// removed under that name before it takes a free one).
void leave(t_paraminfo *x, t_param_object *p, symbol *name) {
    forget(x, name);
    t_param_object *holder = name ? param_of(x, name) : nullptr;
    // The hub may still answer with the parameter that is leaving, which does not count as another
    // holder of the name.
    if (!holder || holder == p || !exposed(x, holder)) return;
    std::lock_guard<std::mutex> g(*x->lock);
    // Unlike flag, this leaves the most recent name alone: the parameter that keeps the name has
    // not changed its value.
    x->update->insert(name);
    track(x, name);
}

// Answers a copy, so that callers can go through the names without the lock while hub calls and
// handlers, which take it through flag, run in the loop.
std::vector<symbol *> tracked_names(t_paraminfo *x) {
    std::lock_guard<std::mutex> g(*x->lock);
    return *x->tracked;
}

using getvalue_fn = long (*)(object *, symbol *, long *, atom **);
using setvalue_fn = long (*)(object *, symbol *, long, atom *);

void append_message(bytes &b, const std::string &address, long ac, const atom *av) {
    // The buffer starts exactly full. The writer receives the addresses of the used count, the
    // capacity and the pointer, so it can put a larger buffer in its place, and all three are read
    // back after the call.
    int32_t used = static_cast<int32_t>(b.size()), capacity = static_cast<int32_t>(b.size());
    char *buffer = sysmem_newptr(std::max<long>(capacity, 1));
    if (!buffer) return;
    if (!b.empty()) std::memcpy(buffer, b.data(), b.size());
    // The writer appends one element: its size, then the message.
    if (osc_util_QorAtomsToOSCMessage(address.c_str(), ac, av, &used, &capacity, &buffer) == 0 && buffer)
        b.assign(buffer, buffer + used);
    // Frees the buffer that the pointer holds now, which need not be the one allocated above. If
    // the writer failed, the bundle is as it was before.
    if (buffer) sysmem_freeptr(buffer);
}

// The flagged names' bundles rebuilt.
void update_values(t_paraminfo *x) {
    std::vector<symbol *> names;
    {
        std::lock_guard<std::mutex> g(*x->lock);
        names.assign(x->update->begin(), x->update->end());
        // The set is emptied at the moment it is copied. A name flagged while the bundles are
        // built without the lock goes into the emptied set and is rebuilt on the next call, not
        // lost.
        x->update->clear();
    }
    auto getvalue = bound_function<getvalue_fn>("parameter_api_getvalue_ext");
    auto getnormalized = bound_function<getvalue_fn>("parameter_api_getnormalizedvalue");
    for (symbol *name : names) {
        t_param_object *p = param_of(x, name);
        // Such a name leaves the set without a new bundle. Turning on its "parameter_osc_enabled"
        // later flags it again.
        if (!exposed(x, p)) continue;
        const long mode = value_mode(x, p);
        const std::string a = address_of(x, p, name);
        bytes b;
        bundle_header(b);
        // The suffix is added when the mode is not 0. For a parameter at "/cut", mode 4 writes
        // "/cut/raw" here and "/cut/normalized" below, into the same bundle.
        if (mode == 0 || mode == 1 || mode == 4) {
            long ac = 0;
            atom *av = nullptr;
            if (getvalue && getvalue(x->holder, name, &ac, &av) == 0)
                append_message(b, mode == 0 ? a : a + "/raw", ac, av);
            if (av) sysmem_freeptr(av);
        }
        // Just float and int parameters have a normalized message. Another type in mode 2 or 3 is
        // cached as a bare header of 16 bytes, which readers recognise by its size and leave out.
        if ((mode == 2 || mode == 3 || mode == 4) && (p->type == 0 || p->type == 1)) {
            long ac = 0;
            atom *av = nullptr;
            if (getnormalized && getnormalized(x->holder, name, &ac, &av) == 0)
                append_message(b, mode == 2 ? a : a + "/normalized", ac, av);
            // Freed outside the test, so an array that came with a failed call or with no atoms
            // goes too.
            if (av) sysmem_freeptr(av);
        }
        std::lock_guard<std::mutex> g(*x->lock);
        (*x->cached)[name] = std::move(b);
    }
    std::lock_guard<std::mutex> g(*x->lock);
    // The bundles per name have changed, so a bundle joined earlier no longer agrees with them.
    // getoscvaluesforallparams therefore sets its valid flag after calling this.
    invalidate(x);
}

void to_packet(const bytes &b, t_osc_packet_data *packet) {
    // What the packet held is freed first, so b must not refer to the packet's own bytes.
    // getoscvaluesforparams copies them out before it calls this.
    if (!packet) return;
    osc_packet_data_freecontents(packet);
    osc_packet_data_init(packet, std::max<long>(kBundleCapacity, static_cast<long>(b.size())), 0, nullptr);
    osc_packet_data_appendptr(packet, static_cast<long>(b.size()), b.data());
}


// --- Descriptions -------------------------------------------------------------------------------

symbol *marker_key() { return S("###paraminfo_value###"); }

object *provider_of(t_paraminfo *x) {
    // Made when a description is first asked for. Without a holder none is made, and describe then
    // answers null.
    if (!x->provider && x->holder) {
        x->provider = static_cast<object *>(object_new(S("nobox"), S("paraminfoprovider"), x->holder));
        if (x->provider) object_attach_byptr(x, x->provider);
    }
    return x->provider;
}

// A new description dictionary of one parameter (the caller owns it), or null.
t_dictionary *describe(t_paraminfo *x, symbol *name, object **box) {
    object *provider = provider_of(x);
    method getinfo = provider ? zgetfn(provider, S("getinfo")) : nullptr;
    if (!getinfo || !hub_of(x)) return nullptr;
    t_dictionary *d = nullptr;
    object *b = nullptr;
    if (qor::kernel::fn_cast<long (*)(object *, symbol *, t_dictionary **, object **)>(getinfo)(provider, name, &d,
                                                                                               &b) != 0 ||
        !d)
        return nullptr;
    if (box) *box = b;
    auto getvalue = bound_function<getvalue_fn>("parameter_api_getvalue_ext");
    long ac = 0;
    atom *av = nullptr;
    if (getvalue && getvalue(x->holder, name, &ac, &av) == 0 && ac > 0) {
        // A dictionary value is marked as a value, not a level.
        if (atom_gettype(av) == ATOM_OBJ && atom_getobj(av) && object_classname(atom_getobj(av)) == S("dictionary")) {
            // The description gets a copy of its own. The marker goes into that copy and the
            // parameter's live dictionary is left untouched.
            t_dictionary *v = dictionary_clone(reinterpret_cast<t_dictionary *>(atom_getobj(av)));
            // walk looks for this key. Without it, walk would take the value for a level of the
            // tree and send each of its entries as a separate address.
            dictionary_appendlong(v, marker_key(), 1);
            dictionary_appenddictionary(d, S("raw"), reinterpret_cast<object *>(v));
        } else {
            dictionary_appendatoms(d, S("raw"), ac, av);
        }
    }
    if (av) sysmem_freeptr(av);
    symbol *type = nullptr;
    dictionary_getsym(d, S("type"), &type);
    // The same two types for which update_values writes a normalized message.
    if (type == S("float") || type == S("int")) {
        auto getnormalized = bound_function<getvalue_fn>("parameter_api_getnormalizedvalue");
        ac = 0;
        av = nullptr;
        if (getnormalized && getnormalized(x->holder, name, &ac, &av) == 0 && ac > 0)
            dictionary_appendatoms(d, S("normalized"), ac, av);
        if (av) sysmem_freeptr(av);
    }
    return d;
}

std::string escaped_key(const char *name) {
    std::string k;
    append_piece(k, name, false);
    return k;
}

// Stores value under key in d, replacing an entry of that key.
void put(t_dictionary *d, symbol *key, object *value) {
    // Deleting the entry frees the dictionary it held, so a pointer to a level that might be
    // replaced must not be used afterwards.
    if (dictionary_hasentry(d, key)) dictionary_deleteentry(d, key);
    dictionary_appenddictionary(d, key, value);
}

t_dictionary *child(t_dictionary *d, symbol *key) {
    object *o = nullptr;
    // Also null when the key holds something other than a dictionary, so callers can use a result
    // that is not null as a level without further tests.
    if (dictionary_getdictionary(d, key, &o) != 0 || !o || object_classname(o) != S("dictionary")) return nullptr;
    return reinterpret_cast<t_dictionary *>(o);
}

void describe_tree(t_paraminfo *x, t_dictionary *dest) {
    // The tree is built apart from dest, so that at the end it can be hung whole under the
    // patcher's prefix or moved into dest entry by entry.
    t_dictionary *root = dictionary_new();
    t_dictionary *param = nullptr;
    for (symbol *k : tracked_names(x)) {
        t_param_object *p = param_of(x, k);
        if (!exposed(x, p)) continue;
        t_dictionary *l = describe(x, k, nullptr);
        if (!l) continue;
        const bool prefixed = use_param_prefix(x, p);
        // The "param" level is made when the first prefixed parameter needs it, so a tree without
        // such parameters has no empty level.
        if (prefixed && !param) {
            param = dictionary_new();
            dictionary_appenddictionary(root, S("param"), reinterpret_cast<object *>(param));
        }
        if (!std::strchr(k->name, '/')) {
            symbol *key = gensym(escaped_key(osc_name(p, k)->name).c_str());
            // A custom name "param" outside the parameter prefix would replace
            // (and free) the level the prefixed parameters go into: the level
            // keeps the key, as it does when it is made after that name.
            if (!prefixed && param && key == S("param")) {
                // The description has no place in the tree yet, so it still belongs to this loop
                // and is freed here.
                object_free(l);
                continue;
            }
            put(prefixed ? param : root, key, reinterpret_cast<object *>(l));
            continue;
        }
        // The name is known to hold a slash, so at least two segments result and segs[1] below
        // exists.
        std::vector<std::string> segs;
        std::string seg;
        for (const char *c = k->name;; ++c) {
            if (*c == '/' || !*c) {
                segs.push_back(seg);
                seg.clear();
                if (!*c) break;
            } else {
                seg += *c;
            }
        }
        // The chain from the second segment down to the description.
        object *inner = reinterpret_cast<object *>(l);
        // Built from the inside out. For "a/b/c" the loop first makes {c: description}, then {b:
        // {c: description}}. It stops before segment 0, because "a" is the key under which the
        // chain is hung below.
        for (size_t i = segs.size() - 1; i >= 1; --i) {
            t_dictionary *level = dictionary_new();
            dictionary_appenddictionary(level, gensym(segs[i].c_str()), inner);
            inner = reinterpret_cast<object *>(level);
        }
        auto *chain = reinterpret_cast<t_dictionary *>(inner);
        symbol *first = gensym(segs[0].c_str()), *second = gensym(segs[1].c_str());
        // Used when the first segment already has a level. After "a/b", the name "a/c" has its
        // entry "c" moved into the level "a"; putting the whole chain under "a" would replace that
        // level and free "b" with it.
        auto move_into = [&](t_dictionary *target) {
            object *entry = nullptr;
            dictionary_getdictionary(chain, second, &entry);
            // Chucking takes the entry out without freeing it, so the emptied chain can be freed
            // while its content lives on in the target.
            dictionary_chuckentry(chain, second);
            put(target, second, entry);
            object_free(chain);
        };
        if (t_dictionary *f = param ? child(param, first) : nullptr)
            move_into(f);
        else if (prefixed)
            put(param, first, inner);
        else if (t_dictionary *f = child(root, first))
            move_into(f);
        else
            put(root, first, inner);
    }
    symbol *prefix = x->holder ? jpatcher_getoscprefix(x->holder) : S("");
    if (prefix && prefix != S("")) {
        // The whole tree hangs under one key. dest owns it from here on, so root is not freed on
        // this way out.
        put(dest, prefix, reinterpret_cast<object *>(root));
        return;
    }
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(root, &n, &keys);
    for (long i = 0; i < n; ++i) {
        atom a;
        if (dictionary_getatom(root, keys[i], &a) != 0) continue;
        if (atom_gettype(&a) == ATOM_OBJ) {
            // Taken out of root before it goes into dest. Otherwise freeing root below would free
            // dictionaries that dest now holds.
            dictionary_chuckentry(root, keys[i]);
            put(dest, keys[i], atom_getobj(&a));
        }
    }
    if (keys) dictionary_freekeys(root, n, keys);
    object_free(root);
}

// One message per value, walking the levels of the tree.
void walk(t_dictionary *d, std::string &address, bytes &out) {
    // The address is one string shared by all levels of the recursion: each level appends its key
    // and cuts it off again. {param: {cut: {raw: 0.5}}} gives one message, "/param/cut/raw" with
    // 0.5.
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(d, &n, &keys);
    for (long i = 0; i < n; ++i) {
        const char *key = keys[i]->name;
        t_dictionary *level = child(d, keys[i]);
        // A dictionary without the marker is a level to go down into. One with it is the value of
        // a parameter and is sent as a single message.
        if (level && !dictionary_hasentry(level, marker_key())) {
            const size_t kept = address.size();
            if (key[0] != '/') address += '/';
            address += key;
            walk(level, address, out);
            address.resize(kept);
            continue;
        }
        const std::string at = address + "/" + key;
        if (level) {
            // The marker is for this walk alone and must not be sent. Changing the tree is allowed
            // because description_bundle made it for this purpose and frees it afterwards.
            dictionary_deleteentry(level, marker_key());
            atom a;
            atom_setobj(&a, reinterpret_cast<object *>(level));
            append_message(out, at, 1, &a);
            continue;
        }
        long ac = 0;
        atom *av = nullptr;
        if (dictionary_getatoms(d, keys[i], &ac, &av) == 0) append_message(out, at, ac, av);
    }
    if (keys) dictionary_freekeys(d, n, keys);
}

void description_bundle(t_paraminfo *x, bytes &out) {
    {
        // The lock is held to read the cache and later to store it, but not while the tree is
        // built: describing asks the hub and calls tracked_names, which takes this lock itself.
        std::lock_guard<std::mutex> g(*x->lock);
        if (x->description_valid) {
            out = *x->description_cache;
            return;
        }
    }
    bundle_header(out);
    t_dictionary *tree = dictionary_new();
    describe_tree(x, tree);
    std::string address;
    walk(tree, address, out);
    object_free(tree);
    std::lock_guard<std::mutex> g(*x->lock);
    *x->description_cache = out;
    x->description_valid = 1;
}

// A question asked on any thread: the hub is not forgotten while it is
// answered.
using asking = std::lock_guard<std::recursive_mutex>;

// Builds the tree anew at each call instead of using the cached bundle, and merges it into a
// dictionary of the caller's.
void getparamoscdictionary(t_paraminfo *x, t_dictionary *dest) {
    asking g(*x->run);
    if (dest && hub_of(x)) describe_tree(x, dest);
}

void getparamoscbundle(t_paraminfo *x, t_osc_packet_data *packet) {
    asking g(*x->run);
    if (!hub_of(x) || !packet) return;
    bytes b;
    description_bundle(x, b);
    to_packet(b, packet);
}

// The OSCQuery nodes of the described addresses (those under the path).
void oscquery(t_paraminfo *x, t_dictionary *root, void *, void *, const char *path, long length) {
    asking g(*x->run);
    if (!root || !hub_of(x)) return;
    bytes b;
    description_bundle(x, b);
    // With nothing described, root is left as it came.
    if (static_cast<long>(b.size()) <= kHeader) return;
    // A null path, a length of 0 and the path "/" each mean the whole tree. The length is used in
    // place of a terminator, so the path may be part of a longer string.
    const bool filter = path && length > 0 && !(length == 1 && path[0] == '/');
    const std::string prefix = filter ? std::string(path, static_cast<size_t>(length)) : std::string();
    const long size = static_cast<long>(b.size());
    for (long offset = kHeader; offset + 4 <= size;) {
        const long len = osc_util_readInt32(b.data() + offset);
        // A size that does not fit makes every later offset unreliable, so the scan ends there
        // instead of skipping one element.
        if (len < 4 || len > size - offset - 4) break;
        const char *msg = b.data() + offset + 4;
        offset += 4 + len;
        const char *end = static_cast<const char *>(std::memchr(msg, 0, static_cast<size_t>(len)));
        if (!end) continue;
        const std::string address(msg, end);
        std::string rest;
        if (filter) {
            if (address.compare(0, prefix.size(), prefix) != 0) continue;
            // The match has to end at a segment boundary: the path "/synth" takes "/synth/cut" but
            // not "/synth2/cut", whose next character is "2".
            if (address.size() > prefix.size() && address[prefix.size()] != '/') continue;
            rest = address.substr(prefix.size());
        } else {
            rest = address.substr(1);
        }
        std::vector<std::string> segs;
        std::string seg;
        for (char c : rest) {
            if (c == '/') {
                if (!seg.empty()) segs.push_back(seg);
                seg.clear();
            } else {
                seg += c;
            }
        }
        if (!seg.empty()) segs.push_back(seg);
        // Only the value messages can be set: their addresses end in "/raw"
        // or "/normalized" (a name that merely holds those letters, such as
        // "rawness", names read-only messages).
        const auto ends_with = [&](const char *tail) {
            const size_t n = std::strlen(tail);
            return address.size() >= n && address.compare(address.size() - n, n, tail) == 0;
        };
        // These are the OSCQuery access values: 3 can be read and written, 1 can be read.
        const long access = ends_with("/raw") || ends_with("/normalized") ? 3 : 1;
        t_dictionary *current = root, *node = root;
        // Counts how much of the address the segments so far cover, beginning after the filtered
        // path. For the path "/synth" and the address "/synth/cut/raw" it starts at 14 - 8 = 6.
        // "cut" is found at 7, so it moves to 10, and the FULL_PATH of that node is "/synth/cut".
        size_t used = address.size() - rest.size();
        for (size_t i = 0; i < segs.size(); ++i) {
            symbol *key = gensym(segs[i].c_str());
            node = child(current, key);
            if (!node) {
                node = dictionary_new();
                put(current, key, reinterpret_cast<object *>(node));
            }
            used = address.find(segs[i], used) + segs[i].size();
            // Every segment but the last needs a CONTENTS level to hold the next one. The last is
            // the message's own node and is filled in below.
            if (i + 1 < segs.size()) {
                t_dictionary *contents = child(node, S("CONTENTS"));
                if (!contents) {
                    dictionary_appendstring(node, S("FULL_PATH"), address.substr(0, used).c_str());
                    contents = dictionary_new();
                    put(node, S("CONTENTS"), reinterpret_cast<object *>(contents));
                }
                current = contents;
            }
        }
        t_atom_long ac = 0;
        atom *av = nullptr;
        if (osc_util_OSCMessagePayloadToQorAtoms(len, msg, &ac, &av) == 0) {
            std::string type;
            std::vector<atom> values;
            for (t_atom_long i = 0; i < ac; ++i) {
                atom v = av[i];
                if (atom_gettype(&v) == ATOM_LONG) {
                    type += 'i';
                } else if (atom_gettype(&v) == ATOM_FLOAT) {
                    type += 'd';
                } else if (atom_gettype(&v) == ATOM_SYM) {
                    type += 's';
                } else if (atom_gettype(&v) == ATOM_OBJ && atom_getobj(&v) &&
                           object_classname(atom_getobj(&v)) == S("string")) {
                    type += 's';
                    // The string object is freed with the payload below, so the node gets an
                    // interned symbol, which stays valid.
                    atom_setsym(&v, gensym(string_getptr(reinterpret_cast<t_string *>(atom_getobj(av + i)))));
                } else {
                    // An atom of another type adds neither a letter nor a value, which keeps TYPE
                    // and VALUE equally long.
                    continue;
                }
                values.push_back(v);
            }
            // A node may have been filled before, by an earlier call or as an inner level, so its
            // old entries go first.
            for (symbol *k : {S("FULL_PATH"), S("TYPE"), S("ACCESS"), S("VALUE")})
                if (dictionary_hasentry(node, k)) dictionary_deleteentry(node, k);
            dictionary_appendstring(node, S("FULL_PATH"), address.c_str());
            dictionary_appendstring(node, S("TYPE"), type.c_str());
            dictionary_appendlong(node, S("ACCESS"), access);
            dictionary_appendatoms(node, S("VALUE"), static_cast<long>(values.size()), values.data());
        }
        if (av) {
            // sysmem_freeptr releases the array alone. Objects made for the payload have to be
            // freed one by one before it.
            for (t_atom_long i = 0; i < ac; ++i)
                if (atom_gettype(av + i) == ATOM_OBJ && atom_getobj(av + i)) object_free(atom_getobj(av + i));
            sysmem_freeptr(av);
        }
    }
}

// --- Handlers ---------------------------------------------------------------------------------

void set_scaled(t_paraminfo *x, symbol *name, long ac, atom *av) {
    if (ac <= 0 || !av) return;
    // Sets by name in the parameter's own range. The name is flagged afterwards in either case, so
    // its bundle is rebuilt from the value the parameter then has.
    if (auto set = bound_function<setvalue_fn>("parameter_api_setvalue_ext")) set(x->holder, name, ac, av);
    flag(x, name);
}

void set_normalized(t_paraminfo *x, symbol *name, long ac, atom *av) {
    t_param_object *p = param_of(x, name);
    // Types above 2 are blobs and files, which have no numeric range to which 0 to 1 could be
    // scaled.
    if (!p || p->type > 2 || !p->owner || ac <= 0 || !av) return;
    double v = std::clamp(atom_getfloat(av), 0.0, 1.0);
    // The clamp turns 1.5 into 1.0 but lets a NaN through, since every comparison with one is
    // false. Hence the test comes after it.
    if (std::isnan(v)) return;
    double real = 0;
    object_parameter_value_set(p->owner, 0, &v, &real, 0);
    flag(x, name);
}

// A partial match, where the pattern or the address has characters left over, does not count.
bool full_match(const char *pattern, const std::string &address) {
    return osc_match_pattern(pattern, address.c_str(), nullptr, nullptr) == OSC_MATCH_FULL;
}

// Calls the handlers of every exposed parameter the pattern matches; the
// number of calls. `args` gives the atoms for each call.
template <typename Args>
long dispatch(t_paraminfo *x, const char *pattern, Args args) {
    long calls = 0;
    for (symbol *name : tracked_names(x)) {
        t_param_object *p = param_of(x, name);
        if (!exposed(x, p)) continue;
        const std::string a = address_of(x, p, name);
        const long mode = value_mode(x, p);
        auto call = [&](void (*handler)(t_paraminfo *, symbol *, long, atom *)) {
            // The atoms are asked for again at each call, because one packet may reach several
            // parameters and a handler works on atoms it may change.
            args([&](long ac, atom *av) { handler(x, name, ac, av); });
            ++calls;
        };
        // In modes 0 and 2 the plain address carries the value, scaled in the one and normalized
        // in the other. Once it has matched, the two longer addresses cannot be meant, so the next
        // parameter follows.
        if ((mode == 0 || mode == 2) && full_match(pattern, a)) {
            call(mode == 0 ? set_scaled : set_normalized);
            continue;
        }
        if (full_match(pattern, a + "/raw")) call(set_scaled);
        if (full_match(pattern, a + "/normalized")) call(set_normalized);
    }
    return calls;
}

// One OSC message of size bytes (already checked to lie within the packet).
long dispatch_message(t_paraminfo *x, long size, const char *msg) {
    // The address must end inside the message.
    if (size < 4 || !std::memchr(msg, 0, static_cast<size_t>(size))) return 0;
    // The message is parsed once for each handler call, and its atoms are freed as soon as the
    // handler returns. A handler must therefore not keep the atoms or the objects in them.
    return dispatch(x, msg, [&](auto handler) {
        symbol *address = nullptr;
        t_atom_long ac = 0;
        atom *av = nullptr;
        if (osc_util_OSCMessageToQorAtoms(size, msg, &address, &ac, &av) == 0) handler(static_cast<long>(ac), av);
        if (av) {
            for (t_atom_long i = 0; i < ac; ++i)
                if (atom_gettype(av + i) == ATOM_OBJ && atom_getobj(av + i)) object_free(atom_getobj(av + i));
            sysmem_freeptr(av);
        }
    });
}

// --- Notifications ----------------------------------------------------------------------------

void most_recent_values(t_paraminfo *x, t_osc_packet_data *packet);
void enqueue(t_paraminfo *x, dgram_queue *q, const char *data, long len);

// The patcher's sender, reached under its own lock (the main thread replaces
// it as the send mode or the destination changes): whether there is one,
// and a datagram handed to it.
using sending_fn = bool (*)(object *);
using send_fn = bool (*)(object *, const char *, long);
// Looks a bound function up by name and keeps it. Two threads may do so at once and store the same
// pointer. A null result counts as not found yet, so the next call looks again.
template <typename F>
F patcher_service(std::atomic<F> &cached, const char *name) {
    F fn = cached.load(std::memory_order_relaxed);
    if (!fn) cached.store(fn = bound_function<F>(name), std::memory_order_relaxed);
    return fn;
}
bool holder_sends(object *holder) {
    static std::atomic<sending_fn> cached{nullptr};
    sending_fn fn = patcher_service(cached, "jpatcher_osc_sending");
    return fn && holder && fn(holder);
}
// With no service, no holder or no data the datagram is dropped silently.
void send_through_holder(object *holder, const bytes &data) {
    static std::atomic<send_fn> cached{nullptr};
    send_fn fn = patcher_service(cached, "jpatcher_osc_send");
    if (fn && holder && !data.empty()) fn(holder, data.data(), static_cast<long>(data.size()));
}

// Set while an incoming packet is applied on this thread: the changes it
// makes are not sent back.
thread_local bool t_receiving = false;

// A parameter change leaves as one small bundle when the patcher sends.
void send_most_recent(t_paraminfo *x) {
    // Whether anyone listens is asked first, because building the bundle reads the parameter and
    // rebuilds all flagged names.
    if (t_receiving || !x->holder || !holder_sends(x->holder)) return;
    t_osc_packet_data *packet = osc_packet_data_alloc(0);
    if (!packet) return;
    most_recent_values(x, packet);
    // A header alone means that there was no value to send. enqueue copies the bytes, so the
    // packet can be freed right after it.
    if (packet->length > kHeader && packet->bytes) enqueue(x, x->out, packet->bytes, packet->length);
    osc_packet_data_deepfree(packet);
}

void pass_on(t_paraminfo *x, symbol *msg, void *data) {
    // object_notify can lead back here on the same thread, for instance when a listener sets a
    // parameter. The inner call returns at once, which ends the loop.
    if (t_passing_on) return;
    t_passing_on = true;
    object_notify(x, msg, data);
    t_passing_on = false;
    // What leaves is the bundle of the most recent name, so callers flag the changed name before
    // they pass the message on. A removed parameter has no value left to send.
    if (msg != S("param_remove") && msg != S("param_modify")) send_most_recent(x);
}

void stop(t_paraminfo *x);

t_qor_err notify(t_paraminfo *x, symbol *, symbol *msg, void *sender, void *data) {
    if (msg == S("loadbang_start")) {
        x->loaded = 1;
        if (hub_of(x) && !x->all_flagged) flag_all(x);
        return 0;
    }
    if (sender && sender == x->holder) {
        if (msg == S("attr_modified") && data) {
            auto *name = static_cast<symbol *>(object_method(data, S("getname")));
            if (name == S("oscprefixmode") || name == S("oscvaluemode") || name == S("oscuseparamprefix") ||
                name == S("oscprefix")) {
                // Each cached bundle contains finished addresses and the form its value mode asked
                // for, so a change of these settings makes all of them stale. flag takes the
                // object's lock itself, so the lock below is taken after this call.
                flag_all(x);
                std::lock_guard<std::mutex> g(*x->lock);
                invalidate(x);
            }
        } else if (msg == S("aftersnapshotrestore")) {
            flag_all(x);
            {
                std::lock_guard<std::mutex> g(*x->lock);
                invalidate(x);
            }
            // Comes after the block above has let go of the lock, because passing on can rebuild
            // bundles, which takes the same lock.
            pass_on(x, msg, data);
        } else if (msg == S("willfree") || msg == S("free")) {
            stop(x);
        }
        return 0;
    }
    // From here on the hub is the one notifying: it is alive while it does.
    if (!sender || sender != known_hub(x)) return 0;
    if (msg == S("willfree") || msg == S("free")) {
        object *hub = static_cast<object *>(sender);
        {
            std::lock_guard<std::recursive_mutex> g(*x->run);
            set_known_hub(x, nullptr);
        }
        object_detach_byptr(x, hub);
        return 0;
    }
    // Locks for the invalidation alone. flag, forget and leave lock for themselves, and holding
    // this mutex around them would block the thread on itself.
    auto locked_invalidate = [x] {
        std::lock_guard<std::mutex> g(*x->lock);
        invalidate(x);
    };
    if (msg == S("param_modify") && data) {
        // The data of this message is an array of two pointers: the parameter, then the name of
        // the changed attribute.
        auto **record = static_cast<void **>(data);
        auto *p = static_cast<t_param_object *>(record[0]);
        auto *attr = static_cast<symbol *>(record[1]);
        if (!p || !attr) return 0;
        symbol *name = param_object_longname(p);
        if (attr == S("parameter_bogus")) {
            forget(x, name);
            locked_invalidate();
            pass_on(x, msg, data);
        } else if (attr == S("parameter_osc_enabled")) {
            // Forgetting drops the cached bundle. The flag call below lists the name again, but it
            // stays out of the answers because exposed is asked first, and it needs no new entry
            // when it is enabled later.
            if (!exposed(x, p)) forget(x, name);
            locked_invalidate();
            flag(x, name);
        } else if (attr == S("parameter_osc_name")) {
            locked_invalidate();
            flag(x, name);
        } else if (attr == S("parameter_osc_valuemode")) {
            {
                std::lock_guard<std::mutex> g(*x->lock);
                x->cached->erase(name);
            }
            flag(x, name);
            locked_invalidate();
        }
        return 0;
    }
    if (msg == S("parameter_valuemodified")) {
        auto *name = static_cast<symbol *>(data);
        if (name && exposed(x, param_of(x, name))) {
            locked_invalidate();
            // Has to come before pass_on, which sends the bundle of the most recent name. In the
            // other order the previous parameter would be sent.
            flag(x, name);
            pass_on(x, msg, data);
        }
        return 0;
    }
    if (msg == S("param_add") && data) {
        // Flagged whether it is exposed or not. The code that reads the tracked names makes that
        // test.
        flag(x, param_object_longname(static_cast<t_param_object *>(data)));
        locked_invalidate();
        pass_on(x, msg, data);
        return 0;
    }
    if (msg == S("param_remove") && data) {
        auto *p = static_cast<t_param_object *>(data);
        leave(x, p, param_object_longname(p));
        object *old = nullptr;
        // While a parameter is being renamed it may be listed under its earlier name. The table
        // entry is a symbol stored as an object pointer, hence the cast. Both names are let go,
        // and leave keeps one that another parameter answers to.
        if (object_obex_lookup(p, S("old_longname"), &old) == 0 && old) leave(x, p, reinterpret_cast<symbol *>(old));
        locked_invalidate();
        pass_on(x, msg, data);
    }
    return 0;
}

// --- Datagram queues --------------------------------------------------------------------------

double threshold_ms(long ac, atom *av) {
    // Answers milliseconds: 50 stays 50, "20 hz" gives 1000 / 20 = 50, and "0.5 s" gives 500. A
    // missing or unknown unit means milliseconds.
    if (ac < 1 || !av || (atom_gettype(av) != ATOM_LONG && atom_gettype(av) != ATOM_FLOAT)) return 0;
    double v = atom_getfloat(av);
    // Written as a negated comparison so that a NaN is caught as well. The result 0 means that
    // there is no threshold.
    if (!(v > 0) || !std::isfinite(v)) return 0;
    if (ac > 1 && atom_gettype(av + 1) == ATOM_SYM) {
        const std::string unit = atom_getsym(av + 1)->name;
        if (unit == "hz") return 1000.0 / v;
        if (unit == "seconds" || unit == "s") return v * 1000.0;
    }
    return v;
}

void process(t_paraminfo *x, dgram_queue *q);

// A tick: processing now, on the main thread or the scheduler.
void tick(t_paraminfo *x, dgram_queue *q, bool from_clock) {
    // With defer on, the qelem moves the work to the main thread. Otherwise an incoming datagram
    // that did not come from the clock is sent through it with no delay, so that it leaves the
    // thread that delivered it. Everything else is processed on the spot.
    if (q->defer.load())
        qelem_set(q->qelem);
    else if (q == x->in && !from_clock)
        clock_fdelay(q->clock, 0);
    else
        process(x, q);
}

// Queues the bytes; in each threshold interval only the latest goes on.
void enqueue(t_paraminfo *x, dgram_queue *q, const char *data, long len) {
    bool now = false;
    double delay = 0;
    {
        std::lock_guard<std::mutex> g(q->lock);
        // The datagram that was waiting is overwritten here and will not be processed, so it is
        // counted.
        if (q->pending) ++q->dropped;
        q->latest.assign(data, data + len);
        q->pending = true;
        // The scheduled tick reads the queue when it fires, so it will find this newer datagram by
        // itself.
        if (q->armed) return;
        const double t = static_cast<double>(systime_ms());
        const double threshold = q->threshold.load();
        if (t - q->last_tick >= threshold) {
            q->last_tick = t;
            now = true;
        } else {
            // With a threshold of 50, the last tick at 1000 and the time now 1020, the delay is
            // 1000 + 50 - 1020 = 30.
            delay = q->last_tick + threshold - t;
            // Moves the tick up to the next multiple of the quantum. In the case above a quantum
            // of 100 turns the time 1050 into 1100, so the delay becomes 80.
            if (const double quantum = q->quantize.load(); quantum > 0)
                delay = std::ceil((t + delay) / quantum) * quantum - t;
            q->armed = true;
        }
    }
    // Done after the queue's lock is released, because processing on the spot goes on to
    // take_latest, which takes that lock again.
    if (now)
        tick(x, q, false);
    else
        clock_fdelay(q->clock, delay);
}

// The latest datagram of the queue, taken; false when none is pending.
bool take_latest(dgram_queue *q, bytes &data) {
    std::lock_guard<std::mutex> g(q->lock);
    if (!q->pending) return false;
    // Swapping hands the buffer over without copying the bytes while the lock is held.
    data.swap(q->latest);
    q->pending = false;
    return true;
}

void process(t_paraminfo *x, dgram_queue *q) {
    bytes data;
    if (q == x->in) {
        std::lock_guard<std::recursive_mutex> running(*x->run);
        // The stop flag is read under the lock that stop holds when it sets it, so once stop has
        // returned no datagram gets past this line.
        if (x->stopped || !take_latest(q, data)) return;
        // Stops the value notifications caused by this packet from going back out. The flag
        // belongs to this thread, so changes made elsewhere in the meantime are still sent.
        t_receiving = true;
        const long calls = paraminfo_FullPacket(x, static_cast<long>(data.size()), data.data());
        t_receiving = false;
        // Sent once per packet and only when a parameter was addressed, after the receiving flag
        // is cleared.
        if (calls > 0) object_notify(x, S("modified_extern"), nullptr);
        return;
    }
    // The run lock is left alone here, since this can be reached from a hub notification with the
    // hub's mutex held.
    std::lock_guard<std::mutex> sending(*x->sending);
    if (x->stopped || !take_latest(q, data)) return;
    send_through_holder(x->holder, data);
}

void clock_fn_in(t_paraminfo *x);
void clock_fn_out(t_paraminfo *x);

void clock_fired(t_paraminfo *x, dgram_queue *q) {
    bool was_armed;
    {
        std::lock_guard<std::mutex> g(q->lock);
        was_armed = q->armed;
        // The clock also serves tick's hop to the scheduler with no delay. For that one the queue
        // is not armed and enqueue has already noted the time, so the interval must not start
        // again.
        if (was_armed) {
            q->armed = false;
            q->last_tick = static_cast<double>(systime_ms());
        }
    }
    tick(x, q, true);
}
void clock_fn_in(t_paraminfo *x) { clock_fired(x, x->in); }
void clock_fn_out(t_paraminfo *x) { clock_fired(x, x->out); }
void qelem_fn_in(t_paraminfo *x) { process(x, x->in); }
void qelem_fn_out(t_paraminfo *x) { process(x, x->out); }

dgram_queue *new_queue(t_paraminfo *x, bool incoming) {
    auto *q = new dgram_queue;
    q->qelem = qelem_new(x, as_method(incoming ? qelem_fn_in : qelem_fn_out));
    q->clock = clock_new(x, as_method(incoming ? clock_fn_in : clock_fn_out));
    return q;
}
// The holder goes: a tick in progress ends first, none is processed after.
void stop(t_paraminfo *x) {
    object *holder = nullptr;
    {
        std::lock_guard<std::recursive_mutex> g(*x->run);
        // Taken after the run lock, in the order that the rest of the code keeps.
        std::lock_guard<std::mutex> s(*x->sending);
        x->stopped = 1;
        holder = x->holder;
        x->holder = nullptr;
    }
    for (dgram_queue *q : {x->in, x->out}) {
        // Done after both locks are released. A tick that runs in between takes its lock, finds
        // the stop flag and returns.
        clock_unset(q->clock);
        qelem_unset(q->qelem);
    }
    // On a second call, as when the object is freed after its holder went, the holder is already
    // null and nothing is detached twice.
    if (holder) object_detach_byptr(x, holder);
}

void free_queue(dgram_queue *q) {
    if (!q) return;
    // Unset before it is freed, so that no scheduled tick fires on a clock that is gone.
    clock_unset(q->clock);
    object_free(q->clock);
    qelem_free(q->qelem);
    delete q;
}

// --- Messages -------------------------------------------------------------------------------

void handledgram(t_paraminfo *x, t_udpdatagram *d) {
    const long len = d ? udpdatagram_getlen(d) : 0;
    if (len <= 0) return;
    // The bytes are copied into the queue, and the datagram itself is left to the caller.
    // emitdgram, by contrast, is handed its datagram and frees it even when it is empty.
    enqueue(x, x->in, udpdatagram_getbuf(d), len);
}
void emitdgram(t_paraminfo *x, t_udpdatagram *d) {
    const long len = d ? udpdatagram_getlen(d) : 0;
    if (len > 0) enqueue(x, x->out, udpdatagram_getbuf(d), len);
    if (d) freeobject(&d->ob);  // the queue keeps a copy; the datagram was handed over
}

// Takes a message that is already in atoms and uses its address as a pattern, as for packets. The
// handlers all get the caller's atoms, with no parsing in between. The receiving flag is not set
// here, so changes made this way do go out when the patcher sends.
long m_dispatchqormsg(t_paraminfo *x, symbol *address, long ac, atom *av) {
    if (!address) return 0;
    asking running(*x->run);
    {
        std::lock_guard<std::mutex> g(*x->lock);
        if (x->tracked->empty()) return 0;
        // Done before the dispatch, so a question asked after it rebuilds the bundles instead of
        // finding the old ones.
        invalidate(x);
    }
    return dispatch(x, address->name, [&](auto handler) { handler(ac, av); });
}

void getoscvaluesforallparams(t_paraminfo *x, t_osc_packet_data *packet) {
    asking running(*x->run);
    if (!hub_of(x) || !packet) return;
    {
        std::lock_guard<std::mutex> g(*x->lock);
        // Answers from the joined bundle while it is valid and asks the hub for no values then.
        if (x->values_valid) {
            to_packet(*x->values_cache, packet);
            return;
        }
    }
    update_values(x);
    std::lock_guard<std::mutex> g(*x->lock);
    bytes all;
    bundle_header(all);
    for (symbol *name : *x->tracked) {
        auto it = x->cached->find(name);
        if (it == x->cached->end() || it->second.size() <= kHeader) continue;
        if (!exposed(x, param_of(x, name))) continue;
        // Each cached bundle has a header of its own, which is cut off so that the elements can
        // follow one shared header. Two bundles of 40 and 36 bytes give 16 + 24 + 20 = 60.
        all.insert(all.end(), it->second.begin() + kHeader, it->second.end());
    }
    *x->values_cache = all;
    x->values_valid = 1;
    to_packet(all, packet);
}

// Also as a value leaves from the hub's notification, perhaps under the
// hub's mutex: the run lock is not taken there (it comes before the hub's).
void most_recent_values(t_paraminfo *x, t_osc_packet_data *packet) {
    if (!hub_of(x) || !packet) return;
    update_values(x);
    std::lock_guard<std::mutex> g(*x->lock);
    // With no recent name the packet stays as it came. send_most_recent relies on that: its new
    // packet then has no more than a header's length and is not sent.
    if (!x->most_recent) return;
    auto it = x->cached->find(x->most_recent);
    if (it != x->cached->end()) to_packet(it->second, packet);
}

void getoscvaluesformostrecentparam(t_paraminfo *x, t_osc_packet_data *packet) {
    asking g(*x->run);
    most_recent_values(x, packet);
}

void getoscvaluesforparams(t_paraminfo *x, t_osc_packet_data *packet, long ac, atom *av) {
    asking running(*x->run);
    if (!hub_of(x) || !packet) return;
    update_values(x);
    bytes out;
    // A packet that already holds a bundle is extended, so a caller can collect values over
    // several calls. The old bytes are copied here because to_packet frees them.
    if (packet->length >= kHeader && packet->bytes)
        out.assign(packet->bytes, packet->bytes + packet->length);
    else
        bundle_header(out);
    {
        std::lock_guard<std::mutex> g(*x->lock);
        for (long i = 0; i < ac && av; ++i) {
            if (atom_gettype(av + i) != ATOM_SYM) continue;
            auto it = x->cached->find(atom_getsym(av + i));
            if (it != x->cached->end() && it->second.size() > kHeader)
                out.insert(out.end(), it->second.begin() + kHeader, it->second.end());
        }
    }
    to_packet(out, packet);
}

void m_init(t_paraminfo *x) {
    if (hub_of(x) && !x->all_flagged) flag_all(x);
}
void m_parameter_hub_added(t_paraminfo *x, object *, object *hub) {
    // A hub that is already kept is not replaced. A different one is taken up after the kept one
    // has gone and notify has cleared it.
    if (hub && !known_hub(x)) {
        set_known_hub(x, hub);
        object_attach_byptr(x, hub);
    }
    // Before loading is finished nothing is flagged here. "loadbang_start" does it then, when the
    // parameters are there.
    if (x->loaded && !x->all_flagged) flag_all(x);
}

// --- Attributes -----------------------------------------------------------------------------

dgram_queue *queue_of_attr(t_paraminfo *x, symbol *name, bool *quantize) {
    *quantize = name == S("oscreceivequantize");
    // One getter and one setter serve three attributes and tell them apart by name. Quantizing
    // applies to the incoming queue alone.
    return name == S("oscsendthreshold") ? x->out : x->in;
}
symbol *attr_name(object *attr) { return static_cast<symbol *>(object_method(attr, S("getname"))); }

t_qor_err time_get(t_paraminfo *x, object *attr, long *ac, atom **av) {
    bool quantize = false;
    dgram_queue *q = queue_of_attr(x, attr_name(attr), &quantize);
    const std::vector<atom> &v = quantize ? q->quantize_atoms : q->threshold_atoms;
    // An unset attribute reads as zero atoms, and no array is allocated for it.
    if (v.empty()) {
        *ac = 0;
        return 0;
    }
    char alloc = 0;
    if (atom_alloc_array(static_cast<long>(v.size()), ac, av, &alloc)) return -1;
    std::copy(v.begin(), v.end(), *av);
    *ac = static_cast<long>(v.size());
    return 0;
}
t_qor_err time_set(t_paraminfo *x, object *attr, long ac, atom *av) {
    bool quantize = false;
    dgram_queue *q = queue_of_attr(x, attr_name(attr), &quantize);
    // A negative count is taken as 0, which clears the setting, and threshold_ms then gives 0.
    std::vector<atom> v(av, av + std::max(0L, ac));
    if (quantize) {
        q->quantize_atoms = v;
        q->quantize.store(threshold_ms(ac, av));
    } else {
        // The atoms are kept next to the derived number, so that "20 hz" reads back as "20 hz" and
        // not as the 50 ms used for timing.
        q->threshold_atoms = v;
        q->threshold.store(threshold_ms(ac, av));
    }
    return 0;
}
t_qor_err defer_get(t_paraminfo *x, object *, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc)) return -1;
    atom_setlong(*av, x->in->defer.load());
    *ac = 1;
    return 0;
}
t_qor_err defer_set(t_paraminfo *x, object *, long ac, atom *av) {
    // An empty message leaves the setting as it is. Any number other than 0 counts as on.
    if (ac >= 1 && av) x->in->defer.store(atom_getlong(av) ? 1 : 0);
    return 0;
}

// --- Life -------------------------------------------------------------------------------------

// Made by its patcher with the patcher itself; the patcher has finished
// loading by the time its parameters are asked for, and "loadbang_start" or
// "init" flag them otherwise.
void *paraminfo_new(object *patcher) {
    if (qor_target_flags_get() & QOR_TARGET_QTX) return nullptr;
    auto *x = static_cast<t_paraminfo *>(object_alloc(g_class));
    if (!x) return nullptr;
    // All of these have to exist before the object attaches to the patcher or the hub, since a
    // notification uses the locks, the tables and the queues.
    x->lock = new std::mutex;
    x->run = new std::recursive_mutex;
    x->sending = new std::mutex;
    x->update = new std::set<symbol *>;
    x->cached = new std::map<symbol *, bytes>;
    x->tracked = new std::vector<symbol *>;
    x->values_cache = new bytes;
    x->description_cache = new bytes;
    x->in = new_queue(x, true);
    x->out = new_queue(x, false);
    if (patcher && qor::kernel::is_object(patcher)) {
        // The parameters may be held by another patcher than the one given. That holder is then
        // the one whose settings, hub and notifications count, and the given patcher serves when
        // there is none.
        object *holder = jpatcher_get_hubholder_ext(patcher, 0);
        x->holder = holder ? holder : patcher;
        object_attach_byptr(x, x->holder);
        long n = 0;
        atom *threshold = nullptr;
        jpatcher_getoscsendthreshold(x->holder, &n, &threshold);
        // Both directions start with the patcher's send threshold. The attributes can set them
        // apart afterwards.
        for (dgram_queue *q : {x->in, x->out}) {
            q->threshold_atoms.assign(threshold, threshold + n);
            q->threshold.store(threshold_ms(n, threshold));
        }
        if (threshold) sysmem_freeptr(threshold);
    }
    // A hub that is already there means that the parameters exist, so the object counts as loaded
    // and does not wait for "loadbang_start".
    if (x->holder && hub_of(x)) {
        x->loaded = 1;
        flag_all(x);
    }
    return x;
}

void paraminfo_free(t_paraminfo *x) {
    // Comes first, so that processing has ended before anything is taken down. The locks and
    // tables are deleted last, after the clocks and qelems that use them are gone.
    stop(x);
    if (x->provider) {
        object_detach_byptr(x, x->provider);
        object_free(x->provider);
    }
    if (object *hub = known_hub(x)) object_detach_byptr(x, hub);
    free_queue(x->in);
    free_queue(x->out);
    delete x->lock;
    delete x->run;
    delete x->sending;
    delete x->update;
    delete x->cached;
    delete x->tracked;
    delete x->values_cache;
    delete x->description_cache;
}

}  // namespace

extern "C" {

long paraminfo_FullPacket(t_paraminfo *x, long size, const char *data) {
    if (!x || size <= 0 || !data) return 0;
    // This is reported but does not end the call. A plain message is still tried, and the elements
    // of a bundle are checked one by one below.
    if (size % 4 != 0) object_error(&x->ob, "malformed bundle: size is not a multiple of 4 bytes");
    {
        std::lock_guard<std::mutex> g(*x->lock);
        if (x->tracked->empty()) return 0;
        invalidate(x);
    }
    // Eight characters are compared, so the terminator after "#bundle" counts too. Anything else
    // is taken as one single message.
    if (size < 8 || std::strncmp(data, "#bundle", 8) != 0) return dispatch_message(x, size, data);
    if (size <= kHeader) return 0;
    // Every element is checked before any is applied: a packet whose
    // elements do not lie within it is dropped whole.
    std::vector<std::pair<long, long>> elements;  // offset of the contents, length
    // An element is a size of four bytes followed by its contents. With a length of 20 at offset
    // 16, the contents start at 20 and the next element at 40.
    for (long offset = kHeader; offset < size;) {
        if (size - offset < 4) {
            object_error(&x->ob, "malformed bundle: element size field at byte %ld is cut off", offset);
            return 0;
        }
        const long length = osc_util_readInt32(data + offset);
        // The length is compared with the bytes that remain. Adding it to the offset instead could
        // go past the range for a huge value.
        if (length < 4 || length % 4 != 0 || length > size - offset - 4) {
            object_error(&x->ob, "malformed bundle: element of %ld bytes at byte %ld does not fit", length, offset);
            return 0;
        }
        elements.emplace_back(offset + 4, length);
        offset += 4 + length;
    }
    long calls = 0;
    for (const auto &[at, length] : elements) calls += dispatch_message(x, length, data + at);
    return calls;
}

// Works for a name without a parameter too: it then has no custom name, and the patcher's prefix
// settings apply.
symbol *paraminfo_address(t_paraminfo *x, symbol *name) {
    if (!x || !name) return S("");
    return gensym(address_of(x, param_of(x, name), name).c_str());
}

void paraminfo_initclass(void) {
    if (g_class) return;
    if (qorclass *existing = class_getifloaded(S("nobox"), S("paraminfo"), nullptr)) {
        (void)existing;
        // g_class stays null on this way out, so a later call checks for the class again.
        return;  // a stand-in of a test holds the name
    }
    qorclass *c = class_new("paraminfo", as_method(paraminfo_new), as_method(paraminfo_free), sizeof(t_paraminfo),
                            nullptr, ARG_OBJ, 0);
    class_addmethod(c, as_method(handledgram), "handledgram", ARG_DIRECT, 0);
    class_addmethod(c, as_method(emitdgram), "emitdgram", ARG_DIRECT, 0);
    class_addmethod(c, as_method(paraminfo_FullPacket), "FullPacket", ARG_DIRECT, 0);
    class_addmethod(c, as_method(m_dispatchqormsg), "dispatchqormsg", ARG_DIRECT, 0);
    class_addmethod(c, as_method(getoscvaluesforallparams), "getoscvaluesforallparams", ARG_DIRECT, 0);
    class_addmethod(c, as_method(getoscvaluesformostrecentparam), "getoscvaluesformostrecentparam", ARG_DIRECT, 0);
    class_addmethod(c, as_method(getoscvaluesforparams), "getoscvaluesforparams", ARG_DIRECT, 0);
    class_addmethod(c, as_method(getparamoscdictionary), "getparamoscdictionary", ARG_DIRECT, 0);
    class_addmethod(c, as_method(getparamoscbundle), "getparamoscbundle", ARG_DIRECT, 0);
    class_addmethod(c, as_method(oscquery), "oscquery", ARG_DIRECT, 0);
    class_addmethod(c, as_method(m_init), "init", ARG_DIRECT, 0);
    class_addmethod(c, as_method(m_parameter_hub_added), "parameter_hub_added", ARG_DIRECT, 0);
    class_addmethod(c, as_method(notify), "notify", ARG_DIRECT, 0);
    // These three share time_get and time_set. Those look the attribute's name up in
    // queue_of_attr, so a name changed here has to be changed there as well.
    const struct {
        const char *name, *label;
    } times[] = {{"oscsendthreshold", "Send Time Threshold"},
                 {"oscreceivethreshold", "Recieve Time Threshold"},
                 {"oscreceivequantize", "Recieve Quantization"}};
    for (const auto &t : times) {
        class_addattr(c, attribute_new(t.name, S("atom"), 0, as_method(time_get), as_method(time_set)));
        class_attr_addattr_format(c, t.name, "label", S("symbol"), 0, "s", S(t.label));
    }
    class_addattr(c, attribute_new("oscdefer", S("char"), 0, as_method(defer_get), as_method(defer_set)));
    class_attr_addattr_format(c, "oscdefer", "label", S("symbol"), 0, "s", S("Defer OSC"));
    class_attr_addattr_format(c, "oscdefer", "style", S("symbol"), 0, "s", S("onoff"));
    class_attr_addattr_format(c, "oscdefer", "category", S("symbol"), 0, "s", S("Timing"));
    class_attr_addattr_parse(c, "oscdefer", "default", S("char"), 0, "0");
    class_register(S("nobox"), c);
    // Set last, since it also tells the next call that everything above is done.
    g_class = c;
}

}  // extern "C"
