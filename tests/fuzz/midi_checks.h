// The MIDI checks shared by the fuzz targets and the corpus replay test:
// a standard MIDI file read by jmidifile and played by seq, seq's text
// form, and midiparse fed a byte stream. Each returns "" when the input
// holds, else what failed.
//
// What must hold:
//   - midifile: a file that jmidifile reads gives exactly getnumevents
//     events, each with bytes; seq reads it, prints it and plays all of it,
//     meta events included, on its clock. Written back as a MIDI file (of
//     format 0 and of format 1) it reads again with every event, each at its time within the ticks of
//     960 a quarter note (half a tick, and half the change of a tick's
//     length at every tempo change before it; a tempo event that holds
//     fewer than its three data bytes, or a tempo of 0, changes no tempo).
//     The file writer leaves out only the ends of tracks (it ends each
//     track itself) and meta events without their type byte; it writes
//     system-exclusive messages with their end byte, data bytes with seven
//     bits and meta events with the length of what they hold (a length
//     that says so already stays as it was read, in as many bytes); the
//     reader may add note-offs to pair note-ons. Written and read once
//     more, the events come back the very same, no note-off added. A write is refused, leaving
//     no file, exactly when a tick lies past 2^31 - 1 or two events lie
//     more than 2^28 - 1 ticks apart.
//   - seqtext: seq reads any text, prints it, plays it on ticks; the text
//     it then writes holds one whole message a line (at a time within the
//     text form's limit), and read back into the same seq and written
//     again it is the same text. When the text read was such a text itself,
//     what seq writes holds its messages, in time order, at their times.
//   - midiparse (first byte: hires, modulo 3; the rest: the bytes, a 0xFF
//     followed by a byte sending that byte as a float, or "bang" for a
//     0xFF at the end): every "midievent" is a status byte 128-239 and one
//     or two data bytes, the channel sent with it is that status's, and a
//     bend lies in its range.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "qor/qor.h"

namespace qor::fuzz {

namespace midi_detail {

// A scratch file of this process, by suffix.
inline std::string scratch(const char *suffix) {
    return (std::filesystem::temp_directory_path() /
            ("qor-midi-fuzz-" + std::to_string(static_cast<long>(getpid())) + suffix))
        .string();
}

inline void put(const std::string &path, const std::uint8_t *data, std::size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char *>(data),
                                                                   static_cast<std::streamsize>(size));
}

inline std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

template <typename F>
method as_method(F *f) {
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

// Everything a sink's inlet hears: selector and atoms.
struct heard {
    symbol *selector;
    std::vector<atom> atoms;
};

struct sink {
    object ob;
    std::vector<heard> *log;
};

inline void sink_int(sink *x, t_atom_long n) {
    atom a;
    atom_setlong(&a, n);
    x->log->push_back({gensym("int"), {a}});
}
inline void sink_float(sink *x, double f) {
    atom a;
    atom_setfloat(&a, f);
    x->log->push_back({gensym("float"), {a}});
}
inline void sink_anything(sink *x, symbol *s, long argc, atom *argv) {
    x->log->push_back({s, std::vector<atom>(argv, argv + argc)});
}

inline qorclass *sink_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("midi_fuzz_sink", nullptr, nullptr, sizeof(sink), nullptr, 0);
        class_addmethod(k, as_method(sink_int), "int", ARG_LONG, 0);
        class_addmethod(k, as_method(sink_float), "float", ARG_FLOAT, 0);
        class_addmethod(k, as_method(sink_anything), "list", ARG_ATOMS, 0);
        class_addmethod(k, as_method(sink_anything), "anything", ARG_ATOMS, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// The patcher stand-in that carries a private scheduler to the boxes made
// inside it.
inline qorclass *holder_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("midi_fuzz_holder", nullptr, nullptr, sizeof(object), nullptr, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// A box whose clocks run on a scheduler only the check moves, with a sink
// on each outlet.
struct timed_box {
    void *scheduler = scheduler_new(nullptr, nullptr, nullptr);
    object *holder = static_cast<object *>(object_alloc(holder_class()));
    object *x = nullptr;
    std::vector<heard> log;
    std::vector<sink *> sinks;

    timed_box(const char *cls, std::vector<atom> args = {}) {
        scheduler_is_run_by_pluginterface(scheduler);
        scheduler_settime(scheduler, 0);
        object_obex_storeflags(holder, gensym("#S"), static_cast<object *>(scheduler), OWNFLAG_KEEP);
        symbol *p = gensym("#P");
        void *before = p->binding;
        p->binding = holder;
        x = static_cast<object *>(object_new_typed(gensym("box"), gensym(cls), static_cast<long>(args.size()),
                                                   args.empty() ? nullptr : args.data()));
        p->binding = before;
        if (!x) return;
        for (long i = 0, n = outlet_count(x); i < n; ++i) {
            auto *s = static_cast<sink *>(object_alloc(sink_class()));
            s->log = &log;
            outlet_add(outlet_nth(x, i), &s->ob);
            sinks.push_back(s);
        }
    }
    ~timed_box() {
        if (x) object_free(x);
        for (sink *s : sinks) object_free(&s->ob);
        object_free(holder);
        object_free(scheduler);
    }
    timed_box(const timed_box &) = delete;
    timed_box &operator=(const timed_box &) = delete;

    void send(const char *selector, std::vector<atom> args = {}) {
        object_method_typed(x, gensym(selector), static_cast<long>(args.size()), args.empty() ? nullptr : args.data(),
                            nullptr);
    }
    void send(const char *selector, const std::string &name) {
        atom a;
        atom_setsym(&a, gensym(name.c_str()));
        send(selector, std::vector<atom>{a});
    }
    void send(const char *selector, t_atom_long n) {
        atom a;
        atom_setlong(&a, n);
        send(selector, std::vector<atom>{a});
    }
};

// The event list's messages, called as seq calls them.
template <typename F>
F list_method(object *m, const char *name) {
    method f = object_getmethod(m, gensym(name));
    return f ? reinterpret_cast<F>(reinterpret_cast<void (*)()>(f)) : nullptr;
}

// An event: time (ms) and bytes.
struct timed_event {
    double time;
    std::vector<unsigned char> bytes;
};

struct event_list {
    object *m = static_cast<object *>(
        object_new_imp(gensym("nobox"), gensym("jmidifile"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    ~event_list() {
        if (m) object_free(m);
    }
    event_list(const event_list &) = delete;
    event_list &operator=(const event_list &) = delete;
    event_list() {
        if (auto f = list_method<void (*)(object *, t_atom_long)>(m, "includemeta")) f(m, 1);
    }
    bool read(const std::string &path) {
        auto f = list_method<long (*)(object *, const char *, t_path)>(m, "read");
        return f && f(m, path.c_str(), 0) == 0;
    }
    long count() { return list_method<long (*)(object *)>(m, "getnumevents")(m); }
    bool event(long i, t_midifile_event &e) {
        return list_method<long (*)(object *, t_atom_long, t_midifile_event *)>(m, "getevent")(m, i, &e) == 0;
    }
    // Every event.
    std::vector<timed_event> all() {
        std::vector<timed_event> out;
        t_midifile_event e{};
        for (long i = 0; event(i, e); ++i) out.push_back({e.time, std::vector<unsigned char>(e.bytes, e.bytes + e.size)});
        return out;
    }
};

inline bool is_note_off(const std::vector<unsigned char> &b) {
    return b.size() == 3 && ((b[0] & 0xF0) == 0x80 || ((b[0] & 0xF0) == 0x90 && b[2] == 0));
}

// A meta event's data: where it starts, past a length of at most four
// bytes; the end of the event when the length does not end there.
inline std::size_t meta_data_start(const std::vector<unsigned char> &b) {
    for (std::size_t at = 2; at < b.size() && at < 6; ++at)
        if (!(b[at] & 0x80)) return at + 1;
    return b.size();
}

// An event as a MIDI file holds it: its bytes as written, or none for an
// event left out.
inline std::vector<unsigned char> as_written(const std::vector<unsigned char> &b) {
    if (b.empty()) return b;
    if (b[0] == 0xFF) {
        if (b.size() < 2 || b[1] == 0x2F) return {};
        // A length that says what the event holds stays as it stands, in
        // however many bytes it was given.
        std::size_t declared = 0, at = 2;
        for (bool ended = false; !ended && at < b.size() && at < 6; ++at) {
            declared = (declared << 7) | (b[at] & 0x7F);
            ended = !(b[at] & 0x80);
            if (ended && declared == b.size() - at - 1) return b;
        }
        const std::size_t start = meta_data_start(b);
        const std::size_t held = b.size() - start;
        std::vector<unsigned char> out{0xFF, b[1]};
        for (int shift = 21; shift > 0; shift -= 7)
            if (held >> shift) out.push_back(static_cast<unsigned char>(((held >> shift) & 0x7F) | 0x80));
        out.push_back(static_cast<unsigned char>(held & 0x7F));
        out.insert(out.end(), b.begin() + static_cast<long>(start), b.end());
        return out;
    }
    std::vector<unsigned char> out = b;
    if (b[0] == 0xF0) {
        if (b.size() == 1 || b.back() != 0xF7) out.push_back(0xF7);
    } else {
        for (std::size_t k = 1; k < out.size(); ++k) out[k] &= 0x7F;
    }
    return out;
}

// The milliseconds a tick of 960 a quarter note lasts from each tempo event
// of a list on (those that hold their three data bytes, and not a tempo of 0).
struct tempo_steps {
    std::vector<std::pair<double, double>> steps;  // time (ms), ms a tick
    explicit tempo_steps(const std::vector<timed_event> &events) {
        for (const timed_event &e : events) {
            if (e.bytes.size() < 2 || e.bytes[0] != 0xFF || e.bytes[1] != 0x51) continue;
            const std::size_t start = meta_data_start(e.bytes);
            if (e.bytes.size() < start + 3) continue;
            const double usec = (e.bytes[start] << 16) | (e.bytes[start + 1] << 8) | e.bytes[start + 2];
            if (usec > 0) steps.push_back({e.time, usec / 1000.0 / 960.0});
        }
    }
    // The ticks at a time; the tolerance of a time read back: half a tick,
    // and half of every change of a tick's length before it.
    double ticks(double t) const {
        double tick = 0, from = 0, ms = 500.0 / 960.0;
        for (const auto &[time, length] : steps) {
            if (time >= t) break;
            tick += (time - from) / ms;
            from = time;
            ms = length;
        }
        return tick + (t - from) / ms;
    }
    double tolerance(double t) const {
        double ms = 500.0 / 960.0, drift = 0;
        for (const auto &[time, length] : steps) {
            if (time >= t) break;
            drift += std::fabs(length - ms) / 2;
            ms = length;
        }
        return ms / 2 + drift + 1e-9 * std::fabs(t) + 1e-6;
    }
};

// How a format 0 track of these events fits the file: 1 surely, -1 surely
// not (a tick past 2^31 - 1, or more than 2^28 - 1 ticks between two
// events), 0 too near a limit to say.
inline int fits(const std::vector<timed_event> &events, const tempo_steps &tempo) {
    double last = 0, furthest = 0, longest = 0;
    for (const timed_event &e : events) {
        if (as_written(e.bytes).empty()) continue;
        if (!std::isfinite(e.time)) return -1;
        const double tick = std::max(0.0, tempo.ticks(e.time));
        furthest = std::max(furthest, tick);
        longest = std::max(longest, tick - last);
        last = tick;
    }
    const double over = std::max(furthest - 2147483647.0, longest - 268435455.0);
    return over < -2 ? 1 : over > 2 ? -1 : 0;
}

// What differs between the events read and those read back from what was
// written: "" when each event comes back (as written, within the
// tolerance, or at its very time when exact) and nothing else does but
// note-offs (none either when exact).
inline std::string compare(const std::vector<timed_event> &read, const std::vector<timed_event> &back,
                           const tempo_steps &tempo, bool exact = false) {
    std::map<std::vector<unsigned char>, std::vector<double>> want, got;
    for (const timed_event &e : read)
        if (auto b = as_written(e.bytes); !b.empty()) want[b].push_back(e.time);
    for (const timed_event &e : back)
        if (!(e.bytes.size() >= 2 && e.bytes[0] == 0xFF && e.bytes[1] == 0x2F)) got[e.bytes].push_back(e.time);
    auto name = [](const std::vector<unsigned char> &b) {
        std::string s;
        for (unsigned char c : b) s += " " + std::to_string(c);
        return s;
    };
    for (auto &[bytes, times] : want) {
        std::vector<double> &there = got[bytes];
        const bool off = !exact && is_note_off(bytes);
        if (off ? there.size() < times.size() : there.size() != times.size())
            return "event" + name(bytes) + ": " + std::to_string(times.size()) + " read, " +
                   std::to_string(there.size()) + " read back";
        std::size_t k = 0;
        for (double t : times) {
            const double tol = exact ? 1e-9 * std::fabs(t) + 1e-6 : tempo.tolerance(t);
            while (off && k < there.size() && there[k] < t - tol) ++k;  // an added note-off
            if (k == there.size() || std::fabs(there[k] - t) > tol)
                return "event" + name(bytes) + " at " + std::to_string(t) + " read back at " +
                       (k == there.size() ? std::string("no time") : std::to_string(there[k]));
            ++k;
        }
    }
    for (const auto &[bytes, times] : got)
        if (!times.empty() && !want.count(bytes) && (exact || !is_note_off(bytes))) return "event" + name(bytes) + " added";
    return "";
}

// seq reads a MIDI file and writes it in a format; true when written.
inline bool write_through_seq(const std::string &from, const std::string &to, t_atom_long format) {
    timed_box seq("seq");
    if (!seq.x) return false;
    std::filesystem::remove(to);
    seq.send("read", from);
    atom args[2];
    atom_setsym(args, gensym(to.c_str()));
    atom_setlong(args + 1, format);
    seq.send("write", std::vector<atom>(args, args + 2));
    return std::filesystem::exists(to);
}

}  // namespace midi_detail

inline std::string midifile_check(const std::uint8_t *data, std::size_t size) {
    using namespace midi_detail;
    const std::string file = scratch(".mid");
    put(file, data, size);
    std::vector<timed_event> events;
    {
        event_list list;
        if (!list.m) return "no jmidifile";
        if (!list.read(file)) return "";
        const long n = list.count();
        t_midifile_event e{};
        for (long i = 0; i < n; ++i) {
            if (!list.event(i, e)) return "event " + std::to_string(i) + " of " + std::to_string(n) + " missing";
            if (e.size <= 0 || !e.bytes) return "event " + std::to_string(i) + " has no bytes";
            if (!(e.time == e.time)) return "event " + std::to_string(i) + " has no time";
        }
        if (list.event(n, e)) return "an event past the last";
        events = list.all();
    }
    {
        timed_box seq("seq");
        if (!seq.x) return "no seq";
        seq.send("read", file);
        seq.send("print");
        seq.send("start", 0);
        scheduler_run(seq.scheduler, 1e12);
    }
    const tempo_steps tempo(events);
    for (const t_atom_long format : {0, 1}) {
        const std::string out = scratch(format ? "-1.mid" : "-0.mid");
        const std::string what = "format " + std::to_string(format);
        const bool written = write_through_seq(file, out, format);
        const int fit = fits(events, tempo);
        if (!written) {
            // Format 1 keeps the file's tracks apart: their spans may be longer.
            if (fit > 0 && format == 0) return what + " refused times that fit";
            continue;
        }
        if (fit < 0 && format == 0) return what + " wrote times past what the file holds";
        std::vector<timed_event> back;
        {
            event_list again;
            if (!again.read(out)) return "the file written in " + what + " does not read";
            back = again.all();
        }
        if (const std::string diff = compare(events, back, tempo); !diff.empty()) return what + ": " + diff;
        // Written again, it comes back the very same, at the very same times.
        const std::string twice = scratch(format ? "-1b.mid" : "-0b.mid");
        if (!write_through_seq(out, twice, format)) return what + " written is refused when written again";
        event_list third;
        if (!third.read(twice)) return what + " written twice does not read";
        if (const std::string diff = compare(back, third.all(), tempo, true); !diff.empty())
            return what + " written again: " + diff;
    }
    return "";
}

namespace midi_detail {

// The messages of a text of plain integers, each message ended by a
// semicolon: time and bytes. False for any other text.
using text_message = std::pair<long long, std::vector<long long>>;
inline bool plain_messages(const std::string &text, std::vector<text_message> &out) {
    out.clear();
    std::vector<long long> message;
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++at;
        } else if (c == ';') {
            if (message.empty()) return false;
            out.push_back({message[0], std::vector<long long>(message.begin() + 1, message.end())});
            message.clear();
            ++at;
        } else {
            std::size_t end = at + (c == '-' ? 1 : 0);
            const std::size_t digits = end;
            while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
            if (end == digits || end - digits > 16) return false;
            if (end < text.size() && !std::strchr(" \t\n\r;", text[end])) return false;
            message.push_back(std::stoll(text.substr(at, end - at)));
            at = end;
        }
    }
    return message.empty();
}

// Whether a message is one whole message at a time the text form holds: a
// channel message of its length with data bytes below 128, a
// system-exclusive message from 240 to 247 with data bytes between, a
// system common message of its length, or one byte of the others but 255.
inline bool whole(const text_message &m) {
    const std::vector<long long> &b = m.second;
    if (m.first < -1000000000000000LL || m.first > 1000000000000000LL || b.empty()) return false;
    const std::size_t n = b.size();
    const auto data = [&](std::size_t from, std::size_t to) {
        return std::all_of(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(to),
                           [](long long v) { return v >= 0 && v < 128; });
    };
    const long long status = b[0];
    if (status >= 128 && status < 240) return n == ((status >= 192 && status < 224) ? 2u : 3u) && data(1, n);
    if (status == 240) return n >= 2 && b[n - 1] == 247 && data(1, n - 1);
    if (status == 241 || status == 243) return n == 2 && data(1, 2);
    if (status == 242) return n == 3 && data(1, 3);
    return status > 243 && status < 255 && n == 1;
}

}  // namespace midi_detail

inline std::string seqtext_check(const std::uint8_t *data, std::size_t size) {
    using namespace midi_detail;
    const std::string file = scratch(".txt"), first = scratch("-1.txt"), second = scratch("-2.txt");
    put(file, data, size);
    std::filesystem::remove(first);
    std::filesystem::remove(second);
    timed_box seq("seq");
    if (!seq.x) return "no seq";
    seq.send("read", file);
    seq.send("print");
    seq.send("start", -1);
    for (int i = 0; i < 64; ++i) seq.send("tick");
    seq.send("write", first);
    const std::string written = slurp(first);
    std::vector<text_message> lines;
    if (!plain_messages(written, lines) || !std::all_of(lines.begin(), lines.end(), whole))
        return "a line written is not one whole message:\n" + written;
    const std::string input(reinterpret_cast<const char *>(data), size);
    std::vector<text_message> typed;
    if (plain_messages(input, typed) && std::all_of(typed.begin(), typed.end(), whole)) {
        std::stable_sort(typed.begin(), typed.end(),
                         [](const text_message &a, const text_message &b) { return a.first < b.first; });
        if (typed != lines) return "read:\n" + input + "\nwritten:\n" + written;
    }
    seq.send("read", first);
    seq.send("write", second);
    const std::string again = slurp(second);
    if (again != written) return "written:\n" + written + "\nread and written again:\n" + again;
    return "";
}

inline std::string midiparse_check(const std::uint8_t *data, std::size_t size) {
    using namespace midi_detail;
    if (size == 0) return "";
    atom args[2];
    atom_setsym(args, gensym("@hires"));
    atom_setlong(args + 1, data[0] % 3);
    const long hires = data[0] % 3;
    timed_box parse("midiparse", std::vector<atom>(args, args + 2));
    if (!parse.x) return "no midiparse";
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] != 0xFF) {
            parse.send("int", static_cast<t_atom_long>(data[i]));
        } else if (i + 1 < size) {
            atom f;
            atom_setfloat(&f, data[++i] + 0.75);
            parse.send("float", std::vector<atom>{f});
        } else {
            parse.send("bang");
        }
    }
    // Outputs come right to left: the midievent, then the channel, then the data.
    const std::vector<heard> &log = parse.log;
    for (std::size_t i = 0; i < log.size(); ++i) {
        const heard &h = log[i];
        if (h.selector != gensym("midievent")) continue;
        const std::size_t n = h.atoms.size();
        if (n != 2 && n != 3) return "a midievent of " + std::to_string(n) + " atoms";
        const t_atom_long status = atom_getlong(&h.atoms[0]);
        if (status < 128 || status > 239) return "a midievent with status " + std::to_string(status);
        for (std::size_t k = 1; k < n; ++k)
            if (atom_getlong(&h.atoms[k]) < 0 || atom_getlong(&h.atoms[k]) > 127) return "a data byte out of range";
        if (n != ((status >= 192 && status < 224) ? 2u : 3u)) return "a midievent of the wrong length";
        if (i + 2 >= log.size()) return "a midievent without its channel and data";
        if (atom_getlong(&log[i + 1].atoms[0]) != (status & 15) + 1) return "the wrong channel";
        if (status >= 224) {
            const heard &bend = log[i + 2];
            const double v = atom_getfloat(&bend.atoms[0]);
            const bool ok = hires == 1 ? (bend.selector == gensym("float") && v >= -1 && v <= 1)
                            : hires == 2 ? (v >= -8192 && v <= 8191)
                                         : (v >= 0 && v <= 127);
            if (!ok) return "a bend of " + std::to_string(v) + " with hires " + std::to_string(hires);
        }
    }
    return "";
}

}  // namespace qor::fuzz
