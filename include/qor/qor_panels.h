/* The colour panel, the font panels and the microphone permission.

   Colour panel: one receiver at a time gets "colorchanged" (the address of a
   t_jrgba) when the user picks a colour and "panelclosing" when the panel
   closes. Colours the program sets never come back as "colorchanged".

   Font panels: the toolkit's panel ("jucefontpanel") and the desktop's
   ("cocoa_utils_fontpanel_..."; on this desktop it drives the toolkit's
   panel). A choice sets "fontpanelfontname" and "fontpanelfontsize" on the
   application's receiver (the object bound to "qor"). Mixed flags: 1 the
   targets' font names differ, 2 their faces, 4 their sizes.

   Microphone permission: the audio device layer asks before it opens a
   device with inputs. A request answers the object "audiocaptureauth" with
   1 or 0 on the main thread. */
#ifndef QOR_PANELS_H
#define QOR_PANELS_H

#include "qor_types.h"

QOR_BEGIN_C

/* Makes the receiver the panel's (null detaches the current one). */
QOR_API void cocoa_utils_colorpanel_init(object *receiver);
/* Shows the panel in front with the colour, and the opacity slider when
   showalpha is non-zero; nothing before the first init. */
QOR_API void cocoa_utils_colorpanel_show(const t_jrgba *color, char showalpha);
/* Gives the panel the colour without telling the receiver. */
QOR_API void cocoa_utils_colorpanel_setcolor(const t_jrgba *color);

QOR_API void jucefontpanel_initclass(void);
QOR_API void jucefontpanel_show(long flag);
QOR_API void jucefontpanel_hidefontpanel(void);
QOR_API long jucefontpanel_isvisible(void);
/* Gives the panel the targets' font; dropped while the panel was never shown.
   The colour is not used. */
QOR_API void jucefontpanel_setselection(symbol *fontname, const t_jrgba *color, long fixedwidthonly, long mixed,
                                        double size);

QOR_API void cocoa_utils_fontpanel_show(long flag);
QOR_API long cocoa_utils_fontpanel_isvisible(void);
QOR_API void cocoa_utils_fontpanel_setselection(symbol *fontname, const t_jrgba *color, long fixedwidthonly,
                                                long mixed, double size);

/* The font panel's favourite and recent fonts: dictionaries whose keys are
   font names in the order they were added, read from "favoritefonts.qorfonts"
   and "recentfonts.qorfonts" in the Settings folder when first needed (empty
   when missing or unreadable) and written back by fontpanel_shutdown. Adding
   the empty name or a favourite already listed does nothing. */
QOR_API t_dictionary *fontpanel_getfavorites(void);
QOR_API void fontpanel_addfavorite(symbol *name);
QOR_API void fontpanel_shutdown(void);

/* Registers the "avauthchecker" class (start-up). */
QOR_API void avauthchecker_init(void);
QOR_API long avauthchecker_hasaudioauthorization(void);
QOR_API long avauthchecker_hasrequestedaudioauthorization(void);
/* Returns at once; the answer reaches x (when not null) on the main thread. */
QOR_API void avauthchecker_requestaudioauthorization(object *x);
/* Tells the user, in the console's message bar, that audio capture is not
   authorised. */
QOR_API void avauthchecker_warnaudiocapturedenied(void);

QOR_END_C

#endif
