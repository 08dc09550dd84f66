/* User gestures: the span of one continuous action of the user on a control
   (a mouse press on a box until its release, keys held on a box, a host's
   parameter-change gesture). Code that wants to act once at the end of such
   a span subscribes while it is open and is called when the thread's last
   open gesture kind ends. Each thread has its own gestures. */
#ifndef QOR_USERGESTURE_H
#define QOR_USERGESTURE_H

#include "qor_export.h"

QOR_BEGIN_C

/* Gesture kinds, bits of a word: ending with USERGESTURE_ALL ends them all. */
#define USERGESTURE_MOUSE 2
#define USERGESTURE_KEY 4
#define USERGESTURE_ALL 7

typedef struct _usergesture t_usergesture;

/* Opens the kinds on the calling thread, unless one of them is open already
   (then nothing changes); answers the thread's gesture record. */
QOR_API t_usergesture *usergesture_begin(unsigned long long kinds);
/* Closes the kinds: the record while a kind stays open, else null, after
   calling every subscriber once in the order added. Null when none was open. */
QOR_API t_usergesture *usergesture_end(unsigned long long kinds);
/* 1 when any of the kinds is open on the calling thread. */
QOR_API long usergesture_isopen(unsigned long long kinds);
/* Calls fn(data) when the thread's gestures end: 1 when added, 0 when no
   gesture is open or the same function and data are already waiting. */
QOR_API long usergesture_add_tarv_undo_subscriber(void (*fn)(void *data), void *data);

QOR_END_C

#endif
