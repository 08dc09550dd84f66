// Properties that externals carry in their bundle information, the check of
// a shipped external's version against the application's, and the idle-time
// fetch of reference information for newly registered box classes.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <string>

#include "kernel/foundation/text_fit.h"
#include "kernel/foundation/utilities.h"
#include "kernel/foundation/version.h"
#include "kernel/model/object_model.h"
#include "kernel/scheduling/scheduler.h"
#include "kernel/system/bundle_info.h"
#include "kernel/system/class_properties.h"
#include "qor/qor.h"

using namespace qor::kernel;

namespace {

constexpr long kCacheSlots = 59;
constexpr std::size_t kKeyBytes = 255;
constexpr std::size_t kValueBytes = 511;

// File name -> (property key -> value). Read on the main thread, as externals
// are loaded there.
t_hashtab *g_property_cache = nullptr;

t_hashtab *property_cache() {
    if (!g_property_cache) g_property_cache = hashtab_new(kCacheSlots);
    return g_property_cache;
}

symbol *cut_symbol(const std::string &text, std::size_t max) {
    return gensym(text.substr(0, qor::kernel::utf8_cut_length(text.c_str(), text.size(), max)).c_str());
}

// The native path of a bundle in a folder, or empty when it can't be found.
std::string bundle_native(const char *filename, t_path path) {
    t_fsref ref{};
    if (!filename || path_tofsref(path, filename, &ref) != 0) return {};
    return ref.path;
}

// "%d.%d.%d" as scanf reads it, each part held to the range of an int; the
// parts that are missing stay 0.
version_numbers scan_version(const std::string &text) {
    version_numbers v;
    int *parts[3] = {&v.major, &v.minor, &v.patch};
    const char *p = text.c_str();
    for (int i = 0; i < 3; ++i) {
        char *end = nullptr;
        errno = 0;
        long n = std::strtol(p, &end, 10);
        if (end == p) break;
        if (n > INT_MAX) n = INT_MAX;
        if (n < INT_MIN) n = INT_MIN;
        *parts[i] = static_cast<int>(n);
        if (*end != '.') break;
        p = end + 1;
    }
    return v;
}

// Below, equal to or above the version this application ships with: -1, 0, 1.
int compare_with_shipped(const version_numbers &v) {
    const int a[3] = {v.major, v.minor, v.patch};
    const int b[3] = {kVersion.major, kVersion.minor, kVersion.patch};
    for (int i = 0; i < 3; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

// --- The class reference loader ---------------------------------------------------------------

struct class_ref_loader {
    object ob;
    void *qelem;
    std::deque<symbol *> *names;
    systhread_rwlock lock;
};

qorclass *ref_loader_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("class_ref_loader", nullptr, as_method(class_ref_loader_free),
                                sizeof(class_ref_loader), nullptr, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

}  // namespace

extern "C" {

long classfilename_doreadproperties(const char *filename, t_path path, t_hashtab *table) {
    if (path == 0 || !table) return -1;
    qor::kernel::bundle_info info;
    if (!qor::kernel::bundle_info_read(bundle_native(filename, path), info)) return -1;
    for (const auto &[key, value] : info.properties)
        hashtab_storesym(table, cut_symbol(key, kKeyBytes), cut_symbol(value, kValueBytes));
    return 0;
}

symbol *classfilename_getproperty_forfile(symbol *filename, t_path path, symbol *key) {
    t_hashtab *cache = property_cache();
    if (!cache || !filename) return nullptr;
    object *found = nullptr;
    t_hashtab *table = nullptr;
    if (hashtab_lookup(cache, filename, &found) == 0 && found) {
        table = reinterpret_cast<t_hashtab *>(found);
    } else {
        table = hashtab_new(kCacheSlots);
        if (!table) return nullptr;
        hashtab_store(cache, filename, reinterpret_cast<object *>(table));
        if (path != 0) {
            classfilename_doreadproperties(filename->name, path, table);
        } else {
            char name[QOR_FILENAME_CHARS];
            if (qor::kernel::copy_fitting(name, filename->name, sizeof name)) {
                t_fourcc type = 0;
                const t_fourcc types[1] = {qor::kernel::fourcc("iLaX")};
                if (locatefile_extended(name, &path, &type, types, 1) == 0)
                    classfilename_doreadproperties(name, path, table);
            }
        }
    }
    symbol *value = nullptr;
    if (!key || hashtab_lookupsym(table, key, &value) != 0) return nullptr;
    return value;
}

symbol *classfilename_getproperty(symbol *filename, symbol *key) {
    return classfilename_getproperty_forfile(filename, 0, key);
}

symbol *class_getproperty(qorclass *c, symbol *key) {
    return c ? classfilename_getproperty_forfile(c->filename, 0, key) : nullptr;
}

long classfilename_verify_version(const char *filename, t_path path, const char *displayname, long report) {
    if (path == 0 || !filename) return 0;
    const std::string bundle = bundle_native(filename, path);
    qor::kernel::bundle_info info;
    if (!qor::kernel::bundle_info_read(bundle, info)) return 0;  // nothing there opens as a bundle
    if (classfilename_getproperty_forfile(gensym(filename), path, gensym("yorvfactoryexternal")) == gensym("yes")) {
        const version_numbers v = scan_version(info.version);
        const int order = compare_with_shipped(v);
        if (order == 0) return 0;
        if (report) {
            bug("You are using %s version of '%s' (%d.%d.%d) than was shipped with Qor %d.%d.%d.",
                order < 0 ? "an older" : "a newer", displayname ? displayname : filename, v.major, v.minor, v.patch,
                kVersion.major, kVersion.minor, kVersion.patch);
            bug("Please verify your installation and your search paths.");
        }
        return order;
    }
    // Any other external must at least be one this program can load.
    return external_bundleload_preload(filename, path, nullptr, nullptr) == 0 ? 0 : -1;
}

}  // extern "C"

// --- The class reference loader ------------------------------------------------------------------

extern "C" {

void *class_ref_loader_new(void) {
    auto *x = static_cast<class_ref_loader *>(object_alloc(ref_loader_class()));
    if (!x) return nullptr;
    x->names = new std::deque<symbol *>;
    systhread_rwlock_new(&x->lock, 0);
    x->qelem = qelem_new(x, as_method(class_ref_loader_qfn));
    return x;
}

void class_ref_loader_free(void *p) {
    auto *x = static_cast<class_ref_loader *>(p);
    if (!x) return;
    if (x->qelem) qelem_free(x->qelem);
    x->qelem = nullptr;
    delete x->names;
    x->names = nullptr;
    if (x->lock) systhread_rwlock_free(x->lock);
    x->lock = nullptr;
}

void class_ref_loader_qfn(void *p) {
    auto *x = static_cast<class_ref_loader *>(p);
    if (!x || !x->names) return;
    const t_atom_long throttle = queue_throttle();
    for (t_atom_long done = 0;; ++done) {
        symbol *name = nullptr;
        bool more = false;
        systhread_rwlock_wrlock(x->lock);
        if (!x->names->empty()) {
            if (done >= throttle) {
                more = true;
            } else {
                name = x->names->front();
                x->names->pop_front();
            }
        }
        systhread_rwlock_wrunlock(x->lock);
        if (more) {
            qelem_set(x->qelem);
            return;
        }
        if (!name) return;
        // The answer is the reference pages' own, kept in their cache.
        qorcore_object_refpage_get_class_info_fromclassname(name);
    }
}

}  // extern "C"

namespace qor::kernel {

void class_ref_loader_add(symbol *classname) {
    if (!classname || !classname->name[0]) return;
    // The editor targets only; without the object database there are no
    // reference pages to fill.
    const int flags = qor_target_flags_get();
    if (!(flags & QOR_TARGET_EDITOR) || (flags & QOR_TARGET_EDITOR_NODB)) return;
    static class_ref_loader *loader = static_cast<class_ref_loader *>(class_ref_loader_new());
    if (!loader) return;
    systhread_rwlock_wrlock(loader->lock);
    loader->names->push_back(classname);
    systhread_rwlock_wrunlock(loader->lock);
    qelem_set(loader->qelem);
}

}  // namespace qor::kernel
