// What the sweeps of windows edited with the real keys share: serving the
// program while xdotool types, the values at the edges that are typed into
// cells, an object's attributes read as texts and compared, and a guard that
// closes a popup menu the keys missed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "qor/qor.h"
#include "probe_objects.h"
#include "qor/qor_popupmenu.h"
#include "typed_keys.h"

namespace qor::test::typed_edits {

inline void serve(int ms) { serve_events(ms); }

inline int run(const std::string &command) { return std::system(command.c_str()); }

using qor::test::xdotool;

using qor::test::window_id;

// A text as one word of the shell.
inline std::string quoted(const std::string &s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Types a text into the focused editor; a character the keyboard has no key
// for, slower (xdotool maps a key to it for the moment).
inline void type_text(const std::string &text) {
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
    xdotool(std::string("type --delay ") + (ascii ? "0" : "20") + " -- " + quoted(text));
}

// What a cell is given with the keys: the text typed and the key that ends
// the edit.
struct typed {
    std::string text;
    const char *end;  // "Return", "Escape" or "Tab"
};

// A long text, of the characters the keyboard has keys for: one it has none
// for is typed slowly (above), and 10,000 of them took minutes; the texts
// with those characters are short ones of their own.
inline std::string long_text(size_t n) {
    std::string s;
    while (s.size() < n) s += "words, {and}; \"quotes\" \\ ";
    return s.substr(0, n);
}

inline std::vector<typed> number_edits() {
    return {{"", "Return"},    {"abc", "Return"},   {"nan", "Return"},
            {"inf", "Tab"},    {"-0", "Return"},    {"1e309", "Return"},
            {"-99999999999999", "Return"},          {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20", "Return"},
            {"12", "Escape"}};
}

inline std::vector<typed> text_edits() {
    return {{"", "Return"},
            {"\"quoted\" {braced} a, b; c \\ d", "Return"},
            {"Grüße ハロー ✓", "Tab"},
            {"nan inf -0 1e309", "Return"},
            {long_text(10000), "Return"},
            {"kept", "Escape"}};
}

// Attributes by key, each value as text.
using snapshot = std::map<std::string, std::string>;

// The atoms as text, an object reference as "<object>".
inline std::string atoms_text(long ac, atom *av) {
    std::string text;
    for (long k = 0; k < ac; ++k) {
        if (atom_gettype(av + k) == ATOM_OBJ) {
            text += "<object> ";
            continue;
        }
        long size = 0;
        char *t = nullptr;
        atom_gettext(1, av + k, &size, &t, 0);
        text += t ? t : "";
        text += ' ';
        if (t) sysmem_freeptr(t);
    }
    return text;
}

// Each attribute of an object with its value: its name and atoms.
inline void each_own_value(object *x, const std::function<void(symbol *, long, atom *)> &f) {
    long n = 0;
    symbol **names = nullptr;
    object_attr_getnames(x, &n, &names);
    for (long i = 0; i < n; ++i) {
        long ac = 0;
        atom *av = nullptr;
        object_attr_getvalueof(x, names[i], &ac, &av);
        f(names[i], ac, av);
        if (av) sysmem_freeptr(av);
    }
    if (names) sysmem_freeptr(names);
}

inline std::string differences(const snapshot &a, const snapshot &b) {
    std::string out;
    for (const auto &[k, v] : a) {
        auto it = b.find(k);
        if (it == b.end())
            out += k + " gone; ";
        else if (it->second != v)
            out += k + ": \"" + v.substr(0, 60) + "\" then \"" + it->second.substr(0, 60) + "\"; ";
    }
    for (const auto &[k, v] : b)
        if (!a.count(k)) out += k + " new; ";
    return out;
}

// A menu the keys missed (a loaded machine opens it late) is closed after a
// few seconds: it would hold the program for good. Lives while a popup is
// driven.
class popup_guard {
public:
    explicit popup_guard(long ms = 4000) {
        until_ = static_cast<t_atom_long>(systime_ms()) + ms;
        // Through the function type of no arguments, as the queue calls it.
        q_ = qelem_new(this, reinterpret_cast<method>(reinterpret_cast<void (*)()>(&popup_guard::tick)));
        qelem_set(q_);
    }
    ~popup_guard() { qelem_free(q_); }
    popup_guard(const popup_guard &) = delete;
    popup_guard &operator=(const popup_guard &) = delete;

private:
    static void tick(popup_guard *x) {
        if (static_cast<t_atom_long>(systime_ms()) > x->until_) {
            jpopupmenu_closeall();
            return;
        }
        qelem_set(x->q_);
    }
    t_atom_long until_ = 0;
    void *q_ = nullptr;
};

}  // namespace qor::test::typed_edits
