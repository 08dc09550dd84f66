/* The patcher's edit controller: every change a user makes to a patcher runs
   inside a named transaction of its controller ("jpatchercontroller", one per
   patcher, jpatcher_get_controller), which records how to redo and undo it.
   A finished transaction is one undo step. Main thread only.

   Results are 0 for success and -1 for bad arguments or a call that has
   nothing to act on (no open transaction, an empty stack) unless said
   otherwise. Boxes are given as box objects, moniker dictionaries or box id
   symbols; cords as cord objects or monikers. */
#ifndef QOR_CONTROLLER_H
#define QOR_CONTROLLER_H

#include "qor_dictionary.h"
#include "qor_types.h"

QOR_BEGIN_C

/* Registers "jpatchercontroller" and the undo classes ("undomanager",
   "undoable_command", "invocation") in "nobox". */
QOR_API void jpatchercontroller_initclass(void);
QOR_API void undomanager_initclass(void);
/* Registers "clipboard" in "nobox": the patcher layer's view of the
   clipboard (made, sent one message and freed by its callers). */
QOR_API void clipboard_initclass(void);

/* --- Transactions --- */
/* Opens a transaction, or nests one more level in the open one (whose name
   stays). A null name is the empty text. */
QOR_API long jpatchercontroller_begintransaction(object *controller, const char *name);
/* Named by the "transactions" translation of the key (the key's text when
   there is none). */
QOR_API long jpatchercontroller_begintransaction_localized(object *controller, symbol *key);
/* Named by the menu command's label (empty when the command is unknown). */
QOR_API long jpatchercontroller_begintransaction_command(object *controller, symbol *command);
/* The menu's title, a blank and the command's label. */
QOR_API long jpatchercontroller_begintransaction_submenu_command(object *controller, symbol *menu, symbol *command);
/* Closes one level; the outermost end keeps the transaction as an undo step
   when it recorded something. -1 without an open transaction. */
QOR_API long jpatchercontroller_endtransaction(object *controller);
/* Closes one level without keeping it; with rollback the outermost cancel
   undoes what the transaction did first. -1 without an open transaction. */
QOR_API long jpatchercontroller_canceltransaction(object *controller, long rollback);
QOR_API long jpatchercontroller_renametransaction_localized(object *controller, symbol *key);
/* The next transaction of the same name, begun less than 200 ms after the
   last one ended, joins the newest undo step. */
QOR_API void jpatchercontroller_coalesce_next_transaction(object *controller);
QOR_API long jpatchercontroller_insidetransaction(object *controller);
/* The view told about transactions and whose selection edits use (null: all
   the patcher's views). */
QOR_API void jpatchercontroller_setpatcherview(object *controller, object *view);

/* --- Undo and redo --- */
/* -1 when the stack is empty or a transaction is open. */
QOR_API long jpatchercontroller_undo(object *controller);
QOR_API long jpatchercontroller_redo(object *controller);
QOR_API long jpatchercontroller_canundo(object *controller);
QOR_API long jpatchercontroller_canredo(object *controller);
/* The names of the newest commands of each stack ("" when empty). */
QOR_API const char *jpatchercontroller_topundoname(object *controller);
QOR_API const char *jpatchercontroller_topredoname(object *controller);
QOR_API symbol *jpatchercontroller_topundocategory(object *controller);
QOR_API symbol *jpatchercontroller_topredocategory(object *controller);
/* The serial number of the patcher's current state. */
QOR_API t_atom_long jpatchercontroller_topserialnumber(object *controller);
/* Replaces the patcher's contents by its saved file as one undo step; -1 when
   the file has gone. */
QOR_API long jpatchercontroller_reverttosaved(object *controller);
/* Open and close a transaction around an edit made outside the controller;
   with discard, the outermost close drops it. Both answer null. */
QOR_API void *jpatchercontroller_wrapper_begin(object *controller, symbol *key);
QOR_API void *jpatchercontroller_wrapper_end(object *controller, long discard);

/* --- Edits --- */
/* Makes the boxes of the box dictionaries ({"box": ...}); flags are the
   new-object flags (0x001 to front, 0x010 select, 0x200 record nothing). */
QOR_API long jpatchercontroller_newobjects(object *controller, long flags, long count, atom *boxes);
/* One box from its box dictionary; the new box or null. */
QOR_API object *jpatchercontroller_createobject(object *controller, t_dictionary *box, long flags);
/* Deletes the boxes with their cords; undo brings back both. */
QOR_API long jpatchercontroller_removeobjects(object *controller, long count, atom *boxes);
QOR_API long jpatchercontroller_removelines(object *controller, long count, atom *cords);
/* A cord unless that outlet already feeds that inlet; key names the
   transaction ("insertobject" when null). */
QOR_API long jpatchercontroller_connectobjects(object *controller, object *box1, long outlet, object *box2,
                                               long inlet, symbol *key);
QOR_API long jpatchercontroller_completeconnection(object *controller, object *cord, object *box, long inlet);
/* Sets a box rectangle ("patching_rect" or "presentation_rect"); flags 1 opens
   a transaction of its own and records the old rectangle, 2 scales the font. */
QOR_API long jpatchercontroller_setboxrect(object *controller, long flags, atom *box, symbol *which, t_rect *r);
/* Moves the bends of the cords by (dx, dy); firststep records their bends
   before the move. Needs an open transaction (else -1, nothing recorded). */
QOR_API long jpatchercontroller_movelines(object *controller, long firststep, long count, atom *cords, double dx,
                                          double dy);
/* Moves segment index of the cord (its "movesegment" with index, x, y as
   the offset dx, dy); firststep records the cord's bends before the move. Needs an
   open transaction (else -1, nothing recorded); the cord's answer else. */
QOR_API long jpatchercontroller_movesegment(object *controller, atom *cord, long firststep, long index, double dx,
                                            double dy);
/* Records the attribute's current value of each object into the open
   transaction: into the undo list (which 0) or the do list (which 1). */
QOR_API long jpatchercontroller_saveattr(object *controller, long which, long count, object **objects, symbol *name);
/* Sets an attribute of objects as one undoable step. */
QOR_API long jpatchercontroller_setattr(object *controller, long count, object **objects, symbol *name, long inherit,
                                        long ac, atom *av);

/* Sets an attribute of the patcher as one undoable step. */
QOR_API long jpatchercontroller_setpatcherattr(object *controller, symbol *name, long ac, atom *av);

/* --- Copy, cut, paste, duplicate, replace --- */
/* A patcher dictionary of the boxes, the cords between them and their groups
   into *d (the caller's to free). -1 when there are no boxes. */
QOR_API long jpatchercontroller_copytodictionary(object *controller, long count, atom *boxes, t_dictionary **d);
/* Puts the boxes on the clipboard as patcher JSON (compressed when asked);
   records nothing. The next paste lands 15 right and down of them. */
QOR_API long jpatchercontroller_copyboxes(object *controller, long count, atom *boxes, long compressed);
/* Copies and deletes the boxes as one undoable step; the next paste puts
   them back where they were. */
QOR_API long jpatchercontroller_cutboxes(object *controller, long count, atom *boxes);
/* Pastes the clipboard (patcher JSON or a legacy text patcher) as one
   undoable step, selected and in front; each paste steps 15 further right
   and down. -1 (and no step) when the clipboard holds no patcher. */
QOR_API long jpatchercontroller_paste(object *controller);
/* The same with the pasted boxes placed at (x, y). */
QOR_API long jpatchercontroller_pasteat(object *controller, double x, double y);
/* Copies and pastes the boxes 15 right and down as one undoable step; with
   one box, "patchingmechanics" on and Shift held, the copy is connected to it. */
QOR_API long jpatchercontroller_duplicateboxes(object *controller, long count, atom *boxes);
/* Replaces each box by the dictionary's contents ({"boxes": [...]}), keeping
   its id, place and cords, as one undoable step; flags are new-object flags. */
QOR_API long jpatchercontroller_replaceboxes(object *controller, t_dictionary *d, long count, atom *boxes,
                                             long flags);
/* The two paste bodies: a patcher dictionary (a "group" sub-dictionary is
   pasted as a box group), or legacy text atoms (whole: the text is a whole
   legacy patcher). Offset by the controller's paste offset, processed by the
   new-object flags. The patcher's paste result; 0. */
QOR_API long jpatchercontroller_pastefromdictionary(object *controller, t_dictionary *d, long flags);
QOR_API long jpatchercontroller_pastefrombinbuf(object *controller, t_binbuf *b, long whole, long flags);

/* A new untitled patcher, shown; null on failure. */
QOR_API object *jpatcher_newdefault(void);

/* Text typed into a box. beginentertext keeps how to give the box back as it
   is (always -1); entertext enters the box from its text (or the text given)
   as one undoable edit; savetext records the box's text as a step into a
   list of the open transaction (-1 when it cannot); setautoeditnextbox makes
   the next new box start editing; transformobject replaces the box by what
   the transform of that name makes, as one undoable edit (-1 when it makes
   nothing). */
QOR_API long jpatchercontroller_beginentertext(object *controller, atom *box);
QOR_API long jpatchercontroller_entertext(object *controller, atom *box, long fixwidth, const char *text);
QOR_API long jpatchercontroller_savetext(object *controller, void *list, atom *box, long entertext_kind, long parse);
QOR_API void jpatchercontroller_setautoeditnextbox(object *controller);
QOR_API long jpatchercontroller_transformobject(object *controller, t_jbox *box, symbol *kind);

QOR_END_C

#endif
