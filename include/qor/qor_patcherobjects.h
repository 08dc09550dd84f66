/* Objects that act on their patcher and on the patcher windows: closebang,
   freebang and savebang; thispatcher, pcontrol and pvar; key and keyup with
   the key dispatch of the patcher windows; the font-name map and the
   shortcut list filled by start-up scripts. */
#ifndef QOR_PATCHEROBJECTS_H
#define QOR_PATCHEROBJECTS_H

#include "qor_types.h"

QOR_BEGIN_C

/* Class registration, each once, in "box". */
QOR_API void closebang_initclass(void);
QOR_API void freebang_initclass(void);
QOR_API void savebang_initclass(void);
QOR_API void thispatcher_initclass(void);
QOR_API void pvar_initclass(void);
QOR_API void pcontrol_initclass(void);
QOR_API void key_initclass(void);
QOR_API void keyup_initclass(void);

/* The left (window replies) or right (path replies) outlet of the
   thispatcher whose message the calling thread is delivering; null outside
   such a delivery. */
QOR_API void *thispatcher_getoutlet1(void);
QOR_API void *thispatcher_getoutlet2(void);

/* Key events of the patcher windows: character (0 for none), platform key
   code (-1 for none), modifier bits, platform-independent code. The event
   notifier hears each one first; with bit 0 of notifyonly set that is all.
   1 when taken, 0 when no key (keyup) object was ever made. */
QOR_API long qor_unicodekeydown_flags(long character, long keycode, long modifiers, long code, long notifyonly);
QOR_API long qor_unicodekeydown(long character, long keycode, long modifiers, long code);
QOR_API long qor_unicodekeyup_flags(long character, long keycode, long modifiers, long code);
QOR_API long qor_unicodekeyup(long character, long keycode, long modifiers, long code);

/* The font-name map: fontmap_add sets the mapping of a name (kept once),
   fontmap_addgeneric the same with a new entry marked generic; the save
   list takes every entry given. fontmap_getmapping answers the mapped name
   with *mapped 1, or the name itself with *mapped 0. */
QOR_API void fontmap_init(void);
QOR_API void fontmap_add(symbol *name, symbol *mapped);
QOR_API void fontmap_addgeneric(symbol *name, symbol *mapped);
QOR_API void fontmap_addsave(symbol *name, symbol *mapped);
QOR_API void fontmap_addsavegeneric(symbol *name, symbol *mapped);
QOR_API symbol *fontmap_getmapping(symbol *name, long *mapped);
/* How many entries the save list and the shortcut list hold. */
QOR_API long fontmap_savecount(void);
/* A shortcut: the key atom and the rest of the definition, kept as text;
   nothing without at least one further atom. */
QOR_API void shortcut_addentry(atom *key, long argc, atom *argv);
QOR_API long shortcut_count(void);
/* The text of the n-th shortcut (from 0) and its key; null when none. */
QOR_API symbol *shortcut_get(long index, atom *key);

QOR_END_C

#endif
