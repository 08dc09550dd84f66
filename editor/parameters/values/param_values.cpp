// Parameter values: clipping, stepping, the three domains and the texts.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "editor/parameters/object/param_object.h"

using namespace qor::parameters;

namespace {

// Maps parameter values between real, linear and 0..1 distance forms, and turns them into display
// and edit texts. Conversions clip to the parameter's range first and then apply the exponent or
// its inverse, so going from real to linear and back returns the same value apart from rounding.
// Formatting starts from a linear value, converts it to real and picks a layout by unit style.
// Custom units are parsed into a bounded form that either replaces the text or, failing that, is
// appended to it. The functions keep no state of their own and read everything from the parameter
// record.
inline long round_long(double v) {
    const double r = round_away(v);
    // Converting a double beyond the range of long is undefined, so both ends are held at 9.2e18,
    // just inside 64 bits. The negated test also catches NaN, which becomes 0.
    if (!(r > -9.2e18)) return r != r ? 0 : static_cast<long>(-9.2e18);
    if (r > 9.2e18) return static_cast<long>(9.2e18);
    return static_cast<long>(r);
}
inline long trunc_long(double v) { return round_long(std::trunc(v)); }

// An enumeration's values are entry indices, so its range runs from 0 to enumcount - 1 and mmin
// and mmax are ignored.
inline double low_of(const t_param_object *x) { return x->type == type_enum ? 0.0 : x->mmin; }
inline double high_of(const t_param_object *x) {
    return x->type == type_enum ? static_cast<double>(x->enumcount - 1) : x->mmax;
}

// lo when v is not greater than lo (NaN included), else the smaller of v and hi.
inline double clip(double v, double lo, double hi) { return !(v > lo) ? lo : (v > hi ? hi : v); }

// The exponent taken on or off a value already clipped to lo..hi.
inline double curve(double v, double lo, double hi, double power) {
    // An empty range would divide by zero below. The ratio is also held to 0..1, since pow of a
    // negative base with a fractional power gives NaN.
    if (hi == lo) return lo;
    double ratio = (v - lo) / (hi - lo);
    ratio = ratio < 0 ? 0 : (ratio > 1 ? 1 : ratio);
    // For 0 to 100 and power 2, 50 has the ratio 0.5 and becomes 25; power 0.5 takes 25 back to
    // 50.
    return lo + (hi - lo) * std::pow(ratio, power);
}

inline double snap(double v, double lo, double hi, t_atom_long steps) {
    if (steps < 2) return v;
    // steps counts positions including both ends, so there is one interval fewer. With 0 to 10 and
    // 5 steps the interval is 2.5, and 6 lies 2.4 intervals up, which snaps to 5.
    const double step = (hi - lo) / static_cast<double>(steps - 1);
    if (step == 0) return lo;
    return lo + round_away((v - lo) / step) * step;
}

// The style the display uses for x.
long effective_style(const t_param_object *x) {
    if (x->type == type_enum) return unit_native;
    long style = x->unitstyle;
    // Custom and native say nothing about number layout, so the parameter's type decides. Types
    // other than float and int stay native, which the formatters report as an error unless the
    // type is an enumeration.
    if (style == unit_custom || style == unit_native) {
        if (x->type == type_float) return unit_float;
        if (x->type == type_int) return unit_int;
        return unit_native;
    }
    return style;
}

const char *kNativeError = "error in native unit style resolution";

// The units text comes from documents: it is never handed to the C
// formatter as it stands. One numeric conversion with bounded flags, width
// and precision is rebuilt and fed the value; a text without conversions is
// appended after a blank; anything else is appended as it stands.
struct units_form {
    // The literal texts before and after the conversion ("%%" read as one
    // percent sign) and the rebuilt conversion.
    char before[kTextSize], after[kTextSize], spec[32];
    // The conversion letter also decides whether the value is passed to snprintf as a double or as
    // a long long.
    char conv = 0;
};

// Digits of a small non-negative n at p; answers the end.
char *put_digits(char *p, long n) {
    char digits[24];
    int k = 0;
    // Digits come out lowest first and are written back in reverse. The loop runs at least once,
    // so 0 yields "0"; no terminator is added.
    do digits[k++] = static_cast<char>('0' + n % 10);
    while ((n /= 10) > 0);
    while (k) *p++ = digits[--k];
    return p;
}

// Whether units hold exactly one bounded numeric conversion (read into form).
bool read_units(const char *units, units_form &form) {
    constexpr long kMaxWidth = 64, kMaxPrecision = 17;
    size_t nb = 0, na = 0, ns = 0;
    bool bad = false;
    int conversions = 0;
    char *spec = form.spec;
    for (const char *p = units; *p && !bad; ++p) {
        // Literal text goes to `before` until a conversion has been counted, and to `after` from
        // then on. Text that doesn't fit is dropped, leaving room for the terminator.
        char *literal = conversions ? form.after : form.before;
        size_t &n = conversions ? na : nb;
        // A percent sign here is the first of a "%%" pair, stored once with the second skipped. A
        // lone "%" at the end isn't a pair and makes the parse fail, so such units are appended
        // literally.
        if (*p != '%' || p[1] == '%') {
            if (n < sizeof form.before - 1) literal[n++] = *p;
            if (*p == '%') ++p;
            continue;
        }
        // %[flags][width][.precision][l|ll]conversion
        const char *q = p + 1;
        ns = 0;
        spec[ns++] = '%';
        while (*q && std::strchr("-+ #0", *q)) {
            // At most five flags are kept and further ones are skipped. With two digits each for
            // width and precision, the rebuilt conversion fits easily in spec.
            if (ns < 6) spec[ns++] = *q;
            ++q;
        }
        long width = -1, precision = -1;
        if (*q >= '0' && *q <= '9') {
            // The loop stops as soon as the width passes the limit, so a long run of digits can't
            // overflow the number.
            width = 0;
            while (*q >= '0' && *q <= '9' && width <= kMaxWidth) width = width * 10 + (*q++ - '0');
            if (width > kMaxWidth) bad = true;
        }
        if (*q == '.') {
            ++q;
            precision = 0;
            while (*q >= '0' && *q <= '9' && precision <= kMaxPrecision) precision = precision * 10 + (*q++ - '0');
            if (precision > kMaxPrecision) bad = true;
        }
        while (*q == 'l') ++q;
        // The end of the text must be tested before strchr, which would find the terminating zero
        // in the list. Conversions such as %s or %n, a width given as * and a second conversion
        // all make the parse fail.
        if (bad || !*q || !std::strchr("diouxXfFeEgG", *q) || ++conversions > 1) {
            bad = true;
            break;
        }
        form.conv = *q;
        if (width >= 0) ns = static_cast<size_t>(put_digits(spec + ns, width) - spec);
        if (precision >= 0) {
            spec[ns++] = '.';
            ns = static_cast<size_t>(put_digits(spec + ns, precision) - spec);
        }
        p = q;
    }
    // On failure the literal texts are left without terminators, so callers may use form just when
    // the answer is true.
    if (bad || conversions == 0) return false;
    form.before[nb] = '\0';
    form.after[na] = '\0';
    // Any "l" in the source was skipped; integer conversions get "ll" instead, matching the long
    // long that is passed. Thus "%ld dB" becomes "%lld" followed by " dB".
    if (!std::strchr("fFeEgG", form.conv)) {
        spec[ns++] = 'l';
        spec[ns++] = 'l';
    }
    spec[ns++] = form.conv;
    spec[ns] = '\0';
    return true;
}

// Copies s from text + used on, within room; answers the new length.
size_t put_text(char *text, size_t used, size_t room, const char *s) {
    while (*s && used < room - 1) text[used++] = *s++;
    return used;
}

// The form's texts around the value, in place of the text.
void write_units(const units_form &form, double value, char *text, size_t room) {
    // Just the number goes through snprintf; the literal texts are copied around it. With "%05.1f
    // Hz", 3.5 gives "003.5 Hz".
    char piece[160];
    if (std::strchr("fFeEgG", form.conv))
        snprintf(piece, sizeof piece, form.spec, value);
    else if (form.conv == 'd' || form.conv == 'i')
        snprintf(piece, sizeof piece, form.spec, static_cast<long long>(round_long(value)));
    else
        snprintf(piece, sizeof piece, form.spec, static_cast<unsigned long long>(static_cast<long long>(round_long(value))));
    size_t used = put_text(text, 0, room, form.before);
    used = put_text(text, used, room, piece);
    used = put_text(text, used, room, form.after);
    text[used] = '\0';
}

// The units after a blank, as they stand.
void append_units(const char *units, char *text, size_t room) {
    // text must already hold a string, as its length decides where the units go: "12" with "bpm"
    // becomes "12 bpm".
    size_t used = strnlen(text, room - 1);
    if (used < room - 1) text[used++] = ' ';
    used = put_text(text, used, room, units);
    text[used] = '\0';
}


}  // namespace

extern "C" {

double param_object_parameter_do_mmin_get(const t_param_object *x) { return low_of(x); }
double param_object_parameter_do_mmax_get(const t_param_object *x) { return high_of(x); }

// The result isn't rounded, not even for enumerations and ints; callers that need whole numbers
// round it themselves. Types without a numeric range pass through unchanged.
double param_object_clip_and_step(const t_param_object *x, double value) {
    switch (x->type) {
    case type_enum: {
        const double hi = high_of(x);
        if (!(value > 0)) return 0;
        return value > hi ? (hi > 0 ? hi : 0) : value;
    }
    case type_float:
    case type_int: {
        const double lo = x->mmin, hi = x->mmax;
        return snap(clip(value, lo, hi), lo, hi, x->steps);
    }
    default:
        return value;
    }
}

double param_object_real2linear(const t_param_object *x, double value) {
    const double lo = low_of(x), hi = high_of(x);
    const double v = clip(value, lo, hi);
    // The inverse exponent undoes linear2real: for 0 to 100 with exponent 2, a real 25 becomes a
    // linear 50.
    return x->exponent == 1.0 ? v : curve(v, lo, hi, 1.0 / x->exponent);
}

double param_object_linear2distance(const t_param_object *x, double value) {
    const double lo = low_of(x), hi = high_of(x);
    // A range without width has no meaningful position, so 0 stands in for the division by zero.
    if (hi == lo) return 0;
    return (clip(value, lo, hi) - lo) / (hi - lo);
}

double param_object_distance2real(const t_param_object *x, double value) {
    const double lo = low_of(x), hi = high_of(x);
    const double d = clip(value, 0, 1);
    // The second clip catches rounding errors in lo + d * (hi - lo), which could otherwise land
    // just outside the range at d = 1.
    double v = clip(lo + d * (hi - lo), lo, hi);
    if (x->exponent != 1.0) v = curve(v, lo, hi, x->exponent);
    // Types other than float are rounded here, unlike in linear2real, which keeps the fraction.
    return x->type == type_float ? v : round_away(v);
}

double param_object_real2distance(const t_param_object *x, double value) {
    const double lo = low_of(x), hi = high_of(x);
    if (hi == lo) return 0;
    // The exponent is removed before scaling: with 0 to 100 and exponent 2, a real 25 is linear 50
    // and so distance 0.5.
    return (param_object_real2linear(x, value) - lo) / (hi - lo);
}

double param_object_linear2real(const t_param_object *x, double value) {
    const double lo = low_of(x), hi = high_of(x);
    const double v = clip(value, lo, hi);
    return x->exponent == 1.0 ? v : curve(v, lo, hi, x->exponent);
}

long param_object_parameter_needs_update(t_param_object *x, double value) {
    // Only ints can be spared an update; other types answer 1 even for an equal value.
    if (x->type != type_int) return 1;
    const long state = param_current_setting_state(x);
    if (state >= 0) {
        const long code = state & 0xFFFF;
        if (code == kStateOrdinary || code == kStateValueOf || code == kStateToOwner || code == kStateOwnerSetter)
            return 1;
    }
    // Both sides are compared as whole numbers after clipping and stepping. Without steps, 5.2
    // against a stored 5 needs no update, while 5.6 does.
    return round_away(param_object_clip_and_step(x, value)) != round_away(x->tarvval);
}

// A value of `a` in magnitude with three significant places at most: in
// `unit` below 1000, in the thousandfold `kilo` from there on.
static void scaled_text(char *buffer, size_t n, double v, double a, const char *unit, const char *kilo) {
    // The size a picks the layout while v keeps the sign: 1234 Hz gives "1.23 kHz" and -50 ms
    // gives "-50.0 ms".
    if (a < 10)
        snprintf(buffer, n, "%.2f %s", v, unit);
    else if (a < 100)
        snprintf(buffer, n, "%.1f %s", v, unit);
    else if (a < 1000)
        snprintf(buffer, n, "%.0f %s", v, unit);
    else if (a < 10000)
        snprintf(buffer, n, "%.2f %s", v / 1000, kilo);
    else
        snprintf(buffer, n, "%.1f %s", v / 1000, kilo);
}

// buffer must hold kTextSize bytes. False means no layout exists for the type and style; the
// buffer is then left as it was and the error goes to the owner, if there is one.
bool param_object_format_text(const t_param_object *x, double linear, char *buffer, object *owner) {
    const long style = effective_style(x);
    const double v = param_object_linear2real(x, linear);
    const bool custom = x->unitstyle == unit_custom && x->units && x->units->name[0];
    // Units with a conversion of their own replace the whole text: the
    // style's text is not made only to be overwritten.
    units_form form;
    if (custom && (style != unit_native || x->type == type_enum) && read_units(x->units->name, form)) {
        write_units(form, v, buffer, static_cast<size_t>(kTextSize));
        return true;
    }
    const double a = std::fabs(v);
    const size_t n = static_cast<size_t>(kTextSize);
    switch (style) {
    case unit_int:
        snprintf(buffer, n, "%ld", round_long(v));
        break;
    case unit_float:
        snprintf(buffer, n, "%.2f", v);
        break;
    case unit_time:
        scaled_text(buffer, n, v, a, "ms", "s");
        break;
    case unit_hertz:
        scaled_text(buffer, n, v, a, "Hz", "kHz");
        break;
    case unit_decibel:
        // Below 10 in magnitude one decimal is shown, as in "-3.5 dB". Larger values are whole
        // numbers, and -70 or lower reads "-inf dB".
        if (a < 10)
            snprintf(buffer, n, "%.1f dB", v);
        else if (v > -70)
            snprintf(buffer, n, "%.0f dB", v);
        else
            snprintf(buffer, n, "-inf dB");
        break;
    case unit_percent:
        // An int parameter's real value can still have a fraction after the exponent is applied;
        // it is cut off, so 12.9 reads "12 %".
        if (x->type == type_int)
            snprintf(buffer, n, "%ld %%", trunc_long(v));
        else if (a < 10)
            snprintf(buffer, n, "%.2f %%", v);
        else if (a < 100)
            snprintf(buffer, n, "%.1f %%", v);
        else
            snprintf(buffer, n, "%.0f %%", v);
        break;
    case unit_pan: {
        // The magnitude is rounded before the side is chosen, so -0.4 reads "C" and not "0L"; -30
        // reads "30L".
        const long m = round_long(a);
        if (m == 0)
            snprintf(buffer, n, "C");
        else if (v < 0)
            snprintf(buffer, n, "%ldL", m);
        else
            snprintf(buffer, n, "%ldR", round_long(v));
        break;
    }
    case unit_semitones:
        if (v < 0)
            snprintf(buffer, n, "%ld st", round_long(v));
        else if (v == 0)
            snprintf(buffer, n, "0 st");
        else
            snprintf(buffer, n, "+%ld st", round_long(v));
        break;
    case unit_midi:
        // Notes outside 0 to 127 appear as "-" or "+" in place of a name.
        param_utils_parameter_cnote2str(round_long(v), buffer, kTextSize, 0);
        break;
    default:
        if (x->type != type_enum) {
            if (owner) object_error(owner, "%s", kNativeError);
            return false;
        } else {
            const long i = round_long(v);
            // The index check also covers an empty enumeration, where clipping can give -1; the
            // text is then empty.
            if (i >= 0 && i < x->enumcount && x->enumvals) {
                symbol *entry = atom_getsym(x->enumvals + i);
                snprintf(buffer, n, "%s", entry ? entry->name : "");
            } else {
                buffer[0] = '\0';
            }
        }
        break;
    }
    // Units reach this point when they held no usable conversion, so they follow the style's own
    // text, as in "12 bpm" for an int.
    if (custom) append_units(x->units->name, buffer, static_cast<size_t>(kTextSize));
    return true;
}

// Units are left out so that the leading number can be read back from the edited text. An
// enumeration shows its index here instead of the entry's name.
bool param_object_format_edittext(const t_param_object *x, double linear, char *buffer, object *owner) {
    const long style = effective_style(x);
    const double v = param_object_linear2real(x, linear);
    const double a = std::fabs(v);
    const size_t n = static_cast<size_t>(kTextSize);
    auto as_time = [&] {
        if (a < 10)
            snprintf(buffer, n, "%.2f", v);
        else if (a < 100)
            snprintf(buffer, n, "%.1f", v);
        else
            snprintf(buffer, n, "%ld", round_long(v));
    };
    switch (style) {
    case unit_int:
    case unit_pan:
    case unit_semitones:
    case unit_midi:
        snprintf(buffer, n, "%ld", round_long(v));
        break;
    case unit_float:
        snprintf(buffer, n, "%.2f", v);
        break;
    case unit_time:
    case unit_hertz:
        as_time();
        break;
    case unit_decibel:
        // The thresholds match the display text, but values at -70 or below read as the plain
        // number -140 where the display says "-inf dB".
        if (a < 10)
            snprintf(buffer, n, "%.1f", v);
        else if (v > -70)
            snprintf(buffer, n, "%ld", round_long(v));
        else
            snprintf(buffer, n, "-140");
        break;
    case unit_percent:
        if (x->type == type_int)
            snprintf(buffer, n, "%ld", trunc_long(v));
        else
            as_time();
        break;
    default:
        if (x->type != type_enum) {
            if (owner) object_error(owner, "%s", kNativeError);
            return false;
        }
        snprintf(buffer, n, "%ld", round_long(v));
        break;
    }
    return true;
}

void param_units_apply(const char *units, double value, char *text, long size) {
    // text is both input and output: a usable conversion replaces it, while other units are added
    // to the string already there. The size check guarantees the room of at least 1 that the
    // copying code relies on.
    if (!units || !text || size <= 0) return;
    units_form form;
    if (read_units(units, form))
        write_units(form, value, text, static_cast<size_t>(size));
    else
        append_units(units, text, static_cast<size_t>(size));
}

}  // extern "C"
