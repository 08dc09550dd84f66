// Note names, typed values, object atoms and ramps of the parameter layer.
#include "editor/parameters/symbols/param_utils.h"

#include <pcre.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qor/qor.h"
#include "qor/qor_string.h"

namespace {

// Converts note numbers to names and back, splits typed text into a number and a unit, replaces
// object atoms with copies or plain symbols, and moves values along timed ramps. Both text readers
// share one pattern type: the regular expression cuts the text into groups, which each reader then
// interprets. The note name table serves both directions, its index being the semitone within an
// octave. The ramp functions form a pair: one sets the state up, the other is then called
// repeatedly with times from the same clock.
constexpr const char *kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Appends text to buffer (size bytes) after `used` characters, bounded.
long bounded_append(char *buffer, long size, long used, const char *text) {
    while (*text && used < size - 1) buffer[used++] = *text++;
    // The terminator lands inside the buffer even when `used` comes in past the end; a size of 0
    // writes nothing.
    if (size > 0) buffer[std::min(used, size - 1)] = '\0';
    return used;
}

// A compiled pattern, made once; pcre_exec keeps no state of its own between
// calls, so threads share it.
struct pattern {
    pcre *re = nullptr;
    explicit pattern(const char *source) {
        const char *error = nullptr;
        int offset = 0;
        re = pcre_compile(source, 0, &error, &offset, nullptr);
    }
    ~pattern() {
        if (re) pcre_free(re);
    }
    // The whole match and groups 1 and 2 (absent groups give empty text);
    // false when nothing, or only the empty text, matches.
    bool match(const std::string &text, std::string groups[3]) const {
        if (!re) return false;
        // PCRE uses two thirds of this vector for offsets and the rest as workspace, so 12 entries
        // hold four pairs, enough for the whole match and two groups. A pattern with more groups
        // needs a larger vector.
        int ov[12];
        const int n = pcre_exec(re, nullptr, text.c_str(), static_cast<int>(text.size()), 0, 0, ov, 12);
        if (n <= 0) return false;
        for (int g = 0; g < 3; ++g) {
            groups[g].clear();
            if (g < n && ov[2 * g] >= 0) groups[g].assign(text, ov[2 * g], ov[2 * g + 1] - ov[2 * g]);
        }
        return !groups[0].empty();
    }
};

const pattern &note_pattern() {
    // Each part may be empty, so the search settles at the start of the text: "xC3" gives an empty
    // match there, which match() rejects. "60" goes entirely to group 1, while "F#-1" splits into
    // "F#" and "-1".
    static const pattern p("([0-9]*[A-G,a-g]?#?) *([\\+|-]?\\d|)");
    return p;
}

const pattern &unit_pattern() {
    // Alternatives are tried in order, so ST has to stand before S, or "3 ST" would stop at the S.
    // The letters are upper case only; the reader converts its text first.
    static const pattern p("([-+]?[0-9]*\\.?[0-9]+|-INF|) *(ST|HZ|KHZ|DB|S|MS|%|L|R|)");
    return p;
}

// A group's text read as a number the way a matched group reaches its
// reader: a whole decimal integer or float gives the number.
bool as_number(const std::string &text, double *out) {
    if (text.empty()) return false;
    const char *begin = text.c_str();
    char *end = nullptr;
    const double v = std::strtod(begin, &end);
    // strtod stops at the first character it can't use, so "12C" ends early here and is refused
    // instead of being read as 12.
    if (end != begin + text.size()) return false;
    // Only plain decimal texts are numbers ("INF", "0x10" are not).
    for (char c : text)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.')) return false;
    *out = v;
    return true;
}

}  // namespace

extern "C" {

void param_utils_parameter_num2note(long note, char *buffer, long size) {
    if (!buffer || size <= 0) return;
    // For 60, q is 5 and r is 0, giving "C" and octave 5 - 2 = 3. Below 24 the octave is negative:
    // 12 gives "C-1" and 0 gives "C-2".
    const long q = note / 12, r = note - 12 * q;
    long used = bounded_append(buffer, size, 0, kNoteNames[std::labs(r) % 12]);
    char octave[3] = {0, 0, 0};
    if (note > 23) {
        octave[0] = static_cast<char>('0' + (q - 2));
    } else {
        octave[0] = '-';
        octave[1] = static_cast<char>('2' - q);
    }
    bounded_append(buffer, size, used, octave);
}

void param_utils_parameter_cnote2str(long note, char *buffer, long size, long octaveup) {
    if (!buffer || size <= 0) return;
    if (note < 0) {
        bounded_append(buffer, size, 0, "-");
    } else if (note >= 128) {
        bounded_append(buffer, size, 0, "+");
    } else {
        // With the octave added, 127 becomes 139, which still has a one-digit octave: "G9".
        param_utils_parameter_num2note(octaveup ? note + 12 : note, buffer, size);
    }
}

long param_utils_parameter_note2num(const char *text) {
    if (!text) return -1;
    std::string groups[3];
    if (!note_pattern().match(text, groups)) return -1;
    double octave_value = 0;
    // A missing octave counts as 0, so "C" alone is 24, and a plain number such as "60" passes
    // through unchanged.
    const long octave = as_number(groups[2], &octave_value) ? static_cast<long>(octave_value) : 0;
    double number = 0;
    long note = -1;
    if (as_number(groups[1], &number)) {
        // A note number itself; far-out numbers are no note at all.
        if (!(std::fabs(number) < 1e9)) return -1;
        note = static_cast<long>(number);
    } else {
        // Two characters cover the longest table entry. A spelling outside the table, such as
        // "E#", leaves note at -1 and is refused below.
        std::string head = groups[1].substr(0, 2);
        for (char &c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (int i = 0; i < 12; ++i)
            if (head == kNoteNames[i]) note = 24 + i;
        if (note < 0) return -1;
    }
    // "C3" gives 24 + 36 = 60 and "F#-1" gives 24 + 6 - 12 = 18, the inverse of the naming
    // function.
    return note + 12 * octave;
}

void param_utils_get_value_and_unit(const char *text, double *value, char *unit) {
    if (!text) return;
    // Upper-cased as a copy: the caller's text may be an interned name.
    std::string upper(text);
    for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string groups[3];
    if (!unit_pattern().match(upper, groups)) return;
    if (unit) {
        const size_t n = std::min<size_t>(groups[2].size(), 3);
        std::memcpy(unit, groups[2].data(), n);
        unit[n] = '\0';
    }
    // The number isn't scaled by its unit: "1.5 kHz" gives 1.5 and "KHZ". A unit without a number
    // gives 0, and "-inf dB" gives negative infinity.
    if (value) *value = groups[1].empty() ? 0.0 : std::strtod(groups[1].c_str(), nullptr);
}

long param_utils_atom_fix_objects(const atom *source, atom *destination) {
    if (!source || !destination) return 0;
    if (source->type != ATOM_OBJ) {
        *destination = *source;
        return 0;
    }
    object *o = source->value.w_obj;
    static symbol *const string = gensym("string"), *const atomarray = gensym("atomarray"),
                         *const dictionary = gensym("dictionary");
    symbol *cls = o ? object_classname(o) : nullptr;
    if (cls == string || cls == atomarray || cls == dictionary) {
        // The extra reference keeps the source object alive while its content is read, and is
        // given back once the copy is made.
        object_retain(o);
        void *copy = nullptr;
        if (cls == string)
            copy = string_new(string_getptr(reinterpret_cast<t_string *>(o)));
        else if (cls == atomarray)
            copy = object_clone(o);
        else
            copy = dictionary_clone(reinterpret_cast<t_dictionary *>(o));
        object_release(o);
        if (copy) {
            atom_setobj(destination, copy);
            return 0;
        }
    }
    // Null objects, other classes and failed copies end up here, so the destination doesn't keep a
    // pointer to the source's object.
    atom_setsym(destination, gensym(""));
    return 0;
}

long param_utils_atom_fix_objects_legacy(const atom *source, atom *destination, long freestrings) {
    if (!source || !destination) return 0;
    if (source->type != ATOM_OBJ) {
        *destination = *source;
        return 0;
    }
    object *o = source->value.w_obj;
    static symbol *const string = gensym("string"), *const dictionary = gensym("dictionary");
    symbol *cls = o ? object_classname(o) : nullptr;
    if (cls == string) {
        const char *text = string_getptr(reinterpret_cast<t_string *>(o));
        atom_setsym(destination, gensym(text ? text : ""));
        // The text belongs to the string object, so it has to become a symbol before the object is
        // freed. With freestrings set, the source atom's object is gone afterwards.
        if (freestrings) object_free(o);
        return 0;
    }
    if (cls == dictionary) {
        if (t_dictionary *copy = dictionary_clone(reinterpret_cast<t_dictionary *>(o))) {
            atom_setobj(destination, copy);
            return 0;
        }
    }
    atom_setsym(destination, gensym(""));
    return 0;
}

void param_utils_set_rampstate(t_param_rampstate *ramp, double from, double to, double now, double duration) {
    if (!ramp) return;
    const double delta = to - from;
    // A duration of 0 stores the whole change as the rate, which the next update adds in one go.
    // Going from 0 to 10 in 100 ms gives a rate of 0.1.
    ramp->rate = delta == 0 ? 0 : delta / (duration == 0 ? 1 : duration);
    ramp->remaining = duration;
    ramp->lasttime = now;
}

void param_utils_update_value_from_rampstate(double *value, t_param_rampstate *ramp, double now) {
    if (!value || !ramp) return;
    const double dt = now - ramp->lasttime;
    double step = 0;
    if (dt > 0) {
        // Limiting the step to the time left prevents overshoot. With a rate of 0.1 and 70 ms
        // left, an update 170 ms later adds 7, not 17.
        step = std::min(dt, ramp->remaining);
        *value += step != 0 ? ramp->rate * step : ramp->rate;
    } else {
        *value += ramp->rate;
    }
    ramp->remaining -= step;
    ramp->lasttime = now;
    // Clearing the rate makes further updates add nothing, so callers may go on updating a
    // finished ramp.
    if (ramp->remaining <= 0) ramp->rate = 0;
}

}  // extern "C"
