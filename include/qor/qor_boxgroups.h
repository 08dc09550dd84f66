/* Box groups: boxes of one patcher bound so that the canvas treats them as a
   unit. A patcher keeps its groups in a list (the group's index is its
   1-based place there); a group lists its member boxes in the order they
   were added and hears when one is freed. Groups are saved with the patcher
   under "boxgroups" ([{"boxes": [ids...]}, ...]; on reading an element may
   also be a bare array of ids). Main thread only.

   Functions named patcherview_ take a view (or, where said, none) and work
   on the view's patcher; results are 0 for success and -1 for missing
   arguments unless said otherwise. Out lists are allocated for the caller
   (sysmem_freeptr). */
#ifndef QOR_BOXGROUPS_H
#define QOR_BOXGROUPS_H

#include "qor_dictionary.h"
#include "qor_types.h"

QOR_BEGIN_C

/* Registers "jboxgroup" in "nobox" (once). */
QOR_API void jboxgroup_initclass(void);

/* Makes a group of the boxes in the patcher's list; the group, or null when
   the patcher, the count or the boxes are missing. The view may be null. */
QOR_API object *jboxgroup_newforpatcherview(object *view, object *patcher, long count, atom *boxes);
QOR_API long patcherview_creategroup_withboxes(object *view, long count, atom *boxes);
/* Adds the boxes to the one group that already holds some of them; reports
   the boxes it added (count 0 and null when none). -1 when no group or more
   than one holds them, or nothing is given. */
QOR_API long patcherview_appendtogroup_withboxes(object *view, long count, atom *boxes, long *outcount,
                                                 atom **outboxes);
/* Takes the boxes out of every group holding them (a group left with fewer
   than 2 boxes is deleted); when exactly one group held any, reports its
   members as they were before. */
QOR_API long patcherview_removefromgroup_withboxes(object *view, long count, atom *boxes, long *outcount,
                                                   atom **outboxes);
/* How many groups taking the boxes out would leave with fewer than 2. */
QOR_API long patcherview_removalwoulddeletegroup(object *view, long count, atom *boxes);
/* Called when boxes are deleted: deletes or shrinks their groups through the
   patcher's edit controller. The view may be null (the patcher's first). */
QOR_API long patcherview_freegroup_withboxes(object *view, long count, atom *boxes);
/* Groups the view's selected boxes with their group through the controller. */
QOR_API long patcherview_appendtogroup(object *view);
/* After a paste: appends the selection to its group, or groups the patcher's
   new objects when there are more than one. */
QOR_API long patcherview_newgroup_fromnewobjects(object *view);
/* Calls fn(group, box, view, data) for each group of the view's patcher,
   from the last to the first, and each given box in order until fn answers
   nonzero. */
typedef long (*t_jboxgroup_iterfn)(object *group, object *box, object *view, void *data);
QOR_API void patcherview_iterategroupsforboxes(object *view, t_jboxgroup_iterfn fn, void *data, long count,
                                              atom *boxes);

/* The members of the group holding the box (the most recently made one
   first); 0, or -1 when the box is in no group. The out values may be null. */
QOR_API long jboxgroup_boxes_forbox(object *box, long *count, atom **boxes);
/* True when some group holds the box. */
QOR_API long jboxgroup_boxisgrouped(object *box);
/* How many groups the patcher has. */
QOR_API long jboxgroup_groupcount(object *patcher);

/* Writes "boxgroups" (only when some group has boxes). */
QOR_API void jboxgroup_appendtodictionary(object *patcher, t_dictionary *d);
/* Writes the groups lying wholly inside the given boxes (for a copy). */
QOR_API long jboxgroup_appendtodictionary_forboxes(object *patcher, t_dictionary *d, long count, atom *boxes);
QOR_API long patcherview_appendgroupstodictionary(object *view, t_dictionary *d, long count, atom *boxes);
/* Makes the groups of "boxgroups", mapping ids through the patcher's table
   of ids changed by a paste; ids that name no box are skipped. */
QOR_API void jboxgroup_restorefromdictionary(object *patcher, t_dictionary *d);

/* The log of groups made between begin and end. */
QOR_API void jboxgroup_beginlognewgroups(void);
QOR_API void jboxgroup_endlognewgroups(void);
QOR_API long jboxgroup_loggedgroupscount(void);
QOR_API long jboxgroup_boxes_forloggedgroup(long index, long *count, atom **boxes);

QOR_END_C

#endif
