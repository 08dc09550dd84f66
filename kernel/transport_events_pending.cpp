// Transport events until the transport's own are in: none are made, so
// tempo-relative time values do not fire.
#include "kernel/transport.h"

extern "C" {

__attribute__((weak)) t_itmclock *itmclock_new(object *, void *, method, void *, long) { return nullptr; }
__attribute__((weak)) void itmclock_set(t_itmclock *, t_itm *, symbol *, double) {}
__attribute__((weak)) void itmclock_delay(t_itmclock *, t_itm *, symbol *, double, double) {}
__attribute__((weak)) void itmclock_unset(t_itmclock *) {}
__attribute__((weak)) void itmclock_free(t_itmclock *) {}

}  // extern "C"
