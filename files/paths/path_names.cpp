// Path names and their conversion between the system's own forms and the
// native form.
#include "files/paths/path_names.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "files/paths/named_places.h"
#include "files/paths/volumes.h"
#include "qor/qor_hashtab.h"
#include "qor/qor_interfaces.h"
#include "qor/qor_memory.h"
#include "qor/qor_path.h"
#include "qor/qor_pathnames.h"

namespace qor::files {

namespace {

constexpr std::size_t kPathMax = QOR_PATH_CHARS - 1;

// A path text of at most 2047 bytes; what does not fit is cut on a
// character boundary.
class path_text {
public:
    path_text() { text_[0] = 0; }
    explicit path_text(const char *s) : path_text() { add(s); }

    path_text &add(const char *s, std::size_t n) {
        std::size_t room = kPathMax - length_;
        if (n > room) n = utf8_cut_length(s, n, room);
        std::memmove(text_ + length_, s, n);
        length_ += n;
        text_[length_] = 0;
        return *this;
    }
    path_text &add(const char *s) { return add(s, std::strlen(s)); }
    path_text &add(char c) { return add(&c, 1); }
    path_text &add(const path_text &t) { return add(t.text_, t.length_); }
    // Appends a separator unless the text ends with one.
    path_text &end_with(char separator) {
        return length_ && is_path_separator(text_[length_ - 1]) ? *this : add(separator);
    }
    void clear() { length_ = 0, text_[0] = 0; }

    const char *c_str() const { return text_; }
    char *data() { return text_; }
    std::size_t size() const { return length_; }
    bool empty() const { return length_ == 0; }
    char operator[](std::size_t i) const { return text_[i]; }
    void resync() { length_ = std::strlen(text_); }

private:
    char text_[QOR_PATH_CHARS];
    std::size_t length_ = 0;
};

// The separators and prefixes of a style.
struct style_form {
    long code;  // the style passed on to conversions inside a call
    char separator;
    const char *volume_suffix;  // after a volume's name
    const char *root;           // the root of the startup volume
    const char *relative;       // the application folder
    const char *home;           // the home folder
};

constexpr style_form kColonStyle{2, ':', ":", "^:", ":", "~:"};
constexpr style_form kBackslashStyle{4, '\\', ":\\", "\\", ".\\", "~\\"};
constexpr style_form kSlashStyle{3, '/', ":/", "/", "./", "~/"};

const style_form &form_of(long style) {
    return style == 2 ? kColonStyle : style == 4 ? kBackslashStyle : kSlashStyle;
}

// Kinds of source path (the kinds of named volumes are their path types).
enum kind : int {
    kind_volume = 1,    // a plain volume: Data:/x, or an empty text
    kind_relative = 2,  // ./x, :x
    kind_boot = 3,      // /x, ^:x
    kind_support = 4,
    kind_desktop = 6,
    kind_home = 7,
    kind_temp = 8,
    kind_userqor = 9,
    kind_plugin = 11,
    kind_package = 12,
    kind_project = 13,
    kind_patcher = 14,
    kind_maker_support = 15,
};

struct named_volume {
    const char *name;
    kind k;
    named_place place;
};

// In the order they are tried.
constexpr named_volume kNamedVolumes[] = {
    {"Yorv", kind_support, named_place::support},
    {"Desktop", kind_desktop, named_place::desktop},
    {"~", kind_home, named_place::home},
    {"Tempfolder", kind_temp, named_place::temp},
    {"Userqor", kind_userqor, named_place::userqor},
    {"Yorv_AU", kind_plugin, named_place::plugin_au},
    {"Yorv_VST3", kind_plugin, named_place::plugin_vst3},
    {"Yorv_VST", kind_plugin, named_place::plugin_vst},
    {"Package", kind_package, named_place::package},
    {"Support", kind_maker_support, named_place::maker_support},
    {"Project", kind_project, named_place::project},
    {"Patcher", kind_patcher, named_place::patcher},
};

// The plug-in information folders: their names in the Settings folder and
// the extensions of their files.
struct plugin_folder {
    named_place place;
    const char *volume;
    const char *folder;
    const char *extension;
};
constexpr plugin_folder kPluginFolders[] = {
    {named_place::plugin_au, "Yorv_AU", "AudioUnits", ".auinfo"},
    {named_place::plugin_vst3, "Yorv_VST3", "VST3s", ".vst3info"},
    {named_place::plugin_vst, "Yorv_VST", "VSTs", ".vstinfo"},
};

const plugin_folder &plugin_folder_of(named_place place) {
    for (const plugin_folder &p : kPluginFolders)
        if (p.place == place) return p;
    return kPluginFolders[0];
}

// A named volume's name: the first letter in either case, the rest exactly.
const named_volume *find_named_volume(const char *name, std::size_t length) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    for (const named_volume &v : kNamedVolumes)
        if (std::strlen(v.name) == length && lower(v.name[0]) == lower(name[0]) &&
            std::strncmp(v.name + 1, name + 1, length - 1) == 0)
            return &v;
    return nullptr;
}

const named_volume *named_volume_of(kind k, named_place place) {
    for (const named_volume &v : kNamedVolumes)
        if (v.k == k && (k != kind_plugin || v.place == place)) return &v;
    return nullptr;
}

// The source classified: its kind, the working text W in the requested style
// and the length of W's prefix (the root, relative or home text, or the
// volume's name and its separator).
struct classified {
    kind k = kind_volume;
    named_place place = named_place::application;  // for the kinds of named volumes
    path_text w;
    std::size_t prefix = 0;
    const char *rest() const { return w.c_str() + prefix; }
};

// Appends text with each of its separators replaced by the given one; a cut
// falls on a character boundary.
void add_with_separator(path_text &out, const char *text, char separator) {
    while (*text) {
        std::size_t run = 0;
        while (text[run] && !is_path_separator(text[run])) ++run;
        out.add(text, run);
        text += run;
        if (*text) out.add(separator), ++text;
    }
}

class converter {
public:
    explicit converter(long style) : form_(form_of(style)) {
        boot_prefix_.add(path_getboot()).add(form_.volume_suffix);
    }

    // The source's kind and its working text in this style.
    bool classify(const char *source, classified &c) const {
        path_text s;
        rewrite_source(source, s);
        const char *p = s.c_str();
        if (!*p) {
            c.k = kind_volume;
        } else if (p[0] == '.' && (p[1] == '/' || p[1] == '\\')) {
            start(c, kind_relative, form_.relative);
            p += 2;
        } else if (p[0] == ':') {
            start(c, kind_relative, form_.relative);
            p += 1;
        } else if (p[0] == '/' || p[0] == '\\' || p[0] == '^') {
            start(c, kind_boot, form_.root);
            p += is_path_separator(p[1]) ? 2 : 1;
        } else if (p[0] == '~' && (is_path_separator(p[1]) || !p[1])) {
            start(c, kind_home, form_.home);
            c.place = named_place::home;
            p += is_path_separator(p[1]) ? 2 : 1;
        } else {
            std::size_t length = 0;
            while (p[length] && !is_path_separator(p[length])) ++length;
            c.w.add(p, length).add(form_.volume_suffix);
            c.prefix = c.w.size();
            p += length;
            if (is_path_separator(*p)) ++p;
            if (is_path_separator(*p)) ++p;
            if (const named_volume *v = find_named_volume(s.c_str(), length)) {
                c.k = v->k;
                c.place = v->place;
                if (c.k == kind_project && !named_place_has_project()) return false;
                if (c.k == kind_patcher) {
                    char folder[QOR_PATH_CHARS];
                    if (named_place_folder(named_place::patcher, nullptr, folder) != 0) return false;
                }
            } else {
                c.k = kind_volume;
            }
        }
        add_with_separator(c.w, p, form_.separator);
        return true;
    }

    // The result of the requested type; false on failure.
    bool produce(const classified &c, long type, path_text &out) const {
        switch (type) {
            case QOR_PATHTYPE_ABSOLUTE: return absolute(c, out);
            case QOR_PATHTYPE_RELATIVE: return relative(c, out);
            case QOR_PATHTYPE_NATIVE:
            case QOR_PATHTYPE_NATIVE_KEEP: return native(c, out);
            case QOR_PATHTYPE_SUPPORT:
            case QOR_PATHTYPE_DESKTOP:
            case QOR_PATHTYPE_HOME:
            case QOR_PATHTYPE_TEMP:
            case QOR_PATHTYPE_USERQOR:
            case QOR_PATHTYPE_PLUGIN:
            case QOR_PATHTYPE_PROJECT:
            case QOR_PATHTYPE_PATCHER:
            case QOR_PATHTYPE_MAKERSUPPORT: return named(c, type, out);
            case QOR_PATHTYPE_PACKAGE: return package(c, out);
            default: out = c.w; return true;
        }
    }

    char separator() const { return form_.separator; }

    // The package form: the text as it is when it is one already; else made
    // absolute (unless it is) and written relative to the package it lies in.
    bool package(const classified &c, path_text &out) const {
        if (c.k == kind_package) {
            out = c.w;
            return true;
        }
        path_text w;
        if (c.k == kind_volume) w = c.w;
        else if (!made_absolute(c, w)) return fail(out);
        char result[QOR_PATH_CHARS];
        if (path_nameconform_topackagepath(w.c_str(), result) != 0) return fail(out);
        out = path_text(result);
        return true;
    }

private:
    const style_form &form_;
    path_text boot_prefix_;

    static void start(classified &c, kind k, const char *prefix) {
        c.k = k;
        c.w.add(prefix);
        c.prefix = c.w.size();
    }

    // "../x" is relative to the application folder; "/Volumes/Data/x" and a
    // path below a mounted volume's folder are on that volume.
    void rewrite_source(const char *source, path_text &s) const {
        if (source[0] == '.' && source[1] == '.' && is_path_separator(source[2])) s.add("./");
        s.add(source);
        const char *p = s.c_str();
        // The folder of volumes follows the root in any style: "/", a backslash or "^:".
        const char *v = p[0] == '^' && p[1] == ':' ? p + 2 : is_path_separator(p[0]) ? p + 1 : nullptr;
        if (v && std::strncmp(v, "Volumes", 7) == 0 && is_path_separator(v[7]) && v[8] && !is_path_separator(v[8])) {
            const char *name = v + 8;
            std::size_t length = 0;
            while (name[length] && !is_path_separator(name[length])) ++length;
            const char *rest = name + length;
            while (is_path_separator(*rest)) ++rest;
            path_text volume;
            volume.add(name, length).add(form_.volume_suffix).add(rest);
            s = volume;
        } else if (p[0] == '/' && volume_may_hold(p)) {
            std::string name;
            if (std::size_t length = volume_of_native_path(volume_mount_table(), p, name)) {
                const char *rest = p + length;
                while (is_path_separator(*rest)) ++rest;
                path_text volume;
                volume.add(name.c_str()).add(form_.volume_suffix).add(rest);
                s = volume;
            }
        }
    }

    // The absolute name of a place's folder in this style.
    bool place_absolute(named_place place, const char *name, path_text &out) const {
        char folder[QOR_PATH_CHARS];
        if (named_place_folder(place, name, folder) != 0) return false;
        return convert(folder, QOR_PATHTYPE_ABSOLUTE, out);
    }

    // The whole conversion of a text in this style.
    bool convert(const char *source, long type, path_text &out) const {
        classified c;
        if (!classify(source, c) || !produce(c, type, out)) return false;
        path_normalize(out.data(), form_.separator);
        out.resync();
        return true;
    }

    bool absolute(const classified &c, path_text &out) const {
        switch (c.k) {
            case kind_volume: out = c.w; return true;
            case kind_boot: out = boot_prefix_; out.add(c.rest()); return true;
            case kind_relative:
                if (!place_absolute(named_place::application, nullptr, out)) return false;
                out.end_with(form_.separator).add(c.rest());
                return true;
            case kind_support:
                // "Yorv:" alone is the support folder without a final separator.
                if (!place_absolute(c.place, nullptr, out)) return false;
                if (*c.rest()) out.add(form_.separator).add(c.rest());
                return true;
            case kind_plugin: return plugin_absolute(c, out);
            case kind_package: {
                std::size_t length = 0;
                while (c.rest()[length] && c.rest()[length] != form_.separator) ++length;
                std::string package(c.rest(), length);
                if (!place_absolute(named_place::package, package.c_str(), out)) return false;
                out.add(c.rest() + length);
                return true;
            }
            default:
                if (!place_absolute(c.place, nullptr, out)) return false;
                out.end_with(form_.separator).add(c.rest());
                return true;
        }
    }

    // A plug-in's information file: its name with the separators escaped
    // and the folder's extension.
    bool plugin_absolute(const classified &c, path_text &out) const {
        if (!place_absolute(c.place, nullptr, out)) return false;
        out.end_with(form_.separator);
        if (*c.rest()) {
            char escaped[QOR_PATH_CHARS];
            path_sanitizeplugname(c.rest(), escaped);
            out.add(escaped).add(plugin_folder_of(c.place).extension);
        }
        return true;
    }

    // The absolute form that a conversion to another form starts from, with
    // its ".." resolved first, so that a path that climbs out of a folder is
    // not taken to lie in it, and ".." never climbs above the volume.
    bool made_absolute(const classified &c, path_text &out) const {
        if (c.k == kind_volume)
            out = c.w;
        else if (!absolute(c, out))
            return false;
        path_normalize(out.data(), form_.separator);
        out.resync();
        return true;
    }

    bool relative(const classified &c, path_text &out) const {
        if (c.k == kind_relative) {
            out = c.w;
            return true;
        }
        if (c.k != kind_volume && c.k != kind_boot) return fail(out);
        path_text w, folder;
        if (!made_absolute(c, w) || !place_absolute(named_place::application, nullptr, folder)) return fail(out);
        std::size_t n = folder.size();
        // The folder's name, compared with case, must end at a separator of w.
        if (std::strncmp(w.c_str(), folder.c_str(), n) != 0 ||
            !(is_path_separator(folder[n - 1]) || !w[n] || is_path_separator(w[n])))
            return fail(out);
        if (is_path_separator(w[n])) ++n;
        out.clear();
        out.add(form_.relative).add(w.c_str() + n);
        return true;
    }

    bool native(const classified &c, path_text &out) const {
        path_text w;
        if (!made_absolute(c, w)) return false;
        out.clear();
        out.add(form_.root);
        std::size_t n = boot_prefix_.size();
        if (std::strncmp(w.c_str(), boot_prefix_.c_str(), w.size() < n ? w.size() : n) == 0) {
            if (w.size() > n) out.add(w.c_str() + n + (is_path_separator(w[n]) ? 1 : 0));
            return true;
        }
        // Another volume: its mount point, or "Volumes" in the root.
        std::size_t length = 0;
        while (w[length] && !is_path_separator(w[length])) ++length;
        const char *rest = w.c_str() + length;
        while (is_path_separator(*rest)) ++rest;
        std::string mount_point = volume_mount_point(volume_mount_table(), w.c_str(), length);
        if (!mount_point.empty()) {
            add_with_separator(out, mount_point.c_str() + 1, form_.separator);
        } else {
            out.add("Volumes").add(form_.separator).add(w.c_str(), length);
        }
        out.add(form_.separator).add(rest);
        return true;
    }

    // A path relative to a named place's folder.
    bool named(const classified &c, long type, path_text &out) const {
        kind target = static_cast<kind>(type);
        if (c.k == target) {
            out = c.w;
            if (target == kind_plugin) strip_plugin_extension(out);
            return true;
        }
        bool absolute_first = c.k == kind_boot;
        if (target == kind_support)
            absolute_first = c.k == kind_boot || (c.k >= kind_desktop && c.k != kind_relative);
        else if (target == kind_userqor || target == kind_maker_support)
            absolute_first = c.k == kind_boot || c.k == kind_package;
        if (c.k != kind_volume && !absolute_first) return fail(out);

        path_text w, folder;
        if (!made_absolute(c, w)) return fail(out);
        named_place place = place_of_type(target, w);
        if (!place_absolute(place, nullptr, folder)) return fail(out);
        long length = 0;
        std::size_t n = folder.size();
        // The folder's name, compared without case, must end at a separator of w.
        if (!path_startswith_case(w.c_str(), folder.c_str(), &length) ||
            !(is_path_separator(folder[n - 1]) || !w[n] || is_path_separator(w[n])))
            return fail(out);

        out.clear();
        const named_volume *v = named_volume_of(target, place);
        if (target == kind_home)
            out.add(form_.home);
        else
            out.add(v->name).add(form_.volume_suffix);
        const char *rest = w.c_str() + length;
        if (target == kind_plugin) {
            char name[QOR_PATH_CHARS];
            path_desanitizeplugname(rest, name);
            out.add(name);
            strip_plugin_extension(out);
        } else {
            out.add(rest);
        }
        return true;
    }

    static named_place place_of_type(kind target, const path_text &w) {
        switch (target) {
            case kind_support: return named_place::support;
            case kind_desktop: return named_place::desktop;
            case kind_home: return named_place::home;
            case kind_temp: return named_place::temp;
            case kind_userqor: return named_place::userqor;
            case kind_project: return named_place::project;
            case kind_patcher: return named_place::patcher;
            case kind_plugin:
                for (const plugin_folder &p : kPluginFolders)
                    if (contains_folder(w.c_str(), p.folder)) return p.place;
                return named_place::plugin_vst;
            default: return named_place::maker_support;
        }
    }

    // True when a separator followed by the folder's name is in the text.
    static bool contains_folder(const char *text, const char *folder) {
        std::size_t n = std::strlen(folder);
        for (const char *p = text; (p = std::strstr(p, folder)); p += n)
            if (p > text && is_path_separator(p[-1])) return true;
        return false;
    }

    static void strip_plugin_extension(path_text &out) {
        const char *dot = std::strrchr(out.c_str(), '.');
        if (!dot) return;
        for (const plugin_folder &p : kPluginFolders)
            if (std::strcmp(dot, p.extension) == 0) {
                path_text cut;
                cut.add(out.c_str(), static_cast<std::size_t>(dot - out.c_str()));
                out = cut;
                return;
            }
    }

    static bool fail(path_text &out) {
        out.clear();
        return false;
    }
};

}  // namespace

bool named_place_of_volume(const char *name, named_place &place) {
    if (!name || !*name) return false;
    const named_volume *v = find_named_volume(name, std::strlen(name));
    if (v) place = v->place;
    return v != nullptr;
}

}  // namespace qor::files

using qor::files::path_text;

extern "C" {

short path_nameconform(const char *src, char *dst, long style, long type) {
    if (!src || !dst) return -1;
    // The source is copied first: dst may be src itself.
    path_text source(src);
    if (type == QOR_PATHTYPE_NATIVE_KEEP && style == QOR_PATHSTYLE_NATIVE && source[0] == '/') {
        qor::files::copy_cut(dst, source.c_str(), source.size(), qor::files::kPathMax);
        return 0;
    }
    if (type == QOR_PATHTYPE_DATABASE) {
        dst[0] = 0;
        interface_qordb_pathname_conform(source.c_str(), dst);
        return 0;
    }
    qor::files::converter conversion(style);
    qor::files::classified c;
    path_text out;
    if (!conversion.classify(source.c_str(), c) || !conversion.produce(c, type, out)) {
        dst[0] = 0;
        return -1;
    }
    if (type != QOR_PATHTYPE_PACKAGE) {
        path_normalize(out.data(), conversion.separator());
        out.resync();
    }
    qor::files::copy_cut(dst, out.c_str(), out.size(), qor::files::kPathMax);
    return 0;
}

void path_namefrompathname(const char *pathname, char *name) {
    if (!name) return;
    name[0] = 0;
    if (!pathname) return;
    const char *start = pathname;
    for (const char *p = pathname + (*pathname ? 1 : 0); *p; ++p)
        if (qor::files::is_path_separator(*p)) start = p + 1;
    qor::files::copy_cut(name, start, std::strlen(start), QOR_FILENAME_CHARS - 1);
}

void path_finalseparator(char *text, long style) {
    if (!text) return;
    std::size_t length = std::strlen(text);
    if (length && qor::files::is_path_separator(text[length - 1])) return;
    if (length >= qor::files::kPathMax) return;
    text[length] = style == 4 ? '\\' : style == 2 ? ':' : '/';
    text[length + 1] = 0;
}

short path_namehasseparators(const char *name, short *fullpath) {
    short full = 0, result = 0;
    if (name) {
        if (name[0] == ':' || name[0] == '/' || name[0] == '\\' ||
            (name[0] == '.' && (name[1] == '/' || name[1] == '\\'))) {
            full = result = 1;
        } else if (name[0]) {
            for (const char *p = name + 1; *p; ++p) {
                if (*p == '/') {
                    result = 1;
                    break;
                }
                if (*p == ':' || *p == '\\') {
                    full = result = 1;
                    break;
                }
            }
        }
    }
    if (fullpath) *fullpath = full;
    return result;
}

short path_nameisrelative(const char *name, short *kind) {
    short k = 0;
    if (name && name[0] == ':')
        k = 1;
    else if (name && name[0] == '.' && (name[1] == '/' || name[1] == '\\'))
        k = 2;
    if (kind) *kind = k;
    return k ? 1 : 0;
}

short path_nameconform_topackagepath(const char *pathname, char *out) {
    if (!pathname || !out) return -1;
    out[0] = 0;
    // The item need not exist yet; its folder must.
    t_path folder = 0;
    char file[QOR_PATH_CHARS];
    if (path_frompotentialpathname(pathname, &folder, file) != 0) return -1;
    t_hashtab *bases = folder ? qorcore_packages_getpackagebasepaths() : nullptr;
    if (!bases) return -1;
    long count = 0;
    symbol **keys = nullptr;
    short result = -1;
    hashtab_getkeys(bases, &count, &keys);
    for (long i = 0; i < count && result != 0; ++i) {
        auto base = static_cast<t_path>(reinterpret_cast<t_atom_long>(keys[i]));
        // The package applies when its folder is the file's folder or holds it.
        bool applies = false;
        char name[QOR_PATH_CHARS];
        for (t_path at = folder, parent = 0; at && !applies; at = parent) {
            applies = at == base;
            if (path_getname(at, name, &parent) != 0 || parent == at) break;
        }
        symbol *package = nullptr;
        char prefix[QOR_PATH_CHARS];
        if (!applies || hashtab_lookupsym(bases, keys[i], &package) != 0 || !package ||
            path_topotentialname(base, nullptr, prefix, 0) != 0)
            continue;
        long length = 0;
        // The package folder's name must end where a separator or the end follows.
        if (!path_startswith_case(pathname, prefix, &length) || length == 0) continue;
        std::size_t n = std::strlen(prefix);
        if (pathname[n] != 0 && pathname[n] != '/') continue;
        int written = std::snprintf(out, QOR_PATH_CHARS, "Package:/%s%s", package->name, pathname + n);
        if (written < 0 || written >= QOR_PATH_CHARS) {
            out[0] = 0;
            continue;
        }
        result = 0;
    }
    if (keys) sysmem_freeptr(keys);
    hashtab_chuck(bases);
    return result;
}

}  // extern "C"
