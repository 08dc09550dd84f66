// jmidifile: one list of timed MIDI events, read from and written to
// standard MIDI files, grown byte by byte while recording, and queried and
// shifted by its owners (seq and follow, which make it by class name).
// The file format and the event list are the toolkit's.
#include <juce_audio_basics/juce_audio_basics.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "objects/builtin_helpers.h"
#include "objects/midi/midi_classes.h"
#include "platform/toolkit_text.h"
#include "qor/qor_sysmidi.h"

using namespace qor::objects;

namespace {

qorclass *g_jmidifile = nullptr;

struct t_jmidifile {
    object ob;
    juce::MidiMessageSequence *events;
    juce::MidiFile *source;  // the file read last: its tracks are written again by a write in format 1
    juce::MidiMessageSequence *recorded;
    unsigned char *buffer;
    int32_t capacity;
    int32_t fill;
    unsigned char runningstatus;
    double lasttime;
    char insysex;
    double firsttempo;
    char includemeta;
};

// The native absolute name of a file, or empty.
juce::String resolve(const char *name, t_path path, bool reading) {
    if (!name || !*name) return {};
    char local[QOR_PATH_CHARS] = {};
    std::strncpy(local, name, 512);
    if (path == 0 && local[0] == '/') return qor::platform::toolkit_string(local);
    if (path == 0 && std::strchr(local, '/')) return {};
    char out[QOR_PATH_CHARS] = {};
    const short err = reading ? path_toabsolutesystempath(path, local, out)
                              : path_toabsoluteplatformpath(path, local, out, 1);
    if (err != 0 || !out[0]) return {};
    return qor::platform::toolkit_string(out);
}

// The tempo of the file's first tempo event, in beats per minute; 0 for none.
double first_tempo_of(const juce::MidiFile &file) {
    juce::MidiMessageSequence tempos;
    file.findAllTempoEvents(tempos);
    if (tempos.getNumEvents() == 0) return 0;
    const juce::MidiMessage &m = tempos.getEventPointer(0)->message;
    const juce::uint8 *raw = m.getRawData();
    if (!m.isTempoMetaEvent() || m.getRawDataSize() != 6 || raw[2] != 3) return 0;
    const long usec = (raw[3] << 16) | (raw[4] << 8) | raw[5];
    return usec > 0 ? 60000000.0 / usec : 0;  // a tempo of 0 says nothing
}

// Replaces an event's bytes, keeping its time. Copied in, not moved: the
// toolkit's move assignment loses the bytes the message held.
void replace_bytes(juce::MidiMessage &m, const std::vector<unsigned char> &bytes) {
    const juce::MidiMessage mended(bytes.data(), static_cast<int>(bytes.size()), m.getTimeStamp());
    m = mended;
}

// Adds a note-off at the place of the j-th event of a list, before it and
// at its time: the events before it keep their places.
juce::MidiMessageSequence::MidiEventHolder *insert_note_off(juce::MidiMessageSequence &seq, int j, int chan,
                                                            int note) {
    auto *next = seq.getEventPointer(j);
    // Added last (the list looks for the place of an event from its end),
    // then moved to its place, and only then given its time.
    juce::MidiMessage off = juce::MidiMessage::noteOff(chan, note);
    off.setTimeStamp(std::numeric_limits<double>::infinity());
    auto *added = seq.addEvent(off);
    auto **begin = seq.begin(), **end = seq.end();
    auto **at = end[-1] == added ? end - 1 : std::find(begin, end, added);
    auto **to = std::find(begin + j, end, next);
    if (at > to)
        std::rotate(to, at, at + 1);
    else if (at < to)
        std::rotate(at, at + 1, to);
    added->message.setTimeStamp(next->message.getTimeStamp());
    return added;
}

// Each note-on paired with the note-off that ends it, as the toolkit pairs
// them: a note-on of a key still held gets a note-off just before it. Not
// when the two note-ons come at one time: the first lasts no time, and the
// reader, which orders note-offs first at one time, would put the note-off
// added between them before both, to be paired again at the next reading
// (a note doubled in two tracks gained a note-off at every write and read).
void pair_note_ons(juce::MidiMessageSequence &seq) {
    for (int i = 0; i < seq.getNumEvents(); ++i) {
        auto *on = seq.getEventPointer(i);
        if (!on->message.isNoteOn()) continue;
        on->noteOffObject = nullptr;
        const int note = on->message.getNoteNumber(), chan = on->message.getChannel();
        for (int j = i + 1; j < seq.getNumEvents(); ++j) {
            auto *next = seq.getEventPointer(j);
            const juce::MidiMessage &m = next->message;
            if (m.getNoteNumber() != note || m.getChannel() != chan) continue;
            if (m.isNoteOff()) {
                on->noteOffObject = next;
                break;
            }
            if (!m.isNoteOn()) continue;
            if (m.getTimeStamp() != on->message.getTimeStamp()) on->noteOffObject = insert_note_off(seq, j, chan, note);
            break;
        }
    }
}

// A meta event read from a damaged file may declare more data than it holds
// (the reader keeps what the track had). Written back as it is, its length
// would swallow the events after it: it is written with the length of the
// data it holds.
void mend_meta_lengths(juce::MidiMessageSequence &seq) {
    for (int i = 0; i < seq.getNumEvents(); ++i) {
        juce::MidiMessage &m = seq.getEventPointer(i)->message;
        const juce::uint8 *raw = m.getRawData();
        const int size = m.getRawDataSize();
        if (size < 2 || raw[0] != 0xFF) continue;
        int at = 2;
        juce::int64 declared = 0;
        bool ended = false;
        for (int k = 0; k < 4 && at < size; ++k) {
            const juce::uint8 b = raw[at++];
            declared = (declared << 7) | (b & 0x7F);
            if (!(b & 0x80)) {
                ended = true;
                break;
            }
        }
        if (ended && declared == size - at) continue;
        const int start = ended ? at : size;
        const int held = size - start;
        std::vector<juce::uint8> bytes{0xFF, raw[1]};
        for (int shift = 21; shift > 0; shift -= 7)
            if (held >> shift) bytes.push_back(static_cast<juce::uint8>(((held >> shift) & 0x7F) | 0x80));
        bytes.push_back(static_cast<juce::uint8>(held & 0x7F));
        bytes.insert(bytes.end(), raw + start, raw + size);
        replace_bytes(m, bytes);
    }
}

// A track as a standard MIDI file holds it and the toolkit reads it back:
// no end of track inside it (merged tracks bring theirs; the writer ends
// the track), no meta event without its type (the last byte of a cut-off
// track, whose length would take the events after it), meta lengths that
// say what the event holds, and whole messages.
void make_writable(juce::MidiMessageSequence &seq) {
    for (int i = seq.getNumEvents() - 1; i >= 0; --i) {
        const juce::MidiMessage &m = seq.getEventPointer(i)->message;
        const int size = m.getRawDataSize();
        if (size < 1 || (m.getRawData()[0] == 0xFF && (size < 2 || m.isEndOfTrackMetaEvent())))
            seq.deleteEvent(i, false);
    }
    mend_meta_lengths(seq);
    std::vector<unsigned char> whole;
    for (int i = 0; i < seq.getNumEvents(); ++i) {
        juce::MidiMessage &m = seq.getEventPointer(i)->message;
        if (qor::objects::midi::mend_message(m.getRawData(), m.getRawDataSize(), whole)) replace_bytes(m, whole);
    }
}

// A damaged file may hold a byte of 128 or more in a channel message's
// data. The toolkit keeps it, and pairs a note-on by its key byte as it
// stands, while the note-off it adds has a key of seven bits: such a
// note-on never finds its note-off, and every pairing of the list adds
// another. Channel messages are held as they are written (data bytes of
// seven bits) before note-ons are paired; a track so mended is ordered
// again as the reader orders a track, note-offs first at one time, which
// a mended velocity of 0 may have made a note-off.
void pair_notes(juce::MidiFile &midi) {
    std::vector<unsigned char> whole;
    for (int i = 0; i < midi.getNumTracks(); ++i) {
        // The file owns its tracks and hands them out read-only; they are
        // mended in place, as the toolkit's own pairing does.
        juce::MidiMessageSequence &track = *const_cast<juce::MidiMessageSequence *>(midi.getTrack(i));
        bool mended = false;
        for (int j = 0; j < track.getNumEvents(); ++j) {
            juce::MidiMessage &m = track.getEventPointer(j)->message;
            const juce::uint8 *raw = m.getRawData();
            if (raw[0] < 0xF0 && qor::objects::midi::mend_message(raw, m.getRawDataSize(), whole)) {
                replace_bytes(m, whole);
                mended = true;
            }
        }
        if (mended)
            std::stable_sort(track.begin(), track.end(),
                             [](const juce::MidiMessageSequence::MidiEventHolder *a,
                                const juce::MidiMessageSequence::MidiEventHolder *b) {
                                 const double ta = a->message.getTimeStamp(), tb = b->message.getTimeStamp();
                                 if (ta != tb) return ta < tb;
                                 return a->message.isNoteOff() && b->message.isNoteOn();
                             });
        pair_note_ons(track);
    }
}

// Whether a tempo event sets a tempo, on reading and on writing: it holds
// the three data bytes of its tempo (the toolkit takes three bytes from any
// tempo event, reading past the end of a shorter one), and they are not 0
// (no time would pass after it: every later event would come at once).
bool sets_tempo(const juce::MidiMessage &m) {
    const int size = m.getRawDataSize();
    if (size < 6 || !m.isTempoMetaEvent()) return false;
    const auto length = juce::MidiMessage::readVariableLengthValue(m.getRawData() + 2, size - 2);
    return length.isValid() && size - 2 - length.bytesUsed >= 3 && m.getTempoSecondsPerQuarterNote() > 0;
}

// Event times from ticks to seconds, as the toolkit times them but for the
// tempo events that set no tempo. A time division in frames
// knows no tempo and is the toolkit's to convert.
void ticks_to_seconds(juce::MidiFile &midi) {
    const short division = midi.getTimeFormat();
    if (division <= 0) {
        midi.convertTimestampTicksToSeconds();
        return;
    }
    struct change {
        double tick, seconds, pertick;
    };
    std::vector<change> changes;
    const double ticklength = 1.0 / division;
    juce::MidiMessageSequence tempos;
    midi.findAllTempoEvents(tempos);
    double seconds = 0, from = 0, pertick = 0.5 * ticklength;
    for (int k = 0; k < tempos.getNumEvents(); ++k) {
        const juce::MidiMessage &m = tempos.getEventPointer(k)->message;
        if (!sets_tempo(m)) continue;
        const double tick = m.getTimeStamp();
        seconds += (tick - from) * pertick;
        from = tick;
        pertick = ticklength * m.getTempoSecondsPerQuarterNote();
        changes.push_back({tick, seconds, pertick});
    }
    // An event at the very tick of a tempo event keeps the tempo before it.
    for (int i = 0; i < midi.getNumTracks(); ++i) {
        // The file owns its tracks and hands them out read-only; they are
        // retimed in place, as the toolkit's own conversion does.
        juce::MidiMessageSequence &track = *const_cast<juce::MidiMessageSequence *>(midi.getTrack(i));
        for (int j = 0; j < track.getNumEvents(); ++j) {
            juce::MidiMessage &m = track.getEventPointer(j)->message;
            const double tick = m.getTimeStamp();
            auto after = std::lower_bound(changes.begin(), changes.end(), tick,
                                          [](const change &c, double t) { return c.tick < t; });
            const change base = after == changes.begin() ? change{0, 0, 0.5 * ticklength} : *(after - 1);
            m.setTimeStamp(base.seconds + (tick - base.tick) * base.pertick);
        }
    }
}

// The ticks of times in seconds at 960 a quarter note over a tempo map: from
// each tempo event on, a tick lasts what that tempo says; before the first,
// 120 beats a minute. An event at the very time of a tempo event is still
// timed by the tempo before it. Every span is counted at the tempo in force
// over it, so a track without the tempo events (a track of a format 1 file)
// gets the ticks the file's tempo map reads back as its times.
class tick_map {
public:
    explicit tick_map(const juce::MidiMessageSequence &tempos) {
        for (int k = 0; k < tempos.getNumEvents(); ++k) {
            const juce::MidiMessage &m = tempos.getEventPointer(k)->message;
            if (!sets_tempo(m)) continue;
            const double spq = m.getTempoSecondsPerQuarterNote();
            const double t = m.getTimeStamp();
            spans_.push_back({t, ticks_at(t), spq * 1000.0 / 960.0});
        }
    }

    double ticks_at(double t) const {
        auto after = std::lower_bound(spans_.begin(), spans_.end(), t,
                                      [](const span &s, double time) { return s.time < time; });
        if (after == spans_.begin()) return t * 1000.0 / kDefaultMsPerTick;
        const span &s = *(after - 1);
        return s.tick + (t - s.time) * 1000.0 / s.mspertick;
    }

private:
    static constexpr double kDefaultMsPerTick = 500.0 / 960.0;
    struct span {
        double time;  // seconds
        double tick;
        double mspertick;
    };
    std::vector<span> spans_;
};

// The toolkit's writer takes each event's tick as an int and writes the
// ticks since the event before as a variable-length quantity of at most
// four bytes.
constexpr double kLastTick = 2147483647.0;
constexpr double kLongestDelta = 268435455.0;

// Event times from seconds to whole ticks; false, with the first time that
// has none or lies past the last tick, when one does not fit. An event
// before the start is written at the start.
bool seconds_to_ticks(juce::MidiMessageSequence &seq, const tick_map &map, double &unfit) {
    for (int i = 0; i < seq.getNumEvents(); ++i) {
        juce::MidiMessage &m = seq.getEventPointer(i)->message;
        const double t = m.getTimeStamp();
        const double tick = std::isfinite(t) ? std::max(0.0, std::nearbyint(map.ticks_at(t))) : t;
        if (!std::isfinite(tick) || tick > kLastTick) {
            unfit = t;
            return false;
        }
        m.setTimeStamp(tick);
    }
    pair_note_ons(seq);
    return true;
}

// The longest span between two events of a track (and before its first), in
// ticks, as the writer counts it: an event earlier than the one before it
// comes at once.
double longest_delta(const juce::MidiMessageSequence &seq) {
    double last = 0, longest = 0;
    for (int i = 0; i < seq.getNumEvents(); ++i) {
        const double tick = seq.getEventTime(i);
        longest = std::max(longest, tick - last);
        last = tick;
    }
    return longest;
}

long jmidifile_read(t_jmidifile *x, const char *name, t_path path) {
    const juce::String file = resolve(name, path, true);
    if (file.isEmpty()) return -1;
    // Only a plain file is read: a named pipe would keep the reader waiting
    // for a writer.
    struct stat st{};
    if (::stat(file.toRawUTF8(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    juce::FileInputStream in{juce::File(file)};
    if (in.failedToOpen()) return -1;
    auto midi = std::make_unique<juce::MidiFile>();
    if (!midi->readFrom(in, false)) return -1;
    // No ticks in a quarter note give no times either (the toolkit would
    // keep each tick count as seconds): the file is refused.
    if (midi->getTimeFormat() == 0) return -1;
    pair_notes(*midi);
    ticks_to_seconds(*midi);
    // A time division of frames with no ticks in a frame gives no times: the
    // file is refused rather than played at undefined moments.
    for (int i = 0; i < midi->getNumTracks(); ++i) {
        const juce::MidiMessageSequence &track = *midi->getTrack(i);
        for (int k = 0; k < track.getNumEvents(); ++k)
            if (!std::isfinite(track.getEventTime(k))) return -1;
    }
    auto merged = std::make_unique<juce::MidiMessageSequence>();
    for (int i = 0; i < midi->getNumTracks(); ++i) merged->addSequence(*midi->getTrack(i), 0);
    if (!x->includemeta) {
        for (int i = merged->getNumEvents() - 1; i >= 0; --i)
            if (merged->getEventPointer(i)->message.isMetaEvent()) merged->deleteEvent(i, false);
    }
    pair_note_ons(*merged);
    delete x->events;
    x->events = merged.release();
    if (x->includemeta) x->firsttempo = first_tempo_of(*midi);
    delete x->source;
    x->source = midi.release();
    return 0;
}

long jmidifile_write(t_jmidifile *x, const char *name, t_path path, t_atom_long format) {
    if (!name || !*name) return -1;
    const juce::String filename = resolve(name, path, false);
    if (filename.isEmpty()) return -1;
    juce::File file(filename);
    juce::MidiFile temporary;
    const juce::MidiFile *source = nullptr;
    if (format == 0) {
        // A list that never held an event is written as an empty one.
        temporary.addTrack(x->events ? *x->events : juce::MidiMessageSequence());
        source = &temporary;
    } else {
        source = x->source;
    }
    juce::MidiMessageSequence tempomap;
    if (source) source->findAllTempoEvents(tempomap);
    bool fits = true;
    double unfit = 0;
    auto to_ticks = [&](juce::MidiMessageSequence &seq, const juce::MidiMessageSequence &tempos) {
        fits = fits && seconds_to_ticks(seq, tick_map(tempos), unfit);
    };
    std::vector<juce::MidiMessageSequence> tracks;
    if (source) {
        for (int i = 0; i < source->getNumTracks(); ++i) {
            juce::MidiMessageSequence t(*source->getTrack(i));
            make_writable(t);
            to_ticks(t, tempomap);
            tracks.push_back(std::move(t));
        }
    }
    if (format == 0) {
        juce::MidiMessageSequence one;
        for (auto &t : tracks) one.addSequence(t, 0);
        pair_note_ons(one);
        tracks.clear();
        tracks.push_back(std::move(one));
    } else if (x->recorded) {
        const size_t k = tracks.size();
        juce::MidiMessageSequence rec(*x->recorded);
        for (int i = 0; i < rec.getNumEvents(); ++i) {
            const juce::MidiMessage &m = rec.getEventPointer(i)->message;
            if (m.getRawDataSize() >= 2 && m.isTempoMetaEvent()) tempomap.addEvent(m);
        }
        tempomap.sort();
        make_writable(rec);
        to_ticks(rec, tempomap);
        juce::MidiMessageSequence metas;
        for (int i = 0; i < rec.getNumEvents(); ++i)
            if (rec.getEventPointer(i)->message.isMetaEvent()) metas.addEvent(rec.getEventPointer(i)->message);
        if (metas.getNumEvents() > 0) {
            pair_note_ons(metas);
            if (k > 0) {
                tracks[0].addSequence(metas, 0);
                pair_note_ons(tracks[0]);
            } else {
                tracks.insert(tracks.begin(), std::move(metas));
            }
        }
        const size_t firstsource = tracks.size() - k;
        for (int ch = 1; ch <= 16; ++ch) {
            juce::MidiMessageSequence chan;
            rec.extractMidiChannelMessages(ch, chan, false);
            if (chan.getNumEvents() == 0) continue;
            pair_note_ons(chan);
            bool merged = false;
            for (size_t i = firstsource; i < firstsource + k && !merged; ++i) {
                juce::MidiMessageSequence has;
                tracks[i].extractMidiChannelMessages(ch, has, false);
                if (has.getNumEvents() > 0) {
                    tracks[i].addSequence(chan, 0);
                    pair_note_ons(tracks[i]);
                    merged = true;
                }
            }
            if (!merged) tracks.push_back(std::move(chan));
        }
    }
    // Nothing is written, and the file is left as it was, when a time does
    // not fit.
    const juce::String shortname = file.getFileName();
    if (!fits) {
        if (std::isfinite(unfit))
            object_error(nullptr, "jmidifile: %s: an event at %.0f ms lies past the last tick a MIDI file holds",
                         shortname.toRawUTF8(), unfit * 1000.0);
        else
            object_error(nullptr, "jmidifile: %s: an event has no time", shortname.toRawUTF8());
        return -1;
    }
    for (const auto &t : tracks) {
        const double longest = longest_delta(t);
        if (longest > kLongestDelta) {
            object_error(nullptr, "jmidifile: %s: %.0f ticks between two events, more than a MIDI file holds",
                         shortname.toRawUTF8(), longest);
            return -1;
        }
    }
    // Nothing to write is written as one empty track: a file of no track
    // is no file of format 0.
    if (tracks.empty()) tracks.emplace_back();
    juce::MidiFile out;
    out.setTicksPerQuarterNote(960);
    for (auto &t : tracks) out.addTrack(t);
    if (!file.deleteFile()) return -1;
    juce::FileOutputStream stream(file, 16384);
    if (stream.failedToOpen()) return -1;
    if (!out.writeTo(stream, format ? 1 : 0)) return -1;
    stream.flush();
    return stream.getStatus().wasOk() ? 0 : -1;
}

long jmidifile_getfirsttempoevent(t_jmidifile *x, double *tempo) {
    if (tempo) *tempo = x->firsttempo;
    return x->firsttempo == 0 ? -1 : 0;
}

long jmidifile_getnumevents(t_jmidifile *x) { return x->events ? x->events->getNumEvents() : 0; }

long jmidifile_getevent(t_jmidifile *x, t_atom_long index, t_midifile_event *e) {
    if (!e || !x->events || index < 0 || index >= x->events->getNumEvents()) return -1;
    const juce::MidiMessage &m = x->events->getEventPointer(static_cast<int>(index))->message;
    e->time = m.getTimeStamp() * 1000.0;
    e->size = m.getRawDataSize();
    e->bytes = const_cast<unsigned char *>(m.getRawData());
    return 0;
}

long jmidifile_delayevents(t_jmidifile *x, double ms) {
    if (ms == 0 || !x->events) return -1;
    const int n = x->events->getNumEvents();
    if (n > 0 && x->events->getEventTime(0) + ms / 1000.0 < 0) return -1;
    x->events->addTimeToMessages(ms / 1000.0);
    return 0;
}

void jmidifile_scaleevents(t_jmidifile *x, double factor) {
    if (!x->events) return;
    for (int i = 0; i < x->events->getNumEvents(); ++i) {
        juce::MidiMessage &m = x->events->getEventPointer(i)->message;
        m.setTimeStamp(m.getTimeStamp() * factor);
    }
}

void jmidifile_clear(t_jmidifile *x) {
    if (x->events) x->events->clear();
    if (x->recorded) x->recorded->clear();
    // The bytes of a message not yet whole go too: they would run into the
    // next bytes added, which begin afresh.
    x->fill = 0;
    x->insysex = 0;
    x->runningstatus = 0;
    delete x->source;
    x->source = nullptr;
}

long jmidifile_setinitialdelay(t_jmidifile *x, double ms) {
    if (ms < 0 || !x->events) return -1;
    if (x->events->getNumEvents() > 0) {
        const double shift = ms / 1000.0 - x->events->getEventTime(0);
        if (shift != 0) x->events->addTimeToMessages(shift);
    }
    return 0;
}

// A recorded event joins the sequence and the record of what was recorded.
void add_event(t_jmidifile *x, const juce::MidiMessage &m) {
    if (!x->events) x->events = new juce::MidiMessageSequence;
    if (!x->recorded) x->recorded = new juce::MidiMessageSequence;
    x->events->addEvent(m);
    x->recorded->addEvent(m);
}

long jmidifile_addbyte(t_jmidifile *x, t_midifile_byte *b) {
    if (!b) return 0;
    if (x->fill + 1 >= x->capacity) {
        if (!x->buffer) {
            x->buffer = reinterpret_cast<unsigned char *>(sysmem_newptr(64));
            if (!x->buffer) return 0;
            x->capacity = 64;
            x->fill = 0;
            x->runningstatus = 0;
        } else {
            auto *grown = reinterpret_cast<unsigned char *>(sysmem_resizeptr(x->buffer, x->capacity * 2L));
            if (!grown) return 0;
            x->buffer = grown;
            x->capacity *= 2;
        }
    }
    const unsigned char byte = b->byte;
    // A real-time message may come between the bytes of any other: it is an
    // event of its own and leaves the message it interrupts whole.
    if (byte >= 0xF8 && byte != 0xFF) {
        add_event(x, juce::MidiMessage(byte, b->time / 1000.0));
        return 1;
    }
    // Any other status byte ends a system-exclusive message still open: it
    // is kept, with the end byte it lacked, rather than taking in every
    // message after it.
    if (x->insysex && byte >= 0x80 && byte != 0xF7) {
        object_post(nullptr, "jmidifile_addbytes: sysex ended without its end byte");
        x->buffer[x->fill++] = 0xF7;
        int used = 0;
        const juce::MidiMessage sysex(x->buffer, x->fill, used, 0, x->lasttime / 1000.0, false);
        if (used > 0 && used <= x->fill) add_event(x, sysex);
        x->fill = 0;
        x->insysex = 0;
        x->runningstatus = 0;
    }
    // Any other status byte begins a message: the bytes of one it cuts
    // short are dropped, not made into an event with the status byte as
    // its data.
    if (!x->insysex && byte >= 0x80 && x->fill > 0) {
        object_post(nullptr, "jmidifile_addbytes: status byte should be first");
        x->fill = 0;
    }
    if (byte == 0xF0) {
        x->runningstatus = 0xF0;
        x->insysex = 1;
    } else {
        if (!x->insysex && byte >= 0x80) x->runningstatus = byte;
        if (byte == 0xF7) {
            if (!x->insysex) object_post(nullptr, "jmidifile_addbytes: end sysex without start");
            x->insysex = 0;
        }
    }
    x->buffer[x->fill++] = byte;
    x->lasttime = b->time;
    if (x->insysex) return 0;
    if (x->runningstatus < 0x80) {
        object_post(nullptr, "unknown status byte %d", (x->runningstatus >> 4) * 16);
        x->fill = 0;
        return 0;
    }
    // The length of the message: a channel message's (under running status
    // the buffer holds its data bytes alone), a system common message's;
    // any other system message is what the buffer holds.
    const int nibble = x->runningstatus >> 4;
    int expected = 0;
    if (nibble != 0xF)
        expected = ((nibble == 0xC || nibble == 0xD) ? 2 : 3) - (x->buffer[0] < 0x80 ? 1 : 0);
    else if (x->buffer[0] == 0xF1 || x->buffer[0] == 0xF3)
        expected = 2;
    else if (x->buffer[0] == 0xF2)
        expected = 3;
    if (expected && x->fill != expected) return 0;
    int used = 0;
    const juce::MidiMessage m(x->buffer, x->fill, used, nibble == 0xF ? 0 : x->runningstatus, b->time / 1000.0,
                              false);
    if (used > x->fill || used <= 0) {
        x->fill = 0;
        return 0;
    }
    if (used < x->fill)
        object_post(nullptr, "jmidifile_addbytes: only used %d bytes from %d. MIDI stream probably corrupt.", used,
                    static_cast<int>(x->fill));
    x->fill = 0;
    add_event(x, m);
    return used;
}

void jmidifile_includemeta(t_jmidifile *x, t_atom_long on) { x->includemeta = on != 0; }

void *jmidifile_new() {
    auto *x = static_cast<t_jmidifile *>(object_alloc(g_jmidifile));
    if (!x) return nullptr;
    x->events = nullptr;
    x->source = nullptr;
    x->recorded = nullptr;
    x->buffer = nullptr;
    x->capacity = x->fill = 0;
    x->runningstatus = 0;
    x->lasttime = 0;
    x->insysex = 0;
    x->firsttempo = 0;
    x->includemeta = 0;
    return x;
}

void jmidifile_free(t_jmidifile *x) {
    delete x->events;
    delete x->source;
    delete x->recorded;
    if (x->buffer) sysmem_freeptr(x->buffer);
}

}  // namespace

bool qor::objects::midi::mend_message(const unsigned char *bytes, long size, std::vector<unsigned char> &out) {
    if (size < 1 || bytes[0] == 0xFF) return false;
    if (bytes[0] == 0xF0) {
        if (size > 1 && bytes[size - 1] == 0xF7) return false;
        out.assign(bytes, bytes + size);
        out.push_back(0xF7);
        return true;
    }
    if (std::all_of(bytes + 1, bytes + size, [](unsigned char b) { return b < 0x80; })) return false;
    out.assign(bytes, bytes + size);
    for (size_t k = 1; k < out.size(); ++k) out[k] &= 0x7F;
    return true;
}

extern "C" void jmidifile_initclass(void) {
    if (g_jmidifile) return;
    // Standard MIDI files are found by their suffixes.
    for (const char *suffix : {".mid", ".midi"})
        fileformat_add(gensym(suffix), gensym("Midi"), 0, gensym("MIDI File"), gensym("midifile"));
    qorclass *c = class_new("jmidifile", as_method(jmidifile_new), as_method(jmidifile_free), sizeof(t_jmidifile),
                            nullptr, 0);
    if (!c) return;
    class_addmethod(c, as_method(jmidifile_read), "read", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jmidifile_write), "write", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jmidifile_getfirsttempoevent), "getfirsttempoevent", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jmidifile_getnumevents), "getnumevents", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jmidifile_getevent), "getevent", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jmidifile_delayevents), "delayevents", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jmidifile_scaleevents), "scaleevents", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jmidifile_clear), "clear", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jmidifile_setinitialdelay), "setinitialdelay", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jmidifile_addbyte), "addbyte", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jmidifile_includemeta), "includemeta", ARG_DIRECT, 0);
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return;
    }
    g_jmidifile = c;
}
