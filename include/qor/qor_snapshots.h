/* Snapshots: the stored parameter state of a snapshot client, kept as a
   snapshot dictionary in the client's document or as a ".qorsnap" file.

   A reader parses a snapshot dictionary (or file) and hands out clones of its
   payload and list; a writer assembles one. Both are freed with object_free.
   A snapshot list holds the snapshots of one client in order; the client
   gets the messages "snapshot", "restore", "addsnapshot", "deletesnapshot",
   "setsnapshotname", "movesnapshot", "setembedsnapshot", "exportsnapshot"
   and "importsnapshot" (and the direct calls the user interface reads the
   list with) from snapshotlist_setup. */
#ifndef QOR_SNAPSHOTS_H
#define QOR_SNAPSHOTS_H

#include "qor_types.h"

QOR_BEGIN_C

typedef struct _snapshotreader t_snapshotreader;
typedef struct _snapshotwriter t_snapshotwriter;
typedef struct _snapshotlist t_snapshotlist;

/* A reader over a clone of the dictionary; null when it is not a snapshot. */
QOR_API t_snapshotreader *snapshotreader_from_dictionary(t_dictionary *d);
/* A reader over the ".qorsnap" file found by name along the search path (a
   dialog without a name); with ensurefile a copy is written into the
   snapshot folder and the reader refers to it. Null when nothing was read. */
QOR_API t_snapshotreader *snapshotreader_from_userpath(symbol *name, long ensurefile);
/* Whether a client that accepts these types may use the snapshot; with
   checkentries a list fits when each of its entries does. */
QOR_API long snapshotreader_fitstype(t_snapshotreader *x, long count, symbol **types, long checkentries);
/* Clones (the caller frees them) of the payload and of the list, read from
   the referenced file when the dictionary holds none. 0, or -1 for none. */
QOR_API long snapshotreader_getpayload(t_snapshotreader *x, t_dictionary **d);
QOR_API long snapshotreader_getlist(t_snapshotreader *x, t_dictionary **d);
QOR_API long snapshotreader_haspayload(t_snapshotreader *x);
QOR_API long snapshotreader_haslist(t_snapshotreader *x);
QOR_API symbol *snapshotreader_getname(t_snapshotreader *x);
QOR_API symbol *snapshotreader_getorigin(t_snapshotreader *x);

/* Replace the writer's payload or list (cloned unless the writer works by
   reference). */
QOR_API long snapshotwriter_addpayload(t_snapshotwriter *x, t_dictionary *d);
QOR_API long snapshotwriter_addlist(t_snapshotwriter *x, t_dictionary *d);

/* Makes the client's snapshot list and gives the client its messages and
   the attributes "autosave" and "snapshotvalid"; the snapshots saved in the
   client's dictionary (may be null) are loaded. */
QOR_API t_snapshotlist *snapshotlist_setup(object *client, symbol *unused1, symbol *unused2, long typecount,
                                           symbol **types, t_dictionary *saved, long defaultautosave);
/* Whether the current snapshot would be restored. */
QOR_API long snapshotlist_will_restore(t_snapshotlist *x);
/* After loading: restores the current snapshot; whether it did. */
QOR_API long snapshotlist_initial_restore(t_snapshotlist *x);
/* A snapshot dictionary of the client's present state, not kept in the
   list (the caller frees it); -1 when the client cannot snapshot. */
QOR_API long snapshotlist_momentary_snapshot(t_snapshotlist *x, t_dictionary **d);
/* A value of the client changed: the current snapshot no longer matches. */
QOR_API void snapshotlist_devalidate_snapshot(t_snapshotlist *x);
/* Writes the list (and "autosave") into the client's saved dictionary. */
QOR_API void snapshotlist_appendtodictionary(t_snapshotlist *x, t_dictionary *d);
/* The value protocol: one dictionary atom (the caller frees the atoms and
   the dictionary). Safe from any thread. */
QOR_API long snapshotlist_getvalueof(t_snapshotlist *x, long *ac, atom **av);
QOR_API long snapshotlist_setvalueof(t_snapshotlist *x, long ac, atom *av);
/* Adds each located snapshot file to a dependency collector. */
QOR_API void snapshotlist_fileusage(t_snapshotlist *x, t_binbuf *collector);
/* Reads the snapshot files that belong to the client again. */
QOR_API void snapshotlist_forceupdatefilesnapshots(t_snapshotlist *x);

QOR_END_C

#endif
