/* Event contexts: each thread's stack of what it is doing and on whose behalf. */
#ifndef QOR_EVENTCONTEXT_H
#define QOR_EVENTCONTEXT_H

#include "qor_types.h"

QOR_BEGIN_C

typedef struct _eventcontext {
    t_atom_long kind;    /* the event class */
    t_atom_long variant; /* refines the kind; 0 when it needs none */
    t_atom_long info;
    void *object;        /* the object or patcher the event concerns; may be null */
    t_atom_long id;      /* serial number of the begin */
    struct _eventcontext *previous; /* the context that was current when this one began */
    int32_t inuse;       /* 1 while a pooled record is claimed */
} t_eventcontext;

/* Kinds. */
enum {
    EVENTCONTEXT_CLASS_UNKNOWN = 0,
    EVENTCONTEXT_CLASS_STARTUP = 1,
    EVENTCONTEXT_CLASS_UI = 2,
    EVENTCONTEXT_CLASS_QUEUE = 3,
    EVENTCONTEXT_CLASS_SCHEDULER = 4,
    EVENTCONTEXT_CLASS_SYSQUEUE = 5,
    EVENTCONTEXT_CLASS_AUDIO = 6,
    EVENTCONTEXT_CLASS_MIDI = 7,
    EVENTCONTEXT_CLASS_LOADING = 8,
    EVENTCONTEXT_CLASS_PARAMETER = 9,   /* setting a parameter; a parameter hub restoring */
    EVENTCONTEXT_CLASS_PASTE = 10,      /* pasting a dictionary into a patcher */
    EVENTCONTEXT_CLASS_TRANSPORT = 11,  /* a transport's tick and its permanent run */
    EVENTCONTEXT_CLASS_HELP = 12,       /* opening a help patcher or an object's information */
    EVENTCONTEXT_CLASS_SAVE = 13,       /* saving a patcher to a handle */
    EVENTCONTEXT_CLASS_BACKGROUND = 14, /* a background task's function and completion */
    EVENTCONTEXT_CLASS_MAPPING = 16,    /* parameter mapping */
    EVENTCONTEXT_CLASS_DEBUGGER = 18    /* the message debugger's trace loop */
};

/* Variants. */
enum {
    EVENTCONTEXT_VARIANT_NONE = 0,
    EVENTCONTEXT_VARIANT_COMMAND = 256,
    EVENTCONTEXT_VARIANT_MOUSE = 512,
    EVENTCONTEXT_VARIANT_KEYBOARD = 768,
    EVENTCONTEXT_VARIANT_ENTERTEXT = 769,
    EVENTCONTEXT_VARIANT_PAINT = 770,
    EVENTCONTEXT_VARIANT_WINDOW = 771,
    EVENTCONTEXT_VARIANT_CONSTRUCTION = 1024,
    EVENTCONTEXT_VARIANT_LOADBANG = 1025,
    EVENTCONTEXT_VARIANT_QORTILDE = 1026,
    EVENTCONTEXT_VARIANT_TZDV = 1027
};

/* Every operation acts on the calling thread's stack; a context is ended on
   the thread that began it. */
QOR_API t_eventcontext *eventcontext_begin(t_atom_long kind, t_atom_long variant, t_atom_long info, void *object);
QOR_API void eventcontext_end(void);
QOR_API void eventcontext_end_checked(void);
QOR_API void eventcontext_end_imp(t_eventcontext *context);
QOR_API t_eventcontext *eventcontext_get(void);
QOR_API t_eventcontext *eventcontext_set(t_eventcontext *context);
QOR_API long eventcontext_insideclass(t_atom_long kind);

QOR_END_C

#endif
