// A MIDI port registry for tests: ports that a test adds (name, id, letter,
// channel offset, flags), installed as the MIDI layer's table for a scope,
// whose sendbytes records every byte sent to a port as "port:byte". Input is
// fed through the scheduler's packet parser as a driver would feed it.
#pragma once

#include <algorithm>
#include <cctype>
#include <deque>
#include <string>
#include <vector>

#include "qor/qor.h"
#include "qor/qor_sysmidi.h"

namespace qor::test {

// Puts a table of in-memory ports in place of the MIDI layer's own for the object's lifetime. The
// lambdas in the table capture nothing, so they reach the ports and the send log through the
// static pointer behind current(), which holds one instance: keep a single object alive at a time.
// Lookups go through find(), sends are appended to sent_ and drained by take(), and feed()
// bypasses the table and drives a port's parser directly.
class midi_ports {
public:
    midi_ports() {
        // Set before the table goes in, because list() dereferences this pointer without a check;
        // the destructor undoes the two in reverse order.
        current() = this;
        previous_ = sysmidi_set_interface(&table());
    }
    ~midi_ports() {
        sysmidi_set_interface(previous_);
        current() = nullptr;
    }
    midi_ports(const midi_ports &) = delete;
    midi_ports &operator=(const midi_ports &) = delete;

    // A port of a direction; letter 'a'..'z' or 0, offset a multiple of 16.
    t_midiportinfo *add(bool input, const char *name, t_atom_long id, char letter = 0, short offset = 0) {
        t_midiportinfo p{};
        p.name = gensym(name);
        p.id = id;
        // Letters count from 1, so 'a' gives 1 and 'c' gives 3, which leaves 0 for a port without
        // a letter.
        p.abbrev = letter ? static_cast<short>(letter - 'a' + 1) : 0;
        p.offset = offset;
        p.enabled = 1;
        p.mapping = input ? 1 : 0;
        p.parse.channel_offset = offset;
        auto &list = input ? inputs_ : outputs_;
        // A deque keeps its elements in place when one is appended, so pointers returned for
        // earlier ports stay valid until this object is destroyed.
        list.push_back(p);
        return &list.back();
    }
    t_midiportinfo *in(const char *name, t_atom_long id, char letter = 0, short offset = 0) {
        return add(true, name, id, letter, offset);
    }
    t_midiportinfo *out(const char *name, t_atom_long id, char letter = 0, short offset = 0) {
        return add(false, name, id, letter, offset);
    }

    // Bytes from a port, through the scheduler's parser as a driver hands them.
    static void feed(t_midiportinfo *port, std::vector<unsigned char> bytes, void *scheduler = nullptr) {
        sched_midipacket_scheduler(&port->parse, bytes.data(), static_cast<long>(bytes.size()), scheduler, 0);
    }

    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(sent_);
        return out;
    }

private:
    static midi_ports *&current() {
        static midi_ports *c = nullptr;
        return c;
    }
    static std::deque<t_midiportinfo> &list(long input) {
        return input ? current()->inputs_ : current()->outputs_;
    }
    template <class P>
    static t_midiportinfo *find(long input, P pred) {
        // Ports are tried in the order they were added, so the earliest live one wins when two
        // share an id, offset, letter or name.
        for (auto &p : list(input))
            if (!p.deleted && pred(p)) return &p;
        return nullptr;
    }
    static const t_sysmidi_interface &table() {
        static const t_sysmidi_interface t{
            [] { return 1L; },
            [] {},
            [](long input) -> t_midiportinfo * { return list(input).empty() ? nullptr : &list(input).front(); },
            [](t_atom_long id, long input) { return find(input, [&](auto &p) { return p.id == id; }); },
            [](long offset, long input) { return find(input, [&](auto &p) { return p.offset == offset; }); },
            [](long abbrev, long input) { return find(input, [&](auto &p) { return p.abbrev == abbrev; }); },
            [](long index, long input) {
                // The countdown runs only for ports not marked deleted: with the first of three
                // deleted, index 1 passes the second port and returns the third.
                return find(input, [&](auto &) { return index-- == 0; });
            },
            [](symbol *name, long input, long flags) {
                t_midiportinfo *p = find(input, [&](auto &q) { return q.name == name; });
                // An exact name wins; only with the low bit of flags set does a case-blind
                // substring search follow, where "usb" finds "My USB Port".
                if (p || !(flags & 1)) return p;
                auto lower = [](std::string s) {
                    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
                    return s;
                };
                const std::string want = lower(name->name);
                return find(input, [&](auto &q) { return lower(q.name->name).find(want) != std::string::npos; });
            },
            [] {
                long n = 0;
                // Sixteen channels for each live port: three ports with one deleted give 32.
                for (auto &p : list(1)) n += p.deleted ? 0 : 16;
                return n ? n : 16L;
            },
            [] {
                long n = 0;
                for (auto &p : list(0)) n += p.deleted ? 0 : 16;
                return n ? n : 16L;
            },
            [](t_midiportinfo *port, long count, long b1, long b2, long b3) {
                const long b[3] = {b1, b2, b3};
                // Records at most three bytes, in decimal: a count of 2 logs b1 and b2 and ignores
                // b3.
                for (long i = 0; i < count && i < 3; ++i)
                    current()->sent_.push_back(std::string(port->name->name) + ":" + std::to_string(b[i]));
            },
            [] {}};
        return t;
    }

    const t_sysmidi_interface *previous_ = nullptr;
    std::deque<t_midiportinfo> inputs_, outputs_;
    std::vector<std::string> sent_;
};

}  // namespace qor::test
