/* The MIDI layer as the MIDI objects see it: the port record, the registry's
   table of operations that the layer installs, the parsing of a MIDI
   object's port and number arguments, and the records of the MIDI file
   class "jmidifile" (made by name in "nobox"). */
#ifndef QOR_SYSMIDI_H
#define QOR_SYSMIDI_H

#include "qor_scheduler.h"
#include "qor_types.h"

QOR_BEGIN_C

/* A MIDI port of the registry. Records are made and freed by the registry
   only; the scheduler's input parser keeps its state in parse. */
typedef struct _midiportinfo {
    symbol *name;
    object *driver;
    void *driverdata;
    t_atom_long id;
    short abbrev;       /* 1..26 for the letters a..z, 0 for none */
    short offset;       /* channel offset, a multiple of 16 */
    char enabled;
    char dynamic;
    char saved;
    char deleted;
    t_atom_long data1;
    t_atom_long driverflags;
    t_atom_long reserved;
    t_sched_midiport parse;
    char mapping;
} t_midiportinfo;

/* The registry's operations. A direction flag is non-zero for inputs. A
   usable port is one not marked deleted (and, while MIDI is switched off,
   one of the host's driver). Every entry may be null: it then answers as a
   registry without ports does. */
typedef struct _sysmidi_interface {
    long (*hasdriver)(void);
    void (*listinfo)(void);
    /* The first record of the direction's list, a deleted one included. */
    t_midiportinfo *(*firstport)(long input);
    t_midiportinfo *(*idtoport)(t_atom_long id, long input);
    t_midiportinfo *(*offsettoport)(long offset, long input);
    t_midiportinfo *(*abbrevtoport)(long abbrev, long input);
    t_midiportinfo *(*indextoport)(long index, long input);
    /* Flag 1: when no name matches exactly, a port whose name contains the
       text, ignoring case. */
    t_midiportinfo *(*nametoport_flags)(symbol *name, long input, long flags);
    long (*inchans)(void);
    long (*outchans)(void);
    void (*sendbytes)(t_midiportinfo *port, long count, long b1, long b2, long b3);
    void (*openports)(void);
} t_sysmidi_interface;

/* Installs the registry's table (null: none, no ports); answers the table
   it replaces. */
QOR_API const t_sysmidi_interface *sysmidi_set_interface(const t_sysmidi_interface *table);

/* A port symbol of a direction resolved to a port id; abbrev and found get
   the letter number and 1 when a port was found, else 0. */
QOR_API t_atom_long sysmidi_parseport(symbol *s, long input, short *abbrev, short *found);

/* The creation function of a MIDI object class: port id, first and second
   number, count of numbers, letter number, found flag. */
typedef void *(*midiargs_creator)(t_atom_long id, t_atom_long n1, t_atom_long n2, short count, short abbrev,
                                  short found);
/* Parses a MIDI object's creation arguments and calls the creation function
   with what they say; null (after "<class>: bad argument") for a number that
   is no integer. */
QOR_API void *getmidiargs(midiargs_creator creator, long input, symbol *classname, long argc, atom *argv);

/* The port items of a MIDI object's menu (flags: 1 raw object, 2 offer
   "None", 4 "None" is the current choice without a port): "-", "None", "-"
   (flag 2), "All Devices by Channel", "-" (without flag 1), then the usable
   ports of the direction, " (disabled)" after a disabled one; a leading "!"
   marks the current choice. The array is freed with sysmem_freeptr. */
QOR_API void sysmidi_listportitems(long flags, t_midiportinfo *current, long input, long *count, symbol ***items);
/* The port popup of an input (output) object at the mouse: "None" (flag 2),
   "All Devices by Channel" ("All Devices" for sysexin and xmidiin) for inputs
   without flag 1, then the ports. 0 when nothing was chosen or there are no
   ports, -1 for "None", 1 with the chosen port in *port (null for the
   all-devices item). */
QOR_API long sysmidi_inputdialog(symbol *classname, long flags, t_midiportinfo **port);
QOR_API long sysmidi_outputdialog(symbol *classname, long flags, t_midiportinfo **port);

/* A channel message handed to the parameters' MIDI mapping. */
struct _midi_eventnotification {
    unsigned char kind;     /* 0 note-off, 1 note-on, 3 control change, 6 pitch bend */
    unsigned char data1;
    unsigned char data2;
    t_atom_long channel;    /* overall channel index (offset plus nibble) */
    t_midiportinfo *port;
    short portindex;        /* the port's letter number, 0 for none */
};

/* The records of "jmidifile"'s getevent and addbyte messages. */
typedef struct _midifile_event {
    double time;          /* ms */
    t_atom_long size;
    unsigned char *bytes; /* valid until the event list changes */
} t_midifile_event;

typedef struct _midifile_byte {
    double time;          /* ms */
    unsigned char byte;
} t_midifile_byte;

QOR_END_C

#endif
