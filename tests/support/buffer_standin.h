// A stand-in for the audio framework's sample buffers, as the array buffer
// boxes find them: the six buffer functions published in the value slots of
// "##buffer_ref_new##" and its siblings, and a buffer class answering
// "sizeinsamps" (frames, channels) and "dirty". A buffer keeps 32-bit
// interleaved samples; locking its samples holds its mutex, which a resize
// takes too, so the counts read while the samples are locked stay true.
//
// The functions, once published, stay published for the process (the boxes
// keep them); buffers are made and named by the tests.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "probe_objects.h"
#include "qor/qor.h"

namespace qor::test {

struct test_buffer {
    object ob;
    std::mutex *lock;
    std::vector<float> *samples;
    t_atom_long frames, channels;
    long dirty;     // "dirty" messages received
    long resizes;   // "sizeinsamps" messages received
    bool refuse_lock;
};

struct test_buffer_ref {
    object ob;
    symbol *name;
};

inline std::map<symbol *, test_buffer *> &test_buffers() {
    static std::map<symbol *, test_buffer *> m;
    return m;
}
inline std::mutex &test_buffers_lock() {
    static std::mutex m;
    return m;
}

inline void test_buffer_free(test_buffer *b) {
    delete b->lock;
    delete b->samples;
}

inline void test_buffer_sizeinsamps(test_buffer *b, t_atom_long frames, t_atom_long channels) {
    std::lock_guard<std::mutex> hold(*b->lock);
    ++b->resizes;
    // Storage of exactly the new size, so that a sample beyond it is outside
    // any allocation.
    std::vector<float> fresh(static_cast<std::size_t>(frames * channels), 0.0f);
    fresh.reserve(1);
    b->samples->swap(fresh);
    // The counts may be read without the lock (as the framework allows).
    __atomic_store_n(&b->frames, frames, __ATOMIC_RELEASE);
    __atomic_store_n(&b->channels, channels, __ATOMIC_RELEASE);
}

inline void test_buffer_dirty(test_buffer *b) { __atomic_add_fetch(&b->dirty, 1, __ATOMIC_RELAXED); }

inline qorclass *test_buffer_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_buffer", nullptr, as_method(test_buffer_free), sizeof(test_buffer), nullptr, 0);
        class_addmethod(k, as_method(test_buffer_sizeinsamps), "sizeinsamps", ARG_DIRECT, 0);
        class_addmethod(k, as_method(test_buffer_dirty), "dirty", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

inline qorclass *test_buffer_ref_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_buffer_ref", nullptr, nullptr, sizeof(test_buffer_ref), nullptr, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// The six functions.
inline object *standin_ref_new(object *, symbol *name) {
    auto *r = static_cast<test_buffer_ref *>(object_alloc(test_buffer_ref_class()));
    if (r) r->name = name;
    return &r->ob;
}
inline object *standin_ref_getobject(object *ref) {
    std::lock_guard<std::mutex> hold(test_buffers_lock());
    auto it = test_buffers().find(reinterpret_cast<test_buffer_ref *>(ref)->name);
    return it == test_buffers().end() ? nullptr : &it->second->ob;
}
inline t_atom_long standin_framecount(object *b) {
    return __atomic_load_n(&reinterpret_cast<test_buffer *>(b)->frames, __ATOMIC_ACQUIRE);
}
inline t_atom_long standin_channelcount(object *b) {
    return __atomic_load_n(&reinterpret_cast<test_buffer *>(b)->channels, __ATOMIC_ACQUIRE);
}
inline float *standin_locksamples(object *o) {
    auto *b = reinterpret_cast<test_buffer *>(o);
    if (b->refuse_lock) return nullptr;
    b->lock->lock();
    return b->samples->data();
}
inline void standin_unlocksamples(object *o) { reinterpret_cast<test_buffer *>(o)->lock->unlock(); }

inline void publish_buffer_functions() {
    gensym("##buffer_ref_new##")->binding = reinterpret_cast<void *>(standin_ref_new);
    gensym("##buffer_ref_getobject##")->binding = reinterpret_cast<void *>(standin_ref_getobject);
    gensym("##buffer_getframecount##")->binding = reinterpret_cast<void *>(standin_framecount);
    gensym("##buffer_getchannelcount##")->binding = reinterpret_cast<void *>(standin_channelcount);
    gensym("##buffer_locksamples##")->binding = reinterpret_cast<void *>(standin_locksamples);
    gensym("##buffer_unlocksamples##")->binding = reinterpret_cast<void *>(standin_unlocksamples);
}

// A named buffer for a scope.
struct buffer_standin {
    test_buffer *b;
    symbol *name;

    buffer_standin(const char *n, t_atom_long frames, t_atom_long channels) : name(gensym(n)) {
        publish_buffer_functions();
        b = static_cast<test_buffer *>(object_alloc(test_buffer_class()));
        b->lock = new std::mutex;
        b->samples = new std::vector<float>(static_cast<std::size_t>(frames * channels), 0.0f);
        b->samples->reserve(1);  // locking an empty buffer still gives storage
        b->frames = frames;
        b->channels = channels;
        b->dirty = b->resizes = 0;
        b->refuse_lock = false;
        std::lock_guard<std::mutex> hold(test_buffers_lock());
        test_buffers()[name] = b;
    }
    ~buffer_standin() {
        {
            std::lock_guard<std::mutex> hold(test_buffers_lock());
            test_buffers().erase(name);
        }
        freeobject(&b->ob);
    }
    buffer_standin(const buffer_standin &) = delete;
    buffer_standin &operator=(const buffer_standin &) = delete;

    float &at(t_atom_long frame, t_atom_long channel) {
        return (*b->samples)[static_cast<std::size_t>(frame * b->channels + channel)];
    }
    std::vector<float> samples() const { return *b->samples; }
};

}  // namespace qor::test
