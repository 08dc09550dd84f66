// The MIDI checks shared by the fuzz targets and the corpus replay test:
// a standard MIDI file read by jmidifile and played by seq, seq's text
// form, and midiparse fed a byte stream. Each returns "" when the input
// holds, else what failed.
//
// What must hold:
//   - midifile: a file that jmidifile reads gives exactly getnumevents
//     events, each with bytes; seq reads it, prints it and plays all of it,
//     meta events included, on its clock; written back as a MIDI file of
//     format 0 it reads again with as many channel and system-exclusive
//     events, note-offs aside, when its times fit the file and its
//     messages are whole (format 1 is written too; it holds only the tracks of a file
//     of two or more, so its count is not compared).
//   - seqtext: seq reads any text, prints it, plays it on ticks; the text
//     it then writes, read back into the same seq and written again, is the
//     same text (the first reading leaves nothing behind for the next),
//     when each of its lines is a well-formed message.
//   - midiparse (first byte: hires, modulo 3; the rest: the bytes, a 0xFF
//     followed by a byte sending that byte as a float, or "bang" for a
//     0xFF at the end): every "midievent" is a status byte 128-239 and one
//     or two data bytes, the channel sent with it is that status's, and a
//     bend lies in its range.
#pragma once

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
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
    // The toolkit's reader adds note-offs for note-ons it cannot pair, and
    // pairs a note-on of velocity 0 as it likes: note-offs are not counted.
    static bool note_off(const t_midifile_event &e) {
        const int status = e.bytes[0] & 0xF0;
        return status == 0x80 || (status == 0x90 && (e.size < 3 || e.bytes[2] == 0));
    }
    // The channel and system-exclusive events but note-offs, one a line:
    // time and bytes. (A standard MIDI file holds no system common or
    // real-time message: the toolkit reads such a byte, but does not write
    // it back.)
    bool tempo = false;    // the list holds a tempo event
    bool unended = false;  // a system-exclusive event without its end byte,
                           // or a channel message with a status in its data
    double last = 0;     // the time of the last event
    std::string plain(long &n) {
        n = 0;
        tempo = false;
        unended = false;
        last = 0;
        std::string text;
        t_midifile_event e{};
        for (long i = 0; event(i, e); ++i) {
            if (e.size > 0 && e.bytes[0] == 0xFF && e.size > 1 && e.bytes[1] == 0x51) tempo = true;
            if (e.size > 0 && e.bytes[0] == 0xF0 && e.bytes[e.size - 1] != 0xF7) unended = true;
            if (e.size > 0 && e.bytes[0] >= 0x80 && e.bytes[0] < 0xF0)
                for (t_atom_long k = 1; k < e.size; ++k) unended = unended || e.bytes[k] > 127;
            if (e.time > last) last = e.time;
            if (e.size <= 0 || (e.bytes[0] > 0xF0 && e.bytes[0] != 0xF7) || note_off(e)) continue;
            ++n;
            text += std::to_string(e.time);
            for (t_atom_long k = 0; k < e.size; ++k) text += " " + std::to_string(e.bytes[k]);
            text += "\n";
        }
        return text;
    }
};

}  // namespace midi_detail

inline std::string midifile_check(const std::uint8_t *data, std::size_t size) {
    using namespace midi_detail;
    const std::string file = scratch(".mid");
    put(file, data, size);
    long plain = 0;
    std::string events;
    {
        event_list list;
        if (!list.m) return "no jmidifile";
        if (!list.read(file)) return "";
        const long n = list.count();
        unsigned sum = 0;
        t_midifile_event e{};
        for (long i = 0; i < n; ++i) {
            if (!list.event(i, e)) return "event " + std::to_string(i) + " of " + std::to_string(n) + " missing";
            if (e.size <= 0 || !e.bytes) return "event " + std::to_string(i) + " has no bytes";
            for (t_atom_long k = 0; k < e.size; ++k) sum += e.bytes[k];
            if (!(e.time == e.time)) return "event " + std::to_string(i) + " has no time";
        }
        if (list.event(n, e)) return "an event past the last";
        events = list.plain(plain);
        // Written at 960 ticks a quarter note, times must fit the file's
        // delta times (28 bits): compared only without tempo events (120
        // beats a minute) and within a million milliseconds. A
        // system-exclusive event cut off by the end of its track is written
        // without its end byte and reads back with what follows it; a data
        // byte of 128 or more reads back as a status.
        if (list.tempo || list.unended || list.last > 1e6) plain = -1;
        (void)sum;
    }
    timed_box seq("seq");
    if (!seq.x) return "no seq";
    seq.send("read", file);
    seq.send("print");
    seq.send("start", 0);
    scheduler_run(seq.scheduler, 1e12);
    for (const t_atom_long format : {0, 1}) {
        const std::string out = scratch(format ? "-1.mid" : "-0.mid");
        std::filesystem::remove(out);
        atom args[2];
        atom_setsym(args, gensym(out.c_str()));
        atom_setlong(args + 1, format);
        seq.send("write", std::vector<atom>(args, args + 2));
        if (format == 1 || plain < 0) continue;
        event_list again;
        if (!again.read(out)) return "the file written in format 0 does not read";
        long count = 0;
        const std::string back = again.plain(count);
        if (count != plain)
            return "format 0 wrote " + std::to_string(count) + " of " + std::to_string(plain) + " events:\n" + events +
                   "read back:\n" + back;
    }
    return "";
}

namespace midi_detail {

// Whether every line of a written text is one well-formed message at a time
// from 0 to a billion milliseconds (written times are whole numbers): a
// channel message of its length with data bytes below 128, a
// system-exclusive message from 240 to 247 with data bytes between, or one
// real-time byte.
inline bool well_formed(const std::string &text) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(';', at);
        if (end == std::string::npos) end = text.size();
        std::vector<long> bytes;
        const char *p = text.c_str() + at;
        char *stop = nullptr;
        const long time = std::strtol(p, &stop, 10);
        if (stop == p || time < 0 || time > 1000000000L) return false;
        for (p = stop; p < text.c_str() + end; p = stop) {
            const long b = std::strtol(p, &stop, 10);
            if (stop == p) break;
            bytes.push_back(b);
        }
        at = end + 1;
        while (at < text.size() && (text[at] == '\n' || text[at] == ' ')) ++at;
        if (bytes.empty()) return false;
        const long status = bytes[0];
        const std::size_t n = bytes.size();
        auto data_ok = [&](std::size_t from, std::size_t to) {
            for (std::size_t i = from; i < to; ++i)
                if (bytes[i] < 0 || bytes[i] > 127) return false;
            return true;
        };
        if (status >= 128 && status < 240) {
            const std::size_t want = (status >= 192 && status < 224) ? 2 : 3;
            if (n != want || !data_ok(1, n)) return false;
        } else if (status == 240) {
            if (n < 2 || bytes[n - 1] != 247 || !data_ok(1, n - 1)) return false;
        } else if (!(status >= 248 && status < 255 && n == 1)) {
            return false;
        }
    }
    return true;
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
    std::string written = slurp(first);
    // The event list keeps what the toolkit's parser made of damaged bytes
    // (a system-exclusive message without its end byte, a status byte in a
    // data byte's place); read back as a byte stream, such a line swallows
    // or spoils what follows. Only a well-formed text must come back whole.
    if (!well_formed(written)) return "";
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
