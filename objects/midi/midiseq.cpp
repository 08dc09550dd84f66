// seq: records MIDI bytes with their arrival times, plays them back on a
// clock (at a rate, at a tempo, or on external ticks), reads and writes
// standard MIDI files and a text form, and reports the meta events of MIDI
// files while it plays.
#include "objects/midi/midiseq.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/foundation/utilities.h"
#include "kernel/messaging/symbol_by_text.h"
#include "objects/builtin_helpers.h"
#include "objects/midi/midi_classes.h"

using namespace qor::objects;
using namespace qor::objects::midi;
using qor::kernel::fn_cast;
using qor::kernel::fourcc;

namespace {

// Stays null until midiseq_initclass has built the class, which is how midiseq_new knows to build
// it on first use.
qorclass *g_midiseq = nullptr;

constexpr double kTickMs = 20.83333333;  // one of 24 ticks a quarter note at 120 beats per minute

// --- The event list's messages, called directly ---------------------------------------

template <class F>
F list_method(object *m, const char *name) {
    // A null object, or one without the message, gives a null function. The wrappers below then do
    // nothing, or answer 0 for a count or an added byte and -1 for a failure.
    method f = m ? object_getmethod(m, S(name)) : nullptr;
    return f ? fn_cast<F>(f) : nullptr;
}

void mf_clear(object *m) {
    if (auto f = list_method<void (*)(object *)>(m, "clear")) f(m);
}
// The tempo is zeroed before the lookup, so a caller that tests both the result and the value
// never reads an unset number.
long mf_firsttempo(object *m, double *tempo) {
    *tempo = 0;
    auto f = list_method<long (*)(object *, double *)>(m, "getfirsttempoevent");
    return f ? f(m, tempo) : -1;
}
// The time is in milliseconds of the sequence. Bytes go in singly and the list joins them into
// messages, so those of one message must arrive in order.
long mf_addbyte(object *m, double time, t_atom_long byte) {
    t_midifile_byte b{time, static_cast<unsigned char>(byte)};
    auto f = list_method<long (*)(object *, t_midifile_byte *)>(m, "addbyte");
    return f ? f(m, &b) : 0;
}
long mf_read(object *m, const char *name, t_path path) {
    auto f = list_method<long (*)(object *, const char *, t_path)>(m, "read");
    return f ? f(m, name, path) : -1;
}
long mf_write(object *m, const char *name, t_path path, t_atom_long format) {
    auto f = list_method<long (*)(object *, const char *, t_path, t_atom_long)>(m, "write");
    return f ? f(m, name, path, format) : -1;
}
void mf_includemeta(object *m, t_atom_long on) {
    if (auto f = list_method<void (*)(object *, t_atom_long)>(m, "includemeta")) f(m, on);
}
long mf_setinitialdelay(object *m, double ms) {
    auto f = list_method<long (*)(object *, double)>(m, "setinitialdelay");
    return f ? f(m, ms) : -1;
}
long mf_delayevents(object *m, double ms) {
    auto f = list_method<long (*)(object *, double)>(m, "delayevents");
    return f ? f(m, ms) : -1;
}
void mf_scaleevents(object *m, double factor) {
    if (auto f = list_method<void (*)(object *, double)>(m, "scaleevents")) f(m, factor);
}

// Made with every creation argument given: object_new reads eight of them,
// past the caller's frame when none is passed.
object *new_nobox(const char *cls) {
    return static_cast<object *>(
        object_new_imp(S("nobox"), S(cls), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
}

// The meta flag is set before the list gets its first event. The caller owns the list and releases
// it with object_free; null means it could not be made.
object *new_list(bool keepmeta) {
    auto *m = new_nobox("jmidifile");
    if (m && keepmeta) mf_includemeta(m, 1);
    return m;
}

// --- Time ------------------------------------------------------------------------------

double now_of(t_midiseq *x) { return gettime_forobject(&x->ob); }

// The factor turns milliseconds of the sequence into milliseconds of the clock. With speed and
// rate both 1024 it is 1; a rate of 2048 gives 0.5, so playback runs twice as fast. Both must stay
// above 0, and a change to either needs this call before the next delay is worked out.
void update_scale(t_midiseq *x) { x->timescale = (1024.0 / x->speed) * (1024.0 / x->rate); }

void touch_tempo(t_midiseq *x) { object_attr_touch(x, S("tempo")); }

// Tempo and sequence tempo back to 120 and the sequence's own speed.
void reset_tempo(t_midiseq *x) {
    // Compared before the fields are overwritten, so that the attribute is touched only for a real
    // change, and only once speed and scale agree with it.
    const bool changed = x->tempo != 120;
    x->tempo = x->sequencetempo = 120;
    x->speed = 1024;
    update_scale(x);
    if (changed) touch_tempo(x);
}

// A hook takes the bytes in place of the outlet. With neither set, the byte is dropped.
void send_byte(t_midiseq *x, t_atom_long b) {
    if (x->bytehook)
        x->bytehook(x, b);
    else if (x->byteout)
        outlet_int(x->byteout, b);
}

// An open system-exclusive message gets its end byte.
void end_sysex(t_midiseq *x) {
    // Callers must run this before they clear recording or change appendoffset, because both
    // decide where the end byte goes and what time it carries.
    if (!x->sysexopen) return;
    object_post(&x->ob, "incomplete sysex");
    if (x->recording)
        mf_addbyte(x->seq, now_of(x) - x->recordstart + x->appendoffset, 247);
    else
        send_byte(x, 247);
    x->sysexopen = 0;
}

// --- Meta events --------------------------------------------------------------------------

const char *meta_name(int type) {
    // The cases are the type byte of a meta event in decimal. The name becomes the message sent
    // from the meta outlet.
    switch (type) {
        case 0: return "sequencenumber";
        case 1: return "text";
        case 2: return "copyright";
        case 3: return "sequenceortrackname";
        case 4: return "instrumentname";
        case 5: return "lyric";
        case 6: return "marker";
        case 7: return "cuepoint";
        case 32: return "midichannelprefix";
        case 47: return "endoftrack";
        case 81: return "tempo";
        case 84: return "smpteoffset";
        case 88: return "timesignature";
        case 89: return "keysignature";
        case 127: return "sequencerspecific";
        default: return "unknown";
    }
}

// The data of a meta event: its start and length within the event, or
// false when the length field is malformed or runs past the event. The
// length is read as at most four 7-bit bytes, so it cannot overflow.
bool meta_data(const t_midifile_event &e, t_atom_long &start, t_atom_long &length) {
    // Reading starts after the 0xFF and the type byte. For FF 51 03 07 A1 20, the length byte 03
    // gives start 3 and length 3, which just fits the 6 bytes. A length of 81 00 is (1 << 7) | 0 =
    // 128.
    t_atom_long i = 2, len = 0;
    for (int k = 0;; ++k) {
        if (i >= e.size || k == 4) return false;
        const unsigned char b = e.bytes[i++];
        len = (len << 7) | (b & 0x7F);
        if (!(b & 0x80)) break;
    }
    // Compared with what is left after the length field, so start + length never passes the end of
    // the event.
    if (len > e.size - i) return false;
    start = i;
    length = len;
    return true;
}

void play_meta(t_midiseq *x, const t_midifile_event &e) {
    // The caller must pass an event of at least two bytes. Everything needed from the event is
    // copied into atoms before the tempo is touched or the outlet is used, since either may lead
    // to code that changes the list.
    const int type = e.bytes[1];
    std::vector<atom> out;
    t_atom_long start = 0, len = 0;
    if (meta_data(e, start, len)) {
        const unsigned char *d = e.bytes + start;
        atom a;
        if (type >= 1 && type <= 15) {
            // The text is cut at 1023 bytes, and c_str makes it end at the first zero byte, if it
            // has one.
            std::string text(reinterpret_cast<const char *>(d), static_cast<size_t>(std::min<t_atom_long>(len, 1023)));
            atom_setsym(&a, S(text.c_str()));
            out.push_back(a);
        } else if (type == 81) {
            t_atom_long value = 0;
            // The bytes are microseconds per quarter note, highest first: 07 A1 20 is 500000, and
            // 60000000 / 500000 is 120 beats per minute. If eight bytes set the top bit, the value
            // is negative and is passed over like 0.
            for (t_atom_long i = 0; i < len && i < 8; ++i) value = (value << 8) | d[i];
            // A tempo of 0 says nothing: the tempo stays.
            if (value > 0) {
                const double bpm = 60000000.0 / static_cast<double>(value);
                x->sequencetempo = bpm;
                atom_setfloat(&a, bpm);
                out.push_back(a);
                if (x->overridetempo) {
                    // The user's tempo is held against the sequence's: 240 over a sequence tempo
                    // of 120 gives speed 2048 and half the delays. The floor of 1 keeps the
                    // divisor in update_scale well above 0.
                    x->speed = std::max(1.0, 1024.0 * x->tempo / x->sequencetempo);
                } else if (x->sequencetempo >= 1) {
                    // Without the override the tempo follows the file, and 1024 plays the stored
                    // times as they are. A sequence tempo below 1 is still reported but leaves
                    // tempo and speed alone.
                    x->tempo = x->sequencetempo;
                    x->speed = 1024;
                    touch_tempo(x);
                }
                update_scale(x);
            }
        } else if (type == 0) {
            t_atom_long value = 0;
            for (t_atom_long i = 0; i < len && i < 8; ++i) value = (value << 8) | d[i];
            atom_setlong(&a, value);
            out.push_back(a);
        } else {
            // Other types go out as one integer for each data byte, without interpretation.
            for (t_atom_long i = 0; i < len; ++i) {
                atom_setlong(&a, d[i]);
                out.push_back(a);
            }
        }
    }
    // A malformed event still sends its name, with no arguments. The count is capped because it is
    // passed as a short.
    if (x->metaout)
        outlet_anything(x->metaout, S(meta_name(type)), static_cast<short>(std::min<size_t>(out.size(), 32767)),
                        out.empty() ? nullptr : out.data());
}

// --- Playback ---------------------------------------------------------------------------

void midiseq_clk(t_midiseq *x) {
    // midiseq_stop leaves the clock set, so a firing that was already pending ends here.
    if (!x->playing) return;
    t_midifile_event e{};
    // In clock mode the position was set to this event's time when the clock was set. With
    // external ticks it can lag behind, and the same event is then tried again on the next tick.
    if (mf_getevent(x->seq, x->playindex, &e) != 0 || e.time > x->position) return;
    // What the bytes reach may restart, stop, clear or replace the sequence:
    // the message goes out whole from a copy, and a step so interrupted ends
    // with it.
    const t_atom_long starts = x->starts;
    // Kept for the delay to the next event, which is measured between stored times and not from
    // when the bytes went out.
    const double thistime = e.time;
    if (e.size > 0 && e.bytes[0] == 0xFF) {
        // A meta event with no data, such as FF 2F 00, is three bytes long and passes without a
        // report.
        if (e.size > 3) play_meta(x, e);
    } else {
        // Channel messages fit the frame; only a long system exclusive takes
        // the heap.
        const size_t size = static_cast<size_t>(std::max<t_atom_long>(e.size, 0));
        unsigned char local[16];
        std::vector<unsigned char> heap;
        unsigned char *bytes = local;
        if (size > sizeof local) {
            heap.resize(size);
            bytes = heap.data();
        }
        std::copy(e.bytes, e.bytes + size, bytes);
        for (size_t i = 0; i < size; ++i) send_byte(x, bytes[i]);
    }
    // A start from within the output has already reset the index and set the clock. Going on would
    // advance the new run by one event and replace its delay.
    if (!x->playing || x->starts != starts) return;
    t_midifile_event next{};
    if (mf_getevent(x->seq, x->playindex + 1, &next) != 0) {
        // Cleared before the bang goes out, so a start triggered by the bang keeps its own playing
        // flag and the sequence can loop.
        x->playing = 0;
        if (x->doneout) outlet_bang(x->doneout);
        return;
    }
    ++x->playindex;
    // On the clock the position jumps to the next event. With external ticks only midiseq_tick
    // moves it: at position 20.83, a next event at 10 is due within this tick and goes to the
    // clock, while one at 30 waits for the next tick.
    if (x->tickmode == 0)
        x->position = next.time;
    else if (next.time > x->position)
        return;
    // Events 500 ms apart at a scale of 0.5 are set 250 ms apart. Events with equal times give a
    // delay of 0.
    clock_fdelay(x->clock, (next.time - thistime) * x->timescale);
}

void midiseq_tick(t_midiseq *x) {
    const double now = now_of(x);
    double interval = now - x->lasttick;
    // Updated even when nothing plays, so the interval is always measured from the tick just
    // before.
    x->lasttick = now;
    if (!x->playing || x->tickmode != -1) return;
    // The first tick after a start has no useful interval before it, so it only marks the
    // beginning. The first event goes out on the second.
    if (x->tickcount++ == 0) return;
    // At 24 ticks a quarter note, the limits are 1250 beats per minute for 2 ms and about 2 for
    // 1250 ms. They keep the scale between about 0.096 and 60 when ticks come in a burst or after
    // a long pause.
    interval = std::clamp(interval, 2.0, 1249.9999997999998);
    x->timescale = interval / kTickMs;
    // Each tick is worth the same stretch of the sequence however long it took. The measured
    // interval only spaces the events that fall inside one tick.
    x->position += kTickMs;
    midiseq_clk(x);
}

// --- Editing times ------------------------------------------------------------------------

void midiseq_addeventdelay(t_midiseq *x, double ms) {
    if (ms == 0) return;
    if (mf_numevents(x->seq) == 0) {
        object_warn(&x->ob, "empty");
        return;
    }
    // A nonzero result means that the shift would put the first event before time 0.
    if (mf_delayevents(x->seq, ms) != 0) object_warn(&x->ob, "first event delayed before time 0");
}

void midiseq_hook(t_midiseq *x, double factor) {
    // Events and position are scaled together, so a running playback keeps its place: with a
    // factor of 2, an event at 1000 and a position of 1000 both become 2000. A delay already set
    // on the clock is not changed.
    mf_scaleevents(x->seq, factor);
    x->position *= factor;
}

// Only the contents go. The list object stays, so x->seq remains usable for the next recording.
void midiseq_clear(t_midiseq *x) { mf_clear(x->seq); }

// --- Printing ----------------------------------------------------------------------------------

void print_sysex(t_midiseq *x, long index, const t_midifile_event &e, bool &open) {
    object_post(&x->ob, "(%ld) -> sysex start", index);
    std::string text;
    t_atom_long i = 0;
    for (; i < e.size && i < 16; ++i) text += std::to_string(e.bytes[i]) + " ";
    bool ended = false;
    // The search starts at the second byte, because an event that continues an open message begins
    // with 247 itself, and that byte is not its end.
    for (t_atom_long k = 1; k < e.size; ++k)
        if (e.bytes[k] == 247) ended = true;
    if (e.size > 16) {
        // Only 16 bytes are shown. For a longer message the end byte is added after the dots, so
        // the line tells whether the message was closed.
        text += "... ";
        if (ended) text += "247";
    }
    object_post(&x->ob, " -> %s", text.c_str());
    // Handed back to midiseq_print, which uses it to tell a continuation from a stray end byte.
    open = !ended;
}

// --- Recording ---------------------------------------------------------------------------------

void midiseq_float(t_midiseq *x, double f) { midiseq_int(x, trunc_long(f)); }

// --- Files: deferred to the main thread ------------------------------------------------------------

// A read or write waiting for the main thread. The object may be freed
// before it runs: freeing drops its requests, which then do nothing.
struct file_request {
    // Set to null by midiseq_forget when the object goes away before the request runs.
    t_midiseq *x;
    bool write;
};

// Guards the list of waiting requests and the object pointer inside each of them.
std::mutex g_requests_lock;
std::vector<file_request *> &requests() {
    // Made on first use and never deleted, so a request or a free that comes late in shutdown
    // still finds a valid list.
    static auto *v = new std::vector<file_request *>;
    return *v;
}

void midiseq_doread(t_midiseq *x, symbol *s, short argc, atom *argv);
void midiseq_dowrite(t_midiseq *x, symbol *s, short argc, atom *argv);

void run_request(file_request *r, symbol *s, short argc, atom *argv) {
    t_midiseq *x = nullptr;
    {
        // The pointer is taken and the request unlisted in one locked step. After that
        // midiseq_forget can no longer reach the request, so it can be deleted below.
        std::lock_guard<std::mutex> g(g_requests_lock);
        x = r->x;
        std::erase(requests(), r);
    }
    const bool write = r->write;
    delete r;
    if (!x) return;
    if (write)
        midiseq_dowrite(x, s, argc, argv);
    else
        midiseq_doread(x, s, argc, argv);
}

void request(t_midiseq *x, bool write, symbol *s, long argc, atom *argv) {
    if (systhread_ismainthread()) {
        // defer would run it at once: no need to keep a request.
        if (write)
            midiseq_dowrite(x, s, static_cast<short>(argc), argv);
        else
            midiseq_doread(x, s, static_cast<short>(argc), argv);
        return;
    }
    // Owned by the deferred call from here on: run_request deletes it, whether or not the object
    // is still there.
    auto *r = new file_request{x, write};
    {
        // Listed before it is deferred, so the object cannot be freed in between without the
        // request being told.
        std::lock_guard<std::mutex> g(g_requests_lock);
        requests().push_back(r);
    }
    // The request travels in the place of the object. The argument count is capped because it is
    // passed as a short.
    defer(r, qor::kernel::as_method(run_request), s, static_cast<short>(std::min<long>(argc, 32767)), argv);
}

// The same pair serves both dialogs and the file search. A file's type then chooses between
// read_midi and read_text.
const t_fourcc kTypes[2] = {fourcc("Midi"), fourcc("TEXT")};

void read_midi(t_midiseq *x, const char *name, t_path path) {
    // The file is read into a new list, and the old one is freed only after success, so a failed
    // read leaves the current sequence as it was.
    object *m = new_list(x->keepmeta);
    if (!m) return;
    if (mf_read(m, name, path) != 0) {
        object_free(m);
        object_error(&x->ob, "%s: can't open", name);
        return;
    }
    if (x->seq) object_free(x->seq);
    x->seq = m;
    double t = 0;
    if (mf_firsttempo(m, &t) != 0 || t == 0) {
        // A file without a tempo counts as 120. With the override on the user's tempo is kept and
        // measured against that: a tempo of 90 gives 90 / 120 * 1024 = 768, so delays grow by a
        // third.
        if (x->overridetempo) {
            x->sequencetempo = 120;
            x->speed = std::max(1.0, x->tempo / 120.0 * 1024.0);
            update_scale(x);
        } else {
            reset_tempo(x);
        }
    } else {
        x->sequencetempo = t;
        // With the override on, speed is left for midiseq_start, which works it out from the same
        // first tempo. A tempo below 1 is recorded as the sequence's but not taken over for
        // playback.
        if (!x->overridetempo && t >= 1) {
            const bool changed = x->tempo != t;
            x->tempo = t;
            x->speed = 1024;
            update_scale(x);
            if (changed) touch_tempo(x);
        }
    }
}

void read_text(t_midiseq *x, const char *name, t_path path) {
    t_binbuf *b = binbuf_new();
    if (!b) return;
    // A failure up to the making of the new list leaves the current sequence in place.
    if (binbuf_read(b, name, path, 0) != 0) {
        object_error(&x->ob, "%s: read failed", name);
        freeobject(reinterpret_cast<object *>(b));
        return;
    }
    // A fresh list: bytes of an incomplete message that an earlier reading
    // or recording left in the old list's buffer would run into this text.
    object *m = new_list(x->keepmeta);
    if (!m) {
        freeobject(reinterpret_cast<object *>(b));
        return;
    }
    if (x->seq) object_free(x->seq);
    x->seq = m;
    object_post(&x->ob, "reading %s", name);
    long typepos = 0, valuepos = 0;
    atom a;
    bool complete = true;
    bool clamped = false;
    while (binbuf_getatom(b, &typepos, &valuepos, &a) == 0) {
        // Each line is a time, then the bytes, then a semicolon, as in "0 144 60 100;". Something
        // other than a whole number where a time should be ends the reading quietly, and what was
        // read so far is kept.
        if (a.type != ATOM_LONG) break;
        const t_atom_long time = std::clamp(a.value.w_long, -kTextTimeLimit, kTextTimeLimit);
        if (time != a.value.w_long && !clamped) {
            object_error(&x->ob, "time %lld out of range: read as %lld", static_cast<long long>(a.value.w_long),
                         static_cast<long long>(time));
            // Reported for the first such time only. Later ones are limited without a message.
            clamped = true;
        }
        bool ended = false;
        while (binbuf_getatom(b, &typepos, &valuepos, &a) == 0) {
            if (a.type == ATOM_SEMI) {
                ended = true;
                break;
            }
            // All bytes of a line get the line's time. Values are cut to eight bits, so 300
            // becomes 44.
            mf_addbyte(x->seq, static_cast<double>(time), atom_int_value(&a) & 0xFF);
        }
        // The atoms ran out before a semicolon. The bytes already added stay in the list, but the
        // tempo is not reset.
        if (!ended) {
            object_error(&x->ob, "bad MIDI file (truncated)");
            complete = false;
            break;
        }
    }
    freeobject(reinterpret_cast<object *>(b));
    // The text form holds no tempo, so a completed reading starts again from 120.
    if (complete) reset_tempo(x);
}

// A name's extension decides the format: ".mid", ".midi" or none a MIDI file.
bool is_midi_name(const char *name, bool &hasext) {
    // Only the part after the last slash is searched, so a dot in a folder's name, as in
    // "a.b/song", is not taken for an extension.
    const char *slash = std::strrchr(name, '/');
    const char *dot = std::strrchr(slash ? slash + 1 : name, '.');
    hasext = dot != nullptr;
    return !dot || !strcasecmp(dot, ".mid") || !strcasecmp(dot, ".midi");
}

void write_text(t_midiseq *x, const char *name, t_path path) {
    object_post(&x->ob, "writing: %s", name);
    t_binbuf *b = binbuf_new();
    if (!b) return;
    const long n = mf_numevents(x->seq);
    std::vector<unsigned char> whole;
    for (long i = 0; i < n; ++i) {
        t_midifile_event e{};
        // Meta events have no place in the text form, so tempo changes and names are lost there.
        // Events without bytes are passed over too.
        if (mf_getevent(x->seq, i, &e) != 0 || e.size <= 0 || e.bytes[0] == 0xFF) continue;
        // Each line one whole message, which reads back as this event.
        if (mend_message(e.bytes, static_cast<long>(e.size), whole)) {
            e.bytes = whole.data();
            e.size = static_cast<t_atom_long>(whole.size());
        }
        // One atom for the time and one for each byte.
        std::vector<atom> line(static_cast<size_t>(e.size) + 1);
        atom_setlong(&line[0], whole_ms(e.time));
        for (t_atom_long k = 0; k < e.size; ++k) atom_setlong(&line[static_cast<size_t>(k) + 1], e.bytes[k]);
        binbuf_insert(b, nullptr, static_cast<short>(std::min<size_t>(line.size(), 32767)), line.data());
    }
    binbuf_write(b, name, path, 0);
    freeobject(reinterpret_cast<object *>(b));
}

// The folder and file name of a written name: an absolute name's own folder,
// else the default folder. A name of a folder names no file.
bool target_of(const char *name, t_path &path, char *file) {
    // A path that ends in a folder leaves the file name empty, which counts as a failure.
    if (name[0] == '/') return path_frompotentialpathname(name, &path, file) == 0 && file[0];
    path = path_getdefault();
    std::strncpy(file, name, QOR_PATH_CHARS - 1);
    // strncpy writes no terminator when the name fills the space, so it is set here.
    file[QOR_PATH_CHARS - 1] = 0;
    return true;
}

void write_named(t_midiseq *x, const char *typed, t_atom_long format) {
    std::string name = typed;
    bool hasext = false;
    const bool midi = is_midi_name(name.c_str(), hasext);
    // "song" is written as "song.mid". "song.txt" keeps its name and is written as text.
    if (midi && !hasext) name += ".mid";
    char file[QOR_PATH_CHARS] = {};
    t_path path = 0;
    if (!target_of(name.c_str(), path, file)) {
        object_error(&x->ob, "%s: can't create", name.c_str());
        return;
    }
    x->writemode = 1;
    if (!midi)
        write_text(x, file, path);
    else if (mf_write(x->seq, file, path, format) != 0)
        object_error(&x->ob, "%s: can't create", name.c_str());
    x->writemode = 0;
}

void midiseq_doread(t_midiseq *x, symbol *, short argc, atom *argv) {
    if (argc > 0 && argv && argv[0].type == ATOM_SYM) {
        midiseq_locate(x, argv[0].value.w_sym, false);
        return;
    }
    char name[QOR_PATH_CHARS] = {};
    t_path path = 0;
    t_fourcc type = 0;
    // Cancelling the dialog leaves the sequence alone.
    if (interface_open_dialog(name, &path, &type, kTypes, 2) != 0) return;
    if (type == fourcc("TEXT"))
        read_text(x, name, path);
    else
        read_midi(x, name, path);
}

void midiseq_dowrite(t_midiseq *x, symbol *, short argc, atom *argv) {
    // The format is the second argument and is passed on to the list's MIDI file writer. Without
    // one it is 0. Text files ignore it.
    const t_atom_long format = argc > 1 ? atom_int_value(argv + 1) : 0;
    // An empty name counts as no name and opens the dialog.
    if (argc > 0 && argv && argv[0].type == ATOM_SYM && argv[0].value.w_sym->name[0]) {
        write_named(x, argv[0].value.w_sym->name, format);
        return;
    }
    char name[QOR_PATH_CHARS] = {};
    std::strncpy(name, x->filename && x->filename->name[0] ? x->filename->name : "Untitled.mid", QOR_PATH_CHARS - 1);
    t_path path = 0;
    t_fourcc type = fourcc("Midi");
    interface_saveas_setselectedtype(type);
    if (interface_saveasdialog_extended(name, &path, &type, kTypes, 2) != 0) return;
    bool hasext = false;
    const bool named_midi = is_midi_name(name, hasext);
    // An extension typed by the user wins over the type chosen in the dialog: "a.txt" becomes text
    // even with the MIDI type selected. The chosen type decides only for a name without an
    // extension.
    const bool as_midi = hasext ? named_midi : type != fourcc("TEXT");
    if (as_midi) {
        if (mf_write(x->seq, name, path, format) != 0) object_error(&x->ob, "%s: can't create", name);
    } else {
        write_text(x, name, path);
    }
}

// --- Class -----------------------------------------------------------------------------------

t_qor_err midiseq_tempo_set(t_midiseq *x, object *, long ac, atom *av) {
    // Setting the attribute without a value goes back to 120 and normal speed.
    if (ac < 1 || !av) {
        reset_tempo(x);
        return 0;
    }
    const double a = atom_getfloat(av);
    // Written as a negated test so that NaN is refused along with values below 1.
    if (!(a >= 1)) return 0;
    // Speed is scaled by the ratio of new to old tempo, so this must come before the tempo is
    // replaced. Going from 120 to 60 turns 1024 into 512, which doubles the delays.
    x->speed = std::max(1.0, a / x->tempo * x->speed);
    x->tempo = a;
    update_scale(x);
    return 0;
}

t_qor_err midiseq_overridetempo_set(t_midiseq *x, object *, long ac, atom *av) {
    x->overridetempo = (ac > 0 && av && atom_int_value(av) != 0) ? 1 : 0;
    // Turning the override on takes effect at once. Turning it off changes no speed here; the next
    // tempo event or file read does that.
    if (x->overridetempo) {
        x->speed = std::max(1.0, 1024.0 * x->tempo / x->sequencetempo);
        update_scale(x);
    }
    return 0;
}

void midiseq_assist(t_midiseq *, void *, long io, long index, char *s) {
    if (io == assist_inlet) return assist_text(s, " MIDI Data In, Many Other Messages");
    // Listed from left to right, the reverse of the order in which midiseq_new makes the outlets.
    static const char *const outs[] = {" MIDI Data Out When Playing", " bang When Sequence Done",
                                       " MIDI Meta Messages When Playing"};
    if (index >= 0 && index < 3) assist_text(s, "%s", outs[index]);
}

void midiseq_free(t_midiseq *x) {
    // Waiting file requests are cut loose first, so that none of them can reach the object once
    // its list is gone.
    midiseq_forget(x);
    midiseq_release(x);
}

}  // namespace

namespace qor::objects::midi {

long mf_numevents(object *m) {
    auto f = list_method<long (*)(object *)>(m, "getnumevents");
    return f ? f(m) : 0;
}

// Indexes start at 0. A nonzero result means there is no such event, which is also how playback
// finds the end.
long mf_getevent(object *m, t_atom_long index, t_midifile_event *e) {
    auto f = list_method<long (*)(object *, t_atom_long, t_midifile_event *)>(m, "getevent");
    return f ? f(m, index, e) : -1;
}

t_atom_long whole_ms(double ms) {
    constexpr auto limit = static_cast<double>(kTextTimeLimit);
    // NaN is the only value that differs from itself. Casting it to an integer would be undefined.
    if (!(ms == ms)) return 0;
    // The limits are applied before the cast, so that a huge or infinite time cannot overflow the
    // integer.
    if (ms >= limit) return kTextTimeLimit;
    if (ms <= -limit) return -kTextTimeLimit;
    // The list keeps seconds and answers milliseconds: 131003 comes back as
    // 131002.99999999999.
    const double whole = std::nearbyint(ms);
    // If the nearest whole number gives exactly ms after the trip through seconds, it was the
    // original: 131003 is recovered from 131002.99999999999. A true fraction fails the test and is
    // cut toward zero, so 12.7 gives 12.
    if (whole / 1000.0 * 1000.0 == ms) return static_cast<t_atom_long>(whole);
    return static_cast<t_atom_long>(ms);
}

// Call this before the other functions are used on the object. It clears bytehook, so a caller
// that wants a hook must set it afterwards. On false the clock may already exist, and
// midiseq_release takes care of it.
bool midiseq_setup(t_midiseq *x, bool keepmeta) {
    x->tickcount = 0;
    x->lasttick = 0;
    x->tickmode = 0;
    x->recordstart = 0;
    x->filename = nullptr;
    x->playing = x->recording = x->sysexopen = x->writemode = 0;
    x->playindex = 0;
    x->position = 0;
    x->appendoffset = 0;
    x->appended = 0;
    x->speed = x->rate = 1024;
    x->tempo = x->sequencetempo = 120;
    x->overridetempo = 0;
    x->keepmeta = keepmeta ? 1 : 0;
    x->bytehook = nullptr;
    x->starts = 0;
    update_scale(x);
    x->clock = clock_new(x, qor::kernel::as_method(midiseq_clk));
    x->seq = new_list(keepmeta);
    return x->seq != nullptr;
}

void midiseq_release(t_midiseq *x) {
    if (x->seq) mf_clear(x->seq);
    if (x->clock) {
        clock_unset(x->clock);
        object_free(x->clock);
        // Both pointers are cleared after their objects are freed, so a second release does
        // nothing.
        x->clock = nullptr;
    }
    if (x->seq) object_free(x->seq);
    x->seq = nullptr;
}

void midiseq_forget(t_midiseq *x) {
    std::lock_guard<std::mutex> g(g_requests_lock);
    // The requests stay listed, because the deferred calls still hold their pointers. run_request
    // removes and deletes them later.
    for (file_request *r : requests())
        if (r->x == x) r->x = nullptr;
}

void midiseq_int(t_midiseq *x, t_atom_long value) {
    // A byte is the low eight bits of the number, for the sequence and for
    // the system-exclusive flag alike.
    const t_atom_long byte = value & 0xFF;
    // Bytes count only while recording. 254, the active sensing byte, is a keep-alive that carries
    // no music and is left out.
    if (!x->recording || byte == 254) return;
    // A system-exclusive message ends with 247, or with the status byte of
    // the next message, which the sequence takes as its end.
    if (byte == 240)
        x->sysexopen = 1;
    else if (byte >= 128 && byte < 248)
        x->sysexopen = 0;
    // Times count from the start of the recording. After an append to a sequence ending at 2000, a
    // byte that comes 300 ms later is stored at 2300.
    mf_addbyte(x->seq, now_of(x) - x->recordstart + x->appendoffset, byte);
}

void midiseq_start(t_midiseq *x, t_atom_long r) {
    double t = 0;
    // Speed starts again from the file's first tempo, since tempo events may have changed it in an
    // earlier run. With a tempo of 60 over a first tempo of 120 it is 512. A sequence without a
    // tempo event keeps its present speed.
    if (mf_firsttempo(x->seq, &t) == 0 && t != 0) x->speed = x->tempo / t * 1024.0;
    x->tickmode = r < 0 ? -1 : 0;
    // A rate of 0 means normal speed, and a negative one selects external ticks. Neither may reach
    // update_scale, where the rate is a divisor.
    x->rate = r < 1 ? 1024 : static_cast<double>(r);
    update_scale(x);
    // Must come while the recording flag still holds, so that the end byte goes into the recording
    // and not to the output.
    end_sysex(x);
    x->recording = 0;
    x->playing = 0;
    // A delay left from an earlier run would otherwise fire into the new one.
    clock_unset(x->clock);
    t_midifile_event e{};
    // Counted even when the sequence turns out to be empty, so that a step of midiseq_clk that led
    // here sees it was interrupted.
    ++x->starts;
    if (mf_numevents(x->seq) > 0 && mf_getevent(x->seq, 0, &e) == 0) {
        x->playing = 1;
        x->playindex = 0;
        x->position = e.time;
        x->tickcount = 0;
        // The first event waits for its own time, scaled. With external ticks no clock is set, and
        // since the position begins at the first event, the silence before it is skipped.
        if (x->tickmode == 0) clock_fdelay(x->clock, e.time * x->timescale);
    }
}

void midiseq_bang(t_midiseq *x) { midiseq_start(x, 1024); }

void midiseq_delay(t_midiseq *x, t_atom_long ms) {
    if (mf_numevents(x->seq) == 0) {
        object_warn(&x->ob, "empty");
        return;
    }
    if (mf_setinitialdelay(x->seq, static_cast<double>(ms)) != 0) object_warn(&x->ob, "cannot set delay before time 0");
}

void midiseq_stop(t_midiseq *x) {
    // Before the flags are cleared, for the same reason as in midiseq_start. The clock may still
    // fire once, and midiseq_clk ignores it.
    end_sysex(x);
    x->playing = 0;
    x->recording = 0;
}

void midiseq_record(t_midiseq *x) {
    mf_clear(x->seq);
    x->playing = 0;
    x->recording = 1;
    x->recordstart = now_of(x);
    // A message left open belonged to the events just cleared, so it is dropped without an end
    // byte.
    x->sysexopen = 0;
    x->appendoffset = 0;
}

void midiseq_append(t_midiseq *x) {
    // A recording in progress gets its end byte under the old offset, before the length of the
    // sequence is looked up below.
    end_sysex(x);
    x->playing = 0;
    x->recording = 0;
    const long n = mf_numevents(x->seq);
    t_midifile_event e{};
    // New bytes continue from the time of the last event. An empty sequence starts from 0, as with
    // midiseq_record.
    x->appendoffset = (n > 0 && mf_getevent(x->seq, n - 1, &e) == 0) ? e.time : 0;
    x->recording = 1;
    x->recordstart = now_of(x);
    x->appended = 1;
}

void midiseq_read(t_midiseq *x, symbol *s, long argc, atom *argv) { request(x, false, s, argc, argv); }
void midiseq_write(t_midiseq *x, symbol *s, long argc, atom *argv) { request(x, true, s, argc, argv); }

// Returns 0 once a file of either type is found, even if reading it then fails, since the readers
// post their own errors. With quiet set, a missing file is told only by the -1.
long midiseq_locate(t_midiseq *x, symbol *name, bool quiet) {
    char file[QOR_PATH_CHARS] = {};
    // A copy, because the search is given the name as a writable buffer.
    std::strncpy(file, name->name, QOR_PATH_CHARS - 1);
    t_path path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(file, &path, &type, kTypes, 2) == 0) {
        if (type == fourcc("TEXT")) {
            read_text(x, file, path);
            return 0;
        }
        if (type == fourcc("Midi")) {
            read_midi(x, file, path);
            return 0;
        }
    }
    if (!quiet) object_error(&x->ob, "could not locate %s", name->name);
    return -1;
}

// Shows the raw bytes of a file picked in the dialog, not the sequence in memory, which stays
// untouched.
void midiseq_dump(t_midiseq *x) {
    char name[QOR_PATH_CHARS] = {};
    if (x->filename) std::strncpy(name, x->filename->name, QOR_PATH_CHARS - 1);
    t_path path = 0;
    t_fourcc type = 0;
    const t_fourcc midi = fourcc("Midi");
    if (interface_open_dialog(name, &path, &type, &midi, 1) != 0) return;
    t_toolfile *f = toolfile_new(name, path, midi);
    if (!f) {
        object_error(&x->ob, "%s: can't open", name);
        return;
    }
    std::string text;
    long count = 0;
    // A negative value marks the end of the file. Bytes are written in decimal, eight to a line.
    for (long c; (c = toolfile_getc(f)) >= 0;) {
        text += std::to_string(c) + " ";
        if (++count % 8 == 0) text += "\n";
    }
    object_free(f);
    if (auto *jed = static_cast<object *>(new_nobox("jed"))) {
        object_method(jed, S("inserttext"), const_cast<char *>(text.c_str()), S("utf-8"));
    }
}

void midiseq_print(t_midiseq *x) {
    const long n = x->seq ? mf_numevents(x->seq) : 0;
    if (n == 0) {
        object_post(&x->ob, "no sequence");
        return;
    }
    object_post(&x->ob, "midiseq:");
    // Carried from event to event, because a long system-exclusive message can be split over
    // several, the later ones starting with 247.
    bool open = false;
    for (long i = 0; i < n && i < 16; ++i) {
        t_midifile_event e{};
        if (mf_getevent(x->seq, i, &e) != 0) break;
        const long t = static_cast<long>(whole_ms(e.time));
        // Tested first, because every later case reads the first byte.
        if (e.size <= 0) {
            object_post(&x->ob, "(%ld)-> empty", t);
        } else if (e.bytes[0] == 0xFF) {
            object_post(&x->ob, "(%ld) -> meta event", t);
        } else if (e.bytes[0] == 240 || (e.bytes[0] == 247 && open)) {
            print_sysex(x, t, e, open);
        } else if (e.bytes[0] == 247) {
            object_post(&x->ob, "(%ld) -> erroneous sysex end marker", t);
        } else if (e.size == 2) {
            object_post(&x->ob, "(%ld) %d %d", t, e.bytes[0], e.bytes[1]);
        } else if (e.size == 3) {
            object_post(&x->ob, "(%ld) %d %d %d", t, e.bytes[0], e.bytes[1], e.bytes[2]);
        } else {
            object_post(&x->ob, "(%ld) -> unknown event %02x", t, e.bytes[0]);
        }
    }
    if (n > 16) object_post(&x->ob, "...");
}

}  // namespace qor::objects::midi

extern "C" {

void *midiseq_new(symbol *, long argc, atom *argv) {
    if (!g_midiseq) midiseq_initclass();
    auto *x = static_cast<t_midiseq *>(object_alloc(g_midiseq));
    if (!x) return nullptr;
    // Outlets are made from right to left, so the byte outlet, made last, is the leftmost.
    x->metaout = outlet_new(x, nullptr);
    x->doneout = outlet_new(x, nullptr);
    x->byteout = intout(x);
    if (!midiseq_setup(x, true)) {
        object_free(x);
        return nullptr;
    }
    // Counts the arguments that come before the first attribute, so an attribute's name is never
    // taken for a file name.
    const long plain = argv ? attr_args_offset(static_cast<short>(argc), argv) : 0;
    if (plain > 0 && argv[0].type == ATOM_SYM) {
        x->filename = argv[0].value.w_sym;
        midiseq_locate(x, x->filename, false);
    }
    // Attributes come after the file, so a tempo typed with the object is applied on top of the
    // file's: 60 over a file at 120 gives speed 512. Done the other way round, reading the file
    // could replace it.
    if (argv) attr_args_process(x, static_cast<short>(argc), argv);
    return x;
}

void midiseq_initclass(void) {
    if (g_midiseq) return;
    using qor::kernel::as_method;
    qorclass *c =
        class_new("seq", as_method(midiseq_new), as_method(midiseq_free), sizeof(t_midiseq), nullptr, ARG_ATOMS, 0);
    if (!c) return;
    class_addmethod(c, as_method(midiseq_int), "int", ARG_LONG, 0);
    // Without an argument the value is 0, which midiseq_start plays at normal speed.
    class_addmethod(c, as_method(midiseq_start), "start", ARG_DEFLONG, 0);
    class_addmethod(c, as_method(midiseq_tick), "tick", 0);
    class_addmethod(c, as_method(midiseq_bang), "bang", 0);
    class_addmethod(c, as_method(midiseq_delay), "delay", ARG_LONG, 0);
    class_addmethod(c, as_method(midiseq_addeventdelay), "addeventdelay", ARG_FLOAT, 0);
    class_addmethod(c, as_method(midiseq_print), "print", 0);
    class_addmethod(c, as_method(midiseq_stop), "stop", 0);
    class_addmethod(c, as_method(midiseq_record), "record", 0);
    class_addmethod(c, as_method(midiseq_append), "append", 0);
    class_addmethod(c, as_method(midiseq_clear), "clear", 0);
    class_addmethod(c, as_method(midiseq_read), "read", ARG_ATOMS, 0);
    class_addmethod(c, as_method(midiseq_write), "write", ARG_ATOMS, 0);
    class_addmethod(c, as_method(midiseq_hook), "hook", ARG_FLOAT, 0);
    class_addmethod(c, as_method(midiseq_dump), "dump", 0);
    class_addmethod(c, as_method(midiseq_float), "float", ARG_FLOAT, 0);
    class_addmethod(c, as_method(midiseq_assist), "assist", ARG_DIRECT, 0);
    class_addattr(c, attr_offset_new("tempo", S("float64"), 0, nullptr, as_method(midiseq_tempo_set),
                                     static_cast<long>(offsetof(t_midiseq, tempo))));
    class_attr_addattr_parse(c, "tempo", "label", S("symbol"), 0, "\"Playback Tempo\"");
    class_attr_addattr_parse(c, "tempo", "default", S("float64"), 0, "120.");
    // Has no setter here: the value follows the tempo events played and the files read.
    class_addattr(c, attr_offset_new("sequencetempo", S("float64"), 514, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_midiseq, sequencetempo))));
    class_attr_addattr_parse(c, "sequencetempo", "label", S("symbol"), 0, "\"Sequence Tempo\"");
    class_addattr(c, attr_offset_new("overridetempo", S("char"), 0, nullptr, as_method(midiseq_overridetempo_set),
                                     static_cast<long>(offsetof(t_midiseq, overridetempo))));
    class_attr_addattr_parse(c, "overridetempo", "label", S("symbol"), 0, "\"Override Sequence Tempo\"");
    class_attr_addattr_parse(c, "overridetempo", "style", S("symbol"), 0, "onoff");
    class_attr_addattr_parse(c, "overridetempo", "default", S("long"), 0, "0");
    // The last step, so the class is registered with all its messages and attributes in place.
    register_box_class(g_midiseq, c);
}

}  // extern "C"
