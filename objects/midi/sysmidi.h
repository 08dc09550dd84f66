// The MIDI layer's registry as the MIDI objects call it: each call goes
// through the installed table and answers as a registry without ports does
// while none is installed or the entry is missing.
#pragma once

#include "qor/qor.h"
#include "qor/qor_sysmidi.h"

namespace qor::objects::midi {

const t_sysmidi_interface *layer();

inline long hasdriver() {
    const t_sysmidi_interface *t = layer();
    return t && t->hasdriver ? t->hasdriver() : 0;
}
inline void listinfo() {
    if (const t_sysmidi_interface *t = layer(); t && t->listinfo) t->listinfo();
}
inline t_midiportinfo *firstport(long input) {
    const t_sysmidi_interface *t = layer();
    return t && t->firstport ? t->firstport(input) : nullptr;
}
inline t_midiportinfo *idtoport(t_atom_long id, long input) {
    const t_sysmidi_interface *t = layer();
    return t && t->idtoport ? t->idtoport(id, input) : nullptr;
}
inline t_midiportinfo *offsettoport(long offset, long input) {
    const t_sysmidi_interface *t = layer();
    return t && t->offsettoport ? t->offsettoport(offset, input) : nullptr;
}
inline t_midiportinfo *abbrevtoport(long abbrev, long input) {
    const t_sysmidi_interface *t = layer();
    return t && t->abbrevtoport ? t->abbrevtoport(abbrev, input) : nullptr;
}
inline t_midiportinfo *indextoport(long index, long input) {
    const t_sysmidi_interface *t = layer();
    return t && t->indextoport ? t->indextoport(index, input) : nullptr;
}
inline t_midiportinfo *nametoport_flags(symbol *name, long input, long flags) {
    const t_sysmidi_interface *t = layer();
    return t && t->nametoport_flags && name ? t->nametoport_flags(name, input, flags) : nullptr;
}
inline long inchans() {
    const t_sysmidi_interface *t = layer();
    long n = t && t->inchans ? t->inchans() : 16;
    return n > 0 ? n : 16;
}
inline long outchans() {
    const t_sysmidi_interface *t = layer();
    long n = t && t->outchans ? t->outchans() : 16;
    return n > 0 ? n : 16;
}
inline void sendbytes(t_midiportinfo *port, long count, long b1, long b2 = 0, long b3 = 0) {
    const t_sysmidi_interface *t = layer();
    if (t && t->sendbytes && port) t->sendbytes(port, count, b1, b2, b3);
}
inline void openports() {
    if (const t_sysmidi_interface *t = layer(); t && t->openports) t->openports();
}

// The letter number of a one-letter port symbol ("a" is 1), else 0.
inline short letter_of(symbol *s) {
    if (!s || !s->name[0] || s->name[1]) return 0;
    const char c = s->name[0];
    return c >= 'a' && c <= 'z' ? static_cast<short>(c - 'a' + 1) : 0;
}

}  // namespace qor::objects::midi
