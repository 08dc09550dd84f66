// Merging a collective's files into a project folder: the check that finds a
// copy of each entry on disk and decides what to do with it, the conflict
// counts, the merge that writes or backs up the files, unfreezing a device,
// and external bundles written out of a collective.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "files/kinds/collectives_internal.h"
#include "kernel/foundation/utilities.h"
#include "qor/qor_attr.h"
#include "qor/qor_console.h"
#include "qor/qor_core.h"
#include "qor/qor_interfaces.h"
#include "qor/qor_locate.h"
#include "qor/qor_object.h"
#include "qor/qor_path.h"
#include "qor/qor_symbols.h"

namespace fs = std::filesystem;

namespace {

using namespace qor::files::collectives;

using qor::kernel::fourcc;

long as_long(void *v) { return static_cast<long>(reinterpret_cast<intptr_t>(v)); }

bool conflicts(const _xpcentry &e) {
    return e.diskdate != 0 && (e.diskdate != e.moddate || (e.type != fourcc("iLaX") && e.disksize != e.size));
}

// Finds the file on disk alone: the open collectives are out of the search.
bool locate_on_disk(const _xpcentry &e, t_path *path) {
    char name[QOR_PATH_CHARS];
    std::snprintf(name, sizeof name, "%s", e.filename->name);
    std::vector<t_xpcoll *> hidden;
    hidden.swap(open_list());
    t_fourcc type = 0;
    const t_fourcc wanted = e.type;
    const short r = locatefile_extended(name, path, &type, wanted ? &wanted : nullptr, wanted ? 1 : 0);
    hidden.swap(open_list());
    return r == 0 && *path < 0;
}

bool is_bundle_part(const std::string &name) {
    for (const char *part : {"/zipfile", "/plist", "/resfile", "/resource", "/executable"})
        if (name.find(part) != std::string::npos) return true;
    return false;
}

bool copy_file_to(const std::string &from, const std::string &to) {
    std::error_code ec;
    return fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) && !ec;
}

// What one merge makes once: its destination folder and the folder of
// discarded files.
struct merge_run {
    t_xpcoll *x;
    std::string base;  // the base folder
    std::string foldername;
    std::string destination, discarded;
    bool failed = false;

    bool make_destination() {
        if (!destination.empty()) return true;
        std::string native;
        if (!confined_path(base, foldername, "merge folder", native)) return false;
        std::error_code ec;
        fs::create_directories(native, ec);
        if (ec) return false;
        destination = native;
        return true;
    }

    bool make_discarded() {
        if (!discarded.empty()) return true;
        if (!make_destination()) return false;
        const time_t now = std::time(nullptr);
        struct tm t{};
        localtime_r(&now, &t);
        char name[64];
        std::snprintf(name, sizeof name, "discarded_%.4d-%.2d-%.2d_%.2d-%.2d-%.2d", t.tm_year + 1900, t.tm_mon + 1,
                      t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
        const std::string native = destination + "/discarded/" + name;
        std::error_code ec;
        fs::create_directories(native, ec);
        if (ec) return false;
        discarded = native;
        return true;
    }
};

std::string native_of_file(t_path path, const char *name) {
    char native[QOR_PATH_CHARS];
    return path_toabsolutesystempath(path, name, native) == 0 ? std::string(native) : std::string();
}

void write_entry_file(_xpcentry *e, const std::string &folder, bool report) {
    std::string target, data;
    if (!confined_path(folder, e->filename->name, "merged file", target)) return;
    const bool ok = read_entry(e, data) && write_file_atomically(target, data, e->moddate);
    if (report) post(ok ? "file written to %s\n" : "error writing file to %s\n", target.c_str());
    else if (!ok) post("unable to open file for writing: %s\n", target.c_str());
}

void merge_entry(merge_run &run, _xpcentry *e, long flags, object *project) {
    t_xpcoll *x = run.x;
    const std::string name = e->filename->name;
    if (temp_lookup(x, name.c_str())) {
        post("xpcentry_merge: %s will be skipped, already resolved in the device's project folder\n", name.c_str());
        return;
    }
    if (is_bundle_part(name)) return;
    std::string probe;
    if (!read_entry(e, probe)) {
        post("xpcentry_merge: can't open entry %s\n", name.c_str());
        return;
    }
    switch (e->mergeaction) {
        case XPCENTRY_MERGE_USECOLLECTIVE: {
            const std::string disk = e->diskpath < 0 ? native_of_file(e->diskpath, name.c_str()) : std::string();
            if (!disk.empty() && run.make_discarded()) {
                const std::string to = run.discarded + "/" + fs::path(disk).filename().string();
                std::error_code ec;
                bool ok;
                if (fs::is_directory(disk, ec)) {
                    fs::copy(disk, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
                    ok = !ec;
                } else {
                    ok = copy_file_to(disk, to);
                    post(ok ? "copied original disk file from %s to %s\n" : "error copying original disk file from %s to %s\n",
                         disk.c_str(), to.c_str());
                }
                (void)ok;
            }
            if (!run.make_destination()) return;
            std::string where = run.destination;
            const std::string diskfolder = disk.empty() ? std::string() : fs::path(disk).parent_path().string();
            if (flags & 2) {
                if (!diskfolder.empty() && diskfolder.rfind(run.destination, 0) == 0) where = diskfolder;
            } else if (!diskfolder.empty()) {
                where = diskfolder;
            }
            if (e->type == fourcc("fold")) {
                const size_t slash = name.find("/zipfolder");
                if (slash != std::string::npos) {
                    std::error_code ec;
                    const std::string folder = where + "/" + name.substr(0, slash);
                    post(fs::is_directory(folder, ec) ? "folder written to %s\n" : "error writing folder to %s\n",
                         folder.c_str());
                }
            } else if (e->type == fourcc("pkg@")) {
                // Packages are not written.
            } else if (e->type == fourcc("iLaX")) {
                char unused[QOR_PATH_CHARS];
                t_path folder = 0;
                if (path_frompathname(where.c_str(), &folder, unused) == 0)
                    xpcoll_writemachoextern(x, name.c_str(), folder, 1);
            } else {
                write_entry_file(e, where, true);
            }
            if (project) object_method(project, gensym("setfilewantsglobal"), gensym(name.c_str()), nullptr);
            return;
        }
        case XPCENTRY_MERGE_USEDISK: {
            if (!run.make_discarded()) return;
            post("backing up file: %s\n", name.c_str());
            if (e->type == fourcc("iLaX")) {
                char unused[QOR_PATH_CHARS];
                t_path folder = 0;
                if (path_frompathname(run.discarded.c_str(), &folder, unused) == 0)
                    xpcoll_writemachoextern(x, name.c_str(), folder, 1);
            } else {
                write_entry_file(e, run.discarded, false);
            }
            return;
        }
        case XPCENTRY_MERGE_NOTHING: return;
        default: object_error(nullptr, "xpcentry_merge: mergeaction is unknown\n"); return;
    }
}

void recount(t_xpcoll *x) {
    if (!x->s->stale) return;
    long all = 0, unresolved = 0;
    for (auto &e : x->s->entries) {
        if (!conflicts(*e)) continue;
        ++all;
        if (e->mergeaction == XPCENTRY_MERGE_UNKNOWN) ++unresolved;
    }
    x->s->conflicts = all;
    x->s->unresolved = unresolved;
    x->s->stale = false;
}

}  // namespace

extern "C" {

long xpcentry_mergeaction(t_xpcentry *e) { return e ? e->mergeaction : 0; }

void xpcentry_setmergeaction(t_xpcentry *e, long action) {
    if (!e) return;
    e->mergeaction = action;
    if (e->collective && e->collective->s) e->collective->s->stale = true;
}

long xpcentry_isconflict(t_xpcentry *e) { return e && conflicts(*e) ? 1 : 0; }

long xpcoll_initmerge(t_xpcoll *x, long flags) {
    if (!x || !x->s) return 0;
    x->s->stale = true;
    object *project = qorcore_event_getproject(nullptr);
    long result = 0;
    for (auto &holder : x->s->entries) {
        _xpcentry *e = holder.get();
        if (((e->flags & XPCOLL_FLAG_MAIN) && !(flags & 1)) || (e->flags & XPCOLL_FLAG_NOMERGE)) {
            e->mergeaction = XPCENTRY_MERGE_NOTHING;
            continue;
        }
        if (e->type == fourcc("fold") || e->type == fourcc("pkg@")) {
            e->mergeaction = XPCENTRY_MERGE_USECOLLECTIVE;
            continue;
        }
        const bool low = (e->flags & XPCOLL_FLAG_LOWPRIORITY) != 0;
        if (low) result |= 1;
        t_path path = 0;
        if (!locate_on_disk(*e, &path)) {
            if (low) result |= 2;
            e->diskpath = 0;
            e->diskdate = 0;
            e->mergeaction = XPCENTRY_MERGE_USECOLLECTIVE;
            continue;
        }
        t_ptr_uint date = 0;
        t_ptr_size size = 0;
        path_getfilemoddate(e->filename->name, path, &date);
        path_getfilesize(e->filename->name, path, &size);
        const long choice =
            project && as_long(object_method(project, gensym("filewantsglobal"), gensym(e->filename->name)))
                ? XPCENTRY_MERGE_USEDISK
                : XPCENTRY_MERGE_USECOLLECTIVE;
        if (e->diskdate == static_cast<uint32_t>(date) && e->disksize == static_cast<uint64_t>(size) && e->diskdate) {
            e->diskpath = path;
        } else {
            e->diskpath = path;
            e->diskdate = static_cast<uint32_t>(date);
            e->disksize = static_cast<uint64_t>(size);
            e->mergeaction = low ? static_cast<long>(XPCENTRY_MERGE_NOTHING) : choice;
        }
        if (e->diskdate == 0) e->mergeaction = XPCENTRY_MERGE_USECOLLECTIVE;
        else if (!conflicts(*e)) e->mergeaction = XPCENTRY_MERGE_NOTHING;
    }
    return result;
}

long xpcoll_numconflicts(t_xpcoll *x) {
    if (!x || !x->s) return 0;
    recount(x);
    return x->s->conflicts;
}

long xpcoll_numunresolvedconflicts(t_xpcoll *x) {
    if (!x || !x->s) return 0;
    recount(x);
    return x->s->unresolved;
}

long xpcoll_nummergeaction(t_xpcoll *x, long action) {
    long n = 0;
    if (x && x->s)
        for (auto &e : x->s->entries) n += e->mergeaction == action;
    return n;
}

long xpcoll_nummergeactionusedisk(t_xpcoll *x) { return xpcoll_nummergeaction(x, XPCENTRY_MERGE_USEDISK); }

long xpcoll_nummergeactionusecollective(t_xpcoll *x) {
    return xpcoll_nummergeaction(x, XPCENTRY_MERGE_USECOLLECTIVE);
}

long xpcoll_haslowpriority(t_xpcoll *x) {
    if (x && x->s)
        for (auto &e : x->s->entries)
            if (e->flags & XPCOLL_FLAG_LOWPRIORITY) return 1;
    return 0;
}

long xpcoll_merge(t_xpcoll *x, object *, t_path base, const char *foldername, long flags) {
    if (!x || !x->s || !foldername) return -1;
    merge_run run{x, native_of(base), foldername, {}, {}};
    if (run.base.empty()) return -1;
    object *project = qorcore_event_getproject(nullptr);
    ++x->s->refs;
    for (auto &e : x->s->entries) {
        if ((e->flags & XPCOLL_FLAG_MAIN) && !(flags & 1)) continue;
        merge_entry(run, e.get(), flags, project);
    }
    --x->s->refs;
    return 0;
}

long xpcoll_unfreezedevice(t_xpcoll *x, object *patcher, object *project) {
    if (!x || !x->s || !project) return -1;
    object_method(project, gensym("setunfreezing"), reinterpret_cast<void *>(1));
    bool development = false;
    if (object_attr_getlong(project, gensym("devpathtype")) != 0) {
        char pathname[QOR_PATH_CHARS] = {};
        object_method(project, gensym("getpotentialprojectpathname"), pathname);
        char message[QOR_PATH_CHARS + 64];
        std::snprintf(message, sizeof message, "This device is using the development path '%s'.", pathname);
        if (interface_wind_advise_explain(nullptr, message, "Would you like to unfreeze to the development path?", "Yes",
                                          "No", nullptr) == 1) {
            development = true;
        } else {
            object_attr_setlong(project, gensym("devpathtype"), 0);
            object_method(project, gensym("getprojectpath_default"));
        }
    }
    const t_path target = static_cast<t_path>(as_long(object_method(project, gensym("getprojectpath"))));
    const std::string targetnative = native_of(target);
    xpcoll_reference(x);
    post("unfreezing device...");
    for (auto &e : x->s->entries) {
        const std::string name = e->filename->name;
        const size_t slash = name.find('/');
        if (slash != std::string::npos && name.substr(slash + 1) == "zipfolder" && !targetnative.empty())
            unzip_entry(e.get(), targetnative);
    }
    xpcoll_initmerge(x, 0);
    if (xpcoll_numunresolvedconflicts(x) > 0) {
        symbol *name = patcher ? object_attr_getsym(patcher, gensym("name")) : nullptr;
        xpcoll_dereference(x);
        object_error(patcher, "%s has new unresolved conflicts and cannot be unfrozen", name ? name->name : "");
        object_method(project, gensym("setunfreezing"), nullptr);
        return -1;
    }
    if (patcher) object_method(patcher, gensym("setcoll"));
    t_path parent = 0;
    char unused[QOR_PATH_CHARS];
    const fs::path split(targetnative);
    if (!targetnative.empty() && path_frompathname(split.parent_path().string().c_str(), &parent, unused) == 0)
        xpcoll_merge(x, patcher, parent, split.filename().string().c_str(), 2 | (development ? 4 : 0));
    xpcoll_dereference(x);
    if (patcher) object_attr_setlong(patcher, gensym("cansave"), 1);
    if (development) object_method(project, gensym("ensuredevpath"));
    object_method(project, gensym("setunfreezing"), nullptr);
    post("unfreeze complete");
    return 0;
}

long xpcoll_writemachoextern(t_xpcoll *x, const char *name, t_path folder, long setdate) {
    if (!x || !x->s || !name) return -1;
    _xpcentry *main = find_entry(x, name);
    if (!main) return -1;
    const std::string destination = native_of(folder);
    if (destination.empty()) return -1;
    std::string base = name;
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".qbo") == 0) base.resize(base.size() - 4);
    if (_xpcentry *zip = find_entry(x, (base + "/zipfile").c_str())) return unzip_entry(zip, destination) ? 0 : -1;
    _xpcentry *plist = find_entry(x, (base + "/plist").c_str());
    _xpcentry *executable = find_entry(x, (base + "/executable").c_str());
    _xpcentry *resource = find_entry(x, (base + "/resource").c_str());
    if (!plist) object_error(nullptr, "%s: error opening Info.plist in collective", name);
    if (!executable) return -1;
    std::vector<_xpcentry *> resfiles;
    const std::string prefix = lower((base + "/resfile/").c_str());
    for (auto &e : x->s->entries)
        if (std::strstr(e->lookup->name, prefix.c_str())) resfiles.push_back(e.get());
    std::string bundle;
    if (!confined_path(destination, name, "external bundle", bundle)) return -1;
    std::error_code ec;
    fs::create_directories(bundle, ec);
    std::string data;
    const std::string leaf = fs::path(base).filename().string();
    auto write_part = [&](_xpcentry *e, const std::string &file) {
        std::string target;
        if (!confined_path(bundle, file, "bundle file", target) || !read_entry(e, data) ||
            !write_file_atomically(target, data, 0)) {
            object_error(nullptr, "error creating file '%s' in temporary folder '%s'", name, destination.c_str());
            return false;
        }
        return true;
    };
    if (!write_part(executable, leaf + ".so")) return -1;
    if (plist && !write_part(plist, "Info.json")) return -1;
    if (resource && !write_part(resource, "Resources/" + leaf + ".rsrc")) return -1;
    for (_xpcentry *e : resfiles) {
        const size_t at = static_cast<size_t>(std::strstr(e->lookup->name, prefix.c_str()) - e->lookup->name);
        const std::string rest = std::string(e->filename->name).substr(at + prefix.size());
        if (!write_part(e, "Resources/" + rest)) return -1;
    }
    if (setdate && main->moddate > kEpochOffset) {
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(main->moddate - kEpochOffset);
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ::utimensat(AT_FDCWD, bundle.c_str(), times, 0);
    }
    return 0;
}

}  // extern "C"

namespace qor::files::collectives {

t_xpcentry *conflict_at(t_xpcoll *x, long n) {
    if (!x || !x->s || n < 1) return nullptr;
    for (auto &e : x->s->entries)
        if (conflicts(*e) && --n == 0) return e.get();
    return nullptr;
}

entry_view view_of(const t_xpcentry *e) {
    entry_view v;
    if (!e) return v;
    v.name = e->filename;
    v.type = e->type;
    v.size = e->size;
    v.date = e->moddate;
    v.vol = e->collective && e->collective->s ? e->collective->s->vol : 0;
    v.diskpath = e->diskpath;
    v.diskdate = e->diskdate;
    v.disksize = e->disksize;
    return v;
}

}  // namespace qor::files::collectives
