// The Audio category's doubles: sound-file players, an audio output and a
// position sampler that note what they are sent, a results view that notes
// its preview row and progress, the option widgets as value boxes, and a
// fixture that registers the test's copy of the category over an index of
// sound files in a scratch folder.
#pragma once

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "browser_owner_fixture.h"
#include "content/browser/categories/audio_category.h"
#include "content/browser/categories/category_shared.h"
#include "content/database/browser_model.h"
#include "content/database/file_index.h"
#include "test_support.h"

namespace qor::test::audio {

// Replaces the engine boxes, the results view and the option widgets with small recorders, so a
// test can drive the category and then read what it sent. Engine boxes write into one process-wide
// log behind a mutex, while the view and the value boxes keep their latest values. A user's change
// enters through valuebox_change, whose notification carries it to the listeners; results come
// back through take_heard, the view's fields and state(). Classes are registered once, but folder,
// index, settings and log are prepared for each case before the owner is made.
inline std::mutex &heard_lock() {
    static std::mutex m;
    return m;
}
// Hands out the log without locking it: the caller must hold heard_lock(), as note and take_heard
// do.
inline std::vector<std::string> &heard() {
    static std::vector<std::string> log;
    return log;
}
inline void note(const std::string &what) {
    std::lock_guard<std::mutex> g(heard_lock());
    heard().push_back(what);
}
// Swaps the log out under the lock, so a message is returned by one call only and the log is empty
// afterwards. A test that wants the messages of one step takes the log before that step.
inline std::vector<std::string> take_heard() {
    std::lock_guard<std::mutex> g(heard_lock());
    std::vector<std::string> out;
    out.swap(heard());
    return out;
}

// An engine object: outlets as the real one has them, every message noted
// under its name.
struct t_engine {
    // First member, because the pointer from object_alloc is used both as an object and as a
    // t_engine.
    object ob;
    symbol *name;
};

// A 1 sent to the output is noted as "dac~ int 1". The player's entry starts with its longer name,
// such as "sfplay~ stereo int 1".
inline void engine_int(t_engine *x, t_atom_long n) { note(std::string(x->name->name) + " int " + std::to_string(n)); }
inline void engine_anything(t_engine *x, symbol *s, long argc, atom *argv) {
    std::string text = std::string(x->name->name) + " " + s->name;
    // Only symbol arguments reach the log; numbers are left out. "open" with the symbol mono.wav
    // and a 3 sent to a one-channel player is noted as "sfplay~ mono open mono.wav".
    for (long i = 0; i < argc; ++i)
        if (atom_gettype(argv + i) == ATOM_SYM) text += std::string(" ") + atom_getsym(argv + i)->name;
    note(text);
}

// One constructor serves all engine names: the symbol it is called with picks the class, the
// outlets and the logged name. The class must already be registered in "box", which
// register_engine does.
inline void *engine_new(symbol *s, long argc, atom *argv) {
    static std::map<symbol *, qorclass *> classes;
    auto *x = static_cast<t_engine *>(object_alloc(classes[s] = class_findbyname(gensym("box"), s, nullptr)));
    if (!x) return nullptr;
    long outlets = 1;
    std::string name = s->name;
    if (s == gensym("sfplay~")) {
        // The first argument is the channel count, one if it is missing. With 2 the player gets
        // four outlets and the name "sfplay~ stereo"; every other count is logged as mono, so 4
        // gives six outlets under "sfplay~ mono".
        const long channels = argc > 0 ? atom_getlong(argv) : 1;
        outlets = channels + 2;
        name += channels == 2 ? " stereo" : " mono";
    } else if (s == gensym("dac~")) {
        outlets = 0;
        inlet_new(x, nullptr);
    }
    // Turned into a symbol because the local string is gone once the constructor returns, while
    // the handlers read the name later.
    x->name = gensym(name.c_str());
    for (long i = 0; i < outlets; ++i) outlet_new(x, nullptr);
    return x;
}

// The name is displaced in "box" before the double is registered under it, so engine_new's lookup
// finds the double.
inline void register_engine(const char *name) {
    qor::test::displace_class("box", name);
    qorclass *c = class_new(name, as_method(engine_new), nullptr, sizeof(t_engine), nullptr, ARG_ATOMS, 0);
    class_addmethod(c, as_method(engine_int), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(engine_anything), "anything", ARG_ATOMS, 0);
    class_register(gensym("box"), c);
}

// A box that keeps values: the number box, the check boxes, the range
// slider and the labels.
struct t_valuebox {
    t_jbox b;
    // A pointer, since object_alloc hands out plain memory in which no vector has been
    // constructed. valuebox_new makes it and valuebox_free deletes it.
    std::vector<atom> *values;
    symbol *text;
};

inline constexpr long kValueBoxFlags = JBOX_COLOR;

// An interface box: the box is its own object.
inline t_jbox *own_box_new(qorclass *c, long flags, long argc, atom *argv) {
    auto *b = static_cast<t_jbox *>(object_alloc(c));
    if (jbox_new(b, flags, argc, argv) != 0) {
        object_free(b);
        return nullptr;
    }
    b->b_firstin = &b->b_ob;
    jbox_ready(b);
    return b;
}

// The caller gets its own copy of the atoms and must free it. With no values the count is 0 and
// the atom pointer is left untouched, so a caller that frees it must start it at null.
inline t_qor_err valuebox_getvalueof(t_valuebox *x, long *ac, atom **av) {
    if (x->values->empty()) {
        *ac = 0;
        return 0;
    }
    *av = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(sizeof(atom) * x->values->size())));
    for (size_t i = 0; i < x->values->size(); ++i) (*av)[i] = (*x->values)[i];
    *ac = static_cast<long>(x->values->size());
    return 0;
}
// "set": values, or (one symbol) the text a comment shows.
inline void valuebox_set(t_valuebox *x, symbol *, long argc, atom *argv) {
    // A single symbol changes the text and keeps the values; anything else replaces the values,
    // and an empty list clears them. No "modified" goes out from here, so setting a value from the
    // program does not look like a user's change.
    if (argc == 1 && atom_gettype(argv) == ATOM_SYM) {
        x->text = atom_getsym(argv);
        return;
    }
    x->values->assign(argv, argv + argc);
}
inline void valuebox_free(t_valuebox *x) {
    delete x->values;
    jbox_free(&x->b);
}
// The user changes the value: stored, then "modified" to the listeners.
inline void valuebox_change(object *box, std::vector<double> v) {
    // The cast is unchecked: the box must be one made by valuebox_new.
    auto *x = reinterpret_cast<t_valuebox *>(box);
    x->values->clear();
    for (double d : v) {
        atom a;
        atom_setfloat(&a, d);
        x->values->push_back(a);
    }
    // Sent only after all values are stored, so a listener that answers by asking for the value
    // gets the new one.
    object_notify(box, gensym("modified"), nullptr);
}
// Gives -1 both for a null box and for a box without values, so a stored -1 cannot be told from
// either.
inline double valuebox_first(object *box) {
    auto *x = reinterpret_cast<t_valuebox *>(box);
    return x && !x->values->empty() ? atom_getfloat(x->values->data()) : -1;
}
inline std::string valuebox_text(object *box) {
    auto *x = reinterpret_cast<t_valuebox *>(box);
    return x && x->text ? x->text->name : "";
}

// Declared ahead because the class needs its constructor and the constructor asks for its class.
inline void *valuebox_new(symbol *s, long argc, atom *argv);
inline qorclass *valuebox_class(const char *name) {
    static std::map<std::string, qorclass *> classes;
    // A reference into the map, so the class made below is kept there and the next call with this
    // name skips the registration.
    qorclass *&c = classes[name];
    if (!c) {
        qor::test::displace_class("box", name);
        c = class_new(name, as_method(valuebox_new), as_method(valuebox_free), sizeof(t_valuebox), nullptr, ARG_ATOMS,
                      0);
        c->flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(c, kValueBoxFlags);
        class_addmethod(c, as_method(valuebox_getvalueof), "getvalueof", ARG_DIRECT, 0);
        class_addmethod(c, as_method(valuebox_set), "set", ARG_ATOMS, 0);
        class_addattr(c, attr_offset_new("text", gensym("symbol"), 0, nullptr, nullptr, offsetof(t_valuebox, text)));
        class_register(gensym("box"), c);
    }
    return c;
}
inline void *valuebox_new(symbol *s, long argc, atom *argv) {
    auto *x = reinterpret_cast<t_valuebox *>(own_box_new(valuebox_class(s->name), kValueBoxFlags, argc, argv));
    if (!x) return nullptr;
    x->values = new std::vector<atom>;
    x->text = gensym("");
    t_dictionary *d = argc > 0 && atom_gettype(argv) == ATOM_OBJ ? reinterpret_cast<t_dictionary *>(atom_getobj(argv))
                                                                 : nullptr;
    // Stays null when the dictionary has no "text", which leaves the empty symbol set above; the
    // text is therefore never null after construction.
    symbol *text = nullptr;
    if (d && dictionary_getsym(d, gensym("text"), &text) == 0 && text) x->text = text;
    return x;
}

// The results view: its preview row and progress.
struct t_view {
    object ob;
    // Atomic so that a test may read them while another thread writes.
    std::atomic<long> row, on, progress_calls;
    std::atomic<double> progress;
};
inline void view_setactivepreviewrow(t_view *x, long row, long on) {
    x->row = row;
    x->on = on;
}
inline void view_setactivepreviewprogress(t_view *x, double f) {
    // Stored before the count goes up, so a reader that sees the new count sees this progress or a
    // later one.
    x->progress = f;
    ++x->progress_calls;
}
inline qorclass *view_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("test149_resultsview", nullptr, nullptr, sizeof(t_view), nullptr, 0, 0);
        class_addmethod(k, as_method(view_setactivepreviewrow), "setactivepreviewrow", ARG_DIRECT, 0);
        class_addmethod(k, as_method(view_setactivepreviewprogress), "setactivepreviewprogress", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}
// The caller owns the view and frees it with object_free.
inline t_view *view_new() {
    auto *v = static_cast<t_view *>(object_alloc(view_class()));
    // Start marks that differ from 0, so a check can tell a field nobody has set from a row or a
    // progress of 0.
    v->row = -2;
    v->on = -2;
    v->progress = -1;
    v->progress_calls = 0;
    return v;
}

class audio_test : public browser_owner_test {
protected:
    static void SetUpTestSuite() {
        // The static runs its initializer once per process, so the classes are not registered
        // again if another suite shares this function.
        static const bool once = [] {
            for (const char *n : {"sfplay~", "dac~", "snapshot~"}) register_engine(n);
            for (const char *n : {"flonum", "radiogroup", "rslider", "comment"}) valuebox_class(n);
            for (const char *n : {"audio_categoryowner"}) displace_class("nobox", n);
            displace_class("box", "bbbang");
            audio_categoryowner_initclass();
            return true;
        }();
        (void)once;
    }
    void SetUp() override {
        browser_owner_test::SetUp();
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = scratch_folder(std::string("audio149-") + info->name());
        char name[QOR_PATH_CHARS];
        ASSERT_EQ(path_frompathname(root_.c_str(), &folder_, name), 0);
        path_addpath(folder_, 0, 0);
        for (const char *f : {"mono.wav", "stereo.wav", "multi.wav", "broken.wav"})
            std::ofstream(root_ + "/" + f) << "RIFF";
        // Rebuilt after the files are written and the folder is added, so that lookups by name can
        // find them.
        path_freecache();
        path_buildcache();
        qor::content::audio_category_services_get().sndfile_info = [](const char *file, t_path,
                                                                      qor::content::sndfile_details *out) -> long {
            const std::string f = file;
            // The last number divided by the first gives 3 for mono.wav, 0.05 for stereo.wav and
            // 125 for multi.wav. Every other name, broken.wav among them, is answered with -1 and
            // leaves the details untouched.
            if (f == "mono.wav") *out = {44100, 1, 2, 44100 * 3};
            else if (f == "stereo.wav") *out = {48000, 2, 3, 48000 / 20};
            else if (f == "multi.wav") *out = {44100, 4, 4, 44100 * 125};
            else return -1;
            return 0;
        };
        // Each case starts with the switches as a new user has them.
        preferences_setchar("audiobrowser_factorycontent", 1);
        preferences_setchar("audiobrowser_useduration", 0);
        qor::content::audio_category_restart();
        take_heard();
    }
    void TearDown() override {
        // The owner goes first, while the index and the folder it worked with still exist. It is
        // null here if the case never asked for it or freed it and cleared the pointer itself.
        if (owner_) object_free(owner_);
        owner_ = nullptr;
        qor::content::audio_category_services_get().sndfile_info = nullptr;
        qor::content::file_index_clear();
        if (folder_) path_removepath(folder_);
        path_freecache();
        browser_owner_test::TearDown();
    }
    // Made on the first call, so a case can still change settings before it. Later calls return
    // the same owner, and state() also creates it if needed.
    object *owner() {
        if (!owner_) {
            atom a[2];
            atom_setsym(a, gensym("browser_audio"));
            atom_setsym(a + 1, gensym("box"));
            owner_ = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("audio_categoryowner"), 2, a));
        }
        return owner_;
    }
    qor::content::audio_owner_view state() { return qor::content::audio_categoryowner_state(owner()); }

    std::string root_;
    t_path folder_ = 0;
    object *owner_ = nullptr;
};

}  // namespace qor::test::audio
