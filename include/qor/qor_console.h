/* The console: every post, from any thread, becomes a row that the main
   thread stores in the console object (class "qorwindow", bound to
   "__qorwindow__") and tells its clients about ("add", "clear" and
   "qorwindow_updated" with 1 new rows, -1 errors, -2 warnings, 0 cleared). */
#ifndef QOR_CONSOLE_H
#define QOR_CONSOLE_H

#include "qor_types.h"

QOR_BEGIN_C

/* Post types beyond those of qor_core.h: a post on behalf of the object that
   the poster names in answer to "info" (its row becomes an ordinary one). */
enum { POST_ONBEHALF = 4 };

/* Post flags: the row ends a line; it is part of a line; show the partial
   line now; a change of referent ends the partial line; a whole value. */
enum {
    POSTFLAG_LINEEND = 1,
    POSTFLAG_PARTIAL = 2,
    POSTFLAG_SHOWNOW = 4,
    POSTFLAG_REFERENTEND = 8,
    POSTFLAG_VALUE = 16
};

/* One console row. The console owns it from the moment it is queued. */
typedef struct _postrow {
    object *referent;     /* what the row is about, or null */
    symbol *postname;     /* shown before the text; the empty symbol for none */
    object *device;       /* the device of the referent's patcher, or null */
    symbol *devicename;   /* its name, or null */
    char *text;           /* UTF-8, without trailing line ends */
    object *loop;         /* the console's "loop" when the row was made */
    signed char type;     /* 0 post, 1 error, 2 warning, 3 bug, others as 0 */
    unsigned char flags;
    char shown;           /* 1 once a partial row is in the store */
    t_atom_long badge;    /* the number a post on behalf of another object gave */
    double time;          /* scheduler time of the post, ms */
    symbol *classname;    /* the referent's class (or its stand-in's), or null */
    t_ptr_uint serial;    /* the referent's serial when the row was made */
    long textlength;      /* bytes of text */
    char written;         /* the terminal has written it */
} t_postrow;

/* Posts a text as a console row; any thread, never fails. */
QOR_API void object_poststring(object *x, long type, long flags, const char *text);
/* An error the user must see: in the message bar of the object's patcher
   window, or as a console error when the object is in no patcher. */
QOR_API void object_error_obtrusive(object *x, const char *fmt, ...) QOR_PRINTF(2, 3);
/* The patcher that holds the object, or null. */
QOR_API object *object_patcher(object *x);

/* Sets the console up once (a later call does nothing) and replays what was
   posted before it existed. */
QOR_API void qorwindow_initclass(void);
/* A console object of its own (a viewer's private one); free it with
   object_free. */
QOR_API object *qorwindow_new(void);
/* Frees the global console: rows still queued are stored first. */
QOR_API void qorwindow_shutdown(void);
/* Opens the console window at start-up when the preference asks for it. */
QOR_API void qorwindow_mayshow(void);
/* Deletes the given rows from the console's store (rows not in it are
   skipped) and tells its clients "clear". */
QOR_API void qorwindow_delete(object *x, t_postrow **rows, long count);
/* The rows as text, one line each ("name: " first when the row has one);
   free it with sysmem_freeptr. */
QOR_API char *qorwindow_gettext(t_postrow **rows, long count);
/* Whether the row's referent is still the object it was made for. */
QOR_API long postrow_alive(const t_postrow *row);
/* Shows the row's object in its patcher; selects it. */
QOR_API void postrow_reveal(t_postrow *row);
QOR_API void postrow_select(t_postrow *row);

QOR_END_C

#endif
