/* Open Sound Control (OSC 1.0): building messages and bundles in a growable
   buffer, reading messages and bundles into atoms and dictionaries, matching
   address patterns, and osc_packet, a reference-counted packet shared by
   name.

   On the wire every number is big-endian, every string ends with a zero byte
   and is padded with zero bytes to a multiple of 4, and a bundle is
   "#bundle", a zero byte, an 8-byte time tag, then elements that each begin
   with their 32-bit size.

   Reading never trusts a size in the bytes: every string, blob, element and
   nested bundle must lie within the length the caller gives. A packet that
   does not is refused with -1 and one error on the console, naming what was
   wrong. Bundles (as elements or inside blobs) nest at most
   OSC_MAX_BUNDLE_DEPTH deep. */
#ifndef QOR_OSC_H
#define QOR_OSC_H

#include <stdint.h>

#include "qor_threads.h"
#include "qor_types.h"

QOR_BEGIN_C

/* Deepest nesting of bundles the readers follow; a deeper one is refused. */
#define OSC_MAX_BUNDLE_DEPTH 16

/* A growable byte buffer for OSC bundles. bytes is a memory block of
   capacity bytes (sysmem_newptr), of which length are used. */
typedef struct _osc_packet_data {
    int32_t capacity;
    int32_t length;
    char *bytes;
} t_osc_packet_data;

/* A named, shared OSC packet: object of the class "osc_packet" in "nobox",
   registered under its name in the name space "osc_packet". */
typedef struct _osc_packet {
    object ob;
    symbol *name;
    int32_t capacity;
    int32_t length;
    char *payload;           /* a memory block owned by the packet */
    systhread_rwlock lock;   /* held for reading and writing alike */
} t_osc_packet;

/* Results of osc_match_pattern. */
enum {
    OSC_MATCH_NONE = 0,                /* no match, or the pattern begins with "#" */
    OSC_MATCH_ADDRESS_PREFIX = 1,      /* the address is used up where the pattern goes on with "/" */
    OSC_MATCH_PATTERN_PREFIX = 2,      /* the pattern is used up where the address goes on with "/" */
    OSC_MATCH_FULL = 3,                /* pattern and address matched completely */
    OSC_MATCH_BRACKET_UNCLOSED = 4,    /* "[" without "]" in its segment */
    OSC_MATCH_BRACKET_STRAY = 5,       /* "]" without "[" */
    OSC_MATCH_BRACE_UNCLOSED = 6,      /* "{" without "}" in its segment */
    OSC_MATCH_BRACE_STRAY = 7,         /* "}" without "{" */
    OSC_MATCH_TOO_MANY = 11,           /* more than 100 pending alternatives, or 100000 steps */
    OSC_MATCH_REPEAT_AFTER_SLASH = 12  /* "#" directly after "/" */
};

/* --- Packet buffers ---------------------------------------------------------- */

/* A new buffer record; capacity 0 gives all fields 0, else a zero-filled block
   with length 0. Free it with osc_packet_data_deepfree. */
QOR_API t_osc_packet_data *osc_packet_data_alloc(long capacity);
/* The same on an existing record; with bundleheader the buffer starts with a
   bundle header (timetag: 8 bytes, null for 0) and length 16. */
QOR_API void osc_packet_data_init(t_osc_packet_data *buf, long capacity, char bundleheader, const char *timetag);
/* Appends count bytes; 1 when the block grew (by count), else 0. */
QOR_API long osc_packet_data_appendptr(t_osc_packet_data *buf, long count, const char *src);
QOR_API void osc_packet_data_clonetoexisting(t_osc_packet_data *dst, const t_osc_packet_data *src);
QOR_API void osc_packet_data_freecontents(t_osc_packet_data *buf);
QOR_API void osc_packet_data_deepfree(t_osc_packet_data *buf);

/* --- Conversions ------------------------------------------------------------- */

/* The big-endian 32-bit integer at p. */
QOR_API int32_t osc_util_readInt32(const char *p);
/* "#bundle", a zero byte and the time tag (8 bytes; null: zeros); returns 16. */
QOR_API long osc_util_writeOSCBundleHeader(char *dst, const char *timetag);
/* Appends one bundle element (its size, then the message) at *used in the
   block *buffer of *capacity bytes, which grows by doubling (a null block is
   made). Integers go out as "i" (truncated to 32 bits), floats as "f",
   symbols as "s", objects as "s" holding their JSON text; other atoms are
   left out, and the type tags name only what was written. 0, or -4 when the
   block cannot grow. */
QOR_API long osc_util_QorAtomsToOSCMessage(const char *address, long ac, const atom *av, int32_t *used,
                                           int32_t *capacity, char **buffer);
/* Reads the arguments of the OSC message of size bytes at msg into a new
   atom array (one entry per type tag, comma included; the caller frees it
   with sysmem_freeptr, and the objects in its first *ac atoms). "i" gives an
   integer, "f" and "d" a float, "s" a string object, "b" a dictionary (a
   blob holding a bundle gives its messages, any other blob must hold one
   message, stored under its address). 0; -1 for an unknown type tag (the
   atoms made before it stay counted) or a malformed message. */
QOR_API long osc_util_OSCMessagePayloadToQorAtoms(long size, const char *msg, t_atom_long *ac, atom **av);
/* The message's address as a symbol (the empty symbol for a null message),
   then its arguments as above. */
QOR_API long osc_util_OSCMessageToQorAtoms(long size, const char *msg, symbol **address, t_atom_long *ac,
                                           atom **av);
/* Appends the messages of the bundle of size bytes to the dictionary, each
   under its address: one argument as an atom, more as an atom list. A bundle
   element that is itself a bundle adds its messages too; a message with an
   unknown type tag is left out. 0 (also for a null bundle or one of 16 bytes
   or fewer); -1 when the size is not a multiple of 4, the bundle does not
   begin with "#bundle" or is malformed. */
QOR_API long osc_util_OSCBundleToDictionary(long size, const char *bundle, t_dictionary *d);
/* Matches an OSC address pattern against an address; a code of the enum
   above. The offsets (each may be null) receive the position reached last. */
QOR_API long osc_match_pattern(const char *pattern, const char *address, long *pattern_offset,
                               long *address_offset);

/* --- Shared packets ------------------------------------------------------------ */

QOR_API void osc_packet_initclass(void);
/* A packet owning payload (a memory block), registered under name (null or
   empty: a unique name). When a packet of that name exists, that one is
   answered (retained) and the new one freed with its payload. Null when it
   cannot be made; the payload is freed then too. */
QOR_API t_osc_packet *osc_packet_new(symbol *name, long capacity, long length, char *payload);
/* A packet holding a copy of length bytes of src in a block of capacity
   bytes; an empty bundle when capacity <= 0, capacity < length, length <= 0
   or src is null. */
QOR_API t_osc_packet *osc_packet_newcopy(symbol *name, long capacity, long length, const char *src);
QOR_API t_osc_packet *osc_packet_newemptybundle(symbol *name);
QOR_API void osc_packet_free(t_osc_packet *x);
/* Its name; the symbol "none" for null. */
QOR_API symbol *osc_packet_getname(t_osc_packet *x);
QOR_API long osc_packet_getlength(t_osc_packet *x);
QOR_API char *osc_packet_getpayload(t_osc_packet *x);
/* Under the lock: with *dst, copies length bytes (or *count when it is
   positive and smaller) and sets *count to the bytes copied; without, hands
   out a new block (sysmem_freeptr) of all length bytes. */
QOR_API long osc_packet_copypayload(t_osc_packet *x, long *count, char **dst);
QOR_API t_osc_packet *osc_packet_clone(t_osc_packet *x);
QOR_API long osc_packet_wrlock(t_osc_packet *x);
QOR_API long osc_packet_wrunlock(t_osc_packet *x);
QOR_API long osc_packet_retain(t_osc_packet *x);
QOR_API long osc_packet_release(t_osc_packet *x);
QOR_API t_osc_packet *osc_packet_findregistered_retain(symbol *name);
QOR_API t_osc_packet *osc_packet_findregistered_clone(symbol *name);
/* Gives a packet without payload an empty bundle (16 bytes). */
QOR_API long osc_packet_allocemptybundle(t_osc_packet *x);

QOR_END_C

#endif
