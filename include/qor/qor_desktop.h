/* Displays, the pointer, the keyboard's state and its codes, and objects that
   follow the mouse anywhere on the screen. */
#ifndef QOR_DESKTOP_H
#define QOR_DESKTOP_H

#include "qor_accessors.h"
#include "qor_types.h"

QOR_BEGIN_C

typedef struct _jsurface t_jsurface;
typedef struct _jgraphics t_jgraphics;

/* Program modifier bits. */
enum {
    eCommandKey = 0x0001,
    eShiftKey = 0x0002,
    eControlKey = 0x0004,
    eAltKey = 0x0008,
    eLeftButton = 0x0010,
    eRightButton = 0x0020,
    eMiddleButton = 0x0040,
    ePopupMenu = 0x0080,
    eCapsLock = 0x0100,
    eAutoRepeat = 0x0200
};

/* --- Displays: rectangles in screen coordinates; workarea selects the area
   without panels. --------------------------------------------------------- */
QOR_API long jmonitor_getnumdisplays(void);
/* Index in the desktop's display order; four zeros for an index outside it. */
QOR_API void jmonitor_getdisplayrect(long workarea, long index, t_rect *rect);
QOR_API void jmonitor_getdisplayrect_foralldisplays(long workarea, t_rect *rect);
/* The display containing the point, or the nearest one. */
QOR_API void jmonitor_getdisplayrect_forpoint(long workarea, t_pt pt, t_rect *rect);
/* Logical to physical pixels; 1.0 for an index outside the list. */
QOR_API double jmonitor_getdisplayscalefactor(long index);
QOR_API double jmonitor_getdisplayscalefactor_forpoint(double x, double y);
QOR_API void jmonitor_scale_pt(double x, double y, double *outx, double *outy);
QOR_API void jmonitor_unscale_pt(double x, double y, double *outx, double *outy);

/* --- The pointer ----------------------------------------------------------- */
QOR_API void jmouse_getposition_global(int *x, int *y);
QOR_API void jmouse_setposition_global(int x, int y);
QOR_API void jmouse_setposition_view(object *view, double cx, double cy);
QOR_API void jmouse_setposition_box(object *view, object *box, double bx, double by);
QOR_API object *jmouse_getobject(void);
/* Cursor kinds 0 to 18 (none, arrow, wait, I-beam, crosshair, copying,
   pointing hand, dragging hand, left-right, up-down and four-way resize,
   the four edges and the four corners); any other kind is the arrow. */
QOR_API void jmouse_setcursor(object *view, object *box, long kind);
QOR_API void jmouse_setcursor_surface(object *view, object *box, t_jsurface *surface, int xhot, int yhot);
/* Legacy: posts that cursor n (1 to 10) is not supported. */
QOR_API void wind_setcursor(short n);
/* Moves the pointer to x = the upper, y = the lower 16 bits (both signed). */
QOR_API void movecursor(long packed);

/* --- The keyboard ---------------------------------------------------------- */
QOR_API long jkeyboard_getcurrentmodifiers(void);
QOR_API short CmdKeyDown(void);
QOR_API short ShiftKeyDown(void);
QOR_API short OptionKeyDown(void);
QOR_API short CtrlKeyDown(void);
QOR_API short IsKeyDown(short keycode);
QOR_API short AnyKeyDown(void);
/* Command 0x0100, Shift 0x0200, Caps Lock 0x0400, Option 0x0800, Control 0x1000. */
QOR_API short CurrentOptionKeysDown(void);

/* --- Pointer events of multitouch and pens ---------------------------------- */
typedef struct _mouseevent {
    int32_t type; /* 1 mouse, 2 touch, 3 pen */
    int64_t index;
    double x, y;
    int32_t modifiers;
    double pressure, orientation, rotation, tiltx, tilty;
    double screenx, screeny;
    double contactx, contacty, contactwidth, contactheight;
    int64_t reserved;
} t_mouseevent;

QOR_API int32_t mouseevent_gettype(const t_mouseevent *e);
QOR_API int64_t mouseevent_getindex(const t_mouseevent *e);
QOR_API t_pt mouseevent_getposition(const t_mouseevent *e);
QOR_API int32_t mouseevent_getmodifiers(const t_mouseevent *e);
QOR_API double mouseevent_getpressure(const t_mouseevent *e);
QOR_API double mouseevent_getorientation(const t_mouseevent *e);
QOR_API double mouseevent_getrotation(const t_mouseevent *e);
QOR_API double mouseevent_gettiltX(const t_mouseevent *e);
QOR_API double mouseevent_gettiltY(const t_mouseevent *e);
QOR_API t_pt mouseevent_getscreenposition(const t_mouseevent *e);
QOR_API t_rect mouseevent_getcontactrect(const t_mouseevent *e);

/* --- Objects following the mouse: "mousewheelmove" (x, smooth, inertial,
   dx, dy) and "mousemove" or "mousedrag" (x, null view, screen x, y,
   modifiers) every 20 ms when anything changed. --------------------------- */
QOR_API void globalmouse_addlistener(object *x);
QOR_API void globalmouse_removelistener(object *x);

/* --- Overlays on the desktop: borderless transparent windows an object draws
   into. The owner's methods "paint" (x, overlay), "hittest" (x, overlay,
   long x, long y), "mousemove", "mouseenter", "mouseleave", "mousedown",
   "mousedrag", "mouseup", "mousedoubleclick" (x, overlay, double x, double y,
   long modifiers) and "mousewheel" (the same and double dx, dy) are called
   when present. Rectangles are in screen coordinates, each value rounded to
   the nearest integer. --------------------------------------------------- */
typedef struct _jdesktopui t_jdesktopui;
typedef struct _jdesktopui_timer t_jdesktopui_timer;

QOR_API t_jdesktopui *jdesktopui_new(object *owner, long flags, t_rect *rect);
/* The owner destroys the overlay's timers first. */
QOR_API void jdesktopui_destroy(t_jdesktopui *x);
/* Shows or hides, fading over the fade times when they are set. */
QOR_API void jdesktopui_setvisible(t_jdesktopui *x, long visible);
QOR_API void jdesktopui_setalwaysontop(t_jdesktopui *x, long flag);
QOR_API void jdesktopui_setrect(t_jdesktopui *x, t_rect *rect);
QOR_API void jdesktopui_getrect(t_jdesktopui *x, t_rect *rect);
QOR_API void jdesktopui_setposition(t_jdesktopui *x, double left, double top);
QOR_API void jdesktopui_setfadetimes(t_jdesktopui *x, int fade_in_ms, int fade_out_ms);
/* The drawing context of the paint in progress; null outside "paint". */
QOR_API t_jgraphics *jdesktopui_get_jgraphics(t_jdesktopui *x);
/* The current opacity (0 to 1). */
QOR_API double jdesktopui_getopacity(t_jdesktopui *x);
QOR_API void jdesktopui_redraw(t_jdesktopui *x);
QOR_API void jdesktopui_redrawrect(t_jdesktopui *x, t_rect *rect);
/* A timer calling method name (x, overlay, timer, arg) on the owner. */
QOR_API t_jdesktopui_timer *jdesktopui_createtimer(t_jdesktopui *x, symbol *name, void *arg);
QOR_API void jdesktopui_starttimer(t_jdesktopui_timer *t, int interval_ms);
QOR_API void jdesktopui_stoptimer(t_jdesktopui_timer *t, long free);
QOR_API void jdesktopui_destroytimer(t_jdesktopui_timer *t);

QOR_END_C

#endif
