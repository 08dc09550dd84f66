// The About window: a locked patcher built at run time (the version, a legal
// notice, a link revealing the libraries' licence notes and one copying the
// support information), held by the one "sysabout" object; and the start-up
// steps that log the machine's facts and register the "onecopy" class.
#pragma once

#include "qor/qor.h"

extern "C" {

struct t_sysabout {
    object ob;
    object *patcher;  // null after its window was closed
    object *legal;    // the link boxes and the hidden confirmation comment
    object *support;
    object *copied;
};

// Shows the About window, building the object or its patcher when needed.
// The object is registered as "sysabout" in the "nobox" name space.
void sysabout_show(void);
t_sysabout *sysabout_new(void);
void sysabout_free(t_sysabout *x);
// The About object, or null before the first "about".
t_sysabout *sysabout_instance(void);
// The window's rectangle centred on a display's user area.
t_rect sysabout_rect(t_rect area);

void sysinfo_init(void);
void onecopy_init(void);
void *onecopy_new(void);

}  // extern "C"
