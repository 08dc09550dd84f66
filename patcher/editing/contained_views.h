// Boxes that show a whole patcher view inside their rectangle: the box-side
// record ("jboxview", kept in the box's obex) with the nine contained-view
// attributes, the contained view made for each patcher view that shows the
// box, the sizes remembered for switching the view on and off, and dragging
// the contents with Command-Shift.
#pragma once

#include "qor/qor.h"
#include "qor/qor_containedviews.h"

extern "C" {

void jboxview_init(void);
// Makes the box's record the first time its object says it can show a view.
char jboxview_can_display_containingview(object *box);
// True when the box can show a contained view and shows it now.
long jboxview_display_containingview(object *box);
void jboxview_internal_newpatcherview(object *box, object *patcherview);
void jboxview_freepatcherview(object *box, object *patcherview);
// (jboxview_enable_containedviewattrs and jboxview_find_containedview are
// exported, in qor/qor_containedviews.h.)

void jboxview_viewvisibilitychanged(object *box);
void jboxview_updatescrollbars(object *box);
void jboxview_notifybgcolor(object *box);
long jboxview_dictionary_appendattributes(object *box, t_dictionary *d);
long jboxview_dictionary_getattributes(object *box, t_dictionary *d);
long jboxview_cachejboxviewattributes(object *box, t_dictionary *d);
long jboxview_restorejboxviewattributes(object *box);
void jboxview_clearsizecache(object *box);

}  // extern "C"

namespace qor::patcher {

// The box methods of a class that can show a contained view
// ("internalnewpatcherview", "freepatcherview", "displaycontainingview",
// "clearsizecache" and the contents drag "mousedown", "mousedrag",
// "mouseup"); a class that has its own mouse methods keeps them and calls
// the contents_drag functions itself.
void jboxview_addboxmethods(qorclass *c);

// The contents drag; the modifiers are the toolkit's (1 Command, 2 Shift).
// mousedown answers true when a drag started.
bool jboxview_contents_mousedown(object *box, object *patcherview, long modifiers, double x, double y);
bool jboxview_contents_mousedrag(object *box, object *patcherview, double x, double y);
bool jboxview_contents_mouseup(object *box, object *patcherview);
bool jboxview_contents_dragging(object *box);

// Frees every contained view of the box (before the patcher they show goes),
// each patcher view forgetting the component it hosted.
void jboxview_freeall(object *box);

}  // namespace qor::patcher
