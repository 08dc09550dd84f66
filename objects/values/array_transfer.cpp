// array.tobuffer and array.frombuffer: arrays written into and read from the
// sample buffers of the audio framework. The framework is not linked: its
// six buffer functions are found at run time in the value slots of their
// symbols, once the framework has published them.
//
// Samples are 32-bit floats, the channels of a frame interleaved. Every
// position is computed in 64-bit arithmetic from the counts read while the
// samples are locked, and checked against them: no attribute value makes a
// write or a read leave the buffer.
#include <atomic>
#include <cstdint>
#include <vector>

#include "objects/values/array_family.h"

using qor::kernel::as_method;
using qor::kernel::fn_cast;
using namespace qor::objects::values;
using namespace qor::objects::values::family;

namespace {

// Copies numbers between a box's arrays and an audio buffer, in one direction per class, with both
// classes sharing one struct and one constructor. A bang first calls resolve for the framework
// functions, then opens a buffer_ref for that bang, takes the box lock and finally the sample
// lock; sizes are trusted after that last step. tobuffer_write may resize the buffer and rerun
// itself on the main thread, while frombuffer_bang builds a flat array or one array per channel.
// Outlets are used after the box lock is released. register_array_buffer ties the struct's fields
// to attributes by offset.
qorclass *g_tobuffer = nullptr, *g_frombuffer = nullptr;

// The framework's buffer functions.
using ref_new_fn = object *(*)(object *box, symbol *name);
using ref_getobject_fn = object *(*)(object *ref);
using count_fn = t_atom_long (*)(object *buffer);
using lock_fn = float *(*)(object *buffer);
using unlock_fn = void (*)(object *buffer);

// A typed local copy that resolve fills, so the rest of a bang calls through plain pointers
// instead of casting the shared slots each time.
struct buffer_functions {
    ref_new_fn ref_new;
    ref_getobject_fn ref_getobject;
    count_fn framecount, channelcount;
    lock_fn lock;
    unlock_fn unlock;
};

// The order is a contract: resolve casts slot 0 to ref_new, slot 1 to ref_getobject and so on up
// to slot 5. Reordering names here without changing those casts would call a function through the
// wrong signature.
constexpr const char *kFunctionNames[6] = {"##buffer_ref_new##",      "##buffer_ref_getobject##",
                                           "##buffer_getframecount##", "##buffer_getchannelcount##",
                                           "##buffer_locksamples##",   "##buffer_unlocksamples##"};
// Shared by the boxes of both classes. A slot is null until its function is found and is not
// cleared afterwards, so a later bang looks up just the missing ones.
std::atomic<void *> g_functions[6];

// The six functions, each kept once found; false (after the error) while
// any is missing. An object a patch bound to one of the names (a receive)
// is not the function.
bool resolve(object *x, buffer_functions &f) {
    // The loop doesn't stop at the first missing name, so whatever is found on a failed attempt is
    // already stored for the next bang.
    bool all = true;
    for (int i = 0; i < 6; ++i) {
        if (!g_functions[i].load(std::memory_order_acquire))
            if (void *p = qor::kernel::bound_function<void *>(kFunctionNames[i]))
                g_functions[i].store(p, std::memory_order_release);
        all = all && g_functions[i].load(std::memory_order_acquire);
    }
    if (!all) {
        object_error(x, "can't resolve Vyx methods");
        return false;
    }
    f.ref_new = reinterpret_cast<ref_new_fn>(g_functions[0].load());
    f.ref_getobject = reinterpret_cast<ref_getobject_fn>(g_functions[1].load());
    f.framecount = reinterpret_cast<count_fn>(g_functions[2].load());
    f.channelcount = reinterpret_cast<count_fn>(g_functions[3].load());
    f.lock = reinterpret_cast<lock_fn>(g_functions[4].load());
    f.unlock = reinterpret_cast<unlock_fn>(g_functions[5].load());
    return true;
}

// One layout serves both classes. The fields from buffername to resize are attribute storage
// reached through offsetof in register_array_buffer, so changing a field's type means changing the
// type name in its row as well.
struct t_buffer_box {
    object ob;
    char direction;  // 1 reading, 0 writing
    symbol *buffername;
    // A negative framelength or channelcount means as many as there are; the other two are
    // zero-based positions in the buffer.
    t_atom_long frameoffset, framelength, channelstart, channelcount;
    char flatsinglechannel, resize;
    void *count_outlet;
};

// A buffer reference for one bang, freed at the end of the scope.
struct buffer_ref {
    object *ref = nullptr;
    object *buffer = nullptr;
    buffer_ref(const buffer_functions &f, t_buffer_box *x) {
        // With no name there is nothing to refer to: both pointers stay null, and callers test
        // buffer before doing anything else.
        if (!x->buffername || !x->buffername->name[0]) return;
        ref = f.ref_new(&x->ob, x->buffername);
        // A reference can exist while its buffer does not. ref is then still freed by the
        // destructor, though buffer is null.
        buffer = ref ? f.ref_getobject(ref) : nullptr;
    }
    ~buffer_ref() {
        if (ref) object_free(ref);
    }
    // A copy would hold the same ref and free it a second time.
    buffer_ref(const buffer_ref &) = delete;
    buffer_ref &operator=(const buffer_ref &) = delete;
};

void *buffer_new(symbol *s, long ac, atom *av) {
    // Symbols are unique per string, so comparing pointers is enough to tell which of the two
    // names created the box.
    const bool reading = s == gensym("array.frombuffer");
    qorclass *c = reading ? g_frombuffer : g_tobuffer;
    auto *x = c ? static_cast<t_buffer_box *>(object_alloc(c)) : nullptr;
    if (!x) return nullptr;
    x->count_outlet = intout(x);
    setup_box(&x->ob, false);
    x->direction = reading ? 1 : 0;
    // Defaults come before the arguments are read, so typed-in values replace them and untouched
    // attributes keep them.
    x->buffername = gensym("");
    x->frameoffset = 0;
    x->framelength = -1;
    x->channelstart = 0;
    x->channelcount = -1;
    x->flatsinglechannel = 0;
    x->resize = 0;
    ac = list_count(ac, av);
    // The attribute helpers take a short count, so longer argument lists are cut at 32767 rather
    // than wrapping to a negative number. plain is the number of arguments ahead of the first
    // attribute.
    const long plain = ac > 0 ? attr_args_offset(static_cast<short>(ac > 32767 ? 32767 : ac), av) : 0;
    if (plain > 0 && av[0].type == ATOM_SYM) x->buffername = av[0].value.w_sym;
    // Runs after the plain argument is stored, so an explicit buffername attribute wins over a
    // leading symbol.
    attr_args_process(x, static_cast<short>(ac > 32767 ? 32767 : ac), av);
    return x;
}

// --- Writing -------------------------------------------------------------------------------------

struct input_lengths {
    t_atom_long frames = 0;  // F
    t_atom_long needed_frames = 0, needed_channels = 0;
    bool multichannel = false;
    bool sizes_fit = true;  // the needed sizes are representable
};

// Returns null for anything but an array object, which lets callers use it both as a test and as a
// cast.
t_atomarray *nested(const atom &a) {
    return a.type == ATOM_OBJ && is_array(a.value.w_obj) ? reinterpret_cast<t_atomarray *>(a.value.w_obj) : nullptr;
}

// Works out how much the input would occupy, counted from the start of the buffer. Returns false,
// after an error, just for a malformed multichannel input; sizes that are too large are reported
// through sizes_fit instead, because they matter only when resizing. The caller must hold the box
// lock, as the atoms are read in place.
bool input_lengths_of(t_buffer_box *x, t_atomarray *in, input_lengths &r) {
    const t_atom_long given = x->framelength;
    r.frames = given >= 0 ? given : in->count;
    t_atom_long channels = 1;
    // The first element decides the format. If it is a number, the input is one channel, and an
    // array further along is written as 0.0 by sample_of; if it is an array, each other element
    // must be one too.
    if (in->count > 0 && nested(in->atoms[0])) {
        r.multichannel = true;
        r.frames = 0;
        for (t_atom_long i = 0; i < in->count; ++i) {
            t_atomarray *a = nested(in->atoms[i]);
            if (!a) {
                object_error(&x->ob, "bad format of input array, only values or arrays are permitted");
                return false;
            }
            // The longest channel sets the frame count: lengths 3 and 5 give 5. An explicit
            // framelength overrides that on the next line.
            if (i == 0 || a->count > r.frames) r.frames = a->count;
            if (given >= 0) r.frames = given;
        }
        channels = in->count;
    }
    const t_atom_long n = given >= 0 ? given : r.frames;
    // Offsets count towards the size. Offset 100 with 50 frames, and channel start 1 with 2
    // arrays, need 150 frames by 3 channels. The sign tests come first, and an overflow ends the
    // chain.
    r.sizes_fit = x->frameoffset >= 0 && x->channelstart >= 0 &&
                  !__builtin_add_overflow(x->frameoffset, n, &r.needed_frames) &&
                  !__builtin_add_overflow(channels, x->channelstart, &r.needed_channels);
    t_atom_long samples = 0;
    // Each factor can fit while the product does not, so the product is checked separately and
    // limited to 2^40 samples. For 150 by 3 it is 450.
    r.sizes_fit = r.sizes_fit && !__builtin_mul_overflow(r.needed_frames, r.needed_channels, &samples) &&
                  samples <= (t_atom_long{1} << 40);
    return true;
}

float sample_of(const atom &a) {
    if (a.type == ATOM_LONG) return static_cast<float>(a.value.w_long);
    if (a.type == ATOM_FLOAT) return static_cast<float>(a.value.w_float);
    // Symbols and objects become silence instead of stopping the write.
    return 0.0f;
}

// Writes n atoms to one channel from the box's frame offset on (w frames
// at most), within a buffer of `frames` frames of `channels` channels.
void write_channel(float *samples, t_atom_long channels, t_atom_long offset, t_atom_long channel, const atom *av,
                   t_atom_long n, t_atom_long w) {
    // A short array leaves the rest of its range untouched: 4 atoms with w = 10 write 4 frames,
    // and the other 6 keep their old samples.
    const t_atom_long count = n < w ? n : w;
    // Interleaving puts frame f of a channel at f * channels + channel. In a stereo buffer, offset
    // 2 and channel 1 start at index 5 and advance by 2.
    for (t_atom_long f = 0; f < count; ++f) samples[(offset + f) * channels + channel] = sample_of(av[f]);
}

void tobuffer_deferred(t_buffer_box *x, symbol *, short, atom *);

// One write; the result goes out of the integer outlet unless `quiet`
// (the buffer is gone when a deferred write runs) or the write moved to
// the main thread.
void tobuffer_write(t_buffer_box *x, bool deferred) {
    buffer_functions f;
    if (!resolve(&x->ob, f)) return;
    t_atom_long result = 0;
    {
        buffer_ref b(f, x);
        if (!b.buffer) {
            if (!deferred) outlet_int(x->count_outlet, 0);
            return;
        }
        // These counts serve the resize decision alone; the write reads them again under the
        // sample lock.
        const t_atom_long frames_before = f.framecount(b.buffer), channels_before = f.channelcount(b.buffer);
        // Held while the input is measured and copied, so the lengths found by input_lengths_of
        // still describe the atoms being written.
        locked l(&x->ob);
        t_atomarray *in = l.in(0);
        input_lengths len;
        if (in && input_lengths_of(x, in, len)) {
            bool go = true;
            // A buffer that already has the needed size is not resized, which also lets the
            // deferred second run go straight to writing if the size has been applied.
            if (x->resize && (len.needed_frames != frames_before || len.needed_channels != channels_before)) {
                if (!len.sizes_fit) {
                    object_error(&x->ob, "a buffer of %lld frames and %lld channels is too large; not resized",
                                 static_cast<long long>(len.needed_frames),
                                 static_cast<long long>(len.needed_channels));
                    go = false;
                } else {
                    object_method(b.buffer, gensym("sizeinsamps"), len.needed_frames, len.needed_channels);
                    // Off the main thread the write is not continued after the resize request. The
                    // box is unlocked and the whole operation is queued for the main thread, where
                    // input and sizes are measured afresh; that run sends the result, so nothing
                    // goes out here.
                    if (!systhread_ismainthread()) {
                        l.unlock();
                        defer(x, as_method(tobuffer_deferred), nullptr, 0, nullptr);
                        return;
                    }
                }
            }
            if (go) {
                float *samples = f.lock(b.buffer);
                if (!samples) {
                    object_method(b.buffer, gensym("dirty"));
                } else {
                    // The counts under the lock: the buffer may have been resized meanwhile.
                    const t_atom_long frames = f.framecount(b.buffer), channels = f.channelcount(b.buffer);
                    const t_atom_long n = x->framelength >= 0 ? x->framelength : len.frames;
                    bool ok = true;
                    // Writing zero frames is valid wherever the offsets point: no error is raised,
                    // no sample changes and the result is still 1.
                    if (n != 0) {
                        // Offset 0 is accepted even for a buffer with no frames, so an empty
                        // buffer is not an error; the test before the copy then skips it. Channel
                        // start follows the same rule.
                        if (x->frameoffset < 0 || (x->frameoffset != 0 && x->frameoffset >= frames)) {
                            object_error(&x->ob, "bad offset, buffer is too short");
                            ok = false;
                        }
                        if (x->channelstart < 0 || (x->channelstart != 0 && x->channelstart >= channels)) {
                            object_error(&x->ob, "bad channel start, buffer is too short");
                            ok = false;
                        }
                    }
                    if (ok && frames > 0 && channels > 0 && x->frameoffset >= 0 && x->frameoffset < frames &&
                        x->channelstart >= 0 && x->channelstart < channels) {
                        // Data past the end is dropped. With 100 frames, offset 90 and n = 20,
                        // room is 10 and so w is 10.
                        const t_atom_long room = frames - x->frameoffset;
                        const t_atom_long w = n <= room ? n : room;
                        if (len.multichannel) {
                            // Surplus channels are dropped too: three arrays starting at channel 1
                            // of a stereo buffer write just the first one.
                            for (t_atom_long i = 0; i < in->count && x->channelstart + i < channels; ++i) {
                                // Needs no null test, because input_lengths_of has rejected a
                                // multichannel input with a non-array element.
                                t_atomarray *a = nested(in->atoms[i]);
                                write_channel(samples, channels, x->frameoffset, x->channelstart + i, a->atoms,
                                              a->count, w);
                            }
                        } else {
                            write_channel(samples, channels, x->frameoffset, x->channelstart, in->atoms, in->count,
                                          w);
                        }
                    }
                    // The samples are unlocked before the dirty message, so whoever reacts to it
                    // does not find them still locked by this write.
                    f.unlock(b.buffer);
                    if (ok) {
                        object_method(b.buffer, gensym("dirty"));
                        result = 1;
                    }
                }
            }
        }
    }
    // Sent after the inner scope has ended, so the box lock and the buffer reference are gone
    // before objects downstream run and possibly bang this box again.
    outlet_int(x->count_outlet, result);
}

// Gives the write the argument list defer passes, and marks the run as deferred.
void tobuffer_deferred(t_buffer_box *x, symbol *, short, atom *) { tobuffer_write(x, true); }

void tobuffer_bang(t_buffer_box *x) { tobuffer_write(x, false); }

// --- Reading -------------------------------------------------------------------------------------

void frombuffer_bang(t_buffer_box *x) {
    buffer_functions f;
    if (!resolve(&x->ob, f)) return;
    buffer_ref b(f, x);
    if (!b.buffer) return;
    // Declared outside the locked scope because the channel count is sent after it.
    t_atom_long k = 0;
    {
        locked l(&x->ob);
        t_atomarray *out = l.out(0);
        if (!out) return;
        float *samples = f.lock(b.buffer);
        // The counts under the lock: the buffer may be resized at any time.
        const t_atom_long frames = f.framecount(b.buffer), channels = f.channelcount(b.buffer);
        bool bad = false;
        // As for writing, offset 0 passes for an empty buffer. Passing this test guarantees offset
        // <= frames, which keeps the frame count computed below from going negative.
        if (x->frameoffset < 0 || (x->frameoffset != 0 && x->frameoffset >= frames)) {
            object_error(&x->ob, "bad frame offset");
            bad = true;
        }
        if (x->channelstart < 0 || (x->channelstart != 0 && x->channelstart >= channels)) {
            object_error(&x->ob, "bad channel start");
            bad = true;
        }
        if (bad || frames < 0 || channels < 0) {
            // Each way out after the lock must unlock, but just when samples were obtained. A bad
            // range sends nothing from either outlet.
            if (samples) f.unlock(b.buffer);
            return;
        }
        k = x->channelcount >= 0 ? x->channelcount : channels;
        // Requests are cut to what exists: 4 channels from start 1 with channelcount -1 give k =
        // 4, then 3.
        if (k > channels - x->channelstart) k = channels - x->channelstart;
        t_atom_long n = x->framelength >= 0 ? x->framelength : frames;
        // Likewise for frames: 1000 frames from offset 900 with framelength -1 give n = 1000, then
        // 100.
        if (n > frames - x->frameoffset) n = frames - x->frameoffset;
        // Tests the clamped k, so asking for 2 channels when a single one remains also gives a
        // flat array if the attribute is on.
        const bool flat = k == 1 && x->flatsinglechannel;
        bool ok = false;
        if (!samples || k <= 0) {
            // With no samples or no channels the output becomes an empty array, so a previous
            // result is not sent again.
            result_storage(&x->ob, out, 0, "array.frombuffer", &ok);
        } else if (flat) {
            atom *dst = result_storage(&x->ob, out, n, "array.frombuffer", &ok);
            for (t_atom_long i = 0; ok && i < n; ++i)
                atom_setfloat(&dst[i], samples[(x->frameoffset + i) * channels + x->channelstart]);
        } else if (result_fits(&x->ob, n, "array.frombuffer")) {
            // The outer array has one slot per channel: 2 channels of 3 frames give two arrays of
            // 3 numbers each.
            atom *dst = result_storage(&x->ob, out, k, "array.frombuffer", &ok);
            // One scratch column is refilled for each channel, which works because atomarray_new
            // copies the atoms it is given.
            std::vector<atom> column(static_cast<std::size_t>(n));
            for (t_atom_long c = 0; ok && c < k; ++c) {
                for (t_atom_long i = 0; i < n; ++i)
                    atom_setfloat(&column[static_cast<std::size_t>(i)],
                                  samples[(x->frameoffset + i) * channels + x->channelstart + c]);
                // If an inner array can't be created, its slot is set to 0, so the result holds no
                // uninitialised atom and the channel positions stay aligned.
                t_atomarray *one = atomarray_new(static_cast<long>(n), column.data());
                if (one)
                    atom_setobj(&dst[c], one);
                else
                    atom_setlong(&dst[c], 0);
            }
        }
        if (samples) f.unlock(b.buffer);
    }
    // The count goes out before the array, following the right-to-left outlet order, so a receiver
    // knows it when the array arrives.
    outlet_int(x->count_outlet, k);
    send_array_outlet(&x->ob, 0);
}

void buffer_assist(t_buffer_box *x, void *, long io, long index, char *s) {
    if (x->direction) {
        if (io == assist_inlet)
            write_name(s, "messages in");
        else
            write_name(s, index == 0 ? "array out" : "channel count out");
    } else {
        write_name(s, io == assist_inlet ? "array, messages in" : "bang on successful buffer write");
    }
}

// One attribute as a table row. type must match the field at offset, def and order are passed as
// text, and min is read just when min_given is true.
struct attribute_row {
    const char *name, *type;
    long offset;
    const char *style, *label, *def, *order;
    bool min_given;
    double min;
};

void add_attributes(qorclass *c, std::initializer_list<attribute_row> rows) {
    // declare may have returned null; skipping here lets registration run on without testing after
    // each call.
    if (!c) return;
    for (const attribute_row &r : rows) {
        add_attribute(c, r.name, r.type, r.offset, r.style, r.label, r.def);
        if (r.min_given)
            if (object *a = class_attr_get(c, gensym(r.name))) attr_addfilter_clip(a, r.min, 0, 1, 0);
        class_attr_addattr_parse(c, r.name, "order", gensym("long"), 0, r.order);
    }
}

}  // namespace

namespace qor::objects::values {

void register_array_buffer() {
    // The attributes both boxes have, with the word for their direction.
    auto shared = [](qorclass *c, const char *framelength_label, const char *channelstart_label) {
        // The lambda exists because two labels differ between the classes; the four rows are
        // otherwise identical and occupy orders 1 to 4, so the rows particular to a class start at
        // 5.
        add_attributes(c, {
                              {"buffername", "symbol", offsetof(t_buffer_box, buffername), nullptr, "Buffer Name", "",
                               "1", false, 0},
                              {"frameoffset", "long", offsetof(t_buffer_box, frameoffset), nullptr,
                               "Frame Offset into Buffer", "0", "2", true, 0},
                              {"framelength", "long", offsetof(t_buffer_box, framelength), nullptr, framelength_label,
                               "-1", "3", true, -1},
                              {"channelstart", "long", offsetof(t_buffer_box, channelstart), nullptr,
                               channelstart_label, "0", "4", true, 0},
                          });
    };
    qorclass *c = declare({"array.tobuffer", as_method(buffer_new), nullptr, sizeof(t_buffer_box), args::atoms, 1, 0,
                           as_method(tobuffer_bang)});
    shared(c, "Number of Frames to Write To Buffer", "First Channel in Buffer To Write");
    add_attributes(c, {{"resize", "char", offsetof(t_buffer_box, resize), "onoff", "Resize Buffer To Fit Data", "0",
                        "5", false, 0}});
    // buffer_new allocates from g_tobuffer and returns null while it is null, so no box can be
    // created before this point.
    finish(g_tobuffer, c, as_method(buffer_assist));

    // This box has no array input, so the value messages are switched off and bang is what
    // triggers a read.
    const long no_input = ARRAYOBJ_NO_INT | ARRAYOBJ_NO_FLOAT | ARRAYOBJ_NO_LIST | ARRAYOBJ_NO_ANYTHING |
                          ARRAYOBJ_NO_DICTIONARY | ARRAYOBJ_NO_ARRAY | ARRAYOBJ_NO_STRING;
    c = declare({"array.frombuffer", as_method(buffer_new), nullptr, sizeof(t_buffer_box), args::atoms, 0, 1,
                 as_method(frombuffer_bang), no_input});
    shared(c, "Number of Frames to Read From Buffer", "First Channel To Read From Buffer");
    add_attributes(c, {
                          {"channelcount", "long", offsetof(t_buffer_box, channelcount), nullptr,
                           "Number of Channels to Read From Buffer", "-1", "5", true, -1},
                          {"flatsinglechannel", "char", offsetof(t_buffer_box, flatsinglechannel), "onoff",
                           "Flatten Single Channel Arrays", "0", "6", false, 0},
                      });
    finish(g_frombuffer, c, as_method(buffer_assist));
}

}  // namespace qor::objects::values
