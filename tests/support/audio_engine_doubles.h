// Test doubles of the outside audio, video and code-export objects the
// toolbar controls talk to: a mixer owner, the mixer objects made by name,
// the DSP engine bound to "dsp", a video world, a recorder and output, a
// code-export patcher and a documentation browser. Each answers the
// messages and attributes the controls rely on and notes what it is sent.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace qor::test::engine {

using qor::kernel::as_method;

// One log for the whole test program: a static inside an inline function is the same object in
// each source file that includes it. Lines from all doubles land here in the order they happen,
// and nothing in this header empties it, so a test that wants only its own lines clears it first.
// Appending takes no lock, so notes must not come from two threads at once.
inline std::vector<std::string> &heard() {
    static std::vector<std::string> log;
    return log;
}

// Floats go through std::to_string and so carry six decimals: the atoms 1, 0.5 and foo give "1
// 0.500000 foo". Expected lines must be written that way.
inline std::string atoms_text(long argc, atom *argv) {
    std::string text;
    for (long i = 0; i < argc; ++i) {
        if (i) text += " ";
        switch (atom_gettype(argv + i)) {
            case ATOM_LONG: text += std::to_string(atom_getlong(argv + i)); break;
            case ATOM_FLOAT: text += std::to_string(atom_getfloat(argv + i)); break;
            case ATOM_SYM: text += atom_getsym(argv + i)->name; break;
            default: text += "?"; break;
        }
    }
    return text;
}

// Every double keeps a name and notes "name selector args".
struct recorder {
    // Must stay first, so that a pointer to the recorder is also a pointer to its object header.
    object ob;
    void *extension;
    symbol *name;
    // Attributes the controls read.
    double gain;
    // Set by "audiopower" and given back by "ispatcherviewstarted", so switching the audio on
    // shows in the next question.
    t_atom_long started;
    t_atom_long exclusivepatcher;
    symbol *uniquename;
    char dspstate;
    double cpu;
    double fps;
    symbol *worldname;
    t_atom_long compilestatus;
    symbol *statusdesc;
    t_atom_long failopen;
    // The meter's peaks, written by an audio-like thread.
    std::mutex *lock;
    // Held by pointer, like the lock, because object_alloc hands out plain memory and runs no C++
    // constructors; rec_new makes both and rec_free deletes them.
    std::vector<double> *peaks;
    t_atom_long peakfails;
    // The export patcher's remotes and synchronised index.
    std::vector<std::pair<std::string, std::string>> *remotes;
    // Negative means that no index is synchronised.
    t_atom_long synced;
};

inline void note(recorder *x, const std::string &what) { heard().push_back(std::string(x->name->name) + " " + what); }

// "open" answers 1 when the file opened, 0 when not.
inline t_qor_err rec_anything(recorder *x, symbol *s, long argc, atom *argv, atom *rv) {
    std::string text = s->name;
    if (argc) text += " " + atoms_text(argc, argv);
    note(x, text);
    if (s == gensym("open") && rv) atom_setlong(rv, x->failopen ? 0 : 1);
    return QOR_ERR_NONE;
}

inline void *rec_started(recorder *x, object *) { return reinterpret_cast<void *>(x->started); }
inline void rec_audiopower(recorder *x, long on) {
    note(x, "audiopower " + std::to_string(on));
    x->started = on;
}
inline void rec_velkstatus(recorder *x) { note(x, "velkstatus"); }
// With remotes null the caller gets a null list, with an empty vector an empty one. The list and
// its dictionaries are new on each call and no pointer to them is kept here.
inline void rec_remotemenu(recorder *x, t_linklist **out) {
    *out = nullptr;
    if (!x->remotes) return;
    t_linklist *list = linklist_new();
    for (const auto &[id, label] : *x->remotes) {
        t_dictionary *d = dictionary_new();
        dictionary_appendsym(d, gensym("id"), gensym(id.c_str()));
        // A remote without a label has no "label" key at all, rather than an empty one.
        if (!label.empty()) dictionary_appendsym(d, gensym("label"), gensym(label.c_str()));
        linklist_append(list, d);
    }
    *out = list;
}
// When the index is negative the atom is left untouched, so whatever the caller put there stands.
inline void rec_synced(recorder *x, atom *a) {
    if (x->synced >= 0) atom_setlong(a, x->synced);
}
inline void rec_performsearch(recorder *x, const char *text) { note(x, std::string("performsearch ") + text); }

inline t_qor_err peak_get(recorder *x, void *, long *ac, atom **av) {
    // The failure returns before the count and the array are written.
    if (x->peakfails) return QOR_ERR_GENERIC;
    std::lock_guard<std::mutex> hold(*x->lock);
    *ac = static_cast<long>(x->peaks->size());
    *av = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(sizeof(atom) * (x->peaks->size() + 1))));
    // The array has room for one atom more than it reports, so the request is never for zero
    // bytes: two peaks allocate three atoms and report two, no peaks allocate one and report none.
    for (size_t i = 0; i < x->peaks->size(); ++i) atom_setfloat(*av + i, (*x->peaks)[i]);
    return QOR_ERR_NONE;
}

inline void set_peaks(recorder *x, std::vector<double> p) {
    std::lock_guard<std::mutex> hold(*x->lock);
    *x->peaks = std::move(p);
}

// The note comes first, while the name can still be read. The remotes are deleted too, so a test
// must give them with new; null is fine.
inline void rec_free(recorder *x) {
    note(x, "free");
    delete x->lock;
    delete x->peaks;
    delete x->remotes;
}

// Declared ahead because the class needs its constructor and the constructor looks up its class.
inline void *rec_new(symbol *s, long argc, atom *argv);

// One class per name, registered in "nobox".
inline qorclass *double_class(const char *name) {
    // A class already registered under the name is reused, so calling this repeatedly is harmless.
    qorclass *found = class_findbyname(gensym("nobox"), gensym(name), nullptr);
    if (found) return found;
    qorclass *k = class_new(name, as_method(rec_new), as_method(rec_free), sizeof(recorder), nullptr, ARG_ATOMS, 0);
    class_obexoffset_set(k, offsetof(recorder, extension));
    class_addmethod(k, as_method(rec_anything), "anything", ARG_ATOMS, 0);
    class_addmethod(k, as_method(rec_anything), "patcher", ARG_ATOMS, 0);
    class_addmethod(k, as_method(rec_anything), "int", ARG_ATOMS, 0);
    class_addmethod(k, as_method(rec_anything), "open", ARG_ATOMS, 0);
    class_addmethod(k, as_method(rec_anything), "samptype", ARG_ATOMS, 0);
    class_addmethod(k, as_method(rec_anything), "velkremote", ARG_ATOMS, 0);
    class_addmethod(k, as_method(rec_started), "ispatcherviewstarted", ARG_DIRECT, 0);
    class_addmethod(k, as_method(rec_audiopower), "audiopower", ARG_LONG, 0);
    class_addmethod(k, as_method(rec_velkstatus), "velkstatus", 0);
    class_addmethod(k, as_method(rec_remotemenu), "remotemenu", ARG_DIRECT, 0);
    class_addmethod(k, as_method(rec_synced), "synced_remote_index", ARG_DIRECT, 0);
    if (std::string(name) == "test_searchowner")
        class_addmethod(k, as_method(rec_performsearch), "performsearch", ARG_DIRECT, 0);
    // These attributes read the field at the given offset directly: a test sets the field and the
    // controls see it. The type word must match the field's C type, as "char" does for dspstate.
    auto add = [k](const char *attr, const char *type, size_t offset) {
        class_addattr(k, attr_offset_new(attr, gensym(type), 0, nullptr, nullptr, static_cast<long>(offset)));
    };
    add("gain", "float64", offsetof(recorder, gain));
    add("uniquename", "symbol", offsetof(recorder, uniquename));
    add("exclusivepatcher", "long", offsetof(recorder, exclusivepatcher));
    add("attr_dspstate", "char", offsetof(recorder, dspstate));
    add("attr_cpu", "float64", offsetof(recorder, cpu));
    add("running_fps", "float64", offsetof(recorder, fps));
    add("name", "symbol", offsetof(recorder, worldname));
    add("compilestatus", "long", offsetof(recorder, compilestatus));
    add("statusdesc", "symbol", offsetof(recorder, statusdesc));
    // Read through peak_get instead of an offset, since the values sit in a vector behind a lock.
    class_addattr(k, attribute_new("peakvalue", gensym("float64"), 0, as_method(peak_get), nullptr));
    class_register(gensym("nobox"), k);
    return k;
}

inline void *rec_new(symbol *s, long argc, atom *argv) {
    auto *x = static_cast<recorder *>(object_alloc(double_class(s->name)));
    // Set before the note at the end, which reads it. The fields are all filled by hand here, so a
    // new one needs its own line.
    x->name = s;
    x->gain = 0;
    x->started = 0;
    x->exclusivepatcher = 0;
    x->uniquename = gensym("");
    x->dspstate = 0;
    x->cpu = 0;
    x->fps = 0;
    x->worldname = gensym("");
    x->compilestatus = 0;
    x->statusdesc = gensym("");
    x->failopen = 0;
    x->lock = new std::mutex;
    x->peaks = new std::vector<double>;
    x->peakfails = 0;
    x->remotes = nullptr;
    x->synced = -1;
    note(x, "new" + (argc ? " " + atoms_text(argc, argv) : std::string()));
    return x;
}

// A double of that class, made as the controls make it.
inline recorder *make(const char *name, long argc = 0, atom *argv = nullptr) {
    // Registers the class first, since object_new_typed can only find it by name once that is
    // done.
    double_class(name);
    return static_cast<recorder *>(object_new_typed(gensym("nobox"), gensym(name), argc, argv));
}

// Compares whole lines: "dsp open" does not match a logged "dsp open foo".
inline bool heard_line(const std::string &line) {
    for (const auto &h : heard())
        if (h == line) return true;
    return false;
}

}  // namespace qor::test::engine
