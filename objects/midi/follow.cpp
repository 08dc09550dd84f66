// follow: a score follower. It holds a score of note-ons (recorded, or read
// from a MIDI file) and, fed the pitches a performer plays, reports the
// number of the next note it expects, tolerating wrong and missing notes
// within a skip limit and a time window. Its recording, playback and file
// messages are the sequencer's.
#include <algorithm>
#include <cstddef>

#include "kernel/messaging/symbol_by_text.h"
#include "objects/builtin_helpers.h"
#include "objects/midi/midi_classes.h"
#include "objects/midi/midiseq.h"

using namespace qor::objects;
using namespace qor::objects::midi;
using qor::kernel::as_method;

namespace {

qorclass *g_follow = nullptr;

constexpr int kPassed = 16;

// A score note that follow_match went past without hearing it, remembered so that it can be
// absorbed if it is played late.
struct passed_note {
    t_atom_long time;
    short pitch;  // 0: empty
};

// The sequencer comes first so that one pointer serves as both: midiseq methods are registered for
// this class as they stand, and follow_bytehook casts back. Moving seq would break both.
struct t_follow {
    t_midiseq seq;
    char following;
    void *noteout;
    short skiplimit;
    short window;
    // Counts note-ons from 0: the number of the note expected next, and -1 before the score is
    // entered.
    t_atom_long notenum;
    double eventtime;
    double matchedtime;
    double matchstamp;
    void *pitchout;
    passed_note passed[kPassed];
    t_atom_long parserpitch;
    // 0 skips data bytes, 1 waits for a pitch, 2 waits for the velocity after it.
    char parserstate;
    char octave;
};

// Following and playback share the sequencer's one position, which is why follow_follow stops the
// sequencer and follow_start turns following off.
t_atom_long &index_of(t_follow *x) { return x->seq.playindex; }

bool is_noteon(const t_midifile_event &e) {
    return e.size == 3 && (e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] > 0;
}

// The score's pitch is a MIDI pitch; the performer's may be any number, so
// the octave is taken from the score's side.
bool matches(t_follow *x, t_atom_long pitch, t_atom_long p) {
    // With octave on, a score note of 60 is met by 48, 60 or 72.
    return pitch == p || (x->octave && (pitch - 12 == p || pitch + 12 == p));
}

void empty_passed(t_follow *x) {
    for (passed_note &n : x->passed) n = {0, 0};
}

// To the next note-on of the score; false, and said, at its end.
bool follow_fwd(t_follow *x) {
    // Running out of notes still counts as one step: after the last of 3 notes the number becomes
    // 3 and the index rests at the event count. It is the next call that returns false.
    if (index_of(x) >= mf_numevents(x->seq.seq)) {
        object_post(&x->seq.ob, "still end of score");
        return false;
    }
    ++x->notenum;
    t_midifile_event e{};
    while (mf_getevent(x->seq.seq, ++index_of(x), &e) == 0) {
        x->eventtime = e.time;
        if (is_noteon(e)) break;
    }
    return true;
}

// The note-on parser fed by playback and by next: pitches out of the right outlet.
void follow_in1(t_follow *x, t_atom_long b) {
    // The bytes 144 60 100 send 60 when the third arrives. The return to state 1 lets further
    // pairs follow without a new status byte.
    if (b >= 0x80) {
        x->parserstate = (b & 0xF0) == 0x90 ? 1 : 0;
        return;
    }
    if (x->parserstate == 1) {
        x->parserpitch = b;
        x->parserstate = 2;
    } else if (x->parserstate == 2) {
        outlet_int(x->pitchout, x->parserpitch & 127);
        x->parserstate = 1;
    }
}

void follow_bytehook(t_midiseq *x, t_atom_long b) { follow_in1(reinterpret_cast<t_follow *>(x), b); }

void follow_follow(t_follow *x, t_atom_long n) {
    midiseq_stop(&x->seq);
    x->following = 0;
    empty_passed(x);
    // One before the start, because follow_fwd steps before it looks. Its first call reaches note
    // 0, so "follow 2" takes two more steps and expects note 2.
    index_of(x) = -1;
    x->following = 1;
    x->notenum = -1;
    x->eventtime = 0;
    x->matchedtime = 0;
    follow_fwd(x);
    x->matchstamp = gettime_forobject(&x->seq.ob);
    // Past the score's end there is nothing to pass: a note number beyond it
    // stops there, said once, however large it is.
    for (t_atom_long i = 0; i < n; ++i)
        if (!follow_fwd(x)) break;
    outlet_int(x->noteout, x->notenum);
}

void follow_match(t_follow *x, t_atom_long p) {
    for (passed_note &n : x->passed) {
        if (!n.pitch) continue;
        // Age is measured in score time from the last match. With a window of 150 and a match at
        // 1000, a note at 850 is dropped and one at 851 can still be absorbed.
        if (x->matchedtime - static_cast<double>(n.time) >= x->window) {
            n = {0, 0};
            continue;
        }
        if (matches(x, n.pitch, p)) {
            n = {0, 0};
            return;  // a late note, absorbed
        }
    }
    // Kept so that a pitch found nowhere within reach leaves the follower where it was, with no
    // output.
    const t_atom_long oldindex = index_of(x), oldnote = x->notenum;
    const double oldtime = x->eventtime;
    passed_note local[kPassed] = {};
    int count = 0, extra = 0;
    double limit = -1;
    for (;;) {
        t_midifile_event e{};
        if (mf_getevent(x->seq.seq, index_of(x), &e) != 0 || (limit >= 0 && e.time > limit)) {
            index_of(x) = oldindex;
            x->notenum = oldnote;
            x->eventtime = oldtime;
            return;
        }
        if (!is_noteon(e)) object_error(&x->seq.ob, "follow_check");
        const t_atom_long pitch = e.size >= 2 ? e.bytes[1] : -1;
        if (matches(x, pitch, p)) break;
        // With a skip limit of 2, the third mismatch sets the limit, once, to its own time plus
        // the window; notes up to that time can still match.
        if (limit < 0 && ++extra > x->skiplimit) limit = static_cast<double>(whole_ms(e.time + x->window));
        // A ring: beyond 16 passed notes, the newest overwrite the oldest.
        local[count % kPassed] = {whole_ms(e.time), static_cast<short>(pitch & 127)};
        ++count;
        follow_fwd(x);
    }
    // Taken before follow_fwd below moves eventtime on to the next note.
    x->matchedtime = x->eventtime;
    passed_note merged[kPassed] = {};
    int m = 0;
    for (int i = 0; i < std::min(count, kPassed); ++i) merged[m++] = local[i];
    // Older entries fill the room the new ones leave: after 10 new ones, at most 6 old ones are
    // kept.
    for (const passed_note &n : x->passed)
        if (n.pitch && m < kPassed) merged[m++] = n;
    std::copy(merged, merged + kPassed, x->passed);
    follow_fwd(x);
    x->matchstamp = gettime_forobject(&x->seq.ob);
    // Skipped numbers are reported too, in rising order: expecting 4 and matching 6 sends 5, 6 and
    // 7, the last being the note now expected.
    for (t_atom_long k = oldnote + 1; k <= x->notenum; ++k) outlet_int(x->noteout, k);
}

void follow_int(t_follow *x, t_atom_long p) {
    // Tested before following, so while recording a pitch becomes the three bytes of a note-on
    // with velocity 60 and no matching takes place.
    if (x->seq.recording) {
        midiseq_int(&x->seq, 144);
        midiseq_int(&x->seq, p & 127);
        midiseq_int(&x->seq, 60);
        return;
    }
    if (x->following) follow_match(x, p);
}

void follow_float(t_follow *x, double f) { follow_int(x, trunc_long(f)); }

void follow_next(t_follow *x) {
    empty_passed(x);
    if (!x->following) {
        object_error(&x->seq.ob, "next: need to turn on follow");
        return;
    }
    t_midifile_event e{};
    if (mf_getevent(x->seq.seq, index_of(x), &e) != 0) {
        object_post(&x->seq.ob, "end of score");
    } else {
        if (!is_noteon(e)) object_error(&x->seq.ob, "follow_next");
        // Fed through the parser, so that the expected note's pitch leaves the pitch outlet before
        // the new number leaves the other.
        for (t_atom_long i = 0; i < e.size && i < 3; ++i) follow_in1(x, e.bytes[i]);
        follow_fwd(x);
    }
    x->matchstamp = gettime_forobject(&x->seq.ob);
    x->matchedtime = 0;
    outlet_int(x->noteout, x->notenum);
}

void follow_start(t_follow *x, t_atom_long rate) {
    x->following = 0;
    midiseq_start(&x->seq, rate);
}
void follow_bang(t_follow *x) { follow_start(x, 1024); }
void follow_stop(t_follow *x) {
    x->following = 0;
    midiseq_stop(&x->seq);
}
void follow_append(t_follow *x) {
    x->following = 0;
    midiseq_append(&x->seq);
}

void follow_assist(t_follow *, void *, long io, long index, char *s) {
    if (io == assist_inlet) return assist_text(s, " MIDI Pitch Input, Many Other Messages");
    assist_text(s, index == 0 ? " Number of Note In Score" : " MIDI Pitch Output");
}

void *follow_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<t_follow *>(object_alloc(g_follow));
    if (!x) return nullptr;
    x->seq.metaout = x->seq.doneout = x->seq.byteout = nullptr;
    x->pitchout = intout(x);
    x->noteout = intout(x);
    if (!midiseq_setup(&x->seq, false)) {
        object_free(x);
        return nullptr;
    }
    x->seq.bytehook = follow_bytehook;
    x->following = 0;
    x->skiplimit = 2;
    x->window = 150;
    x->notenum = -1;
    x->eventtime = x->matchedtime = x->matchstamp = 0;
    empty_passed(x);
    x->parserpitch = 0;
    x->parserstate = 0;
    x->octave = 0;
    long i = 0;
    // An optional first argument: when it is present the rest move up by one, so file name, skip
    // limit and window are counted from i.
    if (argc > 0 && argv[0].type == ATOM_SYM && argv[0].value.w_sym == S("-o")) {
        x->octave = 1;
        i = 1;
    }
    if (i < argc) {
        if (argv[i].type == ATOM_SYM) {
            x->seq.filename = argv[i].value.w_sym;
            if (midiseq_locate(&x->seq, x->seq.filename, true) != 0)
                object_error(&x->seq.ob, "couldn't read %s", x->seq.filename->name);
        } else {
            object_error(&x->seq.ob, "bad filename");
        }
        // Counted even when the name was bad, so that the skip limit and window keep their places.
        ++i;
    }
    if (i < argc) {
        // Clamped before it is narrowed to a short: 40000 becomes 32767 instead of wrapping. An
        // argument of another type leaves the default of 2.
        if (argv[i].type == ATOM_LONG)
            x->skiplimit = static_cast<short>(std::clamp<t_atom_long>(argv[i].value.w_long, 0, 32767));
        else
            object_error(&x->seq.ob, "third arg needs an integer");
        ++i;
    }
    if (i < argc) {
        if (argv[i].type == ATOM_LONG)
            x->window = static_cast<short>(std::clamp<t_atom_long>(argv[i].value.w_long, -32768, 32767));
        else
            object_error(&x->seq.ob, "fourth arg needs an integer");
    }
    return x;
}

void follow_free(t_follow *x) {
    midiseq_forget(&x->seq);
    midiseq_release(&x->seq);
}

}  // namespace

extern "C" void follow_initclass(void) {
    if (g_follow) return;
    qorclass *c = class_new("follow", as_method(follow_new), as_method(follow_free), sizeof(t_follow), nullptr,
                            ARG_ATOMS, 0);
    if (!c) return;
    class_addmethod(c, as_method(follow_int), "int", ARG_LONG, 0);
    // The argument may be left out; it then counts as 0, and following begins at the first note.
    class_addmethod(c, as_method(follow_follow), "follow", ARG_DEFLONG, 0);
    class_addmethod(c, as_method(follow_next), "next", 0);
    class_addmethod(c, as_method(follow_in1), "in1", ARG_LONG, 0);
    class_addmethod(c, as_method(follow_start), "start", ARG_DEFLONG, 0);
    class_addmethod(c, as_method(midiseq_delay), "delay", ARG_LONG, 0);
    class_addmethod(c, as_method(follow_stop), "stop", 0);
    class_addmethod(c, as_method(midiseq_record), "record", 0);
    class_addmethod(c, as_method(follow_append), "append", 0);
    class_addmethod(c, as_method(follow_bang), "bang", 0);
    class_addmethod(c, as_method(midiseq_read), "read", ARG_ATOMS, 0);
    class_addmethod(c, as_method(midiseq_write), "write", ARG_ATOMS, 0);
    class_addmethod(c, as_method(midiseq_dump), "dump", 0);
    class_addmethod(c, as_method(midiseq_print), "print", 0);
    class_addmethod(c, as_method(follow_float), "float", ARG_FLOAT, 0);
    class_addmethod(c, as_method(follow_assist), "assist", ARG_DIRECT, 0);
    register_box_class(g_follow, c);
}
