// A top-level patcher as a snapshot client: its snapshots hold the values of
// every parameter its hub gathers. The patcher layer reaches these hooks by
// the names they are bound to.
#include <cstring>

#include "editor/parameters/hub/param_hub.h"
#include "editor/parameters/snapshots/snapshot_list.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;
using namespace qor::snapshots;

namespace {


bool host_edition() { return (qor_target_flags_get() & 0x08) != 0; }

object *hub_of(object *p) {
    object *hub = parameter_get_hub_for_patcher(p, 0);
    return hub && hub != p ? hub : nullptr;
}

// The patcher's name; one never named is untitled.
symbol *patcher_name(object *p) {
    symbol *name = jpatcher_get_name(p);
    if (name && *name->name) return name;
    const char *untitled = jwind_getuntitledprefix();
    return ssym(untitled && *untitled ? untitled : "Untitled");
}

void *cansnapshot(object *p) {
    object *hub = hub_of(p);
    const bool can = hub && zgetfn(hub, ssym("hasparameters")) && object_method(hub, ssym("hasparameters"));
    return reinterpret_cast<void *>(static_cast<intptr_t>(can ? 1 : 0));
}

void *snapshotname(object *p) { return patcher_name(p); }

void *createsnapshotpayload(object *p, symbol **type, symbol **subtype, symbol **origin, t_dictionary **payload) {
    object *hub = hub_of(p);
    if (!hub) {
        if (payload) *payload = nullptr;
        return nullptr;
    }
    if (type) *type = fsym().patcher;
    if (subtype) *subtype = fsym().undefined;
    if (origin) *origin = patcher_name(p);
    if (payload) {
        t_dictionary *values = dictionary_new();
        object_method(hub, ssym("getvaluedictionary"), values);
        t_dictionary *d = dictionary_new();
        dictionary_appenddictionary(d, ssym("valuedictionary"), reinterpret_cast<object *>(values));
        *payload = d;
    }
    return nullptr;
}

void set_valid_later(object *p) { object_attr_setlong(p, ssym("snapshotvalid"), 1); }

void *applysnapshotpayload(object *p, t_dictionary *payload) {
    if (payload) {
        object *o = nullptr;
        object *hub = hub_of(p);
        if (hub && dictionary_getdictionary(payload, ssym("valuedictionary"), &o) == 0 && o)
            object_method(hub, ssym("setvaluedictionary"), o);
        o = nullptr;
        if (dictionary_getdictionary(payload, ssym("childsnapshots"), &o) == 0 && o) {
            auto *children = reinterpret_cast<t_dictionary *>(o);
            long n = 0;
            symbol **keys = nullptr;
            dictionary_getkeys_ordered(children, &n, &keys);
            for (long i = 0; i < n; ++i) {
                object *child = nullptr;
                symbol *boxpath = nullptr;
                if (dictionary_getdictionary(children, keys[i], &child) != 0 || !child) continue;
                auto *cd = reinterpret_cast<t_dictionary *>(child);
                if (dictionary_getsym(cd, ssym("boxpath"), &boxpath) != 0 || !boxpath) continue;
                object *target = jpatcher_resolveobj_boxpath(p, boxpath);
                if (target && zgetfn(target, ssym("applysnapshot"))) object_method(target, ssym("applysnapshot"), cd);
            }
            if (keys) dictionary_freekeys(children, n, keys);
        }
    }
    object_notify(p, ssym("aftersnapshotrestore"), nullptr);
    static symbol *const after = ssym("aftersnapshotrestore");
    for (object *b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b))) {
        if (zgetfn(b, after)) {
            object_method(b, after);
        } else if (object *o = jbox_get_object(b); o && zgetfn(o, after)) {
            object_method(o, after);
        }
    }
    defer_low(p, as_method(set_valid_later), nullptr, 0, nullptr);
    return nullptr;
}

void *getsearchdata(object *p, symbol **, symbol **origin, symbol **type, symbol **) {
    if (origin) *origin = patcher_name(p);
    if (type) *type = fsym().patcher;
    return nullptr;
}

void *backtodefault(object *p, symbol *) {
    if (object *hub = hub_of(p)) object_method(hub, ssym("backtodefault"));
    return nullptr;
}

void register_snapshotlist(qorclass *c) {
    if (host_edition()) return;  // its patchers have no snapshots, nor their messages
    class_addmethod(c, as_method(cansnapshot), "cansnapshot", ARG_DIRECT, 0);
    class_addmethod(c, as_method(snapshotname), "snapshotname", ARG_DIRECT, 0);
    class_addmethod(c, as_method(createsnapshotpayload), "createsnapshotpayload", ARG_DIRECT, 0);
    class_addmethod(c, as_method(applysnapshotpayload), "applysnapshotpayload", ARG_DIRECT, 0);
    class_addmethod(c, as_method(getsearchdata), "getsearchdata", ARG_DIRECT, 0);
    if (!class_fastmess(c, ssym("backtodefault")))
        class_addmethod(c, as_method(backtodefault), "backtodefault", ARG_DIRECT, 0);
    add_client_interface(c);
}

t_snapshotlist *patcher_list(object *p) {
    object *o = nullptr;
    if (!p || object_obex_lookup(p, ssym("jpatcher_snapshotlist"), &o) != 0 || !o) return nullptr;
    return reinterpret_cast<t_snapshotlist *>(o);
}

}  // namespace

extern "C" {

void jpatcher_init_snapshotlist(object *p, t_dictionary *saved) {
    if (!p || host_edition() || patcher_list(p)) return;
    symbol *types[2] = {fsym().patcher, fsym().list};
    t_snapshotlist *x = snapshotlist_setup(p, ssym("snapshotlist"), object_classname(p), 2, types, saved, 0);
    if (x) object_obex_storeflags(p, ssym("jpatcher_snapshotlist"), &x->ob, OWNFLAG_KEEP);
}

t_snapshotlist *jpatcher_get_snapshotlist(object *p) { return patcher_list(p); }

void jpatcher_free_snapshotlist(object *p) {
    t_snapshotlist *x = patcher_list(p);
    if (!x) return;
    // A never-saved untitled patcher takes its snapshots and their files along.
    symbol *filename = jpatcher_get_filename(p);
    const char *untitled = jwind_getuntitledprefix();
    const char *name = patcher_name(p)->name;
    // A patcher never named is untitled too.
    const bool untitled_name = !*name || (untitled && std::strncmp(name, untitled, std::strlen(untitled)) == 0);
    if ((!filename || !*filename->name) && untitled_name)
        snapshotlist_deleteallsnapshots(x);
    object_obex_chuck(p, ssym("jpatcher_snapshotlist"));
    object_obex_chuck(p, ssym("snapshotlist"));
    object_free(&x->ob);
}

void jpatcher_snapshot_appendtodictionary(object *p, t_dictionary *d) {
    if (t_snapshotlist *x = patcher_list(p)) snapshotlist_appendtodictionary(x, d);
}

long jpatcher_snapshot_initial_restore(object *p) {
    t_snapshotlist *x = patcher_list(p);
    return x ? snapshotlist_initial_restore(x) : 0;
}

void jpatcher_snapshot_valuechanged(object *p) {
    if (t_snapshotlist *x = patcher_list(p)) snapshotlist_devalidate_snapshot(x);
}

void jpatcher_snapshot_saved(object *p) {
    t_snapshotlist *x = patcher_list(p);
    if (!x) return;
    symbol *name = patcher_name(p);
    if (!*name->name) name = jpatcher_get_title(p);
    snapshotlist_rewriteorigin(x, name);
}

}  // extern "C"

namespace {

const bool g_hooks_filed = [] {
    register_class_registration_hook("jpatcher", register_snapshotlist);
    gensym("jpatcher_init_snapshotlist")->binding = reinterpret_cast<void *>(&jpatcher_init_snapshotlist);
    gensym("jpatcher_free_snapshotlist")->binding = reinterpret_cast<void *>(&jpatcher_free_snapshotlist);
    gensym("jpatcher_snapshot_appendtodictionary")->binding =
        reinterpret_cast<void *>(&jpatcher_snapshot_appendtodictionary);
    gensym("jpatcher_snapshot_initial_restore")->binding = reinterpret_cast<void *>(&jpatcher_snapshot_initial_restore);
    gensym("jpatcher_snapshot_valuechanged")->binding = reinterpret_cast<void *>(&jpatcher_snapshot_valuechanged);
    gensym("jpatcher_snapshot_saved")->binding = reinterpret_cast<void *>(&jpatcher_snapshot_saved);
    // The object database makes the metadata of the snapshot files it finds.
    gensym("snapshotlist_createmetatag")->binding = reinterpret_cast<void *>(&qor::snapshots::snapshotlist_createmetatag);
    return true;
}();

}  // namespace
