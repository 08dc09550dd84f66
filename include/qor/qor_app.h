/* Entry points of the application that a host (the program, a test program,
   the host-sequencer edition) calls to bring the system up. */
#ifndef QOR_APP_H
#define QOR_APP_H

#include "qor_types.h"

QOR_BEGIN_C

/* Installs the core-to-application interface tables. */
QOR_API void register_qorcore_interface(void);

/* Safe mode: the program starts without its start-up scripts and packages.
   The host sets it before qor_early_startup; the start-up reports it. */
QOR_API void qor_safemode_set(char on);
QOR_API char qor_safemode_get(void);

/* The early start-up of the application: installs the interface tables and
   starts the kernel with the given target flags. */
QOR_API void qor_early_startup(int flags);

/* The shut-down at quit: ends background work, the scheduler, temporary
   files and the quit tasks, and last the kernel (qor_core_deinit). */
QOR_API void qor_shutdown(void);

QOR_END_C

#endif
