/* The visualizers a signal-processing layer offers to the cord probes. It
   publishes each hook as a t_visualizer_hook record bound to the symbol of
   the hook's name:

     "visualizers_activate"       kind QOR_VISUALIZER_ACTIVATE
     "visualizers_paintchannels"  kind QOR_VISUALIZER_PAINTCHANNELS
     "visualizers_getname"        kind QOR_VISUALIZER_GETNAME
     "__visualizers_list__"       kind QOR_VISUALIZER_LIST (the visualizers)

   The probe uses a record only when its magic word, version and kind are
   these; anything else bound to the name (an object registered under it, a
   record of another version) is left alone. The records must stay valid
   while they are bound. */
#ifndef QOR_VISUALIZERS_H
#define QOR_VISUALIZERS_H

#include <stdint.h>

#include "qor_export.h"
#include "qor_types.h"

QOR_BEGIN_C

/* No pointer of this process can hold this value: its top bits are not a
   canonical address. */
#define QOR_VISUALIZER_HOOK_MAGIC 0x5156495a484f4f4bULL /* "QVIZHOOK" */
#define QOR_VISUALIZER_HOOK_VERSION 1

enum {
    QOR_VISUALIZER_ACTIVATE = 1,
    QOR_VISUALIZER_PAINTCHANNELS = 2,
    QOR_VISUALIZER_GETNAME = 3,
    QOR_VISUALIZER_LIST = 4
};

/* Switches value capture on for count channels from first (zero is 0). */
typedef void (*t_visualizers_activate)(long zero, long visualizer, long first, long count);
/* Draws count channel rows from first into g, width by height, one row of
   lineheight each, in the signal and text colours. */
typedef void (*t_visualizers_paintchannels)(t_jgraphics *g, long first, long count, const t_jrgba *signalcolor,
                                            const t_jrgba *textcolor, double width, double height, long lineheight,
                                            long visualizer);
/* Writes the visualizer's name into buffer (size bytes; zero is 0). */
typedef void (*t_visualizers_getname)(long zero, long visualizer, char *buffer, long size);

typedef struct _visualizer_hook {
    uint64_t magic;   /* QOR_VISUALIZER_HOOK_MAGIC */
    uint32_t version; /* QOR_VISUALIZER_HOOK_VERSION */
    uint32_t kind;    /* QOR_VISUALIZER_... of the name it is bound to */
    union {
        t_visualizers_activate activate;
        t_visualizers_paintchannels paintchannels;
        t_visualizers_getname getname;
        long count; /* QOR_VISUALIZER_LIST: how many visualizers there are */
    } hook;
} t_visualizer_hook;

QOR_END_C

#endif
