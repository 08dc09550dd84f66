// The text of times: note values, reading atoms into a time (itm_parse) and
// writing a time back as atoms (itm_format), for values and for time values.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "kernel/model/object_model.h"
#include "kernel/scheduling/time_values.h"
#include "qor/qor_atomarray.h"
#include "qor/qor_atoms.h"
#include "qor/qor_memory.h"
#include "qor/qor_symbols.h"

namespace qor::kernel {

// The table is built on the first call and lives as long as the program. Its entries fill the
// fields of time_symbols by position, so a new name has to go in at the same place in both.
// Callers compare the symbols by pointer, never by text.
const time_symbols &tsyms() {
    static const time_symbols s{gensym(""),
                                gensym("ms"),
                                gensym("hh:mm:ss"),
                                gensym("ticks"),
                                gensym("bbu"),
                                gensym("bars.beats.units"),
                                gensym("notevalues"),
                                gensym("hz"),
                                gensym("samples"),
                                gensym("list"),
                                gensym("time"),
                                gensym("itm_interface"),
                                gensym("nobox"),
                                gensym("tempo"),
                                gensym("attr_modified"),
                                gensym("timesigchanged"),
                                gensym("schedresumed"),
                                gensym("canschedule"),
                                gensym("reschedule"),
                                gensym("getowner"),
                                gensym("notify"),
                                gensym("timeobj"),
                                gensym("sampledefault"),
                                gensym("quantize"),
                                gensym("transport"),
                                gensym("setclock"),
                                gensym("#S"),
                                gensym("__masterclock__"),
                                gensym("<default>"),
                                gensym("atom"),
                                gensym("symbol"),
                                gensym("long"),
                                gensym("float64"),
                                gensym("positiveminimum")};
    return s;
}

// The exported conversions pass their argument through here first, so a null itm means the global
// one and the helpers below can hand x on without testing it.
t_itm *itm_or_global(t_itm *x) { return x ? x : itm_getglobal(); }

namespace {

// A note value's name and its ticks at 480 ticks per quarter note.
struct notevalue {
    symbol *name;
    double ticks;
};

std::once_flag g_notevalues_once;
// Filled once under the flag above and only read afterwards, so readers take no lock.
std::vector<notevalue> g_notevalues;  // longest first

// Access goes through here so that the table is filled before anyone walks it, whichever thread
// comes first.
const std::vector<notevalue> &notevalues() {
    itm_notevalues_init();
    return g_notevalues;
}

// Converts table ticks to the resolution in force: at 960 ticks per quarter note the scale is 2
// and "4n" counts 960. It is worked out on each use rather than stored in the table, so a change
// of resolution needs no refill.
double resolution_scale() { return itm_getresolution() / 480.0; }

// The position flag as the conversions take it.
char position_of(long flags) { return (flags & TIME_FLAGS_POSITION) ? 1 : 0; }

bool is_number(const atom &a) { return a.type == ATOM_LONG || a.type == ATOM_FLOAT; }

bool is_unit(symbol *s) {
    const time_symbols &t = tsyms();
    return s == t.ms || s == t.hhmmss || s == t.ticks || s == t.bbu || s == t.barsbeatsunits || s == t.notevalues ||
           s == t.hz || s == t.samples;
}

// Reads up to `most` integers separated by `sep`; the first is required.
// *end is left at the first character not read.
int itm_parse_symlist(const char *text, char sep, int most, long *fields, const char **end) {
    // Fields that are not read keep what the caller put there, which is how callers supply
    // defaults. The return value is the number of fields read, 0 when the text does not start with
    // an integer.
    const char *p = text;
    int got = 0;
    while (got < most) {
        char *stop = nullptr;
        long v = std::strtol(p, &stop, 10);
        if (stop == p) break;
        fields[got++] = v;
        p = stop;
        // The separator is stepped over only when another field is wanted and some text follows
        // it. "1:02:03.5" with ':' and three fields gives 1, 2, 3 and leaves the end at ".5"; "5."
        // with '.' gives 5 and leaves the end at the point.
        if (got < most && *p == sep && p[1] != '\0') {
            ++p;
        } else {
            break;
        }
    }
    *end = p;
    return got;
}

// "hh:mm:ss.fff": hours first; the digits after the point are a fraction of
// a second ("1.5" is 1500 ms, "02.500" 2500 ms).
bool read_clock_text(const char *text, double *ms) {
    long f[3] = {0, 0, 0};
    const char *p = text;
    if (itm_parse_symlist(text, ':', 3, f, &p) < 1) return false;
    // The fraction is summed digit by digit, so ".25" adds 2 * 0.1 + 5 * 0.01 whatever the number
    // of digits. The whole of "01:02:03.5" comes to 3723.5 seconds, or 3723500 ms.
    double fraction = 0;
    if (*p == '.') {
        double scale = 0.1;
        for (++p; *p >= '0' && *p <= '9'; ++p, scale *= 0.1) fraction += (*p - '0') * scale;
    }
    double seconds = (static_cast<double>(f[0]) * 60.0 + static_cast<double>(f[1])) * 60.0 + static_cast<double>(f[2]);
    *ms = (seconds + fraction) * 1000.0;
    return true;
}

// "bars.beats.units"; missing beats count as the first beat.
bool read_bbu_text(const char *text, long position, t_bbu *out) {
    // The beat is preset to the first one: 1 for a position, where beats count from 1, and 0 for a
    // duration. "5." therefore reads as bar 5, beat 1 with the position flag and as 5 bars, 0
    // beats without it. Text after the third field is ignored.
    long f[3] = {0, position, 0};
    const char *p = text;
    if (itm_parse_symlist(text, '.', 3, f, &p) < 1) return false;
    out->bars = f[0];
    out->beats = f[1];
    out->units = static_cast<double>(f[2]);
    return true;
}

// What one reading produced.
struct reading {
    // The has_ flags tell a value that was read from one that is merely 0. itm_parse hands out
    // only flagged values, so each must be set together with its flag.
    double ticks = 0;
    double ms = 0;
    symbol *unit = nullptr;
    t_bbu bbu{0, 0, 0};
    bool has_ticks = false;
    bool has_ms = false;
    bool has_bbu = false;
    bool wasbbu = false;  // read from bars.beats.units text
};

void set_ticks(reading &r, double ticks) {
    r.ticks = ticks;
    r.has_ticks = true;
}
void set_ms(reading &r, double ms) {
    r.ms = ms;
    r.has_ms = true;
}

// Needs r.ticks to be set already. It leaves wasbbu alone, because these bars and beats are
// derived and not what the user wrote.
void fill_bbu_from_ticks(t_itm *x, long flags, reading &r) {
    itm_tickstobarbeatunits(x, &r.bbu.bars, &r.bbu.beats, &r.bbu.units, position_of(flags), r.ticks);
    r.has_bbu = true;
}

// Bars, beats and units given as numbers or text, into ticks.
void set_bbu(t_itm *x, long flags, reading &r, const t_bbu &b) {
    // Both forms are kept: the ticks for calculation, and b exactly as it was given, without
    // carrying surplus units into beats or beats into bars.
    double ticks = 0;
    itm_barbeatunitstoticks(x, b.bars, b.beats, &ticks, position_of(flags), b.units);
    set_ticks(r, ticks);
    r.bbu = b;
    r.has_bbu = true;
    r.wasbbu = true;
}

}  // namespace

// Matches by symbol, not by text, and scales to the current resolution. The answer for an unknown
// name is -1, which no real note value can have, so callers test for a negative result.
double notevalue_ticks(symbol *name) {
    for (const notevalue &n : notevalues())
        if (n.name == name) return n.ticks * resolution_scale();
    return -1;
}

symbol *notevalue_nearest(double ticks) {
    // Written as a negation so that a NaN is turned away along with zero and negative ticks.
    if (!(ticks > 0)) return nullptr;
    symbol *best = nullptr;
    double distance = 0;
    for (const notevalue &n : notevalues()) {
        double d = std::fabs(n.ticks * resolution_scale() - ticks);
        // Only a strictly smaller distance replaces the best, so a tie goes to the longer value,
        // which comes first in the table. At 480 ticks per quarter note, 420 lies 60 from both
        // "4n" and "8nd" and gives "4n".
        if (!best || d < distance) {
            best = n.name;
            distance = d;
        }
    }
    return best;
}

void itm_notevalues_init() {
    // A second thread arriving during the fill waits until it is complete, so nobody sees half a
    // table. The order of the rows matters: notevalue_nearest settles ties by it.
    std::call_once(g_notevalues_once, [] {
        static const struct {
            const char *name;
            double ticks;
        } table[] = {{"1nd", 2880}, {"1n", 1920},   {"2nd", 1440},  {"1nt", 1280},  {"2n", 960},    {"4nd", 720},
                     {"2nt", 640},  {"4n", 480},    {"8nd", 360},   {"4nt", 320},   {"8n", 240},    {"16nd", 180},
                     {"8nt", 160},  {"16n", 120},   {"32nd", 90},   {"16nt", 80},   {"32n", 60},    {"64nd", 45},
                     {"32nt", 40},  {"64n", 30},    {"128nd", 22},  {"64nt", 20},   {"128n", 15},   {"128nt", 10}};
        for (const auto &e : table) g_notevalues.push_back({gensym(e.name), e.ticks});
    });
}

namespace {

// One symbol: a note value, hh:mm:ss or bars.beats.units.
bool itm_parse_symbol(t_itm *x, symbol *s, long flags, reading &r) {
    const time_symbols &t = tsyms();
    const char *text = s ? s->name : "";
    // The order of the tests decides the reading. Any text with an 'n' must be a known note value
    // or it fails, and ':' is looked for before '.' because a clock time such as "0:00:02.500"
    // holds both. A null symbol reads as empty text and matches nothing.
    if (std::strchr(text, 'n')) {
        double ticks = notevalue_ticks(s);
        if (ticks < 0) return false;
        set_ticks(r, ticks);
        r.unit = t.notevalues;
        return true;
    }
    if (std::strchr(text, ':')) {
        double ms = 0;
        if (!read_clock_text(text, &ms)) return false;
        set_ms(r, ms);
        r.unit = t.hhmmss;
        return true;
    }
    if (std::strchr(text, '.')) {
        t_bbu b{};
        if (!read_bbu_text(text, position_of(flags), &b)) return false;
        set_bbu(x, flags, r, b);
        r.unit = t.bbu;
        return true;
    }
    return false;
}

// Numbers as hh mm ss ms (fixed) or bars beats units, from the right.
bool itm_parse_list(t_itm *x, long ac, const atom *av, long flags, symbol *hint, reading &r) {
    const time_symbols &t = tsyms();
    // At most four numbers count; atoms beyond the fourth are not looked at. A symbol among those
    // counted fails the whole list.
    long n = ac < 4 ? ac : 4;
    if (n < 1) return false;
    long v[4] = {0, 0, 0, 0};
    for (long i = 0; i < n; ++i) {
        if (!is_number(av[i])) return false;
        v[i] = static_cast<long>(atom_getlong(&av[i]));
    }
    // The numbers are aligned to the right, so leaving out leading ones drops the larger fields: 1
    // 30 is one minute thirty, or 90000 ms, and 1 2 3 500 is 3723500 ms.
    if ((flags & TIME_FLAGS_FIXEDONLY) || (hint && itm_isunitfixed(hint))) {
        long h = 0, m = 0, s = 0, ms = 0;
        switch (n) {
            case 1: s = v[0]; break;
            case 2: m = v[0]; s = v[1]; break;
            case 3: h = v[0]; m = v[1]; s = v[2]; break;
            default: h = v[0]; m = v[1]; s = v[2]; ms = v[3]; break;
        }
        set_ms(r, ((static_cast<double>(h) * 60.0 + static_cast<double>(m)) * 60.0 + static_cast<double>(s)) * 1000.0 +
                      static_cast<double>(ms));
        // A hint that is not fixed, overruled by the flag, must not label a value held in ms, so
        // hh:mm:ss takes its place.
        r.unit = hint && itm_isunitfixed(hint) ? hint : t.hhmmss;
        return true;
    }
    // Aligned to the right as well: 2 240 means beat 2 and 240 units with bars left at 0. With
    // four numbers the last is dropped.
    t_bbu b{0, 0, 0};
    switch (n) {
        case 1: b.units = static_cast<double>(v[0]); break;
        case 2: b.beats = v[0]; b.units = static_cast<double>(v[1]); break;
        default: b.bars = v[0]; b.beats = v[1]; b.units = static_cast<double>(v[2]); break;
    }
    set_bbu(x, flags, r, b);
    r.unit = hint ? hint : t.barsbeatsunits;
    return true;
}

// A number followed by its unit.
void parse_number_unit(t_itm *x, double value, symbol *u, long flags, reading &r) {
    const time_symbols &t = tsyms();
    r.unit = u;
    // A single number with hh:mm:ss is a count of milliseconds, not of hours or seconds.
    if (u == t.ms || u == t.hhmmss) {
        set_ms(r, value);
    } else if (u == t.hz) {
        // A frequency is held as its period, so 4 hz becomes 250 ms; 0 hz becomes 0 rather than a
        // division by zero.
        set_ms(r, value == 0 ? 0.0 : 1000.0 / value);
    } else if (u == t.samples) {
        set_ms(r, itm_sampstoms(x, value));
    } else if (u == t.ticks) {
        set_ticks(r, value);
    } else if (is_bbu_unit(u)) {
        // The number is a total in ticks, not a count of bars; the bars, beats and units are
        // worked out from it.
        set_ticks(r, value);
        fill_bbu_from_ticks(x, flags, r);
    } else {  // notevalues: snapped to the nearest
        // At 480 ticks per quarter note 500 snaps to 480. Zero and negative values have no nearest
        // note and are kept as given.
        symbol *nearest = notevalue_nearest(value);
        set_ticks(r, nearest ? notevalue_ticks(nearest) : value);
    }
}

// Gives a value of the wrong domain for the flags the wanted one.
void convert_for_flags(t_itm *x, long flags, reading &r) {
    const time_symbols &t = tsyms();
    // The value first read stays beside the converted one with its flag set, so the caller of
    // itm_parse receives both: 4 hz under the ticks-only flag yields 250 ms, its equivalent in
    // ticks, and the unit ticks.
    if ((flags & TIME_FLAGS_TICKSONLY) && itm_isunitfixed(r.unit)) {
        set_ticks(r, itm_mstoticks(x, r.ms));
        r.unit = t.ticks;
    } else if ((flags & TIME_FLAGS_FIXEDONLY) && !itm_isunitfixed(r.unit)) {
        set_ms(r, itm_tickstoms(x, r.ticks));
        r.unit = t.ms;
    }
}

// Sorts the input by its shape: one atom, a symbol with a unit, a number with a unit, or a list
// with or without a unit. A failure may leave r half filled, so it must not be used then.
bool parse_atoms(t_itm *x, long ac, const atom *av, long flags, reading &r) {
    const time_symbols &t = tsyms();
    if (ac <= 0 || !av) return false;
    if (ac == 1) {
        if (is_number(av[0])) {
            double v = atom_getfloat(&av[0]);
            if (flags & TIME_FLAGS_TICKSONLY) {
                set_ticks(r, v);
                r.unit = t.ticks;
            } else {
                set_ms(r, v);
                r.unit = t.ms;
            }
            return true;
        }
        return av[0].type == ATOM_SYM && itm_parse_symbol(x, av[0].value.w_sym, flags, r);
    }
    const atom &last = av[ac - 1];
    // Only a known unit in last place counts as one. Anything else there is treated as part of the
    // list.
    symbol *u = last.type == ATOM_SYM && is_unit(last.value.w_sym) ? last.value.w_sym : nullptr;
    if (!u) return itm_parse_list(x, ac, av, flags, nullptr, r);
    if (av[0].type == ATOM_SYM) {
        if (!itm_parse_symbol(x, av[0].value.w_sym, flags, r)) return false;
        // The unit named replaces the one read; the value follows into its domain.
        bool was_fixed = itm_isunitfixed(r.unit);
        // At most one of these two conversions runs. "4n ms" turns its ticks into ms, while "0:01
        // samples" needs none, since samples are held as ms too.
        if (itm_isunitfixed(u) && !was_fixed) set_ms(r, itm_tickstoms(x, r.ticks));
        if (!itm_isunitfixed(u) && was_fixed) set_ticks(r, itm_mstoticks(x, r.ms));
        r.unit = u;
        if ((flags & TIME_FLAGS_TICKSONLY) && itm_isunitfixed(u)) {
            set_ticks(r, itm_mstoticks(x, r.ms));
            r.unit = t.ticks;
        }
        if (is_bbu_unit(r.unit)) fill_bbu_from_ticks(x, flags, r);
        return true;
    }
    if (!is_number(av[0])) return false;
    if (ac == 2) {
        parse_number_unit(x, atom_getfloat(&av[0]), u, flags, r);
        return true;
    }
    // The unit is left out of the count so that it is not taken for one of the numbers.
    return itm_parse_list(x, ac - 1, av, flags, u, r);
}

}  // namespace

}  // namespace qor::kernel

using namespace qor::kernel;

extern "C" {

long itm_isunitfixed(symbol *unit) {
    // These units measure real time and are held in ms; the others are held in ticks. A null unit
    // answers 0 and so counts as ticks, which itm_compare_times relies on for missing units.
    const time_symbols &t = tsyms();
    return unit && (unit == t.ms || unit == t.hz || unit == t.hhmmss || unit == t.samples) ? 1 : 0;
}

long itm_parse(t_itm *x, long ac, atom *av, long flags, double *ticks, double *ms, symbol **unit, t_bbu *bbu,
               char *wasbbu) {
    x = itm_or_global(x);
    reading r;
    // Nothing has been written to the caller's variables at this point, so a failed reading leaves
    // them as they were.
    if (!parse_atoms(x, ac, av, flags, r)) return -1;
    convert_for_flags(x, flags, r);
    if (flags & TIME_FLAGS_POSITIVE) {
        if (r.ticks < 0) r.ticks = 0;
        if (r.ms < 0) r.ms = 0;
    }
    // A domain that was not read is left untouched: 250 ms without flags sets *ms and not *ticks.
    // itm_object_setparse depends on this to keep the object's former value.
    if (ticks && r.has_ticks) *ticks = r.ticks;
    if (ms && r.has_ms) *ms = r.ms;
    if (unit) *unit = r.unit;
    if (bbu && r.has_bbu) *bbu = r.bbu;
    // Bars and beats that ended up under a fixed unit, as in "1.2.0 ms", no longer count as the
    // source.
    if (wasbbu) *wasbbu = r.wasbbu && !itm_isunitfixed(r.unit) ? 1 : 0;
    return 0;
}

t_qor_err itm_format(t_itm *x, long flags, symbol *unit, double ms, double ticks, long *ac, atom **av) {
    const time_symbols &t = tsyms();
    if (!ac || !av) return QOR_ERR_INVALID_PTR;
    x = itm_or_global(x);
    // An unknown or null unit is written as ms, so the unit atom always agrees with the number
    // before it.
    if (!unit || !is_unit(unit)) unit = t.ms;
    const bool with_unit = !(flags & TIME_FLAGS_NOUNITS);
    long numbers = unit == t.hhmmss ? 4 : is_bbu_unit(unit) ? 3 : 1;
    long err = atom_alloc_array(numbers + (with_unit ? 1 : 0), ac, av, nullptr);
    if (err) return err;
    atom *a = *av;
    if (unit == t.hhmmss) {
        // Rounding to whole milliseconds comes before the split, so that it carries through every
        // field: 59999.6 ms becomes 0 1 0 0 and not 0 0 59 1000.
        long long total = std::llround(ms);
        atom_setlong(&a[0], static_cast<t_atom_long>(total / 3600000));
        atom_setlong(&a[1], static_cast<t_atom_long>(total / 60000 % 60));
        atom_setlong(&a[2], static_cast<t_atom_long>(total / 1000 % 60));
        atom_setlong(&a[3], static_cast<t_atom_long>(total % 1000));
    } else if (is_bbu_unit(unit)) {
        t_atom_long bars = 0, beats = 0;
        double units = 0;
        itm_tickstobarbeatunits(x, &bars, &beats, &units, position_of(flags), ticks);
        atom_setlong(&a[0], bars);
        atom_setlong(&a[1], beats);
        // The small allowance keeps a floating-point shortfall from losing a unit: 239.9999999 is
        // written as 240.
        atom_setlong(&a[2], static_cast<t_atom_long>(std::floor(units + 1e-6)));
    } else if (unit == t.ticks) {
        atom_setfloat(&a[0], ticks);
    } else if (unit == t.hz) {
        atom_setfloat(&a[0], ms == 0 ? 0.0 : 1000.0 / ms);
    } else if (unit == t.samples) {
        atom_setfloat(&a[0], itm_mstosamps(x, ms));
    } else if (unit == t.notevalues) {
        if (symbol *name = notevalue_nearest(ticks)) {
            atom_setsym(&a[0], name);
        } else {
            atom_setfloat(&a[0], 0.0);
        }
    } else {
        atom_setfloat(&a[0], ms);
    }
    if (with_unit) atom_setsym(&a[numbers], unit);
    return QOR_ERR_NONE;
}

long itm_compare_times(t_itm *x, double ams, double aticks, symbol *aunit, double bms, double bticks, symbol *bunit) {
    x = itm_or_global(x);
    double a = 0, b = 0;
    // The comparison is made in the domain of a, and only b is converted when it belongs to the
    // other one. The value of each time in its unused domain is never looked at, so it may be
    // stale.
    if (itm_isunitfixed(aunit)) {
        a = ams;
        b = itm_isunitfixed(bunit) ? bms : itm_tickstoms(x, bticks);
    } else {
        a = aticks;
        b = itm_isunitfixed(bunit) ? itm_mstoticks(x, bms) : bticks;
    }
    return a > b ? 1 : a < b ? -1 : 0;
}

t_qor_err itm_object_setparse(t_itm *x, t_timeobject *t, long ac, atom *av) {
    if (!t) return QOR_ERR_INVALID_PTR;
    x = itm_or_global(x);
    // The locals start from the object's present values, and the object is written only after
    // every check has passed. A failure therefore changes nothing, and a domain the atoms did not
    // give keeps its old value.
    double ticks = t->ticks, ms = t->ms;
    symbol *unit = t->unit;
    t_bbu bbu{t->bars, t->beats, t->units};
    char wasbbu = 0;
    if (itm_parse(x, ac, av, t->flags, &ticks, &ms, &unit, &bbu, &wasbbu) != 0) return QOR_ERR_GENERIC;
    if (t->flags & TIME_FLAGS_POSITIVE) {
        if (ticks < 0 && ms < 0) return QOR_ERR_GENERIC;
        if (t->minimum) {
            long mac = 0;
            atom *mav = nullptr;
            atomarray_getatoms(t->minimum, &mac, &mav);
            double mticks = 0, mms = 0;
            symbol *munit = unit;
            // The minimum is read under the same flags as the value. A time equal to it is
            // accepted, and a minimum that cannot be read sets no limit.
            if (itm_parse(x, mac, mav, t->flags, &mticks, &mms, &munit, nullptr, nullptr) == 0 &&
                itm_compare_times(x, ms, ticks, unit, mms, mticks, munit) < 0)
                return QOR_ERR_GENERIC;
        }
    }
    t->ticks = ticks;
    t->ms = ms;
    t->unit = unit;
    t->bars = bbu.bars;
    t->beats = bbu.beats;
    t->units = bbu.units;
    if (itm_isunitfixed(unit)) {
        t->flags |= TIME_FLAGS_FIXEDUNIT;
        // The sample count is renewed only for this unit, the one case in which itm_object_format
        // reads it.
        if (unit == tsyms().samples) t->samples = itm_mstosamps(x, ms);
    } else {
        t->flags &= ~static_cast<int64_t>(TIME_FLAGS_FIXEDUNIT);
    }
    if (wasbbu) {
        t->flags |= TIME_FLAGS_BBUSOURCE;
    } else {
        t->flags &= ~static_cast<int64_t>(TIME_FLAGS_BBUSOURCE);
    }
    return QOR_ERR_NONE;
}

t_qor_err itm_object_format(t_itm *x, t_timeobject *t, long *ac, atom **av) {
    if (!t) return QOR_ERR_INVALID_PTR;
    // A null itm means the object's own here, not the global one, and it has to be settled before
    // the conversion below uses it.
    if (!x) x = time_getitm(t);
    // With the unit samples the stored count is the reference and the ms are derived from it, so
    // the count written stays the same if the sampling rate has changed since it was set.
    double ms = t->unit == tsyms().samples ? itm_sampstoms(x, t->samples) : t->ms;
    return itm_format(x, static_cast<long>(t->flags), t->unit, ms, time_getticks(t), ac, av);
}

}  // extern "C"
