// Colours: the standard conversion between colour records and the toolkit's
// 32-bit colours, the colour operations offered to objects and the accessors
// classes install for colour attributes.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/pending_services.h"
#include "graphics/jgraphics_internal.h"
#include "qor/qor.h"
#include "qor/qor_colors.h"

namespace qor::graphics {

// The small nudge lets a product that floating-point error left just under a half still round up:
// 127.49999999 becomes 127.500000005 and gives 128. It also sends negative halves upward, since
// lround alone rounds them away from zero.
long round_half_up(double value) { return std::lround(value + 1.5e-8); }

// NaN is replaced before the clamp, which would let it through to an integer conversion with no
// defined result. With the component held to 0..1 the rounded product stays within 0..255, so the
// cast cannot wrap.
uint8_t colour_byte(double component) {
    const double c = std::isnan(component) ? 0.0 : std::clamp(component, 0.0, 1.0);
    return static_cast<uint8_t>(round_half_up(c * 255.0));
}

}  // namespace qor::graphics

juce::Colour juce_color_from_jrgba(const t_jrgba *c) {
    using qor::graphics::colour_byte;
    return juce::Colour(colour_byte(c->red), colour_byte(c->green), colour_byte(c->blue), colour_byte(c->alpha));
}

// Dividing by 255 undoes colour_byte exactly for byte values, but a record sent through a
// juce::Colour and back lands on steps of 1/255: 0.5 becomes byte 128 and returns as about
// 0.50196.
t_jrgba jrgba_from_juce_color(juce::Colour c) {
    return {c.getRed() / 255.0, c.getGreen() / 255.0, c.getBlue() / 255.0, c.getAlpha() / 255.0};
}

namespace {

// The theme colour's component as a byte, truncated.
uint8_t truncated_byte(double component) {
    // Differs from colour_byte by up to one step: 0.5 gives 127 here and 128 there, so the two are
    // not interchangeable where colours are compared.
    return static_cast<uint8_t>(std::clamp(component, 0.0, 1.0) * 255.0);
}

// Alpha is handed over as a float, which selects the constructor that does its own conversion to a
// byte; only red, green and blue are truncated here.
juce::Colour theme_colour(const t_jrgba &c) {
    return juce::Colour(truncated_byte(c.red), truncated_byte(c.green), truncated_byte(c.blue),
                        static_cast<float>(std::clamp(c.alpha, 0.0, 1.0)));
}

// Alpha sits in the top byte, then red, green and blue: opaque red is 0xFFFF0000.
uint32_t packed(juce::Colour c) { return c.getARGB(); }

// The byte offset of the colour record an attribute reports; 0 for none.
long record_offset(object *attr) {
    if (!attr || !object_getmethod(attr, gensym("getoffset"))) return 0;
    // The method's pointer-sized result carries the offset itself and is never dereferenced.
    return reinterpret_cast<long>(object_method(attr, gensym("getoffset")));
}

}  // namespace

extern "C" {

void jgraphics_clip_rgba(t_jrgba *rgba) {
    if (!rgba) return;
    for (double *c : {&rgba->red, &rgba->green, &rgba->blue, &rgba->alpha}) *c = std::clamp(*c, 0.0, 1.0);
}

// An unknown name leaves the output untouched, so a caller that needs a fallback sets it
// beforehand.
void jcolor_getjucecolor(symbol *name, uint32_t *color) {
    const t_jcolor *entry = jcolor_lookup(name);
    if (!entry || !color) return;
    *color = packed(theme_colour(entry->oncolor));
}

void jcolor_getjucecolors(symbol *name, uint32_t *first, uint32_t *second) {
    const t_jcolor *entry = jcolor_lookup(name);
    if (!entry) return;
    if (first) *first = packed(theme_colour(entry->oncolor));
    // An entry flagged as having no off colour leaves the second output as the caller set it.
    if (second && !(entry->flags & JCOLOR_FLAG_NO_OFFCOLOR)) *second = packed(theme_colour(entry->offcolor));
}

t_qor_err object_attr_getjrgba(void *x, symbol *name, t_jrgba *rgba) {
    atom buffer[4] = {};
    // The getter receives the address of this pointer and may aim it at an array of its own; the
    // comparison with the buffer further down tells the two cases apart.
    atom *av = buffer;
    long ac = 4;
    const t_qor_err err = object_attr_getvalueof(x, name, &ac, &av);
    if (err) return err;
    if (rgba) {
        double *out[4] = {&rgba->red, &rgba->green, &rgba->blue, &rgba->alpha};
        // Components the attribute did not supply read as 0, alpha included, so a three-value
        // attribute comes back fully transparent.
        for (long i = 0; i < 4; i++) *out[i] = i < ac ? atom_getfloat(av + i) : 0.0;
    }
    if (av != buffer) sysmem_freeptr(av);
    return QOR_ERR_NONE;
}

t_qor_err object_attr_setjrgba(void *x, symbol *name, const t_jrgba *rgba) {
    if (!rgba) return QOR_ERR_INVALID_PTR;
    atom av[4];
    atom_setfloat(av, rgba->red);
    atom_setfloat(av + 1, rgba->green);
    atom_setfloat(av + 2, rgba->blue);
    atom_setfloat(av + 3, rgba->alpha);
    return object_attr_setvalueof(x, name, 4, av);
}

// The result is complete before it is stored, so the output may be the same record as the input
// here and in the similar operations below.
void jgraphics_jrgba_contrasting(t_jrgba *out, const t_jrgba *c, double amount) {
    if (out && c) *out = jrgba_from_juce_color(juce_color_from_jrgba(c).contrasting(static_cast<float>(amount)));
}

void jgraphics_jrgba_contrastwith(t_jrgba *out, const t_jrgba *c1, const t_jrgba *c2) {
    if (out && c1 && c2)
        *out = jrgba_from_juce_color(juce::Colour::contrasting(juce_color_from_jrgba(c1), juce_color_from_jrgba(c2)));
}

void jgraphics_jrgba_darker(t_jrgba *out, const t_jrgba *c, double amount) {
    if (out && c) *out = jrgba_from_juce_color(juce_color_from_jrgba(c).darker(static_cast<float>(amount)));
}

void jgraphics_jrgba_brighter(t_jrgba *out, const t_jrgba *c, double amount) {
    if (out && c) *out = jrgba_from_juce_color(juce_color_from_jrgba(c).brighter(static_cast<float>(amount)));
}

void jgraphics_jrgba_overlay(t_jrgba *out, const t_jrgba *base, const t_jrgba *overlay) {
    if (!out || !base || !overlay) return;
    // Exactly zero alpha copies the base at full precision. A tiny alpha such as 0.001 takes the
    // path below, where the base is rounded to bytes as well.
    if (overlay->alpha == 0.0) {
        *out = *base;
        return;
    }
    *out = jrgba_from_juce_color(juce_color_from_jrgba(base).overlaidWith(juce_color_from_jrgba(overlay)));
}

// A proportion of 0 or less yields the first colour and 1 or more the second, each still rounded
// to bytes.
void jgraphics_jrgba_interpolate(t_jrgba *out, const t_jrgba *c1, const t_jrgba *c2, double proportion) {
    if (out && c1 && c2)
        *out = jrgba_from_juce_color(
            juce_color_from_jrgba(c1).interpolatedWith(juce_color_from_jrgba(c2), static_cast<float>(proportion)));
}

void jgraphics_jrgba_gethsb(const t_jrgba *c, double *h, double *s, double *b) {
    if (!c) return;
    // getHSB writes to float references, while the caller's outputs are doubles that may each be
    // null.
    float hue = 0, saturation = 0, brightness = 0;
    juce_color_from_jrgba(c).getHSB(hue, saturation, brightness);
    if (h) *h = hue;
    if (s) *s = saturation;
    if (b) *b = brightness;
}

void jgraphics_jrgba_fromhsb(t_jrgba *out, double h, double s, double b, double a) {
    if (out)
        *out = jrgba_from_juce_color(juce::Colour::fromHSV(static_cast<float>(h), static_cast<float>(s),
                                                       static_cast<float>(b), static_cast<float>(a)));
}

// The sign picks the direction, and the negation hands darker a non-negative amount. Zero takes
// the darker branch and changes nothing beyond rounding to bytes.
void jgraphics_jrgba_set_brightness(t_jrgba *c, double amount) {
    if (!c) return;
    const juce::Colour colour = juce_color_from_jrgba(c);
    *c = jrgba_from_juce_color(amount > 0 ? colour.brighter(static_cast<float>(amount))
                                      : colour.darker(static_cast<float>(-amount)));
}

const char *jgraphics_jrgba_tohexstring(const t_jrgba *c, long includealpha) {
    // One buffer serves every call: the text lasts until the next call, must not be freed, and has
    // to be copied if two results are needed together. Alpha comes first, so opaque red reads
    // FFFF0000, or FF0000 without it.
    static char text[16];
    text[0] = '\0';
    if (!c) return text;
    const juce::Colour colour = juce_color_from_jrgba(c);
    if (includealpha)
        std::snprintf(text, sizeof text, "%02X%02X%02X%02X", colour.getAlpha(), colour.getRed(), colour.getGreen(),
                      colour.getBlue());
    else
        std::snprintf(text, sizeof text, "%02X%02X%02X", colour.getRed(), colour.getGreen(), colour.getBlue());
    return text;
}

t_qor_err jgraphics_attr_getrgba(object *x, object *attr, long *argc, atom **argv) {
    const long offset = x ? record_offset(attr) : 0;
    if (!offset || !argc || !argv) return QOR_ERR_GENERIC;
    char alloc = 0;
    if (atom_alloc_array(4, argc, argv, &alloc) != 0) return QOR_ERR_OUT_OF_MEM;
    // The offset counts bytes from the start of the object, hence the cast to char before adding.
    const auto *rgba = reinterpret_cast<const t_jrgba *>(reinterpret_cast<const char *>(x) + offset);
    atom_setfloat(*argv, rgba->red);
    atom_setfloat(*argv + 1, rgba->green);
    atom_setfloat(*argv + 2, rgba->blue);
    atom_setfloat(*argv + 3, rgba->alpha);
    *argc = 4;
    return QOR_ERR_NONE;
}

t_qor_err jgraphics_attr_setrgba(object *x, object *attr, long argc, atom *argv) {
    if (attr) {
        symbol *name = static_cast<symbol *>(object_method(attr, gensym("getname")));
        // The dynamic colour setup gets the first look at the arguments; when it accepts them, the
        // record is not written here.
        if (name && object_attr_dynamiccolor_setsym_setup(x, name, argc, argv)) return QOR_ERR_NONE;
        symbol *alias = object_attr_getsym(attr, gensym("alias"));
        if (x && alias && alias != gensym("")) {
            // Forwarding needs the aliased attribute to exist and to carry a style attribute
            // itself; otherwise the value goes into this attribute's own record.
            object *target = object_attr_get(x, alias);
            if (target && object_attr_get(target, gensym("style")))
                return object_attr_setvalueof(x, alias, argc, argv);
        }
    }
    const long offset = x ? record_offset(attr) : 0;
    // With no record to write the setter still reports success, whereas the getter returns an
    // error.
    if (!offset) return QOR_ERR_NONE;
    auto *rgba = reinterpret_cast<t_jrgba *>(reinterpret_cast<char *>(x) + offset);
    // Missing components default to opaque black: a single argument 0.5 gives 0.5, 0, 0, 1.
    // Arguments past the fourth are ignored, and values are stored unclamped, since colour_byte
    // limits them on conversion.
    double values[4] = {0, 0, 0, 1};
    for (long i = 0; i < std::min(argc, 4L); i++) values[i] = atom_getfloat(argv + i);
    *rgba = t_jrgba{values[0], values[1], values[2], values[3]};
    return QOR_ERR_NONE;
}

t_qor_err jgraphics_attr_setrgb_alias(object *x, object *attr, long argc, atom *argv) {
    atom rgba[4];
    for (long i = 0; i < 3; i++) {
        // Components are whole numbers on a 0..255 scale, and absent ones count as 0. Arguments
        // 300, 128 become 1.0, about 0.502 and 0.
        const double byte = i < argc && argv ? static_cast<double>(atom_getlong(argv + i)) : 0.0;
        atom_setfloat(rgba + i, std::clamp(byte / 255.0, 0.0, 1.0));
    }
    atom_setfloat(rgba + 3, 1.0);
    symbol *stylealias = attr ? object_attr_getsym(attr, gensym("stylealias")) : nullptr;
    if (stylealias && stylealias != gensym("attrname") && stylealias != gensym(""))
        return object_attr_setvalueof(x, stylealias, 4, rgba);
    // Four values are passed, so the setter's defaults do not apply, but its dynamic colour and
    // alias steps still do.
    return jgraphics_attr_setrgba(x, attr, 4, rgba);
}

}  // extern "C"
