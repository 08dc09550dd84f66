// The obsolete programming interface: stubs that old externals still link
// against. None of them keeps state.
#include "qor/qor_obsolete.h"

#include "qor/qor_core.h"
#include "qor/qor_memory.h"
#include "qor/qor_scheduler.h"

namespace {

// Each stub built on this passes its own name as the argument of %s, so the report tells which old
// call an external still makes.
void unsupported(const char *name) { bug("%s: unsupported in this version", name); }

}  // namespace

extern "C" {

// Nothing is stored through the unnamed out arguments. A caller has to go by the -1 and leave its
// variables alone.
short qtimage_open(const char *, t_path, void **, void *) {
    unsupported("qtimage_open");
    return -1;
}
short qtimage_getrect(const char *, t_path, t_rect *, void *) {
    unsupported("qtimage_getrect");
    return -1;
}
// The null result means there is no object to configure. The getters and setters below ignore the
// pointer they are given, and qti_extra_free releases nothing.
void *qti_extra_new(void) {
    unsupported("qti_extra_new");
    return nullptr;
}
void qti_extra_free(void *) { unsupported("qti_extra_free"); }

// Stamps out one reporting stub per use, inside extern "C" so that the plain C name is exported.
// QOR_QTI_EXTRA(qti_extra_time_set, double, -1) gives long qti_extra_time_set(void *, double),
// which reports "qti_extra_time_set" and returns -1. The two flags stubs return 0 instead.
#define QOR_QTI_EXTRA(name, value_type, result) \
    long name(void *, value_type) {             \
        unsupported(#name);                     \
        return result;                          \
    }
QOR_QTI_EXTRA(qti_extra_matrix_get, void *, -1)
QOR_QTI_EXTRA(qti_extra_matrix_set, void *, -1)
QOR_QTI_EXTRA(qti_extra_pixelformat_get, long *, -1)
QOR_QTI_EXTRA(qti_extra_pixelformat_set, long, -1)
QOR_QTI_EXTRA(qti_extra_rect_get, t_rect *, -1)
QOR_QTI_EXTRA(qti_extra_rect_set, t_rect *, -1)
QOR_QTI_EXTRA(qti_extra_scalemode_get, long *, -1)
QOR_QTI_EXTRA(qti_extra_scalemode_set, long, -1)
QOR_QTI_EXTRA(qti_extra_time_get, double *, -1)
QOR_QTI_EXTRA(qti_extra_time_set, double, -1)
QOR_QTI_EXTRA(qti_extra_flags_get, long *, 0)
QOR_QTI_EXTRA(qti_extra_flags_set, long, 0)
#undef QOR_QTI_EXTRA

short handle2tempfile(t_handle, long, char *, t_path *) {
    unsupported("handle2tempfile");
    return -1;
}

// These stubs return void, so the posted message is the one sign that the call had no effect.
void plug_setloopfun(void *, method) { bug("plug_setloopfun: no longer supported in qor 5."); }
void CopyFromGWorld(void *, void *, void *) { bug("CopyFromGWorld: no longer supported"); }
void GWorldFromPict(void *, void **) { bug("GWorldFromPict: no longer supported"); }
void drawstr(const char *) { bug("drawstr: no longer supported"); }
void post_displayrecent(void) { bug("post_displayrecent: deprecated and no longer supported"); }

long textpreferences_default(t_path) {
    bug("textprefernces_default: not longer supported");
    return -1;
}

// The variable arguments are not read, so any argument list an old external passes is accepted.
void assist_string(short, long, long, short, short, char *, ...) {
    object_error(nullptr, "assist_string: function no longer supported");
}
void *ed_new(object *) {
    object_error(nullptr, "ed_new: no longer supported");
    return nullptr;
}
void ed_settext(void *, t_handle, long) { object_error(nullptr, "ed_settext: no longer supported"); }
void ed_vis(void *) { object_error(nullptr, "ed_vis: no longer supported"); }

// Returns 0 whatever is asked and stores nothing. isr_set does the same.
long inisr_set(long) {
    object_post(nullptr, "inisr_set: not supported!");
    return 0;
}
long isr_set(long) {
    object_post(nullptr, "isr_set: not supported!");
    return 0;
}

// From here to helpstring the stubs are silent. Here the -1 alone tells the caller that nothing
// was copied.
short rescopy(t_fourcc, short) { return -1; }
long clock_getextfmt(void) { return 0; }
short lockout_set(short) { return 0; }
long errorcount_get(void) { return 0; }

// Either pointer may be null. One that is given gets 0, so the caller does not read an unset
// variable.
void post_getpos(short *row, short *col) {
    if (row) *row = 0;
    if (col) *col = 0;
}

void notify_free(void *) {}
void inspector_open(object *, void *, long) {}
void sched_suspend(void) {}
void sched_resume(void) {}
void plug_init(void *) {}
void plug_free(void *) {}
void errorcount_set(long) {}
void finder_addclass(const char *, const char *) {}
void helpstring(const char *) {}

// From here on the old names still work, by forwarding to their current counterparts.
t_handle newhandle(long size) { return sysmem_newhandle(size); }
void disposhandle(t_handle h) { sysmem_freehandle(h); }
// Folds the result into two values: 0 stays 0, and any other code, 5 for instance, becomes -1.
short growhandle(t_handle h, long size) { return sysmem_resizehandle(h, size) == 0 ? 0 : -1; }
// Forwards to the plain clock call on the same clock, so a delay set here can be cancelled with
// clock_unset as well as clock_xunset.
void clock_xdelay(void *clock, t_atom_long delay) { clock_delay(clock, delay); }
void clock_xset(void *clock, t_atom_long time) { clock_set(clock, time); }
void clock_xunset(void *clock) { clock_unset(clock); }

}  // extern "C"
