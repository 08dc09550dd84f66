// Text preference files: small files of messages in the Settings folder
// ("qorsearchpaths.txt", "qordialogpaths.txt", the MIDI set-up, ...). Each line
// is a message to a receiver named by its first word; reading a file sends
// its messages again. Only the messages that these files carry are run: a
// file is outside input, and a line such as "qor quit;" or one aimed at any
// other bound object is refused with an error.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "files/paths/file_ops.h"
#include "files/kinds/filetypes_internal.h"
#include "files/paths/path_table.h"
#include "files/paths/standard_folders.h"
#include "qor/qor.h"

namespace {

using qor::files::fourcc;

// What preference files may say: receiver → selectors (an empty set: any).
struct allow_table {
    std::mutex lock;
    std::map<symbol *, std::set<symbol *>> receivers;
    std::set<symbol *> any;  // receivers that take every message
};

allow_table &allowed() {
    static allow_table table;
    return table;
}

bool is_allowed(symbol *receiver, symbol *selector) {
    allow_table &t = allowed();
    std::lock_guard<std::mutex> hold(t.lock);
    if (t.any.count(receiver)) return true;
    auto it = t.receivers.find(receiver);
    return it != t.receivers.end() && selector && it->second.count(selector);
}

symbol *app_receiver() {
    static symbol *const s = gensym("qor");
    return s;
}

// The values of a type string ("s" symbol, "l" integer read as int, "f"
// float read as double), after the prefix atoms.
void add_line(t_binbuf *b, std::initializer_list<symbol *> prefix, const char *types, va_list args) {
    if (!b) return;
    std::vector<atom> atoms;
    for (symbol *s : prefix) {
        atom a;
        atom_setsym(&a, s);
        atoms.push_back(a);
    }
    for (const char *t = types ? types : ""; *t && atoms.size() < 256; ++t) {
        atom a;
        switch (*t) {
            case 's': {
                symbol *s = va_arg(args, symbol *);
                atom_setsym(&a, s ? s : gensym(""));
                break;
            }
            case 'l': atom_setlong(&a, va_arg(args, int)); break;
            case 'f': atom_setfloat(&a, va_arg(args, double)); break;
            default: continue;
        }
        atoms.push_back(a);
    }
    if (!atoms.empty()) binbuf_insert(b, nullptr, static_cast<short>(atoms.size()), atoms.data());
}

// The text of one message for the console.
std::string message_text(const atom *atoms, long n) {
    std::string text;
    for (long i = 0; i < n; ++i) {
        if (i) text += ' ';
        text += atom_string(const_cast<atom *>(atoms + i));
    }
    return text;
}

// Keeps the messages that preference files may carry, each as
// "receiver message ;", and reports the others.
std::vector<atom> allowed_messages(t_binbuf *b, const char *name) {
    std::vector<atom> in, out;
    long tp = 0, vp = 0;
    atom a;
    while (binbuf_getatom(b, &tp, &vp, &a) == 0) in.push_back(a);
    const long n = static_cast<long>(in.size());
    atom semi;
    semi.type = ATOM_SEMI;
    semi.value.w_long = 0;
    long i = 0;
    while (i < n) {
        while (i < n && in[i].type == ATOM_SEMI) ++i;
        if (i >= n) break;
        const atom receiver = in[i++];
        // Each message up to a comma goes to the same receiver.
        for (;;) {
            const long start = i;
            while (i < n && in[i].type != ATOM_SEMI && in[i].type != ATOM_COMMA) ++i;
            const long end = i;
            if (end > start) {
                symbol *to = receiver.type == ATOM_SYM ? receiver.value.w_sym : nullptr;
                symbol *selector = in[start].type == ATOM_SYM ? in[start].value.w_sym : nullptr;
                if (to && is_allowed(to, selector)) {
                    out.push_back(receiver);
                    out.insert(out.end(), in.begin() + start, in.begin() + end);
                    out.push_back(semi);
                } else {
                    std::string text = message_text(&receiver, 1) + " " + message_text(in.data() + start, end - start);
                    object_error(nullptr, "%s: refused the line \"%s\": preference files don't carry it", name,
                                 text.c_str());
                }
            }
            if (i < n && in[i].type == ATOM_COMMA) {
                ++i;
                continue;
            }
            break;
        }
    }
    return out;
}

// All the atoms, in pieces that the 16-bit count of binbuf_insq can tell: a
// file of many lines holds far more atoms than that.
bool append_atoms(t_binbuf *b, std::vector<atom> &atoms) {
    constexpr size_t kPiece = 4096;
    for (size_t at = 0; at < atoms.size(); at += kPiece) {
        const size_t n = std::min(kPiece, atoms.size() - at);
        if (binbuf_insq(b, static_cast<short>(n), atoms.data() + at, 1, 0) != 0) return false;
    }
    return true;
}

short missing(t_path defaultid, short error) {
    return defaultid ? static_cast<short>(qorcore_textpreferences_default(defaultid)) : error;
}

}  // namespace

extern "C" {

void textpreferences_allow(const char *receiver, const char *selector) {
    if (!receiver || !*receiver) return;
    allow_table &t = allowed();
    std::lock_guard<std::mutex> hold(t.lock);
    if (selector)
        t.receivers[gensym(receiver)].insert(gensym(selector));
    else
        t.any.insert(gensym(receiver));
}

t_binbuf *textpreferences_open(void) { return binbuf_new(); }

void textpreferences_add(t_binbuf *b, const char *types, ...) {
    va_list args;
    va_start(args, types);
    add_line(b, {app_receiver()}, types, args);
    va_end(args);
}

void textpreferences_addraw(t_binbuf *b, const char *types, ...) {
    va_list args;
    va_start(args, types);
    add_line(b, {}, types, args);
    va_end(args);
}

void textpreferences_addoption(t_binbuf *b, const char *types, ...) {
    va_list args;
    va_start(args, types);
    add_line(b, {app_receiver(), gensym("setoption")}, types, args);
    va_end(args);
}

void textpreferences_addrect(t_binbuf *b, const char *name, long a, long b2, long c, long d) {
    if (!b || !name) return;
    atom atoms[6];
    atom_setsym(atoms, app_receiver());
    atom_setsym(atoms + 1, gensym(name));
    const long values[] = {a, b2, c, d};
    for (int i = 0; i < 4; ++i) atom_setlong(atoms + 2 + i, values[i]);
    binbuf_insert(b, nullptr, 6, atoms);
}

short textpreferences_close(t_binbuf *b, const char *name, t_path path) {
    if (!b) return -1;
    t_handle text = sysmem_newhandle(0);
    long length = 0;
    if (text) binbuf_totext(b, text, &length);
    freeobject(reinterpret_cast<object *>(b));
    if (!text) return -1;
    if (!name || !*name) {
        sysmem_freehandle(text);
        return -1;
    }
    sysmem_resizehandle(text, length);
    // Written whole: a failed save leaves the file that was there. A file
    // that already holds the text is left alone (the settings files are
    // saved at every quit, mostly unchanged).
    long error = qor::files::path_savetext(path, name, text, TEXT_LB_UNIX, true);
    sysmem_freehandle(text);
    if (error != 0) {
        // None of the settings saved here would otherwise be missed until
        // the next start: the search path, the dialog folders, the colours.
        object_error(nullptr, "error %ld writing %s", error, name);
        return static_cast<short>(error);
    }
    t_fileinfo info{};
    if (path_fileinfo(name, path, &info) == 0 && info.type != fourcc("TEXT")) {
        info.type = fourcc("TEXT");
        path_setfileinfo(name, path, &info);
    }
    return 0;
}

short textpreferences_read(const char *name, t_path reserved, t_path defaultid) {
    if (reserved) return 0;
    t_path settings = 0;
    short error = preferences_path(nullptr, 1, &settings);
    if (error != 0 || !settings) return missing(defaultid, error ? error : -1);
    char file[256];
    qor::files::copy_fitting(file, name ? name : "", sizeof file);
    if (!*file || !path_exists(settings, file)) return missing(defaultid, -1);

    const t_path previous_default = qor::files::path_defaultlist_first();
    const long switch_was = qorcore_loader_setdisablesetoldreadatom(1);
    // The file is run as messages and nothing else, whatever its contents
    // look like: it is never loaded as a document by its type.
    path_setdefault(settings, 0);
    t_binbuf *lines = binbuf_new();
    if (lines && binbuf_read(lines, file, settings, 0) == 0) {
        std::vector<atom> run = allowed_messages(lines, file);
        if (!run.empty()) {
            t_binbuf *filtered = binbuf_new();
            if (filtered && append_atoms(filtered, run)) binbuf_eval(filtered, 0, nullptr, nullptr);
            if (filtered) freeobject(reinterpret_cast<object *>(filtered));
        }
    }
    if (lines) freeobject(reinterpret_cast<object *>(lines));
    qorcore_loader_setdisablesetoldreadatom(switch_was);
    if (previous_default < 0) path_setdefault(previous_default, 0);
    return 0;
}

}  // extern "C"
