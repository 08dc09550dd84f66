/* The old pixel-model drawing calls for externals written against them: a
   pen, 16-bit colours, integer rectangles, ovals, arcs, polygons and
   regions, drawn through a drawing context. Every call but the colour
   conversions and the pixel calls takes the state first. */
#ifndef QOR_QD_H
#define QOR_QD_H

#include "qor_jgraphics.h"
#include "qor_types.h"

QOR_BEGIN_C

typedef struct _RGBColor { unsigned short red, green, blue; } RGBColor;
typedef struct _Rect { short top, left, bottom, right; } Rect;

typedef struct _qd {
    object q_ob;
    double q_penx, q_peny;
    t_jgraphics *q_g;
    t_jrgba q_forecolor;
    t_jrgba q_backcolor;
    double q_penwidth, q_penheight;
    short q_pathmode; /* 0 drawing, 1 recording a polygon, 2 a region */
} t_qd;

QOR_API t_qd *qd_new(t_jgraphics *g);
QOR_API void qd_initialize(t_qd *x, t_jgraphics *g);
QOR_API void qd_copystate(t_qd *dest, t_qd *src);
QOR_API void qd_PenNormal(t_qd *x);
QOR_API void qd_PenSize(t_qd *x, double width, double height);
QOR_API void qd_GetPenLoc(t_qd *x, double *px, double *py);
QOR_API void qd_SetForeJColor(t_qd *x, const t_jrgba *c);
QOR_API void qd_SetBackJColor(t_qd *x, const t_jrgba *c);
QOR_API void qd_GetForeJColor(t_qd *x, t_jrgba *c);
QOR_API void qd_GetBackJColor(t_qd *x, t_jrgba *c);
QOR_API void qd_RGBForeColor(t_qd *x, const RGBColor *c);
QOR_API void qd_RGBBackColor(t_qd *x, const RGBColor *c);
QOR_API void qd_GetForeColor(t_qd *x, RGBColor *c);
QOR_API void qd_GetBackColor(t_qd *x, RGBColor *c);
/* Components clamped to 0..65535 on the way back. */
QOR_API void qd_RGBColorToJRGBA(const RGBColor *in, t_jrgba *out);
QOR_API void qd_JRGBAToRGBColor(const t_jrgba *in, RGBColor *out);
QOR_API void qd_BoxcolorIndexForeColor(t_qd *x, short index);
QOR_API void qd_Black(t_qd *x);
QOR_API void qd_White(t_qd *x);
/* Points outside the image are ignored. */
QOR_API void qd_SetCPixel(t_jsurface *s, long x, long y, const RGBColor *c);
QOR_API void qd_GetCPixel(t_jsurface *s, double x, double y, RGBColor *c);

QOR_API void qd_MoveTo(t_qd *x, double h, double v);
QOR_API void qd_Move(t_qd *x, double dh, double dv);
QOR_API void qd_LineTo(t_qd *x, double h, double v);
QOR_API void qd_Line(t_qd *x, double dh, double dv);
QOR_API void qd_LineSegment(t_qd *x, double x1, double y1, double x2, double y2);

QOR_API void qd_SetRect(t_qd *x, Rect *r, short left, short top, short right, short bottom);
QOR_API void qd_InsetRect(t_qd *x, Rect *r, short dh, short dv);
QOR_API void qd_OffsetRect(t_qd *x, Rect *r, short dh, short dv);
QOR_API void qd_RectToTRect(t_qd *x, const Rect *r, t_rect *tr);
/* Each edge saturated to -32768..32767. */
QOR_API void qd_TRectToRect(t_qd *x, const t_rect *tr, Rect *r);
QOR_API void qd_TRectToRectZero(t_qd *x, const t_rect *tr, Rect *r);
QOR_API void qd_InsetTRect(t_qd *x, t_rect *tr, double dx, double dy);
QOR_API void qd_OffsetTRect(t_qd *x, t_rect *tr, double dx, double dy);
QOR_API long qd_EqualTRect(t_qd *x, const t_rect *a, const t_rect *b);
/* All four edges inside. */
QOR_API long qd_TPtInTRect(t_qd *x, const t_rect *tr, double px, double py);

QOR_API void qd_PaintTRect(t_qd *x, const t_rect *tr);
QOR_API void qd_PaintRect(t_qd *x, const Rect *r);
QOR_API void qd_EraseRect(t_qd *x, const Rect *r);
QOR_API void qd_FrameRect(t_qd *x, const Rect *r);
QOR_API void qd_PaintOval(t_qd *x, const Rect *r);
QOR_API void qd_FrameOval(t_qd *x, const Rect *r);
/* Degrees, 0 at twelve o'clock, clockwise. */
QOR_API void qd_PaintArc(t_qd *x, const Rect *r, double startangle, double arcangle);
QOR_API void qd_FrameArc(t_qd *x, const Rect *r, double startangle, double arcangle);
QOR_API void qd_PaintRoundRect(t_qd *x, const Rect *r, long ovalwidth, long ovalheight);
QOR_API void qd_FrameRoundRect(t_qd *x, const Rect *r, long ovalwidth, long ovalheight);

QOR_API void qd_OpenPoly(t_qd *x);
QOR_API t_jpath *qd_ClosePoly(t_qd *x);
QOR_API void qd_PaintPoly(t_qd *x, t_jpath *poly);
QOR_API void qd_FramePoly(t_qd *x, t_jpath *poly);
QOR_API void qd_KillPoly(t_qd *x, t_jpath *poly);
QOR_API void qd_OpenRgn(t_qd *x);
QOR_API t_jpath *qd_CloseRgn(t_qd *x);
QOR_API void qd_PaintRgn(t_qd *x, t_jpath *rgn);
QOR_API void qd_FrameRgn(t_qd *x, t_jpath *rgn);
QOR_API void qd_DisposeRgn(t_qd *x, t_jpath *rgn);

QOR_END_C

#endif
