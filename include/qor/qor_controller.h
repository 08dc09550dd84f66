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
/* --- Crash recovery --- */
/* Loads both stacks from an "undo" dictionary (or a dictionary holding one
   under "undo") without replaying anything: the form of the crash-recovery
   log. Only recorded edit messages are accepted; anything else refuses the
   whole history with a console message and leaves the stacks as they were.
   0, or -1. */
QOR_API long jpatchercontroller_restoreundofromdictionary(object *controller, t_dictionary *d);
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
/* Records the steps of a box moved or resized interactively: undo sets its
   rectangle (which) back to old and, when oldfontsize is greater than 0 and
   the font size changed, its font size; redo sets what they are now. -1
   without an open transaction. */
QOR_API long jpatchercontroller_finishmoveorsizebox(object *controller, t_jbox *box, symbol *which, t_rect *old,
                                                    double oldfontsize);
/* Moves segment index of the cord (its "movesegment" with index, x, y as
   the offset dx, dy); firststep records the cord's bends before the move. Needs an
   open transaction (else -1, nothing recorded); the cord's answer else. */
QOR_API long jpatchercontroller_movesegment(object *controller, atom *cord, long firststep, long index, double dx,
                                            double dy);
/* Removes corner index of the cord as one undoable step ("removesegment"). */
QOR_API long jpatchercontroller_removesegment(object *controller, atom *cord, long index);
/* Records the attribute's current value of each object into the open
   transaction: into the undo list (which 0) or the do list (which 1). */
QOR_API long jpatchercontroller_saveattr(object *controller, long which, long count, object **objects, symbol *name);
/* Sets an attribute of objects as one undoable step. */
QOR_API long jpatchercontroller_setattr(object *controller, long count, object **objects, symbol *name, long inherit,
                                        long ac, atom *av);

/* Sets an attribute of the patcher as one undoable step. */
QOR_API long jpatchercontroller_setpatcherattr(object *controller, symbol *name, long ac, atom *av);
/* Records the patcher attribute's current value into the open transaction
   (which 0 undo list, 1 do list); -1 without a transaction or attribute. */
QOR_API long jpatchercontroller_savepatcherattr(object *controller, long which, symbol *name);
/* "setattr" with the colour's four components as values. */
QOR_API long jpatchercontroller_setcolorattr(object *controller, long count, object **objects, symbol *name,
                                            long inherit, double red, double green, double blue, double alpha);
/* Sets an attribute of the object bound to the name; nothing to undo. */
QOR_API long jpatchercontroller_setglobalattr(object *controller, symbol *objectname, symbol *attr, long ac,
                                             atom *av);
/* The patcher's declared dependencies as undoable steps: adds the name with
   its file type (0 for none), or removes the entry at the index; -1 for a
   name declared already or an index out of range, with nothing recorded. */
QOR_API long jpatchercontroller_adddependency(object *controller, symbol *name, long type);
QOR_API long jpatchercontroller_removedependencyat(object *controller, long index);
/* Restores the defaults of the boxes' attributes as one undoable step: the
   style is cleared (unless keep_style), style attributes are marked as
   inherited again, others changed from their default get it back (only
   colours with colours_only); with patcher_flag the patcher's too. 0. */
QOR_API long jpatchercontroller_setdefaults_imp(object *controller, void *ignored, long count, atom *boxes,
                                               long keep_style, long colours_only, long patcher_flag);
QOR_API long jpatchercontroller_setpatcherdefaults(object *controller, long colours_only);
/* Replaces the box by its class's saved prototype of that name (a
   "replace" edit); -1 when there is none. */
QOR_API long jpatchercontroller_applyboxprototype(object *controller, t_jbox *box, symbol *name, long flags);
/* Sets the prototype's attributes on the box; -1 when the prototype or its
   box is missing. */
QOR_API long jpatchercontroller_applychangesfromboxprototype(object *controller, t_jbox *box, symbol *name);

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

/* --- New objects --- */
/* What follows an edit that made boxes (the patcher's new-object log):
   presentation, selection, stacking, placing, auto-connection, load
   messages and the undo and redo steps, by the new-object flags (0x001 to
   front, 0x002 scroll to show, 0x004 at the patcher's offset, 0x008 fix
   width, 0x010 select, 0x020 clear of other boxes, 0x040 inside the visible
   area, 0x080 the pending prototype name, 0x100 at the placement point,
   0x200 record nothing, 0x400 auto-connect). Always -1. */
QOR_API long jpatchercontroller_processnewobjects(object *controller, object *view, long flags);
/* Moves the boxes right until they overlap no other box (3 units apart);
   writes the distance moved (dy stays 0). -1 without a patcher. */
QOR_API long jpatchercontroller_movetoavoidcollision(object *controller, long count, atom *boxes, object *view,
                                                     double *dx, double *dy);
QOR_API long jpatchercontroller_autoconnectnewobjects(object *controller);
QOR_API long jpatchercontroller_queueloadbangfornewobjects(object *controller);
/* Pastes a patcher file (found along the search path, or exactly in the
   folder given with exact) at (x, y); with group its boxes become one box
   group. 0, or -1 when the file cannot be found or read (nothing pasted,
   nothing recorded). */
QOR_API long jpatchercontroller_dopastefileat(object *controller, const char *name, void *ignored, long group,
                                              long exact, short path, double x, double y);
QOR_API long jpatchercontroller_pastefileat(object *controller, const char *name, double x, double y);
/* Pastes the file into every patcher the object holds, at (0, 0). 0. */
QOR_API long jpatchercontroller_pastefileintoobject(void *ignored, object *target, const char *name);

/* --- Parameters, snapshots, banks and mappings --- */
/* Sets an attribute of the patcher's parameter of that long name as one
   undoable step; -1 when there is no such parameter. */
QOR_API long jpatchercontroller_setparameterattr(object *controller, symbol *longname, symbol *attr, long ac,
                                                 atom *av);
/* Snapshots of the object's snapshot list ("snapshotlist"): each an undoable
   step of the category "snapshotlist"; 0 (also when the object or its list
   is missing: then nothing happens). */
QOR_API long jpatchercontroller_replacesnapshot(object *controller, object *owner, symbol *id, t_dictionary *d);
QOR_API long jpatchercontroller_addsnapshot(object *controller, object *owner, t_dictionary *d, long position);
QOR_API long jpatchercontroller_deletesnapshot(object *controller, object *owner, symbol *id, long position);
QOR_API long jpatchercontroller_movesnapshot(object *controller, object *owner, symbol *id, long position);
QOR_API long jpatchercontroller_namesnapshot(object *controller, object *owner, symbol *id, symbol *oldname,
                                             symbol *newname);
QOR_API long jpatchercontroller_autosavesnapshot(object *controller, object *owner, long flag);
/* The banks of a device box through the top patcher's parameter hub; index
   -1 appends. A new bank takes at most 17 atoms (eight parameter names,
   "@buttons", eight button names), an edited one 33; more posts an error
   and changes nothing (-1). The hub's result otherwise. */
QOR_API long jpatchercontroller_parameterbanks_newbank(object *controller, object *box, long index, symbol *name,
                                                       long ac, atom *av);
QOR_API long jpatchercontroller_parameterbanks_editbank(object *controller, object *box, long index, symbol *name,
                                                        long ac, atom *av);
QOR_API long jpatchercontroller_parameterbanks_deletebank(object *controller, object *box, long index);
/* The patcher's parameter mappings, each an undoable step of the category
   "parameter_map"; with apply 0 the change is only recorded (the caller
   made it). */
QOR_API long jpatchercontroller_mapping_state(object *controller, t_dictionary *d);
QOR_API long jpatchercontroller_mapping_update(object *controller, t_dictionary *oldmap, t_dictionary *newmap);
QOR_API long jpatchercontroller_mapping_delete(object *controller, t_dictionary *d, char apply);
QOR_API long jpatchercontroller_mapping_create(object *controller, t_dictionary *d, char apply);

/* --- Box groups --- */
/* Make a group of the boxes (at least 2), take it apart (at least 1), add
   boxes to the group holding some of them (at least 2), take boxes out of
   their groups (at least 1); each an undoable step. A change the groups
   refuse leaves no step and answers their non-zero result. */
QOR_API long jpatchercontroller_jboxgroup_create(object *controller, long count, atom *boxes);
QOR_API long jpatchercontroller_jboxgroup_delete(object *controller, long count, atom *boxes);
QOR_API long jpatchercontroller_jboxgroup_append(object *controller, long count, atom *boxes);
QOR_API long jpatchercontroller_jboxgroup_remove(object *controller, long count, atom *boxes);
/* Records the making of a group of the boxes into the open transaction. */
QOR_API long jpatchercontroller_jboxgroup_newcreateinvocations(object *controller, long count, atom *boxes);

QOR_END_C

#endif
