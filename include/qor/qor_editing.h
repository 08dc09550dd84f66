/* Editing a patcher from messages and code: the "script" helpers, removing,
   replacing and copying boxes, and moving a box's rectangle.

   Boxes that these take out of a patcher leave its box list, name table and
   cords at once; they are freed once the message in flight on this thread
   has returned (a box may have sent the command that removes it). */
#ifndef QOR_EDITING_H
#define QOR_EDITING_H

#include "qor_jbox.h"
#include "qor_jpatchline.h"
#include "qor_types.h"

QOR_BEGIN_C

/* 1 when there are at least k atoms and the first k have exactly the types
   given as ints (1 integer, 2 float, 3 symbol); later atoms are not examined. */
QOR_API long jpatcher_script_validate_args(long ac, atom *av, long k, ...);
/* The n-th box (1-based, box-list order) whose object's class is av[0]
   (av: class symbol, integer n); null when there is none. */
QOR_API t_jbox *jpatcher_nthintobox(object *p, void *ignored, atom *av);
/* A symbol first: that message with the rest; one float "float", one
   integer "int", a list starting with a number "list"; else nothing. */
QOR_API void jpatcher_sendmessage(object *target, long ac, atom *av);
/* The "replace" subcommand of "script": atoms name, selector, arguments. */
QOR_API long jpatcher_script_replace(object *p, long ac, atom *av);
/* Moves the origin of the box's rectangle attribute "which" by (dx, dy). */
QOR_API long jpatcher_movebox(void *ignored, t_jbox *b, symbol *which, double dx, double dy);

/* Takes the box out of the patcher (its views, name and cords go at once). */
QOR_API void jpatcher_deleteobj(object *p, t_jbox *b);
/* "remove": the boxes given as box objects, monikers or box ids. 0; -1 for
   no atoms or while the message debugger steps through a trace. */
QOR_API long jpatcher_remove(object *p, symbol *s, long ac, atom *av);
/* "replace": a document dictionary ({"boxes": [{"box": ...}]}), an optional
   integer flag (also keep annotation, hint, background, hidden and
   ignoreclick), then the boxes to replace; each becomes a copy of the
   description at its place, with its id, name and cords. */
QOR_API long jpatcher_replace(object *p, symbol *s, long ac, atom *av);
/* The saved cords ({"patchline": ...}) that have an end on the box, in a new
   array the caller frees (the dictionaries too). */
QOR_API long jpatcher_baglines(object *p, t_jbox *b, long *count, atom **lines);
/* Frees the cords whose inlet or outlet is io; with flag, also io, and the
   box's inlets and outlets are read again. */
QOR_API long jpatcher_freelinesconnectedto(object *p, t_jbox *b, long flag, object *io);
/* Pastes a copy of every box and cord of the source patcher. */
QOR_API long jpatcher_pastefrompatcher(object *p, object *source);

QOR_END_C

#endif
