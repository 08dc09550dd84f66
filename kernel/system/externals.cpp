// Loading externals: a class name is found along the search path as a bundle
// NAME.qbo, its shared library is checked for this machine's architecture
// and, outside the runtime application, for files that others may have
// changed (the user is asked before such a bundle loads), then loaded, and
// its entry point registers classes between c_setup and c_install. Also the
// class lookups by name that load a missing external.
#include <strings.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>

#include "kernel/foundation/utilities.h"
#include "kernel/model/object_model.h"
#include "kernel/system/external_policy.h"
#include "kernel/system/externals.h"
#include "kernel/system/file_services.h"
#include "platform/bundle.h"
#include "qor/qor.h"

namespace {

using qor::kernel::fourcc;

constexpr long kLoadFailSlots = 59;
constexpr const char *kExternalSuffix = ".qbo";
constexpr size_t kNameChars = 512;
constexpr size_t kErrorChars = 1024;

// Externals that failed to load, by full path; emptied once the work that
// met the failure (a patcher with many boxes of the class) is over.
t_hashtab *g_loadfail = nullptr;

// Loading is serialised: the install stack and "#I" are one per process, and
// an entry point may load another external while it runs.
std::recursive_mutex &load_lock() {
    static std::recursive_mutex m;
    return m;
}

// Files of the external type only; patchers too would be found were it on.
constexpr bool kExternalPriority = false;

using entry_point = void (*)(void *);

// The names whose search found no external, so that a patcher with a
// thousand boxes of a name that is nowhere (or of an abstraction) searches
// the disk once. Like the failed loads, they are remembered for the work in
// progress only: forgotten when the main queue next runs, so that the next
// document opened or box typed looks again; and at once when the file layer
// announces a change of what a search looks at. They are kept by scope (the
// folders a search looks at first); a search whose scope the file layer
// cannot vouch for is neither answered nor kept.
class missing_names {
public:
    void changed() { generation_.fetch_add(1, std::memory_order_acq_rel); }
    std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }

    // Whether the name is known to have no external; *nothing tells whether
    // no file of it was found at all.
    bool known(symbol *name, const qor::kernel::search_scope &scope, bool *nothing = nullptr) {
        std::lock_guard<std::mutex> hold(lock_);
        refresh();
        auto in = scopes_.find(key_of(scope));
        if (in == scopes_.end()) return false;
        auto found = in->second.find(name);
        if (found == in->second.end()) return false;
        if (nothing) *nothing = found->second;
        return true;
    }
    // Kept unless something changed since the search began.
    void remember(symbol *name, const qor::kernel::search_scope &scope, std::uint64_t searched_in, bool nothing) {
        std::lock_guard<std::mutex> hold(lock_);
        if (searched_in != generation()) return;
        refresh();
        scopes_[key_of(scope)][name] = nothing;
        if (forget_queued_) return;
        forget_queued_ = true;
        defer_low(nullptr, qor::kernel::as_method(forget), nullptr, 0, nullptr);
    }

private:
    using scope_key = std::tuple<t_path, t_path, long>;
    static scope_key key_of(const qor::kernel::search_scope &s) {
        return {s.patcher_folder, s.default_folder, s.switches};
    }
    static void forget(void *, symbol *, short, atom *);
    void refresh() {
        const std::uint64_t now = generation();
        if (now == generation_seen_) return;
        scopes_.clear();
        generation_seen_ = now;
    }
    std::atomic<std::uint64_t> generation_{1};
    std::mutex lock_;
    std::uint64_t generation_seen_ = 0;
    bool forget_queued_ = false;
    std::map<scope_key, std::unordered_map<symbol *, bool>> scopes_;
};

missing_names &missing() {
    static missing_names m;
    return m;
}

void missing_names::forget(void *, symbol *, short, atom *) {
    missing_names &m = missing();
    {
        std::lock_guard<std::mutex> hold(m.lock_);
        m.forget_queued_ = false;
    }
    m.changed();
}

symbol *full_path_of(t_path path, const char *filename) {
    char full[QOR_PATH_CHARS];
    if (path_topathname(path, filename, full) != 0) return nullptr;
    return gensym(full);
}

bool failed_recently(t_path path, const char *filename) {
    if (!g_loadfail) return false;
    symbol *full = full_path_of(path, filename);
    return full && hashtab_hasentry(g_loadfail, full);
}

// Captures what the library prints while it loads, unless this is a runtime.
struct load_capture {
    t_redirect *out = nullptr;
    t_redirect *err = nullptr;
    load_capture() {
        if (qor_target_flags_get() & QOR_TARGET_ANY_RUNTIME) return;
        out = redirect_open(0);
        err = redirect_open(1);
    }
    void post() {
        if (err) redirect_close_and_post(err, nullptr, 0);
        if (out) redirect_close_and_post(out, nullptr, 0);
        out = err = nullptr;
    }
    void discard() {
        if (err) redirect_close(err, nullptr);
        if (out) redirect_close(out, nullptr);
        out = err = nullptr;
    }
    ~load_capture() { discard(); }
};

long fail(t_path path, const char *filename) {
    external_loadfailset(path, filename);
    return -1;
}

qorclass *casefree_in(symbol *name_space, const char *name) {
    long count = 0;
    symbol **names = nullptr;
    if (class_namespace_getclassnames(name_space, &count, &names) != 0 || !names) return nullptr;
    symbol *found = nullptr;
    for (long i = 0; i < count && !found; ++i)
        if (names[i] && strcasecmp(names[i]->name, name) == 0) found = names[i];
    sysmem_freeptr(names);
    return found ? class_getifloaded(name_space, found, nullptr) : nullptr;
}

object *make_in_box(qorclass *c, long argc, atom *argv) {
    return static_cast<object *>(object_new_typed_flags(gensym("box"), c->name, argc, argv, 0));
}

// --- Bundles others may have changed ---------------------------------------------

// Marks a top patcher whose externals the user agreed to load all at once;
// the mark goes with the patcher.
symbol *approval_key() { return gensym("##external_bundleload_approved##"); }

// The check box's last state, offered again at the next question.
bool g_apply_to_all = false;
void *g_refused_qelem = nullptr;

void refused_notice(void *) {
    if (auto notice = qor::kernel::external_policy_get().refused_notice) notice();
}

bool approved(object *top) {
    object *mark = nullptr;
    return top && object_obex_lookup(top, approval_key(), &mark) == 0 && mark;
}

// The runtime application loads what it is given; the editor and the host
// edition check bundles that others may have changed.
bool policy_applies() {
    const long flags = qor_target_flags_get();
    return !(flags & QOR_TARGET_ANY_RUNTIME) || (flags & QOR_TARGET_QTX);
}

// The top patchers behind the user-interface and loading events under way,
// front first: true when one was approved for all its externals; *last is
// the last one met.
bool approved_by_event(object **last) {
    *last = nullptr;
    for (t_eventcontext *c = eventcontext_get(); c; c = c->previous) {
        if (c->kind != EVENTCONTEXT_CLASS_UI && c->kind != EVENTCONTEXT_CLASS_LOADING) continue;
        object *top = install_get_toppatcher_from_event_context(static_cast<object *>(c->object));
        if (!top) continue;
        if (approved(top)) return true;
        *last = top;
    }
    return false;
}

// Whether the bundle may be loaded: those that need the check and that
// others may have changed are loaded only when the user agrees (an answer
// that holds for every bundle of the patcher when its box is checked).
bool passes_policy(t_path path, const char *filename, const std::string &library) {
    const qor::kernel::external_policy &policy = qor::kernel::external_policy_get();
    if (!policy_applies() || !policy.needs_check || !policy.needs_check(path, filename)) return true;
    std::string bundle;
    if (!qor::kernel::file_item_native_path(path, filename, "external_bundleload", bundle)) return false;
    if (qor::platform::bundle_changeable_by_others(bundle, library)) {
        object *top = nullptr;
        if (!approved_by_event(&top)) {
            char text[1024];
            std::snprintf(text, sizeof text, "%s %s.\n\n%s", str_tr("Other users own or can change"), filename,
                          str_tr("Load it anyway?"));
            char state = g_apply_to_all ? 1 : 0;
            const long answer = policy.ask ? policy.ask(str_tr("External may have been changed by another user"),
                                                        text, str_tr("Apply to all for this patcher"), &state)
                                           : 0;
            if (answer != 1) return false;
            g_apply_to_all = state != 0;
            if (g_apply_to_all && top) object_obex_storeflags(top, approval_key(), top, 1);
        }
    }
    if (policy.mark_checked) policy.mark_checked(path, filename);
    return true;
}

// A refused bundle: one notice per run of the main queue, however many.
long refuse(t_path path, const char *filename, const char *name) {
    if (!g_refused_qelem) g_refused_qelem = qelem_new(nullptr, qor::kernel::as_method(refused_notice));
    if (g_refused_qelem) qelem_set(g_refused_qelem);
    object_error(nullptr, "%s: cannot be loaded due to system security policy", name);
    return fail(path, filename);
}

}  // namespace

namespace qor::kernel {

void class_search_changed() { missing().changed(); }

bool class_search_found_nothing(symbol *name) {
    search_scope scope;
    bool nothing = false;
    return name && file_search_scope(scope) && missing().known(name, scope, &nothing) && nothing;
}

void external_base_name(const char *filename, char *out) {
    strncpy_zero(out, filename ? filename : "", kNameChars);
    const size_t n = std::strlen(out), k = std::strlen(kExternalSuffix);
    if (n > k && std::strcmp(out + n - k, kExternalSuffix) == 0) out[n - k] = 0;
}

}  // namespace qor::kernel

extern "C" {

long external_load(const char *filename, t_path path, symbol *classname) {
    if (!filename) return -1;
    if (path > 0) return interface_xpcoll_extload(filename, classname, path);
    char suffix[FILEFORMAT_SUFFIX_CHARS] = "";
    t_fourcc type = 0;
    if (!fileformat_ispkg(filename, path, suffix, &type)) return -1;
    if (type != fourcc("iLaX") && std::strcmp(suffix, kExternalSuffix) != 0) return -1;
    char base[kNameChars];
    qor::kernel::external_base_name(filename, base);
    return external_bundleload(nullptr, filename, classname ? classname->name : base, path);
}

long external_bundleload(void *memory, const char *filename, const char *classname, t_path path) {
    if (!filename) return -1;
    if (memory) {
        object_error(nullptr, "can't load extern %s from memory", filename);
        return -1;
    }
    std::lock_guard<std::recursive_mutex> guard(load_lock());
    const char *name = classname ? classname : filename;
    if (failed_recently(path, filename)) return -1;  // reported already
    char *found = nullptr;
    long bad_architecture = 0;
    long r = external_bundleload_preload(filename, path, &found, &bad_architecture);
    std::string library = found ? found : "";
    if (found) sysmem_freeptr(found);
    if (bad_architecture) {
        external_log_loadfail_to_toplevel_patcher(gensym("failedexternals_arch"), gensym(name),
                                                  gensym("could not load due to incorrect architecture"));
        object_error(nullptr, "%s: could not load due to incorrect architecture", name);
        return fail(path, filename);
    }
    if (r == -1) {
        object_error(nullptr, "%s: unable to create object bundle", name);
        return fail(path, filename);
    }
    if (r != 0) return r;
    if (!passes_policy(path, filename, library)) return refuse(path, filename, name);

    void *handle = nullptr;
    {
        load_capture capture;
        std::string error;
        handle = qor::platform::bundle_load(library, error);
        if (!handle) {
            // What the library printed comes first, then the loader's reason.
            capture.post();
            if (error.size() >= kErrorChars) error.resize(kErrorChars - 1);
            object_error(nullptr, "%s: unable to load object bundle executable: %s", name,
                         error.empty() ? "Unknown error" : error.c_str());
            return fail(path, filename);
        }
    }
    // A library stays loaded once its entry has run: a second load of it
    // (a lookup that loaded it for a name it does not make tries each of its
    // passes) finds what its first made, and its entry is not run again, which
    // would make its classes a second time.
    static std::set<void *> entered;
    if (entered.count(handle)) return 0;
    auto entry = reinterpret_cast<entry_point>(qor::platform::bundle_function(handle, "ext_main"));
    if (!entry) entry = reinterpret_cast<entry_point>(qor::platform::bundle_function(handle, "main"));
    if (!entry) {
        object_error(nullptr, "%s: unable to load extern, object has no function named 'ext_main' or 'main'", name);
        return fail(path, filename);
    }
    // A loaded library stays loaded: its classes' methods live in it.
    auto *newentry = reinterpret_cast<t_messlist *>(sysmem_newptrclear(sizeof(t_messlist)));
    if (!newentry) return -1;
    symbol *s = gensym(name);
    newentry->selector = s;
    symbol *loading = gensym("#I");
    loading->binding = s;
    c_setup(newentry, s, path, gensym(filename));
    entered.insert(handle);
    // No exception crosses the interface: one thrown by the entry point
    // fails the load here, with what it said, and the install record is
    // still taken off (keeping what the entry point registered before).
    std::string thrown;
    bool threw = false;
    try {
        entry(handle);
    } catch (const std::exception &e) {
        threw = true;
        thrown = e.what();
    } catch (...) {
        threw = true;
    }
    c_install(nullptr);
    loading->binding = nullptr;
    sysmem_freeptr(newentry);
    if (threw) {
        object_error(nullptr, "%s: unable to load extern, its entry point threw an exception: %s", name,
                     thrown.empty() ? "unknown exception" : thrown.c_str());
        return fail(path, filename);
    }
    return 0;
}

long external_bundleload_preload(const char *filename, t_path path, char **library, long *bad_architecture) {
    if (library) *library = nullptr;
    if (bad_architecture) *bad_architecture = 0;
    if (!filename || failed_recently(path, filename)) return -1;
    t_fsref ref;
    if (short err = path_tofsref(path, filename, &ref)) return err;
    std::string bundle;
    if (!qor::kernel::file_item_native_path(path, filename, "external_bundleload_preload", bundle)) return -1;
    const std::string executable = qor::platform::bundle_executable_path(bundle);
    struct stat st {};
    if (::stat(executable.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;  // a bundle without its library
    if (!external_bundleload_contains_valid_architecture(executable.c_str())) {
        if (bad_architecture) *bad_architecture = 1;
        return -1;
    }
    if (library) {
        *library = sysmem_newptr(static_cast<long>(executable.size() + 1));
        if (!*library) return -1;
        std::memcpy(*library, executable.c_str(), executable.size() + 1);
    }
    return 0;
}

long external_bundleload_contains_valid_architecture(const char *library) {
    return library && qor::platform::executable_matches_machine(library) ? 1 : 0;
}

void external_loadfailset(t_path path, const char *filename) {
    symbol *full = filename ? full_path_of(path, filename) : nullptr;
    if (!full) return;
    if (!g_loadfail && !(g_loadfail = hashtab_new(kLoadFailSlots))) return;
    hashtab_storelong(g_loadfail, full, 1);
    defer_low(nullptr, qor::kernel::as_method(external_loadfailclear), nullptr, 0, nullptr);
}

void external_loadfailclear(void *, symbol *, short, atom *) {
    if (g_loadfail) hashtab_clear(g_loadfail);
}

object *install_get_toppatcher_from_event_context(object *x) {
    if (!qor::kernel::is_object(x)) return nullptr;
    object *patcher = nullptr;
    if (object_classname(x) == gensym("jpatcher")) patcher = x;
    else object_obex_lookup(x, gensym("#P"), &patcher);
    if (!qor::kernel::is_object(patcher)) return nullptr;
    long ac = 0;
    atom *av = nullptr;
    object *top = nullptr;
    if (object_attr_getvalueof(patcher, gensym("toppatcher"), &ac, &av) == 0 && ac > 0 && atom_gettype(av) == ATOM_OBJ)
        top = static_cast<object *>(atom_getobj(av));
    if (av) sysmem_freeptr(av);
    return top;
}

void external_log_loadfail_to_toplevel_patcher(symbol *table, symbol *classname, symbol *message) {
    if (!table || !classname) return;
    for (t_eventcontext *c = eventcontext_get(); c; c = c->previous) {
        if (c->kind != EVENTCONTEXT_CLASS_UI && c->kind != EVENTCONTEXT_CLASS_LOADING) continue;
        object *top = install_get_toppatcher_from_event_context(static_cast<object *>(c->object));
        if (!top) continue;
        object *record = nullptr;
        if (object_obex_lookup(top, table, &record) != 0 || !record) {
            t_hashtab *t = hashtab_new(kLoadFailSlots);
            if (!t) return;
            object_obex_store(top, table, reinterpret_cast<object *>(t));
            record = reinterpret_cast<object *>(t);
        }
        hashtab_storeflags(reinterpret_cast<t_hashtab *>(record), classname, reinterpret_cast<object *>(message),
                           OWNFLAG_DATA);
        return;
    }
}

qorclass *class_getifloaded_casefree(symbol *name_space, symbol *name) {
    if (!name) return nullptr;
    if (qorclass *c = class_getifloaded(name_space, name, nullptr)) return c;
    symbol *space = name_space ? name_space : gensym("nobox");
    if (qorclass *c = casefree_in(space, name->name)) return c;
    char base[kNameChars];
    qor::kernel::external_base_name(name->name, base);
    return std::strcmp(base, name->name) != 0 ? casefree_in(space, base) : nullptr;
}

qorclass *class_findbyname_casefree(symbol *name_space, symbol *name) {
    qorclass *c = class_getifloaded_casefree(name_space, name);
    if (c || !name) return c;
    if (class_should_check_externals(name_space, name) && class_load(name, nullptr, nullptr) == 0)
        return class_getifloaded_casefree(name_space, name);
    return nullptr;
}

long class_should_check_externals(symbol *name_space, symbol *name) {
    symbol *box = gensym("box");
    if (name_space && name_space != box) return 1;
    if (!name || name == gensym("patcher") || name == gensym("p")) return 0;
    object *maker = qor::kernel::qnew_object();
    if (!maker) return 1;
    if (!qor::kernel::is_object(maker)) {
        bug("zgetfn (%s): corrupt object", name->name);
        return 0;
    }
    return zgetfn(maker, name) ? 0 : 1;
}

long class_load(symbol *name, void *, void *) {
    if (!name || !name->name[0]) return -1;
    qor::kernel::search_scope scope;
    const bool keep = qor::kernel::file_search_scope(scope);
    if (keep && missing().known(name, scope)) return -1;
    const std::uint64_t generation = missing().generation();
    t_fourcc types[16];
    short count = 0;
    typelist_make(types, kExternalPriority ? 0x02 : 0x03, &count);
    char filename[QOR_PATH_CHARS];
    nametab_filename(filename, name);
    t_path path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(filename, &path, &type, types, count) != 0) {
        if (keep) missing().remember(name, scope, generation, true);
        return -1;
    }
    // The class to load is the first the file is known to define, else the
    // file's base name.
    symbol *classname = nullptr;
    nametab_objectname(filename, &classname);
    if (!kExternalPriority && type != fourcc("iLaX")) {
        if (keep) missing().remember(name, scope, generation, false);
        return -1;
    }
    return qorcore_external_load(filename, path, classname);
}

short class_getpath(qorclass *c) {
    if (!c || !c->extra) return 0;
    return static_cast<short>(reinterpret_cast<intptr_t>(class_extra_lookup(c, gensym("filevolume"))));
}

long classname_isexternal(symbol *name) {
    qorclass *c = name ? class_getifloaded(gensym("box"), name, nullptr) : nullptr;
    return c && class_getpath(c) != 0 ? 1 : 0;
}

symbol *auxtable_checksym(symbol *name) {
    qorclass *c = class_findbyname_casefree(gensym("box"), name);
    return c ? c->name : nullptr;
}

object *auxtable_checkname(const char *name, long argc, atom *argv) {
    qorclass *c = name ? class_findbyname_casefree(gensym("box"), gensym(name)) : nullptr;
    return c ? make_in_box(c, argc, argv) : nullptr;
}

object *auxtable_search(short *handled, symbol *name, long argc, atom *argv) {
    if (handled) *handled = 0;
    static symbol *const box = gensym("box");  // asked for every box a load makes
    qorclass *c = class_getifloaded_casefree(box, name);
    if (!c) return nullptr;
    if (handled) *handled = 1;
    return make_in_box(c, argc, argv);
}

long force_install(void) {
    bug("force_install: no longer supported");
    return 0;
}

}  // extern "C"
